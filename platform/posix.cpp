#include "platform/arguments.h"
#include "platform/file_input.h"
#include "platform/output_file.h"
#include "platform/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// A descriptor for the named file, or -1 with errno set.
int open_file(const char* path, int flags)
{
    int descriptor;
    // Opening a FIFO waits for its other end, and a signal may cut that short.
    do {
        descriptor = open(path, flags | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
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

FileInput::FileInput(const char* path)
{
    const int descriptor = open_file(path, O_RDONLY);
    if (descriptor < 0)
        open_error_ = errno;
    else
        file_ = descriptor;
}

FileInput::~FileInput()
{
    // Only read from, so closing it cannot lose anything.
    if (file_ >= 0)
        ::close(static_cast<int>(file_));
}

std::ptrdiff_t FileInput::read_block(unsigned char* buffer, std::size_t size)
{
    ssize_t count;
    do {
        count = read(static_cast<int>(file_), buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

namespace {

bool is_same_file(const struct stat& file, const struct stat& other)
{
    return file.st_dev == other.st_dev && file.st_ino == other.st_ino;
}

// The file that path names once every symbolic link is followed, into
// target, of size MAX; whether or not it exists. Returns 0, or why not as an
// errno value.
int follow_links(const char* path, char* target, std::size_t max)
{
    if (std::strlen(path) >= max)
        return ENAMETOOLONG;
    std::strcpy(target, path);
    // As many links as the system itself follows for one name.
    for (int hops = 0; hops < 40; ++hops) {
        char link[4096];
        const ssize_t size = readlink(target, link, sizeof link);
        if (size < 0)
            return errno == EINVAL || errno == ENOENT ? 0 : errno;
        if (static_cast<std::size_t>(size) >= sizeof link)
            return ENAMETOOLONG;
        // A relative link is read from the folder that holds it.
        const char* const slash = std::strrchr(target, '/');
        const std::size_t folder = link[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - target) + 1;
        if (folder + static_cast<std::size_t>(size) >= max)
            return ENAMETOOLONG;
        std::memcpy(target + folder, link, static_cast<std::size_t>(size));
        target[folder + static_cast<std::size_t>(size)] = '\0';
    }
    return ELOOP;
}

} // namespace

OutputKind output_kind(const char* path)
{
    if (std::strcmp(path, "-") == 0)
        return OutputKind::STANDARD_OUTPUT;
    struct stat status {};
    // Where the name cannot be looked up, making the file says why.
    if (stat(path, &status) != 0)
        return OutputKind::REPLACED;
    // A stream's file by name is written as the stream is, and what this
    // user could not open by name is no hindrance.
    struct stat stream {};
    if (fstat(STDOUT_FILENO, &stream) == 0 && is_same_file(stream, status))
        return OutputKind::STANDARD_OUTPUT;
    if (fstat(STDERR_FILENO, &stream) == 0 && is_same_file(stream, status))
        return OutputKind::STANDARD_ERROR;
    if (S_ISDIR(status.st_mode))
        return OutputKind::FOLDER;
    return S_ISREG(status.st_mode) ? OutputKind::REPLACED : OutputKind::DIRECT;
}

OutputFile::OutputFile(const char* path)
{
    // A FIFO whose reader has gone must fail the write, as a pipe does.
    std::signal(SIGPIPE, SIG_IGN);
    switch (output_kind(path)) {
    case OutputKind::STANDARD_OUTPUT:
        standard_output_ = true;
        return;
    case OutputKind::STANDARD_ERROR:
        // A descriptor of its own shares the stream's place in the file.
        file_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (file_ < 0)
            open_error_ = errno;
        return;
    case OutputKind::FOLDER:
        open_error_ = EISDIR;
        return;
    case OutputKind::DIRECT: {
        const int descriptor = open_file(path, O_WRONLY);
        if (descriptor < 0)
            open_error_ = errno;
        else
            file_ = descriptor;
        return;
    }
    case OutputKind::REPLACED:
        break;
    }
    struct stat status {};
    const bool exists = stat(path, &status) == 0;
    if ((open_error_ = follow_links(path, target_, sizeof target_)) != 0)
        return;
    // The new file's name is the target's, cut short where the suffix would
    // make it longer than a name may be.
    const char* const slash = std::strrchr(target_, '/');
    const std::size_t name = slash == nullptr ? 0 : static_cast<std::size_t>(slash - target_) + 1;
    constexpr char SUFFIX[] = ".XXXXXX";
    const std::size_t kept = name + std::min(std::strlen(target_ + name), std::size_t{NAME_MAX} - (sizeof SUFFIX - 1));
    std::memcpy(temporary_, target_, kept);
    std::memcpy(temporary_ + kept, SUFFIX, sizeof SUFFIX);
    // A name made up and created in one step: nobody can have put a file
    // or a link there first. It stays 0600 until it is whole.
    const int descriptor = mkstemp(temporary_);
    if (descriptor < 0) {
        open_error_ = errno;
        // A file this user may write in a folder it may not: the folder is
        // what refused.
        if (open_error_ == EACCES) {
            refusing_folder_ = true;
            // Its name: "." for none, "/" for the root.
            if (name == 0)
                std::strcpy(temporary_, ".");
            else
                temporary_[name == 1 ? 1 : name - 1] = '\0';
        }
        return;
    }
    file_ = descriptor;
    replacing_ = true;
    if (exists) {
        mode_ = status.st_mode & 07777;
        // The owner and group stay where this user may give them: root, or
        // a group of its own.
        [[maybe_unused]] const bool owned = fchown(descriptor, status.st_uid, status.st_gid) == 0 ||
                                            fchown(descriptor, static_cast<uid_t>(-1), status.st_gid) == 0;
    } else {
        // What open() would give a new file.
        const mode_t mask = umask(0);
        umask(mask);
        mode_ = 0666 & ~mask;
    }
}

OutputFile::~OutputFile()
{
    if (file_ >= 0)
        ::close(static_cast<int>(file_));
    if (replacing_ && !committed_)
        unlink(temporary_);
}

std::ptrdiff_t OutputFile::write_bytes(const char* data, std::size_t size)
{
    return write_to(standard_output_ ? STDOUT_FILENO : static_cast<int>(file_), data, size);
}

bool OutputFile::is_character_device()
{
    return ::is_character_device(standard_output_ ? STDOUT_FILENO : static_cast<int>(file_));
}

bool OutputFile::close()
{
    const int descriptor = standard_output_ ? STDOUT_FILENO : static_cast<int>(file_);
    file_ = -1;
    // The mode comes last, as a write by anyone but root clears the set-id
    // bits.
    const bool moded = !replacing_ || fchmod(descriptor, static_cast<mode_t>(mode_)) == 0;
    const int error = errno;
    // Not repeated on EINTR: Linux has closed the descriptor even then.
    const bool closed = ::close(descriptor) == 0;
    if (!moded)
        errno = error;
    return moded && closed;
}

int OutputFile::commit()
{
    if (!replacing_)
        return 0;
    if (std::rename(temporary_, target_) != 0)
        return errno;
    committed_ = true;
    return 0;
}

int remove_replaced_file(const char* path)
{
    char target[4096];
    if (const int error = follow_links(path, target, sizeof target); error != 0)
        return error;
    return unlink(target) == 0 || errno == ENOENT || errno == ENOTDIR ? 0 : errno;
}

bool is_input_file(const char* path, const char* input)
{
    struct stat file {};
    struct stat other {};
    return stat(path, &file) == 0 && S_ISREG(file.st_mode) &&
        (std::strcmp(input, "-") == 0 ? fstat(STDIN_FILENO, &other) : stat(input, &other)) == 0 &&
        is_same_file(file, other);
}

Arguments::Arguments(int argc, char* argv[]) : count_(argc), values_(argv) {}
