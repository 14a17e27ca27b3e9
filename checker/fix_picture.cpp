#include "checker/fix_picture.h"

#include "checker/check_picture.h"
#include "checker/utf8_decoder.h"
#include "picture/picture.h"
#include "textio/fixed_text.h"
#include "textio/text_input.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";
constexpr std::string_view FULL_BLOCK = "\xe2\x96\x88";
constexpr char CR = '\r';
constexpr char SUB = '\x1a';

// The pieces of text substr gives, without the check that brings in
// exceptions: the first count bytes, and what follows the first at bytes.
std::string_view first(std::string_view text, std::size_t count)
{
    return {text.data(), std::min(count, text.size())};
}

std::string_view after(std::string_view text, std::size_t at)
{
    text.remove_prefix(std::min(at, text.size()));
    return text;
}

// bitmap2db and the checker never see a CR, wherever it stands, so none
// breaks what the bytes around it make.

// The bytes that start text and make up pattern, CRs passed over; 0 when
// they make up something else.
std::size_t match(std::string_view text, std::string_view pattern)
{
    std::size_t at = 0;
    for (const char c : pattern) {
        while (at < text.size() && text[at] == CR)
            ++at;
        if (at == text.size() || text[at] != c)
            return 0;
        ++at;
    }
    return at;
}

// The bytes of the character that starts text: a well-formed UTF-8
// character's, CRs among them, else the one byte.
std::size_t character_size(std::string_view text)
{
    Utf8Decoder decoder;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (at > 0 && text[at] == CR)
            continue;
        const Utf8Decoder::Step step = decoder.take(static_cast<unsigned char>(text[at]));
        if (step == Utf8Decoder::Step::CHARACTER)
            return at + 1;
        if (step == Utf8Decoder::Step::MALFORMED)
            return 1;
    }
    return 1;
}

std::size_t crs_in(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), CR));
}

// The first rows lines of text, with their LFs: the picture as drawn.
std::string_view picture_lines(std::string_view text, unsigned rows)
{
    std::size_t end = 0;
    for (unsigned line = 0; line < rows && end < text.size(); ++line)
        end = std::min(text.find('\n', end), text.size() - 1) + 1;
    return first(text, end);
}

// What the checker makes of text.
Drawing drawing_of(std::string_view text, PictureSize size)
{
    MemorySource source(text);
    TextInput in(source);
    return read_drawing(in, size);
}

char clear_cell(std::string_view lines)
{
    const auto dots = std::count(lines.begin(), lines.end(), CLEAR_CELL);
    const auto spaces = std::count(lines.begin(), lines.end(), ' ');
    return spaces > dots ? ' ' : static_cast<char>(CLEAR_CELL);
}

class LineMender {
public:
    LineMender(std::size_t width, char clear, std::size_t tab_size, ByteBuffer& out)
        : width_(width), clear_(clear), tab_size_(tab_size), out_(out)
    {
    }

    // A line without its LF, padded to a whole row when it is short and may
    // be. Returns false when memory ran out.
    bool mend(std::string_view line, bool pad);

private:
    std::size_t width_;
    char clear_;
    std::size_t tab_size_;
    ByteBuffer& out_;
};

bool LineMender::mend(std::string_view line, bool pad)
{
    // The CRs of a CR LF ending stay at the end, after any cells added.
    const std::size_t body_size = std::min(line.find_last_not_of(CR) + 1, line.size());
    const std::string_view body = first(line, body_size);
    // Columns as an editor shows the line, one a character, where tab stops
    // are; cells as bitmap2db counts them, one a byte.
    std::size_t column = 0;
    std::size_t cells = 0;
    bool ok = true;
    for (std::size_t at = 0; at < body.size() && ok;) {
        const std::string_view rest = after(body, at);
        if (rest[0] == CR) {
            ok = out_.append(first(rest, 1));
            ++at;
        } else if (const std::size_t block = match(rest, FULL_BLOCK); block > 0) {
            ok = out_.append(1, static_cast<char>(SET_CELL)) && out_.append(crs_in(first(rest, block)), CR);
            at += block;
            ++column;
            ++cells;
        } else if (rest[0] == '\t' && column < width_) {
            const std::size_t width = tab_size_ - column % tab_size_;
            ok = out_.append(width, clear_);
            ++at;
            column += width;
            cells += width;
        } else {
            const std::size_t size = character_size(rest);
            ok = out_.append(first(rest, size));
            at += size;
            ++column;
            cells += size - crs_in(first(rest, size));
        }
    }
    if (ok && pad && cells < width_)
        ok = out_.append(width_ - cells, clear_);
    return ok && out_.append(after(line, body_size));
}

// Where the checker finds no 'o' and names a look-alike that can only be a
// set pixel, every one on the picture's lines, the first picture_end bytes,
// becomes one.
void mend_look_alike(ByteBuffer& mended, std::size_t picture_end, PictureSize size)
{
    const char named = drawing_of(mended.view(), size).look_alike;
    if (named == '\0' || SET_LOOK_ALIKES.find(named) == std::string_view::npos)
        return;
    std::replace(mended.data(), mended.data() + picture_end, named, static_cast<char>(SET_CELL));
}

// The picture's lines, mended into out; a short one padded when pad says
// that it may be.
bool mend_lines(std::string_view lines, PictureSize size, bool ended_by_sub, std::size_t tab_size, bool pad,
                ByteBuffer& out)
{
    LineMender mender(size.width, clear_cell(lines), tab_size, out);
    bool ok = true;
    unsigned number = 1;
    for (std::string_view rest = lines; !rest.empty() && ok; ++number) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = first(rest, end);
        const bool ended = end < rest.size();
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // A SUB ends the picture on purpose, so the line it stands on is
        // no short line, nor, but for the last row, the one it follows;
        // after the last LF, CRs alone make no line.
        const bool cut_by_sub = ended_by_sub && (!ended || (number < size.height && rest.find_first_not_of(CR) == std::string_view::npos));
        const bool a_line = ended || line.find_first_not_of(CR) != std::string_view::npos;
        ok = mender.mend(line, pad && a_line && !cut_by_sub) && (!ended || out.append("\n"));
    }
    return ok;
}

} // namespace

std::size_t most_mended_bytes(PictureSize size)
{
    return std::max(MOST_MENDED_BYTES, MENDED_BYTES_A_CELL * size.width * size.height);
}

bool fix_picture(std::string_view picture, PictureSize size, std::size_t tab_size, ByteBuffer& mended)
{
    // An image mended as text would be one no longer.
    if (!drawing_of(picture, size).text)
        return mended.append(picture);
    // bitmap2db reads nothing after the first SUB, so nothing there is mended.
    const std::size_t sub = std::min(picture.find(SUB), picture.size());
    const bool ended_by_sub = sub < picture.size();
    std::string_view drawn = first(picture, sub);
    // A U+FEFF right after a byte order mark would be one in its place.
    std::size_t crs = 0;
    while (const std::size_t mark = match(drawn, BYTE_ORDER_MARK)) {
        crs += crs_in(first(drawn, mark));
        drawn.remove_prefix(mark);
    }
    if (!mended.append(crs, CR))
        return false;
    const std::string_view lines = picture_lines(drawn, size.height);
    // A short line is padded only where its missing cells can only be at its
    // end, as an editor strips them; whether they can is told once its tabs
    // and blocks are mended, so that mending again changes nothing.
    ByteBuffer unpadded;
    if (!mend_lines(lines, size, ended_by_sub, tab_size, false, unpadded))
        return false;
    if (!mend_lines(lines, size, ended_by_sub, tab_size, drawing_of(unpadded.view(), size).spaces_stripped, mended))
        return false;
    const std::size_t picture_end = mended.size();
    if (!mended.append(after(drawn, lines.size())) || !mended.append(after(picture, sub)))
        return false;
    mend_look_alike(mended, picture_end, size);
    return true;
}

namespace {

// The unchanged lines shown on either side of a change, as diff -u shows
// them; changes with no more than twice as many between share a hunk.
constexpr std::size_t CONTEXT = 3;

struct Line {
    std::string_view text; // without its LF
    bool ended = false;    // by an LF
    bool exists = false;

    friend bool operator==(const Line& a, const Line& b) { return a.exists == b.exists && a.ended == b.ended && a.text == b.text; }
};

// The line of text at offset, which then moves past it.
Line next_line(std::string_view text, std::size_t& offset)
{
    if (offset >= text.size())
        return {};
    const std::size_t end = std::min(text.find('\n', offset), text.size());
    const Line line{first(after(text, offset), end - offset), end < text.size(), true};
    offset = std::min(end + 1, text.size());
    return line;
}

void write_line(char mark, const Line& line, TextOutput& out)
{
    out.put(mark);
    out.write(line.text);
    out.write(line.ended ? "\n" : "\n\\ No newline at end of file\n");
}

// A name in a header line as patch reads it back. One with a control
// character, a tab or a newline among them, or that starts with a quote,
// goes in quotes with C's escapes, as diff quotes it; one with a space ends
// in a tab, where a time would follow, so that patch takes all of it.
void write_name(std::string_view name, TextOutput& out)
{
    const bool quoted = (!name.empty() && name.front() == '"') ||
        std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
    if (!quoted) {
        out.write(name);
        out.write(name.find(' ') != std::string_view::npos ? "\t\n" : "\n");
        return;
    }
    constexpr std::string_view ESCAPED = "\a\b\t\n\v\f\r\"\\";
    constexpr std::string_view LETTERS = "abtnvfr\"\\";
    out.put('"');
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t escape = ESCAPED.find(c);
        if (escape != std::string_view::npos) {
            const char escaped[] = {'\\', LETTERS[escape]};
            out.write({escaped, sizeof escaped});
        } else if (byte < ' ') {
            const char octal[] = {'\\', '0', static_cast<char>('0' + (byte >> 3U)), static_cast<char>('0' + (byte & 7U))};
            out.write({octal, sizeof octal});
        } else {
            out.put(c);
        }
    }
    out.write("\"\n");
}

// Where a line begins in each text.
struct Place {
    std::size_t line = 1; // counted from 1
    std::size_t before = 0;
    std::size_t after = 0;
};

class Diff {
public:
    Diff(std::string_view before, std::string_view after, TextOutput& out) : before_(before), after_(after), out_(out) {}

    void write(std::string_view name);

private:
    // The lines from start to last.
    void write_hunk(Place start, std::size_t last);
    // The lines changed from start to before end, each text's in turn.
    void write_change(Place start, std::size_t end);
    void write_range(char mark, std::size_t start, std::size_t count);

    std::string_view before_;
    std::string_view after_;
    TextOutput& out_;
    std::string_view name_;
    bool started_ = false;
};

void Diff::write(std::string_view name)
{
    name_ = name;
    // Where the lines just read began, to start a hunk CONTEXT lines back.
    std::array<Place, CONTEXT + 1> recent{};
    Place next;
    Place start;
    bool open = false;
    std::size_t last_change = 0;
    for (;;) {
        const Place here = next;
        const Line before = next_line(before_, next.before);
        const Line after = next_line(after_, next.after);
        if (!before.exists && !after.exists)
            break;
        ++next.line;
        recent[here.line % recent.size()] = here;
        if (!(before == after)) {
            if (!open)
                start = recent[(std::max(here.line, CONTEXT + 1) - CONTEXT) % recent.size()];
            open = true;
            last_change = here.line;
        } else if (open && here.line - last_change > 2 * CONTEXT) {
            write_hunk(start, last_change + CONTEXT);
            open = false;
        }
    }
    if (open)
        write_hunk(start, std::min(last_change + CONTEXT, next.line - 1));
}

void Diff::write_hunk(Place start, std::size_t last)
{
    if (!started_) {
        out_.write("--- ");
        write_name(name_, out_);
        out_.write("+++ ");
        write_name(name_, out_);
        started_ = true;
    }
    std::size_t before_lines = 0;
    std::size_t after_lines = 0;
    Place at = start;
    for (; at.line <= last; ++at.line) {
        before_lines += next_line(before_, at.before).exists ? 1U : 0U;
        after_lines += next_line(after_, at.after).exists ? 1U : 0U;
    }
    out_.write("@@ ");
    write_range('-', start.line, before_lines);
    out_.put(' ');
    write_range('+', start.line, after_lines);
    out_.write(" @@\n");

    // Each run of changed lines as diff gives it: the lines it takes away,
    // then those it puts in their place.
    Place change;
    bool changing = false;
    for (at = start; at.line <= last; ++at.line) {
        const Place here = at;
        const Line before = next_line(before_, at.before);
        const Line after = next_line(after_, at.after);
        if (before == after) {
            if (changing)
                write_change(change, here.line);
            changing = false;
            write_line(' ', before, out_);
        } else if (!changing) {
            change = here;
            changing = true;
        }
    }
    if (changing)
        write_change(change, at.line);
}

void Diff::write_change(Place start, std::size_t end)
{
    for (std::size_t line = start.line, offset = start.before; line < end; ++line) {
        if (const Line before = next_line(before_, offset); before.exists)
            write_line('-', before, out_);
    }
    for (std::size_t line = start.line, offset = start.after; line < end; ++line) {
        if (const Line after = next_line(after_, offset); after.exists)
            write_line('+', after, out_);
    }
}

// Where a hunk's lines start and how many: one line by its number alone,
// none by the line before.
void Diff::write_range(char mark, std::size_t start, std::size_t count)
{
    FixedText<48> range;
    range << mark << (count == 0 ? start - 1 : start);
    if (count != 1)
        range << ',' << count;
    out_.write(range.view());
}

} // namespace

void write_diff(std::string_view name, std::string_view picture, std::string_view mended, TextOutput& out)
{
    Diff(picture, mended, out).write(name);
}
