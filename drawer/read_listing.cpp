#include "drawer/read_listing.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

// What a message quotes of a word or value; a longer value is malformed,
// which keeps memory constant however long a line is.
constexpr std::size_t MAX_TOKEN = 32;
constexpr unsigned MAX_BYTE = 255;

constexpr std::string_view DIRECTIVES[] = {".db", "db", ".byte", ".byt", "defb", ".defb", "dc.b"};

bool is_blank(int c)
{
    return c == ' ' || c == '\t';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Letters, digits and the punctuation that labels and directives such as
// "dc.b" are made of.
bool is_word_character(int c)
{
    return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '@';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool is_directive(std::string_view word)
{
    return std::any_of(std::begin(DIRECTIVES), std::end(DIRECTIVES),
                       [word](std::string_view directive) { return equal_ignoring_case(word, directive); });
}

using Reason = decltype(ListingError::reason);

enum class Value { GOOD, MALFORMED, AMBIGUOUS, TOO_LARGE };

// $a0, 0xa0, 0a0h, %10100000, 0b10100000 or 160, letters in either case.
Value value_of(std::string_view token, unsigned& value)
{
    if (token.empty())
        return Value::MALFORMED;
    int base = 10;
    std::string_view digits = token;
    if (digits.size() > 1 && is_digit(digits.front()) && lower(digits.back()) == 'h') {
        base = 16;
        digits.remove_suffix(1);
    } else if (digits.front() == '$') {
        base = 16;
        digits.remove_prefix(1);
    } else if (digits.front() == '%') {
        base = 2;
        digits.remove_prefix(1);
    } else if (starts_with_ignoring_case(digits, "0x")) {
        base = 16;
        digits.remove_prefix(2);
    } else if (starts_with_ignoring_case(digits, "0b")) {
        base = 2;
        digits.remove_prefix(2);
    } else if (digits.size() > 1 && digits.front() == '0' && std::all_of(digits.begin(), digits.end(), is_digit)) {
        // Octal to C and to some assemblers, decimal to others: no guess
        // may draw a wrong picture.
        return Value::AMBIGUOUS;
    }
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || stop != end)
        return Value::MALFORMED;
    return error == std::errc() && value <= MAX_BYTE ? Value::GOOD : Value::TOO_LARGE;
}

// A token as a message shows it: quoted, with any byte outside printable
// ASCII as \xNN, and "..." where it was cut short.
struct Quoted {
    std::string_view token;
    bool cut;
};

Reason& operator<<(Reason& reason, const Quoted& quoted)
{
    static constexpr char HEX[] = "0123456789abcdef";
    reason << '"';
    for (const char c : quoted.token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f)
            reason << c;
        else
            reason << "\\x" << HEX[byte >> 4U] << HEX[byte & 0xfU];
    }
    return reason << (quoted.cut ? "...\"" : "\"");
}

// One character at a time, so no line, however long, is ever held whole.
class ListingReader {
public:
    ListingReader(TextInput& in, Bitmap& bitmap) : in_(in), bitmap_(bitmap), c_(in.get()) {}

    std::optional<ListingError> read()
    {
        for (;;) {
            if (c_ == END_OF_INPUT) {
                // The input ended after a newline: the line before it is the
                // last one.
                line_ = line_ > 1 ? line_ - 1 : 1;
                return check_count();
            }
            read_line();
            if (error_)
                return error_;
            if (c_ == END_OF_INPUT)
                return check_count();
            advance();
            ++line_;
        }
    }

private:
    void advance() { c_ = in_.get(); }

    void skip_blanks()
    {
        while (is_blank(c_))
            advance();
    }

    [[nodiscard]] bool ends_statement() const { return c_ == ';' || c_ == '\n' || c_ == END_OF_INPUT; }

    // Takes the token up to the next separator; what it keeps is cut at
    // MAX_TOKEN characters, with cut_ set.
    template <typename Belongs>
    void take(Belongs belongs)
    {
        token_size_ = 0;
        cut_ = false;
        for (; belongs(c_); advance()) {
            if (token_size_ < MAX_TOKEN)
                token_[token_size_++] = static_cast<char>(c_);
            else
                cut_ = true;
        }
    }

    void take_word() { take(is_word_character); }

    void take_value()
    {
        take([this](int) { return !is_blank(c_) && c_ != ',' && !ends_statement(); });
    }

    [[nodiscard]] std::string_view token() const { return {token_, token_size_}; }

    [[nodiscard]] Quoted quoted() const { return {token(), cut_}; }

    template <typename... Pieces>
    void fail(const Pieces&... pieces)
    {
        error_.emplace();
        error_->line = line_;
        (error_->reason << ... << pieces);
    }

    // Leaves c_ at the line's end, or says what is wrong with the line.
    void read_line()
    {
        skip_blanks();
        if (ends_statement())
            return skip_comment();
        take_word();
        if (c_ == ':' && token_size_ > 0) {
            // A label, alone on its line or before the directive.
            advance();
            skip_blanks();
            if (ends_statement())
                return skip_comment();
            take_word();
        }
        if (token_size_ == 0)
            return fail("not a byte directive");
        if (cut_ || !is_directive(token()))
            return fail(quoted(), " is not a byte directive");
        if (!is_blank(c_) && !ends_statement())
            return fail("no space after ", quoted());
        skip_blanks();
        if (ends_statement())
            return fail("no values after ", quoted());
        for (;;) {
            read_value();
            if (error_)
                return;
            skip_blanks();
            if (ends_statement())
                return skip_comment();
            if (c_ != ',')
                return fail("no ',' after ", quoted());
            advance();
            skip_blanks();
            if (ends_statement() || c_ == ',')
                return fail("no value after ','");
        }
    }

    void read_value()
    {
        take_value();
        unsigned value = 0;
        switch (cut_ ? Value::MALFORMED : value_of(token(), value)) {
        case Value::GOOD:
            break;
        case Value::MALFORMED:
            return fail("malformed value ", quoted());
        case Value::AMBIGUOUS:
            return fail("decimal value ", quoted(), " with a leading zero (octal to some assemblers)");
        case Value::TOO_LARGE:
            return fail("value ", quoted(), " is above ", MAX_BYTE);
        }
        if (count_ == bitmap_.size())
            return fail("more than ", BITMAP_BYTES, " bytes");
        bitmap_[count_++] = static_cast<unsigned char>(value);
    }

    void skip_comment()
    {
        while (c_ != '\n' && c_ != END_OF_INPUT)
            advance();
    }

    std::optional<ListingError> check_count()
    {
        if (count_ != bitmap_.size())
            fail("only ", count_, " of ", BITMAP_BYTES, " bytes");
        return error_;
    }

    TextInput& in_;
    Bitmap& bitmap_;
    int c_;
    unsigned long line_ = 1;
    std::size_t count_ = 0;
    char token_[MAX_TOKEN] = {};
    std::size_t token_size_ = 0;
    bool cut_ = false;
    std::optional<ListingError> error_;
};

} // namespace

std::optional<ListingError> read_listing(TextInput& in, Bitmap& bitmap)
{
    return ListingReader(in, bitmap).read();
}
