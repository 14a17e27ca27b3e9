#include "scanner/scan_image.h"

#include <cstdint>

namespace {

// Rec. 709's weights of red, green and blue, in ten-thousandths.
constexpr std::uint64_t RED_WEIGHT = 2126;
constexpr std::uint64_t GREEN_WEIGHT = 7152;
constexpr std::uint64_t BLUE_WEIGHT = 722;
constexpr std::uint64_t WEIGHTS = RED_WEIGHT + GREEN_WEIGHT + BLUE_WEIGHT;
constexpr std::uint64_t PERCENT = 100;

// Whether the pixel is set: opaque enough, and dark (or, inverted, light)
// enough.
bool is_set(const Colour& pixel, std::uint64_t maxval, const ScanOptions& options)
{
    if (2 * std::uint64_t{pixel.alpha} < maxval)
        return false;
    // The lightness in ten-thousandths of a sample, against the threshold
    // in hundredths of white: exact, whatever the depth.
    const std::uint64_t lightness = RED_WEIGHT * pixel.red + GREEN_WEIGHT * pixel.green + BLUE_WEIGHT * pixel.blue;
    const bool dark = lightness * PERCENT < static_cast<std::uint64_t>(options.threshold) * WEIGHTS * maxval;
    return dark != options.invert;
}

void set(Bitmap& bitmap, unsigned long row, unsigned long column)
{
    bitmap[row * BYTES_PER_ROW + column / CELLS_PER_BYTE] |=
        static_cast<unsigned char>(0x80U >> (column % CELLS_PER_BYTE));
}

// The block of k x k pixels at a cell, if one of them differs from the
// first: its top-left corner.
std::optional<Corner> mixed_block(const Image& image, unsigned long scale)
{
    for (unsigned long row = 0; row < ROWS; ++row) {
        const unsigned long top = row * scale;
        // The first block of the row that is not of one colour: its top
        // line is not, or a line below differs from it.
        unsigned long mixed = CELLS_PER_ROW;
        for (unsigned long column = 0; column < mixed; ++column) {
            const Colour first = image.at(column * scale, top);
            for (unsigned long x = column * scale + 1; x < (column + 1) * scale && mixed == CELLS_PER_ROW; ++x) {
                if (image.at(x, top) != first)
                    mixed = column;
            }
        }
        for (unsigned long y = top + 1; y < top + scale; ++y) {
            if (image.same_rows(y, top))
                continue;
            for (unsigned long x = 0; x < mixed * scale; ++x) {
                if (image.at(x, y) != image.at(x, top))
                    mixed = x / scale;
            }
        }
        if (mixed < CELLS_PER_ROW)
            return Corner{mixed * scale, top};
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

// Where the picture's top-left cell is read, the step from one cell to the
// next, and how many of the picture's cells the image covers.
struct Placement {
    Corner origin{0, 0};
    unsigned long scale = 1;
    unsigned long columns = CELLS_PER_ROW;
    unsigned long rows = ROWS;
};

std::optional<Reason> place_part(const Size& image, Corner origin)
{
    constexpr unsigned long WIDTH = CELLS_PER_ROW;
    constexpr unsigned long HEIGHT = ROWS;
    if (image.width < WIDTH || image.height < HEIGHT)
        return Reason() << "the image is " << size_of(image).view() << ", smaller than the 40 x 32 that --at "
                        << "takes of it: give --pad to draw it at the top-left corner";
    if (origin.x > image.width - WIDTH || origin.y > image.height - HEIGHT)
        return Reason() << "the 40 x 32 pixels at " << origin.x << ',' << origin.y << " go past the edge of the "
                        << size_of(image).view() << ": X can be 0 to " << image.width - WIDTH << " and Y 0 to "
                        << image.height - HEIGHT;
    return std::nullopt;
}

std::optional<Reason> place(const Size& image, const ScanOptions& options, Placement& placement)
{
    constexpr unsigned long WIDTH = CELLS_PER_ROW;
    constexpr unsigned long HEIGHT = ROWS;
    if (options.at) {
        placement.origin = *options.at;
        return place_part(image, *options.at);
    }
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
                        << (fits_somewhere ? "take 40 x 32 pixels of it with --at=X,Y"
                                           : "crop it to 40 x 32 at most and give --pad");
    }
    placement.scale = image.width / WIDTH;
    return std::nullopt;
}

} // namespace

std::optional<Reason> check_size(unsigned long width, unsigned long height, const ScanOptions& options)
{
    Placement placement;
    return place(Size{width, height}, options, placement);
}

std::optional<Reason> scan_image(const Image& image, const ScanOptions& options, Bitmap& bitmap)
{
    bitmap = Bitmap{};
    const Size size{image.width, image.height};
    Placement placement;
    if (std::optional<Reason> reason = place(size, options, placement))
        return reason;
    const unsigned long scale = placement.scale;
    if (scale > 1) {
        if (const std::optional<Corner> block = mixed_block(image, scale))
            return Reason() << "the image is " << size_of(size).view() << ", " << scale << " times 40 x 32, but its "
                            << scale << " x " << scale << " block at " << block->x << ',' << block->y
                            << " is not of one colour: export it at a whole scale without smoothing, or take 40 x 32 "
                            << "pixels of it with --at=X,Y";
    }
    for (unsigned long row = 0; row < placement.rows; ++row) {
        for (unsigned long column = 0; column < placement.columns; ++column) {
            if (is_set(image.at(placement.origin.x + column * scale, placement.origin.y + row * scale), image.maxval,
                       options))
                set(bitmap, row, column);
        }
    }
    return std::nullopt;
}
