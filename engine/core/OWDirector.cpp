#include "OWDirector.h"

#include <EGL/egl.h>
#include <malloc.h>
#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <utility>

#include "EAGLView.h"
#include "OWActionManager.h"
#include "OWDirectorIOS.h"
#include "OWNode.h"
#include "OWScene.h"
#include "OWScheduler.h"
#include "OWTouchDispatcher.h"
#include "OWTransition.h"
#include "owGL.h"


namespace {
OWDirector* sSharedDirector = nullptr;

bool isTransitionScene(OWScene* scene) {
    if (!scene) return false;
    // Transition scenes take over the enter and exit calls of the scenes they join.
    if (dynamic_cast<OWTransitionScene*>(scene)) return true;
    auto& test = OWDirector::purgeHooks().isTransitionScene;
    return test && test(scene);
}
}  // namespace

bool owReadSystemWallClock(owWallTime& now) {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return false;
    now.seconds = static_cast<int32_t>(tv.tv_sec);
    now.microseconds = static_cast<int32_t>(tv.tv_usec);
    return true;
}

// The software rasteriser keeps what a frame drew (its textures included)
// referenced by that frame's work list until it takes the list up again, and
// it always takes the first list that is not being drawn. A list it only took
// while the first was busy (a render texture drawn just before a frame, a
// texture upload) can hold a scene's whole sheet long after the scene and its
// texture have gone: 8 to 16 MB in play. Clears flushed right one after
// another find the lists before them still busy and take up the idle ones in
// turn, which lets go of what they held; the clears go to a small buffer of
// their own (512 KB), which the last list keeps.
namespace {
std::atomic<bool> largeTextureFreed{false};
}  // namespace

void owNoteLargeTextureFreed() { largeTextureFreed.store(true, std::memory_order_relaxed); }

bool owTakeLargeTextureFreed() { return largeTextureFreed.exchange(false, std::memory_order_relaxed); }

bool owReleaseDriverTextures() {
    if (eglGetCurrentContext() == EGL_NO_CONTEXT || !owGLHasFramebufferObjects()) return false;
    constexpr int kClears = 4;
    constexpr GLsizei kSide = 512;
    const GLint oldFramebuffer = owGLCurrentFramebuffer();
    GLint oldRenderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &oldRenderbuffer);
    GLfloat oldClear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, oldClear);
    GLboolean oldMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, oldMask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLuint framebuffer = 0, renderbuffer = 0;
    owGLGenFramebuffers(1, &framebuffer);
    owGLGenRenderbuffers(1, &renderbuffer);
    owGLBindRenderbuffer(renderbuffer);
    owGLRenderbufferStorage(GL_RGB565_OES, kSide, kSide);
    owGLBindFramebuffer(framebuffer);
    owGLFramebufferRenderbuffer(GL_COLOR_ATTACHMENT0_OES, renderbuffer);
    const bool complete = owGLCheckFramebufferStatus() == GL_FRAMEBUFFER_COMPLETE_OES;
    if (complete) {
        if (scissor) glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        for (int i = 0; i < kClears; ++i) {
            glClearColor(0, 0, 0, static_cast<GLfloat>(i & 1));
            glClear(GL_COLOR_BUFFER_BIT);
            glFlush();
        }
        glClearColor(oldClear[0], oldClear[1], oldClear[2], oldClear[3]);
        glColorMask(oldMask[0], oldMask[1], oldMask[2], oldMask[3]);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    owGLBindFramebuffer(static_cast<GLuint>(oldFramebuffer));
    owGLBindRenderbuffer(static_cast<GLuint>(oldRenderbuffer));
    owGLDeleteFramebuffers(1, &framebuffer);
    owGLDeleteRenderbuffers(1, &renderbuffer);
    // Every list idle again, so the frame that follows takes the first.
    glFinish();
    return complete;
}

OWDirector::PurgeHooks& OWDirector::purgeHooks() {
    static PurgeHooks hooks;
    return hooks;
}

OWDirector* OWDirector::sharedDirectorWith(OWDirector* (*make)()) {
    if (!sSharedDirector) {
        OWDirector* d = make();
        sSharedDirector = d;
        if (!d->init()) {
            sSharedDirector = nullptr;
            d->release();
            return nullptr;
        }
    }
    return sSharedDirector;
}

OWDirector* OWDirector::sharedDirector() { return OWDirectorTimer::sharedDirector(); }

OWDirector* OWDirector::currentDirector() { return sSharedDirector; }

bool OWDirector::setDirectorType(int32_t type) {
    switch (type) {
        case kOWDirectorTypeNSTimer: OWDirectorTimer::sharedDirector(); return true;
        case kOWDirectorTypeMainLoop: OWDirectorFast::sharedDirector(); return true;
        case kOWDirectorTypeThreadMainLoop: OWDirectorFastThreaded::sharedDirector(); return true;
        case kOWDirectorTypeDisplayLink:
            if (!OWDirectorDisplayLink::displayLinkAvailable()) return false;
            OWDirectorDisplayLink::sharedDirector();
            return true;
        default: return true;  // nothing made; a later sharedDirector() makes the timer driver
    }
}

namespace {

// The allocator's settings, made before main while the process has one
// thread:
// - One heap for every thread: the loader threads' decodes, the renderer's
//   and the audio's allocations share the main thread's free memory instead
//   of each thread keeping free memory of its own (about 10 MB more in play).
// - A buffer of a whole sheet (1024 x 1024 and up, 4 MB and more) is mapped
//   for itself and given back to the system as soon as it is freed; smaller
//   ones (a level's pictures, 2 MB each) stay in the heap, where the next
//   picture's load finds them already paged in. The fixed threshold also
//   keeps the allocator from raising it after the first large free, which
//   would keep every later sheet's buffer.
// - Free memory above 8 MB at the heap's top is returned at once.
const bool allocatorTuned = [] {
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, 3 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
    return true;
}();

}  // namespace

OWDirector::~OWDirector() {
    if (sSharedDirector == this) sSharedDirector = nullptr;
}

bool OWDirector::init() {
    (void)allocatorTuned;
    animationInterval_ = oldAnimationInterval_ = 1.0 / 60;
    projection_ = kOWDirectorProjectionDefault;
    scenesStack_.reserve(10);
    markLastUpdate();
    return true;
}

void OWDirector::setWallClock(OWWallClock clock) { wallClock_ = std::move(clock); }

void OWDirector::markLastUpdate() {
    owWallTime now;
    const bool ok = wallClock_ ? wallClock_(now) : owReadSystemWallClock(now);
    if (ok) lastUpdate_ = now;
}

// ---------------------------------------------------------------------------
// GL state

void OWDirector::setAlphaBlending(bool on) {
    if (on) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

void OWDirector::setDepthTest(bool on) {
    if (on) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void OWDirector::setGLDefaultValues() {
    setAlphaBlending(true);
    setDepthTest(true);
    setProjection(projection_);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (!FPSLabel_ && purgeHooks().makeFPSLabel) FPSLabel_ = purgeHooks().makeFPSLabel();
}

float OWDirector::getZEye() const { return winSizeInPixels_.height / 1.1566f; }

void OWDirector::setProjectionDelegate(OWProjectionProtocol* delegate) {
    projectionDelegate_ = delegate;
    projectionDelegateRef_ = dynamic_cast<OWObject*>(delegate);
}

// ---------------------------------------------------------------------------
// View and sizes

void OWDirector::setOpenGLView(EAGLView* view) {
    if (view == openGLView_.get()) return;
    openGLView_ = view;
    // The GL defaults go to the view's own context.
    if (view && view->context() && EAGLContext::currentContext() != view->context()) {
        EAGLContext::setCurrentContext(view->context());
    }
    const CGSize size = view ? view->bounds().size : CGSizeZero;
    winSizeInPoints_ = size;
    winSizeInPixels_ = size;
    setGLDefaultValues();
}

void OWDirector::reshapeProjection(CGSize newWindowSize) {
    winSizeInPoints_ = newWindowSize;
    winSizeInPixels_ = newWindowSize;
    setProjection(projection_);
}

// ---------------------------------------------------------------------------
// Scene stack

void OWDirector::runWithScene(OWScene* scene) {
    OWAssert(scene, "Argument must be non-nil");
    // The main loop starts once: with a scene already there this is a replace.
    if (runningScene_ || !scenesStack_.empty()) {
        replaceScene(scene);
        return;
    }
    pushScene(scene);
    startAnimation();
}

void OWDirector::pushScene(OWScene* scene) {
    OWAssert(scene, "Argument must be non-nil");
    if (mustWaitForTransition(scene)) {
        keepPendingChange(PendingChange::Push, scene);
        return;
    }
    sendCleanupToScene_ = false;
    scenesStack_.emplace_back(scene);
    nextScene_ = scene;
}

void OWDirector::replaceScene(OWScene* scene) {
    OWAssert(scene, "Argument must be non-nil");
    if (mustWaitForTransition(scene)) {
        keepPendingChange(PendingChange::Replace, scene);
        return;
    }
    // Without a running scene there is nothing to replace: the scene is pushed.
    if (scenesStack_.empty()) {
        pushScene(scene);
        return;
    }
    sendCleanupToScene_ = true;
    OWRef<OWScene> keep = scene;
    scenesStack_.back() = scene;
    nextScene_ = scene;
}

void OWDirector::popScene() {
    if (scenesStack_.empty()) return;  // nothing to pop
    if (mustWaitForTransition(nullptr)) {
        keepPendingChange(PendingChange::Pop, nullptr);
        return;
    }
    scenesStack_.pop_back();
    if (scenesStack_.empty()) {
        end();
    } else {
        sendCleanupToScene_ = true;
        nextScene_ = scenesStack_.back().get();
    }
}

// A transition that runs holds the scene it leaves and the one it brings in,
// and hands over to the latter itself; a change made under it would replace
// it with a scene that is never entered, its own hand-over coming later and
// undoing it. So any other change waits for the hand-over, and the last one
// asked for wins.
bool OWDirector::mustWaitForTransition(OWScene* scene) const {
    auto* running = dynamic_cast<OWTransitionScene*>(runningScene_.get());
    return running && !(running->isHandingOver() && scene == running->inScene());
}

void OWDirector::keepPendingChange(PendingChange change, OWScene* scene) {
    pendingChange_ = change;
    pendingScene_ = scene;
}

void OWDirector::applyPendingChange() {
    const PendingChange change = std::exchange(pendingChange_, PendingChange::None);
    OWRef<OWScene> scene = std::move(pendingScene_);
    if (change == PendingChange::Pop) {
        popScene();
        return;
    }
    OWScene* running = runningScene_.get();
    if (!scene || scene.get() == running) return;  // already there
    if (auto* transition = dynamic_cast<OWTransitionScene*>(scene.get())) {
        // Made while the other transition ran; it leads from where that one ended.
        if (transition->inScene() == running) return;
        transition->setOutScene(running);
        // Touches stay off until this one hands over too.
        OWTouchDispatcher::sharedDispatcher()->setDispatchEvents(false);
    }
    if (change == PendingChange::Push)
        pushScene(scene);
    else
        replaceScene(scene);
}

void OWDirector::setNextScene() {
    if (!nextScene_) return;
    switchToNextScene();
    // The change that waited for a transition is made once it has handed over.
    if (pendingChange_ != PendingChange::None && runningScene_ &&
        !dynamic_cast<OWTransitionScene*>(runningScene_.get())) {
        applyPendingChange();
        switchToNextScene();
    }
    // The screen the director settles on takes touches, even when a
    // transition made for it never ran (another change came first).
    if (runningScene_ && !isTransitionScene(runningScene_.get()))
        OWTouchDispatcher::sharedDispatcher()->setDispatchEvents(true);
}

void OWDirector::switchToNextScene() {
    OWScene* incoming = nextScene_;
    if (!incoming) return;
    const bool runningIsTransition = isTransitionScene(runningScene_.get());
    const bool newIsTransition = isTransitionScene(incoming);
    OWRef<OWScene> outgoing = runningScene_;
    // A transition takes over the enter and exit calls of the scenes it joins.
    if (!newIsTransition && outgoing) {
        outgoing->onExit();
        if (sendCleanupToScene_) outgoing->cleanup();
    }
    runningScene_ = incoming;
    nextScene_ = nullptr;
    outgoing = nullptr;
    // What the scene that left freed goes back to the system, its textures
    // included.
    // A transition's start frees nothing: the scene it covers lives on in it.
    if (!newIsTransition) owReleaseDriverTextures();
    ::malloc_trim(0);
    if (!runningIsTransition && runningScene_) {
        OWRef<OWScene> entering = runningScene_;
        entering->onEnter();
        entering->onEnterTransitionDidFinish();
        entering->onPreviousSceneGone();
    }
}

bool OWDirector::isSceneOnStack(const OWScene* scene) const {
    for (const OWRef<OWScene>& s : scenesStack_)
        if (s.get() == scene) return true;
    return false;
}

void OWDirector::end() {
    if (runningScene_) {
        OWRef<OWScene> leaving = runningScene_;
        runningScene_ = nullptr;
        leaving->onExit();
        leaving->cleanup();
    }
    nextScene_ = nullptr;
    pendingChange_ = PendingChange::None;
    pendingScene_ = nullptr;
    // Scenes left on the stack were never running (or were covered by a
    // push and exited then); they are only released.
    scenesStack_.clear();
    stopAnimation();
    FPSLabel_ = nullptr;
    projectionDelegate_ = nullptr;
    projectionDelegateRef_ = nullptr;

    PurgeHooks& hooks = purgeHooks();
    if (hooks.purgeBMFontConfigurations) hooks.purgeBMFontConfigurations();
    if (hooks.purgeAnimationCache) hooks.purgeAnimationCache();
    if (hooks.purgeSpriteFrameCache) hooks.purgeSpriteFrameCache();
    OWScheduler::purgeSharedScheduler();
    OWActionManager::purgeSharedManager();
    if (hooks.purgeTextureCache) hooks.purgeTextureCache();

    openGLView_ = nullptr;
}

void OWDirector::purgeCachedData() {
    PurgeHooks& hooks = purgeHooks();
    if (hooks.purgeBMFontConfigurations) hooks.purgeBMFontConfigurations();
    if (hooks.removeUnusedTextures) hooks.removeUnusedTextures();
    // What was freed goes back to the system, not only to the allocator.
    owReleaseDriverTextures();
    ::malloc_trim(0);
}

void OWDirector::setNotificationNode(OWNode* node) { notificationNode_ = node; }

// ---------------------------------------------------------------------------
// Pause and time

void OWDirector::pause() {
    if (isPaused_) return;
    oldAnimationInterval_ = animationInterval_;
    // Frames go on at 4 per second; only the scheduler stands still.
    setAnimationInterval(1.0 / 4);
    isPaused_ = true;
}

void OWDirector::resume() {
    if (!isPaused_) return;
    setAnimationInterval(oldAnimationInterval_);
    markLastUpdate();
    isPaused_ = false;
    dt_ = 0;
}

void OWDirector::calculateDeltaTime() {
    owWallTime now;
    const bool ok = wallClock_ ? wallClock_(now) : owReadSystemWallClock(now);
    if (!ok) {
        dt_ = 0;
        return;
    }
    if (nextDeltaTimeZero_) {
        dt_ = 0;
        nextDeltaTimeZero_ = false;
    } else {
        const int32_t dus = static_cast<int32_t>(static_cast<uint32_t>(now.microseconds) -
                                                 static_cast<uint32_t>(lastUpdate_.microseconds));
        const int32_t ds =
            static_cast<int32_t>(static_cast<uint32_t>(now.seconds) - static_cast<uint32_t>(lastUpdate_.seconds));
        dt_ = static_cast<float>(dus) / 1000000.0f + static_cast<float>(ds);
        if (!(dt_ >= 0)) dt_ = 0;  // a clock going backwards (or a NaN) never gives a negative step
    }
    lastUpdate_ = now;
}

void OWDirector::showFPS() {
    frames_++;
    accumDt_ += dt_;
    if (accumDt_ > 0.1f) {
        frameRate_ = static_cast<float>(frames_) / accumDt_;
        frames_ = 0;
        accumDt_ = 0;
        if (FPSLabel_ && purgeHooks().setFPSLabelString) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", frameRate_);
            purgeHooks().setFPSLabelString(FPSLabel_.get(), text);
        }
    }
    if (FPSLabel_) FPSLabel_->draw();
}
