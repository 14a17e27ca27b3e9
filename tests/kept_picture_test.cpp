#include "core_runs.h"
#include "drawn_picture.h"
#include "scripted_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string rows(const std::string& row, int count, const std::string& ending = "\n")
{
    std::string text;
    for (int index = 0; index < count; ++index)
        text += row + ending;
    return text;
}

const std::string PATTERN = "o.o..oo.oooo....o.......oo..o...ooo.o..o";

// The newlines get their CR too: "o\n" becomes "\ro\r\n".
std::string with_a_cr_before_each_byte(const std::string& text)
{
    std::string spread;
    for (const char c : text)
        spread += std::string("\r") + c;
    return spread;
}

struct KeptCase {
    const char* name;
    std::string input;
};

// The input whole, a byte a read, and in reads of random sizes.
std::vector<Blocks> splits_of(const std::string& input)
{
    Blocks bytes;
    for (const char c : input)
        bytes.emplace_back(std::string(1, c));
    // The seed is fixed and the generator made anew at each call, so how an input is split does
    // not depend on the cases before it.
    Random random(7);
    return {{input}, bytes, random.split(input)};
}

// The check says what it says without the kept picture between, and the
// listing is bitmap2db's of the same input.
void expect_as_bitmap2db(const Blocks& blocks)
{
    const CheckedAndConverted made = check_and_convert(blocks, "p.txt");
    const Checked alone = check(blocks, "p.txt");
    EXPECT_EQ(made.result, alone.result);
    EXPECT_EQ(made.messages, alone.text);
    EXPECT_EQ(made.listing, listing_of(blocks));
}

} // namespace

TEST(KeptCells, GiveBitmap2dbsListingOfWhatTheCheckRead)
{
    const std::vector<KeptCase> cases = {
        {"a clean picture", rows(PATTERN, 32)},
        {"CR LF line endings", rows(PATTERN, 32, "\r\n")},
        {"more CR bytes before the picture than it has characters", std::string(70000, '\r') + rows(PATTERN, 32)},
        {"a CR before every byte", with_a_cr_before_each_byte(rows(PATTERN, 32))},
        {"a SUB ending it early", rows(PATTERN, 5) + "\x1a" + rows(std::string(40, 'o'), 27)},
        {"lines past the picture", rows(PATTERN, 32) + rows("oooo", 40)},
        {"a short line that shifts every row after it", rows(PATTERN, 3) + "o.o\n" + rows(PATTERN, 28)},
        {"too few lines", rows(PATTERN, 7)},
        {"no input at all", ""},
        {"no newline after the last row", rows(PATTERN, 32).substr(0, 32 * 41 - 1)},
    };
    for (const KeptCase& kept : cases) {
        SCOPED_TRACE(kept.name);
        for (const Blocks& blocks : splits_of(kept.input))
            expect_as_bitmap2db(blocks);
    }
}

TEST(KeptCells, PassAFailedReadOnAsItCame)
{
    for (const Blocks& blocks : {Blocks{ScriptedSource::FAILURE}, Blocks{rows(PATTERN, 3), ScriptedSource::FAILURE}}) {
        const CheckedAndConverted made = check_and_convert(blocks, "p.txt");
        EXPECT_EQ(made.result, CheckResult::READ_FAILED);
        EXPECT_EQ(made.messages, check(blocks, "p.txt").text);
    }
}

namespace {

// A picture of that size drawn at random, now and then with a mistake, a CR
// or a SUB, or cut short.
std::string drawn_at(PictureSize size, Random& random)
{
    std::string text;
    for (unsigned y = 0; y < size.height; ++y) {
        for (unsigned x = 0; x < size.width; ++x)
            text += random.number(3) == 0 ? 'o' : '.';
        const std::size_t roll = random.number(static_cast<std::size_t>(size.height) * 4);
        if (roll == 0)
            text.pop_back();
        else if (roll == 1)
            text += 'o';
        else if (roll == 2)
            text += '\r';
        text += random.number(2) == 0 ? "\n" : "\r\n";
    }
    if (random.number(6) == 0)
        text.insert(random.number(text.size() + 1), 1, '\x1a');
    if (random.number(6) == 0)
        text.resize(random.number(text.size() + 1));
    return text;
}

// Whatever the reads bring, the check of the text says what it says in one
// read, and without a warning the cells it keeps are the picture as drawn.
// Returns whether it warned.
bool kept_as_drawn(const std::string& text, PictureSize size, Random& random)
{
    const CheckedAndConverted made = check_and_convert(random.split(text), "p.txt", size, Layout::ROWS,
                                                       *listing_format_named("bin"));
    EXPECT_EQ(made.messages, check({text}, "p.txt", false, size).text);
    if (made.result != CheckResult::CLEAN)
        return true;
    EXPECT_EQ(made.listing, rows_as_drawn(text, size));
    return false;
}

} // namespace

TEST(KeptCells, AtEverySizeAreThePictureAsDrawnWhereTheCheckFindsNoMistake)
{
    const PictureSize sizes[] = {{1, 1}, {7, 9}, {8, 8}, {9, 1}, {1, 17}, {84, 48}, {128, 64}, {300, 3}};
    Random random(34);
    int clean = 0;
    int warned = 0;
    for (const PictureSize size : sizes) {
        for (int trial = 0; trial < 60; ++trial) {
            const std::string text = drawn_at(size, random);
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", trial " << trial << ":\n" << text);
            ++(kept_as_drawn(text, size, random) ? warned : clean);
        }
    }
    // Enough of both kinds for the property to say something.
    EXPECT_GT(clean, 100);
    EXPECT_GT(warned, 100);
}
