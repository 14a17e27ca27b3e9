#ifndef BITMAP2DB_CHECKER_LISTING_FORMAT_H
#define BITMAP2DB_CHECKER_LISTING_FORMAT_H

#include "textio/fixed_text.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

#include <cstddef>
#include <iterator>
#include <string_view>

// A form in which -o writes the picture's bytes: bitmap2db's listing, the
// same bytes in another assembler's syntax or as a C array, or the bytes
// themselves. Each is written from a template, so that a form is one line
// of a table, its texts pointers rather than views, which would take the
// Windows program past 64 KiB.
struct ListingFormat {
    // The name -f gives it.
    char name[5];
    // Whether a '%' is the byte itself, not two hexadecimal digits.
    bool raw;
    // Whether the label is part of the syntax, as the name of a C array is,
    // which is then taken from the file when none is given.
    bool named;
    // What a label puts first, '@' standing for it; empty where no label
    // goes.
    const char* label;
    // One row of the picture, each '%' a byte of it; empty for bitmap2db's
    // own listing, which its conversion writes.
    const char* row;
    // What ends the listing.
    const char* end;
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

// Writes the picture read from in, as bitmap2db reads it, in that format;
// after the label's line when there is a label.
void write_listing(const ListingFormat& format, std::string_view label, TextInput& in, TextOutput& out);

#endif
