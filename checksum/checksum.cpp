#include "checksum/checksum.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
namespace {

constexpr std::size_t ADLER32_BLOCK = 16;
static_assert(ADLER32_RUN % ADLER32_BLOCK == 0, "a run is whole blocks");

std::uint32_t sum_of_lanes(__m128i lanes)
{
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0x4E));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(lanes));
}

// The sums over whole blocks of 16 bytes, without the chain from byte to
// byte that makes the sum of sums slow: over n blocks, the high sum grows
// by 16 n times the low one, 16 times each block's sum times the blocks
// after it, and each block's bytes weighed 16 down to 1.
void add_blocks(const unsigned char* data, std::size_t blocks, std::uint32_t& low, std::uint32_t& high)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i first_weights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i last_weights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i sums = zero;
    __m128i sums_before = zero;
    __m128i weighted = zero;
    for (std::size_t block = 0; block < blocks; ++block, data += ADLER32_BLOCK) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        sums_before = _mm_add_epi32(sums_before, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), first_weights));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), last_weights));
    }
    high += low * static_cast<std::uint32_t>(blocks * ADLER32_BLOCK) +
            static_cast<std::uint32_t>(ADLER32_BLOCK) * sum_of_lanes(sums_before) + sum_of_lanes(weighted);
    low += sum_of_lanes(sums);
}

} // namespace
#endif

std::uint32_t adler32(const unsigned char* data, std::size_t size, std::uint32_t adler)
{
    std::uint32_t low = adler & 0xFFFFU;
    std::uint32_t high = adler >> 16;
    for (const unsigned char* const end = data + size; data != end;) {
        const unsigned char* const run_end = end - data > static_cast<std::ptrdiff_t>(ADLER32_RUN) ? data + ADLER32_RUN : end;
#if defined(__SSE2__)
        const auto blocks = static_cast<std::size_t>(run_end - data) / ADLER32_BLOCK;
        add_blocks(data, blocks, low, high);
        data += blocks * ADLER32_BLOCK;
#endif
        for (; data != run_end; ++data) {
            low += *data;
            high += low;
        }
        low %= ADLER32_MODULUS;
        high %= ADLER32_MODULUS;
    }
    return high << 16 | low;
}
