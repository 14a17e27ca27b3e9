#ifndef BITMAP2DB_SCANNER_IMAGE_H
#define BITMAP2DB_SCANNER_IMAGE_H

#include "textio/fixed_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

// The largest image read, each way; a header that claims more is refused
// before anything is allocated for it.
constexpr unsigned long MAX_IMAGE_SIDE = 16384;
// The most that an image's pixels take decoded, beside the file they come
// from: with the program's own memory, within 64 MiB of the file's size.
constexpr std::uint64_t MAX_DECODED_BYTES = std::uint64_t{60} << 20;

// Memory of the C library's: no exceptions, and a failure that can be told.
struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};
using Memory = std::unique_ptr<unsigned char, FreeMemory>;

// A pixel's samples as the image holds them, each from 0 to its maxval;
// alpha at maxval is fully opaque.
struct Colour {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
    bool operator==(const Colour& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    bool operator!=(const Colour& other) const { return !(*this == other); }
};

// Where the pixels of one pass of an interlaced image lie: its first pixel,
// the steps between them (as powers of two), and where its rows are. An
// image that is not interlaced is one pass of every pixel.
struct Pass {
    unsigned x = 0;
    unsigned y = 0;
    unsigned x_shift = 0;
    unsigned y_shift = 0;
    std::size_t offset = 0;
    std::size_t stride = 0;
};

// The pixels of a BMP of 16, 24 or 32 bits: each a word, least significant
// byte first, that holds each channel's sample in the bits of its mask; the
// sample times its scale is one of the image's maxval. A channel of no mask
// is 0, and alpha of none the maxval.
struct BitFields {
    std::array<std::uint32_t, 4> masks{};
    std::array<unsigned, 4> shifts{};
    std::array<std::uint32_t, 4> scales{};
};

// A decoded image: rows of pixels from the top, each pixel its channels'
// samples packed at the image's own depth, a palette's index, or a word of
// bit fields.
struct Image {
    unsigned long width = 0;
    unsigned long height = 0;
    // 1 grey or a palette's index, 2 grey and alpha, 3 red, green and blue,
    // 4 with alpha.
    unsigned channels = 0;
    // Bits a sample: 1, 2, 4, 8 or 16, two bytes most significant first;
    // with bit fields, bits a pixel: 16, 24 or 32.
    unsigned depth = 8;
    // A sample's full value: white, or fully opaque.
    unsigned maxval = 255;
    Memory samples;
    bool interlaced = false;
    std::array<Pass, 7> passes{};
    // A palette's colours, red, green, blue and alpha.
    bool has_palette = false;
    std::array<std::array<unsigned char, 4>, 256> palette{};
    // The one colour that is transparent, as its samples.
    std::optional<std::array<std::uint32_t, 3>> transparent;
    // A BMP's words of bit fields, in place of samples.
    std::optional<BitFields> fields;

    // The pixel at x,y, counted from the top-left corner.
    [[nodiscard]] Colour at(unsigned long x, unsigned long y) const;
    // The count pixels of row y from x, step apart, into colours: at() of
    // each, the row found once.
    void row_at(unsigned long x, unsigned long y, unsigned long step, std::size_t count, Colour* colours) const;
    // Of count blocks of width x height pixels side by side, the first at
    // x,y, the first that is not all of one colour; count when each is.
    [[nodiscard]] unsigned long first_mixed_block(unsigned long x, unsigned long y, unsigned long width,
                                                  unsigned long height, unsigned long count) const;
};

// The sample at index of a row whose samples are packed most significant
// first, depth bits each, 8 at most.
unsigned packed_sample(const unsigned char* row, std::size_t index, unsigned depth);

// The word of bit fields at index of a row of them, depth bits each, least
// significant byte first.
std::uint32_t word_at(const unsigned char* row, std::size_t index, unsigned depth);

// Why an image is not read: what is wrong with it, or, when memory ran out,
// what could not be done.
using Reason = FixedText<480>;
struct DecodeError {
    Reason reason;
    bool out_of_memory = false;
};

inline DecodeError damaged(const Reason& reason)
{
    return {reason, false};
}

inline DecodeError no_memory(const Reason& reason)
{
    return {reason, true};
}

// A pixel whose colour is past its palette's end, which a decoder would
// make one up for.
DecodeError outside_palette(unsigned long x, unsigned long y, unsigned index, std::size_t palette_size);

// Memory for bytes of the image's samples, or why there is none.
std::optional<DecodeError> allocate_samples(Image& image, std::size_t bytes);

#endif
