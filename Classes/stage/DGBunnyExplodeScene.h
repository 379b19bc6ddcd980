// The Time Bomb's lost screen: the exploded bunny fills the screen, the
// failure sound plays half a second after the picture has come and the two
// buttons pop in, Back to the two-player menu and Replay (a new Time Bomb
// game of level 0), and 1.5 s after the sound the failure music fades in to
// half volume. A pressed button is disabled at once and the other one with
// it, the music stops (and never starts once a button has been pressed) and
// the screen fades out in 1 s through grey.
//
// Laid out for the tablet's 1024 x 768; on phones the layer is scaled s (1.0
// on 960-pixel-wide windows, else 0.5) from its corner at (-28 s, -70 s)
// pixels, so the picture's edges fall outside the screen and the buttons
// stay on it.
#pragma once

#include <cstdint>

#include "OWLayer.h"
#include "OWScene.h"

class DGBunnyExplodeLayer : public OWLayer {
public:
    static constexpr const char* kSheet = "ExplodeBunnyRes.plist";
    static constexpr const char* kSheetTexture = "ExplodeBunnyRes.png";
    enum Tag : int32_t {
        kTagBunny = 1,
        kTagBack = 2,
        kTagReplay = 3,
    };

    static DGBunnyExplodeLayer* node();
    bool init() override;
    // Frees the sheet and the director's cached data.
    ~DGBunnyExplodeLayer() override;
    std::string className() const override { return "DGBunnyExplodeLayer"; }

    void playBackgroundMusic(owSeconds dt);
    void menuMultiPlayerSelectedCallback(OWObject* sender);
    void menuReplaySelectedCallback(OWObject* sender);
    void playFailSoundEffect(owSeconds dt);
    void loadExplodeBunnyResAsync(OWObject* texture);

    // A button has been pressed: the screen is on its way out.
    bool isLeaving() const { return _leaving; }

private:
    // Disables both buttons, stops the music (and its start) and fades to `next`.
    void leaveFor(OWScene* next);
    // One of the two buttons: its frame when the sheet has it, else its words.
    void addButton(const char* frame, const char* words, CGPoint at, OWSelectorCallFuncN selector, int32_t tag);

    bool _leaving = false;
    bool _sheetAnswered = false;
};

class DGBunnyExplodeScene : public OWScene {
public:
    static constexpr int32_t kTagLayer = 1;

    static DGBunnyExplodeScene* node();
    bool init() override;
    std::string className() const override { return "DGBunnyExplodeScene"; }
    DGBunnyExplodeLayer* layer() const;
};
