#ifndef BITMAP2DB_CONVERTER_CONVERT_BITMAP_H
#define BITMAP2DB_CONVERTER_CONVERT_BITMAP_H

#include "picture/picture.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// Reads a picture of ROWS rows, each CELLS_PER_ROW cells and one terminator
// taken strictly by count, and writes it as one .db directive per row.
void convert_bitmap(TextInput& in, TextOutput& out);

#endif
