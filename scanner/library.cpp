// The one place the decoder library is compiled: its zlib inflater alone,
// which PNG needs, with no state shared between threads that would bring a
// threading runtime into the Windows program.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_ZLIB
#define STBI_SUPPORT_ZLIB
#define STBI_NO_STDIO
#define STBI_NO_THREAD_LOCALS
#include <stb_image.h>

#include "scanner/formats.h"

#include <climits>
#include <cstring>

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
