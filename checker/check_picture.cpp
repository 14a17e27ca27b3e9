#include "checker/check_picture.h"

#include "checker/utf8_decoder.h"
#include "picture/file_start.h"
#include "picture/picture.h"
#include "textio/fixed_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

// Counts of characters, lines and columns: a file may be far larger than
// the picture, and every position in it must still come out right.
using Count = std::uint64_t;

constexpr int LF = '\n';
constexpr unsigned char FIRST_HIGH_BYTE = 0x80;
// U+FEFF, a byte order mark only as the first character of the file.
constexpr char32_t BYTE_ORDER_MARK_CODE = 0xFEFF;
constexpr Count BYTE_ORDER_MARK_LENGTH = 3;
// What people draw a set pixel with when it is not the letter o.
constexpr std::string_view LOOK_ALIKES = "O0#*xX@1";
constexpr std::uint8_t NOT_FOUND = 0xFF;

// Where each byte stands among the characters, NOT_FOUND where it does not:
// looked up for every byte of a picture of up to 16 MiB.
constexpr std::array<std::uint8_t, 256> places_in(std::string_view characters)
{
    std::array<std::uint8_t, 256> places{};
    for (std::uint8_t& place : places)
        place = NOT_FOUND;
    for (std::size_t i = 0; i < characters.size(); ++i)
        places[static_cast<unsigned char>(characters[i])] = static_cast<std::uint8_t>(i);
    return places;
}
constexpr std::array<std::uint8_t, 256> LOOK_ALIKE_PLACES = places_in(LOOK_ALIKES);
constexpr std::array<std::uint8_t, 256> SET_LOOK_ALIKE_PLACES = places_in(SET_LOOK_ALIKES);
// The characters of nearly every cell.
constexpr std::array<bool, 256> PLAIN_CELLS = [] {
    std::array<bool, 256> plain{};
    plain[CLEAR_CELL] = true;
    plain[SET_CELL] = true;
    return plain;
}();

// The block elements, U+2580 to U+259F, such as the full block and shades.
constexpr char32_t FIRST_BLOCK_CODE = 0x2580;
constexpr char32_t LAST_BLOCK_CODE = 0x259F;

struct Position {
    Count line = 1;
    Count column = 1;

    friend bool operator<(Position a, Position b) { return a.line < b.line || (a.line == b.line && a.column < b.column); }
};

// What is said; SUB stays last, the end of the list below.
enum class Kind { LINE_LENGTH, TAB, CHARACTER, LOOK_ALIKE, BYTE_ORDER_MARK, LINES_AFTER, FEW_LINES, NO_SET_PIXEL, SUB };
constexpr std::size_t KIND_COUNT = static_cast<std::size_t>(Kind::SUB) + 1;

// How often: a line's length, a tab and a character other than ASCII at most
// once on each of the picture's lines, where alone they are looked for; a
// look-alike once for each run of it there, up to MOST_RUNS_A_LINE runs a
// line and MOST_RUNS in all; the rest once a picture.
enum class Often { ONCE_A_LINE, ONCE_A_RUN, ONCE };

// As many runs as a line and a picture of the default size can hold, so
// that each is named there; in a larger picture the rest go unnamed, and
// what is kept of one of the largest size stays near a megabyte, whatever
// it holds.
constexpr Count MOST_RUNS_A_LINE = CELLS_PER_ROW;
constexpr Count MOST_RUNS = MOST_RUNS_A_LINE * ROWS;

constexpr Often how_often(Kind kind)
{
    switch (kind) {
    case Kind::LINE_LENGTH:
    case Kind::TAB:
    case Kind::CHARACTER:
        return Often::ONCE_A_LINE;
    case Kind::LOOK_ALIKE:
        return Often::ONCE_A_RUN;
    case Kind::BYTE_ORDER_MARK:
    case Kind::LINES_AFTER:
    case Kind::FEW_LINES:
    case Kind::NO_SET_PIXEL:
    case Kind::SUB:
        return Often::ONCE;
    }
    return Often::ONCE;
}

// A mistake or a note, at its place; said only once the whole input has
// been read, when what it must say and its place among the rest are known.
struct Finding {
    Kind kind;
    Position at;
    // The cells of a line of the wrong length.
    Count cells = 0;
    // Where the picture stops early: the characters read by then, and the
    // lines they make.
    Count characters_read = 0;
    Count lines = 0;
    // The character's bytes, or those that begin none; the look-alike, in
    // code too.
    std::array<char, 4> bytes{};
    std::size_t size = 0;
    char32_t code = 0;
    bool well_formed = false;

    [[nodiscard]] std::string_view text() const { return {bytes.data(), size}; }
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

// What bitmap2db leaves clear of a picture of that size when the input ends
// after `end` characters, too few for the last row.
Text& rows_left_clear(Text& text, PictureSize size, Count end)
{
    const Count row = end / (static_cast<Count>(size.width) + 1) + 1;
    const Count cell = end % (static_cast<Count>(size.width) + 1);
    Count first_clear = row;
    if (cell > 0) {
        first_clear = row + 1;
        if (cell < size.width) {
            text << "the rest of row " << row;
            if (first_clear <= size.height)
                text << " and ";
        }
    }
    if (first_clear == 1)
        text << "every row";
    else if (first_clear == size.height)
        text << "row " << size.height;
    else if (first_clear < size.height)
        text << "rows " << first_clear << " to " << size.height;
    return text << " will be clear";
}

// Characters that a terminal would not show as themselves, or that would
// change how the rest of the message shows: named by number alone.
bool is_invisible(char32_t c)
{
    struct Range {
        char32_t first;
        char32_t last;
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

// What a character other than ASCII, or a byte of none, does to the cells.
void describe_character(Text& text, const Finding& finding)
{
    constexpr std::string_view ASCII_ONLY = "; draw in ASCII only, with 'o' for a set pixel";
    if (!finding.well_formed) {
        text << "byte 0x" << Hex{static_cast<unsigned char>(finding.bytes[0]), 2}
             << " is not a character in ASCII or UTF-8: bitmap2db reads it as 1 clear cell" << ASCII_ONLY;
        return;
    }
    if (is_invisible(finding.code))
        text << "U+" << Hex{finding.code, 4};
    else
        text << '\'' << finding.text() << "' (U+" << Hex{finding.code, 4} << ')';
    text << " takes " << Counted{finding.size, "cell"} << ", not 1: bitmap2db reads each byte as a clear cell" << ASCII_ONLY;
}

// Findings as they come, in memory that grows with them: a picture of the
// largest size may have a warning on each of its lines. They are moved as
// bytes when it grows.
static_assert(std::is_trivially_copyable_v<Finding>);
class Findings {
public:
    Findings() = default;
    Findings(const Findings&) = delete;
    Findings& operator=(const Findings&) = delete;
    ~Findings() { std::free(findings_); }

    // False, and nothing added, when memory ran out.
    bool add(const Finding& finding)
    {
        if (size_ == capacity_) {
            const std::size_t capacity = std::max<std::size_t>(64, capacity_ * 2);
            void* const grown = std::realloc(findings_, capacity * sizeof(Finding));
            if (grown == nullptr)
                return false;
            findings_ = static_cast<Finding*>(grown);
            capacity_ = capacity;
        }
        findings_[size_++] = finding;
        return true;
    }
    void shrink_to(const Finding* end) { size_ = static_cast<std::size_t>(end - findings_); }

    [[nodiscard]] Finding* begin() { return findings_; }
    [[nodiscard]] Finding* end() { return findings_ + size_; }
    [[nodiscard]] const Finding* begin() const { return findings_; }
    [[nodiscard]] const Finding* end() const { return findings_ + size_; }

private:
    Finding* findings_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class PictureCheck {
public:
    // The cells the picture sets go into cells, when given, of the size.
    PictureCheck(PictureSize size, Cells* cells) : size_(size), cells_(cells) {}

    void take(int c);
    void finish(bool ended_by_sub);
    // Says every finding, in the order of their places in the file.
    void report(std::string_view name, TextOutput* out);
    [[nodiscard]] bool warned() const;
    // Whether memory ran out for a finding, which leaves the check unsaid.
    [[nodiscard]] bool out_of_memory() const { return out_of_memory_; }
    [[nodiscard]] char look_alike_named() const;
    [[nodiscard]] bool spaces_stripped() const { return spaces_ && !dots_ && !short_line_ends_in_space_; }
    // What the input is, said in place of every finding, when it is an
    // image, which image then tells, or no text at all; empty for text.
    std::string_view not_a_picture(bool& image) const;

private:
    // What ends a line: its LF, the end of the file, or a SUB.
    enum class LineEnd { NEWLINE, FILE_END, SUB_BYTE };

    struct LookAlike {
        Count count = 0;
        Count offset = 0;
        Position at;
    };

    // Whether the character taken now is a cell as bitmap2db counts them,
    // not a terminator, and not past the picture.
    [[nodiscard]] bool is_cell() const { return row_ < size_.height && cell_ < size_.width; }
    [[nodiscard]] bool in_picture_lines() const { return at_.line <= size_.height; }
    // Among the cells of the picture as drawn, wherever bitmap2db puts them:
    // once the lengths are right, that is where they will be.
    [[nodiscard]] bool is_drawn_cell() const { return in_picture_lines() && line_cells() < size_.width; }
    // The cells of the line so far; the mark has a warning of its own, so
    // it is not counted twice.
    [[nodiscard]] Count line_cells() const
    {
        return at_.column - 1 - (at_.line == 1 && byte_order_mark_ ? BYTE_ORDER_MARK_LENGTH : 0);
    }

    // Any character at all; a cell as bitmap2db reads it, set or clear, of
    // which the set ones are kept; and what follows every character:
    // bitmap2db's count moves on.
    void take_any(int c);
    void keep_cell(bool set);
    void next_place();
    void find(const Finding& finding);
    void end_line(LineEnd end);
    void take_high_byte(unsigned char byte);
    void end_character(Utf8Decoder::Step step);
    // Takes the character of a cell, whose code is code, as a look-alike,
    // or as none when look_alike is empty: a run of one is said at its
    // first cell.
    void take_run(std::string_view look_alike, char32_t code, Position at);
    void take_ascii_run(unsigned char byte);
    void find_no_set_pixel();
    void describe(Text& text, const Finding& finding, bool first_of_its_kind) const;

    PictureSize size_;
    Cells* cells_;
    Findings findings_;
    bool out_of_memory_ = false;
    // The line of the last finding of each kind, 0 while there is none.
    std::array<Count, KIND_COUNT> last_line_{};
    // The runs of look-alikes named on the line of the last one, and in all.
    Count runs_on_line_ = 0;
    Count runs_ = 0;

    Count offset_ = 0; // characters taken so far, as bitmap2db counts them
    // Where the next character goes in bitmap2db's count: its row, and its
    // cell in the row, the terminator's being the width.
    Count row_ = 0;
    unsigned cell_ = 0;
    Position at_;
    Position line_end_; // where the last LF stood
    int last_character_ = LF;
    // A line too short, said only once something follows it: at the end of
    // the input it is the picture that is short, which is said instead.
    bool short_line_waiting_ = false;
    Finding short_line_{};
    bool byte_order_mark_ = false;
    bool set_pixel_ = false;
    // Bytes of the picture's lines that draw something, where a blank
    // picture has only '.' and blanks, and perhaps a byte order mark.
    Count drawn_bytes_ = 0;
    bool spaces_ = false;
    bool dots_ = false;
    bool short_line_ends_in_space_ = false;
    Utf8Decoder decoder_;
    Position character_at_;
    std::array<LookAlike, LOOK_ALIKES.size()> look_alikes_{};
    // The look-alike of the cell just taken, 0 for any other.
    char32_t run_ = 0;
    // The first bytes, which tell an image, and whether a NUL came, which no
    // text has.
    FileStart start_;
};

void PictureCheck::find(const Finding& finding)
{
    Count& last_line = last_line_[static_cast<std::size_t>(finding.kind)];
    switch (how_often(finding.kind)) {
    case Often::ONCE_A_LINE:
        if (last_line == finding.at.line)
            return;
        break;
    case Often::ONCE_A_RUN:
        if (last_line != finding.at.line)
            runs_on_line_ = 0;
        if (runs_on_line_ == MOST_RUNS_A_LINE || runs_ == MOST_RUNS)
            return;
        ++runs_on_line_;
        ++runs_;
        break;
    case Often::ONCE:
        if (last_line != 0)
            return;
        break;
    }
    last_line = finding.at.line;
    if (!findings_.add(finding))
        out_of_memory_ = true;
}

void PictureCheck::take(int c)
{
    // What nearly every byte of a picture is, a cell drawn '.' or 'o' on
    // the picture's lines with nothing waiting on it, is taken apart from
    // the rest, as take_any() would take it: a picture of the largest size
    // is 16 MiB of them. Which of the two it is decides no branch, as in a
    // picture of random cells none would be foreseen.
    if (PLAIN_CELLS[static_cast<unsigned char>(c)] && !short_line_waiting_ && !decoder_.pending() && offset_ >= KIND_BYTES &&
        in_picture_lines()) {
        const bool set = c == SET_CELL;
        dots_ = dots_ || !set;
        drawn_bytes_ += set ? 1U : 0U;
        if (is_cell())
            keep_cell(set);
        run_ = 0;
        last_character_ = c;
        ++at_.column;
        next_place();
        return;
    }
    take_any(c);
}

void PictureCheck::keep_cell(bool set)
{
    set_pixel_ = set_pixel_ || set;
    const auto bit = static_cast<unsigned char>((0x80U >> (cell_ % 8)) * (set ? 1U : 0U));
    if (cells_ != nullptr)
        cells_->row(static_cast<unsigned>(row_))[cell_ / 8] |= bit;
}

void PictureCheck::next_place()
{
    ++offset_;
    if (++cell_ > size_.width) {
        cell_ = 0;
        ++row_;
    }
}

void PictureCheck::take_any(int c)
{
    if (short_line_waiting_) {
        short_line_waiting_ = false;
        find(short_line_);
    }
    const auto byte = static_cast<unsigned char>(c);
    start_.take(byte);
    if (decoder_.pending() || (byte >= FIRST_HIGH_BYTE && is_drawn_cell()))
        take_high_byte(byte);
    take_ascii_run(byte);
    if (is_cell()) {
        keep_cell(c == SET_CELL);
        if (const std::uint8_t look_alike = LOOK_ALIKE_PLACES[byte]; look_alike != NOT_FOUND) {
            LookAlike& seen = look_alikes_[look_alike];
            if (seen.count++ == 0) {
                seen.offset = offset_;
                seen.at = at_;
            }
        }
    }
    if (c == '\t' && is_drawn_cell())
        find({Kind::TAB, at_});
    if (in_picture_lines()) {
        spaces_ = spaces_ || c == ' ';
        dots_ = dots_ || c == CLEAR_CELL;
        if (c != CLEAR_CELL && c != ' ' && c != '\t' && c != LF)
            ++drawn_bytes_;
    }
    if (c == LF) {
        end_line(LineEnd::NEWLINE);
        last_character_ = LF;
        line_end_ = at_;
        ++at_.line;
        at_.column = 1;
    } else {
        if (!in_picture_lines() && c != ' ' && c != '\t')
            find({Kind::LINES_AFTER, at_});
        last_character_ = c;
        ++at_.column;
    }
    next_place();
}

void PictureCheck::take_high_byte(unsigned char byte)
{
    if (!decoder_.pending())
        character_at_ = at_;
    // A byte that breaks a sequence is not taken again: it stands on the
    // line just warned about, or is the LF that ends it.
    const Utf8Decoder::Step step = decoder_.take(byte);
    if (step != Utf8Decoder::Step::MORE)
        end_character(step);
}

void PictureCheck::end_character(Utf8Decoder::Step step)
{
    Finding finding{Kind::CHARACTER, character_at_};
    const std::string_view bytes = decoder_.bytes();
    finding.size = step == Utf8Decoder::Step::CHARACTER ? bytes.size() : 1;
    std::copy_n(bytes.begin(), finding.size, finding.bytes.begin());
    finding.code = decoder_.code();
    finding.well_formed = step == Utf8Decoder::Step::CHARACTER;
    if (finding.well_formed && finding.code == BYTE_ORDER_MARK_CODE && character_at_.line == 1 && character_at_.column == 1) {
        byte_order_mark_ = true;
        finding.kind = Kind::BYTE_ORDER_MARK;
    }
    const bool block = finding.well_formed && finding.code >= FIRST_BLOCK_CODE && finding.code <= LAST_BLOCK_CODE;
    take_run(block ? finding.text() : std::string_view(), finding.code, character_at_);
    if (!block)
        find(finding);
}

void PictureCheck::take_ascii_run(unsigned char byte)
{
    // A byte of a character outside ASCII is taken with the character.
    if (byte >= FIRST_HIGH_BYTE)
        return;
    const std::uint8_t look_alike = is_drawn_cell() ? SET_LOOK_ALIKE_PLACES[byte] : NOT_FOUND;
    if (look_alike == NOT_FOUND)
        take_run({}, byte, at_);
    else
        take_run({SET_LOOK_ALIKES.data() + look_alike, 1}, byte, at_);
}

void PictureCheck::take_run(std::string_view look_alike, char32_t code, Position at)
{
    if (look_alike.empty())
        code = 0;
    else if (code != run_) {
        Finding finding{Kind::LOOK_ALIKE, at};
        std::copy(look_alike.begin(), look_alike.end(), finding.bytes.begin());
        finding.size = look_alike.size();
        finding.code = code;
        finding.well_formed = true;
        find(finding);
    }
    run_ = code;
}

void PictureCheck::end_line(LineEnd end)
{
    const Count cells = line_cells();
    if (!in_picture_lines() || cells == size_.width)
        return;
    if (cells > size_.width) {
        // At the first cell too many.
        find({Kind::LINE_LENGTH, {at_.line, at_.column - (cells - size_.width)}, cells});
        return;
    }
    short_line_ends_in_space_ = short_line_ends_in_space_ || last_character_ == ' ';
    const Finding finding{Kind::LINE_LENGTH, at_, cells};
    // A short line at the end of the input is a short picture, said apart;
    // the last line is short whatever follows it.
    if (at_.line == size_.height && end != LineEnd::SUB_BYTE)
        find(finding);
    else if (end == LineEnd::NEWLINE) {
        short_line_ = finding;
        short_line_waiting_ = true;
    }
}

void PictureCheck::finish(bool ended_by_sub)
{
    if (decoder_.finish())
        end_character(Utf8Decoder::Step::MALFORMED);
    short_line_waiting_ = false;
    if (at_.column > 1)
        end_line(ended_by_sub ? LineEnd::SUB_BYTE : LineEnd::FILE_END);

    // Short of this, cells of the last row are left unread, so clear; the
    // last row's terminator alone may be missing.
    if (offset_ < (static_cast<Count>(size_.width) + 1) * size_.height - 1) {
        // The picture stops at the end of its last line.
        const Count lines = at_.column > 1 ? at_.line : at_.line - 1;
        const Position stop = at_.column > 1 || lines == 0 ? at_ : line_end_;
        if (ended_by_sub)
            find({Kind::SUB, at_, 0, offset_});
        else if (lines < size_.height)
            find({Kind::FEW_LINES, lines == 0 ? Position{} : stop, 0, offset_, lines});
    }
    if (!set_pixel_)
        find_no_set_pixel();
}

void PictureCheck::find_no_set_pixel()
{
    // The most frequent; of two as frequent, the first seen.
    const auto* most = std::max_element(look_alikes_.begin(), look_alikes_.end(), [](const LookAlike& a, const LookAlike& b) {
        return a.count < b.count || (a.count == b.count && a.offset > b.offset);
    });
    // With '1' beside them, the '0's are the clear pixels of a picture in
    // binary digits.
    const LookAlike& ones = look_alikes_[LOOK_ALIKES.find('1')];
    if (most == &look_alikes_[LOOK_ALIKES.find('0')] && ones.count > 0)
        most = &ones;
    Finding finding{Kind::NO_SET_PIXEL, Position{}};
    if (most->count > 0) {
        finding.at = most->at;
        const char named = LOOK_ALIKES[static_cast<std::size_t>(most - look_alikes_.data())];
        finding.bytes[0] = named;
        finding.size = 1;
        // This warning speaks for every cell of the look-alike it names,
        // and for the '0's beside a '1', the clear pixels.
        findings_.shrink_to(std::remove_if(findings_.begin(), findings_.end(), [named](const Finding& f) {
            return f.kind == Kind::LOOK_ALIKE && (f.code == static_cast<char32_t>(named) || (named == '1' && f.code == '0'));
        }));
    } else if (drawn_bytes_ <= (byte_order_mark_ ? BYTE_ORDER_MARK_LENGTH : 0)) {
        // Left blank on purpose, as a blank frame is.
        return;
    }
    find(finding);
    if (out_of_memory_)
        return;
    // Found last, it goes where its place is among the rest, which are in
    // file order.
    Finding* const end = findings_.end();
    std::rotate(std::upper_bound(findings_.begin(), end - 1, finding.at,
                                 [](Position at, const Finding& f) { return at < f.at; }),
                end - 1, end);
}

std::string_view PictureCheck::not_a_picture(bool& image) const
{
    // A picture bitmap2db reads as drawn is one, whatever its first bytes.
    if (!warned())
        return {};
    const std::string_view kind = start_.image_kind();
    image = !kind.empty();
    if (image)
        return kind;
    const char* const start = start_.bytes();
    if (std::memcmp(start, "\xff\xfe", 2) == 0 || std::memcmp(start, "\xfe\xff", 2) == 0)
        return "UTF-16 text, which bitmap2db reads byte by byte: save the picture as UTF-8";
    return start_.has_nul() ? "binary data, not a picture drawn as text" : "";
}

bool PictureCheck::warned() const
{
    return std::any_of(findings_.begin(), findings_.end(), [](const Finding& f) { return f.kind != Kind::SUB; });
}

char PictureCheck::look_alike_named() const
{
    const Finding* const end = findings_.end();
    const Finding* const found = std::find_if(findings_.begin(), end, [](const Finding& f) { return f.kind == Kind::NO_SET_PIXEL; });
    return found != end && found->size == 1 ? found->bytes[0] : '\0';
}

void PictureCheck::describe(Text& text, const Finding& finding, bool first_of_its_kind) const
{
    const Count cells = finding.cells;
    const Count width = size_.width;
    switch (finding.kind) {
    case Kind::LINE_LENGTH:
        text << "line " << finding.at.line << " has " << Counted{cells, "cell"} << ", not " << width;
        if (!first_of_its_kind)
            text << ';';
        else if (finding.at.line < size_.height)
            text << ": every row after it is shifted " << Counted{cells > width ? cells - width : width - cells, "cell"}
                 << (cells > width ? " right;" : " left;");
        else if (cells > width)
            text << ": bitmap2db ignores its last " << Counted{cells - width, "cell"} << ';';
        else
            text << ": bitmap2db takes its last " << Counted{width - cells, "cell"} << " from what follows it;";
        text << " make it " << Counted{width, "cell"};
        if (first_of_its_kind && cells < width && spaces_stripped())
            text << "; an editor may have stripped the spaces that end the lines: draw clear pixels with '.'";
        return;
    case Kind::TAB:
        text << "a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'";
        return;
    case Kind::LOOK_ALIKE:
        if (finding.code < FIRST_HIGH_BYTE) {
            text << '\'' << finding.text() << "' is a clear cell to bitmap2db, which sets only 'o'; if it marks a set pixel, "
                 << "draw it as 'o'";
            return;
        }
        describe_character(text, finding);
        return;
    case Kind::CHARACTER:
        describe_character(text, finding);
        return;
    case Kind::BYTE_ORDER_MARK:
        text << "a UTF-8 byte order mark: bitmap2db reads it as " << Counted{BYTE_ORDER_MARK_LENGTH, "cell"}
             << ", so every row is shifted " << Counted{BYTE_ORDER_MARK_LENGTH, "cell"} << " right; save the file without it";
        return;
    case Kind::LINES_AFTER:
        text << "line " << finding.at.line << " is past the " << Counted{size_.height, "row"}
             << " of the picture, and bitmap2db ignores it; delete it";
        return;
    case Kind::FEW_LINES:
        if (finding.lines == 0) {
            text << "the picture is empty: every row will be clear; draw " << Counted{size_.height, "line"} << " of "
                 << Counted{width, "cell"};
            return;
        }
        text << "the picture has " << Counted{finding.lines, "line"} << ", not " << size_.height << ": ";
        rows_left_clear(text, size_, finding.characters_read) << "; add the missing lines";
        return;
    case Kind::NO_SET_PIXEL:
        text << "no 'o' in the picture, so every row will be clear";
        if (finding.size == 0)
            text << "; draw set pixels with 'o'";
        else
            text << "; if '" << finding.text() << "' marks a set pixel, draw it as 'o'";
        return;
    case Kind::SUB:
        rows_left_clear(text << "SUB (Ctrl+Z) ends the picture here: ", size_, finding.characters_read);
        return;
    }
}

void PictureCheck::report(std::string_view name, TextOutput* out)
{
    if (out == nullptr)
        return;
    bool image = false;
    if (const std::string_view what = not_a_picture(image); !what.empty()) {
        out->write(name);
        out->write(":1:1: warning: ");
        out->write(what);
        out->write(image ? ", not a picture drawn as text: img2bitmap turns an image into a picture\n" : "\n");
        return;
    }
    bool first_length = true;
    for (const Finding& finding : findings_) {
        // The name apart, as it may be of any length.
        Text message;
        message << ':' << finding.at.line << ':' << finding.at.column << (finding.kind == Kind::SUB ? ": note: " : ": warning: ");
        describe(message, finding, finding.kind != Kind::LINE_LENGTH || first_length);
        first_length = first_length && finding.kind != Kind::LINE_LENGTH;
        out->write(name);
        out->write(message.view());
        out->put('\n');
    }
}

// Reads the whole input into check, which has then found what it finds;
// nothing about what follows a failed read.
void read_into(PictureCheck& check, TextInput& in)
{
    for (int c = in.get(); c != END_OF_INPUT; c = in.get())
        check.take(c);
    if (!in.failed())
        check.finish(in.ended());
}

} // namespace

CheckResult check_picture(TextInput& in, std::string_view name, TextOutput* out, PictureSize size, Cells* cells)
{
    PictureCheck check(size, cells);
    read_into(check, in);
    if (check.out_of_memory())
        return CheckResult::OUT_OF_MEMORY;
    check.report(name, out);
    if (in.failed())
        return CheckResult::READ_FAILED;
    return check.warned() ? CheckResult::WARNED : CheckResult::CLEAN;
}

Drawing read_drawing(TextInput& in, PictureSize size)
{
    PictureCheck check(size, nullptr);
    read_into(check, in);
    bool image = false;
    return {check.not_a_picture(image).empty(), check.look_alike_named(), check.spaces_stripped()};
}
