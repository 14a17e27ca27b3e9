#include "companion/command_line.h"

#include "platform/standard_streams.h"
#include "textio/fixed_text.h"

#include <cstdlib>
#include <cstring>

namespace {

// getopt_long's values for the options handled here, beyond any character.
constexpr int HELP = 0x100;
constexpr int VERSION = 0x101;
// getopt_long's value for the long option of this index. getopt_long gives
// it, not the option's letter, as optopt when the option is misused, which
// tells a misused long option from a short one of the same letter.
constexpr int FIRST_LONG = 0x200;

// Room for the option's word and what is said of it.
using Text = FixedText<512>;

constexpr option COMMON_OPTIONS[] = {{"help", no_argument, nullptr, HELP}, {"version", no_argument, nullptr, VERSION}};

} // namespace

CommandLine::CommandLine(int argc, char* argv[], Diagnostics& diagnostics, const ProgramText& text, const char* short_options,
                         const option* long_options)
    : arguments_(argc, argv), diagnostics_(diagnostics), text_(text)
{
    // getopt's own messages would name the program by the path it was
    // started by; the leading ':' tells a missing argument from an unknown
    // option.
    opterr = 0;
    short_options_[0] = ':';
    std::strncpy(short_options_.data() + 1, short_options, short_options_.size() - 3);
    std::strcat(short_options_.data(), "h");
    std::size_t count = 0;
    while (count < MOST_OPTIONS - std::size(COMMON_OPTIONS) - 1 && long_options[count].name != nullptr) {
        long_options_[count] = long_options[count];
        ++count;
    }
    for (const option& common : COMMON_OPTIONS)
        long_options_[count++] = common;
    for (std::size_t index = 0; index < count; ++index) {
        values_[index] = long_options_[index].val;
        long_options_[index].val = FIRST_LONG + static_cast<int>(index);
    }
#ifdef _WIN32
    // What asks a Windows program for its help, wherever it stands among
    // the options.
    for (int index = 1; index < arguments_.count() && std::strcmp(arguments_.values()[index], "--") != 0; ++index) {
        if (std::strcmp(arguments_.values()[index], "/?") == 0)
            print(text_.usage);
    }
#endif
}

int CommandLine::next()
{
    int found = getopt_long(arguments_.count(), arguments_.values(), short_options_.data(), long_options_.data(), nullptr);
    argument_ = optarg;
    if (found >= FIRST_LONG)
        found = values_[static_cast<std::size_t>(found - FIRST_LONG)];
    if (found == 'h' || found == HELP)
        print(text_.usage);
    if (found == VERSION)
        print(text_.version);
    if (found == ':' || found == '?') {
        if (optopt >= FIRST_LONG) {
            const option& misused = long_options_[static_cast<std::size_t>(optopt - FIRST_LONG)];
            usage_error((Text() << "option '--" << misused.name
                                << (misused.has_arg == no_argument ? "' takes no argument" : "' needs an argument"))
                            .view());
        }
        // A short option by its letter, as it may stand among others.
        if (optopt > ' ' && optopt < 0x7f) {
            const char letter[] = {'-', static_cast<char>(optopt), '\0'};
            usage_error((Text() << (found == ':' ? "option '" : "unknown option '") << letter
                                << (found == ':' ? "' needs an argument" : "'"))
                            .view());
        }
        // A long option that none names; what follows an '=' is no part of it.
        const std::string_view word = arguments_.values()[optind - 1];
        usage_error((Text() << "unknown option '" << word.substr(0, word.find('=')) << '\'').view());
    }
    return found == -1 ? DONE : found;
}

const char* CommandLine::only_operand()
{
    if (operand_count() > 1)
        usage_error((Text() << "extra operand '" << operand(1) << '\'').view());
    return operand_count() == 1 ? operand(0) : "-";
}

void CommandLine::usage_error(std::string_view reason)
{
    std::exit(diagnostics_.usage_error(reason));
}

void CommandLine::print(std::string_view text)
{
    StandardTextOutput standard_output;
    std::exit(diagnostics_.print(standard_output, text));
}
