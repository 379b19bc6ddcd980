#include "OWRunLoop.h"

#include <SDL2/SDL.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "OWDisplayConnection.h"
#include "OWObject.h"

// The completion of a task a poster waits for.
struct OWTaskDone {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
};

namespace {

// The thread that runs static initialisation is the process's main thread.
std::thread::id& mainThread() {
    static std::thread::id id = std::this_thread::get_id();
    return id;
}
const std::thread::id kMainThreadAtStart = mainThread();

// SDL's own SIGINT/SIGTERM handlers only queue a quit event, which a program
// that never reads it as the application does (a benchmark, a tool) never
// acts on: it would live on until killed. Every program on this platform
// keeps the signals' default action instead; the running application takes
// them itself (OWApplication).
const bool kSignalsLeftToThePlatform = SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

void finish(const std::shared_ptr<OWTaskDone>& done) {
    if (!done) return;
    std::lock_guard<std::mutex> lock(done->mutex);
    done->finished = true;
    done->cv.notify_all();
}

// The user event that only wakes a waiting loop.
Uint32 wakeEventType() {
    static Uint32 type = SDL_RegisterEvents(1);
    return type;
}

}  // namespace

// ---------------------------------------------------------------------------
// SDL event source

bool OWSDLEventSource::poll(SDL_Event& event) {
    if (OWDisplayConnection::isLost()) {
        // The queue only: pumping would read the broken connection.
        while (SDL_WasInit(SDL_INIT_EVENTS) &&
               SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            if (event.type != wakeEventType()) return true;
        }
        return false;
    }
    // The connection may break inside SDL's pumping: the call is left there,
    // and the events queued before are taken above on the next poll.
    struct Poll {
        SDL_Event* event;
        bool got = false;
    } state{&event};
    OWDisplayConnection::callGuarded(
        [](void* p) {
            auto* me = static_cast<Poll*>(p);
            while (SDL_PollEvent(me->event)) {
                if (me->event->type != wakeEventType()) {
                    me->got = true;
                    return;
                }
            }
        },
        &state);
    return state.got;
}

namespace {
// Video drivers whose event wait sleeps until something arrives (and that a
// pushed event wakes). The others (offscreen, dummy) wait in 1 ms sleeps.
bool driverWaitsForEvents() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}
}  // namespace

void OWSDLEventSource::wait(double seconds) {
    if (seconds <= 0) return;
    const double limit = std::min(seconds, 1.0);
    if (SDL_WasInit(SDL_INIT_EVENTS) && !OWDisplayConnection::isLost()) {
        if (driverWaitsForEvents()) {
            int ms = std::max(static_cast<int>(limit * 1000.0), 1);
            OWDisplayConnection::callGuarded([](void* p) { SDL_WaitEventTimeout(nullptr, *static_cast<int*>(p)); }, &ms);
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = false;
            return;
        }
        // An event already queued (a test's, or the platform's) needs no wait.
        OWDisplayConnection::callGuarded([](void*) { SDL_PumpEvents(); }, nullptr);
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
    }
    // Woken at once by wake(), whichever thread calls it.
    std::unique_lock<std::mutex> lock(mutex_);
    wakeable_.wait_for(lock, std::chrono::duration<double>(limit), [this] { return woken_; });
    woken_ = false;
}

void OWSDLEventSource::wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    wakeable_.notify_all();
    // SDL wakes its waiting thread through the display's connection.
    if (!SDL_WasInit(SDL_INIT_EVENTS) || !driverWaitsForEvents() || OWDisplayConnection::isLost()) return;
    SDL_Event e{};
    e.type = wakeEventType();
    SDL_PushEvent(&e);
}

// ---------------------------------------------------------------------------
// Run loop

OWRunLoop* OWRunLoop::mainRunLoop() {
    static OWRunLoop* loop = new OWRunLoop;
    return loop;
}

bool OWRunLoop::isMainThread() {
    mainRunLoop();
    return std::this_thread::get_id() == mainThread();
}

std::thread::id OWRunLoop::mainThreadId() {
    mainRunLoop();
    return mainThread();
}

OWRunLoop::OWRunLoop() = default;

OWRunLoop::~OWRunLoop() { reset(); }

bool OWRunLoop::performOnMainThread(Task task, bool wait) {
    if (!task) return false;
    if (wait && std::this_thread::get_id() == mainThreadId()) {
        task();
        return true;
    }
    std::shared_ptr<OWTaskDone> done = wait ? std::make_shared<OWTaskDone>() : nullptr;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        tasks_.push_back(PendingTask{std::move(task), done});
    }
    source_->wake();
    if (done) {
        std::unique_lock<std::mutex> lock(done->mutex);
        done->cv.wait(lock, [&] { return done->finished; });
    }
    return true;
}

std::size_t OWRunLoop::pendingTaskCount() const {
    std::lock_guard<std::mutex> lock(taskMutex_);
    return tasks_.size();
}

OWRunLoop::TimerId OWRunLoop::scheduleTimer(double interval, bool repeats, Task fire) {
    if (!(interval >= 0)) interval = 0;  // NaN and negative intervals fire every pass
    const TimerId id = nextTimerId_++;
    timers_.push_back(Timer{id, interval, now() + interval, repeats, std::move(fire)});
    return id;
}

void OWRunLoop::invalidateTimer(TimerId id) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
    if (it != timers_.end()) timers_.erase(it);
}

bool OWRunLoop::isTimerValid(TimerId id) const {
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
}

double OWRunLoop::timerInterval(TimerId id) const {
    for (const Timer& t : timers_)
        if (t.id == id) return t.interval;
    return 0;
}

void OWRunLoop::setEventSource(OWEventSource* source) { source_ = source ? source : &sdlSource_; }

void OWRunLoop::setClock(Clock clock) { clock_ = std::move(clock); }

double OWRunLoop::now() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double OWRunLoop::nextTimerDelay() const {
    if (timers_.empty()) return 1e9;
    const double t = now();
    double best = 1e9;
    for (const Timer& timer : timers_) best = std::min(best, timer.nextFire - t);
    return std::max(0.0, best);
}

bool OWRunLoop::fireDueTimers() {
    const double t = now();
    // The timers due at the start of the pass fire once each; a timer made or
    // invalidated by a firing one is looked up again by its id.
    std::vector<TimerId> due;
    for (const Timer& timer : timers_)
        if (timer.nextFire <= t) due.push_back(timer.id);
    for (TimerId id : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& x) { return x.id == id; });
        if (it == timers_.end()) continue;
        Task fire = it->fire;
        if (it->repeats) {
            it->nextFire += it->interval;
            if (it->nextFire <= t) {
                // Missed firings are skipped, keeping the phase.
                if (it->interval > 0) {
                    const double missed = std::floor((t - it->nextFire) / it->interval) + 1;
                    it->nextFire += missed * it->interval;
                } else {
                    it->nextFire = t;
                }
            }
        } else {
            timers_.erase(it);
        }
        fire();
    }
    return !due.empty();
}

bool OWRunLoop::runTasks() {
    std::deque<PendingTask> batch;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        batch.swap(tasks_);
    }
    // Tasks posted while these run wait for the next pass.
    while (!batch.empty()) {
        PendingTask p = std::move(batch.front());
        batch.pop_front();
        try {
            p.task();
        } catch (...) {
            finish(p.done);
            // The rest of the batch keeps its place, ahead of later posts.
            std::lock_guard<std::mutex> lock(taskMutex_);
            for (auto it = batch.rbegin(); it != batch.rend(); ++it) tasks_.push_front(std::move(*it));
            throw;
        }
        finish(p.done);
    }
    return true;
}

OWRunLoop::WatchId OWRunLoop::watchFileDescriptor(int fd, short events, std::function<void(short)> ready) {
    if (fd < 0 || !ready) return 0;
    WatchId id = nextWatchId_++;
    watches_.push_back({id, fd, events, std::make_shared<std::function<void(short)>>(std::move(ready))});
    return id;
}

void OWRunLoop::setWatchedEvents(WatchId id, short events) {
    for (Watch& w : watches_)
        if (w.id == id) w.events = events;
}

void OWRunLoop::unwatchFileDescriptor(WatchId id) {
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [id](const Watch& w) { return w.id == id; }),
                   watches_.end());
}

bool OWRunLoop::serveWatches() {
    if (watches_.empty()) return false;
    std::vector<pollfd> fds;
    std::vector<Watch> snapshot = watches_;
    fds.reserve(snapshot.size());
    for (const Watch& w : snapshot) fds.push_back({w.fd, w.events, 0});
    if (::poll(fds.data(), fds.size(), 0) <= 0) return false;
    bool handled = false;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        if (!fds[i].revents) continue;
        // A handler may remove this watch or another one: only those still there are called.
        const WatchId id = snapshot[i].id;
        if (std::none_of(watches_.begin(), watches_.end(), [id](const Watch& w) { return w.id == id; })) continue;
        handled = true;
        (*snapshot[i].ready)(fds[i].revents);
    }
    return handled;
}

bool OWRunLoop::runOnce(double maxWait) {
    if (!watches_.empty()) maxWait = std::min(maxWait, 0.01);
    if (maxWait > 0 && pendingTaskCount() == 0) source_->wait(std::min(maxWait, nextTimerDelay()));
    bool handled = false;
    SDL_Event event;
    while (source_->poll(event)) {
        handled = true;
        if (eventHandler_) eventHandler_(event);
    }
    if (fireDueTimers()) handled = true;
    if (pendingTaskCount() > 0) handled = runTasks() || handled;
    if (serveWatches()) handled = true;
    if (std::this_thread::get_id() == mainThreadId()) OWAutoreleasePool::drainCurrent();
    return handled;
}

void OWRunLoop::run() {
    struct Running {
        OWRunLoop* loop;
        ~Running() {
            loop->running_ = false;
            loop->stopRequested_ = false;
        }
    } running{this};
    running_ = true;
    stopRequested_ = false;
    while (!stopRequested_) runOnce(0.25);
}

void OWRunLoop::stop() {
    stopRequested_ = true;
    source_->wake();
}

void OWRunLoop::reset() {
    timers_.clear();
    std::deque<PendingTask> dropped;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        dropped.swap(tasks_);
    }
    for (PendingTask& p : dropped) finish(p.done);
}

bool owPerformOnMainThread(OWRunLoop::Task task, bool waitUntilDone) {
    return OWRunLoop::mainRunLoop()->performOnMainThread(std::move(task), waitUntilDone);
}
