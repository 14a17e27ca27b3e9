#include "core_runs.h"
#include "scripted_streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string rows(const std::string& row, int count, const std::string& ending = "\n")
{
    std::string text;
    for (int index = 0; index < count; ++index)
        text += row + ending;
    return text;
}

const std::string PATTERN = "o.o..oo.oooo....o.......oo..o...ooo.o..o";

} // namespace

// Each input whole, a byte a read, and in reads of every size up to 200;
// the check must say what it says without the kept picture between, and the
// listing must be bitmap2db's of the same input.
TEST(KeptPicture, GivesBitmap2dbsListingOfWhatTheCheckRead)
{
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"a clean picture", rows(PATTERN, 32)},
        {"CR LF line endings", rows(PATTERN, 32, "\r\n")},
        {"more CR bytes before the picture than it has characters", std::string(70000, '\r') + rows(PATTERN, 32)},
        {"a CR in every cell", [] {
             std::string text;
             for (const char c : rows(PATTERN, 32))
                 text += std::string("\r") + c;
             return text;
         }()},
        {"a SUB ending it early", rows(PATTERN, 5) + "\x1a" + rows("oooooooooooooooooooooooooooooooooooooooo", 27)},
        {"lines past the picture", rows(PATTERN, 32) + rows("oooo", 40)},
        {"a short line that shifts every row after it", rows(PATTERN, 3) + "o.o\n" + rows(PATTERN, 28)},
        {"too few lines", rows(PATTERN, 7)},
        {"no input at all", ""},
        {"no newline after the last row", rows(PATTERN, 32).substr(0, 32 * 41 - 1)},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        Random random(7);
        std::vector<Blocks> splits{{input}, {}};
        for (const char c : input)
            splits[1].emplace_back(std::string(1, c));
        splits.push_back(random.split(input));
        for (const Blocks& blocks : splits) {
            const CheckedAndConverted made = check_and_convert(blocks, "p.txt");
            const Checked alone = check(blocks, "p.txt");
            EXPECT_EQ(made.result, alone.result);
            EXPECT_EQ(made.messages, alone.text);
            EXPECT_EQ(made.listing, listing_of(blocks));
        }
    }
}

TEST(KeptPicture, PassesAFailedReadOnAsItCame)
{
    for (const Blocks& blocks : {Blocks{ScriptedSource::FAILURE}, Blocks{rows(PATTERN, 3), ScriptedSource::FAILURE}}) {
        const CheckedAndConverted made = check_and_convert(blocks, "p.txt");
        const Checked alone = check(blocks, "p.txt");
        EXPECT_EQ(made.result, CheckResult::READ_FAILED);
        EXPECT_EQ(made.messages, alone.text);
    }
}
