#ifndef BITMAP2DB_TEXTIO_FIXED_TEXT_H
#define BITMAP2DB_TEXTIO_FIXED_TEXT_H

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// A number as upper-case hexadecimal, zero-padded to at least width digits.
struct Hex {
    std::uint64_t value;
    std::size_t width;
};

// A short text put together in place, for messages and pieces of a drawing:
// no allocation, so no exceptions, and what does not fit is cut off. Numbers
// go in through to_chars, which, unlike printf, knows nothing of locales and
// brings in no formatting library.
template <std::size_t CAPACITY>
class FixedText {
public:
    FixedText& operator<<(std::string_view piece)
    {
        const std::size_t count = std::min(piece.size(), CAPACITY - size_);
        std::copy_n(piece.data(), count, text_ + size_);
        size_ += count;
        text_[size_] = '\0';
        return *this;
    }
    FixedText& operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
    FixedText& operator<<(Number number)
    {
        char digits[24];
        const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
    FixedText& operator<<(Hex hex)
    {
        char digits[16];
        char* const end = std::to_chars(digits, digits + sizeof digits, hex.value, 16).ptr;
        const auto size = static_cast<std::size_t>(end - digits);
        std::transform(digits, end, digits, [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
        for (std::size_t pad = size; pad < hex.width; ++pad)
            *this << '0';
        return *this << std::string_view(digits, size);
    }

    [[nodiscard]] std::string_view view() const { return {text_, size_}; }
    [[nodiscard]] const char* c_str() const { return text_; }

private:
    char text_[CAPACITY + 1] = {};
    std::size_t size_ = 0;
};

#endif
