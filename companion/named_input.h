#ifndef BITMAP2DB_COMPANION_NAMED_INPUT_H
#define BITMAP2DB_COMPANION_NAMED_INPUT_H

#include "platform/file_input.h"
#include "platform/standard_streams.h"

#include <optional>

// An input named on a command line: a file, or standard input for "-", the
// way Unix tools take their operands.
class NamedInput {
public:
    static constexpr const char* STANDARD_INPUT_NAME = "<stdin>";

    explicit NamedInput(const char* path);

    // How messages name it: the path as given, or STANDARD_INPUT_NAME.
    [[nodiscard]] const char* name() const { return name_; }
    [[nodiscard]] bool is_open() const { return !file_ || file_->is_open(); }
    // Why it could not be opened, as an errno value; 0 if it was.
    [[nodiscard]] int open_error() const { return file_ ? file_->open_error() : 0; }
    ByteSource& source();

private:
    const char* name_;
    std::optional<FileInput> file_;
    StandardInput standard_input_;
};

#endif
