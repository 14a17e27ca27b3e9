#include "companion/diagnostics.h"
#include "drawer/draw_bitmap.h"
#include "drawer/read_listing.h"
#include "textio/fixed_text.h"
#include "textio/named_input.h"
#include "textio/text_output.h"

#include <getopt.h>

#include <optional>
#include <string_view>

namespace {

constexpr const char* USAGE = "Usage: db2bitmap [-f text|pbm|svg] [-l NAME] [-o OUTPUT] [FILE]\n"
                              "Draws the 160 bytes of a .db listing, or those after a label in an assembler\n"
                              "source, as a 40 x 32 picture: as text that bitmap2db reads (the default),\n"
                              "as a PBM or as an SVG image.\n"
                              "\n"
                              "  -f, --format=FORMAT  text, pbm or svg\n"
                              "  -l, --label=NAME     draw the bytes after the label NAME, reading nothing\n"
                              "                       before it or after them\n"
                              "  -o, --output=OUTPUT  write to OUTPUT, only once the drawing is whole,\n"
                              "                       instead of standard output\n"
                              "  -h, --help           show this help and exit\n"
                              "      --version        show the version and exit\n"
                              "\n"
                              "With no FILE, or when FILE is -, reads standard input.\n"
                              "\n"
                              "Exit status: 0 when the listing was drawn, 1 when it is faulty,\n"
                              "2 on trouble: a usage error, a file that cannot be opened or read,\n"
                              "output that cannot be written.\n";

// A message's text, put together without printf, whose Windows version
// alone would make the program half as big again.
using Text = FixedText<4096>;

// The whole drawing into sink, called name in an error line; the status.
int draw(const Bitmap& bitmap, Format format, ByteSink& sink, std::string_view name, Diagnostics& diagnostics)
{
    TextOutput out(sink, LineEnding::LF);
    draw_bitmap(bitmap, format, out);
    return diagnostics.close(out, name, STATUS_SUCCESS);
}

} // namespace

int main(int argc, char* argv[])
{
    static const option OPTIONS[] = {{"format", required_argument, nullptr, 'f'},
                                     {"label", required_argument, nullptr, 'l'},
                                     {"output", required_argument, nullptr, 'o'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, 'V'},
                                     {nullptr, 0, nullptr, 0}};
    StandardOutput standard_output;
    StandardError standard_error;
    Diagnostics diagnostics("db2bitmap", standard_error);
    Format format = Format::TEXT;
    std::optional<std::string_view> label;
    const char* output = nullptr;
    for (int option = 0; (option = getopt_long(argc, argv, "f:l:o:h", OPTIONS, nullptr)) != -1;) {
        if (option == 'f') {
            const std::optional<Format> named = format_named(optarg);
            if (!named)
                return diagnostics.usage_error(USAGE, (Text() << "unknown format '" << optarg << '\'').view());
            format = *named;
        } else if (option == 'l') {
            label = optarg;
        } else if (option == 'o') {
            output = optarg;
        } else if (option == 'h') {
            return diagnostics.print(standard_output, USAGE);
        } else if (option == 'V') {
            return diagnostics.print(standard_output, "db2bitmap " BITMAP2DB_VERSION "\n");
        } else {
            return diagnostics.usage_error(USAGE);
        }
    }
    if (argc - optind > 1)
        return diagnostics.usage_error(USAGE, (Text() << "extra operand '" << argv[optind + 1] << '\'').view());

    NamedInput input(optind < argc ? argv[optind] : "-");
    if (!input.is_open()) {
        diagnostics.error(input.name(), input.open_error());
        return STATUS_TROUBLE;
    }
    // The whole listing is read before anything is drawn, so a faulty one
    // leaves standard output empty.
    TextInput in(input.source());
    Bitmap bitmap{};
    const std::optional<ListingError> error = read_listing(in, bitmap, label);
    if (in.failed()) {
        diagnostics.error(input.name(), in.error());
        return STATUS_TROUBLE;
    }
    if (error) {
        diagnostics.error((Text() << input.name() << ':' << error->line).view(), error->reason.view());
        return STATUS_PROBLEM;
    }

    if (output == nullptr)
        return draw(bitmap, format, standard_output, STANDARD_OUTPUT_NAME, diagnostics);
    ReplacingFile file(output);
    if (file.open_error() != 0) {
        diagnostics.error(output, file.open_error());
        return STATUS_TROUBLE;
    }
    if (draw(bitmap, format, file, output, diagnostics) != STATUS_SUCCESS)
        return STATUS_TROUBLE;
    if (const int replace_error = file.replace(); replace_error != 0) {
        diagnostics.error(output, replace_error);
        return STATUS_TROUBLE;
    }
    return STATUS_SUCCESS;
}
