// Grid actions: interval actions that deform the picture of a node through a
// grid (OWGrid.h) instead of changing one of its properties. Starting one
// gives the node a grid; every step recomputes the mesh from the undeformed
// vertices. Nothing removes the grid when the action ends: OWStopGrid does.
//
// Effects on a 3D grid (shared vertices) bend the picture as one surface;
// effects on a tiled grid move, fade or hide whole tiles. The amplitude
// wrappers ease an effect's amplitude; OWReuseGrid lets the next effects
// start from the current deformation.
#pragma once

#include <cstdint>
#include <vector>

#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWGrid.h"

// Base of every grid effect. A subclass chooses the kind of grid by overriding grid(), and its own
// class by overriding makeCopy, so that copy() on a base pointer gives back the right effect with
// the same creation values.
class OWGridAction : public OWActionInterval {
public:
    static OWGridAction* actionWithSize(owGridSize size, owSeconds d);
    bool initWithSize(owGridSize size, owSeconds d);

    // Installs the grid on the target (or continues from a grid granted reuses).
    void startWithTarget(OWObject* target) override;
    // A new grid for this action, autoreleased; the base raises "GridBase".
    virtual OWGridBase* grid();
    OWFiniteTimeAction* reverse() const override;
    // Subclasses do not override copy(). They override makeCopy with a covariant return type, so
    // this call returns an OWGridAction* even for a derived effect.
    OWGridAction* copy() const override;

    owGridSize gridSize() const { return gridSize_; }
    void setGridSize(owGridSize s) { gridSize_ = s; }

    OWGridAction() = default;

protected:
    // A new action of this one's class with the creation values (for copy).
    virtual OWGridAction* makeCopy() const;
    OWNode* targetNode() const;

    owGridSize gridSize_;
};

// Effects whose amplitude can be eased by the amplitude wrappers.
class OWAmplitudeProtocol {
public:
    // The destructor is virtual so that an effect can be deleted through this interface.
    virtual ~OWAmplitudeProtocol() = default;
    // The amplitude wrappers write this value through drive on each step. Only classes that mix
    // this protocol in can be eased.
    virtual float amplitudeRate() const = 0;
    virtual void setAmplitudeRate(float rate) = 0;
};

// Base for effects on a grid whose cells share corner vertices. Moving one vertex stretches all
// the cells that meet there.
class OWGrid3DAction : public OWGridAction {
public:
    OWGridBase* grid() override;
    // The target's grid point; (0, 0, 0) without a grid.
    owVertex3F vertex(owGridSize pos) const;
    // Effects compute from this value rather than from vertex(). Reading vertex() would compound
    // each step's displacement on top of the last one.
    owVertex3F originalVertex(owGridSize pos) const;
    void setVertex(owGridSize pos, owVertex3F v);

protected:
    OWGrid3D* targetGrid() const;
};

// The tile counterpart of OWGrid3DAction. Each tile is a quad with its own four corners, so a tile
// can move or vanish without tearing its neighbours.
class OWTiledGrid3DAction : public OWGridAction {
public:
    OWGridBase* grid() override;
    // The target's tile; all zeros without a grid.
    owQuad3 tile(owGridSize pos) const;
    // This is the undeformed quad; tile effects compute each step from it so that offsets do not
    // pile up.
    owQuad3 originalTile(owGridSize pos) const;
    void setTile(owGridSize pos, owQuad3 coords);

protected:
    OWTiledGrid3D* targetGrid() const;
    CGPoint targetStep() const;
};

// An effect with an amplitude that the wrappers below can ease.
template <class Base>
class OWAmplitudeEffect : public Base, public OWAmplitudeProtocol {
public:
    // Mixing the protocol into either grid base lets one set of amplitude wrappers drive both
    // vertex effects and tile effects.
    float amplitude() const { return amplitude_; }
    void setAmplitude(float a) { amplitude_ = a; }
    float amplitudeRate() const override { return amplitudeRate_; }
    void setAmplitudeRate(float r) override { amplitudeRate_ = r; }

protected:
    // Both start at zero. They stay zero until an effect's init method or a wrapper assigns them.
    float amplitude_ = 0, amplitudeRate_ = 0;
};

// ---- Amplitude wrappers ----

class OWAccelDeccelAmplitude : public OWActionInterval {
public:
    // The wrapped action is kept in other_. Only an effect that carries OWAmplitudeProtocol has a
    // rate that drive can set.
    static OWAccelDeccelAmplitude* actionWithAction(OWActionInterval* action, owSeconds d);
    bool initWithAction(OWActionInterval* action, owSeconds d);
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    OWFiniteTimeAction* reverse() const override;
    OWAccelDeccelAmplitude* copy() const override;
    float rate() const { return rate_; }
    void setRate(float r) { rate_ = r; }

protected:
    // The amplitude rate at t; sets it on the wrapped effect and steps it.
    void drive(float amplitudeRate, owSeconds t);
    float rate_ = 1.0f;
    // The wrapped effect. On each update of the wrapper, drive sets its amplitude rate and then
    // steps it.
    OWRef<OWActionInterval> other_;
};

// Overrides only update, so it shares rate_, other_ and drive with OWAccelDeccelAmplitude. copy
// and reverse are redeclared to return this class.
class OWAccelAmplitude : public OWAccelDeccelAmplitude {
public:
    static OWAccelAmplitude* actionWithAction(OWActionInterval* action, owSeconds d);
    void update(owSeconds t) override;
    OWFiniteTimeAction* reverse() const override;
    OWAccelAmplitude* copy() const override;
};

// Same layout as OWAccelAmplitude. Only the update, and with it the easing curve, differs.
class OWDeccelAmplitude : public OWAccelDeccelAmplitude {
public:
    static OWDeccelAmplitude* actionWithAction(OWActionInterval* action, owSeconds d);
    void update(owSeconds t) override;
    OWFiniteTimeAction* reverse() const override;
    OWDeccelAmplitude* copy() const override;
};

// ---- Grid switches ----

// Turns the target's grid off (the grid stays on the node).
class OWStopGrid : public OWActionInstant {
public:
    static OWStopGrid* action();
    OWStopGrid* copy() const override;
    // Runs at the instant it starts. Put it after grid effects in a sequence, because an effect
    // that has ended leaves the grid on and deforming the node.
    void startWithTarget(OWObject* target) override;
};

// Lets the next `times` grid effects started on the target continue from the
// current deformation.
class OWReuseGrid : public OWActionInstant {
public:
    static OWReuseGrid* actionWithTimes(int32_t times);
    bool initWithTimes(int32_t times);
    OWReuseGrid* copy() const override;
    void startWithTarget(OWObject* target) override;

private:
    // Holds the count given to initWithTimes. It is applied to the target when this action starts.
    int32_t t_ = 0;
};

// ---- 3D effects ----

class OWWaves3D : public OWAmplitudeEffect<OWGrid3DAction> {
public:
    static OWWaves3D* actionWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d);
    bool initWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWWaves3D* makeCopy() const override;
    int32_t waves_ = 0;
};

class OWFlipX3D : public OWGrid3DAction {
public:
    static OWFlipX3D* actionWithDuration(owSeconds d);
    // Takes no size, because initWithSize accepts only a 1 x 1 grid.
    bool initWithDuration(owSeconds d);
    // Raises "FlipX3D" unless the grid is 1 x 1.
    bool initWithSize(owGridSize size, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWFlipX3D* makeCopy() const override;
};

// Inherits the 1 x 1 check and the init methods from OWFlipX3D. Only the per-step update and the
// copy differ.
class OWFlipY3D : public OWFlipX3D {
public:
    static OWFlipY3D* actionWithDuration(owSeconds d);
    void update(owSeconds t) override;

protected:
    OWFlipY3D* makeCopy() const override;
};

// Not an amplitude effect, so the amplitude wrappers have no rate to set on it. Its strength is
// lensEffect_, which is set directly.
class OWLens3D : public OWGrid3DAction {
public:
    static OWLens3D* actionWithPosition(CGPoint pos, float radius, owGridSize grid, owSeconds d);
    bool initWithPosition(CGPoint pos, float radius, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;
    float lensEffect() const { return lensEffect_; }
    void setLensEffect(float e) { lensEffect_ = e; }
    CGPoint position() const { return position_; }
    // Changes nothing when equal to the stored position.
    void setPosition(CGPoint pos);

protected:
    OWLens3D* makeCopy() const override;
    // position() returns position_. positionInPixels_ is stored beside it.
    CGPoint position_;
    CGPoint positionInPixels_;
    float radius_ = 0;
    float lensEffect_ = 0;
    bool dirty_ = false;
};

class OWRipple3D : public OWAmplitudeEffect<OWGrid3DAction> {
public:
    static OWRipple3D* actionWithPosition(CGPoint pos, float radius, int32_t waves, float amplitude, owGridSize grid,
                                          owSeconds d);
    bool initWithPosition(CGPoint pos, float radius, int32_t waves, float amplitude, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;
    CGPoint position() const { return position_; }
    void setPosition(CGPoint pos);

protected:
    OWRipple3D* makeCopy() const override;
    CGPoint position_;
    CGPoint positionInPixels_;
    float radius_ = 0;
    int32_t waves_ = 0;
};

// Does not mix in OWAmplitudeEffect, so the amplitude wrappers cannot ease it.
class OWShaky3D : public OWGrid3DAction {
public:
    static OWShaky3D* actionWithRange(int32_t range, bool shakeZ, owGridSize grid, owSeconds d);
    bool initWithRange(int32_t range, bool shakeZ, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWShaky3D* makeCopy() const override;
    int32_t randrange_ = 0;
    bool shakeZ_ = false;
};

class OWLiquid : public OWAmplitudeEffect<OWGrid3DAction> {
public:
    static OWLiquid* actionWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d);
    bool initWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWLiquid* makeCopy() const override;
    int32_t waves_ = 0;
};

class OWWaves : public OWAmplitudeEffect<OWGrid3DAction> {
public:
    static OWWaves* actionWithWaves(int32_t waves, float amplitude, bool horizontal, bool vertical, owGridSize grid,
                                    owSeconds d);
    bool initWithWaves(int32_t waves, float amplitude, bool horizontal, bool vertical, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWWaves* makeCopy() const override;
    int32_t waves_ = 0;
    // These are declared in the opposite order from the horizontal and vertical parameters of
    // initWithWaves, so assign them by name and not by position.
    bool vertical_ = false, horizontal_ = false;
};

class OWTwirl : public OWAmplitudeEffect<OWGrid3DAction> {
public:
    static OWTwirl* actionWithPosition(CGPoint pos, int32_t twirls, float amplitude, owGridSize grid, owSeconds d);
    bool initWithPosition(CGPoint pos, int32_t twirls, float amplitude, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;
    CGPoint position() const { return position_; }
    void setPosition(CGPoint pos);

protected:
    OWTwirl* makeCopy() const override;
    CGPoint position_;
    CGPoint positionInPixels_;
    int32_t twirls_ = 0;
};

// Has no init of its own: actionWithSize relies on OWGridAction::initWithSize. There is no
// amplitude to ease.
class OWPageTurn3D : public OWGrid3DAction {
public:
    static OWPageTurn3D* actionWithSize(owGridSize size, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWPageTurn3D* makeCopy() const override;
};

// ---- Tile effects ----

class OWShakyTiles3D : public OWTiledGrid3DAction {
public:
    static OWShakyTiles3D* actionWithRange(int32_t range, bool shakeZ, owGridSize grid, owSeconds d);
    bool initWithRange(int32_t range, bool shakeZ, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWShakyTiles3D* makeCopy() const override;
    int32_t randrange_ = 0;
    bool shakeZ_ = false;
};

// Takes the same parameters as OWShakyTiles3D, plus the once_ flag.
class OWShatteredTiles3D : public OWTiledGrid3DAction {
public:
    static OWShatteredTiles3D* actionWithRange(int32_t range, bool shatterZ, owGridSize grid, owSeconds d);
    bool initWithRange(int32_t range, bool shatterZ, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWShatteredTiles3D* makeCopy() const override;
    int32_t randrange_ = 0;
    bool once_ = false;
    bool shatterZ_ = false;
};

// One tile of a shuffle: where it is (in cells), where it started, how far it travels.
struct owTilePlacement {
    CGPoint position;
    CGPoint startPosition;
    owGridSize delta;
};

// Keeps per-run state in tilesOrder_ and tiles_ alongside an overridden startWithTarget. tiles_
// holds one owTilePlacement for each entry it covers.
class OWShuffleTiles : public OWTiledGrid3DAction {
public:
    static OWShuffleTiles* actionWithSeed(int32_t seed, owGridSize grid, owSeconds d);
    bool initWithSeed(int32_t seed, owGridSize grid, owSeconds d);
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    const std::vector<int>& tilesOrder() const { return tilesOrder_; }

    // Static, so it cannot read seed_. It permutes the caller's vector in place.
    static void shuffle(std::vector<int>& array);

protected:
    OWShuffleTiles* makeCopy() const override;
    // Returns the same type as owTilePlacement::delta, which is the distance a tile travels.
    owGridSize getDelta(owGridSize pos) const;
    void placeTile(owGridSize pos, const owTilePlacement& t);
    int32_t seed_ = 0;
    std::vector<int> tilesOrder_;
    std::vector<owTilePlacement> tiles_;
};

// Base of the fade family. The BL variant replaces only testFunc. Up replaces testFunc and
// transformTile. Down inherits Up's transformTile. update, turnOnTile and turnOffTile are shared
// by all four.
class OWFadeOutTRTiles : public OWTiledGrid3DAction {
public:
    static OWFadeOutTRTiles* actionWithSize(owGridSize size, owSeconds d);
    void update(owSeconds t) override;
    virtual float testFunc(owGridSize pos, owSeconds t) const;
    void turnOnTile(owGridSize pos);
    void turnOffTile(owGridSize pos);
    // Virtual so that a subclass can change how a partly faded tile is reshaped without touching
    // update.
    virtual void transformTile(owGridSize pos, float distance);

protected:
    OWFadeOutTRTiles* makeCopy() const override;
};

class OWFadeOutBLTiles : public OWFadeOutTRTiles {
public:
    static OWFadeOutBLTiles* actionWithSize(owGridSize size, owSeconds d);
    float testFunc(owGridSize pos, owSeconds t) const override;

protected:
    OWFadeOutBLTiles* makeCopy() const override;
};

class OWFadeOutUpTiles : public OWFadeOutTRTiles {
public:
    static OWFadeOutUpTiles* actionWithSize(owGridSize size, owSeconds d);
    float testFunc(owGridSize pos, owSeconds t) const override;
    void transformTile(owGridSize pos, float distance) override;

protected:
    OWFadeOutUpTiles* makeCopy() const override;
};

// Changes only testFunc, so it reshapes tiles with OWFadeOutUpTiles's transformTile.
class OWFadeOutDownTiles : public OWFadeOutUpTiles {
public:
    static OWFadeOutDownTiles* actionWithSize(owGridSize size, owSeconds d);
    float testFunc(owGridSize pos, owSeconds t) const override;

protected:
    OWFadeOutDownTiles* makeCopy() const override;
};

// Has the same seed and tilesOrder_ layout as OWShuffleTiles, but derives directly from
// OWTiledGrid3DAction and keeps no tile placements.
class OWTurnOffTiles : public OWTiledGrid3DAction {
public:
    static OWTurnOffTiles* actionWithSize(owGridSize size, owSeconds d);
    // Takes a seed, unlike actionWithSize.
    static OWTurnOffTiles* actionWithSeed(int32_t seed, owGridSize grid, owSeconds d);
    bool initWithSeed(int32_t seed, owGridSize grid, owSeconds d);
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    void turnOnTile(owGridSize pos);
    void turnOffTile(owGridSize pos);
    const std::vector<int>& tilesOrder() const { return tilesOrder_; }

protected:
    OWTurnOffTiles* makeCopy() const override;
    int32_t seed_ = 0;
    std::vector<int> tilesOrder_;
};

// Tile counterpart of OWWaves3D. It mixes in OWAmplitudeEffect, so the amplitude wrappers can ease
// it as well.
class OWWavesTiles3D : public OWAmplitudeEffect<OWTiledGrid3DAction> {
public:
    static OWWavesTiles3D* actionWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d);
    bool initWithWaves(int32_t waves, float amplitude, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWWavesTiles3D* makeCopy() const override;
    int32_t waves_ = 0;
};

class OWJumpTiles3D : public OWAmplitudeEffect<OWTiledGrid3DAction> {
public:
    static OWJumpTiles3D* actionWithJumps(int32_t jumps, float amplitude, owGridSize grid, owSeconds d);
    bool initWithJumps(int32_t jumps, float amplitude, owGridSize grid, owSeconds d);
    void update(owSeconds t) override;

protected:
    OWJumpTiles3D* makeCopy() const override;
    int32_t jumps_ = 0;
};

// Built from a row count alone, unlike the other tile effects, which take a grid size. winSize_ is
// per-run state kept beside the overridden startWithTarget.
class OWSplitRows : public OWTiledGrid3DAction {
public:
    static OWSplitRows* actionWithRows(int32_t rows, owSeconds d);
    bool initWithRows(int32_t rows, owSeconds d);
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

protected:
    OWSplitRows* makeCopy() const override;
    int32_t rows_ = 0;
    CGSize winSize_;
};

// Mirrors OWSplitRows with a column count instead of a row count.
class OWSplitCols : public OWTiledGrid3DAction {
public:
    static OWSplitCols* actionWithCols(int32_t cols, owSeconds d);
    bool initWithCols(int32_t cols, owSeconds d);
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

protected:
    OWSplitCols* makeCopy() const override;
    int32_t cols_ = 0;
    CGSize winSize_;
};
