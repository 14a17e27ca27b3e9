/*
 * Runs the conversion on in-memory streams and pins down which input bytes may affect the listing
 * and when reads and writes happen. The property tests draw pictures from a seeded random
 * sequence, change how the text is split, its CRs or what follows its end, and compare the two
 * listings. Two further tests use hand-built input to fix the order of reads and writes and the
 * number of reads, and the last checks the form of listings made from random input.
 */
#include "converter/convert_bitmap.h"

#include "core_runs.h"
#include "scripted_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Properties of the whole conversion over many generated pictures: each
// checks that something that must not matter to the listing does not.

namespace {

// The extra character in each row is its line terminator, so 32 rows of 41 give 1312.
constexpr std::size_t PICTURE_CHARACTERS = std::size_t{ROWS} * (CELLS_PER_ROW + 1);
constexpr int TRIALS = 300;

// Pictures, cuts and insertions all draw on the one inherited sequence, so an added or moved call
// changes what later trials of that test see.
class Pictures : public Random {
public:
    using Random::Random;

    // Mostly the characters a picture is drawn with, now and then any byte,
    // in lines of roughly the right length.
    std::string picture(bool with_sub)
    {
        std::string text;
        // From 0 to 1511 bytes, so empty, cut-off and overlong pictures all occur.
        const std::size_t length = number(PICTURE_CHARACTERS + 200);
        while (text.size() < length) {
            const std::size_t roll = number(100);
            if (roll < 45)
                text += 'o';
            else if (roll < 80)
                text += '.';
            else if (roll < 90)
                text += '\n';
            else if (roll < 95)
                text += "\r\n";
            else
                text += static_cast<char>(number(256));
        }
        // The any-byte branch can produce a SUB, which would end the picture early; callers that
        // place their own end pass false.
        if (!with_sub)
            text.erase(std::remove(text.begin(), text.end(), '\x1a'), text.end());
        return text;
    }

    std::string with_crs(std::string text, std::size_t before)
    {
        // The text grows but the limit stays, so an insertion can land just ahead of the SUB but
        // not behind it. With a limit of 0 they all go to the front.
        for (std::size_t count = 1 + number(20); count > 0; --count)
            text.insert(number(before + 1), number(2) == 0 ? "\r" : "\r\r\r");
        return text;
    }

};

// How many bytes of text the conversion takes: 32 rows of 41 characters,
// where a CR is no character, or up to the first SUB.
std::size_t picture_bytes(const std::string& text)
{
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\x1a')
            return at;
        // The CR test comes first so that a CR skips the increment. An LF does count, and the
        // 1312th character is itself included in the result.
        if (text[at] != '\r' && ++characters == PICTURE_CHARACTERS)
            return at + 1;
    }
    return text.size();
}

TEST(ConvertBitmapProperties, TheListingDoesNotDependOnHowTheInputIsSplitIntoReads)
{
    Pictures pictures(1);
    for (int trial = 0; trial < TRIALS; ++trial) {
        const std::string text = pictures.picture(true);
        ASSERT_EQ(convert(pictures.split(text)).listing, listing_of({text})) << "trial " << trial;
    }
}

TEST(ConvertBitmapProperties, CrBytesBeforeTheFirstSubChangeNothing)
{
    Pictures pictures(2);
    for (int trial = 0; trial < TRIALS; ++trial) {
        const std::string text = pictures.picture(true);
        // Without a SUB, find gives npos and the minimum turns it into the text's length, so CRs
        // may go anywhere.
        const std::size_t sub = std::min(text.find('\x1a'), text.size());
        ASSERT_EQ(listing_of({pictures.with_crs(text, sub)}), listing_of({text})) << "trial " << trial;
    }
}

TEST(ConvertBitmapProperties, WhateverFollowsTheFirstSubChangesNothing)
{
    Pictures pictures(3);
    for (int trial = 0; trial < TRIALS; ++trial) {
        const std::string text = pictures.picture(false);
        // The head may be empty or the whole text; having no SUB of its own, it makes the appended
        // one the first.
        const std::string head = text.substr(0, pictures.number(text.size() + 1));
        const std::string tail = pictures.picture(true);
        ASSERT_EQ(listing_of({head + "\x1a" + tail}), listing_of({head + "\x1a"})) << "trial " << trial;
    }
}

TEST(ConvertBitmapProperties, WhateverFollowsThePictureChangesNothing)
{
    Pictures pictures(4);
    for (int trial = 0; trial < TRIALS; ++trial) {
        // The padding alone fills a picture, so even an empty or all-CR random part leaves enough
        // characters for the cut below to fall exactly at the picture's end.
        std::string text = pictures.picture(false) + std::string(PICTURE_CHARACTERS, '.');
        text.resize(picture_bytes(text));
        const std::string tail = pictures.picture(true);
        ASSERT_EQ(listing_of({text + tail}), listing_of({text})) << "trial " << trial;
    }
}

// Both ends of the program in one log, to see the order of reads and writes
// that a person at a terminal sees.
class InterleavedStreams final : public ByteSource, public ByteSink {
public:
    explicit InterleavedStreams(std::string input) : input_(std::move(input)) {}

    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t /*size*/) override
    {
        // Logged before the end test, so reads that return 0 appear too. Handing out one byte at a
        // time makes each entry stand for at most one character.
        log.emplace_back("read");
        if (next_ == input_.size())
            return 0;
        buffer[0] = static_cast<unsigned char>(input_[next_++]);
        return 1;
    }

    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override
    {
        log.emplace_back(data, size);
        return static_cast<std::ptrdiff_t>(size);
    }

    bool is_character_device() override { return true; }

    std::vector<std::string> log;

private:
    std::string input_;
    std::size_t next_ = 0;
};

TEST(ConvertBitmap, WritesEachPieceAsSoonAsItIsKnown)
{
    InterleavedStreams streams(std::string(8, 'o') + std::string(32, '.') + "\no");
    auto in = std::make_unique<TextInput>(streams);
    TextOutput out(streams);
    // No flush follows, so the log holds only what was written during the conversion.
    convert_bitmap(*in, out);

    // Eight cells make one value, first cell in the highest bit: eight 'o' give $ff, and a lone
    // 'o' followed by ends of file gives $80.
    const std::vector<std::string> eight_reads(8, "read");
    std::vector<std::string> expected{"\r\n", ".db "};
    for (const char* value : {"$ff,", "$0,", "$0,", "$0,", "$0\r\n"}) {
        expected.insert(expected.end(), eight_reads.begin(), eight_reads.end());
        expected.emplace_back(value);
    }
    // The terminator, then row 2: its 'o' and seven ends of file.
    expected.insert(expected.end(), {"read", ".db "});
    expected.insert(expected.end(), eight_reads.begin(), eight_reads.end());
    expected.emplace_back("$80,");
    // Checked before the resize, which would otherwise pad a short log with empty strings. The cut
    // drops the later rows, which are not compared.
    ASSERT_GE(streams.log.size(), expected.size());
    streams.log.resize(expected.size());
    EXPECT_EQ(streams.log, expected);
}

TEST(ConvertBitmap, NeverAsksForMoreThanThePicture)
{
    std::string text;
    for (int row = 0; row < ROWS; ++row)
        text += std::string(CELLS_PER_ROW, 'o') + '\n';
    std::vector<ScriptedSource::Block> blocks;
    for (const char c : text + "oooo\n")
        blocks.emplace_back(std::string(1, c));
    // The five spare bytes would show up as extra reads if the conversion went on past the last
    // LF.
    EXPECT_EQ(convert(blocks).reads, static_cast<int>(PICTURE_CHARACTERS));
}

// An empty line and 32 directive lines, each of 18 to 23 characters.
testing::AssertionResult has_the_shape_of_a_listing(const std::string& listing)
{
    if (listing.compare(0, 2, "\r\n") != 0)
        return testing::AssertionFailure() << "no empty first line";
    std::size_t lines = 1;
    for (std::size_t at = 2; at < listing.size(); ++lines) {
        const std::size_t end = listing.find("\r\n", at);
        // The shortest line is ".db " with four "$0," and a "$0", 4 + 12 + 2 = 18; with "$ff"
        // throughout it is 4 + 16 + 3 = 23. The CRLF is not counted.
        if (end == std::string::npos || end - at < 18 || end - at > 23 || listing.compare(at, 5, ".db $") != 0)
            return testing::AssertionFailure() << "line " << lines + 1 << " is no directive";
        at = end + 2;
    }
    if (lines != 33)
        return testing::AssertionFailure() << lines << " lines";
    return testing::AssertionSuccess();
}

TEST(ConvertBitmap, EveryListingHas33LinesWithinTheLengthsOfADirective)
{
    Pictures pictures(5);
    for (int trial = 0; trial < TRIALS; ++trial) {
        const std::string listing = listing_of({pictures.picture(true)});
        ASSERT_TRUE(has_the_shape_of_a_listing(listing)) << listing;
    }
}

} // namespace
