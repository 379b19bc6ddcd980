// The roads of the two lands' maps: the places each road passes, one a level,
// in the map picture's own pixels (y up from its bottom-left corner). The map
// art draws its road through them and every level button stands on its place,
// so the art and the buttons agree on every device.
// Header only (the bundle's art tool and the game both use it).
#pragma once

namespace dgLandRoad {

struct Place {
    double x, y;
};

// First land: the tablet map is 1024 x 768; the phones' map is 960 x 640 (the
// double-density phone shows it whole, the small phone at half size). A place
// is where a level's carrot meets the ground: its button's anchor.
inline constexpr double kFirstTabletW = 1024, kFirstTabletH = 768;
inline constexpr Place kFirstTablet[8] = {{365, 587}, {759, 612}, {631, 406}, {277, 436},
                                          {84, 297},  {375, 272}, {402, 108}, {666, 118}};
inline constexpr double kFirstPhoneW = 960, kFirstPhoneH = 640;
inline constexpr Place kFirstPhone[8] = {{367, 476}, {748, 482}, {615, 308}, {286, 336},
                                         {116, 207}, {380, 187}, {406, 38},  {665, 48}};

// Second land: the places are where its level buttons stand (the tablet map
// 1024 x 768, the phones' 480 x 320 points).
inline constexpr double kSecondTabletW = 1024, kSecondTabletH = 768;
inline constexpr Place kSecondTablet[8] = {{179, 280}, {84, 479},  {394, 540}, {747, 495},
                                           {490, 437}, {934, 368}, {337, 204}, {854, 132}};
inline constexpr double kSecondPhoneW = 480, kSecondPhoneH = 320;
inline constexpr Place kSecondPhone[8] = {{82, 122},    {39, 208},  {187, 233}, {351, 214},
                                          {227.5, 187}, {438, 159}, {153, 83},  {407, 48}};

}  // namespace dgLandRoad
