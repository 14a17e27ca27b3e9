// libFuzzer target for BMP: the fuzzer's bytes as a BMP.

#include "fuzzed_image.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr unsigned char MAGIC[] = {'B', 'M'};
    fuzz_format(data, size, MAGIC);
    return 0;
}
