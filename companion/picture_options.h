#ifndef BITMAP2DB_COMPANION_PICTURE_OPTIONS_H
#define BITMAP2DB_COMPANION_PICTURE_OPTIONS_H

#include "companion/command_line.h"
#include "picture/layout.h"

// The arguments of --size and --layout, which the companions take alike:
// what the option just read gives, or a usage error that says what it
// takes, which ends the program.
PictureSize size_argument(CommandLine& command_line);
Layout layout_argument(CommandLine& command_line);

#endif
