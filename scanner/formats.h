#ifndef BITMAP2DB_SCANNER_FORMATS_H
#define BITMAP2DB_SCANNER_FORMATS_H

#include "scanner/image.h"
#include "scanner/scan_image.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// What each format's reader checks of a file, and decodes.

// Whether an image's pixels are decoded, told by its header: the picture's
// size rules on its size, then the memory its pixels take decoded.
struct Admission {
    const ScanOptions& options;
    std::optional<DecodeError> operator()(unsigned long width, unsigned long height, std::uint64_t decoded) const;
};

// A PNG's structure, every chunk's CRC, that its image data inflates,
// checksum and all, to exactly the pixels its header claims, and those
// pixels, kept at their own depth. Its IDAT chunks' data are joined in
// place, in data.
std::optional<DecodeError> read_png(unsigned char* data, std::size_t size, const Admission& admit, Image& image);

// A Windows BMP, uncompressed or with bit fields, with or without a palette.
std::optional<DecodeError> read_bmp(const unsigned char* data, std::size_t size, const Admission& admit, Image& image);

// A PBM, PGM or PPM image, plain or raw.
std::optional<DecodeError> read_netpbm(const unsigned char* data, std::size_t size, const Admission& admit,
                                       Image& image);

#endif
