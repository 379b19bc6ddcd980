// The level packages that the build makes into the bundle: each passes the
// package checker for the play types that draw from it, every difference
// can be seen, spots that are not in play leave no visible patch, every
// difference is fair (its changed area within its difficulty's bounds, its
// contrast clear, its colours natural, no thing changed twice, no change
// repeated), the pictures of a land are unlike one another, and the
// generator gives the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "DGLevelPackage.h"
#include "DGLevelPackageCheck.h"
#include "Fairness.h"
#include "Levels.h"

namespace fs = std::filesystem;

namespace {

std::string bundlePath(const dgl::PackageSpec& s) { return (fs::path(DG_BUNDLE_DIR) / "LevelPackage" / s.file).string(); }

// The path as the stage names the package.
std::string stagePath(const dgl::PackageSpec& s) { return "/LevelPackage/" + s.file; }

// The part of a spot image (top-left corner at (x, y) on the picture) that
// its change may touch: a spot image shows a block of the picture beneath on
// every side that is inside the picture.
struct Part {
    int i0, j0, i1, j1;
};
Part changedPart(const DGDecodedImage& im, int x, int y) {
    const int w = static_cast<int>(im.width), h = static_cast<int>(im.height);
    return {x > 0 ? dgl::kSeamMargin : 0, y > 0 ? dgl::kSeamMargin : 0,
            x + w < static_cast<int>(kDGPictureWidth) ? w - dgl::kSeamMargin : w,
            y + h < static_cast<int>(kDGPictureHeight) ? h - dgl::kSeamMargin : h};
}

// Mean channel difference between a part of an image and the same-sized
// part of another image whose top-left corner is at (x, y).
double meanDiff(const DGDecodedImage& a, const DGDecodedImage& b, int x, int y, const Part& part) {
    double sum = 0;
    for (int j = part.j0; j < part.j1; ++j)
        for (int i = part.i0; i < part.i1; ++i) {
            const uint8_t* p = &a.rgba[(static_cast<size_t>(j) * a.width + i) * 4];
            const uint8_t* q = &b.rgba[(static_cast<size_t>(j + y) * b.width + i + x) * 4];
            for (int k = 0; k < 3; ++k) sum += std::abs(p[k] - q[k]);
        }
    return sum / (3.0 * (part.i1 - part.i0) * (part.j1 - part.j0));
}

const std::map<std::string, DGDecodedPackage>& decoded() {
    static std::map<std::string, DGDecodedPackage> all = [] {
        std::map<std::string, DGDecodedPackage> m;
        for (const auto& s : dgl::allPackages()) {
            std::string err;
            DGDecodedPackage p;
            if (dgDecodePackageFile(bundlePath(s), assetKey(), p, err)) m.emplace(s.file, std::move(p));
            else ADD_FAILURE() << err;
        }
        return m;
    }();
    return all;
}

// What the stage can show: a difference below this mean channel difference
// (0-255) over its image would hardly be seen.
constexpr double kVisibleFloor = 3.0;
// An image of a spot that is not in play lies on the picture with at most
// this mean difference (the encoder's noise).
constexpr double kSeamCeiling = 1.5;

}  // namespace

TEST(LevelPackages, TheGameFindsAllAndEachPassesTheChecker) {
    const auto specs = dgl::allPackages();
    ASSERT_EQ(specs.size(), 148u);
    std::set<std::string> names;
    for (const auto& s : specs) names.insert(s.file);
    for (int n : {1, 100, 101, 140}) EXPECT_TRUE(names.count("Level/DG" + std::to_string(n) + ".dat")) << n;
    for (int n = 1; n <= 8; ++n) EXPECT_TRUE(names.count("Level/ZenSpot/DG" + std::to_string(n) + ".dat")) << n;

    const auto& all = decoded();
    ASSERT_EQ(all.size(), specs.size());
    for (const auto& s : specs) {
        SCOPED_TRACE(s.file);
        const DGDecodedPackage& p = all.at(s.file);
        DGPackageUse use = dgPackageUseForPath(stagePath(s));
        EXPECT_EQ(use, s.zen ? DGPackageUse::Zen : s.number <= 100 ? DGPackageUse::World1 : DGPackageUse::World2);
        DGCheckReport r = dgCheckPackage(p, use);
        for (const auto& e : r.errors) ADD_FAILURE() << e;
        // Endless draws any difficulty for each of its five picks: the
        // first land holds five of each (the checker walks the draws; this
        // keeps every land as rich).
        int per[4] = {0, 0, 0, 0};
        for (const auto& g : p.package.groups)
            if (g.difficulty >= 1 && g.difficulty <= 3 && g.exclusiveWith == 0) ++per[g.difficulty];
        if (!s.zen) {
            for (int d = 1; d <= 3; ++d) EXPECT_GE(per[d], 4) << "difficulty " << d;
        }
    }
}

TEST(LevelPackages, EveryDifferenceIsVisibleAndSpotsOutOfPlayLeaveNoPatch) {
    std::set<std::string> pictures;
    for (const auto& [file, p] : decoded()) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(p.picture.ok);
        // Every scene is another.
        EXPECT_TRUE(pictures.insert(std::string(p.package.picture.data.begin(), p.package.picture.data.end())).second);
        std::map<uint16_t, uint8_t> kindOf;
        for (const auto& g : p.package.groups) kindOf[g.groupId] = g.kind;
        for (size_t gi = 0; gi < p.package.groups.size(); ++gi) {
            const DGPackageGroup& g = p.package.groups[gi];
            const auto& images = p.images[gi];
            SCOPED_TRACE("group " + std::to_string(g.groupId));
            ASSERT_FALSE(images.empty());
            for (const auto& im : images) ASSERT_TRUE(im.ok) << im.problem;
            // Picture pixels with the origin at the top-left corner.
            const int x = static_cast<int>(g.images[0].x);
            const int y = static_cast<int>(kDGPictureHeight) - static_cast<int>(g.images[0].y) - static_cast<int>(images[0].height);
            ASSERT_GE(x, 0);
            ASSERT_GE(y, 0);
            // Visibility is judged where the change is, not over the block
            // of picture round it.
            const Part part = changedPart(images[0], x, y);
            if (g.kind == 0) {
                // One side shows the image, the other the picture beneath.
                EXPECT_GE(meanDiff(images[0], p.picture, x, y, part), kVisibleFloor);
                continue;
            }
            // The two sides show images m and m + 1.
            const size_t n = images.size();
            for (size_t m = 0; m < n; ++m) {
                const auto& a = images[m];
                const auto& b = images[(m + 1) % n];
                ASSERT_EQ(a.width, b.width);
                ASSERT_EQ(a.height, b.height);
                EXPECT_EQ(g.images[m].x, g.images[0].x);
                EXPECT_EQ(g.images[m].y, g.images[0].y);
                EXPECT_GE(meanDiff(a, b, 0, 0, part), kVisibleFloor) << "images " << m << " and " << (m + 1) % n;
            }
            // Out of play, image 0 is drawn on both sides over the picture:
            // it must match what lies beneath (unless its partner removes
            // the thing from the picture).
            bool partnerRemoves = g.exclusiveWith != 0 && kindOf.count(g.exclusiveWith) && kindOf[g.exclusiveWith] == 0;
            const Part whole{0, 0, static_cast<int>(images[0].width), static_cast<int>(images[0].height)};
            if (!partnerRemoves) {
                EXPECT_LE(meanDiff(images[0], p.picture, x, y, whole), kSeamCeiling);
            }
        }
    }
}

TEST(LevelPackages, TheGeneratorGivesTheSameBytesAgain) {
    // A package's differences are chosen with the others of its pool: each
    // pool is made whole. The first land's hundred once (the build made them
    // in another process), a second-land level's five and a Zen package twice.
    const auto specs = dgl::allPackages();
    auto poolOf = [&](const dgl::PackageSpec& one) {
        std::vector<dgl::PackageSpec> pool;
        for (const auto& s : specs)
            if (dgl::poolOf(s) == dgl::poolOf(one)) pool.push_back(s);
        return pool;
    };
    for (const auto& [one, times] : {std::pair{specs[0], 1}, std::pair{specs[100], 2}, std::pair{specs[140], 2}}) {
        const auto pool = poolOf(one);
        SCOPED_TRACE(dgl::poolOf(one));
        std::vector<DGBytes> first, again;
        std::string err;
        ASSERT_TRUE(dgl::makePackages(pool, assetKey(), 2, first, nullptr, &err)) << err;
        if (times == 2) {
            ASSERT_TRUE(dgl::makePackages(pool, assetKey(), 2, again, nullptr, &err)) << err;
            EXPECT_TRUE(first == again);
        }
        for (size_t i = 0; i < pool.size(); ++i) {
            std::ifstream f(bundlePath(pool[i]), std::ios::binary);
            DGBytes built((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(first[i] == built) << pool[i].file << ": the build made other bytes";
        }
    }
}

namespace {

std::vector<std::string> notesOf(const dgl::PackageSpec& s) {
    std::ifstream f(fs::path(DG_LEVELS_DIR) / dgl::notesPath(s.file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

std::optional<dgl::Thing> thingNamed(const std::string& name) {
    for (int t = 0; t < static_cast<int>(dgl::Thing::Count); ++t)
        if (name == dgl::thingName(static_cast<dgl::Thing>(t))) return static_cast<dgl::Thing>(t);
    return std::nullopt;
}

std::string percent(double share) {
    std::ostringstream o;
    o.precision(3);
    o << share * 100 << "%";
    return o.str();
}

}  // namespace

TEST(LevelFairness, ChangedAreaAndContrastAreMeasuredPerceptually) {
    // Two 8 x 8 looks: a square of `over` on `ground`, `changed` pixels of it.
    struct Case {
        const char* what;
        uint32_t ground, over;
        int changed;
        bool counted;     // the changed pixels count as changed
        bool clear;       // and their contrast reaches the floor
    };
    const Case cases[] = {
        {"the same picture", 0x8BCB55, 0x8BCB55, 16, false, false},
        {"encoder noise", 0x8BCB55, 0x8DC957, 16, false, false},
        {"a mint crystal on mint grass", 0x9ADBA8, 0x7AF2B6, 16, true, false},
        {"a red roof on green", 0x8BCB55, 0xC8412E, 16, true, true},
        {"a white sheep on green", 0x8BCB55, 0xFFFFFF, 9, true, true},
        {"a haystack of another straw on straw", 0xE8C45A, 0xDDB04A, 16, false, false},
        {"a pink lotus on pale pink", 0xF5C6DC, 0xF7A6C8, 12, true, false},
        {"a navy boat on blue water", 0x58A8E0, 0x3A6EB8, 12, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> a(8 * 8 * 4), b;
        for (size_t i = 0; i < a.size(); i += 4) {
            a[i] = c.ground >> 16 & 255, a[i + 1] = c.ground >> 8 & 255, a[i + 2] = c.ground & 255, a[i + 3] = 255;
        }
        b = a;
        for (int i = 0; i < c.changed; ++i) {
            b[i * 4] = c.over >> 16 & 255, b[i * 4 + 1] = c.over >> 8 & 255, b[i * 4 + 2] = c.over & 255;
        }
        dgl::DiffFigures f = dgl::compareLooks(dgl::rgbaView(a.data(), 8, 8), dgl::rgbaView(b.data(), 8, 8));
        EXPECT_EQ(f.area, c.counted ? c.changed : 0);
        EXPECT_EQ(f.contrast >= dgl::kContrastFloor, c.clear) << "ΔE " << f.contrast;
    }
}

TEST(LevelPackages, EveryDifferenceChangesAFairAreaClearly) {
    for (const auto& s : dgl::allPackages()) {
        const DGDecodedPackage& p = decoded().at(s.file);
        ASSERT_TRUE(p.picture.ok) << s.file;
        for (size_t gi = 0; gi < p.package.groups.size(); ++gi) {
            const DGPackageGroup& g = p.package.groups[gi];
            const auto& images = p.images[gi];
            const std::string where = s.file + " difference " + std::to_string(g.groupId);
            ASSERT_TRUE(g.difficulty >= 1 && g.difficulty <= 3) << where;
            ASSERT_FALSE(images.empty()) << where;
            for (const auto& im : images) ASSERT_TRUE(im.ok) << where << ": " << im.problem;
            const dgl::AreaBounds bounds = dgl::kAreaBounds[g.difficulty];
            auto judge = [&](const dgl::DiffFigures& f, const std::string& looks) {
                EXPECT_GE(f.share(), bounds.low) << where << " (" << looks << ", difficulty " << int(g.difficulty)
                                                 << "): changes " << f.area << " pixels, " << percent(f.share())
                                                 << " of the picture, below " << percent(bounds.low);
                EXPECT_LE(f.share(), bounds.high) << where << " (" << looks << ", difficulty " << int(g.difficulty)
                                                  << "): changes " << f.area << " pixels, " << percent(f.share())
                                                  << " of the picture, above " << percent(bounds.high);
                EXPECT_GE(f.contrast, dgl::kContrastFloor)
                    << where << " (" << looks << "): mean ΔE " << f.contrast << " of the changed pixels";
            };
            const int w = static_cast<int>(images[0].width), h = static_cast<int>(images[0].height);
            const int x = static_cast<int>(g.images[0].x);
            const int y = static_cast<int>(kDGPictureHeight) - static_cast<int>(g.images[0].y) - h;
            ASSERT_TRUE(x >= 0 && y >= 0 && x + w <= dgl::kWidth && y + h <= dgl::kHeight) << where;
            if (g.kind == 0) {
                dgl::PixelView under = dgl::crop(dgl::rgbaView(p.picture.rgba.data(), dgl::kWidth, dgl::kHeight), x, y, w, h);
                judge(dgl::compareLooks(dgl::rgbaView(images[0].rgba.data(), w, h), under), "the thing and the picture");
                continue;
            }
            for (size_t m = 0; m < images.size(); ++m) {
                const auto& a = images[m];
                const auto& b = images[(m + 1) % images.size()];
                ASSERT_TRUE(a.width == b.width && a.height == b.height) << where;
                judge(dgl::compareLooks(dgl::rgbaView(a.rgba.data(), w, h), dgl::rgbaView(b.rgba.data(), w, h)),
                      "images " + std::to_string(m) + " and " + std::to_string((m + 1) % images.size()));
            }
        }
    }
}

TEST(LevelPackages, ChangesKeepNaturalColoursAndNeitherThingsNorChangesRepeat) {
    for (const auto& s : dgl::allPackages()) {
        const DGDecodedPackage& p = decoded().at(s.file);
        const auto lines = notesOf(s);
        ASSERT_FALSE(lines.empty()) << s.file << ": no notes";
        EXPECT_EQ(lines[0], std::string("scene ") + dgl::sceneKindName(s.kind)) << s.file;
        std::map<int, dgl::DifferenceNote> notes;
        for (size_t i = 1; i < lines.size(); ++i) {
            dgl::DifferenceNote n;
            ASSERT_TRUE(dgl::parseNote(lines[i], n)) << s.file << ": " << lines[i];
            notes[n.groupId] = n;
        }
        ASSERT_EQ(notes.size(), p.package.groups.size()) << s.file;
        std::map<int, int> exclusive;
        for (const auto& g : p.package.groups) exclusive[g.groupId] = g.exclusiveWith;
        std::map<int, int> changedBy;                 // item -> group
        std::map<std::string, int> changeOfKind;      // "thing change" -> group
        for (const auto& g : p.package.groups) {
            ASSERT_TRUE(notes.count(g.groupId)) << s.file << " difference " << g.groupId;
            const dgl::DifferenceNote& n = notes[g.groupId];
            const std::string where = s.file + " difference " + std::to_string(g.groupId) + " (" + n.change + " " + n.thing + ")";
            EXPECT_EQ(n.change == "remove", g.kind == 0) << where;
            auto thing = thingNamed(n.thing);
            ASSERT_TRUE(thing) << where;
            if (n.change == "recolour") {
                EXPECT_EQ(n.colours.size(), g.images.size()) << where;
                const auto& natural = dgl::naturalColours(*thing, n.slot);
                for (uint32_t c : n.colours) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "%06x", c);
                    EXPECT_NE(std::find(natural.begin(), natural.end(), c), natural.end())
                        << where << ": " << hex << " is no natural colour of a " << n.thing;
                }
            }
            if (auto [it, fresh] = changedBy.emplace(n.item, g.groupId); !fresh) {
                EXPECT_TRUE(exclusive[g.groupId] == it->second && exclusive[it->second] == g.groupId)
                    << where << ": the thing is changed by difference " << it->second << " too";
            }
            if (auto [it, fresh] = changeOfKind.emplace(n.thing + " " + n.change, g.groupId); !fresh)
                ADD_FAILURE() << where << ": difference " << it->second << " is the same change on the same kind of thing";
        }
    }
}

TEST(LevelPackages, PicturesOfALandDifferInKindOrLayout) {
    // Each picture shrunk to blocks of 16 x 16 pixels; two pictures of a land
    // must differ by this mean channel difference at least (two renders of
    // one layout differ by the encoder's noise, about 1).
    constexpr double kLeastDistance = 5.0;
    constexpr int kBlock = 16, kCols = dgl::kWidth / kBlock, kRows = dgl::kHeight / kBlock;
    std::map<dgl::Mood, std::vector<std::pair<std::string, std::vector<double>>>> lands;
    std::map<dgl::Mood, std::set<dgl::SceneKind>> kinds;
    for (const auto& s : dgl::allPackages()) {
        const DGDecodedImage& pic = decoded().at(s.file).picture;
        ASSERT_TRUE(pic.ok) << s.file;
        std::vector<double> small(kCols * kRows * 3, 0.0);
        for (int j = 0; j < kRows * kBlock; ++j)
            for (int i = 0; i < kCols * kBlock; ++i)
                for (int k = 0; k < 3; ++k)
                    small[((j / kBlock) * kCols + i / kBlock) * 3 + k] +=
                        pic.rgba[(static_cast<size_t>(j) * pic.width + i) * 4 + k] / double(kBlock * kBlock);
        lands[s.mood].emplace_back(s.file, std::move(small));
        kinds[s.mood].insert(s.kind);
    }
    for (const auto& [mood, kindsOfLand] : kinds) EXPECT_EQ(kindsOfLand.size(), dgl::sceneKinds(mood).size());
    for (const auto& [mood, pictures] : lands)
        for (size_t a = 0; a < pictures.size(); ++a)
            for (size_t b = a + 1; b < pictures.size(); ++b) {
                double sum = 0;
                for (size_t k = 0; k < pictures[a].second.size(); ++k) sum += std::abs(pictures[a].second[k] - pictures[b].second[k]);
                double distance = sum / pictures[a].second.size();
                EXPECT_GE(distance, kLeastDistance) << pictures[a].first << " and " << pictures[b].first << " look alike";
            }
}

// A spot image lies on the picture wherever the stage shows it: along every
// edge that is inside the picture its decoded pixels are the picture's own,
// exactly, so no seam outlines it (neither a thing cut by its crop nor the
// encoder's noise of a block that holds part of the change).
TEST(LevelPackages, SpotImagesMeetThePictureWithoutASeam) {
    for (const auto& [file, p] : decoded()) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(p.picture.ok);
        const int pw = static_cast<int>(p.picture.width), ph = static_cast<int>(p.picture.height);
        for (size_t gi = 0; gi < p.package.groups.size(); ++gi) {
            const DGPackageGroup& g = p.package.groups[gi];
            for (size_t m = 0; m < p.images[gi].size(); ++m) {
                const DGDecodedImage& im = p.images[gi][m];
                ASSERT_TRUE(im.ok) << im.problem;
                const int w = static_cast<int>(im.width), h = static_cast<int>(im.height);
                const int x = static_cast<int>(g.images[m].x);
                const int y = ph - static_cast<int>(g.images[m].y) - h;  // top-left origin
                int differ = 0, worst = 0;
                auto compare = [&](int i, int j) {
                    const uint8_t* a = &im.rgba[(static_cast<size_t>(j) * w + i) * 4];
                    const uint8_t* b = &p.picture.rgba[(static_cast<size_t>(j + y) * pw + i + x) * 4];
                    int d = 0;
                    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[k] - b[k]));
                    differ += d != 0;
                    worst = std::max(worst, d);
                };
                for (int i = 0; i < w; ++i) {
                    if (y > 0) compare(i, 0);
                    if (y + h < ph) compare(i, h - 1);
                }
                for (int j = 0; j < h; ++j) {
                    if (x > 0) compare(0, j);
                    if (x + w < pw) compare(w - 1, j);
                }
                EXPECT_EQ(differ, 0) << "group " << g.groupId << " image " << m << " at " << x << "," << y << " " << w
                                     << "x" << h << ": worst channel difference " << worst;
            }
        }
    }
}

// The variety report's chances follow the stage's spot choice: at each pick
// every spot that fits is equally likely, a kind counts once a picture, and
// a spot that names a picked one is never picked with it.
TEST(LevelFairness, KindChancesFollowTheStagesDraw) {
    using D = dgl::DrawnDifference;
    struct Case {
        const char* what;
        std::vector<D> offer;
        std::vector<int> picks;
        std::map<std::string, double> chances;
        bool ok = true;
    };
    const Case cases[] = {
        {"one of two easy spots", {{1, 1, 0, "sun"}, {1, 2, 0, "cloud"}}, {1}, {{"sun", 0.5}, {"cloud", 0.5}}},
        {"both of two", {{1, 1, 0, "sun"}, {1, 2, 0, "cloud"}}, {1, 1}, {{"sun", 1.0}, {"cloud", 1.0}}},
        {"a kind counts once a picture", {{1, 1, 0, "sun"}, {1, 2, 0, "sun"}, {1, 3, 0, "cloud"}}, {1, 1},
         {{"sun", 1.0}, {"cloud", 2.0 / 3}}},
        {"only the asked difficulty", {{1, 1, 0, "sun"}, {3, 2, 0, "cloud"}, {3, 3, 0, "bush"}}, {3},
         {{"cloud", 0.5}, {"bush", 0.5}}},
        {"any difficulty", {{1, 1, 0, "sun"}, {3, 2, 0, "cloud"}}, {0}, {{"sun", 0.5}, {"cloud", 0.5}}},
        // A spot that names a picked one is never picked with it.
        {"exclusive pair", {{1, 1, 2, "sun"}, {1, 2, 1, "cloud"}, {1, 3, 0, "bush"}}, {1, 1},
         {{"sun", 0.5}, {"cloud", 0.5}, {"bush", 1.0}}},
        {"no spot left", {{1, 1, 0, "sun"}}, {1, 1}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, double> got;
        ASSERT_EQ(dgl::kindChances(c.offer, c.picks, got), c.ok);
        if (!c.ok) continue;
        ASSERT_EQ(got.size(), c.chances.size());
        for (const auto& [kind, chance] : c.chances) EXPECT_NEAR(got[kind], chance, 1e-9) << kind;
    }
}

// How often a kind of difference (the thing a difference changes: the sun,
// whether it goes or changes colour) comes up in the pictures of each level
// or mode, counted over the pictures it draws and the stage's spot choice.
// The shipped packages are measured as the report that the generator
// prints measures them.
TEST(LevelPackages, NoKindOfDifferenceComesUpInTooManyPictures) {
    std::map<int, std::vector<dgl::DrawnDifference>> packages;
    for (const auto& s : dgl::allPackages()) {
        if (s.zen) continue;
        const DGDecodedPackage& p = decoded().at(s.file);
        std::map<int, std::string> thingOf;
        const auto lines = notesOf(s);
        for (size_t i = 1; i < lines.size(); ++i) {
            dgl::DifferenceNote n;
            ASSERT_TRUE(dgl::parseNote(lines[i], n)) << s.file << ": " << lines[i];
            thingOf[n.groupId] = n.thing;
        }
        auto& offer = packages[s.number];
        for (const auto& g : p.package.groups) {
            ASSERT_TRUE(thingOf.count(g.groupId)) << s.file << " difference " << g.groupId;
            offer.push_back({g.difficulty, g.groupId, g.exclusiveWith, thingOf[g.groupId]});
        }
    }
    std::vector<dgl::VarietyLine> lines = dgl::varietyPlays();
    std::string error;
    ASSERT_TRUE(dgl::measureVariety(packages, lines, &error)) << error;
    const std::string report = dgl::varietyReport(lines, dgl::kKindShareLimit);
    std::printf("%s", report.c_str());
    for (const auto& l : lines) {
        EXPECT_LE(l.most, dgl::kKindShareLimit + 1e-9) << l.play << ": " << l.commonest << " in " << percent(l.most) << " of its pictures";
    }
    // The generator wrote the same report beside the packages.
    std::ifstream f(fs::path(DG_LEVELS_DIR) / "variety.txt");
    const std::string written((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, report);
}
