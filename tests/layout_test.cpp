#include "picture/layout.h"

#include <gtest/gtest.h>

#include <cstddef>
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
    const Case cases[] = {
        {"40x32", PictureSize{40, 32}},   {"1x1", PictureSize{1, 1}},   {"4096x4096", PictureSize{4096, 4096}},
        {"84x48", PictureSize{84, 48}},   {"0x5", std::nullopt},        {"5x0", std::nullopt},
        {"4097x1", std::nullopt},         {"1x4097", std::nullopt},     {"40X32", std::nullopt},
        {"40x", std::nullopt},            {"x32", std::nullopt},        {"40x32x1", std::nullopt},
        {" 40x32", std::nullopt},         {"40x32 ", std::nullopt},     {"+40x32", std::nullopt},
        {"40x-1", std::nullopt},          {"", std::nullopt},           {"4294967336x32", std::nullopt},
    };
    for (const Case& each : cases) {
        const std::optional<PictureSize> read = parse_picture_size(each.text);
        EXPECT_EQ(read.has_value(), each.size.has_value()) << each.text;
        if (read && each.size) {
            EXPECT_EQ(*read, *each.size) << each.text;
        }
    }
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
    const Case cases[] = {
        {{1, 1}, 1, 1, 8, 1},           {{7, 9}, 9, 14, 16, 1},         {{8, 8}, 8, 8, 8, 1},
        {{40, 32}, 160, 160, 160, 5},   {{84, 48}, 528, 504, 528, 11},  {{128, 64}, 1024, 1024, 1024, 16},
        {{12, 10}, 20, 24, 32, 2},      {{4096, 8}, 4096, 4096, 4096, 512}, {{8, 4096}, 4096, 4096, 4096, 1},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(layout_bytes(each.size, Layout::ROWS), each.rows);
        EXPECT_EQ(layout_bytes(each.size, Layout::ROWS_LSB), each.rows);
        EXPECT_EQ(layout_bytes(each.size, Layout::PAGES), each.pages);
        EXPECT_EQ(layout_bytes(each.size, Layout::TILES), each.tiles);
        EXPECT_EQ(unit_bytes(each.size, Layout::ROWS), each.row_unit);
        EXPECT_EQ(unit_bytes(each.size, Layout::PAGES), each.size.width);
        EXPECT_EQ(unit_bytes(each.size, Layout::TILES), 8U);
    }
}

// A picture of 12 x 10, neither side a multiple of 8, one cell at a time:
// where each layout puts it, worked out by hand.
struct Place {
    unsigned x;
    unsigned y;
    BitPlace rows;
    BitPlace rows_lsb;
    BitPlace pages;
    BitPlace tiles;
};
constexpr PictureSize ODD_SIZE{12, 10};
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
    std::vector<unsigned char> bytes(layout_bytes(cells.size(), layout), 0xA5);
    cells.pack(layout, bytes.data());
    return bytes;
}

TEST(Layout, EachCellWhereTheLayoutPutsIt)
{
    for (const Place& place : ODD_PLACES) {
        const std::pair<Layout, BitPlace> expected[] = {{Layout::ROWS, place.rows},
                                                        {Layout::ROWS_LSB, place.rows_lsb},
                                                        {Layout::PAGES, place.pages},
                                                        {Layout::TILES, place.tiles}};
        Cells cells;
        ASSERT_TRUE(cells.allocate(ODD_SIZE));
        cells.set(place.x, place.y);
        for (const auto& [layout, bit] : expected) {
            const BitPlace found = place_of(ODD_SIZE, layout, place.x, place.y);
            EXPECT_EQ(found.byte, bit.byte) << name_of(layout) << ' ' << place.x << ',' << place.y;
            EXPECT_EQ(found.mask, bit.mask) << name_of(layout) << ' ' << place.x << ',' << place.y;
            // The one cell is the one bit of the whole layout.
            std::vector<unsigned char> alone(layout_bytes(ODD_SIZE, layout), 0);
            alone[bit.byte] = bit.mask;
            EXPECT_EQ(packed(cells, layout), alone) << name_of(layout) << ' ' << place.x << ',' << place.y;
        }
    }
}

// Every cell set: the padding of each layout stays clear, and bytes that
// set it read back as no cell.
TEST(Layout, PaddingIsClearAndNeverRead)
{
    Cells full;
    ASSERT_TRUE(full.allocate(ODD_SIZE));
    for (unsigned y = 0; y < ODD_SIZE.height; ++y) {
        for (unsigned x = 0; x < ODD_SIZE.width; ++x)
            full.set(x, y);
    }
    const std::vector<unsigned char> rows = packed(full, Layout::ROWS);
    EXPECT_EQ(rows[0], 0xFF);
    EXPECT_EQ(rows[1], 0xF0);
    EXPECT_EQ(packed(full, Layout::ROWS_LSB)[1], 0x0F);
    const std::vector<unsigned char> pages = packed(full, Layout::PAGES);
    EXPECT_EQ(pages[0], 0xFF);
    EXPECT_EQ(pages[12], 0x03);
    const std::vector<unsigned char> tiles = packed(full, Layout::TILES);
    EXPECT_EQ(tiles[8], 0xF0);
    EXPECT_EQ(tiles[17], 0xFF);
    EXPECT_EQ(tiles[18], 0x00);
    EXPECT_EQ(tiles[25], 0xF0);
    EXPECT_EQ(tiles[26], 0x00);
    for (const LayoutName& each : LAYOUT_NAMES) {
        const std::vector<unsigned char> all_set(layout_bytes(ODD_SIZE, each.layout), 0xFF);
        Cells read;
        ASSERT_TRUE(read.allocate(ODD_SIZE));
        read.unpack(each.layout, all_set.data());
        EXPECT_EQ(packed(read, each.layout), packed(full, each.layout)) << each.name;
    }
}

// At the sizes users have, a random picture: each layout is the cells at
// the places place_of gives, and reads back as the same picture.
TEST(Layout, EveryLayoutAtEverySizeIsItsPlacesAndReadsBack)
{
    const PictureSize sizes[] = {{1, 1}, {7, 9}, {8, 8}, {40, 32}, {84, 48}, {128, 64}, {4096, 8}, {8, 4096}, {13, 17}};
    std::mt19937 random(33);
    for (const PictureSize size : sizes) {
        Cells cells;
        ASSERT_TRUE(cells.allocate(size));
        for (unsigned y = 0; y < size.height; ++y) {
            for (unsigned x = 0; x < size.width; ++x) {
                if (random() % 2 == 0)
                    cells.set(x, y);
            }
        }
        for (const LayoutName& each : LAYOUT_NAMES) {
            std::vector<unsigned char> expected(layout_bytes(size, each.layout), 0);
            for (unsigned y = 0; y < size.height; ++y) {
                for (unsigned x = 0; x < size.width; ++x) {
                    const BitPlace place = place_of(size, each.layout, x, y);
                    ASSERT_LT(place.byte, expected.size());
                    if (cells.at(x, y))
                        expected[place.byte] = static_cast<unsigned char>(expected[place.byte] | place.mask);
                }
            }
            const std::vector<unsigned char> bytes = packed(cells, each.layout);
            ASSERT_EQ(bytes, expected) << each.name << ' ' << size.width << 'x' << size.height;
            Cells back;
            ASSERT_TRUE(back.allocate(size));
            back.unpack(each.layout, bytes.data());
            EXPECT_EQ(packed(back, Layout::ROWS), packed(cells, Layout::ROWS))
                << each.name << ' ' << size.width << 'x' << size.height;
        }
    }
}

} // namespace
