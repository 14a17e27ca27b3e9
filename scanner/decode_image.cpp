#include "scanner/decode_image.h"

#include "scanner/formats.h"

#include <cstring>

namespace {

constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool starts_with(const unsigned char* data, std::size_t size, const unsigned char* prefix, std::size_t length)
{
    return size >= length && std::memcmp(data, prefix, length) == 0;
}

} // namespace

std::optional<DecodeError> decode_image(const unsigned char* data, std::size_t size, Image& image)
{
    if (size == 0)
        return damaged(Reason() << "empty, not an image");
    if (starts_with(data, size, PNG_SIGNATURE, sizeof PNG_SIGNATURE)) {
        PngFacts facts;
        if (std::optional<DecodeError> error = check_png(data, size, facts))
            return error;
        return decode_with_library(data, size, facts.sixteen_bit, image);
    }
    if (size < sizeof PNG_SIGNATURE && std::memcmp(data, PNG_SIGNATURE, size) == 0)
        return damaged(Reason() << "cut short: it ends in its PNG signature");
    if (starts_with(data, size, reinterpret_cast<const unsigned char*>("BM"), 2))
        return read_bmp(data, size, image);
    if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6')
        return read_netpbm(data, size, image);
    return damaged(Reason() << "not an image that img2bitmap reads (PNG, BMP, PBM, PGM or PPM)");
}
