#include "drawer/draw_bitmap.h"

void draw_text(const Bitmap& bitmap, TextOutput& out)
{
    for (int row = 0; row < ROWS; ++row) {
        char line[CELLS_PER_ROW + 1];
        for (int column = 0; column < CELLS_PER_ROW; ++column)
            line[column] = static_cast<char>(cell_is_set(bitmap, row, column) ? SET_CELL : CLEAR_CELL);
        line[CELLS_PER_ROW] = '\n';
        out.write(std::string_view(line, sizeof line));
    }
}
