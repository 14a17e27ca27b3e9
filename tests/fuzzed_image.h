#ifndef BITMAP2DB_TESTS_FUZZED_IMAGE_H
#define BITMAP2DB_TESTS_FUZZED_IMAGE_H

// What each image format's libFuzzer target checks: at every size rule, the
// bytes decode or are refused with a reason that fits a line, the same both
// times; a decoded image is within the caps and is read, or refused.

#include "scanner/decode_image.h"
#include "scanner/scan_image.h"

#include <algorithm>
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

inline void fuzz_image(const unsigned char* data, std::size_t size)
{
    for (const ScanOptions& options : {ScanOptions{}, ScanOptions{0, true, std::nullopt, true, 0, std::nullopt},
                                       ScanOptions{100, false, Corner{0, 0}, false, 0, std::nullopt},
                                       ScanOptions{std::nullopt, false, Corner{1, 0}, false, 2, std::nullopt},
                                       ScanOptions{std::nullopt, false, std::nullopt, false, 0, 1}}) {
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
        Bitmap bitmap{};
        if (const std::optional<Refusal> refusal = scan_image(image, options, bitmap))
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
