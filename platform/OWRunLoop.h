// The main thread's run loop. Each pass:
//   1. polls the platform's events (touches, lifecycle) and hands each to the
//      event handler;
//   2. fires the timers that are due (frame drivers are timers too);
//   3. runs the tasks posted to the main thread, in the order they were posted;
//   4. serves the file descriptors being watched (sockets) that are ready;
//   5. drains the main thread's autorelease pool.
// Tasks may be posted from any thread (the equivalent of performing a
// selector on the main thread); everything else is main-thread only. The
// clock and the event source can be replaced, so tests drive the loop
// without a display and without waiting.
#pragma once

#include <SDL2/SDL_events.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct OWTaskDone;

// Where a run loop's events come from.
class OWEventSource {
public:
    virtual ~OWEventSource() = default;
    // Takes the next waiting event; answers false when there is none.
    virtual bool poll(SDL_Event& event) = 0;
    // Blocks until an event may be waiting, wake() is called or `seconds` pass.
    virtual void wait(double seconds) = 0;
    // Ends a wait early; callable from any thread.
    virtual void wake() = 0;
};

// The SDL event queue (SDL_PushEvent from tests lands here as well). With
// the offscreen and dummy drivers, whose own wait sleeps in 1 ms steps, a
// wait blocks on a signal of its own that wake() gives at once. Once the
// display's connection is lost (OWDisplayConnection) the platform is never
// asked for events again (SDL would read them from the broken connection):
// only events already queued are taken, and waits are of the same own kind.
class OWSDLEventSource : public OWEventSource {
public:
    bool poll(SDL_Event& event) override;
    void wait(double seconds) override;
    void wake() override;

private:
    std::mutex mutex_;
    std::condition_variable wakeable_;
    bool woken_ = false;
};

class OWRunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;
    // Monotonic seconds.
    using Clock = std::function<double()>;

    // The main thread's run loop, made by the first call. The main thread is
    // the one that ran the program's static initialisation.
    static OWRunLoop* mainRunLoop();
    static bool isMainThread();
    static std::thread::id mainThreadId();

    OWRunLoop();
    ~OWRunLoop();
    OWRunLoop(const OWRunLoop&) = delete;
    OWRunLoop& operator=(const OWRunLoop&) = delete;

    // Posts a task to run on the main thread in a later pass. With `wait`,
    // blocks until it has run; on the main thread itself a waiting task runs
    // at once. A task dropped by reset() releases its waiting poster. Answers
    // false only for an empty task.
    bool performOnMainThread(Task task, bool wait = false);
    std::size_t pendingTaskCount() const;

    // Timers fire on the main thread once `interval` seconds (at least one
    // pass) have gone by; a repeating timer keeps its schedule and skips the
    // firings it missed.
    TimerId scheduleTimer(double interval, bool repeats, Task fire);
    void invalidateTimer(TimerId id);
    bool isTimerValid(TimerId id) const;
    double timerInterval(TimerId id) const;
    std::size_t timerCount() const { return timers_.size(); }

    // File descriptors served from the loop (non-blocking sockets): `ready` is
    // called in a pass where the descriptor has one of `events` (poll(2)
    // bits: POLLIN, POLLOUT) or an error or hang-up, with what it has. While
    // any descriptor is watched a pass waits at most 10 ms. Watches survive
    // reset(); their owner removes them before closing the descriptor.
    using WatchId = uint64_t;
    WatchId watchFileDescriptor(int fd, short events, std::function<void(short revents)> ready);
    void setWatchedEvents(WatchId id, short events);
    void unwatchFileDescriptor(WatchId id);
    std::size_t watchCount() const { return watches_.size(); }

    // Receives every event the pass polls.
    void setEventHandler(std::function<void(const SDL_Event&)> handler) { eventHandler_ = std::move(handler); }
    // nullptr restores the SDL event queue. Not owned.
    void setEventSource(OWEventSource* source);
    OWEventSource* eventSource() const { return source_; }
    // nullptr restores the steady clock.
    void setClock(Clock clock);
    double now() const;

    // One pass. With `maxWait` > 0 it first waits (at most that long, and no
    // longer than the next timer) for something to do. Answers whether the
    // pass handled an event, a timer or a task.
    bool runOnce(double maxWait = 0);
    // Passes until stop() (callable from any thread); a pass waits for work
    // when there is none.
    void run();
    void stop();
    bool isRunning() const { return running_; }
    // Drops every timer and pending task (waiting posters are released).
    void reset();

private:
    struct Timer {
        TimerId id;
        double interval;
        double nextFire;
        bool repeats;
        Task fire;
    };
    struct PendingTask {
        Task task;
        std::shared_ptr<OWTaskDone> done;
    };

    struct Watch {
        WatchId id;
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> ready;
    };

    bool fireDueTimers();
    bool serveWatches();
    bool runTasks();
    double nextTimerDelay() const;

    mutable std::mutex taskMutex_;
    std::deque<PendingTask> tasks_;
    std::vector<Timer> timers_;
    TimerId nextTimerId_ = 1;
    std::vector<Watch> watches_;
    WatchId nextWatchId_ = 1;
    std::function<void(const SDL_Event&)> eventHandler_;
    OWSDLEventSource sdlSource_;
    OWEventSource* source_ = &sdlSource_;
    Clock clock_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
};

// Shorthand for OWRunLoop::mainRunLoop()->performOnMainThread(...).
bool owPerformOnMainThread(OWRunLoop::Task task, bool waitUntilDone = false);
