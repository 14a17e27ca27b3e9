// libFuzzer target for PNG: the fuzzer's bytes after a PNG's signature, the
// checksums of each chunk and of the image data made right.

#include "fuzzed_image.h"
#include "fuzzed_png.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> png = fuzzed_png::mended(data, size);
    fuzz_image(png.data(), png.size());
    return 0;
}
