#ifndef BITMAP2DB_SCANNER_FORMATS_H
#define BITMAP2DB_SCANNER_FORMATS_H

#include "scanner/image.h"
#include "scanner/scan_image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// What each format's reader checks of a file, and decodes.

// A side of an image as its header claims it: its value, which may be any
// past MAX_IMAGE_SIDE, and, in a header of text, its digits as the file
// spells them.
struct Side {
    explicit Side(std::int64_t side, std::string_view spelled = {}) : value(side), digits(spelled) {}
    std::int64_t value;
    std::string_view digits;
};

// Whether an image's pixels are decoded, told by its header: as soon as
// its sides are read, that each is of 1 to MAX_IMAGE_SIDE pixels; once the
// file is known to hold its pixels, the picture's size rules on its size,
// then the memory its pixels take decoded.
struct Admission {
    const ScanOptions& options;
    [[nodiscard]] static std::optional<DecodeError> sides(const Side& width, const Side& height);
    [[nodiscard]] std::optional<DecodeError> operator()(unsigned long width, unsigned long height,
                                                        std::uint64_t decoded) const;
};

// A PNG's structure, every chunk's CRC, that its image data inflates,
// checksum and all, to exactly the pixels its header claims, and those
// pixels, kept at their own depth. Its IDAT chunks' data are joined in
// place, in data.
std::optional<DecodeError> read_png(unsigned char* data, std::size_t size, const Admission& admit, Image& image);

// A Windows BMP, uncompressed or with bit fields, with or without a palette,
// its pixels kept as the file packs them: indices at their own depth, or
// words of bit fields.
std::optional<DecodeError> read_bmp(const unsigned char* data, std::size_t size, const Admission& admit, Image& image);

// A PBM, PGM or PPM image, plain or raw, read as netpbm reads it; a PBM's
// pixels kept a bit each.
std::optional<DecodeError> read_netpbm(const unsigned char* data, std::size_t size, const Admission& admit,
                                       Image& image);

#endif
