// Transforms over a tree of 10,000 nodes: world transforms of every node,
// with clean and with dirty caches, and a drawing traversal whose nodes draw
// nothing (so that only the layout step and the matrix work are measured).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "OWNode.h"

namespace {

constexpr int kBranches = 100;
constexpr int kLeavesPerBranch = 99;  // 1 + 100 + 9,900 = 10,001 nodes

// Builds one root with 100 rotated, offset, scaled branches, each holding 99 skewed, anchored 8 x
// 8 leaves; `all` keeps raw pointers in build order (root, then each branch followed by its
// leaves), so every loop below visits a parent before its children.
struct Tree {
    OWAutoreleasePool pool;
    OWRef<OWNode> root;
    std::vector<OWNode*> all;
    Tree() {
        root = OWNode::node();
        all.push_back(root);
        for (int b = 0; b < kBranches; ++b) {
            OWNode* branch = OWNode::node();
            branch->setPosition({float(b), float(b % 7)});
            branch->setRotation(float(b));
            branch->setScale(1.01f);
            // z orders cycle through -1, 0 and 1 (and -2 to 2 for leaves below), so siblings carry
            // mixed z orders.
            root->addChild(branch, b % 3 - 1);
            all.push_back(branch);
            for (int l = 0; l < kLeavesPerBranch; ++l) {
                OWNode* leaf = OWNode::node();
                leaf->setPosition({float(l), float(-l)});
                leaf->setContentSize({8, 8});
                leaf->setAnchorPoint({0.5f, 0.5f});
                leaf->setSkewX(float(l % 5));
                branch->addChild(leaf, l % 5 - 2);
                all.push_back(leaf);
            }
        }
    }
};

void BM_NodeToWorldTransform_Cached(benchmark::State& state) {
    Tree tree;
    // One untimed pass fills every node's cached world transform, so the timed loop reads only
    // clean caches.
    for (OWNode* n : tree.all) n->nodeToWorldTransform();
    for (auto _ : state) {
        for (OWNode* n : tree.all) benchmark::DoNotOptimize(n->nodeToWorldTransform());
    }
    // Items are iterations times 10,001 nodes, so the reported rate is per node transform.
    state.SetItemsProcessed(state.iterations() * int64_t(tree.all.size()));
}
BENCHMARK(BM_NodeToWorldTransform_Cached)->Unit(benchmark::kMicrosecond);

void BM_NodeToWorldTransform_AllDirty(benchmark::State& state) {
    Tree tree;
    float r = 0;
    for (auto _ : state) {
        // r grows by 1 each iteration, so every setRotation call gives a value different from the
        // node's last one.
        r += 1;
        for (OWNode* n : tree.all) n->setRotation(r);  // every cached transform must be rebuilt
        for (OWNode* n : tree.all) benchmark::DoNotOptimize(n->nodeToWorldTransform());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(tree.all.size()));
}
BENCHMARK(BM_NodeToWorldTransform_AllDirty)->Unit(benchmark::kMicrosecond);

// A visit through the GL ES 1.1 matrix stack of a hidden software context.
void BM_VisitWithoutDrawing(benchmark::State& state) {
    // Overwrite flag 0 keeps any value already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no GL context");
    } else {
        SDL_GL_MakeCurrent(window, context);
        Tree tree;
        // Arg(0) keeps the caches clean; Arg(1) re-rotates every node before each visit, as the
        // dirty benchmark does.
        const bool dirty = state.range(0) != 0;
        float r = 0;
        for (auto _ : state) {
            if (dirty) {
                r += 1;
                for (OWNode* n : tree.all) n->setRotation(r);
            }
            // Each visit starts from an identity modelview, so matrices do not pile up across
            // iterations.
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            tree.root->visit();
        }
        glFinish();
        state.SetItemsProcessed(state.iterations() * int64_t(tree.all.size()));
        SDL_GL_DeleteContext(context);
    }
    // The window is destroyed even when context creation failed.
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_VisitWithoutDrawing)->Arg(0)->Arg(1)->ArgName("dirty")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
