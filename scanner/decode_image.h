#ifndef BITMAP2DB_SCANNER_DECODE_IMAGE_H
#define BITMAP2DB_SCANNER_DECODE_IMAGE_H

#include "scanner/image.h"
#include "scanner/scan_image.h"

#include <cstddef>
#include <optional>

// The largest input read: an image is decoded from memory, whole.
constexpr std::size_t MAX_INPUT_BYTES = std::size_t{64} << 20;

// The image in data, a PNG, a BMP or a netpbm image (PBM, PGM, PPM), told by
// its first bytes; or why it is not one that can be read. A damaged file is
// refused, not guessed at: a PNG whose checksums are wrong, a header that
// claims more pixels than the file holds. The size its header claims is
// refused by the options' size rules, or for the memory its pixels would
// take, before any pixel is decoded. A PNG's data are rearranged in place.
std::optional<DecodeError> decode_image(unsigned char* data, std::size_t size, const ScanOptions& options,
                                        Image& image);

#endif
