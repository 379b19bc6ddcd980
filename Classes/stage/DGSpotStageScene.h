// The stage scene: holds the stage layer (z 1, tag 1) and, on phones, scales
// the layer's 1024 x 768 tablet layout down to the screen's height, centred
// across its width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CGGeometry.h"
#include "DGDapplegroveAppDelegate.h"
#include "OWScene.h"

class DGSpotStageLayer;

class DGSpotStageScene : public OWScene, public DGStageSceneLifecycle {
public:
    // The stage of a level and play type (1 Classic ... 7 Endless); nullptr,
    // with a log line, for a play type or level the stage does not play.
    static DGSpotStageScene* initWithLevelIndex(int32_t level, int32_t type);
    bool initWithLevelIndexWithType(int32_t level, int32_t type);
    ~DGSpotStageScene() override;
    std::string className() const override { return "DGSpotStageScene"; }

    DGSpotStageLayer* layer() const;

    // Every random source a stage draws from (the game's, the engine's and
    // the C library's) is reseeded right before its scene is made, from the
    // game's own source unless a seed was set for the next stage: a stage
    // plays again exactly from the seed it was made with.
    static void setNextStageSeed(uint64_t seed);
    static uint64_t lastStageSeed();

    // Where the stage layer stands on a device: scale and position in
    // pixels (anchor (0, 0) on phones).
    struct Placement {
        float scale;
        CGPoint pixels;
        bool anchoredAtOrigin;
    };
    static Placement placementFor(bool isTablet, float windowWidthInPixels);

    // The application delegate's lifecycle reaches the stage layer through
    // the scene: the save on resign and the pause on becoming active.
    void saveGameProgressWhenEnterForeground() override;
    void pauseSceneWhenEnterForeground() override;

    // Esc, on a desktop, while the stage is the running scene: the stage
    // layer pauses, continues or closes its help page.
    void onEnter() override;
    void onExit() override;
    // The stage's frame loads once the scene before has gone; a fade into
    // the stage keeps its colour until the frame is built.
    void onPreviousSceneGone() override;
    bool isReadyToShow() const override;

    // Two-player match data and a lost opponent, for the race's stage layer
    // (other play types ignore them).
    void matchDidReceiveData(const std::vector<uint8_t>& data, const std::string& playerID);
    void handlePlayerDisconnected();
    // Leaving the scene tree (after the layer's own tear-down) lets a
    // waiting battle open.
    void cleanup() override;

private:
    uint64_t keyToken_ = 0;
};
