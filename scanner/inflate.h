#ifndef BITMAP2DB_SCANNER_INFLATE_H
#define BITMAP2DB_SCANNER_INFLATE_H

#include <cstddef>

// A zlib stream inflated into exactly out_size bytes; its Adler-32 is left
// for the caller to check. No byte past data + size is read.
enum class Inflated { WHOLE, SHORT, LONG, DAMAGED };
struct Inflation {
    Inflated result;
    // Where the compressed data end, and the stream's checksum starts.
    std::size_t end;
};
Inflation inflate_exactly(const unsigned char* data, std::size_t size, unsigned char* out, std::size_t out_size);

#endif
