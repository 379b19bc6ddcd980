// The application object: turns the platform's events into touches for the
// touch view and lifecycle calls for the application delegate.
//
// Touches: the left mouse button is one finger; SDL finger events are real
// multi-touch, one UITouch per finger from down to up. Locations are in the
// view's points, origin at the top-left. Touches synthesised by SDL from the
// other kind (mouse from touch, touch from mouse) are ignored so that nothing
// arrives twice. Touches still down when the application resigns are cancelled.
//
// Keys: a key press (not its repeats) goes to the OWKeyboard handlers.
//
// An application that is not active (focus lost, in the background) takes no
// input at all: touches, keys and wheel steps are dropped.
//
// Lifecycle: focus lost / gained = resign / become active; minimised /
// restored = enter background / foreground (resigning first and becoming
// active after, each call made once per change); low memory = memory
// warning; quit (the window closed) = terminate, after which the run loop
// stops. An application still active when it terminates resigns first, so
// whatever it keeps on resigning (a level in play) is kept on quitting too.
// Resigning, becoming active and terminating are also posted to the default
// notification centre, after the delegate has been told, under the names
// below.
//
// Signals: while the application runs, SIGTERM, SIGINT and SIGHUP end it the
// same way (resign, terminate), within a run-loop pass or two; a second
// signal of a kind ends the process at once. A lost display (its server
// went away, see OWDisplayConnection) ends it the same way too, and run()
// then answers 1. A program that never runs the
// application (a benchmark, a tool) keeps the default action of each signal:
// the platform turns off the handlers SDL would otherwise install, which only
// queue a quit event that such a program never reads.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <map>
#include <utility>

#include "OWObject.h"
#include "UITouch.h"
#include "UIView.h"

class OWApplication;

// Lifecycle notifications the application posts (no sender object).
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

class OWApplicationDelegate {
public:
    virtual ~OWApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(OWApplication* application) { (void)application; }
    virtual void applicationWillResignActive(OWApplication* application) { (void)application; }
    virtual void applicationDidBecomeActive(OWApplication* application) { (void)application; }
    virtual void applicationDidEnterBackground(OWApplication* application) { (void)application; }
    virtual void applicationWillEnterForeground(OWApplication* application) { (void)application; }
    virtual void applicationDidReceiveMemoryWarning(OWApplication* application) { (void)application; }
    virtual void applicationSignificantTimeChange(OWApplication* application) { (void)application; }
    virtual void applicationWillTerminate(OWApplication* application) { (void)application; }
};

class OWApplication {
public:
    static OWApplication* sharedApplication();

    OWApplication() = default;
    OWApplication(const OWApplication&) = delete;
    OWApplication& operator=(const OWApplication&) = delete;

    OWApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(OWApplicationDelegate* delegate) { delegate_ = delegate; }  // not retained

    // The view that receives touches (the GL view). Not retained; touches
    // still down on the old view are cancelled when it changes.
    UIView* touchView() const { return touchView_; }
    void setTouchView(UIView* view);
    // Forgets a view that is going away, and its touches, without telling it.
    void viewWillGo(UIView* view);

    // Installs the event handler on the main run loop, tells the delegate
    // that launching finished, becomes active and runs the loop until the
    // application terminates. Answers the process exit status.
    int run(OWApplicationDelegate* delegate);
    // Hands one platform event to the touch view or the delegate.
    void handleEvent(const SDL_Event& event);
    // Resigns when active, then sends applicationWillTerminate (once) and
    // stops the main run loop.
    void terminate();

    // Termination signals and a lost display end the application (see
    // above): run() turns this on for its whole run; a program that drives
    // the run loop itself may turn it on too. Off restores what the signals
    // did before.
    void handleTerminationSignals(bool on);
    bool handlesTerminationSignals() const { return signalHandlersInstalled_; }

    // Lifecycle changes, as the event handler makes them; each is sent to the
    // delegate only when the state changes.
    void resignActive();
    void becomeActive();
    void enterBackground();
    void enterForeground();
    void receiveMemoryWarning();
    void significantTimeChange();

    bool isActive() const { return active_; }
    bool isInBackground() const { return background_; }
    bool isTerminated() const { return terminated_; }
    // What run() answers: 0, or 1 once the display was lost.
    int exitStatus() const { return exitStatus_; }
    std::size_t activeTouchCount() const { return touches_.size(); }
    // Cancels every touch still down.
    void cancelAllTouches();

    // The status-bar orientation (1 to 4), set by the director.
    int statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(int orientation, bool animated = false) {
        (void)animated;
        statusBarOrientation_ = orientation;
    }
    // Pixels per point of the main screen (2 on double-density screens).
    float mainScreenScale() const { return mainScreenScale_; }
    void setMainScreenScale(float scale) { mainScreenScale_ = scale; }

    // Forgets touches, state and delegate (tests start each case fresh).
    void reset();

private:
    using TouchKey = std::pair<int64_t, int64_t>;  // (device, finger); the mouse is (-1, 0)
    void touchDown(TouchKey key, CGPoint p, unsigned taps, double timestamp);
    void touchMoved(TouchKey key, CGPoint p, double timestamp);
    void touchUp(TouchKey key, CGPoint p, double timestamp);
    CGPoint mouseToView(uint32_t windowID, int x, int y) const;
    CGPoint fingerToView(float x, float y) const;
    bool acceptsWindow(uint32_t windowID) const;
    void send(UITouchPhase phase, UITouch* touch, double timestamp);

    OWApplicationDelegate* delegate_ = nullptr;
    UIView* touchView_ = nullptr;
    std::map<TouchKey, OWRef<UITouch>> touches_;
    OWRef<UIEvent> event_;
    bool active_ = false;
    bool background_ = false;
    bool terminated_ = false;
    int exitStatus_ = 0;
    int statusBarOrientation_ = 1;
    float mainScreenScale_ = 1.0f;
    uint64_t signalTimer_ = 0;
    bool signalHandlersInstalled_ = false;
};
