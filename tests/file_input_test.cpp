#include "textio/file_input.h"

#include "textio/text_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

TEST(FileInput, IsReadInBinarySoTextInputAloneDropsCrAndStopsAtSub)
{
    const std::string path = testing::TempDir() + "file_input_test.txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("o\r\n\xff\r\n\x1a" "after", file);
    std::fclose(file);

    FileInput source(path.c_str());
    ASSERT_TRUE(source.is_open());
    TextInput in(source);
    std::string delivered;
    for (int c = in.get(); c != END_OF_INPUT; c = in.get())
        delivered += static_cast<char>(c);
    EXPECT_EQ(delivered, "o\n\xff\n");
    EXPECT_FALSE(in.failed());
    std::remove(path.c_str());
}

TEST(FileInput, AMissingFileIsNotOpenAndErrnoSaysWhy)
{
    errno = 0;
    const FileInput source((testing::TempDir() + "no such file").c_str());
    EXPECT_FALSE(source.is_open());
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
