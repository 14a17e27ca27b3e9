#include "drawer/read_listing.h"

#include "picture/file_start.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace {

// What a message quotes of a word or value; a longer value is malformed,
// which keeps memory constant however long a line is.
constexpr std::size_t MAX_TOKEN = 32;
// The longest name of an XBM's array or defines that is read as one: any
// other word is none of them.
constexpr std::size_t MAX_NAME = 255;
// How many of the input's first bytes tell raw bytes given for a listing.
constexpr std::size_t RAW_BYTES_TOLD = 160;
constexpr unsigned MAX_BYTE = 255;

constexpr std::string_view DIRECTIVES[] = {".db",  "db",  ".byte", ".byt", "defb", ".defb", "dc.b", "!byte",
                                           "!by",  "!8",  "byte",  "fcb",  ".fcb", "dfb",   ".dfb"};

constexpr std::string_view C_WORDS[] = {"const", "static", "unsigned", "signed", "char", "uint8_t", "volatile"};

// What an XBM's names end in: its array's, and its defines of the picture's
// sides.
constexpr std::string_view XBM_BITS = "_bits";
constexpr std::string_view XBM_WIDTH = "_width";
constexpr std::string_view XBM_HEIGHT = "_height";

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

// A byte that no listing's text holds: a control character other than the
// blanks and line breaks.
bool is_binary(int c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f') || c == 0x7f;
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
using LineNumber = decltype(ListingError::line);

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

// u, l or ll, in either case but l and ll in one, with or without a u
// before or after them.
bool is_integer_suffix(std::string_view suffix)
{
    const auto is_u = [](char c) { return c == 'u' || c == 'U'; };
    if (!suffix.empty() && is_u(suffix.front()))
        suffix.remove_prefix(1);
    else if (!suffix.empty() && is_u(suffix.back()))
        suffix.remove_suffix(1);
    return suffix.empty() || suffix == "l" || suffix == "L" || suffix == "ll" || suffix == "LL";
}

// An integer constant as C spells it: 0xa0, 0b10100000, 0240 in octal, as a
// leading zero is there, or 160, with C23's separators between digits
// (0b1010'0000) and a suffix such as u or ul. Taken a character at a time,
// so that one of any length is read whole.
class CConstant {
public:
    void take(char c)
    {
        switch (state_) {
        case State::START:
            base_ = c == '0' ? 8 : 10;
            state_ = c == '0' ? State::ZERO : State::DIGITS;
            if (!take_digit(c))
                state_ = State::MALFORMED;
            return;
        case State::ZERO:
            if (lower(c) == 'x' || lower(c) == 'b') {
                base_ = lower(c) == 'x' ? 16 : 2;
                state_ = State::PREFIX;
                return;
            }
            [[fallthrough]];
        case State::DIGITS:
            if (take_digit(c) || c == '\'') {
                state_ = c == '\'' ? State::SEPARATOR : State::DIGITS;
                return;
            }
            [[fallthrough]];
        case State::SUFFIX:
            // None is longer than "ull".
            if (suffix_size_ == sizeof suffix_) {
                state_ = State::MALFORMED;
                return;
            }
            state_ = State::SUFFIX;
            suffix_[suffix_size_++] = c;
            return;
        case State::PREFIX:
        case State::SEPARATOR:
            // A separator stands between two digits, not after a prefix.
            state_ = take_digit(c) ? State::DIGITS : State::MALFORMED;
            return;
        case State::MALFORMED:
            return;
        }
    }

    // GOOD and the value, TOO_LARGE past 64 bits, or MALFORMED.
    Value value(std::uint64_t& value) const
    {
        const bool whole = state_ == State::ZERO || state_ == State::DIGITS ||
            (state_ == State::SUFFIX && is_integer_suffix({suffix_, suffix_size_}));
        if (!whole)
            return Value::MALFORMED;
        value = value_;
        return too_large_ ? Value::TOO_LARGE : Value::GOOD;
    }

private:
    enum class State { START, ZERO, PREFIX, DIGITS, SEPARATOR, SUFFIX, MALFORMED };

    bool take_digit(char c)
    {
        const unsigned digit = is_digit(c)                           ? static_cast<unsigned>(c - '0')
                             : lower(c) >= 'a' && lower(c) <= 'f' ? static_cast<unsigned>(lower(c) - 'a' + 10)
                                                                    : base_;
        if (digit >= base_)
            return false;
        if (value_ > (~std::uint64_t{0} - digit) / base_)
            too_large_ = true;
        value_ = value_ * base_ + digit;
        return true;
    }

    State state_ = State::START;
    unsigned base_ = 10;
    std::uint64_t value_ = 0;
    bool too_large_ = false;
    char suffix_[3] = {};
    std::size_t suffix_size_ = 0;
};

// A C integer constant's text, kept whole.
Value c_constant_of(std::string_view text, std::uint64_t& value)
{
    CConstant constant;
    for (const char c : text)
        constant.take(c);
    return constant.value(value);
}

// C's own spellings of a byte.
Value c_value_of(std::string_view token, unsigned& value)
{
    std::uint64_t wide = 0;
    const Value read = c_constant_of(token, wide);
    if (read == Value::GOOD && wide > MAX_BYTE)
        return Value::TOO_LARGE;
    if (read == Value::GOOD)
        value = static_cast<unsigned>(wide);
    return read;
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

// A word or value as far as it is kept, and whether it went on past that.
template <std::size_t CAPACITY>
struct Kept {
    char text[CAPACITY] = {};
    std::size_t size = 0;
    bool cut = false;

    [[nodiscard]] std::string_view view() const { return {text, size}; }
    [[nodiscard]] Quoted quoted() const { return {view(), cut}; }
    void take(int c)
    {
        if (size < CAPACITY)
            text[size++] = static_cast<char>(c);
        else
            cut = true;
    }
};

// What a message quotes of a word or value.
using Token = Kept<MAX_TOKEN>;
// A word as an XBM's names are compared.
using Name = Kept<MAX_NAME>;

// Views made by hand, as substr would bring exceptions into the program.
bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
        std::string_view(text.data() + text.size() - suffix.size(), suffix.size()) == suffix;
}

// The NAME of a word that is NAME and the suffix, as an XBM's NAME_bits,
// NAME_width and NAME_height are; none of a word cut short.
std::optional<std::string_view> stem_of(const Name& word, std::string_view suffix)
{
    if (word.cut || !ends_with(word.view(), suffix))
        return std::nullopt;
    return std::string_view(word.text, word.size - suffix.size());
}

// What the first line is made of, which tells a picture given for a
// listing.
struct FirstLine {
    std::size_t size = 0;
    bool is_row = true;
    bool is_cells = true;
    bool read = false;
};

// A source, assembler or C, read a character at a time, so that no line,
// however long, is ever held whole: its lines, its comments and strings as
// its language has them, and the first fault found in it, where and why.
class Source {
public:
    Source(TextInput& in, std::optional<std::string_view> label) : in_(in), label_(label), c_(next()) {}

    // The character at hand, not yet taken.
    [[nodiscard]] int peek() const { return c_; }
    [[nodiscard]] LineNumber line() const { return line_; }
    [[nodiscard]] const Token& token() const { return token_; }
    // The word taken last, kept longer than its token.
    [[nodiscard]] const Name& name() const { return name_; }
    // Whether the word taken last is the label looked for.
    [[nodiscard]] bool token_is_label() const { return token_is_label_; }
    [[nodiscard]] bool failed() const { return error_.has_value(); }
    [[nodiscard]] const std::optional<ListingError>& error() const { return error_; }
    FirstLine& first_line() { return first_line_; }
    [[nodiscard]] const FileStart& file_start() const { return start_; }

    void advance()
    {
        if (line_ == 1 && c_ != '\n') {
            ++first_line_.size;
            first_line_.is_row = first_line_.is_row && c_ != '$' && c_ != ',' && c_ != ';';
            first_line_.is_cells = first_line_.is_cells && (c_ == SET_CELL || c_ == CLEAR_CELL);
        }
        c_ = next();
    }

    // Past the newline that ends this line; false at the end of the input,
    // whether a newline ended the last line or not.
    bool next_line()
    {
        if (c_ != END_OF_INPUT)
            advance();
        if (c_ == END_OF_INPUT)
            return false;
        ++line_;
        quote_ = 0;
        return true;
    }

    void skip_blanks()
    {
        while (is_blank(c_))
            advance();
    }

    // Takes the token up to the next separator; what it keeps is cut at
    // MAX_TOKEN characters. A quote in it opens or closes a string.
    template <typename Belongs>
    void take(Belongs belongs)
    {
        token_ = Token();
        for (bool escaped = false; belongs(c_); advance()) {
            token_.take(c_);
            if (!escaped && is_quote(c_))
                quote_ = quote_ == 0 ? c_ : quote_ == c_ ? 0 : quote_;
            escaped = !escaped && c_ == '\\';
        }
    }

    // A word, compared with the label as it comes, as a label may be longer
    // than a token keeps.
    void take_word()
    {
        std::size_t size = 0;
        bool same = label_.has_value();
        name_ = Name();
        take([this, &size, &same](int c) {
            if (!is_word_character(c))
                return false;
            name_.take(c);
            same = same && size < label_->size() && (*label_)[size] == static_cast<char>(c);
            ++size;
            return true;
        });
        token_is_label_ = same && size == label_->size() && size > 0;
    }

    // Whether the word taken last is the label's XBM array, NAME_bits.
    [[nodiscard]] bool name_is_labels_xbm() const { return label_ && stem_of(name_, XBM_BITS) == label_; }

    void take_value()
    {
        take([this](int) { return !is_blank(c_) && c_ != ',' && !ends_statement(); });
    }

    // A '/' too, which must start a "//" comment.
    [[nodiscard]] bool ends_statement() const
    {
        return c_ == ';' || c_ == '/' || c_ == '\n' || c_ == END_OF_INPUT;
    }

    // At a listing's statement's end: a comment, or the line's end.
    void end_statement()
    {
        if (c_ == '/') {
            advance();
            if (c_ == '*') {
                skip_block_comment();
                skip_blanks();
                if (failed() || ends_statement())
                    return end_statement();
                return fail(R"(more after a comment's "*/")");
            }
            if (c_ != '/')
                return fail("'/' alone starts no comment");
        }
        skip_comment();
    }

    void skip_comment()
    {
        while (c_ != '\n' && c_ != END_OF_INPUT)
            advance();
    }

    // From its "/*"'s '*', over any lines, past its "*/".
    void skip_block_comment()
    {
        const LineNumber start = line_;
        for (bool star = false; c_ != END_OF_INPUT; star = c_ == '*') {
            if (c_ == '\n')
                ++line_;
            advance();
            if (star && c_ == '/')
                return advance();
        }
        line_ = start;
        unended_comment_ = true;
        fail(R"(no "*/" for the comment's "/*")");
    }

    // Whether the input ended in a comment, all of it after the "/*" hidden.
    [[nodiscard]] bool unended_comment() const { return unended_comment_; }

    // Blanks, line breaks and comments, as C takes them between tokens; up
    // to the line's end only, unless across_lines.
    void skip_c_space(bool across_lines = true)
    {
        while (!failed()) {
            const int c = c_;
            if ((c != '\n' || !across_lines) && c != '/' && !is_blank(c))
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

    // From here on the source is C: a line that no reader reads is passed
    // over as C's, where a ';' ends a statement, not a line.
    void begin_c() { c_source_ = true; }

    // Past the rest of a line that holds no picture, and past any fault
    // found in it, up to its end: a string or a comment that starts on it is
    // passed over whole, so that nothing in it is taken for a label.
    void pass_line()
    {
        error_.reset();
        if (quote_ != 0)
            skip_quoted(quote_);
        while (c_ != '\n' && c_ != END_OF_INPUT && !failed()) {
            const int c = c_;
            advance();
            if (is_quote(c))
                skip_quoted(c);
            else if ((c == ';' && !c_source_) || (c == '/' && c_ == '/'))
                skip_comment();
            else if (c == '/' && c_ == '*')
                skip_block_comment();
        }
    }

    // Reads on until the input's first count bytes are read; whether they
    // hold one that no listing's text holds.
    bool holds_binary(std::size_t count)
    {
        while (bytes_read_ < count && c_ != END_OF_INPUT)
            advance();
        return binary_;
    }

    template <typename... Pieces>
    void fail(const Pieces&... pieces)
    {
        error_.emplace();
        error_->line = line_;
        (error_->reason << ... << pieces);
    }

    // No memory for the picture's bytes, which no other fault replaces.
    template <typename... Pieces>
    void fail_for_memory(const Pieces&... pieces)
    {
        fail(pieces...);
        error_->out_of_memory = true;
    }

    // The fault at the first line, in place of the one found.
    template <typename... Pieces>
    void fail_at_first_line(const Pieces&... pieces)
    {
        line_ = 1;
        fail(pieces...);
    }

private:
    int next()
    {
        const int c = in_.get();
        if (c == END_OF_INPUT)
            return c;
        start_.take(static_cast<unsigned char>(c));
        binary_ = binary_ || (bytes_read_ < RAW_BYTES_TOLD && is_binary(c));
        ++bytes_read_;
        return c;
    }

    // A string's in both languages, a character's in C alone: to an
    // assembler "af'" is a register.
    [[nodiscard]] bool is_quote(int c) const { return c == '"' || (c == '\'' && c_source_); }

    // From just after its opening quote past its closing one, or to its
    // line's end.
    void skip_quoted(int quote)
    {
        for (bool escaped = false; c_ != '\n' && c_ != END_OF_INPUT;) {
            const int c = c_;
            advance();
            if (c == quote && !escaped)
                return;
            escaped = !escaped && c == '\\';
        }
    }

    TextInput& in_;
    const std::optional<std::string_view> label_;
    // Before c_, whose first byte they take.
    FileStart start_;
    std::uint64_t bytes_read_ = 0;
    bool binary_ = false;
    int c_;
    LineNumber line_ = 1;
    Token token_;
    Name name_;
    bool token_is_label_ = false;
    // The quote of a string that a token left open on this line, or 0.
    int quote_ = 0;
    bool c_source_ = false;
    bool unended_comment_ = false;
    FirstLine first_line_;
    std::optional<ListingError> error_;
};

// The picture's bytes, taken from the first line on, or from the label on
// once it is found, into memory of the picture's size once the first comes.
class TakenBytes {
public:
    TakenBytes(const PictureShape& asked, PictureBytes& read, bool labelled)
        : asked_(asked), read_(read), labelled_(labelled), taking_(!labelled)
    {
        read_.size = asked.size.value_or(DEFAULT_PICTURE_SIZE);
        read_.layout = asked.layout.value_or(Layout::ROWS);
        read_.bytes.reset();
    }

    [[nodiscard]] bool taking() const { return taking_; }
    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] std::size_t expected() const { return layout_bytes(read_.size, read_.layout); }
    [[nodiscard]] bool full() const { return labelled_ && count_ == expected(); }
    // The picture's bytes, as messages name them.
    [[nodiscard]] BytesOf bytes_of(bool said_bytes = true) const { return {read_.size, read_.layout, said_bytes}; }

    // A label met: the bytes after it are the picture's if it is the one.
    void met_label(bool is_the_label) { taking_ = taking_ || is_the_label; }

    // The array of an XBM of that size, which is read only while bytes are
    // taken: when its bytes are the picture's first, they are of its size,
    // in rows-lsb, which the command line must not gainsay.
    void met_xbm(Source& source, const Quoted& array, PictureSize size)
    {
        if (count_ > 0)
            return;
        if (asked_.size && *asked_.size != size)
            return source.fail("the XBM ", array, " is ", size.width, " x ", size.height, ", not ",
                               asked_.size->width, " x ", asked_.size->height, " as --size says");
        if (asked_.layout && *asked_.layout != Layout::ROWS_LSB)
            return source.fail("the XBM ", array, " is in rows-lsb, not ", name_of(*asked_.layout),
                               " as --layout says");
        read_.size = size;
        read_.layout = Layout::ROWS_LSB;
    }

    void take(Source& source, unsigned value)
    {
        if (!taking_)
            return;
        if (count_ == expected())
            return source.fail("more than ", bytes_of());
        if (!read_.bytes) {
            read_.bytes.reset(static_cast<unsigned char*>(std::malloc(expected())));
            if (!read_.bytes)
                return source.fail_for_memory("no memory for ", bytes_of());
        }
        read_.bytes.get()[count_++] = static_cast<unsigned char>(value);
    }

    void check_count(Source& source) const
    {
        if (count_ != expected())
            source.fail("only ", count_, " of ", bytes_of());
    }

private:
    const PictureShape asked_;
    PictureBytes& read_;
    const bool labelled_;
    bool taking_;
    std::size_t count_ = 0;
};

// The value just taken, read as spelled in an assembler's way or C's.
void read_value(Source& source, TakenBytes& bytes, Value (*spelled)(std::string_view, unsigned&))
{
    const Token& token = source.token();
    unsigned value = 0;
    switch (token.cut ? Value::MALFORMED : spelled(token.view(), value)) {
    case Value::GOOD:
        break;
    case Value::MALFORMED:
        return source.fail("malformed value ", token.quoted());
    case Value::AMBIGUOUS:
        return source.fail("decimal value ", token.quoted(), " with a leading zero (octal to some assemblers)");
    case Value::TOO_LARGE:
        return source.fail("value ", token.quoted(), " is above ", MAX_BYTE);
    }
    bytes.take(source, value);
}

// The last "#define NAME_width" and "#define NAME_height" met: an XBM's
// sides, where the array that follows is NAME_bits.
struct XbmSide {
    Name name; // NAME alone
    Token value;
    bool met = false;

    [[nodiscard]] bool is_for(std::string_view stem) const { return met && name.view() == stem; }
};

struct XbmSides {
    XbmSide width;
    XbmSide height;

    // The side the name of a define is of, if any.
    XbmSide* of(const Name& name)
    {
        return stem_of(name, XBM_WIDTH) ? &width : stem_of(name, XBM_HEIGHT) ? &height : nullptr;
    }

    // Whether an array of that name is an XBM's: either side defined for it.
    [[nodiscard]] bool names(const Name& array) const
    {
        const std::optional<std::string_view> stem = stem_of(array, XBM_BITS);
        return stem && (width.is_for(*stem) || height.is_for(*stem));
    }
};

// A C array of bytes, from the words of its declaration to its "};".
class CArrayReader {
public:
    CArrayReader(Source& source, TakenBytes& bytes, const XbmSides& xbm) : source_(source), bytes_(bytes), xbm_(xbm) {}

    // The words of a C declaration, the first taken: the last before its
    // '[' names the array.
    void read_declaration()
    {
        source_.begin_c();
        // A C array's first line is a listing's, whatever its width.
        source_.first_line().read = source_.first_line().read || source_.line() == 1;
        bool named = false;
        for (;;) {
            // While the label is looked for, the words stand on one line: a
            // declaration of no array that ran on would take the lines after
            // it, the label's among them, for its own.
            source_.skip_c_space(bytes_.taking());
            if (source_.failed() || source_.peek() == '[')
                break;
            source_.take_word();
            if (source_.token().size == 0)
                return source_.fail("not a C array of bytes");
            named = source_.token().cut || !is_c_word(source_.token().view());
        }
        if (source_.failed())
            return;
        if (!named)
            return source_.fail("no name before '['");
        const bool xbm = xbm_.names(source_.name());
        bytes_.met_label(source_.token_is_label() || (xbm && source_.name_is_labels_xbm()));
        // Another array than the label's is passed over as lines of C.
        if (!bytes_.taking())
            return;
        if (xbm)
            read_xbm_size();
        if (!source_.failed())
            read_array();
    }

private:
    // An XBM's size, as its defines give it, the one side as the other.
    void read_xbm_size()
    {
        const Token array = source_.token();
        // An XBM's, as xbm_.names() found.
        const std::string_view stem = *stem_of(source_.name(), XBM_BITS);
        unsigned sides[2] = {};
        for (const XbmSide* side : {&xbm_.width, &xbm_.height}) {
            const std::string_view which = side == &xbm_.width ? "width" : "height";
            if (!side->is_for(stem))
                return source_.fail("no ", which, " defined for the XBM ", array.quoted());
            std::uint64_t value = 0;
            if (side->value.cut || c_constant_of(side->value.view(), value) != Value::GOOD || value < 1 ||
                value > MAX_PICTURE_SIDE)
                return source_.fail("the XBM's ", which, ' ', side->value.quoted(), " is not a number from 1 to ",
                                    MAX_PICTURE_SIDE);
            sides[side == &xbm_.width ? 0 : 1] = static_cast<unsigned>(value);
        }
        bytes_.met_xbm(source_, array.quoted(), {sides[0], sides[1]});
    }

    // From its '[' to its "};".
    void read_array()
    {
        read_declarator();
        if (!source_.failed())
            read_values();
        if (source_.failed() || bytes_.full())
            return;
        source_.advance();
        source_.skip_c_space();
        if (source_.failed())
            return;
        if (source_.peek() != ';')
            return source_.fail("no ';' after the array's '}'");
        source_.advance();
        source_.skip_blanks();
        if (!source_.ends_statement())
            return source_.fail("more after the array's ';'");
        source_.end_statement();
    }

    // From its '[' past its '{'.
    void read_declarator()
    {
        source_.advance();
        source_.skip_c_space();
        read_size();
        for (const char expected : {']', '=', '{'}) {
            source_.skip_c_space();
            if (source_.failed())
                return;
            if (source_.peek() != expected)
                return source_.fail("no '", expected, "' in the array's declaration");
            source_.advance();
        }
    }

    // The size between the brackets, if any: a number is read as C reads
    // it, and named in full, in decimal, if it is not the picture's; a
    // name, a macro's, is C's to check.
    void read_size()
    {
        if (!is_digit(source_.peek()))
            return source_.take_word();
        CConstant constant;
        source_.take([&constant](int c) {
            if (!is_word_character(c) && c != '\'')
                return false;
            constant.take(static_cast<char>(c));
            return true;
        });
        const Token& token = source_.token();
        std::uint64_t size = 0;
        const Value read = constant.value(size);
        if (read == Value::MALFORMED)
            return source_.fail("malformed array size ", token.quoted());
        if (read == Value::GOOD && size == bytes_.expected())
            return;
        FixedText<32> amount;
        if (read == Value::TOO_LARGE)
            amount << "more than " << ~std::uint64_t{0};
        else
            amount << size;
        // Spelled otherwise than in decimal, it is quoted as it stands too,
        // unless it is too long to quote whole.
        if (token.cut || token.view() == amount.view())
            return source_.fail("an array of ", amount.view(), " bytes, not ", bytes_.bytes_of(false));
        source_.fail("an array of ", amount.view(), " bytes (", token.quoted(), "), not ", bytes_.bytes_of(false));
    }

    // The values, up to the '}' after them.
    void read_values()
    {
        for (bool any = false;; any = true) {
            source_.skip_c_space();
            if (source_.failed() || (source_.peek() == '}' && any))
                return;
            if (source_.peek() == ',' || source_.peek() == '}')
                return source_.fail(any ? "no value after ','" : "no value after '{'");
            if (source_.peek() == END_OF_INPUT)
                return end_values();
            source_.take([this](int c) { return !is_blank(c) && c != ',' && c != '}' && !source_.ends_statement(); });
            read_value(source_, bytes_, c_value_of);
            if (source_.failed() || bytes_.full())
                return;
            source_.skip_c_space();
            if (source_.peek() == ',')
                source_.advance();
            else if (!source_.failed() && source_.peek() != '}' && source_.peek() != END_OF_INPUT)
                return source_.fail("no ',' after ", source_.token().quoted());
        }
    }

    // The input ended among the values: too few of them, or no '}'.
    void end_values()
    {
        bytes_.check_count(source_);
        if (!source_.failed())
            source_.fail("no '}' after the array's values");
    }

    Source& source_;
    TakenBytes& bytes_;
    const XbmSides& xbm_;
};

// An assembler's lines of byte directives, labels and comments, and the C
// arrays that stand among them.
class AssemblerReader {
public:
    AssemblerReader(Source& source, TakenBytes& bytes)
        : source_(source), bytes_(bytes), c_array_(source, bytes, xbm_)
    {
    }

    // Leaves the source at the line's end, or says what is wrong with the
    // line.
    void read_line()
    {
        if (source_.peek() == '*') {
            // Motorola's comment line.
            source_.advance();
            if (is_blank(source_.peek()) || source_.peek() == '\n' || source_.peek() == END_OF_INPUT)
                return source_.skip_comment();
            return source_.fail("not a byte directive");
        }
        const bool column_one = !is_blank(source_.peek());
        source_.skip_blanks();
        if (source_.ends_statement())
            return source_.end_statement();
        if (source_.peek() == '#')
            return read_include_guard_line();
        source_.take_word();
        const Token& token = source_.token();
        if (source_.peek() != ':' && !token.cut && is_c_word(token.view()))
            return c_array_.read_declaration();
        if (source_.peek() == ':' && token.size > 0) {
            // A label, alone on its line or before the directive.
            bytes_.met_label(source_.token_is_label());
            source_.advance();
            return read_statement();
        }
        if (!column_one || token.size == 0 || is_directive(token.view()))
            return read_values();
        // A label without a colon stands at the very start of a line; any
        // other word there is the one at fault.
        const Token word = token;
        if (!read_after_bare_label(source_.token_is_label()))
            source_.fail(word.quoted(), " is not a byte directive");
    }

private:
    // A line of a header's include guard, which holds no bytes and leaves
    // those it guards to be read. Any other line of the preprocessor, an
    // #include of bytes from elsewhere or a condition that may leave some
    // out, is the line's fault, as is a row of a picture drawn with '#'.
    // What follows the directive is passed over as any line's rest is.
    void read_include_guard_line()
    {
        source_.advance();
        source_.skip_blanks();
        source_.take_word();
        if (source_.token().cut || !is_include_guard_directive(source_.token().view()))
            return source_.fail("not a byte directive");
        if (source_.token().view() == "define")
            read_define();
        source_.pass_line();
    }

    // A define of an XBM's width or height is kept for its array.
    void read_define()
    {
        source_.skip_blanks();
        source_.take_word();
        XbmSide* const side = xbm_.of(source_.name());
        if (side == nullptr)
            return;
        const std::string_view stem = *stem_of(source_.name(), side == &xbm_.width ? XBM_WIDTH : XBM_HEIGHT);
        side->name = Name();
        for (const char c : stem)
            side->name.take(c);
        source_.skip_blanks();
        source_.take_value();
        side->value = source_.token();
        side->met = true;
    }

    // After a word in column 1 without a colon: whether it is a label, alone
    // or before a directive ("logo equ 5" names no data); if it is, reads
    // the rest of the line.
    bool read_after_bare_label(bool is_the_label)
    {
        source_.skip_blanks();
        if (source_.ends_statement()) {
            bytes_.met_label(is_the_label);
            source_.end_statement();
            return true;
        }
        source_.take_word();
        if (source_.token().cut || !is_directive(source_.token().view()))
            return false;
        bytes_.met_label(is_the_label);
        read_values();
        return true;
    }

    // What follows a label: nothing, or a directive and its values.
    void read_statement()
    {
        source_.skip_blanks();
        if (source_.ends_statement())
            return source_.end_statement();
        source_.take_word();
        read_values();
    }

    // The values of the directive just taken.
    void read_values()
    {
        if (source_.token().size == 0)
            return source_.fail("not a byte directive");
        if (source_.token().cut || !is_directive(source_.token().view()))
            return source_.fail(source_.token().quoted(), " is not a byte directive");
        const Token directive = source_.token();
        if (!is_blank(source_.peek()) && !source_.ends_statement())
            return source_.fail("no space after ", directive.quoted());
        source_.skip_blanks();
        if (source_.ends_statement())
            return source_.fail("no values after ", directive.quoted());
        for (;;) {
            source_.take_value();
            read_value(source_, bytes_, value_of);
            if (source_.failed() || bytes_.full())
                return;
            source_.skip_blanks();
            if (source_.ends_statement())
                return source_.end_statement();
            if (source_.peek() != ',')
                return source_.fail("no ',' after ", source_.token().quoted());
            source_.advance();
            source_.skip_blanks();
            if (source_.ends_statement() || source_.peek() == ',')
                return source_.fail("no value after ','");
        }
    }

    Source& source_;
    TakenBytes& bytes_;
    XbmSides xbm_;
    CArrayReader c_array_;
};

class ListingReader {
public:
    ListingReader(TextInput& in, const PictureShape& shape, PictureBytes& read, std::optional<std::string_view> label)
        : label_(label), width_(shape.size.value_or(DEFAULT_PICTURE_SIZE).width), source_(in, label),
          bytes_(shape, read, label.has_value()), lines_(source_, bytes_)
    {
    }

    std::optional<ListingError> read()
    {
        read_lines();
        if (source_.failed() && source_.error()->out_of_memory)
            return source_.error();
        if (source_.failed() && !label_)
            tell_a_picture();
        if (source_.failed())
            tell_raw_bytes();
        if (source_.failed())
            tell_an_image();
        return source_.error();
    }

private:
    // Line by line, by the same rules before the label as after it: what a
    // line before it holds that no reader reads is passed over, up to the
    // end of any comment or string in it.
    void read_lines()
    {
        lines_.read_line();
        source_.first_line().read = source_.first_line().read || !source_.failed();
        for (;;) {
            if (!bytes_.taking() && !source_.unended_comment())
                source_.pass_line();
            if (source_.failed() || bytes_.full())
                return;
            // The input ended on this line, or after its newline: either
            // way this is the last line.
            if (!source_.next_line())
                return bytes_.taking() ? bytes_.check_count(source_) : tell_no_label();
            lines_.read_line();
        }
    }

    void tell_no_label()
    {
        const bool cut = label_->size() > MAX_TOKEN;
        source_.fail("no label ", Quoted{{label_->data(), std::min(label_->size(), MAX_TOKEN)}, cut});
    }

    // A picture given for its listing is said to be one, whatever fault it
    // made first; a listing whose first line reads is told its own fault. A
    // row of cells alone would read as a label, but no source has one.
    void tell_a_picture()
    {
        if (source_.line() == 1)
            source_.skip_comment();
        const FirstLine& first = source_.first_line();
        if (first.size != width_ || !first.is_row || (first.read && !first.is_cells))
            return;
        source_.fail_at_first_line("a picture, not a listing: bitmap2db turns a picture into a listing");
    }

    // Raw bytes given for a listing are said to be, when their fault came
    // before any byte was read: no listing's text holds a control character.
    void tell_raw_bytes()
    {
        if (bytes_.count() == 0 && source_.holds_binary(RAW_BYTES_TOLD))
            source_.fail_at_first_line("binary data, not a listing: -b reads raw bytes");
    }

    // An image given for its listing is said to be one, whatever fault it
    // made first.
    void tell_an_image()
    {
        const std::string_view kind = source_.file_start().image_kind();
        if (!kind.empty())
            source_.fail_at_first_line(kind, ", not a listing: img2bitmap turns an image into a picture");
    }

    const std::optional<std::string_view> label_;
    // A picture's rows, as its first line tells it.
    const std::size_t width_;
    Source source_;
    TakenBytes bytes_;
    AssemblerReader lines_;
};

} // namespace

std::optional<ListingError> read_listing(TextInput& in, const PictureShape& shape, PictureBytes& read,
                                         std::optional<std::string_view> label)
{
    return ListingReader(in, shape, read, label).read();
}

BinaryReading read_binary(ByteSource& source, const PictureShape& shape, PictureBytes& read)
{
    BinaryReading reading;
    read.size = shape.size.value_or(DEFAULT_PICTURE_SIZE);
    read.layout = shape.layout.value_or(Layout::ROWS);
    const std::size_t expected = layout_bytes(read.size, read.layout);
    read.bytes.reset(static_cast<unsigned char*>(std::malloc(expected)));
    if (!read.bytes) {
        reading.error = ENOMEM;
        return reading;
    }
    // Whatever follows the picture's bytes is only counted.
    unsigned char rest[4096] = {};
    for (;;) {
        const bool full = reading.size >= expected;
        unsigned char* const into = full ? rest : read.bytes.get() + reading.size;
        errno = 0;
        const std::ptrdiff_t count =
            source.read_block(into, full ? sizeof rest : expected - static_cast<std::size_t>(reading.size));
        if (count <= 0) {
            if (count < 0)
                reading.error = errno != 0 ? errno : EIO;
            return reading;
        }
        reading.size += static_cast<std::uint64_t>(count);
    }
}
