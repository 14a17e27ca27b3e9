#include "companion/command_line.h"
#include "companion/diagnostics.h"
#include "companion/named_input.h"
#include "companion/named_output.h"
#include "drawer/draw_bitmap.h"
#include "drawer/read_listing.h"
#include "platform/standard_streams.h"
#include "textio/fixed_text.h"

#include <optional>
#include <string_view>

namespace {

constexpr const char* USAGE = "Usage: db2bitmap [-f text|pbm|png|svg] [-l NAME] [-o OUTPUT] [FILE]\n"
                              "Draws the 160 bytes of a .db listing, or those after a label in an assembler\n"
                              "source, as a 40 x 32 picture: as text that bitmap2db reads (the default),\n"
                              "as a PBM, PNG or SVG image.\n"
                              "\n"
                              "  -f, --format=FORMAT  text, pbm, png or svg\n"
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

} // namespace

int main(int argc, char* argv[])
{
    static const option OPTIONS[] = {{"format", required_argument, nullptr, 'f'},
                                     {"label", required_argument, nullptr, 'l'},
                                     {"output", required_argument, nullptr, 'o'},
                                     {nullptr, 0, nullptr, 0}};
    StandardError standard_error;
    Diagnostics diagnostics("db2bitmap", standard_error);
    CommandLine command_line(argc, argv, diagnostics, {USAGE, "db2bitmap " BITMAP2DB_VERSION "\n"}, "f:l:o:", OPTIONS);
    Format format = Format::TEXT;
    std::optional<std::string_view> label;
    const char* output = "-";
    for (int option = 0; (option = command_line.next()) != CommandLine::DONE;) {
        if (option == 'f') {
            const std::optional<Format> named = format_named(command_line.argument());
            if (!named)
                command_line.usage_error((Text() << "unknown format '" << command_line.argument() << '\'').view());
            format = *named;
        } else if (option == 'l') {
            label = command_line.argument();
        } else {
            output = command_line.argument();
        }
    }
    const char* const path = command_line.only_operand();
    if (names_the_input(path, output, MadeFiles(), diagnostics))
        return EXIT_TROUBLE;
    NamedInput input(path);
    if (!input.is_open()) {
        diagnostics.error(input.name(), input.open_error());
        return EXIT_TROUBLE;
    }
    // The whole listing is read before anything is drawn, so a faulty one
    // leaves the output as it was.
    TextInput in(input.source());
    Bitmap bitmap{};
    const std::optional<ListingError> error = read_listing(in, bitmap, label);
    if (in.failed()) {
        diagnostics.error(input.name(), in.error());
        return EXIT_TROUBLE;
    }
    if (error) {
        diagnostics.error((Text() << input.name() << ':' << error->line).view(), error->reason.view());
        return EXIT_PROBLEM;
    }

    NamedOutput drawing(output, LineEnding::LF);
    if (!drawing.opened(diagnostics))
        return EXIT_TROUBLE;
    draw_bitmap(bitmap, format, drawing.text());
    return drawing.finish(diagnostics, EXIT_FINE);
}
