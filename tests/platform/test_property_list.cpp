/*
 * Tests the property list reader and writer. Text is parsed from memory with OWPlistParse or from
 * disk with OWPlistReadFile, which reports failures as text in an optional error string;
 * OWPlistSerialize and OWPlistWriteFile produce XML or binary output that must read back equal.
 * The cases cover file order and lenient numbers, malformed and hostile input built byte by byte
 * with BinaryList, large dictionaries under change, file type and size limits, clamping of
 * out-of-range values, repair of bad UTF-8, and lenient geometry strings. Temporary files go under
 * tmpDir.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "CGGeometry.h"
#include "OWPropertyList.h"

namespace {

// Files are written under OW_TEST_TMP when that variable is set, otherwise under /tmp.
std::string tmpDir() {
    const char* t = std::getenv("OW_TEST_TMP");
    return t ? t : "/tmp";
}

// b.png is listed before a.png, so reading them back in that order shows dictionaries keep file
// order rather than sorting keys.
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
    // Integer, real and boolean elements are read through the matching accessor; a key that is
    // absent gives nullptr rather than a default value.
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
    // Both formats are written to separate files, read back, and compared as whole trees, so every
    // type used here must survive each format.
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
    // Empty input, XML cut off inside a value, a binary header followed by filler bytes, and plain
    // text must each fail with a non-empty error.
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
    // A missing file is reported with the text "cannot open", which the regular-file test below
    // also relies on.
    EXPECT_NE(err.find("cannot open"), std::string::npos);
}

// A binary list made by hand: objects in order, references 4 bytes wide,
// the first object at the top.
struct BinaryList {
    // Each entry is one encoded object; its index in this vector is the number other objects use
    // to refer to it.
    std::vector<std::string> objects;
    uint32_t add(std::string o) {
        objects.push_back(std::move(o));
        return static_cast<uint32_t>(objects.size() - 1);
    }
    // Writes a reference as four big-endian bytes, matching the reference width given in the
    // trailer.
    static std::string ref(uint32_t r) {
        return {static_cast<char>(r >> 24), static_cast<char>(r >> 16), static_cast<char>(r >> 8), static_cast<char>(r)};
    }
    static std::string marker(int type, std::size_t count) {
        // The high nibble is the object type and the low nibble the count; a count of 15 or more
        // sets the nibble to 0xF and follows it with a 4-byte integer object holding the real
        // count, so 20 elements become three header bytes plus four count bytes.
        if (count < 15) return std::string(1, static_cast<char>(type << 4 | static_cast<int>(count)));
        return std::string(1, static_cast<char>(type << 4 | 0xF)) + "\x12" + ref(static_cast<uint32_t>(count));
    }
    static std::string ascii(const std::string& text) { return marker(5, text.size()) + text; }
    static std::string array(const std::vector<uint32_t>& refs) {
        std::string o = marker(0xA, refs.size());
        for (uint32_t r : refs) o += ref(r);
        return o;
    }
    // A dictionary of one pair: its key reference comes first, then its value reference.
    static std::string dict(uint32_t key, uint32_t value) { return marker(0xD, 1) + ref(key) + ref(value); }
    // Lays out the header, then every object in order, recording where each starts.
    std::string bytes() const {
        std::string out = "bplist00";
        std::vector<uint64_t> offsets;
        for (const auto& o : objects) {
            offsets.push_back(out.size());
            out += o;
        }
        const uint64_t table = out.size();
        auto be8 = [](uint64_t v) {
            std::string b(8, '\0');
            for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(v >> (56 - 8 * i));
            return b;
        };
        for (uint64_t o : offsets) out += be8(o);
        // The trailer holds six zero bytes, 8-byte offsets, 4-byte references, the object count,
        // object 0 as the top, and where the offset table begins.
        out += std::string(6, '\0') + "\x08\x04" + be8(objects.size()) + be8(0) + be8(table);
        return out;
    }
};

// Lists the list library would abort on, recurse through until the stack is
// gone, or expand without end are refused before it sees them.
TEST(PropertyList, HostileBinaryAndDeepXMLListsAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    std::vector<Case> cases;
    {
        BinaryList l;
        l.add(BinaryList::dict(1, 2));
        l.add(BinaryList::ascii("frames"));
        // The string holds a zero byte in its middle.
        l.add(BinaryList::ascii(std::string("a\0b", 3)));
        cases.push_back({"string holding U+0000", l.bytes(), "malformed object"});
    }
    {
        BinaryList l;
        l.add(BinaryList::dict(1, 2));
        // The UTF-16 key holds two code units, the second being zero.
        l.add(BinaryList::marker(6, 2) + std::string("\0a\0\0", 4));  // UTF-16 "a", U+0000
        l.add(BinaryList::ascii("x"));
        cases.push_back({"key holding U+0000", l.bytes(), "bad dictionary key"});
    }
    {
        BinaryList l;
        l.add(BinaryList::dict(1, 2));
        l.add(BinaryList::array({}));
        l.add(BinaryList::ascii("x"));
        cases.push_back({"key that is not a string", l.bytes(), "bad dictionary key"});
    }
    {
        BinaryList l;
        const uint32_t depth = 100000;
        // Each array refers only to the next one, giving a chain 100,000 arrays long that ends in
        // an empty array.
        for (uint32_t i = 0; i < depth; ++i) l.add(BinaryList::array(i + 1 < depth ? std::vector<uint32_t>{i + 1} : std::vector<uint32_t>{}));
        cases.push_back({"nested 100,000 deep", l.bytes(), "nested too deeply"});
    }
    {
        BinaryList l;
        l.add(BinaryList::array({1}));
        // Objects 0 and 1 refer to each other, so following references never ends.
        l.add(BinaryList::array({0}));
        cases.push_back({"an array inside itself", l.bytes(), "contains itself"});
    }
    {
        BinaryList l;  // 40 levels, each holding the next twice: 2^40 values
        // Every array refers twice to the next, so full expansion would double 40 times before
        // reaching the one string.
        for (uint32_t i = 0; i < 40; ++i) l.add(BinaryList::array({i + 1, i + 1}));
        l.add(BinaryList::ascii("laugh"));
        cases.push_back({"shared objects expanding past the limit", l.bytes(), "too many values"});
    }
    {
        BinaryList l;
        // Only object 0 exists, so reference 7 points past the offset table.
        l.add(BinaryList::array({7}));
        cases.push_back({"reference past the table", l.bytes(), "bad reference"});
    }
    {
        BinaryList l;  // 14 levels of two references each: 16,384 values from a file of a few hundred bytes
        // Here the expansion reaches only 2^14 = 16,384 values, yet the input is still refused as
        // far larger than the few hundred bytes that describe it.
        for (uint32_t i = 0; i < 14; ++i) l.add(BinaryList::array({i + 1, i + 1}));
        l.add(BinaryList::ascii("x"));
        cases.push_back({"shared objects expanding far past the file's size", l.bytes(), "too many values"});
    }
    {
        std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        // One million opening tags followed by one million closing tags, so the nesting is one
        // million levels deep.
        for (int i = 0; i < 1000000; ++i) xml += "<array>";
        for (int i = 0; i < 1000000; ++i) xml += "</array>";
        cases.push_back({"XML nested 1,000,000 deep", xml + "</plist>", "nested too deeply"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        EXPECT_FALSE(OWPlistParse(c.bytes.data(), c.bytes.size(), &err));
        // Each refusal must carry the error text named in its case, not just any failure.
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
    // Shared objects within the limit and an empty dictionary still read.
    BinaryList shared;
    // Object 1 is referred to twice and object 2 is an empty dictionary, so reuse within the limit
    // and a zero-pair dictionary must both read, giving three elements.
    shared.add(BinaryList::array({1, 1, 2}));
    shared.add(BinaryList::ascii("twice"));
    shared.add(BinaryList::marker(0xD, 0));
    std::string ok = shared.bytes(), err;
    auto v = OWPlistParse(ok.data(), ok.size(), &err);
    ASSERT_TRUE(v) << err;
    ASSERT_EQ(v->elements().size(), 3u);
    EXPECT_EQ(v->elements()[1].stringValue(), "twice");
}

// Each case is one XML text and a value it must read as.
TEST(PropertyList, XmlTextsReadAsTheirValues) {
    auto xml = [](const std::string& body) {
        // Every body is wrapped with an XML declaration and a DOCTYPE, which the parser has to
        // skip before the plist element.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//x//DTD PLIST 1.0//EN\" \"x.dtd\">\n"
               "<plist version=\"1.0\">" + body + "</plist>\n";
    };
    auto dictOf = [](std::string key, OWPlistValue v) {
        OWPlistValue d = OWPlistValue::dict();
        d.set(key, std::move(v));
        return d;
    };
    OWPlistValue twoItems = OWPlistValue::array();
    twoItems.append(OWPlistValue::boolean(true));
    twoItems.append(OWPlistValue::dict());
    // Entities and numeric references become their characters in UTF-8; CDATA is kept raw while
    // comments are dropped; a self-closed string is empty; integers accept hex, and the unsigned
    // maximum wraps to -1; data may span a newline; dates count seconds from 2001-01-01, so one
    // day plus one second is 86401 and 1970 is negative; a CF$UID dictionary reads as a uid; a
    // repeated key keeps its last value; whitespace between elements is ignored.
    const std::pair<std::string, OWPlistValue> cases[] = {
        {"<string>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#233;&#x20AC;</string>",
         OWPlistValue::string("a <b> & \"c\" 'd' \xc3\xa9\xe2\x82\xac")},
        {"<string><![CDATA[<raw & kept>]]> and<!-- a comment --> more</string>", OWPlistValue::string("<raw & kept> and more")},
        {"<string/>", OWPlistValue::string("")},
        {"<integer>-9223372036854775808</integer>", OWPlistValue::integer(INT64_MIN)},
        {"<integer>0x7f</integer>", OWPlistValue::integer(127)},
        {"<integer>18446744073709551615</integer>", OWPlistValue::integer(-1)},  // as the writer stores it
        {"<real>-2.5e3</real>", OWPlistValue::real(-2500)},
        {"<data>AAEC\n/w==</data>", OWPlistValue::data({0, 1, 2, 255})},
        {"<date>2001-01-02T00:00:01Z</date>", OWPlistValue::date(86401)},
        {"<date>1970-01-01T00:00:00Z</date>", OWPlistValue::date(-978307200)},
        {"<dict><key>CF$UID</key><integer>7</integer></dict>", OWPlistValue::uid(7)},
        {"<dict>\n <!-- c --> <key>k</key>\n <false/> <key>k</key><true/></dict>", dictOf("k", OWPlistValue::boolean(true))},
        {"<array> <true/> <dict/> </array>", twoItems},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        const std::string text = xml(body);
        std::string err;
        auto v = OWPlistParse(text.data(), text.size(), &err);
        ASSERT_TRUE(v) << err;
        EXPECT_TRUE(*v == expected);
    }
    // Refused: an unknown entity, a zero character reference, a dictionary value without a key, a
    // non-numeric integer, invalid base64, an unclosed array, an unknown element, and an element
    // after the plist closes.
    const std::string refused[] = {
        xml("<string>a &bogus; b</string>"), xml("<string>&#0;</string>"), xml("<dict><true/></dict>"),
        xml("<integer>seven</integer>"), xml("<data>!!</data>"), xml("<array><true/>"), xml("<mystery/>"),
        xml("<true/>") + "<true/>"};
    for (const std::string& text : refused) {
        std::string err;
        EXPECT_FALSE(OWPlistParse(text.data(), text.size(), &err)) << text;
        EXPECT_FALSE(err.empty());
    }
}

// Large dictionaries find every key by its index, keep file order, and stay
// right through replacement and removal.
TEST(PropertyList, LargeDictionariesFindEveryKeyThroughChanges) {
    OWPlistValue d = OWPlistValue::dict();
    constexpr int kKeys = 5000;
    // Overwriting k17 later must keep its place in the order; removing every even key leaves 2,500
    // pairs.
    for (int i = 0; i < kKeys; ++i) d.set("k" + std::to_string(i), OWPlistValue::integer(i));
    d.set("k17", OWPlistValue::integer(-17));
    for (int i = 0; i < kKeys; i += 2) ASSERT_TRUE(d.remove("k" + std::to_string(i)));
    // A key already removed gives false the second time.
    EXPECT_FALSE(d.remove("k0"));
    ASSERT_EQ(d.size(), static_cast<std::size_t>(kKeys / 2));
    for (int i = 0; i < kKeys; ++i) {
        const OWPlistValue* v = d.find("k" + std::to_string(i));
        if (i % 2 == 0) {
            EXPECT_EQ(v, nullptr) << i;
        } else {
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(v->intValue(), i == 17 ? -17 : i);
        }
    }
    // With k0 gone, k1 becomes the first pair and k4999 stays last.
    EXPECT_EQ(d.items()[0].first, "k1");
    EXPECT_EQ(d.items().back().first, "k4999");
    // A copy answers by its own pairs, and both lists read back the same.
    OWPlistValue copy = d;
    // Changing the copy must leave the original's k1 at 1, so a copy owns its own pairs and key
    // index.
    copy.set("k1", OWPlistValue::string("changed"));
    EXPECT_EQ(d.find("k1")->intValue(), 1);
    for (bool binary : {false, true}) {
        const std::vector<uint8_t> bytes = OWPlistSerialize(d, binary);
        auto back = OWPlistParse(bytes.data(), bytes.size());
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == d);
        EXPECT_EQ(back->find("k4999")->intValue(), 4999);
    }
}

// Only a regular file of at most the given size is read; a FIFO is refused
// at once instead of waiting for a writer.
TEST(PropertyList, OnlyRegularFilesWithinTheSizeAreRead) {
    const std::string folder = tmpDir() + "/plist_regular";
    // The folder is cleared first so a FIFO or directory left from an earlier run cannot make
    // mkfifo fail.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string small = "<plist><dict/></plist>";
    std::ofstream(folder + "/small.plist") << small;
    ASSERT_EQ(::mkfifo((folder + "/fifo.plist").c_str(), 0600), 0);
    std::filesystem::create_directories(folder + "/folder.plist");
    // The limit is in bytes: a file exactly that long reads, one byte over is refused as too
    // large; an empty error text means the read must succeed.
    const struct {
        const char* name;
        std::size_t limit;
        const char* error;  // empty: read
    } cases[] = {
        {"small.plist", small.size(), ""},
        {"small.plist", small.size() - 1, "too large"},
        {"fifo.plist", 1 << 20, "not a regular file"},
        {"folder.plist", 1 << 20, "not a regular file"},
        {"absent.plist", 1 << 20, "cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        // The FIFO has no writer, so the read is expected to return at once with an error instead
        // of blocking.
        auto v = OWPlistReadFile(folder + "/" + c.name, &err, c.limit);
        EXPECT_EQ(v.has_value(), *c.error == '\0') << err;
        if (*c.error) {
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
        }
    }
}

TEST(PropertyList, ValuesOutOfRangeConvertWithoutUndefinedResults) {
    // Reals convert to integers by truncating toward zero, -42.9 to -42; values beyond the 64-bit
    // range, 9.3e18 included, clamp to its ends, and NaN gives 0.
    const std::pair<double, int64_t> reals[] = {
        {1e300, INT64_MAX}, {-1e300, INT64_MIN}, {9.3e18, INT64_MAX}, {std::nan(""), 0}, {-42.9, -42}};
    for (auto [real, integer] : reals) EXPECT_EQ(OWPlistValue::real(real).intValue(), integer) << real;

    // Dates are kept in 32-bit seconds by the writer: beyond that they are
    // held at its range. Malformed UTF-8 is repaired so the file reads back.
    OWPlistValue root = OWPlistValue::dict();
    // 1e12 and -1e12 come back as 2147483647 and -2147483648, and a NaN date as 0.
    root.set("far", OWPlistValue::date(1e12));
    root.set("before", OWPlistValue::date(-1e12));
    root.set("nan", OWPlistValue::date(std::nan("")));
    // In binary the fraction rounds to the nearest microsecond, so 12.9999996 reads back as 13.0;
    // the XML form is not checked for it.
    root.set("fraction", OWPlistValue::date(12.9999996));  // to the nearest microsecond
    // Each byte of a bad sequence becomes one replacement character: the lone byte gives one, the
    // two-byte form two, the three-byte form three.
    root.set("text", OWPlistValue::string("a\xff" "b\xc0\x80" "c\xed\xa0\x80"));
    // Keys are repaired in the same way, so the value must be found under the repaired key.
    root.set("key\xfe", OWPlistValue::string("\xe2\x82\xac fine"));
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        std::vector<uint8_t> bytes = OWPlistSerialize(root, binary);
        std::string err;
        auto back = OWPlistParse(bytes.data(), bytes.size(), &err);
        ASSERT_TRUE(back) << err;
        EXPECT_EQ(back->find("far")->doubleValue(), 2147483647.0);
        EXPECT_EQ(back->find("before")->doubleValue(), -2147483648.0);
        EXPECT_EQ(back->find("nan")->doubleValue(), 0.0);
        if (binary) {
            EXPECT_DOUBLE_EQ(back->find("fraction")->doubleValue(), 13.0);
        }
        EXPECT_EQ(back->find("text")->stringValue(),
                  "a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd" "c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
        ASSERT_NE(back->find("key\xef\xbf\xbd"), nullptr);
        EXPECT_EQ(back->find("key\xef\xbf\xbd")->stringValue(), "\xe2\x82\xac fine");
    }
}

TEST(GeometryText, LenientParsing) {
    // Spaces inside the braces are allowed and negative or fractional parts parse.
    EXPECT_EQ(CGRectFromString("{{2,4},{8,16}}"), CGRectMake(2, 4, 8, 16));
    EXPECT_EQ(CGRectFromString("{{-2.5, 4}, {8,16}}"), CGRectMake(-2.5f, 4, 8, 16));
    EXPECT_EQ(CGPointFromString("{-2,1}"), CGPointMake(-2, 1));
    EXPECT_EQ(CGSizeFromString("{68,36}"), CGSizeMake(68, 36));
    // A size with one number gets 0 for its height.
    EXPECT_EQ(CGSizeFromString("{68}"), CGSizeMake(68, 0));
    // Text that does not parse, and a null pointer, give the zero value instead of failing.
    EXPECT_EQ(CGRectFromString("garbage"), CGRectZero);
    EXPECT_EQ(CGPointFromString(nullptr), CGPointZero);
}

}  // namespace
