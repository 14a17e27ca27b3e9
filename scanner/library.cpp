// The one place the decoder library is compiled: BMP alone and the zlib
// inflater that PNG needs, from memory only, with no state shared between
// threads that would bring a threading runtime into the Windows program.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_SUPPORT_ZLIB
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

std::optional<DecodeError> decode_with_library(const unsigned char* data, std::size_t size, Image& image)
{
    if (size > INT_MAX)
        return damaged(Reason() << "larger than the decoder reads");
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi__g_failure_reason = nullptr;
    unsigned char* const pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 0);
    if (pixels == nullptr) {
        const char* const reason = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "no reason given";
        if (std::strcmp(reason, "outofmem") == 0)
            return no_memory(Reason() << "not enough memory to decode it");
        return damaged(Reason() << "damaged, or of a kind not read (" << reason << ')');
    }
    image.samples.reset(pixels);
    image.width = static_cast<unsigned long>(width);
    image.height = static_cast<unsigned long>(height);
    image.channels = static_cast<unsigned>(channels);
    image.depth = 8;
    image.maxval = 255;
    image.passes[0].stride = image.width * image.channels;
    image.passes[0].bytes = image.passes[0].stride;
    return std::nullopt;
}

Inflation inflate_exactly(const unsigned char* data, std::size_t size, unsigned char* out, std::size_t out_size)
{
    if (size > INT_MAX - INFLATER_READ_AHEAD || out_size > INT_MAX)
        return {Inflated::LONG, 0};
    // The library does not always say why it failed, and keeps what it
    // said last time.
    stbi__g_failure_reason = nullptr;
    stbi__zbuf stream;
    // It takes bytes past the end for zeros, and past the stream's end for
    // more of it: given real ones, it stops where the stream does.
    stream.zbuffer = const_cast<stbi_uc*>(data);
    stream.zbuffer_end = stream.zbuffer + size + INFLATER_READ_AHEAD;
    if (stbi__do_zlib(&stream, reinterpret_cast<char*>(out), static_cast<int>(out_size), 0, 1) == 0)
        return {stbi_failure_reason() != nullptr && std::strcmp(stbi_failure_reason(), "output buffer limit") == 0
                    ? Inflated::LONG
                    : Inflated::DAMAGED,
                0};
    // The bits it read but did not take, beyond the last byte it took part of.
    const auto end = static_cast<std::size_t>(stream.zbuffer - data) - static_cast<std::size_t>(stream.num_bits / 8);
    if (end > size)
        return {Inflated::SHORT, end};
    return {static_cast<std::size_t>(stream.zout - stream.zout_start) == out_size ? Inflated::WHOLE : Inflated::SHORT,
            end};
}
