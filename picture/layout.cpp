#include "picture/layout.h"

#include <charconv>
#include <cstring>

namespace {

constexpr unsigned TILE_SIDE = 8;
constexpr unsigned PAGE_ROWS = 8;

std::size_t pages(PictureSize size)
{
    return (std::size_t{size.height} + PAGE_ROWS - 1) / PAGE_ROWS;
}

std::size_t tile_rows(PictureSize size)
{
    return (std::size_t{size.height} + TILE_SIDE - 1) / TILE_SIDE;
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
    const std::optional<unsigned> width = side_of(text.substr(0, x));
    const std::optional<unsigned> height = side_of(text.substr(x + 1));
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
        return {std::size_t{y} * size.row_bytes() + x / 8, high_first};
    case Layout::ROWS_LSB:
        return {std::size_t{y} * size.row_bytes() + x / 8, static_cast<unsigned char>(1U << (x % 8))};
    case Layout::PAGES:
        return {std::size_t{y / PAGE_ROWS} * size.width + x, static_cast<unsigned char>(1U << (y % PAGE_ROWS))};
    case Layout::TILES:
        return {(std::size_t{y / TILE_SIDE} * size.row_bytes() + x / TILE_SIDE) * TILE_SIDE + y % TILE_SIDE, high_first};
    }
    return {0, 0};
}

bool Cells::allocate(PictureSize size)
{
    const std::size_t bytes = size.row_bytes() * size.height;
    bytes_.reset(static_cast<unsigned char*>(std::calloc(bytes == 0 ? 1 : bytes, 1)));
    size_ = bytes_ ? size : PictureSize{0, 0};
    return bytes_ != nullptr;
}

// Each layout a byte at a time, not a cell at a time: a picture of the
// largest size is 2 MiB of them.
void Cells::pack(Layout layout, unsigned char* out) const
{
    const std::size_t row_bytes = size_.row_bytes();
    switch (layout) {
    case Layout::ROWS:
        std::memcpy(out, bytes_.get(), row_bytes * size_.height);
        return;
    case Layout::ROWS_LSB:
        for (std::size_t index = 0; index < row_bytes * size_.height; ++index)
            out[index] = reversed(bytes_.get()[index]);
        return;
    case Layout::PAGES:
        std::memset(out, 0, layout_bytes(size_, layout));
        for (unsigned y = 0; y < size_.height; ++y) {
            unsigned char* const page = out + std::size_t{y / PAGE_ROWS} * size_.width;
            const auto bit = static_cast<unsigned char>(1U << (y % PAGE_ROWS));
            for (unsigned x = 0; x < size_.width; ++x) {
                if (at(x, y))
                    page[x] |= bit;
            }
        }
        return;
    case Layout::TILES:
        for (std::size_t tile_row = 0; tile_row < tile_rows(size_); ++tile_row) {
            for (std::size_t column = 0; column < row_bytes; ++column) {
                for (unsigned line = 0; line < TILE_SIDE; ++line) {
                    const std::size_t y = tile_row * TILE_SIDE + line;
                    *out++ = y < size_.height ? row(static_cast<unsigned>(y))[column] : 0;
                }
            }
        }
        return;
    }
}

void Cells::unpack(Layout layout, const unsigned char* bytes)
{
    const std::size_t row_bytes = size_.row_bytes();
    switch (layout) {
    case Layout::ROWS:
        std::memcpy(bytes_.get(), bytes, row_bytes * size_.height);
        break;
    case Layout::ROWS_LSB:
        for (std::size_t index = 0; index < row_bytes * size_.height; ++index)
            bytes_.get()[index] = reversed(bytes[index]);
        break;
    case Layout::PAGES:
        std::memset(bytes_.get(), 0, row_bytes * size_.height);
        for (unsigned y = 0; y < size_.height; ++y) {
            const unsigned char* const page = bytes + std::size_t{y / PAGE_ROWS} * size_.width;
            const auto bit = static_cast<unsigned char>(1U << (y % PAGE_ROWS));
            for (unsigned x = 0; x < size_.width; ++x) {
                if ((page[x] & bit) != 0)
                    set(x, y);
            }
        }
        break;
    case Layout::TILES:
        for (unsigned y = 0; y < size_.height; ++y) {
            for (std::size_t column = 0; column < row_bytes; ++column)
                row(y)[column] = bytes[(std::size_t{y / TILE_SIDE} * row_bytes + column) * TILE_SIDE + y % TILE_SIDE];
        }
        break;
    }
    // What stands past the last cell of a row is the layout's padding.
    if (row_bytes > 0) {
        for (unsigned y = 0; y < size_.height; ++y)
            row(y)[row_bytes - 1] &= last_byte_cells(size_);
    }
}
