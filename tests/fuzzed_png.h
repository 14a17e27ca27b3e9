#ifndef BITMAP2DB_TESTS_FUZZED_PNG_H
#define BITMAP2DB_TESTS_FUZZED_PNG_H

// The fuzzer's bytes as a PNG whose checksums hold: its signature, the
// Adler-32 of its image data as far as that inflates, and each chunk's CRC,
// so that what the fuzzer changes reaches past the checks of the checksums
// into the inflater and the decoder.

#include "checksum/checksum.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzed_png {

inline std::uint32_t be32(const unsigned char* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

inline void put_be32(unsigned char* at, std::uint32_t value)
{
    for (int byte = 0; byte < 4; ++byte)
        at[byte] = static_cast<unsigned char>(value >> (24 - 8 * byte));
}

struct Chunk {
    std::size_t at;
    std::uint32_t length;
};

// Where the whole chunks are, up to the first that does not fit.
inline std::vector<Chunk> chunks_of(const std::vector<unsigned char>& png, std::size_t signature_bytes)
{
    std::vector<Chunk> chunks;
    for (std::size_t at = signature_bytes; at + 12 <= png.size();) {
        const std::uint32_t length = be32(png.data() + at);
        if (length > png.size() - at - 12)
            break;
        chunks.push_back({at, length});
        at += 12 + std::size_t{length};
    }
    return chunks;
}

// The image data's zlib stream inflated, no further than the cap: where its
// checksum goes, past the deflated data, and what it must be; none when the
// stream does not end within the data.
inline bool adler_of(const std::vector<unsigned char>& stream, std::size_t& checksum_at, std::uint32_t& adler)
{
    constexpr std::size_t ZLIB_HEADER_BYTES = 2;
    constexpr uLong MOST_INFLATED = 64UL << 20;
    if (stream.size() < ZLIB_HEADER_BYTES)
        return false;
    z_stream inflater{};
    // Raw deflate: zlib's own check of the header and the checksum is what
    // is being mended.
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
        return false;
    inflater.next_in = const_cast<unsigned char*>(stream.data() + ZLIB_HEADER_BYTES);
    inflater.avail_in = static_cast<uInt>(stream.size() - ZLIB_HEADER_BYTES);
    unsigned char out[1 << 16];
    adler = ADLER32_START;
    int status = Z_OK;
    while (status == Z_OK && inflater.total_out < MOST_INFLATED) {
        inflater.next_out = out;
        inflater.avail_out = sizeof out;
        status = inflate(&inflater, Z_NO_FLUSH);
        adler = adler32(out, sizeof out - inflater.avail_out, adler);
    }
    checksum_at = ZLIB_HEADER_BYTES + inflater.total_in;
    inflateEnd(&inflater);
    return status == Z_STREAM_END && checksum_at + 4 <= stream.size();
}

// The image data's checksum written where it goes, across the IDAT chunks
// that hold it.
inline void mend_adler(std::vector<unsigned char>& png, const std::vector<Chunk>& chunks)
{
    std::vector<unsigned char> stream;
    std::vector<std::size_t> where;
    for (const Chunk& chunk : chunks) {
        if (std::memcmp(png.data() + chunk.at + 4, "IDAT", 4) != 0)
            continue;
        for (std::size_t byte = 0; byte < chunk.length; ++byte) {
            stream.push_back(png[chunk.at + 8 + byte]);
            where.push_back(chunk.at + 8 + byte);
        }
    }
    std::size_t checksum_at = 0;
    std::uint32_t adler = 0;
    if (!adler_of(stream, checksum_at, adler))
        return;
    unsigned char checksum[4];
    put_be32(checksum, adler);
    for (std::size_t byte = 0; byte < 4; ++byte)
        png[where[checksum_at + byte]] = checksum[byte];
}

inline std::vector<unsigned char> mended(const unsigned char* data, std::size_t size)
{
    static constexpr unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> png(data, data + size);
    std::copy_n(SIGNATURE, std::min(size, sizeof SIGNATURE), png.begin());
    const std::vector<Chunk> chunks = chunks_of(png, sizeof SIGNATURE);
    mend_adler(png, chunks);
    for (const Chunk& chunk : chunks)
        put_be32(png.data() + chunk.at + 8 + chunk.length,
                 crc32(png.data() + chunk.at + 4, std::size_t{chunk.length} + 4));
    return png;
}

} // namespace fuzzed_png

#endif
