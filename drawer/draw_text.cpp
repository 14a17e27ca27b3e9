/*
 * Builds each row in a stack buffer and writes it with its newline in one call; a picture wider
 * than MAX_PICTURE_SIDE would overrun the buffer.
 */
#include "drawer/draw_bitmap.h"

void draw_text(const Cells& cells, TextOutput& out)
{
    const PictureSize size = cells.size();
    char line[MAX_PICTURE_SIDE + 1];
    for (unsigned y = 0; y < size.height; ++y) {
        for (unsigned x = 0; x < size.width; ++x)
            line[x] = static_cast<char>(cells.at(x, y) ? SET_CELL : CLEAR_CELL);
        line[size.width] = '\n';
        out.write(std::string_view(line, size.width + 1));
    }
}
