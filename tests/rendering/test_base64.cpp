#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "OWBase64.h"

namespace {

struct Decoded {
    int result;
    std::string bytes;
};

Decoded decodeInto(const std::string& in) {
    std::string out(owBase64DecodedBound(static_cast<unsigned>(in.size())), '\0');
    unsigned length = 12345;
    int r = owDecodeBase64Into(reinterpret_cast<const unsigned char*>(in.data()), static_cast<unsigned>(in.size()),
                               reinterpret_cast<unsigned char*>(out.data()), &length);
    out.resize(length);
    return {r, out};
}

struct Case {
    std::string input;
    int result;
    std::string output;
};

TEST(Base64, DecodesGroupsPaddingAndSkipsForeignBytes) {
    const Case cases[] = {
        {"", 0, ""},
        {"TWFu", 0, "Man"},          // four letters, three bytes
        {"TWE=", 0, "Ma"},           // three letters and "="
        {"TQ==", 0, "M"},            // two letters and "=="
        {"TWFu\nTWFu", 0, "ManMan"},  // the line break is skipped
        {" T W\tF u\r\n", 0, "Man"},
        {"TWFu=TWFu", 0, "Man"},     // decoding stops at the first "="
        {"TWFuTW", 0, "Man"},        // an unfinished group without "=" is dropped
        {"+/+/", 0, "\xfb\xff\xbf"},
        {"AAAA", 0, std::string(3, '\0')},
        {"T=", 1, ""},               // one letter before "=": bits are missing
        {"TWFuT=", 1, "Man"},        // the length counts what was written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Decoded d = decodeInto(c.input);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.bytes, c.output);
    }
}

TEST(Base64, EveryAlphabetLetterHasItsValue) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int v = 0; v < 64; ++v) {
        // "AAA" + letter puts the letter's value in the low six bits of the third byte.
        Decoded d = decodeInto(std::string("AAA") + alphabet[v]);
        ASSERT_EQ(d.bytes.size(), 3u);
        EXPECT_EQ(static_cast<unsigned char>(d.bytes[2]), v) << alphabet[v];
    }
}

TEST(Base64, AllocatingDecoderAnswersLengthOrNull) {
    unsigned char* out = nullptr;
    const std::string good = "SGVsbG8sIHdvcmxkIQ==";
    int n = owDecodeBase64(reinterpret_cast<const unsigned char*>(good.data()), static_cast<unsigned>(good.size()), &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n)), "Hello, world!");
    std::free(out);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    out = reinterpret_cast<unsigned char*>(1);
    n = owDecodeBase64(reinterpret_cast<const unsigned char*>("QUJDR="), 6, &out);
    std::string said = testing::internal::GetCapturedStdout();
    std::string complained = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(said, "Base64Utils: error decoding\n");
    EXPECT_EQ(complained, "base64Decode: encoding incomplete: at least 2 bits missing\n");

    out = nullptr;
    EXPECT_EQ(owDecodeBase64(reinterpret_cast<const unsigned char*>(""), 0, &out), 0);
    EXPECT_NE(out, nullptr);  // an empty input decodes to zero bytes with success
    std::free(out);
}

}  // namespace
