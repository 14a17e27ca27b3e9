#ifndef BITMAP2DB_COMPANION_DIAGNOSTICS_H
#define BITMAP2DB_COMPANION_DIAGNOSTICS_H

#include "textio/byte_stream.h"
#include "textio/text_output.h"

#include <string_view>

// How the companions end and speak: one exit-status table and one form of
// error line for all of them, as grep, diff and cmp have them. The names
// keep clear of the Windows headers' STATUS_ macros.

// Nothing to say: no warning, or the listing was drawn.
constexpr int EXIT_FINE = 0;
// The input has a problem: a warning, or a faulty listing.
constexpr int EXIT_PROBLEM = 1;
// A usage error, a file that cannot be opened or read, or output that
// cannot be written or closed.
constexpr int EXIT_TROUBLE = 2;

// How lines of text meant for people end: messages, help, version, errors,
// as text ends them on each system.
#ifdef _WIN32
constexpr LineEnding PEOPLE_LINE_ENDING = LineEnding::CR_LF;
#else
constexpr LineEnding PEOPLE_LINE_ENDING = LineEnding::LF;
#endif

// How an error line names the program's standard output.
constexpr std::string_view STANDARD_OUTPUT_NAME = "standard output";

// Error lines on standard error, "PROGRAM: NAME: REASON" or "PROGRAM: REASON",
// each written out whole before the call returns.
class Diagnostics {
public:
    Diagnostics(std::string_view program, ByteSink& errors) : program_(program), errors_(errors, PEOPLE_LINE_ENDING) {}

    void error(std::string_view reason);
    void error(std::string_view name, std::string_view reason);
    // The system's own words for an errno value.
    void error(std::string_view name, int error_number);
    // The reason, and where the whole usage is told, as GNU tools say it;
    // returns EXIT_TROUBLE.
    int usage_error(std::string_view reason);

    // Closes out, the output called name; returns status, or EXIT_TROUBLE,
    // said, when out could not be written or closed.
    int close(TextOutput& out, std::string_view name, int status);
    // Help or version: text on standard output, which is then closed.
    int print(ByteSink& standard_output, std::string_view text);

private:
    std::string_view program_;
    TextOutput errors_;
};

#endif
