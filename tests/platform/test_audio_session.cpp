/*
 * Tests the shared audio session: scripted activation refusals, category changes that keep the old
 * category on failure, interruptions passed to listeners and to the delegate, and scriptable
 * device state. The session is a single shared instance, so the fixture resets it before and after
 * every test. Journal writes each call it receives into one shared vector, tagged with its name,
 * so a test can check the order of calls across several objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OWAudioSession.h"

namespace {

// Implements both the delegate and the listener interface, so the same type can stand in for the
// delegate and for a player.
struct Journal : OWAudioSessionDelegate, OWAudioSessionInterruptionListener {
    std::vector<std::string>* log;
    std::string name;
    Journal(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void beginInterruption() override { log->push_back(name + ".begin"); }
    void endInterruption() override { log->push_back(name + ".end"); }
    void sessionInterruptionBegan() override { log->push_back(name + ".began"); }
    void sessionInterruptionEnded(unsigned flags) override { log->push_back(name + ".ended" + std::to_string(flags)); }
};

// Overrides only the flags form of the end call, to show that a delegate providing it receives the
// flags and is given nothing for the begin call.
struct FlagsDelegate : OWAudioSessionDelegate {
    std::vector<std::string>* log;
    explicit FlagsDelegate(std::vector<std::string>* l) : log(l) {}
    void endInterruptionWithFlags(unsigned flags) override { log->push_back("flags" + std::to_string(flags)); }
};

class AudioSession : public ::testing::Test {
protected:
    void SetUp() override { session()->reset(); }
    void TearDown() override { session()->reset(); }
    static OWAudioSession* session() { return OWAudioSession::sharedInstance(); }
};

TEST_F(AudioSession, ScriptedRefusalsAreCountedDown) {
    // A count of 0 refuses nothing, 2 refuses the first two activations, and -1 refuses every one
    // of them.
    struct Case { int refusals; std::vector<bool> answers; };
    const Case cases[] = {
        {0, {true, true}},
        {2, {false, false, true, true}},
        {-1, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        session()->reset();
        session()->setRefusedActivations(c.refusals);
        for (size_t i = 0; i < c.answers.size(); ++i) {
            std::string error;
            bool ok = session()->setActive(true, &error);
            EXPECT_EQ(ok, c.answers[i]) << "refusals " << c.refusals << " attempt " << i;
            EXPECT_EQ(session()->isActive(), ok);
            // An error message is filled in exactly when activation fails.
            EXPECT_EQ(error.empty(), ok);
            session()->setActive(false);  // deactivation is never refused nor counted
        }
        // Only activations are counted, so the attempts equal the number of scripted answers.
        EXPECT_EQ(session()->activationAttempts(), static_cast<int>(c.answers.size()));
    }
}

TEST_F(AudioSession, CategoryChangesKeepTheOldCategoryOnFailure) {
    // After a reset the category is back to SoloAmbient.
    EXPECT_EQ(session()->category(), AVAudioSessionCategorySoloAmbient);
    EXPECT_TRUE(session()->setCategory(AVAudioSessionCategoryAmbient));
    EXPECT_EQ(session()->category(), AVAudioSessionCategoryAmbient);

    std::string error;
    EXPECT_FALSE(session()->setCategory("Loud", &error));
    // An unknown category is rejected with its name in the error message.
    EXPECT_NE(error.find("Loud"), std::string::npos);
    // Once this is set, even a valid category is refused and the current one is kept.
    session()->setCategoryChangesFail(true);
    EXPECT_FALSE(session()->setCategory(AVAudioSessionCategoryPlayback));
    EXPECT_EQ(session()->category(), AVAudioSessionCategoryAmbient);
}

TEST_F(AudioSession, InterruptionsReachPlayersAndDelegateInOrder) {
    std::vector<std::string> log;
    Journal delegate(&log, "delegate"), player(&log, "player");
    session()->setDelegate(&delegate);
    session()->addInterruptionListener(&player);
    session()->addInterruptionListener(&player);  // once only
    ASSERT_TRUE(session()->setActive(true));

    session()->beginInterruption();
    EXPECT_FALSE(session()->isActive());
    EXPECT_TRUE(session()->isInterrupted());
    session()->beginInterruption();  // already interrupted: nothing more
    session()->endInterruption(AVAudioSessionInterruptionFlags_ShouldResume);
    session()->endInterruption(0);  // no interruption on: nothing
    // On begin the listener hears first and the delegate second; on end the delegate hears first
    // and the listener gets the flags, here 1 for ShouldResume. The second listener registration
    // added nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"player.began", "delegate.begin", "delegate.end", "player.ended1"}));
    // The session stays inactive until someone activates it again.
    EXPECT_FALSE(session()->isActive());

    log.clear();
    session()->removeInterruptionListener(&player);
    FlagsDelegate flags(&log);
    session()->setDelegate(&flags);
    session()->beginInterruption();
    session()->endInterruption(0);
    // The removed player hears nothing, and the flags-only delegate logs just the end call, with
    // flags 0.
    EXPECT_EQ(log, (std::vector<std::string>{"flags0"}));
}

// A listener may leave from inside its own call (as a player released by its
// delegate does) without waiting for itself, and is not called again.
TEST_F(AudioSession, AListenerLeavingFromItsOwnCallIsNotCalledAgain) {
    struct Leaver : OWAudioSessionInterruptionListener {
        int began = 0, ended = 0;
        void sessionInterruptionBegan() override {
            ++began;
            OWAudioSession::sharedInstance()->removeInterruptionListener(this);
        }
        void sessionInterruptionEnded(unsigned) override { ++ended; }
    } leaver;
    auto* s = OWAudioSession::sharedInstance();
    s->addInterruptionListener(&leaver);
    s->beginInterruption();
    s->endInterruption(0);
    s->beginInterruption();
    // The listener removed itself during its first began call, so it gets neither the end call nor
    // the second begin.
    EXPECT_EQ(leaver.began, 1);
    EXPECT_EQ(leaver.ended, 0);
}

TEST_F(AudioSession, DeviceStateIsScriptable) {
    EXPECT_FALSE(session()->isOtherAudioPlaying());
    // A reset device reports no other audio playing and a "Speaker" route, and an empty route is
    // accepted as set.
    EXPECT_EQ(session()->currentRoute(), "Speaker");
    session()->setOtherAudioPlaying(true);
    session()->setCurrentRoute("");
    EXPECT_TRUE(session()->isOtherAudioPlaying());
    EXPECT_EQ(session()->currentRoute(), "");
}

}  // namespace
