#ifndef BITMAP2DB_TESTS_DRAWN_PICTURE_H
#define BITMAP2DB_TESTS_DRAWN_PICTURE_H

#include "converter/convert_bitmap.h"
#include "picture/layout.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

// The listing of a picture as a person sees it in an editor, not as
// bitmap2db counts it: lines split at LF, CR invisible, nothing after a SUB,
// and cell c of line r is bit 7 - c % 8 of byte c / 8 of row r. Where the
// checker finds no mistake, bitmap2db must give exactly this.
inline std::string listing_as_drawn(std::string_view text)
{
    std::string shown;
    for (const char c : text.substr(0, text.find('\x1a'))) {
        if (c != '\r')
            shown += c;
    }
    std::string listing = "\r\n";
    std::size_t start = 0;
    for (int row = 0; row < ROWS; ++row) {
        const std::size_t end = std::min(shown.find('\n', start), shown.size());
        const std::string_view line = std::string_view(shown).substr(start, end - start);
        listing += ".db ";
        for (int byte = 0; byte < BYTES_PER_ROW; ++byte) {
            unsigned value = 0;
            for (int cell = 0; cell < CELLS_PER_BYTE; ++cell) {
                const std::size_t column = static_cast<std::size_t>(byte) * CELLS_PER_BYTE + static_cast<std::size_t>(cell);
                if (column < line.size() && line[column] == SET_CELL)
                    value |= 1U << (CELLS_PER_BYTE - 1 - cell);
            }
            char piece[8];
            std::snprintf(piece, sizeof piece, byte < BYTES_PER_ROW - 1 ? "$%x," : "$%x\r\n", value);
            listing += piece;
        }
        start = std::min(end + 1, shown.size());
    }
    return listing;
}

// The rows bytes of a picture of that size as a person draws it, not as
// bitmap2db counts it: lines split at LF, CR invisible, nothing after a
// SUB, cell x of line y set when it is 'o'. Where the checker finds no
// mistake, the cells it keeps must be these.
inline std::string rows_as_drawn(std::string_view text, PictureSize size)
{
    std::string shown;
    for (const char c : text.substr(0, text.find('\x1a'))) {
        if (c != '\r')
            shown += c;
    }
    std::string bytes(size.row_bytes() * size.height, '\0');
    std::size_t start = 0;
    for (std::size_t y = 0; y < size.height; ++y) {
        const std::size_t end = std::min(shown.find('\n', start), shown.size());
        const std::string_view line = std::string_view(shown).substr(start, end - start);
        start = std::min(end + 1, shown.size());
        for (std::size_t x = 0; x < size.width && x < line.size(); ++x) {
            if (line[x] == 'o')
                bytes[y * size.row_bytes() + x / 8] = static_cast<char>(bytes[y * size.row_bytes() + x / 8] | 0x80 >> x % 8);
        }
    }
    return bytes;
}

#endif
