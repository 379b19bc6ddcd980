// One scheduler tick with a busy scene: 10,000 update targets spread over
// negative, zero and positive priorities, and 10,000 interval timers on
// 5,000 further targets (two each: one every frame, one every 1/30 s).
#include <benchmark/benchmark.h>

#include <vector>

#include "OWScheduler.h"

namespace {

struct UpdateTarget : OWObject {
    owSeconds total = 0;
    void update(owSeconds dt) override { total += dt; }
};

struct TimerTarget : OWObject {
    owSeconds total = 0;
    int fires = 0;
    void everyFrame(owSeconds dt) { total += dt; }
    void twiceASecond(owSeconds dt) { total += dt; ++fires; }
};

void BM_SchedulerTick(benchmark::State& state) {
    const int updates = static_cast<int>(state.range(0));
    const int timerTargets = static_cast<int>(state.range(1));

    OWAutoreleasePool pool;
    auto* scheduler = new OWScheduler();
    std::vector<OWObject*> owned;
    for (int i = 0; i < updates; ++i) {
        auto* t = new UpdateTarget();
        // A third below zero, a third at zero, a third above; 64 distinct values each side.
        int priority = (i % 3 == 0) ? -1 - (i % 64) : (i % 3 == 1) ? 0 : 1 + (i % 64);
        scheduler->scheduleUpdateForTarget(t, priority, false);
        owned.push_back(t);
    }
    for (int i = 0; i < timerTargets; ++i) {
        auto* t = new TimerTarget();
        scheduler->scheduleSelector(owSelector(TimerTarget::everyFrame), t, 0, false);
        scheduler->scheduleSelector(owSelector(TimerTarget::twiceASecond), t, 0.5f, false);
        owned.push_back(t);
    }
    for (OWObject* o : owned) o->release();  // the scheduler holds them now

    for (auto _ : state) {
        scheduler->tick(1.0f / 60.0f);
        benchmark::ClobberMemory();
    }
    state.counters["callbacks/tick"] = updates + 2.0 * timerTargets;
    state.SetItemsProcessed(state.iterations() * (updates + 2 * timerTargets));
    scheduler->release();
}

BENCHMARK(BM_SchedulerTick)->Args({10000, 5000})->Args({10000, 0})->Args({0, 5000})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
