#include "textio/text_input.h"

namespace {

constexpr unsigned char CR = 0x0D;
constexpr unsigned char SUB = 0x1A;

} // namespace

int TextInput::get()
{
    for (;;) {
        while (next_ != end_) {
            const unsigned char byte = *next_++;
            // A CR is never a character of its own: CR LF and LF are one
            // line ending, and a stray CR must not shift the cells.
            if (byte == CR)
                continue;
            if (byte == SUB) {
                ended_ = true;
                next_ = end_;
                return END_OF_INPUT;
            }
            return byte;
        }
        if (ended_ || failed_)
            return END_OF_INPUT;
        const std::ptrdiff_t count = source_.read_block(block_, BLOCK_SIZE);
        // End of file is not remembered: a terminal delivers more after ^D.
        if (count <= 0) {
            failed_ = count < 0;
            return END_OF_INPUT;
        }
        next_ = block_;
        end_ = block_ + count;
    }
}
