#ifndef BITMAP2DB_CHECKER_CHECK_PICTURE_H
#define BITMAP2DB_CHECKER_CHECK_PICTURE_H

#include "textio/text_input.h"
#include "textio/text_output.h"

#include <string_view>

enum class CheckResult { CLEAN, WARNED, READ_FAILED };

// Reads a picture the way bitmap2db does, strictly by count, and says where
// that reading differs from the picture as drawn: one line for each kind of
// mistake, at its first place, in the form "NAME:LINE:COLUMN: warning: TEXT"
// (fewer fields where no line or column applies), and "note:" lines for what
// is worth knowing but no mistake. Messages go to out, or nowhere when it is
// null. After a failed read nothing more is said about the input.
CheckResult check_picture(TextInput& in, std::string_view name, TextOutput* out);

#endif
