#include "textio/file_input.h"

#include <cerrno>

FileInput::FileInput(const char* path)
{
    errno = 0;
    file_ = std::fopen(path, "rb");
    if (file_ == nullptr)
        open_error_ = errno != 0 ? errno : ENOENT;
}

FileInput::~FileInput()
{
    // Only read from, so closing it cannot lose anything.
    if (file_ != nullptr)
        std::fclose(file_);
}

std::ptrdiff_t FileInput::read_block(unsigned char* buffer, std::size_t size)
{
    // The bytes a read brought before it failed arrive, as they do from
    // standard input; the failure is the next read's, with its reason.
    if (std::ferror(file_) == 0) {
        const std::size_t count = std::fread(buffer, 1, size, file_);
        read_error_ = errno;
        if (count > 0 || std::ferror(file_) == 0)
            return static_cast<std::ptrdiff_t>(count);
    }
    errno = read_error_;
    return -1;
}
