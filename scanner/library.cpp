// The one place the decoder library is compiled: PNG alone, from
// memory only, with no state shared between threads that would bring a
// threading runtime into the Windows program.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_THREAD_LOCALS
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

#include "scanner/formats.h"

#include <climits>
#include <cstring>

static_assert(static_cast<unsigned long>(STBI_MAX_DIMENSIONS) == MAX_IMAGE_SIDE, "the library refuses what the checks refuse");

std::optional<DecodeError> decode_with_library(const unsigned char* data, std::size_t size, bool sixteen_bit,
                                               Image& image)
{
    if (size > INT_MAX)
        return damaged(Reason() << "larger than the decoder reads");
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    // Each image at its own depth, its own channels: a 16-bit one loses
    // nothing, and none is made bigger than it is.
    stbi__g_failure_reason = nullptr;
    void* const pixels = sixteen_bit ? static_cast<void*>(stbi_load_16_from_memory(data, length, &width, &height,
                                                                                   &channels, 0))
                                     : static_cast<void*>(stbi_load_from_memory(data, length, &width, &height,
                                                                                &channels, 0));
    if (pixels == nullptr) {
        const char* const reason = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "no reason given";
        if (std::strcmp(reason, "outofmem") == 0)
            return no_memory(Reason() << "not enough memory to decode it");
        return damaged(Reason() << "damaged, or of a kind not read (" << reason << ')');
    }
    image.samples.reset(static_cast<unsigned char*>(pixels));
    image.width = static_cast<unsigned long>(width);
    image.height = static_cast<unsigned long>(height);
    image.channels = static_cast<unsigned>(channels);
    image.sample_bytes = sixteen_bit ? 2U : 1U;
    image.maxval = sixteen_bit ? 65535 : 255;
    return std::nullopt;
}

Inflated inflate_exactly(const unsigned char* data, std::size_t size, unsigned char* out, std::size_t out_size)
{
    if (size > INT_MAX || out_size > INT_MAX)
        return Inflated::LONG;
    // The library does not always say why it failed, and keeps what it
    // said last time.
    stbi__g_failure_reason = nullptr;
    const int made = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out), static_cast<int>(out_size),
                                             reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (made < 0)
        return stbi_failure_reason() != nullptr && std::strcmp(stbi_failure_reason(), "output buffer limit") == 0
                   ? Inflated::LONG
                   : Inflated::DAMAGED;
    return static_cast<std::size_t>(made) == out_size ? Inflated::WHOLE : Inflated::SHORT;
}
