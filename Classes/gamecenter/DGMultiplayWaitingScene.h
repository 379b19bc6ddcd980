// The short screen that says the connection succeeded, shown when a match
// begins while a stage is still running: it waits for that stage scene to go
// and then opens the battle. The old stage clears the application
// delegate's flag when it leaves the scene tree (and again when it is
// destroyed); should the flag still be set after kTimeout seconds, the
// battle opens anyway and one line is logged.
#pragma once

#include <string>

#include "OWLayer.h"
#include "OWScene.h"

class DGMultiplayWaitingLayer : public OWLayer {
public:
    static DGMultiplayWaitingLayer* node();
    std::string className() const override { return "DGMultiplayWaitingLayer"; }
    ~DGMultiplayWaitingLayer() override;
    bool init() override;
    // The poll (every 1/60 s).
    void checkWetherSpotStageSceneDeallocOver(owSeconds dt);

    static constexpr float kTimeout = 5.0f;
    static constexpr int32_t kTagLabel = 1;

private:
    float waited_ = 0;
    bool done_ = false;
};

class DGMultiplayWaitingScene : public OWScene {
public:
    static DGMultiplayWaitingScene* node();
    std::string className() const override { return "DGMultiplayWaitingScene"; }
    static constexpr int32_t kTagLayer = 1;
    bool init() override;
    DGMultiplayWaitingLayer* layer() const;
};
