#include "checksum/checksum.h"
#include "scanner/formats.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr std::size_t CHUNK_OVERHEAD = 12;
constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFFU;
// No deflate stream makes more than 1032 bytes of each byte it holds: a
// header that claims more pixels than that is refused before any memory is
// given to them.
constexpr std::uint64_t MOST_INFLATED_PER_BYTE = 1032;
constexpr std::size_t ADLER32_BYTES = 4;

enum Colour : unsigned { GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGB_ALPHA = 6 };

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;
    unsigned colour = 0;
    bool interlaced = false;
};

// The passes of Adam7 interlacing: where each starts and how far apart its
// pixels are; an image that is not interlaced is one pass of every pixel.
struct Pass {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t dx;
    std::uint32_t dy;
};
constexpr Pass ADAM7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass WHOLE[] = {{0, 0, 1, 1}};

std::uint32_t be32(const unsigned char* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

unsigned channels_of(unsigned colour)
{
    switch (colour) {
    case GREY:
    case PALETTE:
        return 1;
    case GREY_ALPHA:
        return 2;
    case RGB:
        return 3;
    case RGB_ALPHA:
        return 4;
    default:
        return 0;
    }
}

bool depth_allowed(unsigned colour, unsigned depth)
{
    const bool whole_bytes = depth == 8 || depth == 16;
    switch (colour) {
    case GREY:
        return whole_bytes || depth == 1 || depth == 2 || depth == 4;
    case PALETTE:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
        return whole_bytes;
    }
}

// The passes an image's data holds, for a range-for.
struct Passes {
    const Pass* first;
    const Pass* last;
    [[nodiscard]] const Pass* begin() const { return first; }
    [[nodiscard]] const Pass* end() const { return last; }
};

Passes passes_of(const Header& header)
{
    return header.interlaced ? Passes{std::begin(ADAM7), std::end(ADAM7)} : Passes{std::begin(WHOLE), std::end(WHOLE)};
}

// How many pixels of a pass there are, one way.
std::uint32_t pass_span(std::uint32_t size, std::uint32_t start, std::uint32_t step)
{
    return size > start ? (size - start + step - 1) / step : 0;
}

std::uint64_t row_bytes(std::uint32_t pixels, const Header& header)
{
    return 1 + (std::uint64_t{pixels} * header.depth * channels_of(header.colour) + 7) / 8;
}

// The filtered image data the header claims: each row of each pass a filter
// byte and its pixels.
std::uint64_t raw_bytes(const Header& header)
{
    std::uint64_t total = 0;
    for (const Pass& pass : passes_of(header)) {
        const std::uint32_t width = pass_span(header.width, pass.x, pass.dx);
        const std::uint32_t height = pass_span(header.height, pass.y, pass.dy);
        if (width > 0)
            total += height * row_bytes(width, header);
    }
    return total;
}

unsigned paeth(unsigned left, unsigned up, unsigned up_left)
{
    const int estimate = static_cast<int>(left + up) - static_cast<int>(up_left);
    const int to_left = estimate > static_cast<int>(left) ? estimate - static_cast<int>(left) : static_cast<int>(left) - estimate;
    const int to_up = estimate > static_cast<int>(up) ? estimate - static_cast<int>(up) : static_cast<int>(up) - estimate;
    const int to_up_left = estimate > static_cast<int>(up_left) ? estimate - static_cast<int>(up_left)
                                                                : static_cast<int>(up_left) - estimate;
    if (to_left <= to_up && to_left <= to_up_left)
        return left;
    return to_up <= to_up_left ? up : up_left;
}

// Undoes one row's filter in place, a pixel being a byte: the palette's
// depths, which are all that this is for.
bool unfilter(unsigned char* row, const unsigned char* previous, std::size_t size)
{
    const unsigned type = row[0];
    unsigned char* const pixels = row + 1;
    for (std::size_t at = 0; at + 1 < size; ++at) {
        const unsigned left = at > 0 ? pixels[at - 1] : 0;
        const unsigned up = previous != nullptr ? previous[at + 1] : 0;
        const unsigned up_left = previous != nullptr && at > 0 ? previous[at] : 0;
        unsigned predicted = 0;
        switch (type) {
        case 0:
            break;
        case 1:
            predicted = left;
            break;
        case 2:
            predicted = up;
            break;
        case 3:
            predicted = (left + up) / 2;
            break;
        case 4:
            predicted = paeth(left, up, up_left);
            break;
        default:
            return false;
        }
        pixels[at] = static_cast<unsigned char>(pixels[at] + predicted);
    }
    return true;
}

// A palette's decoder would make up a colour for an index past its end.
std::optional<DecodeError> check_indices(unsigned char* raw, const Header& header, unsigned palette_size)
{
    const unsigned mask = (1U << header.depth) - 1;
    for (const Pass& pass : passes_of(header)) {
        const std::uint32_t width = pass_span(header.width, pass.x, pass.dx);
        const std::uint32_t height = pass_span(header.height, pass.y, pass.dy);
        if (width == 0)
            continue;
        const auto size = static_cast<std::size_t>(row_bytes(width, header));
        const unsigned char* previous = nullptr;
        for (std::uint32_t y = 0; y < height; ++y, raw += size) {
            if (!unfilter(raw, previous, size))
                return damaged(Reason() << "row " << y << " of its image data has an unknown filter type " << raw[0]);
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::size_t bit = std::size_t{x} * header.depth;
                const unsigned index = unsigned{raw[1 + bit / 8]} >> (8 - header.depth - bit % 8) & mask;
                if (index >= palette_size)
                    return damaged(Reason() << "pixel " << pass.x + x * pass.dx << ',' << pass.y + y * pass.dy
                                            << " has colour " << index << " of a palette of " << palette_size);
            }
            previous = raw;
        }
    }
    return std::nullopt;
}

std::optional<DecodeError> check_header(const unsigned char* data, std::uint32_t length, Header& header)
{
    if (length != 13)
        return damaged(Reason() << "its IHDR chunk is " << length << " bytes, not 13");
    header.width = be32(data);
    header.height = be32(data + 4);
    header.depth = data[8];
    header.colour = data[9];
    if (header.width == 0 || header.height == 0)
        return damaged(Reason() << "its header claims " << header.width << " x " << header.height << " pixels");
    if (header.width > MAX_IMAGE_SIDE || header.height > MAX_IMAGE_SIDE)
        return damaged(Reason() << "its header claims " << header.width << " x " << header.height
                                << " pixels, more than the " << MAX_IMAGE_SIDE << " x " << MAX_IMAGE_SIDE
                                << " img2bitmap reads");
    if (channels_of(header.colour) == 0 || !depth_allowed(header.colour, header.depth))
        return damaged(Reason() << "its header claims colour type " << header.colour << " at " << header.depth
                                << " bits, which PNG has not");
    if (data[10] != 0 || data[11] != 0 || data[12] > 1)
        return damaged(Reason() << "its header claims a compression, filter or interlace method PNG has not");
    header.interlaced = data[12] == 1;
    return std::nullopt;
}

// Whether a type is four letters, as every chunk's is.
bool is_chunk_type(const unsigned char* type)
{
    for (int at = 0; at < 4; ++at) {
        const unsigned letter = type[at] | 0x20U;
        if (letter < 'a' || letter > 'z')
            return false;
    }
    return true;
}

constexpr std::size_t SIGNATURE_BYTES = 8;

struct Chunks {
    Header header;
    unsigned palette_size = 0;
    std::uint64_t image_data = 0;
};

// A chunk whole and with the right checksum, at a place where there is
// room for one.
std::optional<DecodeError> check_chunk(const unsigned char* data, std::size_t size, std::size_t at)
{
    const std::uint32_t length = be32(data + at);
    const unsigned char* const type = data + at + 4;
    if (length > MAX_CHUNK_LENGTH || !is_chunk_type(type))
        return damaged(Reason() << "damaged: byte " << at << " starts no chunk");
    const std::string_view name(reinterpret_cast<const char*>(type), 4);
    if (size - at - CHUNK_OVERHEAD < length)
        return damaged(Reason() << "cut short: its " << name << " chunk ends early");
    if (crc32(type, std::size_t{length} + 4) != be32(type + 4 + length))
        return damaged(Reason() << "damaged: the checksum of its " << name << " chunk is wrong");
    return std::nullopt;
}

// Every chunk up to IEND, the header first.
std::optional<DecodeError> walk_chunks(const unsigned char* data, std::size_t size, Chunks& chunks)
{
    bool has_header = false;
    for (std::size_t at = SIGNATURE_BYTES;; at += CHUNK_OVERHEAD + be32(data + at)) {
        if (size - at < CHUNK_OVERHEAD)
            return damaged(Reason() << "cut short: it ends before its " << (has_header ? "IEND chunk" : "header"));
        if (std::optional<DecodeError> error = check_chunk(data, size, at))
            return error;
        const std::uint32_t length = be32(data + at);
        const std::string_view name(reinterpret_cast<const char*>(data + at + 4), 4);
        if (has_header == (name == "IHDR"))
            return damaged(Reason() << "damaged: " << (has_header ? "it has two IHDR chunks" : "its first chunk is not IHDR"));
        if (name == "IHDR") {
            if (std::optional<DecodeError> error = check_header(data + at + 8, length, chunks.header))
                return error;
            has_header = true;
        } else if (name == "PLTE") {
            chunks.palette_size = length / 3;
        } else if (name == "IDAT") {
            chunks.image_data += length;
        } else if (name == "IEND") {
            return std::nullopt;
        }
    }
}

// The image data, which may come in many chunks, in one piece; inflated
// here, into exactly the bytes its pixels need, to see that it holds them,
// no more, and that its own checksum holds.
std::optional<DecodeError> check_image_data(const unsigned char* data, const Chunks& chunks, std::uint64_t raw_size)
{
    const Header& header = chunks.header;
    const Memory compressed(static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(chunks.image_data))));
    const Memory raw(static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(raw_size))));
    if (!compressed || !raw)
        return no_memory(Reason() << "not enough memory for its " << header.width << " x " << header.height << " pixels");
    std::size_t copied = 0;
    for (std::size_t at = SIGNATURE_BYTES; std::memcmp(data + at + 4, "IEND", 4) != 0; at += CHUNK_OVERHEAD + be32(data + at)) {
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
            std::memcpy(compressed.get() + copied, data + at + 8, be32(data + at));
            copied += be32(data + at);
        }
    }
    switch (inflate_exactly(compressed.get(), copied, raw.get(), static_cast<std::size_t>(raw_size))) {
    case Inflated::WHOLE:
        break;
    case Inflated::SHORT:
        return damaged(Reason() << "cut short: its image data ends before its last pixel");
    case Inflated::LONG:
        return damaged(Reason() << "damaged: its image data holds more than its " << header.width << " x "
                                << header.height << " pixels");
    case Inflated::DAMAGED:
        return damaged(Reason() << "damaged: its image data does not inflate");
    }
    if (adler32(raw.get(), static_cast<std::size_t>(raw_size)) != be32(compressed.get() + copied - ADLER32_BYTES))
        return damaged(Reason() << "damaged: the checksum of its image data is wrong");
    if (header.colour == PALETTE)
        return check_indices(raw.get(), header, chunks.palette_size);
    return std::nullopt;
}

} // namespace

std::optional<DecodeError> check_png(const unsigned char* data, std::size_t size, PngFacts& facts)
{
    Chunks chunks;
    if (std::optional<DecodeError> error = walk_chunks(data, size, chunks))
        return error;
    const Header& header = chunks.header;
    if (chunks.image_data <= ADLER32_BYTES)
        return damaged(Reason() << "damaged: it holds no image data");
    if (header.colour == PALETTE && chunks.palette_size == 0)
        return damaged(Reason() << "damaged: its palette is missing");
    const std::uint64_t raw_size = raw_bytes(header);
    if (raw_size > MOST_INFLATED_PER_BYTE * chunks.image_data)
        return damaged(Reason() << "its header claims " << header.width << " x " << header.height
                                << " pixels, more than its " << chunks.image_data << " bytes of image data hold");
    if (raw_size > INT_MAX)
        return damaged(Reason() << header.width << " x " << header.height << " pixels of " << header.depth
                                << " bits a sample are more than the decoder takes");
    if (std::optional<DecodeError> error = check_image_data(data, chunks, raw_size))
        return error;
    facts.sixteen_bit = header.depth == 16;
    return std::nullopt;
}
