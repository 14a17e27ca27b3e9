#include "checksum/checksum.h"

#include <array>

namespace {

// The reflected polynomial of ISO 3309, which PNG and zlib both use.
constexpr std::uint32_t CRC32_POLYNOMIAL = 0xEDB88320U;
constexpr std::uint32_t ADLER32_MODULUS = 65521;
// The most bytes whose sums cannot overflow 32 bits before they are reduced.
constexpr std::size_t ADLER32_RUN = 5552;

constexpr std::array<std::uint32_t, 256> crc32_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < table.size(); ++byte) {
        std::uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1U) != 0 ? CRC32_POLYNOMIAL ^ (value >> 1) : value >> 1;
        table[byte] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CRC32_TABLE = crc32_table();

} // namespace

std::uint32_t crc32(const unsigned char* data, std::size_t size, std::uint32_t crc)
{
    crc = ~crc;
    for (std::size_t at = 0; at < size; ++at)
        crc = CRC32_TABLE[(crc ^ data[at]) & 0xFFU] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(const unsigned char* data, std::size_t size, std::uint32_t adler)
{
    std::uint32_t low = adler & 0xFFFFU;
    std::uint32_t high = adler >> 16;
    for (const unsigned char* const end = data + size; data != end;) {
        const unsigned char* const run_end = end - data > static_cast<std::ptrdiff_t>(ADLER32_RUN) ? data + ADLER32_RUN : end;
        for (; data != run_end; ++data) {
            low += *data;
            high += low;
        }
        low %= ADLER32_MODULUS;
        high %= ADLER32_MODULUS;
    }
    return high << 16 | low;
}
