#ifndef BITMAP2DB_SCANNER_IMAGE_H
#define BITMAP2DB_SCANNER_IMAGE_H

#include "textio/fixed_text.h"

#include <cstddef>
#include <cstdlib>
#include <memory>

// The largest image read, each way; a header that claims more is refused
// before anything is allocated for it.
constexpr unsigned long MAX_IMAGE_SIDE = 16384;

// Memory of the C library's, as the decoder allocates it too: no exceptions
// and a failure that can be told.
struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};
using Memory = std::unique_ptr<unsigned char, FreeMemory>;

// A decoded image: its pixels row after row from the top, each pixel its
// channels' samples, each sample one byte, or two in the machine's order.
struct Image {
    unsigned long width = 0;
    unsigned long height = 0;
    // 1 grey, 2 grey and alpha, 3 red, green and blue, 4 with alpha.
    unsigned channels = 0;
    unsigned sample_bytes = 1;
    // A sample's full value: white, or fully opaque.
    unsigned maxval = 255;
    Memory samples;
};

// Why an image is not read: what is wrong with it, or, when memory ran out,
// what could not be done.
using Reason = FixedText<320>;
struct DecodeError {
    Reason reason;
    bool out_of_memory = false;
};

inline DecodeError damaged(const Reason& reason)
{
    return {reason, false};
}

inline DecodeError no_memory(const Reason& reason)
{
    return {reason, true};
}

#endif
