#ifndef BITMAP2DB_CONVERTER_CONVERT_BITMAP_H
#define BITMAP2DB_CONVERTER_CONVERT_BITMAP_H

#include "picture/picture.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// The next byte of a picture: its next CELLS_PER_BYTE cells, the leftmost
// in the top bit, as bitmap2db writes them.
inline unsigned read_picture_byte(TextInput& in)
{
    unsigned value = 0;
    for (int cell = 0; cell < CELLS_PER_BYTE; ++cell)
        value = value << 1U | (in.get() == SET_CELL ? 1U : 0U);
    return value;
}

// Reads a picture of ROWS rows, each CELLS_PER_ROW cells and one terminator
// taken strictly by count, and writes it as one .db directive per row.
void convert_bitmap(TextInput& in, TextOutput& out);

#endif
