#include "picture/layout.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr unsigned TILE_SIDE = 8;
constexpr unsigned PAGE_ROWS = 8;

std::size_t pages(PictureSize size)
{
    return (static_cast<std::size_t>(size.height) + PAGE_ROWS - 1) / PAGE_ROWS;
}

std::size_t tile_rows(PictureSize size)
{
    return (static_cast<std::size_t>(size.height) + TILE_SIDE - 1) / TILE_SIDE;
}

std::optional<unsigned> side_of(std::string_view text)
{
    unsigned side = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || side < 1 || side > MAX_PICTURE_SIDE)
        return std::nullopt;
    return side;
}

unsigned char reversed(unsigned char byte)
{
    unsigned bits = byte;
    bits = (bits & 0xF0U) >> 4 | (bits & 0x0FU) << 4;
    bits = (bits & 0xCCU) >> 2 | (bits & 0x33U) << 2;
    bits = (bits & 0xAAU) >> 1 | (bits & 0x55U) << 1;
    return static_cast<unsigned char>(bits);
}

// The bits of a row's last byte that are cells, not padding.
unsigned char last_byte_cells(PictureSize size)
{
    const unsigned used = size.width % 8;
    return static_cast<unsigned char>(used == 0 ? 0xFFU : 0xFFU << (8 - used));
}

} // namespace

std::optional<PictureSize> parse_picture_size(std::string_view text)
{
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    // remove_prefix and remove_suffix, unlike substr, throw nothing, which
    // would bring formatted messages into every program that links this.
    std::string_view width_text = text;
    width_text.remove_suffix(text.size() - x);
    std::string_view height_text = text;
    height_text.remove_prefix(x + 1);
    const std::optional<unsigned> width = side_of(width_text);
    const std::optional<unsigned> height = side_of(height_text);
    if (!width || !height)
        return std::nullopt;
    return PictureSize{*width, *height};
}

std::optional<Layout> layout_named(std::string_view name)
{
    for (const LayoutName& known : LAYOUT_NAMES) {
        if (known.name == name)
            return known.layout;
    }
    return std::nullopt;
}

std::string_view name_of(Layout layout)
{
    for (const LayoutName& known : LAYOUT_NAMES) {
        if (known.layout == layout)
            return known.name;
    }
    return {};
}

std::size_t layout_bytes(PictureSize size, Layout layout)
{
    switch (layout) {
    case Layout::ROWS:
    case Layout::ROWS_LSB:
        return size.row_bytes() * size.height;
    case Layout::PAGES:
        return pages(size) * size.width;
    case Layout::TILES:
        return size.row_bytes() * tile_rows(size) * TILE_SIDE;
    }
    return 0;
}

std::size_t unit_bytes(PictureSize size, Layout layout)
{
    switch (layout) {
    case Layout::ROWS:
    case Layout::ROWS_LSB:
        return size.row_bytes();
    case Layout::PAGES:
        return size.width;
    case Layout::TILES:
        return TILE_SIDE;
    }
    return 0;
}

BitPlace place_of(PictureSize size, Layout layout, unsigned x, unsigned y)
{
    const auto high_first = static_cast<unsigned char>(0x80U >> (x % 8));
    switch (layout) {
    case Layout::ROWS:
        return {static_cast<std::size_t>(y) * size.row_bytes() + x / 8, high_first};
    case Layout::ROWS_LSB:
        return {static_cast<std::size_t>(y) * size.row_bytes() + x / 8, static_cast<unsigned char>(1U << (x % 8))};
    case Layout::PAGES:
        return {static_cast<std::size_t>(y / PAGE_ROWS) * size.width + x, static_cast<unsigned char>(1U << (y % PAGE_ROWS))};
    case Layout::TILES:
        return {(static_cast<std::size_t>(y / TILE_SIDE) * size.row_bytes() + x / TILE_SIDE) * TILE_SIDE + y % TILE_SIDE, high_first};
    }
    return {0, 0};
}

bool Cells::allocate(PictureSize size)
{
    // One byte at least, so that a null pointer always means no memory.
    const std::size_t bytes = std::max<std::size_t>(size.row_bytes() * size.height, 1);
    bytes_.reset(static_cast<unsigned char*>(std::calloc(bytes, 1)));
    if (bytes_)
        size_ = size;
    return bytes_ != nullptr;
}

// Each layout a byte at a time where it can be, not a cell at a time: a
// picture of the largest size is 2 MiB of them.
namespace {

void reverse_bits(const unsigned char* from, std::size_t count, unsigned char* to)
{
    for (std::size_t index = 0; index < count; ++index)
        to[index] = reversed(from[index]);
}

// Eight rows' bytes at a time, turned into a byte for each of their
// columns, with no branch on a cell: a cell at a time, a picture of random
// cells took as long to pack as to check.
void pack_pages(const Cells& cells, unsigned char* out)
{
    const PictureSize size = cells.size();
    for (std::size_t page = 0; page < pages(size); ++page) {
        for (std::size_t column = 0; column < size.row_bytes(); ++column) {
            unsigned char lines[PAGE_ROWS] = {};
            for (unsigned line = 0; line < PAGE_ROWS && page * PAGE_ROWS + line < size.height; ++line)
                lines[line] = cells.row(static_cast<unsigned>(page * PAGE_ROWS + line))[column];
            const std::size_t first = column * 8;
            for (std::size_t x = first; x < first + 8 && x < size.width; ++x) {
                unsigned byte = 0;
                for (unsigned line = 0; line < PAGE_ROWS; ++line)
                    byte |= (static_cast<unsigned>(lines[line]) >> (7 - (x - first)) & 1U) << line;
                out[page * size.width + x] = static_cast<unsigned char>(byte);
            }
        }
    }
}

void unpack_pages(Cells& cells, const unsigned char* bytes)
{
    const PictureSize size = cells.size();
    for (unsigned y = 0; y < size.height; ++y) {
        const unsigned char* const page = bytes + static_cast<std::size_t>(y / PAGE_ROWS) * size.width;
        const auto bit = static_cast<unsigned char>(1U << (y % PAGE_ROWS));
        for (unsigned x = 0; x < size.width; ++x) {
            if ((page[x] & bit) != 0)
                cells.set(x, y);
        }
    }
}

// Where the bytes of row y lie among the tiles, each a column of 8 cells
// apart.
std::size_t tile_line(PictureSize size, unsigned y)
{
    return static_cast<std::size_t>(y / TILE_SIDE) * size.row_bytes() * TILE_SIDE + y % TILE_SIDE;
}

void pack_tiles(const Cells& cells, unsigned char* out)
{
    const PictureSize size = cells.size();
    // Below the last row, a last tile's lines are clear.
    std::memset(out, 0, layout_bytes(size, Layout::TILES));
    for (unsigned y = 0; y < size.height; ++y) {
        for (std::size_t column = 0; column < size.row_bytes(); ++column)
            out[tile_line(size, y) + column * TILE_SIDE] = cells.row(y)[column];
    }
}

void unpack_tiles(Cells& cells, const unsigned char* bytes)
{
    const PictureSize size = cells.size();
    for (unsigned y = 0; y < size.height; ++y) {
        for (std::size_t column = 0; column < size.row_bytes(); ++column)
            cells.row(y)[column] = bytes[tile_line(size, y) + column * TILE_SIDE];
    }
}

} // namespace

void Cells::pack(Layout layout, unsigned char* out) const
{
    const std::size_t bytes = size_.row_bytes() * size_.height;
    switch (layout) {
    case Layout::ROWS:
        std::memcpy(out, bytes_.get(), bytes);
        return;
    case Layout::ROWS_LSB:
        reverse_bits(bytes_.get(), bytes, out);
        return;
    case Layout::PAGES:
        pack_pages(*this, out);
        return;
    case Layout::TILES:
        pack_tiles(*this, out);
        return;
    }
}

void Cells::unpack(Layout layout, const unsigned char* bytes)
{
    const std::size_t count = size_.row_bytes() * size_.height;
    std::memset(bytes_.get(), 0, count);
    switch (layout) {
    case Layout::ROWS:
        std::memcpy(bytes_.get(), bytes, count);
        break;
    case Layout::ROWS_LSB:
        reverse_bits(bytes, count, bytes_.get());
        break;
    case Layout::PAGES:
        unpack_pages(*this, bytes);
        break;
    case Layout::TILES:
        unpack_tiles(*this, bytes);
        break;
    }
    // What stands past the last cell of a row is the layout's padding.
    for (unsigned y = 0; y < size_.height; ++y)
        row(y)[size_.row_bytes() - 1] &= last_byte_cells(size_);
}
