#ifndef BITMAP2DB_DRAWER_READ_LISTING_H
#define BITMAP2DB_DRAWER_READ_LISTING_H

#include "converter/picture.h"
#include "textio/fixed_text.h"
#include "textio/text_input.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

constexpr std::size_t BITMAP_BYTES = std::size_t{ROWS} * BYTES_PER_ROW;

// The picture as a listing holds it: row after row, BYTES_PER_ROW bytes a
// row, the leftmost cell of each byte in its top bit.
using Bitmap = std::array<unsigned char, BITMAP_BYTES>;

struct ListingError {
    unsigned long line;
    // Room for the longest reason, a quoted token and all.
    FixedText<255> reason;
};

// Reads byte directives, as bitmap2db and other assemblers spell them, until
// the end of the input, into bitmap. Unless they are exactly BITMAP_BYTES
// bytes, says where and why not, at the first fault found, and bitmap holds
// what came before it. A read failure ends the input like an end of file:
// in.failed() tells them apart.
//
// With a label, the lines before the first one that the label starts are
// not read at all, and reading ends at the BITMAP_BYTES-th byte after it,
// whatever follows; fewer are a fault, as is no such label.
std::optional<ListingError> read_listing(TextInput& in, Bitmap& bitmap,
                                         std::optional<std::string_view> label = std::nullopt);

#endif
