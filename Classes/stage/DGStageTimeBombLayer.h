// The Time Bomb stage's bomb: a layer over the stage (z 5, tag 81) holding
// one bomb, a DGBounceBall of kind 2, that runs round the stage area's edge.
// The bomb comes when its sheet has loaded in the background; until then the
// step timer and the stage's calls reach no bomb and do nothing. The stage
// drives it: the step timer runs only while the stage's clock runs, every
// second of play grows the bomb, every tenth second speeds it up and once,
// near the end, it starts to flicker red.
#pragma once

#include <cstdint>

#include "OWLayer.h"

class DGBounceBall;

class DGStageTimeBombLayer : public OWLayer {
public:
    static constexpr const char* kSheet = "BombRes.plist";
    static constexpr const char* kSheetTexture = "BombRes.png";
    static constexpr int32_t kZBomb = 1;
    static constexpr float kStepInterval = 1.0f / 60;
    // The bomb's growth per second of play.
    static constexpr float kGrowthPerSecond = 0.007f;

    static DGStageTimeBombLayer* node();
    bool init() override;
    // Frees the bomb's sheet and the director's cached data.
    ~DGStageTimeBombLayer() override;
    std::string className() const override { return "DGStageTimeBombLayer"; }

    // One movement step of the bomb.
    void doStep(owSeconds dt);
    // The sheet's texture has come back: the bomb comes at the stage area's
    // top-left corner.
    void loadTimeBombResAsync(OWObject* texture);
    // The step timer (every 1/60 s) starts, stops (the bomb stands still,
    // its pulse and flicker go on) and starts again.
    void startBombSchedule();
    void pauseBombSchedule();
    void resumeBombSchedule();
    // A second of play: the bomb grows by 0.007 (up to its largest size).
    void scaleChange();
    // The bomb's speed multiplier grows by `amount`.
    void speedBomb(float amount);
    // The bomb starts flickering between its two frames.
    void colorChange();

    // The bomb; nullptr until its sheet has loaded.
    DGBounceBall* bounceBallLayer() const { return _bounceBallLayer; }
    bool isBombMoving() const { return _moving; }

private:
    DGBounceBall* _bounceBallLayer = nullptr;  // a child
    bool _moving = false;
};
