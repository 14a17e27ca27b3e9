/*
 * Reads a picture's bytes from a listing or a binary input and draws them in the chosen format.
 * The options are gathered first, then the output's name is looked up and compared with the input
 * before the input is opened. The input is read whole into PictureBytes, unpacked into Cells and
 * drawn, and only a finished drawing is put in place. A step that fails says why, and its status
 * ends the program.
 */
#include "companion/command_line.h"
#include "companion/diagnostics.h"
#include "companion/named_input.h"
#include "companion/named_output.h"
#include "companion/picture_options.h"
#include "drawer/draw_bitmap.h"
#include "drawer/read_listing.h"
#include "platform/standard_streams.h"
#include "textio/fixed_text.h"

#include <cerrno>
#include <optional>
#include <string_view>

namespace {

constexpr const char* USAGE =
    "Usage: db2bitmap [-f text|pbm|png|svg] [--size=WxH] [--layout=NAME]\n"
    "                 [-l NAME | -b] [-o OUTPUT] [FILE]\n"
    "Draws the bytes of a listing, or those after a label in an assembler or C\n"
    "source, as a picture of 40 x 32 cells, or of the size given: as text that\n"
    "bitmap2db-check reads at that size (the default), as a PBM, PNG or SVG\n"
    "image. It reads byte directives as bitmap2db and other assemblers write\n"
    "them (.db, .byte, !byte, db, ...), with $a0, 0xa0 or 0a0h values, a C\n"
    "array of the picture's bytes, and an XBM, at the size its defines give.\n"
    "\n"
    "  -f, --format=FORMAT  text, pbm, png or svg\n"
    "      --size=WxH       a picture of W x H cells, each side 1 to 4096 (40x32)\n"
    "      --layout=NAME    the order of its bytes: rows (the default), rows-lsb,\n"
    "                       pages or tiles; an XBM's are in rows-lsb\n"
    "  -l, --label=NAME     draw the bytes after the label NAME, or of the C array\n"
    "                       NAME or the XBM NAME, not one in a comment, and\n"
    "                       nothing after them\n"
    "  -b, --binary         read the picture's bytes themselves, not a listing\n"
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

// The long options of this program alone, beyond any character.
constexpr int SIZE = 0x200;
constexpr int LAYOUT = 0x201;

// A message's text, put together without printf, whose Windows version
// alone would make the program half as big again.
using Text = FixedText<4096>;

// The bytes the input holds, read whole: EXIT_FINE, or the status of the
// fault said.
int read_bytes(NamedInput& input, bool binary, const PictureShape& shape, std::optional<std::string_view> label,
               PictureBytes& read, Diagnostics& diagnostics)
{
    if (binary) {
        const BinaryReading reading = read_binary(input.source(), shape, read);
        // A read error is told before the count is looked at, since a read that broke off would
        // also give a wrong count.
        if (reading.error != 0) {
            diagnostics.error(input.name(), reading.error);
            return EXIT_TROUBLE;
        }
        // The size and layout come from read, which the reading has filled in, not from shape. A
        // 40x32 picture in rows needs 5 bytes for each of 32 rows, 160 in all.
        const BytesOf expected{read.size, read.layout, false};
        if (reading.size != layout_bytes(read.size, read.layout)) {
            diagnostics.error(input.name(), (Text() << reading.size << " bytes, not " << expected).view());
            return EXIT_PROBLEM;
        }
        return EXIT_FINE;
    }
    TextInput in(input.source());
    const std::optional<ListingError> error = read_listing(in, shape, read, label);
    // Asked before error: a failed read can cut the listing short, and the fault then found would
    // blame the listing, with status 1 instead of 2.
    if (in.failed()) {
        diagnostics.error(input.name(), in.error());
        return EXIT_TROUBLE;
    }
    if (error) {
        diagnostics.error((Text() << input.name() << ':' << error->line).view(), error->reason.view());
        // Running out of memory is no fault of the listing, so it counts as trouble.
        return error->out_of_memory ? EXIT_TROUBLE : EXIT_PROBLEM;
    }
    return EXIT_FINE;
}

} // namespace

int main(int argc, char* argv[])
{
    // A long option with a short form returns the same letter, so one branch below serves both
    // spellings. The row of nulls ends the table for getopt_long.
    static const option OPTIONS[] = {{"binary", no_argument, nullptr, 'b'},
                                     {"format", required_argument, nullptr, 'f'},
                                     {"label", required_argument, nullptr, 'l'},
                                     {"layout", required_argument, nullptr, LAYOUT},
                                     {"output", required_argument, nullptr, 'o'},
                                     {"size", required_argument, nullptr, SIZE},
                                     {nullptr, 0, nullptr, 0}};
    StandardError standard_error;
    Diagnostics diagnostics("db2bitmap", standard_error);
    CommandLine command_line(argc, argv, diagnostics, {USAGE, "db2bitmap " BITMAP2DB_VERSION "\n"}, "bf:l:o:", OPTIONS);
    Format format = Format::TEXT;
    PictureShape shape;
    std::optional<std::string_view> label;
    const char* output = "-";
    bool binary = false;
    // Each option overwrites what an earlier one set, so with "-f png -f svg" the drawing is an
    // SVG.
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
        } else if (option == SIZE) {
            shape.size = size_argument(command_line);
        } else if (option == LAYOUT) {
            shape.layout = layout_argument(command_line);
        } else {
            // Only 'o' is left here, as CommandLine ends the program on an unknown option; an
            // option added to the table needs a branch of its own above.
            output = command_line.argument();
        }
    }
    // Checked after the loop, so that -b and -l are refused together in either order.
    if (binary && label)
        command_line.usage_error("--label finds a picture in a listing, not in --binary bytes");
    const char* const path = command_line.only_operand();
    NamedOutput drawing(output, LineEnding::LF);
    // This program takes no files away, so the list of made files is empty and only the output is
    // compared.
    if (names_the_input(path, drawing, MadeFiles(), diagnostics))
        return EXIT_TROUBLE;
    NamedInput input(path);
    if (!input.is_open()) {
        diagnostics.error(input.name(), input.open_error());
        return EXIT_TROUBLE;
    }
    // The whole listing is read before anything is drawn, so a faulty one
    // leaves the output as it was.
    PictureBytes read;
    // read_bytes() has already said what was wrong, so its status is passed on as it is.
    if (const int status = read_bytes(input, binary, shape, label, read, diagnostics); status != EXIT_FINE)
        return status;
    Cells cells;
    if (!cells.allocate(read.size)) {
        diagnostics.error(input.name(), ENOMEM);
        return EXIT_TROUBLE;
    }
    cells.unpack(read.layout, read.bytes.get());
    // The cells hold the picture from here on, so the packed bytes are released before drawing
    // rather than kept beside it; this must stay after unpack(), which reads them.
    read.bytes.reset();

    if (!drawing.opened(diagnostics))
        return EXIT_TROUBLE;
    draw_bitmap(cells, format, drawing.text());
    // EXIT_FINE is the status to keep if all goes well; a drawing that could not be written,
    // closed or put in place turns it into EXIT_TROUBLE.
    return drawing.finish(diagnostics, EXIT_FINE);
}
