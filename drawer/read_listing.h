#ifndef BITMAP2DB_DRAWER_READ_LISTING_H
#define BITMAP2DB_DRAWER_READ_LISTING_H

#include "picture/layout.h"
#include "textio/byte_stream.h"
#include "textio/fixed_text.h"
#include "textio/text_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

// What the command line says of the picture that bytes hold: its size and
// layout, each given or not. What is not given is the default, unless the
// bytes are an XBM's, whose defines give its size, in ROWS_LSB.
struct PictureShape {
    std::optional<PictureSize> size;
    std::optional<Layout> layout;
};

// The bytes read: a picture of that size, packed in the layout.
struct PictureBytes {
    PictureSize size = DEFAULT_PICTURE_SIZE;
    Layout layout = Layout::ROWS;
    // layout_bytes(size, layout) of them, the C library's memory, so that
    // no memory for them can be told; none until the first byte is read.
    struct Free {
        void operator()(unsigned char* memory) const { std::free(memory); }
    };
    std::unique_ptr<unsigned char, Free> bytes;
};

// How many bytes a picture of that shape holds, as a message names them:
// "160 bytes" at the default, as ever, and "the 1024 bytes of a 128 x 64
// picture in pages" otherwise; without said_bytes, "160" and "the 1024 of
// a 128 x 64 picture in pages".
struct BytesOf {
    PictureSize size;
    Layout layout;
    bool said_bytes = true;
};

// Whether a side is said with a vowel first, as "an 8 x 8" is: eight,
// eleven, eighteen, eighty and eight hundred.
constexpr bool said_with_a_vowel(unsigned side)
{
    return side == 8 || side == 11 || side == 18 || (side >= 80 && side <= 89) || (side >= 800 && side <= 899);
}

template <std::size_t CAPACITY>
FixedText<CAPACITY>& operator<<(FixedText<CAPACITY>& text, BytesOf of)
{
    const bool as_ever = of.size == DEFAULT_PICTURE_SIZE && of.layout == Layout::ROWS;
    text << (as_ever ? "" : "the ") << layout_bytes(of.size, of.layout) << (of.said_bytes ? " bytes" : "");
    if (!as_ever)
        text << " of " << (said_with_a_vowel(of.size.width) ? "an " : "a ") << of.size.width << " x "
             << of.size.height << " picture in " << name_of(of.layout);
    return text;
}

struct ListingError {
    std::uint64_t line;
    // Room for the longest reason, a quoted token and all.
    FixedText<255> reason;
    // Whether there was no memory for the bytes, which is no fault of the
    // listing's.
    bool out_of_memory = false;
};

// Reads byte directives, as bitmap2db and other assemblers spell them, and C
// arrays of bytes, an XBM's among them, until the end of the input, into
// read. Unless they are exactly the bytes of the picture, says where and
// why not, at the first fault found, and read holds what came before it. A
// read failure ends the input like an end of file: in.failed() tells them
// apart.
//
// With a label, the bytes are those from the first label of that name on,
// or of the first C array it names (NAME, or an XBM's NAME_bits): the lines
// before it are read by the same rules, so that a label in a comment or a
// string is none, but give no bytes, and their faults are passed over, but
// for a comment that never ends. Reading ends at the picture's last byte
// after it, whatever follows; fewer are a fault, as is no such label.
std::optional<ListingError> read_listing(TextInput& in, const PictureShape& shape, PictureBytes& read,
                                         std::optional<std::string_view> label = std::nullopt);

struct BinaryReading {
    // Every byte the input held, however many.
    std::uint64_t size = 0;
    // Why a read failed, or ENOMEM when there was no memory for the bytes,
    // as an errno value; 0 if none did.
    int error = 0;
};

// Reads raw bytes to the end of the input, the first of them into read, as
// many as the picture of that shape holds: any other number is for the
// caller to refuse.
BinaryReading read_binary(ByteSource& source, const PictureShape& shape, PictureBytes& read);

#endif
