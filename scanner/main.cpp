#include "companion/command_line.h"
#include "companion/diagnostics.h"
#include "companion/named_input.h"
#include "companion/named_output.h"
#include "drawer/draw_bitmap.h"
#include "scanner/decode_image.h"
#include "scanner/scan_image.h"
#include "textio/byte_buffer.h"
#include "textio/fixed_text.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr const char* USAGE = "Usage: img2bitmap [--size=WxH] [-t PERCENT] [-i] [-s K]\n"
                              "                  [--frame=N | --at=X,Y | -p] [-o OUTPUT] [IMAGE]\n"
                              "Reads a PNG, BMP, PBM, PGM or PPM image and writes the picture it shows, 40 x 32\n"
                              "unless --size says otherwise, as text that bitmap2db reads, 'o' for a dark\n"
                              "pixel, '.' for a light one. The image is the picture's size, or a whole\n"
                              "multiple of it whose blocks are each of one colour.\n"
                              "\n"
                              "      --size=WxH           the picture is W x H cells, each 1 to 4096 (40x32)\n"
                              "  -t, --threshold=PERCENT  set the pixels darker than PERCENT of white, 0 to\n"
                              "                           100, reading every pixel by it\n"
                              "  -i, --invert             set the light pixels instead\n"
                              "  -s, --scale=K            the image is drawn at K times, 1 to 16384 over the\n"
                              "                           larger side (409 at 40 x 32): each K x K block is a\n"
                              "                           pixel (unless given, told by its size)\n"
                              "      --frame=N            take frame N of a sheet of frames of WK x HK pixels,\n"
                              "                           counted from 0 left to right, then down\n"
                              "      --at=X,Y             take the WK x HK pixels at X,Y of a larger image\n"
                              "  -p, --pad                draw a smaller image at the top-left corner\n"
                              "  -o, --output=OUTPUT      write to OUTPUT, only once the picture is whole,\n"
                              "                           instead of standard output\n"
                              "      --remove=MADE        when no picture is written, remove MADE, a file made\n"
                              "                           from an older one, such as its listing\n"
                              "  -h, --help               show this help and exit\n"
                              "      --version            show the version and exit\n"
                              "\n"
                              "Without -t, no pixel is guessed: those read must each be wholly opaque or\n"
                              "wholly transparent, and the opaque ones of two colours at most, set when\n"
                              "darker than 50 % of white; any other is named, and no picture written. With\n"
                              "-t, a pixel less than half opaque is clear. With no IMAGE, or when IMAGE is\n"
                              "-, reads standard input.\n"
                              "\n"
                              "Exit status: 0 when the picture was written, 1 when the image is faulty, not\n"
                              "of a size that can be read, or has pixels that would be guessed, 2 on\n"
                              "trouble: a usage error, a file that cannot be opened or read, output that\n"
                              "cannot be written.\n";

// getopt_long's values for the options that have no letter.
constexpr int AT = 0x200;
constexpr int REMOVE = 0x201;
constexpr int FRAME = 0x202;
constexpr int SIZE = 0x203;

using Text = FixedText<512>;

// A whole decimal number, and where it ends: of 64 bits on every system, so
// that a number is read, or refused, alike everywhere.
const char* number(const char* text, std::uint64_t& value)
{
    const char* const end = text + std::strlen(text);
    const std::from_chars_result result = std::from_chars(text, end, value);
    return result.ec == std::errc() ? result.ptr : nullptr;
}

// An option's argument, a whole number from lowest to highest, or else a
// usage error that says what it must be.
std::uint64_t number_argument(CommandLine& command_line, const char* argument, std::string_view name,
                              std::uint64_t lowest, std::uint64_t highest, std::string_view what)
{
    std::uint64_t value = 0;
    const char* const end = number(argument, value);
    if (end == nullptr || *end != '\0' || value < lowest || value > highest)
        command_line.usage_error((Text() << "the " << name << " '" << argument << "' is no " << what).view());
    return value;
}

std::optional<Corner> corner_named(const char* text)
{
    Corner corner{0, 0};
    const char* const comma = number(text, corner.x);
    if (comma == nullptr || *comma != ',')
        return std::nullopt;
    const char* const end = number(comma + 1, corner.y);
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    return corner;
}

// Reads the image at path and writes its picture to output; the status.
int scan(const char* path, NamedOutput& picture, const ScanOptions& options, Diagnostics& diagnostics)
{
    NamedInput input(path);
    if (!input.is_open()) {
        diagnostics.error(input.name(), input.open_error());
        return EXIT_TROUBLE;
    }
    Image image;
    // The file, read whole, goes once it is decoded.
    {
        ByteBuffer file;
        const int error = file.read_all(input.source(), MAX_INPUT_BYTES);
        if (error == EFBIG) {
            diagnostics.error(input.name(), (Text() << "larger than the " << (MAX_INPUT_BYTES >> 20)
                                                    << " MiB that img2bitmap reads")
                                                .view());
            return EXIT_PROBLEM;
        }
        if (error != 0) {
            diagnostics.error(input.name(), error);
            return EXIT_TROUBLE;
        }
        auto* const data = reinterpret_cast<unsigned char*>(file.data());
        if (const std::optional<DecodeError> decoding = decode_image(data, file.size(), options, image)) {
            diagnostics.error(input.name(), decoding->reason.view());
            return decoding->out_of_memory ? EXIT_TROUBLE : EXIT_PROBLEM;
        }
    }
    Cells cells;
    if (!cells.allocate(options.size)) {
        diagnostics.error(input.name(), (Text() << "not enough memory for a picture of " << options.size.width
                                                << " x " << options.size.height)
                                            .view());
        return EXIT_TROUBLE;
    }
    if (const std::optional<Refusal> refusal = scan_image(image, options, cells)) {
        diagnostics.error(input.name(), refusal->reason.view());
        for (std::size_t named = 0; named < refusal->named_count; ++named)
            diagnostics.error(input.name(), refusal->named[named].view());
        if (refusal->unnamed > 0)
            diagnostics.error(input.name(), (Text() << "and " << refusal->unnamed << " more").view());
        return EXIT_PROBLEM;
    }

    if (!picture.opened(diagnostics))
        return EXIT_TROUBLE;
    draw_text(cells, picture.text());
    return picture.finish(diagnostics, EXIT_FINE);
}

} // namespace

int main(int argc, char* argv[])
{
    static const option OPTIONS[] = {{"threshold", required_argument, nullptr, 't'},
                                     {"invert", no_argument, nullptr, 'i'},
                                     {"scale", required_argument, nullptr, 's'},
                                     {"frame", required_argument, nullptr, FRAME},
                                     {"size", required_argument, nullptr, SIZE},
                                     {"at", required_argument, nullptr, AT},
                                     {"pad", no_argument, nullptr, 'p'},
                                     {"output", required_argument, nullptr, 'o'},
                                     {"remove", required_argument, nullptr, REMOVE},
                                     {nullptr, 0, nullptr, 0}};
    StandardError standard_error;
    Diagnostics diagnostics("img2bitmap", standard_error);
    CommandLine command_line(argc, argv, diagnostics, {USAGE, "img2bitmap " BITMAP2DB_VERSION "\n"}, "t:is:po:",
                             OPTIONS);
    ScanOptions options;
    const char* output = "-";
    MadeFiles made;
    // The scale's bound follows the size, which may come after it.
    const char* scale = nullptr;
    for (int option = 0; (option = command_line.next()) != CommandLine::DONE;) {
        if (option == 't') {
            options.threshold =
                static_cast<int>(number_argument(command_line, command_line.argument(), "threshold", 0, 100, "whole percentage, 0 to 100"));
        } else if (option == 's') {
            scale = command_line.argument();
        } else if (option == SIZE) {
            const std::optional<PictureSize> size = parse_picture_size(command_line.argument());
            if (!size)
                command_line.usage_error((Text() << "the size '" << command_line.argument() << "' is no WxH, each "
                                                 << "side a whole number from 1 to " << MAX_PICTURE_SIDE)
                                             .view());
            options.size = *size;
        } else if (option == FRAME) {
            options.frame = number_argument(command_line, command_line.argument(), "frame", 0, UINT64_MAX, "whole number from 0");
        } else if (option == 'i') {
            options.invert = true;
        } else if (option == AT) {
            options.at = corner_named(command_line.argument());
            if (!options.at)
                command_line.usage_error(
                    (Text() << "'" << command_line.argument() << "' is no corner X,Y, in whole pixels").view());
        } else if (option == 'p') {
            options.pad = true;
        } else if (option == REMOVE) {
            made.add(command_line);
        } else {
            output = command_line.argument();
        }
    }
    if (scale != nullptr) {
        const unsigned long most = max_scale(options.size);
        Text what;
        what << "whole number from 1 to " << most;
        if (options.size != DEFAULT_PICTURE_SIZE)
            what << ", at which a picture of " << options.size.width << " x " << options.size.height << " fits in "
                 << "the " << MAX_IMAGE_SIDE << " pixels a side that img2bitmap reads";
        options.scale = static_cast<unsigned long>(number_argument(command_line, scale, "scale", 1, most, what.view()));
    }
    if (options.at && options.pad)
        command_line.usage_error("--at takes a part of a larger image, --pad draws a smaller one: give one of them");
    if (options.frame && (options.at || options.pad))
        command_line.usage_error("--frame takes a frame of a sheet, as --at takes a part of an image and --pad draws "
                                 "a smaller one: give one of them");
    const char* const path = command_line.only_operand();
    NamedOutput picture(output, LineEnding::LF);
    if (names_the_input(path, picture, made, diagnostics))
        return EXIT_TROUBLE;
    const int status = scan(path, picture, options, diagnostics);
    return status == EXIT_FINE ? status : made.remove(diagnostics, status);
}
