#include "scanner/formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace {

constexpr std::size_t FILE_HEADER_BYTES = 14;
constexpr std::size_t MASK_BYTES = 12;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;

std::uint32_t le32(const unsigned char* at)
{
    // Built byte by byte, so neither alignment nor the host's byte order matters. Each byte is
    // widened first: as a promoted int, a high byte shifted by 24 could run into the sign.
    return std::uint32_t{at[3]} << 24 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[1]} << 8 | at[0];
}

unsigned le16(const unsigned char* at)
{
    return unsigned{at[1]} << 8 | at[0];
}

struct Header {
    std::uint32_t offset = 0;
    std::uint32_t header_size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The height's magnitude, taken in unsigned arithmetic so that even -2147483648 has one; the
    // side limit then refuses it.
    std::uint32_t rows = 0;
    unsigned bits = 0;
    std::uint32_t compression = 0;
};

std::optional<DecodeError> read_header(const unsigned char* data, std::size_t size, Header& header)
{
    if (size < FILE_HEADER_BYTES + 4)
        return damaged(Reason() << "cut short: it ends in its header");
    header.offset = le32(data + 10);
    header.header_size = le32(data + 14);
    if (header.header_size == 12)
        return damaged(Reason() << "an OS/2 bitmap, which img2bitmap does not read: save it as a Windows BMP");
    if (header.header_size != 40 && header.header_size != 56 && header.header_size != 108 && header.header_size != 124)
        return damaged(Reason() << "a BMP header of " << header.header_size << " bytes, which img2bitmap does not know");
    if (size < FILE_HEADER_BYTES + header.header_size)
        return damaged(Reason() << "cut short: it ends in its header");
    const unsigned char* const info = data + FILE_HEADER_BYTES;
    header.width = static_cast<std::int32_t>(le32(info + 4));
    header.height = static_cast<std::int32_t>(le32(info + 8));
    header.bits = le16(info + 14);
    header.compression = le32(info + 16);
    // Rows go up from the bottom, unless the height is negative.
    header.rows = header.height < 0 ? 0U - static_cast<std::uint32_t>(header.height)
                                    : static_cast<std::uint32_t>(header.height);
    if (std::optional<DecodeError> error = Admission::sides(Side{header.width}, Side{header.rows}))
        return error;
    if (le16(info + 12) != 1)
        return damaged(Reason() << "damaged: its header claims " << le16(info + 12) << " planes, not 1");
    return std::nullopt;
}

std::optional<DecodeError> check_kind(const Header& header)
{
    const unsigned bits = header.bits;
    // Past this check a depth is either 8 or less, and has a palette, or a number of whole bytes,
    // as read_masked needs.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return damaged(Reason() << "its header claims " << bits << " bits a pixel, which BMP has not");
    if (header.compression == BI_RLE8 || header.compression == BI_RLE4)
        return damaged(Reason() << "compressed (RLE), which img2bitmap does not read: save it uncompressed");
    // Bit fields pass only at 16 or 32 bits, so a palette never meets them, nor does the 24-bit
    // depth.
    if (header.compression != BI_RGB && !(header.compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
        return damaged(Reason() << "compressed (method " << header.compression << "), which img2bitmap does not "
                                << "read: save it uncompressed");
    return std::nullopt;
}

// What a pixel's bits are: the masks of red, green, blue and alpha, or,
// with a palette, its colours, blue, green, red and a byte unused each.
struct PixelBits {
    std::array<std::uint32_t, 4> masks{};
    // Null exactly when the pixels have masks: read_bmp chooses its decoder by it. It points into
    // the file's bytes, which must outlive the Layout.
    const unsigned char* palette = nullptr;
    std::size_t palette_size = 0;
};

// The palette, right after the header: as many colours as the header says,
// or as many as the bits of a pixel can name.
std::optional<DecodeError> read_palette(const unsigned char* data, const Header& header, PixelBits& layout)
{
    const std::uint32_t used = le32(data + FILE_HEADER_BYTES + 32);
    const std::uint32_t most = 1U << header.bits;
    if (used > most)
        return damaged(Reason() << "damaged: its header claims " << used << " colours, more than the " << most
                                << " of " << header.bits << (header.bits == 1 ? " bit" : " bits") << " a pixel");
    layout.palette = data + FILE_HEADER_BYTES + header.header_size;
    layout.palette_size = used != 0 ? used : most;
    return std::nullopt;
}

// The masks of bit fields, in the header or, after one of 40 bytes, beside
// it (the masks' place either way), alpha's only in the larger headers;
// else those of the depth, the fourth byte of 32 bits alpha where it is not
// all zero.
void read_masks(const unsigned char* data, const Header& header, PixelBits& layout)
{
    static constexpr std::uint32_t RGB_16[4] = {0x7C00, 0x03E0, 0x001F, 0};
    static constexpr std::uint32_t RGB_24[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    static constexpr std::uint32_t RGB_32[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    if (header.compression == BI_BITFIELDS) {
        const unsigned char* const masks = data + FILE_HEADER_BYTES + 40;
        for (std::size_t channel = 0; channel < (header.header_size == 40 ? 3U : 4U); ++channel)
            layout.masks[channel] = le32(masks + 4 * channel);
        return;
    }
    const std::uint32_t* const masks = header.bits == 16 ? RGB_16 : header.bits == 24 ? RGB_24 : RGB_32;
    std::copy_n(masks, 4, layout.masks.begin());
}

// Where the pixels start, after the headers and the palette; the masks or
// the palette with it.
std::optional<DecodeError> read_layout(const unsigned char* data, std::size_t size, const Header& header,
                                       PixelBits& layout)
{
    std::size_t before_pixels = FILE_HEADER_BYTES + header.header_size;
    if (header.bits <= 8) {
        if (std::optional<DecodeError> error = read_palette(data, header, layout))
            return error;
        before_pixels += layout.palette_size * 4;
    } else {
        if (header.compression == BI_BITFIELDS && header.header_size == 40)
            before_pixels += MASK_BYTES;
        if (size < before_pixels)
            return damaged(Reason() << "cut short: it ends in its header");
        read_masks(data, header, layout);
    }
    // What lies between the headers and the pixels is passed over.
    if (header.offset >= before_pixels)
        return std::nullopt;
    Reason reason;
    reason << "damaged: its pixels start at byte " << header.offset << ", inside its ";
    if (layout.palette != nullptr)
        reason << "palette of " << layout.palette_size << " colours";
    else
        reason << "header";
    return damaged(reason << ", which ends at byte " << before_pixels);
}

const unsigned char* row_of(const unsigned char* pixels, std::uint64_t stride, const Header& header, std::uint32_t y)
{
    // Needs y below rows, or the subtraction wraps. Of 3 rows stored bottom up, row 0 from the top
    // is the stored row 2. The stride's 64 bits carry the product.
    return pixels + (header.height < 0 ? y : header.rows - 1 - y) * stride;
}

// The palette's colours, and that each pixel's index names one of them,
// the first that does not found row after row from the top.
std::optional<DecodeError> take_palette(const PixelBits& layout, Image& image)
{
    image.channels = 1;
    image.maxval = 255;
    image.has_palette = true;
    for (std::size_t index = 0; index < layout.palette_size; ++index) {
        const unsigned char* const colour = layout.palette + index * 4;
        image.palette[index] = {colour[2], colour[1], colour[0], 255};
    }
    if (layout.palette_size == std::size_t{1} << image.depth)
        return std::nullopt;
    for (unsigned long y = 0; y < image.height; ++y) {
        const unsigned char* const row = image.samples.get() + y * image.passes[0].stride;
        for (unsigned long x = 0; x < image.width; ++x) {
            const unsigned index = packed_sample(row, x, image.depth);
            if (index >= layout.palette_size)
                return outside_palette(x, y, index, layout.palette_size);
        }
    }
    return std::nullopt;
}

// Whether any pixel's alpha field is not zero.
bool has_alpha(const Image& image, std::uint32_t mask)
{
    for (std::size_t y = 0; y < image.height; ++y) {
        const unsigned char* const row = image.samples.get() + y * image.passes[0].stride;
        for (std::size_t x = 0; x < image.width; ++x) {
            if ((word_at(row, x, image.depth) & mask) != 0)
                return true;
        }
    }
    return false;
}

// The place of a mask's lowest bit.
unsigned lowest_bit(std::uint32_t mask)
{
    unsigned shift = 0;
    while ((mask >> shift & 1) == 0)
        ++shift;
    return shift;
}

// Each field read against its own largest value, exactly: the image's
// maxval is the least that each of those divides, its samples each field
// scaled to it. Fields apart from one another, as the format has them,
// always have one.
std::optional<DecodeError> take_fields(const PixelBits& layout, Image& image)
{
    BitFields fields;
    fields.masks = layout.masks;
    // An alpha that is zero everywhere is a byte left unused, not an image
    // made all transparent.
    if (fields.masks[3] != 0 && !has_alpha(image, fields.masks[3]))
        fields.masks[3] = 0;
    std::uint64_t maxval = 1;
    for (std::size_t channel = 0; channel < 4; ++channel) {
        const std::uint32_t mask = fields.masks[channel];
        if (mask == 0)
            continue;
        fields.shifts[channel] = lowest_bit(mask);
        maxval = std::lcm(maxval, std::uint64_t{mask >> fields.shifts[channel]});
        if (maxval > UINT32_MAX)
            return damaged(Reason() << "damaged: its masks of bit fields 0x" << Hex{fields.masks[0], 8} << ", 0x"
                                    << Hex{fields.masks[1], 8} << ", 0x" << Hex{fields.masks[2], 8} << " and 0x"
                                    << Hex{fields.masks[3], 8} << " overlap or are broken up");
    }
    for (std::size_t channel = 0; channel < 4; ++channel) {
        const std::uint32_t largest = fields.masks[channel] >> fields.shifts[channel];
        if (largest != 0)
            fields.scales[channel] = static_cast<std::uint32_t>(maxval / largest);
    }
    image.channels = fields.masks[3] != 0 ? 4U : 3U;
    image.maxval = static_cast<unsigned>(maxval);
    image.fields = fields;
    return std::nullopt;
}

} // namespace

std::optional<DecodeError> read_bmp(const unsigned char* data, std::size_t size, const Admission& admit, Image& image)
{
    Header header;
    if (std::optional<DecodeError> error = read_header(data, size, header))
        return error;
    if (std::optional<DecodeError> error = check_kind(header))
        return error;
    PixelBits layout;
    if (std::optional<DecodeError> error = read_layout(data, size, header, layout))
        return error;
    const std::uint32_t offset = header.offset;
    const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(header.width)} * header.bits + 31) / 32 * 4;
    const std::uint64_t needed = stride * header.rows;
    if (offset > size || size - offset < needed)
        return damaged(Reason() << "cut short: it holds " << (offset > size ? 0 : size - offset) << " of the "
                                << needed << " bytes of its " << header.width << " x " << header.rows << " pixels");
    image.width = static_cast<std::uint32_t>(header.width);
    image.height = header.rows;
    image.depth = header.bits;
    // The rows as the file packs them, top first, without their padding.
    const std::size_t row_bytes = (std::size_t{image.width} * header.bits + 7) / 8;
    const std::size_t bytes = row_bytes * image.height;
    if (std::optional<DecodeError> error = admit(image.width, image.height, bytes))
        return error;
    image.passes[0].stride = row_bytes;
    if (std::optional<DecodeError> error = allocate_samples(image, bytes))
        return error;
    for (std::uint32_t y = 0; y < header.rows; ++y)
        std::memcpy(image.samples.get() + y * row_bytes, row_of(data + offset, stride, header, y), row_bytes);
    return layout.palette != nullptr ? take_palette(layout, image) : take_fields(layout, image);
}
