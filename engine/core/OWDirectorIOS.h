// The platform director and the drivers that call its frame.
//
// OWDirectorIOS draws one frame, sets the projection, the device orientation
// and the content scale, and converts points between the view and GL. Its
// subclasses decide what calls drawScene(), always on the main thread:
//   OWDirectorTimer        a repeating run-loop timer (the default driver)
//   OWDirectorFast         spins the run loop and draws between passes
//   OWDirectorFastThreaded a worker thread asks the main thread for each frame
//   OWDirectorDisplayLink  a display link: a run-loop timer in whole refreshes
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "OWDirector.h"
#include "OWRunLoop.h"

// Turns the model-view matrix about the centre of a window of `sizeInPixels`
// for a device orientation (nothing for portrait and unknown values).
void owApplyDeviceOrientation(int32_t orientation, CGSize sizeInPixels);

class OWDirectorIOS : public OWDirector {
public:
    std::string className() const override { return "OWDirectorIOS"; }
    bool init() override;

    void drawScene() override;
    void setProjection(int32_t projection) override;
    void setOpenGLView(EAGLView* view) override;
    float contentScaleFactor() const override { return owContentScaleFactor; }
    void setContentScaleFactor(float scaleFactor) override;
    void updateContentScaleFactor();
    bool enableRetinaDisplay(bool enabled) override;
    bool isContentScaleSupported() const { return isContentScaleSupported_; }
    void reshapeProjection(CGSize newWindowSize) override;
    CGPoint convertToGL(CGPoint uiPoint) const override;
    CGPoint convertToUI(CGPoint glPoint) const override;
    // convertToGL for a fixed area of 485 x 655 (a stage picture) instead of
    // the window, by the device orientation; (0, 0) for unknown orientations.
    CGPoint convertToTouchGL(CGPoint uiPoint) const;
    CGSize winSize() const override;
    CGSize winSizeInPixels() const override;
    int32_t deviceOrientation() const override { return deviceOrientation_; }
    void setDeviceOrientation(int32_t orientation) override;
    void applyOrientation();
    void end() override;

protected:
    OWDirectorIOS() = default;
    int32_t deviceOrientation_ = kOWDeviceOrientationPortrait;
    bool isContentScaleSupported_ = false;
};

class OWDirectorTimer : public OWDirectorIOS {
public:
    static OWDirector* sharedDirector();
    ~OWDirectorTimer() override;
    std::string className() const override { return "OWDirectorTimer"; }

    void startAnimation() override;
    void mainLoop() { drawScene(); }
    void stopAnimation() override;
    void setAnimationInterval(double interval) override;
    bool isAnimating() const { return animationTimer != 0; }

protected:
    OWDirectorTimer() = default;
    OWRunLoop::TimerId animationTimer = 0;  // the run loop holds the timer
};

class OWDirectorDisplayLink : public OWDirectorIOS {
public:
    static OWDirector* sharedDirector();
    // Whether the platform has a display link (false makes setDirectorType(3) refuse).
    static bool displayLinkAvailable();
    static void setDisplayLinkAvailable(bool available);
    ~OWDirectorDisplayLink() override;
    std::string className() const override { return "OWDirectorDisplayLink"; }

    void startAnimation() override;
    void mainLoop(double sender) { (void)sender; drawScene(); }
    void stopAnimation() override;
    void setAnimationInterval(double interval) override;
    bool isAnimating() const { return displayLink != 0; }
    // Refreshes (of 1/60 s) between frames while the link runs; 0 when stopped.
    int frameInterval() const { return isAnimating() ? frameInterval_ : 0; }

protected:
    OWDirectorDisplayLink() = default;
    OWRunLoop::TimerId displayLink = 0;  // the run loop holds the link
    int frameInterval_ = 0;
};

class OWDirectorFast : public OWDirectorIOS {
public:
    static OWDirector* sharedDirector();
    std::string className() const override { return "OWDirectorFast"; }
    bool init() override;

    void startAnimation() override;
    // Runs on the main thread until stopAnimation(): run-loop passes, a frame, passes.
    void mainLoop();
    void stopAnimation() override;
    void setAnimationInterval(double interval) override;
    bool isRunning() const { return isRunning_; }

protected:
    OWDirectorFast() = default;
    bool isRunning_ = false;
    bool loopActive_ = false;
};

// The worker ends when the animation stops and is joined there, so stopping
// never leaves a thread behind and starting twice never makes two.
class OWDirectorFastThreaded : public OWDirectorIOS {
public:
    static OWDirector* sharedDirector();
    ~OWDirectorFastThreaded() override;
    std::string className() const override { return "OWDirectorFastThreaded"; }
    bool init() override;

    void startAnimation() override;
    void mainLoop();
    void stopAnimation() override;
    void setAnimationInterval(double interval) override;
    bool isRunning() const { return isRunning_; }

protected:
    OWDirectorFastThreaded() = default;
    std::atomic<bool> isRunning_{false};
    std::thread worker_;
    struct Gate;
    std::shared_ptr<Gate> gate_;
};
