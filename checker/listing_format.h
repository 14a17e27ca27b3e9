#ifndef BITMAP2DB_CHECKER_LISTING_FORMAT_H
#define BITMAP2DB_CHECKER_LISTING_FORMAT_H

#include "picture/layout.h"
#include "textio/fixed_text.h"
#include "textio/text_output.h"

#include <cstddef>
#include <iterator>
#include <string_view>

// A form in which -o writes the picture's bytes: bitmap2db's listing, the
// same bytes in another assembler's syntax, as a C array or an XBM, or the
// bytes themselves. Each is written from pieces of text, so that a form is
// one line of a table, its texts pointers rather than views, which keep the
// Windows program small. In the texts before and after the bytes, '@' is
// the label, and "%w", "%h" and "%n" the picture's width, height and count
// of bytes.
struct ListingFormat {
    // The name -f gives it.
    char name[5];
    // Whether the bytes go as they are, not as text.
    bool raw;
    // Whether the label is part of the syntax, as the name of a C array is,
    // which is then taken from the file when none is given.
    bool named;
    // Whether its bytes are always in rows-lsb, as XBM's are.
    bool rows_lsb;
    // What a listing puts first, once.
    const char* head;
    // What comes before the picture's bytes where the picture is not of the
    // default size: its width and height.
    const char* sizes;
    // What the label then puts before them; empty where no label goes.
    const char* label;
    // What comes before them in any case: after the label in a listing of
    // one picture, once before the first label in one of several.
    const char* start;
    // A line of bytes: what starts it, what comes before each byte's
    // hexadecimal digits, whether those are as few as the byte needs, as
    // bitmap2db writes them, or two, what stands between two bytes and
    // what ends the line.
    const char* line;
    const char* byte;
    bool fewest_digits;
    const char* separator;
    const char* line_end;
    // What follows the picture's bytes, and what ends the listing.
    const char* end;
    const char* tail;
};

// The formats' names, in the order of their table.
constexpr std::string_view LISTING_FORMAT_NAMES[] = {
#define LISTING_FORMAT(name, suffix) name,
#include "checker/listing_formats.def"
#undef LISTING_FORMAT
};

// Each format's template, in the order of the names.
extern const ListingFormat LISTING_FORMATS[std::size(LISTING_FORMAT_NAMES)];

// The format of that name, or nullptr.
const ListingFormat* listing_format_named(std::string_view name);

// Longer names are kept apart by every assembler that takes them, but C
// keeps apart external names of at most 31 characters.
constexpr std::size_t MOST_LABEL_LENGTH = 31;
using Label = FixedText<512>;

// Whether name is a label that every assembler of every family takes, and
// C: a letter, then letters, digits and '_'. What one of them keeps for
// itself, a register's name or a keyword of C, is for it to refuse.
bool is_label(std::string_view name);
// The name made of the stem of the file written, for a format that needs
// one: every character but a letter, a digit or '_' made '_', and
// "picture_" put before a name that starts otherwise than with a letter.
Label label_of_file(std::string_view path);

// The most bytes on a line of a text format: each unit of the layout (a
// row, a page or a tile) starts a line, and a longer one goes on as many
// as it takes. So every line stays within what each assembler reads.
constexpr std::size_t MOST_BYTES_A_LINE = 16;

// A picture of a listing and its label, empty where the format writes none.
struct ListedPicture {
    std::string_view label;
    const Cells* cells;
};

// A listing of count pictures, all of one size: what the format puts first
// (name names the listing, as a C header's guard does), then each picture
// after its label, its bytes packed in the layout, then what ends the
// listing. One picture's is bitmap2db's listing after its label's line;
// several pictures' is bitmap2db's empty first line once, then each label's
// line and its bytes. False, and nothing written, when there was no memory
// to pack a picture in.
bool write_listing(const ListingFormat& format, std::string_view name, const ListedPicture* pictures, std::size_t count,
                   Layout layout, TextOutput& out);

// The listing of one picture, named by its label.
bool write_listing(const ListingFormat& format, std::string_view label, const Cells& cells, Layout layout, TextOutput& out);

#endif
