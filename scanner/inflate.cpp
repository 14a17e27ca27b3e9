#include "scanner/inflate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace {

constexpr unsigned MAX_CODE_BITS = 15;
// Codes this long or shorter, nearly all of them, are decoded by one look
// into a table; longer ones length by length.
constexpr unsigned FAST_BITS = 9;
constexpr unsigned LITERAL_LENGTH_CODES = 288;
constexpr unsigned DISTANCE_CODES = 32;
constexpr unsigned CODE_LENGTH_CODES = 19;
constexpr unsigned END_OF_BLOCK = 256;
constexpr unsigned FIRST_LENGTH = 257;

constexpr std::array<std::uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DISTANCE_BASE = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                         1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of the code its
// code lengths are written in.
constexpr std::array<std::uint8_t, CODE_LENGTH_CODES> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// The stream's bits, taken from each byte's lowest first. Past the end of
// the data it gives zeros, and says so once they are taken.
class Bits {
public:
    Bits(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    // At least count bits, count up to 57, ready to be looked at.
    void need(unsigned count)
    {
        if (count_ >= count)
            return;
        for (; count_ <= 56; count_ += 8, ++next_)
            buffer_ |= std::uint64_t{next_ < size_ ? data_[next_] : 0U} << count_;
    }
    [[nodiscard]] unsigned peek(unsigned count) const
    {
        return static_cast<unsigned>(buffer_ & ((std::uint64_t{1} << count) - 1));
    }
    void drop(unsigned count)
    {
        buffer_ >>= count;
        count_ -= count;
    }
    unsigned take(unsigned count)
    {
        need(count);
        const unsigned value = peek(count);
        drop(count);
        return value;
    }
    void to_byte() { drop(count_ % 8); }
    // The first byte none of whose bits were taken.
    [[nodiscard]] std::size_t end() const { return next_ - count_ / 8; }
    // Counted in bytes first: in bits the sizes would wrap on a 32-bit system.
    [[nodiscard]] bool past_data() const { return next_ > size_ && (next_ - size_) * 8 > count_; }
    // Whole bytes, the buffer emptied first; whether there were so many.
    bool copy_bytes(unsigned char* out, std::size_t count)
    {
        const std::size_t at = end();
        buffer_ = 0;
        count_ = 0;
        next_ = at;
        if (size_ - std::min(at, size_) < count)
            return false;
        std::copy_n(data_ + at, count, out);
        next_ += count;
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

// A canonical Huffman code, told by each symbol's code length.
struct Code {
    // For the next fast_bits bits, the symbol they start with and its
    // code's length, symbol << 4 | length; 0 for a longer code, or bits
    // that are no code.
    std::array<std::uint16_t, 1U << FAST_BITS> fast;
    // FAST_BITS, or the longest code's length where that is shorter: a
    // stream may be little else than blocks of a few short codes each, and
    // filling the whole table for each would be most of its time.
    unsigned fast_bits = 0;
    // How many codes of each length, and the symbols in the order of their codes.
    std::array<std::uint16_t, MAX_CODE_BITS + 1> counts;
    std::array<std::uint16_t, LITERAL_LENGTH_CODES> symbols;
};

// A block's two codes.
struct Codes {
    Code literals;
    Code distances;
};

// False for lengths that give more codes than there are, or leave codes
// unused: as zlib, a code of one symbol, one bit long, is let be, and one
// of no symbols at all, which decodes nothing, unless the code must be
// complete.
bool build(Code& code, const std::uint8_t* lengths, unsigned count, bool complete = false)
{
    code.counts.fill(0);
    // Symbols of no code are skipped, not counted: one count bumped for
    // each of a long run of them makes each bump wait for the one before.
    for (unsigned symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] != 0)
            ++code.counts[lengths[symbol]];
    }
    int left = 1;
    unsigned longest = 0;
    for (unsigned length = 1; length <= MAX_CODE_BITS; ++length) {
        left = 2 * left - code.counts[length];
        if (left < 0)
            return false;
        if (code.counts[length] != 0)
            longest = length;
    }
    if (left > 0 && (longest > 1 || complete))
        return false;
    // Where the codes of each length start among the symbols.
    std::array<std::uint16_t, MAX_CODE_BITS + 1> offsets{};
    std::partial_sum(code.counts.begin(), code.counts.end() - 1, offsets.begin() + 1);
    for (unsigned symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] != 0)
            code.symbols[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
    code.fast_bits = std::min(longest, FAST_BITS);
    const unsigned fast_size = 1U << code.fast_bits;
    std::fill_n(code.fast.begin(), fast_size, 0);
    unsigned next = 0;
    unsigned index = 0;
    for (unsigned length = 1; length <= code.fast_bits; ++length, next <<= 1) {
        for (unsigned nth = 0; nth < code.counts[length]; ++nth, ++next, ++index) {
            // Codes are sent from their highest bit: the table is looked
            // into with the bits reversed.
            unsigned reversed = 0;
            for (unsigned bit = 0; bit < length; ++bit)
                reversed |= (next >> bit & 1U) << (length - 1 - bit);
            const auto entry = static_cast<std::uint16_t>(unsigned{code.symbols[index]} << 4 | length);
            for (unsigned at = reversed; at < fast_size; at += 1U << length)
                code.fast[at] = entry;
        }
    }
    return true;
}

// The next symbol, or -1 for bits that are no code.
int decode(Bits& bits, const Code& code)
{
    bits.need(MAX_CODE_BITS);
    if (const unsigned entry = code.fast[bits.peek(code.fast_bits)]; entry != 0) {
        bits.drop(entry & 15U);
        return static_cast<int>(entry >> 4);
    }
    const unsigned sent = bits.peek(MAX_CODE_BITS);
    int value = 0;
    int first = 0;
    int index = 0;
    for (unsigned length = 1; length <= MAX_CODE_BITS; ++length) {
        value |= static_cast<int>(sent >> (length - 1) & 1U);
        const int count = code.counts[length];
        if (value - first < count) {
            bits.drop(length);
            return code.symbols[static_cast<unsigned>(index + value - first)];
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return -1;
}

// A dynamic block's two codes, from the code lengths it starts with.
bool read_codes(Bits& bits, Codes& codes)
{
    const unsigned literal_count = bits.take(5) + FIRST_LENGTH;
    const unsigned distance_count = bits.take(5) + 1;
    const unsigned length_count = bits.take(4) + 4;
    if (literal_count > 286 || distance_count > 30)
        return false;
    std::array<std::uint8_t, LITERAL_LENGTH_CODES + DISTANCE_CODES> lengths{};
    for (unsigned nth = 0; nth < length_count; ++nth)
        lengths[CODE_LENGTH_ORDER[nth]] = static_cast<std::uint8_t>(bits.take(3));
    // As zlib, the code lengths' own code leaves no code unused, even when
    // it has one code alone.
    Code code_lengths;
    if (!build(code_lengths, lengths.data(), CODE_LENGTH_CODES, true))
        return false;
    const unsigned total = literal_count + distance_count;
    for (unsigned at = 0; at < total;) {
        const int symbol = decode(bits, code_lengths);
        if (symbol < 0 || bits.past_data())
            return false;
        if (symbol < 16) {
            lengths[at++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        // A run: of the length before, or of zeros.
        std::uint8_t repeated = 0;
        unsigned run = 0;
        if (symbol == 16) {
            if (at == 0)
                return false;
            repeated = lengths[at - 1];
            run = 3 + bits.take(2);
        } else {
            run = symbol == 17 ? 3 + bits.take(3) : 11 + bits.take(7);
        }
        if (run > total - at)
            return false;
        std::fill_n(lengths.begin() + at, run, repeated);
        at += run;
    }
    return lengths[END_OF_BLOCK] != 0 && build(codes.literals, lengths.data(), literal_count) &&
           build(codes.distances, lengths.data() + literal_count, distance_count);
}

// The codes of every block of fixed codes.
void build_fixed_codes(Codes& codes)
{
    std::array<std::uint8_t, LITERAL_LENGTH_CODES> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    build(codes.literals, lengths.data(), LITERAL_LENGTH_CODES);
    lengths.fill(5);
    build(codes.distances, lengths.data(), DISTANCE_CODES);
}

// A match repeats the last distance bytes: they are copied a span at a
// time, each span twice the last, so that no copy overlaps its source.
void copy_match(unsigned char* to, std::size_t distance, std::size_t length)
{
    const unsigned char* const from = to - distance;
    while (length > 0) {
        const std::size_t span = std::min(static_cast<std::size_t>(to - from), length);
        std::memcpy(to, from, span);
        to += span;
        length -= span;
    }
}

// One block's symbols, up to its end.
Inflated inflate_block(Bits& bits, const Codes& codes, unsigned char* out, std::size_t out_size, std::size_t& made)
{
    for (;;) {
        const int symbol = decode(bits, codes.literals);
        // Zeros past the data may be no code, or any code.
        if (bits.past_data())
            return Inflated::SHORT;
        if (symbol < 0)
            return Inflated::DAMAGED;
        if (symbol < static_cast<int>(END_OF_BLOCK)) {
            if (made == out_size)
                return Inflated::LONG;
            out[made++] = static_cast<unsigned char>(symbol);
            continue;
        }
        if (symbol == static_cast<int>(END_OF_BLOCK))
            return Inflated::WHOLE;
        const auto length_code = static_cast<unsigned>(symbol) - FIRST_LENGTH;
        if (length_code >= LENGTH_BASE.size())
            return Inflated::DAMAGED;
        const std::size_t length = LENGTH_BASE[length_code] + bits.take(LENGTH_EXTRA[length_code]);
        const int distance_code = decode(bits, codes.distances);
        if (bits.past_data())
            return Inflated::SHORT;
        if (distance_code < 0 || static_cast<unsigned>(distance_code) >= DISTANCE_BASE.size())
            return Inflated::DAMAGED;
        const auto at = static_cast<unsigned>(distance_code);
        const std::size_t distance = DISTANCE_BASE[at] + bits.take(DISTANCE_EXTRA[at]);
        if (bits.past_data())
            return Inflated::SHORT;
        if (distance > made)
            return Inflated::DAMAGED;
        if (length > out_size - made)
            return Inflated::LONG;
        copy_match(out + made, distance, length);
        made += length;
    }
}

// A stored block's bytes, its length first.
Inflated copy_stored_block(Bits& bits, unsigned char* out, std::size_t out_size, std::size_t& made)
{
    bits.to_byte();
    const unsigned length = bits.take(16);
    const unsigned complement = bits.take(16);
    if (bits.past_data())
        return Inflated::SHORT;
    if (length != (~complement & 0xFFFFU))
        return Inflated::DAMAGED;
    if (length > out_size - made)
        return Inflated::LONG;
    if (!bits.copy_bytes(out + made, length))
        return Inflated::SHORT;
    made += length;
    return Inflated::WHOLE;
}

} // namespace

Inflation inflate_exactly(const unsigned char* data, std::size_t size, unsigned char* out, std::size_t out_size)
{
    if (size < 2)
        return {Inflated::SHORT, size};
    // Deflate in a window of at most 32 KiB, with no preset dictionary.
    const unsigned method = data[0];
    const unsigned flags = data[1];
    if ((method << 8 | flags) % 31 != 0 || (method & 15U) != 8 || method >> 4 > 7 || (flags & 0x20U) != 0)
        return {Inflated::DAMAGED, 0};
    Bits bits(data + 2, size - 2);
    Codes dynamic;
    // Built at the first block of them, once a stream, for a stream may be
    // little else than such blocks, each a few bits long; kept apart from
    // a dynamic block's, which may come between them. Not once for all
    // streams: a static's guard would bring a threading runtime into the
    // Windows program.
    Codes fixed;
    bool fixed_built = false;
    std::size_t made = 0;
    for (bool last = false; !last;) {
        last = bits.take(1) != 0;
        const unsigned type = bits.take(2);
        Inflated block = Inflated::DAMAGED;
        if (type == 0) {
            block = copy_stored_block(bits, out, out_size, made);
        } else if (type == 1) {
            if (!fixed_built)
                build_fixed_codes(fixed);
            fixed_built = true;
            block = inflate_block(bits, fixed, out, out_size, made);
        } else if (type == 2) {
            if (!read_codes(bits, dynamic))
                return {bits.past_data() ? Inflated::SHORT : Inflated::DAMAGED, 0};
            block = inflate_block(bits, dynamic, out, out_size, made);
        }
        if (block != Inflated::WHOLE)
            return {block, 0};
    }
    return {made == out_size ? Inflated::WHOLE : Inflated::SHORT, 2 + bits.end()};
}
