/*
 * Puts messages together piece by piece on the error stream and turns the outcome of an output
 * into an exit status. Every form of error line ends in say(), and print() goes through close(),
 * so a failed write of help or version is reported as any output's is.
 */
#include "companion/diagnostics.h"

#include <cstring>
#include <initializer_list>

namespace {

void say(TextOutput& errors, std::initializer_list<std::string_view> pieces)
{
    for (const std::string_view piece : pieces)
        errors.write(piece);
    errors.put('\n');
    // At once, so that it follows what standard output has already said.
    errors.flush();
}

} // namespace

void Diagnostics::error(std::string_view reason)
{
    say(errors_, {program_, ": ", reason});
}

void Diagnostics::error(std::string_view name, std::string_view reason)
{
    say(errors_, {program_, ": ", name, ": ", reason});
}

void Diagnostics::error(std::string_view name, int error_number)
{
    error(name, std::strerror(error_number));
}

int Diagnostics::usage_error(std::string_view reason)
{
    error(reason);
    say(errors_, {"Try '", program_, " --help' for more information."});
    return EXIT_TROUBLE;
}

int Diagnostics::close(TextOutput& out, std::string_view name, int status)
{
    // Closed before failed() is asked, so that an error met only in closing counts too.
    out.close();
    if (!out.failed())
        return status;
    error(name, out.error());
    return EXIT_TROUBLE;
}

int Diagnostics::print(ByteSink& standard_output, std::string_view text)
{
    TextOutput out(standard_output, PEOPLE_LINE_ENDING);
    out.write(text);
    return close(out, STANDARD_OUTPUT_NAME, EXIT_FINE);
}
