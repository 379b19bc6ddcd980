/*
 * Checks the .strings reader and the localization built on it. OWParseStrings takes raw bytes in
 * UTF-8 or UTF-16 of either byte order, with or without a mark, and yields a key-to-text table or
 * an error that begins with the file name and line. On reload, OWLocalization reads the
 * AppleLanguages list from the user defaults and picks the first listed language with a table in
 * the bundle root, also trying the tag without its region, and falls back to en otherwise.
 * OWLocalizedString answers the key itself when the text is missing or the table failed to read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OWLocalizedStrings.h"
#include "OWUserDefaults.h"
#include "ow_test_images.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Writes each UTF-16 code unit as two bytes in the chosen order, optionally after the mark U+FEFF;
// written little-endian, the mark gives FF FE first.
std::vector<uint8_t> utf16(const std::u16string& s, bool littleEndian, bool bom) {
    std::vector<uint8_t> out;
    auto put = [&](char16_t u) {
        if (littleEndian) {
            out.push_back(static_cast<uint8_t>(u & 0xFF));
            out.push_back(static_cast<uint8_t>(u >> 8));
        } else {
            out.push_back(static_cast<uint8_t>(u >> 8));
            out.push_back(static_cast<uint8_t>(u & 0xFF));
        }
    };
    if (bom) put(0xFEFF);
    for (char16_t u : s) put(u);
    return out;
}

struct Good {
    const char* what;
    std::vector<uint8_t> bytes;
    OWStringsTable expected;
};

TEST(LocalizedStrings, ParsesCommentsEscapesAndEveryEncoding) {
    const std::u16string chinese = u"/* 注释 */\n\"Congratulations\" = \"恭喜！\";\n\"Smile\" = \"😀\";\n";
    // The emoji lies outside the basic plane, so in the UTF-16 cases it arrives as a surrogate
    // pair and must come back as one UTF-8 character.
    const OWStringsTable chineseTable{{"Congratulations", "恭喜！"}, {"Smile", "😀"}};
    const Good cases[] = {
        {"escapes",
         bytesOf(R"("a" = "quote \" backslash \\ apostrophe \' tab\tnew\nline\r";)"),
         {{"a", "quote \" backslash \\ apostrophe ' tab\tnew\nline\r"}}},
        {"unicode escapes and octal",
         bytesOf(R"("u" = "\U4E2D\u6587 \UD83D\UDE00 \101\102";)"),
         {{"u", "中文 😀 AB"}}},
        {"comments everywhere",
         bytesOf("// first\n/* block\n * on lines */ \"k\" /* mid */ = // end\n \"v\" ;\n/**/"),
         {{"k", "v"}}},
        {"bare words and a key alone",
         bytesOf("plain_key = value-1.5;\n\"alone\";\n"),
         {{"plain_key", "value-1.5"}, {"alone", "alone"}}},
        {"a later entry wins", bytesOf("\"k\" = \"one\";\n\"k\" = \"two\";"), {{"k", "two"}}},
        {"CRLF lines and a UTF-8 mark", bytesOf("\xEF\xBB\xBF\"a\" = \"1\";\r\n\"b\" = \"2\";\r\n"),
         {{"a", "1"}, {"b", "2"}}},
        {"UTF-8 text", bytesOf("\"Congratulations\" = \"恭喜！\";"), {{"Congratulations", "恭喜！"}}},
        {"empty file", {}, {}},
        {"only a comment", bytesOf("/* nothing here */"), {}},
        {"UTF-16 little endian with a mark", utf16(chinese, true, true), chineseTable},
        {"UTF-16 big endian with a mark", utf16(chinese, false, true), chineseTable},
        {"UTF-16 little endian without a mark", utf16(chinese, true, false), chineseTable},
        {"UTF-16 big endian without a mark", utf16(chinese, false, false), chineseTable},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // The file name only appears in error messages.
        auto table = OWParseStrings(c.bytes.data(), c.bytes.size(), "Localizable.strings", &error);
        ASSERT_TRUE(table) << error;
        // The whole table is compared, so an extra or missing entry fails the case.
        EXPECT_EQ(*table, c.expected);
    }
}

TEST(LocalizedStrings, ABadFileIsRefusedWithItsNameAndLine) {
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;  // the start of the error
    };
    const Bad cases[] = {
        {"missing semicolon", bytesOf("\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";"), "zh.strings:3: expected ';'"},
        {"missing equals", bytesOf("\"a\" \"1\";"), "zh.strings:1: expected '=' or ';'"},
        {"string never ends", bytesOf("\n\"a\" = \"1;\n"), "zh.strings:2: a quoted string that never ends"},
        {"comment never ends", bytesOf("\"a\" = \"1\";\n/* open"), "zh.strings:2: a comment that never ends"},
        {"value missing", bytesOf("\"a\" = ;"), "zh.strings:1: expected a text, found ';'"},
        {"file ends after the key", bytesOf("\"a\" ="), "zh.strings:1: expected a text, found the end"},
        {"bad \\U escape", bytesOf(R"("a" = "\U12G4";)"), "zh.strings:1: \\U needs four hexadecimal digits"},
        {"lone surrogate escape", bytesOf(R"("a" = "\UD83D";)"), "zh.strings:1: a lone surrogate"},
        {"NUL escape", bytesOf(R"("a" = "\0";)"), "zh.strings:1: a NUL character"},
        {"invalid UTF-8", bytesOf("\"a\" = \"\xC3\x28\";"), "zh.strings:1: text that is not UTF-8"},
        {"overlong UTF-8", bytesOf("\"a\" = \"\xC0\xAF\";"), "zh.strings:1: text that is not UTF-8"},
        {"cut UTF-8", bytesOf("\"a\" = \"\xE4\xB8"), "zh.strings:1: text that is not UTF-8"},
        {"odd UTF-16", {0xFF, 0xFE, 0x41, 0x00, 0x42}, "zh.strings:1: UTF-16 text with an odd number of bytes"},
        {"lone UTF-16 surrogate", utf16(u"\"a\" = \"\xD800\";", true, true), "zh.strings:1: a lone UTF-16 surrogate"},
        {"stray character", bytesOf("\"a\" = \"1\";\n{"), "zh.strings:2: expected a key, found '{'"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(OWParseStrings(c.bytes.data(), c.bytes.size(), "zh.strings", &error));
        // rfind at position 0 checks that the error starts with the expected text.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    std::vector<uint8_t> huge(kOWMaxStringsFileSize + 1, ' ');
    std::string error;
    EXPECT_FALSE(OWParseStrings(huge.data(), huge.size(), "big.strings", &error));
    EXPECT_EQ(error, "big.strings:1: the file is larger than 8 MiB");
}

class LocalizationTest : public ::testing::Test {
protected:
    // User defaults are read from the scratch XDG_CONFIG_HOME, and the reset makes them use it.
    // The bundle gets an English UTF-8 table and a Chinese UTF-16 one.
    void SetUp() override {
        const std::string dir = owtest::scratchDir("localization");
        ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        OWUserDefaults::resetStandardUserDefaults();
        bundle_ = dir + "/bundle";
        std::filesystem::create_directories(bundle_ + "/en.lproj");
        std::filesystem::create_directories(bundle_ + "/zh-Hans.lproj");
        owtest::writeBytes(bundle_ + "/en.lproj/Localizable.strings",
                           bytesOf("\"Congratulations\" = \"Well done!\";\n\"OnlyEnglish\" = \"English\";"));
        owtest::writeBytes(bundle_ + "/zh-Hans.lproj/Localizable.strings",
                           utf16(u"\"Congratulations\" = \"恭喜！\";", true, true));
        OWLocalization::sharedLocalization()->setBundleRoot(bundle_);
    }
    void TearDown() override {
        OWLocalization::sharedLocalization()->setBundleRoot("");
        OWUserDefaults::resetStandardUserDefaults();
    }
    // Writes AppleLanguages into the user defaults and then reloads, which is where the
    // localization takes up the new list.
    void prefer(std::vector<std::string> languages) {
        OWPlistValue list = OWPlistValue::array();
        for (auto& l : languages) list.append(OWPlistValue::string(l));
        OWUserDefaults::standardUserDefaults()->setObject(list, "AppleLanguages");
        OWLocalization::sharedLocalization()->reload();
    }
    std::string bundle_;
};

TEST_F(LocalizationTest, ThePreferredLanguagePicksTheTableAndMissingTextsAnswerTheKey) {
    struct Case {
        std::vector<std::string> preferred;
        const char* language;
        const char* congratulations;
    };
    // Order decides: the first preferred language that has a table wins. A region is dropped to
    // match, so en-GB gives en, but zh-Hant does not become zh-Hans. Unknown names, including a
    // path-like one, fall back to en.
    const Case cases[] = {
        {{"zh-Hans", "en"}, "zh-Hans", "恭喜！"},
        {{"en"}, "en", "Well done!"},
        {{"en-GB"}, "en", "Well done!"},
        {{"fr", "zh-Hans"}, "zh-Hans", "恭喜！"},
        {{"zh-Hant"}, "en", "Well done!"},
        {{"de"}, "en", "Well done!"},
        {{"../../etc"}, "en", "Well done!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.front());
        prefer(c.preferred);
        EXPECT_EQ(OWLocalization::sharedLocalization()->language(), c.language);
        EXPECT_EQ(OWLocalizedString("Congratulations"), c.congratulations);
        // The comment argument does not change the answer.
        EXPECT_EQ(OWLocalizedString("NoSuchKey", "a comment"), "NoSuchKey");
    }
    prefer({"zh-Hans"});
    EXPECT_EQ(OWLocalizedString("OnlyEnglish"), "OnlyEnglish");  // not in the Chinese table: the key
}

// The Chinese table lacks its final semicolon, so reading it fails. Lookups then answer the key
// rather than the English text, and lastError names the file by its path within the bundle.
TEST_F(LocalizationTest, ABrokenTableIsReportedByNameAndLookupsAnswerKeys) {
    owtest::writeBytes(bundle_ + "/zh-Hans.lproj/Localizable.strings", bytesOf("\"Congratulations\" = \"恭喜\""));
    prefer({"zh-Hans"});
    EXPECT_EQ(OWLocalizedString("Congratulations"), "Congratulations");
    const std::string error = OWLocalization::sharedLocalization()->lastError();
    EXPECT_NE(error.find("zh-Hans.lproj/Localizable.strings:1: expected ';'"), std::string::npos) << error;
}

TEST(LocalizedStrings, TheBundledTablesReadAndHaveTheSameKeys) {
    // OW_RESOURCE_ROOT must point at the shipped resources; without it the test fails rather than
    // being skipped.
    const char* root = std::getenv("OW_RESOURCE_ROOT");
    ASSERT_NE(root, nullptr);
    std::string error;
    auto en = OWReadStringsFile(std::string(root) + "/en.lproj/Localizable.strings", &error);
    ASSERT_TRUE(en) << error;
    auto zh = OWReadStringsFile(std::string(root) + "/zh-Hans.lproj/Localizable.strings", &error);
    ASSERT_TRUE(zh) << error;
    // The two key lists must match exactly in iteration order and must not be empty.
    std::vector<std::string> enKeys, zhKeys;
    for (auto& kv : *en) enKeys.push_back(kv.first);
    for (auto& kv : *zh) zhKeys.push_back(kv.first);
    EXPECT_EQ(enKeys, zhKeys);
    EXPECT_FALSE(enKeys.empty());
}

}  // namespace
