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
    const std::size_t count = std::fread(buffer, 1, size, file_);
    // A short read with the error flag set is a failure; the bytes it did
    // bring are lost with it, as a failed read brings none.
    return std::ferror(file_) != 0 ? -1 : static_cast<std::ptrdiff_t>(count);
}
