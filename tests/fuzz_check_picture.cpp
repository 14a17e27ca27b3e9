// libFuzzer target for the checker: any bytes, split into reads of the
// fuzzer's choosing, give the same messages as in one read, every one of
// them in the stated form; the result agrees with them; when there is no
// warning, bitmap2db gives the picture as drawn; and what -o converts after
// the check is bitmap2db's listing of the same bytes. Mended by --fix, the
// bytes stay as they are when they had no warning, are left with no warning
// of a kind it mends, and a second mending changes nothing. The same bytes
// are checked, kept and mended again as a picture of another size, drawn
// from them: split the same way, they say the same, and without a warning
// the cells kept are the picture as drawn; a second mending changes
// nothing.

#include "checker/check_picture.h"
#include "picture/picture.h"

#include "core_runs.h"
#include "drawn_picture.h"
#include "fuzzed_blocks.h"
#include "scripted_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view NAME = "f.txt";
// A length, a tab and a character on each line of the picture, a look-alike
// on each of its cells, and each message about the whole picture once.
constexpr int MOST_MESSAGES = 3 * ROWS + ROWS * CELLS_PER_ROW + 4;

// As editors and the problem matchers of build tools take a message; gcc's
// matcher sees warnings only.
const std::regex COLUMN_REQUIRED(R"(^(.*):([1-9]\d*):([1-9]\d*): (warning|note): (.+)$)");
const std::regex GCC_MATCHER(R"(^(.*?):(\d+):(\d*):?\s+(?:fatal\s+)?(warning|error):\s+(.*)$)");

bool is_message(const std::string& line, bool& warning)
{
    std::smatch match;
    if (!std::regex_match(line, match, COLUMN_REQUIRED) || match[1].str() != NAME)
        return false;
    warning = match[4] == "warning";
    return std::regex_match(line, match, GCC_MATCHER) == warning && (!warning || match[1].str() == NAME);
}

void check_messages(const Checked& checked)
{
    std::string_view messages = checked.text;
    int count = 0;
    int warnings = 0;
    while (!messages.empty()) {
        const std::size_t end = messages.find('\n');
        bool warning = false;
        if (end == std::string_view::npos || !is_message(std::string(messages.substr(0, end)), warning))
            std::abort();
        warnings += warning ? 1 : 0;
        ++count;
        messages.remove_prefix(end + 1);
    }
    if (count > MOST_MESSAGES || (warnings > 0) != (checked.result == CheckResult::WARNED))
        std::abort();
}

// Whether a message is of a kind that --fix mends; mended is what it is
// about, where a '1' leaves a '0' unmended, a short line stays but in a
// picture whose spaces an editor stripped, and a look-alike past the
// picture's lines, where short lines put cells, stays.
bool mended_kind(std::string_view message, const std::string& mended)
{
    static const std::regex SHORT_LINE(R"(: line \d+ has ([0-9]|[1-3][0-9]) cells?, not 40)");
    const std::string_view look_alikes = mended.find('1') == std::string_view::npos ? "O0#X*@" : "O#X*@";
    const bool on_picture_lines = std::stoul(std::string(message.substr(NAME.size() + 1))) <= ROWS;
    const std::size_t named = on_picture_lines ? message.find("; if '") : std::string_view::npos;
    return message.find("byte order mark") != std::string_view::npos || message.find("(U+2588)") != std::string_view::npos ||
           message.find("a tab is") != std::string_view::npos ||
           (drawing_of(mended).spaces_stripped && std::regex_search(message.begin(), message.end(), SHORT_LINE)) ||
           (named != std::string_view::npos && look_alikes.find(message[named + 6]) != std::string_view::npos);
}

void check_mending(const std::string& whole, CheckResult result)
{
    const std::string mended = fixed(whole);
    if (result == CheckResult::CLEAN && mended != whole)
        std::abort();
    if (fixed(mended) != mended)
        std::abort();
    const Checked left = check({mended}, NAME);
    for (const std::string& message : left.messages) {
        if (mended_kind(message, mended))
            std::abort();
    }
}

// Sizes a picture is drawn at, small and large, wide and tall, one with
// rows of a byte and a half, one of a byte.
constexpr PictureSize SIZES[] = {{1, 1}, {7, 9}, {8, 8}, {12, 10}, {84, 48}, {128, 4}, {3, 70}};

void check_at_a_size(const Blocks& blocks, const std::string& whole)
{
    const PictureSize size = SIZES[std::hash<std::string>{}(whole) % std::size(SIZES)];
    const Checked at_once = check({whole}, NAME, false, size);
    const CheckedAndConverted kept = check_and_convert(blocks, NAME, size, Layout::ROWS, *listing_format_named("bin"));
    if (kept.messages != at_once.text || kept.result != at_once.result)
        std::abort();
    if (kept.result == CheckResult::CLEAN && kept.listing != rows_as_drawn(whole, size))
        std::abort();
    // Tab stops within the width, as the checker has them.
    const std::size_t tab_size = std::min<std::size_t>(DEFAULT_TAB_SIZE, size.width);
    if (fixed(fixed(whole, tab_size, size), tab_size, size) != fixed(whole, tab_size, size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [blocks, whole] = fuzzed_blocks(data, size);
    const Checked checked = check(blocks, NAME);
    check_messages(checked);
    const Checked at_once = check({whole}, NAME);
    if (at_once.text != checked.text || at_once.result != checked.result)
        std::abort();
    if (checked.result == CheckResult::CLEAN && listing_of({whole}) != listing_as_drawn(whole))
        std::abort();
    const CheckedAndConverted converted = check_and_convert(blocks, NAME);
    if (converted.messages != checked.text || converted.listing != listing_of({whole}))
        std::abort();
    check_mending(whole, checked.result);
    check_at_a_size(blocks, whole);
    return 0;
}
