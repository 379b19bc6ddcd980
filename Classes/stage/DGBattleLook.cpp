#include "DGBattleLook.h"

#include <algorithm>

namespace DGBattleLook {

Place bigBunny(Device d) { return {CGPointMake(490, 516), CGPointMake(0.5f, 0.5f), d.tablet ? 0.8f : 1.3f}; }

Place preparingTitle(Device d, CGSize size, float windowWidth) {
    if (d.tablet) return {CGPointMake(292, 366), CGPointMake(0, 1), 1.0f};
    return {CGPointMake(windowWidth * 0.5f / d.retinaScale - size.width / 2 - 27, 366 + 0.3f * size.height),
            CGPointMake(0, 1), 1.3f};
}

Place battleTitle(Device d, CGSize size) {
    if (d.tablet) return {CGPointMake(375, 767), CGPointMake(0, 1), 1.0f};
    return {CGPointMake(375 + 28 - 0.2f * size.width, 767 + 0.2f * size.height - 4), CGPointMake(0, 1), 1.2f};
}

Place raceTrack() { return {CGPointMake(36, 55), CGPointMake(0, 1), 1.0f}; }
Place finishFlag() { return {CGPointMake(631, 66), CGPointMake(0, 1), 1.0f}; }
Place disruptTitle() { return {CGPointMake(700, 58), CGPointMake(0, 1), 1.0f}; }

Place disruptItem(Device d, int32_t i) {
    if (d.tablet) return {CGPointMake(836 + 60.0f * i, 31), CGPointMake(0.5f, 0.5f), 1.0f};
    return {CGPointMake(841 + 66.0f * i, 29), CGPointMake(0.5f, 0.5f), 1.1f};
}

Name nickName(Device d, CGPoint at, int32_t fontSize) {
    if (d.tablet) return {at, static_cast<float>(fontSize)};
    if (d.retinaScale == 0.5f) return {at, 36.0f};
    // Two thirds of the size, but the lettering's capitals stay 10 points
    // tall (16 points of font).
    return {CGPointMake(at.x, at.y - 160), std::max(static_cast<float>(fontSize) / 1.5f, 16.0f)};
}

float waitingTextSize(Device d) {
    if (d.tablet) return 20.0f;
    return d.retinaScale == 0.5f ? 34.0f : 17.0f;
}

CGPoint missDigitCentre(Device d, CGSize panel) {
    // The dial is drawn 153 pixels under the panel's top on every device (the
    // double-density phone shares the tablet's picture).
    return CGPointMake(d.tablet || d.retinaScale == 1.0f ? 233.0f : 232.0f, panel.height - 153);
}

}  // namespace DGBattleLook
