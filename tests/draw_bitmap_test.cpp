/*
 * Writes a bitmap of 40 by 32 cells as text, raw PBM and SVG and compares the output with strings
 * worked out by hand, then checks which names select a format. Three of the tests share one bitmap
 * with cells set in its first and last rows only; a blank one covers the SVG without a path.
 */
#include "drawer/draw_bitmap.h"

#include "core_runs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The corners and the bit order of a byte tell a mirrored, shifted or
// transposed drawing apart.
Bitmap corners()
{
    Bitmap bitmap{};
    bitmap[0] = 0x80;
    // 0xa0 is 1010 0000, which in byte 1 sets cells 8 and 10: the clear cell 9 between them must
    // split the run in two.
    bitmap[1] = 0xa0;
    bitmap[BYTES_PER_ROW - 1] = 0x01;
    bitmap[BITMAP_BYTES - BYTES_PER_ROW] = 0xff;
    bitmap[BITMAP_BYTES - 1] = 0x03;
    return bitmap;
}

TEST(DrawBitmap, TextIsThePictureBitmap2dbReads)
{
    std::string first(CELLS_PER_ROW, '.');
    for (const std::size_t column : {0U, 8U, 10U, 39U})
        first[column] = 'o';
    std::string expected = first + '\n';
    for (int row = 1; row < ROWS - 1; ++row)
        expected += std::string(CELLS_PER_ROW, '.') + '\n';
    expected += "oooooooo..............................oo\n";
    EXPECT_EQ(drawing_of(corners(), Format::TEXT), expected);
}

TEST(DrawBitmap, PbmIsARawHeaderAndTheBytesAsTheyStand)
{
    const Bitmap bitmap = corners();
    EXPECT_EQ(drawing_of(bitmap, Format::PBM), "P4\n40 32\n" + std::string(bitmap.begin(), bitmap.end()));
}

TEST(DrawBitmap, SvgDrawsEachRunOfSetCellsAsOneRectangle)
{
    const std::string svg = drawing_of(corners(), Format::SVG);
    EXPECT_NE(svg.find("viewBox=\"0 0 40 32\""), std::string::npos);
    EXPECT_NE(svg.find("M0 0h1v1h-1zM8 0h1v1h-1zM10 0h1v1h-1zM39 0h1v1h-1z\nM0 31h8v1h-8zM38 31h2v1h-2z\n"),
              std::string::npos)
        << svg;
    // Equal positions from both ends mean there is no second path: the runs of all rows share one
    // element.
    EXPECT_EQ(svg.find("<path"), svg.rfind("<path"));
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(DrawBitmap, AnEmptySvgHasNoPath)
{
    const std::string svg = drawing_of(Bitmap{}, Format::SVG);
    EXPECT_EQ(svg.find("<path"), std::string::npos);
    EXPECT_NE(svg.find("<rect width=\"40\" height=\"32\" fill=\"#fff\"/>"), std::string::npos);
}

TEST(DrawBitmap, FormatsAreNamedInLowercaseOnly)
{
    EXPECT_EQ(format_named("text"), Format::TEXT);
    EXPECT_EQ(format_named("pbm"), Format::PBM);
    EXPECT_EQ(format_named("svg"), Format::SVG);
    EXPECT_EQ(format_named("png"), Format::PNG);
    // A prefix, a trailing space or another case is no match.
    for (const char* name : {"", "SVG", "PNG", "gif", "tex", "svg "})
        EXPECT_FALSE(format_named(name)) << name;
}

} // namespace
