#ifndef BITMAP2DB_SCANNER_DECODE_IMAGE_H
#define BITMAP2DB_SCANNER_DECODE_IMAGE_H

#include "scanner/image.h"
#include "textio/byte_stream.h"

#include <cstddef>
#include <optional>

// The largest input read: an image is decoded from memory, whole.
constexpr std::size_t MAX_INPUT_BYTES = std::size_t{64} << 20;

struct WholeInput {
    Memory data;
    std::size_t size = 0;
    // Why a read failed, or memory ran out, as an errno value; 0 if neither.
    int error = 0;
    // Whether there was more than MAX_INPUT_BYTES.
    bool too_large = false;
};

// Everything source holds, up to the cap.
WholeInput read_whole(ByteSource& source, std::size_t cap = MAX_INPUT_BYTES);

// The image in data, a PNG, a BMP or a netpbm image (PBM, PGM, PPM), told by
// its first bytes; or why it is not one that can be read. A damaged file is
// refused, not guessed at: a PNG whose checksums are wrong, a header that
// claims more pixels than the file holds.
std::optional<DecodeError> decode_image(const unsigned char* data, std::size_t size, Image& image);

#endif
