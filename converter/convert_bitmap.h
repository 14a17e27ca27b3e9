#ifndef BITMAP2DB_CONVERTER_CONVERT_BITMAP_H
#define BITMAP2DB_CONVERTER_CONVERT_BITMAP_H

#include "textio/text_input.h"
#include "textio/text_output.h"

constexpr int ROWS = 32;
constexpr int CELLS_PER_ROW = 40;
constexpr int CELLS_PER_BYTE = 8;
constexpr int BYTES_PER_ROW = CELLS_PER_ROW / CELLS_PER_BYTE;
constexpr int SET_CELL = 'o';

// Reads a picture of ROWS rows, each CELLS_PER_ROW cells and one terminator
// taken strictly by count, and writes it as one .db directive per row.
int convert_bitmap(TextInput& in, TextOutput& out);

#endif
