#include "textio/text_input.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char CR = 0x0D;
constexpr unsigned char SUB = 0x1A;

// A run of CR bytes is passed over a word at a time: a flood of them is the
// one input whose cost grows with its size.
const unsigned char* skip_carriage_returns(const unsigned char* next, const unsigned char* end)
{
    constexpr std::uint64_t CR_WORD = 0x0D0D0D0D0D0D0D0DU;
    for (std::uint64_t word = 0; end - next >= 8; next += 8) {
        std::memcpy(&word, next, sizeof word);
        if (word != CR_WORD)
            break;
    }
    while (next != end && *next == CR)
        ++next;
    return next;
}

} // namespace

int TextInput::get()
{
    for (;;) {
        while (next_ != end_) {
            const unsigned char byte = *next_++;
            // A CR is never a character of its own: CR LF and LF are one
            // line ending, and a stray CR must not shift the cells.
            if (byte == CR) {
                next_ = skip_carriage_returns(next_, end_);
                continue;
            }
            if (byte == SUB) {
                ended_ = true;
                next_ = end_;
                return END_OF_INPUT;
            }
            return byte;
        }
        if (ended_ || failed())
            return END_OF_INPUT;
        errno = 0;
        const std::ptrdiff_t count = source_.read_block(block_, BLOCK_SIZE);
        // End of file is not remembered: a terminal delivers more after ^D.
        if (count <= 0) {
            if (count < 0)
                error_ = errno != 0 ? errno : EIO;
            return END_OF_INPUT;
        }
        next_ = block_;
        end_ = block_ + count;
    }
}
