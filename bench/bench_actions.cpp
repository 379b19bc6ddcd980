// One frame of the action manager with 10,000 running actions.
#include <benchmark/benchmark.h>

#include <vector>

#include "OWActionInterval.h"
#include "OWActionManager.h"
#include "OWNode.h"
#include "OWScheduler.h"

namespace {

// Every run adds this many actions whatever the target count, so item rates compare across
// arguments.
constexpr int kActions = 10000;

enum Kind { kDelay, kMove, kLoop };

// Runs kActions actions spread over `targets` nodes and measures update(dt).
void runFrame(benchmark::State& state, Kind kind) {
    const int targets = static_cast<int>(state.range(0));
    OWAutoreleasePool pool;
    auto* mgr = new OWActionManager;
    std::vector<OWNode*> nodes;
    for (int i = 0; i < targets; ++i) nodes.push_back(OWNode::node());
    for (int i = 0; i < kActions; ++i) {
        // The actions go round-robin over the nodes: with 10 targets, each node gets 1,000 actions
        // (i % 10).
        OWNode* n = nodes[i % targets];
        OWAction* a = nullptr;
        switch (kind) {
            // A duration of 1e9 seconds keeps delay and move actions running for the whole
            // benchmark, so each frame updates all of them.
            case kDelay: a = OWDelayTime::actionWithDuration(1e9f); break;
            case kMove: a = OWMoveBy::actionWithDuration(1e9f, CGPointMake(10, 10)); break;
            case kLoop: {
                auto* move = OWMoveBy::actionWithDuration(1, CGPointMake(10, 0));
                a = OWRepeatForever::actionWithAction(OWSequence::actionOne(move, move->reverse()));
                break;
            }
        }
        mgr->addAction(a, n, false);
    }
    // The pool is drained before timing, so releasing the autoreleased set-up objects is not
    // counted.
    OWAutoreleasePool::drainCurrent();
    for (auto _ : state) {
        mgr->update(1.0f / 60);
    }
    // Items per run are iterations × 10,000, so the rate reads as action updates per second.
    state.SetItemsProcessed(state.iterations() * kActions);
    // The manager is unscheduled before release, so no later scheduler frame updates the freed
    // manager.
    OWScheduler::sharedScheduler()->unscheduleUpdateForTarget(mgr);
    mgr->release();
}

void BM_FrameDelays(benchmark::State& s) { runFrame(s, kDelay); }
void BM_FrameMoves(benchmark::State& s) { runFrame(s, kMove); }
void BM_FrameRepeatForeverSequences(benchmark::State& s) { runFrame(s, kLoop); }

}  // namespace

// Argument: number of target nodes the 10,000 actions are spread over.
BENCHMARK(BM_FrameDelays)->Arg(10000)->Arg(1000)->Arg(10);
BENCHMARK(BM_FrameMoves)->Arg(10000)->Arg(1000);
BENCHMARK(BM_FrameRepeatForeverSequences)->Arg(10000);

BENCHMARK_MAIN();
