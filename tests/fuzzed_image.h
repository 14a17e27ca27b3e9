#ifndef BITMAP2DB_TESTS_FUZZED_IMAGE_H
#define BITMAP2DB_TESTS_FUZZED_IMAGE_H

// What each image format's libFuzzer target checks: at every size rule, the
// bytes decode or are refused with a reason that fits a line, the same both
// times; a decoded image is within the caps and is read, or refused.

#include "scanner/decode_image.h"
#include "scanner/scan_image.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The image decoded from a copy of the bytes, which the decoder may
// rearrange.
inline std::optional<DecodeError> decode_copy(const unsigned char* data, std::size_t size, const ScanOptions& options,
                                              Image& image)
{
    unsigned char* const copy = static_cast<unsigned char*>(std::malloc(size + 1));
    // Of no bytes, data may be null, which memcpy may not be given.
    std::copy_n(data, size, copy);
    std::optional<DecodeError> error = decode_image(copy, size, options, image);
    std::free(copy);
    return error;
}

// The size rules the bytes are tried at: the whole image, a part, a frame,
// padded, at a scale, and a picture of another size read by its blocks'
// mean or as a frame of a sheet of a margin and spacing.
inline std::array<ScanOptions, 7> fuzzed_options()
{
    std::array<ScanOptions, 7> all{};
    all[1].threshold = 0;
    all[1].invert = true;
    all[1].pad = true;
    all[2].threshold = 100;
    all[2].at = Corner{0, 0};
    all[3].at = Corner{1, 0};
    all[3].scale = 2;
    all[4].frame = 1;
    all[5].size = PictureSize{8, 8};
    all[5].threshold = 50;
    all[5].scale = 2;
    all[5].pad = true;
    all[6].size = PictureSize{7, 5};
    all[6].frame = 2;
    all[6].margin = 1;
    all[6].spacing = 2;
    return all;
}

inline void fuzz_image(const unsigned char* data, std::size_t size)
{
    for (const ScanOptions& options : fuzzed_options()) {
        Image image;
        const std::optional<DecodeError> error = decode_copy(data, size, options, image);
        Image again;
        const std::optional<DecodeError> error_again = decode_copy(data, size, options, again);
        check(error.has_value() == error_again.has_value());
        if (error) {
            check(!error->reason.view().empty() && error->reason.view() == error_again->reason.view());
            continue;
        }
        check(image.width >= 1 && image.width <= MAX_IMAGE_SIDE && image.height >= 1 &&
              image.height <= MAX_IMAGE_SIDE);
        check(image.channels >= 1 && image.channels <= 4 && image.maxval >= 1);
        check(image.width == again.width && image.height == again.height && image.channels == again.channels);
        // Every pixel of a small image, a few rows and columns of a large one.
        const unsigned long step_x = image.width / 64 + 1;
        const unsigned long step_y = image.height / 64 + 1;
        for (unsigned long y = 0; y < image.height; y += step_y) {
            for (unsigned long x = 0; x < image.width; x += step_x) {
                const Colour colour = image.at(x, y);
                check(colour == again.at(x, y));
                check(colour.red <= image.maxval && colour.green <= image.maxval && colour.blue <= image.maxval &&
                      colour.alpha <= image.maxval);
            }
        }
        Cells cells;
        check(cells.allocate(options.size));
        if (const std::optional<Refusal> refusal = scan_image(image, options, cells))
            check(!refusal->reason.view().empty() && refusal->named_count <= Refusal::MOST_NAMED);
    }
}

// The fuzzer's bytes with the format's own first bytes, so that each target
// stays on its format.
template <std::size_t N>
void fuzz_format(const unsigned char* data, std::size_t size, const unsigned char (&magic)[N])
{
    unsigned char* const copy = static_cast<unsigned char*>(std::malloc(size + 1));
    // Of no bytes, data may be null, which memcpy may not be given.
    std::copy_n(data, size, copy);
    std::memcpy(copy, magic, size < N ? size : N);
    fuzz_image(copy, size);
    std::free(copy);
}

#endif
