// libFuzzer target for PNG: the fuzzer's bytes after a PNG's signature, each
// chunk's checksum made right, so that mutations reach past the check of
// the checksums into the inflater and the decoder.

#include "checksum/checksum.h"

#include "fuzzed_image.h"

#include <cstdint>

namespace {

std::uint32_t be32(const unsigned char* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char* const copy = static_cast<unsigned char*>(std::malloc(size + 1));
    std::memcpy(copy, data, size);
    std::memcpy(copy, SIGNATURE, size < sizeof SIGNATURE ? size : sizeof SIGNATURE);
    for (std::size_t at = sizeof SIGNATURE; at + 12 <= size;) {
        const std::uint32_t length = be32(copy + at);
        if (length > size - at - 12)
            break;
        const std::uint32_t crc = crc32(copy + at + 4, std::size_t{length} + 4);
        for (int byte = 0; byte < 4; ++byte)
            copy[at + 8 + length + static_cast<std::size_t>(byte)] = static_cast<unsigned char>(crc >> (24 - 8 * byte));
        at += 12 + std::size_t{length};
    }
    fuzz_image(copy, size);
    std::free(copy);
    return 0;
}
