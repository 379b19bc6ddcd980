// Checks of the two lands' maps as drawn, for any test that shows them: the
// road's band and the trees on screen (the map's own places mapped through
// the map sprite as it is drawn); on the first land the score cards laid
// over the map, apart from each other and off the trees; on the second the
// trees clear of the road, the level badges with their locks and stars, and
// the back button.
// Header only; links the game's menus.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "DGGreenValleyScene.h"
#include "DGLandRoad.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuItemScale.h"
#include "OWArray.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "ow_test_node_rect.h"
#include "ow_test_screen_checks.h"

namespace dgtest {

// The first land's map sprite, or nullptr before the land is built.
inline OWNode* firstLandMap(DGLevelSelectionLandLayer* land) {
    OWNode* batch = land ? land->getChildByTag(DGLevelSelectionLandLayer::kTagBatch) : nullptr;
    return batch ? batch->getChildByTag(DGLevelSelectionLandLayer::kTagBackground) : nullptr;
}

// The road's band on screen: the curve the map draws through the level
// places, mapped through the map sprite as it is drawn.
struct RoadBand {
    std::vector<CGPoint> points;
    float halfWidth = 0;
};
template <std::size_t N>
inline RoadBand roadOnScreen(OWNode* map, const dgLandRoad::Place (&places)[N], double w, double h) {
    RoadBand band;
    const CGRect r = owtest::worldRect(map);
    for (int piece = 0; piece + 1 < static_cast<int>(N); ++piece)
        for (int i = 0; i <= 40; ++i) {
            const dgLandRoad::Place p = dgLandRoad::roadPoint(places, piece, i / 40.0);
            band.points.push_back(CGPointMake(r.origin.x + static_cast<float>(p.x / w) * r.size.width,
                                              r.origin.y + static_cast<float>(p.y / h) * r.size.height));
        }
    band.halfWidth = static_cast<float>(dgLandRoad::kRoadWidthShare / 2) * std::min(r.size.width, r.size.height);
    return band;
}
inline RoadBand roadOnScreen(OWNode* map, bool tablet) {
    return tablet ? roadOnScreen(map, dgLandRoad::kFirstTablet, dgLandRoad::kFirstTabletW, dgLandRoad::kFirstTabletH)
                  : roadOnScreen(map, dgLandRoad::kFirstPhone, dgLandRoad::kFirstPhoneW, dgLandRoad::kFirstPhoneH);
}
inline RoadBand secondRoadOnScreen(OWNode* map, bool tablet) {
    return tablet ? roadOnScreen(map, dgLandRoad::kSecondTablet, dgLandRoad::kSecondTabletW, dgLandRoad::kSecondTabletH)
                  : roadOnScreen(map, dgLandRoad::kSecondPhone, dgLandRoad::kSecondPhoneW, dgLandRoad::kSecondPhoneH);
}
// How far a rectangle keeps from the road's edge (negative: on the road).
inline float clearanceFromRoad(CGRect box, const RoadBand& road) {
    float best = 1e9f;
    for (const CGPoint& p : road.points) {
        const float dx = std::max({box.origin.x - p.x, 0.0f, p.x - (box.origin.x + box.size.width)});
        const float dy = std::max({box.origin.y - p.y, 0.0f, p.y - (box.origin.y + box.size.height)});
        best = std::min(best, std::sqrt(dx * dx + dy * dy) - road.halfWidth);
    }
    return best;
}

// A box in a map's own units (y up) on screen, through the map sprite as drawn.
inline CGRect mapBoxOnScreen(OWNode* map, const dgLandRoad::Box& b, double w, double h) {
    const CGRect r = owtest::worldRect(map);
    const float kx = r.size.width / static_cast<float>(w), ky = r.size.height / static_cast<float>(h);
    return CGRectMake(r.origin.x + static_cast<float>(b.x0) * kx, r.origin.y + static_cast<float>(b.y0) * ky,
                      static_cast<float>(b.x1 - b.x0) * kx, static_cast<float>(b.y1 - b.y0) * ky);
}

// The trees the first land's map draws (crown and trunk), on screen.
inline std::vector<CGRect> treesOnScreen(OWNode* map, bool tablet) {
    std::vector<CGRect> out;
    const double w = tablet ? dgLandRoad::kFirstTabletW : dgLandRoad::kFirstPhoneW;
    const double h = tablet ? dgLandRoad::kFirstTabletH : dgLandRoad::kFirstPhoneH;
    auto add = [&](const auto& trees) {
        for (const dgLandRoad::Tree& t : trees) out.push_back(mapBoxOnScreen(map, dgLandRoad::treeBox(t, h), w, h));
    };
    if (tablet) add(dgLandRoad::kFirstTabletTrees);
    else add(dgLandRoad::kFirstPhoneTrees);
    return out;
}

inline std::string showRect(CGRect r) {
    std::ostringstream s;
    s << "(" << r.origin.x << ", " << r.origin.y << ") " << r.size.width << "x" << r.size.height;
    return s.str();
}

// The played levels' score cards stand apart from each other and off the
// map's trees. Answers how many cards it found.
inline int expectCardsApartAndOffTheTrees(DGLevelSelectionLandLayer* land, bool tablet, const std::string& where) {
    using owtest::screen_checks::overlaps;
    OWNode* map = firstLandMap(land);
    EXPECT_NE(map, nullptr) << where;
    if (!map) return 0;
    std::vector<std::pair<int, CGRect>> cards;
    for (int n = 1; n <= 8; ++n) {
        OWNode* decor = land->getChildByTag(DGLevelSelectionLandLayer::kTagLevelDecorFirst + n - 1);
        auto* sprite = dynamic_cast<OWSprite*>(decor);
        if (sprite && sprite->isFrameDisplayed(
                          OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("LevelScoreBgNormal.png")))
            cards.emplace_back(n, owtest::worldRect(decor));
    }
    for (std::size_t i = 0; i < cards.size(); ++i)
        for (std::size_t j = i + 1; j < cards.size(); ++j)
            EXPECT_FALSE(overlaps(cards[i].second, cards[j].second))
                << where << ": level " << cards[i].first << "'s card " << showRect(cards[i].second) << " covers level "
                << cards[j].first << "'s " << showRect(cards[j].second);
    for (const auto& [n, card] : cards)
        for (const CGRect& tree : treesOnScreen(map, tablet))
            EXPECT_FALSE(overlaps(card, tree))
                << where << ": level " << n << "'s card " << showRect(card) << " stands on the tree " << showRect(tree);
    return static_cast<int>(cards.size());
}

// ---------------------------------------------------------------- the second land

// The second land's map sprite, or nullptr before the land is built.
inline OWNode* secondLandMap(DGGreenValleyLayer* land) {
    OWNode* batch = land ? land->getChildByTag(DGGreenValleyLayer::kTagBatch) : nullptr;
    return batch ? batch->getChildByTag(DGGreenValleyLayer::kTagMap) : nullptr;
}

// Its crystal trees and mushrooms, on screen.
inline std::vector<CGRect> valleyTreesOnScreen(OWNode* map, bool tablet) {
    std::vector<CGRect> out;
    const double w = tablet ? dgLandRoad::kSecondTabletW : dgLandRoad::kSecondPhoneW;
    const double h = tablet ? dgLandRoad::kSecondTabletH : dgLandRoad::kSecondPhoneH;
    auto add = [&](const auto& trees) {
        for (const dgLandRoad::ValleyTree& t : trees)
            out.push_back(mapBoxOnScreen(map, dgLandRoad::valleyTreeBox(t, h), w, h));
    };
    if (tablet) add(dgLandRoad::kSecondTabletTrees);
    else add(dgLandRoad::kSecondPhoneTrees);
    return out;
}

// A node's box with its children's (a badge with its lock or stars).
inline CGRect withChildren(OWNode* n) {
    CGRect r = owtest::worldRect(n);
    if (OWArray* kids = n->children())
        for (OWNode* k : owEach<OWNode>(kids)) r = CGRectUnion(r, owtest::worldRect(k));
    return r;
}

// Every crystal tree and mushroom of the second land stands whole on its
// map, with `air` points or more between it and the road's edge, each level
// badge (its lock and stars with it) and the back button; and each badge's
// lock and stars keep that air to the road too. Answers how many trees it checked.
inline int expectValleyTreesClear(DGGreenValleyLayer* land, bool tablet, const std::string& where, float air = 2) {
    OWNode* map = secondLandMap(land);
    EXPECT_NE(map, nullptr) << where;
    if (!map) return 0;
    const RoadBand road = secondRoadOnScreen(map, tablet);
    std::vector<std::pair<std::string, CGRect>> laid;
    for (int n = 9; n <= 16; ++n) {
        DGMenuItemScale* badge = land->levelItem(n);
        EXPECT_NE(badge, nullptr) << where << ": level " << n;
        if (badge) laid.emplace_back("level " + std::to_string(n) + "'s badge", withChildren(badge));
    }
    OWNode* back = land->getChildByTag(DGGreenValleyLayer::kTagBack);
    OWNode* backItem = back && back->children() && back->children()->count()
                           ? dynamic_cast<OWNode*>(back->children()->objectAtIndex(0))
                           : nullptr;
    EXPECT_NE(backItem, nullptr) << where << ": the back button";
    if (backItem) laid.emplace_back("the back button", owtest::worldRect(backItem));
    // A locked level's padlock keeps off the road, its edge included.
    for (int n = 9; n <= 16; ++n) {
        DGMenuItemScale* badge = land->levelItem(n);
        OWNode* lock = badge ? badge->getChildByTag(DGGreenValleyLayer::kTagLock) : nullptr;
        if (!lock || !lock->visible()) continue;
        EXPECT_GE(clearanceFromRoad(owtest::worldRect(lock), road), air)
            << where << ": level " << n << "'s lock stands on the road at " << showRect(owtest::worldRect(lock));
        EXPECT_TRUE(CGRectContainsRect(owtest::worldRect(map), owtest::worldRect(lock)))
            << where << ": level " << n << "'s lock is cut by the map's edge";
    }
    // A played level's row of stars keeps off the road too.
    for (int n = 9; n <= 16; ++n) {
        DGMenuItemScale* badge = land->levelItem(n);
        for (int i = 0; badge && i < 3; ++i) {
            OWNode* star = badge->getChildByTag(DGGreenValleyLayer::kTagStarFirst + i);
            if (!star || !star->visible()) continue;
            EXPECT_GE(clearanceFromRoad(owtest::worldRect(star), road), air)
                << where << ": level " << n << "'s star " << i + 1 << " stands on the road at "
                << showRect(owtest::worldRect(star));
        }
    }
    const std::vector<CGRect> trees = valleyTreesOnScreen(map, tablet);
    for (const CGRect& tree : trees) {
        EXPECT_TRUE(CGRectContainsRect(owtest::worldRect(map), tree)) << where << ": a tree is cut by the map's edge at "
                                                                      << showRect(tree);
        EXPECT_GE(clearanceFromRoad(tree, road), air) << where << ": a tree stands on the road at " << showRect(tree);
        for (const auto& [what, box] : laid)
            EXPECT_GE(owtest::screen_checks::airBetween(tree, box), air)
                << where << ": the tree at " << showRect(tree) << " touches " << what << " " << showRect(box);
    }
    return static_cast<int>(trees.size());
}

}  // namespace dgtest
