// Where the two-player race's pieces stand on each device, in the stage's
// layout pixels (1024 x 768 on a tablet; 1152 x 768 behind the phones' scaled
// layer): the preparing screen, the race's titles, the disrupt items, the
// result's names and the miss freeze's countdown. Plain rules, no GL: the
// stage places its nodes with them and the tests read them.
#pragma once

#include <cstdint>

#include "CGGeometry.h"

namespace DGBattleLook {

// The device as the stage sees it: a tablet, or a phone whose screen scale
// factor is 1 (960 x 640) or 0.5 (480 x 320).
struct Device {
    bool tablet = true;
    float retinaScale = 1.0f;
    static Device of(bool tablet, float retinaScale) { return Device{tablet, tablet ? 1.0f : retinaScale}; }
};

struct Place {
    CGPoint at;      // pixels
    CGPoint anchor;
    float scale = 1.0f;
};

// The big running bunny of the preparing screen.
Place bigBunny(Device d);
// "Getting ready..." (`size` the frame's size in pixels, `windowWidth` the
// window's width in pixels): on phones it stands in the middle of the window.
Place preparingTitle(Device d, CGSize size, float windowWidth);
// The race's title over the top bar: on phones larger, and moved by a fifth
// of its size.
Place battleTitle(Device d, CGSize size);
// The track, its flag and the items' title under the pictures.
Place raceTrack();
Place finishFlag();
Place disruptTitle();
// Disrupt item `i` (0-2) with its grey image (1.1 times the size on phones).
Place disruptItem(Device d, int32_t i);

// A result name: its place and font size in points (the font goes by the
// label's content scale). On the small phone the font becomes 36; on the
// double-density phone the name stands 160 pixels lower and its font is
// two thirds of `fontSize`, 16 at least (its capitals 10 points tall).
struct Name {
    CGPoint at;
    float fontSize;
};
Name nickName(Device d, CGPoint at, int32_t fontSize);

// The waiting dialog's font size (points): 20 on a tablet; on phones its
// capitals read 10 points tall (the words wrap in the dialog).
float waitingTextSize(Device d);

// The centre of the miss freeze's countdown on its panel (`panel` the
// panel's size in pixels): under the panel's words, in its round dial.
CGPoint missDigitCentre(Device d, CGSize panel);

}  // namespace DGBattleLook
