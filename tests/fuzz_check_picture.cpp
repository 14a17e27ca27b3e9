// libFuzzer target for the checker: any bytes, split into reads of the
// fuzzer's choosing, give the same messages as in one read, every one of
// them in the stated form; the result agrees with them; and when there is no
// warning, bitmap2db gives the picture as drawn.

#include "checker/check_picture.h"

#include "core_runs.h"
#include "drawn_picture.h"
#include "fuzzed_blocks.h"
#include "scripted_streams.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view NAME = "f.txt";
// Each kind of warning once, and one note.
constexpr int MOST_MESSAGES = 8;

// ":N" with N a number from 1 with no leading zero, taken from the front.
bool take_number(std::string_view& text)
{
    if (text.size() < 2 || text[0] != ':' || text[1] < '1' || text[1] > '9')
        return false;
    std::size_t end = 2;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    text.remove_prefix(end);
    return true;
}

// NAME[:LINE[:COLUMN]]: warning|note: TEXT
bool is_message(std::string_view line, bool& warning)
{
    if (line.substr(0, NAME.size()) != NAME)
        return false;
    line.remove_prefix(NAME.size());
    if (take_number(line))
        take_number(line);
    for (const std::string_view severity : {": warning: ", ": note: "}) {
        if (line.substr(0, severity.size()) == severity) {
            warning = severity == ": warning: ";
            return line.size() > severity.size();
        }
    }
    return false;
}

void check_messages(const Checked& checked)
{
    std::string_view messages = checked.text;
    int count = 0;
    int warnings = 0;
    while (!messages.empty()) {
        const std::size_t end = messages.find('\n');
        bool warning = false;
        if (end == std::string_view::npos || !is_message(messages.substr(0, end), warning))
            std::abort();
        warnings += warning ? 1 : 0;
        ++count;
        messages.remove_prefix(end + 1);
    }
    if (count > MOST_MESSAGES || (warnings > 0) != (checked.result == CheckResult::WARNED))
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
    return 0;
}
