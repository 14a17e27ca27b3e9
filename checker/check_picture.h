#ifndef BITMAP2DB_CHECKER_CHECK_PICTURE_H
#define BITMAP2DB_CHECKER_CHECK_PICTURE_H

#include "picture/layout.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

#include <string_view>

// What people draw a set pixel with, when it is not the letter o, that
// stands for one and nothing else, each a mistake wherever it is drawn:
// 'x' and '1' may as well be clear ones. These alone --fix makes 'o'.
constexpr std::string_view SET_LOOK_ALIKES = "O0#X*@";

enum class CheckResult { CLEAN, WARNED, READ_FAILED, OUT_OF_MEMORY };

// Reads a picture of that size the way bitmap2db reads one, strictly by
// count, each row width cells and one terminator, and says where that
// reading differs from the picture as drawn, each place a line in the order
// of the file: "NAME:LINE:COLUMN: warning: TEXT" for a mistake, and "note:"
// for what is worth knowing but no mistake. A line's length, a tab and a
// character other than ASCII are said once on each line where they are
// wrong, a look-alike of a set pixel once for each run of it (up to 40 runs
// a line, 1280 in all, as many as a picture of the default size holds),
// what concerns the whole picture once. Messages go to out, or
// nowhere when it is null. After a failed read only what was found before it
// is said; when memory runs out, nothing. The cells the picture sets, as
// bitmap2db reads it, are set in cells when given, a clear picture of the
// size: the very bytes checked, read once.
CheckResult check_picture(TextInput& in, std::string_view name, TextOutput* out, PictureSize size = DEFAULT_PICTURE_SIZE,
                          Cells* cells = nullptr);

// What mending needs to know of a picture.
struct Drawing {
    // Whether it is drawn as text at all: false for an image and for bytes
    // that are no text, of which check_picture says only that.
    bool text;
    // The look-alike that the warning of no 'o' in the picture names ('O',
    // '#' and so on), or '\0' when it gives no such warning or names none.
    char look_alike;
    // Whether its short lines can only be lines whose clear cells at the end
    // an editor stripped: it draws them as spaces, never as '.', and no
    // short line ends in a space.
    bool spaces_stripped;
};
Drawing read_drawing(TextInput& in, PictureSize size = DEFAULT_PICTURE_SIZE);

#endif
