// The director: the one object that owns the frame loop and the scene stack.
//
// OWDirector holds everything that does not depend on the platform (scene
// stack, time step, pause and resume, the GL defaults, the purges at the end,
// the singleton). OWDirectorIOS (OWDirectorIOS.h) draws a frame, sets the
// projection, the device orientation and the content scale, and converts
// points between the view and GL. Its driver subclasses decide what calls the
// frame: a repeating timer, a display link, a spinning loop or a worker thread.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "CGGeometry.h"
#include "OWObject.h"
#include "owTypes.h"

class OWScene;
class OWNode;
class EAGLView;
class OWLabelAtlas;

// The projection the director sets up.
enum owDirectorProjection : int32_t {
    kOWDirectorProjection2D = 0,      // orthographic, one unit per pixel
    kOWDirectorProjection3D = 1,      // perspective, 60 degrees, eye at winSizeInPixels.height / 1.1566
    kOWDirectorProjectionCustom = 2,  // the projection delegate's updateProjection()
    kOWDirectorProjectionDefault = kOWDirectorProjection3D,
};

// The orientation the GL content is drawn for.
enum owDeviceOrientation : int32_t {
    kOWDeviceOrientationPortrait = 1,
    kOWDeviceOrientationPortraitUpsideDown = 2,
    kOWDeviceOrientationLandscapeLeft = 3,
    kOWDeviceOrientationLandscapeRight = 4,
};

// What calls the frame (OWDirector::setDirectorType).
enum owDirectorType : int32_t {
    kOWDirectorTypeNSTimer = 0,
    kOWDirectorTypeMainLoop = 1,
    kOWDirectorTypeThreadMainLoop = 2,
    kOWDirectorTypeDisplayLink = 3,
    kOWDirectorTypeDefault = kOWDirectorTypeNSTimer,
};

// Sets up the GL projection and model-view matrices for a custom projection.
class OWProjectionProtocol {
public:
    virtual ~OWProjectionProtocol() = default;
    virtual void updateProjection() = 0;
};

// A wall-clock reading: whole seconds and microseconds, both 32-bit.
struct owWallTime {
    int32_t seconds = 0;
    int32_t microseconds = 0;
};

// Reads the wall clock; answers false when it cannot be read.
using OWWallClock = std::function<bool(owWallTime&)>;
// The system wall clock with microsecond resolution.
bool owReadSystemWallClock(owWallTime& now);

// Lets the GL driver give up what it still holds of textures that were
// deleted (the director does it after a scene change and a purge): a few
// clears into a framebuffer of its own, flushed one after another, then a
// finish. Leaves the framebuffer and renderbuffer bindings, clear colour,
// colour mask and scissor test as it found them. Call on the thread whose
// context is current; does nothing (false) without one or without
// framebuffer objects.
bool owReleaseDriverTextures();
// A large texture (a sheet, a picture) was deleted outside a scene change or
// a purge (the tutorial's sheet after Play): the director lets the driver
// give it up at the end of the frame. Any thread may call it.
void owNoteLargeTextureFreed();
// Answers whether one was noted since the last call, and forgets it.
bool owTakeLargeTextureFreed();

class OWDirector : public OWObject {
public:
    // The one director; made on first use. Sent to OWDirector itself it makes
    // the timer driver; each driver class has its own sharedDirector() that
    // makes an instance of that class. Once a director exists every one of
    // them answers it.
    static OWDirector* sharedDirector();
    // The director if one exists, without making one.
    static OWDirector* currentDirector();
    // Picks the main-loop driver before anything else uses the director.
    // Answers false only when the display link is asked for and unavailable.
    static bool setDirectorType(int32_t type);
    // The default driver kind (the timer driver).
    static int32_t defaultDirector() { return kOWDirectorTypeNSTimer; }

    ~OWDirector() override;
    std::string className() const override { return "OWDirector"; }

    virtual bool init();

    // GL state.
    virtual void setGLDefaultValues();
    void setAlphaBlending(bool on);
    void setDepthTest(bool on);
    int32_t projection() const { return projection_; }
    virtual void setProjection(int32_t projection) { (void)projection; }
    float getZEye() const;
    OWProjectionProtocol* projectionDelegate() const { return projectionDelegate_; }
    // The delegate must be an OWObject; it is retained.
    void setProjectionDelegate(OWProjectionProtocol* delegate);

    // The view and sizes.
    EAGLView* openGLView() const { return openGLView_.get(); }
    virtual void setOpenGLView(EAGLView* view);
    virtual CGPoint convertToGL(CGPoint uiPoint) const { (void)uiPoint; return CGPointZero; }
    virtual CGPoint convertToUI(CGPoint glPoint) const { (void)glPoint; return CGPointZero; }
    // The window size in points (swapped in landscape by the platform director).
    virtual CGSize winSize() const { return winSizeInPoints_; }
    virtual CGSize winSizeInPixels() const { return winSizeInPixels_; }
    // The surface size in pixels, never swapped.
    CGSize displaySizeInPixels() const { return winSizeInPixels_; }
    virtual void reshapeProjection(CGSize newWindowSize);

    // Content scale and orientation; the platform director implements them.
    virtual float contentScaleFactor() const { return owContentScaleFactor; }
    virtual void setContentScaleFactor(float scaleFactor) { (void)scaleFactor; }
    virtual bool enableRetinaDisplay(bool enabled) { (void)enabled; return false; }
    virtual int32_t deviceOrientation() const { return kOWDeviceOrientationPortrait; }
    virtual void setDeviceOrientation(int32_t orientation) { (void)orientation; }

    // Scene stack. The switch itself happens at the start of the next frame.
    // While a transition runs, a change asked for by anyone but the
    // transition itself waits: once the transition has handed over to its
    // in scene, the last change asked for is made (a transition asked for
    // then leaves that in scene). Nothing is lost and the screen that comes
    // last takes touches again.
    void runWithScene(OWScene* scene);
    void replaceScene(OWScene* scene);
    void pushScene(OWScene* scene);
    void popScene();
    virtual void end();
    void setNextScene();
    OWScene* runningScene() const { return runningScene_.get(); }
    OWScene* nextScene() const { return nextScene_; }
    std::size_t sceneStackCount() const { return scenesStack_.size(); }
    // Whether `scene` waits on the stack of scenes (a pop would show it again).
    bool isSceneOnStack(const OWScene* scene) const;
    bool sendCleanupToScene() const { return sendCleanupToScene_; }

    // Pause, time and the loop.
    void pause();
    void resume();
    bool isPaused() const { return isPaused_; }
    virtual void drawScene() {}
    void calculateDeltaTime();
    owSeconds dt() const { return dt_; }
    bool nextDeltaTimeZero() const { return nextDeltaTimeZero_; }
    void setNextDeltaTimeZero(bool zero) { nextDeltaTimeZero_ = zero; }
    virtual void startAnimation() {}
    virtual void stopAnimation() {}
    double animationInterval() const { return animationInterval_; }
    virtual void setAnimationInterval(double interval) { (void)interval; }
    // Memory warning: drops the bitmap-font configurations and unused textures.
    void purgeCachedData();

    // Frame counter.
    bool displayFPS() const { return displayFPS_; }
    void setDisplayFPS(bool display) { displayFPS_ = display; }
    void showFPS();
    virtual void showProfilers() {}
    float frameRate() const { return frameRate_; }
    uint32_t totalFrames() const { return totalFrames_; }

    // A node drawn after the running scene on every frame (retained).
    OWNode* notificationNode() const { return notificationNode_.get(); }
    void setNotificationNode(OWNode* node);

    std::thread::id runningThread() const { return runningThread_; }

    // The clock the time step is measured with (the system wall clock unless
    // a test injects another one).
    void setWallClock(OWWallClock clock);
    // Reads the clock into lastUpdate_ (drivers call it when they start).
    void markLastUpdate();

    // Purge hooks for shared caches that live in libraries above the engine
    // core (bitmap-font configurations, animations, sprite frames, textures).
    // Each is called in its place in end() and purgeCachedData() when set.
    struct PurgeHooks {
        std::function<void()> purgeBMFontConfigurations;  // OWLabelBMFont::purgeCachedData
        std::function<void()> purgeAnimationCache;        // OWAnimationCache::purgeSharedAnimationCache
        std::function<void()> purgeSpriteFrameCache;      // OWSpriteFrameCache::purgeSharedSpriteFrameCache
        std::function<void()> purgeTextureCache;          // OWTextureCache::purgeSharedTextureCache
        std::function<void()> removeUnusedTextures;       // sharedTextureCache()->removeUnusedTextures()
        // Makes the frame counter's label ("00.0" on "fps_images.png"); may answer nullptr.
        std::function<OWNode*()> makeFPSLabel;
        // Sets the counter label's text.
        std::function<void(OWNode*, const std::string&)> setFPSLabelString;
        // Whether a scene that is no OWTransitionScene counts as one (tests
        // use it to stand plain scenes in for transitions).
        std::function<bool(OWScene*)> isTransitionScene;
    };
    static PurgeHooks& purgeHooks();

protected:
    OWDirector() = default;
    // The change made once the running transition has handed over.
    enum class PendingChange { None, Replace, Push, Pop };
    // Whether a change asked for now has to wait for the running transition.
    bool mustWaitForTransition(OWScene* scene) const;
    void keepPendingChange(PendingChange change, OWScene* scene);
    // The switch to nextScene_ (the enter and exit calls of the switch rule).
    void switchToNextScene();
    // Asks for the change that waited (a transition now leaves the running scene).
    void applyPendingChange();
    // Makes and keeps the one director with `make` unless one exists already.
    static OWDirector* sharedDirectorWith(OWDirector* (*make)());
    void setWinSizes(CGSize points, CGSize pixels) { winSizeInPoints_ = points; winSizeInPixels_ = pixels; }

    OWRef<EAGLView> openGLView_;
    double animationInterval_ = 1.0 / 60;
    double oldAnimationInterval_ = 1.0 / 60;
    bool displayFPS_ = false;
    uint32_t frames_ = 0;
    uint32_t totalFrames_ = 0;
    owSeconds accumDt_ = 0;
    float frameRate_ = 0;
    OWRef<OWNode> FPSLabel_;
    bool isPaused_ = false;
    OWRef<OWScene> runningScene_;
    OWRef<OWNode> notificationNode_;
    OWScene* nextScene_ = nullptr;  // not retained: the stack holds it
    bool sendCleanupToScene_ = false;
    std::vector<OWRef<OWScene>> scenesStack_;
    PendingChange pendingChange_ = PendingChange::None;
    OWRef<OWScene> pendingScene_;
    owWallTime lastUpdate_;
    owSeconds dt_ = 0;
    bool nextDeltaTimeZero_ = false;
    int32_t projection_ = kOWDirectorProjectionDefault;
    OWProjectionProtocol* projectionDelegate_ = nullptr;  // retained through projectionDelegateRef_
    OWRef<OWObject> projectionDelegateRef_;
    CGSize winSizeInPoints_;
    CGSize winSizeInPixels_;
    std::thread::id runningThread_;
    OWWallClock wallClock_;
};
