#include "picture/file_start.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

// Each kind by the first bytes alone, up to KIND_BYTES of them, and the
// texts that start nearly so.
TEST(KindOfImage, IsToldByTheFirstBytesAlone)
{
    struct Case {
        std::string start;
        ImageKind kind;
    };
    const Case cases[] = {
        {"", ImageKind::NONE},
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, ImageKind::PNG},
        // As much of the signature as a file that short holds.
        {"\x89P", ImageKind::PNG},
        {"\x89PNx", ImageKind::NONE},
        {"BM\0"s, ImageKind::BMP},
        // A NUL in the last reserved byte, the tenth, after a size of no NUL.
        {"BM\1\1\1\1\1\1\1\0"s, ImageKind::BMP},
        {"BM\1\1\1\1\1\1\1\1\0"s, ImageKind::NONE},
        {"BM", ImageKind::NONE},
        {"P1\n40 32\n", ImageKind::PBM},
        {"P4#made by hand\n", ImageKind::PBM},
        {"P5 40 32 255\n", ImageKind::PGM},
        {"P2\r\n4", ImageKind::PGM},
        {"P6\t40", ImageKind::PPM},
        {"P3 #", ImageKind::PPM},
        // A width straight after the magic number, with no white space.
        {"P14 4", ImageKind::NONE},
        {"P1 \n\r\t", ImageKind::NONE},
        {"P1\v4", ImageKind::NONE},
        {"P1 x", ImageKind::NONE},
        {"P7 1", ImageKind::NONE},
        {"P0 1", ImageKind::NONE},
        {"P1", ImageKind::NONE},
        // The width at the last byte looked at, and just past it.
        {"P1" + std::string(13, ' ') + "4", ImageKind::PBM},
        {"P1" + std::string(14, ' ') + "4", ImageKind::NONE},
    };
    for (const Case& each : cases) {
        const auto* const start = reinterpret_cast<const unsigned char*>(each.start.data());
        EXPECT_EQ(kind_of_image(start, each.start.size()), each.kind) << ::testing::PrintToString(each.start);
    }
}

} // namespace
