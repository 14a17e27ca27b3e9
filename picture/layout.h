#ifndef BITMAP2DB_PICTURE_LAYOUT_H
#define BITMAP2DB_PICTURE_LAYOUT_H

#include "picture/picture.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

// The pictures the companions take: any size up to this, each way, and
// bytes in the order a screen or a character set wants them. bitmap2db
// itself knows one size and one layout, ROWS of the default size.
constexpr unsigned MAX_PICTURE_SIDE = 4096;

struct PictureSize {
    unsigned width = CELLS_PER_ROW;
    unsigned height = ROWS;

    // A row's bytes, packed row by row: one whose width is no whole number
    // of bytes ends in clear bits, as PBM and XBM pad it.
    [[nodiscard]] constexpr std::size_t row_bytes() const { return (static_cast<std::size_t>(width) + 7) / 8; }
    friend constexpr bool operator==(PictureSize a, PictureSize b) { return a.width == b.width && a.height == b.height; }
    friend constexpr bool operator!=(PictureSize a, PictureSize b) { return !(a == b); }
};

constexpr PictureSize DEFAULT_PICTURE_SIZE{};

// "WxH", as --size gives it: two whole numbers from 1 to MAX_PICTURE_SIDE,
// in decimal, with an 'x' between them and nothing else.
std::optional<PictureSize> parse_picture_size(std::string_view text);

enum class Layout {
    // Row after row from the top, each row's bytes left to right, the
    // leftmost cell of a byte in its top bit: bitmap2db's own.
    ROWS,
    // The same, the leftmost cell in bit 0, as XBM has it.
    ROWS_LSB,
    // Pages of 8 rows from the top; in a page a byte a column, left to
    // right, the page's top cell in bit 0: the display memory of the
    // SSD1306 and its kin. A last page of fewer rows ends in clear bits.
    PAGES,
    // Tiles of 8 x 8 cells, left to right, then down; a tile a row a byte,
    // its leftmost cell in the top bit, as 8-bit character sets are. A
    // picture whose sides are no multiples of 8 is padded with clear cells.
    TILES,
};

struct LayoutName {
    std::string_view name;
    Layout layout;
};
// The names --layout takes, the default first.
constexpr LayoutName LAYOUT_NAMES[] = {
    {"rows", Layout::ROWS}, {"rows-lsb", Layout::ROWS_LSB}, {"pages", Layout::PAGES}, {"tiles", Layout::TILES}};

std::optional<Layout> layout_named(std::string_view name);
std::string_view name_of(Layout layout);

// The bytes a picture of that size takes in the layout.
std::size_t layout_bytes(PictureSize size, Layout layout);
// The bytes of one unit of the layout, which a listing keeps together: a
// row, a page or a tile.
std::size_t unit_bytes(PictureSize size, Layout layout);

// Where the cell at x,y of a picture of that size lies in the layout: its
// byte, counted from the first, and its bit.
struct BitPlace {
    std::size_t byte;
    unsigned char mask;
};
BitPlace place_of(PictureSize size, Layout layout, unsigned x, unsigned y);

// A picture of any size, whole, as ROWS packs it, which every layout is
// made from and read back into. Memory is the C library's, so that a
// picture that does not fit is told, not a crash.
class Cells {
public:
    // A clear picture of that size; false, and nothing held, when there is
    // no memory for it. Until then there are no cells to read or set.
    bool allocate(PictureSize size);

    [[nodiscard]] PictureSize size() const { return size_; }
    [[nodiscard]] bool at(unsigned x, unsigned y) const
    {
        return (bytes_.get()[row_offset(y) + x / 8] & (0x80U >> (x % 8))) != 0;
    }
    void set(unsigned x, unsigned y) { bytes_.get()[row_offset(y) + x / 8] |= static_cast<unsigned char>(0x80U >> (x % 8)); }
    // Row y's row_bytes() bytes, its padding bits clear.
    [[nodiscard]] unsigned char* row(unsigned y) { return bytes_.get() + row_offset(y); }
    [[nodiscard]] const unsigned char* row(unsigned y) const { return bytes_.get() + row_offset(y); }

    // The picture in the layout: layout_bytes() bytes into out.
    void pack(Layout layout, unsigned char* out) const;
    // The picture that bytes, packed in the layout, hold; what lies in a
    // layout's padding is not read.
    void unpack(Layout layout, const unsigned char* bytes);

private:
    struct Free {
        void operator()(unsigned char* memory) const { std::free(memory); }
    };
    [[nodiscard]] std::size_t row_offset(unsigned y) const { return static_cast<std::size_t>(y) * size_.row_bytes(); }

    // Nothing until allocated; a size of none would be a picture of no
    // cells, which no companion has.
    PictureSize size_;
    std::unique_ptr<unsigned char, Free> bytes_;
};

#endif
