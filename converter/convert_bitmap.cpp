#include "converter/convert_bitmap.h"

#include <charconv>

void convert_bitmap(TextInput& in, TextOutput& out)
{
    out.put('\n');
    for (int row = 0; row < ROWS; ++row) {
        out.write(".db ");
        for (int byte = 0; byte < BYTES_PER_ROW; ++byte) {
            const unsigned value = read_picture_byte(in);
            // "$", up to two hexadecimal digits and a comma or newline; to_chars,
            // unlike printf, knows nothing of locales.
            char piece[4] = {'$'};
            char* end = std::to_chars(piece + 1, piece + 3, value, 16).ptr;
            *end++ = byte < BYTES_PER_ROW - 1 ? ',' : '\n';
            out.write(std::string_view(piece, static_cast<std::size_t>(end - piece)));
        }
        // The row terminator, whatever it is: rows are taken by count.
        in.get();
    }
}
