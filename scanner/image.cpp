#include "scanner/image.h"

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

} // namespace

unsigned packed_sample(const unsigned char* row, std::size_t index, unsigned depth)
{
    const std::size_t bit = index * depth;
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
    image.samples.reset(static_cast<unsigned char*>(std::malloc(bytes)));
    if (!image.samples)
        return no_memory(Reason() << "not enough memory for its " << image.width << " x " << image.height
                                  << " pixels");
    return std::nullopt;
}

bool Image::same_rows(unsigned long y, unsigned long other, unsigned long x, unsigned long width) const
{
    const Pass& pass = passes[0];
    // The bytes that hold the pixels, and at a depth below 8 bits some of
    // their neighbours too.
    const std::size_t bits = std::size_t{depth} * (fields ? 1U : channels);
    const std::size_t first = x * bits / 8;
    const std::size_t end = ((x + width) * bits + 7) / 8;
    return !interlaced && std::memcmp(samples.get() + pass.offset + y * pass.stride + first,
                                      samples.get() + pass.offset + other * pass.stride + first, end - first) == 0;
}

Colour Image::at(unsigned long x, unsigned long y) const
{
    const Pass& pass = passes[interlaced ? ADAM7_PASS[y % 8][x % 8] : 0];
    const unsigned long column = (x - pass.x) >> pass.x_shift;
    const unsigned long line = (y - pass.y) >> pass.y_shift;
    const unsigned char* const row = samples.get() + pass.offset + line * pass.stride;
    if (fields)
        return fields_at(row, column, *this);
    const std::size_t first = column * channels;
    if (has_palette) {
        const std::array<unsigned char, 4>& entry = palette[sample(row, first, *this)];
        return {entry[0], entry[1], entry[2], entry[3]};
    }
    Colour colour;
    colour.red = sample(row, first, *this);
    if (channels >= 3) {
        colour.green = sample(row, first + 1, *this);
        colour.blue = sample(row, first + 2, *this);
    } else {
        colour.green = colour.red;
        colour.blue = colour.red;
    }
    colour.alpha = channels == 2 || channels == 4 ? sample(row, first + channels - 1, *this) : maxval;
    if (transparent && colour.red == (*transparent)[0] && colour.green == (*transparent)[1] &&
        colour.blue == (*transparent)[2])
        colour.alpha = 0;
    return colour;
}
