#ifndef BITMAP2DB_PLATFORM_STANDARD_STREAMS_H
#define BITMAP2DB_PLATFORM_STANDARD_STREAMS_H

#include "textio/byte_stream.h"

// The process's own streams, read and written as raw bytes.

class StandardInput final : public ByteSource {
public:
    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) override;
};

class StandardOutput final : public ByteSink {
public:
    StandardOutput();
    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override;
    bool is_character_device() override;
    bool close() override;
};

// Standard output for UTF-8 text meant for people: at a Windows console
// every character shows as itself, not as bytes in the console's code page;
// anywhere else the bytes go out as they are.
class StandardTextOutput final : public ByteSink {
public:
    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override;
    bool is_character_device() override { return bytes_.is_character_device(); }
    bool close() override { return bytes_.close(); }

private:
    StandardOutput bytes_;
};

// Where the companion programs say what went wrong.
class StandardError final : public ByteSink {
public:
    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override;
    bool is_character_device() override;
};

#endif
