/*
 * Reads a PNG held wholly in memory into an Image. The chunks are walked once, up to IEND, each
 * checked for room and checksum before its content is looked at, and what they give is gathered in
 * a Chunks whose spans point into the file's own buffer. The claimed size is weighed against the
 * data present and put to the caller's Admission before memory for the samples is taken. The IDAT
 * data are then joined in place, which alters the buffer, and inflated into the image's samples,
 * where the rows are unfiltered last. Each step relies on checks made by those before it, and the
 * first DecodeError ends the reading.
 */
#include "checksum/checksum.h"
#include "scanner/formats.h"
#include "scanner/inflate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Four bytes of length, four of type and four of checksum; a chunk's length counts none of them.
constexpr std::size_t CHUNK_OVERHEAD = 12;
// The format keeps lengths within 31 bits, so a larger one is taken as a sign that no chunk starts
// there.
constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFFU;
// No deflate stream makes more than 1032 bytes of each byte it holds: a
// header that claims more pixels than that is refused before any memory is
// given to them.
constexpr std::uint64_t MOST_INFLATED_PER_BYTE = 1032;
// The checksum that ends a zlib stream, after its deflate data.
constexpr std::size_t ADLER32_BYTES = 4;

// The values are those of the header's colour type byte; 1 and 5 are no colour type.
enum ColourType : unsigned { GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGB_ALPHA = 6 };

// Filled by check_header from the first chunk. The depth is bits per sample, or per palette index,
// not per pixel.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;
    unsigned colour = 0;
    bool interlaced = false;
};

// The passes of Adam7 interlacing; an image that is not interlaced is one
// pass of every pixel.
constexpr Pass ADAM7[] = {{0, 0, 3, 3}, {4, 0, 3, 3}, {0, 4, 2, 3}, {2, 0, 2, 2},
                          {0, 2, 1, 2}, {1, 0, 1, 1}, {0, 1, 0, 1}};
// Shifts of 0 make a step of 1 both ways, so the same arithmetic serves images with and without
// interlacing.
constexpr Pass WHOLE[] = {{0, 0, 0, 0}};

// Each byte is widened to 32 unsigned bits before its shift, as a byte promoted to int could be
// shifted into the sign bit. Four bytes must be readable.
std::uint32_t be32(const unsigned char* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

unsigned be16(const unsigned char* at)
{
    return unsigned{at[0]} << 8 | at[1];
}

// Returns 0 for a colour type that does not exist. check_header refuses such a header, so later
// callers get 1 to 4.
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

// The default stands for the three types with several channels, but would accept an unknown type
// too, so channels_of has to rule that out first.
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
    // Rounds up, since a last step cut short still holds its first pixel: a size of 10 from 4 by 8
    // gives (10 - 4 + 7) / 8 = 1, the pixel at 4. The comparison keeps the unsigned subtraction
    // from wrapping when the pass starts past the edge.
    return size > start ? (size - start + step - 1) / step : 0;
}

std::uint64_t row_bytes(std::uint32_t pixels, const Header& header)
{
    // The leading 1 is the filter byte; pixels narrower than a byte are packed and the row padded
    // to a whole byte. Ten pixels of 1-bit grey take 1 + (10 + 7) / 8 = 3 bytes.
    return 1 + (std::uint64_t{pixels} * header.depth * channels_of(header.colour) + 7) / 8;
}

// The filtered image data the header claims: each row of each pass a filter
// byte and its pixels.
std::uint64_t raw_bytes(const Header& header)
{
    std::uint64_t total = 0;
    for (const Pass& pass : passes_of(header)) {
        const std::uint32_t width = pass_span(header.width, pass.x, 1U << pass.x_shift);
        const std::uint32_t height = pass_span(header.height, pass.y, 1U << pass.y_shift);
        // A pass without columns has no rows in the data, not even their filter bytes, though
        // row_bytes(0) would give 1. unfilter_passes skips the same passes, and the two must agree
        // or every later offset is off.
        if (width > 0)
            total += height * row_bytes(width, header);
    }
    return total;
}

unsigned paeth(unsigned left, unsigned up, unsigned up_left)
{
    // Signed, since the estimate can fall below zero: left 0, up 0 and up_left 255 give -255.
    const int estimate = static_cast<int>(left + up) - static_cast<int>(up_left);
    const int to_left = std::abs(estimate - static_cast<int>(left));
    const int to_up = std::abs(estimate - static_cast<int>(up));
    const int to_up_left = std::abs(estimate - static_cast<int>(up_left));
    // Ties go to left, then up, then up_left, and the order matters: a decoder that broke them
    // otherwise would predict other bytes than the encoder did. With left 10, up 20 and up_left 15
    // the estimate is 15 and up_left wins outright.
    if (to_left <= to_up && to_left <= to_up_left)
        return left;
    return to_up <= to_up_left ? up : up_left;
}

// Undoes one row's filter in place, each byte predicted from the byte of
// the pixel to its left, step bytes back, and the bytes above it. The first
// row has none above it: a row of zeros.
bool unfilter(unsigned char* row, const unsigned char* previous, std::size_t size, std::size_t step)
{
    // The size counts the filter byte, so it is at least 1. Both rows are indexed past that byte,
    // and the previous row must be unfiltered already, as predictions are made from finished
    // bytes.
    unsigned char* const pixels = row + 1;
    const std::size_t count = size - 1;
    const unsigned char* const above = previous != nullptr ? previous + 1 : nullptr;
    const auto up = [&](std::size_t at) -> unsigned { return above != nullptr ? above[at] : 0; };
    // The first pixel of a row has nothing to its left and is predicted from 0.
    const auto left = [&](std::size_t at) -> unsigned { return at >= step ? pixels[at - step] : 0; };
    const auto up_left = [&](std::size_t at) -> unsigned { return at >= step && above != nullptr ? above[at - step] : 0; };
    switch (row[0]) {
    case 0:
        return true;
    case 1:
        // Starts at the second pixel, as the first would only have 0 added. Going forward matters:
        // each byte is added to one already restored.
        for (std::size_t at = step; at < count; ++at)
            pixels[at] = static_cast<unsigned char>(pixels[at] + pixels[at - step]);
        return true;
    case 2:
        // With no row above, the prediction is 0 throughout and the row is left as it is.
        for (std::size_t at = 0; above != nullptr && at < count; ++at)
            pixels[at] = static_cast<unsigned char>(pixels[at] + above[at]);
        return true;
    case 3:
        // The two neighbours are added as unsigned, so their sum keeps its ninth bit before it is
        // halved; only the result wraps to a byte. With left 200 and up 101 the prediction is 150,
        // and a stored 120 becomes 270 - 256 = 14.
        for (std::size_t at = 0; at < count; ++at)
            pixels[at] = static_cast<unsigned char>(pixels[at] + (left(at) + up(at)) / 2);
        return true;
    case 4:
        for (std::size_t at = 0; at < count; ++at)
            pixels[at] = static_cast<unsigned char>(pixels[at] + paeth(left(at), up(at), up_left(at)));
        return true;
    default:
        return false;
    }
}

// The length is checked before any field is read. Width and height are only stored here; read_png
// puts them to Admission::sides once the walk is done.
std::optional<DecodeError> check_header(const unsigned char* data, std::uint32_t length, Header& header)
{
    if (length != 13)
        return damaged(Reason() << "its IHDR chunk is " << length << " bytes, not 13");
    header.width = be32(data);
    header.height = be32(data + 4);
    header.depth = data[8];
    header.colour = data[9];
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
        // Setting this bit turns a capital into its small letter, 'I' (0x49) into 'i' (0x69), so
        // one range test serves both cases.
        const unsigned letter = type[at] | 0x20U;
        if (letter < 'a' || letter > 'z')
            return false;
    }
    return true;
}

// The walk starts past the signature without comparing it. A caller must pass at least these 8
// bytes, because the walk subtracts its position from the size, unsigned.
constexpr std::size_t SIGNATURE_BYTES = 8;

// A chunk's data: where they are in the file, and how many.
struct Span {
    // Points into the file's buffer and owns nothing, so it is good only while that buffer lives.
    const unsigned char* data = nullptr;
    std::uint32_t length = 0;
};

// What walk_chunks gathers. A first_image_data of 0 means no IDAT chunk yet, which no real
// position can be mistaken for, as chunks start at 8 or later. An empty after_image_data means the
// run of IDAT chunks has not ended.
struct Chunks {
    Header header;
    std::optional<Span> palette;
    std::optional<Span> transparency;
    // Where the first IDAT chunk is, and all of theirs data.
    std::size_t first_image_data = 0;
    // A sum over many chunks, each of up to 31 bits of length, hence 64 bits.
    std::uint64_t image_data = 0;
    // The kind of the first chunk after them, which ends them.
    std::string_view after_image_data;
};

// A chunk whole and with the right checksum, at a place where there is
// room for one.
std::optional<DecodeError> check_chunk(const unsigned char* data, std::size_t size, std::size_t at)
{
    // The type is checked before it is quoted in a message, and the room for the data before the
    // checksum reads them.
    const std::uint32_t length = be32(data + at);
    const unsigned char* const type = data + at + 4;
    if (length > MAX_CHUNK_LENGTH || !is_chunk_type(type))
        return damaged(Reason() << "damaged: byte " << at << " starts no chunk");
    const std::string_view name(reinterpret_cast<const char*>(type), 4);
    // Subtracting from the size, rather than adding the length to the position, cannot overflow;
    // the caller has made sure that the 12 bytes are there.
    if (size - at - CHUNK_OVERHEAD < length)
        return damaged(Reason() << "cut short: its " << name << " chunk ends early");
    // The checksum covers the type and the data but not the length, hence the start at the type
    // and the 4 added.
    if (crc32(type, std::size_t{length} + 4) != be32(type + 4 + length))
        return damaged(Reason() << "damaged: the checksum of its " << name << " chunk is wrong");
    return std::nullopt;
}

// A palette or transparency, once, before the image data.
std::optional<DecodeError> take_once(std::optional<Span>& taken, Span span, std::string_view name,
                                     const Chunks& chunks)
{
    if (taken)
        return damaged(Reason() << "damaged: it has two " << name << " chunks");
    // Also what keeps these spans intact: join_image_data writes only from the first IDAT chunk's
    // data on.
    if (chunks.first_image_data != 0)
        return damaged(Reason() << "damaged: its " << name << " chunk comes after its image data");
    taken = span;
    return std::nullopt;
}

// Called once take_once has stored the span, so the palette is there. An RGB image may carry one
// too; it is checked here and then not used.
std::optional<DecodeError> check_palette(const Chunks& chunks)
{
    const unsigned colour = chunks.header.colour;
    if (colour == GREY || colour == GREY_ALPHA)
        return damaged(Reason() << "damaged: it has a palette (PLTE chunk), which a grey image has not");
    const std::uint32_t length = chunks.palette->length;
    // The upper bound of 768 bytes also limits the entries take_colours writes to 256.
    if (length == 0 || length % 3 != 0 || length > 256 * 3)
        return damaged(Reason() << "damaged: its PLTE chunk is " << length << " bytes, not 3 for each of 1 to 256 "
                                << "colours");
    return std::nullopt;
}

std::optional<DecodeError> check_transparency(const Chunks& chunks)
{
    const unsigned colour = chunks.header.colour;
    const std::uint32_t length = chunks.transparency->length;
    if (colour == GREY_ALPHA || colour == RGB_ALPHA)
        return damaged(Reason() << "damaged: it has a tRNS chunk, which an image with an alpha channel has not");
    if (colour == PALETTE) {
        if (!chunks.palette)
            return damaged(Reason() << "damaged: its tRNS chunk comes before its palette");
        // One alpha byte for each palette entry, from the first on. Fewer than the colours are
        // fine: take_colours leaves the rest opaque.
        if (length > chunks.palette->length / 3)
            return damaged(Reason() << "damaged: its tRNS chunk has " << length << " entries, more than the "
                                    << chunks.palette->length / 3 << " colours of its palette");
        return std::nullopt;
    }
    // One two-byte sample for grey or three for RGB, whatever the image's depth.
    const std::uint32_t wanted = colour == GREY ? 2 : 6;
    if (length != wanted)
        return damaged(Reason() << "damaged: its tRNS chunk is " << length << " bytes, not " << wanted);
    return std::nullopt;
}

// What a chunk after the header, but for IEND, holds for the image.
std::optional<DecodeError> take_chunk(std::string_view name, const Span& span, std::size_t at, Chunks& chunks)
{
    if (name == "IDAT") {
        // In one run of chunks, as the format has them and libpng reads them.
        if (!chunks.after_image_data.empty())
            return damaged(Reason() << "damaged: a " << chunks.after_image_data << " chunk comes between its IDAT chunks");
        // An IDAT chunk without data counts too: it starts the run that join_image_data walks.
        if (chunks.first_image_data == 0)
            chunks.first_image_data = at;
        chunks.image_data += span.length;
        return std::nullopt;
    }
    // Reached by any chunk that is not IDAT, even one skipped below, so the next IDAT chunk is
    // refused as outside the run.
    if (chunks.first_image_data != 0 && chunks.after_image_data.empty())
        chunks.after_image_data = name;
    if (name == "PLTE") {
        if (std::optional<DecodeError> error = take_once(chunks.palette, span, name, chunks))
            return error;
        return check_palette(chunks);
    }
    if (name == "tRNS") {
        if (std::optional<DecodeError> error = take_once(chunks.transparency, span, name, chunks))
            return error;
        return check_transparency(chunks);
    }
    // A chunk of a kind that a reader must know to read the image.
    if ((static_cast<unsigned char>(name[0]) & 0x20U) == 0)
        return damaged(Reason() << "a " << name << " chunk, which img2bitmap does not know, and without which the "
                                << "image cannot be read");
    // A small first letter marks a chunk that can be ignored, as in gAMA; its checksum was still
    // checked.
    return std::nullopt;
}

// Every chunk up to IEND, the header first.
std::optional<DecodeError> walk_chunks(const unsigned char* data, std::size_t size, Chunks& chunks)
{
    bool has_header = false;
    // The step rereads the length of a chunk that check_chunk has passed, so the position never
    // goes beyond the size and the subtraction below does not wrap.
    for (std::size_t at = SIGNATURE_BYTES;; at += CHUNK_OVERHEAD + be32(data + at)) {
        if (size - at < CHUNK_OVERHEAD)
            return damaged(Reason() << "cut short: it ends before its " << (has_header ? "IEND chunk" : "header"));
        if (std::optional<DecodeError> error = check_chunk(data, size, at))
            return error;
        const Span span{data + at + 8, be32(data + at)};
        const std::string_view name(reinterpret_cast<const char*>(data + at + 4), 4);
        // Equal in two cases, both wrong: a header was seen and this is another, or none was seen
        // and this is not one.
        if (has_header == (name == "IHDR"))
            return damaged(Reason() << "damaged: " << (has_header ? "it has two IHDR chunks" : "its first chunk is not IHDR"));
        // Tested after the header's place, so a file that opens with IEND is refused. Bytes after
        // IEND are not looked at.
        if (name == "IEND")
            return std::nullopt;
        // take_chunk judges palette and transparency by the colour type, which is known by now
        // because the header had to come first.
        std::optional<DecodeError> error = name == "IHDR" ? check_header(span.data, span.length, chunks.header)
                                                          : take_chunk(name, span, at, chunks);
        if (error)
            return error;
        has_header = true;
    }
}

// The IDAT chunks' data, which may be split among many, one after another,
// in one piece where the first one's are, each moved over the chunk ends
// before it once their checksums were checked; where the piece starts.
unsigned char* join_image_data(unsigned char* data, const Chunks& chunks)
{
    unsigned char* const joined = data + chunks.first_image_data + 8;
    std::size_t length = 0;
    // Stops at the first chunk of another type; there is one, since the walk reached IEND. It
    // needs a first IDAT chunk, which read_png makes sure of before the call.
    for (std::size_t at = chunks.first_image_data; std::memcmp(data + at + 4, "IDAT", 4) == 0;) {
        const std::uint32_t chunk_length = be32(data + at);
        // Source and target can overlap, so memcpy would not do. The first chunk's data stay put,
        // the second's move down 12 bytes, the third's 24. The target never reaches past the chunk
        // being moved, so the next chunk's length and type are still whole when read.
        std::memmove(joined + length, data + at + 8, chunk_length);
        length += chunk_length;
        at += CHUNK_OVERHEAD + chunk_length;
    }
    return joined;
}

// Takes an unfiltered row without its filter byte. Positions in the error are those in the full
// image: column 1 of the pass that starts at 4 with a shift of 3 is 4 + (1 << 3) = 12.
std::optional<DecodeError> check_indices(const unsigned char* row, std::uint32_t width, const Header& header,
                                         const Pass& pass, std::uint32_t y, unsigned palette_size)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        const unsigned index = packed_sample(row, x, header.depth);
        if (index >= palette_size)
            return outside_palette(pass.x + (x << pass.x_shift), pass.y + (y << pass.y_shift), index, palette_size);
    }
    return std::nullopt;
}

// The raw image data unfiltered, each pass's rows where they are, and the
// image told where each pass is.
std::optional<DecodeError> unfilter_passes(unsigned char* raw, const Header& header, unsigned palette_size,
                                           Image& image)
{
    // Bytes from a pixel to the one the filters take as its left, rounded up so that it is never
    // 0: 1 for 1-bit grey, where filters work on whole bytes, and 8 for 16-bit RGB with alpha.
    const std::size_t step = (header.depth * channels_of(header.colour) + 7) / 8;
    std::size_t offset = 0;
    std::size_t index = 0;
    for (const Pass& pass : passes_of(header)) {
        // Every pass is recorded, even an empty one, so that positions in image.passes match the
        // order of passes_of.
        Pass& placed = image.passes[index++];
        placed = pass;
        const std::uint32_t width = pass_span(header.width, pass.x, 1U << pass.x_shift);
        const std::uint32_t height = pass_span(header.height, pass.y, 1U << pass.y_shift);
        if (width == 0)
            continue;
        const auto size = static_cast<std::size_t>(row_bytes(width, header));
        // Points at the first pixel byte, past the filter byte. The stride includes that byte, so
        // row y of the pass starts at offset + y * stride.
        placed.offset = offset + 1;
        placed.stride = size;
        // Set anew for each pass: its first row is predicted from zeros, not from the last row of
        // the pass before.
        const unsigned char* previous = nullptr;
        for (std::uint32_t y = 0; y < height; ++y, offset += size) {
            // Unfiltering leaves the filter byte itself unchanged, so the message can still quote
            // it. Palette indices mean something only after this call, which is why they are
            // checked below it.
            if (!unfilter(raw + offset, previous, size, step))
                return damaged(Reason() << "row " << y << " of its image data has an unknown filter type "
                                        << raw[offset]);
            if (header.colour == PALETTE) {
                if (std::optional<DecodeError> error = check_indices(raw + offset + 1, width, header, pass, y,
                                                                     palette_size))
                    return error;
            }
            previous = raw + offset;
        }
    }
    return std::nullopt;
}

// The colours of a palette or the one transparent colour, as the image's
// pixels give them.
void take_colours(const Chunks& chunks, Image& image)
{
    const Header& header = chunks.header;
    image.width = header.width;
    image.height = header.height;
    image.channels = channels_of(header.colour);
    image.depth = header.depth;
    image.interlaced = header.interlaced;
    // All bits of a sample set: 1 at 1 bit, 255 at 8, 65535 at 16.
    image.maxval = (1U << header.depth) - 1;
    if (header.colour == PALETTE) {
        image.has_palette = true;
        // Palette colours have 8 bits a channel however narrow the indices are, while image.depth
        // keeps the width of an index.
        image.maxval = 255;
        for (std::uint32_t entry = 0; entry < chunks.palette->length / 3; ++entry) {
            std::memcpy(image.palette[entry].data(), chunks.palette->data + std::size_t{entry} * 3, 3);
            image.palette[entry][3] = 255;
        }
        // Overwrites the 255 set above for the entries that have an alpha. check_transparency has
        // made sure that there are no more of them than colours.
        for (std::uint32_t entry = 0; chunks.transparency && entry < chunks.transparency->length; ++entry)
            image.palette[entry][3] = chunks.transparency->data[entry];
    } else if (chunks.transparency) {
        // A grey key is repeated for red, green and blue, so that it has the same form as an RGB
        // one.
        const unsigned char* const key = chunks.transparency->data;
        image.transparent = header.colour == GREY ? std::array<std::uint32_t, 3>{be16(key), be16(key), be16(key)}
                                                  : std::array<std::uint32_t, 3>{be16(key), be16(key + 2), be16(key + 4)};
    }
}

} // namespace

// The data are not const because the IDAT chunks are joined inside them; afterwards the buffer no
// longer holds a well-formed file if there was more than one.
std::optional<DecodeError> read_png(unsigned char* data, std::size_t size, const Admission& admit, Image& image)
{
    Chunks chunks;
    if (std::optional<DecodeError> error = walk_chunks(data, size, chunks))
        return error;
    const Header& header = chunks.header;
    if (std::optional<DecodeError> error = Admission::sides(Side{header.width}, Side{header.height}))
        return error;
    // Also catches a file with no IDAT chunk, whose sum is 0, before first_image_data is used as a
    // position.
    if (chunks.image_data <= ADLER32_BYTES)
        return damaged(Reason() << "damaged: it holds no image data");
    // take_colours reads the palette of such an image without asking whether it is there, so this
    // has to come first.
    if (header.colour == PALETTE && !chunks.palette)
        return damaged(Reason() << "damaged: its palette is missing");
    const std::uint64_t raw_size = raw_bytes(header);
    // An 8-bit RGB image of 1000 x 1000 has 1000 * 3001 = 3001000 raw bytes, so fewer than 2908
    // bytes of image data cannot hold it.
    if (raw_size > MOST_INFLATED_PER_BYTE * chunks.image_data)
        return damaged(Reason() << "its header claims " << header.width << " x " << header.height
                                << " pixels, more than its " << chunks.image_data << " bytes of image data hold");
    if (std::optional<DecodeError> error = admit(header.width, header.height, raw_size))
        return error;
    // The palette and transparency, which lie before the image data, before
    // those are moved.
    take_colours(chunks, image);
    if (std::optional<DecodeError> error = allocate_samples(image, static_cast<std::size_t>(raw_size)))
        return error;
    const unsigned char* const joined = join_image_data(data, chunks);
    const auto compressed = static_cast<std::size_t>(chunks.image_data);
    // The output is exactly as large as the header's claim, filter bytes included, so data of
    // another length show up as SHORT or LONG.
    const Inflation inflation = inflate_exactly(joined, compressed, image.samples.get(), static_cast<std::size_t>(raw_size));
    switch (inflation.result) {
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
    // What follows the checksum is not the image's, and is let be.
    if (compressed - inflation.end < ADLER32_BYTES)
        return damaged(Reason() << "cut short: its image data ends before its checksum");
    // The checksum is of the filtered bytes as inflated, so it has to be compared before
    // unfilter_passes rewrites them in place.
    if (adler32(image.samples.get(), static_cast<std::size_t>(raw_size)) != be32(joined + inflation.end))
        return damaged(Reason() << "damaged: the checksum of its image data is wrong");
    // The palette size matters only for palette images; for others it is passed but not used.
    return unfilter_passes(image.samples.get(), header, chunks.palette ? chunks.palette->length / 3 : 0, image);
}
