#include "platform/arguments.h"
#include "platform/file_input.h"
#include "platform/output_file.h"
#include "platform/standard_streams.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// The C runtime's text mode is bypassed: it keeps a CR that no LF follows and
// gives SUB its own meaning, so the raw handles are read and written here.
// Every size asked for is that of one of our small buffers, so it fits a DWORD.

namespace {

// Far more than a console ever delivers as one line, and within what
// ReadConsoleA takes in one call.
constexpr DWORD CONSOLE_BLOCK_SIZE = 4096;

// The reason for a failed call, the last by default, as the errno value that
// messages name; what has no counterpart is an input or output error.
int error_number(DWORD error = GetLastError())
{
    switch (error) {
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

// UTF-8 text meant for people. A console shows UTF-16 as it is, where bytes
// go through its code page; anywhere else the bytes go out as they are.
std::ptrdiff_t write_text(HANDLE output, const char* data, std::size_t size)
{
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode) == 0)
        return write_to(output, data, size);
    // Text comes a piece at a time to a console, each far shorter than
    // this, so no character is cut in two.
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
    return write_text(GetStdHandle(STD_OUTPUT_HANDLE), data, size);
}

std::ptrdiff_t StandardError::write_bytes(const char* data, std::size_t size)
{
    return write_text(GetStdHandle(STD_ERROR_HANDLE), data, size);
}

bool StandardError::is_character_device()
{
    return ::is_character_device(STD_ERROR_HANDLE);
}

namespace {

// Why the named file could not be opened, made or put in place, as the
// errno value a POSIX system gives.
int file_error_number(const wchar_t* path)
{
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED: {
        // What Windows says of a folder opened or replaced as a file.
        const DWORD attributes = GetFileAttributesW(path);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR
                                                                                                     : EACCES;
    }
    // A file another program holds open.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return error_number(error);
    }
}

HANDLE handle_of(std::intptr_t file)
{
    return reinterpret_cast<HANDLE>(file);
}

// The longest name taken, in UTF-16 units: a UTF-8 name never has more
// units than bytes.
constexpr int MAX_WIDE_PATH = 4096 + 16;
using WidePath = wchar_t[MAX_WIDE_PATH];

// A UTF-8 name as Windows' own calls take it; false, with errno set, when
// it is too long or no UTF-8.
bool widen(const char* path, wchar_t* wide)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_WIDE_PATH) > 0)
        return true;
    errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : ENOENT;
    return false;
}

// Whether a name is a device's: NUL, CON and the others in any folder, as
// Windows itself tells by the full name it makes of them, \\.\NUL, or one
// given in that form, such as a named pipe.
bool is_device(const wchar_t* path)
{
    WidePath full;
    const DWORD size = GetFullPathNameW(path, MAX_WIDE_PATH, full, nullptr);
    return size > 0 && size < MAX_WIDE_PATH && std::wcsncmp(full, L"\\\\.\\", 4) == 0;
}

// The file or folder that is there by that name, opened only to ask what it
// is, through every link: no access asked for, and every sharing allowed.
HANDLE open_to_ask(const wchar_t* path)
{
    return CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What tells a file on a disk from every other, through a handle on it:
// its volume and number, and for a stream that wine hands over from the
// system, whose volume it does not know (0 here), its number and the time
// it was last written. False when the handle is on no file on a disk.
bool file_identity(HANDLE file, BY_HANDLE_FILE_INFORMATION& information)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return false;
    if (GetFileInformationByHandle(file, &information) != 0)
        return true;
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) == 0 ||
        GetFileTime(file, nullptr, nullptr, &information.ftLastWriteTime) == 0)
        return false;
    information.dwVolumeSerialNumber = 0;
    std::memcpy(&information.nFileIndexLow, id.FileId.Identifier, sizeof information.nFileIndexLow);
    std::memcpy(&information.nFileIndexHigh, id.FileId.Identifier + sizeof information.nFileIndexLow,
                sizeof information.nFileIndexHigh);
    return true;
}

std::uint64_t joined(DWORD high, DWORD low)
{
    return std::uint64_t{high} << 32U | low;
}

// Whether a handle is on the file of that volume, number and time of the
// last write, the time compared only where the volume is not known.
bool is_open_on(HANDLE other, std::uint64_t volume, std::uint64_t number, std::uint64_t written)
{
    BY_HANDLE_FILE_INFORMATION information{};
    return file_identity(other, information) &&
        joined(information.nFileIndexHigh, information.nFileIndexLow) == number &&
        (information.dwVolumeSerialNumber == 0
             ? joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime) == written
             : information.dwVolumeSerialNumber == volume);
}

// How much of a file's name the name of a new file beside it keeps: cut
// short, at the start of a character, where the suffix would make it
// longer than a name may be, as it has no more bytes than UTF-16 units.
std::size_t kept_size(const char* target)
{
    std::size_t name = 0;
    for (std::size_t at = 0; target[at] != '\0'; ++at) {
        if (target[at] == '\\' || target[at] == '/')
            name = at + 1;
    }
    constexpr std::size_t MAX_NAME = 255;
    constexpr std::size_t SUFFIX_SIZE = 9;
    std::size_t size = name + std::min(std::strlen(target + name), MAX_NAME - SUFFIX_SIZE);
    while (size > name && (static_cast<unsigned char>(target[size]) & 0xc0U) == 0x80U)
        --size;
    return size;
}

// A file beside another made for this program alone, its name the other's
// and a suffix of hex digits, into made; CREATE_NEW takes no file that is
// already there, so a name that another process took first is only a
// reason to try the next. Returns the handle, or INVALID_HANDLE_VALUE with
// errno set.
HANDLE make_new_file(const char* beside, char* made, DWORD attributes)
{
    const std::size_t size = kept_size(beside);
    std::memcpy(made, beside, size);
    DWORD number = GetCurrentProcessId() * 2654435761U ^ GetTickCount();
    WidePath wide;
    for (int attempt = 0; attempt < 100; ++attempt, number += 0x9e3779b9U) {
        char* suffix = made + size;
        *suffix++ = '.';
        for (DWORD digits = number, left = 8; left > 0; --left, digits >>= 4U)
            *suffix++ = "0123456789abcdef"[digits & 0xfU];
        *suffix = '\0';
        if (!widen(made, wide))
            return INVALID_HANDLE_VALUE;
        const HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    errno = file_error_number(wide);
    return INVALID_HANDLE_VALUE;
}

} // namespace

FileInput::FileInput(const char* path)
{
    WidePath wide;
    if (!widen(path, wide)) {
        open_error_ = errno;
        return;
    }
    const HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // errno too, as a failed open() leaves it on other systems.
    if (file == INVALID_HANDLE_VALUE)
        open_error_ = errno = file_error_number(wide);
    else
        file_ = reinterpret_cast<std::intptr_t>(file);
}

FileInput::~FileInput()
{
    if (file_ != -1)
        CloseHandle(handle_of(file_));
}

std::ptrdiff_t FileInput::read_block(unsigned char* buffer, std::size_t size)
{
    DWORD count = 0;
    if (ReadFile(handle_of(file_), buffer, static_cast<DWORD>(size), &count, nullptr))
        return static_cast<std::ptrdiff_t>(count);
    if (GetLastError() == ERROR_BROKEN_PIPE)
        return 0;
    errno = error_number();
    return -1;
}

OutputFile::OutputFile(const char* path) : path_(path)
{
    if (std::strcmp(path, "-") == 0) {
        kind_ = OutputKind::STANDARD_OUTPUT;
        return;
    }
    WidePath wide;
    // Where the name cannot be taken, open() and remove() say why.
    if (!widen(path, wide)) {
        look_error_ = errno;
        return;
    }
    if (is_device(wide)) {
        kind_ = OutputKind::DIRECT;
        return;
    }
    // A name where nothing is, or a link to nothing, is taken as it stands.
    if (std::strlen(path) < MAX_PATH_SIZE)
        std::strcpy(target_, path);
    else
        look_error_ = ENAMETOOLONG;
    // What is there, through every link, asked through one handle.
    const HANDLE file = open_to_ask(wide);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool on_disk = file_identity(file, information);
    WidePath followed;
    const DWORD length = on_disk ? GetFinalPathNameByHandleW(file, followed, MAX_WIDE_PATH, FILE_NAME_NORMALIZED) : 0;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    // Such as a FIFO or a device of the system under wine.
    if (type != FILE_TYPE_DISK) {
        kind_ = OutputKind::DIRECT;
        return;
    }
    if (!on_disk)
        return;
    const DWORD attributes = information.dwFileAttributes;
    regular_ = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    volume_ = information.dwVolumeSerialNumber;
    number_ = joined(information.nFileIndexHigh, information.nFileIndexLow);
    written_ = joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime);
    if (is_open_on(GetStdHandle(STD_OUTPUT_HANDLE), volume_, number_, written_)) {
        kind_ = OutputKind::STANDARD_OUTPUT;
    } else if (is_open_on(GetStdHandle(STD_ERROR_HANDLE), volume_, number_, written_)) {
        kind_ = OutputKind::STANDARD_ERROR;
    } else if (!regular_) {
        kind_ = OutputKind::FOLDER;
    } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        kind_ = OutputKind::WRITE_PROTECTED;
    } else {
        // The file a link leads to; where wine cannot name it, on a path
        // longer than MAX_PATH, the name as given.
        if (length > 0 && length < MAX_WIDE_PATH)
            look_error_ = WideCharToMultiByte(CP_UTF8, 0, followed, -1, target_, MAX_PATH_SIZE, nullptr, nullptr) == 0
                ? ENAMETOOLONG
                : 0;
        exists_ = look_error_ == 0;
        // The new file is hidden or a system file from the start where the
        // old one is: ReplaceFileW keeps that too, and the security, but
        // not under wine.
        mode_ = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    }
}

bool OutputFile::is_file_of(const char* input) const
{
    if (!regular_)
        return false;
    if (std::strcmp(input, "-") == 0)
        return is_open_on(GetStdHandle(STD_INPUT_HANDLE), volume_, number_, written_);
    WidePath wide;
    if (!widen(input, wide))
        return false;
    const HANDLE other = open_to_ask(wide);
    if (other == INVALID_HANDLE_VALUE)
        return false;
    const bool same = is_open_on(other, volume_, number_, written_);
    CloseHandle(other);
    return same;
}

int OutputFile::open()
{
    WidePath wide;
    switch (kind_) {
    case OutputKind::STANDARD_OUTPUT:
        standard_output_ = true;
        return 0;
    case OutputKind::STANDARD_ERROR: {
        // A handle of its own shares the stream's place in the file.
        HANDLE stream = INVALID_HANDLE_VALUE;
        const HANDLE process = GetCurrentProcess();
        if (DuplicateHandle(process, GetStdHandle(STD_ERROR_HANDLE), process, &stream, 0, FALSE,
                            DUPLICATE_SAME_ACCESS) == 0)
            return error_number();
        file_ = reinterpret_cast<std::intptr_t>(stream);
        return 0;
    }
    case OutputKind::FOLDER:
        return EISDIR;
    case OutputKind::WRITE_PROTECTED:
        return EACCES;
    case OutputKind::DIRECT: {
        if (!widen(path_, wide))
            return errno;
        const HANDLE device = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (device == INVALID_HANDLE_VALUE)
            return file_error_number(wide);
        file_ = reinterpret_cast<std::intptr_t>(device);
        return 0;
    }
    case OutputKind::REPLACED:
        break;
    }
    if (look_error_ != 0)
        return look_error_;
    const HANDLE file = make_new_file(target_, temporary_, FILE_ATTRIBUTE_NORMAL | mode_);
    if (file == INVALID_HANDLE_VALUE)
        return errno;
    file_ = reinterpret_cast<std::intptr_t>(file);
    replacing_ = true;
    return 0;
}

OutputFile::~OutputFile()
{
    if (file_ != -1)
        CloseHandle(handle_of(file_));
    WidePath wide;
    if (replacing_ && !committed_ && widen(temporary_, wide))
        DeleteFileW(wide);
}

std::ptrdiff_t OutputFile::write_bytes(const char* data, std::size_t size)
{
    return write_to(standard_output_ ? GetStdHandle(STD_OUTPUT_HANDLE) : handle_of(file_), data, size);
}

bool OutputFile::is_character_device()
{
    const HANDLE handle = standard_output_ ? GetStdHandle(STD_OUTPUT_HANDLE) : handle_of(file_);
    return GetFileType(handle) == FILE_TYPE_CHAR;
}

bool OutputFile::close()
{
    const HANDLE file = standard_output_ ? GetStdHandle(STD_OUTPUT_HANDLE) : handle_of(file_);
    file_ = -1;
    if (CloseHandle(file) != 0)
        return true;
    errno = error_number();
    return false;
}

int OutputFile::commit()
{
    if (!replacing_)
        return 0;
    WidePath from;
    WidePath to;
    if (!widen(temporary_, from) || !widen(target_, to))
        return errno;
    // Where nothing was, a rename puts the new file in place, and takes no
    // file's place that has come there since.
    if (!exists_) {
        if (MoveFileExW(from, to, 0) == 0)
            return file_error_number(to);
        committed_ = true;
        return 0;
    }
    // ReplaceFileW gives the new file the old one's attributes and
    // security, or fails: the old one is put aside under a name of this
    // program's own, so that it is found again where ReplaceFileW leaves it
    // there, and goes once the new one is in place.
    char aside[MAX_PATH_SIZE + MAX_SUFFIX_SIZE];
    const HANDLE placeholder = make_new_file(target_, aside, FILE_ATTRIBUTE_NORMAL);
    WidePath backup;
    if (placeholder == INVALID_HANDLE_VALUE)
        return errno;
    CloseHandle(placeholder);
    if (!widen(aside, backup))
        return errno;
    if (ReplaceFileW(to, from, backup, 0, nullptr, nullptr) != 0) {
        committed_ = true;
        DeleteFileW(backup);
        return 0;
    }
    const DWORD error = GetLastError();
    // The new file could not take the old one's name, which the old one
    // then has again.
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        MoveFileExW(backup, to, 0);
    else
        DeleteFileW(backup);
    SetLastError(error);
    return file_error_number(to);
}

int OutputFile::remove()
{
    if (look_error_ != 0 || !exists_)
        return look_error_;
    WidePath wide;
    if (!widen(target_, wide))
        return errno;
    if (DeleteFileW(wide) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
        return 0;
    return file_error_number(wide);
}

namespace {

bool is_blank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// Copies the word that starts line to out, split as the C runtime splits a
// command line, and returns what follows it; quoted tells whether a quote
// stood in it. The program's own name is a path, in which a backslash is
// no escape.
const wchar_t* split_word(const wchar_t* line, bool program_name, wchar_t*& out, bool& quoted)
{
    bool inside = false;
    quoted = false;
    while (*line != L'\0' && (inside || !is_blank(*line))) {
        std::size_t backslashes = 0;
        while (!program_name && line[backslashes] == L'\\')
            ++backslashes;
        // Backslashes are themselves but before a quote, where each pair
        // is one and an odd one makes the quote a character.
        const bool before_quote = line[backslashes] == L'"';
        out = std::fill_n(out, before_quote ? backslashes / 2 : backslashes, L'\\');
        line += backslashes;
        if (before_quote && backslashes % 2 == 0) {
            // Two quotes within quotes are one character, and the quoting
            // goes on.
            if (inside && line[1] == L'"' && !program_name) {
                *out++ = *line;
                ++line;
            } else {
                inside = !inside;
                quoted = true;
            }
            ++line;
        } else if (before_quote || backslashes == 0) {
            *out++ = *line++;
        }
    }
    *out++ = L'\0';
    return line;
}

// The words of the command line, in the order given, kept until the
// process ends, as argv is; add and expand are false when memory ran out.
class Words {
public:
    bool add(wchar_t* word)
    {
        if (count_ == room_) {
            room_ = room_ * 2 + 16;
            void* const grown = std::realloc(words_, room_ * sizeof(wchar_t*));
            if (grown == nullptr)
                return false;
            words_ = static_cast<wchar_t**>(grown);
        }
        words_[count_++] = word;
        return true;
    }

    // What a pattern matches, each name after the pattern's folder as it
    // was written, sorted as NTFS sorts names, whatever their case; the
    // pattern itself when it matches nothing, as in every Windows program.
    bool expand(wchar_t* pattern)
    {
        std::size_t folder = 0;
        for (std::size_t at = 0; pattern[at] != L'\0'; ++at) {
            if (pattern[at] == L'\\' || pattern[at] == L'/' || pattern[at] == L':')
                folder = at + 1;
        }
        const std::size_t first = count_;
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW(pattern, &found);
        for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found)) {
            const wchar_t* const name = found.cFileName;
            if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0)
                continue;
            const std::size_t length = std::wcslen(name) + 1;
            auto* const match = static_cast<wchar_t*>(std::malloc((folder + length) * sizeof(wchar_t)));
            if (match == nullptr || !add(match)) {
                FindClose(search);
                return false;
            }
            std::wmemcpy(std::wmemcpy(match, pattern, folder) + folder, name, length);
        }
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        std::qsort(words_ + first, count_ - first, sizeof(wchar_t*), [](const void* a, const void* b) {
            return CompareStringOrdinal(*static_cast<wchar_t* const*>(a), -1, *static_cast<wchar_t* const*>(b), -1, TRUE) -
                CSTR_EQUAL;
        });
        return count_ > first || add(pattern);
    }

    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] wchar_t* operator[](std::size_t index) const { return words_[index]; }

private:
    wchar_t** words_ = nullptr;
    std::size_t count_ = 0;
    std::size_t room_ = 0;
};

// The command line's words, a pattern's wildcards expanded where it was
// given unquoted, as a Windows console program's C runtime expands them;
// the runtime's own parse, __wgetmainargs, tells no quoted word from
// another. False when memory ran out.
bool read_command_line(Words& words)
{
    const wchar_t* line = GetCommandLineW();
    auto* out = static_cast<wchar_t*>(std::malloc((std::wcslen(line) + 1) * sizeof(wchar_t)));
    if (out == nullptr)
        return false;
    for (bool program_name = true;; program_name = false) {
        while (is_blank(*line))
            ++line;
        // A program started with no name at all still has one, if empty.
        if (*line == L'\0' && !program_name)
            return true;
        wchar_t* const word = out;
        bool quoted = false;
        line = split_word(line, program_name, out, quoted);
        // What asks for help is no pattern, whatever the drive holds.
        const bool pattern =
            !program_name && !quoted && std::wcspbrk(word, L"*?") != nullptr && std::wcscmp(word, L"/?") != 0;
        if (!(pattern ? words.expand(word) : words.add(word)))
            return false;
    }
}

} // namespace

Arguments::Arguments(int argc, char* argv[]) : count_(argc), values_(argv)
{
    Words wide;
    if (!read_command_line(wide))
        return;
    std::size_t bytes = 0;
    for (std::size_t word = 0; word < wide.count(); ++word)
        bytes += static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide[word], -1, nullptr, 0, nullptr, nullptr));
    // One block for the pointers and the text after them, as argv is laid
    // out, kept until the process ends, as argv is.
    const std::size_t pointers = (wide.count() + 1) * sizeof(char*);
    char* const block = static_cast<char*>(std::malloc(pointers + bytes));
    if (block == nullptr)
        return;
    char** const table = reinterpret_cast<char**>(block);
    char* text = block + pointers;
    for (std::size_t word = 0; word < wide.count(); ++word) {
        table[word] = text;
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[word], -1, text, static_cast<int>(bytes), nullptr, nullptr);
        text += size;
        bytes -= static_cast<std::size_t>(size);
    }
    table[wide.count()] = nullptr;
    count_ = static_cast<int>(wide.count());
    values_ = table;
}
