#include <base/Files.h>
#include <base/FormDecode.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

TEST(FormDecode, DecodesPlusAndEscapesAndKeepsBrokenOnes) {
    struct Case {
        const char* text;
        std::string decoded;
    };
    const Case cases[] = {
        {"a+b", "a b"},
        {"%41%62%2b", "Ab+"},
        {"%7e%7E", "~~"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},
        {"%00x", std::string("\0x", 2)},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(base::FormDecode(c.text), c.decoded) << c.text;
}

TEST(ReadWholeFile, ReadsEveryByteAndAnswersNoneForAMissingFile) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("sf-base-read-" + std::to_string(::getpid()));
    const std::string bytes = std::string("line\r\n\0end", 10);
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    EXPECT_EQ(base::ReadWholeFile(path), bytes);
    std::filesystem::remove(path);
    EXPECT_EQ(base::ReadWholeFile(path), std::nullopt);
    EXPECT_EQ(base::ReadWholeFile(std::filesystem::temp_directory_path()), std::nullopt) << "a folder is not a file";
}

}  // namespace
