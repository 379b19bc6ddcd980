#include "OWDisplayConnection.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <dlfcn.h>
#include <setjmp.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> gLost{false};

}  // namespace

bool OWDisplayConnection::isLost() { return gLost.load(); }

// Only the note: the handlers run inside the X library, maybe inside SDL's
// event pumping, where nothing else is safe to call. The application looks
// for it on a timer of its run loop, whose waits are bounded.
void OWDisplayConnection::noteLost() { gLost = true; }

void OWDisplayConnection::reset() { gLost = false; }

namespace {
// Where a guarded call on this thread comes back to when the connection breaks inside it.
thread_local sigjmp_buf* tGuard = nullptr;

[[maybe_unused]] void leaveGuardedCall() {
    if (sigjmp_buf* guard = tGuard) siglongjmp(*guard, 1);
}
}  // namespace

bool OWDisplayConnection::callGuarded(void (*fn)(void*), void* data) {
    sigjmp_buf here;
    sigjmp_buf* const outer = tGuard;
    // Only C code (SDL, the X library) lies between here and the handlers
    // that come back here, with the connection's lock already released.
    if (sigsetjmp(here, 0) != 0) {
        tGuard = outer;
        return false;
    }
    tGuard = &here;
    fn(data);
    tGuard = outer;
    return true;
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The connections watched (their windows' displays).
std::mutex gWatchedLock;
std::vector<Display*> gWatched;

bool watched(Display* display) {
    std::lock_guard<std::mutex> lock(gWatchedLock);
    for (Display* d : gWatched)
        if (d == display) return true;
    return false;
}

// Called by the X library, on the thread whose call found the connection
// broken, with the connection's lock released. Nothing here may use the
// connection. A watched one is noted lost, and a guarded call in progress on
// this thread is left (elsewhere the library carries on, failing). One
// that is not watched (the video system lost its display while it was
// starting, before there was a window to watch) still ends the process, as
// the library would, but at once: exit() would destroy the static objects
// under the threads that still use them, and nothing has been played yet.
int onIOError(Display* display) {
    if (watched(display)) {
        OWDisplayConnection::noteLost();
        leaveGuardedCall();
        return 0;
    }
    static const char kLine[] = "application: the connection to the display was lost while the game was starting; quitting\n";
    (void)!::write(2, kLine, sizeof kLine - 1);
    std::_Exit(1);
}

// Called after the handler above where the library would exit(). Returning
// leaves the connection marked broken: every later call on it fails at once.
void onIOErrorExit(Display* display, void* data) {
    (void)display;
    (void)data;
    OWDisplayConnection::noteLost();
    leaveGuardedCall();
}

}  // namespace

void OWDisplayConnection::startWatching() {
    // One handler for the process, set once.
    static const bool installed = [] {
        XSetIOErrorHandler(onIOError);
        return true;
    }();
    (void)installed;
    // With the video system down no connection is open: the ones noted are
    // gone, and a new one may take the address of one of them.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        std::lock_guard<std::mutex> lock(gWatchedLock);
        gWatched.clear();
    }
}

void OWDisplayConnection::watchWindow(SDL_Window* window) {
    if (!window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
    Display* display = info.info.x11.display;
    startWatching();
    {
        std::lock_guard<std::mutex> lock(gWatchedLock);
        bool known = false;
        for (Display* d : gWatched) known = known || d == display;
        if (!known) gWatched.push_back(display);
    }
    // Set each time: a connection opened later may have the address of one closed before.
    XSetIOErrorExitHandler(display, onIOErrorExit, nullptr);
}

// The GL library's software renderer presents a frame on X11 in requests of
// the connection's maximum length, which a broken connection answers as 0:
// the frame is then cut into strips of no height and the present never ends
// (the main thread spins in it for ever, before anyone can notice the loss).
// The program's own answer takes the library's place and gives a broken
// connection the core protocol's length: the present's requests then fail at
// once and the frame ends. The symbol is exported from every program that
// has this file (platform/CMakeLists.txt), so that the GL library finds it
// first.
extern "C" __attribute__((visibility("default"))) uint32_t xcb_get_maximum_request_length(struct xcb_connection_t* c) {
    using Real = uint32_t (*)(struct xcb_connection_t*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "xcb_get_maximum_request_length"));
    const uint32_t length = real ? real(c) : 0;
    return length ? length : 65535;
}

#else

void OWDisplayConnection::startWatching() {}
void OWDisplayConnection::watchWindow(SDL_Window* window) { (void)window; }

#endif
