// The buffer manager: one id per file name, ids of released files reused
// last released first, and a failed load keeping its id for the next file.
#include <gtest/gtest.h>

#include "OWFileUtils.h"
#include "SNBufferManager.h"
#include "SNSoundEngine.h"
#include "sn_test_audio.h"

namespace {

// Builds a loopback device, a sound engine on it and a buffer manager on that engine. The resource
// root points at a temporary bundle, so bare names such as "a.wav" resolve inside it.
struct BufferManagerTest : ::testing::Test {
    SNTestLoopback loopback{44100, 2, true};
    SNSoundEngine* engine = nullptr;
    SNBufferManager* manager = nullptr;
    std::string root;

    void SetUp() override {
        ASSERT_TRUE(loopback.ok()) << loopback.error();
        engine = new SNSoundEngine();
        ASSERT_TRUE(engine->initWithDevice(loopback.device(), loopback.context()));
        manager = new SNBufferManager();
        ASSERT_TRUE(manager->initWithEngine(engine));
        // A bundle of five sounds and one file that is not a sound.
        root = snTestTempDir("bm-bundle");
        // TearDown clears this root so that later tests do not resolve names into this bundle.
        OWFileUtils::setResourceRoot(root);
        SNTestTone t;
        t.seconds = 0.02;
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) {
            // Raising the frequency for each file makes every file's content different.
            t.frequency += 100;
            ASSERT_TRUE(snTestWriteTone(root + "/" + name, t));
        }
        // Text in a .wav file gives a name that exists but cannot be decoded; the failed-load test
        // uses it.
        FILE* f = std::fopen((root + "/broken.wav").c_str(), "wb");
        std::fputs("not a sound", f);
        std::fclose(f);
    }
    void TearDown() override {
        OWFileUtils::setResourceRoot("");
        if (manager) manager->release();
        if (engine) engine->release();
    }
};

}  // namespace

TEST_F(BufferManagerTest, SameNameLoadsOnceAndUnknownNamesWithoutCreateLoadNothing) {
    // With create false, the call only looks the name up. An unknown name answers -1 and takes no
    // engine id.
    EXPECT_EQ(manager->bufferForFile("a.wav", false), -1);
    EXPECT_FALSE(engine->validateBufferId(0));
    const int a = manager->bufferForFile("a.wav", true);
    EXPECT_EQ(a, 0);
    EXPECT_TRUE(engine->validateBufferId(a));
    // The engine's buffer name is kept so a later check can show that asking again does not reload
    // the file.
    const ALuint name = engine->_bufferInfoAt(a)->bufferId;
    EXPECT_EQ(manager->bufferForFile("a.wav", true), a);
    EXPECT_EQ(manager->bufferForFile("a.wav", false), a);
    EXPECT_EQ(engine->_bufferInfoAt(a)->bufferId, name);  // not reloaded
    // Another spelling of the same file is another entry.
    EXPECT_EQ(manager->bufferForFile(root + "/a.wav", true), 1);
    // Two ids were handed out (0 and 1), so the next one is 2.
    EXPECT_EQ(manager->nextBufferId, 2);
}

TEST_F(BufferManagerTest, ReleasedIdsAreReusedLastInFirstOut) {
    // The three files get ids 0, 1 and 2 in that order.
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) ASSERT_GE(manager->bufferForFile(name, true), 0);
    manager->releaseBufferForFile("a.wav");  // id 0
    manager->releaseBufferForFile("c.wav");  // id 2
    // Releasing a name that was never loaded has no effect: only ids 2 and 0 are reused below.
    manager->releaseBufferForFile("never-loaded.wav");
    EXPECT_FALSE(engine->validateBufferId(0));
    EXPECT_FALSE(engine->validateBufferId(2));
    EXPECT_EQ(manager->bufferForFile("a.wav", false), -1);

    struct Step {
        const char* file;
        int id;
    };
    // Ids 0 and then 2 were freed, so 2 comes back first and 0 next. With the free list empty,
    // a.wav gets a new id, 3.
    const Step steps[] = {{"d.wav", 2}, {"e.wav", 0}, {"a.wav", 3}};
    for (const Step& s : steps) EXPECT_EQ(manager->bufferForFile(s.file, true), s.id) << s.file;
    EXPECT_TRUE(manager->freedBuffers.empty());
}

TEST_F(BufferManagerTest, AFailedLoadAnswersMinusOneAndKeepsItsIdForTheNextFile) {
    ASSERT_EQ(manager->bufferForFile("a.wav", true), 0);
    // The failures are undecodable content, a missing .wav and a missing .caf. Each one lands on
    // id 1, because a failed load keeps its id.
    for (const char* bad : {"broken.wav", "missing.wav", "missing.caf"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(manager->bufferForFile(bad, true), -1);
        EXPECT_EQ(engine->_bufferInfoAt(1)->bufferState, SN_BUFFER_STATE_FAILED);
        // The failed name is not remembered as loaded, so a plain lookup also answers -1.
        EXPECT_EQ(manager->bufferForFile(bad, false), -1);
        // Playing the failed buffer answers the mute sentinel.
        EXPECT_EQ(engine->playSound(1, 0, 1, 0, 1, false), SN_SOUND_ENGINE_MUTE_SENTINEL);
    }
    // The next good file takes id 1, which the failures held, so no new id is used.
    EXPECT_EQ(manager->bufferForFile("b.wav", true), 1);
    EXPECT_EQ(manager->nextBufferId, 2);
}

TEST(BufferManagerWithoutEngine, AnswersMinusOne) {
    OWRef<SNBufferManager> manager = OWRef<SNBufferManager>::adopt(new SNBufferManager());
    // With no engine, every lookup answers -1 and a release is harmless.
    manager->initWithEngine(nullptr);
    EXPECT_EQ(manager->bufferForFile("a.wav", true), -1);
    manager->releaseBufferForFile("a.wav");
}
