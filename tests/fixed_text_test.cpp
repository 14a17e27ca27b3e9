/*
 * Streams text, characters, integers and hex numbers into a FixedText and compares what it holds.
 * A capacity of 8 shows where the text is cut; one of 32 leaves room for the widest numbers.
 */
#include "textio/fixed_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::size_t SMALL = 8;

// Both ways of reading must agree, so the NUL that ends c_str has its place beyond the eight
// characters.
void expect_text(const FixedText<SMALL>& text, const std::string& expected)
{
    EXPECT_EQ(std::string(text.view()), expected);
    EXPECT_EQ(std::string(text.c_str()), expected);
}

TEST(FixedText, KeepsWhatFitsAndCutsTheRest)
{
    expect_text(FixedText<SMALL>() << "abcdefgh", "abcdefgh");
    expect_text(FixedText<SMALL>() << "abcd" << "efgh", "abcdefgh");
    expect_text(FixedText<SMALL>() << "abcde" << "fghij" << 'k' << 7, "abcdefgh");
    // A number is cut like any text: two places are left for 12345, which leaves "12".
    expect_text(FixedText<SMALL>() << "abcdef" << 12345, "abcdef12");
    expect_text(FixedText<SMALL>() << "abcdefg" << Hex{0xAB, 4}, "abcdefg0");
}

TEST(FixedText, WritesIntegersInDecimalAndCharactersAsThemselves)
{
    expect_text(FixedText<SMALL>() << 'x' << -42 << ' ' << 0U, "x-42 0");
    FixedText<32> wide;
    // An int8_t is a character type in C++, but must come out as a number.
    wide << std::numeric_limits<std::uint64_t>::max() << std::numeric_limits<std::int8_t>::min();
    EXPECT_EQ(wide.view(), "18446744073709551615-128");
}

struct HexCase {
    Hex hex;
    const char* expected;
};

TEST(FixedText, WritesHexInUpperCasePaddedToTheWidth)
{
    // The width is a minimum: 0x1F600 keeps its five digits at width 4, and 0 has one even at
    // width 0.
    const HexCase cases[] = {
        {{0xAB, 2}, "AB"},
        {{0x5, 2}, "05"},
        {{0, 1}, "0"},
        {{0, 0}, "0"},
        {{0xFEFF, 4}, "FEFF"},
        {{0x9F, 4}, "009F"},
        {{0x1F600, 4}, "1F600"},
        {{0xFFFFFFFFFFFFFFFF, 2}, "FFFFFFFFFFFFFFFF"},
    };
    for (const HexCase& c : cases) {
        FixedText<32> text;
        text << c.hex;
        EXPECT_EQ(text.view(), c.expected) << "width " << c.hex.width;
    }
}

} // namespace
