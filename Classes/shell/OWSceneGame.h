// The class operations the game adds to scenes: sprites, buttons, switches and
// looping animations placed in one call, music started with a fade-in, and
// distinct random numbers. Positions are in pixels unless said otherwise; a
// frame name is a frame of the shared sprite-frame cache, a file an image file.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWObject.h"

class DGMenuItemScale;
class OWNode;
class SimpleAudioEngine;

struct OWSceneGame {
    // A sprite, anchored and placed; with fade it starts transparent and fades
    // in over `duration`. Added to the parent at z with the tag.
    static void createStageStuff(const std::string& name, CGPoint point, CGPoint anchor, int32_t z, int32_t tag,
                                 bool isFrame, OWNode* parent, bool isFadeIn, float duration);

    // A scaling button (press factor 1.25) in a one-item menu at the point,
    // added to the parent at z with the tag. `sound` nullptr clicks. Pop-in:
    // the item grows elastically from 0.6 x size to size in 0.9 s, hidden for
    // `delay` first when it is not 0; otherwise its scale is simply size.
    static DGMenuItemScale* createMenuButton(const std::string& name, CGPoint pos, OWSelectorCallFuncN selector,
                                             OWObject* target, int32_t tag, int32_t z, OWNode* parent, float delay,
                                             const char* sound, bool popIn, float size, bool isFrame, bool isPixels);
    static DGMenuItemScale* createMenuButton(const std::string& name, CGPoint pos, OWSelectorCallFuncN selector,
                                             OWObject* target, int32_t tag, int32_t z, OWNode* parent, float delay,
                                             const char* sound, bool popIn, float size, bool isFrame);
    // The same with press factor 1.15 and pop-in from 0.82 x size; in pixels.
    static DGMenuItemScale* createBigMenuButton(const std::string& name, CGPoint pos, OWSelectorCallFuncN selector,
                                                OWObject* target, int32_t tag, int32_t z, OWNode* parent,
                                                float delay, const char* sound, bool popIn, float size,
                                                bool isFrame);
    // A clicking button whose target is the parent, pulsing forever between
    // size x 1.15 and size (0.35 s each way).
    static DGMenuItemScale* createMenuWithScaleAction(const std::string& frameName, CGPoint point, int32_t tag,
                                                      OWSelectorCallFuncN selector, int32_t z, OWNode* parent,
                                                      float size);
    // A two-state button (on image normal, off image toggle) fading in over
    // 0.5 s, added to the target (a node) at z 10 with the tag.
    static void createSwitchButtonWithOn(const std::string& onFrame, const std::string& offFrame, CGPoint pos,
                                         OWSelectorCallFuncN selector, int32_t tag, OWNode* target);
    // A sprite looping the frames named by `format` (one "%d") with 1..count.
    static void createAnimationSprite(const std::string& format, const std::string& firstSpriteName, int32_t count,
                                      OWNode* target, CGPoint anchor, CGPoint position, float delay, int32_t z,
                                      int32_t tag, float scale);
    // Music volume 0.1, rewind, a linear fade to endVol over fadeTime, the file
    // played looped; then, with the music switch off, the music stops at once.
    static void playBackgroundMusicFadeIn(SimpleAudioEngine* engine, const std::string& music, float fadeTime,
                                          float endVol);
    // k distinct numbers of 0..n-1 in random order, drawn from the game's
    // random source (a partial Fisher-Yates draw). Nothing when k < 1; k is
    // held to n.
    static void createRandomNumberInArray(int32_t* out, int32_t n, int32_t k);
    // The same, keeping the low byte of each number.
    static void createRandomNumberInArray_uint8(uint8_t* out, int32_t n, int32_t k);
};
