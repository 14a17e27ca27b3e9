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

constexpr const char* USAGE = "Usage: db2bitmap [-f text|pbm|png|svg] [-l NAME | -b] [-o OUTPUT] [FILE]\n"
                              "Draws the 160 bytes of a listing, or those after a label in an assembler or C\n"
                              "source, as a 40 x 32 picture: as text that bitmap2db reads (the default),\n"
                              "as a PBM, PNG or SVG image. It reads byte directives as bitmap2db and other\n"
                              "assemblers write them (.db, .byte, !byte, db, ...), with $a0, 0xa0 or 0a0h\n"
                              "values, and a C array of 160 bytes.\n"
                              "\n"
                              "  -f, --format=FORMAT  text, pbm, png or svg\n"
                              "  -l, --label=NAME     draw the bytes after the label NAME, or of the C array\n"
                              "                       NAME, not one in a comment, and nothing after them\n"
                              "  -b, --binary         read the 160 bytes themselves, not a listing\n"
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
    static const option OPTIONS[] = {{"binary", no_argument, nullptr, 'b'},
                                     {"format", required_argument, nullptr, 'f'},
                                     {"label", required_argument, nullptr, 'l'},
                                     {"output", required_argument, nullptr, 'o'},
                                     {nullptr, 0, nullptr, 0}};
    StandardError standard_error;
    Diagnostics diagnostics("db2bitmap", standard_error);
    CommandLine command_line(argc, argv, diagnostics, {USAGE, "db2bitmap " BITMAP2DB_VERSION "\n"}, "bf:l:o:", OPTIONS);
    Format format = Format::TEXT;
    std::optional<std::string_view> label;
    const char* output = "-";
    bool binary = false;
    for (int option = 0; (option = command_line.next()) != CommandLine::DONE;) {
        if (option == 'b') {
            binary = true;
        } else if (option == 'f') {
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
    if (binary && label)
        command_line.usage_error("--label finds a picture in a listing, not in --binary bytes");
    const char* const path = command_line.only_operand();
    NamedOutput drawing(output, LineEnding::LF);
    if (names_the_input(path, drawing, MadeFiles(), diagnostics))
        return EXIT_TROUBLE;
    NamedInput input(path);
    if (!input.is_open()) {
        diagnostics.error(input.name(), input.open_error());
        return EXIT_TROUBLE;
    }
    // The whole listing is read before anything is drawn, so a faulty one
    // leaves the output as it was.
    Bitmap bitmap{};
    if (binary) {
        const BinaryReading reading = read_binary(input.source(), bitmap);
        if (reading.error != 0) {
            diagnostics.error(input.name(), reading.error);
            return EXIT_TROUBLE;
        }
        if (reading.size != bitmap.size()) {
            diagnostics.error(input.name(), (Text() << reading.size << " bytes, not " << BITMAP_BYTES).view());
            return EXIT_PROBLEM;
        }
    } else {
        TextInput in(input.source());
        const std::optional<ListingError> error = read_listing(in, bitmap, label);
        if (in.failed()) {
            diagnostics.error(input.name(), in.error());
            return EXIT_TROUBLE;
        }
        if (error) {
            diagnostics.error((Text() << input.name() << ':' << error->line).view(), error->reason.view());
            return EXIT_PROBLEM;
        }
    }

    if (!drawing.opened(diagnostics))
        return EXIT_TROUBLE;
    draw_bitmap(bitmap, format, drawing.text());
    return drawing.finish(diagnostics, EXIT_FINE);
}
