#include "textio/platform.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

// The C runtime's text mode is bypassed: it keeps a CR that no LF follows and
// gives SUB its own meaning, so the raw handles are read and written here.
// Every size asked for is that of one of our small buffers, so it fits a DWORD.

namespace {

// Far more than a console ever delivers as one line, and within what
// ReadConsoleA takes in one call.
constexpr DWORD CONSOLE_BLOCK_SIZE = 4096;

// The reason for the last failed call, as the errno value that messages
// name; what has no counterpart is an input or output error.
int error_number()
{
    switch (GetLastError()) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    // What wine gives for a pipe whose reader has gone.
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

std::ptrdiff_t write_to(DWORD handle, const char* data, std::size_t size)
{
    DWORD count = 0;
    if (!WriteFile(GetStdHandle(handle), data, static_cast<DWORD>(size), &count, nullptr)) {
        errno = error_number();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(count);
}

// How many bytes at the end of text begin a character that they do not
// complete.
std::size_t cut_at_end(const char* text, std::size_t size)
{
    for (std::size_t back = 1; back <= std::min<std::size_t>(size, 3); ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if (byte < 0x80)
            return 0;
        if (byte >= 0xC0) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            return length > back ? back : 0;
        }
    }
    return 0;
}

bool is_character_device(DWORD handle)
{
    return GetFileType(GetStdHandle(handle)) == FILE_TYPE_CHAR;
}

} // namespace

std::ptrdiff_t StandardInput::read_block(unsigned char* buffer, std::size_t size)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD count = 0;
    DWORD mode = 0;
    // ReadFile turns a Ctrl+Z typed at the start of a console line into an
    // end of file; ReadConsoleA hands it over as the SUB it is, which then
    // ends the input as it would in a file.
    const BOOL read = GetConsoleMode(input, &mode)
        ? ReadConsoleA(input, buffer, std::min(static_cast<DWORD>(size), CONSOLE_BLOCK_SIZE), &count, nullptr)
        : ReadFile(input, buffer, static_cast<DWORD>(size), &count, nullptr);
    if (read)
        return static_cast<std::ptrdiff_t>(count);
    // A pipe whose writer has closed ends like a file, not as a failure.
    if (GetLastError() == ERROR_BROKEN_PIPE)
        return 0;
    errno = error_number();
    return -1;
}

StandardOutput::StandardOutput() = default;

std::ptrdiff_t StandardOutput::write_bytes(const char* data, std::size_t size)
{
    return write_to(STD_OUTPUT_HANDLE, data, size);
}

bool StandardOutput::is_character_device()
{
    return ::is_character_device(STD_OUTPUT_HANDLE);
}

bool StandardOutput::close()
{
    if (CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE)) != 0)
        return true;
    errno = error_number();
    return false;
}

std::ptrdiff_t StandardTextOutput::write_bytes(const char* data, std::size_t size)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode) == 0)
        return bytes_.write_bytes(data, size);
    // A console shows UTF-16 as it is, where bytes go through its code page.
    constexpr std::size_t CHUNK = 1024;
    char utf8[CHUNK];
    wchar_t utf16[CHUNK];
    std::copy_n(cut_, cut_size_, utf8);
    const std::size_t taken = std::min(size, CHUNK - cut_size_);
    std::copy_n(data, taken, utf8 + cut_size_);
    const std::size_t used = cut_size_ + taken;
    cut_size_ = cut_at_end(utf8, used);
    const std::size_t whole = used - cut_size_;
    std::copy_n(utf8 + whole, cut_size_, cut_);
    const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(whole), utf16, static_cast<int>(CHUNK));
    DWORD count = 0;
    if (wide > 0 && WriteConsoleW(output, utf16, static_cast<DWORD>(wide), &count, nullptr) == 0) {
        errno = error_number();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(taken);
}

std::ptrdiff_t StandardError::write_bytes(const char* data, std::size_t size)
{
    return write_to(STD_ERROR_HANDLE, data, size);
}

bool StandardError::is_character_device()
{
    return ::is_character_device(STD_ERROR_HANDLE);
}
