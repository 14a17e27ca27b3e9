#include "drawer/read_listing.h"

#include "picture/file_start.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

namespace {

// What a message quotes of a word or value; a longer value is malformed,
// which keeps memory constant however long a line is.
constexpr std::size_t MAX_TOKEN = 32;
constexpr unsigned MAX_BYTE = 255;

constexpr std::string_view DIRECTIVES[] = {".db",  "db",  ".byte", ".byt", "defb", ".defb", "dc.b", "!byte",
                                           "!by",  "!8",  "byte",  "fcb",  ".fcb", "dfb",   ".dfb"};

constexpr std::string_view C_WORDS[] = {"const", "static", "unsigned", "signed", "char", "uint8_t", "volatile"};

// What the lines of an include guard begin with, after their '#'.
constexpr std::string_view INCLUDE_GUARD_DIRECTIVES[] = {"ifndef", "define", "endif"};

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
// "dc.b" and "!byte" are made of.
bool is_word_character(int c)
{
    return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '@' || c == '!';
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
    return text.size() >= prefix.size() && equal_ignoring_case({text.data(), prefix.size()}, prefix);
}

bool is_directive(std::string_view word)
{
    return std::any_of(std::begin(DIRECTIVES), std::end(DIRECTIVES),
                       [word](std::string_view directive) { return equal_ignoring_case(word, directive); });
}

// The words that start a C array's declaration and stand before its name.
bool is_c_word(std::string_view word)
{
    return std::any_of(std::begin(C_WORDS), std::end(C_WORDS), [word](std::string_view c) { return word == c; });
}

bool is_include_guard_directive(std::string_view word)
{
    return std::any_of(std::begin(INCLUDE_GUARD_DIRECTIVES), std::end(INCLUDE_GUARD_DIRECTIVES),
                       [word](std::string_view directive) { return word == directive; });
}

using Reason = decltype(ListingError::reason);

enum class Value { GOOD, MALFORMED, AMBIGUOUS, TOO_LARGE };

Value value_in(std::string_view digits, int base, unsigned& value)
{
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || stop != end)
        return Value::MALFORMED;
    return error == std::errc() && value <= MAX_BYTE ? Value::GOOD : Value::TOO_LARGE;
}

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
    return value_in(digits, base, value);
}

// C's own: 0xa0, 0b10100000, 0240 in octal, as a leading zero is there, or
// 160.
Value c_value_of(std::string_view token, unsigned& value)
{
    int base = 10;
    if (starts_with_ignoring_case(token, "0x")) {
        base = 16;
        token.remove_prefix(2);
    } else if (starts_with_ignoring_case(token, "0b")) {
        base = 2;
        token.remove_prefix(2);
    } else if (token.size() > 1 && token.front() == '0') {
        base = 8;
        token.remove_prefix(1);
    }
    return value_in(token, base, value);
}

// A token as a message shows it: quoted, with any byte outside printable
// ASCII as \xNN, and said to be cut short where it was: "..." could be part
// of it.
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
    return reason << (quoted.cut ? "\" (cut short)" : "\"");
}

// What a message quotes of a word or value: at most MAX_TOKEN characters.
struct Token {
    char text[MAX_TOKEN] = {};
    std::size_t size = 0;
    bool cut = false;

    [[nodiscard]] std::string_view view() const { return {text, size}; }
    [[nodiscard]] Quoted quoted() const { return {view(), cut}; }
};

// One character at a time, so no line, however long, is ever held whole.
class ListingReader {
public:
    ListingReader(TextInput& in, Bitmap& bitmap, std::optional<std::string_view> label)
        : in_(in), bitmap_(bitmap), label_(label), c_(next())
    {
    }

    std::optional<ListingError> read()
    {
        read_lines();
        if (error_ && !label_)
            tell_a_picture();
        if (error_)
            tell_an_image();
        return error_;
    }

private:
    void read_lines()
    {
        if (!label_) {
            read_line();
            first_line_read_ = first_line_read_ || !error_;
        } else if (!find_label()) {
            return;
        }
        while (!error_ && !full()) {
            if (c_ != END_OF_INPUT)
                advance();
            // The input ended on this line, or after its newline: either
            // way this is the last line.
            if (c_ == END_OF_INPUT)
                return check_count();
            ++line_;
            read_line();
        }
    }

    void advance()
    {
        if (line_ == 1 && c_ != '\n') {
            ++first_line_size_;
            first_line_is_row_ = first_line_is_row_ && c_ != '$' && c_ != ',' && c_ != ';';
            first_line_is_cells_ = first_line_is_cells_ && (c_ == SET_CELL || c_ == CLEAR_CELL);
        }
        c_ = next();
    }

    int next()
    {
        const int c = in_.get();
        if (c != END_OF_INPUT)
            start_.take(static_cast<unsigned char>(c));
        return c;
    }

    void skip_blanks()
    {
        while (is_blank(c_))
            advance();
    }

    // A '/' too, which must start a "//" comment.
    [[nodiscard]] bool ends_statement() const
    {
        return c_ == ';' || c_ == '/' || c_ == '\n' || c_ == END_OF_INPUT;
    }

    [[nodiscard]] bool full() const { return label_ && count_ == bitmap_.size(); }

    // Takes the token up to the next separator; what it keeps is cut at
    // MAX_TOKEN characters.
    template <typename Belongs>
    void take(Belongs belongs)
    {
        token_ = Token();
        for (; belongs(c_); advance()) {
            if (token_.size < MAX_TOKEN)
                token_.text[token_.size++] = static_cast<char>(c_);
            else
                token_.cut = true;
        }
    }

    void take_word() { take(is_word_character); }

    void take_value()
    {
        take([this](int) { return !is_blank(c_) && c_ != ',' && !ends_statement(); });
    }

    template <typename... Pieces>
    void fail(const Pieces&... pieces)
    {
        error_.emplace();
        error_->line = line_;
        (error_->reason << ... << pieces);
    }

    // Whether the line, from its start, is the label's; if it is, reads the
    // rest of it. Each character of a word is compared, so a label longer
    // than any token is matched all the same.
    bool at_label()
    {
        const bool column_one = !is_blank(c_);
        skip_blanks();
        bool same = take_label_word();
        // A C array's name follows the words of its type, on the same line.
        bool after_c_words = false;
        while (!same && !token_.cut && is_c_word(token_.view()) && is_blank(c_)) {
            skip_blanks();
            same = take_label_word();
            after_c_words = true;
        }
        if (!same)
            return false;
        if (c_ == ':' && !after_c_words) {
            advance();
            read_statement();
            return true;
        }
        skip_blanks();
        if (c_ == '[') {
            read_c_array();
            return true;
        }
        // Without a colon, only at the very start of a line.
        return column_one && !after_c_words && read_after_bare_label();
    }

    // Takes a word, as take_word does, and says whether it is the label.
    bool take_label_word()
    {
        // Compared as it comes, as a label may be longer than a token keeps.
        std::size_t size = 0;
        bool same = true;
        take([this, &size, &same](int c) {
            if (!is_word_character(c))
                return false;
            same = same && size < label_->size() && (*label_)[size] == static_cast<char>(c);
            ++size;
            return true;
        });
        return same && size == label_->size() && size > 0;
    }

    bool find_label()
    {
        for (;;) {
            if (at_label())
                return true;
            skip_comment();
            if (c_ != END_OF_INPUT)
                advance();
            if (c_ == END_OF_INPUT) {
                const bool cut = label_->size() > MAX_TOKEN;
                fail("no label ", Quoted{{label_->data(), std::min(label_->size(), MAX_TOKEN)}, cut});
                return false;
            }
            ++line_;
        }
    }

    // Leaves c_ at the line's end, or says what is wrong with the line.
    void read_line()
    {
        if (c_ == '*') {
            // Motorola's comment line.
            advance();
            if (is_blank(c_) || c_ == '\n' || c_ == END_OF_INPUT)
                return skip_comment();
            return fail("not a byte directive");
        }
        const bool column_one = !is_blank(c_);
        skip_blanks();
        if (ends_statement())
            return end_statement();
        if (c_ == '#')
            return read_include_guard_line();
        take_word();
        if (c_ != ':' && !token_.cut && is_c_word(token_.view()))
            return read_c_declaration();
        if (c_ == ':' && token_.size > 0) {
            // A label, alone on its line or before the directive.
            advance();
            return read_statement();
        }
        if (!column_one || token_.size == 0 || is_directive(token_.view()))
            return read_values();
        // A label without a colon stands at the very start of a line; any
        // other word there is the one at fault.
        const Token word = token_;
        if (!read_after_bare_label())
            fail(word.quoted(), " is not a byte directive");
    }

    // A line of a header's include guard, which holds no bytes and leaves
    // those it guards to be read. Any other line of the preprocessor, an
    // #include of bytes from elsewhere or a condition that may leave some
    // out, is the line's fault, as is a row of a picture drawn with '#'.
    void read_include_guard_line()
    {
        advance();
        skip_blanks();
        take_word();
        if (token_.cut || !is_include_guard_directive(token_.view()))
            return fail("not a byte directive");
        skip_comment();
    }

    // After a word in column 1 without a colon: whether it is a label, alone
    // or before a directive ("logo equ 5" names no data); if it is, reads
    // the rest of the line.
    bool read_after_bare_label()
    {
        skip_blanks();
        if (ends_statement()) {
            end_statement();
            return true;
        }
        take_word();
        if (token_.cut || !is_directive(token_.view()))
            return false;
        read_values();
        return true;
    }

    // What follows a label: nothing, or a directive and its values.
    void read_statement()
    {
        skip_blanks();
        if (ends_statement())
            return end_statement();
        take_word();
        read_values();
    }

    // The values of the directive just taken.
    void read_values()
    {
        if (token_.size == 0)
            return fail("not a byte directive");
        if (token_.cut || !is_directive(token_.view()))
            return fail(token_.quoted(), " is not a byte directive");
        const Token directive = token_;
        if (!is_blank(c_) && !ends_statement())
            return fail("no space after ", directive.quoted());
        skip_blanks();
        if (ends_statement())
            return fail("no values after ", directive.quoted());
        for (;;) {
            read_value();
            if (error_ || full())
                return;
            skip_blanks();
            if (ends_statement())
                return end_statement();
            if (c_ != ',')
                return fail("no ',' after ", token_.quoted());
            advance();
            skip_blanks();
            if (ends_statement() || c_ == ',')
                return fail("no value after ','");
        }
    }

    void read_value()
    {
        take_value();
        read_value(value_of);
    }

    // The value just taken, read as spelled in an assembler's way or C's.
    void read_value(Value (*spelled)(std::string_view, unsigned&))
    {
        unsigned value = 0;
        switch (token_.cut ? Value::MALFORMED : spelled(token_.view(), value)) {
        case Value::GOOD:
            break;
        case Value::MALFORMED:
            return fail("malformed value ", token_.quoted());
        case Value::AMBIGUOUS:
            return fail("decimal value ", token_.quoted(), " with a leading zero (octal to some assemblers)");
        case Value::TOO_LARGE:
            return fail("value ", token_.quoted(), " is above ", MAX_BYTE);
        }
        if (count_ == bitmap_.size())
            return fail("more than ", BITMAP_BYTES, " bytes");
        bitmap_[count_++] = static_cast<unsigned char>(value);
    }

    // At a statement's end: a comment, or the line's end.
    void end_statement()
    {
        if (c_ == '/') {
            advance();
            if (c_ == '*') {
                skip_block_comment();
                skip_blanks();
                if (error_ || ends_statement())
                    return end_statement();
                return fail(R"(more after a comment's "*/")");
            }
            if (c_ != '/')
                return fail("'/' alone starts no comment");
        }
        skip_comment();
    }

    // From just after its "/*", over any lines, past its "*/".
    void skip_block_comment()
    {
        const unsigned long start = line_;
        for (bool star = false; c_ != END_OF_INPUT; star = c_ == '*') {
            if (c_ == '\n')
                ++line_;
            advance();
            if (star && c_ == '/')
                return advance();
        }
        line_ = start;
        fail(R"(no "*/" for the comment's "/*")");
    }

    // Blanks, line breaks and comments, as C takes them between tokens.
    void skip_c_space()
    {
        while (!error_) {
            const int c = c_;
            if (c != '\n' && c != '/' && !is_blank(c))
                return;
            advance();
            // A newline that ends the input ends the last line.
            if (c == '\n' && c_ != END_OF_INPUT)
                ++line_;
            if (c != '/')
                continue;
            if (c_ == '*')
                skip_block_comment();
            else if (c_ == '/')
                skip_comment();
            else
                fail("'/' alone starts no comment");
        }
    }

    // The words of a C declaration, the first taken: the last before its
    // '[' names the array.
    void read_c_declaration()
    {
        // A C array's first line is a listing's, whatever its width.
        first_line_read_ = first_line_read_ || line_ == 1;
        bool named = false;
        for (;;) {
            skip_c_space();
            if (error_ || c_ == '[')
                break;
            take_word();
            if (token_.size == 0)
                return fail("not a C array of bytes");
            named = token_.cut || !is_c_word(token_.view());
        }
        if (!error_ && !named)
            return fail("no name before '['");
        if (!error_)
            read_c_array();
    }

    // From its '[' to its "};": a C array of bytes.
    void read_c_array()
    {
        read_c_declarator();
        if (!error_)
            read_c_values();
        if (error_ || full())
            return;
        advance();
        skip_c_space();
        if (error_)
            return;
        if (c_ != ';')
            return fail("no ';' after the array's '}'");
        advance();
        skip_blanks();
        if (!ends_statement())
            return fail("more after the array's ';'");
        end_statement();
    }

    // From its '[' past its '{'.
    void read_c_declarator()
    {
        advance();
        skip_c_space();
        take_word();
        unsigned size = 0;
        if (token_.size > 0 && value_in(token_.view(), 10, size) != Value::MALFORMED && size != BITMAP_BYTES)
            return fail("an array of ", token_.view(), " bytes, not ", BITMAP_BYTES);
        for (const char expected : {']', '=', '{'}) {
            skip_c_space();
            if (error_)
                return;
            if (c_ != expected)
                return fail("no '", expected, "' in the array's declaration");
            advance();
        }
    }

    // The values, up to the '}' after them.
    void read_c_values()
    {
        const std::size_t first = count_;
        for (;;) {
            skip_c_space();
            if (error_ || (c_ == '}' && count_ > first))
                return;
            if (c_ == ',' || c_ == '}')
                return fail(count_ > first ? "no value after ','" : "no value after '{'");
            if (c_ == END_OF_INPUT) {
                check_count();
                return error_ ? void() : fail("no '}' after the array's values");
            }
            take([this](int) { return !is_blank(c_) && c_ != ',' && c_ != '}' && !ends_statement(); });
            read_value(c_value_of);
            if (error_ || full())
                return;
            skip_c_space();
            if (c_ == ',')
                advance();
            else if (!error_ && c_ != '}' && c_ != END_OF_INPUT)
                return fail("no ',' after ", token_.quoted());
        }
    }

    void skip_comment()
    {
        while (c_ != '\n' && c_ != END_OF_INPUT)
            advance();
    }

    void check_count()
    {
        if (count_ != bitmap_.size())
            fail("only ", count_, " of ", BITMAP_BYTES, " bytes");
    }

    // A picture given for its listing is said to be one, whatever fault it
    // made first; a listing whose first line reads is told its own fault. A
    // row of cells alone would read as a label, but no source has one.
    void tell_a_picture()
    {
        if (line_ == 1)
            skip_comment();
        if (first_line_size_ != CELLS_PER_ROW || !first_line_is_row_ || (first_line_read_ && !first_line_is_cells_))
            return;
        error_.reset();
        line_ = 1;
        fail("a picture, not a listing: bitmap2db turns a picture into a listing");
    }

    // An image given for its listing is said to be one, whatever fault it
    // made first.
    void tell_an_image()
    {
        const std::string_view kind = start_.image_kind();
        if (kind.empty())
            return;
        line_ = 1;
        fail(kind, ", not a listing: img2bitmap turns an image into a picture");
    }

    TextInput& in_;
    Bitmap& bitmap_;
    const std::optional<std::string_view> label_;
    // Before c_, whose first byte it takes.
    FileStart start_;
    int c_;
    unsigned long line_ = 1;
    std::size_t count_ = 0;
    Token token_;
    std::size_t first_line_size_ = 0;
    bool first_line_is_row_ = true;
    bool first_line_is_cells_ = true;
    bool first_line_read_ = false;
    std::optional<ListingError> error_;
};

} // namespace

std::optional<ListingError> read_listing(TextInput& in, Bitmap& bitmap, std::optional<std::string_view> label)
{
    return ListingReader(in, bitmap, label).read();
}

BinaryReading read_binary(ByteSource& source, Bitmap& bitmap)
{
    BinaryReading reading;
    // Whatever follows the bitmap is only counted.
    unsigned char rest[4096] = {};
    for (;;) {
        const bool full = reading.size >= bitmap.size();
        unsigned char* const into = full ? rest : bitmap.data() + reading.size;
        errno = 0;
        const std::ptrdiff_t count =
            source.read_block(into, full ? sizeof rest : bitmap.size() - static_cast<std::size_t>(reading.size));
        if (count <= 0) {
            if (count < 0)
                reading.error = errno != 0 ? errno : EIO;
            return reading;
        }
        reading.size += static_cast<std::uint64_t>(count);
    }
}
