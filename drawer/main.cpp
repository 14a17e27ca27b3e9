#include "drawer/draw_bitmap.h"
#include "drawer/read_listing.h"
#include "textio/fixed_text.h"
#include "textio/named_input.h"
#include "textio/text_output.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int USAGE_ERROR = 2;
constexpr int CANNOT_OPEN = 2;

constexpr const char* USAGE = "Usage: db2bitmap [-f text|pbm|svg] [FILE]\n"
                              "Draws the bytes of a .db listing as a 40 x 32 picture on standard output:\n"
                              "as text that bitmap2db reads (the default), as a PBM or as an SVG image.\n"
                              "\n"
                              "  -f, --format=FORMAT  text, pbm or svg\n"
                              "  -h, --help           show this help and exit\n"
                              "      --version        show the version and exit\n"
                              "\n"
                              "With no FILE, or when FILE is -, reads standard input.\n";

// Put together without printf, whose Windows version alone would make the
// program half as big again.
template <typename... Pieces>
void complain(const Pieces&... pieces)
{
    FixedText<4096> message;
    message << "db2bitmap: ";
    ((message << pieces), ...);
    std::fputs((message << '\n').c_str(), stderr);
}

int usage_error()
{
    std::fputs(USAGE, stderr);
    return USAGE_ERROR;
}

} // namespace

int main(int argc, char* argv[])
{
    static const option OPTIONS[] = {{"format", required_argument, nullptr, 'f'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, 'V'},
                                     {nullptr, 0, nullptr, 0}};
    Format format = Format::TEXT;
    for (int option = 0; (option = getopt_long(argc, argv, "f:h", OPTIONS, nullptr)) != -1;) {
        if (option == 'f') {
            const std::optional<Format> named = format_named(optarg);
            if (!named) {
                complain("unknown format '", optarg, "'");
                return usage_error();
            }
            format = *named;
        } else if (option == 'h') {
            std::fputs(USAGE, stdout);
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
        } else if (option == 'V') {
            std::puts("db2bitmap " BITMAP2DB_VERSION);
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
        } else {
            return usage_error();
        }
    }
    if (argc - optind > 1) {
        complain("extra operand '", argv[optind + 1], "'");
        return usage_error();
    }

    NamedInput input(optind < argc ? argv[optind] : "-");
    if (!input.is_open()) {
        complain(input.name(), ": ", std::strerror(errno));
        return CANNOT_OPEN;
    }
    // The whole listing is read before anything is drawn, so a faulty one
    // leaves standard output empty.
    TextInput in(input.source());
    Bitmap bitmap{};
    const std::optional<ListingError> error = read_listing(in, bitmap);
    if (in.failed()) {
        complain(input.name(), ": read failed");
        return EXIT_FAILURE;
    }
    if (error) {
        complain(input.name(), ':', error->line, ": ", error->reason.view());
        return EXIT_FAILURE;
    }

    StandardOutput standard_output;
    TextOutput out(standard_output, LineEnding::LF);
    draw_bitmap(bitmap, format, out);
    out.close();
    if (out.failed()) {
        complain("cannot write standard output");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
