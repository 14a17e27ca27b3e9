/*
 * Puts UTF-8 characters together byte by byte, refusing a sequence at the first byte that rules it
 * out. A first byte sets the length and the range of the next; each later byte is checked, then
 * adds six bits to the code. State lasts between calls, so finish must follow the last byte to
 * tell of a sequence cut short.
 */
#include "checker/utf8_decoder.h"

namespace {

constexpr unsigned char FIRST_CONTINUATION = 0x80;
constexpr unsigned char LAST_CONTINUATION = 0xBF;

// A first byte: its sequence's length, the bits it gives and the range of
// the byte after it, narrowed where the full range would allow an overlong
// form, a surrogate or a code above U+10FFFF.
struct Lead {
    std::size_t length;
    unsigned char bits;
    unsigned char low;
    unsigned char high;
};

Lead lead_of(unsigned char byte)
{
    if (byte < FIRST_CONTINUATION)
        return {1, byte, 0, 0};
    // C0 and C1 could only start overlong forms of codes below 0x80.
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2, static_cast<unsigned char>(byte & 0x1FU), FIRST_CONTINUATION, LAST_CONTINUATION};
    const auto bits3 = static_cast<unsigned char>(byte & 0x0FU);
    if (byte == 0xE0)
        return {3, bits3, 0xA0, LAST_CONTINUATION};
    if (byte == 0xED)
        return {3, bits3, FIRST_CONTINUATION, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3, bits3, FIRST_CONTINUATION, LAST_CONTINUATION};
    const auto bits4 = static_cast<unsigned char>(byte & 0x07U);
    if (byte == 0xF0)
        return {4, bits4, 0x90, LAST_CONTINUATION};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4, bits4, FIRST_CONTINUATION, LAST_CONTINUATION};
    if (byte == 0xF4)
        return {4, bits4, FIRST_CONTINUATION, 0x8F};
    return {0, 0, 0, 0};
}

} // namespace

Utf8Decoder::Step Utf8Decoder::take(unsigned char byte)
{
    if (pending()) {
        // The refused byte is not stored, nor taken here as the start of another sequence.
        if (byte < low_ || byte > high_)
            return end(Step::MALFORMED);
        bytes_[size_++] = static_cast<char>(byte);
        // E2 96 88 gives 0x2, then 0x96, then 0x2588.
        code_ = code_ << 6U | (byte & 0x3FU);
        // Only the second byte's range is ever narrowed.
        low_ = FIRST_CONTINUATION;
        high_ = LAST_CONTINUATION;
        return size_ == length_ ? end(Step::CHARACTER) : Step::MORE;
    }
    const Lead lead = lead_of(byte);
    bytes_[0] = static_cast<char>(byte);
    size_ = 1;
    length_ = lead.length;
    code_ = lead.bits;
    if (lead.length < 2)
        return lead.length == 1 ? Step::CHARACTER : Step::MALFORMED;
    low_ = lead.low;
    high_ = lead.high;
    return Step::MORE;
}

bool Utf8Decoder::finish()
{
    const bool cut_short = pending();
    low_ = 0;
    return cut_short;
}

Utf8Decoder::Step Utf8Decoder::end(Step step)
{
    low_ = 0;
    return step;
}
