#ifndef BITMAP2DB_SCANNER_FORMATS_H
#define BITMAP2DB_SCANNER_FORMATS_H

#include "scanner/image.h"

#include <cstddef>
#include <optional>

// What each format's reader checks before the decoder is trusted with the
// file, or reads itself.

struct PngFacts {
    bool sixteen_bit = false;
};

// A PNG's structure, every chunk's CRC, and that its image data inflates,
// checksum and all, to exactly the pixels its header claims.
std::optional<DecodeError> check_png(const unsigned char* data, std::size_t size, PngFacts& facts);

// A Windows BMP, uncompressed or with bit fields, with or without a palette.
std::optional<DecodeError> read_bmp(const unsigned char* data, std::size_t size, Image& image);

// A PBM, PGM or PPM image, plain or raw.
std::optional<DecodeError> read_netpbm(const unsigned char* data, std::size_t size, Image& image);

// What the decoder library does: a checked PNG decoded, and a zlib
// stream inflated into exactly size bytes.
std::optional<DecodeError> decode_with_library(const unsigned char* data, std::size_t size, bool sixteen_bit,
                                               Image& image);
enum class Inflated { WHOLE, SHORT, LONG, DAMAGED };
Inflated inflate_exactly(const unsigned char* data, std::size_t size, unsigned char* out, std::size_t out_size);

#endif
