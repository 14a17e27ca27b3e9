#ifndef BITMAP2DB_CHECKSUM_CHECKSUM_H
#define BITMAP2DB_CHECKSUM_CHECKSUM_H

#include <cstddef>
#include <cstdint>

// The two checksums of a PNG file: CRC-32 over each chunk's type and data,
// Adler-32 over the image data that zlib compresses. Each goes on from the
// value a previous call returned, so data may come in pieces.

constexpr std::uint32_t CRC32_START = 0;
constexpr std::uint32_t ADLER32_START = 1;

std::uint32_t crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = CRC32_START);
std::uint32_t adler32(const unsigned char* data, std::size_t size, std::uint32_t adler = ADLER32_START);

#endif
