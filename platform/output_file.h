#ifndef BITMAP2DB_PLATFORM_OUTPUT_FILE_H
#define BITMAP2DB_PLATFORM_OUTPUT_FILE_H

#include "textio/byte_stream.h"

#include <cstddef>
#include <cstdint>

// The output a command line names, written so that a failure leaves nothing
// half done. "-" is standard output, and so is a name of it such as
// /dev/stdout; a name of standard error is that stream. What is there and is
// no regular file (a FIFO, a device; on Windows NUL, CON and the other device
// names, in any folder) is written straight into. A regular file, or a name
// where there is none, is replaced only once it has been written whole: the
// bytes go to a new file beside it, which commit() renames into place; until
// then, and when that fails, the old file stays as it was, and the new one
// goes when this object does. A symbolic link is followed to the file it
// names, which is replaced while the link stays; on Windows, which cannot
// follow a link to nothing, such a link is replaced. A replaced file keeps
// its permissions, and its owner where the user may give it; a new one gets
// those a new file gets.
class OutputFile final : public ByteSink {
public:
    // The path, in UTF-8, must outlive the object.
    explicit OutputFile(const char* path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Why the output could not be opened, as an errno value; 0 if it was.
    [[nodiscard]] int open_error() const { return open_error_; }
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
    char temporary_[MAX_PATH_SIZE + MAX_SUFFIX_SIZE] = {};
    // The descriptor, or on Windows the handle: -1 for none on both.
    std::intptr_t file_ = -1;
    // The permission bits the new file gets once written, on POSIX systems.
    unsigned int mode_ = 0;
    bool standard_output_ = false;
    bool replacing_ = false;
    bool committed_ = false;
    int open_error_ = 0;
};

// Takes away what an OutputFile for path would replace: the regular file it
// names, once links are followed (a link stays, naming nothing). Standard
// output, a FIFO or a device stays as it is. Returns 0, also when nothing is
// there, or why the file could not be removed as an errno value.
int remove_output_file(const char* path);

// Whether two paths name one file that is there, through links and other
// names, so that an output never takes the place of its own input.
bool is_same_file(const char* path, const char* other);

#endif
