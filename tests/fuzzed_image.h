#ifndef BITMAP2DB_TESTS_FUZZED_IMAGE_H
#define BITMAP2DB_TESTS_FUZZED_IMAGE_H

// What each image format's libFuzzer target checks: the bytes decode or are
// refused with a reason that fits a line, the same both times; a decoded
// image is within the caps and is read, or refused, at every size rule.

#include "scanner/decode_image.h"
#include "scanner/scan_image.h"

#include <cstdlib>
#include <cstring>

inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

inline void fuzz_image(const unsigned char* data, std::size_t size)
{
    Image image;
    const std::optional<DecodeError> error = decode_image(data, size, image);
    Image again;
    const std::optional<DecodeError> error_again = decode_image(data, size, again);
    check(error.has_value() == error_again.has_value());
    if (error) {
        check(!error->reason.view().empty() && error->reason.view() == error_again->reason.view());
        return;
    }
    check(image.width >= 1 && image.width <= MAX_IMAGE_SIDE && image.height >= 1 && image.height <= MAX_IMAGE_SIDE);
    check(image.channels >= 1 && image.channels <= 4 && (image.sample_bytes == 1 || image.sample_bytes == 2));
    check(image.width == again.width && image.height == again.height && image.channels == again.channels);
    const std::size_t bytes = image.width * image.height * image.channels * image.sample_bytes;
    check(std::memcmp(image.samples.get(), again.samples.get(), bytes) == 0);
    for (const ScanOptions& options : {ScanOptions{}, ScanOptions{0, true, std::nullopt, true},
                                       ScanOptions{100, false, Corner{image.width / 2, image.height / 3}, false}}) {
        Bitmap bitmap{};
        if (const std::optional<Reason> reason = scan_image(image, options, bitmap))
            check(!reason->view().empty());
    }
}

// The fuzzer's bytes with the format's own first bytes, so that each target
// stays on its format.
template <std::size_t N>
void fuzz_format(const unsigned char* data, std::size_t size, const unsigned char (&magic)[N])
{
    unsigned char* const copy = static_cast<unsigned char*>(std::malloc(size + 1));
    std::memcpy(copy, data, size);
    std::memcpy(copy, magic, size < N ? size : N);
    fuzz_image(copy, size);
    std::free(copy);
}

#endif
