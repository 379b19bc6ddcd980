// The way back into play in the launched game: the boss intro after a first
// land level's last normal picture and its Continue into the boss picture;
// Next into the following level; Play and Replay after a fail; the resume
// dialog of a level left unfinished (its picture or the boss, Play, Back to
// the level's own land), also after the game was killed and launched again:
// a process of its own plays level 1 on the bundle's packages to its third
// picture or to its boss and kills itself, and the game launched again on
// its home offers that picture or the boss. Every way out taken while a
// package fails to load lands where it leads with no error over it; with no
// way out the failure is told once.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "DGQuickAlert.h"
#include "DGRandom.h"
#include "DGSceneRegistry.h"
#include "OWRandom.h"
#include "SNAudioManager.h"
#include "SNLongAudioSource.h"
#include "SimpleAudioEngine.h"
#include "dg_art_lettering_checks.h"
#include "stage_autoplayer.h"
#include "stage_level_end_fixture.h"
#include "stage_layout_checks.h"

namespace {

using Layer = DGSpotStageLayer;
using WayBack = dgtest::LevelEndTest;

// The file on the music channel, or "none" when no music plays.
std::string musicFile() {
    SNAudioManager* audio = SimpleAudioEngine::audioManager();
    SNLongAudioSource* music = audio ? audio->backgroundMusic() : nullptr;
    if (!music || !SimpleAudioEngine::sharedEngine()->isBackgroundMusicPlaying()) return "none";
    const std::string path = music->audioSourceFilePath();
    return path.substr(path.find_last_of('/') + 1);
}

// The killed process: this test program run again with only the child's
// test, told where it dies and in which home.
constexpr const char* kKillAt = "DG_TEST_KILL_AT";      // "picture" or "boss"
constexpr const char* kKillHome = "DG_TEST_KILL_HOME";  // the parent's home

class KilledGame : public dgtest::StageAutoplayTest {
protected:
    // Runs the child test in a process of its own and waits for it (at most
    // five minutes); answers its wait status.
    int runChild(const char* at) {
        const std::string filter = "--gtest_filter=KilledGame.ChildPlaysLevel1UntilItKillsItself";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(std::string(kKillAt) + "=" + at);
        env.push_back(std::string(kKillHome) + "=" + home);
        std::vector<char*> envp, argv;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe";
        std::string arg = filter;
        argv = {self.data(), arg.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        int status = 0;
        for (int i = 0; i < 3000; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return status;
            usleep(100000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the child did not end in five minutes";
        return status;
    }
    Layer* stage() const { return stageLayer(); }
    OWNode* child(int32_t tag) const { return stage() ? stage()->getChildByTag(tag) : nullptr; }
};

}  // namespace

TEST_F(WayBack, AfterTheLastNormalPictureTheBossIntroLeadsIntoTheBossPicture) {
    Layer* layer = play(1);
    ASSERT_NE(layer, nullptr);
    const int32_t opened = layer->leavesOpenedCount();
    layer->setPictureForTesting(kModelBossPicture, 0);
    end(kDGStageStatusToBoss, 2000, 300, 0);
    // The boss is saved as the level's place before its intro.
    EXPECT_TRUE(profile()->getProgressBossStatus(1));
    EXPECT_EQ(file().stageProgress(1), 0);
    ASSERT_NE(waitFor(99, 6), nullptr) << "TheBoss.png";
    EXPECT_NE(child(123), nullptr) << "the tip text";
    EXPECT_NE(child(124), nullptr) << "the tip header";
    steps(1);
    frame("way_back", "boss_intro");
    OWMenuItem* go = nullptr;
    ASSERT_NE(waitFor(Layer::kTagBossContinue), nullptr);
    go = button(Layer::kTagBossContinue);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusReady);
    EXPECT_EQ(layer->gameModelStatus(), kModelBossPicture);
    steps(1);
    tapNode(go);
    EXPECT_FALSE(go->isEnabled()) << "Continue disables itself";
    for (int i = 0; i < 240 && layer->stageStatus() != kDGStageStatusPlaying; ++i) step();
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
    EXPECT_EQ(layer->leavesOpenedCount(), opened + 1);
    for (int32_t tag : {99, 122, 123, 124}) EXPECT_EQ(child(tag), nullptr) << tag;
}

TEST_F(WayBack, NextAfterAPassStartsTheFollowingLevelAtItsFirstPicture) {
    Layer* layer = play(1);
    ASSERT_NE(layer, nullptr);
    end(kDGStageStatusPassed, 1000, 0, 0);
    ASSERT_NE(waitFor(117), nullptr);
    steps(1);
    OWMenuItem* next = button(117);
    ASSERT_NE(next, nullptr);
    tapNode(next);
    EXPECT_FALSE(next->isEnabled()) << "Next disables itself";
    for (int i = 0; i < 600 && layer->stageStatus() != kDGStageStatusPlaying; ++i) step();
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
    EXPECT_EQ(layer->currentLevelIndex(), 2);
    EXPECT_EQ(layer->currentStageIndex(), 0);
    EXPECT_EQ(layer->gameModelStatus(), kModelNormalPicture);
    EXPECT_EQ(layer->stageBaseIndex(), layer->getStageBaseIndex(2));
    for (int32_t tag : {98, 114, 115, 117, 127, 135}) EXPECT_EQ(child(tag), nullptr) << tag;
}

TEST_F(WayBack, PlayAfterAFailGoesOnAtThatPictureAndReplayStartsTheLevelAgain) {
    Layer* layer = play(2);
    ASSERT_NE(layer, nullptr);
    layer->setPictureForTesting(kModelNormalPicture, 2);
    end(kDGStageStatusFailed, 600, 40, 0);
    EXPECT_EQ(file().stageProgress(2), 2);
    ASSERT_NE(waitFor(119), nullptr);
    steps(1.5f);
    tapNode(button(119));
    for (int i = 0; i < 600 && layer->stageStatus() != kDGStageStatusPlaying; ++i) step();
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
    EXPECT_EQ(layer->currentStageIndex(), 2);
    EXPECT_EQ(child(100), nullptr);

    end(kDGStageStatusFailed, 600, 40, 0);
    ASSERT_NE(waitFor(120), nullptr);
    steps(1.5f);
    tapNode(button(120));
    EXPECT_EQ(file().stageProgress(2), 0);
    EXPECT_EQ(file().lastBossLayerIndex(2), -1);
    for (int i = 0; i < 600 && layer->stageStatus() != kDGStageStatusPlaying; ++i) step();
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
    EXPECT_EQ(layer->currentStageIndex(), 0);
}

TEST_F(WayBack, ALevelLeftUnfinishedOffersToResumeItsPictureOrItsBoss) {
    struct Case {
        bool boss;
        std::vector<int32_t> shown;
        OWDeviceKind kind;
        const char* device;
    };
    for (const Case& c : {Case{false, {29, 30, 28, 31}, OWDeviceKind::Tablet, "tablet"},
                          Case{true, {29, 32}, OWDeviceKind::Tablet, "tablet"},
                          Case{false, {29, 30, 28, 31}, OWDeviceKind::Phone, "phone"},
                          Case{false, {29, 30, 28, 31}, OWDeviceKind::PhoneHD, "phone-hd"}}) {
        SCOPED_TRACE(std::string(c.boss ? "boss " : "picture ") + c.device);
        ASSERT_TRUE(launchForStage(c.kind));
        DGUserProfileDoc* doc = DGDapplegroveAppDelegate::get()->profileDoc();
        doc->data()->setLevelUnlockStatus(2);
        doc->data()->setProgressAtLevel(2, c.boss ? 0 : 3, 700, 150, 0, c.boss);
        ASSERT_TRUE(doc->saveData());
        if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
        runScene(DGSpotStageScene::initWithLevelIndex(2, kDGPlayTypeClassic));
        ASSERT_NE(waitFor(Layer::kTagResumePlay, 3), nullptr);
        steps(1.5f);
        frame("way_back", std::string(c.boss ? "resume_boss_" : "resume_picture_") + c.device);
        if (c.kind != OWDeviceKind::Tablet)
            owtest::expectReadableArtWords(stage(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), std::string("resume dialog ") + c.device);
        for (int32_t tag : c.shown) EXPECT_NE(child(tag), nullptr) << tag;
        for (int32_t tag : {22, 19, 20, 21}) EXPECT_NE(child(tag), nullptr) << tag;
        EXPECT_EQ(child(c.boss ? 30 : 32), nullptr);
        EXPECT_EQ(stage()->stageStatus(), kDGStageStatusCreated);
        // Over a frozen stage, with the resume music faded in to half volume.
        EXPECT_TRUE(stage()->isFrozen());
        if (SimpleAudioEngineGame::isGameMusicOn()) {
            EXPECT_EQ(musicFile(), "GameProgressBgMusic.caf");
            EXPECT_NEAR(SimpleAudioEngine::sharedEngine()->backgroundMusicVolume(), 0.5f, 0.02f);
        }
        // Behind the dialog the top row shows the level as it was left:
        // its carrots, the saved picture of the level's five (or the boss),
        // a full clock.
        auto* carrots = dynamic_cast<OWLabelBMFont*>(child(59));
        ASSERT_NE(carrots, nullptr);
        EXPECT_EQ(carrots->string(), "700");
        auto* clock = dynamic_cast<OWLabelBMFont*>(child(53));
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->string(), "120");
        dgtest::expectPictureCounter(stage(), stage()->spotStageBatchNode(), c.boss ? 1 : 4, c.boss ? 1 : 5,
                                     c.boss ? "BossTitle.png" : "StageTitle.png");
        tapNode(button(Layer::kTagResumePlay));
        for (int i = 0; i < 600 && stage()->stageStatus() != kDGStageStatusPlaying; ++i) step();
        EXPECT_EQ(stage()->stageStatus(), kDGStageStatusPlaying);
        EXPECT_EQ(stage()->gameModelStatus(), c.boss ? kModelBossPicture : kModelNormalPicture);
        EXPECT_EQ(stage()->currentStageIndex(), c.boss ? 0 : 3);
        for (int32_t tag : {19, 20, 21, 22, 29}) EXPECT_EQ(child(tag), nullptr) << tag;
    }
}

TEST_F(WayBack, BackOnTheResumeDialogLeadsToTheFirstLandWhateverTheLevel) {
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    DGUserProfileDoc* doc = DGDapplegroveAppDelegate::get()->profileDoc();
    doc->data()->setLevelUnlockStatus(10);
    doc->data()->setProgressAtLevel(10, 1, 300, 60, 0, false);
    ASSERT_TRUE(doc->saveData());
    runScene(DGSpotStageScene::initWithLevelIndex(10, kDGPlayTypeClassic));
    ASSERT_NE(waitFor(Layer::kTagResumeBack, 3), nullptr);
    steps(1.5f);
    tapNode(button(Layer::kTagResumeBack));
    steps(2);
    ASSERT_NE(director->runningScene(), nullptr);
    EXPECT_EQ(director->runningScene()->className(), "DGLevelSelectionLandScene");
}

// The player's way out while a package loads that fails, spoilt (which the
// stage would tell) or missing (which the loader would tell): the failure
// answers during the fade and changes nothing. The player lands where the
// way out leads (not where the failure would go: the land of the level's
// own world, or where the play type starts), and no error alert comes over
// the choice. Each way out is one row: the ones of a Classic level (the
// resume dialog's back arrow, back to the map, Endless), the pause menu's
// Back of Zen, Boss and Time Bomb, and the tutorial's Back.
TEST_F(WayBack, AWayOutTakenWhileAPackageFailsToLoadLandsWhereItLeads) {
    struct Case {
        const char* what;
        // Brings a stage to where its way out is offered; the stage or nullptr.
        std::function<Layer*()> open;
        std::function<void(Layer*)> leave;
        const char* lands;
    };
    // A Classic level left unfinished, on its resume dialog.
    auto resumeDialog = [this](int32_t level) {
        return [this, level]() -> Layer* {
            if (!launchForStage(OWDeviceKind::Tablet)) return nullptr;
            DGUserProfileDoc* doc = DGDapplegroveAppDelegate::get()->profileDoc();
            doc->data()->setLevelUnlockStatus(level);
            doc->data()->setProgressAtLevel(level, 1, 300, 60, 0, false);
            if (!doc->saveData()) return nullptr;
            runScene(DGSpotStageScene::initWithLevelIndex(level, kDGPlayTypeClassic));
            if (!waitFor(Layer::kTagResumeBack, 3)) return nullptr;
            steps(1.5f);
            return stage();
        };
    };
    // A play type in play, then on its pause menu.
    auto pauseMenu = [this](int32_t level, int32_t type) {
        return [this, level, type]() -> Layer* {
            if (!launchForStage(OWDeviceKind::Tablet) || !openStage(level, type)) return nullptr;
            // The boss picture opens on its intro, played on with Continue.
            if (type == kDGPlayTypeBoss) {
                if (!waitFor(Layer::kTagBossContinue, 15)) return nullptr;
                steps(1.2f);
                tapNode(button(Layer::kTagBossContinue));
            }
            for (int i = 0; i < 600 && stage() && stage()->stageStatus() != kDGStageStatusPlaying; ++i) step();
            if (!stage() || stage()->stageStatus() != kDGStageStatusPlaying) return nullptr;
            stage()->handlePauseWorksAfterUserPressPauseOrCamera(1);
            if (!waitFor(Layer::kTagPauseBack, 3)) return nullptr;
            steps(1.0f);  // the buttons' pop-in
            return stage();
        };
    };
    // A new player's first level 1, on the tutorial's first page.
    auto tutorial = [this]() -> Layer* {
        quit();
        std::system(("rm -rf '" + home + "/data' '" + home + "/config' '" + home + "/state'").c_str());
        showTutorial_ = true;
        const bool launched = launchForStage(OWDeviceKind::Tablet);
        showTutorial_ = false;
        if (!launched || !openStage(1, kDGPlayTypeClassic)) return nullptr;
        if (!waitFor(Layer::kTagTutorialBack, 3)) return nullptr;
        steps(0.5f);
        return stage();
    };
    auto press = [this](int32_t tag) { return [this, tag](Layer*) { tapNode(button(tag)); }; };
    const Case cases[] = {
        {"the back arrow", resumeDialog(10), press(Layer::kTagResumeBack), kDGSceneFirstLand},
        {"back to the map", resumeDialog(10), [](Layer* l) { l->backToMapSelectedCallback(nullptr); }, kDGSceneSecondLand},
        {"Endless", resumeDialog(3), [](Layer* l) { l->enterEndlessMode(nullptr); }, kDGSceneEndlessMenu},
        {"Zen's Back", pauseMenu(2, kDGPlayTypeZen), press(Layer::kTagPauseBack), kDGSceneZenAndBossMenu},
        {"Boss's Back", pauseMenu(2, kDGPlayTypeBoss), press(Layer::kTagPauseBack), kDGSceneZenAndBossMenu},
        {"Time Bomb's Back", pauseMenu(0, kDGPlayTypeTimeBomb), press(Layer::kTagPauseBack), kDGSceneMultiplayer},
        {"the tutorial's Back", tutorial, press(Layer::kTagTutorialBack), kDGSceneFirstLand},
    };
    auto alerts = std::make_shared<std::vector<std::string>>();
    for (const Case& c : cases)
        for (const bool spoilt : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (spoilt ? ", a spoilt package" : ", a missing package"));
            Layer* layer = c.open();
            ASSERT_NE(layer, nullptr);
            dgSetQuickAlertPresenter([alerts](const std::string& t, const std::string& m, const std::string&) {
                alerts->push_back(t + "|" + m);
            });
            alerts->clear();
            const std::string package = spoilt ? writeDamagedPackage(7, Damage::Noise) : "/LevelPackage/Level/DG9999.dat";
            // The load answers on the next frame, under the way out's fade.
            layer->loadStageRes(package, static_cast<OWSelectorCallFunc>(&Layer::loadLevelResAsyncCallback));
            c.leave(layer);
            for (int i = 0; i < 240 && director->runningScene()->className() != c.lands; ++i) step();
            steps(1.5f);
            ASSERT_NE(director->runningScene(), nullptr);
            EXPECT_EQ(director->runningScene()->className(), c.lands);
            EXPECT_EQ(*alerts, std::vector<std::string>{});
        }
    dgSetQuickAlertPresenter(nullptr);
}

// The same loads with no way out taken: the player is told once, by the
// loader for a missing package and by the stage for a spoilt one, and the
// stage goes back to the land of the level's world.
TEST_F(WayBack, APackageThatFailsToLoadWithNoWayOutTakenIsToldOnce) {
    auto alerts = std::make_shared<std::vector<std::string>>();
    for (const bool spoilt : {true, false}) {
        SCOPED_TRACE(spoilt ? "a spoilt package" : "a missing package");
        ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
        dgSetQuickAlertPresenter([alerts](const std::string& t, const std::string& m, const std::string&) {
            alerts->push_back(t + "|" + m);
        });
        alerts->clear();
        DGUserProfileDoc* doc = DGDapplegroveAppDelegate::get()->profileDoc();
        doc->data()->setLevelUnlockStatus(10);
        doc->data()->setProgressAtLevel(10, 1, 300, 60, 0, false);
        ASSERT_TRUE(doc->saveData());
        runScene(DGSpotStageScene::initWithLevelIndex(10, kDGPlayTypeClassic));
        ASSERT_NE(waitFor(Layer::kTagResumeBack, 3), nullptr);
        steps(1.5f);
        const std::string package = spoilt ? writeDamagedPackage(7, Damage::Noise) : "/LevelPackage/Level/DG9999.dat";
        testing::internal::CaptureStderr();
        stage()->loadStageRes(package, static_cast<OWSelectorCallFunc>(&Layer::loadLevelResAsyncCallback));
        for (int i = 0; i < 240 && director->runningScene()->className() != std::string(kDGSceneSecondLand); ++i) step();
        steps(1.5f);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(director->runningScene(), nullptr);
        EXPECT_EQ(director->runningScene()->className(), kDGSceneSecondLand);
        EXPECT_EQ(*alerts, std::vector<std::string>{"Game Error|Cannot find spot game data"});
        EXPECT_NE(log.find(spoilt ? "invalid package" : "cannot read the package"), std::string::npos) << log;
        EXPECT_EQ(log.find("alert is held"), std::string::npos) << log;
    }
    dgSetQuickAlertPresenter(nullptr);
}

TEST_F(WayBack, AGameKilledDuringALevelOffersItsPictureWhenLaunchedAgain) {
    Layer* layer = play(1);
    ASSERT_NE(layer, nullptr);
    // The third picture is in play when the process dies: what the last
    // picture's end saved is all there is.
    layer->setPictureForTesting(kModelNormalPicture, 2);
    layer->saveGameProgress();
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    runScene(DGSpotStageScene::initWithLevelIndex(1, kDGPlayTypeClassic));
    ASSERT_NE(waitFor(Layer::kTagResumePlay, 3), nullptr);
    EXPECT_EQ(stage()->currentStageIndex(), 2);
    EXPECT_NE(child(Layer::kTagResumePicture), nullptr);
}

TEST_F(WayBack, EveryStageIsMadeFromASeedThatReplaysIt) {
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    // Each stage is made with the same loads behind it: a sheet already in
    // the cache hands itself over (and the stage draws on) at once, one still
    // loading a frame later, so every making first waits for the loads
    // before it (the first one's included, made once beforehand).
    OWRef<DGSpotStageScene> warmUp(DGSpotStageScene::initWithLevelIndex(1, kDGPlayTypeClassic));
    warmUp = nullptr;
    loadBarrier();
    auto drawsAfterMaking = [](std::optional<uint64_t> seed) {
        loadBarrier();
        if (seed) DGSpotStageScene::setNextStageSeed(*seed);
        OWRef<DGSpotStageScene> scene(DGSpotStageScene::initWithLevelIndex(1, kDGPlayTypeClassic));
        EXPECT_NE(scene.get(), nullptr);
        return std::vector<uint32_t>{DGRandom::next(), DGRandom::next(), static_cast<uint32_t>(owRandom())};
    };
    // A seed set for the next stage decides every draw after it, whatever came before.
    DGRandom::seed(1);
    const auto a = drawsAfterMaking(77);
    EXPECT_EQ(DGSpotStageScene::lastStageSeed(), 77u);
    DGRandom::seed(2);
    EXPECT_EQ(drawsAfterMaking(77), a);
    // Without one the seed comes from the game's source, and is kept for a replay.
    DGRandom::seed(5);
    const auto b = drawsAfterMaking(std::nullopt);
    const uint64_t seed = DGSpotStageScene::lastStageSeed();
    DGRandom::seed(5);
    EXPECT_EQ(drawsAfterMaking(std::nullopt), b);
    EXPECT_EQ(drawsAfterMaking(seed), b);
}

namespace {

// The child's side: on the parent's home, level 1 from its first picture;
// played through two pictures and Next on the panel (the third picture in
// play), or through all five and the boss intro into the boss picture; then
// the process is killed. Skipped when not run as a child.
TEST_F(KilledGame, ChildPlaysLevel1UntilItKillsItself) {
    const char* at = std::getenv(kKillAt);
    const char* parentHome = std::getenv(kKillHome);
    if (!at || !parentHome) GTEST_SKIP() << "run in a process of its own by KilledGame's tests";
    home = parentHome;
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet, 9));
    ASSERT_NE(openStage(1, kDGPlayTypeClassic), nullptr);
    const bool boss = std::string(at) == "boss";
    const int pictures = boss ? DGStage::normalPictureCount(1) : 2;
    ASSERT_EQ(autoplay({}, pictures), pictures);
    if (boss) {
        ASSERT_TRUE(stepUntil([&] { return buttonOf(Layer::kTagBossContinue) != nullptr; }, 20));
        steps(1.5f);
        tapNode(buttonOf(Layer::kTagBossContinue));
    }
    ASSERT_TRUE(waitForPlay());
    ASSERT_EQ(stage()->gameModelStatus(), boss ? kModelBossPicture : kModelNormalPicture);
    ASSERT_EQ(stage()->currentStageIndex(), boss ? 0 : 2);
    steps(2);  // in play for a while
    raise(SIGKILL);
}

TEST_F(KilledGame, AGameKilledInALevelOffersItsPictureOrItsBossWhenLaunchedAgain) {
    struct Case {
        const char* at;
        int32_t model;
        int32_t picture;
        std::vector<int32_t> shown, absent;
    };
    const Case cases[] = {
        {"picture", kModelNormalPicture, 2, {Layer::kTagResumePicture, Layer::kTagResumeSlash, Layer::kTagResumeTotal},
         {Layer::kTagResumeBossLevel}},
        {"boss", kModelBossPicture, 0, {Layer::kTagResumeBossLevel}, {Layer::kTagResumePicture, Layer::kTagResumeTotal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        emptyHome();
        const int status = runChild(c.at);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended otherwise: " << status;
        // Launched again on the same home, the level opens on its resume dialog.
        ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
        runScene(DGSpotStageScene::initWithLevelIndex(1, kDGPlayTypeClassic));
        ASSERT_TRUE(stepUntil([&] { return buttonOf(Layer::kTagResumePlay) != nullptr; }, 3));
        steps(1.5f);
        for (int32_t tag : c.shown) EXPECT_NE(child(tag), nullptr) << tag;
        for (int32_t tag : c.absent) EXPECT_EQ(child(tag), nullptr) << tag;
        for (int32_t tag : {Layer::kTagResumeTitle, Layer::kTagResumeBunny, Layer::kTagResumeReplay,
                            Layer::kTagResumeBack})
            EXPECT_NE(child(tag), nullptr) << tag;
        EXPECT_EQ(stage()->currentStageIndex(), c.picture);
        // Behind the dialog the top row shows where the killed game stood.
        auto* carrots = dynamic_cast<OWLabelBMFont*>(child(59));
        ASSERT_NE(carrots, nullptr);
        const int32_t saved = DGDapplegroveAppDelegate::get()->profileDoc()->data()->getScoreProgressAtLevel(1);
        EXPECT_EQ(carrots->string(), std::to_string(saved));
        EXPECT_GT(saved, 0);
        const bool boss = c.model == kModelBossPicture;
        dgtest::expectPictureCounter(stage(), stage()->spotStageBatchNode(), boss ? 1 : c.picture + 1,
                                     boss ? 1 : DGStage::normalPictureCount(1), boss ? "BossTitle.png" : "StageTitle.png");
        // Play goes on at that picture, or at the boss.
        tapNode(buttonOf(Layer::kTagResumePlay));
        ASSERT_TRUE(waitForPlay());
        EXPECT_EQ(stage()->gameModelStatus(), c.model);
        EXPECT_EQ(stage()->currentStageIndex(), c.picture);
        EXPECT_EQ(stage()->spotIndexArray().size(), 5u);
    }
}

}  // namespace
