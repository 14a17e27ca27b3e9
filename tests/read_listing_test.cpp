/*
 * Feeds listings, C arrays, XBM files and raw bytes to the reader, and checks either the picture's
 * bytes or the line and reason of the refusal. Small tables of spellings, directives and layouts
 * are combined by builders such as listing, written_in, c_source and written_sized into texts,
 * which go through read, with a label and a shape where the test needs them. Good texts end in
 * expect_bitmap or expect_bytes, bad ones in expect_refused or expect_refused_as. The first part
 * keeps to the default picture of 40 x 32 in rows, 160 bytes on 32 lines of five; the later part
 * takes other sizes and layouts. Line numbers in the tables are counted from the builders' exact
 * output, so a change to a builder moves them.
 */
#include "drawer/read_listing.h"

#include "core_runs.h"
#include "scripted_streams.h"
#include "written_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every byte value a spelling can trip over: 0, 1, the top bit, all bits,
// and the rest spread over the range.
Bitmap reference()
{
    Bitmap bitmap{};
    // 97 is odd, so this step repeats no value within 256 bytes. Two bytes swapped or shifted by
    // one therefore show as a difference.
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        bitmap[i] = static_cast<unsigned char>((i * 97 + 13) % 256);
    // Set after the loop, which would overwrite them. 0xa0 is here because its hexadecimal starts
    // with a letter, which the h suffix has to write as 0a0h.
    bitmap[0] = 0;
    bitmap[1] = 1;
    bitmap[2] = 0x80;
    bitmap[3] = 0xff;
    bitmap[4] = 0xa0;
    return bitmap;
}

std::string printed(const char* format, unsigned value)
{
    // Room for the longest spelling used here, with its prefix, suffix and comma; snprintf would
    // cut anything longer without a word.
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string binary(unsigned value)
{
    // Eight digits whatever the value, so 1 gives 00000001; callers that want fewer cut them
    // themselves.
    return std::bitset<8>(value).to_string();
}

using Spelling = std::string (*)(unsigned);

// The name goes into the failure trace. spell is a plain function pointer, so the lambdas in the
// table can capture nothing and depend on the value alone.
struct ValueSpelling {
    const char* name;
    Spelling spell;
};

// The first entry is also the spelling canonical and other_picture use, so it has to stay a plain
// one that any directive takes.
const ValueSpelling VALUE_SPELLINGS[] = {
    {"$ lowercase", [](unsigned v) { return printed("$%x", v); }},
    {"$ uppercase, two digits", [](unsigned v) { return printed("$%02X", v); }},
    {"0x", [](unsigned v) { return printed("0x%x", v); }},
    {"0X uppercase", [](unsigned v) { return printed("0X%02X", v); }},
    {"h suffix", [](unsigned v) { return printed("0%xh", v); }},
    {"H suffix, uppercase", [](unsigned v) { return printed("0%XH", v); }},
    {"h suffix, a leading 0 only before a letter", [](unsigned v) {
         // Digits sort before letters in ASCII: 0x80 is written 80h, and 0xa0 is written 0a0h, as
         // a0h would read as a name.
         const std::string hex = printed("%x", v);
         return (hex[0] <= '9' ? hex : '0' + hex) + 'h';
     }},
    {"%", [](unsigned v) { return "%" + binary(v); }},
    {"% without leading zeros", [](unsigned v) {
         // Zero has no '1' to find, and find then gives npos; the minimum with 7 keeps the last
         // digit, so 0 becomes %0 and not a bare %.
         const std::string bits = binary(v);
         return "%" + bits.substr(std::min(bits.find('1'), std::size_t{7}));
     }},
    {"0b", [](unsigned v) { return "0b" + binary(v); }},
    {"0B", [](unsigned v) { return "0B" + binary(v); }},
    {"decimal", [](unsigned v) { return std::to_string(v); }},
    {"a CR inside, as TextInput drops it", [](unsigned v) { return "$\r" + printed("%x", v); }},
    {"mixed, as the byte's place picks", [](unsigned v) {
         // The remainder by 3 picks the base: 255 is written $ff, 1 stays 1, and 128 becomes
         // %10000000.
         return v % 3 == 0 ? printed("$%x", v) : v % 3 == 1 ? std::to_string(v) : "%" + binary(v);
     }},
};

// The parts listing puts together: before once, then for a line the prefix, the directive, a
// space, the values with separator between them, the suffix and newline. Comment lines and blank
// lines between the data are put in newline, since nothing else comes between two lines.
struct LineLayout {
    const char* name;
    const char* before;     // the text before the first line
    const char* prefix;     // before the directive of every line
    const char* separator;  // between values
    const char* suffix;     // after the last value of a line
    const char* newline;
    // Need not divide 160: with 7 a line there are 22 full lines and a last one of 6 values.
    std::size_t per_line;
};

// DATA is made from this, and tests cut exactly two characters off its start or end to drop a CR
// LF; with other line ends those cuts would take something else.
const LineLayout BITMAP2DB_LAYOUT = {"as bitmap2db writes it", "\r\n", "", ",", "", "\r\n", BYTES_PER_ROW};

// The split test picks entry 5 by its index, for its indentation and trailing comments; put new
// layouts after it.
const LineLayout LAYOUTS[] = {
    BITMAP2DB_LAYOUT,
    {"LF line endings", "\n", "", ",", "", "\n", BYTES_PER_ROW},
    {"no empty first line", "", "", ",", "", "\n", BYTES_PER_ROW},
    {"commas with spaces", "", "", ", ", "", "\n", BYTES_PER_ROW},
    {"tabs and spaces around the commas", "", "\t", " \t,\t ", " ", "\n", BYTES_PER_ROW},
    {"indented, comment after each line", "", "        ", ",", "  ; a row", "\n", BYTES_PER_ROW},
    {"comment touching the last value", "", "", ",", ";x", "\n", BYTES_PER_ROW},
    {"// comment after each line", "", "\t", ", ", " // a row", "\n", BYTES_PER_ROW},
    {"// comment touching the last value", "", "\t", ",", "//x", "\n", BYTES_PER_ROW},
    {"// comment lines", "// the logo\n", "\t", ",", "", "\n  //\n", BYTES_PER_ROW},
    {"* comment lines, Motorola's", "* the logo\n*\n", "\t", ",", "", "\n*\t; next\n* ** *\n", BYTES_PER_ROW},
    {"a label on every line", "", "row: ", ",", "", "\n", BYTES_PER_ROW},
    {"a label with no space before the directive", "", "row_1.a@:", ",", "", "\n", BYTES_PER_ROW},
    {"a label alone on a line, then indented lines", "logo:\n", "\t", ",", "", "\n", BYTES_PER_ROW},
    {"a label without a colon in column 1 on every line", "", "row_1.a@\t", ",", "", "\n", BYTES_PER_ROW},
    {"a label without a colon alone in column 1", "logo\n", " ", ",", "", "\nrow ; next\n", BYTES_PER_ROW},
    {"comment lines and blank lines between", "; the logo\n\n", "", ",", "", "\n\n   \n; next\n\t; next\n",
     BYTES_PER_ROW},
    {"one byte a line", "", "", ",", "", "\n", 1},
    {"sixteen bytes a line", "", "", ",", "", "\n", 16},
    {"seven bytes a line, the last line short", "", "", ",", "", "\n", 7},
    {"every byte on one line", "", "", ",", "", "\n", BITMAP_BYTES},
    {"CR before and after everything", "\r", "\r", "\r,\r", "\r", "\r\r\n", BYTES_PER_ROW},
};

std::string listing(const LineLayout& layout, const std::string& directive, Spelling spell,
                    const Bitmap& bitmap = reference())
{
    std::string text = layout.before;
    for (std::size_t i = 0; i < bitmap.size(); ++i) {
        const bool first = i % layout.per_line == 0;
        if (first)
            text += layout.prefix + directive + ' ';
        else
            text += layout.separator;
        text += spell(bitmap[i]);
        // The second condition closes a last line that is shorter than the others, which would
        // otherwise lack its suffix and newline.
        if ((i + 1) % layout.per_line == 0 || i + 1 == bitmap.size())
            text += layout.suffix + std::string(layout.newline);
    }
    return text;
}

std::string canonical(const LineLayout& layout)
{
    // The plainest listing in a layout, so that a failure is down to the layout and not to the
    // directive or the spelling.
    return listing(layout, ".db", VALUE_SPELLINGS[0].spell);
}

void expect_bitmap(const Reading& reading, const Bitmap& bitmap)
{
    // The message is put together when the expectation fails, and then there is an error to take
    // it from; on success nothing looks into the empty optional.
    EXPECT_FALSE(reading.error) << reading.error->line << ": " << reading.error->reason.view();
    EXPECT_EQ(reading.bitmap, bitmap);
}

void expect_reference(const Reading& reading)
{
    expect_bitmap(reading, reference());
}

TEST(ReadListing, EveryValueSpellingGivesTheSameBytes)
{
    for (const ValueSpelling& spelling : VALUE_SPELLINGS) {
        SCOPED_TRACE(spelling.name);
        expect_reference(read(listing(BITMAP2DB_LAYOUT, ".db", spelling.spell)));
    }
}

TEST(ReadListing, EveryDirectiveInAnyCaseGivesTheSameBytes)
{
    // Each word but !8, the one with no letter, comes again with capitals, some in the middle of
    // the word as in dC.b, so that comparing just the first letter without case would not do.
    for (const char* directive : {".db",  "db",   ".byte", ".byt", "defb", ".defb", "dc.b", "!byte", "!by",
                                  "!8",   "byte", "fcb",   ".fcb", "dfb",  ".dfb",  ".DB",  "DB",    ".Byte",
                                  ".BYT", "DEFB", ".DefB", "DC.B", "dC.b", "!BYTE", "!By",  "BYTE",  "FCB",
                                  ".Fcb", "DFB",  ".dFb"}) {
        SCOPED_TRACE(directive);
        expect_reference(read(listing(BITMAP2DB_LAYOUT, directive, VALUE_SPELLINGS[0].spell)));
    }
}

TEST(ReadListing, EveryLayoutGivesTheSameBytes)
{
    for (const LineLayout& layout : LAYOUTS) {
        SCOPED_TRACE(layout.name);
        expect_reference(read(canonical(layout)));
    }
}

TEST(ReadListing, TheLastLineNeedsNoNewlineAndTheFirstSubEndsTheListing)
{
    std::string text = canonical(BITMAP2DB_LAYOUT);
    // Drops the last CR LF, so the last value is ended by the end of the input, and in the next
    // line by the SUB.
    text.erase(text.size() - 2);
    expect_reference(read(text));
    // If the reader went on past the SUB, the garbage would be refused, and the three values after
    // it would make more than 160 bytes.
    expect_reference(read(text + "\x1a" "garbage\n.db 1,2,3\n"));
    expect_reference(read(canonical(BITMAP2DB_LAYOUT) + "\x1a.db 1\n"));
}

TEST(ReadListing, HowTheInputIsSplitIntoReadsChangesNothing)
{
    // A layout with indentation and trailing comments, so that blocks this small end inside
    // directives, values, spaces and comments alike.
    const std::string text = canonical(LAYOUTS[5]);
    for (const std::size_t size : {1U, 2U, 3U, 7U, 64U}) {
        SCOPED_TRACE(size);
        std::vector<ScriptedSource::Block> blocks;
        // substr gives what is left for the last block, which may be shorter than size.
        for (std::size_t at = 0; at < text.size(); at += size)
            blocks.emplace_back(text.substr(at, size));
        expect_reference(read(blocks));
    }
}

// Random bytes written as a listing, each piece in a spelling they choose,
// read back as those bytes; the fuzzer does the same at length.
TEST(ReadListing, RandomBytesWrittenAsAListingReadBack)
{
    Random random(20261225);
    for (int round = 0; round < 300; ++round) {
        // At least as many bytes as a picture has, and a varying number more.
        std::string bytes(BITMAP_BYTES + random.number(4000), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random.number(256));
        const WrittenListing written = written_listing(bytes);
        SCOPED_TRACE(written.source);
        // The listing is read whole and the source by its label; both have to give the same
        // picture, however the reads are split.
        expect_bitmap(read(random.split(written.listing)), written.bitmap);
        expect_bitmap(read(random.split(written.source), written.label), written.bitmap);
    }
}

TEST(ReadListing, TheLinesOfAnIncludeGuardArePassedOver)
{
    expect_reference(read("#ifndef LOGO_H\n#define LOGO_H\n" + canonical(BITMAP2DB_LAYOUT) + "#endif\n"));
    // The same three lines with spaces around the '#', a C or // comment behind, and a value after
    // the define's name.
    expect_reference(read("  # ifndef LOGO_H /* the guard */\n\t#define LOGO_H 1\n" + canonical(BITMAP2DB_LAYOUT) +
                          "# endif // LOGO_H\n"));
}

// Nothing is held of a line but what a message quotes, so lines of any
// length are read.
TEST(ReadListing, LinesOfAnyLengthAreRead)
{
    // Four megabytes in one comment, then in one label; the label has to be passed over though it
    // is far longer than what a message can quote.
    const std::string huge(std::size_t{4} << 20U, 'x');
    expect_reference(read("; " + huge + "\n" + canonical(BITMAP2DB_LAYOUT)));
    expect_reference(read(huge + ":\n" + canonical(BITMAP2DB_LAYOUT)));
    expect_reference(read(std::string(std::size_t{1} << 20U, ' ') + canonical(BITMAP2DB_LAYOUT)));

    // The digits are malformed as a value, not too large: a million ones in a row. The message
    // quotes the first 32 characters and says that it cut them.
    const Reading reading = read(".db " + std::string(std::size_t{1} << 20U, '1') + "\n");
    ASSERT_TRUE(reading.error);
    EXPECT_EQ(reading.error->line, 1U);
    EXPECT_EQ(reading.error->reason.view(), "malformed value \"" + std::string(32, '1') + "\" (cut short)");
}

// Lines 1 and 2 hold ten good bytes; most faults stand on line 3.
const std::string GOOD = ".db 1,2,3,4,5\n.db $6,$7,$8,$9,$a\n";

// Five values a row, as in a picture's listing, so rows(ROWS) would be a whole picture and
// rows(ROWS - 3) is 29 lines and 145 bytes.
std::string rows(std::size_t count)
{
    std::string text;
    for (std::size_t row = 0; row < count; ++row)
        text += ".db $ff,$0,$80,$1,$a0\n";
    return text;
}

// Rows of a picture, each the first, in place of a listing.
std::string picture(const std::string& row)
{
    std::string text;
    for (std::size_t line = 0; line < ROWS; ++line)
        text += row + "\n";
    return text;
}

const std::string PICTURE = "a picture, not a listing: bitmap2db turns a picture into a listing";

// The line counts from 1. The reason is compared in full, so a reworded message has to be changed
// here too.
struct BadListing {
    std::string text;
    std::uint64_t line;
    std::string reason;
};

// Each refused at its line, for its reason.
template <std::size_t N>
void expect_refused(const BadListing (&bad)[N], std::optional<std::string_view> label = std::nullopt)
{
    for (const BadListing& faulty : bad) {
        // The text is cut in the trace, as a whole listing would bury the message.
        SCOPED_TRACE(faulty.text.substr(0, 200));
        const Reading reading = read(faulty.text, label);
        // With no error there is nothing to look into. The assertion leaves this function, so the
        // cases after an accepted one are not tried in that run.
        ASSERT_TRUE(reading.error);
        EXPECT_EQ(reading.error->line, faulty.line);
        EXPECT_EQ(reading.error->reason.view(), faulty.reason);
    }
}

TEST(ReadListing, BadListingsSayWhereAndWhy)
{
    // GOOD's ten bytes, a good third line of five and these 145 would make 160: where rest
    // follows, the count is not what is refused but the line in between.
    const std::string rest = rows(ROWS - 3);
    const BadListing bad[] = {
        {GOOD + "mov a,b\n" + rest, 3, "\"mov\" is not a byte directive"},
        {GOOD + ".dw $1234\n" + rest, 3, "\".dw\" is not a byte directive"},
        {GOOD + ".dbx 1\n" + rest, 3, "\".dbx\" is not a byte directive"},
        {GOOD + "#include \"logo.inc\"\n" + rest, 3, "not a byte directive"},
        // Of the preprocessor, only an include guard's lines are passed over:
        // a condition may leave bytes out.
        {GOOD + "#if 0\n" + rest, 3, "not a byte directive"},
        {GOOD + "  #  ifdef LOGO\n" + rest, 3, "not a byte directive"},
        {GOOD + "#\n" + rest, 3, "not a byte directive"},
        {GOOD + "#endifx\n" + rest, 3, "not a byte directive"},
        {GOOD + "$ff,$0\n" + rest, 3, "not a byte directive"},
        {GOOD + "logo: ld a,1\n" + rest, 3, "\"ld\" is not a byte directive"},
        {GOOD + ":.db 1\n" + rest, 3, "not a byte directive"},
        {GOOD + std::string(40, 'x') + " 1\n", 3, "\"" + std::string(32, 'x') + "\" (cut short) is not a byte directive"},
        {GOOD + "   " + std::string(33, 'x') + " 1\n", 3, "\"" + std::string(32, 'x') + "\" (cut short) is not a byte directive"},
        {GOOD + std::string(32, 'x') + "... 1\n", 3, "\"" + std::string(32, 'x') + "\" (cut short) is not a byte directive"},
        {GOOD + std::string(29, 'x') + "... 1\n", 3, "\"" + std::string(29, 'x') + "...\" is not a byte directive"},
        {GOOD + std::string(32, 'x') + " 1\n", 3, "\"" + std::string(32, 'x') + "\" is not a byte directive"},
        {GOOD + "logo ld a,1\n" + rest, 3, "\"logo\" is not a byte directive"},
        {GOOD + "logo\tequ 5\n" + rest, 3, "\"logo\" is not a byte directive"},
        {GOOD + "logo=5\n" + rest, 3, "\"logo\" is not a byte directive"},
        {GOOD + "  logo .db 1\n" + rest, 3, "\"logo\" is not a byte directive"},
        {GOOD + "logo row .db 1\n" + rest, 3, "\"logo\" is not a byte directive"},
        {GOOD + "logo " + std::string(33, 'd') + " 1\n" + rest, 3, "\"logo\" is not a byte directive"},
        {GOOD + "*=$c000\n" + rest, 3, "not a byte directive"},
        {GOOD + "**\n" + rest, 3, "not a byte directive"},
        {GOOD + " * a comment\n" + rest, 3, "not a byte directive"},
        {GOOD + "/ half a comment\n" + rest, 3, "'/' alone starts no comment"},
        {GOOD + ".db 1 / 2\n" + rest, 3, "'/' alone starts no comment"},
        {GOOD + ".db 1/2\n" + rest, 3, "'/' alone starts no comment"},
        {GOOD + ".db 1, // gone\n" + rest, 3, "no value after ','"},
        {GOOD + ".db// none\n" + rest, 3, "no values after \".db\""},
        {GOOD + "!bytes 1\n" + rest, 3, "\"!bytes\" is not a byte directive"},
        {GOOD + "  .fcc 1\n" + rest, 3, "\".fcc\" is not a byte directive"},
        {GOOD + ".db\n" + rest, 3, "no values after \".db\""},
        {GOOD + "  DC.B   ; none\n" + rest, 3, "no values after \"DC.B\""},
        {GOOD + ".db$1\n" + rest, 3, "no space after \".db\""},
        {GOOD + ".db 1,2,\n" + rest, 3, "no value after ','"},
        {GOOD + ".db 1,,2\n" + rest, 3, "no value after ','"},
        {GOOD + ".db 1, ; gone\n" + rest, 3, "no value after ','"},
        {GOOD + ".db 1 2\n" + rest, 3, "no ',' after \"1\""},
        {GOOD + ".db $\n", 3, "malformed value \"$\""},
        {GOOD + ".db 0x\n", 3, "malformed value \"0x\""},
        {GOOD + ".db %\n", 3, "malformed value \"%\""},
        {GOOD + ".db 0b\n", 3, "malformed value \"0b\""},
        {GOOD + ".db $g0\n", 3, "malformed value \"$g0\""},
        {GOOD + ".db 0b102\n", 3, "malformed value \"0b102\""},
        {GOOD + ".db %12\n", 3, "malformed value \"%12\""},
        {GOOD + ".db 12a\n", 3, "malformed value \"12a\""},
        {GOOD + ".db a0h\n", 3, "malformed value \"a0h\""},
        {GOOD + ".db $ffh\n", 3, "malformed value \"$ffh\""},
        {GOOD + ".db -1\n", 3, "malformed value \"-1\""},
        {GOOD + ".db +1\n", 3, "malformed value \"+1\""},
        {GOOD + ".db 'a'\n", 3, R"(malformed value "'a'")"},
        {GOOD + ".db 1\xff\n", 3, R"(malformed value "1\xff")"},
        {GOOD + ".db 1.5\n", 3, "malformed value \"1.5\""},
        {GOOD + ".db 1e3\n", 3, "malformed value \"1e3\""},
        {GOOD + ".db 0x1g\n", 3, "malformed value \"0x1g\""},
        {GOOD + ".db 0xx1\n", 3, "malformed value \"0xx1\""},
        {GOOD + ".db 0x-1\n", 3, "malformed value \"0x-1\""},
        {GOOD + ".db $+1\n", 3, "malformed value \"$+1\""},
        {GOOD + ".db $$1\n", 3, "malformed value \"$$1\""},
        {GOOD + ".db 1_000\n", 3, "malformed value \"1_000\""},
        {GOOD + ".db 12h3\n", 3, "malformed value \"12h3\""},
        {GOOD + ".db 1hh\n", 3, "malformed value \"1hh\""},
        {GOOD + ".db %1a\n", 3, "malformed value \"%1a\""},
        {GOOD + ".db 0b1.0\n", 3, "malformed value \"0b1.0\""},
        {GOOD + ".db 9:\n", 3, "malformed value \"9:\""},
        {GOOD + ".db 255'\n", 3, "malformed value \"255'\""},
        {GOOD + std::string(".db 1\0\n", 7), 3, R"(malformed value "1\x00")"},
        {GOOD + ".db \x01\n", 3, R"(malformed value "\x01")"},
        {GOOD + ".db $1\x1b[31m\n", 3, R"(malformed value "$1\x1b[31m")"},
        {GOOD + ".db 1\x1f\n", 3, R"(malformed value "1\x1f")"},
        {GOOD + ".db 1\x7f\n", 3, R"(malformed value "1\x7f")"},
        {GOOD + ".db \x7f\x80~\n", 3, R"(malformed value "\x7f\x80~")"},
        {GOOD + ".db " + std::string(31, '1') + "\x7f\x01\n", 3, "malformed value \"" + std::string(31, '1') + "\\x7f\" (cut short)"},
        {GOOD + ".db 256\n", 3, "value \"256\" is above 255"},
        {GOOD + ".db $100\n", 3, "value \"$100\" is above 255"},
        {GOOD + ".db 0x1FF\n", 3, "value \"0x1FF\" is above 255"},
        {GOOD + ".db 100h\n", 3, "value \"100h\" is above 255"},
        {GOOD + ".db %111111111\n", 3, "value \"%111111111\" is above 255"},
        {GOOD + ".db 99999999999999999999999\n", 3, "value \"99999999999999999999999\" is above 255"},
        {GOOD + ".db 010\n", 3, "decimal value \"010\" with a leading zero (octal to some assemblers)"},
        {GOOD + ".db 00\n", 3, "decimal value \"00\" with a leading zero (octal to some assemblers)"},
        {GOOD + ".db 09\n", 3, "decimal value \"09\" with a leading zero (octal to some assemblers)"},
        {GOOD + ".db 01a\n", 3, "malformed value \"01a\""},
        {GOOD + ".db 0a\n", 3, "malformed value \"0a\""},
        {GOOD + ".db 01b\n", 3, "malformed value \"01b\""},
        {GOOD + ".db 010x\n", 3, "malformed value \"010x\""},
        {GOOD + ".db 0$10\n", 3, "malformed value \"0$10\""},
        {GOOD + ".db $0100\n", 3, "value \"$0100\" is above 255"},
        {GOOD + ".db 0100h\n", 3, "value \"0100h\" is above 255"},
        {"", 1, "only 0 of 160 bytes"},
        {"; nothing\n\n", 2, "only 0 of 160 bytes"},
        {GOOD + rows(ROWS - 3) + ".db 1,2,3,4\n", 32, "only 159 of 160 bytes"},
        {GOOD + rows(ROWS - 3) + ".db 1,2,3,4", 32, "only 159 of 160 bytes"},
        {GOOD + rows(ROWS - 3) + ".db 1,2,3,4\n\n; end\n", 34, "only 159 of 160 bytes"},
        {GOOD + rows(10) + "\x1a" + rows(20), 12, "only 60 of 160 bytes"},
        {GOOD + rows(ROWS - 2) + ".db 1\n", 33, "more than 160 bytes"},
        {rows(ROWS - 1) + ".db 1,2,3,4,5,6\n", 32, "more than 160 bytes"},
        {"\r\n" + GOOD + "\r\n.db 1 ;\r\n.db x\r\n", 6, "malformed value \"x\""},
        {picture(std::string(40, '.')), 1, PICTURE},
        {picture("oo  ##  oo" + std::string(30, '.')), 1, PICTURE},
        {picture("#...#.." + std::string(33, '#')), 1, PICTURE},
        {picture("\tooo  ## ..oo\xe2\x96\x88" + std::string(24, '.')), 1, PICTURE},
        {picture(std::string(40, 'o')).substr(0, 41) + GOOD + rest + ".db 1,2,3,4\n", 1, PICTURE},
        {picture(std::string(39, 'o')), 32, "only 0 of 160 bytes"},
        {picture(std::string(41, 'o')), 32, "only 0 of 160 bytes"},
        {picture(std::string(39, 'o') + "$"), 1, "\"" + std::string(32, 'o') + "\" (cut short) is not a byte directive"},
        {picture(std::string(39, 'o') + ","), 1, "\"" + std::string(32, 'o') + "\" (cut short) is not a byte directive"},
        {picture("; " + std::string(38, 'o')), 32, "only 0 of 160 bytes"},
    };
    // No label is given, so the texts are read from their first line and the first fault met is
    // the one told.
    expect_refused(bad);
}

// Motorola's comment line may be the last, with no newline after it.
TEST(ReadListing, AStarCommentLineMayEndTheInput)
{
    const std::string data = canonical(BITMAP2DB_LAYOUT);
    // A star alone, or with a space, tab, CR or SUB after it. The bytes are complete before it, so
    // a line taken for data would be refused or would make too many.
    for (const char* last : {"*", "* the end", "*\t", "*\r", "*\x1a.db 1", "* .db 1,2"}) {
        SCOPED_TRACE(last);
        expect_reference(read(data + last));
        expect_reference(read(data + "*\n" + last));
    }
    // Here the count falls short, so the message shows whether the star line was passed over: it
    // was when the count is what is told. *x is no comment, as the star needs a space, a tab or
    // the line's end after it.
    const BadListing bad[] = {
        {GOOD + "*", 3, "only 10 of 160 bytes"},
        {GOOD + "* the end", 3, "only 10 of 160 bytes"},
        {GOOD + "*\n*", 4, "only 10 of 160 bytes"},
        {GOOD + "*x", 3, "not a byte directive"},
        {"*", 1, "only 0 of 160 bytes"},
    };
    expect_refused(bad);
}

// A first line of 40 characters, then a value above 255 on line 4: only a
// first line that is no listing's tells a picture, a row of cells being a
// picture's row though it would read as a label.
TEST(ReadListing, OnlyAFirstLineThatIsNoListingLineTellsAPicture)
{
    const std::string fault = GOOD + ".db 256\n" + rows(ROWS - 3);
    const std::string above = "value \"256\" is above 255";
    // Length decides as well as content: 40 dots are a picture's row, while 39 or 41 are passed
    // over as a label. So are 40 capital O, and 40 spaces are a blank line. Forty small o would do
    // as a label too, but count as a picture's row. A colon, a // comment or a directive in the 40
    // characters makes it a listing's line again.
    const BadListing bad[] = {
        {"* title screen logo drawn for the demo 2\n" + fault, 4, above},
        {"*\ttitle screen logo drawn for the demo 2\n" + fault, 4, above},
        {"// title screen logo drawn for the demo2\n" + fault, 4, above},
        {"title_screen_logo_drawn_for_the_demo_02:\n" + fault, 4, above},
        {"title_screen_logo_drawn_for_the_demo_002\n" + fault, 4, above},
        {"    title_screen_logo_drawn_for_demo_02:\n" + fault, 4, above},
        {"title_screen_logo_drawn_for_demo:  .db 9\n" + fault, 4, above},
        {"title_screen_logo_drawn_for_the_demo  //\n" + fault, 4, above},
        {"oooooooooooooooooooooooooooooooooooooo.:\n" + fault, 4, above},
        {std::string(40, ' ') + "\n" + fault, 4, above},
        {std::string(40, '\t') + "\n" + fault, 4, above},
        {"* title screen logo drawn for the demo 2", 1, "only 0 of 160 bytes"},
        {"title_screen_logo_drawn_for_the_demo_02:", 1, "only 0 of 160 bytes"},
        {"oo  ##  oo" + std::string(30, '.') + "\n" + fault, 1, PICTURE},
        {"\t...ooo" + std::string(33, '.') + "\n" + fault, 1, PICTURE},
        {"title screen logo drawn for the demo 2 x\n" + fault, 1, PICTURE},
        {std::string(40, '.') + "\n" + fault, 1, PICTURE},
        {std::string(40, 'o') + "\n" + fault, 1, PICTURE},
        {"ooo....." + std::string(32, 'o') + "\n" + fault, 1, PICTURE},
        {std::string(40, '.'), 1, PICTURE},
        {std::string(39, '.') + "\n" + fault, 4, above},
        {std::string(41, '.') + "\n" + fault, 4, above},
        {std::string(40, 'O') + "\n" + fault, 4, above},
    };
    expect_refused(bad);
}

// Ambiguous in decimal alone: every other base says its own.
TEST(ReadListing, LeadingZerosInOtherBasesAreValues)
{
    const std::pair<const char*, unsigned> values[] = {
        {"0", 0},       {"$010", 16},   {"$00ff", 255},  {"0x010", 16}, {"0X00FF", 255},
        {"010h", 16},   {"00ffh", 255}, {"0FFH", 255},   {"%010", 2},   {"%0000000011111111", 255},
        {"0b010", 2},   {"0B0011", 3},
    };
    for (const auto& [spelled, value] : values) {
        SCOPED_TRACE(spelled);
        // One value, 31 rows of five and four more values: 1 + 155 + 4 = 160 bytes, so the
        // spelling under test is byte 0 and the count is right.
        const Reading reading = read(".db " + std::string(spelled) + "\n" + rows(ROWS - 1) + ".db 1,2,3,4\n");
        ASSERT_FALSE(reading.error) << reading.error->line << ": " << reading.error->reason.view();
        EXPECT_EQ(reading.bitmap[0], value);
    }
}

// Starts with an empty line, so a label put straight before it stands alone on its line, and the
// text has 33 lines with 32 of data. It is built when the program starts, from tables that have to
// stand above it in this file.
const std::string DATA = canonical(BITMAP2DB_LAYOUT);

// The reference's bytes the other way round, for a picture that is not it.
Bitmap other_bytes()
{
    Bitmap bitmap = reference();
    // The first byte becomes 76 where the reference has 0, so a reader that took the wrong picture
    // is found out at once.
    std::reverse(bitmap.begin(), bitmap.end());
    return bitmap;
}

std::string other_picture()
{
    // Begins with the same empty line as DATA, so it too can follow a label directly.
    return listing(BITMAP2DB_LAYOUT, ".db", VALUE_SPELLINGS[0].spell, other_bytes());
}

// Data lines with a leading newline, as DATA has, or without.
std::string inline_data()
{
    // Two characters are the leading CR LF; what is left starts with the directive and can share a
    // line with a label.
    return DATA.substr(2);
}

TEST(ReadListing, ALabelStartsThePictureWhereverItStands)
{
    const std::string other = other_picture();
    // Without its last CR LF, so that text added after it lands on the line of the last value.
    const std::string last_line_cut = DATA.substr(0, DATA.size() - 2);
    // Before the label anything goes, even lines that would be refused in a listing. In the
    // look-alikes, logo without a colon is no label when it is indented or when something other
    // than a comment or a byte directive follows, and a longer name or other case is another
    // label. Once the 160 bytes are there the reader stops, so garbage after the last value is not
    // looked at, even on the same line.
    const std::pair<const char*, std::string> sources[] = {
        {"alone", "logo:" + DATA},
        {"indented", " \t logo:" + DATA},
        {"before the directive", "logo: " + inline_data()},
        {"touching the directive", "logo:" + inline_data()},
        {"before a comment", "logo: ; the logo" + DATA},
        {"without a colon, alone in column 1", "logo" + DATA},
        {"without a colon, before a comment", "logo\t// the logo" + DATA},
        {"without a colon, before the directive", "logo\t" + inline_data()},
        {"after segments, code and another picture",
         "\t.segment \"RODATA\"\nmov a,b\n.db 1,2,3\n$%^&\n\x01\x7f\n*=$c000\n/ x\nother:" + other + "logo:" + DATA},
        {"after look-alikes",
         "; logo:\n  logo .db 1\nlogo equ 5\nlogo = 5\nlogo\t.dw 1\nlogo2:\n.db 9\nLogo:\nlo:\nxlogo:\n.logo:\n"
         "logo.b:\n\"logo:\"\nlogo" + std::string(40, 'x') + ":\nlogo:" + DATA},
        {"only the first", "logo:" + DATA + "logo:" + other},
        {"with anything after it", "logo:" + DATA + "garbage\n.db 1\n"},
        {"with anything after the last byte on its line", "logo:" + last_line_cut + ",1,x y z\n.db 999\n"},
        {"at the end of the input", "logo:" + last_line_cut},
        {"before the first SUB", "logo:" + DATA + "\x1a" "garbage"},
        {"after lines that start as a C declaration", "const char\nsigned\nlogo" + DATA},
        {"after a C declaration cut short", "static const char names[\nlogo" + DATA},
    };
    for (const auto& [name, text] : sources) {
        SCOPED_TRACE(name);
        expect_reference(read(text, "logo"));
    }
    for (const LineLayout& layout : LAYOUTS) {
        SCOPED_TRACE(layout.name);
        // Each layout again, now behind a label on a line of its own and with garbage after the
        // last byte.
        expect_reference(read("; before\nlogo:\n" + canonical(layout) + "garbage\n", "logo"));
    }
}

// Compared character by character, not by what a message quotes of it:
// each other label before it, with a colon or without, holds another
// picture.
TEST(ReadListing, ALongLabelIsMatchedWhole)
{
    const std::string other = other_picture();
    for (const std::string& label : {std::string(40, 'l'), std::string("title_screen_logo_drawn_for_the_demo_2")}) {
        SCOPED_TRACE(label);
        // Differs from the label in its last character alone, far behind the 32 that a message
        // would show; the next one differs in its first alone.
        std::string same_start = label;
        same_start.back() = 'x';
        std::string different_start = label;
        different_start.front() = 'x';
        std::string text;
        // Prefixes of 32 and 33 characters, one character missing at either end, one changed at
        // either end, and one too many. The labels are 40 and 38 characters long, so the cuts are
        // all shorter than the label.
        for (const std::string& another :
             {label.substr(0, 32), label.substr(0, 33), label.substr(1), label.substr(0, label.size() - 1),
              same_start, different_start, label + "l"}) {
            // With a colon, then without one: the other picture begins with a line end, so the
            // name stands alone in column 1 both times.
            text += another + ":" + other;
            text += another + other;
        }
        expect_reference(read(text + label + ":" + DATA, label));
        expect_reference(read(text + label + DATA, label));
    }
}

TEST(ReadListing, BadSourcesSayWhereAndWhy)
{
    // A missing label is told at the last line, which is 33 when one label line and DATA's 32 rows
    // make the text. A label further on does not end the picture: the bytes after other: are
    // counted too, giving 3. A text that looks like a picture is still told as lacking the label,
    // as its lines are passed over while the label is looked for.
    const BadListing bad[] = {
        {"", 1, "no label \"logo\""},
        {".db 1\n.db 2\n", 2, "no label \"logo\""},
        {".db 1\n.db 2\n\n", 3, "no label \"logo\""},
        {"Logo:" + DATA, 33, "no label \"logo\""},
        {"  logo" + DATA, 33, "no label \"logo\""},
        {"logo=" + DATA, 33, "no label \"logo\""},
        {"; logo:" + DATA, 33, "no label \"logo\""},
        {"logo:\x1a" + DATA, 1, "only 0 of 160 bytes"},
        {"x\x1alogo:" + DATA, 1, "no label \"logo\""},
        {picture(std::string(40, '.')), 32, "no label \"logo\""},
        {"logo:\n.db 1,2\n  ld a,1\n" + DATA, 3, "\"ld\" is not a byte directive"},
        {"logo: ld a,1\n" + DATA, 1, "\"ld\" is not a byte directive"},
        {"logo ld a,1\nlogo:\n.db 1\n", 3, "only 1 of 160 bytes"},
        {"logo:\n.db 1,2\n", 2, "only 2 of 160 bytes"},
        {"logo:\n.db 1,2\n\n; end\n", 4, "only 2 of 160 bytes"},
        {"logo:\n.db 1,2\nother:\n.db 3\n", 4, "only 3 of 160 bytes"},
        {"logo:\n.db 1,x\n", 2, "malformed value \"x\""},
        {"logo: // a\n/ b\n", 2, "'/' alone starts no comment"},
        {"logo /\n", 1, "'/' alone starts no comment"},
        {"* logo", 1, "no label \"logo\""},
        {".db 1\n*", 2, "no label \"logo\""},
        {"logo:\n.db 1,2\n*", 3, "only 2 of 160 bytes"},
        {"logo:\n.db 1,2\n* the end", 3, "only 2 of 160 bytes"},
        {"logo:\n.db 1,2\n*x", 3, "not a byte directive"},
    };
    // With a label, the lines before it raise no error; a fault counts from the label on.
    expect_refused(bad, "logo");
}

TEST(ReadListing, AMissingLabelIsQuotedAsAnyToken)
{
    const std::pair<std::string, std::string> labels[] = {
        {std::string(40, 'l'), "no label \"" + std::string(32, 'l') + "\" (cut short)"},
        {std::string(33, 'l'), "no label \"" + std::string(32, 'l') + "\" (cut short)"},
        {std::string(32, 'l'), "no label \"" + std::string(32, 'l') + "\""},
        {"a\x01\x7f", R"(no label "a\x01\x7f")"},
        {"", "no label \"\""},
    };
    for (const auto& [label, reason] : labels) {
        SCOPED_TRACE(label);
        // The text opens with a colon that has no name before it, so the empty label too has to be
        // told as missing and not be found there.
        const Reading reading = read(":" + DATA, label);
        ASSERT_TRUE(reading.error);
        EXPECT_EQ(reading.error->reason.view(), reason);
    }
}

// Every format bitmap2db-check writes, as each family's assemblers take it:
// the data lines, and the label line that comes first with --label.
struct ListingFormat {
    const char* name;
    std::string (*lines)(const Bitmap&);
    // Null for the C array, whose name stands inside its declaration; written_in tests for that
    // before it calls.
    std::string (*label)(const std::string&);
};

std::string rows_of(const Bitmap& bitmap, const char* directive, const char* spelling, const char* newline = "\n")
{
    std::string text;
    for (std::size_t at = 0; at < bitmap.size(); at += BYTES_PER_ROW) {
        text += directive;
        // Takes whole rows: the bitmap's size has to be a multiple of BYTES_PER_ROW, or the inner
        // loop would run past its end.
        for (std::size_t i = at; i < at + BYTES_PER_ROW; ++i)
            text += (i > at ? "," : " ") + printed(spelling, bitmap[i]);
        text += newline;
    }
    return text;
}

std::string c_array(const std::string& name, const Bitmap& bitmap)
{
    // One line of declaration, 32 rows and the closing line, 34 in all. Every value has a space
    // before and a comma after it, the last one too, and the faulty-array test searches for
    // exactly that.
    std::string text = "const unsigned char " + name + "[160] = {\n";
    for (std::size_t at = 0; at < bitmap.size(); at += BYTES_PER_ROW) {
        text += "   ";
        for (std::size_t i = at; i < at + BYTES_PER_ROW; ++i)
            text += printed(" 0x%02x,", bitmap[i]);
        text += "\n";
    }
    return text + "};\n";
}

std::string with_colon(const std::string& name)
{
    return name + ":\n";
}

std::string in_column_1(const std::string& name)
{
    return name + "\n";
}

// Most assembler formats stand here twice, with a colon after the label and without, since the
// reader has to find both.
const ListingFormat FORMATS[] = {
    {"db", [](const Bitmap& b) { return "\r\n" + rows_of(b, ".db", "$%02x", "\r\n"); }, with_colon},
    {"db, a label without a colon", [](const Bitmap& b) { return "\r\n" + rows_of(b, ".db", "$%02x", "\r\n"); },
     in_column_1},
    {"byte", [](const Bitmap& b) { return rows_of(b, "\t.byte", "$%02x"); }, with_colon},
    {"byte, a label without a colon", [](const Bitmap& b) { return rows_of(b, "\t.byte", "$%02x"); }, in_column_1},
    {"acme", [](const Bitmap& b) { return rows_of(b, "\t!byte", "$%02x"); }, in_column_1},
    {"acme, a label with a colon", [](const Bitmap& b) { return rows_of(b, "\t!byte", "$%02x"); }, with_colon},
    {"gas", [](const Bitmap& b) { return rows_of(b, "\t.byte", "0x%02x"); }, with_colon},
    {"z80, indented", [](const Bitmap& b) { return rows_of(b, "\tdb", "0x%02x"); }, with_colon},
    {"z80 in column 1", [](const Bitmap& b) { return rows_of(b, "db", "0x%02x"); }, with_colon},
    {"z80, a label without a colon", [](const Bitmap& b) { return rows_of(b, "\tdb", "0x%02x"); }, in_column_1},
    {"c", [](const Bitmap& b) { return c_array("picture", b); }, nullptr},
};

using Label = std::optional<std::string_view>;

// The picture's bytes in the format, with no label line, or after the
// other picture under another label.
std::string written_in(const ListingFormat& format, const Bitmap& bitmap, Label label = std::nullopt)
{
    const std::string name(label.value_or(""));
    // The name goes into the declaration instead of a line before it. Without a label, the array
    // takes the name its own entry gives it.
    if (format.label == nullptr)
        return label ? c_array("other", other_bytes()) + c_array(name, bitmap) : format.lines(bitmap);
    if (!label)
        return format.lines(bitmap);
    // The other picture comes first, so a reader that ignored the label would return its bytes or
    // count too many.
    return format.label("other") + format.lines(other_bytes()) + format.label(name) + format.lines(bitmap);
}

Bitmap filled(unsigned char even_rows, unsigned char odd_rows)
{
    Bitmap bitmap{};
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        bitmap[i] = i / BYTES_PER_ROW % 2 == 0 ? even_rows : odd_rows;
    return bitmap;
}

void expect_read_back(const ListingFormat& format, const Bitmap& bitmap)
{
    expect_bitmap(read(written_in(format, bitmap)), bitmap);
    const std::string source = written_in(format, bitmap, "logo");
    expect_bitmap(read(source, "logo"), bitmap);
    // Read whole, the other picture's bytes are too many.
    const Reading whole = read(source);
    // Stops before the reason is read, as there is none if the whole text was accepted.
    ASSERT_TRUE(whole.error);
    EXPECT_EQ(whole.error->reason.view(), "more than 160 bytes");
}

TEST(ReadListing, EveryFormatReadsBackAloneAndByItsLabel)
{
    for (const ListingFormat& format : FORMATS) {
        SCOPED_TRACE(format.name);
        for (const Bitmap& bitmap : {reference(), filled(0xff, 0xff), filled(0, 0), filled(0xaa, 0x55)}) {
            // Byte 7 tells the four pictures apart in a trace: 180, 255, 0 and 85.
            SCOPED_TRACE(bitmap[7]);
            expect_read_back(format, bitmap);
        }
    }
}

// The text with the first value on the line replaced.
std::string with_value_on_line(std::string text, unsigned long line, const std::string& value)
{
    std::size_t at = 0;
    for (unsigned long before = 1; before < line; ++before)
        at = text.find('\n', at) + 1;
    const std::size_t start = text.find_first_of("$0", at);
    return text.replace(start, text.find_first_of(",\r\n", start) - start, value);
}

void expect_fault_on_third_row(const ListingFormat& format, Label label, const std::string& value,
                               const std::string& reason)
{
    const std::string text = written_in(format, reference(), label);
    // The third line of the picture's own, after the label: the picture's
    // 32 rows end the text, but for a C array's "};".
    const auto newlines = static_cast<unsigned long>(std::count(text.begin(), text.end(), '\n'));
    // Counted from the end, because what stands before the picture differs by format. With a label
    // line, 32 rows, a label line and 32 rows there are 66 lines; the picture's rows are 35 to 66,
    // and 66 - 29 = 37 is the third.
    const unsigned long line = label ? newlines - 29 : 3;
    const Reading reading = read(with_value_on_line(text, line, value), label);
    ASSERT_TRUE(reading.error);
    EXPECT_EQ(reading.error->line, line);
    EXPECT_EQ(reading.error->reason.view(), reason);
}

TEST(ReadListing, AFaultyListingOfEachFormatSaysItsLine)
{
    // Chosen to be refused for the same reason in an assembler's listing and in a C array, so one
    // table serves every format.
    const std::pair<const char*, std::string> faults[] = {
        {"$1g", "malformed value \"$1g\""},
        {"0x100", "value \"0x100\" is above 255"},
        {"0xa0 0x01", "no ',' after \"0xa0\""},
        {"0x", "malformed value \"0x\""},
    };
    for (const ListingFormat& format : FORMATS) {
        for (const auto& [value, reason] : faults) {
            SCOPED_TRACE(format.name + std::string(" ") + value);
            expect_fault_on_third_row(format, std::nullopt, value, reason);
            expect_fault_on_third_row(format, "logo", value, reason);
        }
    }
}

// The reference as a C array, its values each spelled by spell and put
// between before and after, the rows between rows.
std::string c_source(const char* declaration, Spelling spell, const char* separator, const char* rows,
                     const char* end)
{
    const Bitmap bitmap = reference();
    std::string text = declaration;
    for (std::size_t i = 0; i < bitmap.size(); ++i) {
        if (i > 0)
            text += i % BYTES_PER_ROW == 0 ? separator + std::string(rows) : separator;
        text += spell(bitmap[i]);
    }
    return text + end;
}

std::string hex_c(unsigned v)
{
    return printed("0x%02x", v);
}

TEST(ReadListing, ACArrayIsReadOverAnyLinesAndComments)
{
    // A declaration, its values and its end may be spread over lines and have comments at any
    // joint. The octal entry writes 0xa0 as 0240, a leading zero that an assembler's listing is
    // refused for and that C gives a meaning.
    const std::pair<const char*, std::string> sources[] = {
        {"on one line", c_source("const unsigned char logo[160] = {", hex_c, ",", "", "};")},
        {"a trailing comma", c_source("const unsigned char logo[160] = {\n", hex_c, ", ", "\n", ",\n};\n")},
        {"no size, static, uint8_t", c_source("static const uint8_t logo[] = {", hex_c, ",", "\n", "};\n")},
        {"the declaration over lines", c_source("const\nunsigned char\n  logo\n[\n160\n]\n=\n{\n", hex_c, "\n,",
                                                "", "\n}\n;\n")},
        {"comments everywhere",
         c_source("/* logo.h\n * drawn */\n// the title\nconst /* x */ unsigned char logo /**/[160] // a\n= {//\n",
                  hex_c, " /* , */, // row\n", "/***/", "/* end */ } /* }; */ ; // the end\n")},
        {"a size of a macro", c_source("const unsigned char logo[LOGO_SIZE] = {", hex_c, ",", "", "};")},
        {"uppercase hexadecimal", c_source("const unsigned char logo[160] = {",
                                           [](unsigned v) { return printed("0X%02X", v); }, ",", "", "};")},
        {"octal, as a leading zero is in C",
         c_source("const unsigned char logo[160] = {", [](unsigned v) { return printed("0%o", v); }, ",", "",
                  "};")},
        {"decimal and 0b", c_source("char logo[160]={", [](unsigned v) {
             // Even values in decimal and odd ones in binary, so the base changes from one value
             // to the next.
             return v % 2 == 0 ? std::to_string(v) : "0b" + binary(v);
         }, ",", "", "};")},
        {"CR LF", c_source("const unsigned char logo[160] = {\r\n", hex_c, ", ", "\r\n", "\r\n};\r\n")},
    };
    for (const auto& [name, text] : sources) {
        SCOPED_TRACE(name);
        expect_reference(read(text));
        // A label is found where the name and its '[' share its line.
        if (text.find("logo[") == std::string::npos)
            continue;
        expect_reference(read(c_array("other", other_bytes()) + text, "logo"));
        // Before the array stand a longer name that starts the same and a string that holds the
        // name; after it comes a second array of that name with a single byte. Taking any of them
        // would give the wrong bytes or too few.
        expect_reference(read("static const unsigned char logo_2[] = {1};\nconst char title[] = \"logo\";\n" + text +
                                  "\nconst unsigned char logo[160] = {1};\n",
                              "logo"));
    }
}

// The first count lines of text.
std::string first_lines(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    // The text has to have count newlines: find gives npos when there are none left, and npos + 1
    // is 0, which would start again from the front.
    for (; count > 0; --count)
        end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

// An array's rows are on lines 2 to 33 and its "};" on line 34.
TEST(ReadListing, AFaultyCArraySaysWhereAndWhy)
{
    const std::string good = c_array("logo", reference());
    const auto with = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        // Changes the first place where from occurs. If the text does not contain it, replace
        // throws, so a case that no longer fits c_array is noticed.
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string second_row = printed(" 0x%02x,", reference()[5]);
    const BadListing bad[] = {
        {with("[160]", "[161]"), 1, "an array of 161 bytes, not 160"},
        {with("[160]", "[16]"), 1, "an array of 16 bytes, not 160"},
        {with("[160]", "[160"), 1, "no ']' in the array's declaration"},
        {with("[160] =", "[160]"), 1, "no '=' in the array's declaration"},
        {with("= {", "="), 2, "no '{' in the array's declaration"},
        {with("char logo[", "char ["), 1, "no name before '['"},
        {with("char logo[", "char logo ("), 1, "not a C array of bytes"},
        {with(second_row, " $a0,"), 3, "malformed value \"$a0\""},
        {with(second_row, " 0a0h,"), 3, "malformed value \"0a0h\""},
        {with(second_row, " 0x1g,"), 3, "malformed value \"0x1g\""},
        {with(second_row, " 0400,"), 3, "value \"0400\" is above 255"},
        {with(second_row, " 08,"), 3, "malformed value \"08\""},
        {with(second_row, " 'a',"), 3, R"(malformed value "'a'")"},
        {with(second_row, " -1,"), 3, "malformed value \"-1\""},
        {with(second_row, " 0x01 0x02,"), 3, "no ',' after \"0x01\""},
        {with(second_row, " ,"), 3, "no value after ','"},
        {with(second_row, " 1,/ 2,"), 3, "'/' alone starts no comment"},
        {with(second_row, " /* 1,"), 3, R"(no "*/" for the comment's "/*")"},
        {with(second_row, ""), 34, "only 159 of 160 bytes"},
        {with(second_row, second_row + " 1,"), 33, "more than 160 bytes"},
        {with("{\n", "{,\n"), 1, "no value after '{'"},
        {"const unsigned char logo[160] = {};\n", 1, "no value after '{'"},
        {with("};", "}"), 34, "no ';' after the array's '}'"},
        {with("};", ""), 34, "no '}' after the array's values"},
        {with("};", "}; .db 1"), 34, "more after the array's ';'"},
        {good + good, 36, "more than 160 bytes"},
        {first_lines(good, 17), 17, "only 80 of 160 bytes"},
        {first_lines(good, 17) + "   ", 18, "only 80 of 160 bytes"},
        {"/* logo\n" + good, 1, R"(no "*/" for the comment's "/*")"},
        {"/* logo */ .db 1\n" + good, 1, R"(more after a comment's "*/")"},
    };
    expect_refused(bad);
}

// As gcc reads it: in any base, with any suffix, with C23's separators, and
// at any length.
TEST(ReadListing, ACArraysSizeIsReadAsCReadsIt)
{
    const std::string good = c_array("logo", reference());
    const auto sized = [&good](const std::string& size) {
        std::string text = good;
        // The first 160 in the text is the size, as no value comes before it; three characters are
        // swapped for the new spelling.
        return text.replace(text.find("160"), 3, size);
    };
    // All of these are 160 or say nothing of it: octal 0240 is 2 * 64 + 4 * 8. A macro's name
    // cannot be worked out and empty brackets state no size, so for those two the count of the
    // values alone decides.
    for (const std::string& size :
         {std::string("0240"), std::string("0xa0"), std::string("0XA0"), std::string("0b10100000"),
          std::string("0B10100000"), std::string("160u"), std::string("160U"), std::string("160l"),
          std::string("160LL"), std::string("160ull"), std::string("160LLU"), std::string("0xa0lu"),
          std::string("0240Ul"), std::string("1'6'0"), std::string("0'240"), std::string("0b1010'0000"),
          std::string("0xa'0"), "0x" + std::string(40, '0') + "a0", std::string(40, '0') + "240",
          std::string("LOGO_SIZE"), std::string("")}) {
        SCOPED_TRACE(size);
        expect_reference(read(sized(size)));
        expect_reference(read(sized(size), "logo"));
    }
    // 2^64 - 1, the most that 64 bits hold. One more would wrap to 0, so it has to be told as more
    // than this.
    const std::string most = "18446744073709551615";
    // 0160 is octal, 64 + 6 * 8 = 112. A size not written in plain decimal is quoted beside its
    // value so that the reader of the message can find it, unless it is too long to quote whole.
    // Leading zeros do not count as overflow: forty of them before a1 still give 161.
    const BadListing bad[] = {
        {sized("0160"), 1, "an array of 112 bytes (\"0160\"), not 160"},
        {sized("0x10"), 1, "an array of 16 bytes (\"0x10\"), not 160"},
        {sized("0b11"), 1, "an array of 3 bytes (\"0b11\"), not 160"},
        {sized("161u"), 1, "an array of 161 bytes (\"161u\"), not 160"},
        {sized("1'61"), 1, "an array of 161 bytes (\"1'61\"), not 160"},
        {sized("0"), 1, "an array of 0 bytes, not 160"},
        {sized(most), 1, "an array of " + most + " bytes, not 160"},
        {sized("18446744073709551616"), 1,
         "an array of more than " + most + " bytes (\"18446744073709551616\"), not 160"},
        {sized("0x" + std::string(40, '0') + "a1"), 1, "an array of 161 bytes, not 160"},
        {sized(std::string(40, '9')), 1, "an array of more than " + most + " bytes, not 160"},
        {sized(std::string(40, '1') + "x"), 1, "malformed array size \"" + std::string(32, '1') + "\" (cut short)"},
    };
    expect_refused(bad);
    expect_refused(bad, "logo");
    // A digit outside the base, a prefix with no digits, l and L mixed in one suffix, a suffix
    // given twice, and a separator that does not stand between two digits.
    for (const char* size : {"08", "0x", "0b2", "0xg", "160lL", "160uu", "160lul", "1''60", "160'", "0x'a0", "1.6e2"}) {
        SCOPED_TRACE(size);
        const Reading reading = read(sized(size));
        ASSERT_TRUE(reading.error);
        EXPECT_EQ(reading.error->line, 1U);
        EXPECT_EQ(reading.error->reason.view(), "malformed array size \"" + std::string(size) + "\"");
    }
}

// Any of C's spellings of a value, suffixes and separators among them.
TEST(ReadListing, ACArraysValuesAreReadAsCReadsThem)
{
    // By the remainder by 3: 255 becomes 0xffu, 160 becomes 160UL, and 128 becomes 0b1000'0000
    // with the separator after the fourth digit.
    expect_reference(read(c_source("const unsigned char logo[160] = {", [](unsigned v) {
        return v % 3 == 0 ? printed("0x%02xu", v) : v % 3 == 1 ? printed("%uUL", v) : "0b" + binary(v).insert(4, "'");
    }, ",", "", "};")));
}

// A C comment in an assembler's listing, as GNU as takes it.
TEST(ReadListing, ACCommentEndsALineOfAListing)
{
    std::string text = "/* the logo,\n   drawn */\n";
    // listing is called with no directive and no newline, so a row is a space, five values of four
    // characters and four commas: 25 characters. Row 2 starts at 50, and 24 characters from 51 are
    // its values without the space.
    for (std::size_t row = 0; row < ROWS; ++row)
        text += "\t.byte " + listing({"", "", "", ",", "", "", BYTES_PER_ROW}, "", hex_c).substr(row * 25 + 1, 24) +
            " /* row */ // more\n";
    SCOPED_TRACE(text);
    expect_reference(read(text));
}

// Another picture under the label, in a comment as each language has one,
// before the picture itself: a compiler or an assembler takes the second.
TEST(ReadListing, ALabelInACommentIsNoLabel)
{
    const std::string other = other_picture();
    // The old array with // before each of its lines, so that neither its name nor its values may
    // count.
    std::string slashed;
    for (const std::string& line : lines_of(c_array("logo", other_bytes())))
        slashed += "// " + line + "\n";
    const std::pair<const char*, std::string> sources[] = {
        {"a C array in /* */", "/* the old logo:\n" + c_array("logo", other_bytes()) + "*/\n" +
                                   c_array("logo", reference())},
        {"a C array in // lines", slashed + c_array("logo", reference())},
        {"a C comment after an array's ';'", "const unsigned char title[] = {1}; /* old:\n" +
                                                 c_array("logo", other_bytes()) + "*/\n" + c_array("logo", reference())},
        {"a C comment after a declaration of no array",
         "static int frame; /* old:\n" + c_array("logo", other_bytes()) + " */\n" + c_array("logo", reference())},
        {"a C comment after code, in C",
         "const char title[] = \"logo\";\nint frame; /* old:\n" + c_array("logo", other_bytes()) + " */\n" +
             c_array("logo", reference())},
        {"a C comment after a character constant", "const char quote = '\"'; /* old:\n" +
                                                       c_array("logo", other_bytes()) + " */\n" +
                                                       c_array("logo", reference())},
        {"a C comment in a listing", "/*\nlogo:" + other + "*/\nlogo:" + DATA},
        {"a C comment after the values", "\t.db 1 /* the old one\nlogo:" + other + "*/\nlogo:" + DATA},
        {"a C comment after an instruction", "\tlda #0 /* old:\nlogo:" + other + "*/\nlogo:" + DATA},
        {"a C comment after a register's quote", "\tex af,af' /* old:\nlogo:" + other + "*/\nlogo:" + DATA},
        {"; // and * comments", "; logo:" + other + "// logo:" + other + "* logo" + other + "logo:" + DATA},
        {"a /* in a ; comment", "\tlda #0 ; see /* below\nlogo:" + DATA},
        {"a /* in a string", "\t.byte \"/*\"\n\t.asciiz \"a /* b\", 0\nlogo:" + DATA},
        {"a /* in a C string", "const char name[] = \"/* logo\";\n" + c_array("logo", reference())},
        {"a C comment after an include guard's line", "#ifndef LOGO_H\n#define LOGO_H /* old:\n" +
                                                          c_array("logo", other_bytes()) + "*/\n" +
                                                          c_array("logo", reference()) + "#endif\n"},
    };
    for (const auto& [name, text] : sources) {
        SCOPED_TRACE(name);
        expect_reference(read(text, "logo"));
    }
    // An unclosed comment is told where it opens, even when it was met while looking for the
    // label. When the comment does close, the label in it stays unfound, and the line is the
    // text's last: 1 + 33 + 1 = 35 for the listing and 1 + 34 + 1 = 36 for the array.
    const BadListing bad[] = {
        {"/* logo:" + DATA, 1, R"(no "*/" for the comment's "/*")"},
        {".db 1\n\tlda #0 /* old\n" + c_array("logo", reference()), 2, R"(no "*/" for the comment's "/*")"},
        {"/*\nlogo:" + DATA + "*/\n", 35, "no label \"logo\""},
        {"/*\n" + c_array("logo", reference()) + "*/", 36, "no label \"logo\""},
    };
    expect_refused(bad, "logo");
}

const std::string RAW_BYTES = "binary data, not a listing: -b reads raw bytes";

// Raw bytes given without -b, told by a control character among their
// first 160 bytes before any byte of a picture was read.
TEST(ReadListing, RawBytesAreToldToBeSo)
{
    // Its first byte is 0, a control character, which is enough to tell raw bytes by.
    const Bitmap bitmap = reference();
    const std::string bytes(bitmap.begin(), bitmap.end());
    // Seven bytes that start with a printable one, so that more than the first byte has to be
    // looked at.
    const std::string sprite = "<" + std::string(4, '\0') + "~\xff";
    // The limit is exact: a control character as byte 160, after 159 spaces, still tells raw
    // bytes; as byte 161 it is an ordinary fault of the line. A SUB before it ends the input
    // first. After .db 1 a byte of the picture has been read, and the usual message comes back.
    const BadListing bad[] = {
        {bytes, 1, RAW_BYTES},
        {sprite + bytes.substr(sprite.size()), 1, RAW_BYTES},
        {"\n\n" + bytes, 1, RAW_BYTES},
        {"; the ship\n" + sprite, 1, RAW_BYTES},
        {std::string(BITMAP_BYTES - 1, ' ') + "\x01", 1, RAW_BYTES},
        {"logo:\n\x1b", 1, RAW_BYTES},
        {std::string(BITMAP_BYTES, ' ') + "\x01", 1, "not a byte directive"},
        {std::string(BITMAP_BYTES - 1, ' ') + "\x1a\x01", 1, "only 0 of 160 bytes"},
        {".db 1\n" + bytes, 2, "not a byte directive"},
    };
    expect_refused(bad);
    // With a label it is the same: the control character tells raw bytes before the label is found
    // or just after it, but not once a value has been read.
    const BadListing labelled[] = {
        {bytes, 1, RAW_BYTES},
        {"logo: " + sprite, 1, RAW_BYTES},
        {"logo:\n.db 1\n" + bytes, 3, "not a byte directive"},
    };
    expect_refused(labelled, "logo");
}

// A C comment over 2^32 line feeds, made as they are read, for no file
// could be written so fast.
class LongComment final : public ByteSource {
public:
    // TextInput asks for a block at a time, never for fewer than 2 bytes.
    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) override
    {
        // The calls go through three states: the opening, then line feeds until the count is used
        // up, then the closing, and after that 0 for the end of the input.
        if (!opened_) {
            opened_ = true;
            return put(buffer, "/*");
        }
        if (line_feeds_ == 0) {
            // Remembers whether the closing was already given, so it is given once and the next
            // call reports the end.
            const bool closed = closed_;
            closed_ = true;
            return closed ? 0 : put(buffer, "*/");
        }
        // Compared in 64 bits, as the count may not fit a size_t; the smaller of the two is at
        // most size, so the cast loses nothing.
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, line_feeds_));
        std::fill_n(buffer, count, '\n');
        line_feeds_ -= count;
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    static std::ptrdiff_t put(unsigned char* buffer, std::string_view text)
    {
        // Copies without a check on the room, which the two-character texts passed here do not
        // need.
        std::copy(text.begin(), text.end(), buffer);
        return static_cast<std::ptrdiff_t>(text.size());
    }

    // Has to be 64 bits wide: 2^32 itself does not fit in 32.
    std::uint64_t line_feeds_ = std::uint64_t{1} << 32U;
    bool opened_ = false;
    bool closed_ = false;
};

// Where a count of 32 bits would wrap, on 32-bit Windows, the line after
// 2^32 others is told as it is, as it is on other systems.
TEST(ReadListing, LinesPastTheFirst2To32AreToldAsTheyAre)
{
    // Runs where long or size_t is narrower than 64 bits, and is skipped elsewhere, as four
    // gigabytes of line feeds take their time.
    if (sizeof(unsigned long) >= 8 && sizeof(std::size_t) >= 8)
        GTEST_SKIP() << "no count the reader could keep wraps at 2^32 here";
    LongComment source;
    auto in = std::make_unique<TextInput>(source);
    PictureBytes taken;
    const std::optional<ListingError> error = read_listing(*in, {}, taken);
    ASSERT_TRUE(error);
    // The comment closes on the line after 2^32 line feeds. A count of 32 bits would have wrapped
    // and said 1.
    EXPECT_EQ(error->line, (std::uint64_t{1} << 32U) + 1);
    EXPECT_EQ(error->reason.view(), "only 0 of 160 bytes");
}

std::string first_bytes(const PictureBytes& taken, std::size_t count)
{
    // count must not be more than the bytes taken; the callers keep it to what was read.
    return {reinterpret_cast<const char*>(taken.bytes.get()), count};
}

// size is what the whole input holds, not what is kept of it, so it may be above or below 160.
struct BinaryCase {
    const char* name;
    Blocks blocks;
    std::uint64_t size;
};

void expect_counted(const BinaryCase& binary_case, const std::string& bytes)
{
    SCOPED_TRACE(binary_case.name);
    ScriptedSource source(binary_case.blocks);
    PictureBytes taken;
    const BinaryReading reading = read_binary(source, {}, taken);
    EXPECT_EQ(reading.error, 0);
    EXPECT_EQ(reading.size, binary_case.size);
    // What a short input leaves is its own.
    const std::size_t kept = binary_case.size >= BITMAP_BYTES ? BITMAP_BYTES : 0;
    EXPECT_EQ(first_bytes(taken, kept), bytes.substr(0, kept));
}

TEST(ReadListing, RawBytesAreCountedWhateverTheirNumber)
{
    const Bitmap bitmap = reference();
    const std::string bytes(bitmap.begin(), bitmap.end());
    // The bytes past a picture are counted and not kept, so a caller can say how many there were.
    // An empty block stands for an end of file, so the block after it adds nothing to the count.
    const BinaryCase cases[] = {
        {"at once", {bytes}, BITMAP_BYTES},
        {"a byte a read", [&bytes] {
             Blocks blocks;
             for (const char c : bytes)
                 blocks.emplace_back(std::string(1, c));
             return blocks;
         }(), BITMAP_BYTES},
        {"nothing", {}, 0},
        {"one short", {bytes.substr(1)}, BITMAP_BYTES - 1},
        {"one more", {bytes + "\n"}, BITMAP_BYTES + 1},
        {"a megabyte more", {bytes, std::string(std::size_t{1} << 20U, '\x1a')}, BITMAP_BYTES + (1U << 20U)},
        {"an end of file ends them", {bytes, "", "more"}, BITMAP_BYTES},
    };
    for (const BinaryCase& binary_case : cases)
        expect_counted(binary_case, bytes);
    // Seven bytes arrive before the read fails; the error number of the source has to come back,
    // not a short count.
    ScriptedSource failing({bytes.substr(0, 7), ScriptedSource::FAILURE});
    failing.error_number = EISDIR;
    PictureBytes taken;
    EXPECT_EQ(read_binary(failing, {}, taken).error, EISDIR);
}

// Pictures of other sizes, in every layout.

const PictureSize SIZES[] = {{1, 1}, {7, 9}, {8, 8}, {40, 32}, {84, 48}, {128, 64}, {4096, 8}, {8, 4096}};

// Bytes that differ from their neighbours, so that a byte read in another's
// place, or one too many or too few, shows; seeded apart for each picture.
std::string varied_bytes(std::size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    // The step of 97 runs through all 256 values and would then start over; adding i / 256 shifts
    // every block by one. With seed 0, byte 0 is 13 and byte 256 is 14, so a read that is off by
    // 256 shows as well.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 97 + static_cast<std::size_t>(seed) * 31 + 13 + i / 256) % 256);
    return bytes;
}

// A picture's bytes as a format of bitmap2db-check writes them at any size:
// a label line, if any, then a unit of the layout (a row, a page or a
// tile) or at most 16 bytes a line.
struct SizedFormat {
    const char* name;
    const char* label_line; // '@' the label; empty where none goes
    const char* start;      // '@' the label, or "picture" without one;
                            // 'W', 'H' and 'N' the width, height and count
    const char* line;
    const char* byte;       // a printf format of a byte
    const char* separator;
    const char* line_end;
    const char* end;
    // Set for the format that states its own size and holds rows-lsb alone; the tests then leave
    // the shape out and skip the other layouts.
    bool xbm;
};

// Entries 1 and 5 are used by index further down, for the title's listing and its C header, so
// keep their places.
const SizedFormat SIZED_FORMATS[] = {
    {"db", "@:\r\n", "\r\n", ".db ", "$%x", ",", "\r\n", "", false},
    {"byte", "@:\n", "", "\t.byte ", "$%02x", ",", "\n", "", false},
    {"acme", "@\n", "", "\t!byte ", "$%02x", ",", "\n", "", false},
    {"gas", "@:\n", "", "\t.byte ", "0x%02x", ",", "\n", "", false},
    {"z80", "@:\n", "", "\tdb ", "0x%02x", ",", "\n", "", false},
    {"c", "", "#define @_width W\n#define @_height H\n\nstatic const unsigned char @[N] = {\n", "    ", "0x%02x", ", ",
     ",\n", "};\n", false},
    {"xbm", "", "#define @_width W\n#define @_height H\nstatic unsigned char @_bits[] = {\n", "   ", "0x%02x", ", ",
     ",\n", "};\n", true},
};

// A format's text with its label, the picture's sides and its count put in.
std::string filled(const char* text, const std::string& name, PictureSize size, std::size_t count)
{
    std::string filled;
    // Goes over the template once, so a name that itself holds one of these letters is not changed
    // again. In the templates W, H, N and @ can stand for nothing else.
    for (const char* c = text; *c != '\0'; ++c) {
        filled += *c == '@' ? name
                : *c == 'W' ? std::to_string(size.width)
                : *c == 'H' ? std::to_string(size.height)
                : *c == 'N' ? std::to_string(count)
                            : std::string(1, *c);
    }
    return filled;
}

std::string written_sized(const SizedFormat& format, const std::string& bytes, PictureSize size, Layout layout,
                          Label label = std::nullopt)
{
    const std::string name(label.value_or("picture"));
    // Without a label no label line is written, but the start of a C array or an XBM still needs a
    // name, which is then picture.
    std::string text = label ? filled(format.label_line, name, size, bytes.size()) : "";
    text += filled(format.start, name, size, bytes.size());
    const std::size_t unit = unit_bytes(size, layout);
    // The size of bytes has to be a multiple of the unit. A page of the 84 x 48 picture is 84
    // bytes, so it takes five lines of 16 and one of 4, and the next page starts a new line.
    for (std::size_t unit_start = 0; unit_start < bytes.size(); unit_start += unit) {
        for (std::size_t at = unit_start; at < unit_start + unit; at += 16) {
            text += format.line;
            // Through unsigned char, as a plain char may be negative and would then print as more
            // than two digits.
            for (std::size_t i = at; i < std::min(at + 16, unit_start + unit); ++i)
                text += (i > at ? format.separator : "") + printed(format.byte, static_cast<unsigned char>(bytes[i]));
            text += format.line_end;
        }
    }
    return text + format.end;
}

void expect_bytes(const Reading& reading, const std::string& bytes, PictureSize size, Layout layout)
{
    ASSERT_FALSE(reading.error) << reading.error->line << ": " << reading.error->reason.view();
    EXPECT_EQ(reading.size, size);
    EXPECT_EQ(reading.layout, layout);
    // Compared as a condition, so a failure does not print thousands of bytes.
    EXPECT_TRUE(reading.bytes == bytes);
}

// Alone, and by its label after another picture, whose bytes are too many
// for one picture read whole.
void expect_read_back_at(const SizedFormat& format, PictureSize size, Layout layout)
{
    const std::size_t count = layout_bytes(size, layout);
    // Seeded by the sides, whose sums differ from 7 modulo 256 for every size in SIZES, so this
    // picture and the other one have different bytes at each place.
    const std::string bytes = varied_bytes(count, size.width + size.height);
    const std::string other = varied_bytes(count, 7);
    // An XBM says its own size; the command line may say it too.
    const PictureShape shape{size, layout};
    const PictureShape given = format.xbm ? PictureShape{} : shape;
    expect_bytes(read(written_sized(format, bytes, size, layout), std::nullopt, given), bytes, size, layout);
    const std::string source =
        written_sized(format, other, size, layout, "other") + written_sized(format, bytes, size, layout, "logo");
    expect_bytes(read(source, "logo", given), bytes, size, layout);
    // Giving the XBM the shape it states itself must change nothing; for the other formats this is
    // the same call as before.
    expect_bytes(read(source, "logo", shape), bytes, size, layout);
    const Reading whole = read(source, std::nullopt, given);
    ASSERT_TRUE(whole.error);
    // Built from the same BytesOf the messages use, so it checks that the right size and layout
    // are named, and the tests below check the words.
    EXPECT_EQ(whole.error->reason.view(), (FixedText<255>() << "more than " << BytesOf{size, layout}).view());
}

TEST(ReadListing, EveryFormatReadsBackEveryLayoutAtEverySize)
{
    for (const SizedFormat& format : SIZED_FORMATS) {
        for (const PictureSize size : SIZES) {
            for (const LayoutName& layout : LAYOUT_NAMES) {
                SCOPED_TRACE(std::string(format.name) + " " + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + " " + std::string(layout.name));
                // An XBM is in rows with the low bit first, so its format is paired with that
                // layout and skipped for the rest.
                if (!format.xbm || layout.layout == Layout::ROWS_LSB)
                    expect_read_back_at(format, size, layout.layout);
            }
        }
    }
}

// Refused at its line, for its reason, read as a picture of that shape.
void expect_refused_as(const BadListing& faulty, const PictureShape& shape, Label label = std::nullopt)
{
    SCOPED_TRACE(faulty.reason);
    const Reading reading = read(faulty.text, label, shape);
    ASSERT_TRUE(reading.error);
    EXPECT_EQ(reading.error->line, faulty.line);
    EXPECT_EQ(reading.error->reason.view(), faulty.reason);
}

// Eight pages of 128 columns: 1024 bytes, which the listing below writes as 64 lines of 16.
const PictureShape TITLE{PictureSize{128, 64}, Layout::PAGES};
const std::string TITLE_BYTES = varied_bytes(1024, 0);
const std::string TITLE_LISTING = written_sized(SIZED_FORMATS[1], TITLE_BYTES, {128, 64}, Layout::PAGES);

// A listing's bytes are the layout's for the size: a count of any other
// names both, as does a C array's size.
TEST(ReadListing, ACountOfBytesNotThePicturesNamesBoth)
{
    const std::string c_header = written_sized(SIZED_FORMATS[5], TITLE_BYTES, {128, 64}, Layout::PAGES, "logo");
    const auto resized = [&c_header](const char* size) {
        std::string text = c_header;
        return text.replace(text.find("[1024]"), 6, size);
    };
    const std::string of_pages = "the 1024 bytes of a 128 x 64 picture in pages";
    // Without its last line the listing has 1024 - 16 = 1008 bytes on 63 lines; with one more
    // value the line is 65. A stated size of 160, right for the default picture, is as wrong here
    // as any other.
    const BadListing bad[] = {
        {TITLE_LISTING.substr(0, TITLE_LISTING.rfind("\t.byte")), 63, "only 1008 of " + of_pages},
        {TITLE_LISTING + "\t.byte 1\n", 65, "more than " + of_pages},
        {"", 1, "only 0 of " + of_pages},
        {resized("[1000]"), 4, "an array of 1000 bytes, not the 1024 of a 128 x 64 picture in pages"},
        {resized("[0x3e8]"), 4, "an array of 1000 bytes (\"0x3e8\"), not the 1024 of a 128 x 64 picture in pages"},
        {resized("[160]"), 4, "an array of 160 bytes, not the 1024 of a 128 x 64 picture in pages"},
    };
    for (const BadListing& faulty : bad)
        expect_refused_as(faulty, TITLE);
}

// The default, given or not, says what it always said; the same count in
// another layout is another picture's.
TEST(ReadListing, TheCountIsTheShapesGivenOrNot)
{
    for (const PictureShape& shape : {PictureShape{}, PictureShape{DEFAULT_PICTURE_SIZE, Layout::ROWS}})
        expect_refused_as({TITLE_LISTING, 11, "more than 160 bytes"}, shape);
    // 128 x 64 in tiles is 16 * 8 tiles of 8 bytes, 1024 again. A listing does not say its layout,
    // so the same bytes are read as the caller's shape says.
    expect_bytes(read(TITLE_LISTING, std::nullopt, {PictureSize{128, 64}, Layout::TILES}), TITLE_BYTES, {128, 64},
                 Layout::TILES);
    expect_refused_as({TITLE_LISTING, 61, "more than the 960 bytes of a 120 x 64 picture in rows-lsb"},
                      {PictureSize{120, 64}, Layout::ROWS_LSB});
}

// "an" where the width is said with a vowel first.
TEST(ReadListing, APicturesSizeIsNamedAfterItsArticle)
{
    // Spoken numbers decide, not digits: eleven, eighteen and eight hundred take "an", while one
    // and one hundred and eight take "a". Each size needs fewer than the 1024 bytes of the title's
    // listing, 84 x 96 the most with 1008, so every case ends in the same error.
    const std::pair<PictureSize, const char*> articles[] = {
        {{8, 256}, "an 8 x 256"}, {{11, 186}, "an 11 x 186"}, {{18, 114}, "an 18 x 114"}, {{84, 96}, "an 84 x 96"},
        {{800, 8}, "an 800 x 8"}, {{1, 4096}, "a 1 x 4096"}, {{88, 8}, "an 88 x 8"}, {{108, 32}, "a 108 x 32"}};
    for (const auto& [size, named] : articles) {
        const Reading reading = read(TITLE_LISTING, std::nullopt, {size, Layout::PAGES});
        ASSERT_TRUE(reading.error);
        EXPECT_EQ(reading.error->reason.view(), "more than the " + std::to_string(layout_bytes(size, Layout::PAGES)) +
                                                    " bytes of " + named + " picture in pages");
    }
}

// A picture of the size, not of 40 x 32, given for its listing.
TEST(ReadListing, APictureOfTheSizeIsToldToBeOne)
{
    std::string glyph;
    for (int row = 0; row < 8; ++row)
        glyph += "..oo..o.\n";
    const Reading at_size = read(glyph, std::nullopt, {PictureSize{8, 8}, Layout::TILES});
    ASSERT_TRUE(at_size.error);
    EXPECT_EQ(at_size.error->line, 1U);
    EXPECT_EQ(at_size.error->reason.view(), PICTURE);
    // At the default size a row of 8 characters is too short for a picture's and is passed over as
    // a label, so what is left to say is that no bytes came.
    const Reading at_default = read(glyph);
    ASSERT_TRUE(at_default.error);
    EXPECT_EQ(at_default.error->reason.view(), "only 0 of 160 bytes");
}

TEST(ReadListing, RawBytesAreReadAtThePicturesSize)
{
    // 84 x 48 in pages: 6 pages of 84 bytes, 504 in all.
    const std::string bytes = varied_bytes(layout_bytes({84, 48}, Layout::PAGES), 3);
    for (const std::string& input : {bytes, bytes.substr(1), bytes + "\n"}) {
        ScriptedSource source({input});
        PictureBytes taken;
        const BinaryReading reading = read_binary(source, {PictureSize{84, 48}, Layout::PAGES}, taken);
        EXPECT_EQ(reading.error, 0);
        EXPECT_EQ(reading.size, input.size());
        // Here a short input's bytes are compared as well, up to the one that is missing.
        const std::size_t kept = std::min(input.size(), bytes.size());
        EXPECT_EQ(first_bytes(taken, kept), input.substr(0, kept));
        // The size is the one asked for, whether the input was complete, short or too long.
        EXPECT_EQ(taken.size, (PictureSize{84, 48}));
    }
}

// XBM as X11 and its tools write it: netpbm's pbmtoxbm, ImageMagick's
// convert, with its trailing comma and uppercase digits, and -f xbm.
const std::pair<const char*, std::string> XBMS[] = {
    {"pbmtoxbm", "#define ship_width 10\n#define ship_height 3\nstatic char ship_bits[] = {\n"
                 " 0x01,0x02,0x02,0x01,0xff,0x03};\n"},
    {"ImageMagick", "#define ship_width 10\n#define ship_height 3\nstatic char ship_bits[] = {\n"
                    "  0x01, 0x02, 0x02, 0x01, 0xFF, 0x03, };\n"},
    {"bitmap2db-check", "#define ship_width 10\n#define ship_height 3\nstatic unsigned char ship_bits[] = {\n"
                        "   0x01, 0x02,\n   0x02, 0x01,\n   0xff, 0x03,\n};\n"},
    {"CR LF, the height first, a hot spot", "#define ship_height 3\r\n#define ship_width 10\r\n"
                                            "#define ship_x_hot 4\r\n#define ship_y_hot 1\r\n"
                                            "static unsigned char ship_bits[] = {\r\n"
                                            "   0x01, 0x02, 0x02, 0x01, 0xff, 0x03};\r\n"},
    {"after another XBM and a C array", "#define other_width 8\n#define other_height 2\n"
                                        "static char other_bits[] = {0x00, 0x00};\n"
                                        "const unsigned char title[3] = {1, 2, 3};\n"
                                        "#define ship_width 10\n#define ship_height 3\n"
                                        "static char ship_bits[] = {0x01,0x02,0x02,0x01,0xff,0x03};\n"},
};

// Three rows of two bytes, the low bit being the leftmost cell: 0x01 0x02 sets cells 0 and 9, 0x02
// 0x01 cells 1 and 8, and 0xff 0x03 all ten.
const std::string SHIP = "\x01\x02\x02\x01\xff\x03";

void expect_ship(const Reading& reading)
{
    expect_bytes(reading, SHIP, {10, 3}, Layout::ROWS_LSB);
}

// By its label, and read whole where it is all the file holds.
TEST(ReadListing, AnXbmIsReadAtItsOwnSizeInRowsLsb)
{
    for (const auto& [name, xbm] : XBMS) {
        SCOPED_TRACE(name);
        // The label may be the stem the defines share or the array's full name.
        expect_ship(read(xbm, "ship"));
        expect_ship(read(xbm, "ship_bits"));
        expect_ship(read(xbm, "ship", {PictureSize{10, 3}, Layout::ROWS_LSB}));
    }
    for (const auto& [name, xbm] : XBMS) {
        SCOPED_TRACE(name);
        // The last sample holds another XBM and an array first, so read whole it is no picture of
        // 10 x 3; the others hold the ship and nothing else.
        const bool alone = xbm.find("other") == std::string::npos;
        // The size is given but not the layout, which then comes from the XBM.
        const Reading whole = read(xbm, std::nullopt, {PictureSize{10, 3}, std::nullopt});
        EXPECT_EQ(!whole.error, alone);
        EXPECT_EQ(whole.bytes, alone ? SHIP : "");
    }
}

TEST(ReadListing, AFaultyXbmOrOneTheCommandLineGainsaysSaysWhy)
{
    const std::string ship = XBMS[0].second;
    const auto with = [&ship](const std::string& from, const std::string& to) {
        std::string text = ship;
        return text.replace(text.find(from), from.size(), to);
    };
    const PictureShape none;
    const std::string not_a_side = "\" is not a number from 1 to 4096";
    const std::pair<BadListing, PictureShape> bad[] = {
        {{ship, 3, "the XBM \"ship_bits\" is 10 x 3, not 10 x 4 as --size says"}, {PictureSize{10, 4}, std::nullopt}},
        {{ship, 3, "the XBM \"ship_bits\" is in rows-lsb, not rows as --layout says"}, {std::nullopt, Layout::ROWS}},
        {{ship, 3, "the XBM \"ship_bits\" is in rows-lsb, not pages as --layout says"},
         {PictureSize{10, 3}, Layout::PAGES}},
        {{with("#define ship_height 3\n", ""), 2, "no height defined for the XBM \"ship_bits\""}, none},
        {{with("#define ship_width 10\n", "#define shipwidth 10\n"), 3, "no width defined for the XBM \"ship_bits\""},
         none},
        {{with("ship_width 10", "ship_width 0"), 3, "the XBM's width \"0" + not_a_side}, none},
        {{with("ship_width 10", "ship_width 4097"), 3, "the XBM's width \"4097" + not_a_side}, none},
        {{with("ship_height 3", "ship_height (1+2)"), 3, "the XBM's height \"(1+2)" + not_a_side}, none},
        {{with("ship_height 3", "ship_height"), 3, "the XBM's height \"" + not_a_side}, none},
        {{with("0xff,0x03", "0xff"), 4, "only 5 of the 6 bytes of a 10 x 3 picture in rows-lsb"}, none},
        {{with("0xff,0x03", "0xff,0x03,0x00"), 4, "more than the 6 bytes of a 10 x 3 picture in rows-lsb"}, none},
        {{with("[]", "[12]"), 3, "an array of 12 bytes, not the 6 of a 10 x 3 picture in rows-lsb"}, none},
    };
    for (const auto& [faulty, shape] : bad)
        expect_refused_as(faulty, shape);
}

// An array of no defines of its own is no XBM, whatever its name; and
// --label names the XBM, not another array of its name.
TEST(ReadListing, AnXbmIsAnArrayOfDefinesOfItsOwn)
{
    const std::string bytes = varied_bytes(BITMAP_BYTES, 0);
    // Written as a C header whose defines say 40 and 32; renaming the array to logo_bits would
    // make it look like an XBM with those defines.
    std::string renamed = written_sized(SIZED_FORMATS[5], bytes, DEFAULT_PICTURE_SIZE, Layout::ROWS, "logo");
    renamed.replace(renamed.find("logo["), 5, "logo_bits[");
    // Cut off from its defines, the array is read at the default size and in rows, in spite of its
    // name.
    expect_bytes(read(renamed.substr(renamed.find("static"))), bytes, DEFAULT_PICTURE_SIZE, Layout::ROWS);
    std::string other_defines = renamed;
    // Both defines now belong to another name, so they do not count as this array's, and it is
    // found by its full name as a plain array.
    other_defines.replace(other_defines.find("logo_width"), 4, "lego");
    other_defines.replace(other_defines.find("logo_height"), 4, "lego");
    expect_bytes(read(other_defines, "logo_bits"), bytes, DEFAULT_PICTURE_SIZE, Layout::ROWS);
    const std::string ship = XBMS[0].second;
    // Without the defines, ship is not a name the text has: the array is called ship_bits, and
    // dropping the ending is for an XBM alone.
    expect_refused_as({ship.substr(ship.find("static")), 2, "no label \"ship\""}, {}, "ship");
}

// An XBM's defines give the picture's size only where its bytes are the
// first; and a define whose name is cut short just after a "_width" in it
// is no XBM's.
TEST(ReadListing, OnlyAnXbmOfThePicturesFirstBytesGivesItsSize)
{
    const std::string ship = XBMS[0].second;
    expect_refused_as({"const unsigned char title[] = {1, 2};\n" + ship, 5, "only 8 of 160 bytes"}, {});
    const std::string bytes = varied_bytes(BITMAP_BYTES, 0);
    // 249 characters and "_width" make 255, and the define's name has one more, the x. Compared by
    // its first 255 characters it would pass for the width of the array below, which has no
    // height.
    const std::string stem(249, 'a');
    std::string long_define = "#define " + stem + "_widthx 8\nstatic unsigned char " + stem + "_bits[] = {";
    // Through unsigned char again, so that a byte above 127 is written as such and not as a
    // negative number.
    for (const char byte : bytes)
        long_define += std::to_string(static_cast<unsigned char>(byte)) + ", ";
    expect_bytes(read(long_define + "};\n"), bytes, DEFAULT_PICTURE_SIZE, Layout::ROWS);
}

} // namespace
