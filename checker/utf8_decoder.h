#ifndef BITMAP2DB_CHECKER_UTF8_DECODER_H
#define BITMAP2DB_CHECKER_UTF8_DECODER_H

#include <array>
#include <cstddef>
#include <string_view>

// UTF-8 read a byte at a time, strictly: no overlong form, no surrogate,
// nothing above U+10FFFF.
class Utf8Decoder {
public:
    enum class Step {
        MORE,      // the byte begins or continues a character not yet whole
        CHARACTER, // the byte completes a character: code() and bytes()
        MALFORMED, // the bytes() so far begin no character
    };

    // A byte that cannot continue the pending sequence ends it as MALFORMED
    // and is not taken; it may begin one of its own.
    Step take(unsigned char byte);
    // The end of the input: whether it cut a pending sequence short, which
    // then begins no character.
    bool finish();

    [[nodiscard]] bool pending() const { return low_ != 0; }
    [[nodiscard]] char32_t code() const { return code_; }
    // The bytes of the last character, or those that begin none.
    [[nodiscard]] std::string_view bytes() const { return {bytes_.data(), size_}; }

private:
    Step end(Step step);

    std::array<char, 4> bytes_{};
    std::size_t size_ = 0;
    std::size_t length_ = 0;
    char32_t code_ = 0;
    // The range the next continuation byte must lie in; 0 when none is
    // awaited.
    unsigned char low_ = 0;
    unsigned char high_ = 0;
};

#endif
