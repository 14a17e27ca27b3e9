#ifndef BITMAP2DB_CHECKER_FIX_PICTURE_H
#define BITMAP2DB_CHECKER_FIX_PICTURE_H

#include "picture/layout.h"
#include "textio/byte_buffer.h"
#include "textio/text_output.h"

#include <cstddef>
#include <string_view>

// Where tab stops stand unless told otherwise, as most editors have them.
constexpr std::size_t DEFAULT_TAB_SIZE = 8;

// The largest file taken whole to be mended: this much, or as many bytes a
// cell of a larger picture as a picture drawn in full blocks takes, 3, and
// one more for its line endings. A picture of the default size takes some
// 1,300 bytes, so a file near that size is no picture, and memory stays
// bounded whatever comes in.
constexpr std::size_t MOST_MENDED_BYTES = std::size_t{16} << 20;
constexpr std::size_t MENDED_BYTES_A_CELL = 4;
std::size_t most_mended_bytes(PictureSize size);

// Mends, in the bytes of a whole picture file of that size, what has one
// meaning, so that bitmap2db reads the picture as drawn:
// - a UTF-8 byte order mark at the start is removed;
// - on the picture's lines each full block (U+2588) becomes a set pixel;
// - a tab among a line's first width cells becomes the clear cells up to
//   the next tab stop, one every tab_size cells;
// - a line of the picture too short is given clear cells up to the width
//   where it is what an editor left of a line whose clear cells at the end
//   were spaces: the picture draws them as spaces, never as '.', and no
//   short line ends in one;
// - in a picture with no set pixel, drawn with one of the look-alikes that
//   can only mean one (O 0 # X * @), the one the checker names becomes one.
// Clear cells are drawn with '.' or a space, whichever the picture has more
// of. Nothing else changes: every line keeps its ending and its place, and
// a picture with nothing to mend comes out as it went in. Returns false
// when memory ran out.
bool fix_picture(std::string_view picture, PictureSize size, std::size_t tab_size, ByteBuffer& mended);

// What changes from picture to mended, one of its mended forms, as a unified
// diff of the file called name, the form patch applies; nothing when they
// are the same. The two have the same lines, paired in order.
void write_diff(std::string_view name, std::string_view picture, std::string_view mended, TextOutput& out);

#endif
