#ifndef BITMAP2DB_TEXTIO_FILE_INPUT_H
#define BITMAP2DB_TEXTIO_FILE_INPUT_H

#include "textio/platform.h"

#include <cstdio>

// A named file as a ByteSource, read in binary so that TextInput alone
// decides what its CR and SUB bytes mean, as it does for standard input.
class FileInput final : public ByteSource {
public:
    explicit FileInput(const char* path);
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;
    ~FileInput();

    [[nodiscard]] bool is_open() const { return file_ != nullptr; }
    // Why the file could not be opened, as an errno value; 0 if it was.
    [[nodiscard]] int open_error() const { return open_error_; }
    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) override;

private:
    std::FILE* file_ = nullptr;
    int open_error_ = 0;
    // Why the read that set the file's error flag failed.
    int read_error_ = 0;
};

#endif
