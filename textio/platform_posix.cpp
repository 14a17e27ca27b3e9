#include "textio/platform.h"

#include <cerrno>
#include <csignal>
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
