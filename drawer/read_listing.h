#ifndef BITMAP2DB_DRAWER_READ_LISTING_H
#define BITMAP2DB_DRAWER_READ_LISTING_H

#include "picture/picture.h"
#include "textio/byte_stream.h"
#include "textio/fixed_text.h"
#include "textio/text_input.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct ListingError {
    std::uint64_t line;
    // Room for the longest reason, a quoted token and all.
    FixedText<255> reason;
};

// Reads byte directives, as bitmap2db and other assemblers spell them, and C
// arrays of bytes until the end of the input, into bitmap. Unless they are
// exactly BITMAP_BYTES bytes, says where and why not, at the first fault
// found, and bitmap holds what came before it. A read failure ends the input
// like an end of file: in.failed() tells them apart.
//
// With a label, the lines before the first one that the label starts, or
// whose C array it names, are not read at all, and reading ends at the
// BITMAP_BYTES-th byte after it, whatever follows; fewer are a fault, as is
// no such label.
std::optional<ListingError> read_listing(TextInput& in, Bitmap& bitmap,
                                         std::optional<std::string_view> label = std::nullopt);

struct BinaryReading {
    // Every byte the input held, however many.
    std::uint64_t size = 0;
    // Why a read failed, as an errno value; 0 if none did.
    int error = 0;
};

// Reads raw bytes to the end of the input, the first BITMAP_BYTES of them
// into bitmap: any other size than that is for the caller to refuse.
BinaryReading read_binary(ByteSource& source, Bitmap& bitmap);

#endif
