#ifndef BITMAP2DB_CONVERTER_PICTURE_H
#define BITMAP2DB_CONVERTER_PICTURE_H

// The picture bitmap2db reads and every companion reads or draws back.
constexpr int ROWS = 32;
constexpr int CELLS_PER_ROW = 40;
constexpr int CELLS_PER_BYTE = 8;
constexpr int BYTES_PER_ROW = CELLS_PER_ROW / CELLS_PER_BYTE;
constexpr int SET_CELL = 'o';

#endif
