#include "textio/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::ptrdiff_t write_to(int descriptor, const char* data, std::size_t size)
{
    ssize_t count;
    // A signal that cuts a write short is no failure of the output.
    do {
        count = write(descriptor, data, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

bool is_character_device(int descriptor)
{
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISCHR(status.st_mode);
}

} // namespace

std::ptrdiff_t StandardInput::read_block(unsigned char* buffer, std::size_t size)
{
    ssize_t count;
    // A signal that cuts a read short is no failure of the input.
    do {
        count = read(STDIN_FILENO, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

StandardOutput::StandardOutput()
{
    // A pipe whose reader has gone must show as a failed write and so in the
    // exit status, not end the process before the listing is done.
    std::signal(SIGPIPE, SIG_IGN);
}

std::ptrdiff_t StandardOutput::write_bytes(const char* data, std::size_t size)
{
    return write_to(STDOUT_FILENO, data, size);
}

bool StandardOutput::is_character_device()
{
    return ::is_character_device(STDOUT_FILENO);
}

bool StandardOutput::close()
{
    // Not repeated on EINTR: Linux has closed the descriptor even then.
    return ::close(STDOUT_FILENO) == 0;
}

std::ptrdiff_t StandardTextOutput::write_bytes(const char* data, std::size_t size)
{
    return bytes_.write_bytes(data, size);
}

std::ptrdiff_t StandardError::write_bytes(const char* data, std::size_t size)
{
    return write_to(STDERR_FILENO, data, size);
}

bool StandardError::is_character_device()
{
    return ::is_character_device(STDERR_FILENO);
}

ReplacingFile::ReplacingFile(const char* path) : path_(path)
{
    char* const suffix = name_beside_path();
    if (suffix == nullptr)
        return;
    std::memcpy(suffix, ".XXXXXX", sizeof ".XXXXXX");
    // A name made up and created in one step: nobody can have put a file
    // or a link there first.
    const int descriptor = mkstemp(temporary_);
    if (descriptor < 0) {
        open_error_ = errno;
        return;
    }
    file_ = descriptor;
    // mkstemp's 0600 would hide the file from others where a new file
    // would not be.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(descriptor, 0666 & ~mask) != 0) {
        open_error_ = errno;
        ::close(descriptor);
        file_ = -1;
        unlink(temporary_);
    }
}

ReplacingFile::~ReplacingFile()
{
    if (file_ >= 0)
        ::close(static_cast<int>(file_));
    if (open_error_ == 0 && !replaced_)
        unlink(temporary_);
}

std::ptrdiff_t ReplacingFile::write_bytes(const char* data, std::size_t size)
{
    return write_to(static_cast<int>(file_), data, size);
}

bool ReplacingFile::close()
{
    const int descriptor = static_cast<int>(file_);
    file_ = -1;
    // Not repeated on EINTR: Linux has closed the descriptor even then.
    return ::close(descriptor) == 0;
}

int ReplacingFile::replace()
{
    if (std::rename(temporary_, path_) != 0)
        return errno;
    replaced_ = true;
    return 0;
}
