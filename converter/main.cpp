#include "converter/convert_bitmap.h"
#include "platform/standard_streams.h"

#include <cstdlib>

// Arguments and environment are never looked at: the picture on standard
// input is all there is to say.
int main()
{
    StandardInput standard_input;
    StandardOutput standard_output;
    TextInput in(standard_input);
    TextOutput out(standard_output);

    convert_bitmap(in, out);
    out.close();
    return in.failed() || out.failed() ? EXIT_FAILURE : EXIT_SUCCESS;
}
