// libFuzzer target: any bytes, split into reads of the fuzzer's choosing,
// must give a well-formed listing, the same as when they arrive in one read.

#include "converter/convert_bitmap.h"

#include "core_runs.h"
#include "fuzzed_blocks.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool is_hex_value(const std::string& text)
{
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] == '0'))
        return false;
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// ".db " and five $-values from 0 to ff, comma-separated.
bool is_directive(const std::string& line)
{
    if (line.compare(0, 4, ".db ") != 0)
        return false;
    std::size_t at = 4;
    for (int value = 0; value < BYTES_PER_ROW; ++value) {
        if (at >= line.size() || line[at] != '$')
            return false;
        const std::size_t end = value < BYTES_PER_ROW - 1 ? line.find(',', at) : line.size();
        if (end == std::string::npos || !is_hex_value(line.substr(at + 1, end - at - 1)))
            return false;
        at = end + 1;
    }
    return true;
}

bool is_listing(const std::string& listing)
{
    std::size_t lines = 0;
    std::size_t at = 0;
    while (at < listing.size()) {
        const std::size_t end = listing.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        const std::string line = listing.substr(at, end - at);
        if (lines == 0 ? !line.empty() : !is_directive(line))
            return false;
        ++lines;
        at = end + 2;
    }
    return lines == ROWS + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [blocks, whole] = fuzzed_blocks(data, size);
    const std::string listing = listing_of(blocks);
    if (!is_listing(listing) || listing != listing_of({whole}))
        std::abort();
    return 0;
}
