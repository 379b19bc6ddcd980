// The package checker, the manifest reader and the side-by-side rendering
// that tools/levelpack is made of.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <list>

#include "DGLevelPackageCheck.h"
#include "DGLevelPackageManifest.h"
#include "OWBMFontMaker.h"
#include "OWFileUtils.h"
#include "ow_test_images.h"

namespace {

// Reads the file whole. A failed read is a non-fatal expectation naming the path, and the test
// goes on with whatever bytes the reader left in `b`.
DGBytes fileBytes(const std::string& path) {
    DGBytes b;
    EXPECT_TRUE(dgReadFileBytes(path, b)) << path;
    return b;
}

// A 485 x 655 scene (sky, ground, sun) and small round spots with soft alpha.
std::vector<uint8_t> scene(int w, int h) {
    // RGBA, four bytes a pixel. The cast to size_t comes before the multiply, so the byte count is
    // worked out in size_t rather than int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // Rows below two thirds of the height are ground. For h = 655, 655 * 2 / 3 = 436, so
            // rows 437 to 654. The sun's circle is centred at (380, 110), so the 100 x 100 picture
            // has no sun in it.
            bool ground = y > h * 2 / 3;
            bool sun = std::hypot(x - 380.0, y - 110.0) < 45;
            // The sky's red and green grow with y and the ground's green grows with x. All of them
            // stay below 256: the sky's red is at most 120 + 436 / 8 = 174 and the ground's green
            // at most 140 + 484 / 10 = 188.
            p[0] = sun ? 250 : ground ? 60 : static_cast<uint8_t>(120 + y / 8);
            p[1] = sun ? 210 : ground ? static_cast<uint8_t>(140 + x / 10) : static_cast<uint8_t>(170 + y / 10);
            p[2] = sun ? 40 : ground ? 50 : 235;
            p[3] = 255;
        }
    return px;
}

std::vector<uint8_t> blob(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // Distance from the pixel centre to the image centre, scaled per axis so that 1 falls
            // on the middle of each edge; the shape is an ellipse fitted to the box.
            double d = std::hypot((x + 0.5) / w - 0.5, (y + 0.5) / h - 0.5) * 2;
            p[0] = r, p[1] = g, p[2] = b;
            // Opaque inside 0.8, a linear ramp to nothing between 0.8 and 1, and clear beyond,
            // which takes in the corners. At d = 0.9 the alpha is 255 * 0.1 / 0.2, truncated to
            // 127.
            p[3] = d < 0.8 ? 255 : d < 1 ? static_cast<uint8_t>(255 * (1 - d) / 0.2) : 0;
        }
    return px;
}

// A fixed, non-zero key whose bytes run '0' to '9' over and over, so every write and decode in
// these tests uses the same key.
const DGAssetKey kKey = [] {
    DGAssetKey k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>('0' + i % 10);
    return k;
}();

class LevelPackCheck : public ::testing::Test {
protected:
    // Writes a 485 x 655 base picture, a 100 x 100 one of the wrong size, and four 30 x 24 spots
    // (red, blue, white, black). Then it reads each file back into `files` under its bare name,
    // for the packages to embed.
    void SetUp() override {
        dir = owtest::scratchDir("levelpack_check");
        ASSERT_TRUE(owtest::writeJPEG(dir + "/base.jpg", 485, 655, scene(485, 655), 90));
        ASSERT_TRUE(owtest::writeJPEG(dir + "/small.jpg", 100, 100, scene(100, 100), 90));
        const uint8_t colours[4][3] = {{220, 30, 30}, {30, 30, 220}, {240, 240, 240}, {20, 20, 20}};
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(owtest::writePNG(dir + "/spot" + std::to_string(i) + ".png", 30, 24,
                                         blob(30, 24, colours[i][0], colours[i][1], colours[i][2])));
        for (const char* f : {"base.jpg", "small.jpg", "spot0.png", "spot1.png", "spot2.png", "spot3.png"})
            files[f] = fileBytes(dir + "/" + f);
    }

    // Enough plain spots for every world-1 draw: 5 of difficulty 1, 3 of 2, 4 of 3.
    DGPackage good() {
        DGPackage p;
        p.picture = {"base.jpg", files["base.jpg"]};
        // Twelve groups: five of difficulty 1, three of 2 and four of 3.
        const uint8_t difficulty[12] = {1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3};
        for (int i = 0; i < 12; ++i) {
            // Fields in order: difficulty, exclusiveWith (0 here), groupId, kind, images. Ids run
            // 1 to 12 and kind alternates 0, 1, so group 1 is kind 0 and group 2 is kind 1.
            DGPackageGroup g{difficulty[i], 0, static_cast<uint16_t>(i + 1), static_cast<uint8_t>(i % 2), {}};
            // A 4 x 3 grid with x at 20, 130, 240, 350 and y at 40, 240, 440. The farthest spot
            // ends at (380, 464), well inside 485 x 655.
            float x = 20.f + (i % 4) * 110.f, y = 40.f + (i / 4) * 200.f;
            g.images.push_back({"s" + std::to_string(i) + "a.png", files["spot0.png"], 0, 0, x, y});
            // Kind 1 groups carry a second image, the blue spot, at the same place as the first.
            if (g.kind) g.images.push_back({"s" + std::to_string(i) + "b.png", files["spot1.png"], 0, 0, x, y});
            p.groups.push_back(g);
        }
        return p;
    }

    // Round trip through a file: the package is encrypted with kKey into DG1.dat, decoded with the
    // same key, and then checked. Each call overwrites that one path. `keep` receives the decoded
    // package when a test needs it afterwards.
    DGCheckReport check(const DGPackage& p, DGPackageUse use, DGDecodedPackage* keep = nullptr) {
        std::string path = dir + "/DG1.dat", error;
        EXPECT_TRUE(dgWritePackageFile(p, kKey, path, &error)) << error;
        DGDecodedPackage d;
        EXPECT_TRUE(dgDecodePackageFile(path, kKey, d, error)) << error;
        DGCheckReport r = dgCheckPackage(d, use);
        if (keep) *keep = std::move(d);
        return r;
    }

    std::string dir;
    std::map<std::string, DGBytes> files;
};

// Each entry gets its own trailing newline, so one `find` searches every error. An empty vector
// gives "".
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& e : v) s += e + "\n";
    return s;
}

} // namespace

TEST_F(LevelPackCheck, EachBrokenRuleIsReported) {
    // The untouched package must pass before any single change to it can be blamed for an error.
    EXPECT_TRUE(check(good(), DGPackageUse::All).ok()) << joined(check(good(), DGPackageUse::All).errors);
    // Coordinates count up from the picture's bottom. So x = 470 ends at 500 > 485, and y = 640
    // ends at 664 > 655. groups[1] is kind 1, so dropping an image leaves one. Moving group 12 to
    // difficulty 2 leaves three of difficulty 3.
    struct Case {
        const char* what;
        std::function<void(DGPackage&)> mutate;
        const char* expected;
    } cases[] = {
        {"repeated id", [](DGPackage& p) { p.groups[3].groupId = 1; }, "repeats the id of group 1"},
        {"exclusive with a missing id", [](DGPackage& p) { p.groups[0].exclusiveWith = 99; }, "which no group has"},
        {"kind 1 with one image", [](DGPackage& p) { p.groups[1].images.pop_back(); }, "only one image"},
        {"group without images", [](DGPackage& p) { p.groups[2].images.clear(); }, "has no image"},
        {"image past the right edge", [](DGPackage& p) { p.groups[0].images[0].x = 470; }, "not inside the 485 x 655"},
        {"image below the bottom", [](DGPackage& p) { p.groups[0].images[0].y = -1; }, "not inside"},
        {"image past the top", [](DGPackage& p) { p.groups[0].images[0].y = 640; }, "not inside"},
        {"picture of the wrong size", [this](DGPackage& p) { p.picture.data = files["small.jpg"]; }, "not 485 x 655"},
        {"too few of difficulty 3", [](DGPackage& p) { p.groups[11].difficulty = 2; }, "Classic and Boss level 8: pick 5"},
        {"no difficulty 1 at all",
         [](DGPackage& p) {
             // Turns all five difficulty-1 groups into difficulty 2.
             for (auto& g : p.groups)
                 if (g.difficulty == 1) g.difficulty = 2;
         },
         "Time Bomb, Time Spot and two-player: pick 1"},
        {"no groups", [](DGPackage& p) { p.groups.clear(); }, "no spot groups"},
    };
    // Each case starts from a fresh good package and only requires its expected words to appear
    // somewhere among the errors; other errors may come with them.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        DGPackage p = good();
        c.mutate(p);
        DGCheckReport r = check(p, DGPackageUse::All);
        EXPECT_NE(joined(r.errors).find(c.expected), std::string::npos) << joined(r.errors);
    }
}

TEST_F(LevelPackCheck, ImagesThatDoNotDecryptOrDecodeAreErrors) {
    DGPackage p = good();
    DGBytes garbage(64, 0x5A);
    // The data still goes through the normal encryption; only what is inside fails to decode as an
    // image.
    p.groups[4].images[0].data = garbage;  // encrypted as it should be, but no image inside
    DGCheckReport r = check(p, DGPackageUse::World1);
    EXPECT_NE(joined(r.errors).find("does not decode"), std::string::npos) << joined(r.errors);

    // Packages encrypted with another key do not decrypt.
    std::string path = dir + "/other.dat", error;
    DGAssetKey other = kKey;
    // Flips one bit of the first byte, so the two keys differ.
    other[0] ^= 1;
    ASSERT_TRUE(dgWritePackageFile(good(), other, path, &error));
    DGDecodedPackage d;
    // Decoding the file still succeeds with the wrong key; the failure shows only in the check.
    ASSERT_TRUE(dgDecodePackageFile(path, kKey, d, error));
    EXPECT_NE(joined(dgCheckPackage(d, DGPackageUse::World1).errors).find("does not decrypt"), std::string::npos);
}

TEST(LevelPackDraws, ExclusiveSpotsThatCanBlockADrawAreFound) {
    // Kind 0 and no images: only difficulty, id and exclusion matter to a draw.
    auto g = [](uint8_t difficulty, uint16_t id, uint8_t excl) { return DGPackageGroup{difficulty, excl, id, 0, {}}; };
    const DGSpotDraw fiveOfOne{"five of 1", std::vector<std::vector<uint8_t>>(5, {1})};
    // Ten slots with empty difficulty lists. The mixed-difficulty case below is expected to finish
    // with this draw.
    const DGSpotDraw anyTen{"any ten", std::vector<std::vector<uint8_t>>(10, std::vector<uint8_t>{})};
    struct Case {
        const char* what;
        std::vector<DGPackageGroup> groups;
        const DGSpotDraw& draw;
        bool finishes;
    } cases[] = {
        {"five plain", {g(1, 1, 0), g(1, 2, 0), g(1, 3, 0), g(1, 4, 0), g(1, 5, 0)}, fiveOfOne, true},
        {"four plain", {g(1, 1, 0), g(1, 2, 0), g(1, 3, 0), g(1, 4, 0), g(2, 5, 0)}, fiveOfOne, false},
        // Two pairs that exclude each other leave only four choosable of six.
        {"two mutual pairs of six", {g(1, 1, 2), g(1, 2, 1), g(1, 3, 4), g(1, 4, 3), g(1, 5, 0), g(1, 6, 0)}, fiveOfOne, false},
        // One mutual pair of seven: at most one is lost.
        {"one mutual pair of seven",
         {g(1, 1, 2), g(1, 2, 1), g(1, 3, 0), g(1, 4, 0), g(1, 5, 0), g(1, 6, 0), g(1, 7, 0)}, fiveOfOne, true},
        // A one-way exclusion: drawn after 2, spot 1 is refused, so five of
        // these five cannot always be had.
        {"one-way exclusion", {g(1, 1, 2), g(1, 2, 0), g(1, 3, 0), g(1, 4, 0), g(1, 5, 0)}, fiveOfOne, false},
        {"ten of mixed difficulty", [&] {
             std::vector<DGPackageGroup> v;
             // Difficulty i % 3 + 1 gives 2, 3, 1, 2, 3, 1, 2, 3, 1, 2 for ids 1 to 10.
             for (uint16_t i = 1; i <= 10; ++i) v.push_back(g(static_cast<uint8_t>(i % 3 + 1), i, 0));
             return v;
         }(), anyTen, true},
        {"no spots", {}, fiveOfOne, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty problem text means the draw can always be finished; otherwise the text says why
        // not and is printed.
        std::string problem = dgDrawProblem(c.groups, c.draw);
        EXPECT_EQ(problem.empty(), c.finishes) << problem;
    }
}

// Numbers 1 to 100 map to World1 and 101 to 140 to World2. The ZenSpot path under
// /LevelPackage/Level maps to Zen. Everything else listed here, including DG141, a bare
// ZenSpot/DG9 and a name with no number, maps to All.
TEST(LevelPackDraws, UseFollowsThePackagePath) {
    struct {
        const char* path;
        DGPackageUse use;
    } cases[] = {
        {"/LevelPackage/Level/DG1.dat", DGPackageUse::World1},
        {"out/DG100.dat", DGPackageUse::World1},
        {"DG101.dat", DGPackageUse::World2},
        {"x/DG140.dat", DGPackageUse::World2},
        {"/LevelPackage/Level/ZenSpot/DG8.dat", DGPackageUse::Zen},
        {"ZenSpot/DG9.dat", DGPackageUse::All},
        {"DG141.dat", DGPackageUse::All},
        {"sample.dat", DGPackageUse::All},
    };
    for (auto& c : cases) EXPECT_EQ(dgPackageUseForPath(c.path), c.use) << c.path;
}

TEST_F(LevelPackCheck, ManifestBuildsThePackageItDescribes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before it is read.
    std::ofstream(dir + "/pack.json") << R"({
      "header": [3, 4],
      "picture": {"file": "base.jpg", "name": "pic.jpg"},
      "groups": [
        {"id": 5, "difficulty": 2, "exclusiveWith": 6, "kind": 1,
         "images": [{"file": "spot0.png", "x": 10, "y": 20, "spareBytes": [1, 2], "spareFloats": [0.5, 1.5]},
                    {"file": "spot1.png", "x": 10, "y": 20, "name": "other.png"}]},
        {"id": 6, "images": ["spot2.png"]}
      ]})";
    DGPackage p;
    std::list<DGBytes> kept;
    std::string error;
    ASSERT_TRUE(dgPackageFromManifest(dir + "/pack.json", p, kept, error)) << error;
    EXPECT_EQ(p.headerValue1, 3);
    EXPECT_EQ(p.headerValue2, 4);
    EXPECT_EQ(p.picture.name, "pic.jpg");
    EXPECT_TRUE(std::equal(p.picture.data.begin(), p.picture.data.end(), files["base.jpg"].begin(), files["base.jpg"].end()));
    ASSERT_EQ(p.groups.size(), 2u);
    EXPECT_EQ(p.groups[0].exclusiveWith, 6);
    // With no "name" given, the image is named after its file.
    EXPECT_EQ(p.groups[0].images[0].name, "spot0.png");
    EXPECT_EQ(p.groups[0].images[0].spareByte2, 2);
    EXPECT_FLOAT_EQ(p.groups[0].images[0].spareFloat2, 1.5f);
    EXPECT_EQ(p.groups[0].images[1].name, "other.png");
    EXPECT_FLOAT_EQ(p.groups[0].images[1].y, 20);
    EXPECT_EQ(p.groups[1].difficulty, 1);
    // The second group lists its image as a plain string and omits difficulty and kind; it comes
    // back as difficulty 1, kind 0.
    EXPECT_EQ(p.groups[1].kind, 0);

    // "picture" may also be a plain file name, as in several of these cases.
    struct Case {
        const char* what;
        const char* json;
        const char* expected;
    } bad[] = {
        {"not JSON", "{", "parse"},
        {"no picture", R"({"groups": []})", "no \"picture\""},
        {"missing file", R"({"picture": "nothere.jpg"})", "cannot read"},
        {"group without id", R"({"picture": "base.jpg", "groups": [{"images": []}]})", "no \"id\""},
        {"difficulty out of range", R"({"picture": "base.jpg", "groups": [{"id": 1, "difficulty": 256}]})", "out of range"},
        {"header value out of range", R"({"picture": "base.jpg", "header": [70000, 0]})", "out of range"},
        {"spare byte as text", R"({"picture": "base.jpg", "groups": [{"id": 1, "images": [{"file": "spot0.png", "spareBytes": ["a", 1]}]}]})", "not a number"},
    };
    // `p` and `kept` are reused across these failing calls; only the result and the error text are
    // checked.
    for (auto& c : bad) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir + "/bad.json") << c.json;
        std::string err;
        EXPECT_FALSE(dgPackageFromManifest(dir + "/bad.json", p, kept, err));
        EXPECT_NE(err.find(c.expected), std::string::npos) << err;
    }
}

TEST_F(LevelPackCheck, RenderingShowsBothPicturesWithTheDifferencesOutlined) {
    DGDecodedPackage d;
    ASSERT_TRUE(check(good(), DGPackageUse::All, &d).ok());
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> px;
    std::string error;
    ASSERT_TRUE(dgRenderPackage(d, w, h, px, error)) << error;
    // The two pictures side by side with a 12-pixel gap between them, one picture high.
    EXPECT_EQ(w, 485u * 2 + 12);
    EXPECT_EQ(h, 655u);
    // Row-major RGBA; row 0 is the first row of `px`.
    auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };
    // Group 1 (kind 0, image at (20, 40), 30 x 24): its centre is red on the
    // left picture and plain scenery on the right one.
    const int cx = 20 + 15, cy = 655 - 40 - 12;
    EXPECT_GT(at(cx, cy)[0], 200);
    EXPECT_LT(at(cx, cy)[2], 60);
    // The right picture starts at 485 + 12 = 497.
    EXPECT_LT(at(cx + 485 + 12, cy)[0], 150);
    // Group 2 (kind 1 at (130, 40)): red on the left, blue on the right.
    EXPECT_GT(at(130 + 15, cy)[0], 200);
    EXPECT_GT(at(130 + 15 + 497, cy)[2], 200);
    // The outline of group 1 sits 2 pixels outside the image, in green (difficulty 1).
    const uint8_t* edge = at(20 - 2, cy);
    EXPECT_EQ(edge[0], 0);
    EXPECT_EQ(edge[1], 220);
    // The rendering is also written out as render.png, for a look.
    OWBMFontPage page{w, h, px};
    ASSERT_TRUE(owWritePagePNG(dir + "/render.png", page, error)) << error;
}
