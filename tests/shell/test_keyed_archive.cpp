/*
 * These tests cover a keyed archiver that writes binary property lists in the platform's
 * keyed-archive layout, and the unarchiver that reads them back into values and registered
 * objects. The unarchiver finds classes by their registered names, so SetUp registers Leaf and the
 * engine array before every test. The frame, classRecord, uidArray and arrayObject helpers
 * hand-build object tables. These produce archives that are damaged or that expand hugely, which
 * the unarchiver must refuse with an error. The other tests check value and shared-object round
 * trips, the layout as an independent reader parses it, and the scalar reads that set the
 * unarchiver's failed state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OWArray.h"
#include "OWArrayCoding.h"
#include "OWKeyedArchiver.h"
#include "bplist_reader.h"

namespace {

// A small coding class: a name and a number, and an optional link to another leaf.
class Leaf : public OWObject, public OWCoding {
public:
    std::string name;
    int32_t number = 0;
    OWRef<OWObject> link;

    // This name is written as "$classname" and is the name that registerCoding registers the
    // decoder under.
    std::string className() const override { return "TestLeaf"; }
    // The three keys must match the ones the registered factory reads. A null link is encoded as
    // nil, which the layout test sees as a reference to entry 0.
    void encodeWithCoder(OWKeyedArchiver& c) const override {
        c.encodeString(name, "name");
        c.encodeInt(number, "number");
        c.encodeObject(link.get(), "link");
    }
    // This chain is written as "$classes". The layout test checks that it has three entries and
    // that entry 1 is "TestBase".
    std::vector<std::string> codingClassNames() const override { return {"TestLeaf", "TestBase", "NSObject"}; }

    // The decoder builds a new Leaf and reads back the same three keys. It is registered under
    // "TestLeaf", the name that encoding writes.
    static void registerCoding() {
        OWKeyedUnarchiver::registerClass("TestLeaf", [](OWKeyedUnarchiver& c) -> OWObject* {
            auto* l = new Leaf;
            l->name = c.decodeString("name");
            l->number = c.decodeInt("number");
            l->link = c.decodeObject("link").objectValue();
            return l;
        });
    }
};

OWRef<Leaf> leaf(const std::string& name, int32_t n) {
    OWRef<Leaf> l = OWRef<Leaf>::adopt(new Leaf);
    l->name = name;
    l->number = n;
    return l;
}

// A whole property-list value is serialised into the bytes that the unarchiver takes. The
// hand-made damaged archives go through this.
std::vector<uint8_t> bin(const OWPlistValue& v) { return OWPlistSerialize(v, true); }

// A hand-made archive frame around an object table and a "root" reference.
OWPlistValue frame(OWPlistValue objects, uint64_t root = 1) {
    OWPlistValue top = OWPlistValue::dict();
    top.set("root", OWPlistValue::uid(root));
    OWPlistValue a = OWPlistValue::dict();
    a.set("$archiver", OWPlistValue::string("NSKeyedArchiver"));
    a.set("$version", OWPlistValue::integer(100000));
    a.set("$top", top);
    a.set("$objects", std::move(objects));
    return a;
}

// A class record has a name and a two-entry "$classes" chain ending in NSObject. This is enough
// for the unarchiver to look the name up.
OWPlistValue classRecord(const std::string& name) {
    OWPlistValue r = OWPlistValue::dict();
    r.set("$classname", OWPlistValue::string(name));
    OWPlistValue chain = OWPlistValue::array();
    chain.append(OWPlistValue::string(name));
    chain.append(OWPlistValue::string("NSObject"));
    r.set("$classes", chain);
    return r;
}

OWPlistValue uidArray(std::initializer_list<uint64_t> ids) {
    OWPlistValue a = OWPlistValue::array();
    for (uint64_t id : ids) a.append(OWPlistValue::uid(id));
    return a;
}

// An entry that a class record names as "NSArray" (or "NSDictionary") becomes a platform array
// whose elements are the referenced entries.
OWPlistValue arrayObject(OWPlistValue ids, uint64_t classId) {
    OWPlistValue d = OWPlistValue::dict();
    d.set("NS.objects", std::move(ids));
    d.set("$class", OWPlistValue::uid(classId));
    return d;
}

class KeyedArchive : public ::testing::Test {
protected:
    void SetUp() override {
        Leaf::registerCoding();
        owRegisterArrayCoding();
    }
};

// The same shared leaf is reached from three places: the list, the engine array, and the other
// leaf's link.
TEST_F(KeyedArchive, PlatformValuesAndObjectsRoundTripWithSharedObjectsKept) {
    OWRef<Leaf> shared = leaf("shared", -7);
    OWRef<Leaf> other = leaf("other", 2147483647);
    other->link = shared.get();

    OWRef<OWArray> engineArray = OWRef<OWArray>::adopt(new OWArray(2));
    engineArray->addObject(shared);
    engineArray->addObject(other);

    // The root dictionary is mutable, and the test checks that it comes back mutable.
    OWArchiveValue dict = OWArchiveValue::dictionary(true);
    dict.set("text", OWArchiveValue::string("h\xc3\xa9llo"));
    dict.set("mutableText", OWArchiveValue::string("grow", true));
    dict.set("int", OWArchiveValue::integer(-1));
    // The value 2^40 does not fit in 32 bits, so it must round-trip as a wide integer.
    dict.set("big", OWArchiveValue::integer(int64_t{1} << 40));
    dict.set("real", OWArchiveValue::real(-0.25));
    dict.set("yes", OWArchiveValue::boolean(true));
    dict.set("bytes", OWArchiveValue::data({0, 1, 255}));
    dict.set("mutableBytes", OWArchiveValue::data({9}, true));
    dict.set("none", OWArchiveValue::nil());
    OWArchiveValue list = OWArchiveValue::array();
    list.append(OWArchiveValue::object(shared));
    list.append(OWArchiveValue::string("text"));  // the same string as above, stored once
    list.append(OWArchiveValue::array(true));
    dict.set("list", list);
    dict.set("engine", OWArchiveValue::object(engineArray));

    const std::vector<uint8_t> bytes = OWKeyedArchiver::archivedDataWithRootObject(dict);
    ASSERT_FALSE(bytes.empty());
    std::string error;
    const OWArchiveValue back = OWKeyedUnarchiver::unarchiveObjectWithData(bytes.data(), bytes.size(), &error);
    ASSERT_EQ(back.kind(), OWArchiveValue::Kind::Dictionary) << error;
    EXPECT_TRUE(back.isMutable());
    // Each scalar must come back equal to the value that was stored under the same key.
    for (const char* key : {"text", "mutableText", "int", "big", "real", "yes", "bytes", "mutableBytes"})
        EXPECT_EQ(*back.find(key), *dict.find(key)) << key;
    EXPECT_TRUE(back.find("none")->isNil());

    const OWArchiveValue& l = *back.find("list");
    ASSERT_EQ(l.elements().size(), 3u);
    EXPECT_EQ(l.elements()[1].stringValue(), "text");
    // An empty mutable array inside the list keeps its mutability.
    EXPECT_TRUE(l.elements()[2].isMutable());
    auto* leaf0 = dynamic_cast<Leaf*>(l.elements()[0].objectValue());
    ASSERT_NE(leaf0, nullptr);
    EXPECT_EQ(leaf0->name, "shared");
    EXPECT_EQ(leaf0->number, -7);

    auto* arr = dynamic_cast<OWArray*>(back.find("engine")->objectValue());
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(arr->count(), 2u);
    // One object archived from three places comes back as one object.
    EXPECT_EQ(arr->objectAtIndex(0), leaf0);
    auto* leaf1 = dynamic_cast<Leaf*>(arr->objectAtIndex(1));
    ASSERT_NE(leaf1, nullptr);
    EXPECT_EQ(leaf1->number, 2147483647);
    EXPECT_EQ(leaf1->link.get(), leaf0);
}

// The archive is parsed with a separate binary property-list reader, not with the unarchiver, so
// the layout is checked independently of the code that wrote it.
TEST_F(KeyedArchive, LayoutIsThePlatformsAsAnIndependentReaderSeesIt) {
    OWRef<Leaf> a = leaf("alpha", 3);
    OWRef<OWArray> arr = OWRef<OWArray>::adopt(new OWArray(1));
    arr->addObject(a);
    OWKeyedArchiver archiver;
    archiver.encodeObject(a.get(), "Data");
    archiver.encodeObject(arr.get(), "List");
    archiver.encodeInt(-5, "count");
    const std::vector<uint8_t> bytes = archiver.finishEncoding();
    ASSERT_FALSE(bytes.empty());

    const bplist::Node root = bplist::parse(bytes);
    ASSERT_EQ(root.kind, bplist::Node::Dict);
    // There are exactly four top-level keys, and "$archiver" comes first.
    ASSERT_EQ(root.dict.size(), 4u);
    EXPECT_EQ(root.dict[0].first, "$archiver");
    EXPECT_EQ(root.at("$archiver").str(), "NSKeyedArchiver");
    EXPECT_EQ(root.at("$version").i, 100000);
    const bplist::Node& objects = root.at("$objects");
    EXPECT_EQ(objects.items.at(0).str(), "$null");
    const bplist::Node& top = root.at("$top");
    // Scalars encoded at the top level sit inline in "$top". Objects sit in the table and are
    // reached through references.
    EXPECT_EQ(top.at("count").i, -5);

    const bplist::Node& data = objects.items.at(top.at("Data").uid);
    // The leaf's name is not inline. It is a reference to a string entry in the table.
    EXPECT_EQ(objects.items.at(data.at("name").uid).str(), "alpha");
    EXPECT_EQ(data.at("number").i, 3);
    EXPECT_EQ(data.at("link").uid, 0u);  // nil is a reference to "$null"
    const bplist::Node& cls = objects.items.at(data.at("$class").uid);
    EXPECT_EQ(cls.at("$classname").str(), "TestLeaf");
    ASSERT_EQ(cls.at("$classes").items.size(), 3u);
    EXPECT_EQ(cls.at("$classes").items[1].str(), "TestBase");

    // The engine array: its elements as a platform array under "nsarray".
    const bplist::Node& list = objects.items.at(top.at("List").uid);
    EXPECT_EQ(objects.items.at(list.at("$class").uid).at("$classname").str(), "OWArray");
    const bplist::Node& ns = objects.items.at(list.at("nsarray").uid);
    EXPECT_EQ(objects.items.at(ns.at("$class").uid).at("$classname").str(), "NSArray");
    ASSERT_EQ(ns.at("NS.objects").items.size(), 1u);
    // The array's element reuses the reference held under "Data", so the shared leaf is stored
    // once.
    EXPECT_EQ(ns.at("NS.objects").items[0].uid, top.at("Data").uid);
}

// An object that cannot be encoded, or a string with an embedded NUL, makes the whole archive
// empty, not just the part that held it.
TEST_F(KeyedArchive, WhatCannotBeKeptFailsTheWholeArchive) {
    struct Plain : OWObject {};
    OWRef<Plain> plain = OWRef<Plain>::adopt(new Plain);
    OWArchiveValue list = OWArchiveValue::array();
    list.append(OWArchiveValue::object(plain));
    EXPECT_TRUE(OWKeyedArchiver::archivedDataWithRootObject(list).empty());
    EXPECT_TRUE(OWKeyedArchiver::archivedDataWithRootObject(OWArchiveValue::string(std::string("a\0b", 3))).empty());
}

// A value outside the requested type's range, or of the wrong kind, sets the failed state. Missing
// keys are not failures and read as zero or nil.
TEST_F(KeyedArchive, ScalarsReadWithRangeAndKindChecks) {
    OWKeyedArchiver archiver;
    archiver.encodeInt64(int64_t{1} << 40, "wide");
    archiver.encodeInt(-3, "small");
    archiver.encodeDouble(1e300, "huge");
    archiver.encodeFloat(2.5f, "half");
    archiver.encodeString("s", "text");
    archiver.encodeBytes("xy", 2, "bytes");
    const std::vector<uint8_t> bytes = archiver.finishEncoding();

    struct Case {
        const char* what;
        std::function<void(OWKeyedUnarchiver&)> read;
        bool fails;
    };
    const Case cases[] = {
        {"int64 of a wide value", [](OWKeyedUnarchiver& u) { EXPECT_EQ(u.decodeInt64("wide"), int64_t{1} << 40); }, false},
        {"int32 of a wide value", [](OWKeyedUnarchiver& u) { u.decodeInt("wide"); }, true},
        {"int32 of a small value", [](OWKeyedUnarchiver& u) { EXPECT_EQ(u.decodeInt("small"), -3); }, false},
        {"int32 of a real", [](OWKeyedUnarchiver& u) { EXPECT_EQ(u.decodeInt("half"), 2); }, false},
        {"int64 of a huge real", [](OWKeyedUnarchiver& u) { u.decodeInt64("huge"); }, true},
        {"float of a huge real", [](OWKeyedUnarchiver& u) { u.decodeFloat("huge"); }, true},
        {"float", [](OWKeyedUnarchiver& u) { EXPECT_EQ(u.decodeFloat("half"), 2.5f); }, false},
        {"missing keys read as zero", [](OWKeyedUnarchiver& u) {
             // n starts at 9, so the check sees decodeBytes reset it to 0.
             size_t n = 9;
             EXPECT_EQ(u.decodeInt("nope"), 0);
             EXPECT_FALSE(u.decodeBool("nope"));
             EXPECT_EQ(u.decodeBytes("nope", &n), nullptr);
             EXPECT_EQ(n, 0u);
             EXPECT_TRUE(u.decodeObject("nope").isNil());
         }, false},
        {"bytes", [](OWKeyedUnarchiver& u) {
             size_t n = 0;
             const uint8_t* p = u.decodeBytes("bytes", &n);
             ASSERT_EQ(n, 2u);
             EXPECT_EQ(p[1], 'y');
         }, false},
        {"an int from a string", [](OWKeyedUnarchiver& u) { u.decodeInt("text"); }, true},
        {"bytes from a number", [](OWKeyedUnarchiver& u) { u.decodeBytes("small", nullptr); }, true},
        {"an object from a number", [](OWKeyedUnarchiver& u) { u.decodeObject("small"); }, true},
        {"a string from bytes", [](OWKeyedUnarchiver& u) { u.decodeString("bytes"); }, true},
    };
    // Each case gets a new unarchiver, so a failure set by one case cannot carry over into the
    // next.
    for (const Case& c : cases) {
        OWKeyedUnarchiver u(bytes.data(), bytes.size());
        ASSERT_FALSE(u.failed()) << u.error();
        c.read(u);
        EXPECT_EQ(u.failed(), c.fails) << c.what << ": " << u.error();
    }
}

TEST_F(KeyedArchive, DamagedArchivesAreRefusedWithAReason) {
    const OWPlistValue nullEntry = OWPlistValue::string("$null");
    // Every table starts with "$null" at index 0. The entries that follow therefore start at index
    // 1, where the default root points.
    auto table = [&](std::vector<OWPlistValue> rest) {
        OWPlistValue a = OWPlistValue::array();
        a.append(nullEntry);
        for (auto& v : rest) a.append(v);
        return a;
    };
    // The first three archives each damage one field of the frame itself.
    OWPlistValue wrongArchiver = frame(table({OWPlistValue::string("x")}));
    wrongArchiver.set("$archiver", OWPlistValue::string("Other"));
    OWPlistValue wrongVersion = frame(table({OWPlistValue::string("x")}));
    wrongVersion.set("$version", OWPlistValue::integer(1));
    OWPlistValue noTop = frame(table({OWPlistValue::string("x")}));
    noTop.remove("$top");

    // The leaf variants differ only in their "$class" reference. The bad-class and the
    // unknown-class leaves both point at index 2, so what index 2 holds decides which failure each
    // one tests.
    OWPlistValue leafNoClass = OWPlistValue::dict();
    leafNoClass.set("name", OWPlistValue::uid(0));
    OWPlistValue leafBadClass = leafNoClass;
    leafBadClass.set("$class", OWPlistValue::uid(2));
    OWPlistValue leafUnknown = leafNoClass;
    leafUnknown.set("$class", OWPlistValue::uid(2));
    OWPlistValue leafWrongField = OWPlistValue::dict();
    leafWrongField.set("number", OWPlistValue::string("seven"));
    leafWrongField.set("$class", OWPlistValue::uid(2));

    // A key reference to index 3 names an integer, not a string. The uneven variant has one key
    // and no objects.
    OWPlistValue dictBadKey = OWPlistValue::dict();
    dictBadKey.set("NS.keys", uidArray({3}));
    dictBadKey.set("NS.objects", uidArray({3}));
    dictBadKey.set("$class", OWPlistValue::uid(2));
    OWPlistValue dictUneven = dictBadKey;
    dictUneven.set("NS.objects", uidArray({}));

    // The engine array's "nsarray" (index 3) is a platform array whose one element (index 4) is a
    // string.
    OWPlistValue engineOfStrings = OWPlistValue::dict();
    engineOfStrings.set("nsarray", OWPlistValue::uid(3));
    engineOfStrings.set("$class", OWPlistValue::uid(2));

    OWPlistValue notReferences = OWPlistValue::array();
    notReferences.append(OWPlistValue::string("inline"));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not a property list", {'h', 'e', 'l', 'l', 'o'}},
        {"a property list of another kind", bin(OWPlistValue::array())},
        {"another archiver", bin(wrongArchiver)},
        {"another version", bin(wrongVersion)},
        {"no top", bin(noTop)},
        {"root outside the table", bin(frame(table({}), 5))},
        {"object without a class", bin(frame(table({leafNoClass})))},
        {"class record without a name", bin(frame(table({leafBadClass, OWPlistValue::dict()})))},
        {"unknown class", bin(frame(table({leafUnknown, classRecord("Nobody")})))},
        {"a field of the wrong kind", bin(frame(table({leafWrongField, classRecord("TestLeaf")})))},
        {"an array that holds itself", bin(frame(table({arrayObject(uidArray({1}), 2), classRecord("NSArray")})))},
        {"an array reference outside the table",
         bin(frame(table({arrayObject(uidArray({40}), 2), classRecord("NSArray")})))},
        {"an array whose list is not references",
         bin(frame(table({arrayObject(notReferences, 2), classRecord("NSArray")})))},
        {"a dictionary key that is not a string",
         bin(frame(table({dictBadKey, classRecord("NSDictionary"), OWPlistValue::integer(1)})))},
        {"a dictionary with uneven lists",
         bin(frame(table({dictUneven, classRecord("NSDictionary"), OWPlistValue::string("k")})))},
        {"an engine array of strings",
         bin(frame(table({engineOfStrings, classRecord("OWArray"),
                          arrayObject(uidArray({4}), 5), OWPlistValue::string("s"), classRecord("NSArray")})))},
    };
    // Every case must give nil together with a non-empty reason.
    for (const Case& c : cases) {
        std::string error;
        const OWArchiveValue v = OWKeyedUnarchiver::unarchiveObjectWithData(c.bytes.data(), c.bytes.size(), &error);
        EXPECT_TRUE(v.isNil()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Index 0 holds "$null" and index 1 holds the NSArray record. The 40 arrays sit at indices 2 to
// 41, and the last of them is empty.
TEST_F(KeyedArchive, SharedArraysThatExpandBeyondLimitsAreRefused) {
    // Each array holds the next one twice: 2^40 copies once expanded.
    OWPlistValue objects = OWPlistValue::array();
    objects.append(OWPlistValue::string("$null"));
    objects.append(classRecord("NSArray"));
    constexpr int kLevels = 40;
    for (int i = 0; i < kLevels; ++i) {
        // Array i sits at index i + 2, so the next array is at i + 3. Each array holds that
        // reference twice.
        const uint64_t next = static_cast<uint64_t>(i) + 3;
        objects.append(i + 1 < kLevels ? arrayObject(uidArray({next, next}), 1)
                                       : arrayObject(uidArray({}), 1));
    }
    const std::vector<uint8_t> bytes = bin(frame(objects, 2));
    std::string error;
    EXPECT_TRUE(OWKeyedUnarchiver::unarchiveObjectWithData(bytes.data(), bytes.size(), &error).isNil());
    // The refusal must name limits, not some other kind of damage.
    EXPECT_NE(error.find("limits"), std::string::npos) << error;
}

// What a shared reference expands to is counted before it is built: arrays
// that each hold the next twice, over an object at the bottom, are refused
// before the bottom object is ever made, and a long text at the bottom counts
// by its length.
TEST_F(KeyedArchive, SharedReferencesAreCountedBeforeAnythingIsBuilt) {
    // The counter is static so that the captureless factory lambda can update it.
    static int made = 0;
    // Each object built under this name is counted. A count of 0 after a refusal shows that
    // nothing was built before the limit check.
    OWKeyedUnarchiver::registerClass("TestCounted", [](OWKeyedUnarchiver&) -> OWObject* {
        ++made;
        return new Leaf;
    });
    struct Case {
        const char* what;
        int levels;
        OWPlistValue bottom;
    };
    OWPlistValue counted = OWPlistValue::dict();
    counted.set("$class", OWPlistValue::uid(2));
    // The first case has 2^24, about 16.7 million, references reaching the bottom object. The
    // second has 2^12 copies of 65536 bytes, which is 2^28 bytes.
    const Case cases[] = {
        {"an object under 24 doubling levels", 24, counted},
        {"a 64 KiB text under 12 doubling levels", 12, OWPlistValue::string(std::string(64 << 10, 'a'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OWPlistValue objects = OWPlistValue::array();
        objects.append(OWPlistValue::string("$null"));
        objects.append(classRecord("NSArray"));
        objects.append(classRecord("TestCounted"));
        // Index 0 holds "$null", and indices 1 and 2 hold the class records. The arrays start at
        // index 3, each refers to the next one twice, and the bottom entry sits at index 3 +
        // levels.
        const uint64_t first = 3, bottom = first + static_cast<uint64_t>(c.levels);
        for (uint64_t i = first; i < bottom; ++i) objects.append(arrayObject(uidArray({i + 1, i + 1}), 1));
        objects.append(c.bottom);
        const std::vector<uint8_t> bytes = bin(frame(objects, first));
        made = 0;
        std::string error;
        EXPECT_TRUE(OWKeyedUnarchiver::unarchiveObjectWithData(bytes.data(), bytes.size(), &error).isNil());
        EXPECT_NE(error.find("limits"), std::string::npos) << error;
        EXPECT_EQ(made, 0);
    }
    // A shared object is one value however often it is referred to.
    OWPlistValue objects = OWPlistValue::array();
    objects.append(OWPlistValue::string("$null"));
    objects.append(classRecord("NSArray"));
    objects.append(classRecord("TestCounted"));
    // One array holds 3000 references to index 4, the single counted object. These must be
    // accepted as 3000 elements built from one object.
    OWPlistValue many = OWPlistValue::array();
    for (int i = 0; i < 3000; ++i) many.append(OWPlistValue::uid(4));
    objects.append(arrayObject(many, 1));
    objects.append(counted);
    const std::vector<uint8_t> bytes = bin(frame(objects, 3));
    made = 0;
    std::string error;
    const OWArchiveValue v = OWKeyedUnarchiver::unarchiveObjectWithData(bytes.data(), bytes.size(), &error);
    ASSERT_EQ(v.elements().size(), 3000u) << error;
    EXPECT_EQ(made, 1);
}

}  // namespace
