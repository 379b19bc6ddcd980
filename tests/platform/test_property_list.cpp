#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "CGGeometry.h"
#include "OWPropertyList.h"

namespace {

std::string tmpDir() {
    const char* t = std::getenv("OW_TEST_TMP");
    return t ? t : "/tmp";
}

const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>frames</key><dict>
    <key>b.png</key><dict><key>frame</key><string>{{2,4},{8,16}}</string><key>rotated</key><true/></dict>
    <key>a.png</key><dict><key>originalWidth</key><integer>-40</integer><key>x</key><real>1.5</real></dict>
  </dict>
  <key>metadata</key><dict><key>format</key><string>2</string></dict>
</dict></plist>)";

TEST(PropertyList, ReadsXmlInFileOrderWithLenientNumbers) {
    auto v = OWPlistParse(kSheet, std::strlen(kSheet));
    ASSERT_TRUE(v);
    const OWPlistValue* frames = v->findDict("frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->items().size(), 2u);
    EXPECT_EQ(frames->items()[0].first, "b.png");
    EXPECT_TRUE(frames->items()[0].second.find("rotated")->boolValue());
    const OWPlistValue& a = frames->items()[1].second;
    EXPECT_EQ(a.find("originalWidth")->intValue(), -40);
    EXPECT_FLOAT_EQ(a.find("x")->floatValue(), 1.5f);
    EXPECT_EQ(a.find("missing"), nullptr);
    // A number stored as a string still reads as a number.
    EXPECT_EQ(v->findDict("metadata")->find("format")->intValue(), 2);
}

TEST(PropertyList, BinaryAndXmlRoundTripThroughAtomicWrite) {
    OWPlistValue root = OWPlistValue::dict();
    root.set("name", OWPlistValue::string("grove"));
    root.set("hints", OWPlistValue::integer(3));
    OWPlistValue arr = OWPlistValue::array();
    arr.append(OWPlistValue::real(0.25));
    arr.append(OWPlistValue::data({1, 2, 3}));
    root.set("list", arr);
    for (bool binary : {false, true}) {
        std::string path = tmpDir() + (binary ? "/rt.bplist" : "/rt.plist");
        std::string err;
        ASSERT_TRUE(OWPlistWriteFile(root, path, binary, &err)) << err;
        auto back = OWPlistReadFile(path, &err);
        ASSERT_TRUE(back) << err;
        EXPECT_EQ(*back, root);
    }
}

TEST(PropertyList, MalformedInputIsAnErrorNotACrash) {
    const std::string cases[] = {
        "",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>",
        "bplist00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff",
        "not a property list at all",
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(OWPlistParse(c.data(), c.size(), &err)) << c;
        EXPECT_FALSE(err.empty());
    }
    std::string err;
    EXPECT_FALSE(OWPlistReadFile(tmpDir() + "/does-not-exist.plist", &err));
    EXPECT_NE(err.find("cannot open"), std::string::npos);
}

TEST(GeometryText, LenientParsing) {
    EXPECT_EQ(CGRectFromString("{{2,4},{8,16}}"), CGRectMake(2, 4, 8, 16));
    EXPECT_EQ(CGRectFromString("{{-2.5, 4}, {8,16}}"), CGRectMake(-2.5f, 4, 8, 16));
    EXPECT_EQ(CGPointFromString("{-2,1}"), CGPointMake(-2, 1));
    EXPECT_EQ(CGSizeFromString("{68,36}"), CGSizeMake(68, 36));
    EXPECT_EQ(CGSizeFromString("{68}"), CGSizeMake(68, 0));
    EXPECT_EQ(CGRectFromString("garbage"), CGRectZero);
    EXPECT_EQ(CGPointFromString(nullptr), CGPointZero);
}

}  // namespace
