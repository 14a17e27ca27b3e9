/*
 * Runs byte strings through Utf8Decoder one byte at a time and compares a readable list of its
 * steps with the expected one. The helper decoded looks at pending before each take, offers a byte
 * again when it broke off an open sequence, and calls finish after the last byte. The cases are
 * well-formed sequences, mostly at the edges of each length, malformed ones, and cuts that
 * decoder_cases derives from the well-formed ones.
 */
#include "checker/utf8_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// What the decoder makes of bytes: "U+XXXX" for each character, "bad XX.."
// with the bytes of each sequence that begins none.
std::vector<std::string> decoded(const std::string& bytes)
{
    auto hex = [](std::string_view piece) {
        std::string text;
        for (const char c : piece) {
            constexpr const char* DIGITS = "0123456789ABCDEF";
            // Where char is signed, a byte from 0x80 up is negative and would index outside
            // DIGITS.
            const auto byte = static_cast<unsigned char>(c);
            text += DIGITS[byte >> 4U];
            text += DIGITS[byte & 0xFU];
        }
        return text;
    };
    std::vector<std::string> steps;
    Utf8Decoder decoder;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Must be read before take, which can change it. It tells a byte that broke off an open
        // sequence from one that is bad by itself. In E2 96 41 the 41 ends "E296" and is offered
        // again to become U+000041; a lone 80 is used up, and offering it again would loop for
        // ever.
        const bool continuing = decoder.pending();
        const Utf8Decoder::Step step = decoder.take(static_cast<unsigned char>(bytes[i]));
        if (step == Utf8Decoder::Step::CHARACTER) {
            std::ostringstream code;
            // The code is padded to six digits, so the hex of the bytes starts at position 9,
            // which decoder_cases relies on.
            code << "U+" << std::hex << std::uppercase << std::setfill('0') << std::setw(6)
                 << static_cast<std::uint32_t>(decoder.code()) << ' ' << hex(decoder.bytes());
            steps.push_back(code.str());
        } else if (step == Utf8Decoder::Step::MALFORMED) {
            steps.push_back("bad " + hex(decoder.bytes()));
            // Not taken: it begins anew.
            if (continuing)
                --i;
        }
    }
    // Without this call, a sequence still open when the input ends would go unreported.
    if (decoder.finish())
        steps.push_back("bad " + hex(decoder.bytes()) + " at the end");
    return steps;
}

struct DecoderCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> steps;

    friend std::ostream& operator<<(std::ostream& stream, const DecoderCase& c) { return stream << c.name; }
};

// The case nul needs the counted constructor, since a string made from "\0" would be empty.
const std::vector<DecoderCase> WELL_FORMED = {
    {"nul", std::string(1, '\0'), {"U+000000 00"}},
    {"ascii_last", "\x7f", {"U+00007F 7F"}},
    {"two_first", "\xc2\x80", {"U+000080 C280"}},
    {"two_last", "\xdf\xbf", {"U+0007FF DFBF"}},
    {"three_first", "\xe0\xa0\x80", {"U+000800 E0A080"}},
    {"three_before_surrogates", "\xed\x9f\xbf", {"U+00D7FF ED9FBF"}},
    {"three_after_surrogates", "\xee\x80\x80", {"U+00E000 EE8080"}},
    {"full_block", "\xe2\x96\x88", {"U+002588 E29688"}},
    {"three_last", "\xef\xbf\xbf", {"U+00FFFF EFBFBF"}},
    {"four_first", "\xf0\x90\x80\x80", {"U+010000 F0908080"}},
    {"four_middle", "\xf3\xa0\x80\x81", {"U+0E0001 F3A08081"}},
    {"four_last", "\xf4\x8f\xbf\xbf", {"U+10FFFF F48FBFBF"}},
};

std::vector<DecoderCase> decoder_cases()
{
    std::vector<DecoderCase> cases = WELL_FORMED;
    // A sequence breaks at the first byte that cannot continue it, and that byte is then judged
    // afresh. E0 9F would begin an overlong form, so E0 is bad alone, and 9F and BF follow as lone
    // continuations.
    const std::vector<DecoderCase> malformed = {
        {"lone_first_continuation", "\x80", {"bad 80"}},
        {"lone_last_continuation", "\xbf", {"bad BF"}},
        {"overlong_two_c0", "\xc0\x80", {"bad C0", "bad 80"}},
        {"overlong_two_c1", "\xc1\xbf", {"bad C1", "bad BF"}},
        {"overlong_three", "\xe0\x9f\xbf", {"bad E0", "bad 9F", "bad BF"}},
        {"overlong_four", "\xf0\x8f\xbf\xbf", {"bad F0", "bad 8F", "bad BF", "bad BF"}},
        {"first_surrogate", "\xed\xa0\x80", {"bad ED", "bad A0", "bad 80"}},
        {"last_surrogate", "\xed\xbf\xbf", {"bad ED", "bad BF", "bad BF"}},
        {"above_u10ffff", "\xf4\x90\x80\x80", {"bad F4", "bad 90", "bad 80", "bad 80"}},
        {"lead_f5", "\xf5\x80", {"bad F5", "bad 80"}},
        {"lead_ff", "\xff", {"bad FF"}},
        {"a_third_byte_out_of_range", "\xe2\x96\x41", {"bad E296", "U+000041 41"}},
        {"a_lead_in_place_of_a_continuation", "\xe2\xc3\xa9", {"bad E2", "U+0000E9 C3A9"}},
        {"too_many_continuations", "\xc3\xa9\xa9", {"U+0000E9 C3A9", "bad A9"}},
    };
    cases.insert(cases.end(), malformed.begin(), malformed.end());
    // Every well-formed sequence cut short at every byte: by the end of the
    // input, by a newline, by an ASCII character.
    for (const DecoderCase& whole : WELL_FORMED) {
        // A one-byte sequence has no shorter cut and adds no cases here.
        for (std::size_t size = 1; size < whole.bytes.size(); ++size) {
            const std::string cut = whole.bytes.substr(0, size);
            // Cuts the expected hex out of the whole sequence's step: for full_block cut to 2,
            // "U+002588 E29688" gives "E296".
            std::string bytes_hex = decoded(whole.bytes)[0].substr(9, 2 * size);
            for (const auto& [by, after, step] : {std::tuple{"end", "", std::string("bad ") + bytes_hex + " at the end"},
                                                  std::tuple{"newline", "\n", std::string("bad ") + bytes_hex},
                                                  std::tuple{"letter", "o", std::string("bad ") + bytes_hex}}) {
                std::vector<std::string> steps{step};
                if (*after != '\0')
                    steps.emplace_back(*after == '\n' ? "U+00000A 0A" : "U+00006F 6F");
                // Gives names such as full_block_cut_to_2_by_newline. googletest accepts letters,
                // digits and underscores in them and needs each to be unique.
                cases.push_back({whole.name + "_cut_to_" + std::to_string(size) + "_by_" + by, cut + after, steps});
            }
        }
    }
    return cases;
}

class Utf8DecoderTest : public testing::TestWithParam<DecoderCase> {};

TEST_P(Utf8DecoderTest, NamesEachCharacterAndEachSequenceThatBeginsNone)
{
    EXPECT_EQ(decoded(GetParam().bytes), GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(Forms, Utf8DecoderTest, testing::ValuesIn(decoder_cases()),
                         [](const testing::TestParamInfo<DecoderCase>& info) { return info.param.name; });

} // namespace
