// libFuzzer target for PBM, PGM and PPM, plain and raw: the fuzzer's second
// byte, whatever it is, names one of the six.

#include "fuzzed_image.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned char magic[] = {'P', static_cast<unsigned char>('1' + data[1] % 6)};
    fuzz_format(data, size, magic);
    return 0;
}
