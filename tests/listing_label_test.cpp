/*
 * Pins down by tables how a path becomes a label and which strings are accepted as one.
 */
#include "checker/listing_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NamedFile {
    const char* path;
    const char* label;
};

} // namespace

TEST(ListingLabel, IsTheFilesStemMadeAName)
{
    // The last extension goes, then each byte that fits no name becomes an underscore, so the two
    // bytes \xc3\xa9 give two. A result that starts with no letter gets "picture_" in front.
    const NamedFile cases[] = {
        {"logo.h", "logo"},
        {"pictures/logo.h", "logo"},
        {"pictures\\logo.h", "logo"},
        {"pictures.v2/logo", "logo"},
        {"my-logo.v2.h", "my_logo_v2"},
        {"Logo_2.h", "Logo_2"},
        {"2x.h", "picture_2x"},
        {"_logo.h", "picture__logo"},
        {".h", "picture__h"},
        {"logo.", "logo"},
        {"caf\xc3\xa9.h", "caf__"},
        {"/dev/stdout", "stdout"},
    };
    for (const NamedFile& file : cases) {
        SCOPED_TRACE(file.path);
        EXPECT_EQ(std::string(label_of_file(file.path).view()), file.label);
    }
}

TEST(ListingLabel, TakesALetterThenLettersDigitsAndUnderscores)
{
    // 31 characters are the longest label taken: 26 + 5 here, and 26 + 6 is refused below.
    for (const char* label : {"a", "Z", "logo_2", "L2_", "abcdefghijklmnopqrstuvwxyzABCDE"})
        EXPECT_TRUE(is_label(label)) << label;
    for (const char* label : {"", "2logo", "_logo", "lo-go", "lo.go", "lo go", "logo:", "caf\xc3\xa9", "@logo",
                              "abcdefghijklmnopqrstuvwxyzABCDEF"})
        EXPECT_FALSE(is_label(label)) << label;
}
