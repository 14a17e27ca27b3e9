#ifndef BITMAP2DB_PICTURE_PICTURE_H
#define BITMAP2DB_PICTURE_PICTURE_H

#include <array>
#include <cstddef>
#include <cstdint>

// The picture bitmap2db reads and every companion reads or draws back.
constexpr int ROWS = 32;
constexpr int CELLS_PER_ROW = 40;
constexpr int CELLS_PER_BYTE = 8;
constexpr int BYTES_PER_ROW = CELLS_PER_ROW / CELLS_PER_BYTE;
constexpr int SET_CELL = 'o';
// What the companions draw a clear cell with; bitmap2db takes any character
// but SET_CELL for one.
constexpr int CLEAR_CELL = '.';

// Rows are taken strictly by count, whatever their characters: a row is
// CELLS_PER_ROW cells and one terminator, so the picture is PICTURE_LENGTH
// characters, the last row's terminator being the one that may be missing.
constexpr int ROW_LENGTH = CELLS_PER_ROW + 1;
constexpr int PICTURE_LENGTH = ROWS * ROW_LENGTH;

// Whether the character after `offset` others is a cell: not a terminator,
// and not past the picture, which is never read.
constexpr bool is_cell_at(std::uint64_t offset)
{
    return offset < PICTURE_LENGTH && offset % ROW_LENGTH < CELLS_PER_ROW;
}

constexpr std::size_t BITMAP_BYTES = std::size_t{ROWS} * BYTES_PER_ROW;

// The picture as a listing holds it: row after row, BYTES_PER_ROW bytes a
// row, the leftmost cell of each byte in its top bit.
using Bitmap = std::array<unsigned char, BITMAP_BYTES>;

#endif
