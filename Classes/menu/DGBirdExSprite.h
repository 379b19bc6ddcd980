// The bird on the main menu's branch: it lands when the branch has grown,
// hops back and forth, and changes its look (nine of them) when the player
// taps it. The look is kept in the player's profile.
#pragma once

#include <cstdint>

#include "CGGeometry.h"
#include "OWLayer.h"
#include "UITouch.h"

class DGUserProfileDoc;
class OWSprite;

class DGBirdExSprite : public OWLayer {
public:
    static DGBirdExSprite* node();
    std::string className() const override { return "DGBirdExSprite"; }
    ~DGBirdExSprite() override = default;

    // The looks are the frames "birdex0.png" to "birdex8.png".
    static constexpr int32_t kLookCount = 9;
    static constexpr int32_t kTagBird = 1;

    bool init() override;
    // Touch on; the bird appears (fading in) and starts hopping.
    void startDisplay();
    void pauseTwitterBirdAction();
    void resumeTwitterBirdAction();
    void twitterBirdJumpUpCallBack();
    void twitterBirdJumpFowardCallBack();

    // A sprite's rectangle in layout pixels: its position minus half its
    // size, the size being its content size in pixels times its scale.
    CGRect rect(OWSprite* sprite) const;
    // Whether the first touch of the set lies in the sprite's rectangle.
    bool containsTouchLocationWith(const UITouchSet& touches, OWSprite* sprite) const;

    void owTouchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    OWSprite* birdSprite() const { return _birdExSprite; }
    int32_t currentBirdExIndex() const { return _currentBirdExIndex; }
    bool isTwitterBirdChanged() const { return _twitterBirdChanged; }

private:
    float _retinaScaleSize = 1.0f;
    DGUserProfileDoc* _userProfileDoc = nullptr;  // not owned
    int32_t _currentBirdExIndex = 0;
    OWSprite* _birdExSprite = nullptr;  // a child
    bool _twitterBirdChanged = false;
};

namespace DGMenuLayout {
// 1.0 on tablets and on phones whose window is 960 pixels wide, else 0.5.
float retinaScaleSize();
bool isTablet();
// A touch's point in the menu's layout (tablet pixels): on a tablet the GL
// point itself; on a phone (2x + 28, 2y + 40).
CGPoint layoutPointOfTouch(const UITouch* touch);
}  // namespace DGMenuLayout

class SimpleAudioEngine;
namespace DGMenuLayout {
// The game sound manager's facade once its start-up is done; nullptr when
// the start-up was never begun (nothing to wait for) or failed.
SimpleAudioEngine* soundEngine();
}  // namespace DGMenuLayout
