// A game sound stack for a test: the audio stack on a loopback device, the
// game's sound table written as short tones into a scratch bundle, an
// application delegate holding the two switches, and a fresh game sound
// manager per test. Engines the audio manager builds are counted, with the
// mixer rate asked for at the moment of each build.
#pragma once

#include <atomic>
#include <string>

#include "DGDapplegroveAppDelegate.h"
#include "OWArray.h"
#include "RootViewController.h"
#include "UIView.h"
#include "GameSoundManager.h"
#include "OWApplication.h"
#include "OWFileUtils.h"
#include "SimpleAudioEngine.h"
#include "sn_test_audio_stack.h"

class GameSoundTest : public SNAudioStackTest {
protected:
    void SetUp() override {
        GameSoundManager::_resetShared();
        SimpleAudioEngine::end();
        SNAudioStackTest::SetUp();
        SNSoundEngine::setMixerSampleRate(44100.0f);
        builds.store(0);
        rateAtBuild.store(0.0f);
        useEngines(true);
        bundle = snTestTempDir("game-sound-bundle");
        for (const char* name : kDGSoundTable) {
            SNTestTone t;
            t.rate = kRate;
            t.seconds = 0.05;
            if (std::string(name).ends_with(".caf")) t.majorFormat = 0x180000;  // SF_FORMAT_CAF
            ASSERT_TRUE(snTestWriteTone(bundle + "/" + name, t)) << name;
        }
        OWFileUtils::setResourceRoot(bundle);
        OWApplication::sharedApplication()->reset();
        delegate = OWRef<DGDapplegroveAppDelegate>::adopt(new DGDapplegroveAppDelegate);
        delegate->setIsGameSoundOn(true);
        delegate->setIsGameMusicOn(true);
        OWApplication::sharedApplication()->setDelegate(delegate.get());
    }

    void TearDown() override {
        GameSoundManager::_resetShared();
        OWAutoreleasePool::drainCurrent();
        SimpleAudioEngine::end();
        SNAudioStackTest::TearDown();
        OWApplication::sharedApplication()->setDelegate(nullptr);
        delegate = nullptr;
        OWFileUtils::setResourceRoot("");
    }

    // Builds on the loopback device (working) or with no device at all.
    void useEngines(bool working) {
        SNAudioManager::setSoundEngineMaker([this, working] {
            builds.fetch_add(1);
            rateAtBuild.store(SNSoundEngine::mixerSampleRate());
            auto* e = new SNSoundEngine();
            if (working) e->initWithDevice(lb.device(), lb.context());
            else e->initWithDevice(nullptr, nullptr);
            return e;
        });
    }

    static bool played(ALuint answer) {
        return answer != 0 && answer != SN_SOUND_ENGINE_MUTE_SENTINEL && answer != SN_SOUND_ENGINE_NO_SOURCE_SENTINEL;
    }

    std::string bundle;
    OWRef<DGDapplegroveAppDelegate> delegate;
    std::atomic<int> builds{0};
    std::atomic<float> rateAtBuild{0.0f};
};
