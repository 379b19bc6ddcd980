// The level packages that the build makes into the bundle: each passes the
// package checker for the play types that draw from it, every difference
// can be seen, spots that are not in play leave no visible patch, every
// picture is another, and the generator gives the same bytes again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "DGLevelPackage.h"
#include "DGLevelPackageCheck.h"
#include "Levels.h"

namespace fs = std::filesystem;

namespace {

std::string bundlePath(const dgl::PackageSpec& s) { return (fs::path(DG_BUNDLE_DIR) / "LevelPackage" / s.file).string(); }

// The path as the stage names the package.
std::string stagePath(const dgl::PackageSpec& s) { return "/LevelPackage/" + s.file; }

// Mean channel difference between an image and a same-sized part of
// another image whose top-left corner is at (x, y).
double meanDiff(const DGDecodedImage& a, const DGDecodedImage& b, int x, int y) {
    double sum = 0;
    for (uint32_t j = 0; j < a.height; ++j)
        for (uint32_t i = 0; i < a.width; ++i) {
            const uint8_t* p = &a.rgba[(static_cast<size_t>(j) * a.width + i) * 4];
            const uint8_t* q = &b.rgba[(static_cast<size_t>(j + y) * b.width + i + x) * 4];
            for (int k = 0; k < 3; ++k) sum += std::abs(p[k] - q[k]);
        }
    return sum / (3.0 * a.width * a.height);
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
        if (!s.zen)
            for (int d = 1; d <= 3; ++d) EXPECT_GE(per[d], 4) << "difficulty " << d;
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
            if (g.kind == 0) {
                // One side shows the image, the other the picture beneath.
                EXPECT_GE(meanDiff(images[0], p.picture, x, y), kVisibleFloor);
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
                EXPECT_GE(meanDiff(a, b, 0, 0), kVisibleFloor) << "images " << m << " and " << (m + 1) % n;
            }
            // Out of play, image 0 is drawn on both sides over the picture:
            // it must match what lies beneath (unless its partner removes
            // the thing from the picture).
            bool partnerRemoves = g.exclusiveWith != 0 && kindOf.count(g.exclusiveWith) && kindOf[g.exclusiveWith] == 0;
            if (!partnerRemoves) EXPECT_LE(meanDiff(images[0], p.picture, x, y), kSeamCeiling);
        }
    }
}

TEST(LevelPackages, TheGeneratorGivesTheSameBytesAgain) {
    const auto specs = dgl::allPackages();
    // One package of each land and one Zen package.
    for (const auto& s : {specs[0], specs[100], specs[140]}) {
        SCOPED_TRACE(s.file);
        DGBytes first, second;
        std::string err;
        ASSERT_TRUE(dgl::makePackage(s, assetKey(), first, nullptr, &err)) << err;
        ASSERT_TRUE(dgl::makePackage(s, assetKey(), second, nullptr, &err)) << err;
        EXPECT_TRUE(first == second);
        std::ifstream f(bundlePath(s), std::ios::binary);
        DGBytes built((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(first == built) << "the build made other bytes";
    }
}
