#include "checker/check_picture.h"
#include "companion/command_line.h"
#include "companion/diagnostics.h"
#include "companion/named_input.h"
#include "platform/standard_streams.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr const char* USAGE =
    "Usage: bitmap2db-check [-q] [FILE...]\n"
    "Says where bitmap2db will misread each picture FILE, in the form\n"
    "FILE:LINE:COLUMN: warning: TEXT. With no FILE, or when FILE is -,\n"
    "reads standard input.\n"
    "\n"
    "  -q, --quiet    print no messages; only the exit status tells\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when no picture has a warning, 1 when one has,\n"
    "2 on trouble: a usage error, a file that cannot be opened or read,\n"
    "output that cannot be written.\n";

// Checks one operand; what is said of it goes out before any error, so the
// two streams keep their order where they meet.
int check(const char* path, TextOutput& out, bool quiet, Diagnostics& diagnostics)
{
    NamedInput input(path);
    if (!input.is_open()) {
        diagnostics.error(input.name(), input.open_error());
        return EXIT_TROUBLE;
    }
    TextInput in(input.source());
    const CheckResult result = check_picture(in, input.name(), quiet ? nullptr : &out);
    out.flush();
    if (result == CheckResult::READ_FAILED) {
        diagnostics.error(input.name(), in.error());
        return EXIT_TROUBLE;
    }
    return result == CheckResult::WARNED ? EXIT_PROBLEM : EXIT_FINE;
}

} // namespace

int main(int argc, char* argv[])
{
    static const option OPTIONS[] = {{"quiet", no_argument, nullptr, 'q'}, {nullptr, 0, nullptr, 0}};
    StandardError standard_error;
    Diagnostics diagnostics("bitmap2db-check", standard_error);
    CommandLine command_line(argc, argv, diagnostics, {USAGE, "bitmap2db-check " BITMAP2DB_VERSION "\n"}, "q", OPTIONS);
    bool quiet = false;
    while (command_line.next() != CommandLine::DONE)
        quiet = true;

    StandardTextOutput standard_output;
    TextOutput out(standard_output, PEOPLE_LINE_ENDING);
    int status = command_line.operand_count() == 0 ? check("-", out, quiet, diagnostics) : EXIT_FINE;
    for (int operand = 0; operand < command_line.operand_count(); ++operand)
        status = std::max(status, check(command_line.operand(operand), out, quiet, diagnostics));
    return diagnostics.close(out, STANDARD_OUTPUT_NAME, status);
}
