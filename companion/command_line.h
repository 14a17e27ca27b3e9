#ifndef BITMAP2DB_COMPANION_COMMAND_LINE_H
#define BITMAP2DB_COMPANION_COMMAND_LINE_H

#include "companion/diagnostics.h"
#include "platform/arguments.h"

#include <getopt.h>

#include <array>
#include <string_view>

// What a companion says of itself: its usage, which -h, --help and, on
// Windows, /? print, and the line --version prints.
struct ProgramText {
    std::string_view usage;
    std::string_view version;
};

// A companion's command line, read as getopt_long reads it, in UTF-8 on
// every system. The options every companion has are handled here: help and
// version are printed and an unknown option is a usage error, each ending
// the program; the program sees only its own.
class CommandLine {
public:
    // The program's own options, as getopt_long takes them, each with no
    // flag; they must outlive the object.
    CommandLine(int argc, char* argv[], Diagnostics& diagnostics, const ProgramText& text, const char* short_options,
                const option* long_options);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // The next of the program's own options, or DONE when there are no more.
    int next();
    // The argument of the option next() returned.
    [[nodiscard]] const char* argument() const { return argument_; }
    // The operands, once next() has returned DONE.
    [[nodiscard]] int operand_count() const { return arguments_.count() - optind; }
    [[nodiscard]] const char* operand(int index) const { return arguments_.values()[optind + index]; }
    [[nodiscard]] const char* const* operands() const { return arguments_.values() + optind; }
    // For a program that reads one input: the operand, or "-" for standard
    // input when there is none; a second is a usage error.
    const char* only_operand();
    // Ends the program, status EXIT_TROUBLE, with the reason and where the
    // usage is told.
    [[noreturn]] void usage_error(std::string_view reason);

    static constexpr int DONE = -1;

private:
    // Room for a program's own options and those handled here.
    static constexpr std::size_t MOST_OPTIONS = 16;
    static constexpr std::size_t MOST_SHORT_OPTIONS = 32;

    [[noreturn]] void print(std::string_view text);

    Arguments arguments_;
    Diagnostics& diagnostics_;
    ProgramText text_;
    const char* argument_ = nullptr;
    std::array<char, MOST_SHORT_OPTIONS> short_options_{};
    std::array<option, MOST_OPTIONS> long_options_{};
    // The value each long option was given, which next() returns for it.
    std::array<int, MOST_OPTIONS> values_{};
};

#endif
