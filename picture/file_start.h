#ifndef BITMAP2DB_PICTURE_FILE_START_H
#define BITMAP2DB_PICTURE_FILE_START_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The images img2bitmap reads.
enum class ImageKind { NONE, PNG, BMP, PBM, PGM, PPM };

// How many of a file's first bytes tell what kind of image it is.
constexpr std::size_t KIND_BYTES = 16;

inline constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What kind of image a file is, by its first bytes, size of them: the one
// rule by which img2bitmap chooses its reader and a companion given an
// image says so, not the first fault its text would have. Each kind starts
// as no text does:
// - a PNG with the first four bytes of its signature, or as many of them
//   as the file holds (its CR and SUB, which a text reader may take for
//   its own, are not looked at);
// - a BMP with "BM" and a NUL among its first ten bytes, in its size or
//   the reserved fields after it;
// - a netpbm image with its magic number, then white space as netpbm skips
//   it (space, tab, LF, CR) and its width, or a comment: no label of that
//   name in a listing is followed so.
inline ImageKind kind_of_image(const unsigned char* start, std::size_t size)
{
    size = std::min(size, KIND_BYTES);
    if (size == 0)
        return ImageKind::NONE;
    if (std::memcmp(start, PNG_SIGNATURE, std::min<std::size_t>(size, 4)) == 0)
        return ImageKind::PNG;
    if (size >= 2 && start[0] == 'B' && start[1] == 'M') {
        const unsigned char* const reserved_end = start + std::min<std::size_t>(size, 10);
        return std::find(start + 2, reserved_end, 0) != reserved_end ? ImageKind::BMP : ImageKind::NONE;
    }
    if (size < 3 || start[0] != 'P' || start[1] < '1' || start[1] > '6')
        return ImageKind::NONE;
    const auto is_space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const unsigned char* const end = start + size;
    const unsigned char* const first = std::find_if_not(start + 2, end, is_space);
    if (first == end || !(*first == '#' || (first > start + 2 && *first >= '0' && *first <= '9')))
        return ImageKind::NONE;
    constexpr ImageKind NETPBM[] = {ImageKind::PBM, ImageKind::PGM, ImageKind::PPM};
    return NETPBM[static_cast<std::size_t>(start[1] - '1') % 3];
}

// The first bytes of a file, which tell an image that img2bitmap reads.
class FileStart {
public:
    // Each byte of the file in turn, from its first.
    void take(unsigned char byte)
    {
        if (taken_ < bytes_.size())
            bytes_[static_cast<std::size_t>(taken_)] = byte;
        nul_ = nul_ || byte == 0;
        ++taken_;
    }

    // "a PNG image", "a BMP image", "a PBM image" and so on, or empty.
    [[nodiscard]] std::string_view image_kind() const
    {
        switch (kind_of_image(bytes_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(taken_, KIND_BYTES)))) {
        case ImageKind::NONE:
            break;
        case ImageKind::PNG:
            return "a PNG image";
        case ImageKind::BMP:
            return "a BMP image";
        case ImageKind::PBM:
            return "a PBM image";
        case ImageKind::PGM:
            return "a PGM image";
        case ImageKind::PPM:
            return "a PPM image";
        }
        return {};
    }

    // The first bytes, NULs past the file's end.
    [[nodiscard]] const char* bytes() const { return reinterpret_cast<const char*>(bytes_.data()); }
    [[nodiscard]] bool has_nul() const { return nul_; }

private:
    std::array<unsigned char, KIND_BYTES> bytes_{};
    std::uint64_t taken_ = 0;
    bool nul_ = false;
};

#endif
