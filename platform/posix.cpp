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

// The file that path names once every symbolic link is followed, into
// target, of size MAX, whether or not it exists, and what is there: each
// link and the end of the chain looked at once. found is false when
// nothing is there. Returns 0, or why not as an errno value.
int look_up(const char* path, char* target, std::size_t max, struct stat& status, bool& found)
{
    found = false;
    if (std::strlen(path) >= max)
        return ENAMETOOLONG;
    std::strcpy(target, path);
    // As many links as the system itself follows for one name.
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(target, &status) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode)) {
            found = true;
            return 0;
        }
        char link[4096];
        const ssize_t size = readlink(target, link, sizeof link);
        if (size < 0)
            return errno;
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

// Whether the mode bits keep this user from writing the file, or keep
// everyone from it: root, whom no bit stops, keeps off a file with none.
bool is_write_protected(const struct stat& status)
{
    const uid_t user = geteuid();
    if (user == 0)
        return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (user == status.st_uid)
        return (status.st_mode & S_IWUSR) == 0;
    return (status.st_mode & (status.st_gid == getegid() || group_member(status.st_gid) != 0 ? S_IWGRP : S_IWOTH)) == 0;
}

bool is_same_file(const struct stat& status, std::uint64_t device, std::uint64_t number)
{
    return status.st_dev == device && status.st_ino == number;
}

// Whether a descriptor is open on the file of that device and number.
bool is_open_on(int descriptor, std::uint64_t device, std::uint64_t number)
{
    struct stat status {};
    return fstat(descriptor, &status) == 0 && is_same_file(status, device, number);
}

} // namespace

OutputFile::OutputFile(const char* path) : path_(path)
{
    if (std::strcmp(path, "-") == 0) {
        kind_ = OutputKind::STANDARD_OUTPUT;
        return;
    }
    struct stat status {};
    bool found = false;
    // Where the name cannot be looked up, open() and remove() say why.
    if ((look_error_ = look_up(path, target_, sizeof target_, status, found)) != 0)
        return;
    // A link only the system can follow, as /dev/stdout's leads to a pipe,
    // names nothing by its text: the system's own look says what is there.
    if (!found && std::strcmp(target_, path) != 0)
        found = stat(path, &status) == 0;
    if (!found)
        return;
    regular_ = S_ISREG(status.st_mode);
    volume_ = status.st_dev;
    number_ = status.st_ino;
    // A stream's file by name is written as the stream is, and what this
    // user could not open by name is no hindrance.
    if (is_open_on(STDOUT_FILENO, volume_, number_)) {
        kind_ = OutputKind::STANDARD_OUTPUT;
    } else if (is_open_on(STDERR_FILENO, volume_, number_)) {
        kind_ = OutputKind::STANDARD_ERROR;
    } else if (S_ISDIR(status.st_mode)) {
        kind_ = OutputKind::FOLDER;
    } else if (!regular_) {
        kind_ = OutputKind::DIRECT;
    } else if (is_write_protected(status)) {
        kind_ = OutputKind::WRITE_PROTECTED;
    } else {
        exists_ = true;
        mode_ = status.st_mode & 07777;
        owner_ = status.st_uid;
        group_ = status.st_gid;
    }
}

bool OutputFile::is_file_of(const char* input) const
{
    struct stat other {};
    return regular_ &&
        (std::strcmp(input, "-") == 0 ? fstat(STDIN_FILENO, &other) : stat(input, &other)) == 0 &&
        is_same_file(other, volume_, number_);
}

int OutputFile::open()
{
    // A FIFO whose reader has gone must fail the write, as a pipe does.
    std::signal(SIGPIPE, SIG_IGN);
    switch (kind_) {
    case OutputKind::STANDARD_OUTPUT:
        standard_output_ = true;
        return 0;
    case OutputKind::STANDARD_ERROR:
        // A descriptor of its own shares the stream's place in the file.
        file_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        return file_ < 0 ? errno : 0;
    case OutputKind::FOLDER:
        return EISDIR;
    case OutputKind::WRITE_PROTECTED:
        return EACCES;
    case OutputKind::DIRECT: {
        const int descriptor = open_file(path_, O_WRONLY);
        if (descriptor < 0)
            return errno;
        file_ = descriptor;
        return 0;
    }
    case OutputKind::REPLACED:
        break;
    }
    if (look_error_ != 0)
        return look_error_;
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
        const int error = errno;
        // A file this user may write in a folder it may not: the folder is
        // what refused.
        if (error == EACCES) {
            refusing_folder_ = true;
            // Its name: "." for none, "/" for the root.
            if (name == 0)
                std::strcpy(temporary_, ".");
            else
                temporary_[name == 1 ? 1 : name - 1] = '\0';
        }
        return error;
    }
    file_ = descriptor;
    replacing_ = true;
    if (exists_) {
        // The owner and group stay where this user may give them: root, or
        // a group of its own.
        [[maybe_unused]] const bool owned = fchown(descriptor, owner_, group_) == 0 ||
                                            fchown(descriptor, static_cast<uid_t>(-1), group_) == 0;
    } else {
        // What open() would give a new file.
        const mode_t mask = umask(0);
        umask(mask);
        mode_ = 0666 & ~mask;
    }
    return 0;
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

int OutputFile::remove()
{
    if (look_error_ != 0 || !exists_)
        return look_error_;
    return unlink(target_) == 0 || errno == ENOENT ? 0 : errno;
}

Arguments::Arguments(int argc, char* argv[]) : count_(argc), values_(argv) {}
