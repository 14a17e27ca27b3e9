// What the PNG fuzz target gives the decoder: a change to the image data
// that still inflates reaches the pixels, not the check of the checksums.

#include "scanner/decode_image.h"
#include "scanner/scan_image.h"

#include "fuzzed_png.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned WIDTH = 40;
constexpr unsigned HEIGHT = 32;

void append_chunk(Bytes& png, const char* type, const Bytes& data)
{
    const std::size_t at = png.size();
    png.resize(at + 12 + data.size());
    fuzzed_png::put_be32(png.data() + at, static_cast<std::uint32_t>(data.size()));
    std::copy_n(type, 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4));
    std::copy(data.begin(), data.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    fuzzed_png::put_be32(png.data() + at + 8 + data.size(), crc32(png.data() + at + 4, data.size() + 4));
}

// A white 40 x 32 grey PNG, its image data stored, not deflated, so that a
// changed byte of it is a changed pixel; split into IDAT chunks where asked.
Bytes white_png(std::vector<std::size_t> splits = {})
{
    const Bytes rows = [] {
        Bytes raw;
        for (unsigned y = 0; y < HEIGHT; ++y) {
            raw.push_back(0);
            raw.insert(raw.end(), WIDTH, 255);
        }
        return raw;
    }();
    Bytes stream(compressBound(rows.size()));
    uLongf length = stream.size();
    EXPECT_EQ(compress2(stream.data(), &length, rows.data(), rows.size(), 0), Z_OK);
    stream.resize(length);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header(13);
    fuzzed_png::put_be32(header.data(), WIDTH);
    fuzzed_png::put_be32(header.data() + 4, HEIGHT);
    header[8] = 8;
    append_chunk(png, "IHDR", header);
    splits.push_back(stream.size());
    std::size_t from = 0;
    for (const std::size_t to : splits) {
        append_chunk(png, "IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(from),
                                        stream.begin() + static_cast<std::ptrdiff_t>(to)));
        from = to;
    }
    append_chunk(png, "IEND", {});
    return png;
}

// The decoder joins the image data in the file it is given: a copy of it.
std::optional<DecodeError> decode(Bytes png, Image& image)
{
    return decode_image(png.data(), png.size(), ScanOptions{}, image);
}

std::string refusal(const Bytes& png)
{
    Image image;
    const std::optional<DecodeError> error = decode(png, image);
    return error ? std::string(error->reason.view()) : "";
}

constexpr std::size_t FIRST_IDAT_DATA = 8 + 25 + 8;

// Where a byte of the image data is in the file, the data split at split.
std::size_t in_file(std::size_t byte, std::size_t split)
{
    return FIRST_IDAT_DATA + byte + (byte < split ? 0 : 12);
}

// The stream's bytes: the sample of the last pixel of the last row is
// the last byte of its stored block, before its checksum.
std::size_t stream_bytes()
{
    return white_png().size() - FIRST_IDAT_DATA - 4 - 12;
}

TEST(FuzzedPng, AChangedPixelReachesTheDecoder)
{
    Bytes png = white_png();
    ASSERT_EQ(refusal(png), "");
    png[in_file(stream_bytes() - 5, stream_bytes())] = 0;
    const Bytes mended = fuzzed_png::mended(png.data(), png.size());
    EXPECT_EQ(refusal(mended), "");
    Image image;
    ASSERT_FALSE(decode(mended, image));
    EXPECT_EQ(image.at(WIDTH - 1, HEIGHT - 1).red, 0U);
    EXPECT_EQ(image.at(WIDTH - 2, HEIGHT - 1).red, 255U);
}

TEST(FuzzedPng, AChecksumAcrossTwoChunksIsMended)
{
    for (const std::size_t split : {stream_bytes() - 2, stream_bytes() - 4, std::size_t{1}}) {
        Bytes png = white_png({split});
        png[in_file(stream_bytes() - 5, split)] = 7;
        EXPECT_EQ(refusal(fuzzed_png::mended(png.data(), png.size())), "") << "split at " << split;
    }
}

TEST(FuzzedPng, WhatHoldsIsLeftAsItIs)
{
    const Bytes png = white_png({100});
    EXPECT_EQ(fuzzed_png::mended(png.data(), png.size()), png);
}

TEST(FuzzedPng, ImageDataThatDoesNotInflateIsLeftToTheDecoder)
{
    const std::size_t block = FIRST_IDAT_DATA + 2;
    // A stored block's length, and its check, saying more than is there;
    // a block of the type that deflate has not.
    for (const std::vector<std::pair<std::size_t, unsigned char>>& damage :
         {std::vector<std::pair<std::size_t, unsigned char>>{{block + 1, 0xFF}, {block + 3, 0x00}},
          std::vector<std::pair<std::size_t, unsigned char>>{{block, 0x07}}}) {
        Bytes png = white_png();
        for (const auto& [at, value] : damage)
            png[at] = value;
        const Bytes mended = fuzzed_png::mended(png.data(), png.size());
        EXPECT_NE(refusal(mended), "");
        const auto data = [](const Bytes& file) {
            return Bytes(file.begin() + FIRST_IDAT_DATA, file.begin() + static_cast<std::ptrdiff_t>(FIRST_IDAT_DATA +
                                                                                                     stream_bytes()));
        };
        EXPECT_EQ(data(mended), data(png)) << "damaged at " << damage.front().first;
    }
}

} // namespace
