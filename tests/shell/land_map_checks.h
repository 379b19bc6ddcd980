// Checks of the first land's map as drawn, for any test that shows it: the
// road's band and the trees on screen (the map's own places mapped through
// the map sprite as it is drawn), and the score cards laid over the map:
// apart from each other and off the trees.
// Header only; links the game's menus.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "DGLandRoad.h"
#include "DGLevelSelectionLandScene.h"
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
inline RoadBand roadOnScreen(OWNode* map, bool tablet) {
    RoadBand band;
    const CGRect r = owtest::worldRect(map);
    const auto& places = tablet ? dgLandRoad::kFirstTablet : dgLandRoad::kFirstPhone;
    const double w = tablet ? dgLandRoad::kFirstTabletW : dgLandRoad::kFirstPhoneW;
    const double h = tablet ? dgLandRoad::kFirstTabletH : dgLandRoad::kFirstPhoneH;
    for (int piece = 0; piece < 7; ++piece)
        for (int i = 0; i <= 40; ++i) {
            const dgLandRoad::Place p = dgLandRoad::roadPoint(places, piece, i / 40.0);
            band.points.push_back(CGPointMake(r.origin.x + static_cast<float>(p.x / w) * r.size.width,
                                              r.origin.y + static_cast<float>(p.y / h) * r.size.height));
        }
    band.halfWidth = static_cast<float>(dgLandRoad::kRoadWidthShare / 2) * std::min(r.size.width, r.size.height);
    return band;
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

// The trees the map draws (crown and trunk), on screen.
inline std::vector<CGRect> treesOnScreen(OWNode* map, bool tablet) {
    std::vector<CGRect> out;
    const CGRect r = owtest::worldRect(map);
    const double w = tablet ? dgLandRoad::kFirstTabletW : dgLandRoad::kFirstPhoneW;
    const double h = tablet ? dgLandRoad::kFirstTabletH : dgLandRoad::kFirstPhoneH;
    auto add = [&](const auto& trees) {
        for (const dgLandRoad::Tree& t : trees) {
            const dgLandRoad::Box b = dgLandRoad::treeBox(t, h);
            const float kx = r.size.width / static_cast<float>(w), ky = r.size.height / static_cast<float>(h);
            out.push_back(CGRectMake(r.origin.x + static_cast<float>(b.x0) * kx, r.origin.y + static_cast<float>(b.y0) * ky,
                                     static_cast<float>(b.x1 - b.x0) * kx, static_cast<float>(b.y1 - b.y0) * ky));
        }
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

}  // namespace dgtest
