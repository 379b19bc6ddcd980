// SIGTERM in a process of its own (this program run again as a child): a
// program that drives the run loop without running the application (as a
// benchmark does, the video system started) dies of it at once; a running
// application resigns, terminates and returns from run() with status 0, and
// a second signal while it is still busy ends the process. A running
// application whose display is lost ends the same way, with status 1.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "OWApplication.h"
#include "OWDisplayConnection.h"
#include "OWRunLoop.h"
#include "ow_test_images.h"

extern char** environ;

namespace {

constexpr const char* kChildMode = "OW_TERMINATION_CHILD";
constexpr const char* kChildDir = "OW_TERMINATION_DIR";

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void note(const std::string& dir, const std::string& line) { std::ofstream(dir + "/log.txt", std::ios::app) << line << "\n"; }

class RecordingDelegate : public OWApplicationDelegate {
public:
    explicit RecordingDelegate(std::string dir, bool busyOnTerminate) : dir_(std::move(dir)), busy_(busyOnTerminate) {}
    void applicationDidFinishLaunching(OWApplication*) override {
        // As the game does: the video system starts while launching.
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        note(dir_, "launched");
    }
    void applicationDidBecomeActive(OWApplication*) override {
        note(dir_, "active");
        std::ofstream(dir_ + "/ready").put('1');
    }
    void applicationWillResignActive(OWApplication*) override { note(dir_, "resign"); }
    void applicationWillTerminate(OWApplication*) override {
        note(dir_, "terminate");
        if (!busy_) return;
        // A tear-down that takes long: the second signal must not wait for it.
        std::ofstream(dir_ + "/busy").put('1');
        std::this_thread::sleep_for(std::chrono::seconds(60));
        note(dir_, "busy tear-down finished");
    }

private:
    std::string dir_;
    bool busy_;
};

// The child's side; skipped unless this program was started as a child.
TEST(TerminationChild, Runs) {
    const char* mode = std::getenv(kChildMode);
    const char* dir = std::getenv(kChildDir);
    if (!mode || !dir) GTEST_SKIP() << "only run as a child of the termination tests";
    const std::string m = mode;
    if (m == "bench") {
        // A benchmark: the video system and the run loop, never the application.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        OWRunLoop* loop = OWRunLoop::mainRunLoop();
        std::ofstream(std::string(dir) + "/ready").put('1');
        for (int i = 0; i < 6000; ++i) loop->runOnce(0.01);
        note(dir, "still running");
        std::_Exit(3);
    }
    if (m == "display") {
        // The display's connection is found broken a moment after launching.
        OWRunLoop::mainRunLoop()->scheduleTimer(0.2, false, [] { OWDisplayConnection::noteLost(); });
    }
    RecordingDelegate delegate(dir, m == "busy");
    const int status = OWApplication::sharedApplication()->run(&delegate);
    note(dir, "run returned " + std::to_string(status));
    std::_Exit(status);
}

class Termination : public ::testing::Test {
protected:
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void start(const std::string& mode) {
        dir_ = owtest::scratchDir(std::string("termination_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(std::string(kChildMode) + "=" + mode);
        env.push_back(std::string(kChildDir) + "=" + dir_);
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=TerminationChild.Runs";
        char* argv[] = {self.data(), filter.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    }
    // Waits (bounded) until the child has written `file`.
    bool waitFor(const std::string& file) {
        for (int i = 0; i < 600; ++i) {
            if (std::ifstream(dir_ + "/" + file).good()) return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The child's wait status once it ends within 30 s; -1 when it does not.
    int waitForExit() {
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    std::string log() const { return readFile(dir_ + "/log.txt"); }

    std::string dir_;
    pid_t pid_ = -1;
};

TEST_F(Termination, AProgramThatNeverRunsTheApplicationDiesOfSigterm) {
    start("bench");
    ASSERT_TRUE(waitFor("ready"));
    kill(pid_, SIGTERM);
    const int status = waitForExit();
    ASSERT_NE(status, -1) << "the program outlived SIGTERM; " << log();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST_F(Termination, ARunningApplicationResignsThenTerminatesOnSigterm) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        start("app");
        ASSERT_TRUE(waitFor("ready"));
        kill(pid_, sig);
        const int status = waitForExit();
        ASSERT_NE(status, -1) << log();
        ASSERT_TRUE(WIFEXITED(status)) << status << " " << log();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(log(), "launched\nactive\nresign\nterminate\nrun returned 0\n");
        std::remove((dir_ + "/log.txt").c_str());
        std::remove((dir_ + "/ready").c_str());
    }
}

TEST_F(Termination, ARunningApplicationWhoseDisplayIsLostResignsThenTerminatesWithStatusOne) {
    start("display");
    const int status = waitForExit();
    ASSERT_NE(status, -1) << "the application outlived its display; " << log();
    ASSERT_TRUE(WIFEXITED(status)) << status << " " << log();
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(log(), "launched\nactive\nresign\nterminate\nrun returned 1\n");
}

TEST_F(Termination, ASecondSigtermDoesNotWaitForAStuckTearDown) {
    start("busy");
    ASSERT_TRUE(waitFor("ready"));
    kill(pid_, SIGTERM);
    ASSERT_TRUE(waitFor("busy")) << log();
    kill(pid_, SIGTERM);
    const int status = waitForExit();
    ASSERT_NE(status, -1) << log();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(log(), "launched\nactive\nresign\nterminate\n");
}

}  // namespace
