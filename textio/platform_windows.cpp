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
    // What a pipe whose reader has gone gives under wine.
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

std::ptrdiff_t write_to(HANDLE handle, const char* data, std::size_t size)
{
    DWORD count = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &count, nullptr)) {
        errno = error_number();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(count);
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
    return write_to(GetStdHandle(STD_OUTPUT_HANDLE), data, size);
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
    // Text comes a piece at a time to a console, each far shorter than this,
    // so no character is cut in two.
    constexpr std::size_t MOST = 4096;
    wchar_t text[MOST];
    const std::size_t taken = std::min(size, MOST);
    const int wide = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(taken), text, static_cast<int>(MOST));
    DWORD count = 0;
    if (wide > 0 && WriteConsoleW(output, text, static_cast<DWORD>(wide), &count, nullptr) == 0) {
        errno = error_number();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(taken);
}

std::ptrdiff_t StandardError::write_bytes(const char* data, std::size_t size)
{
    return write_to(GetStdHandle(STD_ERROR_HANDLE), data, size);
}

bool StandardError::is_character_device()
{
    return ::is_character_device(STD_ERROR_HANDLE);
}

namespace {

// Why a named file could not be made or put in place, where that differs
// from why a stream failed.
int file_error_number()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return error_number();
    }
}

HANDLE handle_of(std::intptr_t file)
{
    return reinterpret_cast<HANDLE>(file);
}

} // namespace

ReplacingFile::ReplacingFile(const char* path) : path_(path)
{
    char* const start = name_beside_path();
    if (start == nullptr)
        return;
    // CREATE_NEW takes no file that is already there, so a name that
    // another process took first is only a reason to try the next.
    DWORD name = GetCurrentProcessId() * 2654435761U ^ GetTickCount();
    for (int attempt = 0; attempt < 100; ++attempt, name += 0x9e3779b9U) {
        char* suffix = start;
        *suffix++ = '.';
        for (DWORD digits = name, left = 8; left > 0; --left, digits >>= 4U)
            *suffix++ = "0123456789abcdef"[digits & 0xfU];
        *suffix = '\0';
        const HANDLE file =
            CreateFileA(temporary_, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            file_ = reinterpret_cast<std::intptr_t>(file);
            return;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    open_error_ = file_error_number();
}

ReplacingFile::~ReplacingFile()
{
    if (file_ != -1)
        CloseHandle(handle_of(file_));
    if (open_error_ == 0 && !replaced_)
        DeleteFileA(temporary_);
}

std::ptrdiff_t ReplacingFile::write_bytes(const char* data, std::size_t size)
{
    return write_to(handle_of(file_), data, size);
}

bool ReplacingFile::close()
{
    const HANDLE file = handle_of(file_);
    file_ = -1;
    if (CloseHandle(file) != 0)
        return true;
    errno = error_number();
    return false;
}

int ReplacingFile::replace()
{
    // A rename alone would not replace a file that is there.
    if (MoveFileExA(temporary_, path_, MOVEFILE_REPLACE_EXISTING) == 0)
        return file_error_number();
    replaced_ = true;
    return 0;
}
