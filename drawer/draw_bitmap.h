#ifndef BITMAP2DB_DRAWER_DRAW_BITMAP_H
#define BITMAP2DB_DRAWER_DRAW_BITMAP_H

#include "picture/layout.h"
#include "picture/picture.h"
#include "textio/text_output.h"

#include <cstddef>
#include <optional>
#include <string_view>

enum class Format { TEXT, PBM, PNG, SVG };

// The format a command line names, if it is one of "text", "pbm", "png", "svg".
std::optional<Format> format_named(std::string_view name);

// Whether the cell at row and column is set.
inline bool cell_is_set(const Bitmap& bitmap, int row, int column)
{
    const std::size_t at = static_cast<std::size_t>(row) * BYTES_PER_ROW + static_cast<std::size_t>(column / CELLS_PER_BYTE);
    return (bitmap[at] >> (CELLS_PER_BYTE - 1 - column % CELLS_PER_BYTE) & 1) != 0;
}

// The picture bitmap2db reads, SET_CELL for a set cell and CLEAR_CELL for a
// clear one. A file of its own, so that a program that draws only text
// carries none of the other formats' writers.
void draw_text(const Bitmap& bitmap, TextOutput& out);
// The same of a picture of any size: each row its cells and a newline.
void draw_text(const Cells& cells, TextOutput& out);

// TEXT is draw_text's picture; PBM a raw (P4) image; PNG a 1-bit greyscale
// image, set pixels black; SVG a document of black squares on white.
// Every line ends in a bare LF, so out must pass LF through unchanged.
void draw_bitmap(const Bitmap& bitmap, Format format, TextOutput& out);

#endif
