#ifndef BITMAP2DB_SCANNER_SCAN_IMAGE_H
#define BITMAP2DB_SCANNER_SCAN_IMAGE_H

#include "picture/layout.h"
#include "scanner/image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// A corner as given, in numbers of the same size on every system, which a
// part must still fit in the image from.
struct Corner {
    std::uint64_t x;
    std::uint64_t y;
};

// The threshold when none is given, which only an exact image is read by.
constexpr int DEFAULT_THRESHOLD = 50;
// The largest scale at which the largest image read holds a picture of that
// size: 409 at 40 x 32.
constexpr unsigned long max_scale(PictureSize size)
{
    return MAX_IMAGE_SIDE / (size.width > size.height ? size.width : size.height);
}

struct ScanOptions {
    // The picture's size, in cells; a frame or a part is one of this size.
    PictureSize size;
    // A pixel is set when its lightness is below this percentage of white.
    // Given, it reads every pixel, and a block of a scale by its mean; not
    // given, the pixels read must be exact.
    std::optional<int> threshold;
    // Sets the light pixels instead of the dark ones.
    bool invert = false;
    // The picture's part of a larger image.
    std::optional<Corner> at;
    // A smaller image is drawn at the top-left corner, the rest clear.
    bool pad = false;
    // The scale the image is drawn at; 0 when it is told by the image's
    // size.
    unsigned long scale = 0;
    // The picture is this frame of a sheet of them.
    std::optional<std::uint64_t> frame;
    // The frames from the first to frame are read, each a picture of its
    // own: how many were asked for, 0 for all the sheet holds.
    std::optional<std::uint64_t> frames;
    // A sheet's pixels around its frames and between two of them, in the
    // image's own pixels, whatever its scale; never read.
    unsigned long margin = 0;
    unsigned long spacing = 0;
};

// Why no picture is read of an image: a reason, and, when some of the
// pixels read would be guessed, the first of them, each a line of its own,
// and how many more there are.
struct Refusal {
    static constexpr std::size_t MOST_NAMED = 20;
    Reason reason;
    std::array<FixedText<96>, MOST_NAMED> named{};
    std::size_t named_count = 0;
    std::size_t unnamed = 0;
};

// The size rules on an image of width x height pixels, or on a part of one
// of that size: why the picture cannot be read from it.
std::optional<Reason> check_size(unsigned long width, unsigned long height, const ScanOptions& options);

// How many frames a sheet of width x height pixels holds at the options'
// scale (1x when none is given), margin and spacing; 0 when its frames do
// not fit it, which reading any frame of it says why.
std::uint64_t frame_count(unsigned long width, unsigned long height, const ScanOptions& options);

// For a frame or a part given no scale: why the image, which looks drawn at
// one, is not read at 1x.
std::optional<Reason> drawn_at_a_scale(const Image& image, const ScanOptions& options);

// The picture an image shows, a pixel to a cell, into cells, clear and of
// the options' size: the image as it is, of that size; or read at 1/k when
// it is k times that size and each k x k block is of one colour; or a part
// of it, a frame of a sheet, or padded. Any other size is refused, saying
// why and what to do, and so is a part or a frame, given no scale, of an
// image that looks drawn at one. Without a threshold, the pixels read must
// be of two opaque colours at most, each wholly opaque or wholly
// transparent, or they are refused, named; with one, a block is read by the
// mean of its pixels.
std::optional<Refusal> scan_image(const Image& image, const ScanOptions& options, Cells& cells);

#endif
