/*
 * Animates grid effects that distort a node by moving the vertices of an OWGrid3D or the quads of
 * an OWTiledGrid3D attached to it. When an action starts, startWithTarget puts a fresh grid from
 * grid() on the target node, or reuses the node's current grid when its reuse count allows it.
 * Each update(t), with t running from 0 to 1, reads original positions and writes new ones through
 * targetGrid, so effects never build up from frame to frame. The amplitude wrappers drive another
 * action and scale its amplitude rate over time, and the stop and reuse actions switch the node's
 * grid off or mark it for reuse.
 */
#include "OWActionGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "OWDirector.h"
#include "OWRandom.h"

namespace {

// Kept as a float so the sine arguments below stay in float arithmetic.
constexpr float kPi = 3.1415927f;

// Answers null when the target is not a node; every grid lookup goes through this, so a non-node
// target gets no grid and no vertex changes.
OWNode* asNode(OWObject* o) { return dynamic_cast<OWNode*>(o); }

// A random whole offset from -r to r - 1 (0 for a range below 1).
float rnd(int32_t r) {
    // A range below 1 answers 0 here, which also keeps the modulo below from dividing by zero.
    // Example with r = 3: owRandom() % 6 gives 0..5, and subtracting 3 gives -3..2.
    if (r < 1) return 0;
    return float(int32_t(owRandom() % uint32_t(2 * r)) - r);
}

// Every factory below builds its action with new and passes its init lambda to owMake together
// with the object.
template <class A, class Init>
A* make(Init&& init) {
    return owMake(new A, std::forward<Init>(init));
}

}  // namespace

// ---- Grid action ----

OWGridAction* OWGridAction::actionWithSize(owGridSize size, owSeconds d) {
    return make<OWGridAction>([&](OWGridAction* a) { return a->initWithSize(size, d); });
}

// gridSize_ is stored only after the duration init succeeds; on failure it keeps its previous
// value.
bool OWGridAction::initWithSize(owGridSize size, owSeconds d) {
    if (!initWithDuration(d)) return false;
    gridSize_ = size;
    return true;
}

OWNode* OWGridAction::targetNode() const { return asNode(target_); }

// The base action has no grid type of its own, so a plain OWGridAction throws when started; the 3D
// and tiled bases override this.
OWGridBase* OWGridAction::grid() { throw ow::Exception("GridBase", "Abstract class needs implementation"); }

void OWGridAction::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    OWNode* node = asNode(target);
    OWGridBase* fresh = grid();  // made in every case, as a reuse throws it away
    if (!node) return;
    auto* current = dynamic_cast<OWGridBase*>(node->grid());
    // A grid whose reuse count is above zero is kept only when it is active, has the same size and
    // has the same class name as the fresh grid; any mismatch throws instead of silently replacing
    // it.
    if (current && current->reuseGrid() > 0) {
        const bool sameClass = fresh && current->className() == fresh->className();
        if (current->active() && current->gridSize() == gridSize_ && sameClass) {
            current->reuse();
            return;
        }
        throw ow::Exception("GridBase", "Cannot reuse grid");
    }
    // The old grid is switched off before the fresh one takes its place on the node. A null fresh
    // grid is still set, which removes the grid.
    if (current && current->active()) current->setActive(false);
    node->setGrid(fresh);
    if (fresh) fresh->setActive(true);
}

// copy() answers a new action; it is held through OWRef::adopt while OWReverseTime wraps it.
OWFiniteTimeAction* OWGridAction::reverse() const {
    return OWReverseTime::actionWithAction(OWRef<OWGridAction>::adopt(copy()).get());
}

OWGridAction* OWGridAction::copy() const { return makeCopy(); }

// Subclasses define their own makeCopy, which rebuilds the action from its stored parameters
// through the matching init.
OWGridAction* OWGridAction::makeCopy() const {
    auto* a = new OWGridAction;
    a->initWithSize(gridSize_, duration_);
    return a;
}

// ---- 3D and tiled bases ----

OWGridBase* OWGrid3DAction::grid() { return OWGrid3D::gridWithSize(gridSize_); }

// Null when the target is not a node or its grid is not an OWGrid3D; the vertex accessors below
// then answer a zero vertex, and setVertex does nothing.
OWGrid3D* OWGrid3DAction::targetGrid() const {
    OWNode* n = targetNode();
    return n ? dynamic_cast<OWGrid3D*>(n->grid()) : nullptr;
}

owVertex3F OWGrid3DAction::vertex(owGridSize pos) const {
    OWGrid3D* g = targetGrid();
    return g ? g->vertex(pos) : owVertex3F{0, 0, 0};
}

owVertex3F OWGrid3DAction::originalVertex(owGridSize pos) const {
    OWGrid3D* g = targetGrid();
    return g ? g->originalVertex(pos) : owVertex3F{0, 0, 0};
}

void OWGrid3DAction::setVertex(owGridSize pos, owVertex3F v) {
    if (OWGrid3D* g = targetGrid()) g->setVertex(pos, v);
}

OWGridBase* OWTiledGrid3DAction::grid() { return OWTiledGrid3D::gridWithSize(gridSize_); }

// Null when the target is not a node or its grid is not an OWTiledGrid3D; the tile accessors then
// answer an empty quad or zero step, and setTile does nothing.
OWTiledGrid3D* OWTiledGrid3DAction::targetGrid() const {
    OWNode* n = targetNode();
    return n ? dynamic_cast<OWTiledGrid3D*>(n->grid()) : nullptr;
}

CGPoint OWTiledGrid3DAction::targetStep() const {
    OWTiledGrid3D* g = targetGrid();
    return g ? g->step() : CGPointZero;
}

owQuad3 OWTiledGrid3DAction::tile(owGridSize pos) const {
    OWTiledGrid3D* g = targetGrid();
    return g ? g->tile(pos) : owQuad3{};
}

owQuad3 OWTiledGrid3DAction::originalTile(owGridSize pos) const {
    OWTiledGrid3D* g = targetGrid();
    return g ? g->originalTile(pos) : owQuad3{};
}

void OWTiledGrid3DAction::setTile(owGridSize pos, owQuad3 coords) {
    if (OWTiledGrid3D* g = targetGrid()) g->setTile(pos, coords);
}

// ---- Amplitude wrappers ----

OWAccelDeccelAmplitude* OWAccelDeccelAmplitude::actionWithAction(OWActionInterval* action, owSeconds d) {
    return make<OWAccelDeccelAmplitude>([&](OWAccelDeccelAmplitude* a) { return a->initWithAction(action, d); });
}

// rate_ starts at 1, so the amplitude curve is linear until setRate changes it; other_ holds the
// inner action that this wrapper drives.
bool OWAccelDeccelAmplitude::initWithAction(OWActionInterval* action, owSeconds d) {
    if (!action || !initWithDuration(d)) return false;
    rate_ = 1.0f;
    other_ = action;
    return true;
}

// The inner action is started on the same target so it installs its own grid; this wrapper itself
// only computes the amplitude.
void OWAccelDeccelAmplitude::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    other_->startWithTarget(target);
}

// The inner action must implement OWAmplitudeProtocol, which is checked on every call. Its rate is
// set first so that its update uses the new amplitude, and it receives the same t as this wrapper.
void OWAccelDeccelAmplitude::drive(float amplitudeRate, owSeconds t) {
    auto* amp = dynamic_cast<OWAmplitudeProtocol*>(other_.get());
    if (!amp) throw ow::Exception("IntervalAction (Amplitude)", "Abstract class needs implementation");
    amp->setAmplitudeRate(amplitudeRate);
    other_->update(t);
}

// The amplitude rises and falls back symmetrically. With t = 0.25, f = 0.5; with t = 0.5, f = 1 at
// the peak; with t = 0.75, f = 1.5, which becomes 2 - 1.5 = 0.5. f is then raised to rate_.
void OWAccelDeccelAmplitude::update(owSeconds t) {
    float f = t * 2;
    if (f > 1) f = 2 - 2 * t;
    drive(std::pow(f, rate_), t);
}

namespace {
// Reverses the inner action and wraps the result in a new wrapper of the same kind and duration,
// whose rate is the one its init sets. Answers null when the inner reverse is not an interval
// action.
template <class W>
W* wrapReverse(const OWRef<OWActionInterval>& other, owSeconds d) {
    auto* r = dynamic_cast<OWActionInterval*>(other->reverse());
    return r ? W::actionWithAction(r, d) : nullptr;
}
// Copies the inner action, builds a new wrapper around the copy, then carries the rate over.
template <class W>
W* wrapCopy(const W* self, const OWRef<OWActionInterval>& other, owSeconds d, float rate) {
    auto* w = new W;
    w->initWithAction(OWRef<OWActionInterval>::adopt(static_cast<OWActionInterval*>(other->copy())).get(), d);
    w->setRate(rate);
    (void)self;
    return w;
}
}  // namespace

OWFiniteTimeAction* OWAccelDeccelAmplitude::reverse() const {
    return wrapReverse<OWAccelDeccelAmplitude>(other_, duration_);
}
OWAccelDeccelAmplitude* OWAccelDeccelAmplitude::copy() const { return wrapCopy(this, other_, duration_, rate_); }

OWAccelAmplitude* OWAccelAmplitude::actionWithAction(OWActionInterval* action, owSeconds d) {
    return make<OWAccelAmplitude>([&](OWAccelAmplitude* a) { return a->initWithAction(action, d); });
}
// The amplitude grows over the action: t raised to rate_, so with rate 2 and t = 0.5 the rate is
// 0.25.
void OWAccelAmplitude::update(owSeconds t) { drive(std::pow(t, rate_), t); }
OWFiniteTimeAction* OWAccelAmplitude::reverse() const { return wrapReverse<OWAccelAmplitude>(other_, duration_); }
OWAccelAmplitude* OWAccelAmplitude::copy() const { return wrapCopy(this, other_, duration_, rate_); }

OWDeccelAmplitude* OWDeccelAmplitude::actionWithAction(OWActionInterval* action, owSeconds d) {
    return make<OWDeccelAmplitude>([&](OWDeccelAmplitude* a) { return a->initWithAction(action, d); });
}
// The amplitude shrinks over the action: (1 - t) raised to rate_, so with rate 2 and t = 0.5 the
// rate is 0.25, and 0 at the end.
void OWDeccelAmplitude::update(owSeconds t) { drive(std::pow(1 - t, rate_), t); }
OWFiniteTimeAction* OWDeccelAmplitude::reverse() const { return wrapReverse<OWDeccelAmplitude>(other_, duration_); }
OWDeccelAmplitude* OWDeccelAmplitude::copy() const { return wrapCopy(this, other_, duration_, rate_); }

// ---- Grid switches ----

OWStopGrid* OWStopGrid::action() { return make<OWStopGrid>([](OWStopGrid*) { return true; }); }
OWStopGrid* OWStopGrid::copy() const { return new OWStopGrid; }

// Only switches an active grid off; the grid stays attached to the node.
void OWStopGrid::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    OWNode* n = asNode(target);
    if (n && n->grid() && n->grid()->active()) n->grid()->setActive(false);
}

OWReuseGrid* OWReuseGrid::actionWithTimes(int32_t times) {
    return make<OWReuseGrid>([&](OWReuseGrid* a) { return a->initWithTimes(times); });
}

bool OWReuseGrid::initWithTimes(int32_t times) {
    t_ = times;
    return true;
}

OWReuseGrid* OWReuseGrid::copy() const {
    auto* a = new OWReuseGrid;
    a->initWithTimes(t_);
    return a;
}

// Adds t_ to the active grid's reuse count, which lets the next grid action's startWithTarget keep
// this grid when its size and class match.
void OWReuseGrid::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    OWNode* n = asNode(target);
    auto* g = n ? dynamic_cast<OWGridBase*>(n->grid()) : nullptr;
    if (g && g->active()) g->setReuseGrid(g->reuseGrid() + t_);
}

// ---- 3D effects ----

OWWaves3D* OWWaves3D::actionWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d) {
    return make<OWWaves3D>([&](OWWaves3D* a) { return a->initWithWaves(waves, amplitude, grid, d); });
}

bool OWWaves3D::initWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1.0f;
    return true;
}

OWWaves3D* OWWaves3D::makeCopy() const {
    auto* a = new OWWaves3D;
    a->initWithWaves(waves_, amplitude_, gridSize_, duration_);
    return a;
}

// A grid of x by y cells has (x+1) by (y+1) vertices, hence the inclusive bounds. The sine runs
// through waves_ full cycles as t goes from 0 to 1, and the (x + y) term shifts the phase along
// the diagonal so the wave travels across the node.
void OWWaves3D::update(owSeconds t) {
    for (int i = 0; i <= gridSize_.x; ++i)
        for (int j = 0; j <= gridSize_.y; ++j) {
            owVertex3F v = originalVertex({i, j});
            v.z += std::sin(t * kPi * waves_ * 2 + (v.x + v.y) * 0.01f) * amplitude_ * amplitudeRate_;
            setVertex({i, j}, v);
        }
}

OWFlipX3D* OWFlipX3D::actionWithDuration(owSeconds d) {
    return make<OWFlipX3D>([&](OWFlipX3D* a) { return a->initWithDuration(d); });
}

// Goes straight to the base init with size (1,1), which skips the size check in this class's own
// initWithSize.
bool OWFlipX3D::initWithDuration(owSeconds d) { return OWGridAction::initWithSize(owGridSize{1, 1}, d); }

// A flip moves the four corners of a single cell, so any other grid size throws.
bool OWFlipX3D::initWithSize(owGridSize size, owSeconds d) {
    if (size.x != 1 || size.y != 1) throw ow::Exception("FlipX3D", "Grid size must be (1,1)");
    return OWGridAction::initWithSize(size, d);
}

OWFlipX3D* OWFlipX3D::makeCopy() const {
    auto* a = new OWFlipX3D;
    a->initWithDuration(duration_);
    return a;
}

// Compares the x of corners (1,1) and (0,0) to tell which column is the right edge. Example with
// right-edge x = 100 and t = 0.5: angle = π/2, mx = cos(π/4) ≈ 0.707, diffX ≈ 29.3; mz = 1, diffZ
// = |floor(25)| = 25. At t = 1, mx = 0 and mz is near 0, so the left column lands at x and the
// right column at 0, swapping the sides.
void OWFlipX3D::update(owSeconds t) {
    const float angle = kPi * t;
    const float mz = std::sin(angle), mx = std::cos(angle / 2);
    const float x0 = originalVertex({1, 1}).x, x1 = originalVertex({0, 0}).x;
    const float x = std::max(x0, x1);
    owGridSize a{0, 0}, b{0, 1}, c{1, 0}, d{1, 1};
    if (!(x0 > x1)) a = {1, 0}, b = {1, 1}, c = {0, 0}, d = {0, 1};
    const float diffX = x - x * mx;
    const float diffZ = std::fabs(std::floor(x * mz / 4.0f));
    // The left column takes the absolute x diffX and is raised in z; the right column below is
    // shifted back by diffX and lowered by the same amount.
    for (owGridSize p : {a, b}) {
        owVertex3F v = originalVertex(p);
        v.x = diffX;
        v.z += diffZ;
        setVertex(p, v);
    }
    for (owGridSize p : {c, d}) {
        owVertex3F v = originalVertex(p);
        v.x -= diffX;
        v.z -= diffZ;
        setVertex(p, v);
    }
}

OWFlipY3D* OWFlipY3D::actionWithDuration(owSeconds d) {
    return make<OWFlipY3D>([&](OWFlipY3D* a) { return a->initWithDuration(d); });
}

OWFlipY3D* OWFlipY3D::makeCopy() const {
    auto* a = new OWFlipY3D;
    a->initWithDuration(duration_);
    return a;
}

// The same flip as FlipX3D, worked on rows: corner y values pick the top row, which moves to y as
// t reaches 1 while the bottom row moves to 0.
void OWFlipY3D::update(owSeconds t) {
    const float angle = kPi * t;
    const float mz = std::sin(angle), my = std::cos(angle / 2);
    const float y0 = originalVertex({1, 1}).y, y1 = originalVertex({0, 0}).y;
    const float y = std::max(y0, y1);
    owGridSize a{0, 0}, b{1, 0}, c{0, 1}, d{1, 1};
    if (!(y0 > y1)) a = {0, 1}, b = {1, 1}, c = {0, 0}, d = {1, 0};
    const float diffY = y - y * my;
    const float diffZ = std::fabs(std::floor(y * mz / 4.0f));
    for (owGridSize p : {a, b}) {
        owVertex3F v = originalVertex(p);
        v.y = diffY;
        v.z += diffZ;
        setVertex(p, v);
    }
    for (owGridSize p : {c, d}) {
        owVertex3F v = originalVertex(p);
        v.y -= diffY;
        v.z -= diffZ;
        setVertex(p, v);
    }
}

OWLens3D* OWLens3D::actionWithPosition(CGPoint pos, float radius, owGridSize grid, owSeconds d) {
    return make<OWLens3D>([&](OWLens3D* a) { return a->initWithPosition(pos, radius, grid, d); });
}

// position_ is first set to (-1,-1) so the equality check in setPosition cannot skip the first
// position, which would leave positionInPixels_ unset.
bool OWLens3D::initWithPosition(CGPoint pos, float radius, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    position_ = CGPointMake(-1, -1);
    setPosition(pos);
    radius_ = radius;
    lensEffect_ = 0.7f;
    dirty_ = true;
    return true;
}

OWLens3D* OWLens3D::makeCopy() const {
    auto* a = new OWLens3D;
    a->initWithPosition(position_, radius_, gridSize_, duration_);
    return a;
}

// The pixel position matches the grid's vertex coordinates; an unchanged position returns early so
// the lens is not recomputed.
void OWLens3D::setPosition(CGPoint pos) {
    if (pos == position_) return;
    position_ = pos;
    positionInPixels_ = CGPointMake(pos.x * owContentScaleFactor, pos.y * owContentScaleFactor);
    dirty_ = true;
}

// t is ignored. The lens is computed only while dirty, so it is worked out once and again only
// after the position changes. Example with radius 100 and r = 50: pre = 0.5, l = ln(0.5) × 0.7 ≈
// -0.485, newR ≈ 61.6, so z rises by about 43.1. r > 0 leaves the vertex at the exact centre
// unchanged, and vertices outside the radius are reset to their originals.
void OWLens3D::update(owSeconds) {
    if (!dirty_) return;
    for (int i = 0; i <= gridSize_.x; ++i)
        for (int j = 0; j <= gridSize_.y; ++j) {
            owVertex3F v = originalVertex({i, j});
            const float dx = positionInPixels_.x - v.x, dy = positionInPixels_.y - v.y;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r < radius_ && r > 0) {
                float pre = (radius_ - r) / radius_;
                if (pre == 0.0f) pre = 0.001f;
                const float l = std::log(pre) * lensEffect_;
                const float newR = std::exp(l) * radius_;
                v.z += newR * lensEffect_;
            }
            setVertex({i, j}, v);
        }
    dirty_ = false;
}

OWRipple3D* OWRipple3D::actionWithPosition(CGPoint pos, float radius, int32_t waves, float amplitude,
                                           owGridSize grid, owSeconds d) {
    return make<OWRipple3D>(
        [&](OWRipple3D* a) { return a->initWithPosition(pos, radius, waves, amplitude, grid, d); });
}

bool OWRipple3D::initWithPosition(CGPoint pos, float radius, int32_t waves, float amplitude, owGridSize grid,
                                  owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    setPosition(pos);
    radius_ = radius;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1.0f;
    return true;
}

OWRipple3D* OWRipple3D::makeCopy() const {
    auto* a = new OWRipple3D;
    a->initWithPosition(position_, radius_, waves_, amplitude_, gridSize_, duration_);
    return a;
}

// Unlike the lens, this has no equality check, because update recomputes every vertex on every
// frame anyway.
void OWRipple3D::setPosition(CGPoint pos) {
    position_ = pos;
    positionInPixels_ = CGPointMake(pos.x * owContentScaleFactor, pos.y * owContentScaleFactor);
}

// The wave fades with the square of the distance to the edge of the radius. With radius 100 and r
// = 50, rate = 0.5, so the height is scaled by 0.25; vertices at or beyond the radius keep their
// original position.
void OWRipple3D::update(owSeconds t) {
    for (int i = 0; i <= gridSize_.x; ++i)
        for (int j = 0; j <= gridSize_.y; ++j) {
            owVertex3F v = originalVertex({i, j});
            const float dx = positionInPixels_.x - v.x, dy = positionInPixels_.y - v.y;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r < radius_) {
                const float rate = (radius_ - r) / radius_;
                v.z += std::sin(t * kPi * waves_ * 2 + (radius_ - r) * 0.1f) * amplitude_ * amplitudeRate_ * rate *
                       rate;
            }
            setVertex({i, j}, v);
        }
}

OWShaky3D* OWShaky3D::actionWithRange(int32_t range, bool shakeZ, owGridSize grid, owSeconds d) {
    return make<OWShaky3D>([&](OWShaky3D* a) { return a->initWithRange(range, shakeZ, grid, d); });
}

bool OWShaky3D::initWithRange(int32_t range, bool shakeZ, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    randrange_ = range;
    shakeZ_ = shakeZ;
    return true;
}

OWShaky3D* OWShaky3D::makeCopy() const {
    auto* a = new OWShaky3D;
    a->initWithRange(randrange_, shakeZ_, gridSize_, duration_);
    return a;
}

// t is ignored, and every frame draws fresh offsets from the original vertices, so the jitter
// stays within the range and never drifts.
void OWShaky3D::update(owSeconds) {
    for (int i = 0; i <= gridSize_.x; ++i)
        for (int j = 0; j <= gridSize_.y; ++j) {
            owVertex3F v = originalVertex({i, j});
            v.x += rnd(randrange_);
            v.y += rnd(randrange_);
            if (shakeZ_) v.z += rnd(randrange_);
            setVertex({i, j}, v);
        }
}

OWLiquid* OWLiquid::actionWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d) {
    return make<OWLiquid>([&](OWLiquid* a) { return a->initWithWaves(waves, amplitude, grid, d); });
}

bool OWLiquid::initWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1.0f;
    return true;
}

OWLiquid* OWLiquid::makeCopy() const {
    auto* a = new OWLiquid;
    a->initWithWaves(waves_, amplitude_, gridSize_, duration_);
    return a;
}

// The bounds exclude the outer ring of vertices, so the node's edges stay fixed while the inside
// ripples. x moves with a sine of x and y with a sine of y.
void OWLiquid::update(owSeconds t) {
    for (int i = 1; i < gridSize_.x; ++i)
        for (int j = 1; j < gridSize_.y; ++j) {
            owVertex3F v = originalVertex({i, j});
            const float x = v.x, y = v.y;
            v.x = x + std::sin(t * kPi * waves_ * 2 + x * 0.01f) * amplitude_ * amplitudeRate_;
            v.y = y + std::sin(t * kPi * waves_ * 2 + y * 0.01f) * amplitude_ * amplitudeRate_;
            setVertex({i, j}, v);
        }
}

OWWaves* OWWaves::actionWithWaves(int32_t waves, float amplitude, bool horizontal, bool vertical, owGridSize grid,
                                  owSeconds d) {
    return make<OWWaves>(
        [&](OWWaves* a) { return a->initWithWaves(waves, amplitude, horizontal, vertical, grid, d); });
}

bool OWWaves::initWithWaves(int32_t waves, float amplitude, bool horizontal, bool vertical, owGridSize grid,
                            owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1.0f;
    horizontal_ = horizontal;
    vertical_ = vertical;
    return true;
}

OWWaves* OWWaves::makeCopy() const {
    auto* a = new OWWaves;
    a->initWithWaves(waves_, amplitude_, horizontal_, vertical_, gridSize_, duration_);
    return a;
}

// vertical_ sways x by a sine of y, and horizontal_ sways y by a sine of x; both can be on at
// once.
void OWWaves::update(owSeconds t) {
    for (int i = 0; i <= gridSize_.x; ++i)
        for (int j = 0; j <= gridSize_.y; ++j) {
            owVertex3F v = originalVertex({i, j});
            if (vertical_) v.x += std::sin(t * kPi * waves_ * 2 + v.y * 0.01f) * amplitude_ * amplitudeRate_;
            if (horizontal_) v.y += std::sin(t * kPi * waves_ * 2 + v.x * 0.01f) * amplitude_ * amplitudeRate_;
            setVertex({i, j}, v);
        }
}

OWTwirl* OWTwirl::actionWithPosition(CGPoint pos, int32_t twirls, float amplitude, owGridSize grid, owSeconds d) {
    return make<OWTwirl>([&](OWTwirl* a) { return a->initWithPosition(pos, twirls, amplitude, grid, d); });
}

bool OWTwirl::initWithPosition(CGPoint pos, int32_t twirls, float amplitude, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    setPosition(pos);
    twirls_ = twirls;
    amplitude_ = amplitude;
    amplitudeRate_ = 1.0f;
    return true;
}

OWTwirl* OWTwirl::makeCopy() const {
    auto* a = new OWTwirl;
    a->initWithPosition(position_, twirls_, amplitude_, gridSize_, duration_);
    return a;
}

void OWTwirl::setPosition(CGPoint pos) {
    position_ = pos;
    positionInPixels_ = CGPointMake(pos.x * owContentScaleFactor, pos.y * owContentScaleFactor);
}

// The twist angle grows with a vertex's distance from the grid's centre measured in cells, not
// pixels, and each vertex is rotated about positionInPixels_. Example on a 4 by 4 grid: vertex
// (0,0) has ax = ay = -2 and r ≈ 2.83. At t = 0, cos(π/2) is about 0, so nothing turns.
void OWTwirl::update(owSeconds t) {
    const CGPoint c = positionInPixels_;
    for (int i = 0; i <= gridSize_.x; ++i)
        for (int j = 0; j <= gridSize_.y; ++j) {
            owVertex3F v = originalVertex({i, j});
            const float ax = i - gridSize_.x / 2.0f, ay = j - gridSize_.y / 2.0f;
            const float r = std::sqrt(ax * ax + ay * ay);
            const float a = r * std::cos(kPi / 2.0f + t * kPi * twirls_ * 2) * amplitude_ * 0.1f * amplitudeRate_;
            const float dx = v.x - c.x, dy = v.y - c.y;
            // A standard 2D rotation by angle a around c, applied to the offset of the original
            // vertex.
            v.x = c.x + dx * std::cos(a) + dy * std::sin(a);
            v.y = c.y - dx * std::sin(a) + dy * std::cos(a);
            setVertex({i, j}, v);
        }
}

OWPageTurn3D* OWPageTurn3D::actionWithSize(owGridSize size, owSeconds d) {
    return make<OWPageTurn3D>([&](OWPageTurn3D* a) { return a->initWithSize(size, d); });
}

OWPageTurn3D* OWPageTurn3D::makeCopy() const {
    auto* a = new OWPageTurn3D;
    a->initWithSize(gridSize_, duration_);
    return a;
}

// The page curls around a cone whose apex ay sinks below the node once t passes 0.25, while theta
// falls from π/2 to 0. Example at t = 0.25: theta = π/4 and ay = -100. At t = 1: deltaAy = 0.75² ×
// 500 = 281.25, so ay = -381.25 and theta = 0.
void OWPageTurn3D::update(owSeconds t) {
    const float tt = std::max(0.0f, t - 0.25f);
    const float deltaAy = tt * tt * 500;
    const float ay = -100 - deltaAy;
    const float deltaTheta = -kPi / 2 * std::sqrt(t);
    const float theta = kPi / 2 + deltaTheta;
    const float sinTheta = std::sin(theta), cosTheta = std::cos(theta);
    for (int i = 0; i <= gridSize_.x; ++i)
        for (int j = 0; j <= gridSize_.y; ++j) {
            owVertex3F p = originalVertex({i, j});
            const float R = std::sqrt(p.x * p.x + (p.y - ay) * (p.y - ay));
            const float r = R * sinTheta;
            const float alpha = std::asin(p.x / R);
            const float beta = alpha / sinTheta;
            const float cosBeta = std::cos(beta);
            // Vertices whose angle around the cone passes π are folded to x = 0; the comparison is
            // done in double against M_PI.
            p.x = double(beta) <= M_PI ? r * std::sin(beta) : 0;
            p.y = R + ay - (r * (1 - cosBeta) * sinTheta);
            p.z = (r * (1 - cosBeta) * cosTheta) / 7;
            // z is clamped to at least 0.5 so the curled page never sinks below the plane of the
            // grid.
            if (p.z < 0.5f) p.z = 0.5f;
            setVertex({i, j}, p);
        }
}

// ---- Tile effects ----

OWShakyTiles3D* OWShakyTiles3D::actionWithRange(int32_t range, bool shakeZ, owGridSize grid, owSeconds d) {
    return make<OWShakyTiles3D>([&](OWShakyTiles3D* a) { return a->initWithRange(range, shakeZ, grid, d); });
}

bool OWShakyTiles3D::initWithRange(int32_t range, bool shakeZ, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    randrange_ = range;
    shakeZ_ = shakeZ;
    return true;
}

OWShakyTiles3D* OWShakyTiles3D::makeCopy() const {
    auto* a = new OWShakyTiles3D;
    a->initWithRange(randrange_, shakeZ_, gridSize_, duration_);
    return a;
}

namespace {
// Every corner's x, then every y, then (when asked) every z moved by rnd(range).
owQuad3 shake(owQuad3 q, int32_t range, bool z) {
    owVertex3F* c[4] = {&q.bl, &q.br, &q.tl, &q.tr};
    for (owVertex3F* v : c) v->x += rnd(range);
    for (owVertex3F* v : c) v->y += rnd(range);
    if (z)
        for (owVertex3F* v : c) v->z += rnd(range);
    return q;
}

// Moves all four corners by the same amount, so the tile keeps its shape.
owQuad3 offsetQuad(owQuad3 q, float dx, float dy, float dz) {
    for (owVertex3F* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
        v->x += dx;
        v->y += dy;
        v->z += dz;
    }
    return q;
}
}  // namespace

// Tiled grids are indexed by tile, so the bounds are exclusive here. Each frame re-shakes from the
// original tiles.
void OWShakyTiles3D::update(owSeconds) {
    for (int i = 0; i < gridSize_.x; ++i)
        for (int j = 0; j < gridSize_.y; ++j) setTile({i, j}, shake(originalTile({i, j}), randrange_, shakeZ_));
}

OWShatteredTiles3D* OWShatteredTiles3D::actionWithRange(int32_t range, bool shatterZ, owGridSize grid, owSeconds d) {
    return make<OWShatteredTiles3D>([&](OWShatteredTiles3D* a) { return a->initWithRange(range, shatterZ, grid, d); });
}

bool OWShatteredTiles3D::initWithRange(int32_t range, bool shatterZ, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    once_ = false;
    randrange_ = range;
    shatterZ_ = shatterZ;
    return true;
}

OWShatteredTiles3D* OWShatteredTiles3D::makeCopy() const {
    auto* a = new OWShatteredTiles3D;
    a->initWithRange(randrange_, shatterZ_, gridSize_, duration_);
    return a;
}

// The random offsets are applied on the first update only; later updates return at once, so the
// shattered tiles stay in place.
void OWShatteredTiles3D::update(owSeconds) {
    if (once_) return;
    for (int i = 0; i < gridSize_.x; ++i)
        for (int j = 0; j < gridSize_.y; ++j) setTile({i, j}, shake(originalTile({i, j}), randrange_, shatterZ_));
    once_ = true;
}

OWShuffleTiles* OWShuffleTiles::actionWithSeed(int32_t seed, owGridSize grid, owSeconds d) {
    return make<OWShuffleTiles>([&](OWShuffleTiles* a) { return a->initWithSeed(seed, grid, d); });
}

bool OWShuffleTiles::initWithSeed(int32_t seed, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    seed_ = seed;
    return true;
}

OWShuffleTiles* OWShuffleTiles::makeCopy() const {
    auto* a = new OWShuffleTiles;
    a->initWithSeed(seed_, gridSize_, duration_);
    return a;
}

// Fisher–Yates from the end: each slot i swaps with a random j in 0..i, and at i = 0 the element
// swaps with itself. It draws from the same generator as rnd.
void OWShuffleTiles::shuffle(std::vector<int>& array) {
    for (int i = int(array.size()) - 1; i >= 0; --i) {
        const int j = int(owRandom() % uint32_t(i + 1));
        std::swap(array[size_t(i)], array[size_t(j)]);
    }
}

// tilesOrder_ is indexed column by column as x × gridSize_.y + y, and each entry decodes the same
// way. Example with gridSize_.y = 3: pos (1,2) is index 5; if it holds 1, the target is (0,1) and
// the delta is (-1,-1).
owGridSize OWShuffleTiles::getDelta(owGridSize pos) const {
    const int k = tilesOrder_[size_t(pos.x * gridSize_.y + pos.y)];
    return owGridSize{k / gridSize_.y - pos.x, k % gridSize_.y - pos.y};
}

// A seed of -1 keeps the current random sequence; any other seed reseeds the shared generator so
// that the same shuffle comes out each run.
void OWShuffleTiles::startWithTarget(OWObject* target) {
    OWTiledGrid3DAction::startWithTarget(target);
    if (seed_ != -1) owRandomSeed(uint64_t(uint32_t(seed_)));
    // Negative grid sizes are clamped to 0 here, which leaves no tiles to shuffle.
    const int count = std::max(0, gridSize_.x) * std::max(0, gridSize_.y);
    tilesOrder_.resize(size_t(count));
    for (int i = 0; i < count; ++i) tilesOrder_[size_t(i)] = i;
    shuffle(tilesOrder_);
    tiles_.clear();
    // tiles_ is filled in the same x-then-y order that update walks, so index k in update refers
    // to the same tile.
    for (int x = 0; x < gridSize_.x; ++x)
        for (int y = 0; y < gridSize_.y; ++y)
            tiles_.push_back(owTilePlacement{CGPointMake(float(x), float(y)), CGPointMake(float(x), float(y)),
                                             getDelta({x, y})});
}

// The tile's offset in cells is turned into pixels and truncated to whole pixels before being
// added to the original quad.
void OWShuffleTiles::placeTile(owGridSize pos, const owTilePlacement& t) {
    const CGPoint step = targetStep();
    setTile(pos, offsetQuad(originalTile(pos), float(int(t.position.x * step.x)), float(int(t.position.y * step.y)),
                            0));
}

// Each tile moves along its delta in proportion to t, reaching its shuffled cell at t = 1. The
// loop stops early if tiles_ has fewer entries than the grid, for example when update runs before
// the action has started.
void OWShuffleTiles::update(owSeconds t) {
    size_t k = 0;
    for (int i = 0; i < gridSize_.x; ++i)
        for (int j = 0; j < gridSize_.y; ++j, ++k) {
            if (k >= tiles_.size()) return;
            owTilePlacement& p = tiles_[k];
            p.position = CGPointMake(float(p.delta.x) * t, float(p.delta.y) * t);
            placeTile({i, j}, p);
        }
}

OWFadeOutTRTiles* OWFadeOutTRTiles::actionWithSize(owGridSize size, owSeconds d) {
    return make<OWFadeOutTRTiles>([&](OWFadeOutTRTiles* a) { return a->initWithSize(size, d); });
}

OWFadeOutTRTiles* OWFadeOutTRTiles::makeCopy() const {
    auto* a = new OWFadeOutTRTiles;
    a->initWithSize(gridSize_, duration_);
    return a;
}

// Example on a 4 by 4 grid at t = 0.5: n = 4, tile (1,1) gives (2/4)^6 ≈ 0.016 and is shrunk, tile
// (3,3) gives (6/4)^6 > 1 and stays whole, and tile (0,0) gives 0 and is turned off. At t = 0, n
// is 0 and every tile is whole.
float OWFadeOutTRTiles::testFunc(owGridSize pos, owSeconds t) const {
    const float n = float(gridSize_.x) * t + float(gridSize_.y) * t;
    if (n == 0.0f) return 1.0f;
    return std::pow(float(pos.x + pos.y) / n, 6);
}

void OWFadeOutTRTiles::turnOnTile(owGridSize pos) { setTile(pos, originalTile(pos)); }
// An all-zero quad collapses the tile to a point, so it draws nothing.
void OWFadeOutTRTiles::turnOffTile(owGridSize pos) { setTile(pos, owQuad3{}); }

// Shrinks the tile toward its centre by half a step times (1 - distance). Example with a 32-pixel
// step and distance 0.5: hx = 8, so the tile becomes 16 pixels wide.
void OWFadeOutTRTiles::transformTile(owGridSize pos, float distance) {
    owQuad3 q = originalTile(pos);
    const CGPoint step = targetStep();
    const float hx = step.x / 2 * (1.0f - distance), hy = step.y / 2 * (1.0f - distance);
    q.bl.x += hx, q.bl.y += hy;
    q.br.x -= hx, q.br.y += hy;
    q.tl.x += hx, q.tl.y -= hy;
    q.tr.x -= hx, q.tr.y -= hy;
    setTile(pos, q);
}

void OWFadeOutTRTiles::update(owSeconds t) {
    for (int i = 0; i < gridSize_.x; ++i)
        for (int j = 0; j < gridSize_.y; ++j) {
            const float d = testFunc({i, j}, t);
            // 0 turns the tile off, a value between 0 and 1 shrinks it, and 1 or more restores it
            // whole.
            if (d == 0) turnOffTile({i, j});
            else if (d < 1) transformTile({i, j}, d);
            else turnOnTile({i, j});
        }
}

OWFadeOutBLTiles* OWFadeOutBLTiles::actionWithSize(owGridSize size, owSeconds d) {
    return make<OWFadeOutBLTiles>([&](OWFadeOutBLTiles* a) { return a->initWithSize(size, d); });
}

OWFadeOutBLTiles* OWFadeOutBLTiles::makeCopy() const {
    auto* a = new OWFadeOutBLTiles;
    a->initWithSize(gridSize_, duration_);
    return a;
}

// Tile (0,0) always stays whole. Example on a 4 by 4 grid at t = 0.5: the numerator is 4, so tile
// (3,3) gives (4/6)^6 ≈ 0.088 and is shrunk, while tile (1,1) gives (4/2)^6 = 64 and stays whole.
float OWFadeOutBLTiles::testFunc(owGridSize pos, owSeconds t) const {
    const float xy = float(pos.x + pos.y);
    if (xy == 0.0f) return 1.0f;
    return std::pow((float(gridSize_.x) * (1.0f - t) + float(gridSize_.y) * (1.0f - t)) / xy, 6);
}

OWFadeOutUpTiles* OWFadeOutUpTiles::actionWithSize(owGridSize size, owSeconds d) {
    return make<OWFadeOutUpTiles>([&](OWFadeOutUpTiles* a) { return a->initWithSize(size, d); });
}

OWFadeOutUpTiles* OWFadeOutUpTiles::makeCopy() const {
    auto* a = new OWFadeOutUpTiles;
    a->initWithSize(gridSize_, duration_);
    return a;
}

// Only the row matters. Example with gridSize_.y = 4 at t = 0.5: n = 2, row 0 gives 0 and is
// turned off, row 1 gives (1/2)^6 ≈ 0.016, and row 3 gives 1.5^6 > 1 and stays whole.
float OWFadeOutUpTiles::testFunc(owGridSize pos, owSeconds t) const {
    const float n = float(gridSize_.y) * t;
    if (n == 0.0f) return 1.0f;
    return std::pow(float(pos.y) / n, 6);
}

// Squeezes the tile vertically only, keeping its full width.
void OWFadeOutUpTiles::transformTile(owGridSize pos, float distance) {
    owQuad3 q = originalTile(pos);
    const float h = targetStep().y / 2 * (1.0f - distance);
    q.bl.y += h, q.br.y += h;
    q.tl.y -= h, q.tr.y -= h;
    setTile(pos, q);
}

OWFadeOutDownTiles* OWFadeOutDownTiles::actionWithSize(owGridSize size, owSeconds d) {
    return make<OWFadeOutDownTiles>([&](OWFadeOutDownTiles* a) { return a->initWithSize(size, d); });
}

OWFadeOutDownTiles* OWFadeOutDownTiles::makeCopy() const {
    auto* a = new OWFadeOutDownTiles;
    a->initWithSize(gridSize_, duration_);
    return a;
}

float OWFadeOutDownTiles::testFunc(owGridSize pos, owSeconds t) const {
    if (pos.y == 0) return 1.0f;
    return std::pow((1.0f - t) * float(gridSize_.y) / float(pos.y), 6);
}

OWTurnOffTiles* OWTurnOffTiles::actionWithSize(owGridSize size, owSeconds d) {
    return make<OWTurnOffTiles>([&](OWTurnOffTiles* a) { return a->initWithSize(size, d); });
}

OWTurnOffTiles* OWTurnOffTiles::actionWithSeed(int32_t seed, owGridSize grid, owSeconds d) {
    return make<OWTurnOffTiles>([&](OWTurnOffTiles* a) { return a->initWithSeed(seed, grid, d); });
}

bool OWTurnOffTiles::initWithSeed(int32_t seed, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    seed_ = seed;
    return true;
}

OWTurnOffTiles* OWTurnOffTiles::makeCopy() const {
    auto* a = new OWTurnOffTiles;
    a->initWithSeed(seed_, gridSize_, duration_);
    return a;
}

// The same seeding and shuffle as OWShuffleTiles, but the order here only decides which tiles
// switch off first.
void OWTurnOffTiles::startWithTarget(OWObject* target) {
    OWTiledGrid3DAction::startWithTarget(target);
    if (seed_ != -1) owRandomSeed(uint64_t(uint32_t(seed_)));
    const int count = std::max(0, gridSize_.x) * std::max(0, gridSize_.y);
    tilesOrder_.resize(size_t(count));
    for (int i = 0; i < count; ++i) tilesOrder_[size_t(i)] = i;
    OWShuffleTiles::shuffle(tilesOrder_);
}

void OWTurnOffTiles::turnOnTile(owGridSize pos) { setTile(pos, originalTile(pos)); }
void OWTurnOffTiles::turnOffTile(owGridSize pos) { setTile(pos, owQuad3{}); }

// The first count × t tiles of the shuffled order are off and the rest are whole. Example with 16
// tiles at t = 0.5: l = 8. Each entry decodes to a position the same column-by-column way as in
// OWShuffleTiles.
void OWTurnOffTiles::update(owSeconds t) {
    if (tilesOrder_.empty()) return;
    const size_t l = size_t(float(tilesOrder_.size()) * t);
    for (size_t i = 0; i < tilesOrder_.size(); ++i) {
        const int k = tilesOrder_[i];
        const owGridSize pos{k / gridSize_.y, k % gridSize_.y};
        if (i < l) turnOffTile(pos);
        else turnOnTile(pos);
    }
}

OWWavesTiles3D* OWWavesTiles3D::actionWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d) {
    return make<OWWavesTiles3D>([&](OWWavesTiles3D* a) { return a->initWithWaves(waves, amplitude, grid, d); });
}

bool OWWavesTiles3D::initWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1.0f;
    return true;
}

OWWavesTiles3D* OWWavesTiles3D::makeCopy() const {
    auto* a = new OWWavesTiles3D;
    a->initWithWaves(waves_, amplitude_, gridSize_, duration_);
    return a;
}

// Every tile stays flat and moves as one piece, with the height for the whole tile taken from the
// sine at its bottom-left corner.
void OWWavesTiles3D::update(owSeconds t) {
    for (int i = 0; i < gridSize_.x; ++i)
        for (int j = 0; j < gridSize_.y; ++j) {
            owQuad3 q = originalTile({i, j});
            const float z =
                std::sin(t * kPi * waves_ * 2 + (q.bl.x + q.bl.y) * 0.01f) * amplitude_ * amplitudeRate_;
            q.bl.z = q.br.z = q.tl.z = q.tr.z = z;
            setTile({i, j}, q);
        }
}

OWJumpTiles3D* OWJumpTiles3D::actionWithJumps(int32_t jumps, float amplitude, owGridSize grid, owSeconds d) {
    return make<OWJumpTiles3D>([&](OWJumpTiles3D* a) { return a->initWithJumps(jumps, amplitude, grid, d); });
}

bool OWJumpTiles3D::initWithJumps(int32_t jumps, float amplitude, owGridSize grid, owSeconds d) {
    if (!initWithSize(grid, d)) return false;
    jumps_ = jumps;
    amplitude_ = amplitude;
    amplitudeRate_ = 1.0f;
    return true;
}

OWJumpTiles3D* OWJumpTiles3D::makeCopy() const {
    auto* a = new OWJumpTiles3D;
    a->initWithJumps(jumps_, amplitude_, gridSize_, duration_);
    return a;
}

// s2 is the same sine shifted by π, so it is always -s1; neighbouring tiles in a checkerboard move
// in opposite directions.
void OWJumpTiles3D::update(owSeconds t) {
    const float s1 = std::sin(t * kPi * jumps_ * 2) * amplitude_ * amplitudeRate_;
    const float s2 = std::sin(kPi * (t * jumps_ * 2 + 1)) * amplitude_ * amplitudeRate_;
    for (int i = 0; i < gridSize_.x; ++i)
        for (int j = 0; j < gridSize_.y; ++j)
            setTile({i, j}, offsetQuad(originalTile({i, j}), 0, 0, ((i + j) % 2 == 0) ? s1 : s2));
}

OWSplitRows* OWSplitRows::actionWithRows(int32_t rows, owSeconds d) {
    return make<OWSplitRows>([&](OWSplitRows* a) { return a->initWithRows(rows, d); });
}

// A single column with one tile per row; rows_ is stored so that makeCopy can rebuild the action.
bool OWSplitRows::initWithRows(int32_t rows, owSeconds d) {
    rows_ = rows;
    return initWithSize(owGridSize{1, rows}, d);
}

OWSplitRows* OWSplitRows::makeCopy() const {
    auto* a = new OWSplitRows;
    a->initWithRows(rows_, duration_);
    return a;
}

void OWSplitRows::startWithTarget(OWObject* target) {
    OWTiledGrid3DAction::startWithTarget(target);
    // The window size is read once at start and used for the whole action.
    winSize_ = OWDirector::sharedDirector()->winSizeInPixels();
}

// Even rows slide left and odd rows slide right, each travelling a full window width by t = 1.
void OWSplitRows::update(owSeconds t) {
    for (int j = 0; j < gridSize_.y; ++j) {
        const float direction = (j % 2 == 0) ? -1.0f : 1.0f;
        setTile({0, j}, offsetQuad(originalTile({0, j}), direction * winSize_.width * t, 0, 0));
    }
}

OWSplitCols* OWSplitCols::actionWithCols(int32_t cols, owSeconds d) {
    return make<OWSplitCols>([&](OWSplitCols* a) { return a->initWithCols(cols, d); });
}

// A single row with one tile per column; cols_ is stored so that makeCopy can rebuild the action.
bool OWSplitCols::initWithCols(int32_t cols, owSeconds d) {
    cols_ = cols;
    return initWithSize(owGridSize{cols, 1}, d);
}

OWSplitCols* OWSplitCols::makeCopy() const {
    auto* a = new OWSplitCols;
    a->initWithCols(cols_, duration_);
    return a;
}

void OWSplitCols::startWithTarget(OWObject* target) {
    OWTiledGrid3DAction::startWithTarget(target);
    winSize_ = OWDirector::sharedDirector()->winSizeInPixels();
}

// Even columns slide down and odd columns slide up, each travelling a full window height by t = 1.
void OWSplitCols::update(owSeconds t) {
    for (int i = 0; i < gridSize_.x; ++i) {
        const float direction = (i % 2 == 0) ? -1.0f : 1.0f;
        setTile({i, 0}, offsetQuad(originalTile({i, 0}), 0, direction * winSize_.height * t, 0));
    }
}
