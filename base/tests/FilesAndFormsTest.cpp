/*
 * Checks the decoding of form text and the reading of whole files, including input that is
 * malformed or missing.
 */
#include <base/Files.h>
#include <base/FormDecode.h>

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(FormDecode, DecodesPlusAndEscapesAndKeepsBrokenOnes) {
    struct Case {
        const char* text;
        // A std::string with an explicit length, since one row expects a zero byte that would end
        // a C string.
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
    const sf_test::TempFolder folder("sf-base");
    const std::filesystem::path path = folder / "bytes";
    const std::string bytes = std::string("line\r\n\0end", 10);
    {
        // Binary mode keeps "\r\n" and the zero byte as they are, and the enclosing block closes
        // the file before it is read.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    EXPECT_EQ(base::ReadWholeFile(path), bytes);
    std::filesystem::remove(path);
    EXPECT_EQ(base::ReadWholeFile(path), std::nullopt);
    EXPECT_EQ(base::ReadWholeFile(folder.Path()), std::nullopt) << "a folder is not a file";
}

}  // namespace
