#ifndef BITMAP2DB_PLATFORM_OUTPUT_FILE_H
#define BITMAP2DB_PLATFORM_OUTPUT_FILE_H

#include "textio/byte_stream.h"

#include <cstddef>
#include <cstdint>

// What a name given for an output is, as writing and removing take it
// alike.
enum class OutputKind {
    // "-", or a name of the file standard output is, such as /dev/stdout: it
    // is written as that stream is, and a file it appends to is added to.
    STANDARD_OUTPUT,
    // A name of the file standard error is, written as that stream is.
    STANDARD_ERROR,
    // What is there and is no regular file or folder: a FIFO, a device; on
    // Windows NUL, CON and the other device names, in any folder. It takes
    // the bytes as they come, where a rename would put a plain file.
    DIRECT,
    // Neither written nor removed.
    FOLDER,
    // A regular file its user has said is not to be written: one this user
    // may not write, or that has no write bit at all (root may write
    // anything), or on Windows one with the read-only attribute. Neither
    // replaced nor removed.
    WRITE_PROTECTED,
    // A regular file, once links are followed, or a name where there is
    // none: replaced only once written whole.
    REPLACED,
};

// The output a command line names. Its name is looked up once, when the
// object is made, and what it led to then decides all that follows: the
// kind, the file replaced or removed, what a replaced one keeps.
//
// A file that is replaced is replaced only once it has been written whole:
// the bytes go to a new file beside it, which commit() puts in its place;
// until then, and when that fails, the old file stays as it was, and the
// new one goes when this object does. The old file's other hard links keep
// the old contents. A symbolic link is followed to the file it names, which
// is replaced while the link stays; on Windows, which cannot follow a link
// to nothing, such a link is replaced. A replaced file keeps its
// permissions, and its owner where the user may give it; on Windows its
// attributes and its security, or it is not replaced. A new one gets those
// a new file gets.
class OutputFile final : public ByteSink {
public:
    // The path, in UTF-8, must outlive the object.
    explicit OutputFile(const char* path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    [[nodiscard]] OutputKind kind() const { return kind_; }
    // Whether the name led to the regular file that input names ("-" for
    // the file behind standard input), by any name or link, so that an
    // output never takes the place of its own input.
    [[nodiscard]] bool is_file_of(const char* input) const;

    // Opens the output to be written, as its kind says. Returns 0, or why
    // not as an errno value.
    int open();
    // What a failed open() is of: on POSIX systems the folder where the new
    // file is made, when it would not take one, though the file itself may
    // be written; else null, for the path.
    [[nodiscard]] const char* refusing_folder() const { return refusing_folder_ ? temporary_ : nullptr; }
    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override;
    bool is_character_device() override;
    bool close() override;
    // Once closed, puts what was written in place. Returns 0, or why that
    // failed as an errno value.
    int commit();

    // Takes away the regular file that the name of a REPLACED output led
    // to (a link stays, naming nothing). Returns 0, also when nothing was
    // there, or why the file could not be removed as an errno value.
    int remove();

private:
    // The longest path taken; the new file's name is the target's and a
    // suffix.
    static constexpr std::size_t MAX_PATH_SIZE = 4096;
    static constexpr std::size_t MAX_SUFFIX_SIZE = 16;

    const char* path_;
    OutputKind kind_ = OutputKind::REPLACED;
    // Why the name could not be looked up, as an errno value, which open()
    // and remove() then give.
    int look_error_ = 0;
    // Whether a regular file was there, which is then replaced.
    bool exists_ = false;
    // Whether the name led to a regular file, whatever its kind, and what
    // tells that file from every other: on POSIX systems its device and
    // number, on Windows its volume, its number and when it was written.
    bool regular_ = false;
    std::uint64_t volume_ = 0;
    std::uint64_t number_ = 0;
    // Read on Windows alone.
    [[maybe_unused]] std::uint64_t written_ = 0;
    // What a replaced file keeps: on POSIX systems the permission bits, owner
    // and group; on Windows the attributes the new file is made with.
    unsigned int mode_ = 0;
    unsigned int owner_ = 0;
    unsigned int group_ = 0;

    // The file that is replaced, once links are followed; empty when the
    // output is written straight into.
    char target_[MAX_PATH_SIZE] = {};
    // The new file's name; the folder's, when that refused it.
    char temporary_[MAX_PATH_SIZE + MAX_SUFFIX_SIZE] = {};
    // The descriptor, or on Windows the handle: -1 for none on both.
    std::intptr_t file_ = -1;
    bool standard_output_ = false;
    bool replacing_ = false;
    bool committed_ = false;
    bool refusing_folder_ = false;
};

#endif
