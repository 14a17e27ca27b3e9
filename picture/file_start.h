#ifndef BITMAP2DB_PICTURE_FILE_START_H
#define BITMAP2DB_PICTURE_FILE_START_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

// The first bytes of a file, which tell an image that img2bitmap reads: a
// companion given one for a picture or a listing says so, not the first
// fault its text would have.
class FileStart {
public:
    // Each byte of the file in turn, from its first.
    void take(unsigned char byte)
    {
        if (taken_ < bytes_.size())
            bytes_[static_cast<std::size_t>(taken_)] = static_cast<char>(byte);
        if (byte == 0 && first_nul_ == NONE)
            first_nul_ = taken_;
        ++taken_;
    }

    // "a PNG image", "a BMP image", "a PBM image" and so on, or empty.
    [[nodiscard]] std::string_view image_kind() const
    {
        constexpr std::string_view NETPBM[] = {"a PBM image", "a PGM image", "a PPM image"};
        const char* const start = bytes_.data();
        if (std::memcmp(start, "\x89PNG", 4) == 0)
            return "a PNG image";
        // A BMP's header has NULs among its first ten bytes.
        if (std::memcmp(start, "BM", 2) == 0 && first_nul_ < 10)
            return "a BMP image";
        // A netpbm image's magic number, then its width or a comment, as no
        // label of that name in a listing is followed.
        const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
        if (start[0] == 'P' && start[1] >= '1' && start[1] <= '6' && start[2] != '\0' &&
            std::strchr(" \t\n\v\f", start[2]) != nullptr && (is_digit(start[3]) || start[3] == '#'))
            return NETPBM[static_cast<std::size_t>(start[1] - '1') % 3];
        return {};
    }

    // The first four bytes, NULs past the file's end.
    [[nodiscard]] const char* bytes() const { return bytes_.data(); }
    [[nodiscard]] bool has_nul() const { return first_nul_ != NONE; }

private:
    static constexpr std::uint64_t NONE = ~std::uint64_t{0};
    std::array<char, 4> bytes_{};
    std::uint64_t taken_ = 0;
    std::uint64_t first_nul_ = NONE;
};

#endif
