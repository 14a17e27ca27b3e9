/*
 * Checks a printf-like pattern once, then makes names from it without printf. read() must have
 * returned true first: it leaves pointers into the caller's pattern on either side of the one
 * conversion, with its width and padding. name() and stem() copy the text on both sides, with or
 * without the number between, into a buffer the caller sizes by most_size().
 */
#include "companion/number_pattern.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// The text from to to, each %% a '%', put at out: that which follows.
char* copied(const char* from, const char* to, char* out)
{
    for (const char* at = from; at != to; ++at) {
        *out++ = *at;
        // Steps over the second '%' of a pair. read() accepts only whole pairs around the
        // conversion, so this never passes to.
        at += at[0] == '%' && at[1] == '%' ? 1 : 0;
    }
    return out;
}

// The conversion that starts at start, as printf reads it, to its letter.
std::string_view conversion_at(const char* start)
{
    const char* end = start + 1;
    // The NUL is tested first, as strchr would find it at the end of its own set and the loop
    // would run past the pattern.
    while (*end != '\0' && std::strchr("-+ #0123456789.*'hlLjzt", *end) != nullptr)
        ++end;
    end += *end != '\0' ? 1 : 0;
    return {start, static_cast<std::size_t>(end - start)};
}

// The width that digits at at give, and where they end: nullptr when they
// are too many to be a number.
const char* width_at(const char* at, std::uint64_t& width)
{
    const std::from_chars_result result = std::from_chars(at, at + std::strlen(at), width);
    return result.ec == std::errc() ? result.ptr : nullptr;
}

} // namespace

bool NumberPattern::read(const char* pattern, const Words& words, FixedText<512>& reason)
{
    pattern_ = pattern;
    std::size_t conversions = 0;
    for (const char* at = pattern; *at != '\0'; ++at) {
        if (*at != '%')
            continue;
        const char* const start = at++;
        if (*at == '%')
            continue;
        const bool zeros = *at == '0';
        at += zeros ? 1 : 0;
        std::uint64_t width = 0;
        if (*at >= '1' && *at <= '9')
            at = width_at(at, width);
        // A width too big for 64 bits comes back as nullptr, so that is tested before at is read.
        if (at == nullptr || *at != 'd' || width > MOST_WIDTH) {
            reason << "the pattern '" << pattern << "' holds '" << conversion_at(start) << "': a " << words.thing
                   << "'s number is written by %d, %Nd or %0Nd, N at most " << MOST_WIDTH << ", and a '%' by %%";
            return false;
        }
        ++conversions;
        conversion_ = start;
        after_ = at + 1;
        width_ = static_cast<std::size_t>(width);
        zeros_ = zeros;
    }
    if (conversions != 1) {
        reason << "the pattern '" << pattern << "' holds " << (conversions == 0 ? "no" : "more than one")
               << " %d: each " << words.thing << "'s number goes in its one %d, as in " << words.examples;
        return false;
    }
    return true;
}

std::size_t NumberPattern::most_size() const
{
    // 21 is the 20 digits of the greatest 64-bit number and the NUL.
    return std::strlen(pattern_) + MOST_WIDTH + 21;
}

void NumberPattern::name(std::uint64_t number, char* name) const
{
    char* out = copied(pattern_, conversion_, name);
    char digits[24];
    const auto length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    // Pads up to the width and never cuts: with %03d, 7 gives 007 and 1234 stays 1234.
    for (std::size_t pad = length; pad < width_; ++pad)
        *out++ = zeros_ ? '0' : ' ';
    out = std::copy_n(digits, length, out);
    *copied(after_, after_ + std::strlen(after_), out) = '\0';
}

void NumberPattern::stem(char* name) const
{
    *copied(after_, after_ + std::strlen(after_), copied(pattern_, conversion_, name)) = '\0';
}
