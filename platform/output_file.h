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
    // A regular file, once links are followed, or a name where there is
    // none: replaced only once written whole.
    REPLACED,
};

[[nodiscard]] OutputKind output_kind(const char* path);

// The output a command line names, written as output_kind() tells, so
// that a failure leaves nothing half done. A file that is replaced is
// replaced only once it has been written whole: the bytes go to a new file
// beside it, which commit() renames into place; until then, and when that
// fails, the old file stays as it was, and the new one goes when this object
// does. A symbolic link is followed to the file it names, which is replaced
// while the link stays; on Windows, which cannot follow a link to nothing,
// such a link is replaced. A replaced file keeps its permissions, and its
// owner where the user may give it; on Windows its attributes and its
// security. A new one gets those a new file gets.
class OutputFile final : public ByteSink {
public:
    // The path, in UTF-8, must outlive the object.
    explicit OutputFile(const char* path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Why the output could not be opened, as an errno value; 0 if it was.
    [[nodiscard]] int open_error() const { return open_error_; }
    // What that error is of: on POSIX systems the folder where the new file
    // is made, when it would not take one, though the file itself may be
    // written; else null, for the path.
    [[nodiscard]] const char* refusing_folder() const { return refusing_folder_ ? temporary_ : nullptr; }
    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override;
    bool is_character_device() override;
    bool close() override;
    // Once closed, puts what was written in place. Returns 0, or why that
    // failed as an errno value.
    int commit();

private:
    // The longest path taken; the new file's name is the target's and a
    // suffix.
    static constexpr std::size_t MAX_PATH_SIZE = 4096;
    static constexpr std::size_t MAX_SUFFIX_SIZE = 16;

    // The file that is replaced, once links are followed; empty when the
    // output is written straight into.
    char target_[MAX_PATH_SIZE] = {};
    // The new file's name; the folder's, when that refused it.
    char temporary_[MAX_PATH_SIZE + MAX_SUFFIX_SIZE] = {};
    // The descriptor, or on Windows the handle: -1 for none on both.
    std::intptr_t file_ = -1;
    // The permission bits the new file gets once written, on POSIX systems.
    unsigned int mode_ = 0;
    bool standard_output_ = false;
    bool replacing_ = false;
    bool committed_ = false;
    bool refusing_folder_ = false;
    int open_error_ = 0;
};

// Takes away the regular file path names, once links are followed (a link
// stays, naming nothing), for a path that output_kind() says is REPLACED.
// Returns 0, also when nothing is there, or why the file could not be
// removed as an errno value.
int remove_replaced_file(const char* path);

// Whether path names the regular file that input is ("-" for the file
// behind standard input), by any name or link, so that an output never
// takes the place of its own input.
bool is_input_file(const char* path, const char* input);

#endif
