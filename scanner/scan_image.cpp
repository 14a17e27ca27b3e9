#include "scanner/scan_image.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

// Rec. 709's weights of red, green and blue, in ten-thousandths.
constexpr std::uint64_t RED_WEIGHT = 2126;
constexpr std::uint64_t GREEN_WEIGHT = 7152;
constexpr std::uint64_t BLUE_WEIGHT = 722;
constexpr std::uint64_t WEIGHTS = RED_WEIGHT + GREEN_WEIGHT + BLUE_WEIGHT;
constexpr std::uint64_t PERCENT = 100;

// Whether the pixel is set: opaque enough, and dark (or, inverted, light)
// enough.
bool is_set(const Colour& pixel, std::uint64_t maxval, int threshold, bool invert)
{
    if (2 * std::uint64_t{pixel.alpha} < maxval)
        return false;
    // The lightness in ten-thousandths of a sample, against the threshold
    // in hundredths of white: exact, whatever the depth.
    const std::uint64_t lightness = RED_WEIGHT * pixel.red + GREEN_WEIGHT * pixel.green + BLUE_WEIGHT * pixel.blue;
    const bool dark = lightness * PERCENT < static_cast<std::uint64_t>(threshold) * WEIGHTS * maxval;
    return dark != invert;
}

void set(Bitmap& bitmap, unsigned long row, unsigned long column)
{
    bitmap[row * BYTES_PER_ROW + column / CELLS_PER_BYTE] |=
        static_cast<unsigned char>(0x80U >> (column % CELLS_PER_BYTE));
}

// A pixel of the image, by its column and row.
struct Pixel {
    unsigned long x;
    unsigned long y;
};

// Where the picture's top-left cell is read, the step from one cell to the
// next, and how many of the picture's cells the image covers.
struct Placement {
    Pixel origin{0, 0};
    unsigned long scale = 1;
    unsigned long columns = CELLS_PER_ROW;
    unsigned long rows = ROWS;
};

// The pixel a cell is read from.
Colour cell(const Image& image, const Placement& placement, unsigned long row, unsigned long column)
{
    return image.at(placement.origin.x + column * placement.scale, placement.origin.y + row * placement.scale);
}

// The first block of k x k pixels, row after row, that is not of one colour:
// its top-left corner.
std::optional<Pixel> mixed_block(const Image& image, const Placement& placement)
{
    const unsigned long scale = placement.scale;
    for (unsigned long row = 0; row < placement.rows; ++row) {
        const unsigned long top = placement.origin.y + row * scale;
        const unsigned long mixed = image.first_mixed_block(placement.origin.x, top, scale, scale, placement.columns);
        if (mixed < placement.columns)
            return Pixel{placement.origin.x + mixed * scale, top};
    }
    return std::nullopt;
}

struct Size {
    unsigned long width;
    unsigned long height;
};

Reason size_of(const Size& image)
{
    return Reason() << image.width << " x " << image.height << " pixels";
}

constexpr unsigned long WIDTH = CELLS_PER_ROW;
constexpr unsigned long HEIGHT = ROWS;

// What to do with an image larger than a picture, not drawn at a scale its
// size tells: it may be a sheet.
constexpr std::string_view PART_OR_FRAME = "take 40 x 32 pixels of it with --at=X,Y or a frame of it with --frame=N, "
                                           "giving -s K where it is drawn at Kx";

using Words = FixedText<64>;

// The pixels of a picture at a scale, and the scale when it is not 1x.
Words picture_at(unsigned long scale)
{
    Words words;
    words << WIDTH * scale << " x " << HEIGHT * scale;
    if (scale > 1)
        words << " at " << scale << 'x';
    return words;
}

std::optional<Reason> place_part(const Size& image, Corner origin, Placement& placement)
{
    const unsigned long width = WIDTH * placement.scale;
    const unsigned long height = HEIGHT * placement.scale;
    if (image.width < width || image.height < height)
        return Reason() << "the image is " << size_of(image).view() << ", smaller than the "
                        << picture_at(placement.scale).view() << " that --at takes of it: give --pad to draw it at "
                        << "the top-left corner";
    if (origin.x > image.width - width || origin.y > image.height - height)
        return Reason() << "the " << width << " x " << height << " pixels at " << origin.x << ',' << origin.y
                        << " go past the edge of the " << size_of(image).view() << ": X can be 0 to "
                        << image.width - width << " and Y 0 to " << image.height - height;
    placement.origin = Pixel{static_cast<unsigned long>(origin.x), static_cast<unsigned long>(origin.y)};
    return std::nullopt;
}

// A frame of a sheet, counted from 0 at its top-left corner, left to right
// and then down; the cells cut off at its right and bottom edges are none.
std::optional<Reason> place_frame(const Size& image, const ScanOptions& options, Placement& placement)
{
    const unsigned long scale = options.scale != 0 ? options.scale : 1;
    const unsigned long width = WIDTH * scale;
    const unsigned long height = HEIGHT * scale;
    const unsigned long across = image.width / width;
    const unsigned long count = across * (image.height / height);
    const std::uint64_t frame = *options.frame;
    if (frame >= count) {
        Reason reason;
        reason << "the image is " << size_of(image).view() << ": ";
        if (count == 0)
            reason << "no frame of " << picture_at(scale).view();
        else
            reason << count << (count == 1 ? " frame" : " frames") << " of " << picture_at(scale).view() << ", "
                   << across << " a row, numbered 0 to " << count - 1;
        return reason << "; there is no frame " << frame;
    }
    placement.scale = scale;
    placement.origin = Pixel{static_cast<unsigned long>(frame % across) * width,
                             static_cast<unsigned long>(frame / across) * height};
    return std::nullopt;
}

// An image at a scale that is given: the picture's size at it, or smaller
// and padded, in whole blocks.
std::optional<Reason> place_scaled(const Size& image, const ScanOptions& options, Placement& placement)
{
    const unsigned long scale = options.scale;
    const unsigned long width = WIDTH * scale;
    const unsigned long height = HEIGHT * scale;
    placement.scale = scale;
    if (image.width == width && image.height == height)
        return std::nullopt;
    if (image.width > width || image.height > height)
        return Reason() << "the image is " << size_of(image).view() << ", not the " << picture_at(scale).view()
                        << " of a picture: give -s the scale it was exported at, or take " << width << " x "
                        << height << " pixels of it with --at=X,Y or a frame of it with --frame=N";
    if (!options.pad)
        return Reason() << "the image is " << size_of(image).view() << ", smaller than the "
                        << picture_at(scale).view() << " of a picture: give --pad to draw it at the top-left corner";
    if (image.width % scale != 0 || image.height % scale != 0)
        return Reason() << "the image is " << size_of(image).view() << ", not of whole " << scale << " x " << scale
                        << " blocks: export it at " << scale << "x, or give -s the scale it was exported at";
    placement.columns = image.width / scale;
    placement.rows = image.height / scale;
    return std::nullopt;
}

std::optional<Reason> place(const Size& image, const ScanOptions& options, Placement& placement)
{
    if (options.frame)
        return place_frame(image, options, placement);
    if (options.at) {
        placement.scale = options.scale != 0 ? options.scale : 1;
        return place_part(image, *options.at, placement);
    }
    if (options.scale != 0)
        return place_scaled(image, options, placement);
    if (image.width == WIDTH && image.height == HEIGHT)
        return std::nullopt;
    if (image.width <= WIDTH && image.height <= HEIGHT) {
        if (!options.pad)
            return Reason() << "the image is " << size_of(image).view() << ", smaller than 40 x 32: give --pad to "
                            << "draw it at the top-left corner";
        placement.columns = image.width;
        placement.rows = image.height;
        return std::nullopt;
    }
    if (image.width % WIDTH != 0 || image.height % HEIGHT != 0 || image.width / WIDTH != image.height / HEIGHT) {
        const bool fits_somewhere = image.width >= WIDTH && image.height >= HEIGHT;
        return Reason() << "the image is " << size_of(image).view() << ", neither 40 x 32 nor a whole multiple of "
                        << "it: export it at 1x or at a whole scale, or "
                        << (fits_somewhere ? PART_OR_FRAME : "crop it to 40 x 32 at most and give --pad");
    }
    placement.scale = image.width / WIDTH;
    return std::nullopt;
}

Reason not_of_one_colour(const Size& image, const Placement& placement, Pixel block)
{
    const unsigned long scale = placement.scale;
    Reason reason;
    if (image.width == WIDTH * scale && image.height == HEIGHT * scale)
        return reason << "the image is " << size_of(image).view() << ", " << scale << " times 40 x 32, but its "
                      << scale << " x " << scale << " block at " << block.x << ',' << block.y << " is not of one "
                      << "colour: export it at a whole scale without smoothing, or " << PART_OR_FRAME;
    return reason << "its " << scale << " x " << scale << " block at " << block.x << ',' << block.y << ", read at "
                  << scale << "x as one pixel, is not of one colour: export it at a whole scale without smoothing, "
                  << "or give -s the scale it was exported at";
}

using Line = FixedText<96>;

void name_colour(Line& line, const Colour& colour, const Image& image)
{
    if (image.channels < 3 && !image.has_palette)
        line << "grey " << colour.red;
    else
        line << colour.red << ',' << colour.green << ',' << colour.blue;
}

constexpr std::size_t MOST_CELLS = std::size_t{ROWS} * CELLS_PER_ROW;

// The pixels read, a cell's each, row after row.
struct ReadPixels {
    std::array<Colour, MOST_CELLS> colours;
    std::size_t count = 0;
};

bool opaque(const Colour& colour, const Image& image)
{
    return colour.alpha == image.maxval;
}

bool wholly_opaque_or_transparent(const Colour& colour, const Image& image)
{
    return colour.alpha == 0 || opaque(colour, image);
}

// The two opaque colours most of the pixels are, the one seen first
// first when as many are of each; fewer when there are fewer.
std::size_t main_colours(const ReadPixels& pixels, const Image& image, std::array<Colour, 2>& colours)
{
    std::array<std::uint16_t, MOST_CELLS> order{};
    std::size_t count = 0;
    for (std::size_t at = 0; at < pixels.count; ++at) {
        if (opaque(pixels.colours[at], image))
            order[count++] = static_cast<std::uint16_t>(at);
    }
    const auto key = [&](std::uint16_t at) {
        const Colour& colour = pixels.colours[at];
        return std::array<std::uint32_t, 4>{colour.red, colour.green, colour.blue, at};
    };
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count),
              [&](std::uint16_t one, std::uint16_t other) { return key(one) < key(other); });
    // Each colour's run of pixels: how many, and the first of them.
    struct Run {
        std::size_t size = 0;
        std::size_t first = MOST_CELLS;
    };
    std::array<Run, 2> best{};
    for (std::size_t start = 0, end = 0; start < count; start = end) {
        for (end = start + 1; end < count && pixels.colours[order[end]] == pixels.colours[order[start]]; ++end) {
        }
        const Run run{end - start, order[start]};
        const auto beats = [](const Run& one, const Run& other) {
            return one.size > other.size || (one.size == other.size && one.first < other.first);
        };
        if (beats(run, best[0])) {
            best[1] = best[0];
            best[0] = run;
        } else if (beats(run, best[1])) {
            best[1] = run;
        }
    }
    std::size_t found = 0;
    for (const Run& run : best) {
        if (run.size > 0)
            colours[found++] = pixels.colours[run.first];
    }
    return found;
}

// Whether the pixels read so far are exact: every one wholly opaque or
// wholly transparent, the opaque ones of two colours at most.
class Exactness {
public:
    bool add(const Colour& colour, const Image& image)
    {
        if (!wholly_opaque_or_transparent(colour, image))
            return false;
        if (!opaque(colour, image) || std::find(seen_.begin(), seen_.begin() + colours_, colour) != seen_.begin() + colours_)
            return true;
        if (colours_ == seen_.size())
            return false;
        seen_[colours_++] = colour;
        return true;
    }

private:
    std::array<Colour, 2> seen_{};
    std::size_t colours_ = 0;
};

// The refusal of pixels read that are not exact, naming the first of those
// that would be guessed.
Refusal doubtful(const Image& image, const Placement& placement)
{
    ReadPixels pixels;
    for (unsigned long row = 0; row < placement.rows; ++row) {
        for (unsigned long column = 0; column < placement.columns; ++column)
            pixels.colours[pixels.count++] = cell(image, placement, row, column);
    }
    std::array<Colour, 2> colours{};
    const std::size_t found = main_colours(pixels, image, colours);
    const auto is_main = [&](const Colour& colour) {
        return std::find(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(found), colour) !=
               colours.begin() + static_cast<std::ptrdiff_t>(found);
    };
    Refusal refusal;
    std::size_t guessed = 0;
    bool third = false;
    for (std::size_t at = 0; at < pixels.count; ++at) {
        const Colour& colour = pixels.colours[at];
        Line line;
        line << placement.origin.x + at % placement.columns * placement.scale << ','
             << placement.origin.y + at / placement.columns * placement.scale << ": ";
        if (!wholly_opaque_or_transparent(colour, image)) {
            line << "partly transparent, alpha " << colour.alpha << " of " << image.maxval;
        } else if (opaque(colour, image) && !is_main(colour)) {
            line << "a third colour, ";
            name_colour(line, colour, image);
            third = true;
        } else {
            continue;
        }
        if (guessed++ < Refusal::MOST_NAMED)
            refusal.named[refusal.named_count++] = line;
    }
    refusal.unnamed = guessed - refusal.named_count;
    Reason& reason = refusal.reason;
    reason << guessed << ' ';
    if (placement.scale > 1)
        reason << placement.scale << " x " << placement.scale << (guessed == 1 ? " block" : " blocks") << " (each by its "
               << "top-left pixel)";
    else
        reason << (guessed == 1 ? "pixel" : "pixels");
    reason << " would be guessed: a picture's pixels are each wholly opaque or wholly transparent, and of two opaque "
           << "colours at most";
    if (third) {
        Line two;
        name_colour(two, colours[0], image);
        two << " and ";
        name_colour(two, colours[1], image);
        reason << ", here " << two.view();
    }
    reason << "; mend them, or give -t PERCENT to read every pixel by its lightness against PERCENT of white";
    return refusal;
}

// The scale a sheet looks drawn at, where none is given: the largest k from
// 2 at which the image holds a picture and is of whole k x k blocks, from
// its top-left corner, each of one colour. None when there is no such k, or
// the image is of one colour, which reads the same at any scale. The blocks
// of the pixels read at 1x are looked at first, and the whole image only
// where they are each of one colour: a sheet drawn at 1x is told by those
// few, and a sheet drawn at a scale is then refused.
std::optional<unsigned long> drawn_scale(const Image& image, const Placement& read)
{
    // A scale's blocks are each of one colour only where those of each of
    // its factors are.
    std::array<unsigned long, MAX_SCALE> mixed_scales{};
    std::size_t mixed_count = 0;
    bool of_one_colour_told = false;
    std::optional<unsigned long> found;
    for (unsigned long scale = 2; WIDTH * scale <= image.width && HEIGHT * scale <= image.height; ++scale) {
        if (image.width % scale != 0 || image.height % scale != 0 ||
            std::any_of(mixed_scales.begin(), mixed_scales.begin() + static_cast<std::ptrdiff_t>(mixed_count),
                        [scale](unsigned long factor) { return scale % factor == 0; }))
            continue;
        // The blocks the pixels read lie in, and then all of them.
        Placement blocks;
        blocks.scale = scale;
        blocks.origin = Pixel{read.origin.x / scale * scale, read.origin.y / scale * scale};
        blocks.columns = (read.origin.x + read.columns + scale - 1) / scale - blocks.origin.x / scale;
        blocks.rows = (read.origin.y + read.rows + scale - 1) / scale - blocks.origin.y / scale;
        Placement whole;
        whole.scale = scale;
        whole.columns = image.width / scale;
        whole.rows = image.height / scale;
        if (!mixed_block(image, blocks)) {
            if (!of_one_colour_told && image.first_mixed_block(0, 0, image.width, image.height, 1) == 1)
                return std::nullopt;
            of_one_colour_told = true;
            if (!mixed_block(image, whole)) {
                found = scale;
                continue;
            }
        }
        mixed_scales[mixed_count++] = scale;
    }
    return found;
}

} // namespace

std::optional<Reason> check_size(unsigned long width, unsigned long height, const ScanOptions& options)
{
    Placement placement;
    return place(Size{width, height}, options, placement);
}

std::optional<Refusal> scan_image(const Image& image, const ScanOptions& options, Bitmap& bitmap)
{
    bitmap = Bitmap{};
    const Size size{image.width, image.height};
    Placement placement;
    const auto refused = [](const Reason& reason) {
        Refusal refusal;
        refusal.reason = reason;
        return refusal;
    };
    if (std::optional<Reason> reason = place(size, options, placement))
        return refused(*reason);
    // A whole image's scale is told by its size; a sheet's is not.
    if ((options.frame || options.at) && options.scale == 0) {
        if (const std::optional<unsigned long> drawn = drawn_scale(image, placement))
            return refused(Reason() << "the image is " << size_of(size).view() << ", made of " << *drawn << " x "
                                    << *drawn << " blocks each of one colour: it looks drawn at " << *drawn
                                    << "x; give -s " << *drawn << " to read it at " << *drawn
                                    << "x, or -s 1 to read each pixel");
    }
    const unsigned long scale = placement.scale;
    if (scale > 1) {
        if (const std::optional<Pixel> block = mixed_block(image, placement))
            return refused(not_of_one_colour(size, placement, *block));
    }
    // Each pixel is read once, and only when one would be guessed are they
    // all kept, to be named.
    const int threshold = options.threshold.value_or(DEFAULT_THRESHOLD);
    Exactness exactness;
    for (unsigned long row = 0; row < placement.rows; ++row) {
        for (unsigned long column = 0; column < placement.columns; ++column) {
            const Colour colour = cell(image, placement, row, column);
            if (!options.threshold && !exactness.add(colour, image))
                return doubtful(image, placement);
            if (is_set(colour, image.maxval, threshold, options.invert))
                set(bitmap, row, column);
        }
    }
    return std::nullopt;
}
