// A machine without sound: no OpenAL device opens. The engine still starts,
// is not functioning, and every call answers its failure value.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SNBufferManager.h"
#include "SNSoundEngine.h"
#include "SNSoundSource.h"
#include "sn_test_audio.h"

namespace {
// OpenAL reads its driver list on first use: name a driver that does not exist.
const int kNoDriver = (setenv("ALSOFT_DRIVERS", "sn-no-such-driver", 1), 0);
}  // namespace

// Naming kNoDriver ties the test to its initializer, which sets the variable during static
// initialization, before either start below.
TEST(SoundEngineWithoutDevice, EveryCallAnswersItsFailureValue) {
    (void)kNoDriver;
    OWAutoreleasePool pool;
    // Each case starts the engine one way; both must report success without a device, and every
    // check after the start runs for both.
    struct Case {
        const char* what;
        bool (*start)(SNSoundEngine*);
    };
    const Case cases[] = {
        {"default device", [](SNSoundEngine* e) { return e->init(); }},
        {"no device given", [](SNSoundEngine* e) { return e->initWithDevice(nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OWRef<SNSoundEngine> engine = OWRef<SNSoundEngine>::adopt(new SNSoundEngine());
        // An assert: if starting fails, the remaining checks for this case would not describe a
        // started engine.
        ASSERT_TRUE(c.start(engine.get()));
        EXPECT_FALSE(engine->functioning());
        EXPECT_FALSE(engine->enabled());
        EXPECT_EQ(engine->openALContext(), nullptr);
        EXPECT_EQ(engine->sourceTotal(), 0);

        // 400 silent 16-bit samples make the 800 bytes passed below, so the data itself is well
        // formed.
        std::vector<int16_t> samples(400, 0);
        EXPECT_FALSE(engine->loadBufferFromData(0, samples.data(), AL_FORMAT_MONO16, 800, 22050));
        EXPECT_FALSE(engine->loadBuffer(0, snTestTempPath("whatever.wav")));
        EXPECT_FALSE(engine->unloadBuffer(0));
        EXPECT_FALSE(engine->validateBufferId(0));
        EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(0), -1.0f);
        EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), SN_SOUND_ENGINE_MUTE_SENTINEL);
        // Enabling does not make a device-less engine play: playSound still answers the mute
        // sentinel.
        engine->setEnabled(true);
        EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), SN_SOUND_ENGINE_MUTE_SENTINEL);
        EXPECT_EQ(engine->soundSourceForSound(0, 0), nullptr);
        EXPECT_FALSE(engine->defineSourceGroups(std::vector<int>{4}));
        EXPECT_EQ(engine->_getSourceIndexForSourceGroup(0), static_cast<int>(SN_SOUND_ENGINE_NO_SOURCE_SENTINEL));
        // These return nothing; the test only needs them to return on an engine with no context.
        engine->stopSourceGroup(0);
        engine->stopSound(1);
        engine->stopAllSounds();
        engine->setSourceGroupEnabled(0, true);
        engine->setSourceGroupNonInterruptible(0, true);
        engine->setMasterGain(0.5f);
        engine->setMute(true);
        engine->setMute(false);
        // The master gain is kept and answered without a device, and the mute toggle leaves it at
        // 0.5.
        EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);

        OWRef<SNBufferManager> manager = OWRef<SNBufferManager>::adopt(new SNBufferManager());
        manager->initWithEngine(engine.get());
        EXPECT_EQ(manager->bufferForFile("a.wav", true), -1);
    }
}
