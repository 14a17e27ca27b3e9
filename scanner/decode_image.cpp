/*
 * Picks a format's reader by the first bytes of the data and hands it the options wrapped in an
 * Admission, which the reader calls back with the size it found. The data itself is passed on
 * uncopied, and the reader's error, if any, is returned as it is.
 */
#include "scanner/decode_image.h"

#include "scanner/formats.h"

#include <cstring>

namespace {

constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool starts_with(const unsigned char* data, std::size_t size, const unsigned char* prefix, std::size_t length)
{
    // The length is tested first, so that a short input is not read past its end.
    return size >= length && std::memcmp(data, prefix, length) == 0;
}

} // namespace

std::optional<DecodeError> Admission::operator()(unsigned long width, unsigned long height,
                                                 std::uint64_t decoded) const
{
    if (std::optional<Reason> reason = check_size(width, height, options))
        return damaged(*reason);
    constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
    // The size taken is rounded up in the message: one byte over 60 MiB reads as 61, not as 60.
    if (decoded > MAX_DECODED_BYTES)
        return damaged(Reason() << "its " << width << " x " << height << " pixels take " << (decoded + MIB - 1) / MIB
                                << " MiB decoded, more than the " << MAX_DECODED_BYTES / MIB << " MiB that "
                                << "img2bitmap decodes: crop it, or save it with fewer bits a pixel");
    return std::nullopt;
}

std::optional<DecodeError> decode_image(unsigned char* data, std::size_t size, const ScanOptions& options,
                                        Image& image)
{
    const Admission admit{options};
    if (size == 0)
        return damaged(Reason() << "empty, not an image");
    if (starts_with(data, size, PNG_SIGNATURE, sizeof PNG_SIGNATURE)) {
        return read_png(data, size, admit, image);
    }
    // Needs the empty input gone already, as a comparison of 0 bytes matches anything. The first 3
    // bytes of a PNG, say, are told here as cut short rather than as an unknown format.
    if (size < sizeof PNG_SIGNATURE && std::memcmp(data, PNG_SIGNATURE, size) == 0)
        return damaged(Reason() << "cut short: it ends in its PNG signature");
    if (starts_with(data, size, reinterpret_cast<const unsigned char*>("BM"), 2))
        return read_bmp(data, size, admit, image);
    if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6')
        return read_netpbm(data, size, admit, image);
    return damaged(Reason() << "not an image that img2bitmap reads (PNG, BMP, PBM, PGM or PPM)");
}
