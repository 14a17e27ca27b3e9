/*
 * Checks how TextOutput turns pieces of text into calls on a sink, using a RecordingSink that
 * notes each call and can take part of the bytes or fail. For an ordinary sink the pieces gather
 * in a buffer until one does not fit or flush is called; for a character device each goes out at
 * once. An LF becomes CR LF unless LineEnding::LF is chosen, and the room a piece needs is counted
 * after that change. A failed write drops what was held, and the first failure's reason stays in
 * error() through later writes and through close, which flushes before closing the sink.
 */
#include "textio/text_output.h"

#include "scripted_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t SIZE = TextOutput::BUFFER_SIZE;

// A CR already in the text is not merged with the one added: "b\r\n" goes out as "b\r\r\n".
TEST(TextOutput, EveryLfGoesOutAsCrLf)
{
    RecordingSink sink;
    TextOutput out(sink);
    out.put('\n');
    out.write("a\nb\r\n\n");
    out.put('x');
    out.flush();
    EXPECT_EQ(sink.written, "\r\na\r\nb\r\r\n\r\nx");
    EXPECT_FALSE(out.failed());
}

TEST(TextOutput, BufferedOutputWaitsForTheFlushAndGoesOutInOneWrite)
{
    RecordingSink sink;
    TextOutput out(sink);
    out.put('\n');
    for (int row = 0; row < 32; ++row)
        out.write(".db $ff,$ff,$ff,$ff,$ff\n");
    // Each row takes 25 bytes, 23 characters and its CR LF, so with the first line end the buffer
    // must have room for 802 bytes for this to hold.
    EXPECT_TRUE(sink.calls.empty());
    out.flush();
    ASSERT_EQ(sink.calls.size(), 1U);
    EXPECT_EQ(sink.written.size(), 2U + 32U * 25U);
    out.flush();
    EXPECT_EQ(sink.calls.size(), 1U) << "a flush with nothing held writes nothing";
}

TEST(TextOutput, AsksOnceWhetherItIsACharacterDevice)
{
    RecordingSink sink(true);
    TextOutput out(sink);
    out.write("a");
    out.write("b");
    out.flush();
    EXPECT_EQ(sink.device_queries, 1);
}

TEST(TextOutput, ACharacterDeviceGetsEachPieceInAWriteOfItsOwn)
{
    RecordingSink sink(true);
    TextOutput out(sink);
    out.put('\n');
    out.write(".db ");
    out.write("$ff\n");
    // The CR LF travels in the same call as the text before it. The flush that follows finds
    // nothing held, so the count stays at 3.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"\r\n", ".db ", "$ff\r\n"}));
    out.flush();
    EXPECT_EQ(sink.calls.size(), 3U);
}

TEST(TextOutput, LfLineEndingsLeaveEveryByteAsItStands)
{
    RecordingSink sink;
    TextOutput out(sink, LineEnding::LF);
    // Holds lone LFs, a CR LF and a 0xff byte, so an added CR would show as well as a dropped one.
    const std::string bytes("P4\n40 32\n\n\r\n\xff\x0a", 14);
    out.write(bytes);
    out.put('\n');
    out.flush();
    EXPECT_EQ(sink.written, bytes + "\n");
}

TEST(TextOutput, LfLineEndingsCountAnLfAsOneByteOfTheBuffer)
{
    RecordingSink sink;
    TextOutput out(sink, LineEnding::LF);
    const std::string lines(SIZE, '\n');
    out.write(lines);
    EXPECT_TRUE(sink.calls.empty()) << "a piece of exactly the buffer's size fits";
    out.flush();
    EXPECT_EQ(sink.calls, std::vector<std::string>{lines});
}

struct EdgeCase {
    const char* name;
    std::size_t room;  // bytes left in the buffer before the piece
    std::string piece;
    std::size_t calls; // writes before the flush

    friend std::ostream& operator<<(std::ostream& stream, const EdgeCase& c) { return stream << c.name; }
};

class TextOutputEdge : public testing::TestWithParam<EdgeCase> {};

// Fills the buffer to leave exactly room bytes, then adds the piece.
TEST_P(TextOutputEdge, APieceGoesOutWhenItWouldNotFit)
{
    const EdgeCase& c = GetParam();
    RecordingSink sink;
    TextOutput out(sink);
    const std::string filler(SIZE - c.room, '.');
    out.write(filler);
    out.write(c.piece);
    // Ends the test on a mismatch, because the next check reads calls[0]. That call must hold the
    // filler alone: the piece is not split to use up the room left.
    ASSERT_EQ(sink.calls.size(), c.calls);
    if (c.calls == 1) {
        EXPECT_EQ(sink.calls[0], filler);
    }
    out.flush();
    std::string expected = c.piece;
    // Going on at at + 2 passes the inserted CR and the LF behind it; at + 1 would find the same
    // LF for ever. In "$ff\n" the LF moves from 3 to 4 and the search resumes at 5.
    for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2))
        expected.insert(at, 1, '\r');
    EXPECT_EQ(sink.written, filler + expected);
    EXPECT_FALSE(out.failed());
}

// "$ff\n" needs 5 bytes as CR LF: with 5 left it stays in the buffer, with 4 left the filler goes
// out first. FillsItExactly shows that taking the last free byte does not itself set off a write.
INSTANTIATE_TEST_SUITE_P(
    NearlyFull, TextOutputEdge,
    testing::Values(EdgeCase{"FitsWithRoomToSpare", 5, "$ff,", 0},
                    EdgeCase{"FillsItExactly", 4, "$ff,", 0},
                    EdgeCase{"OneByteTooMany", 3, "$ff,", 1},
                    EdgeCase{"LfFitsOnlyAsCrLf", 2, "\n", 0},
                    EdgeCase{"LfDoesNotFitAsCrLf", 1, "\n", 1},
                    EdgeCase{"PieceEndingInLfFitsAsCrLf", 5, "$ff\n", 0},
                    EdgeCase{"PieceEndingInLfOneTooMany", 4, "$ff\n", 1},
                    EdgeCase{"EmptyBuffer", SIZE, "$0,", 0},
                    EdgeCase{"FullBuffer", 0, "x", 1}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

struct LargePiece {
    const char* name;
    LineEnding line_ending;
    std::vector<std::size_t> lfs;        // where the piece holds an LF
    std::vector<std::size_t> call_sizes; // of every write, the flush's included

    friend std::ostream& operator<<(std::ostream& stream, const LargePiece& c) { return stream << c.name; }
};

class TextOutputLargePiece : public testing::TestWithParam<LargePiece> {};

// A piece larger than the buffer fills it again and again, and an LF that
// comes on its last byte must not take a byte beyond it for the CR LF.
TEST_P(TextOutputLargePiece, ArrivesWholeInBuffersThatNeverOverflow)
{
    const LargePiece& c = GetParam();
    RecordingSink sink;
    TextOutput out(sink, c.line_ending);
    // The piece cannot fit beside these two held bytes, so they go out first, which is the leading
    // 2 in each call_sizes.
    out.write("ab");
    std::string piece(2 * SIZE + 1, 'o');
    for (const std::size_t at : c.lfs)
        piece[at] = '\n';
    out.write(piece);
    out.write("cd");
    out.flush();
    if (c.line_ending == LineEnding::CR_LF) {
        // Works from the back, which needs lfs in ascending order, so that a CR put in does not
        // shift the places still to come. From the front, {SIZE - 3, SIZE - 2} would put both CRs
        // before the first LF.
        for (auto at = c.lfs.rbegin(); at != c.lfs.rend(); ++at)
            piece.insert(*at, 1, '\r');
    }
    EXPECT_EQ(sink.written, "ab" + piece + "cd");
    std::vector<std::size_t> call_sizes;
    for (const std::string& call : sink.calls)
        call_sizes.push_back(call.size());
    EXPECT_EQ(call_sizes, c.call_sizes);
    EXPECT_FALSE(out.failed());
}

// In LfOnTheLastByte, SIZE - 1 characters leave one byte, too little for CR LF, so that buffer
// goes out one short. Of the piece's 2 * SIZE + 2 bytes, 3 remain after the next full buffer, and
// "cd" makes 5. In LF mode the same LF needs one byte, and both buffers go out full.
INSTANTIATE_TEST_SUITE_P(
    LargerThanTheBuffer, TextOutputLargePiece,
    testing::Values(LargePiece{"LfWellInside", LineEnding::CR_LF, {SIZE - 3}, {2, SIZE, SIZE, 4}},
                    LargePiece{"LfOnTheLastByte", LineEnding::CR_LF, {SIZE - 1}, {2, SIZE - 1, SIZE, 5}},
                    LargePiece{"SecondLfOnTheLastByte", LineEnding::CR_LF, {SIZE - 3, SIZE - 2}, {2, SIZE - 1, SIZE, 6}},
                    LargePiece{"LfModeLfOnTheLastByte", LineEnding::LF, {SIZE - 1}, {2, SIZE, SIZE, 3}},
                    LargePiece{"LfModeLfsAroundTheEdge", LineEnding::LF, {SIZE - 2, SIZE - 1, SIZE}, {2, SIZE, SIZE, 3}}),
    [](const testing::TestParamInfo<LargePiece>& info) { return std::string(info.param.name); });

TEST(TextOutput, APartialWriteGoesOnWithTheRest)
{
    // The 12 bytes go out as 3, 1 and 2, and the fourth call, past the script, takes the remaining
    // 6. Each call offers all that is left.
    RecordingSink sink(false, {3, 1, 2});
    TextOutput out(sink);
    out.write("0123456789\n");
    out.flush();
    EXPECT_EQ(sink.written, "0123456789\r\n");
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"0123456789\r\n", "3456789\r\n", "456789\r\n", "6789\r\n"}));
    EXPECT_FALSE(out.failed());
}

class TextOutputFailure : public testing::TestWithParam<std::ptrdiff_t> {};

// A write that takes nothing fails like one that reports an error: tried
// again, a sink that takes nothing would be called for ever.
TEST_P(TextOutputFailure, AFailedFlushIsNotRetriedAndIsRemembered)
{
    // The first call takes 4 of the 10 bytes, and the second reports an error or takes nothing.
    // The other 6 are dropped, so the second flush makes no call.
    RecordingSink sink(false, {4, GetParam()});
    TextOutput out(sink);
    out.write("0123456789");
    out.flush();
    EXPECT_EQ(sink.calls.size(), 2U);
    EXPECT_EQ(sink.written, "0123");
    EXPECT_TRUE(out.failed());
    out.flush();
    EXPECT_EQ(sink.calls.size(), 2U) << "what a failed write did not get out is lost";
}

INSTANTIATE_TEST_SUITE_P(WriteResults, TextOutputFailure, testing::Values(-1, 0),
                         [](const testing::TestParamInfo<std::ptrdiff_t>& info) {
                             return info.param < 0 ? "Error" : "NothingWritten";
                         });

TEST(TextOutput, AFailedWriteLosesTheBufferAndThePieceThatSetItOff)
{
    RecordingSink sink(false, {-1});
    TextOutput out(sink);
    // Two bytes stay free and "$ff," needs four, so writing it sends the filler, which fails. The
    // piece is lost too, though the sink was never offered it, and "$0\n" starts in an empty
    // buffer.
    const std::string filler(SIZE - 2, '.');
    out.write(filler);
    out.write("$ff,");
    EXPECT_TRUE(out.failed());
    out.write("$0\n");
    out.flush();
    EXPECT_EQ(sink.calls, (std::vector<std::string>{filler, "$0\r\n"}));
    EXPECT_EQ(sink.written, "$0\r\n");
    EXPECT_TRUE(out.failed()) << "a later success does not undo the failure";
}

struct CloseCase {
    const char* name;
    std::vector<std::ptrdiff_t> limits; // of the sink's writes
    bool close_succeeds;
    std::string written;
    int error; // as error() has it after the close

    friend std::ostream& operator<<(std::ostream& stream, const CloseCase& c) { return stream << c.name; }
};

class TextOutputClose : public testing::TestWithParam<CloseCase> {};

TEST_P(TextOutputClose, FlushesThenClosesTheSinkOnce)
{
    const CloseCase& c = GetParam();
    RecordingSink sink(false, c.limits);
    sink.close_succeeds = c.close_succeeds;
    TextOutput out(sink);
    out.write("ab\n");
    // No reason of the close's, nor of the flush's.
    errno = EACCES;
    out.close();
    EXPECT_EQ(sink.closes, 1);
    // Together with the next check this shows that the flush came before the close and that
    // nothing was written after it.
    EXPECT_EQ(sink.written_when_closed, c.written);
    EXPECT_EQ(sink.written, c.written);
    EXPECT_EQ(out.failed(), c.error != 0);
    EXPECT_EQ(out.error(), c.error);
}

// A write that takes 0 bytes leaves errno alone, so ClosesAfterAPartialFlush must report EIO and
// not the EACCES planted before the close. When flush and close both fail, the flush failed first
// and its EPIPE stays.
INSTANTIATE_TEST_SUITE_P(
    Ends, TextOutputClose,
    testing::Values(CloseCase{"Succeeds", {}, true, "ab\r\n", 0},
                    CloseCase{"AFailedCloseIsAFailedWrite", {}, false, "ab\r\n", ENOSPC},
                    CloseCase{"ClosesAfterAFailedFlush", {-1}, true, "", EPIPE},
                    CloseCase{"ClosesAfterAPartialFlush", {1, 0}, true, "a", EIO},
                    CloseCase{"AFailedFlushOutweighsAFailedClose", {-1}, false, "", EPIPE}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST(TextOutput, AFailedCloseThatGivesNoReasonIsAnInputOutputError)
{
    RecordingSink sink;
    sink.close_succeeds = false;
    sink.close_error = 0;
    TextOutput out(sink);
    // The close sets no errno here, so a reason taken from errno without clearing it first would
    // come out as EACCES.
    errno = EACCES;
    out.close();
    EXPECT_EQ(out.error(), EIO);
}

// The first failure lost output; what fails after it follows from it.
TEST(TextOutput, KeepsTheReasonOfTheFirstFailedWrite)
{
    // Each write reaches a character device at once, so the reasons tell the failures apart: "a"
    // fails with EPIPE, "b" with ENOSPC, and "c", past the script, gets through.
    RecordingSink sink(true, {-1, -1});
    TextOutput out(sink);
    out.write("a");
    EXPECT_EQ(out.error(), EPIPE);
    sink.write_error = ENOSPC;
    out.write("b");
    out.write("c");
    EXPECT_EQ(sink.written, "c");
    EXPECT_EQ(out.error(), EPIPE);
}

TEST(TextOutput, ACharacterDeviceLosesOnlyThePieceThatFailed)
{
    // Nothing is held between pieces, so the failure of ".db " takes no other text with it, and
    // the next piece goes straight to the sink.
    RecordingSink sink(true, {-1});
    TextOutput out(sink);
    out.write(".db ");
    EXPECT_TRUE(out.failed());
    out.write("$1\n");
    EXPECT_EQ(sink.calls, (std::vector<std::string>{".db ", "$1\r\n"}));
    EXPECT_EQ(sink.written, "$1\r\n");
}

} // namespace
