#ifndef BITMAP2DB_PICTURE_PICTURE_H
#define BITMAP2DB_PICTURE_PICTURE_H

#include <array>
#include <cstddef>

// The picture bitmap2db reads and every companion reads or draws back.
constexpr int ROWS = 32;
constexpr int CELLS_PER_ROW = 40;
constexpr int CELLS_PER_BYTE = 8;
constexpr int BYTES_PER_ROW = CELLS_PER_ROW / CELLS_PER_BYTE;
constexpr int SET_CELL = 'o';
// What the companions draw a clear cell with; bitmap2db takes any character
// but SET_CELL for one.
constexpr int CLEAR_CELL = '.';

constexpr std::size_t BITMAP_BYTES = std::size_t{ROWS} * BYTES_PER_ROW;

// The picture as a listing holds it: row after row, BYTES_PER_ROW bytes a
// row, the leftmost cell of each byte in its top bit.
using Bitmap = std::array<unsigned char, BITMAP_BYTES>;

#endif
