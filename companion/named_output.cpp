/*
 * Writes text to an output that is put in place only at the end, and removes or protects files
 * around it. A NamedOutput is asked opened() first, written through text(), then ended by
 * finish(). names_the_input() belongs before any commit or removal, since both change the files it
 * compares.
 */
#include "companion/named_output.h"

#include "textio/fixed_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

NamedOutput::NamedOutput(const char* path, LineEnding line_ending)
    : name_(std::strcmp(path, "-") == 0 ? STANDARD_OUTPUT_NAME : path), file_(path), out_(file_, line_ending)
{
}

bool NamedOutput::opened(Diagnostics& diagnostics) const
{
    if (file_.open_error() == 0)
        return true;
    const char* const folder = file_.refusing_folder();
    diagnostics.error(folder != nullptr ? std::string_view(folder) : name_, file_.open_error());
    return false;
}

int NamedOutput::finish(Diagnostics& diagnostics, int status)
{
    // The text is closed first, so that a write error is known before anything is replaced. A
    // status that is already EXIT_TROUBLE returns here too, with nothing committed.
    if (diagnostics.close(out_, name_, status) == EXIT_TROUBLE)
        return EXIT_TROUBLE;
    if (const int error = file_.commit(); error != 0) {
        diagnostics.error(name_, error);
        return EXIT_TROUBLE;
    }
    return status;
}

int remove_output_file(const char* path)
{
    switch (output_kind(path)) {
    case OutputKind::REPLACED:
        return remove_replaced_file(path);
    case OutputKind::FOLDER:
        return EISDIR;
    default:
        return 0;
    }
}

void MadeFiles::add(CommandLine& command_line)
{
    // With MOST at 4, a fifth path ends the program here, so the store below stays within paths_.
    if (count_ == paths_.size())
        command_line.usage_error(
            (FixedText<512>() << "--remove given more than " << static_cast<char>('0' + MOST) << " times").view());
    paths_[count_++] = command_line.argument();
}

int MadeFiles::remove(Diagnostics& diagnostics, int status) const
{
    // A failure does not stop the loop: the remaining files are still tried, and status stays
    // EXIT_TROUBLE.
    for (const char* const path : *this) {
        if (const int error = remove_output_file(path); error != 0) {
            diagnostics.error(path, error);
            status = EXIT_TROUBLE;
        }
    }
    return status;
}

bool names_the_input(const char* input, const char* output, const MadeFiles& made, Diagnostics& diagnostics)
{
    // "-" is no file's name here: standard output, which is never replaced
    // or removed. The file behind standard input is kept too when another
    // input is read: /dev/stdin names the stream, and its file is no
    // output's to replace.
    auto is_input = [input](const char* path) {
        return std::strcmp(path, "-") != 0 && (is_input_file(path, input) || is_input_file(path, "-"));
    };
    const char* const* const removed = std::find_if(made.begin(), made.end(), is_input);
    // The output is looked at before the files to remove, and one match is enough: only the first
    // is reported.
    const char* const name = is_input(output) ? output : removed != made.end() ? *removed : nullptr;
    if (name == nullptr)
        return false;
    diagnostics.error(name, is_input_file(name, input) ? "is the input itself, which is neither replaced nor removed"
                                                       : "is the file standard input reads, which is neither replaced "
                                                         "nor removed");
    return true;
}
