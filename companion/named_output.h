#ifndef BITMAP2DB_COMPANION_NAMED_OUTPUT_H
#define BITMAP2DB_COMPANION_NAMED_OUTPUT_H

#include "companion/diagnostics.h"
#include "platform/output_file.h"
#include "textio/text_output.h"

// The output a -o names ("-" for standard output), as text, put in place
// only when finished.
class NamedOutput {
public:
    // The path must outlive the object.
    NamedOutput(const char* path, LineEnding line_ending);

    // How messages name it: the path as given, or STANDARD_OUTPUT_NAME.
    [[nodiscard]] std::string_view name() const { return name_; }
    // Why it could not be opened, as an errno value; 0 if it was.
    [[nodiscard]] int open_error() const { return file_.open_error(); }
    TextOutput& text() { return out_; }
    // Closes the output and puts it in place. Returns status, or
    // EXIT_TROUBLE, said, when the output could not be written, closed or
    // put in place; then what was there before stays.
    int finish(Diagnostics& diagnostics, int status);

private:
    std::string_view name_;
    OutputFile file_;
    TextOutput out_;
};

#endif
