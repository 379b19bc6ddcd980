// What the two lands' level selections share: leaving through a fade, the
// music stop and the click.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWObject.h"

class OWScene;
class OWMenu;
class OWMenuItem;
class OWNode;
class SimpleAudioEngine;

namespace DGLand {

// A layer's member function as the engine's callback types.
template <class T>
OWSelectorCallFuncN sel(void (T::*m)(OWObject*)) {
    return static_cast<OWSelectorCallFuncN>(m);
}
template <class T>
OWSelectorCallFunc call(void (T::*m)()) {
    return static_cast<OWSelectorCallFunc>(m);
}
template <class T>
OWSelector timer(void (T::*m)(owSeconds)) {
    return static_cast<OWSelector>(m);
}

// The colour every land screen fades through.
inline constexpr unsigned char kFadeGrey = 32;

// Replaces the running scene through a fade in `seconds` via (32, 32, 32).
void fadeTo(OWScene* next, float seconds);
// With the music switch on, the background music stops.
void stopMusic(SimpleAudioEngine* engine);
// The click (sound-table entry 1) at gain 0.5.
void click(SimpleAudioEngine* engine);
// Opens the stage of a level and play type: the music stops, a 1 s fade
// through (32, 32, 32), then the analytics event. False, with nothing
// changed but the music, when the stage does not play that level.
bool openStage(SimpleAudioEngine* engine, int32_t level, int32_t playType, const std::string& event);
// A menu of one item at a point in pixels, added to the parent.
OWMenu* addItemMenu(OWNode* parent, OWMenuItem* item, CGPoint pixels, int z, int tag);

}  // namespace DGLand
