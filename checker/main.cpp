#include "checker/check_picture.h"
#include "checker/kept_picture.h"
#include "companion/command_line.h"
#include "companion/diagnostics.h"
#include "companion/named_input.h"
#include "companion/named_output.h"
#include "platform/output_file.h"
#include "platform/standard_streams.h"
#include "textio/fixed_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace {

constexpr const char* USAGE =
    "Usage: bitmap2db-check [-q] [FILE...]\n"
    "   or: bitmap2db-check [-q] -o LISTING [--remove=MADE]... [FILE]\n"
    "Says where bitmap2db will misread each picture FILE, in the form\n"
    "FILE:LINE:COLUMN: warning: TEXT. With no FILE, or when FILE is -,\n"
    "reads standard input.\n"
    "\n"
    "  -o, --output=LISTING  when FILE has no warning, write bitmap2db's listing\n"
    "                        of it to LISTING; when it has one, leave no LISTING\n"
    "      --remove=MADE     with -o: when no listing is written, remove MADE too,\n"
    "                        a file made from an older LISTING, such as its image\n"
    "  -q, --quiet           print no messages; only the exit status tells\n"
    "  -h, --help            print this help and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "Exit status: 0 when no picture has a warning, 1 when one has,\n"
    "2 on trouble: a usage error, a file that cannot be opened or read,\n"
    "output that cannot be written.\n";

// A usage error's reason, put together without printf, whose Windows
// version alone would make the program half as big again.
using Text = FixedText<512>;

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

// Where -o writes the listing, and the files made from an older one, which
// go with it.
struct Listing {
    // Said as one digit.
    static constexpr std::size_t MOST_MADE = 4;
    static_assert(MOST_MADE < 10);

    const char* path = nullptr;
    std::array<const char*, MOST_MADE> made{};
    std::size_t made_count = 0;
};

// Checks one picture and, only when it has no warning, writes its listing;
// otherwise leaves none there, an older one and what was made from it taken
// away, so that nothing is taken for the listing of a picture that failed.
int check_into(const char* path, const Listing& listing, TextOutput& out, bool quiet, Diagnostics& diagnostics)
{
    NamedInput input(path);
    int status = EXIT_TROUBLE;
    if (!input.is_open()) {
        diagnostics.error(input.name(), input.open_error());
    } else {
        KeptPicture picture(input.source());
        TextInput in(picture);
        const CheckResult result = check_picture(in, input.name(), quiet ? nullptr : &out);
        out.flush();
        if (result == CheckResult::CLEAN) {
            NamedOutput output(listing.path, LineEnding::CR_LF);
            if (output.open_error() != 0) {
                diagnostics.error(output.name(), output.open_error());
                return EXIT_TROUBLE;
            }
            picture.write_listing(output.text());
            return output.finish(diagnostics, EXIT_FINE);
        }
        if (result == CheckResult::READ_FAILED)
            diagnostics.error(input.name(), in.error());
        status = result == CheckResult::WARNED ? EXIT_PROBLEM : EXIT_TROUBLE;
    }
    for (std::size_t index = 0; index <= listing.made_count; ++index) {
        const char* const stale = index == 0 ? listing.path : listing.made[index - 1];
        if (const int error = remove_output_file(stale); error != 0) {
            diagnostics.error(stale, error);
            status = EXIT_TROUBLE;
        }
    }
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    static const option OPTIONS[] = {{"quiet", no_argument, nullptr, 'q'},
                                     {"output", required_argument, nullptr, 'o'},
                                     {"remove", required_argument, nullptr, 'r'},
                                     {nullptr, 0, nullptr, 0}};
    StandardError standard_error;
    Diagnostics diagnostics("bitmap2db-check", standard_error);
    CommandLine command_line(argc, argv, diagnostics, {USAGE, "bitmap2db-check " BITMAP2DB_VERSION "\n"}, "qo:", OPTIONS);
    bool quiet = false;
    Listing listing;
    for (int option = 0; (option = command_line.next()) != CommandLine::DONE;) {
        if (option == 'o') {
            listing.path = command_line.argument();
        } else if (option == 'r') {
            if (listing.made_count == listing.made.size())
                command_line.usage_error((Text() << "--remove given more than "
                                                 << static_cast<char>('0' + Listing::MOST_MADE) << " times").view());
            listing.made[listing.made_count++] = command_line.argument();
        } else {
            quiet = true;
        }
    }
    if (listing.path == nullptr && listing.made_count > 0)
        command_line.usage_error("--remove goes with -o");
    if (listing.path != nullptr && command_line.operand_count() > 1)
        command_line.usage_error(
            (Text() << "extra operand '" << command_line.operand(1) << "': -o takes one FILE").view());

    StandardTextOutput standard_output;
    // The messages keep clear of a listing on standard output.
    const bool listing_on_standard_output = listing.path != nullptr && std::string_view(listing.path) == "-";
    ByteSink* const messages = listing_on_standard_output ? static_cast<ByteSink*>(&standard_error) : &standard_output;
    TextOutput out(*messages, PEOPLE_LINE_ENDING);
    if (listing.path != nullptr) {
        const int status =
            check_into(command_line.operand_count() == 1 ? command_line.operand(0) : "-", listing, out, quiet, diagnostics);
        return listing_on_standard_output ? status : diagnostics.close(out, STANDARD_OUTPUT_NAME, status);
    }
    int status = command_line.operand_count() == 0 ? check("-", out, quiet, diagnostics) : EXIT_FINE;
    for (int operand = 0; operand < command_line.operand_count(); ++operand)
        status = std::max(status, check(command_line.operand(operand), out, quiet, diagnostics));
    return diagnostics.close(out, STANDARD_OUTPUT_NAME, status);
}
