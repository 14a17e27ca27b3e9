/*
 * Runs the picture checker on texts built in memory and compares its messages, their places and
 * its result with what is expected. The tests reach the global check through two small wrappers or
 * directly, and get back the messages, the text they were cut from and a result. A table of cases
 * drives two parameterized tests, one for the words and places, one for the shape editors can
 * parse. Single tests then cover a failed read, long input, other picture sizes and the limits on
 * repeated warnings. Two property tests at the end use generated drawings: one compares pictures
 * without a warning with their listing, the other plants a single mistake and looks for its one
 * warning.
 */
#include "checker/check_picture.h"

#include "core_runs.h"
#include "drawn_picture.h"
#include "scripted_streams.h"
#include "test_pictures.h"
#include "textio/fixed_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The checker puts this name in front of each message. The table leaves it out and the tests add
// it back, so a change here needs no change in the cases; the test of several mistakes and its
// list of places spell the name out and would need one.
constexpr const char* NAME = "p.txt";

// Hands the blocks to the checker under NAME at its default picture size, and checks on the way
// that whatever text came out ends in a newline. No text at all is accepted, since a clean or a
// quiet run says nothing. Tests that need another picture size call the global function themselves
// and so go without this newline check.
Checked check(Blocks blocks, bool quiet = false)
{
    // The leading colons matter: inside this namespace the plain name finds these wrappers first,
    // and they hide the global function of the same name.
    Checked run = ::check(std::move(blocks), NAME, quiet);
    EXPECT_TRUE(run.text.empty() || run.text.back() == '\n') << "a message without its newline";
    return run;
}

// Gives the whole text as a single block, the simplest way for input to arrive. Tests that care
// how the input is cut up build the blocks themselves.
Checked check(const std::string& text)
{
    return check(Blocks{text});
}

// One row of the table: an input, the messages it must give in order, and the result. The two
// parameterized tests both take their input from it.
struct CheckCase {
    // Doubles as the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as googletest demands of parameter names.
    const char* name;
    std::string text;
    std::vector<std::string> messages; // each without the leading NAME
    // Kept apart from the messages because it does not follow from their number: a picture ended
    // early by SUB gives a note and is still CLEAN, while one warning makes it WARNED.
    CheckResult result;

    // googletest prints a parameter through this operator when a test fails. Printing just the
    // name keeps control bytes and a whole picture out of the report.
    friend std::ostream& operator<<(std::ostream& stream, const CheckCase& c) { return stream << c.name; }
};

// The messages for stripped_picture(), worked out from the shape its rows have instead of being
// written out 31 times. A row's last drawn cell is the farther of cell row and cell WIDTH - 1 -
// row, counted from 0, and the spaces after it are gone.
std::vector<std::string> stripped_picture_messages()
{
    std::vector<std::string> messages;
    // Starts at 1 because row 0 is drawn to its last cell, max(0, 39) + 1 = 40, and so gives no
    // message. Up to row 31 each later row comes out shorter than 40.
    for (std::size_t row = 1; row < static_cast<std::size_t>(ROWS); ++row) {
        // Row 1 keeps max(1, 38) + 1 = 39 cells, row 20 keeps max(20, 19) + 1 = 21 and row 31
        // keeps max(31, 8) + 1 = 32. The message stands one column past the last cell kept, so for
        // row 1 at 2:40.
        const std::size_t cells = std::max(row, WIDTH - 1 - row) + 1;
        const std::string line = std::to_string(row + 1);
        messages.push_back(":" + line + ":" + std::to_string(cells + 1) + ": warning: line " + line + " has " +
                           std::to_string(cells) + " cells, not 40");
    }
    messages[0] += ": every row after it is shifted 1 cell left; make it 40 cells; an editor may have stripped the spaces "
                   "that end the lines: draw clear pixels with '.'";
    // Later lines get just the advice on length: after the first wrong line the rows are already
    // out of step, and a shift told for one line alone would no longer be the whole of it.
    for (std::size_t i = 1; i < messages.size(); ++i)
        messages[i] += "; make it 40 cells";
    return messages;
}

// Fits only the first line of a wrong length, and only when it has 39 cells. Lines short by
// another number spell their shift out in the table.
const std::string SHIFT_1_LEFT = "every row after it is shifted 1 cell left; make it 40 cells";
// Ends the warnings about characters outside ASCII and about bytes that form no character; those
// about tabs and look-alikes have endings of their own.
const std::string ASCII_ONLY = "; draw in ASCII only, with 'o' for a set pixel";

// The words for a look-alike in a picture that also has an 'o'. A picture without any 'o' gets a
// different warning, which names one look-alike for the whole picture, so this text is expected
// there just for the other kinds.
std::string clear_look_alike(char look_alike)
{
    // Begins with a std::string so that the plus signs join text; a character literal plus a char
    // would add two numbers.
    return std::string(1, '\'') + look_alike +
           "' is a clear cell to bitmap2db, which sets only 'o'; if it marks a set pixel, draw it as 'o'";
}

// The warnings of a picture whose set pixels are drawn with look_alike from
// line first on, beside an 'o' elsewhere: one at the start of each run.
std::vector<std::string> look_alike_runs(const std::string& text, std::size_t first, char look_alike)
{
    // Expects text to have at least ROWS lines, the ones it looks at being at least WIDTH cells
    // long, since both are indexed without a check. Line first counts from 1.
    std::vector<std::string> messages;
    const std::vector<std::string> lines = lines_of(text);
    for (std::size_t line = first; line <= static_cast<std::size_t>(ROWS); ++line) {
        const std::string& drawn = lines[line - 1];
        // Stops at WIDTH, as a look-alike beyond the picture's cells is not reported as one; the
        // warning on the line's length speaks for it.
        for (std::size_t cell = 0; cell < WIDTH; ++cell) {
            // A run begins at the line's first cell or after a different character, so "..OO.O"
            // gives columns 3 and 6. Looking back no farther than the line's start makes a run
            // that goes on in the next line count again there.
            if (drawn[cell] == look_alike && (cell == 0 || drawn[cell - 1] != look_alike))
                messages.push_back(":" + std::to_string(line) + ":" + std::to_string(cell + 1) + ": warning: " +
                                   clear_look_alike(look_alike));
        }
    }
    return messages;
}

// The clean picture with its set pixels from line first on drawn with
// look_alike.
std::string drawn_from(std::size_t first, char look_alike)
{
    std::string text = CLEAN;
    // Line first starts (first - 1) lines of LINE bytes into the text, newlines included, so 17
    // skips 16 whole lines and leaves their 'o' alone. With 1, no 'o' is left at all, and the
    // callers put one back to get the warnings for a look-alike beside an 'o'.
    std::replace(text.begin() + static_cast<std::ptrdiff_t>((first - 1) * LINE), text.end(), 'o', look_alike);
    return text;
}

// The character as UTF-8.
std::string utf8(char32_t code)
{
    // Picks the shortest form that holds the code and fills it from the top bits down, six bits to
    // each following byte. U+200E gives 0xE0 | 2, 0x80 | 0 and 0x80 | 0x0E, which is E2 80 8E. The
    // shift binds tighter than the mask, and the mask tighter than the or, so no more parentheses
    // are needed. Surrogates and codes above U+10FFFF are not turned away; the caller must not
    // pass them.
    if (code < 0x80)
        return {static_cast<char>(code)};
    if (code < 0x800)
        return {static_cast<char>(0xC0 | code >> 6U), static_cast<char>(0x80 | (code & 0x3FU))};
    if (code < 0x10000)
        return {static_cast<char>(0xE0 | code >> 12U), static_cast<char>(0x80 | (code >> 6U & 0x3FU)),
                static_cast<char>(0x80 | (code & 0x3FU))};
    return {static_cast<char>(0xF0 | code >> 18U), static_cast<char>(0x80 | (code >> 12U & 0x3FU)),
            static_cast<char>(0x80 | (code >> 6U & 0x3FU)), static_cast<char>(0x80 | (code & 0x3FU))};
}

// What follows what an image is: the program that reads it.
const std::string NOT_A_PICTURE = ", not a picture drawn as text: img2bitmap turns an image into a picture";

// Text in UTF-16, each character two bytes, the low one first or last.
std::string utf16(const std::string& text, bool low_first)
{
    // The byte order mark in the matching order comes first, and the expected warning names the
    // text as UTF-16 either way round.
    std::string wide = low_first ? "\xff\xfe" : "\xfe\xff";
    // Each char is widened with a zero byte, which is right for ASCII only. The braces make a
    // string of exactly these two characters; with parentheses the two values would be taken as a
    // count and a fill character.
    for (const char c : text)
        wide += low_first ? std::string{c, '\0'} : std::string{'\0', c};
    return wide;
}

// Builds the table, grouped by kind of mistake. Columns count bytes from 1, and a byte order mark
// counts too: a first line of 41 cells after one is reported at 1:44, not 1:41. A short line is
// reported just past its last cell, a long one at its first extra cell. Where several messages are
// due they are listed in the order of their places, since the test compares the whole list.
std::vector<CheckCase> check_cases()
{
    // Short names for the last column. W goes with a case that has at least one warning, C with
    // one that has no message or just a note.
    const auto W = CheckResult::WARNED;
    const auto C = CheckResult::CLEAN;
    // Many cases swap bytes for as many others, so that the line keeps its 40 cells and the length
    // warning stays out of the way; where the count changes, that warning is listed as well. The
    // clean cases matter as much as the rest: they pin down what must stay silent, such as stray
    // CRs, blank lines after the picture and a picture left blank on purpose.
    std::vector<CheckCase> cases = {
        {"clean", CLEAN, {}, C},
        {"clean_crlf", joined(clean_lines(), "\r\n"), {}, C},
        {"clean_without_last_newline", joined(clean_lines(), "\n", false), {}, C},
        {"clean_crlf_without_last_newline", joined(clean_lines(), "\r\n", false), {}, C},
        {"blank_lines_after_the_picture", CLEAN + "\n  \n\t\n\n", {}, C},
        {"sub_after_the_picture", CLEAN + "\x1a" + "oooo\n", {}, C},
        {"sub_in_place_of_the_last_terminator", joined(clean_lines(), "\n", false) + "\x1a", {}, C},
        {"stray_cr_inside_a_line", with_line(4, [](std::string& l) { l.insert(10, "\r\r"); }), {}, C},
        {"nul_and_other_controls_are_cells", with_line(4, [](std::string& l) { l[3] = '\0'; l[4] = '\x7f'; }), {}, C},

        {"line_of_39", with_line(7, [](std::string& l) { l.pop_back(); }),
         {":7:40: warning: line 7 has 39 cells, not 40: " + SHIFT_1_LEFT}, W},
        {"line_of_41", with_line(7, [](std::string& l) { l += '.'; }),
         {":7:41: warning: line 7 has 41 cells, not 40: every row after it is shifted 1 cell right; make it 40 cells"}, W},
        {"line_of_41_with_crlf_the_cr_is_no_column",
         joined([] { auto l = clean_lines(); l[6] += "o"; return l; }(), "\r\n"),
         {":7:41: warning: line 7 has 41 cells, not 40: every row after it is shifted 1 cell right; make it 40 cells"}, W},
        {"a_line_cut_before_a_space_is_no_stripped_picture", replaced(with_line(3, [](std::string& l) { l.resize(31); }), '.', ' '),
         {":3:32: warning: line 3 has 31 cells, not 40: every row after it is shifted 9 cells left; make it 40 cells"}, W},
        {"trailing_spaces_stripped", stripped_picture(), stripped_picture_messages(), W},
        {"dots_past_the_picture_leave_the_stripped_spaces", stripped_picture() + "....\n",
         [] {
             auto messages = stripped_picture_messages();
             messages.emplace_back(":33:1: warning: line 33 is past the 32 rows of the picture, and bitmap2db ignores it; delete it");
             return messages;
         }(),
         W},
        {"an_empty_line_after_one_ending_in_a_space_is_stripped",
         replaced(with_line(6, [](std::string& l) { l.back() = ' '; }), '.', ' ').replace(6 * LINE, LINE - 1, ""),
         {":7:1: warning: line 7 has 0 cells, not 40: every row after it is shifted 40 cells left; make it 40 cells; an editor "
          "may have stripped the spaces that end the lines: draw clear pixels with '.'"}, W},
        {"trailing_spaces_stripped_but_dots_elsewhere", with_line(1, [](std::string& l) { l.resize(30); l[3] = ' '; }),
         {":1:31: warning: line 1 has 30 cells, not 40: every row after it is shifted 10 cells left; make it 40 cells"}, W},
        {"empty_line_inside", with_line(5, [](std::string& l) { l.clear(); }),
         {":5:1: warning: line 5 has 0 cells, not 40: every row after it is shifted 40 cells left; make it 40 cells"}, W},
        {"every_wrong_line_the_first_with_its_shift",
         joined([] { auto l = clean_lines(); l[1].pop_back(); l[8] += ".."; l[14].clear(); l[31].pop_back(); return l; }()),
         {":2:40: warning: line 2 has 39 cells, not 40: " + SHIFT_1_LEFT,
          ":9:41: warning: line 9 has 42 cells, not 40; make it 40 cells",
          ":15:1: warning: line 15 has 0 cells, not 40; make it 40 cells",
          ":32:40: warning: line 32 has 39 cells, not 40; make it 40 cells"}, W},
        {"a_long_last_line_after_a_wrong_one",
         joined([] { auto l = clean_lines(); l[30] += "."; l[31] += "..."; return l; }()),
         {":31:41: warning: line 31 has 41 cells, not 40: every row after it is shifted 1 cell right; make it 40 cells",
          ":32:41: warning: line 32 has 43 cells, not 40; make it 40 cells"}, W},
        {"last_line_of_39", with_line(32, [](std::string& l) { l.pop_back(); }),
         {":32:40: warning: line 32 has 39 cells, not 40: bitmap2db takes its last 1 cell from what follows it; make it 40 cells"}, W},
        {"last_line_of_42_without_newline", joined([] { auto l = clean_lines(); l[31] += "oo"; return l; }(), "\n", false),
         {":32:41: warning: line 32 has 42 cells, not 40: bitmap2db ignores its last 2 cells; make it 40 cells"}, W},
        {"last_line_of_39_without_newline", joined([] { auto l = clean_lines(); l[31].pop_back(); return l; }(), "\n", false),
         {":32:40: warning: line 32 has 39 cells, not 40: bitmap2db takes its last 1 cell from what follows it; make it 40 cells"}, W},

        {"20_lines", first_lines(20),
         {":20:41: warning: the picture has 20 lines, not 32: rows 21 to 32 will be clear; add the missing lines"}, W},
        {"20_lines_and_12_cells",
         first_lines(20) + "oooooooooooo",
         {":21:13: warning: the picture has 21 lines, not 32: the rest of row 21 and rows 22 to 32 will be clear; add the missing lines"}, W},
        {"21_lines_the_last_without_newline", first_lines(21).substr(0, 21 * LINE - 1),
         {":21:41: warning: the picture has 21 lines, not 32: rows 22 to 32 will be clear; add the missing lines"}, W},
        {"a_short_last_line_is_a_short_picture", first_lines(20) + "oooooooooooo\n",
         {":21:13: warning: the picture has 21 lines, not 32: the rest of row 21 and rows 22 to 32 will be clear; add the missing lines"}, W},
        {"a_long_last_line_spills_into_the_next_row", first_lines(10) + std::string(41, 'o') + "\n",
         {":11:41: warning: line 11 has 41 cells, not 40: every row after it is shifted 1 cell right; make it 40 cells",
          ":11:42: warning: the picture has 11 lines, not 32: the rest of row 12 and rows 13 to 32 will be clear; add the missing lines"}, W},
        {"a_long_line_before_a_sub", first_lines(10) + std::string(42, 'o') + "\n\x1a",
         {":11:41: warning: line 11 has 42 cells, not 40: every row after it is shifted 2 cells right; make it 40 cells",
          ":12:1: note: SUB (Ctrl+Z) ends the picture here: the rest of row 12 and rows 13 to 32 will be clear"}, W},
        {"29_lines", first_lines(29),
         {":29:41: warning: the picture has 29 lines, not 32: rows 30 to 32 will be clear; add the missing lines"}, W},
        {"30_lines", first_lines(30),
         {":30:41: warning: the picture has 30 lines, not 32: rows 31 to 32 will be clear; add the missing lines"}, W},
        {"30_lines_and_a_cell", first_lines(30) + "o",
         {":31:2: warning: the picture has 31 lines, not 32: the rest of row 31 and row 32 will be clear; add the missing lines"}, W},
        {"31_lines", first_lines(31),
         {":31:41: warning: the picture has 31 lines, not 32: row 32 will be clear; add the missing lines"}, W},
        {"1_line", first_lines(1),
         {":1:41: warning: the picture has 1 line, not 32: rows 2 to 32 will be clear; add the missing lines"}, W},
        {"empty", "", {":1:1: warning: the picture is empty: every row will be clear; draw 32 lines of 40 cells"}, W},
        {"only_crs", "\r\r\r\r", {":1:1: warning: the picture is empty: every row will be clear; draw 32 lines of 40 cells"}, W},

        {"a_33rd_line", CLEAN + "o\n", {":33:1: warning: line 33 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
        // However long, a line past the picture has no length of its own,
        // even where the end of the input ends it.
        {"a_short_33rd_line_without_newline", CLEAN + "o", {":33:1: warning: line 33 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
        {"a_33rd_line_of_40_without_newline", CLEAN + std::string(WIDTH, 'o'),
         {":33:1: warning: line 33 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
        {"a_long_33rd_line_without_newline", CLEAN + std::string(WIDTH + 5, 'o'),
         {":33:1: warning: line 33 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
        {"a_long_34th_line_without_newline", CLEAN + "\n" + std::string(WIDTH + 5, 'o'),
         {":34:1: warning: line 34 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
        {"after_blank_lines", CLEAN + "\n \t\n  x\n",
         {":35:3: warning: line 35 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
        {"long_lines_past_the_picture_once", CLEAN + std::string(100, 'o') + "\n\t\xff" + std::string(50, '.') + "\n",
         {":33:1: warning: line 33 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
        {"a_long_last_line_then_lines_past_it", with_line(32, [](std::string& l) { l += "\t\xe2\x96\x88oo"; }) + "ooo\n",
         {":32:41: warning: line 32 has 46 cells, not 40: bitmap2db ignores its last 6 cells; make it 40 cells",
          ":33:1: warning: line 33 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},

        {"byte_order_mark", "\xef\xbb\xbf" + CLEAN,
         {":1:1: warning: a UTF-8 byte order mark: bitmap2db reads it as 3 cells, so every row is shifted 3 cells right; save the file without it"}, W},
        {"byte_order_mark_and_a_long_first_line", "\xef\xbb\xbf" + with_line(1, [](std::string& l) { l += '.'; }),
         {":1:1: warning: a UTF-8 byte order mark: bitmap2db reads it as 3 cells, so every row is shifted 3 cells right; save the file without it",
          ":1:44: warning: line 1 has 41 cells, not 40: every row after it is shifted 1 cell right; make it 40 cells"}, W},
        {"a_byte_order_mark_later_is_a_character", with_line(2, [](std::string& l) { l.replace(5, 3, "\xef\xbb\xbf"); }),
         {":2:6: warning: U+FEFF takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_byte_order_mark_first_on_another_line_is_a_character",
         with_line(2, [](std::string& l) { l.replace(0, 3, "\xef\xbb\xbf"); }),
         {":2:1: warning: U+FEFF takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_byte_order_mark_later_on_the_first_line_is_a_character",
         with_line(1, [](std::string& l) { l.replace(4, 3, "\xef\xbb\xbf"); }),
         {":1:5: warning: U+FEFF takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_byte_order_mark_after_one_is_a_character",
         "\xef\xbb\xbf" + with_line(1, [](std::string& l) { l.replace(4, 3, "\xef\xbb\xbf"); }),
         {":1:1: warning: a UTF-8 byte order mark: bitmap2db reads it as 3 cells, so every row is shifted 3 cells right; save the file without it",
          ":1:8: warning: U+FEFF takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},

        {"tab_for_a_cell", with_line(3, [](std::string& l) { l[4] = '\t'; }),
         {":3:5: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'"}, W},
        {"tab_for_eight_cells", with_line(3, [](std::string& l) { l.replace(8, 8, "\t"); }),
         {":3:9: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'",
          ":3:34: warning: line 3 has 33 cells, not 40: every row after it is shifted 7 cells left; make it 40 cells"}, W},
        {"tab_after_the_picture_is_blank", CLEAN + "\t\n", {}, C},
        {"a_tab_where_a_short_line_before_puts_a_terminator",
         joined([] { auto l = clean_lines(); l[6].pop_back(); l[11][0] = '\t'; l[13][0] = '\xff'; return l; }()),
         {":7:40: warning: line 7 has 39 cells, not 40: " + SHIFT_1_LEFT,
          ":12:1: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'",
          ":14:1: warning: byte 0xFF is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"a_tab_past_the_cells_of_a_long_line", with_line(3, [](std::string& l) { l += "\t\xff"; }),
         {":3:41: warning: line 3 has 42 cells, not 40: every row after it is shifted 2 cells right; make it 40 cells"}, W},
        {"a_tab_once_a_line", with_line(3, [](std::string& l) { l[4] = '\t'; l[9] = '\t'; }).replace(8 * LINE + 20, 1, "\t"),
         {":3:5: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'",
          ":9:21: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'"}, W},

        {"full_block_for_three_cells", with_line(4, [](std::string& l) { l.replace(0, 3, "\xe2\x96\x88"); }),
         {":4:1: warning: '\xe2\x96\x88' (U+2588) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"full_block_for_one_cell", with_line(4, [](std::string& l) { l.replace(0, 1, "\xe2\x96\x88"); }),
         {":4:1: warning: '\xe2\x96\x88' (U+2588) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY,
          ":4:41: warning: line 4 has 42 cells, not 40: every row after it is shifted 2 cells right; make it 40 cells"}, W},
        {"two_bytes", with_line(4, [](std::string& l) { l.replace(6, 2, "\xc3\xa9"); }),
         {":4:7: warning: '\xc3\xa9' (U+00E9) takes 2 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"four_bytes", with_line(4, [](std::string& l) { l.replace(6, 4, "\xf0\x9f\x98\x80"); }),
         {":4:7: warning: '\xf0\x9f\x98\x80' (U+1F600) takes 4 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"an_invisible_character_by_number_alone", with_line(4, [](std::string& l) { l.replace(6, 3, "\xe2\x80\xae"); }),
         {":4:7: warning: U+202E takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_lone_byte", with_line(4, [](std::string& l) { l[9] = '\xff'; }),
         {":4:10: warning: byte 0xFF is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"a_sequence_cut_short", with_line(4, [](std::string& l) { l.replace(9, 2, "\xe2\x96"); }),
         {":4:10: warning: byte 0xE2 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"a_sequence_cut_by_the_line_end", with_line(4, [](std::string& l) { l.replace(38, 2, "\xe2\x96"); }),
         {":4:39: warning: byte 0xE2 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"an_overlong_form", with_line(4, [](std::string& l) { l.replace(9, 2, "\xc0\xaf"); }),
         {":4:10: warning: byte 0xC0 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"an_overlong_three_byte_form", with_line(4, [](std::string& l) { l.replace(9, 3, "\xe0\x80\xaf"); }),
         {":4:10: warning: byte 0xE0 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"an_overlong_four_byte_form", with_line(4, [](std::string& l) { l.replace(9, 4, "\xf0\x8f\xbf\xbf"); }),
         {":4:10: warning: byte 0xF0 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"a_surrogate", with_line(4, [](std::string& l) { l.replace(9, 3, "\xed\xa0\x80"); }),
         {":4:10: warning: byte 0xED is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"above_u10ffff", with_line(4, [](std::string& l) { l.replace(9, 4, "\xf4\x90\x80\x80"); }),
         {":4:10: warning: byte 0xF4 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"a_lead_byte_of_no_form", with_line(4, [](std::string& l) { l.replace(9, 4, "\xf5\x80\x80\x80"); }),
         {":4:10: warning: byte 0xF5 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"the_largest_character", with_line(4, [](std::string& l) { l.replace(9, 4, "\xf4\x8f\xbf\xbf"); }),
         {":4:10: warning: '\xf4\x8f\xbf\xbf' (U+10FFFF) takes 4 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_sequence_cut_by_the_end_of_the_input", joined(clean_lines(), "\n", false).replace(32 * LINE - 3, 2, "\xf0\x9f"),
         {":32:39: warning: byte 0xF0 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"a_sequence_cut_by_a_newline_then_one_on_the_next_line",
         with_line(4, [](std::string& l) { l.replace(39, 1, "\xe2"); }).replace(4 * LINE + 2, 2, "\xc3\xa9"),
         {":4:40: warning: byte 0xE2 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY,
          ":5:3: warning: '\xc3\xa9' (U+00E9) takes 2 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_byte_that_breaks_a_sequence_begins_its_own", with_line(4, [](std::string& l) { l.replace(9, 3, "\xe2\xc3\xa9"); }),
         {":4:10: warning: byte 0xE2 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"a_soft_hyphen_by_number_alone", with_line(4, [](std::string& l) { l.replace(6, 2, "\xc2\xad"); }),
         {":4:7: warning: U+00AD takes 2 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_c1_control_by_number_alone", with_line(4, [](std::string& l) { l.replace(6, 2, "\xc2\x85"); }),
         {":4:7: warning: U+0085 takes 2 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_zero_width_space_by_number_alone", with_line(4, [](std::string& l) { l.replace(6, 3, "\xe2\x80\x8b"); }),
         {":4:7: warning: U+200B takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_tag_character_by_number_alone", with_line(4, [](std::string& l) { l.replace(6, 4, "\xf3\xa0\x80\x81"); }),
         {":4:7: warning: U+E0001 takes 4 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"the_last_invisible_and_the_first_visible_after_it", with_line(4, [](std::string& l) { l.replace(6, 3, "\xe2\x80\xaf"); }),
         {":4:7: warning: '\xe2\x80\xaf' (U+202F) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"only_the_first_byte", with_line(4, [](std::string& l) { l[9] = '\xb7'; l[20] = '\xff'; }),
         {":4:10: warning: byte 0xB7 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"the_first_byte_of_each_line", with_line(4, [](std::string& l) { l.replace(9, 3, "\xe2\x80\xa2"); l[20] = '\xff'; })
                                            .replace(9 * LINE + 7, 1, "\x80"),
         {":4:10: warning: '\xe2\x80\xa2' (U+2022) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY,
          ":10:8: warning: byte 0x80 is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},

        {"drawn_with_O", replaced(CLEAN, 'o', 'O'),
         {":1:1: warning: no 'o' in the picture, so every row will be clear; if 'O' marks a set pixel, draw it as 'o'"}, W},
        // Beside an 'o', a look-alike of a set pixel is a mistake wherever it
        // is drawn.
        {"rows_17_to_32_drawn_with_O", drawn_from(17, 'O'), look_alike_runs(drawn_from(17, 'O'), 17, 'O'), W},
        {"drawn_with_a_hash_and_one_o", drawn_from(1, '#').replace(9 * LINE + 9, 1, "o"),
         look_alike_runs(drawn_from(1, '#').replace(9 * LINE + 9, 1, "o"), 1, '#'), W},
        {"a_run_once_at_its_first_cell", with_line(5, [](std::string& l) { l.replace(10, 4, "OOOO"); }),
         {":5:11: warning: " + clear_look_alike('O')}, W},
        {"each_run_of_a_line", with_line(5, [](std::string& l) { l.replace(10, 2, "00"); l.replace(20, 1, "0"); }),
         {":5:11: warning: " + clear_look_alike('0'), ":5:21: warning: " + clear_look_alike('0')}, W},
        {"every_look_alike_of_a_set_pixel_and_a_run_of_each",
         with_line(12, [](std::string& l) { l.replace(14, 12, "O0#X*@@*X#0O"); }),
         [] {
             // Twelve look-alikes are drawn from offset 14, so in columns 15 to 26, but the two
             // '@' side by side are one run, which leaves eleven warnings.
             std::vector<std::string> messages;
             // The drawn characters with the doubled '@' written once, so that one character
             // stands for one run.
             const std::string look_alikes = "O0#X*@*X#0O";
             // Up to and including the '@' at index 5 the column is 15 + at, so 20. The second '@'
             // takes column 21 without a warning, and from index 6 on everything lies one farther:
             // 16 + 6 = 22 for the '*'.
             for (std::size_t at = 0; at < look_alikes.size(); ++at)
                 messages.push_back(":12:" + std::to_string(at < 6 ? 15 + at : 16 + at) + ": warning: " +
                                    clear_look_alike(look_alikes[at]));
             return messages;
         }(),
         W},
        {"x_and_1_beside_an_o_may_be_clear_pixels", with_line(12, [](std::string& l) { l.replace(14, 4, "x1xX"); }),
         {":12:18: warning: " + clear_look_alike('X')}, W},
        {"a_look_alike_past_the_cells_of_a_long_line", with_line(5, [](std::string& l) { l += "OO"; }),
         {":5:41: warning: line 5 has 42 cells, not 40: every row after it is shifted 2 cells right; make it 40 cells"}, W},
        {"a_look_alike_past_the_picture", CLEAN + "OO#\n",
         {":33:1: warning: line 33 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
        {"a_run_across_lines_is_one_on_each", with_line(5, [](std::string& l) { l.replace(38, 2, "@@"); })
                                                 .replace(5 * LINE, 2, "@@"),
         {":5:39: warning: " + clear_look_alike('@'), ":6:1: warning: " + clear_look_alike('@')}, W},
        // A block is read as clear cells, each of its bytes one, wherever it
        // stands; a character of another kind on the same line is said too.
        {"runs_of_blocks", with_line(4, [](std::string& l) {
             // Each replacement is as long as what it replaces, so the line keeps 40 cells. Two
             // full blocks side by side give one warning at column 1. The shaded block at column
             // 10 and the full block right behind it at column 13 are different characters, so
             // each begins a run of its own.
             l.replace(0, 6, "\xe2\x96\x88\xe2\x96\x88").replace(9, 3, "\xe2\x96\x93").replace(12, 3, "\xe2\x96\x88");
             // A character that is no block, at column 21, is still reported although blocks were
             // named before it on the line: the two are counted apart.
             l.replace(20, 2, "\xc3\xa9");
         }),
         {":4:1: warning: '\xe2\x96\x88' (U+2588) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY,
          ":4:10: warning: '\xe2\x96\x93' (U+2593) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY,
          ":4:13: warning: '\xe2\x96\x88' (U+2588) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY,
          ":4:21: warning: '\xc3\xa9' (U+00E9) takes 2 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        // The blocks between characters that are none, which are said once
        // a line.
        {"the_first_and_last_blocks", with_line(4, [](std::string& l) {
             // Four characters of three bytes each, at columns 1, 4, 7 and 10. U+2580 and U+259F
             // are the ends of the range treated as blocks, and both are named. U+257F and U+25A0
             // lie just outside it; they share the one warning a line gives to other characters,
             // which U+257F uses up, so nothing is expected at column 10.
             l.replace(0, 12, "\xe2\x95\xbf\xe2\x96\x80\xe2\x96\x9f\xe2\x96\xa0");
         }),
         {":4:1: warning: '\xe2\x95\xbf' (U+257F) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY,
          ":4:4: warning: '\xe2\x96\x80' (U+2580) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY,
          ":4:7: warning: '\xe2\x96\x9f' (U+259F) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY},
         W},
        // The one named speaks for all its cells; each run of another is
        // said at its place.
        {"the_most_frequent_look_alike", replaced(with_line(1, [](std::string& l) { l[20] = '#'; }), 'o', 'X'),
         {":1:1: warning: no 'o' in the picture, so every row will be clear; if 'X' marks a set pixel, draw it as 'o'",
          ":1:21: warning: " + clear_look_alike('#')}, W},
        // Two kinds as frequent: the first seen, though the other comes
        // first among the look-alikes.
        {"a_tie_goes_to_the_first_seen",
         replaced(CLEAN, 'o', '.').replace(1 * LINE + 2, 1, "@").replace(2 * LINE + 7, 1, "O").replace(4 * LINE + 1, 1, "@")
             .replace(5 * LINE, 1, "O"),
         {":2:3: warning: no 'o' in the picture, so every row will be clear; if '@' marks a set pixel, draw it as 'o'",
          ":3:8: warning: " + clear_look_alike('O'), ":6:1: warning: " + clear_look_alike('O')}, W},
        {"one_look_alike_at_its_first_place", replaced(with_line(2, [](std::string& l) { l[0] = '@'; l[3] = '@'; }), 'o', '.')
                                              + "\x1a",
         {":2:1: warning: no 'o' in the picture, so every row will be clear; if '@' marks a set pixel, draw it as 'o'"}, W},
        {"look_alikes_of_two_kinds_said_in_file_order",
         replaced(CLEAN, 'o', '.').replace(1 * LINE + 3, 2, "##").replace(8 * LINE, 3, "XXX").replace(11 * LINE + 5, 1, "\t"),
         {":2:4: warning: " + clear_look_alike('#'),
          ":9:1: warning: no 'o' in the picture, so every row will be clear; if 'X' marks a set pixel, draw it as 'o'",
          ":12:6: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'"}, W},
        // '0' for the clear pixels, though they are more.
        {"binary_digits_name_the_1", replaced(replaced(CLEAN, 'o', '0'), '.', '0').replace(2 * LINE + 4, 1, "1"),
         {":3:5: warning: no 'o' in the picture, so every row will be clear; if '1' marks a set pixel, draw it as 'o'"}, W},
        // Left blank on purpose, as a blank frame is: no set pixel is meant.
        {"a_blank_picture_is_no_mistake", replaced(CLEAN, 'o', '.'), {}, C},
        {"a_blank_picture_in_spaces", replaced(replaced(CLEAN, 'o', ' '), '.', ' '), {}, C},
        {"a_blank_picture_in_dots_and_spaces", replaced(replaced(CLEAN, 'o', ' '), '.', ' ').replace(3 * LINE, 20, std::string(20, '.')),
         {}, C},
        {"a_blank_picture_cut_short", replaced(first_lines(20), 'o', '.'),
         {":20:41: warning: the picture has 20 lines, not 32: rows 21 to 32 will be clear; add the missing lines"}, W},
        {"a_blank_picture_ended_by_a_sub", replaced(first_lines(20), 'o', '.') + "\x1a",
         {":21:1: note: SUB (Ctrl+Z) ends the picture here: rows 21 to 32 will be clear"}, C},
        {"a_blank_picture_with_a_byte_order_mark", "\xef\xbb\xbf" + replaced(CLEAN, 'o', '.'),
         {":1:1: warning: a UTF-8 byte order mark: bitmap2db reads it as 3 cells, so every row is shifted 3 cells right; save the file without it"}, W},
        {"a_blank_picture_with_a_tab", replaced(with_line(3, [](std::string& l) { l[4] = '\t'; }), 'o', '.'),
         {":3:5: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'"}, W},
        {"a_blank_picture_with_lines_past_it", replaced(CLEAN, 'o', '.') + "\n-- frame 2 --\n",
         {":34:1: warning: line 34 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
        // Something is drawn, but with no 'o'.
        {"drawn_with_another_character", replaced(CLEAN, 'o', '+'),
         {":1:1: warning: no 'o' in the picture, so every row will be clear; draw set pixels with 'o'"}, W},
        {"one_other_character_past_the_cells", replaced(with_line(9, [](std::string& l) { l += '='; }), 'o', '.'),
         {":1:1: warning: no 'o' in the picture, so every row will be clear; draw set pixels with 'o'",
          ":9:41: warning: line 9 has 41 cells, not 40: every row after it is shifted 1 cell right; make it 40 cells"}, W},
        {"drawn_with_full_blocks", replaced(with_line(5, [](std::string& l) { l.replace(10, 3, "\xe2\x96\x88"); }), 'o', '.'),
         {":1:1: warning: no 'o' in the picture, so every row will be clear; draw set pixels with 'o'",
          ":5:11: warning: '\xe2\x96\x88' (U+2588) takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY}, W},
        {"a_byte_that_begins_no_character_is_drawn", replaced(with_line(5, [](std::string& l) { l[10] = '\xff'; }), 'o', '.'),
         {":1:1: warning: no 'o' in the picture, so every row will be clear; draw set pixels with 'o'",
          ":5:11: warning: byte 0xFF is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},
        {"an_o_as_terminator_only_is_no_set_pixel",
         replaced(with_line(7, [](std::string& l) { l += 'o'; }), 'o', '.').replace(6 * LINE + 40, 1, "o"),
         {":1:1: warning: no 'o' in the picture, so every row will be clear; draw set pixels with 'o'",
          ":7:41: warning: line 7 has 41 cells, not 40: every row after it is shifted 1 cell right; make it 40 cells"}, W},

        {"sub_at_the_start_of_line_11", first_lines(10) + "\x1a" + CLEAN,
         {":11:1: note: SUB (Ctrl+Z) ends the picture here: rows 11 to 32 will be clear"}, C},
        {"sub_inside_line_11", first_lines(10) + "oooo\x1a",
         {":11:5: note: SUB (Ctrl+Z) ends the picture here: the rest of row 11 and rows 12 to 32 will be clear"}, C},
        {"sub_inside_the_last_line", first_lines(31) + "oooo\r\x1a",
         {":32:5: note: SUB (Ctrl+Z) ends the picture here: the rest of row 32 will be clear"}, C},
        {"sub_after_a_short_line", first_lines(9) + "oooooooooooo\n\x1a",
         {":11:1: note: SUB (Ctrl+Z) ends the picture here: the rest of row 10 and rows 11 to 32 will be clear"}, C},
        {"sub_first", "\x1a" + CLEAN, {":1:1: note: SUB (Ctrl+Z) ends the picture here: every row will be clear"}, C},

        // An image, or what is no text at all, is said to be that, once, in
        // place of all that its bytes would make the check say.
        {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0(\0\0\0 ", 24), {":1:1: warning: a PNG image" + NOT_A_PICTURE}, W},
        {"bmp", std::string("BM~\0\0\0\0\0\0\0>\0\0\0(\0\0\0(\0\0\0 \0\0\0\1\0\1\0", 30) + std::string(96, '\xff'),
         {":1:1: warning: a BMP image" + NOT_A_PICTURE}, W},
        {"raw_pbm", "P4\n40 32\n" + std::string(160, '\x0f'), {":1:1: warning: a PBM image" + NOT_A_PICTURE}, W},
        {"plain_pbm", "P1\n40 32\n" + std::string(64, '0') + "\n", {":1:1: warning: a PBM image" + NOT_A_PICTURE}, W},
        {"raw_pgm", "P5 40 32 255\n" + std::string(1280, '\x80'), {":1:1: warning: a PGM image" + NOT_A_PICTURE}, W},
        {"plain_ppm", "P3\t40 32 255\n0 0 0\n", {":1:1: warning: a PPM image" + NOT_A_PICTURE}, W},
        {"utf16_low_byte_first", utf16(CLEAN, true),
         {":1:1: warning: UTF-16 text, which bitmap2db reads byte by byte: save the picture as UTF-8"}, W},
        {"utf16_high_byte_first", utf16(CLEAN, false),
         {":1:1: warning: UTF-16 text, which bitmap2db reads byte by byte: save the picture as UTF-8"}, W},
        {"binary", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xcb\xd7\x02\0", 14),
         {":1:1: warning: binary data, not a picture drawn as text"}, W},
        // What a picture's bytes say stays, though it starts as an image
        // does: a picture that is read as drawn is one, and a BMP has NULs.
        {"clean_picture_starting_as_a_pbm", with_line(1, [](std::string& l) { l.replace(0, 3, "P1 "); }), {}, C},
        {"picture_starting_as_a_bmp", with_line(1, [](std::string& l) { l.replace(0, 3, "BM"); }),
         {":1:40: warning: line 1 has 39 cells, not 40: " + SHIFT_1_LEFT}, W},
        {"picture_starting_as_a_pgm", with_line(1, [](std::string& l) { l.replace(0, 3, "P2"); }),
         {":1:40: warning: line 1 has 39 cells, not 40: " + SHIFT_1_LEFT}, W},
        // A NUL is no text; in a picture read as drawn, a cell all the same.
        {"a_nul_beside_a_mistake", with_line(4, [](std::string& l) { l[3] = '\0'; l.pop_back(); }),
         {":1:1: warning: binary data, not a picture drawn as text"}, W},
        {"a_byte_that_is_no_character_is_text", with_line(4, [](std::string& l) { l[5] = '\xff'; }),
         {":4:6: warning: byte 0xFF is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" + ASCII_ONLY}, W},

        {"several_at_once", "\xef\xbb\xbf" + with_line(2, [](std::string& l) { l[0] = '\t'; l += '.'; }) + "\n.\n",
         {":1:1: warning: a UTF-8 byte order mark: bitmap2db reads it as 3 cells, so every row is shifted 3 cells right; save the file without it",
          ":2:1: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'",
          ":2:41: warning: line 2 has 41 cells, not 40: every row after it is shifted 1 cell right; make it 40 cells",
          ":34:1: warning: line 34 is past the 32 rows of the picture, and bitmap2db ignores it; delete it"}, W},
    };
    // Marks and isolates, which reorder what a terminal shows after them:
    // by number alone, as every other invisible character.
    for (const auto& [name, code] : {std::pair{"left_to_right_mark", U'\u200E'}, {"right_to_left_mark", U'\u200F'},
                                     {"left_to_right_isolate", U'\u2066'}, {"right_to_left_isolate", U'\u2067'},
                                     {"first_strong_isolate", U'\u2068'}, {"pop_directional_isolate", U'\u2069'}}) {
        // The code in hexadecimal as the message has it after "U+", such as 200E. The character
        // itself must not appear in the expected text.
        FixedText<8> number;
        number << Hex{code, 4};
        // All six codes take three bytes in UTF-8, so replacing three cells keeps the line at 40
        // and leaves a single warning, at offset 6 and so column 7. The capture is written code =
        // code because C++17 does not let a lambda capture a structured binding by its plain name.
        // The name may be kept as a pointer, since it points to a string literal.
        cases.push_back({name, with_line(4, [code = code](std::string& l) { l.replace(6, 3, utf8(code)); }),
                         {":4:7: warning: U+" + std::string(number.view()) +
                          " takes 3 cells, not 1: bitmap2db reads each byte as a clear cell" + ASCII_ONLY},
                         W});
    }
    return cases;
}

// Holds no state; it exists to give the two parameterized tests below the same list of cases.
class CheckPictureTest : public testing::TestWithParam<CheckCase> {};

// Runs a case three times: as one block, a byte at a time, and quiet. The first run fixes the
// expected messages and result, and the other two show that neither the cutting of the input nor
// silence changes what is found.
TEST_P(CheckPictureTest, GivesTheMessagesAtTheirPlaces)
{
    const CheckCase& c = GetParam();
    std::vector<std::string> expected;
    for (const std::string& message : c.messages)
        expected.push_back(NAME + message);
    const Checked run = check(c.text);
    EXPECT_EQ(run.messages, expected);
    EXPECT_EQ(run.result, c.result);

    // The same whatever the reads bring, and the same result when quiet.
    Blocks bytes;
    // With one byte to a block, a CR and its LF, the bytes of one character and those of a byte
    // order mark all arrive in separate reads. A checker that looked only within the current block
    // would give other messages here. An empty text gives no blocks at all.
    for (const char byte : c.text)
        bytes.emplace_back(std::string(1, byte));
    EXPECT_EQ(check(bytes).messages, expected) << "a byte a read";
    // Quiet must hold back notes as well as warnings, yet still count the warnings: a caller that
    // wants just the result has to get the same one.
    const Checked quiet = check(Blocks{c.text}, true);
    EXPECT_EQ(quiet.messages, std::vector<std::string>{});
    EXPECT_EQ(quiet.result, c.result);
}

// The function at the end names each test after its case instead of by a number, so a failure or a
// filter shows which one it is.
INSTANTIATE_TEST_SUITE_P(Pictures, CheckPictureTest, testing::ValuesIn(check_cases()),
                         [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// NAME:LINE:COLUMN: warning|note: TEXT, as editors and the problem
// matchers of build tools take it; gcc's matcher sees warnings only.
const std::regex COLUMN_REQUIRED(R"(^(.*):(\d+):(\d+): (warning|note): (.*)$)");
// Here the name is matched as short as possible, in the other form as long as possible, so both
// agree on the place only when a message holds one place of that shape. This form also lets the
// column be empty, which is why the other, where it must have digits, is checked too. As "note" is
// not among its words, a note does not match.
const std::regex GCC_MATCHER(R"(^(.*?):(\d+):(\d*):?\s+(?:fatal\s+)?(warning|error):\s+(.*)$)");

// NAME:LINE:COLUMN as the form takes it from a message; empty when it does
// not match.
std::string place_seen(const std::regex& form, const std::string& message)
{
    // The whole message has to match, not a part of it. The dot does not match a line break in
    // this kind of pattern, so a message that ran over two lines would give an empty place.
    std::smatch match;
    return std::regex_match(message, match, form) ? match[1].str() + ":" + match[2].str() + ":" + match[3].str() : "";
}

// Checks the shape of the messages apart from their words, for the whole table. A warning must be
// understood by both forms, and a note by the first alone.
TEST_P(CheckPictureTest, EveryMessageHasALineAndAColumnForEditors)
{
    // The loop binds to a member of the object check returns, which keeps that whole temporary
    // object alive until the loop ends.
    for (const std::string& message : check(GetParam().text).messages) {
        // The first colon followed by a space ends the place, as the colons inside it are followed
        // by digits. This holds as long as NAME has no such pair itself.
        const std::string place = message.substr(0, message.find(": "));
        EXPECT_EQ(place_seen(COLUMN_REQUIRED, message), place) << message;
        // The 11 is the length of ": warning: ", compared right after the place. It has to change
        // together with the words.
        const bool warning = message.compare(place.size(), 11, ": warning: ") == 0;
        EXPECT_EQ(place_seen(GCC_MATCHER, message), warning ? place : "") << message;
    }
}

// Puts many mistakes into one picture, not in the order of their lines, and compares the places
// alone. This shows that one kind of mistake does not silence another, and that the messages come
// sorted by line and column.
TEST(CheckPicture, SeveralMistakesOfEachKindAreEachNamedInFileOrder)
{
    std::vector<std::string> lines = clean_lines();
    lines[2].pop_back();
    lines[5] += "..";
    // Takes 5 of the 40 cells, so the message stands at 7:36, just past the 35 that remain.
    lines[6].erase(10, 5);
    lines[3][7] = '\t';
    lines[3][20] = '\t';
    lines[12][1] = '\t';
    lines[8].replace(4, 3, "\xe2\x96\x88");
    lines[8][30] = '\xff';
    lines[20][0] = '\xc0';
    lines[25].replace(35, 1, "\t\xc3\xa9");
    const std::string text = "\xef\xbb\xbf" + joined(lines) + "\n  oo\n";
    std::vector<std::string> places;
    for (const std::string& message : check(text).messages)
        places.push_back(message.substr(0, message.find(": ")));
    EXPECT_EQ(places, (std::vector<std::string>{"p.txt:1:1", "p.txt:3:40", "p.txt:4:8", "p.txt:6:41", "p.txt:7:36",
                                                "p.txt:9:5", "p.txt:9:31", "p.txt:13:2", "p.txt:21:1", "p.txt:26:36", "p.txt:26:37",
                                                "p.txt:26:41", "p.txt:34:3"}));
}

// A warning given before the read failed stays, but the result is READ_FAILED and not WARNED.
// Nothing is said of the 31 lines that never came, nor of the first line having 5 cells, because
// what could be judged only with the rest of the input is left open.
TEST(CheckPicture, AFailedReadEndsTheCheckWithoutAWordOnTheRestOfThePicture)
{
    const Checked run = check({std::string("..\t..\n"), ScriptedSource::FAILURE});
    EXPECT_EQ(run.result, CheckResult::READ_FAILED);
    EXPECT_EQ(run.messages, std::vector<std::string>{std::string(NAME)
                                                     + ":1:3: warning: a tab is 1 clear cell to bitmap2db, however wide it "
                                                       "looks; draw clear pixels with '.'"});
}

// The text goes on for three blocks of newlines after the picture, so the checker has to keep
// reading and counting lines long after the last row. The stray 'o' stands on the line after ROWS
// lines of picture and 3 * BLOCK_SIZE blank ones, hence the + 1, and at column 3 behind two
// spaces.
TEST(CheckPicture, ReadsToTheEndOfAFileFarLargerThanAPicture)
{
    std::string text = CLEAN + std::string(std::size_t{3} * TextInput::BLOCK_SIZE, '\n');
    text += "  o";
    const Checked run = check(text);
    EXPECT_EQ(run.messages, std::vector<std::string>{std::string(NAME) + ":" +
                                                     std::to_string(ROWS + 3 * TextInput::BLOCK_SIZE + 1) +
                                                     ":3: warning: line " +
                                                     std::to_string(ROWS + 3 * TextInput::BLOCK_SIZE + 1) +
                                                     " is past the 32 rows of the picture, and bitmap2db ignores it; delete it"});
}

// The limits on look-alike warnings must not apply to lengths: 4096 lines of one cell give 4096
// messages. The first tells the shift, 4096 - 1 = 4095 cells. The last one has only the plain
// advice, because the picture's last line is described in its own way just when it is the first
// wrong one.
TEST(CheckPicture, AtTheLargestSizeEveryLineOfTheWrongLengthIsNamed)
{
    std::string text;
    for (int line = 0; line < 4096; ++line)
        text += "o\n";
    // Calls the global function directly because the wrappers have no parameter for the size.
    const std::vector<std::string> messages = ::check({text}, NAME, false, {4096, 4096}).messages;
    ASSERT_EQ(messages.size(), 4096U);
    EXPECT_EQ(messages.front(), std::string(NAME) + ":1:2: warning: line 1 has 1 cell, not 4096: every row after it is shifted "
                                                    "4095 cells left; make it 4096 cells");
    EXPECT_EQ(messages.back(), std::string(NAME) + ":4096:2: warning: line 4096 has 1 cell, not 4096; make it 4096 cells");
}

// Shows that the limit of 40 is counted afresh for each line, and that reaching it does not hold
// back a later warning of another kind.
TEST(CheckPicture, ALineNamesAtMost40RunsOfLookAlikesAndTheNextLineItsOwn)
{
    // The single 'o' makes the '#' look-alikes beside a set pixel, reported run by run. Without it
    // the picture would get the one warning that there is no 'o'.
    std::string first_line = "o";
    for (int run = 0; run < 50; ++run)
        first_line += ".#";
    // One 'o' and 50 times ".#" make 101 cells; the dots fill the line up to the 128 the size
    // below asks for, so that its length is right.
    first_line.resize(128, '.');
    const std::string text = first_line + "\n" + "#.#.#" + std::string(123, '.') + "\n";
    std::vector<std::string> expected;
    // 40 from the first line, 3 from the second and 1 for the missing row.
    expected.reserve(44);
    // The runs stand at columns 3, 5, 7 and so on, the 40th at 3 + 2 * 39 = 81. The ten after it,
    // up to column 101, are left unsaid.
    for (int run = 0; run < 40; ++run)
        expected.push_back(std::string(NAME) + ":1:" + std::to_string(3 + 2 * run) + ": warning: " + clear_look_alike('#'));
    for (const int column : {1, 3, 5})
        expected.push_back(std::string(NAME) + ":2:" + std::to_string(column) + ": warning: " + clear_look_alike('#'));
    // The size asks for 3 lines and the text has 2, so this message follows just past the second
    // line's 128 cells.
    expected.push_back(std::string(NAME) + ":2:129: warning: the picture has 2 lines, not 3: row 3 will be clear; add the "
                                           "missing lines");
    EXPECT_EQ(::check({text}, NAME, false, {128, 3}).messages, expected);
}

TEST(CheckPicture, APictureNamesAtMost1280RunsOfLookAlikes)
{
    std::string line = "o";
    for (int run = 0; run < 40; ++run)
        line += ".#";
    std::string text;
    // Each line is filled up to 4096 cells and there are as many lines as the size asks for, so no
    // message on length or missing lines mixes with the count.
    for (int row = 0; row < 40; ++row)
        text += line + std::string(4096 - line.size(), '.') + "\n";
    const std::vector<std::string> messages = ::check({text}, NAME, false, {4096, 40}).messages;
    ASSERT_EQ(messages.size(), 1280U);
    EXPECT_EQ(messages.back(), std::string(NAME) + ":32:81: warning: " + clear_look_alike('#'));
}

// The number of drawings each of the two property tests tries. The bounds on clean pictures are
// fractions of it, so they move with it.
constexpr int TRIALS = 400;

// Ties the checker to what the picture becomes: when it gives no warning, the listing made from
// the text must equal the one worked out from the drawing. A text that ends early at a SUB counts
// as well, since a note leaves the result CLEAN.
TEST(CheckPictureProperties, WithoutAWarningBitmap2dbGivesThePictureAsDrawn)
{
    Drawings drawings(11);
    int clean = 0;
    for (int trial = 0; trial < TRIALS; ++trial) {
        const std::string text = drawings.any();
        // A picture with a warning promises nothing about its listing, so it is passed over and
        // just not counted.
        if (check(text).result != CheckResult::CLEAN)
            continue;
        ++clean;
        // Stops at the first trial that differs and prints its text, which is enough to repeat the
        // case by hand.
        ASSERT_EQ(listing_of({text}), listing_as_drawn(text)) << "trial " << trial << ":\n" << text;
    }
    // Enough of both kinds for the property to say something.
    EXPECT_GT(clean, TRIALS / 5);
    // With 400 trials more than 80 and fewer than 320 must be clean. Too few would leave the
    // comparison nearly untested, and too many would mean that the drawings hardly ever have a
    // mistake.
    EXPECT_LT(clean, TRIALS * 4 / 5);
}

// A clean picture with one mistake planted in it, and the place and words
// of the warning it must give.
struct Planted {
    // The whole input, with a byte order mark in front if that is the mistake.
    std::string text;
    // The line and column as "3:41", without the name; the test puts NAME before it and the word
    // warning behind it.
    std::string position;
    // A piece of the message that tells the kind of mistake. It leaves out the parts that depend
    // on where the mistake is, such as the shift of the rows after it.
    std::string what;
};

// Picks a random place and one of nine mistakes, changes the drawing and works out where the
// warning must stand. Each case has to avoid causing a second message, because the test accepts
// exactly one. The line and column drawn at the start are a proposal: several cases move them or
// replace them.
Planted plant_mistake(Drawings& drawings)
{
    std::vector<std::string> lines = drawings.lines();
    // Line and column count from 1, as in the messages. The code relies on number(n) staying below
    // n, as it uses the results as indexes here and in the cases below.
    std::size_t line = 1 + drawings.number(lines.size());
    std::size_t column = 1 + drawings.number(WIDTH);
    // Refers to an element of lines, so it must not be used after lines changes its size. The two
    // cases that resize lines leave it alone.
    std::string& drawn = lines[line - 1];
    Planted planted;
    std::string& text = planted.text;
    std::string& position = planted.position;
    std::string& what = planted.what;
    // Numbers 0 to 7 have a case each, and 8 falls to the default. A new case needs a larger
    // number here, or it would never be picked.
    switch (drawings.number(9)) {
    case 0:
        // Takes out 1 to 3 cells, but erase stops at the end of the line: at column 40 just one
        // can go, whatever the number. The place and the words are therefore made from the size
        // left, 39 cells and column 40 in that example.
        drawn.erase(column - 1, 1 + drawings.number(3));
        position = std::to_string(line) + ":" + std::to_string(drawn.size() + 1);
        what = "line " + std::to_string(line) + " has " + std::to_string(drawn.size()) + " cells";
        break;
    case 1:
        // Adds 1 to 3 cells of one kind, either clear or set, neither of which is a mistake in
        // itself. Wherever they go in, the line is reported at column 41, its first cell too many.
        drawn.insert(column - 1, 1 + drawings.number(3), ".o"[drawings.number(2)]);
        position = std::to_string(line) + ":41";
        what = "line " + std::to_string(line) + " has " + std::to_string(drawn.size()) + " cells";
        break;
    case 2:
        // Keeps at least one line and at most all but one, so that at least one is missing. The
        // new count is stored in line as well, because the place and the words below are made from
        // it.
        lines.resize(line = std::min(line, lines.size() - 1));
        // The cut may have taken away every 'o'. If anything else was drawn in the lines kept, a
        // warning that there is no 'o' would then come on top, so one is set in a kept line.
        lines[drawings.number(line)][0] = 'o';
        position = std::to_string(line) + ":41";
        // Ends before the plural, so that it is found both in "1 line" and in "31 lines".
        what = "the picture has " + std::to_string(line) + " line";
        break;
    case 3:
        // Chooses one of the three lines after the picture, 33 to 35 for a picture of 32.
        line = lines.size() + 1 + drawings.number(3);
        lines.resize(line - 1);
        // The spaces before the 'o' do not count as something drawn, so the warning stands at the
        // 'o' itself, in the column picked.
        lines.push_back(std::string(column - 1, ' ') + "o");
        position = std::to_string(line) + ":" + std::to_string(column);
        what = "line " + std::to_string(line) + " is past the 32 rows";
        break;
    case 4:
        // Goes into the text ahead of the drawing, which is appended after the switch. The drawing
        // itself stays as it was, so the mark is the one thing to report.
        text = "\xef\xbb\xbf";
        position = "1:1";
        what = "byte order mark";
        break;
    case 5:
        drawn[column - 1] = '\t';
        position = std::to_string(line) + ":" + std::to_string(column);
        what = "a tab";
        break;
    case 6:
        // The character takes three cells, so the last place it fits is columns 38 to 40. Put in
        // at column 40, it would replace one cell by three, and the line of 42 cells would give a
        // second warning.
        column = std::min(column, WIDTH - 2);
        drawn.replace(column - 1, 3, "\xe2\x96\x88");
        position = std::to_string(line) + ":" + std::to_string(column);
        what = "(U+2588) takes 3 cells";
        break;
    case 7:
        // A byte from 0x80 to 0xFF. Among plain ASCII cells it never makes a whole character: the
        // bytes that could begin one are not followed by the bytes they need, and the others
        // cannot begin one.
        drawn[column - 1] = static_cast<char>(0x80 + drawings.number(0x80));
        position = std::to_string(line) + ":" + std::to_string(column);
        what = "is not a character in ASCII or UTF-8";
        break;
    default: {
        // Unlike the other cases this one is about the whole picture. 'x' and '1' belong here
        // although they are let pass beside an 'o': once there is no 'o' at all, they too are
        // taken as marks for set pixels.
        const char look_alike = "O0#*xX@1"[drawings.number(8)];
        // Every 'o' has to go, in all lines. A single one left would turn this into the warnings
        // run by run, and give as many messages as there are runs.
        for (std::string& l : lines)
            std::replace(l.begin(), l.end(), 'o', look_alike);
        const std::string whole = joined(lines);
        // The warning stands at the first look-alike of the picture, so the line and column picked
        // at random are worked out anew. This counts on the drawing having had an 'o' to replace.
        const std::size_t first = whole.find(look_alike);
        const std::size_t line_start = whole.rfind('\n', first);
        line = 1 + static_cast<std::size_t>(std::count(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(first), '\n'));
        column = line_start == std::string::npos ? first + 1 : first - line_start;
        position = std::to_string(line) + ":" + std::to_string(column);
        what = std::string("if '") + look_alike + "' marks a set pixel";
    }
    }
    // Appends rather than assigns, to keep the byte order mark one case has put there; in the
    // others the text is still empty.
    text += joined(lines);
    return planted;
}

// Demands exactly one message, so it finds warnings that are missing, that stand at the wrong
// place and that come in addition.
TEST(CheckPictureProperties, OneMistakeGivesItsWarningAtItsPlaceAndNothingElse)
{
    Drawings drawings(12);
    for (int trial = 0; trial < TRIALS; ++trial) {
        const auto [text, position, what] = plant_mistake(drawings);
        const Checked run = check(text);
        // Must stop the test, not just record the failure, because the next line takes the first
        // message without looking whether there is one.
        ASSERT_EQ(run.messages.size(), 1U) << "trial " << trial << ":\n" << text;
        const std::string& message = run.messages[0];
        // The word warning is part of the start compared, so a note at the right place would not
        // pass.
        const std::string start = std::string(NAME) + ":" + position + ": warning: ";
        EXPECT_EQ(message.compare(0, start.size(), start), 0) << "trial " << trial << ": " << message << "\nwanted " << start;
        EXPECT_NE(message.find(what), std::string::npos) << "trial " << trial << ": " << message << "\nwanted " << what;
        EXPECT_EQ(run.result, CheckResult::WARNED);
    }
}

} // namespace
