/*
 * Implements the platform director and its four drivers. OWDirectorIOS keeps the content scale,
 * the device orientation and the window sizes in points and pixels in step, sets the GL projection
 * from the pixel size, maps points between view and GL coordinates, and draws one frame in
 * drawScene. The drivers differ only in what calls that frame: a repeating main-run-loop timer, a
 * timer rounded to whole refreshes of 1/60 s, a loop that spins the run loop on the main thread
 * between frames, or a worker thread that asks the main thread for each frame and waits until it
 * is drawn. Each driver's sharedDirector goes through sharedDirectorWith, so whichever is called
 * first decides the class of the one director, and each start reads the wall clock before the
 * first frame.
 */
#include "OWDirectorIOS.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "EAGLView.h"
#include "OWApplication.h"
#include "OWNode.h"
#include "OWScene.h"
#include "OWScheduler.h"
#include "OWTouchDispatcher.h"
#include "owGL.h"

// ---------------------------------------------------------------------------
// OWDirectorIOS

bool OWDirectorIOS::init() {
    // The base init runs first; then the shared content scale goes back to 1, the orientation to
    // portrait, and the calling thread is recorded as the running thread.
    if (!OWDirector::init()) return false;
    owContentScaleFactor = 1.0f;
    isContentScaleSupported_ = false;
    deviceOrientation_ = kOWDeviceOrientationPortrait;
    runningThread_ = std::this_thread::get_id();
    return true;
}

void OWDirectorIOS::setOpenGLView(EAGLView* view) {
    // Setting the same view again returns before the touch routing is touched.
    if (view == openGLView_.get()) return;
    OWApplication* app = OWApplication::sharedApplication();
    // The old view gives up the application's touch routing only if it still holds it.
    if (openGLView_ && app->touchView() == openGLView_.get()) app->setTouchView(nullptr);
    OWDirector::setOpenGLView(view);
    winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * owContentScaleFactor,
                                  winSizeInPoints_.height * owContentScaleFactor);
    // A scale other than 1 that was set before this view existed is handed to the new view now.
    if (owContentScaleFactor != 1.0f) updateContentScaleFactor();
    if (!view) return;
    OWTouchDispatcher* dispatcher = OWTouchDispatcher::sharedDispatcher();
    // If the dispatcher is no EAGLTouchDelegate the cast yields nullptr and the view gets no touch
    // delegate.
    view->setTouchDelegate(dynamic_cast<EAGLTouchDelegate*>(dispatcher));
    dispatcher->setDispatchEvents(true);
    // The view is the window's only view: it receives the platform's touches.
    app->setTouchView(view);
}

void OWDirectorIOS::setContentScaleFactor(float scaleFactor) {
    // An unchanged scale returns early, so the projection is not rebuilt for nothing.
    if (scaleFactor == owContentScaleFactor) return;
    owContentScaleFactor = scaleFactor;
    // For example 320×480 points at scale 2 give 640×960 pixels; the projection below is then
    // rebuilt so the viewport covers the new pixel size.
    winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * scaleFactor, winSizeInPoints_.height * scaleFactor);
    if (openGLView_) updateContentScaleFactor();
    setProjection(projection_);
}

void OWDirectorIOS::updateContentScaleFactor() {
    // isContentScaleSupported_ only ever turns true here, when the view accepts a scale; otherwise
    // it keeps its value.
    if (openGLView_ && openGLView_->respondsToContentScaleFactor()) {
        openGLView_->setContentScaleFactor(owContentScaleFactor);
        isContentScaleSupported_ = true;
    }
}

// Answers true at once when the scale already matches the request, even without a view; answers
// false when the view cannot take a scale or the main screen's scale is 1.
bool OWDirectorIOS::enableRetinaDisplay(bool enabled) {
    if (enabled && owContentScaleFactor == 2.0f) return true;
    if (!enabled && owContentScaleFactor == 1.0f) return true;
    if (!openGLView_ || !openGLView_->respondsToContentScaleFactor()) return false;
    if (OWApplication::sharedApplication()->mainScreenScale() == 1.0f) return false;
    setContentScaleFactor(enabled ? 2.0f : 1.0f);
    return true;
}

void OWDirectorIOS::reshapeProjection(CGSize newWindowSize) {
    (void)newWindowSize;
    // The argument is ignored: the point size comes from the view's bounds, and without a view the
    // previous point size is kept.
    if (openGLView_) winSizeInPoints_ = openGLView_->bounds().size;
    winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * owContentScaleFactor,
                                  winSizeInPoints_.height * owContentScaleFactor);
    setProjection(projection_);
}

void OWDirectorIOS::setProjection(int32_t projection) {
    // Uses the unswapped pixel field, not the virtual winSizeInPixels(), so the viewport matches
    // the surface in every orientation.
    const CGSize size = winSizeInPixels_;
    const GLsizei w = static_cast<GLsizei>(size.width), h = static_cast<GLsizei>(size.height);
    switch (projection) {
        case kOWDirectorProjection2D:
            glViewport(0, 0, w, h);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            // The depth range grows with the content scale: ±1024 at scale 1, ±2048 at scale 2.
            glOrthof(0, size.width, 0, size.height, -1024 * owContentScaleFactor, 1024 * owContentScaleFactor);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            break;
        case kOWDirectorProjection3D: {
            glViewport(0, 0, w, h);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            // A surface without height has no aspect; the frustum would be invalid.
            owApplyPerspective(60, size.height > 0 ? size.width / size.height : 1.0f, 0.5f, 1500.0f);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            // The eye sits over the surface centre looking down at z = 0 with +y up; on a 640×960
            // surface it is at (320, 480, getZEye()).
            owApplyLookAt(size.width / 2, size.height / 2, getZEye(), size.width / 2, size.height / 2, 0, 0.0f, 1.0f,
                          0.0f);
            break;
        }
        case kOWDirectorProjectionCustom:
            if (projectionDelegate_) projectionDelegate_->updateProjection();
            break;
        default: break;
    }
    // Stored even for the custom case and for an unknown value, which sets no matrices at all.
    projection_ = projection;
}

// Landscape swaps the axes: 320×480 points in portrait answer 480×320.
CGSize OWDirectorIOS::winSize() const {
    if (deviceOrientation_ == kOWDeviceOrientationLandscapeLeft ||
        deviceOrientation_ == kOWDeviceOrientationLandscapeRight) {
        return CGSizeMake(winSizeInPoints_.height, winSizeInPoints_.width);
    }
    return winSizeInPoints_;
}

// Built from the swapped size, so in landscape it differs from displaySizeInPixels().
CGSize OWDirectorIOS::winSizeInPixels() const {
    const CGSize s = winSize();
    return CGSizeMake(s.width * owContentScaleFactor, s.height * owContentScaleFactor);
}

// Flips from the view's top-left origin to GL's bottom-left; in portrait with H = 480, (10, 30)
// becomes (10, 450). An unknown orientation answers the zero point.
CGPoint OWDirectorIOS::convertToGL(CGPoint p) const {
    const float W = winSizeInPoints_.width, H = winSizeInPoints_.height;
    switch (deviceOrientation_) {
        case kOWDeviceOrientationPortrait: return CGPointMake(p.x, H - p.y);
        case kOWDeviceOrientationPortraitUpsideDown: return CGPointMake(W - p.x, p.y);
        case kOWDeviceOrientationLandscapeLeft: return CGPointMake(p.y, p.x);
        case kOWDeviceOrientationLandscapeRight: return CGPointMake(H - p.y, W - p.x);
        default: return CGPointZero;
    }
}

// The same mapping as convertToGL, but with fixed width and height instead of winSizeInPoints_.
CGPoint OWDirectorIOS::convertToTouchGL(CGPoint p) const {
    constexpr float W = 485, H = 655;
    switch (deviceOrientation_) {
        case kOWDeviceOrientationPortrait: return CGPointMake(p.x, H - p.y);
        case kOWDeviceOrientationPortraitUpsideDown: return CGPointMake(W - p.x, p.y);
        case kOWDeviceOrientationLandscapeLeft: return CGPointMake(p.y, p.x);
        case kOWDeviceOrientationLandscapeRight: return CGPointMake(H - p.y, W - p.x);
        default: return CGPointZero;
    }
}

// Only the two portrait cases truncate the flipped coordinate toward zero; the landscape results
// are not truncated.
CGPoint OWDirectorIOS::convertToUI(CGPoint p) const {
    const float W = winSizeInPoints_.width, H = winSizeInPoints_.height;
    switch (deviceOrientation_) {
        case kOWDeviceOrientationPortrait: return CGPointMake(p.x, std::trunc(H - p.y));
        case kOWDeviceOrientationPortraitUpsideDown: return CGPointMake(std::trunc(W - p.x), p.y);
        case kOWDeviceOrientationLandscapeLeft: return CGPointMake(p.y, p.x);
        case kOWDeviceOrientationLandscapeRight: return CGPointMake(W - p.y, H - p.x);
        default: return CGPointZero;
    }
}

// An out-of-range value is still stored; then only the message is printed and the status bar is
// left alone.
void OWDirectorIOS::setDeviceOrientation(int32_t orientation) {
    if (orientation == deviceOrientation_) return;
    deviceOrientation_ = orientation;
    if (orientation >= kOWDeviceOrientationPortrait && orientation <= kOWDeviceOrientationLandscapeRight) {
        OWApplication::sharedApplication()->setStatusBarOrientation(orientation, false);
    } else {
        std::printf("Director: Unknown device orientation\n");
    }
}

// Rotates about the centre of the pixel surface; portrait and unknown values leave the matrix
// untouched. In landscape the last translate uses the swapped halves, e.g. 640×960 translates by
// (320, 480), rotates -90 degrees about z, then translates by (-480, -320).
void owApplyDeviceOrientation(int32_t orientation, CGSize sizeInPixels) {
    const float w = sizeInPixels.width / 2, h = sizeInPixels.height / 2;
    switch (orientation) {
        case kOWDeviceOrientationPortraitUpsideDown:
            glTranslatef(w, h, 0);
            glRotatef(180, 0, 0, 1);
            glTranslatef(-w, -h, 0);
            break;
        case kOWDeviceOrientationLandscapeLeft:
            glTranslatef(w, h, 0);
            glRotatef(-90, 0, 0, 1);
            glTranslatef(-h, -w, 0);
            break;
        case kOWDeviceOrientationLandscapeRight:
            glTranslatef(w, h, 0);
            glRotatef(90, 0, 0, 1);
            glTranslatef(-h, -w, 0);
            break;
        default: break;
    }
}

// Passes the unswapped pixel size, which the rotation above expects.
void OWDirectorIOS::applyOrientation() { owApplyDeviceOrientation(deviceOrientation_, winSizeInPixels_); }

void OWDirectorIOS::drawScene() {
    // The frame keeps the director alive even if it ends inside the frame.
    OWRef<OWDirector> keep = this;
    // The view's context is made current only when another one is, sparing the call on most
    // frames.
    if (openGLView_ && openGLView_->context() && EAGLContext::currentContext() != openGLView_->context()) {
        EAGLContext::setCurrentContext(openGLView_->context());
    }
    // The time step is measured on every frame, paused or not; only the scheduler tick is skipped
    // while paused.
    calculateDeltaTime();
    if (!isPaused_) {
        // Held for the tick: a callback that ends the director purges the scheduler.
        OWRef<OWScheduler> scheduler = OWScheduler::sharedScheduler();
        scheduler->tick(dt_);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The scene switch happens after the tick and the clear, so the new scene is visited in this
    // same frame.
    if (nextScene_) setNextScene();

    // The push and pop bracket the orientation transform so each frame starts from the same
    // model-view matrix.
    glPushMatrix();
    applyOrientation();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);

    // The local OWRef copies keep the scene and the node alive through their visit even if a
    // callback replaces them.
    if (OWRef<OWScene> scene = runningScene_) scene->visit();
    if (OWRef<OWNode> note = notificationNode_) note->visit();
    if (displayFPS_) showFPS();

    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();

    // A large texture deleted during the frame is given up by the driver now
    // rather than at the next scene change.
    if (owTakeLargeTextureFreed()) owReleaseDriverTextures();

    // Frames are counted even without a view; only the buffer swap needs one.
    totalFrames_++;
    if (openGLView_) openGLView_->swapBuffers();
}

void OWDirectorIOS::end() {
    // Touch delegates and the application's touch view are dropped before the base end tears down
    // the scenes.
    OWTouchDispatcher::sharedDispatcher()->removeAllDelegates();
    OWApplication* app = OWApplication::sharedApplication();
    if (openGLView_ && app->touchView() == openGLView_.get()) app->setTouchView(nullptr);
    OWDirector::end();
}

// ---------------------------------------------------------------------------
// Timer driver

OWDirector* OWDirectorTimer::sharedDirector() {
    // The lambda captures nothing, so it converts to the plain function pointer sharedDirectorWith
    // takes.
    return sharedDirectorWith([]() -> OWDirector* { return new OWDirectorTimer; });
}

OWDirectorTimer::~OWDirectorTimer() { stopAnimation(); }

void OWDirectorTimer::startAnimation() {
    // A second start must not leave a second timer running.
    if (animationTimer) OWRunLoop::mainRunLoop()->invalidateTimer(animationTimer);
    markLastUpdate();
    // The timer's callback holds an OWRef, keeping the director alive as long as the timer is
    // scheduled.
    OWRef<OWDirectorTimer> target = this;
    animationTimer = OWRunLoop::mainRunLoop()->scheduleTimer(animationInterval_, true, [target] { target->mainLoop(); });
}

void OWDirectorTimer::stopAnimation() {
    if (!animationTimer) return;
    // The id is cleared before invalidating: if dropping the timer's OWRef destroys the director,
    // its destructor calls stopAnimation again and finds nothing to stop.
    const OWRunLoop::TimerId id = animationTimer;
    animationTimer = 0;
    OWRunLoop::mainRunLoop()->invalidateTimer(id);
}

// A new interval restarts only a running timer; otherwise it is just kept for the next start.
void OWDirectorTimer::setAnimationInterval(double interval) {
    animationInterval_ = interval;
    if (animationTimer) {
        stopAnimation();
        startAnimation();
    }
}

// ---------------------------------------------------------------------------
// Display-link driver

namespace {
// Process-wide and atomic, so any thread may change it between calls to displayLinkAvailable.
std::atomic<bool> sDisplayLinkAvailable{true};
}

OWDirector* OWDirectorDisplayLink::sharedDirector() {
    return sharedDirectorWith([]() -> OWDirector* { return new OWDirectorDisplayLink; });
}

bool OWDirectorDisplayLink::displayLinkAvailable() { return sDisplayLinkAvailable; }
void OWDirectorDisplayLink::setDisplayLinkAvailable(bool available) { sDisplayLinkAvailable = available; }

OWDirectorDisplayLink::~OWDirectorDisplayLink() { stopAnimation(); }

void OWDirectorDisplayLink::startAnimation() {
    if (displayLink) OWRunLoop::mainRunLoop()->invalidateTimer(displayLink);
    markLastUpdate();
    // The link fires every n-th refresh of 1/60 s; it fires at least every refresh.
    const double refreshes = std::floor(animationInterval_ * 60.0);
    frameInterval_ = refreshes >= 1 ? (refreshes > 1e6 ? 1000000 : static_cast<int>(refreshes)) : 1;
    OWRef<OWDirectorDisplayLink> target = this;
    displayLink = OWRunLoop::mainRunLoop()->scheduleTimer(frameInterval_ / 60.0, true,
                                                          [target] { target->mainLoop(0); });
}

void OWDirectorDisplayLink::stopAnimation() {
    if (!displayLink) return;
    const OWRunLoop::TimerId id = displayLink;
    displayLink = 0;
    OWRunLoop::mainRunLoop()->invalidateTimer(id);
}

void OWDirectorDisplayLink::setAnimationInterval(double interval) {
    animationInterval_ = interval;
    if (displayLink) {
        stopAnimation();
        startAnimation();
    }
}

// ---------------------------------------------------------------------------
// Fast driver

OWDirector* OWDirectorFast::sharedDirector() {
    return sharedDirectorWith([]() -> OWDirector* { return new OWDirectorFast; });
}

bool OWDirectorFast::init() {
    if (!OWDirectorIOS::init()) return false;
    isRunning_ = false;
    return true;
}

void OWDirectorFast::startAnimation() {
    // The clock is read again even when the loop already runs, moving the point the next time step
    // is measured from.
    markLastUpdate();
    if (isRunning_) return;
    isRunning_ = true;
    OWRef<OWDirectorFast> target = this;
    // The loop is queued on the main thread rather than run inline, so startAnimation returns
    // before the first frame.
    OWRunLoop::mainRunLoop()->performOnMainThread([target] { target->mainLoop(); }, false);
}

void OWDirectorFast::mainLoop() {
    // loopActive_ stops a second loop from nesting inside this one when a stop and start inside a
    // frame queue another call.
    if (!isRunning_ || loopActive_) return;
    loopActive_ = true;
    OWRef<OWDirectorFast> keep = this;
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    while (isRunning_) {
        // One pool per frame drains the objects autoreleased during that frame.
        OWAutoreleasePool pool;
        // All ready run-loop work is drained without waiting, both before and after each frame.
        while (isRunning_ && loop->runOnce(0)) {
        }
        if (!isRunning_) break;
        // While paused, each frame is preceded by a 0.25 s sleep.
        if (isPaused_) std::this_thread::sleep_for(std::chrono::microseconds(250000));
        drawScene();
        while (isRunning_ && loop->runOnce(0)) {
        }
    }
    loopActive_ = false;
}

// Only clears the flag; the running loop leaves at its next check.
void OWDirectorFast::stopAnimation() { isRunning_ = false; }

void OWDirectorFast::setAnimationInterval(double interval) {
    (void)interval;
    std::printf("FastDirectory doesn't support setAnimationInterval, yet\n");
}

// ---------------------------------------------------------------------------
// Threaded driver

struct OWDirectorFastThreaded::Gate {
    // Shared by shared_ptr between the worker and each queued main-thread block, so a block that
    // runs after a stop still finds a live gate.
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    bool frameDone = false;
    bool paused = false;
};

OWDirector* OWDirectorFastThreaded::sharedDirector() {
    return sharedDirectorWith([]() -> OWDirector* { return new OWDirectorFastThreaded; });
}

OWDirectorFastThreaded::~OWDirectorFastThreaded() { stopAnimation(); }

bool OWDirectorFastThreaded::init() {
    if (!OWDirectorIOS::init()) return false;
    isRunning_ = false;
    return true;
}

void OWDirectorFastThreaded::startAnimation() {
    markLastUpdate();
    // A stop joins or detaches the worker, leaving it not joinable, so a later start makes a new
    // one.
    if (worker_.joinable()) return;  // already running: one worker at a time
    isRunning_ = true;
    // Each start gets a fresh gate, so the previous run's stop flag does not end the new worker.
    gate_ = std::make_shared<Gate>();
    worker_ = std::thread([this] { mainLoop(); });
}

void OWDirectorFastThreaded::mainLoop() {
    std::shared_ptr<Gate> gate = gate_;
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    std::unique_lock<std::mutex> lock(gate->mutex);
    while (!gate->stop) {
        // Ask the main thread for a frame and wait until it is drawn (or the
        // driver stops, which the main thread can do without drawing it).
        gate->frameDone = false;
        lock.unlock();
        loop->performOnMainThread(
            [this, gate] {
                bool paused = false;
                {
                    std::lock_guard<std::mutex> g(gate->mutex);
                    // A block that runs after the stop returns without drawing; the worker's wait
                    // has already ended through stop.
                    if (gate->stop) return;
                }
                drawScene();
                // The pause state is read outside the lock and published with frameDone so the
                // worker can slow down.
                paused = isPaused_;
                std::lock_guard<std::mutex> g(gate->mutex);
                gate->paused = paused;
                gate->frameDone = true;
                gate->cv.notify_all();
            },
            false);
        lock.lock();
        gate->cv.wait(lock, [&] { return gate->stop || gate->frameDone; });
        // While paused the worker waits up to 0.25 s before asking for the next frame, ending
        // early on a stop.
        if (gate->paused && !gate->stop) {
            gate->cv.wait_for(lock, std::chrono::microseconds(250000), [&] { return gate->stop; });
        }
    }
}

void OWDirectorFastThreaded::stopAnimation() {
    isRunning_ = false;
    if (!worker_.joinable()) return;
    {
        // The stop flag is set under the mutex so the worker's wait predicate cannot miss it
        // between check and sleep.
        std::lock_guard<std::mutex> g(gate_->mutex);
        gate_->stop = true;
        gate_->cv.notify_all();
    }
    // A thread cannot join itself (std::thread::join throws), so a stop from the worker detaches
    // it instead.
    if (worker_.get_id() == std::this_thread::get_id()) {
        worker_.detach();
    } else {
        // Joining blocks until the worker, woken by the stop, has left its loop.
        worker_.join();
    }
}

void OWDirectorFastThreaded::setAnimationInterval(double interval) {
    (void)interval;
    std::printf("FastDirector doesn't support setAnimationInterval, yet\n");
}
