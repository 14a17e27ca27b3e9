#include "companion/command_line.h"
#include "companion/diagnostics.h"
#include "companion/named_input.h"
#include "companion/named_output.h"
#include "companion/number_pattern.h"
#include "companion/picture_options.h"
#include "drawer/draw_bitmap.h"
#include "scanner/decode_image.h"
#include "scanner/scan_image.h"
#include "textio/byte_buffer.h"
#include "textio/fixed_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace {

constexpr const char* USAGE = "Usage: img2bitmap [--size=WxH] [-t PERCENT] [-i] [-s K]\n"
                              "                  [--frame=N | --at=X,Y | -p] [-o OUTPUT] [IMAGE]\n"
                              "  or:  img2bitmap [--size=WxH] [-t PERCENT] [-i] [-s K] --frames[=N]\n"
                              "                  [--margin=PX] [--spacing=PX] -o PATTERN [SHEET]\n"
                              "Reads a PNG, BMP, PBM, PGM or PPM image and writes the picture it shows, 40 x 32\n"
                              "unless --size says otherwise, as text that bitmap2db reads, 'o' for a dark\n"
                              "pixel, '.' for a light one. The image is the picture's size, or a whole\n"
                              "multiple of it whose blocks are each of one colour.\n"
                              "\n"
                              "      --size=WxH           the picture is W x H cells, each 1 to 4096 (40x32)\n"
                              "  -t, --threshold=PERCENT  set the pixels darker than PERCENT of white, 0 to\n"
                              "                           100, reading every pixel by it, and each K x K\n"
                              "                           block by its pixels' mean\n"
                              "  -i, --invert             set the light pixels instead\n"
                              "  -s, --scale=K            the image is drawn at K times, 1 to 16384 over the\n"
                              "                           larger side (409 at 40 x 32): each K x K block is a\n"
                              "                           pixel (unless given, told by its size)\n"
                              "      --frame=N            take frame N of a sheet of frames of WK x HK pixels,\n"
                              "                           counted from 0 left to right, then down\n"
                              "      --frames[=N]         write the first N frames (without N, all) each to\n"
                              "                           the name PATTERN gives it, its number in place of\n"
                              "                           its one %d (or %Nd, %0Nd), none unless all are read\n"
                              "      --margin=PX          a sheet has PX pixels around its frames\n"
                              "      --spacing=PX         and PX pixels between two frames, never read\n"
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
constexpr int FRAMES = 0x204;
constexpr int MARGIN = 0x205;
constexpr int SPACING = 0x206;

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

// Splits "X,Y" by calling number twice: for "80,32" the first call stops at the comma, and the
// second starts just after it and must reach the terminating null. A missing half, a space after
// the comma or a number that overflows gives nullopt, which main turns into a usage error.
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

// The most frames --frames writes in one run: each is a file kept open to
// be put in place with the others.
constexpr std::uint64_t MOST_FRAMES = 1024;

// Reads the image at path, whole, into image; the status.
int read_image(NamedInput& input, const ScanOptions& options, Image& image, Diagnostics& diagnostics)
{
    if (!input.is_open()) {
        diagnostics.error(input.name(), input.open_error());
        return EXIT_TROUBLE;
    }
    // The file, read whole, goes once it is decoded.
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
    return EXIT_FINE;
}

bool allocated(Cells& cells, const NamedInput& input, PictureSize size, Diagnostics& diagnostics)
{
    if (cells.allocate(size))
        return true;
    diagnostics.error(input.name(),
                      (Text() << "not enough memory for a picture of " << size.width << " x " << size.height).view());
    return false;
}

// The picture of the frame or the image into cells, or its refusal said,
// each line after what names the frame, if one does.
bool scanned(const Image& image, const ScanOptions& options, Cells& cells, const NamedInput& input,
             std::string_view frame, Diagnostics& diagnostics)
{
    const std::optional<Refusal> refusal = scan_image(image, options, cells);
    if (!refusal)
        return true;
    const auto say = [&](std::string_view line) {
        diagnostics.error(input.name(), (FixedText<640>() << frame << line).view());
    };
    say(refusal->reason.view());
    for (std::size_t named = 0; named < refusal->named_count; ++named)
        say(refusal->named[named].view());
    if (refusal->unnamed > 0)
        say((Text() << "and " << refusal->unnamed << " more").view());
    return false;
}

// Reads the image at path and writes its picture to output; the status.
int scan(const char* path, NamedOutput& picture, const ScanOptions& options, Diagnostics& diagnostics)
{
    NamedInput input(path);
    Image image;
    if (const int status = read_image(input, options, image, diagnostics); status != EXIT_FINE)
        return status;
    Cells cells;
    if (!allocated(cells, input, options.size, diagnostics))
        return EXIT_TROUBLE;
    if (!scanned(image, options, cells, input, {}, diagnostics))
        return EXIT_PROBLEM;
    if (!picture.opened(diagnostics))
        return EXIT_TROUBLE;
    draw_text(cells, picture.text());
    return picture.finish(diagnostics, EXIT_FINE);
}

// The outputs of the frames, each looked up when made, in memory of the C
// library's taken for the most there can be and used as far as they go.
class FrameOutputs {
public:
    explicit FrameOutputs(const NumberPattern& pattern)
        : pattern_(pattern), name_size_(pattern.most_size()),
          outputs_(static_cast<NamedOutput*>(std::malloc(MOST_FRAMES * sizeof(NamedOutput)))),
          names_(static_cast<char*>(std::malloc(MOST_FRAMES * name_size_)))
    {
    }
    FrameOutputs(const FrameOutputs&) = delete;
    FrameOutputs& operator=(const FrameOutputs&) = delete;
    ~FrameOutputs()
    {
        for (std::size_t frame = 0; frame < made_; ++frame)
            outputs_[frame].~NamedOutput();
        std::free(outputs_);
        std::free(names_);
    }
    [[nodiscard]] bool allocated() const { return outputs_ != nullptr && names_ != nullptr; }
    [[nodiscard]] std::size_t made() const { return made_; }
    // The next frame's output.
    NamedOutput& make()
    {
        char* const name = names_ + made_ * name_size_;
        pattern_.name(made_, name);
        return *new (&outputs_[made_++]) NamedOutput(name, LineEnding::LF);
    }
    NamedOutput& operator[](std::size_t frame) { return outputs_[frame]; }

private:
    const NumberPattern& pattern_;
    std::size_t name_size_;
    NamedOutput* outputs_;
    char* names_;
    std::size_t made_ = 0;
};

// "frame N: ", which a message of a frame starts with.
FixedText<32> frame_named(std::uint64_t frame)
{
    return FixedText<32>() << "frame " << frame << ": ";
}

// How many frames of the sheet are written: those asked for, or all it
// holds; none, said, when they cannot be.
std::optional<std::uint64_t> frames_written(const Image& image, ScanOptions& options, const NamedInput& input,
                                            Diagnostics& diagnostics)
{
    // Whether it looks drawn at a scale is told of the sheet, once; then
    // each frame is read at 1x.
    if (const std::optional<Reason> reason = drawn_at_a_scale(image, options)) {
        diagnostics.error(input.name(), reason->view());
        return std::nullopt;
    }
    options.scale = options.scale != 0 ? options.scale : 1;
    // A sheet whose frames fit it only at a scale it is not drawn at holds
    // none at 1x: its first is read all the same, to be refused.
    const std::uint64_t all = std::max<std::uint64_t>(frame_count(image.width, image.height, options), 1);
    const std::uint64_t count = *options.frames > 0 ? *options.frames : all;
    if (count > MOST_FRAMES) {
        Text said;
        if (*options.frames > 0)
            said << "--frames=" << count << " asks for " << count;
        else
            said << "the sheet holds " << count;
        said << " frames, more than the " << MOST_FRAMES << " that --frames writes in one run: give ";
        if (*options.frames > 0)
            said << "--frames=N for N up to " << MOST_FRAMES;
        else
            said << "--frames=N for the first N";
        diagnostics.error(input.name(), (said << ", or --frame=N for each").view());
        return std::nullopt;
    }
    return count;
}

// Each frame, read, into a new file of its own, which stays aside until
// all are read and written whole; the status. A FIFO or a device takes
// what is written at once: with one among the outputs, every frame is read
// first.
int write_frames(const Image& image, ScanOptions options, std::uint64_t count, FrameOutputs& outputs,
                 const NamedInput& input, bool direct, Diagnostics& diagnostics)
{
    Cells cells;
    if (!allocated(cells, input, options.size, diagnostics))
        return EXIT_TROUBLE;
    const auto read = [&](std::uint64_t frame) {
        options.frame = frame;
        for (unsigned row = 0; row < options.size.height; ++row)
            std::memset(cells.row(row), 0, options.size.row_bytes());
        return scanned(image, options, cells, input, frame_named(frame).view(), diagnostics);
    };
    bool all_read = true;
    for (std::uint64_t frame = 0; direct && frame < count; ++frame)
        all_read = read(frame) && all_read;
    if (!all_read)
        return EXIT_PROBLEM;
    for (std::uint64_t frame = 0; frame < count; ++frame) {
        all_read = read(frame) && all_read;
        if (!all_read)
            continue;
        NamedOutput& output = outputs[static_cast<std::size_t>(frame)];
        if (!output.opened(diagnostics))
            return EXIT_TROUBLE;
        draw_text(cells, output.text());
        if (output.close(diagnostics, EXIT_FINE) != EXIT_FINE)
            return EXIT_TROUBLE;
    }
    return all_read ? EXIT_FINE : EXIT_PROBLEM;
}

// Each frame's file takes its name, in order; the status. A rename can
// still fail, though rarely once the folder has taken the new file: then
// the frames before are this sheet's, and the rest as they were.
int commit_frames(FrameOutputs& outputs, std::uint64_t count, Diagnostics& diagnostics)
{
    for (std::size_t frame = 0; frame < count; ++frame) {
        if (outputs[frame].commit(diagnostics, EXIT_FINE) == EXIT_FINE)
            continue;
        Text said;
        said << "frames " << frame << " to " << count - 1 << " not written";
        if (frame > 0)
            said << ", frames 0 to " << frame - 1 << " written";
        diagnostics.error(said.view());
        return EXIT_TROUBLE;
    }
    return EXIT_FINE;
}

// Reads the sheet at path and writes each of its first frames (all without
// a count), each to the output made for it, only once every one is read;
// the status. The first frame's output is made already. A frame's name
// that is the input's is refused with every file as it was, kept true.
int scan_frames(const char* path, ScanOptions options, FrameOutputs& outputs, bool& kept, Diagnostics& diagnostics)
{
    NamedInput input(path);
    Image image;
    // The sheet must hold the frames asked for, or one.
    options.frame = *options.frames > 0 ? *options.frames - 1 : 0;
    if (const int status = read_image(input, options, image, diagnostics); status != EXIT_FINE)
        return status;
    const std::optional<std::uint64_t> count = frames_written(image, options, input, diagnostics);
    if (!count)
        return EXIT_PROBLEM;
    // Each frame's name is looked up, and is not the sheet's.
    const MadeFiles none;
    bool direct = false;
    for (std::uint64_t frame = 0; frame < *count; ++frame) {
        const NamedOutput& output = frame < outputs.made() ? outputs[static_cast<std::size_t>(frame)] : outputs.make();
        if ((kept = names_the_input(path, output, none, diagnostics)))
            return EXIT_TROUBLE;
        direct = direct || output.file().kind() != OutputKind::REPLACED;
    }
    const int status = write_frames(image, options, *count, outputs, input, direct, diagnostics);
    return status == EXIT_FINE ? commit_frames(outputs, *count, diagnostics) : status;
}

// What the command line asks for.
struct Request {
    ScanOptions options;
    const char* output = "-";
    MadeFiles made;
};

void read_option(CommandLine& command_line, int option, Request& request, const char*& scale)
{
    ScanOptions& options = request.options;
    const char* const argument = command_line.argument();
    const auto pixels = [&](const char* name) {
        return static_cast<unsigned long>(
            number_argument(command_line, argument, name, 0, MAX_IMAGE_SIDE,
                            (Text() << "whole number of pixels from 0 to " << MAX_IMAGE_SIDE).view()));
    };
    if (option == 't') {
        options.threshold =
            static_cast<int>(number_argument(command_line, argument, "threshold", 0, 100, "whole percentage, 0 to 100"));
    } else if (option == 's') {
        scale = argument;
    } else if (option == SIZE) {
        options.size = size_argument(command_line);
    } else if (option == FRAME) {
        options.frame = number_argument(command_line, argument, "frame", 0, UINT64_MAX, "whole number from 0");
    } else if (option == FRAMES) {
        options.frames = argument == nullptr ? 0
                                             : number_argument(command_line, argument, "count of frames", 1,
                                                               UINT64_MAX, "whole number from 1");
    } else if (option == MARGIN) {
        options.margin = pixels("margin");
    } else if (option == SPACING) {
        options.spacing = pixels("spacing");
    } else if (option == 'i') {
        options.invert = true;
    } else if (option == AT) {
        options.at = corner_named(argument);
        if (!options.at)
            command_line.usage_error((Text() << "'" << argument << "' is no corner X,Y, in whole pixels").view());
    } else if (option == 'p') {
        options.pad = true;
    } else if (option == REMOVE) {
        request.made.add(command_line);
    } else {
        request.output = argument;
    }
}

// The options, each read and checked against the others.
void read_options(CommandLine& command_line, Request& request)
{
    // The scale's bound follows the size, which may come after it.
    const char* scale = nullptr;
    for (int option = 0; (option = command_line.next()) != CommandLine::DONE;)
        read_option(command_line, option, request, scale);
    ScanOptions& options = request.options;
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
    if ((options.frame || options.frames) && (options.at || options.pad || (options.frame && options.frames)))
        command_line.usage_error("--frame and --frames take frames of a sheet, as --at takes a part of an image and "
                                 "--pad draws a smaller one: give one of them");
    if ((options.margin != 0 || options.spacing != 0) && !options.frame && !options.frames)
        command_line.usage_error("--margin and --spacing lay out a sheet's frames: give them with --frame or "
                                 "--frames");
    if (options.frames && std::strcmp(request.output, "-") == 0)
        command_line.usage_error("--frames writes each frame to a file of its own: give -o PATTERN, such as -o "
                                 "walk%d.txt");
}

// --frames: each frame of the sheet at path to its own file; the status.
int write_every_frame(CommandLine& command_line, const char* path, const Request& request, Diagnostics& diagnostics)
{
    NumberPattern pattern;
    Text reason;
    if (!pattern.read(request.output, {"frame", "walk%d.txt or walk%02d.txt"}, reason))
        command_line.usage_error(reason.view());
    FrameOutputs outputs(pattern);
    if (!outputs.allocated()) {
        diagnostics.error("not enough memory for the frames' names");
        return EXIT_TROUBLE;
    }
    // The first frame's name, and what --remove takes, are asked of before
    // anything is read; the other frames' once their count is known.
    if (names_the_input(path, outputs.make(), request.made, diagnostics))
        return EXIT_TROUBLE;
    bool kept = false;
    const int status = scan_frames(path, request.options, outputs, kept, diagnostics);
    return status == EXIT_FINE || kept ? status : request.made.remove(diagnostics, status);
}

} // namespace

int main(int argc, char* argv[])
{
    static const option OPTIONS[] = {{"threshold", required_argument, nullptr, 't'},
                                     {"invert", no_argument, nullptr, 'i'},
                                     {"scale", required_argument, nullptr, 's'},
                                     {"frame", required_argument, nullptr, FRAME},
                                     {"frames", optional_argument, nullptr, FRAMES},
                                     {"margin", required_argument, nullptr, MARGIN},
                                     {"spacing", required_argument, nullptr, SPACING},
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
    Request request;
    read_options(command_line, request);
    const char* const path = command_line.only_operand();
    if (request.options.frames)
        return write_every_frame(command_line, path, request, diagnostics);
    NamedOutput picture(request.output, LineEnding::LF);
    if (names_the_input(path, picture, request.made, diagnostics))
        return EXIT_TROUBLE;
    const int status = scan(path, picture, request.options, diagnostics);
    return status == EXIT_FINE ? status : request.made.remove(diagnostics, status);
}
