// Transitions that capture scenes into render textures or cut them through
// grids: cross-fade, radial wipes, turned-off and faded tiles, split columns
// and rows, and the page turn.
#pragma once

#include "OWActionGrid.h"
#include "OWTransition.h"

// Cross-fades between captured images of the two scenes.
class OWTransitionCrossFade : public OWTransitionScene {
public:
    OW_TRANSITION_KIND(OWTransitionCrossFade)
    // The captured images are drawn by the transition's children, not by draw.
    void draw() override;
    void onEnter() override;
    void onExit() override;
};

// Turns the out scene off tile by tile; OWTransitionEaseScene adds the easing hook.
class OWTransitionTurnOffTiles : public OWTransitionScene, public OWTransitionEaseScene {
public:
    OW_TRANSITION_KIND(OWTransitionTurnOffTiles)
    void sceneOrder() override;
    void onEnter() override;
    OWActionInterval* easeActionWithAction(OWActionInterval* action) override;
};

// Splits the screen into three columns, swaps the scenes, then closes again; action() chooses the
// cut and easeActionWithAction the easing.
class OWTransitionSplitCols : public OWTransitionScene, public OWTransitionEaseScene {
public:
    OW_TRANSITION_KIND(OWTransitionSplitCols)
    void onEnter() override;
    virtual OWActionInterval* action();
    OWActionInterval* easeActionWithAction(OWActionInterval* action) override;
};

// The same split, cut into three rows.
class OWTransitionSplitRows : public OWTransitionSplitCols {
public:
    OW_TRANSITION_KIND(OWTransitionSplitRows)
    OWActionInterval* action() override;
};

// Fades the out scene away tile by tile with OWFadeOutTRTiles; the three subclasses below replace
// only the tile action.
class OWTransitionFadeTR : public OWTransitionScene, public OWTransitionEaseScene {
public:
    OW_TRANSITION_KIND(OWTransitionFadeTR)
    void sceneOrder() override;
    void onEnter() override;
    virtual OWActionInterval* actionWithSize(owGridSize size);
    OWActionInterval* easeActionWithAction(OWActionInterval* action) override;
};

class OWTransitionFadeBL : public OWTransitionFadeTR {
public:
    OW_TRANSITION_KIND(OWTransitionFadeBL)
    OWActionInterval* actionWithSize(owGridSize size) override;
};

class OWTransitionFadeUp : public OWTransitionFadeTR {
public:
    OW_TRANSITION_KIND(OWTransitionFadeUp)
    OWActionInterval* actionWithSize(owGridSize size) override;
};

class OWTransitionFadeDown : public OWTransitionFadeTR {
public:
    OW_TRANSITION_KIND(OWTransitionFadeDown)
    OWActionInterval* actionWithSize(owGridSize size) override;
};

// The page turn takes the extra backwards flag at creation, so it has its own factory and init
// instead of OW_TRANSITION_KIND.
class OWTransitionPageTurn : public OWTransitionScene {
public:
    static OWTransitionPageTurn* transitionWithDuration(owSeconds d, OWScene* scene, bool backwards);
    bool initWithDuration(owSeconds d, OWScene* scene, bool backwards);
    std::string className() const override { return "OWTransitionPageTurn"; }
    void sceneOrder() override;
    void onEnter() override;
    OWActionInterval* actionWithSize(owGridSize size);

private:
    bool back_ = false;
};

// Wipes a captured image of the out scene away with a progress timer.
class OWTransitionRadialCCW : public OWTransitionScene {
public:
    OW_TRANSITION_KIND(OWTransitionRadialCCW)
    void sceneOrder() override;
    void onEnter() override;
    void onExit() override;
    // The type handed to OWProgressTimer::setType; subclasses override it to change the sweep.
    virtual int radialType() const { return 0; }

    static constexpr int32_t kRadialTag = 0xC001;
};

// The same radial wipe with timer type 1.
class OWTransitionRadialCW : public OWTransitionRadialCCW {
public:
    OW_TRANSITION_KIND(OWTransitionRadialCW)
    int radialType() const override { return 1; }
};
