/*
 * Checks how picture sizes and layout names are read, how many bytes a layout takes, and which bit
 * of which byte holds a cell. Places worked out by hand for one small picture pin down place_of.
 * At other sizes placed then builds a layout from place_of alone, and what Cells::pack writes must
 * equal it byte for byte. Cells::unpack is checked last, by packing again what it read. So a
 * change to the bit order shows first in the hand-made table, and the later tests lean on that
 * table being right.
 */
#include "picture/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

namespace {

TEST(PictureSize, IsReadAsTwoSidesOfOneToTheLargest)
{
    struct Case {
        std::string_view text;
        std::optional<PictureSize> size;
    };
    // 4294967336 is 2^32 + 40, so a width gathered in 32 bits without an overflow check would wrap
    // to 40 and pass as 40x32.
    const Case cases[] = {
        {"40x32", PictureSize{40, 32}},   {"1x1", PictureSize{1, 1}},   {"4096x4096", PictureSize{4096, 4096}},
        {"84x48", PictureSize{84, 48}},   {"0x5", std::nullopt},        {"5x0", std::nullopt},
        {"4097x1", std::nullopt},         {"1x4097", std::nullopt},     {"40X32", std::nullopt},
        {"40x", std::nullopt},            {"x32", std::nullopt},        {"40x32x1", std::nullopt},
        {" 40x32", std::nullopt},         {"40x32 ", std::nullopt},     {"+40x32", std::nullopt},
        {"40x-1", std::nullopt},          {"", std::nullopt},           {"4294967336x32", std::nullopt},
    };
    for (const Case& each : cases)
        EXPECT_EQ(parse_picture_size(each.text), each.size) << each.text;
}

TEST(Layout, IsNamedAsTheCommandLineNamesIt)
{
    for (const LayoutName& each : LAYOUT_NAMES) {
        EXPECT_EQ(layout_named(each.name), each.layout);
        EXPECT_EQ(name_of(each.layout), each.name);
    }
    EXPECT_EQ(layout_named("ROWS"), std::nullopt);
    EXPECT_EQ(layout_named("page"), std::nullopt);
}

// Worked out by hand: bytes of a row rounded up, pages of 8 rows, tiles of
// 8 x 8 cells.
TEST(Layout, BytesOfEachSize)
{
    struct Case {
        PictureSize size;
        std::size_t rows;
        std::size_t pages;
        std::size_t tiles;
        std::size_t row_unit;
    };
    // For 12 x 10: a row takes 2 bytes, so rows need 2 * 10 = 20; two pages of 12 columns need 24;
    // 2 x 2 tiles of 8 bytes need 32.
    const Case cases[] = {
        {{1, 1}, 1, 1, 8, 1},           {{7, 9}, 9, 14, 16, 1},         {{8, 8}, 8, 8, 8, 1},
        {{40, 32}, 160, 160, 160, 5},   {{84, 48}, 528, 504, 528, 11},  {{128, 64}, 1024, 1024, 1024, 16},
        {{12, 10}, 20, 24, 32, 2},      {{4096, 8}, 4096, 4096, 4096, 512}, {{8, 4096}, 4096, 4096, 4096, 1},
    };
    for (const Case& each : cases) {
        const std::size_t found[] = {layout_bytes(each.size, Layout::ROWS),  layout_bytes(each.size, Layout::ROWS_LSB),
                                     layout_bytes(each.size, Layout::PAGES), layout_bytes(each.size, Layout::TILES),
                                     unit_bytes(each.size, Layout::ROWS),    unit_bytes(each.size, Layout::PAGES),
                                     unit_bytes(each.size, Layout::TILES)};
        // In the order of found, seven values in both, since std::equal is given no end for this
        // array. A page has one byte a column, so its unit is the width; a tile's is 8 at any
        // size.
        const std::size_t expected[] = {each.rows, each.rows, each.pages, each.tiles, each.row_unit, each.size.width, 8};
        EXPECT_TRUE(std::equal(std::begin(found), std::end(found), std::begin(expected)))
            << each.size.width << 'x' << each.size.height;
    }
}

// A picture of 12 x 10, neither side a multiple of 8, one cell at a time:
// where each layout puts it, worked out by hand.
struct Place {
    unsigned x;
    unsigned y;
    // A BitPlace is the byte's index in the whole layout, then the mask of the one bit in it.
    BitPlace rows;
    BitPlace rows_lsb;
    BitPlace pages;
    BitPlace tiles;
};
constexpr PictureSize ODD_SIZE{12, 10};
// For (11, 9), rows: byte 9 * 2 + 11 / 8 = 19, mask 0x80 >> 3 = 0x10, or 1 << 3 = 0x08 with the
// low bit first. Pages: byte 12 + 11 = 23, bit 9 % 8 = 1. Tiles: tile 1 * 2 + 1 = 3, so byte 3 * 8
// + 1 = 25.
constexpr Place ODD_PLACES[] = {
    {0, 0, {0, 0x80}, {0, 0x01}, {0, 0x01}, {0, 0x80}},
    {11, 0, {1, 0x10}, {1, 0x08}, {11, 0x01}, {8, 0x10}},
    {3, 9, {18, 0x10}, {18, 0x08}, {15, 0x02}, {17, 0x10}},
    {9, 7, {15, 0x40}, {15, 0x02}, {9, 0x80}, {15, 0x40}},
    {8, 8, {17, 0x80}, {17, 0x01}, {20, 0x01}, {24, 0x80}},
    {7, 1, {2, 0x01}, {2, 0x80}, {7, 0x02}, {1, 0x01}},
    {11, 9, {19, 0x10}, {19, 0x08}, {23, 0x02}, {25, 0x10}},
};

std::vector<unsigned char> packed(const Cells& cells, Layout layout)
{
    // Filled with a pattern, not zeros, so that a byte pack leaves unwritten shows up in the
    // comparison.
    std::vector<unsigned char> bytes(layout_bytes(cells.size(), layout), 0xA5);
    cells.pack(layout, bytes.data());
    return bytes;
}

// The one cell set, in the layout: where place_of says it is, and the one
// bit of the whole layout there.
void expect_alone_at(const Place& place, Layout layout, BitPlace bit)
{
    Cells cells;
    ASSERT_TRUE(cells.allocate(ODD_SIZE));
    cells.set(place.x, place.y);
    const BitPlace found = place_of(ODD_SIZE, layout, place.x, place.y);
    EXPECT_TRUE(found.byte == bit.byte && found.mask == bit.mask) << found.byte << ' ' << unsigned{found.mask};
    // The whole layout is compared, so a second bit set elsewhere fails as surely as a misplaced
    // one.
    std::vector<unsigned char> alone(layout_bytes(ODD_SIZE, layout), 0);
    alone[bit.byte] = bit.mask;
    EXPECT_EQ(packed(cells, layout), alone);
}

TEST(Layout, EachCellWhereTheLayoutPutsIt)
{
    for (const Place& place : ODD_PLACES) {
        const std::pair<Layout, BitPlace> expected[] = {{Layout::ROWS, place.rows},
                                                        {Layout::ROWS_LSB, place.rows_lsb},
                                                        {Layout::PAGES, place.pages},
                                                        {Layout::TILES, place.tiles}};
        for (const auto& [layout, bit] : expected) {
            SCOPED_TRACE(testing::Message() << name_of(layout) << ' ' << place.x << ',' << place.y);
            expect_alone_at(place, layout, bit);
        }
    }
}

// The picture that bytes, in the layout, hold.
Cells unpacked(PictureSize size, Layout layout, const std::vector<unsigned char>& bytes)
{
    Cells cells;
    // If the allocation fails, the cells go back unfilled, and the comparison made by the caller
    // has to catch it.
    if (cells.allocate(size))
        cells.unpack(layout, bytes.data());
    return cells;
}

Cells unpacked(PictureSize size, Layout layout, unsigned char every_byte)
{
    return unpacked(size, layout, std::vector<unsigned char>(layout_bytes(size, layout), every_byte));
}

// A picture of that size, each cell set where chosen says.
template <typename Choice>
Cells picture_of(PictureSize size, Choice chosen)
{
    Cells cells;
    if (!cells.allocate(size))
        return cells;
    for (unsigned y = 0; y < size.height; ++y) {
        for (unsigned x = 0; x < size.width; ++x) {
            if (chosen(x, y))
                cells.set(x, y);
        }
    }
    return cells;
}

// Every cell set: the padding of each layout stays clear, and bytes that
// set it read back as no cell. (The layout, a byte of it, its value.)
TEST(Layout, PaddingIsClearAndNeverRead)
{
    struct Byte {
        Layout layout;
        std::size_t index;
        unsigned value;
    };
    // At 12 wide a row's second byte holds four cells: the high half in rows, the low half in
    // rows-lsb. The second page holds rows 8 and 9, hence 0x03. Tile 2 starts at byte 16, so its
    // byte 17 is row 9 and its byte 18 is padding.
    const Byte bytes[] = {{Layout::ROWS, 0, 0xFF},  {Layout::ROWS, 1, 0xF0},  {Layout::ROWS_LSB, 1, 0x0F},
                          {Layout::PAGES, 0, 0xFF}, {Layout::PAGES, 12, 0x03}, {Layout::TILES, 8, 0xF0},
                          {Layout::TILES, 17, 0xFF}, {Layout::TILES, 18, 0x00}, {Layout::TILES, 25, 0xF0},
                          {Layout::TILES, 26, 0x00}};
    const Cells full = picture_of(ODD_SIZE, [](unsigned, unsigned) { return true; });
    // picture_of gives back an unfilled picture when it cannot allocate; stop here rather than
    // compare that.
    ASSERT_EQ(full.size(), ODD_SIZE);
    for (const Byte& byte : bytes)
        EXPECT_EQ(packed(full, byte.layout).at(byte.index), byte.value) << name_of(byte.layout) << ' ' << byte.index;
    for (const LayoutName& each : LAYOUT_NAMES)
        EXPECT_EQ(packed(unpacked(ODD_SIZE, each.layout, 0xFF), each.layout), packed(full, each.layout)) << each.name;
}

// The layout made cell by cell at the places place_of gives.
std::vector<unsigned char> placed(const Cells& cells, Layout layout)
{
    const PictureSize size = cells.size();
    std::vector<unsigned char> bytes(layout_bytes(size, layout), 0);
    for (unsigned y = 0; y < size.height; ++y) {
        for (unsigned x = 0; x < size.width; ++x) {
            const BitPlace place = place_of(size, layout, x, y);
            // Cells share bytes, so bits are added with OR; at() throws if place_of points past
            // the layout's end.
            if (cells.at(x, y))
                bytes.at(place.byte) = static_cast<unsigned char>(bytes.at(place.byte) | place.mask);
        }
    }
    return bytes;
}

// At the sizes users have, a random picture: each layout is the cells at
// the places place_of gives, and reads back as the same picture.
TEST(Layout, EveryLayoutAtEverySizeIsItsPlacesAndReadsBack)
{
    const PictureSize sizes[] = {{1, 1}, {7, 9}, {8, 8}, {40, 32}, {84, 48}, {128, 64}, {4096, 8}, {8, 4096}, {13, 17}};
    // A fixed seed, and a generator whose sequence the standard lays down, so a failure comes back
    // on the next run.
    std::mt19937 random(33);
    for (const PictureSize size : sizes) {
        const Cells cells = picture_of(size, [&random](unsigned, unsigned) { return random() % 2 == 0; });
        ASSERT_EQ(cells.size(), size);
        for (const LayoutName& each : LAYOUT_NAMES) {
            SCOPED_TRACE(testing::Message() << each.name << ' ' << size.width << 'x' << size.height);
            const std::vector<unsigned char> bytes = packed(cells, each.layout);
            // An assertion, since the same bytes are unpacked next. The pictures are then compared
            // through their packing in rows, which this line checks too.
            ASSERT_EQ(bytes, placed(cells, each.layout));
            EXPECT_EQ(packed(unpacked(size, each.layout, bytes), Layout::ROWS), packed(cells, Layout::ROWS));
        }
    }
}

} // namespace
