#include "companion/named_output.h"

#include "textio/fixed_text.h"

#include <cerrno>
#include <cstring>

namespace {

// What is said of a write-protected file given to be replaced or removed.
constexpr std::string_view WRITE_PROTECTED = "is write-protected, and so neither replaced nor removed";

} // namespace

NamedOutput::NamedOutput(const char* path, LineEnding line_ending)
    : name_(std::strcmp(path, "-") == 0 ? STANDARD_OUTPUT_NAME : path), file_(path), out_(file_, line_ending)
{
}

bool NamedOutput::opened(Diagnostics& diagnostics)
{
    if (file_.kind() == OutputKind::WRITE_PROTECTED) {
        diagnostics.error(name_, WRITE_PROTECTED);
        return false;
    }
    const int error = file_.open();
    if (error == 0)
        return true;
    const char* const folder = file_.refusing_folder();
    diagnostics.error(folder != nullptr ? std::string_view(folder) : name_, error);
    return false;
}

int NamedOutput::close(Diagnostics& diagnostics, int status)
{
    return diagnostics.close(out_, name_, status);
}

int NamedOutput::commit(Diagnostics& diagnostics, int status)
{
    if (status == EXIT_TROUBLE)
        return EXIT_TROUBLE;
    if (const int error = file_.commit(); error != 0) {
        diagnostics.error(name_, error);
        return EXIT_TROUBLE;
    }
    return status;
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
    for (const char* const path : *this) {
        OutputFile file(path);
        const OutputKind kind = file.kind();
        if (kind == OutputKind::WRITE_PROTECTED) {
            diagnostics.error(path, WRITE_PROTECTED);
            status = EXIT_TROUBLE;
            continue;
        }
        // A stream, a FIFO or a device stays as it is.
        const int error = kind == OutputKind::FOLDER ? EISDIR : kind == OutputKind::REPLACED ? file.remove() : 0;
        if (error != 0) {
            diagnostics.error(path, error);
            status = EXIT_TROUBLE;
        }
    }
    return status;
}

bool names_the_input(const char* input, const NamedOutput& output, const MadeFiles& made, Diagnostics& diagnostics)
{
    // "-" is no file's name here: standard output, which is never replaced
    // or removed. The file behind standard input is kept too when another
    // input is read: /dev/stdin names the stream, and its file is no
    // output's to replace.
    auto is_input = [input](const OutputFile& file) { return file.is_file_of(input) || file.is_file_of("-"); };
    auto said = [input, &diagnostics](std::string_view name, const OutputFile& file) {
        diagnostics.error(name, file.is_file_of(input) ? "is the input itself, which is neither replaced nor removed"
                                                       : "is the file standard input reads, which is neither "
                                                         "replaced nor removed");
        return true;
    };
    if (is_input(output.file()))
        return said(output.name(), output.file());
    for (const char* const path : made) {
        if (const OutputFile file(path); is_input(file))
            return said(path, file);
    }
    return false;
}
