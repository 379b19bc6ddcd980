/*
 * Turns SDL events into application lifecycle calls and touch delivery for a single touch view.
 * run() installs the event handler and termination-signal handling, launches the delegate, then
 * runs the main loop until terminate() stops it. Mouse buttons and fingers each become UITouch
 * objects held in touches_ by device and finger, and send() hands each change to the touch view
 * through one shared UIEvent. Input needs an active application, and resigning, terminating or
 * changing the touch view cancels the open touches.
 */
#include "OWApplication.h"

#include <SDL2/SDL.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "OWDisplayConnection.h"
#include "OWKeyboard.h"
#include "OWMouseWheel.h"
#include "OWNotificationCenter.h"
#include "OWRunLoop.h"

namespace {
// The mouse's touches are keyed under this device with finger 0, so at most one mouse touch is
// open.
constexpr int64_t kMouseDevice = -1;

// The signals that end a running application, what they did before, and the
// one that arrived. The handler only notes the signal (and, resetting itself,
// leaves a second one its default action); the run loop acts on it.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Indexed in step with kTerminationSignals and put back when the handlers are removed.
struct sigaction gPreviousActions[std::size(kTerminationSignals)];
volatile sig_atomic_t gPendingSignal = 0;

// Only stores to a volatile sig_atomic_t, the kind of write the C standard allows inside a signal
// handler.
extern "C" void owNoteTerminationSignal(int sig) { gPendingSignal = sig; }

// How often the run loop looks for a signal that asked for termination, or a lost display.
constexpr double kSignalCheckInterval = 0.1;
}  // namespace

OWApplication* OWApplication::sharedApplication() {
    static OWApplication* app = new OWApplication;
    return app;
}

void OWApplication::setTouchView(UIView* view) {
    // Touches of the old view are cancelled before the switch; setting the same view again changes
    // nothing.
    if (view == touchView_) return;
    cancelAllTouches();
    touchView_ = view;
}

void OWApplication::viewWillGo(UIView* view) {
    if (!view || view != touchView_) return;
    // The touches are dropped without cancel messages, since their view is going away.
    touches_.clear();
    touchView_ = nullptr;
}

int OWApplication::run(OWApplicationDelegate* delegate) {
    delegate_ = delegate;
    terminated_ = false;
    exitStatus_ = 0;
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    loop->setEventHandler([this](const SDL_Event& e) { handleEvent(e); });
    handleTerminationSignals(true);
    if (delegate_) delegate_->applicationDidFinishLaunching(this);
    // Objects autoreleased during launch are freed before the loop starts.
    OWAutoreleasePool::drainCurrent();
    // The delegate may already have terminated during launch; then the loop never runs and the
    // handlers are removed at once.
    if (!terminated_) {
        becomeActive();
        loop->run();
    }
    handleTerminationSignals(false);
    return exitStatus_;
}

void OWApplication::handleTerminationSignals(bool on) {
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    if (!on) {
        if (!signalHandlersInstalled_) return;
        loop->invalidateTimer(signalTimer_);
        signalTimer_ = 0;
        for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i)
            sigaction(kTerminationSignals[i], &gPreviousActions[i], nullptr);
        signalHandlersInstalled_ = false;
        return;
    }
    if (!signalHandlersInstalled_) {
        gPendingSignal = 0;
        struct sigaction action {};
        action.sa_handler = owNoteTerminationSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND restores the default action after one delivery, so a second signal acts
        // before the run loop does; SA_RESTART restarts system calls the signal interrupted.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i)
            sigaction(kTerminationSignals[i], &action, &gPreviousActions[i]);
        signalHandlersInstalled_ = true;
    }
    // The run loop may have dropped its timers since (a test's reset).
    if (signalTimer_ && loop->isTimerValid(signalTimer_)) return;
    // Signals are only polled: every 0.1 s the timer checks for a lost display first (exit status
    // 1), then for a noted signal.
    signalTimer_ = loop->scheduleTimer(kSignalCheckInterval, true, [this] {
        if (terminated_) return;
        if (OWDisplayConnection::isLost()) {
            // Nothing can be shown any more; what a quit keeps is kept.
            std::fprintf(stderr, "application: the connection to the display was lost; saving and quitting\n");
            exitStatus_ = 1;
            terminate();
            return;
        }
        const int sig = gPendingSignal;
        if (!sig) return;
        gPendingSignal = 0;
        std::fprintf(stderr, "application: %s received; quitting\n", strsignal(sig));
        terminate();
    });
}

void OWApplication::terminate() {
    if (terminated_) return;
    // What the application keeps when it resigns (a level in play) it keeps
    // when it quits while active, whether the window closed or a signal came.
    if (active_) resignActive();
    // Set after resignActive and before the delegate is told, so a second terminate from a
    // callback returns at once.
    terminated_ = true;
    cancelAllTouches();
    if (delegate_) delegate_->applicationWillTerminate(this);
    OWNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillTerminateNotification);
    OWRunLoop::mainRunLoop()->stop();
}

void OWApplication::resignActive() {
    if (!active_) return;
    active_ = false;
    cancelAllTouches();
    if (delegate_) delegate_->applicationWillResignActive(this);
    OWNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification);
}

void OWApplication::becomeActive() {
    // Activation is refused in the background or after termination; enterForeground does not
    // activate, so a focus or foreground event must follow.
    if (active_ || background_ || terminated_) return;
    active_ = true;
    if (delegate_) delegate_->applicationDidBecomeActive(this);
    OWNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification);
}

void OWApplication::enterBackground() {
    if (background_) return;
    // Resigns first so the resign callbacks and notification come before the background ones.
    resignActive();
    background_ = true;
    if (delegate_) delegate_->applicationDidEnterBackground(this);
}

void OWApplication::enterForeground() {
    if (!background_) return;
    background_ = false;
    if (delegate_) delegate_->applicationWillEnterForeground(this);
}

void OWApplication::receiveMemoryWarning() {
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(this);
}

void OWApplication::significantTimeChange() {
    if (delegate_) delegate_->applicationSignificantTimeChange(this);
}

void OWApplication::reset() {
    handleTerminationSignals(false);
    touches_.clear();
    event_ = nullptr;
    delegate_ = nullptr;
    touchView_ = nullptr;
    // Returns every flag and value to its first-launch state, after removing the signal handlers
    // and timer.
    active_ = background_ = terminated_ = false;
    exitStatus_ = 0;
    statusBarOrientation_ = 1;
    mainScreenScale_ = 1.0f;
}

bool OWApplication::acceptsWindow(uint32_t windowID) const {
    // Events of the touch view's window, or of no particular window.
    const uint32_t mine = touchView_ ? touchView_->windowID() : 0;
    // With the touch view on window 3, events of window 3 or window 0 pass and window 5 is
    // rejected; with no touch view, or a view on window 0, all pass.
    return mine == 0 || windowID == 0 || windowID == mine;
}

CGPoint OWApplication::mouseToView(uint32_t windowID, int x, int y) const {
    if (!touchView_) return CGPointZero;
    const CGSize points = touchView_->bounds().size;
    if (SDL_Window* w = SDL_GetWindowFromID(windowID)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        if (ww > 0 && wh > 0) {
            // Window coordinates are scaled to view points: a 640 x 480 window over 320 x 240
            // points maps (100, 50) to (50, 25).
            return CGPointMake(static_cast<float>(x) * points.width / static_cast<float>(ww),
                               static_cast<float>(y) * points.height / static_cast<float>(wh));
        }
    }
    // No window to measure: the window has the view's pixels.
    const float scale = touchView_->contentScaleFactor() > 0 ? touchView_->contentScaleFactor() : 1.0f;
    return CGPointMake(static_cast<float>(x) / scale, static_cast<float>(y) / scale);
}

CGPoint OWApplication::fingerToView(float x, float y) const {
    if (!touchView_) return CGPointZero;
    const CGSize points = touchView_->bounds().size;
    // SDL finger positions are normalized to 0..1, so x 0.5 on a 320-point-wide view is 160.
    return CGPointMake(x * points.width, y * points.height);
}

void OWApplication::handleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Mouse events that SDL made from touches are skipped, since the finger events already
            // carry them; the finger cases likewise skip touches made from the mouse.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (!acceptsWindow(e.button.windowID)) break;
            touchDown({kMouseDevice, 0}, mouseToView(e.button.windowID, e.button.x, e.button.y), e.button.clicks,
                      e.button.timestamp / 1000.0);
            break;
        case SDL_MOUSEMOTION:
            // Motion counts only while the left button is held, that is during a drag.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
            if (!acceptsWindow(e.motion.windowID)) break;
            touchMoved({kMouseDevice, 0}, mouseToView(e.motion.windowID, e.motion.x, e.motion.y), e.motion.timestamp / 1000.0);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            // No window check on release: the up is matched by key, so a drag let go over another
            // window still ends.
            touchUp({kMouseDevice, 0}, mouseToView(e.button.windowID, e.button.x, e.button.y), e.button.timestamp / 1000.0);
            break;
        case SDL_FINGERDOWN:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            touchDown({e.tfinger.touchId, e.tfinger.fingerId}, fingerToView(e.tfinger.x, e.tfinger.y), 1,
                      e.tfinger.timestamp / 1000.0);
            break;
        case SDL_FINGERMOTION:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            touchMoved({e.tfinger.touchId, e.tfinger.fingerId}, fingerToView(e.tfinger.x, e.tfinger.y),
                       e.tfinger.timestamp / 1000.0);
            break;
        case SDL_FINGERUP:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            touchUp({e.tfinger.touchId, e.tfinger.fingerId}, fingerToView(e.tfinger.x, e.tfinger.y),
                    e.tfinger.timestamp / 1000.0);
            break;
        case SDL_KEYDOWN:
            // An inactive application takes no input: a key could otherwise
            // answer a dialog that a tap cannot reach, on a paused game.
            if (active_ && !e.key.repeat && acceptsWindow(e.key.windowID)) OWKeyboard::dispatchKeyDown(e.key.keysym.sym);
            break;
        case SDL_MOUSEWHEEL:
            if (!active_ || e.wheel.which == SDL_TOUCH_MOUSEID || !acceptsWindow(e.wheel.windowID)) break;
            {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                // Flipped wheels report the opposite sign, so negating keeps steps pointing the
                // same way for both.
                const float steps = float(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
                if (steps != 0) OWMouseWheel::dispatch(steps, mouseToView(e.wheel.windowID, x, y));
            }
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST: resignActive(); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: becomeActive(); break;
                case SDL_WINDOWEVENT_MINIMIZED: enterBackground(); break;
                case SDL_WINDOWEVENT_RESTORED:
                    enterForeground();
                    break;
                case SDL_WINDOWEVENT_CLOSE: terminate(); break;
                default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND: resignActive(); break;
        case SDL_APP_DIDENTERBACKGROUND: enterBackground(); break;
        case SDL_APP_WILLENTERFOREGROUND: enterForeground(); break;
        case SDL_APP_DIDENTERFOREGROUND: becomeActive(); break;
        case SDL_APP_LOWMEMORY: receiveMemoryWarning(); break;
        case SDL_APP_TERMINATING:
        case SDL_QUIT: terminate(); break;
        default: break;
    }
}

void OWApplication::send(UITouchPhase phase, UITouch* touch, double timestamp) {
    if (!touchView_) return;
    // One UIEvent is made on first use and reused for every later touch.
    if (!event_) event_ = OWRef<UIEvent>::adopt(new UIEvent);
    UITouchSet all;
    // allTouches lists every open touch at this moment, including one just added and one about to
    // end.
    for (auto& [key, t] : touches_) all.push_back(t.get());
    event_->setAllTouches(all);
    event_->setTimestamp(timestamp);
    const UITouchSet set{touch};
    // The extra reference keeps the event alive if a handler resets the application and drops
    // event_.
    OWRef<UIEvent> keep = event_;
    switch (phase) {
        case UITouchPhase::Began: touchView_->touchesBegan(set, keep.get()); break;
        case UITouchPhase::Moved: touchView_->touchesMoved(set, keep.get()); break;
        case UITouchPhase::Ended: touchView_->touchesEnded(set, keep.get()); break;
        case UITouchPhase::Cancelled: touchView_->touchesCancelled(set, keep.get()); break;
        case UITouchPhase::Stationary: break;
    }
}

void OWApplication::touchDown(TouchKey key, CGPoint p, unsigned taps, double timestamp) {
    if (!touchView_ || !active_) return;
    // A second down for a finger already down (a lost up) ends the old touch first.
    if (touches_.count(key)) touchUp(key, touches_[key]->locationInView(), timestamp);
    OWRef<UITouch> touch = OWRef<UITouch>::adopt(new UITouch);
    touch->setView(touchView_);
    touch->setLocation(p);
    touch->setPhase(UITouchPhase::Began);
    // Fingers pass 1 and the mouse passes SDL's click count; 0 is raised to 1.
    touch->setTapCount(taps > 0 ? taps : 1);
    touch->setTimestamp(timestamp);
    touches_[key] = touch;
    send(UITouchPhase::Began, touch.get(), timestamp);
}

void OWApplication::touchMoved(TouchKey key, CGPoint p, double timestamp) {
    auto it = touches_.find(key);
    if (it == touches_.end()) return;
    OWRef<UITouch> touch = it->second;
    touch->setLocation(p);
    touch->setPhase(UITouchPhase::Moved);
    touch->setTimestamp(timestamp);
    send(UITouchPhase::Moved, touch.get(), timestamp);
}

void OWApplication::touchUp(TouchKey key, CGPoint p, double timestamp) {
    auto it = touches_.find(key);
    if (it == touches_.end()) return;
    // A local reference keeps the touch alive after it is erased from the map.
    OWRef<UITouch> touch = it->second;
    if (!(touch->locationInView() == p)) touch->setLocation(p);
    touch->setPhase(UITouchPhase::Ended);
    touch->setTimestamp(timestamp);
    send(UITouchPhase::Ended, touch.get(), timestamp);
    // Erased only after send, so the ending touch is still in the event's allTouches.
    touches_.erase(key);
}

void OWApplication::cancelAllTouches() {
    // begin() is read again on each pass and erase is by key, so the loop still ends if a handler
    // changes touches_ while being told.
    while (!touches_.empty()) {
        const TouchKey key = touches_.begin()->first;
        OWRef<UITouch> touch = touches_.begin()->second;
        touch->setPhase(UITouchPhase::Cancelled);
        // A cancel reuses the touch's last timestamp, as there is no new event time.
        send(UITouchPhase::Cancelled, touch.get(), touch->timestamp());
        touches_.erase(key);
    }
}
