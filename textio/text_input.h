#ifndef BITMAP2DB_TEXTIO_TEXT_INPUT_H
#define BITMAP2DB_TEXTIO_TEXT_INPUT_H

#include "textio/byte_stream.h"

#include <cstddef>

constexpr int END_OF_INPUT = -1;

// Bytes read as text: CR bytes vanish, the first SUB ends it for good.
class TextInput {
public:
    static constexpr std::size_t BLOCK_SIZE = std::size_t{64} * 1024;

    // The block is left as it is: only bytes a read has put there are read.
    // cppcheck-suppress uninitMemberVar
    explicit TextInput(ByteSource& source) : source_(source) {}
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // The next byte as an unsigned value, or END_OF_INPUT.
    int get();
    [[nodiscard]] bool failed() const { return error_ != 0; }
    // Why a read failed, as an errno value; 0 while none has.
    [[nodiscard]] int error() const { return error_; }
    // Whether a SUB has ended the input, rather than the end of the file.
    [[nodiscard]] bool ended() const { return ended_; }

private:
    ByteSource& source_;
    const unsigned char* next_ = nullptr;
    const unsigned char* end_ = nullptr;
    bool ended_ = false;
    int error_ = 0;
    unsigned char block_[BLOCK_SIZE];
};

#endif
