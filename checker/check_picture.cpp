#include "checker/check_picture.h"

#include "converter/picture.h"
#include "textio/fixed_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace {

// Counts of characters, lines and columns: a file may be far larger than
// the picture, and every position in it must still come out right.
using Count = std::uint64_t;

// A row as bitmap2db takes it: its cells and one terminator.
constexpr Count ROW_LENGTH = CELLS_PER_ROW + 1;
constexpr Count PICTURE_LENGTH = ROWS * ROW_LENGTH;
// Input shorter than this leaves cells of the last row unread, so clear; the
// last row's terminator alone may be missing.
constexpr Count FULL_LENGTH = PICTURE_LENGTH - 1;

constexpr int LF = '\n';
constexpr int TAB = '\t';
constexpr int SPACE = ' ';
constexpr unsigned char FIRST_HIGH_BYTE = 0x80;
constexpr Count BYTE_ORDER_MARK = 0xFEFF;
constexpr Count BYTE_ORDER_MARK_LENGTH = 3;
// What people draw a set pixel with when it is not the letter o.
constexpr std::string_view LOOK_ALIKES = "O0#*xX@1";

enum class Warning { LINE_LENGTH, FEW_LINES, LINES_AFTER, BYTE_ORDER_MARK, TAB, HIGH_BYTE, NO_SET_PIXEL, COUNT };

struct Position {
    Count line = 0;
    Count column = 0;
};

// A message's text. Each is short and made of pieces of known size, so a
// fixed buffer holds it.
using Text = FixedText<400>;

// "1 cell", "2 cells".
struct Counted {
    Count value;
    std::string_view thing;
};

Text& operator<<(Text& text, Counted counted)
{
    return text << counted.value << ' ' << counted.thing << (counted.value == 1 ? "" : "s");
}

// What bitmap2db leaves clear when the input ends after `end` characters,
// which must be fewer than FULL_LENGTH.
Text& rows_left_clear(Text& text, Count end)
{
    const Count row = end / ROW_LENGTH + 1;
    const Count cell = end % ROW_LENGTH;
    Count first_clear = row;
    if (cell > 0) {
        first_clear = row + 1;
        if (cell < CELLS_PER_ROW) {
            text << "the rest of row " << row;
            if (first_clear <= ROWS)
                text << " and ";
        }
    }
    if (first_clear == 1)
        text << "every row";
    else if (first_clear == ROWS)
        text << "row " << ROWS;
    else if (first_clear < ROWS)
        text << "rows " << first_clear << " to " << ROWS;
    return text << " will be clear";
}

// How many bytes a well-formed UTF-8 sequence with this first byte has, and
// the range its second byte must lie in; a length of 1 for a byte that
// starts none.
struct Lead {
    std::size_t length;
    unsigned char low;
    unsigned char high;
};

Lead lead_of(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2, 0x80, 0xBF};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte == 0xED)
        return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3, 0x80, 0xBF};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4, 0x80, 0xBF};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F};
    return {1, 0, 0};
}

// Characters that a terminal would not show as themselves, or that would
// change how the rest of the message shows: named by number alone.
bool is_invisible(Count c)
{
    struct Range {
        Count first;
        Count last;
    };
    constexpr std::array<Range, 10> INVISIBLE = {{{0x80, 0x9F},
                                                  {0xAD, 0xAD},
                                                  {0x061C, 0x061C},
                                                  {0x180E, 0x180E},
                                                  {0x200B, 0x200F},
                                                  {0x2028, 0x202E},
                                                  {0x2060, 0x206F},
                                                  {0xFEFF, 0xFEFF},
                                                  {0xFFF9, 0xFFFB},
                                                  {0xE0000, 0xE007F}}};
    return std::any_of(INVISIBLE.begin(), INVISIBLE.end(),
                       [c](const Range& range) { return c >= range.first && c <= range.last; });
}

class PictureCheck {
public:
    PictureCheck(std::string_view name, TextOutput* out) : name_(name), out_(out) {}

    void take(int c);
    void finish(bool ended_by_sub);
    [[nodiscard]] bool warned() const { return warned_; }

private:
    // A UTF-8 sequence being read, from its first byte, which is a cell of
    // the picture.
    struct Sequence {
        Position at;
        Count offset = 0;
        std::array<unsigned char, 4> bytes{};
        std::size_t size = 0;
        std::size_t length = 0; // 0 when none is being read
        unsigned char low = 0;
        unsigned char high = 0;
    };

    // A line too short, said only once something follows it: at the end of
    // the input it is the picture that is short, which is said instead.
    struct ShortLine {
        bool waiting = false;
        Position at;
        Count cells = 0;
    };

    struct LookAlike {
        Count count = 0;
        Count offset = 0;
        Position at;
    };

    [[nodiscard]] bool given(Warning kind) const { return given_[static_cast<std::size_t>(kind)]; }
    [[nodiscard]] bool is_cell() const { return offset_ < PICTURE_LENGTH && offset_ % ROW_LENGTH < CELLS_PER_ROW; }
    [[nodiscard]] Count line_cells() const;
    [[nodiscard]] Position line_fault(Count cells) const;

    void warn(Warning kind, Position at, const Text& text);
    void say(std::string_view severity, Position at, const Text& text);
    void warn_line_length(Position at, Count cells);
    void end_line();
    bool continue_sequence(unsigned char byte);
    void end_sequence(bool well_formed);
    void warn_no_set_pixel();

    std::string_view name_;
    TextOutput* out_;
    std::array<bool, static_cast<std::size_t>(Warning::COUNT)> given_{};
    bool warned_ = false;

    Count offset_ = 0; // characters taken so far, as bitmap2db counts them
    Position at_{1, 1};
    bool byte_order_mark_ = false;
    bool set_pixel_ = false;
    ShortLine short_line_;
    Sequence sequence_;
    std::array<LookAlike, LOOK_ALIKES.size()> look_alikes_{};
};

void PictureCheck::take(int c)
{
    if (short_line_.waiting) {
        short_line_.waiting = false;
        warn_line_length(short_line_.at, short_line_.cells);
    }
    const auto byte = static_cast<unsigned char>(c);
    const bool continued = sequence_.length > 0 && continue_sequence(byte);
    if (is_cell()) {
        const std::size_t look_alike = LOOK_ALIKES.find(static_cast<char>(c));
        if (c == SET_CELL) {
            set_pixel_ = true;
        } else if (look_alike != std::string_view::npos) {
            LookAlike& seen = look_alikes_[look_alike];
            if (seen.count++ == 0) {
                seen.offset = offset_;
                seen.at = at_;
            }
        } else if (c == TAB && !given(Warning::TAB)) {
            warn(Warning::TAB, at_, Text() << "a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'");
        } else if (byte >= FIRST_HIGH_BYTE && !continued && (offset_ == 0 || !given(Warning::HIGH_BYTE))) {
            const Lead lead = lead_of(byte);
            sequence_ = {at_, offset_, {byte}, 1, lead.length, lead.low, lead.high};
            if (lead.length == 1)
                end_sequence(false);
        }
    }
    if (c == LF) {
        end_line();
    } else {
        if (at_.line > ROWS && c != SPACE && c != TAB && !given(Warning::LINES_AFTER))
            warn(Warning::LINES_AFTER, at_,
                 Text() << "line " << at_.line << " is past the " << ROWS
                        << " rows of the picture, and bitmap2db ignores it; delete it");
        ++at_.column;
    }
    ++offset_;
}

void PictureCheck::finish(bool ended_by_sub)
{
    if (sequence_.length > 0)
        end_sequence(false);
    // A short last line is a short picture, said below.
    short_line_.waiting = false;
    const Count cells = line_cells();
    if (at_.column > 1 && at_.line <= ROWS && !given(Warning::LINE_LENGTH)
        && (cells > CELLS_PER_ROW || (cells < CELLS_PER_ROW && at_.line == ROWS && !ended_by_sub)))
        warn_line_length(line_fault(cells), cells);

    if (offset_ < FULL_LENGTH) {
        const Count lines = at_.column > 1 ? at_.line : at_.line - 1;
        Text text;
        if (ended_by_sub) {
            say("note", at_, rows_left_clear(text << "SUB (Ctrl+Z) ends the picture here: ", offset_));
        } else if (lines == 0) {
            text << "the picture is empty: every row will be clear; draw " << ROWS << " lines of ";
            warn(Warning::FEW_LINES, {}, text << CELLS_PER_ROW << " cells");
        } else if (lines < ROWS) {
            text << "the picture has " << Counted{lines, "line"} << ", not " << ROWS << ": ";
            warn(Warning::FEW_LINES, {lines, 0}, rows_left_clear(text, offset_) << "; add the missing lines");
        }
    }
    if (!set_pixel_ && offset_ > 0)
        warn_no_set_pixel();
}

Count PictureCheck::line_cells() const
{
    // The mark has a warning of its own, so it is not counted twice.
    return at_.column - 1 - (at_.line == 1 && byte_order_mark_ ? BYTE_ORDER_MARK_LENGTH : 0);
}

Position PictureCheck::line_fault(Count cells) const
{
    // Where the line went wrong: its first cell too many, or its end.
    return {at_.line, cells > CELLS_PER_ROW ? at_.column - (cells - CELLS_PER_ROW) : at_.column};
}

void PictureCheck::warn(Warning kind, Position at, const Text& text)
{
    given_[static_cast<std::size_t>(kind)] = true;
    warned_ = true;
    say("warning", at, text);
}

void PictureCheck::say(std::string_view severity, Position at, const Text& text)
{
    if (out_ == nullptr)
        return;
    // The name apart, as it may be of any length.
    Text message;
    if (at.line > 0)
        message << ':' << at.line;
    if (at.column > 0)
        message << ':' << at.column;
    message << ": " << severity << ": " << text.view() << '\n';
    out_->write(name_);
    out_->write(message.view());
}

void PictureCheck::warn_line_length(Position at, Count cells)
{
    Text text;
    text << "line " << at.line << " has " << Counted{cells, "cell"} << ", not " << CELLS_PER_ROW << ": ";
    if (at.line < ROWS)
        text << "every row after it is shifted " << Counted{cells > CELLS_PER_ROW ? cells - CELLS_PER_ROW : CELLS_PER_ROW - cells, "cell"}
             << (cells > CELLS_PER_ROW ? " right" : " left");
    else if (cells > CELLS_PER_ROW)
        text << "bitmap2db ignores its last " << Counted{cells - CELLS_PER_ROW, "cell"};
    else
        text << "bitmap2db takes its last " << Counted{CELLS_PER_ROW - cells, "cell"} << " from what follows it";
    warn(Warning::LINE_LENGTH, at, text << "; make it " << CELLS_PER_ROW << " cells");
}

void PictureCheck::end_line()
{
    const Count cells = line_cells();
    if (at_.line <= ROWS && cells != CELLS_PER_ROW && !given(Warning::LINE_LENGTH)) {
        const Position at = line_fault(cells);
        if (cells < CELLS_PER_ROW && at_.line < ROWS)
            short_line_ = {true, at, cells};
        else
            warn_line_length(at, cells);
    }
    ++at_.line;
    at_.column = 1;
}

bool PictureCheck::continue_sequence(unsigned char byte)
{
    if (byte < sequence_.low || byte > sequence_.high) {
        end_sequence(false);
        return false;
    }
    sequence_.bytes[sequence_.size++] = byte;
    sequence_.low = 0x80;
    sequence_.high = 0xBF;
    if (sequence_.size == sequence_.length)
        end_sequence(true);
    return true;
}

void PictureCheck::end_sequence(bool well_formed)
{
    sequence_.length = 0;
    constexpr std::string_view ADVICE = "; draw in ASCII only, with 'o' for a set pixel";
    const unsigned char first = sequence_.bytes[0];
    if (!well_formed) {
        if (!given(Warning::HIGH_BYTE))
            warn(Warning::HIGH_BYTE, sequence_.at,
                 Text() << "byte 0x" << Hex{first, 2}
                        << " is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" << ADVICE);
        return;
    }
    // The payload bits of the first byte, then six from each byte after it.
    Count code = first & (0x7FU >> sequence_.size);
    for (std::size_t i = 1; i < sequence_.size; ++i)
        code = code << 6U | (sequence_.bytes[i] & 0x3FU);
    if (code == BYTE_ORDER_MARK && sequence_.offset == 0) {
        byte_order_mark_ = true;
        Text text;
        text << "a UTF-8 byte order mark: bitmap2db reads it as " << Counted{BYTE_ORDER_MARK_LENGTH, "cell"}
             << ", so every row is shifted " << Counted{BYTE_ORDER_MARK_LENGTH, "cell"};
        warn(Warning::BYTE_ORDER_MARK, sequence_.at, text << " right; save the file without it");
        return;
    }
    if (given(Warning::HIGH_BYTE))
        return;
    Text text;
    const std::string_view bytes(reinterpret_cast<const char*>(sequence_.bytes.data()), sequence_.size);
    if (is_invisible(code))
        text << "U+" << Hex{code, 4};
    else
        text << '\'' << bytes << "' (U+" << Hex{code, 4} << ')';
    text << " takes " << Counted{sequence_.size, "cell"} << ", not 1: bitmap2db reads each byte as a clear cell";
    warn(Warning::HIGH_BYTE, sequence_.at, text << ADVICE);
}

void PictureCheck::warn_no_set_pixel()
{
    Text text;
    text << "no 'o' in the picture, so every row will be clear";
    // The most frequent; of two as frequent, the first seen.
    const auto* most = std::max_element(look_alikes_.begin(), look_alikes_.end(), [](const LookAlike& a, const LookAlike& b) {
        return a.count < b.count || (a.count == b.count && a.offset > b.offset);
    });
    if (most->count == 0) {
        warn(Warning::NO_SET_PIXEL, {}, text << "; draw set pixels with 'o'");
        return;
    }
    const char* look_alike = LOOK_ALIKES.data() + (most - look_alikes_.data());
    text << "; if '" << *look_alike << "' marks a set pixel, draw it as 'o'";
    warn(Warning::NO_SET_PIXEL, most->at, text);
}

} // namespace

CheckResult check_picture(TextInput& in, std::string_view name, TextOutput* out)
{
    PictureCheck check(name, out);
    for (int c = in.get(); c != END_OF_INPUT; c = in.get())
        check.take(c);
    if (in.failed())
        return CheckResult::READ_FAILED;
    check.finish(in.ended());
    return check.warned() ? CheckResult::WARNED : CheckResult::CLEAN;
}
