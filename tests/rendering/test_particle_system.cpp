// Particle system: emission over time, life and removal, the two motion
// models, the position types under a moving emitter, stop, reset and
// removal at the end. A recording renderer stands in for the GL ones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OWParticleSystem.h"
#include "OWRandom.h"

namespace {

class Recorder : public OWParticleSystem {
public:
    ~Recorder() override { ++destroyed; }
    static inline int destroyed = 0;
    static Recorder* make(uint32_t capacity) {
        return owMake(new Recorder, [capacity](Recorder* r) { return r->initWithTotalParticles(capacity); });
    }
    void updateQuadWithParticle(sOWParticle* p, CGPoint pos) override {
        drawn.push_back(pos);
        sizes.push_back(p->size);
    }
    void postStep() override { ++passes; }
    // One pass, keeping only what it handed to the renderer.
    void step(float dt) {
        drawn.clear();
        sizes.clear();
        update(dt);
    }
    std::vector<CGPoint> drawn;
    std::vector<float> sizes;
    int passes = 0;
};

// A system whose particles are born at the origin, still, white, 4 px.
Recorder* plainSystem(uint32_t capacity, float rate, float life) {
    Recorder* r = Recorder::make(capacity);
    r->setEmissionRate(rate);
    r->setLife(life);
    r->setDuration(kOWParticleDurationInfinity);
    r->setStartSize(4);
    r->setEndSize(kOWParticleStartSizeEqualToEndSize);
    r->setStartColor(owColor4F{1, 1, 1, 1});
    r->setEndColor(owColor4F{1, 1, 1, 1});
    return r;
}

struct ParticleSystemTest : ::testing::Test {
    OWAutoreleasePool pool;
    void SetUp() override {
        owContentScaleFactor = 1.f;
        owRandomSeedAll(7);
    }
    void TearDown() override { owContentScaleFactor = 1.f; }
};

TEST_F(ParticleSystemTest, EmissionFollowsTheRateTheCapacityAndTheDuration) {
    // Steps of 1/4 s at 8 per second: the counter must pass 1/8 strictly, so
    // the first step emits 1 and each later one 2.
    struct Case {
        const char* what;
        uint32_t capacity;
        float rate, duration;
        int frames;
        uint32_t count;
        bool active;
        float elapsed;
    };
    const Case cases[] = {
        {"steady", 100, 8, -1, 4, 7, true, 1.0f},
        {"capacity caps it", 5, 8, -1, 4, 5, true, 1.0f},
        {"no rate: nothing, and the duration never ends", 100, 0, 0.5f, 4, 0, true, 0},
        {"stops once elapsed passes the duration", 100, 8, 0.5f, 4, 5, false, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder* r = plainSystem(c.capacity, c.rate, 100);
        r->setDuration(c.duration);
        for (int i = 0; i < c.frames; ++i) r->step(0.25f);
        EXPECT_EQ(r->particleCount(), c.count);
        EXPECT_EQ(r->drawn.size(), c.count);
        EXPECT_EQ(r->particleIdx(), c.count);
        EXPECT_EQ(r->active(), c.active);
        EXPECT_FLOAT_EQ(r->elapsed(), c.elapsed);
        EXPECT_EQ(r->passes, c.frames);
    }
}

TEST_F(ParticleSystemTest, FullSystemRefillsFreedSlotsAtOnce) {
    Recorder* r = plainSystem(4, 1000, 1.0f);
    r->step(0.25f);  // fills all four slots in one pass
    EXPECT_EQ(r->particleCount(), 4u);
    r->step(0.25f);
    r->step(0.25f);
    EXPECT_GT(r->emitCounter(), 0.7f);  // the counter kept growing while full
    r->step(0.25f);                     // all four die together
    EXPECT_EQ(r->particleCount(), 0u);
    r->step(0.25f);  // and the banked time refills every slot in one pass
    EXPECT_EQ(r->particleCount(), 4u);
    EXPECT_EQ(r->drawn.size(), 4u);
}

TEST_F(ParticleSystemTest, ParticlesLiveTheirLifeAndDeadOnesAreNeverDrawn) {
    // One particle: it is drawn while its life is above 0 and gone at 0.
    Recorder* one = plainSystem(1, 8, 1.0f);
    one->step(0.25f);
    EXPECT_EQ(one->particles()[0].remainingLife, 0.75f);
    one->step(0.5f);
    EXPECT_EQ(one->drawn.size(), 1u);
    one->step(0.25f);
    EXPECT_EQ(one->particleCount(), 0u);
    EXPECT_TRUE(one->drawn.empty());

    // A life spread wider than the life: some are born dead. In every pass
    // each live particle is drawn exactly once, the dead never, and live
    // records stay packed at the front.
    Recorder* r = plainSystem(200, 400, 0.2f);
    r->setLifeVar(0.5f);
    for (int i = 0; i < 30; ++i) {
        r->step(1.f / 30);
        ASSERT_EQ(r->drawn.size(), r->particleCount());
        for (uint32_t k = 0; k < r->particleCount(); ++k) ASSERT_GT(r->particles()[k].remainingLife, 0.f);
    }
    EXPECT_GT(r->particleCount(), 0u);
}

TEST_F(ParticleSystemTest, SizeAndColourMoveToTheirEndValuesOverTheLife) {
    Recorder* r = plainSystem(1, 8, 1.0f);
    r->setStartSize(10);
    r->setEndSize(30);
    r->setStartColor(owColor4F{1, 0, 0, 3});  // alpha clamped to 1 at birth
    r->setEndColor(owColor4F{0, 1, 0, 0});
    r->step(0.25f);  // born and advanced by the whole step
    r->step(0.25f);
    const sOWParticle& p = r->particles()[0];
    EXPECT_NEAR(p.size, 20, 1e-4);
    EXPECT_NEAR(p.color.r, 0.5f, 1e-5);
    EXPECT_NEAR(p.color.g, 0.5f, 1e-5);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-5);  // from the clamped 1 towards 0
}

TEST_F(ParticleSystemTest, GravityModeFollowsVelocityAndAccelerations) {
    // speed 100 along +x, gravity (0, -50), 100 steps of 1/100 s.
    for (float scale : {1.f, 2.f}) {
        SCOPED_TRACE(scale);
        owContentScaleFactor = scale;
        Recorder* r = plainSystem(1, 1000, 10);
        r->setPositionType(kOWPositionTypeGrouped);
        r->setAngle(0);
        r->setSpeed(100);
        r->setGravity(CGPointMake(0, -50));
        for (int i = 0; i < 100; ++i) r->step(0.01f);
        const sOWParticle& p = r->particles()[0];
        // Speeds become pixels; gravity does not.
        EXPECT_NEAR(p.position.x, 100 * scale, 0.01f * scale);
        EXPECT_NEAR(p.position.y, -25.f, 0.5f);
        EXPECT_NEAR(p.mode.A.velocity.y, -50.f, 1e-3);
    }
    owContentScaleFactor = 1.f;

    // Radial acceleration pushes away from the emitter's origin (negative
    // pulls in); tangential drives particles counter-clockwise.
    struct Case {
        float radial, tangential;
        int distanceSign, turnSign;
    };
    for (const Case& c : {Case{200, 0, 1, 0}, Case{-200, 0, -1, 0}, Case{0, 200, 1, 1}, Case{0, -200, 1, -1}}) {
        SCOPED_TRACE(testing::Message() << "radial " << c.radial << " tangential " << c.tangential);
        Recorder* r = plainSystem(1, 1000, 10);
        r->setPositionType(kOWPositionTypeGrouped);
        r->setSourcePosition(CGPointMake(50, 0));
        r->setSpeed(0);
        r->setRadialAccel(c.radial);
        r->setTangentialAccel(c.tangential);
        for (int i = 0; i < 20; ++i) r->step(0.01f);
        const CGPoint q = r->particles()[0].position;
        const float distance = std::hypot(q.x, q.y) - 50;
        const float turn = std::atan2(q.y, q.x);
        EXPECT_EQ(distance > 0.1f ? 1 : distance < -0.1f ? -1 : 0, c.distanceSign) << distance;
        EXPECT_EQ(turn > 0.01f ? 1 : turn < -0.01f ? -1 : 0, c.turnSign) << turn;
    }
}

TEST_F(ParticleSystemTest, RadiusModeCirclesTheOriginAndShrinksToTheEndRadius) {
    struct Case {
        float startRadius, endRadius;
        float radiusAtHalfLife;
    };
    for (const Case& c : {Case{80, 20, 50}, Case{80, kOWParticleStartRadiusEqualToEndRadius, 80}}) {
        SCOPED_TRACE(c.endRadius);
        Recorder* r = plainSystem(1, 1000, 2);
        r->setEmitterMode(kOWParticleModeRadius);
        r->setPositionType(kOWPositionTypeGrouped);
        r->setSourcePosition(CGPointMake(500, 500));  // no effect in this mode
        r->setAngle(0);
        r->setStartRadius(c.startRadius);
        r->setEndRadius(c.endRadius);
        r->setRotatePerSecond(90);
        r->step(0.5f);
        r->step(0.5f);
        const CGPoint q = r->particles()[0].position;
        EXPECT_NEAR(std::hypot(q.x, q.y), c.radiusAtHalfLife, 1e-3);
        // Born at angle 0 mirrored through the centre, (-r, 0); a quarter
        // turn later it is at (0, -r).
        EXPECT_NEAR(q.x, 0, 1e-3);
        EXPECT_NEAR(q.y, -c.radiusAtHalfLife, 1e-3);
    }
}

TEST_F(ParticleSystemTest, PositionTypesUnderAMovingEmitterAndParent) {
    struct Case {
        const char* what;
        int32_t type;
        CGPoint emitterMove, parentMove;
        CGPoint drawnOffset;  // where the particle is drawn, relative to where it is held
    };
    const Case cases[] = {
        {"free, emitter moves", kOWPositionTypeFree, {30, 0}, {0, 0}, {-30, 0}},
        {"free, parent moves", kOWPositionTypeFree, {0, 0}, {0, 40}, {0, -40}},
        {"relative, emitter moves", kOWPositionTypeRelative, {30, 0}, {0, 0}, {-30, 0}},
        {"relative, parent moves", kOWPositionTypeRelative, {0, 0}, {0, 40}, {0, 0}},
        {"grouped, both move", kOWPositionTypeGrouped, {30, 0}, {0, 40}, {0, 0}},
    };
    for (float scale : {1.f, 2.f}) {
        owContentScaleFactor = scale;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at scale " << scale);
            OWNode* parent = OWNode::node();
            parent->setPosition(CGPointMake(10, 20));
            Recorder* r = plainSystem(1, 1000, 10);
            r->setPositionType(c.type);
            r->setPosition(CGPointMake(100, 100));
            parent->addChild(r);
            r->step(0.01f);
            ASSERT_EQ(r->drawn.size(), 1u);
            EXPECT_NEAR(r->drawn[0].x, 0, 1e-3);
            EXPECT_NEAR(r->drawn[0].y, 0, 1e-3);
            r->setPosition(CGPointMake(100 + c.emitterMove.x, 100 + c.emitterMove.y));
            parent->setPosition(CGPointMake(10 + c.parentMove.x, 20 + c.parentMove.y));
            r->step(0.01f);
            ASSERT_EQ(r->drawn.size(), 1u);
            EXPECT_NEAR(r->drawn[0].x, c.drawnOffset.x * scale, 1e-3);
            EXPECT_NEAR(r->drawn[0].y, c.drawnOffset.y * scale, 1e-3);
        }
    }
}

TEST_F(ParticleSystemTest, StopLetsParticlesLiveAndResetKillsThemAndRestarts) {
    Recorder* r = plainSystem(50, 8, 10);
    for (int i = 0; i < 3; ++i) r->step(0.25f);
    ASSERT_EQ(r->particleCount(), 5u);
    r->stopSystem();
    EXPECT_FALSE(r->active());
    EXPECT_EQ(r->emitCounter(), 0.f);
    r->step(0.25f);
    EXPECT_EQ(r->particleCount(), 5u);  // no new ones, old ones go on
    EXPECT_EQ(r->drawn.size(), 5u);

    r->resetSystem();
    EXPECT_TRUE(r->active());
    EXPECT_EQ(r->elapsed(), 0.f);
    r->step(0.25f);
    // All five old ones vanish; the new emission of this pass is drawn.
    EXPECT_EQ(r->particleCount(), 1u);
    EXPECT_EQ(r->drawn.size(), 1u);
    EXPECT_NEAR(r->particles()[0].remainingLife, 9.75f, 1e-5);
}

TEST_F(ParticleSystemTest, AutoRemovalTakesTheSystemOutWhenTheLastParticleDies) {
    struct Case {
        bool autoRemove;
        float rate;
        bool removed;
    };
    for (const Case& c : {Case{true, 40, true}, Case{false, 40, false}, Case{true, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "auto " << c.autoRemove << " rate " << c.rate);
        OWRef<OWNode> parent = OWNode::node();
        Recorder* r = plainSystem(10, c.rate, 0.5f);
        r->setDuration(0.1f);
        r->setAutoRemoveOnFinish(c.autoRemove);
        parent->addChild(r);
        OWAutoreleasePool::drainCurrent();  // the parent is the only owner now
        const int destroyedBefore = Recorder::destroyed;
        int passes = 0, hooks = 0;
        while (Recorder::destroyed == destroyedBefore && passes < 100) {
            r->step(0.05f);
            if (Recorder::destroyed == destroyedBefore) hooks = r->passes;
            ++passes;
        }
        EXPECT_EQ(Recorder::destroyed - destroyedBefore, c.removed ? 1 : 0);
        EXPECT_EQ(parent->children() ? parent->children()->count() : 0u, c.removed ? 0u : 1u);
        if (c.removed) {
            EXPECT_EQ(hooks, passes - 1);  // no renderer hook in the pass that removed it
        }
    }
}

TEST_F(ParticleSystemTest, SpreadsComeFromTheSeededSource) {
    auto positions = [](uint64_t seed) {
        owRandomSeedAll(seed);
        Recorder* r = plainSystem(20, 1000, 10);
        r->setPositionType(kOWPositionTypeGrouped);
        r->setPosVar(CGPointMake(100, 100));
        r->step(0.02f);
        std::vector<float> v;
        for (uint32_t i = 0; i < r->particleCount(); ++i) v.push_back(r->particles()[i].position.x);
        return v;
    };
    EXPECT_EQ(positions(3), positions(3));
    EXPECT_NE(positions(3), positions(4));
    // The spreads are the C library's random(): a program that seeds srandom
    // gets exactly the particles it expects (life is drawn first, then x).
    ::srandom(99);
    Recorder* seeded = plainSystem(20, 1000, 10);
    seeded->setPositionType(kOWPositionTypeGrouped);
    seeded->setPosVar(CGPointMake(100, 100));
    seeded->step(0.02f);
    ::srandom(99);
    ::random();
    const float expected = 100.f * (static_cast<float>(::random()) * (1.0f / 1073741824.0f) - 1.0f);
    ASSERT_GT(seeded->particleCount(), 0u);
    EXPECT_EQ(seeded->particles()[0].position.x, expected);
    const std::vector<float> spread = positions(5);
    ASSERT_EQ(spread.size(), 19u);
    for (float x : spread) {
        EXPECT_GE(x, -100.f);
        EXPECT_LE(x, 100.f);
    }
}

TEST_F(ParticleSystemTest, CapacityLimitsAreKept) {
    EXPECT_EQ(Recorder::make(0), nullptr);
    EXPECT_EQ(Recorder::make(OWParticleSystem::kMaxTotalParticles + 1), nullptr);
    Recorder* r = plainSystem(10, 1000, 10);
    r->setTotalParticles(1000000);  // never above the array
    EXPECT_EQ(r->totalParticles(), 10u);
    r->step(0.1f);
    EXPECT_EQ(r->particleCount(), 10u);
    r->setTotalParticles(3);  // below the live count: only stops emission
    r->step(0.1f);
    EXPECT_EQ(r->particleCount(), 10u);
    OWParticleSystem* plain = new OWParticleSystem;
    EXPECT_FALSE(plain->init());
    plain->release();
}

}  // namespace
