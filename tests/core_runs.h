#ifndef BITMAP2DB_TESTS_CORE_RUNS_H
#define BITMAP2DB_TESTS_CORE_RUNS_H

// What the tests and the fuzz targets do with each core over scripted
// streams, written once: convert a picture, check one, check one and convert
// what the check read, mend one, read a listing, draw a bitmap; and the
// random numbers that generated cases are made from.

#include "checker/check_picture.h"
#include "checker/fix_picture.h"
#include "checker/listing_format.h"
#include "converter/convert_bitmap.h"
#include "drawer/draw_bitmap.h"
#include "drawer/read_listing.h"

#include "scripted_streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Blocks = std::vector<ScriptedSource::Block>;

struct Conversion {
    std::string listing;
    int reads;
};

// The streams live on the heap, so that AddressSanitizer sees a read past
// their buffers.
inline Conversion convert(Blocks blocks)
{
    ScriptedSource source(std::move(blocks));
    RecordingSink sink;
    auto in = std::make_unique<TextInput>(source);
    auto out = std::make_unique<TextOutput>(sink);
    convert_bitmap(*in, *out);
    out->flush();
    return {sink.written, source.reads};
}

inline std::string listing_of(Blocks blocks)
{
    return convert(std::move(blocks)).listing;
}

// The lines of text, each without its LF; a last line without one is kept.
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// What the checker tells the mending of text.
inline Drawing drawing_of(const std::string& text, PictureSize size = DEFAULT_PICTURE_SIZE)
{
    ScriptedSource source({text});
    auto in = std::make_unique<TextInput>(source);
    return read_drawing(*in, size);
}

struct Checked {
    std::string text;                  // every message, as written
    std::vector<std::string> messages; // the same, a line each
    CheckResult result;
};

inline Checked check(Blocks blocks, std::string_view name, bool quiet = false, PictureSize size = DEFAULT_PICTURE_SIZE)
{
    ScriptedSource source(std::move(blocks));
    RecordingSink sink;
    auto in = std::make_unique<TextInput>(source);
    auto out = std::make_unique<TextOutput>(sink, LineEnding::LF);
    const CheckResult result = check_picture(*in, name, quiet ? nullptr : out.get(), size);
    out->flush();
    return {sink.written, lines_of(sink.written), result};
}

// The picture as --fix mends it.
inline std::string fixed(const std::string& text, std::size_t tab_size = DEFAULT_TAB_SIZE,
                         PictureSize size = DEFAULT_PICTURE_SIZE)
{
    ByteBuffer mended;
    const bool whole = fix_picture(text, size, tab_size, mended);
    return whole ? std::string(mended.view()) : "(out of memory)";
}

inline std::string diff_of(std::string_view name, const std::string& before, const std::string& after)
{
    RecordingSink sink;
    TextOutput out(sink, LineEnding::LF);
    write_diff(name, before, after, out);
    out.flush();
    return sink.written;
}

// What bitmap2db-check -o does: the check keeps the cells it reads, whose
// listing is then written, in bitmap2db's format unless told otherwise.
struct CheckedAndConverted {
    CheckResult result;
    std::string messages;
    std::string listing;
};

inline CheckedAndConverted check_and_convert(Blocks blocks, std::string_view name, PictureSize size = DEFAULT_PICTURE_SIZE,
                                             Layout layout = Layout::ROWS, const ListingFormat& format = LISTING_FORMATS[0],
                                             std::string_view label = {})
{
    ScriptedSource source(std::move(blocks));
    auto cells = std::make_unique<Cells>();
    if (!cells->allocate(size))
        return {CheckResult::OUT_OF_MEMORY, {}, {}};
    auto in = std::make_unique<TextInput>(source);
    RecordingSink messages;
    auto out = std::make_unique<TextOutput>(messages, LineEnding::LF);
    const CheckResult result = check_picture(*in, name, out.get(), size, cells.get());
    out->flush();
    RecordingSink listing;
    auto listing_out = std::make_unique<TextOutput>(listing, format.raw ? LineEnding::LF : LineEnding::CR_LF);
    if (!write_listing(format, label, *cells, layout, *listing_out))
        return {CheckResult::OUT_OF_MEMORY, {}, {}};
    listing_out->flush();
    return {result, messages.written, listing.written};
}

struct Reading {
    std::optional<ListingError> error;
    // What was read, when it was whole: its bytes, packed in the layout of
    // a picture of that size, and the same bytes as a Bitmap when they are
    // of the default picture.
    std::string bytes;
    PictureSize size;
    Layout layout = Layout::ROWS;
    Bitmap bitmap{};
};

inline Reading read(Blocks blocks, std::optional<std::string_view> label = std::nullopt,
                    const PictureShape& shape = {})
{
    ScriptedSource source(std::move(blocks));
    auto in = std::make_unique<TextInput>(source);
    Reading reading;
    PictureBytes read;
    reading.error = read_listing(*in, shape, read, label);
    reading.size = read.size;
    reading.layout = read.layout;
    if (!reading.error) {
        reading.bytes.assign(reinterpret_cast<const char*>(read.bytes.get()), layout_bytes(read.size, read.layout));
        if (reading.bytes.size() == BITMAP_BYTES)
            std::copy_n(read.bytes.get(), BITMAP_BYTES, reading.bitmap.begin());
    }
    return reading;
}

inline Reading read(const std::string& text, std::optional<std::string_view> label = std::nullopt,
                    const PictureShape& shape = {})
{
    return read(Blocks{text}, label, shape);
}

// The picture that bytes hold, packed in the layout.
inline Cells cells_of(PictureSize size, Layout layout, const std::string& bytes)
{
    Cells cells;
    if (!cells.allocate(size) || bytes.size() != layout_bytes(size, layout))
        std::abort();
    cells.unpack(layout, reinterpret_cast<const unsigned char*>(bytes.data()));
    return cells;
}

inline std::string drawing_of(const Cells& cells, Format format)
{
    RecordingSink sink;
    TextOutput out(sink, LineEnding::LF);
    draw_bitmap(cells, format, out);
    out.flush();
    return sink.written;
}

inline std::string drawing_of(const Bitmap& bitmap, Format format)
{
    return drawing_of(cells_of(DEFAULT_PICTURE_SIZE, Layout::ROWS, {bitmap.begin(), bitmap.end()}), format);
}

// Numbers for generated cases, the same for the same seed on every system.
class Random {
public:
    explicit Random(unsigned seed) : random_(seed) {}

    // A number from 0 to below - 1.
    std::size_t number(std::size_t below)
    {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_);
    }

    // text as reads of 1 to 3 bytes or, as often, of up to 200.
    Blocks split(const std::string& text)
    {
        Blocks blocks;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t size = 1 + number(number(2) == 0 ? 3 : 200);
            blocks.emplace_back(text.substr(at, size));
            at += size;
        }
        return blocks;
    }

private:
    std::mt19937 random_;
};

#endif
