#ifndef BITMAP2DB_PLATFORM_FILE_INPUT_H
#define BITMAP2DB_PLATFORM_FILE_INPUT_H

#include "textio/byte_stream.h"

#include <cstdint>

// A file named in UTF-8, read as raw bytes so that TextInput alone decides
// what its CR and SUB bytes mean, as it does for standard input.
class FileInput final : public ByteSource {
public:
    explicit FileInput(const char* path);
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;
    ~FileInput();

    [[nodiscard]] bool is_open() const { return open_error_ == 0; }
    // Why the file could not be opened, as an errno value; 0 if it was.
    [[nodiscard]] int open_error() const { return open_error_; }
    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) override;

private:
    // The descriptor, or on Windows the handle: -1 for none on both.
    std::intptr_t file_ = -1;
    int open_error_ = 0;
};

#endif
