/*
 * Chooses once, in the constructor, between a file and standard input; an empty file_ means
 * standard input.
 */
#include "companion/named_input.h"

#include <cstring>

NamedInput::NamedInput(const char* path) : name_(path)
{
    if (std::strcmp(path, "-") == 0)
        name_ = STANDARD_INPUT_NAME;
    else
        file_.emplace(path);
}

ByteSource& NamedInput::source()
{
    if (file_)
        return *file_;
    return standard_input_;
}
