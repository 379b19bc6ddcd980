/*
 * Makes EGL contexts that share GL objects with the application's main context, so loader threads
 * can use them, and keeps one such context in a process-wide slot guarded by a mutex. Callers
 * record the live main context with noteMainContext and report its end with mainContextEnding.
 * beginSharedUse makes the slot's context share with the noted main context, makes it current and
 * returns with the lock still held, so each successful call must be paired with endSharedUse on
 * the same thread. createSharing picks the main context's configuration by its config ID and asks
 * for a GL ES 1 context.
 */
#include "OWLoaderGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <mutex>

namespace {
// eglGetError reports and resets this thread's last EGL error, so this must run right after the
// failing call; it does nothing when error is null.
void setError(std::string* error, const char* what) {
    if (!error) return;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s (EGL error 0x%04X)", what, eglGetError());
    *error = buf;
}
}  // namespace

// The handles stay empty unless both a display and a context are current, so createSharing never
// gets half a pair.
OWLoaderGLContext::Handles OWLoaderGLContext::currentHandles() {
    Handles h;
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
    if (display != EGL_NO_DISPLAY && context != EGL_NO_CONTEXT) {
        h.display = display;
        h.context = context;
    }
    return h;
}

OWLoaderGLContext* OWLoaderGLContext::createSharingCurrent(std::string* error) {
    Handles h = currentHandles();
    return createSharing(h.display, h.context, error);
}

// Null handles become EGL's "none" values and fail early with a plain message instead of an EGL
// error.
OWLoaderGLContext* OWLoaderGLContext::createSharing(void* displayHandle, void* contextHandle, std::string* error) {
    EGLDisplay display = displayHandle ? static_cast<EGLDisplay>(displayHandle) : EGL_NO_DISPLAY;
    EGLContext shared = contextHandle ? static_cast<EGLContext>(contextHandle) : EGL_NO_CONTEXT;
    if (display == EGL_NO_DISPLAY || shared == EGL_NO_CONTEXT) {
        if (error) *error = "no main GL context to share with";
        return nullptr;
    }
    EGLint configId = 0;
    // Choosing the config by the main context's config ID gives the new context the same
    // configuration as the context it shares with.
    if (!eglQueryContext(display, shared, EGL_CONFIG_ID, &configId)) {
        setError(error, "cannot query the main context's configuration");
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        setError(error, "cannot find the main context's configuration");
        return nullptr;
    }
    // The bound API is per thread; binding GL ES here makes eglCreateContext create a GL ES
    // context.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        setError(error, "cannot bind the GL ES API");
        return nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext ctx = eglCreateContext(display, config, shared, contextAttribs);
    if (ctx == EGL_NO_CONTEXT) {
        setError(error, "cannot create a shared GL ES 1 context");
        return nullptr;
    }
    auto* c = new OWLoaderGLContext;
    c->display_ = display;
    c->context_ = ctx;
    return c;
}

// Unbinds the context from this thread first when it is current; a null context_, as
// beginSharedUse sets, skips destruction entirely.
OWLoaderGLContext::~OWLoaderGLContext() {
    if (context_) {
        if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
}

bool OWLoaderGLContext::makeCurrent() {
    // Rebinds the API because this thread may not be the one that created the context.
    eglBindAPI(EGL_OPENGL_ES_API);
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void OWLoaderGLContext::clearCurrent() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

bool OWLoaderGLContext::threadHasCurrentContext() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

// ---------------------------------------------------------------- shared slot

namespace {
// Held from the start of a loader's use of the slot's context to its end,
// and around every other use of the fields below.
std::mutex slotLock;
OWLoaderGLContext* slotContext = nullptr;
OWLoaderGLContext::Handles slotMadeFor;  // the main context slotContext shares with
OWLoaderGLContext::Handles slotMain;     // the live main context, as noted

bool sameHandles(const OWLoaderGLContext::Handles& a, const OWLoaderGLContext::Handles& b) {
    return a.display == b.display && a.context == b.context;
}
}  // namespace

// Partial handles are ignored; later beginSharedUse calls share with the last pair noted here.
void OWLoaderGLContext::noteMainContext(Handles main) {
    if (!main.display || !main.context) return;
    std::lock_guard<std::mutex> lock(slotLock);
    slotMain = main;
}

// Waits while a loader holds the slot, then deletes the slot's context only when it was made for
// exactly this main context.
void OWLoaderGLContext::mainContextEnding(void* display, void* context) {
    if (!context) return;
    std::lock_guard<std::mutex> lock(slotLock);
    if (slotContext && slotMadeFor.display == display && slotMadeFor.context == context) {
        delete slotContext;
        slotContext = nullptr;
        slotMadeFor = Handles{};
    }
    if (slotMain.display == display && slotMain.context == context) slotMain = Handles{};
}

// On success the lock stays held until endSharedUse; on failure it is released. Example: noted
// main M2, slot made for M1, so the slot is deleted and remade for M2.
bool OWLoaderGLContext::beginSharedUse(std::string* error) {
    slotLock.lock();
    if (slotContext && !sameHandles(slotMadeFor, slotMain)) {
        // Another main context is live now (the old one ended while in use
        // elsewhere, or a second one was noted): share with the noted one.
        delete slotContext;
        slotContext = nullptr;
        slotMadeFor = Handles{};
    }
    if (!slotContext) {
        slotContext = createSharing(slotMain.display, slotMain.context, error);
        if (!slotContext) {
            slotLock.unlock();
            return false;
        }
        slotMadeFor = slotMain;
    }
    if (slotContext->makeCurrent()) return true;
    // EGL refuses a context it made: its handles are not trusted any more
    // and the context is dropped undestroyed (its handle may name a new
    // context by now), then made again, once.
    slotContext->context_ = nullptr;
    delete slotContext;
    slotContext = createSharing(slotMain.display, slotMain.context, error);
    // slotMadeFor is set only when the context was made again.
    slotMadeFor = slotContext ? slotMain : Handles{};
    if (slotContext && slotContext->makeCurrent()) return true;
    // When createSharing failed, error already holds its message, so it is overwritten only when
    // the new context exists but will not become current.
    if (error && slotContext) *error = "cannot make the loader GL context current";
    slotLock.unlock();
    return false;
}

// Unlocks the mutex that a successful beginSharedUse left locked.
void OWLoaderGLContext::endSharedUse() {
    if (slotContext) slotContext->clearCurrent();
    slotLock.unlock();
}

// Keeps slotMain, so the next beginSharedUse makes a new context for the noted main context.
void OWLoaderGLContext::dropShared() {
    std::lock_guard<std::mutex> lock(slotLock);
    delete slotContext;
    slotContext = nullptr;
    slotMadeFor = Handles{};
}

OWLoaderGLContext::Handles OWLoaderGLContext::sharedMadeFor() {
    std::lock_guard<std::mutex> lock(slotLock);
    return slotContext ? slotMadeFor : Handles{};
}

OWLoaderGLContext::Handles OWLoaderGLContext::notedMainContext() {
    std::lock_guard<std::mutex> lock(slotLock);
    return slotMain;
}
