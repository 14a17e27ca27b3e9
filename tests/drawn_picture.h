#ifndef BITMAP2DB_TESTS_DRAWN_PICTURE_H
#define BITMAP2DB_TESTS_DRAWN_PICTURE_H

#include "converter/convert_bitmap.h"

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

#endif
