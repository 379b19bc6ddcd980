// The roads of the two lands' maps: the places each road passes, one a level,
// in the map picture's own pixels (y up from its bottom-left corner). The map
// art draws its road through them and every level button stands on its place,
// so the art and the buttons agree on every device. Both lands' trees stand
// where this file puts them too, so they keep off the road and everything
// the lands lay over their maps (buttons, locks, score cards).
// Header only (the bundle's art tool and the game both use it).
#pragma once

namespace dgLandRoad {

struct Place {
    double x, y;
};

// The road's width on its map, as a share of the map picture's shorter side
// (its edge included).
inline constexpr double kRoadWidthShare = 0.05;

// A point of the road between level `piece` + 1 and level `piece` + 2 (piece
// 0..6) at t in [0, 1]: the smooth curve through the places (Catmull-Rom,
// drawn as cubic pieces) that the map art draws.
inline Place roadPoint(const Place (&p)[8], int piece, double t) {
    const Place& p0 = p[piece ? piece - 1 : piece];
    const Place& p1 = p[piece];
    const Place& p2 = p[piece + 1];
    const Place& p3 = p[piece + 2 < 8 ? piece + 2 : piece + 1];
    const Place c1{p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6};
    const Place c2{p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6};
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p1.x + b * c1.x + c * c2.x + d * p2.x, a * p1.y + b * c1.y + c * c2.y + d * p2.y};
}

// First land: the tablet map is 1024 x 768; the phones' map is 960 x 640 (the
// double-density phone shows it whole, the small phone at half size). A place
// is where a level's carrot meets the ground: its button's anchor.
inline constexpr double kFirstTabletW = 1024, kFirstTabletH = 768;
inline constexpr Place kFirstTablet[8] = {{365, 587}, {759, 612}, {631, 406}, {277, 436},
                                          {84, 297},  {375, 272}, {402, 108}, {666, 118}};
inline constexpr double kFirstPhoneW = 960, kFirstPhoneH = 640;
inline constexpr Place kFirstPhone[8] = {{367, 476}, {748, 482}, {615, 308}, {286, 336},
                                         {116, 207}, {380, 187}, {406, 38},  {665, 48}};

// The first land's trees: the middle of each crown, in the map picture's
// pixels (y up). The crown is an ellipse of kTreeCrownRX x kTreeCrownRY and
// the trunk reaches kTreeFoot below its middle, all shares of the map's
// height.
struct Tree {
    double x, y;
};
inline constexpr double kTreeCrownRX = 0.045, kTreeCrownRY = 0.05, kTreeFoot = 0.09;
// Each stands on the grass clear of the road, of the level buttons and the
// other buttons, and of the score cards the land lays beside its levels.
inline constexpr Tree kFirstTabletTrees[] = {{64, 464}, {588, 316}, {776, 340}, {44, 204}, {296, 160}, {800, 104}};
inline constexpr Tree kFirstPhoneTrees[] = {{38, 298}, {40, 178}, {592, 233}, {152, 120}};

// A tree's box on its map (crown and trunk), y up.
struct Box {
    double x0, y0, x1, y1;
};
inline Box treeBox(const Tree& t, double mapH) {
    return {t.x - kTreeCrownRX * mapH, t.y - kTreeFoot * mapH, t.x + kTreeCrownRX * mapH, t.y + kTreeCrownRY * mapH};
}

// Second land: the places are where its level buttons stand (the tablet map
// 1024 x 768, the phones' 480 x 320 points).
inline constexpr double kSecondTabletW = 1024, kSecondTabletH = 768;
inline constexpr Place kSecondTablet[8] = {{179, 280}, {84, 479},  {394, 540}, {747, 495},
                                           {490, 437}, {934, 368}, {337, 204}, {854, 132}};
inline constexpr double kSecondPhoneW = 480, kSecondPhoneH = 320;
inline constexpr Place kSecondPhone[8] = {{82, 122},    {39, 208},  {187, 233}, {351, 214},
                                          {227.5, 187}, {438, 159}, {153, 83},  {407, 48}};

// The second land's crystal trees and mushrooms: the middle of each foot, in
// the map's units (y up). A crystal is kValleyGrowth x 1.6 kValleyGrowth
// (shares of the map's height), a mushroom 1.1 kValleyGrowth each way.
struct ValleyTree {
    double x, y;
    bool crystal;
};
inline constexpr double kValleyGrowth = 0.05;
// Each stands on the ground clear of the road, of the level badges with
// their locks and stars, and of the back button.
inline constexpr ValleyTree kSecondTabletTrees[] = {{64, 212, true},  {213, 90, false},  {500, 36, true},
                                                    {680, 196, false}, {972, 200, true}, {470, 300, false},
                                                    {340, 22, false}};
inline constexpr ValleyTree kSecondPhoneTrees[] = {{30, 92, true},   {100, 40, false}, {236, 16, true},
                                                   {306, 78, false}, {456, 84, true},  {214, 126, false},
                                                   {150, 8, false}};
inline Box valleyTreeBox(const ValleyTree& t, double mapH) {
    const double s = kValleyGrowth * mapH, half = (t.crystal ? 0.5 : 0.55) * s;
    return {t.x - half, t.y, t.x + half, t.y + (t.crystal ? 1.6 : 1.1) * s};
}

}  // namespace dgLandRoad
