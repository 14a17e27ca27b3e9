#include "scanner/scan_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// Rec. 709's weights of red, green and blue, in ten-thousandths.
constexpr std::uint64_t RED_WEIGHT = 2126;
constexpr std::uint64_t GREEN_WEIGHT = 7152;
constexpr std::uint64_t BLUE_WEIGHT = 722;
// The weights add up to 10000, so a grey's lightness is exactly 10000 times its sample.
constexpr std::uint64_t WEIGHTS = RED_WEIGHT + GREEN_WEIGHT + BLUE_WEIGHT;
constexpr std::uint64_t PERCENT = 100;

// How pixels are read: set when dark, or inverted light, against the
// threshold.
struct Reading {
    std::uint64_t maxval;
    int threshold;
    bool invert;
};

// Whether pixels read as one are set, by their lightness added up, in
// ten-thousandths of a sample, against the threshold in hundredths of
// white: exact, whatever the depth and however many. A pixel less than half
// opaque counts as the clear end, white, or inverted black; inverted, pixels
// all of which are that are clear, as one is.
bool is_set(std::uint64_t lightness, std::uint64_t pixels, bool any_opaque, const Reading& reading)
{
    const bool dark = lightness * PERCENT < static_cast<std::uint64_t>(reading.threshold) * WEIGHTS * reading.maxval * pixels;
    return reading.invert ? !dark && any_opaque : dark;
}

bool half_opaque(const Colour& pixel, std::uint64_t maxval)
{
    return 2 * std::uint64_t{pixel.alpha} >= maxval;
}

std::uint64_t lightness_of(const Colour& pixel, const Reading& reading)
{
    if (!half_opaque(pixel, reading.maxval))
        return reading.invert ? 0 : WEIGHTS * reading.maxval;
    return RED_WEIGHT * pixel.red + GREEN_WEIGHT * pixel.green + BLUE_WEIGHT * pixel.blue;
}

bool is_set(const Colour& pixel, const Reading& reading)
{
    return is_set(lightness_of(pixel, reading), 1, half_opaque(pixel, reading.maxval), reading);
}

// A pixel of the image, by its column and row.
struct Pixel {
    unsigned long x;
    unsigned long y;
};

// Where the picture's top-left cell is read, the step from one cell to the
// next, and how many of the picture's cells the image covers.
struct Placement {
    explicit Placement(PictureSize size) : columns(size.width), rows(size.height) {}
    Pixel origin{0, 0};
    unsigned long scale = 1;
    unsigned long columns;
    unsigned long rows;
};

// The pixel a cell is read from.
Colour cell(const Image& image, const Placement& placement, unsigned long row, unsigned long column)
{
    // The top-left pixel stands for its whole block, which is right only because mixed_block has
    // found each block to be of one colour.
    return image.at(placement.origin.x + column * placement.scale, placement.origin.y + row * placement.scale);
}

// Whether the k x k block of a cell, read as one pixel of their mean colour,
// is set.
bool block_is_set(const Image& image, const Placement& placement, unsigned long row, unsigned long column,
                  const Reading& reading)
{
    const unsigned long scale = placement.scale;
    const unsigned long left = placement.origin.x + column * scale;
    const unsigned long top = placement.origin.y + row * scale;
    std::uint64_t lightness = 0;
    bool any_opaque = false;
    for (unsigned long y = top; y < top + scale; ++y) {
        for (unsigned long x = left; x < left + scale; ++x) {
            const Colour pixel = image.at(x, y);
            lightness += lightness_of(pixel, reading);
            any_opaque = any_opaque || half_opaque(pixel, reading.maxval);
        }
    }
    return is_set(lightness, std::uint64_t{scale} * scale, any_opaque, reading);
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

using Words = FixedText<128>;

// The pixels of a picture at a scale, and the scale when it is not 1x.
Words picture_at(PictureSize size, unsigned long scale)
{
    Words words;
    words << size.width * scale << " x " << size.height * scale;
    if (scale > 1)
        words << " at " << scale << 'x';
    return words;
}

// What to do with an image larger than a picture, not drawn at a scale its
// size tells: it may be a sheet.
Words part_or_frame(PictureSize size)
{
    return Words() << "take " << picture_at(size, 1).view() << " pixels of it with --at=X,Y or a frame of it with "
                   << "--frame=N, giving -s K where it is drawn at Kx";
}

std::optional<Reason> place_part(const Size& image, PictureSize size, Corner origin, Placement& placement)
{
    const unsigned long width = size.width * placement.scale;
    const unsigned long height = size.height * placement.scale;
    if (image.width < width || image.height < height)
        return Reason() << "the image is " << size_of(image).view() << ", smaller than the "
                        << picture_at(size, placement.scale).view() << " that --at takes of it: give --pad to draw "
                        << "it at the top-left corner";
    if (origin.x > image.width - width || origin.y > image.height - height)
        return Reason() << "the " << width << " x " << height << " pixels at " << origin.x << ',' << origin.y
                        << " go past the edge of the " << size_of(image).view() << ": X can be 0 to "
                        << image.width - width << " and Y 0 to " << image.height - height;
    placement.origin = Pixel{static_cast<unsigned long>(origin.x), static_cast<unsigned long>(origin.y)};
    return std::nullopt;
}

// The frames of a sheet at a scale: how many a row and a column, and the
// step from one to the next.
struct Grid {
    unsigned long across;
    unsigned long down;
    Size frame;
    Size step;

    [[nodiscard]] std::uint64_t count() const { return std::uint64_t{across} * down; }
    // The pixels the frames take, with the spacing between them and the
    // margin around them.
    [[nodiscard]] Size taken(unsigned long margin) const
    {
        return {2 * margin + across * step.width - (step.width - frame.width),
                2 * margin + down * step.height - (step.height - frame.height)};
    }
    // The top-left pixel of a frame, by its number.
    [[nodiscard]] Pixel origin(std::uint64_t number, unsigned long margin) const
    {
        return {margin + static_cast<unsigned long>(number % across) * step.width,
                margin + static_cast<unsigned long>(number / across) * step.height};
    }
};

Grid grid_of(const Size& image, const ScanOptions& options, unsigned long scale)
{
    const Size frame{options.size.width * scale, options.size.height * scale};
    const Size step{frame.width + options.spacing, frame.height + options.spacing};
    const auto fitting = [&](unsigned long side, unsigned long frame_side, unsigned long step_side) {
        return side < 2 * options.margin + frame_side ? 0 : (side - 2 * options.margin + options.spacing) / step_side;
    };
    const unsigned long across = fitting(image.width, frame.width, step.width);
    const unsigned long down = fitting(image.height, frame.height, step.height);
    return across == 0 || down == 0 ? Grid{0, 0, frame, step} : Grid{across, down, frame, step};
}

// Whether a sheet of a margin or spacing is of its frames, the spacing and
// the margin alone: its pixels past them are no frame's cut off, but
// spacing the sheet does not have.
bool fits_exactly(const Size& image, const ScanOptions& options, const Grid& grid)
{
    const Size taken = grid.taken(options.margin);
    return (options.margin == 0 && options.spacing == 0) || grid.count() == 0 ||
           (taken.width == image.width && taken.height == image.height);
}

// How far apart a sheet's frames lie, if they do.
Words spaced(const ScanOptions& options)
{
    Words words;
    if (options.spacing != 0)
        words << ", " << options.spacing << (options.spacing == 1 ? " pixel" : " pixels") << " apart";
    if (options.margin != 0)
        words << (options.spacing != 0 ? " within" : ", within") << " a margin of " << options.margin;
    return words;
}

// A frame of a sheet, counted from 0 at its top-left corner, left to right
// and then down; the cells cut off at its right and bottom edges are none.
std::optional<Reason> place_frame(const Size& image, const ScanOptions& options, Placement& placement)
{
    const unsigned long scale = options.scale != 0 ? options.scale : 1;
    const Grid grid = grid_of(image, options, scale);
    const Words frames = picture_at(options.size, scale);
    if (!fits_exactly(image, options, grid)) {
        const Size taken = grid.taken(options.margin);
        return Reason() << "the image is " << size_of(image).view() << ", but " << grid.across << " frames of "
                        << frames.view() << " a row and " << grid.down << " a column" << spaced(options).view()
                        << ", take " << size_of(taken).view() << ": its frames are not evenly spaced, or not by the "
                        << "--margin and --spacing given";
    }
    const std::uint64_t count = grid.count();
    const std::uint64_t frame = *options.frame;
    if (frame >= count) {
        Reason reason;
        reason << "the image is " << size_of(image).view() << ": ";
        if (count == 0)
            reason << "no frame of " << frames.view() << spaced(options).view();
        else
            reason << count << (count == 1 ? " frame" : " frames") << " of " << frames.view() << ", " << grid.across
                   << " a row" << spaced(options).view() << ", numbered 0 to " << count - 1;
        if (options.frames)
            return reason << "; --frames=" << *options.frames << " asks for " << *options.frames;
        return reason << "; there is no frame " << frame;
    }
    placement.scale = scale;
    placement.origin = grid.origin(frame, options.margin);
    return std::nullopt;
}

// An image at a scale that is given: the picture's size at it, or smaller
// and padded, in whole blocks.
std::optional<Reason> place_scaled(const Size& image, const ScanOptions& options, Placement& placement)
{
    const unsigned long scale = options.scale;
    const unsigned long width = options.size.width * scale;
    const unsigned long height = options.size.height * scale;
    const Words picture = picture_at(options.size, scale);
    placement.scale = scale;
    if (image.width == width && image.height == height)
        return std::nullopt;
    if (image.width > width || image.height > height)
        return Reason() << "the image is " << size_of(image).view() << ", not the " << picture.view()
                        << " of a picture: give -s the scale it was exported at, or take " << width << " x "
                        << height << " pixels of it with --at=X,Y or a frame of it with --frame=N";
    if (!options.pad)
        return Reason() << "the image is " << size_of(image).view() << ", smaller than the " << picture.view()
                        << " of a picture: give --pad to draw it at the top-left corner";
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
        return place_part(image, options.size, *options.at, placement);
    }
    if (options.scale != 0)
        return place_scaled(image, options, placement);
    const unsigned long width = options.size.width;
    const unsigned long height = options.size.height;
    const Words picture = picture_at(options.size, 1);
    if (image.width == width && image.height == height)
        return std::nullopt;
    if (image.width <= width && image.height <= height) {
        if (!options.pad)
            return Reason() << "the image is " << size_of(image).view() << ", smaller than " << picture.view()
                            << ": give --pad to draw it at the top-left corner";
        placement.columns = image.width;
        placement.rows = image.height;
        return std::nullopt;
    }
    if (image.width % width != 0 || image.height % height != 0 || image.width / width != image.height / height) {
        Reason reason;
        reason << "the image is " << size_of(image).view() << ", neither " << picture.view() << " nor a whole "
               << "multiple of it: export it at 1x or at a whole scale, or ";
        if (image.width >= width && image.height >= height)
            return reason << part_or_frame(options.size).view();
        return reason << "crop it to " << picture.view() << " at most and give --pad";
    }
    placement.scale = image.width / width;
    return std::nullopt;
}

// A block of two colours, read without a threshold: what to do depends on
// whether the scale was given or told by the image's size.
Reason not_of_one_colour(const Size& image, const ScanOptions& options, const Placement& placement, Pixel block)
{
    const unsigned long scale = placement.scale;
    Reason reason;
    if (options.scale == 0)
        return reason << "the image is " << size_of(image).view() << ", " << scale << " times "
                      << picture_at(options.size, 1).view() << ", but its " << scale << " x " << scale
                      << " block at " << block.x << ',' << block.y << " is not of one colour: " << scale
                      << "x is the one scale its size fits, so give -t PERCENT to read each block by its mean "
                      << "against PERCENT of white, or export it without smoothing, or " << part_or_frame(options.size).view();
    return reason << "its " << scale << " x " << scale << " block at " << block.x << ',' << block.y << ", read at "
                  << scale << "x as one pixel, is not of one colour: give -t PERCENT to read each block by its mean "
                  << "against PERCENT of white, or export it at " << scale << "x without smoothing";
}

using Line = FixedText<96>;

void name_colour(Line& line, const Colour& colour, const Image& image)
{
    // Palette images are asked about separately, since they have a single channel too but hold
    // colours.
    if (image.channels < 3 && !image.has_palette)
        line << "grey " << colour.red;
    else
        line << colour.red << ',' << colour.green << ',' << colour.blue;
}

bool opaque(const Colour& colour, const Image& image)
{
    // Stricter than is_set, for which half is enough: one step below maxval already counts as
    // partly transparent.
    return colour.alpha == image.maxval;
}

bool wholly_opaque_or_transparent(const Colour& colour, const Image& image)
{
    return colour.alpha == 0 || opaque(colour, image);
}

// The opaque colours of the pixels read, each with how many pixels are of
// it and the first of them, in order: a picture of the largest size may be
// of millions, and no picture drawn with a few colours too many comes near
// MOST_COLOURS. The table is the C library's memory, taken only to name
// pixels, as far as the picture needs.
class ColourCounts {
public:
    static constexpr std::size_t MOST_COLOURS = std::size_t{1} << 16;

    explicit ColourCounts(std::size_t pixels)
    {
        while (slots_ < 2 * MOST_COLOURS && slots_ < 2 * pixels)
            slots_ *= 2;
        table_.reset(static_cast<Slot*>(std::malloc(slots_ * sizeof(Slot))));
        if (table_)
            std::fill_n(table_.get(), slots_, EMPTY);
    }
    [[nodiscard]] bool allocated() const { return table_ != nullptr; }
    // Counts the pixel, the at-th read; false when it is of a colour past
    // MOST_COLOURS.
    bool add(const Colour& colour, std::uint32_t at)
    {
        Slot* const table = table_.get();
        std::size_t index = hash(colour) & (slots_ - 1);
        while (table[index].count != 0 && table[index].colour != colour)
            index = (index + 1) & (slots_ - 1);
        Slot& slot = table[index];
        if (slot.count == 0) {
            if (colours_ == MOST_COLOURS)
                return false;
            ++colours_;
            slot = Slot{colour, 0, at};
        }
        ++slot.count;
        return true;
    }
    // The two colours most of the pixels are, the one seen first first when
    // as many are of each; fewer when there are fewer.
    std::size_t main_colours(std::array<Colour, 2>& colours) const
    {
        const auto beats = [](const Slot& one, const Slot& other) {
            return one.count > other.count || (one.count == other.count && one.first < other.first);
        };
        std::array<Slot, 2> best{EMPTY, EMPTY};
        for (std::size_t index = 0; index < slots_; ++index) {
            const Slot& slot = table_.get()[index];
            if (beats(slot, best[0])) {
                best[1] = best[0];
                best[0] = slot;
            } else if (beats(slot, best[1])) {
                best[1] = slot;
            }
        }
        std::size_t found = 0;
        for (const Slot& slot : best) {
            if (slot.count > 0)
                colours[found++] = slot.colour;
        }
        return found;
    }

private:
    struct Slot {
        Colour colour;
        std::uint32_t count;
        std::uint32_t first;
    };
    static constexpr Slot EMPTY{Colour{}, 0, UINT32_MAX};

    static std::size_t hash(const Colour& colour)
    {
        std::uint64_t value = colour.red;
        for (const std::uint32_t sample : {colour.green, colour.blue})
            value = (value ^ sample) * 0x100000001B3ULL + (value >> 29);
        return static_cast<std::size_t>(value ^ value >> 32);
    }

    // Half full at most.
    std::size_t slots_ = 16;
    std::unique_ptr<Slot, FreeMemory> table_;
    std::size_t colours_ = 0;
};

// Whether the pixels read so far are exact: every one wholly opaque or
// wholly transparent, the opaque ones of two colours at most.
class Exactness {
public:
    // False for the first pixel that breaks the rule, after which scan_image asks no more.
    bool add(const Colour& colour, const Image& image)
    {
        if (!wholly_opaque_or_transparent(colour, image))
            return false;
        // Transparent pixels do not count towards the two colours. The search ends at colours_, as
        // the entries after it are still defaults.
        if (!opaque(colour, image) || std::find(seen_.begin(), seen_.begin() + colours_, colour) != seen_.begin() + colours_)
            return true;
        // Both places are taken by other colours, so this is a third.
        if (colours_ == seen_.size())
            return false;
        seen_[colours_++] = colour;
        return true;
    }

private:
    std::array<Colour, 2> seen_{};
    std::size_t colours_ = 0;
};

constexpr std::string_view BY_THRESHOLD = "give -t PERCENT to read every pixel by its lightness against PERCENT of "
                                          "white";

// The refusal of pixels read that are not exact, naming the first of those
// that would be guessed.
Refusal doubtful(const Image& image, const Placement& placement)
{
    const std::size_t count = std::size_t{placement.rows} * placement.columns;
    const auto read = [&](std::size_t at) {
        return cell(image, placement, at / placement.columns, at % placement.columns);
    };
    Refusal refusal;
    ColourCounts counts(count);
    if (!counts.allocated()) {
        refusal.reason << "pixels would be guessed, and there is not enough memory to name them: " << BY_THRESHOLD;
        return refusal;
    }
    for (std::size_t at = 0; at < count; ++at) {
        const Colour colour = read(at);
        if (opaque(colour, image) && !counts.add(colour, static_cast<std::uint32_t>(at))) {
            refusal.reason << "the pixels read are of more than " << ColourCounts::MOST_COLOURS << " opaque colours, "
                           << "where a picture's are of two at most: " << BY_THRESHOLD;
            return refusal;
        }
    }
    std::array<Colour, 2> colours{};
    const std::size_t found = counts.main_colours(colours);
    const auto is_main = [&](const Colour& colour) {
        return std::find(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(found), colour) !=
               colours.begin() + static_cast<std::ptrdiff_t>(found);
    };
    std::size_t guessed = 0;
    bool third = false;
    for (std::size_t at = 0; at < count; ++at) {
        const Colour colour = read(at);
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
    reason << "; mend them, or " << BY_THRESHOLD;
    return refusal;
}

// No side read has more divisors than 15120's 80, and a scale is one of
// them.
constexpr std::size_t MOST_SCALES = 80;

// The scale a sheet looks drawn at, where none is given: the largest k from
// 2 at which the image holds a picture and is of whole k x k blocks, from
// its top-left corner, each of one colour. None when there is no such k, or
// the image is of one colour, which reads the same at any scale. The blocks
// of the pixels read at 1x are looked at first, and the whole image only
// where they are each of one colour: a sheet drawn at 1x is told by those
// few, and a sheet drawn at a scale is then refused.
std::optional<unsigned long> drawn_scale(const Image& image, PictureSize size, const Placement& read)
{
    // A scale's blocks are each of one colour only where those of each of
    // its factors are.
    std::array<unsigned long, MOST_SCALES> mixed_scales{};
    std::size_t mixed_count = 0;
    bool of_one_colour_told = false;
    std::optional<unsigned long> found;
    for (unsigned long scale = 2; size.width * scale <= image.width && size.height * scale <= image.height; ++scale) {
        if (image.width % scale != 0 || image.height % scale != 0 ||
            std::any_of(mixed_scales.begin(), mixed_scales.begin() + static_cast<std::ptrdiff_t>(mixed_count),
                        [scale](unsigned long factor) { return scale % factor == 0; }))
            continue;
        // The blocks the pixels read lie in, and then all of them.
        Placement blocks(size);
        blocks.scale = scale;
        blocks.origin = Pixel{read.origin.x / scale * scale, read.origin.y / scale * scale};
        blocks.columns = (read.origin.x + read.columns + scale - 1) / scale - blocks.origin.x / scale;
        blocks.rows = (read.origin.y + read.rows + scale - 1) / scale - blocks.origin.y / scale;
        Placement whole(size);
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

// The same of a sheet whose frames lie apart or within a margin, where no
// pixel but the frames' is read: the largest k from 2 at which the sheet is
// of frames, each of whole k x k blocks of one colour from its own corner,
// though not all of one colour. A factor's blocks lie elsewhere.
std::optional<unsigned long> drawn_scale_apart(const Image& image, const ScanOptions& options)
{
    const Size size{image.width, image.height};
    std::optional<unsigned long> found;
    for (unsigned long scale = 2;; ++scale) {
        const Grid grid = grid_of(size, options, scale);
        if (grid.count() == 0)
            return found;
        if (!fits_exactly(size, options, grid))
            continue;
        bool of_one_colour = true;
        bool blocks = true;
        const Colour first = image.at(options.margin, options.margin);
        for (std::uint64_t frame = 0; frame < grid.count() && blocks; ++frame) {
            Placement placement(options.size);
            placement.scale = scale;
            placement.origin = grid.origin(frame, options.margin);
            of_one_colour = of_one_colour && image.at(placement.origin.x, placement.origin.y) == first &&
                            image.first_mixed_block(placement.origin.x, placement.origin.y, grid.frame.width,
                                                    grid.frame.height, 1) == 1;
            blocks = !mixed_block(image, placement);
        }
        if (blocks && !of_one_colour)
            found = scale;
    }
}

// Whether a sheet of a margin or spacing, given no scale, fits its frames
// exactly at a scale from 2, at which it may look drawn.
bool fits_at_a_scale(const Size& image, const ScanOptions& options)
{
    if ((options.margin == 0 && options.spacing == 0) || options.scale != 0 || !options.frame)
        return false;
    for (unsigned long scale = 2;; ++scale) {
        const Grid grid = grid_of(image, options, scale);
        if (grid.count() == 0)
            return false;
        if (fits_exactly(image, options, grid))
            return true;
    }
}

} // namespace

std::optional<Reason> check_size(unsigned long width, unsigned long height, const ScanOptions& options)
{
    Placement placement(options.size);
    const Size image{width, height};
    std::optional<Reason> reason = place(image, options, placement);
    // Refused, or not, once its pixels tell whether it looks drawn at one.
    return reason && fits_at_a_scale(image, options) ? std::nullopt : reason;
}

std::uint64_t frame_count(unsigned long width, unsigned long height, const ScanOptions& options)
{
    const Size image{width, height};
    const Grid grid = grid_of(image, options, options.scale != 0 ? options.scale : 1);
    return fits_exactly(image, options, grid) ? grid.count() : 0;
}

std::optional<Reason> drawn_at_a_scale(const Image& image, const ScanOptions& options)
{
    const Size size{image.width, image.height};
    Placement placement(options.size);
    if (options.scale != 0 || (!options.frame && !options.at))
        return std::nullopt;
    std::optional<unsigned long> drawn;
    if (options.margin != 0 || options.spacing != 0)
        drawn = drawn_scale_apart(image, options);
    else if (!place(size, options, placement))
        drawn = drawn_scale(image, options.size, placement);
    if (!drawn)
        return std::nullopt;
    return Reason() << "the image is " << size_of(size).view() << ", made of " << *drawn << " x " << *drawn
                    << " blocks each of one colour: it looks drawn at " << *drawn << "x; give -s " << *drawn
                    << " to read it at " << *drawn << "x, or -s 1 to read each pixel";
}

std::optional<Refusal> scan_image(const Image& image, const ScanOptions& options, Cells& cells)
{
    const Size size{image.width, image.height};
    Placement placement(options.size);
    const auto refused = [](const Reason& reason) {
        Refusal refusal;
        refusal.reason = reason;
        return refusal;
    };
    // A whole image's scale is told by its size; a sheet's is not.
    if (std::optional<Reason> reason = drawn_at_a_scale(image, options))
        return refused(*reason);
    if (std::optional<Reason> reason = place(size, options, placement))
        return refused(*reason);
    const unsigned long scale = placement.scale;
    if (scale > 1 && !options.threshold) {
        if (const std::optional<Pixel> block = mixed_block(image, placement))
            return refused(not_of_one_colour(size, options, placement, *block));
    }
    // Each pixel is read once, and only when one would be guessed are they
    // all read again, to be named.
    const Reading reading{image.maxval, options.threshold.value_or(DEFAULT_THRESHOLD), options.invert};
    Exactness exactness;
    // The pixels read a run of a row at a time, each row found once.
    constexpr std::size_t RUN = 256;
    std::array<Colour, RUN> run;
    for (unsigned long row = 0; row < placement.rows; ++row) {
        for (unsigned long column = 0; column < placement.columns; ++column) {
            const std::size_t at = column % RUN;
            if (!options.threshold && at == 0)
                image.row_at(placement.origin.x + column * scale, placement.origin.y + row * scale, scale,
                             std::min<std::size_t>(RUN, placement.columns - column), run.data());
            bool set = false;
            if (!options.threshold) {
                if (!exactness.add(run[at], image))
                    return doubtful(image, placement);
                set = is_set(run[at], reading);
            } else {
                set = block_is_set(image, placement, row, column, reading);
            }
            if (set)
                cells.set(static_cast<unsigned>(column), static_cast<unsigned>(row));
        }
    }
    return std::nullopt;
}
