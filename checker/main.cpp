#include "checker/check_picture.h"
#include "companion/diagnostics.h"
#include "textio/named_input.h"

#include <getopt.h>

#include <algorithm>
#include <string_view>

namespace {

// getopt_long's value for an option with no short form.
constexpr int VERSION = 256;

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
        return STATUS_TROUBLE;
    }
    TextInput in(input.source());
    const CheckResult result = check_picture(in, input.name(), quiet ? nullptr : &out);
    out.flush();
    if (result == CheckResult::READ_FAILED) {
        diagnostics.error(input.name(), in.error());
        return STATUS_TROUBLE;
    }
    return result == CheckResult::WARNED ? STATUS_PROBLEM : STATUS_SUCCESS;
}

} // namespace

int main(int argc, char* argv[])
{
    static const option LONG_OPTIONS[] = {{"quiet", no_argument, nullptr, 'q'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, VERSION},
                                          {nullptr, 0, nullptr, 0}};
    StandardTextOutput standard_output;
    StandardError standard_error;
    Diagnostics diagnostics("bitmap2db-check", standard_error);
    bool quiet = false;
    for (int argument = 1; argument < argc && std::string_view(argv[argument]) != "--"; ++argument) {
        if (!WINDOWS_HELP.empty() && argv[argument] == WINDOWS_HELP)
            return diagnostics.print(standard_output, USAGE);
    }
    for (int option = 0; (option = getopt_long(argc, argv, "hq", LONG_OPTIONS, nullptr)) != -1;) {
        if (option == 'q')
            quiet = true;
        else if (option == 'h')
            return diagnostics.print(standard_output, USAGE);
        else if (option == VERSION)
            return diagnostics.print(standard_output, "bitmap2db-check " BITMAP2DB_VERSION "\n");
        else
            return diagnostics.usage_error(USAGE);
    }

    TextOutput out(standard_output, PEOPLE_LINE_ENDING);
    int status = optind == argc ? check("-", out, quiet, diagnostics) : STATUS_SUCCESS;
    for (int operand = optind; operand < argc; ++operand)
        status = std::max(status, check(argv[operand], out, quiet, diagnostics));
    return diagnostics.close(out, STANDARD_OUTPUT_NAME, status);
}
