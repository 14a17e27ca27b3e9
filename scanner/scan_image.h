#ifndef BITMAP2DB_SCANNER_SCAN_IMAGE_H
#define BITMAP2DB_SCANNER_SCAN_IMAGE_H

#include "picture/picture.h"
#include "scanner/image.h"

#include <optional>

struct Corner {
    unsigned long x;
    unsigned long y;
};

struct ScanOptions {
    // A pixel is set when its lightness is below this percentage of white.
    int threshold = 50;
    // Sets the light pixels instead of the dark ones.
    bool invert = false;
    // The picture's part of a larger image.
    std::optional<Corner> at;
    // A smaller image is drawn at the top-left corner, the rest clear.
    bool pad = false;
};

// The size rules on an image of width x height pixels, or on a part of one
// of that size: why the picture cannot be read from it.
std::optional<Reason> check_size(unsigned long width, unsigned long height, const ScanOptions& options);

// The picture an image shows, a pixel to a cell: the image as it is, at
// 40 x 32; or read at 1/k when it is k times that size and each k x k block
// is of one colour; or a part of it, or padded. Any other size is refused,
// saying why and what to do.
std::optional<Reason> scan_image(const Image& image, const ScanOptions& options, Bitmap& bitmap);

#endif
