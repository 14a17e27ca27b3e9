#include "scanner/formats.h"

#include <cstdint>

namespace {

constexpr std::size_t FILE_HEADER_BYTES = 14;
constexpr std::size_t MASK_BYTES = 12;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;

std::uint32_t le32(const unsigned char* at)
{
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
    if (header.width <= 0 || header.rows == 0)
        return damaged(Reason() << "its header claims " << header.width << " x " << header.height << " pixels");
    if (static_cast<std::uint32_t>(header.width) > MAX_IMAGE_SIDE || header.rows > MAX_IMAGE_SIDE)
        return damaged(Reason() << "its header claims " << header.width << " x " << header.rows
                                << " pixels, more than the " << MAX_IMAGE_SIDE << " x " << MAX_IMAGE_SIDE
                                << " img2bitmap reads");
    if (le16(info + 12) != 1)
        return damaged(Reason() << "damaged: its header claims " << le16(info + 12) << " planes, not 1");
    return std::nullopt;
}

std::optional<DecodeError> check_kind(const Header& header)
{
    const unsigned bits = header.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return damaged(Reason() << "its header claims " << bits << " bits a pixel, which BMP has not");
    if (header.compression == BI_RLE8 || header.compression == BI_RLE4)
        return damaged(Reason() << "compressed (RLE), which img2bitmap does not read: save it uncompressed");
    if (header.compression != BI_RGB && !(header.compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
        return damaged(Reason() << "compressed (method " << header.compression << "), which img2bitmap does not "
                                << "read: save it uncompressed");
    // The decoder looks for this header's masks after it, among the pixels.
    if (header.compression == BI_BITFIELDS && header.header_size == 56)
        return damaged(Reason() << "bit fields in a BMP header of 56 bytes, which img2bitmap does not read: save it "
                                << "as a 24-bit BMP");
    return std::nullopt;
}

// A decoder would make up a colour for an index past the palette.
std::optional<DecodeError> check_indices(const unsigned char* pixels, std::uint64_t stride, const Header& header,
                                         std::size_t palette_size)
{
    const unsigned mask = (1U << header.bits) - 1;
    for (std::uint32_t row = 0; row < header.rows; ++row) {
        const unsigned char* const line = pixels + row * stride;
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(header.width); ++x) {
            const std::size_t bit = std::size_t{x} * header.bits;
            const unsigned index = unsigned{line[bit / 8]} >> (8 - header.bits - bit % 8) & mask;
            if (index >= palette_size)
                return damaged(Reason() << "pixel " << x << ',' << (header.height < 0 ? row : header.rows - 1 - row)
                                        << " has colour " << index << " of a palette of " << palette_size);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<DecodeError> check_bmp(const unsigned char* data, std::size_t size, const Admission& admit)
{
    Header header;
    if (std::optional<DecodeError> error = read_header(data, size, header))
        return error;
    if (std::optional<DecodeError> error = check_kind(header))
        return error;
    const bool has_palette = header.bits <= 8;
    std::size_t before_pixels = FILE_HEADER_BYTES + header.header_size;
    // A header of 40 bytes has its masks after it; the larger ones hold them.
    if (header.compression == BI_BITFIELDS && header.header_size == 40)
        before_pixels += MASK_BYTES;
    const std::uint32_t offset = header.offset;
    const std::size_t palette_size = has_palette && offset >= before_pixels ? (offset - before_pixels) / 4 : 0;
    if (offset < before_pixels || (has_palette && (palette_size == 0 || palette_size > 256)))
        return damaged(Reason() << "damaged: its pixels start at byte " << offset << ", which leaves "
                                << (has_palette ? "no palette of 1 to 256 colours" : "no room for its header"));
    const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(header.width)} * header.bits + 31) / 32 * 4;
    const std::uint64_t needed = stride * header.rows;
    if (offset > size || size - offset < needed)
        return damaged(Reason() << "cut short: it holds " << (offset > size ? 0 : size - offset) << " of the "
                                << needed << " bytes of its " << header.width << " x " << header.rows << " pixels");
    // The decoder makes 4 bytes of each pixel that may have alpha, 3 of the
    // others.
    const unsigned decoded_bytes = header.bits == 16 || header.bits == 32 || header.header_size >= 108 ? 4 : 3;
    if (std::optional<DecodeError> error = admit(static_cast<std::uint32_t>(header.width), header.rows,
                                                 std::uint64_t{static_cast<std::uint32_t>(header.width)} *
                                                     header.rows * decoded_bytes))
        return error;
    return has_palette ? check_indices(data + offset, stride, header, palette_size) : std::nullopt;
}
