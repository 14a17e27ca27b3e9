/*
 * Checks how a path given to NamedInput selects its source: a lone dash reads standard input,
 * other paths open a file. The tests look at the name, at whether it is open, and at the bytes
 * read, CR included.
 */
#include "companion/named_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

TEST(NamedInput, ADashIsStandardInput)
{
    NamedInput input("-");
    EXPECT_STREQ(input.name(), NamedInput::STANDARD_INPUT_NAME);
    EXPECT_TRUE(input.is_open());
#ifndef _WIN32
    // What a pipe on standard input holds is what the source reads.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(write(pipe_ends[1], "o\r\n", 3), 3);
    close(pipe_ends[1]);
    // The input already exists here, so replacing descriptor 0 itself is what makes its source
    // read the pipe.
    const int saved = dup(STDIN_FILENO);
    dup2(pipe_ends[0], STDIN_FILENO);
    close(pipe_ends[0]);
    unsigned char buffer[8];
    const std::ptrdiff_t count = input.source().read_block(buffer, sizeof buffer);
    // Standard input is put back before the count is asserted: a failed ASSERT leaves the test at
    // once, and later tests would be left with the pipe.
    dup2(saved, STDIN_FILENO);
    close(saved);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 3), "o\r\n");
#endif
}

// Only a dash alone: a file may be called "-" when a directory comes with it.
TEST(NamedInput, AnyOtherPathIsAFileOfThatName)
{
    const std::string path = testing::TempDir() + "-";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("o\r\n", file);
    std::fclose(file);

    NamedInput input(path.c_str());
    EXPECT_EQ(input.name(), path);
    ASSERT_TRUE(input.is_open());
    unsigned char buffer[8];
    ASSERT_EQ(input.source().read_block(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 3), "o\r\n");
    std::remove(path.c_str());
}

TEST(NamedInput, AMissingFileIsNotOpenAndErrnoSaysWhy)
{
    for (const std::string& path : {testing::TempDir() + "no such file", std::string("-no such file")}) {
        SCOPED_TRACE(path);
        // Cleared so that an ENOENT left by the round before cannot pass for this one's.
        errno = 0;
        const NamedInput input(path.c_str());
        EXPECT_EQ(input.name(), path);
        EXPECT_FALSE(input.is_open());
        EXPECT_EQ(errno, ENOENT);
    }
}

} // namespace
