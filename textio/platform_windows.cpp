#include "textio/platform.h"

#include <windows.h>

// The C runtime's text mode is bypassed: it keeps a CR that no LF follows and
// gives SUB its own meaning, so the raw handles are read and written here.
// Every size asked for is that of one of our small buffers, so it fits a DWORD.

std::ptrdiff_t StandardInput::read_block(unsigned char* buffer, std::size_t size)
{
    DWORD count = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, static_cast<DWORD>(size), &count, nullptr))
        return static_cast<std::ptrdiff_t>(count);
    // A pipe whose writer has closed ends like a file, not as a failure.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

StandardOutput::StandardOutput() = default;

std::ptrdiff_t StandardOutput::write_bytes(const char* data, std::size_t size)
{
    DWORD count = 0;
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), data, static_cast<DWORD>(size), &count, nullptr))
        return -1;
    return static_cast<std::ptrdiff_t>(count);
}

bool StandardOutput::is_character_device()
{
    return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
}
