#ifndef BITMAP2DB_DRAWER_DRAW_BITMAP_H
#define BITMAP2DB_DRAWER_DRAW_BITMAP_H

#include "picture/picture.h"
#include "textio/text_output.h"

#include <optional>
#include <string_view>

enum class Format { TEXT, PBM, PNG, SVG };

// The format a command line names, if it is one of "text", "pbm", "png", "svg".
std::optional<Format> format_named(std::string_view name);

// TEXT is the picture bitmap2db reads, SET_CELL for a set cell and '.' for a
// clear one; PBM a raw (P4) image; PNG a 1-bit greyscale image, set pixels
// black; SVG a document of black squares on white.
// Every line ends in a bare LF, so out must pass LF through unchanged.
void draw_bitmap(const Bitmap& bitmap, Format format, TextOutput& out);

#endif
