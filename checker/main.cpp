#include "checker/check_picture.h"
#include "textio/named_input.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int STATUS_WARNED = 1;
constexpr int STATUS_TROUBLE = 2;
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
    "2 when a file cannot be read, the output cannot be written or\n"
    "the options are wrong.\n";

// Says on standard error why a file could not be read.
int trouble(const char* name, int error)
{
    // Piece by piece: a formatted print would bring a printf of its own into
    // the Windows program.
    for (const char* piece : {"bitmap2db-check: ", name, ": ", error != 0 ? std::strerror(error) : "read error", "\n"})
        std::fputs(piece, stderr);
    return STATUS_TROUBLE;
}

// Checks one operand; what is said of it goes out before any error, so the
// two streams keep their order at a terminal.
int check(const char* path, TextOutput& out, bool quiet)
{
    NamedInput input(path);
    if (!input.is_open())
        return trouble(input.name(), errno);
    TextInput in(input.source());
    errno = 0;
    const CheckResult result = check_picture(in, input.name(), quiet ? nullptr : &out);
    const int error = errno;
    out.flush();
    if (result == CheckResult::READ_FAILED)
        return trouble(input.name(), error);
    return result == CheckResult::WARNED ? STATUS_WARNED : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    static const option LONG_OPTIONS[] = {{"quiet", no_argument, nullptr, 'q'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, VERSION},
                                          {nullptr, 0, nullptr, 0}};
    StandardOutput standard_output;
    TextOutput out(standard_output, LineEnding::LF);
    bool quiet = false;
    for (int option = 0; (option = getopt_long(argc, argv, "hq", LONG_OPTIONS, nullptr)) != -1;) {
        if (option == 'q') {
            quiet = true;
            continue;
        }
        if (option == 'h' || option == VERSION) {
            out.write(option == 'h' ? USAGE : "bitmap2db-check " BITMAP2DB_VERSION "\n");
            out.close();
            return out.failed() ? STATUS_TROUBLE : 0;
        }
        std::fputs(USAGE, stderr);
        return STATUS_TROUBLE;
    }

    int status = optind == argc ? check("-", out, quiet) : 0;
    for (int operand = optind; operand < argc; ++operand)
        status = std::max(status, check(argv[operand], out, quiet));
    out.close();
    if (out.failed()) {
        std::fputs("bitmap2db-check: cannot write to standard output\n", stderr);
        return STATUS_TROUBLE;
    }
    return status;
}
