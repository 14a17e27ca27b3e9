// libFuzzer target: any bytes, split into reads of the fuzzer's choosing, are
// either a faulty listing, the same fault however they are split, or bytes
// whose text drawing bitmap2db turns into a listing that reads back as the
// same bytes. Read for a label, they are a fault or bytes, the same however
// split, and the same as the listing after the label line when that is
// all they hold. An XBM among them is read at its own size, by the same
// rules. And the bytes written as a listing, in spellings they
// choose themselves, read back as exactly those bytes, alone or after their
// label in a source, whatever a comment before it holds.

#include "drawer/draw_bitmap.h"
#include "drawer/read_listing.h"

#include "core_runs.h"
#include "fuzzed_blocks.h"
#include "scripted_streams.h"
#include "written_listing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

Blocks split(const std::string& text)
{
    return fuzzed_blocks(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).blocks;
}

void check_written(const std::uint8_t* data, std::size_t size)
{
    const WrittenListing written = written_listing({reinterpret_cast<const char*>(data), size});
    const Reading plain = read(split(written.listing));
    check(!plain.error && plain.bitmap == written.bitmap);
    const Reading labelled = read(split(written.source), written.label);
    check(!labelled.error && labelled.bitmap == written.bitmap);
    // Nothing a comment holds is read, a label least of all. Its "*/" is
    // broken, as the input would see it, with no CR or SUB.
    std::string hidden;
    for (std::size_t at = 0; at < size; ++at) {
        const auto c = static_cast<char>(data[at]);
        if (c != '\r' && c != '\x1a')
            hidden += c == '/' && !hidden.empty() && hidden.back() == '*' ? ' ' : c;
    }
    const Reading commented = read(split("/*" + hidden + "*/\n" + written.source), written.label);
    check(!commented.error && commented.bitmap == written.bitmap);
}

} // namespace

void check_same(const Reading& a, const Reading& b)
{
    check(a.error.has_value() == b.error.has_value());
    if (a.error)
        check(a.error->line == b.error->line && a.error->reason.view() == b.error->reason.view());
    else
        check(a.bytes == b.bytes && a.size == b.size && a.layout == b.layout);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check_written(data, size);
    const auto [blocks, whole] = fuzzed_blocks(data, size);
    const Reading labelled = read(blocks, "logo");
    check_same(labelled, read({whole}, "logo"));
    if (labelled.error)
        check(!labelled.error->reason.view().empty() && labelled.error->reason.view().size() < 200);
    // A listing read from its label line on takes the same bytes, if its
    // lines hold 160 and no more.
    const Reading after_label = read({"logo:\n" + whole}, "logo");
    const Reading plain = read({whole});
    if (!plain.error)
        check(!after_label.error && after_label.bytes == plain.bytes && after_label.size == plain.size);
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
    check(split.bytes == at_once.bytes && split.size == at_once.size && split.layout == at_once.layout);
    // An XBM is of its own size, which bitmap2db does not write.
    if (split.size != DEFAULT_PICTURE_SIZE)
        return 0;
    const std::string text = drawing_of(split.bitmap, Format::TEXT);
    const Reading again = read(listing_of({text}));
    check(!again.error && again.bitmap == split.bitmap);
    return 0;
}
