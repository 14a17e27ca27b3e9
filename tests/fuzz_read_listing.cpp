// libFuzzer target: any bytes, split into reads of the fuzzer's choosing, are
// either a faulty listing, the same fault however they are split, or bytes
// whose text drawing bitmap2db turns into a listing that reads back as the
// same bytes.

#include "converter/convert_bitmap.h"
#include "drawer/draw_bitmap.h"
#include "drawer/read_listing.h"

#include "scripted_streams.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Reading {
    std::optional<ListingError> error;
    Bitmap bitmap{};
};

Reading read(std::vector<ScriptedSource::Block> blocks)
{
    ScriptedSource source(std::move(blocks));
    auto in = std::make_unique<TextInput>(source);
    Reading reading;
    reading.error = read_listing(*in, reading.bitmap);
    return reading;
}

std::string drawn(const Bitmap& bitmap)
{
    RecordingSink sink;
    TextOutput out(sink, LineEnding::LF);
    draw_bitmap(bitmap, Format::TEXT, out);
    out.flush();
    return sink.written;
}

std::string listing_of(const std::string& picture)
{
    ScriptedSource source({picture});
    RecordingSink sink;
    auto in = std::make_unique<TextInput>(source);
    auto out = std::make_unique<TextOutput>(sink);
    convert_bitmap(*in, *out);
    out->flush();
    return sink.written;
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    std::vector<ScriptedSource::Block> blocks;
    std::string whole;
    while (provider.remaining_bytes() > 0) {
        const auto block_size = provider.ConsumeIntegralInRange<std::size_t>(1, 64);
        blocks.emplace_back(provider.ConsumeBytesAsString(block_size));
        whole += *blocks.back();
    }
    const Reading split = read(blocks);
    const Reading at_once = read({whole});
    check(split.error.has_value() == at_once.error.has_value());
    if (split.error) {
        check(split.error->line == at_once.error->line && split.error->reason.view() == at_once.error->reason.view());
        // A line that exists, and a message that stays short.
        const auto lines = static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n'));
        check(split.error->line >= 1 && split.error->line <= lines + 1);
        check(!split.error->reason.view().empty() && split.error->reason.view().size() < 200);
        return 0;
    }
    check(split.bitmap == at_once.bitmap);
    const std::string text = drawn(split.bitmap);
    const Reading again = read({listing_of(text)});
    check(!again.error && again.bitmap == split.bitmap);
    return 0;
}
