// What a picture layer asks of the stage it sits on.
//
// A picture layer (DGStageBaseLayer and the mini-game layers derived from
// it) is a child of the stage layer and reaches it through this interface:
// it finds its host with a dynamic_cast of its parent. The stage layer
// `DGSpotStageLayer` implements it; tests put a picture layer on a small
// fake host and watch what it is told.
#pragma once

#include <cstdint>

#include "CGGeometry.h"
#include "OWObject.h"

class DGSpotItemObject;

// Play types (the stage's `gameType`, fixed for a stage's life).
enum DGPlayType : int32_t {
    kDGPlayTypeClassic = 1,
    kDGPlayTypeZen = 2,
    kDGPlayTypeTimeBomb = 3,
    kDGPlayTypeBattle = 4,  // Zazudo Rizazi, the two-player match
    kDGPlayTypeTimeSpot = 5,
    kDGPlayTypeBoss = 6,
    kDGPlayTypeEndless = 7,
};

// Stage status (the stage's `stageStatus`).
enum DGStageStatus : int32_t {
    kDGStageStatusCreated = 0,
    kDGStageStatusLoading = 1,     // a picture's package is loading
    kDGStageStatusReady = 2,       // picture ready, intro running
    kDGStageStatusPlaying = 3,
    kDGStageStatusPaused = 4,
    kDGStageStatusToBoss = 5,      // switching to the boss picture
    kDGStageStatusPassed = 6,
    kDGStageStatusFailed = 7,      // picture layers neither show nor count misses
    kDGStageStatusRestarting = 8,
};

// How a spot came to be found.
inline constexpr int32_t kDGSpotSelectByTap = 1;
inline constexpr int32_t kDGSpotSelectByHint = 2;

// The stage's tags for its picture layers: the pair in play and the pair
// being prepared for the next picture.
inline constexpr int kDGLeftSpotLayerTag = 33;
inline constexpr int kDGRightSpotLayerTag = 34;
inline constexpr int kDGNextLeftSpotLayerTag = 35;
inline constexpr int kDGNextRightSpotLayerTag = 36;

class DGStageHost {
public:
    virtual ~DGStageHost() = default;

    // The index (in the reporting layer's item list) of the spot the latest
    // tap hit; -1 for none.
    virtual int32_t selectedSpotIndex() const = 0;
    virtual void setSelectedSpotIndex(int32_t index) = 0;

    virtual int32_t stageStatus() const = 0;
    // The play type (DGPlayType).
    virtual int32_t gameType() const = 0;

    // In the two-player match a picture takes one find until the stage clears this.
    virtual bool atomSpotAlready() const = 0;
    virtual void setAtomSpotAlready(bool already) = 0;

    // kDGSpotSelectByTap or kDGSpotSelectByHint.
    virtual void setSpotSelectType(int32_t type) = 0;

    // The game clock: `seconds` pass at once (the 1-second tick, or the
    // 5-second miss penalty).
    virtual void updateTimer(owSeconds seconds) = 0;

    // The red circles around a found spot on both pictures; action 1 for a
    // tap, 2 for a hint's reveal.
    virtual void displayRedCircle(DGSpotItemObject* item, int32_t action) = 0;

    // Called after every wrong-tap mark (miss counting).
    virtual void handleClickErrorIfNeed() = 0;

    // Play is stopped (pause, panels, end of a picture): picture layers keep
    // their touches off.
    virtual bool isFrozen() const = 0;

    // The tags of the picture pair in play; every other picture layer ignores touches.
    virtual int32_t currentLeftSpotLayerTag() const = 0;
    virtual int32_t currentRightSpotLayerTag() const = 0;

    // A panel layer moved its panel by `distance` along the unit `direction`:
    // the other side's panels follow. Panel tag 1 is the left picture's.
    virtual void handleMaskPanel(float distance, CGPoint direction, int32_t panelTag) = 0;
};
