// A clean audio stack for a test: the audio manager builds its sound engine on
// a loopback device, the music player's main-thread tasks wait in a queue the
// test runs, and the audio session and the manager's class state are reset
// around every test. Header-only: test programs link the audio library.
#pragma once

#include <gtest/gtest.h>

#include <AL/alc.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "OWAudioSession.h"
#include "SNAudioManager.h"
#include "SNMusicPlayer.h"
#include "SNSoundEngine.h"
#include "sn_test_audio.h"

class SNAudioStackTest : public ::testing::Test {
protected:
    static constexpr int kRate = 22050;

    void SetUp() override {
        OWAudioSession::sharedInstance()->reset();
        ASSERT_TRUE(lb.ok()) << lb.error();
        SNAudioManager::end();
        SNAudioManager::_resetClassState();
        SNAudioManager::setSoundEngineMaker([this] {
            auto* e = new SNSoundEngine();
            e->initWithDevice(lb.device(), lb.context());
            return e;
        });
        SNMusicPlayer::setMainThreadPoster([this](std::function<void()> t) {
            std::lock_guard<std::mutex> lk(tasksMutex_);
            tasks_.push_back(std::move(t));
        });
    }

    void TearDown() override {
        runTasks();
        SNAudioManager::end();
        SNAudioManager::_resetClassState();
        SNAudioManager::setSoundEngineMaker(nullptr);
        OWAutoreleasePool::drainCurrent();
        runTasks();
        SNMusicPlayer::setMainThreadPoster(nullptr);
        alcMakeContextCurrent(nullptr);
        OWAudioSession::sharedInstance()->reset();
    }

    // Runs the main-thread tasks posted so far; answers how many ran.
    int runTasks() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> lk(tasksMutex_);
            run.swap(tasks_);
        }
        for (auto& t : run) t();
        return static_cast<int>(run.size());
    }

    // A sine file of `seconds` at the stack's rate, in the scratch folder.
    std::string tone(const std::string& name, double seconds) {
        SNTestTone t;
        t.rate = kRate;
        t.seconds = seconds;
        std::string path = snTestTempPath(name);
        EXPECT_TRUE(snTestWriteTone(path, t));
        return path;
    }

    SNTestLoopback lb{kRate, 2};

private:
    std::mutex tasksMutex_;
    std::vector<std::function<void()>> tasks_;
};
