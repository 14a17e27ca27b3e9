#include "textio/text_input.h"

#include "scripted_streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int E = END_OF_INPUT;

struct InputCase {
    const char* name;
    std::vector<ScriptedSource::Block> blocks;
    std::vector<int> codes; // what successive calls of get return
    int reads;              // reads of the source after those calls

    friend std::ostream& operator<<(std::ostream& stream, const InputCase& c) { return stream << c.name; }
};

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
    ScriptedSource source(c.blocks);
    auto in = std::make_unique<TextInput>(source);
    std::vector<int> codes;
    for (std::size_t i = 0; i < c.codes.size(); ++i)
        codes.push_back(in->get());
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(source.reads, c.reads);
}

const ScriptedSource::Block FAIL = ScriptedSource::FAILURE;

INSTANTIATE_TEST_SUITE_P(
    Blocks, TextInputTest,
    testing::Values(
        InputCase{"CrLfLine", {"o.\r\n"}, {'o', '.', '\n', E}, 2},
        InputCase{"CrInsideLine", {"o\ro"}, {'o', 'o', E}, 2},
        InputCase{"CrEndsBlock", {"ab\r", "\ncd"}, {'a', 'b', '\n', 'c', 'd', E}, 3},
        InputCase{"CrStartsBlock", {"ab", "\r\r", "\rc"}, {'a', 'b', 'c', E}, 4},
        InputCase{"OnlyCrs", {"\r\r\r", "\r"}, {E, E}, 4},
        InputCase{"CrLastByte", {"a\r"}, {'a', E}, 2},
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

TEST(TextInputBlocks, ABlockLargerThanTheBufferArrivesWhole)
{
    std::string text(TextInput::BLOCK_SIZE + 3, 'o');
    text[TextInput::BLOCK_SIZE - 1] = '\r';
    text[TextInput::BLOCK_SIZE] = '.';
    ScriptedSource source({text});
    auto in = std::make_unique<TextInput>(source);
    std::string delivered;
    for (int code = in->get(); code != E; code = in->get())
        delivered += static_cast<char>(code);
    text.erase(TextInput::BLOCK_SIZE - 1, 1);
    EXPECT_EQ(delivered, text);
    EXPECT_EQ(source.reads, 3);
}

} // namespace
