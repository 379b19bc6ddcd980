// A level in play is kept when the game is ended: the game runs in a process
// of its own (this program again, as a child), makes two finds on the first
// picture of level 1 and is sent SIGTERM. It quits as the window's close
// does, through the save the game makes on resigning; the next launch, here,
// finds the level's progress in the profile and offers to resume it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../stage/stage_autoplayer.h"
#include "DGSceneRegistry.h"

extern char** environ;

namespace {

constexpr const char* kChildFlag = "DG_QUIT_CHILD";

class Quit : public dgtest::StageAutoplayTest {};

// The child: plays two finds, then runs until a signal ends the game.
TEST_F(Quit, Child) {
    if (!std::getenv(kChildFlag)) GTEST_SKIP() << "only run as a child of the quit test";
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    ASSERT_NO_FATAL_FAILURE(playTwoFindsOfLevelOne());
    OWApplication* app = OWApplication::sharedApplication();
    ASSERT_TRUE(app->isActive());
    app->handleTerminationSignals(true);
    std::ofstream(home + "/ready").put('1');
    for (int i = 0; i < 60 * 60 && !app->isTerminated(); ++i) step();
    // What the program does once the application has ended is not this test's.
    std::_Exit(app->isTerminated() ? 0 : 3);
}

TEST_F(Quit, ALevelInPlayIsKeptWhenTheGameIsEndedBySigterm) {
    if (std::getenv(kChildFlag)) GTEST_SKIP();
    const std::string childTmp = home + "/child";
    const std::string childHome = childTmp + "/delegate-Child";
    std::filesystem::create_directories(childTmp);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("OW_TEST_TMP=", 0) != 0) env.emplace_back(*e);
    env.push_back("OW_TEST_TMP=" + childTmp);
    env.push_back(std::string(kChildFlag) + "=1");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=Quit.Child";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    struct Reap {
        pid_t& pid;
        ~Reap() {
            if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
        }
    } reap{pid};
    int status = 0;
    bool ready = false;
    for (int i = 0; i < 20 * 240 && !ready; ++i) {
        ready = std::ifstream(childHome + "/ready").good();
        if (!ready && waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            FAIL() << "the game ended before its finds (status " << status << ")";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ready);
    kill(pid, SIGTERM);
    bool exited = false;
    for (int i = 0; i < 20 * 60 && !exited; ++i) {
        exited = waitpid(pid, &status, WNOHANG) == pid;
        if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(exited) << "the game outlived SIGTERM";
    pid = -1;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The next launch reads what the game left.
    std::filesystem::copy(childHome + "/data", home + "/data",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    DGUserProfileData* data = profile(delegate.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getStageProgressAtLevel(1), 0);
    EXPECT_FALSE(data->getProgressBossStatus(1));
    // Level 1 opens on the resume dialog.
    OWScene* scene = DGSceneRegistry::makeScene(kDGSceneSpotStage, DGSceneArgs{1, kDGPlayTypeClassic});
    ASSERT_NE(scene, nullptr);
    runScene(scene);
    EXPECT_TRUE(stepUntil([&] { return buttonOf(DGSpotStageLayer::kTagResumePlay) != nullptr; }, 10));
}

}  // namespace
