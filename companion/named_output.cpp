#include "companion/named_output.h"

#include "textio/fixed_text.h"

#include <cstring>

NamedOutput::NamedOutput(const char* path, LineEnding line_ending)
    : name_(std::strcmp(path, "-") == 0 ? STANDARD_OUTPUT_NAME : path), file_(path), out_(file_, line_ending)
{
}

int NamedOutput::finish(Diagnostics& diagnostics, int status)
{
    if (diagnostics.close(out_, name_, status) == EXIT_TROUBLE)
        return EXIT_TROUBLE;
    if (const int error = file_.commit(); error != 0) {
        diagnostics.error(name_, error);
        return EXIT_TROUBLE;
    }
    return status;
}

void MadeFiles::add(CommandLine& command_line)
{
    if (count_ == paths_.size())
        command_line.usage_error(
            (FixedText<512>() << "--remove given more than " << static_cast<char>('0' + MOST) << " times").view());
    paths_[count_++] = command_line.argument();
}

int MadeFiles::remove(Diagnostics& diagnostics, int status) const
{
    for (std::size_t index = 0; index < count_; ++index) {
        if (const int error = remove_output_file(paths_[index]); error != 0) {
            diagnostics.error(paths_[index], error);
            status = EXIT_TROUBLE;
        }
    }
    return status;
}
