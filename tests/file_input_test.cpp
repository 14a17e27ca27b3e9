#include "platform/file_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string file_with(const char* name, const std::string& bytes)
{
    std::string path = testing::TempDir() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

// In binary, so that TextInput alone decides what CR and SUB mean, as it
// does for standard input: a C runtime's text mode would drop the CRs before
// LFs and end the file at the SUB.
TEST(FileInput, DeliversTheBytesAsTheyStand)
{
    const std::string bytes("o\r\n\xff\r\n\x1a" "after\r", 13);
    const std::string path = file_with("file_input_test.txt", bytes);
    FileInput source(path.c_str());
    ASSERT_TRUE(source.is_open());
    unsigned char buffer[64];
    const std::ptrdiff_t count = source.read_block(buffer, sizeof buffer);
    ASSERT_EQ(count, static_cast<std::ptrdiff_t>(bytes.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), bytes.size()), bytes);
    EXPECT_EQ(source.read_block(buffer, sizeof buffer), 0);
    std::remove(path.c_str());
}

TEST(FileInput, AMissingFileIsNotOpenAndErrnoSaysWhy)
{
    errno = 0;
    const FileInput source((testing::TempDir() + "no such file").c_str());
    EXPECT_FALSE(source.is_open());
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileInput, AFailedReadIsAFailure)
{
    // A directory opens as a file on POSIX systems, and then cannot be read.
    FileInput source(testing::TempDir().c_str());
    if (!source.is_open())
        GTEST_SKIP() << "a directory does not open as a file here";
    unsigned char buffer[64];
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE(testing::Message() << "read " << read);
        errno = 0;
        EXPECT_EQ(source.read_block(buffer, sizeof buffer), -1);
        EXPECT_EQ(errno, EISDIR);
    }
}

} // namespace
