#ifndef BITMAP2DB_TESTS_WRITTEN_LISTING_H
#define BITMAP2DB_TESTS_WRITTEN_LISTING_H

// Any bytes written as a listing that db2bitmap must read: their first 160
// are the bitmap, and the rest choose how each piece is spelled, from every
// spelling the reader takes, a C array's among them, with comments, labels
// and blank lines between. So a fuzzer's bytes, or a test's random ones, are
// a listing with a known answer.

#include "picture/picture.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

struct WrittenListing {
    Bitmap bitmap{};
    std::string listing;
    // The same listing after lines that hold no label but some nearly it,
    // or the label in a comment, and before anything at all: read for
    // label, it gives the bitmap too.
    std::string label;
    std::string source;
};

namespace written {

constexpr std::string_view DIRECTIVES[] = {".db",  "db",  ".byte", ".byt", "defb", ".defb", "dc.b", "!byte",
                                           "!by",  "!8",  "byte",  "fcb",  ".fcb", "dfb",   ".dfb"};

constexpr std::string_view WORD_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.@!";

// Each choice is a number below some count, taken from the next byte. Once
// the bytes run out, numbers drawn from them carry on, so that a short input
// still makes a whole listing of every kind.
class Choices {
public:
    explicit Choices(std::string_view bytes) : bytes_(bytes), more_(seed(bytes)) {}

    unsigned char byte()
    {
        if (at_ < bytes_.size())
            return static_cast<unsigned char>(bytes_[at_++]);
        return static_cast<unsigned char>(more_() >> 8U);
    }

    std::size_t next(std::size_t below) { return byte() % below; }

    bool one_in(std::size_t count) { return next(count) == 0; }

    template <std::size_t N>
    const std::string_view& one_of(const std::string_view (&choices)[N])
    {
        return choices[next(N)];
    }

private:
    // FNV-1a, the same on every system, as std::hash is not.
    static std::uint_fast32_t seed(std::string_view bytes)
    {
        std::uint32_t hash = 2166136261U;
        for (const char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
        return hash;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    std::minstd_rand more_;
};

inline bool is_directive(const std::string& word)
{
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::find(std::begin(DIRECTIVES), std::end(DIRECTIVES), lower) != std::end(DIRECTIVES);
}

// The words of a C array's declaration: those before its type, and its type.
constexpr std::string_view C_QUALIFIERS[] = {"static", "const", "unsigned", "signed", "volatile"};
constexpr std::string_view C_TYPES[] = {"uint8_t", "char"};

inline bool is_c_word(const std::string& word)
{
    return std::find(std::begin(C_QUALIFIERS), std::end(C_QUALIFIERS), word) != std::end(C_QUALIFIERS) ||
        std::find(std::begin(C_TYPES), std::end(C_TYPES), word) != std::end(C_TYPES);
}

inline std::string in_any_case(Choices& choices, std::string_view text)
{
    std::string spelled(text);
    for (char& c : spelled)
        if (c >= 'a' && c <= 'z' && choices.one_in(2))
            c = static_cast<char>(c - 'a' + 'A');
    return spelled;
}

inline std::string blanks(Choices& choices, std::size_t least)
{
    std::string text;
    for (std::size_t count = least + choices.next(3); count > 0; --count)
        text += choices.one_in(3) ? '\t' : ' ';
    return text;
}

// A label's name, some longer than a message quotes; never a directive,
// which in column 1 would be read as one, nor a word of C's.
inline std::string name(Choices& choices)
{
    std::string word;
    for (std::size_t size = 1 + choices.next(choices.one_in(4) ? 48 : 8); size > 0; --size)
        word += WORD_CHARACTERS[choices.next(WORD_CHARACTERS.size())];
    return is_directive(word) || is_c_word(word) ? word + "_" : word;
}

// Any bytes that stay on one line and in the input.
inline std::string comment_text(Choices& choices)
{
    std::string text;
    for (std::size_t size = choices.next(24); size > 0; --size) {
        const auto c = static_cast<char>(choices.byte());
        text += c == '\n' || c == '\x1a' ? ' ' : c;
    }
    return text;
}

// What may end a statement: nothing, or a comment.
inline std::string end_of_statement(Choices& choices)
{
    switch (choices.next(4)) {
    case 1:
        return blanks(choices, 0) + ";" + comment_text(choices);
    case 2:
        return blanks(choices, 0) + "//" + comment_text(choices);
    case 3:
        return blanks(choices, 0);
    default:
        return "";
    }
}

inline std::string newline(Choices& choices)
{
    return choices.one_in(3) ? "\r\n" : "\n";
}

// A line that holds no byte: blank, a comment, or a label alone.
inline std::string line_without_bytes(Choices& choices)
{
    switch (choices.next(6)) {
    case 1:
        return blanks(choices, 0) + ";" + comment_text(choices);
    case 2:
        return blanks(choices, 0) + "//" + comment_text(choices);
    case 3: {
        const std::string text = comment_text(choices);
        return text.empty() ? "*" : (choices.one_in(2) ? "*\t" : "* ") + text;
    }
    case 4:
        return blanks(choices, 0) + name(choices) + ":" + end_of_statement(choices);
    case 5:
        return name(choices) + end_of_statement(choices);
    default:
        return blanks(choices, 0);
    }
}

inline std::string lines_without_bytes(Choices& choices, std::size_t most)
{
    std::string text;
    for (std::size_t count = choices.next(most + 1); count > 0; --count)
        text += line_without_bytes(choices) + newline(choices);
    return text;
}

inline std::string hex(unsigned value, bool upper)
{
    static constexpr char DIGITS[] = "0123456789abcdef0123456789ABCDEF";
    const std::size_t offset = upper ? 16 : 0;
    std::string text;
    do {
        text.insert(text.begin(), DIGITS[offset + value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

inline std::string binary(Choices& choices, unsigned value)
{
    const std::string bits = std::bitset<8>(value).to_string();
    return choices.one_in(2) ? bits : bits.substr(std::min(bits.find('1'), std::size_t{7}));
}

// A byte in one of the reader's spellings; zeros in front, but in decimal,
// where they are ambiguous, and now and then a CR, which the input drops.
inline std::string value(Choices& choices, unsigned byte)
{
    const std::string zeros(choices.next(3), '0');
    const bool upper = choices.one_in(2);
    std::string text;
    switch (choices.next(6)) {
    case 1:
        text = (upper ? "0X" : "0x") + zeros + hex(byte, choices.one_in(2));
        break;
    case 2: {
        const std::string digits = hex(byte, choices.one_in(2));
        text = (digits.front() > '9' ? "0" : "") + zeros + digits + (upper ? "H" : "h");
        break;
    }
    case 3:
        text = "%" + zeros + binary(choices, byte);
        break;
    case 4:
        text = (upper ? "0B" : "0b") + zeros + binary(choices, byte);
        break;
    case 5:
        text = std::to_string(byte);
        break;
    default:
        text = "$" + zeros + hex(byte, upper);
        break;
    }
    if (choices.one_in(8))
        text.insert(1 + choices.next(text.size()), "\r");
    return text;
}

// What stands before a line's directive: nothing, a label with a colon, a
// label without one in column 1, or a label alone on the line before.
inline std::string before_directive(Choices& choices)
{
    switch (choices.next(5)) {
    case 1:
        return blanks(choices, 0) + name(choices) + ":" + blanks(choices, 0);
    case 2:
        return name(choices) + blanks(choices, 1);
    case 3:
        return blanks(choices, 0) + name(choices) + ":" + end_of_statement(choices) + newline(choices) +
            blanks(choices, 0);
    case 4:
        return name(choices) + end_of_statement(choices) + newline(choices) + blanks(choices, 0);
    default:
        return blanks(choices, 0);
    }
}

inline std::string listing_of(Choices& choices, const Bitmap& bitmap)
{
    std::string text = lines_without_bytes(choices, 3);
    for (std::size_t at = 0; at < bitmap.size();) {
        text += lines_without_bytes(choices, choices.one_in(4) ? 2 : 0);
        text += before_directive(choices) + in_any_case(choices, choices.one_of(DIRECTIVES)) + blanks(choices, 1);
        const std::size_t count =
            std::min(bitmap.size() - at, choices.one_in(8) ? bitmap.size() : 1 + choices.next(std::size_t{BYTES_PER_ROW} * 3));
        for (std::size_t i = 0; i < count; ++i, ++at) {
            if (i > 0)
                text += blanks(choices, 0) + "," + blanks(choices, 0);
            text += value(choices, bitmap[at]);
        }
        text += end_of_statement(choices) + newline(choices);
    }
    text += lines_without_bytes(choices, 3);
    switch (choices.next(4)) {
    case 1:
        // The last line's newline left out, a CR of CR LF perhaps kept.
        text.pop_back();
        break;
    case 2:
        text += "\x1a" + comment_text(choices) + "\n.db 1\n";
        break;
    default:
        break;
    }
    return text;
}

// What C takes between tokens: nothing, blanks, line breaks, comments.
inline std::string c_space(Choices& choices)
{
    switch (choices.next(6)) {
    case 1:
        return blanks(choices, 1);
    case 2:
        return newline(choices) + blanks(choices, 0);
    case 3: {
        std::string text;
        for (char c : comment_text(choices))
            text += c == '*' ? ' ' : c;
        return "/*" + text + newline(choices) + "*/";
    }
    case 4:
        return "//" + comment_text(choices) + newline(choices);
    default:
        return "";
    }
}

// A byte as C spells it: hexadecimal, binary, octal or decimal.
inline std::string c_value(Choices& choices, unsigned byte)
{
    switch (choices.next(4)) {
    case 1:
        return (choices.one_in(2) ? "0B" : "0b") + std::bitset<8>(byte).to_string();
    case 2:
        return "0" + std::string(choices.next(3), '0') + std::to_string(byte / 64) + std::to_string(byte / 8 % 8) +
            std::to_string(byte % 8);
    case 3:
        return std::to_string(byte);
    default:
        return (choices.one_in(2) ? "0X" : "0x") + hex(byte, choices.one_in(2));
    }
}

// The bitmap as a C array, the declaration's words and the values with C's
// space between them.
inline std::string c_array_of(Choices& choices, const Bitmap& bitmap)
{
    std::string text = lines_without_bytes(choices, 2);
    for (std::size_t count = choices.next(3); count > 0; --count)
        text += std::string(choices.one_of(C_QUALIFIERS)) + blanks(choices, 1);
    text += choices.one_of(C_TYPES);
    text += blanks(choices, 1) + name(choices) + (choices.one_in(2) ? blanks(choices, 0) : "");
    for (const std::string_view piece : {"[", choices.one_in(2) ? "160" : "", "]", "=", "{"})
        text += std::string(piece) + c_space(choices);
    for (std::size_t i = 0; i < bitmap.size(); ++i) {
        if (i > 0)
            text += "," + c_space(choices);
        text += c_value(choices, bitmap[i]) + c_space(choices);
    }
    text += choices.one_in(2) ? "," + c_space(choices) : "";
    return text + "}" + c_space(choices) + ";" + end_of_statement(choices) + newline(choices) +
        lines_without_bytes(choices, 2);
}

} // namespace written

inline WrittenListing written_listing(std::string_view bytes)
{
    WrittenListing made;
    written::Choices choices(bytes);
    for (unsigned char& byte : made.bitmap)
        byte = choices.byte();
    made.listing = choices.one_in(4) ? written::c_array_of(choices, made.bitmap)
                                     : written::listing_of(choices, made.bitmap);

    made.label = choices.one_in(2) ? "logo_of_the_title_screen_drawn_for_demo_2" : "logo";
    // No line before the label has an 'l' but the look-alikes and the label
    // in a comment, so none is it; nor a '*', which after a '/' would hide
    // the lines after it.
    const std::string& label = made.label;
    std::string last_other = label;
    last_other.back() = 'x';
    const std::string look_alikes[] = {label.substr(0, label.size() - 1), label + "_", last_other,
                                       label.size() > 32 ? label.substr(0, 32) : label + "2"};
    const std::string newline = written::newline(choices);
    const std::string commented[] = {
        "; " + label + ":", "\t.db 1 // " + label, "* " + label, "/* " + label + ":" + newline + label + newline + "*/",
        "\t.byte 2 /* the old one:" + newline + label + ":" + newline + "\t.byte 3 */ // " + label,
        "/*" + newline + "const unsigned char " + label + "[160] = {1};" + newline + "*/ ; " + label};
    for (std::size_t count = choices.next(6); count > 0; --count) {
        std::string line = choices.one_in(2) ? look_alikes[choices.next(std::size(look_alikes))] + ":" : "";
        for (char c : written::comment_text(choices))
            line += c == 'l' ? 'L' : c == '*' ? '+' : c;
        if (choices.one_in(3))
            line = commented[choices.next(std::size(commented))];
        made.source += line + written::newline(choices);
    }
    switch (choices.next(4)) {
    case 1:
        made.source += written::blanks(choices, 1) + label + ":" + written::end_of_statement(choices);
        break;
    case 2:
        made.source += label + written::end_of_statement(choices);
        break;
    case 3:
        made.source += label + ":" + written::blanks(choices, 0);
        break;
    default:
        made.source += label + ":";
        break;
    }
    // Nothing after the last byte is read.
    made.source += written::newline(choices) + made.listing + "\n.db 999\n" + written::comment_text(choices);
    return made;
}

#endif
