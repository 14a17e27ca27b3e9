// The inflater and the checksums against zlib, which made the streams: every
// stream zlib writes, at every level, strategy, window and flush, inflates
// to what was deflated; every stream cut short or with a bit flipped is
// taken exactly when zlib takes it, to the same bytes.
#include "checksum/checksum.h"
#include "scanner/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(generator());
    return bytes;
}

// Words of a small vocabulary, as text compresses: short matches, many literals.
Bytes text_bytes(std::size_t size)
{
    static const char* const WORDS[] = {"the ", "picture ", "of ", "forty ", "by ", "thirty-two ", "pixels\r\n", ".db "};
    std::mt19937 generator(7);
    Bytes bytes;
    while (bytes.size() < size) {
        const std::string word = WORDS[generator() % std::size(WORDS)];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(size);
    return bytes;
}

// PNG rows of a sheet: a filter byte, then frames of RGBA pixels that
// repeat across the row, rows that repeat down the sheet.
Bytes sheet_rows()
{
    const Bytes frame_row = random_bytes(std::size_t{40} * 4, 3);
    Bytes bytes;
    for (int row = 0; row < 128; ++row) {
        bytes.push_back(static_cast<unsigned char>(row % 5));
        for (int frame = 0; frame < 4; ++frame)
            bytes.insert(bytes.end(), frame_row.begin(), frame_row.end());
        if (row % 9 == 0)
            bytes[bytes.size() - 1 - static_cast<std::size_t>(row)] ^= 0x55U;
    }
    return bytes;
}

// Bytes as often as Fibonacci's numbers from 1, 2, in no order: with the
// end of the block, once, a Huffman code of them deeper than 15 bits, which
// zlib cuts down to 15, so that codes are as long as deflate lets them be.
Bytes skewed_bytes()
{
    Bytes bytes;
    unsigned count = 1;
    unsigned before = 1;
    for (unsigned char byte = 'a'; byte <= 'r'; ++byte) {
        bytes.insert(bytes.end(), count, byte);
        count += std::exchange(before, count);
    }
    std::mt19937 generator(9);
    for (std::size_t left = bytes.size(); left > 1; --left)
        std::swap(bytes[left - 1], bytes[generator() % left]);
    return bytes;
}

struct Kind {
    const char* name;
    Bytes bytes;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> KINDS = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"random, more than a stored block holds", random_bytes(70000, 1)},
        {"text", text_bytes(50000)},
        {"zeros", Bytes(70000, 0)},
        {"a sheet's rows", sheet_rows()},
        {"bytes of codes up to 15 bits long", skewed_bytes()},
    };
    return KINDS;
}

// A zlib stream of bytes, flushed in the middle when asked (which writes an
// empty stored block, and blocks that are not the last).
Bytes deflated(const Bytes& bytes, int level, int strategy, int window_bits, int flush)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
    Bytes out(deflateBound(&stream, bytes.size()) + 64);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const std::size_t half = bytes.size() / 2;
    stream.next_in = const_cast<unsigned char*>(bytes.data());
    stream.avail_in = static_cast<uInt>(half);
    EXPECT_EQ(deflate(&stream, flush), Z_OK);
    stream.avail_in = static_cast<uInt>(bytes.size() - half);
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The stream inflated from memory of exactly its size, so that a read past
// its end is a fault the sanitizers see.
Inflation inflated_into(const Bytes& stream, Bytes& out)
{
    const std::unique_ptr<unsigned char[]> exact(new unsigned char[stream.size()]);
    std::copy(stream.begin(), stream.end(), exact.get());
    return inflate_exactly(exact.get(), stream.size(), out.data(), out.size());
}

// What zlib makes of a stream into out_size bytes: whether it is whole,
// the bytes, and where its checksum starts.
struct ZlibInflation {
    bool whole = false;
    Bytes out;
    std::size_t end = 0;
};

ZlibInflation zlib_inflate(const Bytes& stream, std::size_t out_size)
{
    ZlibInflation result;
    result.out.resize(out_size + 1);
    if (stream.size() < 2 || (stream[0] << 8 | stream[1]) % 31 != 0 || (stream[0] & 15) != 8 || stream[0] >> 4 > 7 ||
        (stream[1] & 0x20) != 0)
        return result;
    // Raw deflate, for the checksum is not the inflater's to check.
    z_stream inflater{};
    EXPECT_EQ(inflateInit2(&inflater, -15), Z_OK);
    inflater.next_in = const_cast<unsigned char*>(stream.data()) + 2;
    inflater.avail_in = static_cast<uInt>(stream.size() - 2);
    inflater.next_out = result.out.data();
    inflater.avail_out = static_cast<uInt>(result.out.size());
    const int status = ::inflate(&inflater, Z_FINISH);
    result.whole = status == Z_STREAM_END && inflater.total_out == out_size;
    result.end = 2 + inflater.total_in;
    result.out.resize(out_size);
    inflateEnd(&inflater);
    return result;
}

// Whether the stream inflates whole to the original bytes, its checksum
// at end.
testing::AssertionResult inflates_to(const Bytes& stream, const Bytes& original, std::size_t end)
{
    Bytes out(original.size());
    const Inflation inflation = inflated_into(stream, out);
    if (inflation.result != Inflated::WHOLE)
        return testing::AssertionFailure() << "not whole but " << static_cast<int>(inflation.result);
    if (out != original)
        return testing::AssertionFailure() << "whole, to other bytes";
    if (inflation.end != end)
        return testing::AssertionFailure() << "its checksum at " << inflation.end << ", not " << end;
    return testing::AssertionSuccess();
}

// Whether the bytes, deflated by zlib at the level and strategy in each
// window and with each flush, inflate to themselves; the checksum is the
// stream's last 4 bytes.
testing::AssertionResult every_window_and_flush_inflates(const Bytes& bytes, int level, int strategy)
{
    for (const int window_bits : {9, 15}) {
        for (const int flush : {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH}) {
            const Bytes stream = deflated(bytes, level, strategy, window_bits, flush);
            if (testing::AssertionResult result = inflates_to(stream, bytes, stream.size() - 4); !result)
                return result << ", window " << window_bits << ", flush " << flush;
        }
    }
    return testing::AssertionSuccess();
}

TEST(Inflate, EveryStreamZlibWritesInflatesToWhatWasDeflated)
{
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const Kind& kind : kinds()) {
        for (const int level : {0, 1, 6, 9}) {
            for (const int strategy : strategies) {
                SCOPED_TRACE(testing::Message() << kind.name << ", level " << level << ", strategy " << strategy);
                ASSERT_TRUE(every_window_and_flush_inflates(kind.bytes, level, strategy));
            }
        }
    }
}

enum BlockType : unsigned { STORED, FIXED, DYNAMIC };

// Rows deflated by zlib in one stream, each into a block of the next of
// types in turn, the level or strategy changed before it, and flushed whole,
// which adds an empty stored block; the last block stored and empty.
Bytes deflated_row_by_row(const std::vector<Bytes>& rows, const std::vector<BlockType>& types)
{
    // A level and strategy for each type; zlib picks dynamic codes for rows
    // of few byte values, as theirs are shorter than the fixed.
    const std::pair<int, int> ways[] = {{0, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {6, Z_HUFFMAN_ONLY}};
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(4096 + rows.size() * 2 * rows[0].size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto [level, strategy] = ways[types[row % types.size()]];
        EXPECT_EQ(deflateParams(&stream, level, strategy), Z_OK);
        stream.next_in = const_cast<unsigned char*>(rows[row].data());
        stream.avail_in = static_cast<uInt>(rows[row].size());
        EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
    }
    EXPECT_EQ(deflateParams(&stream, 0, Z_DEFAULT_STRATEGY), Z_OK);
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The types of a stream's blocks, in order. zlib's inflater stops at each
// block's end, where the next block's header starts in the bits it has not
// used, and says whether the block was the last.
std::vector<unsigned> block_types(const Bytes& stream)
{
    z_stream inflater{};
    EXPECT_EQ(inflateInit2(&inflater, -15), Z_OK);
    const unsigned char* const blocks = stream.data() + 2;
    inflater.next_in = const_cast<unsigned char*>(blocks);
    inflater.avail_in = static_cast<uInt>(stream.size() - 2);
    Bytes out(1U << 16);
    std::vector<unsigned> types;
    int status = Z_OK;
    for (std::size_t at = 0; status == Z_OK && (inflater.data_type & 64) == 0;
         at = inflater.total_in * 8 - static_cast<unsigned>(inflater.data_type & 63)) {
        const unsigned header = (blocks[at / 8] | unsigned{blocks[at / 8 + 1]} << 8) >> at % 8;
        types.push_back(header >> 1 & 3U);
        do {
            inflater.next_out = out.data();
            inflater.avail_out = static_cast<uInt>(out.size());
            status = ::inflate(&inflater, Z_BLOCK);
        } while (status == Z_OK && (inflater.data_type & 128) == 0);
    }
    EXPECT_EQ(status, Z_OK) << "zlib does not inflate block " << types.size();
    inflateEnd(&inflater);
    return types;
}

TEST(Inflate, EachBlockIsReadWithItsOwnCodes)
{
    // A block of fixed codes after one of dynamic codes, and after stored
    // ones, each of its own codes, not those of a block before it.
    std::mt19937 generator(11);
    std::vector<Bytes> rows(32);
    for (Bytes& row : rows) {
        row.push_back(0);
        for (int pixel = 0; pixel < 40; ++pixel)
            row.push_back(generator() % 3 == 0 ? 0x00 : 0xFF);
    }
    Bytes original;
    for (const Bytes& row : rows)
        original.insert(original.end(), row.begin(), row.end());
    const std::vector<BlockType> turns[] = {{FIXED, DYNAMIC}, {FIXED, STORED, DYNAMIC}};
    for (const std::vector<BlockType>& types : turns) {
        SCOPED_TRACE(testing::Message() << types.size() << " types in turn");
        const Bytes stream = deflated_row_by_row(rows, types);
        std::vector<unsigned> expected;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            expected.push_back(types[row % types.size()]);
            expected.push_back(STORED);
        }
        expected.push_back(STORED);
        ASSERT_EQ(block_types(stream), expected);
        EXPECT_TRUE(inflates_to(stream, original, stream.size() - 4));
    }
}

TEST(Inflate, TheStreamEndsWhereItsLastBlockDoesWhateverFollows)
{
    const Bytes& rows = kinds()[5].bytes;
    struct Stream {
        const char* name;
        Bytes deflated;
        Bytes original;
    };
    const Stream streams[] = {
        {"a last block of codes of its own", deflated(rows, 9, Z_DEFAULT_STRATEGY, 15, Z_NO_FLUSH), rows},
        {"a last block stored", deflated(rows, 0, Z_DEFAULT_STRATEGY, 15, Z_NO_FLUSH), rows},
        // Fixed codes: 0xFF twice, a match of 3 at distance 1, the end, the
        // last bit the last of its byte.
        {"a last block ending on a byte", {0x78, 0x9C, 0xFB, 0xFF, 0x1F, 0x08, 0x00, 0, 0, 0, 0}, Bytes(5, 0xFF)},
    };
    // Bytes in place of the checksum, which is not the inflater's.
    const Bytes afters[] = {{}, {0, 0, 0, 0}, {0xFF, 0xFF, 0x00, 0x12, 0x78, 0x9C, 0x03, 0x00}};
    for (const Stream& stream : streams) {
        const std::size_t end = stream.deflated.size() - 4;
        for (const Bytes& after : afters) {
            SCOPED_TRACE(testing::Message() << stream.name << ", " << after.size() << " bytes after it");
            Bytes given(stream.deflated.begin(), stream.deflated.begin() + static_cast<std::ptrdiff_t>(end));
            given.insert(given.end(), after.begin(), after.end());
            EXPECT_TRUE(inflates_to(given, stream.original, end));
        }
    }
}

TEST(Inflate, AStreamOfOtherThanTheSizeAskedIsShortOrLong)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        for (const int level : {0, 9}) {
            const Bytes stream = deflated(kind.bytes, level, Z_DEFAULT_STRATEGY, 15, Z_NO_FLUSH);
            Bytes more(kind.bytes.size() + 1);
            EXPECT_EQ(inflated_into(stream, more).result, Inflated::SHORT);
            if (kind.bytes.empty())
                continue;
            Bytes fewer(kind.bytes.size() - 1);
            EXPECT_EQ(inflated_into(stream, fewer).result, Inflated::LONG);
        }
    }
}

TEST(Inflate, AStreamCutShortAnywhereIsNeverWhole)
{
    for (const Kind& kind : kinds()) {
        for (const int level : {0, 1, 9}) {
            const Bytes stream = deflated(kind.bytes, level, Z_DEFAULT_STRATEGY, 15, Z_SYNC_FLUSH);
            // Every cut in a short stream, a few hundred in a long one;
            // the checksum's bytes are the caller's to miss.
            const std::size_t step = stream.size() / 300 + 1;
            for (std::size_t size = 0; size < stream.size() - 4; size += step) {
                SCOPED_TRACE(testing::Message() << kind.name << ", level " << level << ", cut to " << size);
                const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
                Bytes out(kind.bytes.size());
                const Inflation inflation = inflated_into(cut, out);
                ASSERT_NE(inflation.result, Inflated::WHOLE);
            }
        }
    }
}

// Whether the inflater takes the stream exactly when zlib does, to the
// same bytes and end; whole, when both take it.
testing::AssertionResult taken_as_zlib_takes(const Bytes& stream, std::size_t out_size, bool& whole)
{
    const ZlibInflation expected = zlib_inflate(stream, out_size);
    Bytes out(out_size);
    const Inflation inflation = inflated_into(stream, out);
    whole = expected.whole;
    if ((inflation.result == Inflated::WHOLE) != expected.whole)
        return testing::AssertionFailure() << (expected.whole ? "refused, zlib takes it" : "taken, zlib refuses it");
    if (expected.whole && out != expected.out)
        return testing::AssertionFailure() << "bytes other than zlib's";
    if (expected.whole && inflation.end != expected.end)
        return testing::AssertionFailure() << "its checksum at " << inflation.end << ", zlib's at " << expected.end;
    return testing::AssertionSuccess();
}

TEST(Inflate, AStreamWithABitFlippedIsTakenExactlyWhenZlibTakesIt)
{
    const Bytes text = text_bytes(3000);
    const Bytes short_text(text.begin(), text.begin() + 300);
    const Bytes rows = sheet_rows();
    struct Deflated {
        const Bytes& original;
        Bytes stream;
    };
    const Deflated streams[] = {{text, deflated(text, 9, Z_DEFAULT_STRATEGY, 15, Z_NO_FLUSH)},
                                {text, deflated(text, 6, Z_FIXED, 15, Z_NO_FLUSH)},
                                {rows, deflated(rows, 9, Z_DEFAULT_STRATEGY, 15, Z_NO_FLUSH)},
                                {short_text, deflated(short_text, 0, Z_DEFAULT_STRATEGY, 15, Z_SYNC_FLUSH)}};
    std::size_t taken = 0;
    for (const Deflated& deflation : streams) {
        const Bytes& original = deflation.original;
        for (std::size_t bit = 0; bit < (deflation.stream.size() - 4) * 8; ++bit) {
            SCOPED_TRACE(testing::Message() << original.size() << " bytes deflated to " << deflation.stream.size()
                                            << ", bit " << bit << " flipped");
            Bytes flipped = deflation.stream;
            flipped[bit / 8] ^= static_cast<unsigned char>(1U << bit % 8);
            bool whole = false;
            ASSERT_TRUE(taken_as_zlib_takes(flipped, original.size(), whole));
            taken += whole ? 1 : 0;
        }
    }
    // Some flips still inflate (a literal changed): the two agree on those too.
    EXPECT_GT(taken, 0U);
}

// Streams of a few bits, each breaking one rule of the format.
Bytes with_header(std::initializer_list<unsigned char> body)
{
    Bytes stream = {0x78, 0x9C};
    std::copy(body.begin(), body.end(), std::back_inserter(stream));
    // Room for a checksum, which is not the inflater's.
    stream.resize(stream.size() + 4);
    return stream;
}

TEST(Inflate, RulesOfTheFormat)
{
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t out_size;
        Inflated result;
    };
    const Case cases[] = {
        {"a stored block of two bytes", with_header({0x01, 0x02, 0x00, 0xFD, 0xFF, 'o', '.'}), 2, Inflated::WHOLE},
        {"a stored block whose length's complement is wrong", with_header({0x01, 0x02, 0x00, 0xFD, 0xFE, 'o', '.'}), 2,
         Inflated::DAMAGED},
        {"a block of the fourth type", with_header({0x07, 0x00}), 2, Inflated::DAMAGED},
        {"a header checked by 31 that fails", {0x78, 0x9D, 0x03, 0x00, 0, 0, 0, 1}, 0, Inflated::DAMAGED},
        {"a compression other than deflate", {0x79, 0x18, 0x03, 0x00, 0, 0, 0, 1}, 0, Inflated::DAMAGED},
        {"a window larger than 32 KiB", {0x88, 0x98, 0x03, 0x00, 0, 0, 0, 1}, 0, Inflated::DAMAGED},
        {"a preset dictionary", {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00, 0, 0, 0, 1}, 0, Inflated::DAMAGED},
        {"the empty fixed block", with_header({0x03, 0x00}), 0, Inflated::WHOLE},
        // Fixed codes: the first symbol a match of 3 at distance 1, before
        // any byte was made.
        {"a match before the first byte", with_header({0x03, 0x02, 0x00, 0x00}), 3, Inflated::DAMAGED},
        // Fixed codes: literal 'a' (0x91 sent from its top bit), then length
        // code 286, which no length has.
        {"a length code past the last", with_header({0x4B, 0x1C, 0x03, 0x00}), 4, Inflated::DAMAGED},
        // A dynamic block whose code lengths are sent in a code of one
        // code, for 18, one bit long: a code zlib lets be for distances, not
        // for the code lengths, and none follow that could make it whole.
        {"a code lengths' code of one code, one bit long", with_header({0x05, 0x00, 0x80, 0x00}), 0,
         Inflated::DAMAGED},
        {"nothing at all", {}, 0, Inflated::SHORT},
    };
    for (const Case& rule : cases) {
        SCOPED_TRACE(rule.name);
        Bytes out(rule.out_size);
        EXPECT_EQ(inflated_into(rule.stream, out).result, rule.result);
        EXPECT_EQ(zlib_inflate(rule.stream, rule.out_size).whole, rule.result == Inflated::WHOLE);
    }
}

void expect_checksums_as_zlibs(const unsigned char* data, std::size_t size)
{
    constexpr std::uint32_t LARGEST_ADLER32 = 65520U << 16 | 65520U;
    const auto zlib_size = static_cast<uInt>(size);
    EXPECT_EQ(adler32(data, size), ::adler32(1, data, zlib_size));
    EXPECT_EQ(crc32(data, size), ::crc32(0, data, zlib_size));
    // Going on from a value: in two pieces, as a stream comes.
    const std::size_t first = size / 3;
    EXPECT_EQ(adler32(data + first, size - first, adler32(data, first)), ::adler32(1, data, zlib_size));
    EXPECT_EQ(crc32(data + first, size - first, crc32(data, first)), ::crc32(0, data, zlib_size));
    // Going on from the largest sums there are, which a run of bytes too
    // long for them would overflow.
    EXPECT_EQ(adler32(data, size, LARGEST_ADLER32), ::adler32(LARGEST_ADLER32, data, zlib_size));
}

TEST(Checksums, AreZlibsForAnySizeStartAndAlignment)
{
    const Bytes random = random_bytes(40000, 5);
    // All bits set: the sums' largest, where an overflow would show.
    const Bytes set(40000, 0xFF);
    // About a run of 5552 bytes, which the sums take before they are reduced.
    constexpr std::size_t SIZES[] = {0, 1, 15, 16, 17, 31, 5551, 5552, 5553, 11104, 11121, 39990};
    constexpr std::size_t OFFSETS[] = {0, 1, 7};
    for (const Bytes* bytes : {&random, &set}) {
        for (const std::size_t size : SIZES) {
            for (const std::size_t offset : OFFSETS) {
                SCOPED_TRACE(testing::Message() << size << " bytes from " << offset);
                expect_checksums_as_zlibs(bytes->data() + offset, size);
            }
        }
    }
}

// Bits as deflate packs them: fields from their lowest bit, Huffman codes
// from their highest.
class BitWriter {
public:
    void field(std::size_t value, unsigned count)
    {
        for (unsigned bit = 0; bit < count; ++bit)
            put((value >> bit & 1U) != 0);
    }
    void code(unsigned value, unsigned length)
    {
        for (unsigned bit = length; bit-- > 0;)
            put((value >> bit & 1U) != 0);
    }
    // In a zlib stream, before room for its checksum.
    [[nodiscard]] Bytes stream() const
    {
        Bytes stream = {0x78, 0x9C};
        stream.insert(stream.end(), bytes_.begin(), bytes_.end());
        stream.resize(stream.size() + 4);
        return stream;
    }

private:
    void put(bool bit)
    {
        if (count_ % 8 == 0)
            bytes_.push_back(0);
        bytes_.back() = static_cast<unsigned char>(bytes_.back() | (bit ? 1U : 0U) << count_ % 8);
        ++count_;
    }
    Bytes bytes_;
    std::size_t count_ = 0;
};

using Lengths = std::vector<unsigned>;

// Code lengths: each symbol's, the rest none.
Lengths lengths_of(std::size_t count, std::initializer_list<std::pair<unsigned, unsigned>> lengths)
{
    Lengths all(count);
    for (const auto& [symbol, length] : lengths)
        all[symbol] = length;
    return all;
}

struct Header {
    Lengths literals;
    Lengths distances;
    // The code lengths' code without a code for 18, which leaves one unused.
    bool incomplete_code_lengths = false;
    // A run of the length before (16), sent in place of the first three.
    bool repeat_first = false;
    // The distances' lengths, all none, sent as a run of three zeros (17).
    bool distances_as_a_run = false;
};

// A last dynamic block up to its first symbol. The code lengths are sent in
// a code of their own: 16 as 00, 17 and 18 as 010 and 011, a length L as
// 10000 + L.
void write_header(BitWriter& out, const Header& header)
{
    constexpr unsigned ORDER[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    out.field(1, 1);
    out.field(2, 2);
    out.field(header.literals.size() - 257, 5);
    out.field(header.distances.size() - 1, 5);
    out.field(std::size(ORDER) - 4, 4);
    for (const unsigned symbol : ORDER)
        out.field(symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? (header.incomplete_code_lengths ? 0 : 3) : 5, 3);
    // Three lengths, taken for a run of the three first ones when the run is
    // let be.
    if (header.repeat_first) {
        out.code(0, 2);
        out.field(0, 2);
    }
    for (std::size_t symbol = header.repeat_first ? 3 : 0; symbol < header.literals.size(); ++symbol)
        out.code(16 + header.literals[symbol], 5);
    if (header.distances_as_a_run) {
        out.code(2, 3);
        out.field(0, 3);
        return;
    }
    for (const unsigned length : header.distances)
        out.code(16 + length, 5);
}

// The block: with a length code, 'a', length 3 at distance 1, the end;
// else 'a' and the end.
Bytes block_of(const Header& header)
{
    BitWriter writer;
    write_header(writer, header);
    if (header.literals.size() == 258) {
        writer.code(0, 1);
        writer.code(3, 2);
        writer.code(0, 1);
        writer.code(2, 2);
    } else {
        writer.code(0, 1);
        writer.code(1, 1);
    }
    return writer.stream();
}

TEST(Inflate, RulesOfTheCodesOfADynamicBlock)
{
    // Literals 'a' as 0 and the end as 1; no distances.
    const Header literals_only{lengths_of(257, {{'a', 1}, {256, 1}}), {0}};
    // 'a' as 0, the end as 10, length 3 as 11; one distance, 1, as 0: a
    // code of one code, one bit long, as zlib takes.
    const Header one_distance{lengths_of(258, {{'a', 1}, {256, 2}, {257, 2}}), {1}};
    struct Case {
        const char* name;
        Header header;
        Bytes out;
        Inflated result;
    };
    const Case cases[] = {
        {"literals and no distance code", literals_only, {'a'}, Inflated::WHOLE},
        {"a distance code of one code, one bit long", one_distance, {'a', 'a', 'a', 'a'}, Inflated::WHOLE},
        {"a distance code that leaves codes unused", {one_distance.literals, {1, 2}}, Bytes(4), Inflated::DAMAGED},
        {"a literal code that leaves codes unused", {lengths_of(257, {{'a', 1}, {256, 2}}), {0}}, Bytes(1),
         Inflated::DAMAGED},
        {"a literal code of more codes than there are", {lengths_of(257, {{'a', 1}, {'b', 1}, {256, 1}}), {0}},
         Bytes(1), Inflated::DAMAGED},
        {"no code for the end of the block", {lengths_of(257, {{'a', 1}, {'b', 1}}), {0}}, Bytes(1),
         Inflated::DAMAGED},
        {"a code lengths' code that leaves codes unused", {literals_only.literals, {0}, true}, Bytes(1),
         Inflated::DAMAGED},
        {"a repeat of the length before the first", {literals_only.literals, {0}, false, true}, Bytes(1),
         Inflated::DAMAGED},
        {"a run of zeros past the last length", {literals_only.literals, {0, 0}, false, false, true}, Bytes(1),
         Inflated::DAMAGED},
        {"287 literal and length codes", {lengths_of(287, {{'a', 1}, {256, 1}}), {0}}, Bytes(1), Inflated::DAMAGED},
        {"31 distance codes", {literals_only.literals, Lengths(31)}, Bytes(1), Inflated::DAMAGED},
    };
    for (const Case& rule : cases) {
        SCOPED_TRACE(rule.name);
        const Bytes stream = block_of(rule.header);
        Bytes out(rule.out.size());
        EXPECT_EQ(inflated_into(stream, out).result, rule.result);
        if (rule.result == Inflated::WHOLE) {
            EXPECT_EQ(out, rule.out);
        }
        EXPECT_EQ(zlib_inflate(stream, rule.out.size()).whole, rule.result == Inflated::WHOLE);
    }
}

} // namespace
