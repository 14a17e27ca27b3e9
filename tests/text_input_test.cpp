/*
 * Feeds TextInput from a ScriptedSource and checks the codes get returns, the reason kept after a
 * failed read, and how often the source was asked. The expected stream is the source's bytes with
 * CRs dropped, ended by END_OF_INPUT at a SUB, an empty read or a failed read. A SUB or a failure
 * is final and stops further reads, while after an empty read the next get asks the source again.
 * Two suites run tables of scripted blocks; the later tests build long CR runs and compare with
 * the expected text or the simple model in byte_by_byte.
 */
#include "textio/text_input.h"

#include "scripted_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int E = END_OF_INPUT;

// The length of codes sets how often get is called, so extra E entries probe what happens after
// the end: SubFirst asks three times yet allows one read, while EndOfFileReadAgainEachTime asks
// three times and needs three.
struct InputCase {
    const char* name;
    std::vector<ScriptedSource::Block> blocks;
    std::vector<int> codes; // what successive calls of get return
    int reads;              // reads of the source after those calls

    friend std::ostream& operator<<(std::ostream& stream, const InputCase& c) { return stream << c.name; }
};

// Built from numbers because the string may hold 0x00, at which one made from a plain literal
// would end.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (const int value : values)
        text += static_cast<char>(value);
    return text;
}

class TextInputTest : public testing::TestWithParam<InputCase> {};

TEST_P(TextInputTest, DeliversTheScriptedCodes)
{
    const InputCase& c = GetParam();
    // Both passes must give the same codes and the same read count, since what lies behind a
    // read's end is no part of the input.
    for (const std::string& stale : {ScriptedSource::STALE_CRS, ScriptedSource::STALE_CELL}) {
        SCOPED_TRACE(testing::Message() << "stale bytes " << testing::PrintToString(stale));
        ScriptedSource source(c.blocks, stale);
        auto in = std::make_unique<TextInput>(source);
        std::vector<int> codes;
        for (std::size_t i = 0; i < c.codes.size(); ++i)
            codes.push_back(in->get());
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(source.reads, c.reads);
    }
}

// An empty optional makes read_block return -1, whereas an empty string makes it return 0, an end
// of file. googletest's FAIL() macro needs parentheses, so it leaves this bare name alone.
const ScriptedSource::Block FAIL = ScriptedSource::FAILURE;

// In OnlyCrs the first get passes over both blocks and stops at the end of file, which is three
// reads, and the second get makes the fourth. EveryOtherByteUnchanged wants 0xff back as 255, not
// as a negative char.
INSTANTIATE_TEST_SUITE_P(
    Blocks, TextInputTest,
    testing::Values(
        InputCase{"CrLfLine", {"o.\r\n"}, {'o', '.', '\n', E}, 2},
        InputCase{"CrInsideLine", {"o\ro"}, {'o', 'o', E}, 2},
        InputCase{"CrEndsBlock", {"ab\r", "\ncd"}, {'a', 'b', '\n', 'c', 'd', E}, 3},
        InputCase{"CrStartsBlock", {"ab", "\r\r", "\rc"}, {'a', 'b', 'c', E}, 4},
        InputCase{"OnlyCrs", {"\r\r\r", "\r"}, {E, E}, 4},
        InputCase{"CrLastByte", {"a\r"}, {'a', E}, 2},
        InputCase{"ShortReadAfterALongOne", {std::string(40, '\r') + "o", "\r\r\r", "a"}, {'o', 'a', E}, 4},
        InputCase{"CrRunsOfEveryLength",
                  {"a\rb" + std::string(7, '\r') + "c" + std::string(8, '\r') + "d" + std::string(9, '\r') + "e" +
                   std::string(16, '\r') + "f" + std::string(17, '\r'),
                   std::string(23, '\r') + "g"},
                  {'a', 'b', 'c', 'd', 'e', 'f', 'g', E},
                  3},
        InputCase{"CrRunThenSub", {std::string(9, '\r') + "\x1a" "o"}, {E, E}, 1},
        InputCase{"CrThenSubAcrossBlocks", {"ab\r", "\x1a" "cd", "ef"}, {'a', 'b', E, E, E}, 2},
        InputCase{"CrSubInOneBlock", {"a\r\x1a" "b"}, {'a', E, E}, 1},
        InputCase{"SubFirst", {"\x1a" "oo", "oo"}, {E, E, E}, 1},
        InputCase{"SubInTheMiddle", {"ab\x1a" "cd", "ef"}, {'a', 'b', E, E, E}, 1},
        InputCase{"SubLastInBlock", {"ab\x1a", "cd"}, {'a', 'b', E, E, E}, 1},
        InputCase{"SubAfterEndOfFile", {"a", "", "\x1a" "b"}, {'a', E, E, E}, 3},
        InputCase{"FailureIsRemembered", {"ab", FAIL, "cd"}, {'a', 'b', E, E, E}, 2},
        InputCase{"FailureFirst", {FAIL, "cd"}, {E, E}, 1},
        InputCase{"EndOfFileThenMoreData", {"ab", "", "cd"}, {'a', 'b', E, 'c', 'd', E, E}, 5},
        InputCase{"EndOfFileReadAgainEachTime", {}, {E, E, E}, 3},
        InputCase{"EveryOtherByteUnchanged",
                  {bytes({0x00, 0x7f, 0x80, 0xfe, 0xff, 0x1b, 0x0c, 0x0a})},
                  {0x00, 0x7f, 0x80, 0xfe, 0xff, 0x1b, 0x0c, 0x0a, E},
                  2}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// Pairing each code with error() shows that the reason is 0 before the failure, an end of file
// included, and stays the same in the calls after it.
struct FailureCase {
    const char* name;
    std::vector<ScriptedSource::Block> blocks;
    int error_number;                     // what the failed read leaves in errno
    std::vector<std::pair<int, int>> gets; // each call's code, and error() after it

    friend std::ostream& operator<<(std::ostream& stream, const FailureCase& c) { return stream << c.name; }
};

class TextInputFailure : public testing::TestWithParam<FailureCase> {};

// Whatever errno holds when a read is asked for, or is set to after it
// failed, is no reason of that read's.
TEST_P(TextInputFailure, DeliversWhatCameAndKeepsTheReason)
{
    const FailureCase& c = GetParam();
    ScriptedSource source(c.blocks);
    source.error_number = c.error_number;
    auto in = std::make_unique<TextInput>(source);
    std::vector<std::pair<int, int>> gets;
    for (std::size_t i = 0; i < c.gets.size(); ++i) {
        // EACCES is planted before each call and stands in no expected pair. In WithErrnoLeftAlone
        // the failed read sets nothing, so the answer must be EIO and not the planted value.
        errno = EACCES;
        const int code = in->get();
        gets.emplace_back(code, in->error());
        EXPECT_EQ(in->failed(), in->error() != 0);
    }
    EXPECT_EQ(gets, c.gets);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, TextInputFailure,
    testing::Values(FailureCase{"AfterALine", {"o\n", FAIL}, EISDIR, {{'o', 0}, {'\n', 0}, {E, EISDIR}, {E, EISDIR}}},
                    FailureCase{"First", {FAIL, "o"}, EBADF, {{E, EBADF}, {E, EBADF}}},
                    FailureCase{"AfterAnEndOfFile", {"a", "", "b", FAIL}, EIO, {{'a', 0}, {E, 0}, {'b', 0}, {E, EIO}}},
                    FailureCase{"WithErrnoLeftAlone", {"a", FAIL}, 0, {{'a', 0}, {E, EIO}, {E, EIO}}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A run of CRs that ends the buffer must not be followed past it.
TEST(TextInputBlocks, ABlockLargerThanTheBufferArrivesWhole)
{
    for (const std::size_t run : std::initializer_list<std::size_t>{1, 7, 8, 9, 17}) {
        SCOPED_TRACE(testing::Message() << run << " CRs");
        std::string text(TextInput::BLOCK_SIZE + 3, 'o');
        text.replace(TextInput::BLOCK_SIZE - run, run, run, '\r');
        text[TextInput::BLOCK_SIZE] = '.';
        ScriptedSource source({text});
        auto in = std::make_unique<TextInput>(source);
        std::string delivered;
        for (int code = in->get(); code != E; code = in->get())
            delivered += static_cast<char>(code);
        text.erase(TextInput::BLOCK_SIZE - run, run);
        EXPECT_EQ(delivered, text);
        // One read for the full block, one for the three bytes the source kept back, and one for
        // the end of file.
        EXPECT_EQ(source.reads, 3);
    }
}

// What TextInput must deliver of bytes that arrive in one read.
std::vector<int> byte_by_byte(const std::string& text)
{
    std::vector<int> codes;
    for (const char c : text) {
        if (c == '\x1a')
            break;
        if (c != '\r')
            codes.push_back(static_cast<unsigned char>(c));
    }
    codes.push_back(E);
    return codes;
}

// The codes TextInput delivers up to the first END_OF_INPUT, or at most as
// many as the bytes it is given.
std::vector<int> codes_of(const std::vector<ScriptedSource::Block>& blocks, std::size_t bytes)
{
    ScriptedSource source(blocks);
    auto in = std::make_unique<TextInput>(source);
    std::vector<int> codes;
    // Stops after bytes + 1 codes at the latest, one for each byte and one for END_OF_INPUT, so a
    // reader that never ends fails the comparison instead of hanging the test.
    for (int code = 0; code != E && codes.size() <= bytes;)
        codes.push_back(code = in->get());
    return codes;
}

// CRs are skipped a word at a time: every length of run, at every offset in
// a word, followed by a byte or a whole word of it or ending the read.
std::vector<std::vector<ScriptedSource::Block>> cr_runs()
{
    // CR's neighbours in value and in bits, and the bytes that mean something.
    const std::string followers("\x00\x01\x0a\x0c\x0e\x0f\x1a\x1d\x8d\xfe\xff" "o", 12);
    std::vector<std::vector<ScriptedSource::Block>> inputs;
    for (std::size_t offset = 0; offset < 8; ++offset) {
        // Runs of up to 33 cover four 8-byte words and one byte more.
        for (std::size_t run = 1; run <= 33; ++run) {
            const std::string head = std::string(offset, '.') + std::string(run, '\r');
            for (const char follower : followers) {
                inputs.push_back({head + follower + "\r."});
                inputs.push_back({head + std::string(9, follower) + "\r."});
            }
            // The run ends the read, and behind it lie the source's stale CRs, an 'o' and a SUB. A
            // skip that followed them would deliver 'o' where 'x' is expected.
            inputs.push_back({head, "x"});
        }
    }
    return inputs;
}

TEST(TextInputCrRuns, EndWhereAByteByByteSkipEnds)
{
    // Joining the blocks is right because the place where a read ends must not show in the codes.
    // Dereferencing needs each block to hold a string, and cr_runs scripts no failed reads.
    for (const auto& blocks : cr_runs()) {
        std::string text;
        for (const ScriptedSource::Block& block : blocks)
            text += *block;
        ASSERT_EQ(codes_of(blocks, text.size()), byte_by_byte(text)) << testing::PrintToString(blocks);
    }
}

} // namespace
