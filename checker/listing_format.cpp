#include "checker/listing_format.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <memory>

// A header that any number of a program's files may include, each any number
// of times: its own array in each file, which the compiler drops where it
// goes unused, behind an include guard. On an AVR the bytes go into program
// memory when BITMAP2DB_PROGMEM is defined as PROGMEM; its line stands
// apart, so that the array's own stays "const unsigned char NAME[160]". No
// other line of the preprocessor, which db2bitmap would not read through,
// but the defines of a picture's width and height where it is not of the
// default size, named as XBM names them.
constexpr const char* C_HEADER_HEAD = "#ifndef BITMAP2DB_@_H\n"
                                      "#define BITMAP2DB_@_H\n"
                                      "\n"
                                      "/* BITMAP2DB_PROGMEM defined as PROGMEM keeps the bytes in an AVR's program memory */\n"
                                      "#ifndef BITMAP2DB_PROGMEM\n"
                                      "#define BITMAP2DB_PROGMEM\n"
                                      "#endif\n"
                                      "\n";
constexpr const char* C_SIZES = "#define @_width %w\n"
                                "#define @_height %h\n"
                                "\n";
constexpr const char* C_ARRAY = "BITMAP2DB_PROGMEM\n"
                                "static const unsigned char @[%n] = {\n";
// An array's end, a line apart from what follows: another array, or the
// header's end.
constexpr const char* C_ARRAY_END = "};\n"
                                    "\n";
constexpr const char* C_HEADER_TAIL = "#endif\n";
// As X11 writes an XBM, and as netpbm's xbmtopbm and ImageMagick read one:
// an unsigned char, which C compilers take from 0x80 on with every warning
// on, and no const, no count of bytes in the brackets, which ImageMagick
// refuses.
constexpr const char* XBM_START = "#define @_width %w\n"
                                  "#define @_height %h\n"
                                  "static unsigned char @_bits[] = {\n";

// Every data line indented and every label in column 1 with a colon: dasm
// and gpasm take no directive in column 1, ca65, z80asm, nasm, GNU as and
// sdas no label without a colon. xa, ca65 and 64tass take no "0x", GNU as
// and sdas no "$", and nasm reads "$a0" as a symbol.
constexpr ListingFormat LISTING_FORMATS[std::size(LISTING_FORMAT_NAMES)] = {
    {"db", false, false, false, "", "", "@:\n", "\n", ".db ", "$", true, ",", "\n", "", ""},
    {"byte", false, false, false, "", "", "@:\n", "", "\t.byte ", "$", false, ",", "\n", "", ""},
    {"acme", false, false, false, "", "", "@:\n", "", "\t!byte ", "$", false, ",", "\n", "", ""},
    {"gas", false, false, false, "", "", "@:\n", "", "\t.byte ", "0x", false, ",", "\n", "", ""},
    {"z80", false, false, false, "", "", "@:\n", "", "\tdb ", "0x", false, ",", "\n", "", ""},
    {"c", false, true, false, C_HEADER_HEAD, C_SIZES, C_ARRAY, "", "    ", "0x", false, ", ", ",\n", C_ARRAY_END, C_HEADER_TAIL},
    {"xbm", false, true, true, "", "", XBM_START, "", "   ", "0x", false, ", ", ",\n", "};\n", ""},
    {"bin", true, false, false, "", "", "", "", "", "", false, "", "", "", ""},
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

// What a piece of a line is made of, put at to: that which follows.
char* put(std::string_view piece, char* to)
{
    return std::copy(piece.begin(), piece.end(), to);
}

// A text of the format, '@' the label and "%w", "%h" and "%n" the picture's
// width, height and count of bytes.
void write_text(const char* text, std::string_view label, PictureSize size, std::size_t bytes, TextOutput& out)
{
    FixedText<64> number;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '@') {
            out.write(label);
        } else if (*c == '%' && c[1] != '\0') {
            ++c;
            number = {};
            number << (*c == 'w' ? static_cast<std::size_t>(size.width) : *c == 'h' ? static_cast<std::size_t>(size.height) : bytes);
            out.write(number.view());
        } else {
            out.put(*c);
        }
    }
}

struct Free {
    void operator()(unsigned char* memory) const { std::free(memory); }
};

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

namespace {

// The picture's bytes after its label, and after opening, the format's
// start where it is written with each picture.
void write_bytes(const ListingFormat& format, std::string_view label, PictureSize size, Layout layout,
                 const unsigned char* bytes, const char* opening, TextOutput& out)
{
    const std::size_t count = layout_bytes(size, layout);
    if (format.raw) {
        out.write({reinterpret_cast<const char*>(bytes), count});
        return;
    }
    if (size != DEFAULT_PICTURE_SIZE)
        write_text(format.sizes, label, size, count, out);
    if (!label.empty())
        write_text(format.label, label, size, count, out);
    write_text(opening, label, size, count, out);
    // A line at a time, which a terminal gets in one write, each piece's
    // length told once: a picture of the largest size is 2 MiB of bytes.
    const std::string_view line_start = format.line;
    const std::string_view byte = format.byte;
    const std::string_view separator = format.separator;
    const std::string_view line_end = format.line_end;
    // Room for the longest: an indent, then "0x00, " a byte, and ",\n".
    char line[MOST_BYTES_A_LINE * 8 + 32];
    const std::size_t unit = unit_bytes(size, layout);
    for (std::size_t unit_start = 0; unit_start < count; unit_start += unit) {
        for (std::size_t start = unit_start; start < unit_start + unit; start += MOST_BYTES_A_LINE) {
            char* at = put(line_start, line);
            const std::size_t end = std::min(start + MOST_BYTES_A_LINE, unit_start + unit);
            for (std::size_t next = start; next < end; ++next) {
                if (next != start)
                    at = put(separator, at);
                at = put(byte, at);
                // As bitmap2db writes a byte, with as few digits as it
                // needs, or with two.
                if (!format.fewest_digits && bytes[next] < 0x10)
                    *at++ = '0';
                at = std::to_chars(at, at + 2, bytes[next], 16).ptr;
            }
            at = put(line_end, at);
            out.write({line, static_cast<std::size_t>(at - line)});
        }
    }
    write_text(format.end, label, size, count, out);
}

} // namespace

bool write_listing(const ListingFormat& format, std::string_view name, const ListedPicture* pictures, std::size_t count,
                   Layout layout, TextOutput& out)
{
    // One picture's room, taken first, so that nothing is written of a
    // listing there is no memory for; each picture is packed into it in
    // turn.
    const std::unique_ptr<unsigned char, Free> bytes(
        static_cast<unsigned char*>(std::malloc(layout_bytes(pictures[0].cells->size(), layout))));
    if (bytes == nullptr)
        return false;
    write_text(format.head, name, {}, 0, out);
    const bool several = count > 1;
    if (several)
        write_text(format.start, name, {}, 0, out);
    for (std::size_t picture = 0; picture < count; ++picture) {
        const Cells& cells = *pictures[picture].cells;
        cells.pack(layout, bytes.get());
        write_bytes(format, pictures[picture].label, cells.size(), layout, bytes.get(), several ? "" : format.start, out);
    }
    write_text(format.tail, name, {}, 0, out);
    return true;
}

bool write_listing(const ListingFormat& format, std::string_view label, const Cells& cells, Layout layout, TextOutput& out)
{
    const ListedPicture picture{label, &cells};
    return write_listing(format, label, &picture, 1, layout, out);
}
