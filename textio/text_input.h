#ifndef BITMAP2DB_TEXTIO_TEXT_INPUT_H
#define BITMAP2DB_TEXTIO_TEXT_INPUT_H

#include "textio/platform.h"

#include <cstddef>

constexpr int END_OF_INPUT = -1;

// Standard input as text: CR bytes vanish, the first SUB ends it for good.
class TextInput {
public:
    static constexpr std::size_t BLOCK_SIZE = 64 * 1024;

    explicit TextInput(ByteSource& source) : source_(source) {}
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // The next byte as an unsigned value, or END_OF_INPUT.
    int get();
    bool failed() const { return failed_; }

private:
    ByteSource& source_;
    const unsigned char* next_ = nullptr;
    const unsigned char* end_ = nullptr;
    bool ended_ = false;
    bool failed_ = false;
    unsigned char block_[BLOCK_SIZE];
};

#endif
