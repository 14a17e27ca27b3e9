#include "scanner/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The Adam7 pass each pixel is in, by its place in its 8 x 8 block.
constexpr unsigned char ADAM7_PASS[8][8] = {{0, 5, 3, 5, 1, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                            {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                            {2, 5, 3, 5, 2, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                            {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6}};

std::uint32_t sample(const unsigned char* row, std::size_t index, const Image& image)
{
    if (image.depth == 8)
        return row[index];
    if (image.depth == 16)
        return std::uint32_t{row[index * 2]} << 8 | row[index * 2 + 1];
    return packed_sample(row, index, image.depth);
}

// The first of a pass's pixels, one way, at or after the image's pixel at:
// a pass's pixels are at start and every 2^shift after it.
std::size_t first_of(unsigned long at, unsigned start, unsigned shift)
{
    return at > start ? (at - start + (std::size_t{1} << shift) - 1) >> shift : 0;
}

const unsigned char* row_of(const Image& image, const Pass& pass, std::size_t line)
{
    return image.samples.get() + pass.offset + line * pass.stride;
}

// The pixel of bit fields at column of a row.
Colour fields_at(const unsigned char* row, unsigned long column, const Image& image)
{
    const BitFields& fields = *image.fields;
    const std::uint32_t word = word_at(row, column, image.depth);
    const auto field = [&](std::size_t channel) {
        return ((word & fields.masks[channel]) >> fields.shifts[channel]) * fields.scales[channel];
    };
    return {field(0), field(1), field(2), fields.masks[3] != 0 ? field(3) : image.maxval};
}

// The bits of a pixel: a word of bit fields, or its channels' samples.
std::size_t pixel_bits(const Image& image)
{
    return std::size_t{image.depth} * (image.fields ? 1U : image.channels);
}

// The colour of a pass's pixel, by its row and its column in the pass.
Colour colour_in(const Image& image, const unsigned char* row, std::size_t column)
{
    if (image.fields)
        return fields_at(row, column, image);
    const std::size_t first = column * image.channels;
    if (image.has_palette) {
        const std::array<unsigned char, 4>& entry = image.palette[sample(row, first, image)];
        return {entry[0], entry[1], entry[2], entry[3]};
    }
    Colour colour;
    colour.red = sample(row, first, image);
    if (image.channels >= 3) {
        colour.green = sample(row, first + 1, image);
        colour.blue = sample(row, first + 2, image);
    } else {
        colour.green = colour.red;
        colour.blue = colour.red;
    }
    colour.alpha = image.channels == 2 || image.channels == 4 ? sample(row, first + image.channels - 1, image)
                                                              : image.maxval;
    const std::optional<std::array<std::uint32_t, 3>>& transparent = image.transparent;
    if (transparent && colour.red == (*transparent)[0] && colour.green == (*transparent)[1] &&
        colour.blue == (*transparent)[2])
        colour.alpha = 0;
    return colour;
}

// Whether the pixels from first to end of a row, bits each, are each the
// same bits as the first: those of whole bytes compared a byte at a time
// with the next pixel's, those packed in a byte against the first's bits
// repeated through it.
bool same_bits(const unsigned char* row, std::size_t first, std::size_t end, std::size_t bits)
{
    if (bits % 8 == 0)
        return std::memcmp(row + first * bits / 8, row + (first + 1) * bits / 8, (end - first - 1) * bits / 8) == 0;
    const auto depth = static_cast<unsigned>(bits);
    const unsigned repeated = packed_sample(row, first, depth) * (0xFFU / ((1U << depth) - 1));
    const std::size_t start = first * bits;
    const std::size_t stop = end * bits;
    for (std::size_t byte = start / 8; byte * 8 < stop; ++byte) {
        // The byte's bits that are the run's, from its top bit.
        const std::size_t from = std::max(start, byte * 8) - byte * 8;
        const std::size_t to = std::min(stop, byte * 8 + 8) - byte * 8;
        const unsigned mask = (0xFFU >> from) & (0xFFU << (8 - to));
        if (((row[byte] ^ repeated) & mask) != 0)
            return false;
    }
    return true;
}

// Whether two pixels of rows are of the same bits.
bool same_pixel(const unsigned char* one, std::size_t one_at, const unsigned char* other, std::size_t other_at,
                std::size_t bits)
{
    if (bits % 8 == 0)
        return std::memcmp(one + one_at * bits / 8, other + other_at * bits / 8, bits / 8) == 0;
    const auto depth = static_cast<unsigned>(bits);
    return packed_sample(one, one_at, depth) == packed_sample(other, other_at, depth);
}

// Where a pixel lies: its pass's row, and its column there.
struct Place {
    const unsigned char* row;
    std::size_t column;
};

Place place_of(const Image& image, unsigned long x, unsigned long y)
{
    const Pass& pass = image.passes[image.interlaced ? ADAM7_PASS[y % 8][x % 8] : 0];
    return {row_of(image, pass, (y - pass.y) >> pass.y_shift), (x - pass.x) >> pass.x_shift};
}

// Whether the pixels from first to end of a pass's row are each of the
// colour of the pixel at corner: those of its bits are, and others may be.
bool of_colour_at(const Image& image, const unsigned char* row, std::size_t first, std::size_t end, const Place& corner)
{
    const std::size_t bits = pixel_bits(image);
    if (first == end || (same_pixel(row, first, corner.row, corner.column, bits) && same_bits(row, first, end, bits)))
        return true;
    const Colour colour = colour_in(image, corner.row, corner.column);
    for (std::size_t column = first; column < end; ++column) {
        if (colour_in(image, row, column) != colour)
            return false;
    }
    return true;
}

} // namespace

unsigned packed_sample(const unsigned char* row, std::size_t index, unsigned depth)
{
    const std::size_t bit = index * depth;
    // At a depth of 2, index 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, then cut
    // to its low 2 bits. A sample must not straddle two bytes, which holds for depths of 1, 2, 4
    // and 8.
    return unsigned{row[bit / 8]} >> (8 - depth - bit % 8) & ((1U << depth) - 1);
}

std::uint32_t word_at(const unsigned char* row, std::size_t index, unsigned depth)
{
    const unsigned char* const pixel = row + index * (depth / 8);
    std::uint32_t word = 0;
    for (unsigned byte = 0; byte < depth / 8; ++byte)
        word |= std::uint32_t{pixel[byte]} << 8 * byte;
    return word;
}

DecodeError outside_palette(unsigned long x, unsigned long y, unsigned index, std::size_t palette_size)
{
    return damaged(Reason() << "pixel " << x << ',' << y << " has colour " << index << " of a palette of "
                            << palette_size);
}

std::optional<DecodeError> allocate_samples(Image& image, std::size_t bytes)
{
    // Taken with malloc because Memory releases it with free. Any earlier samples are freed by the
    // reset, and the new bytes start out unset.
    image.samples.reset(static_cast<unsigned char*>(std::malloc(bytes)));
    if (!image.samples)
        return no_memory(Reason() << "not enough memory for its " << image.width << " x " << image.height
                                  << " pixels");
    return std::nullopt;
}

Colour Image::at(unsigned long x, unsigned long y) const
{
    const Place place = place_of(*this, x, y);
    return colour_in(*this, place.row, place.column);
}

void Image::row_at(unsigned long x, unsigned long y, unsigned long step, std::size_t count, Colour* colours) const
{
    if (interlaced) {
        for (std::size_t index = 0; index < count; ++index)
            colours[index] = at(x + index * step, y);
        return;
    }
    const unsigned char* const row = row_of(*this, passes[0], y);
    for (std::size_t index = 0; index < count; ++index)
        colours[index] = colour_in(*this, row, x + index * step);
}

unsigned long Image::first_mixed_block(unsigned long x, unsigned long y, unsigned long width, unsigned long height,
                                       unsigned long count) const
{
    const std::size_t bits = pixel_bits(*this);
    unsigned long mixed = count;
    // Pass by pass, each of its lines in the blocks that is not the one
    // before it again.
    for (std::size_t index = 0; index < (interlaced ? passes.size() : 1); ++index) {
        const Pass& pass = passes[index];
        const std::size_t first = first_of(x, pass.x, pass.x_shift);
        const std::size_t end_line = first_of(y + height, pass.y, pass.y_shift);
        const unsigned char* previous = nullptr;
        for (std::size_t line = first_of(y, pass.y, pass.y_shift); line < end_line && mixed > 0; ++line) {
            const unsigned char* const row = row_of(*this, pass, line);
            const std::size_t end = first_of(x + mixed * width, pass.x, pass.x_shift);
            if (first == end)
                break;
            // The bytes that hold the blocks' pixels, and below 8 bits some
            // of their neighbours too.
            const std::size_t byte = first * bits / 8;
            if (previous != nullptr && std::memcmp(previous + byte, row + byte, (end * bits + 7) / 8 - byte) == 0)
                continue;
            previous = row;
            for (unsigned long block = 0; block < mixed; ++block) {
                const unsigned long left = x + block * width;
                if (!of_colour_at(*this, row, first_of(left, pass.x, pass.x_shift),
                                  first_of(left + width, pass.x, pass.x_shift), place_of(*this, left, y)))
                    mixed = block;
            }
        }
    }
    return mixed;
}
