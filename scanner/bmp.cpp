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

} // namespace

std::optional<DecodeError> check_bmp(const unsigned char* data, std::size_t size)
{
    if (size < FILE_HEADER_BYTES + 4)
        return damaged(Reason() << "cut short: it ends in its header");
    const std::uint32_t offset = le32(data + 10);
    const std::uint32_t header_size = le32(data + 14);
    if (header_size == 12)
        return damaged(Reason() << "an OS/2 bitmap, which img2bitmap does not read: save it as a Windows BMP");
    if (header_size != 40 && header_size != 56 && header_size != 108 && header_size != 124)
        return damaged(Reason() << "a BMP header of " << header_size << " bytes, which img2bitmap does not know");
    if (size < FILE_HEADER_BYTES + header_size)
        return damaged(Reason() << "cut short: it ends in its header");
    const unsigned char* const info = data + FILE_HEADER_BYTES;
    const auto width = static_cast<std::int32_t>(le32(info + 4));
    const auto height = static_cast<std::int32_t>(le32(info + 8));
    const unsigned bits = le16(info + 14);
    const std::uint32_t compression = le32(info + 16);
    // Rows go up from the bottom, unless the height is negative.
    const std::uint32_t rows = height < 0 ? 0U - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
    if (width <= 0 || rows == 0)
        return damaged(Reason() << "its header claims " << width << " x " << height << " pixels");
    if (static_cast<std::uint32_t>(width) > MAX_IMAGE_SIDE || rows > MAX_IMAGE_SIDE)
        return damaged(Reason() << "its header claims " << width << " x " << rows << " pixels, more than the "
                                << MAX_IMAGE_SIDE << " x " << MAX_IMAGE_SIDE << " img2bitmap reads");
    if (le16(info + 12) != 1)
        return damaged(Reason() << "damaged: its header claims " << le16(info + 12) << " planes, not 1");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return damaged(Reason() << "its header claims " << bits << " bits a pixel, which BMP has not");
    if (compression == BI_RLE8 || compression == BI_RLE4)
        return damaged(Reason() << "compressed (RLE), which img2bitmap does not read: save it uncompressed");
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
        return damaged(Reason() << "compressed (method " << compression << "), which img2bitmap does not read: "
                                << "save it uncompressed");

    std::size_t before_pixels = FILE_HEADER_BYTES + header_size;
    if (compression == BI_BITFIELDS && header_size < 108)
        before_pixels += MASK_BYTES;
    const std::size_t palette_size = bits <= 8 && offset >= before_pixels ? (offset - before_pixels) / 4 : 0;
    if (offset < before_pixels || (bits <= 8 && (palette_size == 0 || palette_size > 256)))
        return damaged(Reason() << "damaged: its pixels start at byte " << offset << ", which leaves "
                                << (bits <= 8 ? "no palette of 1 to 256 colours" : "no room for its header"));
    const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(width)} * bits + 31) / 32 * 4;
    const std::uint64_t needed = stride * rows;
    if (offset > size || size - offset < needed)
        return damaged(Reason() << "cut short: it holds " << (offset > size ? 0 : size - offset) << " of the "
                                << needed << " bytes of its " << width << " x " << rows << " pixels");
    if (bits > 8)
        return std::nullopt;

    // A decoder would make up a colour for an index past the palette.
    const unsigned mask = (1U << bits) - 1;
    for (std::uint32_t row = 0; row < rows; ++row) {
        const unsigned char* const line = data + offset + row * stride;
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(width); ++x) {
            const std::size_t bit = std::size_t{x} * bits;
            const unsigned index = line[bit / 8] >> (8 - bits - bit % 8) & mask;
            if (index >= palette_size)
                return damaged(Reason() << "pixel " << x << ',' << (height < 0 ? row : rows - 1 - row)
                                        << " has colour " << index << " of a palette of " << palette_size);
        }
    }
    return std::nullopt;
}
