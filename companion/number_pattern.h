#ifndef BITMAP2DB_COMPANION_NUMBER_PATTERN_H
#define BITMAP2DB_COMPANION_NUMBER_PATTERN_H

#include "textio/fixed_text.h"

#include <cstddef>
#include <cstdint>

// A name made of a pattern with a number where its one %d is, as printf
// writes it, with a width (%3d) padded with spaces, or with zeros (%03d);
// %% is a '%'. A frame's file name is one, and so is a picture's label in
// a listing of several.
class NumberPattern {
public:
    // What a message calls the thing numbered ("frame") and the patterns it
    // shows ("walk%d.txt or walk%02d.txt").
    struct Words {
        const char* thing;
        const char* examples;
    };

    // Takes the pattern, which must outlive the object; false, and what is
    // wrong in reason, when it is not one.
    bool read(const char* pattern, const Words& words, FixedText<512>& reason);
    // The longest name made of the pattern, and its NUL.
    [[nodiscard]] std::size_t most_size() const;
    // Number's name, into name, of most_size().
    void name(std::uint64_t number, char* name) const;
    // The pattern with its number left out, into name, of most_size().
    void stem(char* name) const;

private:
    static constexpr std::size_t MOST_WIDTH = 64;
    const char* pattern_ = nullptr;
    const char* conversion_ = nullptr;
    const char* after_ = nullptr;
    std::size_t width_ = 0;
    bool zeros_ = false;
};

#endif
