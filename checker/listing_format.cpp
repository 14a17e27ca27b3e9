#include "checker/listing_format.h"

#include "converter/convert_bitmap.h"
#include "picture/picture.h"

#include <algorithm>
#include <charconv>
#include <iterator>

static_assert(BITMAP_BYTES == 160 && BYTES_PER_ROW == 5, "the templates below spell out the picture's size");

// A header that any number of a program's files may include, each any
// number of times: its own array in each file, which the compiler drops
// where it goes unused, behind an include guard. On an AVR the bytes go
// into program memory when BITMAP2DB_PROGMEM is defined as PROGMEM; its
// line stands apart, so that the array's own stays "const unsigned char
// NAME[160]". No other line of the preprocessor, which db2bitmap would not
// read through.
constexpr const char* C_HEADER_START = "#ifndef BITMAP2DB_@_H\n"
                                       "#define BITMAP2DB_@_H\n"
                                       "\n"
                                       "/* BITMAP2DB_PROGMEM defined as PROGMEM keeps the bytes in an AVR's program memory */\n"
                                       "#ifndef BITMAP2DB_PROGMEM\n"
                                       "#define BITMAP2DB_PROGMEM\n"
                                       "#endif\n"
                                       "\n"
                                       "BITMAP2DB_PROGMEM\n"
                                       "static const unsigned char @[160] = {\n";
constexpr const char* C_HEADER_END = "};\n"
                                     "\n"
                                     "#endif\n";

// Every data line indented and every label in column 1 with a colon: dasm
// and gpasm take no directive in column 1, ca65, z80asm, nasm, GNU as and
// sdas no label without a colon. xa, ca65 and 64tass take no "0x", GNU as
// and sdas no "$", and nasm reads "$a0" as a symbol.
constexpr ListingFormat LISTING_FORMATS[std::size(LISTING_FORMAT_NAMES)] = {
    {"db", false, false, "@:\n", "", ""},
    {"byte", false, false, "@:\n", "\t.byte $%,$%,$%,$%,$%\n", ""},
    {"acme", false, false, "@:\n", "\t!byte $%,$%,$%,$%,$%\n", ""},
    {"gas", false, false, "@:\n", "\t.byte 0x%,0x%,0x%,0x%,0x%\n", ""},
    {"z80", false, false, "@:\n", "\tdb 0x%,0x%,0x%,0x%,0x%\n", ""},
    {"c", false, true, C_HEADER_START, "    0x%, 0x%, 0x%, 0x%, 0x%,\n", C_HEADER_END},
    {"bin", true, false, "", "%%%%%", ""},
};

namespace {

// A format added to the table needs its template above, in the same place.
constexpr bool in_the_tables_order()
{
    for (std::size_t i = 0; i < std::size(LISTING_FORMATS); ++i) {
        if (LISTING_FORMATS[i].name != LISTING_FORMAT_NAMES[i])
            return false;
    }
    return true;
}
static_assert(in_the_tables_order(), "the templates of LISTING_FORMATS are not those of listing_formats.def, in order");

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_name_character(char c)
{
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

using Line = FixedText<64>;

// Two digits, by the conversion bitmap2db's listing is written with.
void hex_digits(unsigned value, Line& line)
{
    char digits[2] = {'0', '0'};
    std::to_chars(digits + (value < 0x10 ? 1 : 0), std::end(digits), value, 16);
    line << std::string_view(digits, 2);
}

} // namespace

const ListingFormat* listing_format_named(std::string_view name)
{
    for (const ListingFormat& format : LISTING_FORMATS) {
        if (name == format.name)
            return &format;
    }
    return nullptr;
}

bool is_label(std::string_view name)
{
    return !name.empty() && name.size() <= MOST_LABEL_LENGTH && is_letter(name.front()) &&
           std::all_of(name.begin(), name.end(), is_name_character);
}

Label label_of_file(std::string_view path)
{
    // Either separator, that a name gives the same label on every system.
    // remove_prefix and remove_suffix, unlike substr, throw nothing, which
    // would bring formatted messages into the program.
    std::string_view stem = path;
    stem.remove_prefix(path.find_last_of("/\\") + 1);
    if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0)
        stem.remove_suffix(stem.size() - dot);
    Label label;
    if (stem.empty() || !is_letter(stem.front()))
        label << "picture_";
    for (const char c : stem)
        label << (is_name_character(c) ? c : '_');
    return label;
}

void write_listing(const ListingFormat& format, std::string_view label, TextInput& in, TextOutput& out)
{
    if (!label.empty()) {
        for (const char c : std::string_view(format.label)) {
            if (c == '@')
                out.write(label);
            else
                out.put(c);
        }
    }
    if (*format.row == '\0') {
        convert_bitmap(in, out);
        return;
    }
    for (int row = 0; row < ROWS; ++row) {
        // A row at a time, which a terminal gets in one write.
        Line line;
        for (const char c : std::string_view(format.row)) {
            if (c != '%') {
                line << c;
                continue;
            }
            const unsigned value = read_picture_byte(in);
            if (format.raw)
                line << static_cast<char>(value);
            else
                hex_digits(value, line);
        }
        out.write(line.view());
        // The row terminator, whatever it is: rows are taken by count.
        in.get();
    }
    out.write(format.end);
}
