/*
 * Turns an image held in memory into samples by picking a reader from its first bytes, and holds
 * the size limits that readers apply. decode_image builds one Admission from the options and
 * passes it to the chosen reader. In read_bmp, sides checks the header's claim first, then the
 * call operator weighs the decoded size before samples are allocated. A refusal comes back as a
 * DecodeError, while nullopt means go on.
 */
#include "scanner/decode_image.h"

#include "picture/file_start.h"
#include "scanner/formats.h"

#include <cstring>

namespace {

// A side as its header claims it, a number of more digits than any side's
// cut to its first ones and their count, so that the message keeps its
// reason.
void spell(Reason& reason, const Side& side)
{
    constexpr std::size_t MOST_DIGITS = 20;
    // Digits win over the value when there are any; 25 of them print as the first 20, then "...
    // (25 digits)".
    if (side.digits.empty())
        reason << side.value;
    else if (side.digits.size() <= MOST_DIGITS)
        reason << side.digits;
    else
        reason << side.digits.substr(0, MOST_DIGITS) << "... (" << side.digits.size() << " digits)";
}

} // namespace

std::optional<DecodeError> Admission::sides(const Side& width, const Side& height)
{
    constexpr auto MOST = static_cast<std::int64_t>(MAX_IMAGE_SIDE);
    if (width.value >= 1 && width.value <= MOST && height.value >= 1 && height.value <= MOST)
        return std::nullopt;
    Reason reason;
    reason << "its header claims ";
    spell(reason, width);
    reason << " x ";
    spell(reason, height);
    reason << " pixels";
    // A zero or negative side is refused too, but there the limit is not the reason, so it goes
    // unmentioned.
    if (width.value >= 1 && height.value >= 1)
        reason << ", more than the " << MAX_IMAGE_SIDE << " x " << MAX_IMAGE_SIDE << " img2bitmap reads";
    return damaged(reason);
}

std::optional<DecodeError> Admission::operator()(unsigned long width, unsigned long height,
                                                 std::uint64_t decoded) const
{
    if (std::optional<Reason> reason = check_size(width, height, options))
        return damaged(*reason);
    // Sizes are rounded up to whole MiB in the message: 1 MiB and one byte reads as 2.
    constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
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
    switch (kind_of_image(data, size)) {
    case ImageKind::NONE:
        break;
    case ImageKind::PNG:
        // Only the bytes present are compared, so a three-byte file that matches so far counts as
        // cut short, not as wrong.
        if (size < sizeof PNG_SIGNATURE && std::memcmp(data, PNG_SIGNATURE, size) == 0)
            return damaged(Reason() << "cut short: it ends in its PNG signature");
        if (size < sizeof PNG_SIGNATURE || std::memcmp(data, PNG_SIGNATURE, sizeof PNG_SIGNATURE) != 0)
            return damaged(Reason() << "damaged: its PNG signature is wrong");
        return read_png(data, size, admit, image);
    case ImageKind::BMP:
        return read_bmp(data, size, admit, image);
    case ImageKind::PBM:
    case ImageKind::PGM:
    case ImageKind::PPM:
        return read_netpbm(data, size, admit, image);
    }
    return damaged(Reason() << "not an image that img2bitmap reads (PNG, BMP, PBM, PGM or PPM)");
}
