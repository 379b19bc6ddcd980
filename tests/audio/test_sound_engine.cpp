// The sound engine on a loopback device: start-up, source groups and the
// round-robin choice with locks, the sentinels a play answers, the buffer
// table, master gain and mute, sound sources and the lost-context notice.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "OWArray.h"
#include "OWNotificationCenter.h"
#include "SNAsynchBufferLoader.h"
#include "SNAudioInterruptTargetGroup.h"
#include "SNSoundEngine.h"
#include "SNSoundSource.h"
#include "SNUtilities.h"
#include "sn_test_audio.h"

namespace {

// Short names for playSound's two sentinel answers, compared directly below.
constexpr ALuint kMute = SN_SOUND_ENGINE_MUTE_SENTINEL;
constexpr ALuint kNoSource = SN_SOUND_ENGINE_NO_SOURCE_SENTINEL;

struct EngineTest : ::testing::Test {
    SNTestLoopback loopback{44100, 2, true};
    SNSoundEngine* engine = nullptr;
    std::vector<int16_t> tone;
    // The member pool gives autoreleased objects somewhere to go. TearDown drains it before
    // releasing the engine.
    OWAutoreleasePool pool;

    void SetUp() override {
        ASSERT_TRUE(loopback.ok()) << loopback.error();
        // Created with new and released once in TearDown. If an earlier assertion fails, engine
        // stays null.
        engine = new SNSoundEngine();
        ASSERT_TRUE(engine->initWithDevice(loopback.device(), loopback.context()));
        ASSERT_TRUE(engine->functioning());
        SNTestTone t;
        t.seconds = 0.5;
        // Half a second of samples, loaded on demand by load().
        tone = snTestToneSamples(t);
    }
    void TearDown() override {
        OWAutoreleasePool::drainCurrent();
        if (engine) engine->release();
    }
    // Loads tone into the given id as mono 16-bit at 44100 Hz; the byte size is twice the sample
    // count.
    bool load(int id) {
        return engine->loadBufferFromData(id, tone.data(), AL_FORMAT_MONO16,
                                          static_cast<ALsizei>(tone.size() * 2), 44100);
    }
    // Finds a source name's slot by searching every slot. A sentinel matches none and gives -1.
    int slotOf(ALuint source) {
        for (int i = 0; i < engine->sourceTotal(); ++i)
            if (engine->_sourceInfoAt(i)->sourceId == source) return i;
        return -1;
    }
    // Plays buffer 0 `n` times in `group` and answers the slots used (-1 for a sentinel).
    std::vector<int> play(int group, int n, bool loop = false) {
        std::vector<int> slots;
        for (int i = 0; i < n; ++i) slots.push_back(slotOf(engine->playSound(0, group, 1.0f, 0.0f, 1.0f, loop)));
        return slots;
    }
    // Asks OpenAL for the slot's source state, apart from the engine's own bookkeeping.
    bool playing(int slot) {
        ALint state = 0;
        alGetSourcei(engine->_sourceInfoAt(slot)->sourceId, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
};

}  // namespace

TEST_F(EngineTest, StartsWithAllSourcesInOneGroupAndSixtyFourEmptyBuffers) {
    // Before defineSourceGroups there is one group holding all 32 sources and 64 buffer slots, all
    // empty.
    EXPECT_EQ(engine->sourceTotal(), 32);
    ASSERT_EQ(engine->sourceGroupTotal(), 1u);
    EXPECT_EQ(engine->_sourceGroupAt(0)->totalSources, 32);
    EXPECT_EQ(engine->bufferTotal, 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(engine->_bufferInfoAt(i)->bufferState, SN_BUFFER_STATE_EMPTY);
    EXPECT_TRUE(engine->getGainWorks());
    EXPECT_TRUE(engine->enabled());
    EXPECT_FALSE(engine->mute());
    EXPECT_EQ(engine->openALContext(), loopback.context());
}

TEST_F(EngineTest, RoundRobinSkipsLockedSlotsAndRespectsNonInterruptibleGroups) {
    ASSERT_TRUE(load(0));
    struct Case {
        const char* what;
        std::vector<int> locked;      // slots held by sound sources
        bool nonInterruptible;
        bool loop;                    // sounds keep playing
        int plays;
        std::vector<int> slots;       // -1: no-source sentinel
    };
    // Each case redefines groups {4, 2}, so group 0 owns slots 0 to 3. Free slots cycle 0, 1, 2,
    // 3, 0. A locked slot 1 is skipped, giving 0, 2, 3, 0, 2. With all four locked, each play
    // answers the no-source sentinel.
    const Case cases[] = {
        {"four free sources cycle", {}, false, true, 5, {0, 1, 2, 3, 0}},
        {"a locked slot is skipped", {1}, false, false, 5, {0, 2, 3, 0, 2}},
        {"all locked", {0, 1, 2, 3}, false, false, 2, {-1, -1}},
        {"non-interruptible, all playing", {}, true, true, 6, {0, 1, 2, 3, -1, -1}},
        {"non-interruptible, sounds finished", {}, true, false, 5, {0, 1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(engine->defineSourceGroups(std::vector<int>{4, 2}));
        engine->setSourceGroupNonInterruptible(0, c.nonInterruptible);
        for (int slot : c.locked) engine->_lockSource(slot, true);
        // Only this case stops each sound right away. The other cases leave sounds running, so
        // later plays meet busy slots.
        if (!c.loop && c.nonInterruptible) {
            // Plays of stopped sounds: each is stopped again before the next.
            std::vector<int> got;
            for (int i = 0; i < c.plays; ++i) {
                ALuint s = engine->playSound(0, 0, 1, 0, 1, false);
                got.push_back(slotOf(s));
                engine->stopSound(s);
            }
            EXPECT_EQ(got, c.slots);
        } else {
            EXPECT_EQ(play(0, c.plays, c.loop), c.slots);
        }
        if (c.nonInterruptible && c.loop) {
            for (int slot = 0; slot < 4; ++slot) EXPECT_TRUE(playing(slot)) << "cut off: " << slot;
        }
        // Locks are lifted and sounds stopped so the next case starts with every slot free.
        for (int slot : c.locked) engine->_lockSource(slot, false);
        engine->stopAllSounds();
    }
}

TEST_F(EngineTest, GroupsTakeConsecutiveSlotsAndOversizedDefinitionsAreRefused) {
    ASSERT_TRUE(load(0));
    ASSERT_TRUE(engine->defineSourceGroups(std::vector<int>{4, 2, 0}));
    // Groups take consecutive slots in order. With {4, 2, 0}, group 1 owns slots 4 and 5 and
    // cycles 4, 5, 4.
    EXPECT_EQ(play(1, 3), (std::vector<int>{4, 5, 4}));
    EXPECT_EQ(play(2, 1), (std::vector<int>{-1}));  // a group of no sources is never searched

    struct Case {
        std::vector<int> sizes;
        bool accepted;
    };
    // The cases expect acceptance when the sizes sum to no more than 32 and none is negative. 30 +
    // 2 fits, while 30 + 3, 33 and a -1 are refused, and an empty list is accepted. A refused
    // definition leaves the previous two groups in place.
    const Case cases[] = {
        {{32}, true}, {{30, 2}, true}, {{30, 3}, false}, {{33}, false}, {{4, -1}, false}, {{}, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(engine->defineSourceGroups(std::vector<int>{4, 2}));
        EXPECT_EQ(engine->defineSourceGroups(c.sizes), c.accepted);
        EXPECT_EQ(engine->sourceGroupTotal(), c.accepted ? c.sizes.size() : 2u);
    }
    // The pointer-and-count overload works too. With {8, 8}, the second group starts at slot 8,
    // and its first status is expected to be 8 shifted left one bit. That leaves bit 0, which the
    // sound-source test reads as the lock flag, clear.
    int sizes[] = {8, 8};
    EXPECT_TRUE(engine->defineSourceGroups(sizes, 2));
    EXPECT_EQ(engine->_sourceGroupAt(1)->sourceStatuses[0], 8 << 1);
}

TEST_F(EngineTest, PlayAnswersSentinelsWhenNothingCanBePlayed) {
    ASSERT_TRUE(load(0));
    ASSERT_FALSE(engine->loadBufferFromData(2, tone.data(), AL_FORMAT_MONO16, 3, 44100));  // odd size: failed
    // The failed load marks the slot FAILED, not empty, which gives a second mute case below.
    ASSERT_EQ(engine->_bufferInfoAt(2)->bufferState, SN_BUFFER_STATE_FAILED);
    struct Case {
        const char* what;
        int buffer;
        int group;
        void (*setUp)(SNSoundEngine*);
        ALuint expected;
    };
    // A capture-free lambda converts to the plain function pointer that setUp holds.
    auto nothing = [](SNSoundEngine*) {};
    // An expected 0 stands for any real slot. Bad buffers, a disabled engine and a blocked group
    // answer the mute sentinel, while a group outside the table answers the no-source sentinel.
    const Case cases[] = {
        {"loaded buffer", 0, 0, nothing, 0},
        {"empty buffer", 1, 0, nothing, kMute},
        {"failed buffer", 2, 0, nothing, kMute},
        {"negative buffer id", -1, 0, nothing, kMute},
        {"buffer id past the table", 5000, 0, nothing, kMute},
        {"disabled engine", 0, 0, [](SNSoundEngine* e) { e->setEnabled(false); }, kMute},
        {"blocked group", 0, 0, [](SNSoundEngine* e) { e->setSourceGroupEnabled(0, true); }, kMute},
        {"group past the table", 0, 1, nothing, kNoSource},
        {"negative group", 0, -1, nothing, kNoSource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp(engine);
        const ALuint got = engine->playSound(c.buffer, c.group, 1, 0, 1, false);
        if (c.expected == 0)
            EXPECT_GE(slotOf(got), 0);
        else
            EXPECT_EQ(got, c.expected);
        // The engine and group 0 are restored after every case, so each case starts enabled and
        // unblocked.
        engine->setEnabled(true);
        engine->setSourceGroupEnabled(0, false);
    }
    // Blocking a group stops what it plays; clearing the flag lets it play again.
    ALuint s = engine->playSound(0, 0, 1, 0, 1, true);
    ASSERT_GE(slotOf(s), 0);
    // Passing true blocks the group: its looping sound stops, and sourceGroupEnabled then reads
    // true.
    engine->setSourceGroupEnabled(0, true);
    EXPECT_TRUE(engine->sourceGroupEnabled(0));
    EXPECT_FALSE(playing(slotOf(s)));
    engine->setSourceGroupEnabled(0, false);
    EXPECT_GE(slotOf(engine->playSound(0, 0, 1, 0, 1, false)), 0);
    // Disabling the engine stops every sound.
    s = engine->playSound(0, 0, 1, 0, 1, true);
    engine->setEnabled(false);
    EXPECT_FALSE(playing(slotOf(s)));
}

TEST_F(EngineTest, BufferTableGrowsBySixteenUntilItCoversTheId) {
    struct Case {
        int id;
        int total;
    };
    // An id past the table grows it in steps of 16 until the id fits: 64 gives 80, 100 gives 112,
    // 112 gives 128, and 63 needs no growth. Each case uses a new engine, so growth always starts
    // from 64.
    const Case cases[] = {{63, 64}, {64, 80}, {80, 96}, {100, 112}, {111, 112}, {112, 128}};
    for (const Case& c : cases) {
        SNSoundEngine* e = new SNSoundEngine();
        ASSERT_TRUE(e->initWithDevice(loopback.device(), loopback.context()));
        EXPECT_TRUE(e->loadBufferFromData(c.id, tone.data(), AL_FORMAT_MONO16, 200, 44100)) << c.id;
        EXPECT_EQ(e->bufferTotal, c.total) << c.id;
        // Every slot added by growth must already have a nonzero OpenAL buffer name.
        for (int i = 64; i < e->bufferTotal; ++i) EXPECT_NE(e->_bufferInfoAt(i)->bufferId, 0u);
        EXPECT_TRUE(e->validateBufferId(c.id));
        e->release();
    }
    // Loading over a loaded id replaces it; unloading empties it.
    ASSERT_TRUE(load(3));
    // Loading over id 3 replaces it, and the size then reports the new 400 bytes.
    ASSERT_TRUE(engine->loadBufferFromData(3, tone.data(), AL_FORMAT_STEREO16, 400, 100));
    EXPECT_EQ(engine->bufferSizeInBytes(3), 400);
    EXPECT_TRUE(engine->unloadBuffer(3));
    EXPECT_FALSE(engine->validateBufferId(3));
    // Unloaded ids answer -1 for size, and unloading id 64, past the table, fails.
    EXPECT_EQ(engine->bufferSizeInBytes(3), -1);
    EXPECT_FALSE(engine->unloadBuffer(64));
    EXPECT_FALSE(engine->loadBufferFromData(-1, tone.data(), AL_FORMAT_MONO16, 200, 44100));
    // A null data pointer fails the load and marks the slot FAILED.
    EXPECT_FALSE(engine->loadBufferFromData(4, nullptr, AL_FORMAT_MONO16, 200, 44100));
    EXPECT_EQ(engine->_bufferInfoAt(4)->bufferState, SN_BUFFER_STATE_FAILED);
}

TEST_F(EngineTest, UnloadDetachesThePlayingSourcesAndAReloadPlaysAgain) {
    ASSERT_TRUE(load(0));
    ALuint s = engine->playSound(0, 0, 1, 0, 1, true);
    const int slot = slotOf(s);
    ASSERT_GE(slot, 0);
    EXPECT_NE(engine->_sourceInfoAt(slot)->attachedBufferId, 0u);
    // Unloading a buffer under a looping source stops that source and clears its attached id.
    // Playing the emptied id then answers the mute sentinel until it is loaded again.
    EXPECT_TRUE(engine->unloadBuffer(0));
    EXPECT_EQ(engine->_sourceInfoAt(slot)->attachedBufferId, 0u);
    EXPECT_FALSE(playing(slot));
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kMute);
    ASSERT_TRUE(load(0));
    EXPECT_GE(slotOf(engine->playSound(0, 0, 1, 0, 1, false)), 0);
}

TEST_F(EngineTest, BufferDurationSizeAndFrequency) {
    struct Case {
        ALenum format;
        ALsizei size;
        ALsizei freq;
        float seconds;
    };
    // Duration is bytes / (channels * bytes per sample) / rate. Stereo 16-bit gives 44100 / 4 /
    // 11025 = 1 s, and mono 8-bit gives 11025 / 1 / 22050 = 0.5 s.
    const Case cases[] = {
        {AL_FORMAT_STEREO16, 4 * 11025, 11025, 1.0f},
        {AL_FORMAT_MONO16, 2 * 22050, 22050, 1.0f},
        {AL_FORMAT_STEREO8, 22050, 22050, 0.5f},
        {AL_FORMAT_MONO8, 11025, 22050, 0.5f},
    };
    // One zeroed block large enough for every case, since only size, format and rate are checked.
    std::vector<char> data(4 * 22050, 0);
    for (const Case& c : cases) {
        ASSERT_TRUE(engine->loadBufferFromData(5, data.data(), c.format, c.size, c.freq));
        EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(5), c.seconds);
        EXPECT_EQ(engine->bufferSizeInBytes(5), c.size);
        EXPECT_EQ(engine->bufferFrequencyInHertz(5), c.freq);
    }
    // An empty id, a negative id and an id past the table all answer -1.
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(6), -1.0f);
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(-3), -1.0f);
    EXPECT_EQ(engine->bufferFrequencyInHertz(999), -1);
}

TEST_F(EngineTest, MuteKeepsTheMasterGainToRestore) {
    auto listenerGain = [] {
        ALfloat g = -1;
        alGetListenerf(AL_GAIN, &g);
        return g;
    };
    // Muting writes 0 to the listener while masterGain() keeps the stored value, and unmuting
    // writes that value back.
    engine->setMasterGain(0.8f);
    engine->setMute(true);
    EXPECT_FLOAT_EQ(listenerGain(), 0.0f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.8f);
    engine->setMute(false);
    EXPECT_FLOAT_EQ(listenerGain(), 0.8f);

    engine->setMute(true);
    engine->setMasterGain(0.3f);  // while muted: kept for later
    EXPECT_FLOAT_EQ(listenerGain(), 0.0f);
    engine->setMute(true);        // unchanged: nothing happens
    engine->setMute(false);
    EXPECT_FLOAT_EQ(listenerGain(), 0.3f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.3f);
}

TEST_F(EngineTest, SoundSourcesLockTheirSlotUntilReleased) {
    ASSERT_TRUE(load(0));
    ASSERT_TRUE(engine->defineSourceGroups(std::vector<int>{3}));
    // With one group of three slots, the held source takes slot 0 and starts at pitch 1, gain 1,
    // pan 0 and not looping. Plays then cycle over slots 1 and 2 only.
    OWRef<SNSoundSource> held = engine->soundSourceForSound(0, 0);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->sourceIndex(), 0);
    EXPECT_EQ(held->soundId(), 0);
    EXPECT_FLOAT_EQ(held->pitch(), 1.0f);
    EXPECT_FLOAT_EQ(held->gain(), 1.0f);
    EXPECT_FLOAT_EQ(held->pan(), 0.0f);
    EXPECT_FALSE(held->looping());
    EXPECT_EQ(engine->_sourceGroupAt(0)->sourceStatuses[0] & 1, 1);
    EXPECT_EQ(play(0, 3), (std::vector<int>{1, 2, 1}));

    held = nullptr;
    OWAutoreleasePool::drainCurrent();  // the last owner goes: the slot is free again
    EXPECT_EQ(engine->_sourceGroupAt(0)->sourceStatuses[0] & 1, 0);
    // After release, the cycle goes on from where it stood, 2, 0, 1, now including slot 0 again.
    EXPECT_EQ(play(0, 3), (std::vector<int>{2, 0, 1}));

    // Every slot held: no sound source, and the failed attempt keeps nothing locked.
    std::vector<OWRef<SNSoundSource>> all;
    // With all three slots held, neither a new sound source nor a play gets a slot. Group 7 and
    // buffer 999 also give no source.
    for (int i = 0; i < 3; ++i) all.emplace_back(engine->soundSourceForSound(0, 0));
    EXPECT_EQ(engine->soundSourceForSound(0, 0), nullptr);
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kNoSource);
    EXPECT_EQ(engine->soundSourceForSound(0, 7), nullptr);
    EXPECT_EQ(engine->soundSourceForSound(999, 0), nullptr);
}

TEST_F(EngineTest, SoundSourceControlsMuteAndEnable) {
    ASSERT_TRUE(load(0));
    std::vector<int16_t> oneSecond(44100, 0);
    // One second of silence in buffer 1 lets the duration be checked after setSoundId moves the
    // source onto it.
    ASSERT_TRUE(engine->loadBufferFromData(1, oneSecond.data(), AL_FORMAT_MONO16, 2 * 44100, 44100));
    OWRef<SNSoundSource> s = engine->soundSourceForSound(0, 0);
    ASSERT_TRUE(s);
    s->setPitch(1.5f);
    s->setPan(-0.5f);
    s->setLooping(true);
    EXPECT_FLOAT_EQ(s->pitch(), 1.5f);
    EXPECT_FLOAT_EQ(s->pan(), -0.5f);
    EXPECT_TRUE(s->looping());
    EXPECT_TRUE(s->play());
    EXPECT_TRUE(s->isPlaying());
    EXPECT_TRUE(s->pause());
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->rewind());
    EXPECT_EQ(s->lastError(), AL_NO_ERROR);

    s->setGain(0.6f);
    // Mute writes gain 0 to OpenAL and keeps the requested gain. Later setGain calls change only
    // the stored value until unmute.
    s->setMute(true);
    s->setGain(0.25f);  // comes into effect on unmute
    ALfloat live = -1;
    alGetSourcef(s->sourceId(), AL_GAIN, &live);
    EXPECT_FLOAT_EQ(live, 0.0f);
    EXPECT_FLOAT_EQ(s->gain(), 0.25f);
    s->setMute(false);
    alGetSourcef(s->sourceId(), AL_GAIN, &live);
    EXPECT_FLOAT_EQ(live, 0.25f);

    s->play();
    // A disabled source stops and refuses to play until it is enabled again.
    s->setEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(s->play());
    s->setEnabled(true);

    s->setSoundId(1);
    EXPECT_EQ(s->soundId(), 1);
    EXPECT_FLOAT_EQ(s->durationInSeconds(), 1.0f);
    EXPECT_TRUE(s->stop());
}

TEST_F(EngineTest, InterruptGroupPassesMuteAndEnableToItsMembers) {
    ASSERT_TRUE(load(0));
    OWRef<SNSoundSource> a = engine->soundSourceForSound(0, 0);
    OWRef<SNSoundSource> b = engine->soundSourceForSound(0, 0);
    // The group stores mute and enable and applies them to every member, including on entry. A
    // plain OWObject does not take part in the protocol and is refused.
    OWRef<SNAudioInterruptTargetGroup> group = OWRef<SNAudioInterruptTargetGroup>::adopt(new SNAudioInterruptTargetGroup());
    ASSERT_TRUE(group->init());
    group->setMute(true);
    group->addAudioInterruptTarget(a.get());  // takes the group's state on entry
    EXPECT_TRUE(a->mute());
    group->addAudioInterruptTarget(b.get());
    OWRef<OWObject> stranger = OWRef<OWObject>::adopt(new OWObject());
    EXPECT_FALSE(group->addAudioInterruptTarget(stranger.get()));

    group->setEnabled(false);
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(b->enabled());
    // A removed member keeps the state it had when it left, so b stays muted and disabled.
    group->removeAudioInterruptTarget(b.get());
    group->setMute(false);
    group->setEnabled(true);
    EXPECT_FALSE(a->mute());
    EXPECT_TRUE(a->enabled());
    EXPECT_TRUE(b->mute());
    EXPECT_FALSE(b->enabled());
    // The engine adopts the protocol too.
    group->addAudioInterruptTarget(engine);
    group->setMute(true);
    EXPECT_TRUE(engine->mute());
    group->removeAudioInterruptTarget(engine);
}

TEST_F(EngineTest, PlayWithoutACurrentContextPostsBadAlContext) {
    ASSERT_TRUE(load(0));
    OWRef<SNSoundSource> source = engine->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    int notices = 0;
    OWObject* token = OWNotificationCenter::defaultCenter()->addObserverForName(
        "kSNN_BadAlContext", nullptr, [&](OWNotification* n) {
            EXPECT_EQ(n->object(), nullptr);
            ++notices;
        });
    // With no current context, each attempt posts kSNN_BadAlContext with a null object. playSound
    // answers the no-source sentinel and the source's play fails, which makes two notices.
    alcMakeContextCurrent(nullptr);
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kNoSource);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(source->play());
    EXPECT_EQ(notices, 2);
    OWNotificationCenter::defaultCenter()->removeObserver(token);
    // The loopback's context is made current again, so the last play gets a slot.
    loopback.makeCurrent();
    EXPECT_GE(slotOf(engine->playSound(0, 0, 1, 0, 1, false)), 0);
}

TEST(SoundEngineDefaultDevice, OpensTheDeviceAtTheMixerRateSetBeforehand) {
    // The test environment's null driver stands in for a sound card.
    struct Case {
        float set;       // 0: none set
        float recorded;
    };
    // With no rate set, the device opens at 44100 Hz. After setMixerSampleRate(22050), the engine,
    // SNMixerOutputRate and the device's ALC_FREQUENCY all report 22050.
    for (const Case& c : {Case{0.0f, 44100.0f}, Case{22050.0f, 22050.0f}}) {
        if (c.set > 0) SNSoundEngine::setMixerSampleRate(c.set);
        OWRef<SNSoundEngine> engine = OWRef<SNSoundEngine>::adopt(new SNSoundEngine());
        ASSERT_TRUE(engine->init());
        ASSERT_TRUE(engine->functioning());
        EXPECT_EQ(engine->sourceTotal(), 32);
        EXPECT_FLOAT_EQ(SNSoundEngine::mixerSampleRate(), c.recorded);
        EXPECT_EQ(SNMixerOutputRate(), c.recorded);
        ALCint frequency = 0;
        alcGetIntegerv(alcGetContextsDevice(engine->openALContext()), ALC_FREQUENCY, 1, &frequency);
        EXPECT_EQ(frequency, static_cast<ALCint>(c.recorded));
    }
    EXPECT_EQ(alcGetCurrentContext(), nullptr);  // the engine closed what it opened
}

TEST_F(EngineTest, LoadsAListOfFilesOnAWorkerThread) {
    SNTestTone t;
    t.seconds = 0.05;
    const std::string a = snTestTempPath("async-a.wav"), b = snTestTempPath("async-b.caf");
    ASSERT_TRUE(snTestWriteTone(a, t));
    t.majorFormat = SF_FORMAT_CAF;
    ASSERT_TRUE(snTestWriteTone(b, t));

    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // The completion notice is awaited through a condition variable, and the lock guards done,
    // which the observer block sets.
    OWObject* token = OWNotificationCenter::defaultCenter()->addObserverForName(
        "kSNN_AsynchLoadComplete", nullptr, [&](OWNotification*) {
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });
    OWRef<OWArray> requests = OWRef<OWArray>::adopt(new OWArray(3));
    auto request = [&](int id, const std::string& path) {
        OWRef<SNBufferLoadRequest> r = OWRef<SNBufferLoadRequest>::adopt(new SNBufferLoadRequest());
        r->init(id, path);
        requests->addObject(r.get());
    };
    request(3, a);
    // Id 70 lies past the 64-slot table, so the table grows once, to 80. The missing file leaves
    // id 4 FAILED while the other two load.
    request(70, b);
    request(4, snTestTempPath("async-missing.wav"));
    engine->loadBuffersAsynchronously(requests.get());
    {
        std::unique_lock<std::mutex> lock(m);
        // The wait is bounded at 60 s so a lost notice fails the test instead of hanging it, and
        // the predicate covers spurious wake-ups.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
    }
    OWNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_FLOAT_EQ(engine->asynchLoadProgress(), 1.0f);
    EXPECT_TRUE(engine->validateBufferId(3));
    EXPECT_TRUE(engine->validateBufferId(70));
    EXPECT_EQ(engine->bufferTotal, 80);
    EXPECT_EQ(engine->_bufferInfoAt(4)->bufferState, SN_BUFFER_STATE_FAILED);
}

TEST(SoundSourceOutlivingItsEngine, IsCutLooseInsteadOfCallingADestroyedEngine) {
    OWAutoreleasePool pool;
    SNTestLoopback loopback;
    ASSERT_TRUE(loopback.ok());
    SNSoundEngine* engine = new SNSoundEngine();
    ASSERT_TRUE(engine->initWithDevice(loopback.device(), loopback.context()));
    OWRef<SNSoundSource> source = engine->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    // Releasing this reference ends the engine while the sound source is still held. Afterwards,
    // duration answers -1 and setSoundId is ignored.
    engine->release();
    EXPECT_FLOAT_EQ(source->durationInSeconds(), -1.0f);
    source->setSoundId(3);
    EXPECT_EQ(source->soundId(), 0);
    source = nullptr;  // the destructor no longer reaches the engine
    OWAutoreleasePool::drainCurrent();
}
