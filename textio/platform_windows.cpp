#include "textio/platform.h"

#include <windows.h>

#include <algorithm>

// The C runtime's text mode is bypassed: it keeps a CR that no LF follows and
// gives SUB its own meaning, so the raw handles are read and written here.
// Every size asked for is that of one of our small buffers, so it fits a DWORD.

namespace {

// Far more than a console ever delivers as one line, and within what
// ReadConsoleA takes in one call.
constexpr DWORD CONSOLE_BLOCK_SIZE = 4096;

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

bool StandardOutput::close()
{
    return CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE)) != 0;
}
