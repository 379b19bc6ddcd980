// The level-package format: the writer's output read back, every way a file
// can be cut or overrun, the name rules, and the texture keys.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "DGLevelPackage.h"

namespace {

// Byte i is seed + 13·i, wrapped to 8 bits: seed 2 gives 2, 15, 28, …, so each sample's plaintext
// differs and a mixed-up image fails the comparison.
DGBytes plainBytes(size_t n, uint8_t seed) {
    DGBytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

// A fixed key whose bytes cycle through the capital letters, shared by the writer and the
// decryption check.
const DGAssetKey kKey = [] {
    DGAssetKey k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>('A' + i % 26);
    return k;
}();

// A package of a picture and two groups (kind 0 with one image, kind 1 with
// two), with the plaintexts kept alive by the fixture.
struct Sample {
    // Lengths 100, 33, 16 and 1 cover a length not a multiple of 16, one exactly 16, and a single
    // byte.
    DGBytes picture = plainBytes(100, 1), a = plainBytes(33, 2), b = plainBytes(16, 3), c = plainBytes(1, 4);
    DGPackage package() {
        DGPackage p;
        p.headerValue1 = 0x1234;
        p.headerValue2 = 0xBEEF;
        p.picture.name = "picture.jpg";
        p.picture.data = picture;
        // Fields in order: difficulty, exclusiveWith, groupId, kind, images, as the checks on
        // group 1 read them back.
        DGPackageGroup g1{1, 0, 7, 0, {}};
        // Image fields in order: name, data, spareByte1, spareByte2, x, y, spareFloat1,
        // spareFloat2.
        g1.images.push_back({"lamp.png", a, 3, 4, 12.5f, 600.25f, -1.f, 2.f});
        DGPackageGroup g2{3, 7, 300, 1, {}};
        g2.images.push_back({"cat0.png", b, 0, 0, 0, 0, 0, 0});
        g2.images.push_back({"cat1.png", c, 9, 9, 484, 654, 0.5f, 0.25f});
        p.groups = {g1, g2};
        return p;
    }
};

// Raw bytes with any names and lengths, for files the writer refuses to make.
struct Raw {
    // Builds files little-endian: u16(0x1234) appends 0x34 then 0x12, and u32 is two such halves,
    // low half first.
    DGBytes b;
    Raw& u8(uint8_t v) { b.push_back(v); return *this; }
    Raw& u16(uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
    Raw& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    // A name is one length byte and then its bytes, with no terminator.
    Raw& name(const std::string& s) { u8(static_cast<uint8_t>(s.size())); b.insert(b.end(), s.begin(), s.end()); return *this; }
    // A data block is a 32-bit length and then that many 0xAA bytes.
    Raw& data(size_t n) { u32(static_cast<uint32_t>(n)); b.insert(b.end(), n, 0xAA); return *this; }
    // Two zero bytes and four zero 32-bit words, 18 bytes that end each image record in these raw
    // files.
    Raw& imageTail() { return u8(0).u8(0).u32(0).u32(0).u32(0).u32(0); }
    // header and picture
    static Raw head(const std::string& pictureName = "p.png") { Raw r; r.u16(1).u16(2).name(pictureName).data(16); return r; }
};

} // namespace

TEST(LevelPackage, WriterOutputParsesBackWithEveryField) {
    Sample s;
    DGPackage in = s.package();
    DGBytes file;
    std::string error;
    // The writer encrypts every image with kKey; the parsed package keeps the ciphertext.
    ASSERT_TRUE(dgWritePackage(in, kKey, file, &error)) << error;

    DGPackage out;
    DGPackageError perr;
    ASSERT_TRUE(dgParsePackage(file, out, &perr)) << perr.describe("sample");
    EXPECT_EQ(out.headerValue1, 0x1234);
    EXPECT_EQ(out.headerValue2, 0xBEEF);
    EXPECT_EQ(out.picture.name, "picture.jpg");
    ASSERT_EQ(out.groups.size(), 2u);
    EXPECT_EQ(out.groups[1].difficulty, 3);
    EXPECT_EQ(out.groups[1].exclusiveWith, 7);
    EXPECT_EQ(out.groups[1].groupId, 300);
    EXPECT_EQ(out.groups[1].kind, 1);
    ASSERT_EQ(out.groups[1].images.size(), 2u);
    const DGPackageImage& im = out.groups[1].images[1];
    EXPECT_EQ(im.name, "cat1.png");
    EXPECT_EQ(im.spareByte1, 9);
    EXPECT_EQ(im.spareByte2, 9);
    EXPECT_FLOAT_EQ(im.x, 484);
    EXPECT_FLOAT_EQ(im.y, 654);
    EXPECT_FLOAT_EQ(im.spareFloat1, 0.5f);
    EXPECT_FLOAT_EQ(im.spareFloat2, 0.25f);
    EXPECT_FLOAT_EQ(out.groups[0].images[0].y, 600.25f);

    // Every image decrypts in place back to its plaintext.
    const DGBytes* plains[] = {&s.picture, &s.a, &s.b, &s.c};
    // Spans over the parsed ciphertext; decryptAssetBytes rewrites them in place.
    std::span<uint8_t> spans[] = {out.picture.data, out.groups[0].images[0].data, out.groups[1].images[0].data,
                                  out.groups[1].images[1].data};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Ciphertext lengths are whole 16-byte blocks, so the 100-, 33- and 1-byte plaintexts come
        // back padded.
        EXPECT_EQ(spans[i].size() % 16, 0u);
        ASSERT_EQ(decryptAssetBytes(spans[i].data(), spans[i].size(), kKey.data()), 0);
        // Only the plaintext's length is compared, so padding after it is ignored.
        EXPECT_EQ(0, std::memcmp(spans[i].data(), plains[i]->data(), plains[i]->size()));
    }
}

// Every prefix from 0 bytes up to one byte short must fail, and the reported offset must lie
// within the bytes that remain.
TEST(LevelPackage, EveryTruncationIsRejectedWithAnOffsetInsideTheFile) {
    Sample s;
    DGBytes file;
    ASSERT_TRUE(dgWritePackage(s.package(), kKey, file));
    for (size_t n = 0; n < file.size(); ++n) {
        DGBytes cut(file.begin(), file.begin() + n);
        DGPackage out;
        DGPackageError err;
        ASSERT_FALSE(dgParsePackage(cut, out, &err)) << "prefix of " << n;
        EXPECT_LE(err.offset, n);
        EXPECT_FALSE(err.reason.empty());
    }
}

TEST(LevelPackage, MalformedFilesAreRejectedAtTheRightOffset) {
    // Offsets follow the layout: head() is 30 bytes; the group count is at 30; a group's five
    // fields take 31–35 and its image count is at 36; an image name's length byte is at 37. Name
    // errors point at the first character (5 for the picture, 38 for an image), and a missing
    // second group at 37.
    struct Case {
        const char* what;
        DGBytes bytes;
        size_t offset;
        const char* reasonPart;
    };
    // 31 and 34 characters are the longest picture and image names; 32 and 35 are one too many.
    const std::string n31(31, 'p'), n32(32, 'p'), n34(34, 'i'), n35(35, 'i');
    // 200 bytes of noise where a name should be: carriage returns, bytes above 7 bits, quotes.
    std::string noise(200, '\r');
    // Index multiples of 3 keep '\r'; odd indexes get 0x80 + i % 100 and even ones '"': i = 1
    // gives 0x81, i = 2 gives '"', i = 3 gives '\r', which is the escaped start the case expects.
    for (size_t i = 0; i < noise.size(); ++i)
        if (i % 3) noise[i] = static_cast<char>(i % 2 ? 0x80 + i % 100 : '"');
    // head(): 2 + 2 + 1 + 5 ("p.png") + 4 + 16 = 30 bytes; the group count follows at 30.
    Case cases[] = {
        {"picture length beyond the file", [] { Raw r; r.u16(1).u16(2).name("p.png").u32(1000); r.b.insert(r.b.end(), 20, 0); return r.b; }(), 10, "runs past the end"},
        {"image length beyond the file", [] { Raw r = Raw::head(); r.u8(1).u8(1).u8(0).u16(5).u8(0).u8(1).name("a.png").u32(0xFFFFFFFFu); return r.b; }(), 43, "runs past the end"},
        {"picture name of 32 characters", Raw::head(n32).u8(0).b, 5, "longer than 31"},
        {"image name of 35 characters", [&] { Raw r = Raw::head(); r.u8(1).u8(1).u8(0).u16(5).u8(0).u8(1).name(n35).data(16).imageTail(); return r.b; }(), 38, "longer than 34"},
        {"picture name with a byte above 7 bits", Raw::head("caf\xC3\xA9.png").u8(0).b, 5, "\"caf\\xC3\\xA9.png\" holds"},
        {"picture name of 200 bytes of noise", Raw::head(noise).u8(0).b, 5, "\"\\x0D\\x81\\\"\\x0D"},
        {"image name with a NUL", [] { Raw r = Raw::head(); r.u8(1).u8(1).u8(0).u16(5).u8(0).u8(1).name(std::string("a\0b", 3)).data(16).imageTail(); return r.b; }(), 38, "7-bit ASCII"},
        {"picture name ending in -hd", Raw::head("pic-hd.png").u8(0).b, 5, "-hd"},
        {"image name ending in -hd", [] { Raw r = Raw::head(); r.u8(1).u8(1).u8(0).u16(5).u8(0).u8(1).name("spot-hd").data(16).imageTail(); return r.b; }(), 38, "-hd"},
        {"group count promising more groups", Raw::head().u8(2).u8(1).u8(0).u16(5).u8(0).u8(0).b, 37, "group 2"},
        {"bytes after the last group", Raw::head().u8(0).u8(0x55).b, 31, "follow the last group"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        DGPackage out;
        DGPackageError err;
        ASSERT_FALSE(dgParsePackage(c.bytes, out, &err));
        EXPECT_EQ(err.offset, c.offset) << err.reason;
        EXPECT_NE(err.reason.find(c.reasonPart), std::string::npos) << err.reason;
        // A reason quotes no raw bytes of the file, and only a bounded part of a name.
        EXPECT_LT(err.reason.size(), 240u) << err.reason;
        EXPECT_EQ(std::count_if(err.reason.begin(), err.reason.end(),
                                [](unsigned char ch) { return ch < 0x20 || ch > 0x7e; }),
                  0)
            << err.reason;
        // describe joins the path, the reason and the offset: "path: reason at offset 38".
        EXPECT_EQ(err.describe("/LevelPackage/Level/DG9.dat"),
                  "/LevelPackage/Level/DG9.dat: " + err.reason + " at offset " + std::to_string(c.offset));
    }
    // The longest names that still fit are fine.
    DGPackage out;
    // A 31-character picture name and a 34-character image name in one group of one image parse
    // without error.
    EXPECT_TRUE(dgParsePackage(Raw::head(n31).u8(1).u8(1).u8(0).u16(5).u8(0).u8(1).name(n34).data(16).imageTail().b, out));
}

// A texture key is the package path's 32-character MD5 hex digest followed by the name.
TEST(LevelPackage, KeysFillTheirFieldsExactlyAndAnEmptyNameIsTheDigestAlone) {
    const std::string path = "/LevelPackage/Level/DG12.dat";
    const std::string prefix = md5::MD5(path);
    ASSERT_EQ(prefix.size(), 32u);
    struct Case {
        std::string picture, image;
    } cases[] = {{std::string(31, 'P'), std::string(34, 'I')}, {"", ""}, {"pic.jpg", "x.png"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.picture + "/" + c.image);
        DGBytes plain = plainBytes(8, 9), plain2 = plainBytes(8, 10);
        DGPackage p;
        p.picture = {c.picture, plain};
        // Difficulty 1, exclusiveWith 0, groupId 1, kind 0, then its one image.
        DGPackageGroup g{1, 0, 1, 0, {}};
        g.images.push_back({c.image, plain2});
        p.groups.push_back(g);
        DGBytes file;
        ASSERT_TRUE(dgWritePackage(p, kKey, file));
        DGPackage parsed;
        ASSERT_TRUE(dgParsePackage(file, parsed));
        dgSpotLevelData record;
        dgFillRecord(parsed, path, record);
        EXPECT_TRUE(record.filled);
        EXPECT_EQ(std::string(record.textureKey), prefix + c.picture);
        EXPECT_EQ(std::string(record.groups[0].images[0].textureKey), prefix + c.image);
        // nameLength counts the name alone, without the digest.
        EXPECT_EQ(record.nameLength, c.picture.size());
        EXPECT_EQ(record.groups[0].images[0].nameLength, c.image.size());
        // imageLength is the parsed picture's data size, its ciphertext length.
        EXPECT_EQ(record.imageLength, parsed.picture.data.size());
    }
    // Same name, other package: another key.
    EXPECT_NE(dgTextureKey("/LevelPackage/Level/DG1.dat", "a.png"), dgTextureKey("/LevelPackage/Level/DG2.dat", "a.png"));
}

// A package without groups still writes and parses, and fills a record with a count of 0.
TEST(LevelPackage, ZeroGroupsIsAValidPackage) {
    DGBytes plain = plainBytes(40, 5);
    DGPackage p;
    p.picture = {"only.png", plain};
    DGBytes file;
    ASSERT_TRUE(dgWritePackage(p, kKey, file));
    DGPackage parsed;
    ASSERT_TRUE(dgParsePackage(file, parsed));
    dgSpotLevelData record;
    dgFillRecord(parsed, "/LevelPackage/Level/DG3.dat", record);
    EXPECT_EQ(record.groupCount, 0);
    EXPECT_TRUE(record.groups.empty());
}

// The writer refuses the names the parser rejects: more than 31 or 34 characters, a "-hd" ending,
// a byte above 7 bits.
TEST(LevelPackage, WriterRefusesNamesThePackageCouldNotHold) {
    DGBytes plain = plainBytes(4, 1);
    struct Case {
        const char* what;
        std::string picture, image;
    } cases[] = {
        {"long picture name", std::string(32, 'a'), "ok.png"},
        {"long image name", "ok.png", std::string(35, 'b')},
        {"-hd picture", "pic-hd.jpg", "ok.png"},
        {"non-ASCII image", "ok.png", "\xFFx.png"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        DGPackage p;
        p.picture = {c.picture, plain};
        DGPackageGroup g{1, 0, 1, 0, {}};
        g.images.push_back({c.image, plain});
        p.groups.push_back(g);
        DGBytes file;
        std::string error;
        EXPECT_FALSE(dgWritePackage(p, kKey, file, &error));
        // A refusal fills the error text as well as returning false.
        EXPECT_FALSE(error.empty());
    }
}
