#ifndef BITMAP2DB_COMPANION_NAMED_OUTPUT_H
#define BITMAP2DB_COMPANION_NAMED_OUTPUT_H

#include "companion/command_line.h"
#include "companion/diagnostics.h"
#include "platform/output_file.h"
#include "textio/text_output.h"

#include <array>
#include <cstddef>

// The output a -o names ("-" for standard output), as text, put in place
// only when finished. Its name is looked up once, when it is made, before
// any input is read; what that found decides everything done with it.
class NamedOutput {
public:
    // The path must outlive the object.
    NamedOutput(const char* path, LineEnding line_ending);

    // How messages name it: the path as given, or STANDARD_OUTPUT_NAME.
    [[nodiscard]] std::string_view name() const { return name_; }
    [[nodiscard]] const OutputFile& file() const { return file_; }
    // Opens it to be written; when that fails, says why, of the output or of
    // the folder that would not take the new file.
    bool opened(Diagnostics& diagnostics);
    TextOutput& text() { return out_; }
    // Closes the output and puts it in place. Returns status, or
    // EXIT_TROUBLE, said, when the output could not be written, closed or
    // put in place; then what was there before stays.
    int finish(Diagnostics& diagnostics, int status) { return commit(diagnostics, close(diagnostics, status)); }
    // The same in two steps, for outputs that are put in place together:
    // close() each, then commit() each, given what close() returned.
    int close(Diagnostics& diagnostics, int status);
    int commit(Diagnostics& diagnostics, int status);

private:
    std::string_view name_;
    OutputFile file_;
    TextOutput out_;
};

// Files made from an earlier output, such as a listing's image, which a
// program given --remove takes away when it writes no output, so that a
// rule written by hand leaves nothing that stands for the output of an
// input that failed. A write-protected file, a stream, a FIFO or a device
// stays as it is.
class MadeFiles {
public:
    // As many as a build names; said as one digit.
    static constexpr std::size_t MOST = 4;
    static_assert(MOST < 10);

    // Adds the argument of the option command_line has just read; one too
    // many is a usage error.
    void add(CommandLine& command_line);
    [[nodiscard]] bool empty() const { return count_ == 0; }
    [[nodiscard]] const char* const* begin() const { return paths_.data(); }
    [[nodiscard]] const char* const* end() const { return paths_.data() + count_; }
    // Takes each away, each name looked up once; returns status, or
    // EXIT_TROUBLE, said, when one could not be.
    int remove(Diagnostics& diagnostics, int status) const;

private:
    std::array<const char*, MOST> paths_{};
    std::size_t count_ = 0;
};

// For a program that reads input ("-" for standard input), writes output
// ("-" for standard output) and takes made away: whether one of those it
// writes or takes away is the input, or the file standard input reads, by
// any name or link, said as trouble; asked before anything is read, so
// that the program then ends with every file as it was.
bool names_the_input(const char* input, const NamedOutput& output, const MadeFiles& made, Diagnostics& diagnostics);

#endif
