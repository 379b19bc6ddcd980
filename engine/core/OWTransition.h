// Scene transitions: a scene that the director runs between two screens. It
// is made with the scene to come (the in scene) while another runs (the out
// scene), draws both, animates them for its duration and at the end asks the
// director to switch to the in scene. Touch dispatch is off from the moment a
// transition is made until the switch is asked for.
//
// The base carries the whole protocol with the director; each kind only
// decides in onEnter which actions run on which scene and in what order the
// two are drawn. Kinds that capture scenes into textures or cut them through
// grids live in the rendering library (OWTransitionRendered.h).
#pragma once

#include <cstdint>

#include "OWScene.h"
#include "owTypes.h"

class OWActionInterval;
class OWFiniteTimeAction;

class OWTransitionScene : public OWScene {
public:
    static OWTransitionScene* transitionWithDuration(owSeconds d, OWScene* scene);
    // False without an in scene, or when the in scene is the running scene.
    bool initWithDuration(owSeconds d, OWScene* scene);
    std::string className() const override { return "OWTransitionScene"; }

    // Sets the drawing order (in scene on top in the base).
    virtual void sceneOrder();
    void draw() override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    // The end of every transition: resets both scenes and asks for the
    // switch from the next timer pass.
    void finish();
    void setNewScene(owSeconds dt);
    void hideOutShowIn();
    // Lets the out scene go once it is hidden for good (the transition
    // replaced it; no scene stack keeps it): it exits, cleans up and is
    // released, and what it freed goes back to the system. The in scene
    // then hears that it is alone. Nothing happens for a pushed-over scene.
    void releaseOutScene();
    bool outSceneReleased() const { return outSceneReleased_; }
    // True only while it asks the director for its in scene (the one change
    // the director makes at once while the transition runs).
    bool isHandingOver() const { return handingOver_; }
    // Before it runs: the scene it leads from. A transition asked for while
    // another ran waits for that one's end and then leaves the scene that
    // one brought in, not the transition it was made under.
    void setOutScene(OWScene* scene);

    OWScene* inScene() const { return inScene_.get(); }
    OWScene* outScene() const { return outScene_.get(); }
    owSeconds duration() const { return duration_; }
    bool inSceneOnTop() const { return inSceneOnTop_; }

protected:
    OWRef<OWScene> inScene_;
    OWRef<OWScene> outScene_;
    owSeconds duration_ = 0;
    bool inSceneOnTop_ = false;
    bool sendCleanupToScene_ = false;

private:
    // Tells the in scene, once, that the out scene has gone.
    void tellInSceneAlone();
    bool outSceneReleased_ = false;
    bool inSceneToldAlone_ = false;
    bool handingOver_ = false;
};

// Transitions that replace their main action by an eased one.
class OWTransitionEaseScene {
public:
    virtual ~OWTransitionEaseScene() = default;
    virtual OWActionInterval* easeActionWithAction(OWActionInterval* action) = 0;
};

// Flips: which way the scenes turn.
enum { kOWOrientationLeftOver = 0, kOWOrientationRightOver = 1, kOWOrientationUpOver = 0, kOWOrientationDownOver = 1 };

class OWTransitionSceneOriented : public OWTransitionScene {
public:
    bool initWithDuration(owSeconds d, OWScene* scene, int orientation);
    int orientation() const { return orientation_; }

protected:
    int orientation_ = 0;
};

// Declares the class operations of a transition kind.
#define OW_TRANSITION_KIND(Class)                                                                         \
    static Class* transitionWithDuration(owSeconds d, OWScene* scene) {                                   \
        return owMake(new Class, [&](Class* t) { return t->initWithDuration(d, scene); });               \
    }                                                                                                     \
    std::string className() const override { return #Class; }

#define OW_TRANSITION_ORIENTED_KIND(Class)                                                                \
    static Class* transitionWithDuration(owSeconds d, OWScene* scene, int orientation) {                  \
        return owMake(new Class, [&](Class* t) { return t->initWithDuration(d, scene, orientation); });  \
    }                                                                                                     \
    std::string className() const override { return #Class; }

// Through a colour: a colour layer fades in over the out scene, the scenes
// swap (the out scene is let go there), and it fades out over the in scene
// once that is ready to show.
class OWTransitionFade : public OWTransitionScene {
public:
    OW_TRANSITION_KIND(OWTransitionFade)
    static OWTransitionFade* transitionWithDuration(owSeconds d, OWScene* scene, owColor3B color);
    using OWTransitionScene::initWithDuration;
    bool initWithDuration(owSeconds d, OWScene* scene, owColor3B color);
    void onEnter() override;
    void onExit() override;

    // The tag of the colour layer (0xFADEFADE as a signed tag).
    static constexpr int32_t kFadeTag = int32_t(0xFADEFADE);
    // The longest the colour stays at the midpoint for an in scene that is
    // not ready to show.
    static constexpr owSeconds kLongestHold = 3;
    // Whether the colour stays at the midpoint, waiting for the in scene.
    bool isHolding() const { return holding_; }

private:
    // The swap: the out scene hidden and let go, the in scene shown; the
    // colour then waits while the in scene is not ready.
    void midpoint();
    void waitForInScene(owSeconds dt);
    owColor4B color_;
    bool holding_ = false;
    owSeconds heldFor_ = 0;
};

class OWTransitionRotoZoom : public OWTransitionScene {
public:
    OW_TRANSITION_KIND(OWTransitionRotoZoom)
    void onEnter() override;
};

class OWTransitionJumpZoom : public OWTransitionScene {
public:
    OW_TRANSITION_KIND(OWTransitionJumpZoom)
    void onEnter() override;
};

class OWTransitionMoveInL : public OWTransitionScene, public OWTransitionEaseScene {
public:
    OW_TRANSITION_KIND(OWTransitionMoveInL)
    void onEnter() override;
    virtual void initScenes();
    virtual OWActionInterval* action();
    OWActionInterval* easeActionWithAction(OWActionInterval* action) override;
};

class OWTransitionMoveInR : public OWTransitionMoveInL {
public:
    OW_TRANSITION_KIND(OWTransitionMoveInR)
    void initScenes() override;
};

class OWTransitionMoveInT : public OWTransitionMoveInL {
public:
    OW_TRANSITION_KIND(OWTransitionMoveInT)
    void initScenes() override;
};

class OWTransitionMoveInB : public OWTransitionMoveInL {
public:
    OW_TRANSITION_KIND(OWTransitionMoveInB)
    void initScenes() override;
};

class OWTransitionSlideInL : public OWTransitionScene, public OWTransitionEaseScene {
public:
    OW_TRANSITION_KIND(OWTransitionSlideInL)
    void onEnter() override;
    void sceneOrder() override;
    virtual void initScenes();
    virtual OWActionInterval* action();
    OWActionInterval* easeActionWithAction(OWActionInterval* action) override;
};

class OWTransitionSlideInR : public OWTransitionSlideInL {
public:
    OW_TRANSITION_KIND(OWTransitionSlideInR)
    void sceneOrder() override;
    void initScenes() override;
    OWActionInterval* action() override;
};

class OWTransitionSlideInT : public OWTransitionSlideInL {
public:
    OW_TRANSITION_KIND(OWTransitionSlideInT)
    void sceneOrder() override;
    void initScenes() override;
    OWActionInterval* action() override;
};

class OWTransitionSlideInB : public OWTransitionSlideInL {
public:
    OW_TRANSITION_KIND(OWTransitionSlideInB)
    void sceneOrder() override;
    void initScenes() override;
    OWActionInterval* action() override;
};

class OWTransitionShrinkGrow : public OWTransitionScene, public OWTransitionEaseScene {
public:
    OW_TRANSITION_KIND(OWTransitionShrinkGrow)
    void onEnter() override;
    OWActionInterval* easeActionWithAction(OWActionInterval* action) override;
};

// The flips turn the scenes' cameras; the zoom flips also scale them.
class OWTransitionFlipX : public OWTransitionSceneOriented {
public:
    OW_TRANSITION_ORIENTED_KIND(OWTransitionFlipX)
    void onEnter() override;
};

class OWTransitionFlipY : public OWTransitionSceneOriented {
public:
    OW_TRANSITION_ORIENTED_KIND(OWTransitionFlipY)
    void onEnter() override;
};

class OWTransitionFlipAngular : public OWTransitionSceneOriented {
public:
    OW_TRANSITION_ORIENTED_KIND(OWTransitionFlipAngular)
    void onEnter() override;
};

class OWTransitionZoomFlipX : public OWTransitionSceneOriented {
public:
    OW_TRANSITION_ORIENTED_KIND(OWTransitionZoomFlipX)
    void onEnter() override;
};

class OWTransitionZoomFlipY : public OWTransitionSceneOriented {
public:
    OW_TRANSITION_ORIENTED_KIND(OWTransitionZoomFlipY)
    void onEnter() override;
};

class OWTransitionZoomFlipAngular : public OWTransitionSceneOriented {
public:
    OW_TRANSITION_ORIENTED_KIND(OWTransitionZoomFlipAngular)
    void onEnter() override;
};
