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

void draw_text(const Cells& cells, TextOutput& out)
{
    const PictureSize size = cells.size();
    for (unsigned row = 0; row < size.height; ++row) {
        // A row goes out in pieces as it is made, however wide.
        char piece[256];
        for (unsigned column = 0; column < size.width;) {
            std::size_t used = 0;
            for (; column < size.width && used < sizeof piece; ++column)
                piece[used++] = static_cast<char>(cells.at(column, row) ? SET_CELL : CLEAR_CELL);
            out.write(std::string_view(piece, used));
        }
        out.put('\n');
    }
}
