/*
 * Runs the mending of drawn pictures over tables of cases and over seeded random drawings, and
 * checks the byte buffer and the diff writer that go with it. A case's text goes through fixed(),
 * and the result is compared byte for byte with the text expected, then through listing_of() with
 * the picture meant, then mended a second time, which must change nothing. A second table holds
 * texts that must come out as they went in. The random trials plant mistakes in a known drawing
 * and compare with a listing worked out apart from the converter. Between them stand single tests
 * for warnings that must remain after mending, failed reads and the hunks of a diff.
 */
#include "checker/fix_picture.h"

#include "core_runs.h"
#include "scripted_streams.h"
#include "drawn_picture.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The checker starts its messages with this name, as in "p.txt:7:40:". The expected messages are
// built from it, and says_what_fix_mends() skips its length to reach the line number.
constexpr const char* NAME = "p.txt";
// U+2588 in UTF-8: three bytes that an editor shows in one column, so putting it in place of one
// cell makes the line two bytes longer.
const std::string BLOCK = "\xe2\x96\x88";
// U+FEFF in UTF-8. It is a byte order mark at the very start of a text; the kept cases also put it
// elsewhere, where it must stay.
const std::string BYTE_ORDER_MARK = "\xef\xbb\xbf";

// The clean picture with lines changed, each line counted from 1.
std::vector<std::string> messages_of(const std::string& text)
{
    return check(Blocks{text}, NAME).messages;
}

// mended and intended are kept apart because the mended text may hold bytes that count for nothing
// in the listing. A CR inside a two-byte character stays in mended, for example, while intended is
// drawn without it, and both must give the same listing.
struct FixCase {
    std::string name;
    std::string text;     // as drawn, with its mistakes
    std::string mended;   // what --fix makes of it
    std::string intended; // the picture meant, whose listing the mended one gives
    // Last and with a default, so that a case names a tab size only when it is about one.
    std::size_t tab_size = DEFAULT_TAB_SIZE;

    // GoogleTest prints a parameter with this operator when a test fails, so the report shows the
    // case's name.
    friend std::ostream& operator<<(std::ostream& stream, const FixCase& c) { return stream << c.name; }
};

// The lines of the clean picture, each changed.
template <typename Change>
std::vector<std::string> lines_with(Change change, std::vector<std::string> lines = clean_lines())
{
    // The index counts from 0 and the number given to change from 1, as the checker's messages
    // count lines. change gets the line itself and may lengthen, shorten or clear it.
    for (std::size_t i = 0; i < lines.size(); ++i)
        change(i + 1, lines[i]);
    return lines;
}

// The clean picture drawn with spaces, each line stripped of those that
// end it, as an editor strips them.
std::vector<std::string> stripped_lines()
{
    return lines_of(stripped_picture());
}

// That picture with a tab on line 4, in CR LF.
std::string crlf_with_a_tab_and_stripped_spaces()
{
    std::vector<std::string> lines = stripped_lines();
    lines[3].replace(8, 8, "\t");
    return joined(lines, "\r\n");
}

// That picture with a mistake of every kind --fix mends, in CR LF.
std::string every_mendable_mistake()
{
    std::vector<std::string> lines = stripped_lines();
    lines[1].replace(8, 8, "\t");
    // The cell further right is replaced first. The other way round, the three bytes put at 4
    // would move cell 35 to byte 37, and the second replacement would hit another cell.
    lines[4].replace(35, 1, BLOCK).replace(4, 1, BLOCK);
    lines[31].replace(8, 1, BLOCK);
    return BYTE_ORDER_MARK + joined(lines, "\r\n");
}

std::vector<FixCase> fix_cases()
{
    const std::string crlf = joined(clean_lines(), "\r\n");
    const std::string spaced = replaced(CLEAN, '.', ' ');
    // Kept as lines as well, because most changes below are made to one line by its number, and
    // joined() puts the line endings back.
    const std::vector<std::string> spaced_lines = lines_of(spaced);
    // The picture drawn with spaces, line `line` changed.
    const auto spaced_with = [&spaced_lines](std::size_t line, auto change) {
        return joined(lines_with([line, change](std::size_t n, std::string& l) { if (n == line) change(l); }, spaced_lines));
    };
    // Replaces the line whatever it held. The picture then has no clear cell, so a tab in it finds
    // neither '.' nor space to go by and must become dots.
    const auto set = [](std::size_t, std::string& l) { l = std::string(WIDTH, 'o'); };
    const std::vector<std::string> dark = lines_with(set);
    // Tabs are worked out by columns as an editor shows them. A tab at column 10 with size 8
    // reaches the stop at 16 and stands for 6 cells, so replacing 6 cells by it must give back the
    // clean line. After a two-byte character in column 10 the tab stands at column 11 and is worth
    // 5, which is why that case also replaces 6 cells: one by the character, five by the tab. A
    // tab in the last cell, column 39, reaches 40 and is worth 1.
    std::vector<FixCase> cases = {
        {"byte_order_mark", BYTE_ORDER_MARK + CLEAN, CLEAN, CLEAN},
        {"byte_order_mark_before_crlf", BYTE_ORDER_MARK + crlf, crlf, crlf},
        // No CR is a character to bitmap2db, wherever it stands.
        {"byte_order_mark_after_crs_and_among_them", "\r\r\xef\r\xbb\xbf" + CLEAN, "\r\r\r" + CLEAN, CLEAN},
        {"a_full_block_with_a_cr_inside", with_line(5, [](std::string& l) { l.replace(4, 1, "\xe2\x96\r\x88"); }),
         with_line(5, [](std::string& l) { l.insert(5, "\r"); }), CLEAN},
        {"full_blocks_for_every_set_pixel", [] {
             // Built by a loop called in place, since replaced() is used here to swap one
             // character for another and a full block is three bytes.
             std::string text;
             for (const char c : CLEAN)
                 text += c == 'o' ? BLOCK : std::string(1, c);
             return text;
         }(),
         CLEAN, CLEAN},
        {"a_full_block_among_o", with_line(5, [](std::string& l) { l.replace(4, 1, BLOCK); }), CLEAN, CLEAN},
        {"full_blocks_past_the_cells_of_a_long_line", with_line(5, [](std::string& l) { l += BLOCK + BLOCK; }),
         with_line(5, [](std::string& l) { l += "oo"; }), with_line(5, [](std::string& l) { l += "oo"; })},

        {"drawn_with_O", replaced(CLEAN, 'o', 'O'), CLEAN, CLEAN},
        {"drawn_with_0", replaced(CLEAN, 'o', '0'), CLEAN, CLEAN},
        {"drawn_with_a_hash", replaced(CLEAN, 'o', '#'), CLEAN, CLEAN},
        {"drawn_with_X", replaced(CLEAN, 'o', 'X'), CLEAN, CLEAN},
        {"drawn_with_an_asterisk", replaced(CLEAN, 'o', '*'), CLEAN, CLEAN},
        {"drawn_with_an_at_sign", replaced(CLEAN, 'o', '@'), CLEAN, CLEAN},
        // The look-alike the checker names; the other stays, a clear cell.
        {"the_named_look_alike_of_two", replaced(with_line(3, [](std::string& l) { l[20] = 'X'; }), 'o', '#'),
         with_line(3, [](std::string& l) { l[20] = 'X'; }), CLEAN},
        {"a_look_alike_past_the_cells_too", replaced(with_line(3, [](std::string& l) { l += "@@"; }), 'o', '@'),
         with_line(3, [](std::string& l) { l += "oo"; }), with_line(3, [](std::string& l) { l += "oo"; })},
        {"a_look_alike_with_crlf", replaced(crlf, 'o', 'O'), crlf, crlf},
        {"a_look_alike_past_the_picture_stays", replaced(CLEAN, 'o', 'O') + "OO\n\x1aO", CLEAN + "OO\n\x1aO", CLEAN},

        {"a_tab_for_eight_clear_cells", with_line(3, [](std::string& l) { l.replace(8, 8, "\t"); }), CLEAN, CLEAN},
        {"a_tab_to_the_next_stop", with_line(10, [](std::string& l) { l.replace(10, 6, "\t"); }), CLEAN, CLEAN},
        {"tabs_one_after_another", with_line(24, [](std::string& l) { l.replace(0, 16, "\t\t"); }), CLEAN, CLEAN},
        {"a_tab_at_the_last_cell", with_line(12, [](std::string& l) { l.back() = '\t'; }), CLEAN, CLEAN},
        {"a_tab_size_of_4", with_line(3, [](std::string& l) { l.replace(8, 4, "\t"); }), CLEAN, CLEAN, 4},
        {"a_tab_size_of_5", with_line(30, [](std::string& l) { l.replace(0, 5, "\t"); }), CLEAN, CLEAN, 5},
        {"a_tab_among_spaces_gives_spaces", replaced(with_line(2, [](std::string& l) { l.replace(8, 8, "\t"); }), '.', ' '),
         spaced, spaced},
        // An editor shows a character outside ASCII in one column.
        {"a_tab_after_a_character_with_a_cr_inside",
         with_line(4, [](std::string& l) { l.replace(10, 6, "\xc3\r\xa9\t"); }),
         with_line(4, [](std::string& l) { l.replace(10, 1, "\xc3\r\xa9"); }),
         with_line(4, [](std::string& l) { l.replace(10, 1, "\xc3\xa9"); })},
        {"a_short_line_with_a_cr_inside_a_character",
         joined(lines_with([](std::size_t n, std::string& l) { if (n == 4) l.replace(10, 1, "\xc3\r\xa9"); }, stripped_lines())),
         spaced_with(4, [](std::string& l) { l.replace(10, 1, "\xc3\r\xa9"); l.resize(41); }),
         spaced_with(4, [](std::string& l) { l.replace(10, 1, "\xc3\xa9"); l.resize(40); })},
        {"a_tab_after_a_character_outside_ascii",
         with_line(4, [](std::string& l) { l.replace(10, 6, "\xc3\xa9\t"); }),
         with_line(4, [](std::string& l) { l.replace(10, 1, "\xc3\xa9"); }),
         with_line(4, [](std::string& l) { l.replace(10, 1, "\xc3\xa9"); })},

        // Clear cells drawn as spaces, which an editor strips off the end
        // of a line.
        {"a_short_line", spaced_with(7, [](std::string& l) { l.resize(34); }), spaced, spaced},
        {"an_empty_line", spaced_with(5, [](std::string& l) { l.clear(); }),
         spaced_with(5, [](std::string& l) { l = std::string(WIDTH, ' '); }),
         spaced_with(5, [](std::string& l) { l = std::string(WIDTH, ' '); })},
        {"a_short_last_line", spaced_with(32, [](std::string& l) { l.resize(32); }), spaced, spaced},
        {"a_short_last_line_without_newline",
         joined(lines_with([](std::size_t n, std::string& l) { l.resize(n == 32 ? 32 : WIDTH); }, spaced_lines), "\n", false),
         joined(spaced_lines, "\n", false), spaced},
        {"a_short_line_at_the_end_of_a_short_picture", replaced(first_lines(20), '.', ' ') + "oooo",
         replaced(first_lines(20), '.', ' ') + "oooo" + std::string(36, ' '), first_lines(20) + "oooo"},
        {"stripped_spaces", stripped_picture(), spaced, spaced},
        // Once a tab that ends a line is spaces, the line was not stripped,
        // and no line is padded.
        {"a_line_that_ends_in_a_tab_was_not_stripped",
         joined(lines_with([](std::size_t n, std::string& l) { if (n == 20) l += '\t'; }, stripped_lines())),
         joined(lines_with([](std::size_t n, std::string& l) { if (n == 20) l += "   "; }, stripped_lines())),
         joined(lines_with([](std::size_t n, std::string& l) { if (n == 20) l += "   "; }, stripped_lines()))},
        {"a_tab_on_a_short_line_among_dots", with_line(7, [](std::string& l) { l.replace(8, 8, "\t"); l.resize(23); }),
         with_line(7, [](std::string& l) { l.resize(30); }), with_line(7, [](std::string& l) { l.resize(30); })},
        {"the_clear_cell_the_picture_has_most_is_a_space",
         replaced(with_line(7, [](std::string& l) { l.replace(8, 8, "\t"); }), '.', ' ').replace(LINE + 10, 3, "..."),
         spaced.substr(0, LINE + 10) + "..." + spaced.substr(LINE + 13), spaced},
        {"the_clear_cell_the_picture_has_most_is_a_dot",
         with_line(7, [](std::string& l) { l.replace(8, 8, "\t"); }).replace(LINE + 10, 3, "   "),
         CLEAN.substr(0, LINE + 10) + "   " + CLEAN.substr(LINE + 13), CLEAN},
        {"no_clear_cell_at_all_gives_dots",
         joined(lines_with([](std::size_t n, std::string& l) { if (n == 3) l.replace(32, 8, "\t"); }, dark)),
         joined(lines_with([](std::size_t n, std::string& l) { if (n == 3) l.replace(32, 8, "........"); }, dark)),
         joined(lines_with([](std::size_t n, std::string& l) { if (n == 3) l.replace(32, 8, "........"); }, dark))},

        {"crlf_stays_crlf", crlf_with_a_tab_and_stripped_spaces(), joined(spaced_lines, "\r\n"), spaced},
        {"a_stray_cr_stays_where_it_is", spaced_with(7, [](std::string& l) { l.resize(34); l.insert(10, "\r"); }),
         spaced_with(7, [](std::string& l) { l.insert(10, "\r"); }), spaced},
        {"a_line_of_crs_alone", spaced_with(7, [](std::string& l) { l = "\r\r"; }),
         spaced_with(7, [](std::string& l) { l = std::string(WIDTH, ' ') + "\r\r"; }),
         spaced_with(7, [](std::string& l) { l = std::string(WIDTH, ' '); })},

        {"nothing_after_a_sub",
         first_lines(10) + clean_lines()[10].replace(0, 8, "\t") + "\n\x1a\t" + BLOCK + BYTE_ORDER_MARK + "\n",
         first_lines(11) + "\x1a\t" + BLOCK + BYTE_ORDER_MARK + "\n", first_lines(11) + "\x1a"},
        {"the_last_row_before_a_sub", replaced(first_lines(31), '.', ' ') + spaced.substr(31 * LINE, 32) + "\n\x1a",
         spaced + "\x1a", spaced},

        {"several_at_once", every_mendable_mistake(), joined(spaced_lines, "\r\n"), spaced},
    };
    return cases;
}

class FixPictureTest : public testing::TestWithParam<FixCase> {};

// Three checks that fail for different reasons: the bytes are not those expected, the bytes do not
// mean the picture intended, or a second mending still finds something to change.
TEST_P(FixPictureTest, MendsItIntoThePictureMeant)
{
    const FixCase& c = GetParam();
    const std::string mended = fixed(c.text, c.tab_size);
    EXPECT_EQ(mended, c.mended);
    // This also guards the table itself: an expected text that was written down wrongly, but that
    // the mending agrees with, would still give another listing than the intended picture.
    EXPECT_EQ(listing_of({mended}), listing_of({c.intended}));
    // The same tab size is passed again, so the second run works under the same rules as the
    // first.
    EXPECT_EQ(fixed(mended, c.tab_size), mended) << "mended again";
}

// The case names become parts of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pictures, FixPictureTest, testing::ValuesIn(fix_cases()),
                         [](const testing::TestParamInfo<FixCase>& info) { return info.param.name; });

// What --fix leaves as it is: what is right, and what has more than one
// meaning.
std::vector<std::pair<std::string, std::string>> kept_cases()
{
    const std::string crlf = joined(clean_lines(), "\r\n");
    return {
        {"clean", CLEAN},
        {"clean_crlf", crlf},
        {"clean_without_last_newline", joined(clean_lines(), "\n", false)},
        {"what_follows_a_sub", CLEAN + "\x1a\t" + BLOCK + "\n\n" + BYTE_ORDER_MARK + "OO\n"},
        {"controls_are_cells", with_line(4, [](std::string& l) { l[3] = '\0'; l[4] = '\x7f'; })},
        {"a_blank_picture", replaced(CLEAN, 'o', '.')},
        {"a_blank_picture_in_spaces", replaced(replaced(CLEAN, 'o', ' '), '.', ' ')},
        {"empty", ""},
        {"a_long_line", with_line(5, [](std::string& l) { l += ".."; })},
        {"a_tab_past_the_cells_of_a_long_line", with_line(3, [](std::string& l) { l += "\t."; })},
        {"lines_after_the_picture", CLEAN + "\t" + BLOCK + "..\n\n" + BYTE_ORDER_MARK + "x\n\t\n"},
        {"a_character_outside_ascii", with_line(4, [](std::string& l) { l.replace(6, 2, "\xc3\xa9"); })},
        {"an_invisible_character", with_line(4, [](std::string& l) { l.replace(6, 3, "\xe2\x80\x8b"); })},
        {"a_byte_of_no_character", with_line(4, [](std::string& l) { l[9] = '\xff'; })},
        {"u_feff_past_the_first_character", with_line(2, [](std::string& l) { l.replace(5, 3, BYTE_ORDER_MARK); })},
        {"u_feff_first_on_another_line", with_line(2, [](std::string& l) { l.replace(0, 3, BYTE_ORDER_MARK); })},
        {"other_block_characters", with_line(6, [](std::string& l) { l.replace(8, 3, "\xe2\x96\x93"); })},
        // Set or clear, either may be meant.
        {"drawn_with_x", replaced(CLEAN, 'o', 'x')},
        {"drawn_with_1", replaced(CLEAN, 'o', '1')},
        {"binary_digits", replaced(replaced(CLEAN, '.', '0'), 'o', '1')},
        {"a_look_alike_where_there_is_an_o", replaced(CLEAN, 'o', 'O').replace(6 * LINE + 10, 1, "o")},
        {"a_look_alike_past_the_picture", replaced(CLEAN, 'o', '.') + "OOOO\n"},
        {"too_few_lines", first_lines(20)},
        // A short line whose missing cells may be anywhere in it: one drawn
        // with '.', which no editor strips, or where a short line kept the
        // space it ends in, or with no clear cell drawn at all.
        {"a_line_one_cell_short_at_its_start", with_line(7, [](std::string& l) { l.erase(0, 1); })},
        {"a_short_line_among_dots", with_line(7, [](std::string& l) { l.resize(34); })},
        {"an_empty_line_among_dots", with_line(5, [](std::string& l) { l.clear(); })},
        {"a_short_last_line_among_dots", with_line(32, [](std::string& l) { l.resize(39); })},
        {"a_short_line_at_the_end_of_a_short_picture_among_dots", first_lines(20) + "oooo"},
        {"a_short_line_among_spaces_and_dots",
         replaced(with_line(7, [](std::string& l) { l.resize(34); }), '.', ' ').replace(LINE + 10, 3, "...")},
        {"a_short_line_that_ends_in_a_space_beside_one_that_does_not",
         joined(lines_with([](std::size_t n, std::string& l) {
             l.resize(n == 7 ? 34 : n == 9 ? 20 : WIDTH);
             std::replace(l.begin(), l.end(), '.', ' ');
         }))},
        {"a_short_line_in_a_picture_of_set_pixels",
         joined(lines_with([](std::size_t n, std::string& l) { l = std::string(n == 3 ? 37 : WIDTH, 'o'); }))},
        {"a_line_cut_by_a_sub", first_lines(10) + "oooo\x1a\n"},
        {"a_short_line_before_a_sub", first_lines(9) + "oooo\n\r\x1a"},
        {"crs_after_the_last_line", first_lines(31) + "\r\r"},
        // An image, or what is no text, mended as text would be one no more.
        {"a_png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0(\0\0\0 ", 24)},
        {"a_bmp", std::string("BM~\0\0\0\0\0\0\0>\0\0\0(\0\0\0(\0\0\0 \0\0\0\1\0\1\0", 30) + std::string(96, '\t')},
        {"a_plain_pbm", "P1\n40 32\n" + std::string(64, '0') + "\n"},
        {"utf16", std::string("\xff\xfeo\0\t\0.\0\n\0", 10)},
        {"binary", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xef\xbb\xbf\t\n\n\xcb\xd7\x02\0", 20)},
    };
}

class KeptTest : public testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(KeptTest, StaysAsItIs)
{
    // Mended with the default tab size and picture size, as KeptTest's parameters carry neither.
    EXPECT_EQ(fixed(GetParam().second), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Pictures, KeptTest, testing::ValuesIn(kept_cases()),
                         [](const testing::TestParamInfo<KeptTest::ParamType>& info) { return info.param.first; });

TEST(FixPicture, ATabPastTheCellsItStandsForLeavesALongLine)
{
    // Four cells, 8 to 11, give way to a tab that reaches the stop at 16 and so stands for eight.
    // The line goes from 40 cells to 36 and a tab, and mended to 44.
    const std::string text = with_line(3, [](std::string& l) { l.replace(8, 4, "\t"); });
    const std::string mended = fixed(text);
    // The tab is spread to its full width even though that makes the line too long. The extra
    // cells are not cut off, since nothing tells which of them are too many.
    EXPECT_EQ(mended, with_line(3, [](std::string& l) { l.insert(8, "...."); }));
    // Column 41 is the first cell past the row, and 44 less 40 gives the shift of 4. The warning
    // must outlive the mending, so that the drawing still gets looked at.
    EXPECT_EQ(messages_of(mended), std::vector<std::string>{std::string(NAME) + ":3:41: warning: line 3 has 44 cells, not "
                                                                                "40: every row after it is shifted 4 cells "
                                                                                "right; make it 40 cells"});
}

TEST(FixPicture, ALineOneCellShortAtItsStartAmongDotsKeepsItsWarning)
{
    // Padded at its end, its row would stay shifted, and be clean.
    const std::string text = with_line(7, [](std::string& l) { l.erase(0, 1); });
    EXPECT_EQ(fixed(text), text);
    // With 39 cells on the line, column 40 is where the first missing cell would be.
    EXPECT_EQ(messages_of(fixed(text)), std::vector<std::string>{std::string(NAME) + ":7:40: warning: line 7 has 39 cells, "
                                                                                     "not 40: every row after it is shifted 1 "
                                                                                     "cell left; make it 40 cells"});
}

TEST(FixPicture, LookAlikesBesideAnOStayWithTheirWarnings)
{
    const std::string text = replaced(CLEAN, 'o', '#').replace(9 * LINE + 9, 1, "o");
    EXPECT_EQ(fixed(text), text);
    // A run of '#' on each side of every row, one where the two meet in
    // rows 20 and 21, but where the 'o' is.
    const std::vector<std::string> messages = messages_of(text);
    EXPECT_EQ(messages.size(), 61U);
    EXPECT_TRUE(std::all_of(messages.begin(), messages.end(), [](const std::string& message) {
        return message.find(": warning: '#' is a clear cell to bitmap2db") != std::string::npos;
    }));
    EXPECT_EQ(messages_of(fixed(text)), messages);
}

TEST(FixPicture, BlocksForSetPixelsLeaveTheLookAlikes)
{
    // Once the blocks are set pixels, the picture has an 'o', and '#' may
    // mean anything.
    const std::string text = replaced(CLEAN, 'o', '#').replace(4 * LINE + 4, 1, BLOCK);
    EXPECT_EQ(fixed(text), replaced(CLEAN, 'o', '#').replace(4 * LINE + 4, 1, "o"));
}

TEST(FixPicture, EveryByteOrderMarkAtTheStartGoes)
{
    // Taking away only the first mark would bring the second to the start, and mending the result
    // again would change it once more.
    EXPECT_EQ(fixed(BYTE_ORDER_MARK + BYTE_ORDER_MARK + CLEAN), CLEAN);
}

TEST(ByteBuffer, ReadsEveryBlockToTheEnd)
{
    // A full block, a block of one byte and a long one. The short read in the middle must not be
    // taken for the end of the input, and the buffer has to keep what it already holds while it
    // grows.
    ScriptedSource source({std::string(TextInput::BLOCK_SIZE, 'a'), std::string("b"), std::string(70000, 'c')});
    ByteBuffer buffer;
    ASSERT_EQ(buffer.read_all(source), 0);
    EXPECT_EQ(buffer.view(), std::string(TextInput::BLOCK_SIZE, 'a') + "b" + std::string(70000, 'c'));
}

TEST(ByteBuffer, AFailedReadSaysWhy)
{
    // read_all() returns 0 for success, so a failure for which errno is 0 cannot be passed on as
    // it is. EIO must be returned in its place.
    for (const int error : {EIO, ENOSPC, 0}) {
        // Two bytes arrive before the failure, so the error must be reported even when part of the
        // input was read.
        ScriptedSource source({std::string("ab"), ScriptedSource::FAILURE});
        source.error_number = error;
        // Cleared in each round, so that a value left by the round before cannot pass for this
        // one's.
        errno = 0;
        ByteBuffer buffer;
        EXPECT_EQ(buffer.read_all(source), error != 0 ? error : EIO);
    }
}

// Diffs of texts with the same lines, some changed, as diff -u writes them.
struct DiffCase {
    std::string name;
    std::string before;
    std::string after;
    std::string diff;

    friend std::ostream& operator<<(std::ostream& stream, const DiffCase& c) { return stream << c.name; }
};

// Lines "1" to "count", each with its LF, those in `changed` as "N changed".
std::string numbered(std::size_t count, const std::vector<std::size_t>& changed = {}, bool last_newline = true)
{
    // numbered(5, {5}, false) gives "1" to "4" with an LF each, then "5 changed" with none. The
    // same call without changes gives the text before, so the two differ only in the lines named.
    std::string text;
    for (std::size_t line = 1; line <= count; ++line) {
        text += std::to_string(line);
        if (std::find(changed.begin(), changed.end(), line) != changed.end())
            text += " changed";
        // Only the last line can go without its LF; the others need it to be lines at all.
        if (line < count || last_newline)
            text += '\n';
    }
    return text;
}

std::vector<DiffCase> diff_cases()
{
    const std::string header = "--- p.txt\n+++ p.txt\n";
    return {
        {"none", numbered(20), numbered(20), ""},
        {"one_line_in_the_middle", numbered(20), numbered(20, {10}),
         header + "@@ -7,7 +7,7 @@\n 7\n 8\n 9\n-10\n+10 changed\n 11\n 12\n 13\n"},
        {"the_first_line", numbered(20), numbered(20, {1}), header + "@@ -1,4 +1,4 @@\n-1\n+1 changed\n 2\n 3\n 4\n"},
        {"the_last_line", numbered(20), numbered(20, {20}), header + "@@ -17,4 +17,4 @@\n 17\n 18\n 19\n-20\n+20 changed\n"},
        {"one_line_alone", "a\n", "b\n", header + "@@ -1 +1 @@\n-a\n+b\n"},
        {"a_run_then_the_lines_it_puts_in_place", numbered(20), numbered(20, {5, 6}),
         header + "@@ -2,8 +2,8 @@\n 2\n 3\n 4\n-5\n-6\n+5 changed\n+6 changed\n 7\n 8\n 9\n"},
        // Six unchanged lines between: one hunk; seven: two.
        {"changes_six_apart_in_one_hunk", numbered(30), numbered(30, {10, 17}),
         header + "@@ -7,14 +7,14 @@\n 7\n 8\n 9\n-10\n+10 changed\n 11\n 12\n 13\n 14\n 15\n 16\n-17\n+17 changed\n 18\n 19\n 20\n"},
        {"changes_seven_apart_in_two", numbered(30), numbered(30, {10, 18}),
         header + "@@ -7,7 +7,7 @@\n 7\n 8\n 9\n-10\n+10 changed\n 11\n 12\n 13\n@@ -15,7 +15,7 @@\n 15\n 16\n 17\n-18\n+18 changed\n 19\n 20\n 21\n"},
        {"no_newline_on_a_changed_last_line", numbered(5, {}, false), numbered(5, {5}, false),
         header + "@@ -2,4 +2,4 @@\n 2\n 3\n 4\n-5\n\\ No newline at end of file\n+5 changed\n\\ No newline at end of file\n"},
        {"no_newline_on_an_unchanged_last_line", numbered(5, {}, false), numbered(5, {3}, false),
         header + "@@ -1,5 +1,5 @@\n 1\n 2\n-3\n+3 changed\n 4\n 5\n\\ No newline at end of file\n"},
        {"crlf_lines_as_they_are", "a\r\nb\r\n", "a\r\nc\r\n", header + "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
        {"an_empty_line_as_context", "\n\nx\n", "\n\ny\n", header + "@@ -1,3 +1,3 @@\n \n \n-x\n+y\n"},
    };
}

class DiffTest : public testing::TestWithParam<DiffCase> {};

TEST_P(DiffTest, IsWhatDiffWrites)
{
    EXPECT_EQ(diff_of("p.txt", GetParam().before, GetParam().after), GetParam().diff);
}

INSTANTIATE_TEST_SUITE_P(Texts, DiffTest, testing::ValuesIn(diff_cases()),
                         [](const testing::TestParamInfo<DiffCase>& info) { return info.param.name; });

TEST(Diff, ANameWithASpaceEndsInATabForPatch)
{
    // The tab marks where the name ends, as a space in it could otherwise be read as the end. The
    // cases above, with no space in the name, expect no tab.
    EXPECT_EQ(diff_of("my logo.txt", "a\n", "b\n"), "--- my logo.txt\t\n+++ my logo.txt\t\n@@ -1 +1 @@\n-a\n+b\n");
}

// A drawing with, here and there, the mistakes that --fix mends and no
// other: tabs for runs of clear cells up to a stop, clear cells drawn as
// spaces that an editor stripped off the end of every line, full blocks or
// a look-alike for set pixels, a byte order mark, CR LF.
struct Mendable {
    // text holds the planted mistakes and drawn the same picture without them, in the same clear
    // cells and line endings. Mending must be given tab_size, or the tabs would be spread to other
    // stops than they were planted for.
    std::string text;
    std::string drawn;
    std::size_t tab_size;
};

Mendable plant_mendable(Drawings& drawings)
{
    std::vector<std::string> lines = drawings.lines();
    // One drawing in three. The clear cells become spaces in lines itself, so that drawn has them
    // too and only the missing ends of the lines tell the two texts apart.
    const bool stripped = drawings.number(3) == 0;
    if (stripped) {
        for (std::string& line : lines)
            std::replace(line.begin(), line.end(), '.', ' ');
    }
    // 8 is listed twice, so half the drawings use the default size.
    const std::size_t tab_size = std::vector<std::size_t>{8, 8, 4, 5}[drawings.number(4)];
    // One drawing in four gets a look-alike, one of the six characters in the string; NUL means
    // none.
    const char look_alike = drawings.number(4) == 0 ? "O0#X*@"[drawings.number(6)] : '\0';
    std::vector<std::string> mistaken;
    for (const std::string& line : lines) {
        // For a line of spaces alone, find_last_not_of() returns npos, and adding 1 wraps it to 0:
        // nothing of the line is kept.
        const std::size_t kept = stripped ? line.find_last_not_of(' ') + 1 : line.size();
        std::string text;
        for (std::size_t column = 0; column < kept;) {
            // The first stop past the column, never the column itself: with size 8, column 10
            // gives 16 and so does column 8.
            const std::size_t stop = (column / tab_size + 1) * tab_size;
            // An editor strips a tab that ends a line too.
            const bool fits = stop < kept || (stop == kept && !stripped);
            // A tab may only replace clear cells: the next 'o' must lie at or past the stop, and
            // npos, when there is none, is greater than any stop. The number is drawn before the
            // other conditions are looked at, so whether a tab fits does not change how many
            // numbers this step uses.
            if (drawings.number(8) == 0 && fits && line.find('o', column) >= stop) {
                text += '\t';
                column = stop;
                continue;
            }
            const char cell = line[column++];
            // A look-alike takes the place of every 'o' of the drawing, and no block is mixed in.
            // An 'o' left over, or a block that becomes one, would make the look-alike ambiguous,
            // and it would rightly stay.
            if (cell == 'o' && look_alike != '\0')
                text += look_alike;
            else if (cell == 'o' && drawings.number(4) == 0)
                text += BLOCK;
            else
                text += cell;
        }
        mistaken.push_back(text);
    }
    const std::string ending = drawings.number(2) == 0 ? "\n" : "\r\n";
    const bool last_newline = drawings.number(4) != 0;
    // The byte order mark, on one drawing in five, goes to the mistaken text alone. The line
    // ending and the choice of a last newline go to both, since mending must leave them as they
    // are.
    return {(drawings.number(5) == 0 ? BYTE_ORDER_MARK : "") + joined(mistaken, ending, last_newline),
            joined(lines, ending, last_newline), tab_size};
}

constexpr int TRIALS = 400;

TEST(FixPictureProperties, WhatItMendsGivesThePictureAsDrawn)
{
    // A fixed seed, so that a failing trial comes back with the same number and the same text on
    // the next run.
    Drawings drawings(21);
    for (int trial = 0; trial < TRIALS; ++trial) {
        const Mendable planted = plant_mendable(drawings);
        const std::string mended = fixed(planted.text, planted.tab_size);
        // listing_as_drawn() reads the picture by its own simple rules, so the expected listing
        // does not rest on the converter that reads the mended text.
        ASSERT_EQ(listing_of({mended}), listing_as_drawn(planted.drawn)) << "trial " << trial << ":\n" << planted.text;
        // The right listing is not enough: the checker must have nothing left to say, as the
        // mistakes planted are all of kinds that mending removes.
        ASSERT_EQ(messages_of(mended), std::vector<std::string>{}) << "trial " << trial << ":\n" << planted.text;
    }
}

// Whether the messages hold one of a kind that --fix mends.
bool says_what_fix_mends(const std::vector<std::string>& messages, const std::string& mended)
{
    // Matches 0 to 39 cells, so long lines are left out, as mending does not shorten them. It is
    // static so that the expression is compiled once and not for each trial.
    static const std::regex SHORT_LINE(R"(: line \d+ has ([0-9]|[1-3][0-9]) cells?, not 40)");
    // '0' is no set pixel where the picture also has a '1'.
    const std::string look_alikes = mended.find('1') == std::string::npos ? "O0#X*@" : "O#X*@";
    // Short lines are padded only where an editor stripped the spaces off, so in other pictures a
    // warning about one may remain.
    const bool stripped = drawing_of(mended).spaces_stripped;
    // A message starts with the name and a colon, so the line number begins one past the name's
    // length and std::stoul stops at the next colon: "p.txt:7:40: ..." gives 7. It would throw on
    // a message with no number there.
    return std::any_of(messages.begin(), messages.end(), [&look_alikes, stripped](const std::string& message) {
        // A look-alike past the picture's lines, where short lines put
        // cells, stays.
        const bool on_picture_lines = std::stoul(message.substr(std::strlen(NAME) + 1)) <= static_cast<unsigned long>(ROWS);
        // The text searched for is six characters long, so the look-alike that the message names
        // stands at named + 6.
        const std::size_t named = on_picture_lines ? message.find("; if '") : std::string::npos;
        return message.find("byte order mark") != std::string::npos || message.find("(U+2588)") != std::string::npos ||
               message.find("a tab is") != std::string::npos || (stripped && std::regex_search(message, SHORT_LINE)) ||
               (named != std::string::npos && look_alikes.find(message[named + 6]) != std::string::npos);
    });
}

TEST(FixPictureProperties, OnceMendedAPictureStaysAsItIsAndHasNothingLeftToMend)
{
    Drawings drawings(22);
    for (int trial = 0; trial < TRIALS; ++trial) {
        // Every other trial puts a planted drawing in front of a piece of this text, from none of
        // it to all of it. The 1 added to the size allows the whole, and keeps the bound above 0
        // when the text is empty.
        std::string text = drawings.any();
        if (trial % 2 == 0)
            text = plant_mendable(drawings).text + text.substr(0, drawings.number(text.size() + 1));
        // The default tab size is used, whatever size the tabs were planted for. The rows may then
        // come out too long, which does not matter here: what is tested is that mending settles,
        // not which picture it gives.
        const std::string mended = fixed(text);
        ASSERT_EQ(fixed(mended), mended) << "trial " << trial << ":\n" << text;
        ASSERT_FALSE(says_what_fix_mends(messages_of(mended), mended)) << "trial " << trial << ":\n" << text;
        // The text as it came, before mending: where the checker finds nothing wrong with it, not
        // one byte may change.
        if (check(Blocks{text}, NAME).result == CheckResult::CLEAN) {
            ASSERT_EQ(mended, text) << "trial " << trial << ":\n" << text;
        }
    }
}

} // namespace
