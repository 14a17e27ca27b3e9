#ifndef BITMAP2DB_DRAWER_DRAW_BITMAP_H
#define BITMAP2DB_DRAWER_DRAW_BITMAP_H

#include "picture/layout.h"
#include "textio/text_output.h"

#include <optional>
#include <string_view>

enum class Format { TEXT, PBM, PNG, SVG };

// The format a command line names, if it is one of "text", "pbm", "png", "svg".
std::optional<Format> format_named(std::string_view name);

// The picture bitmap2db-check reads at its size, SET_CELL for a set cell and
// CLEAR_CELL for a clear one, a row a line. A file of its own, so that a
// program that draws only text carries none of the other formats' writers.
void draw_text(const Cells& cells, TextOutput& out);

// TEXT is draw_text's picture; PBM a raw (P4) image; PNG a 1-bit greyscale
// image, set pixels black; SVG a document of black squares on white. Each
// is of the picture's size. Every line ends in a bare LF, so out must pass
// LF through unchanged.
void draw_bitmap(const Cells& cells, Format format, TextOutput& out);

#endif
