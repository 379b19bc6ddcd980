// The display server killed under a running game: the game notices, saves
// what a quit saves, and ends by itself with status 1 and a line saying why,
// without a memory error, a crash or a hang. Each case runs its own virtual
// X server (Xvfb, on a display number it picks itself) and kills it:
//   - under the game program itself, once its first menu frame is drawn;
//   - under a copy of the game (this program again, as a child) with a level
//     in play: the level's progress is in the profile it leaves;
//   - under a copy whose loader thread is loading a level package on its own
//     GL context at that moment.
// The cases are skipped where Xvfb is not installed (scripts/install-deps
// installs it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../stage/stage_autoplayer.h"
#include "OWArray.h"
#include "OWEncryptedTextureCache.h"
#include "profile_file_reader.h"

extern char** environ;

namespace {

constexpr const char* kChildMode = "DG_DISPLAY_LOSS_CHILD";
constexpr const char* kServerPid = "DG_DISPLAY_SERVER_PID";
constexpr const char* kProfileInData = "/dapplegrove/Library/Private Documents/UserProfile/1.UserProfile/ProfileData.plist";

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

std::string findInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string full = dir + "/" + program;
        if (!dir.empty() && ::access(full.c_str(), X_OK) == 0) return full;
    }
    return {};
}

// What a process must not print on its way out: a sanitizer's report, the C
// library's heap checks, or the X library ending the process itself.
void expectNoMemoryError(const std::string& log) {
    for (const char* bad : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "ThreadSanitizer", "runtime error:",
                            "malloc(): ", "free(): ", "corrupted", "fastbin", "double free", "XIO:",
                            "X connection to", "Segmentation fault", "Aborted"})
        EXPECT_EQ(log.find(bad), std::string::npos) << "printed \"" << bad << "\":\n" << log;
}

// A process of the test (posix_spawn), ended and reaped when it goes.
class Child {
public:
    ~Child() { kill(SIGKILL), waitExit(5); }
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& output = "", int displayFd = -1) {
        std::vector<std::string> a = args, e = env;
        std::vector<char*> argv, envp;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : e) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        const std::string out = output.empty() ? "/dev/null" : output + ".out";
        const std::string err = output.empty() ? "/dev/null" : output + ".err";
        posix_spawn_file_actions_addopen(&io, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&io, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (displayFd >= 0) posix_spawn_file_actions_adddup2(&io, displayFd, 3);
        const bool ok = posix_spawn(&pid_, argv[0], &io, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&io);
        if (!ok) pid_ = -1;
        return ok;
    }
    pid_t pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1, status_ = status;
        return false;
    }
    void kill(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // The wait status once the process ends within `seconds`; -1 when it does not.
    int waitExit(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running()) {
            if (std::chrono::steady_clock::now() > until) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

class DisplayLoss : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("OW_TEST_TMP");
        dir_ = std::string(tmp ? tmp : "/tmp") + "/display-loss-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }

    // Starts a virtual X server on a free display; false (with the reason
    // as a failure) when it does not come up.
    bool startServer() {
        const std::string xvfb = findInPath("Xvfb");
        if (xvfb.empty()) return false;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        // -displayfd: the server picks a free display and writes its number
        // once it takes connections.
        const bool started = server_.start({xvfb, "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                                           environment({}), dir_ + "/xvfb", fds[1]);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (started && ::poll(&p, 1, 30000) == 1) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            ADD_FAILURE() << "Xvfb did not start: " << readText(dir_ + "/xvfb.err");
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    void killServer() {
        server_.kill(SIGKILL);
        ASSERT_NE(server_.waitExit(30), -1);
    }

    // The test's environment with `own` over it: the X server's display and
    // the x11 video driver (the tests' own is offscreen), and LeakSanitizer
    // told of the leak inside libdbus that every exit of the program shows.
    std::vector<std::string> environment(const std::vector<std::string>& own) const {
        std::vector<std::string> over = own;
        if (!display_.empty()) {
            over.push_back("DISPLAY=" + display_);
            over.push_back("SDL_VIDEODRIVER=x11");
        }
        const std::string supp = dir_ + "/lsan.supp";
        std::ofstream(supp) << "leak:libdbus-1.so\n";
        over.push_back("LSAN_OPTIONS=suppressions=" + supp);
        std::vector<std::string> all;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = name == "WAYLAND_DISPLAY=";
            for (const std::string& o : over) replaced = replaced || o.rfind(name, 0) == 0;
            if (!replaced) all.push_back(entry);
        }
        all.insert(all.end(), over.begin(), over.end());
        return all;
    }

    // Starts this program again as a child in `mode`, in a scratch folder of
    // its own; answers the child's home (its data and settings folders).
    std::string startCopy(Child& child, const std::string& mode) {
        const std::string tmp = dir_ + "/child";
        std::filesystem::create_directories(tmp);
        EXPECT_TRUE(child.start({"/proc/self/exe", "--gtest_filter=DisplayLossChild.Runs"},
                                environment({"OW_TEST_TMP=" + tmp, std::string(kChildMode) + "=" + mode,
                                             std::string(kServerPid) + "=" + std::to_string(server_.pid())}),
                                dir_ + "/game"));
        return tmp + "/delegate-Runs";
    }

    // Waits (bounded) until `file` exists; false when it does not come or the child ends first.
    static bool waitForFile(Child& child, const std::string& file, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!exists(file)) {
            if (!child.running() || std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // The game's end after the display went: by itself, within two minutes
    // (a sanitizer build on a busy machine is slow), with status 1.
    void expectEndedByItself(Child& game) {
        const int status = game.waitExit(120);
        ASSERT_NE(status, -1) << "the game is still running after its display went:\n" << log();
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ":\n"
                                       << log();
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 1) << log();
        }
        EXPECT_NE(log().find("the connection to the display was lost"), std::string::npos) << log();
        expectNoMemoryError(log());
    }
    std::string log() const { return readText(dir_ + "/game.err"); }

    std::string dir_, display_;
    Child server_;
};

// ---------------------------------------------------------------- the game program

TEST_F(DisplayLoss, TheGameEndsSavedWhenItsDisplayServerIsKilledAfterItsFirstFrame) {
    if (findInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(startServer());
    const std::string home = dir_ + "/home";
    Child game;
    ASSERT_TRUE(game.start({DG_GAME_PROGRAM, "--device", "phone-hd"},
                           environment({"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                        "XDG_CONFIG_HOME=" + home + "/config", "XDG_STATE_HOME=" + home + "/state"}),
                           dir_ + "/game"));
    // The launch's steps after the menu's first frame set the weekly reminder.
    ASSERT_TRUE(waitForFile(game, home + "/data/dapplegrove/LocalNotifications.plist", 180))
        << "no first frame:\n" << log();
    killServer();
    expectEndedByItself(game);
    // What the game keeps is whole and readable.
    dgtest::ProfileFile profile;
    ASSERT_NO_THROW(profile = dgtest::readProfileFile(home + "/data" + kProfileInData)) << log();
    EXPECT_FALSE(profile.locked(1));
    EXPECT_TRUE(exists(home + "/config/dapplegrove/UserDefaults.plist"));
}

// ---------------------------------------------------------------- a copy of the game

TEST_F(DisplayLoss, ALevelInPlayIsKeptWhenTheDisplayServerIsKilled) {
    if (findInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(startServer());
    Child game;
    const std::string home = startCopy(game, "play");
    ASSERT_TRUE(waitForFile(game, home + "/ready", 240)) << "the copy did not reach its finds:\n" << log();
    killServer();
    expectEndedByItself(game);
    // The level's progress was saved on the way out, as a quit saves it: the
    // next launch resumes level 1 on its first picture (the copy cleared it
    // before playing).
    dgtest::ProfileFile profile;
    ASSERT_NO_THROW(profile = dgtest::readProfileFile(home + "/data" + kProfileInData)) << log();
    EXPECT_EQ(profile.stageProgress(1), 0);
}

TEST_F(DisplayLoss, TheGameEndsCleanlyWhenTheDisplayGoesWhileALevelPackageLoads) {
    if (findInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(startServer());
    Child game;
    const std::string home = startCopy(game, "loading");
    // The copy kills the server itself, right after asking for the package.
    ASSERT_TRUE(waitForFile(game, home + "/killed", 240)) << "the copy did not start its load:\n" << log();
    expectEndedByItself(game);
    dgtest::ProfileFile profile;
    EXPECT_NO_THROW(profile = dgtest::readProfileFile(home + "/data" + kProfileInData)) << log();
}

// ---------------------------------------------------------------- the copy's side

class DisplayLossChild : public dgtest::StageAutoplayTest {
protected:
    // Runs frames until the application has ended (at most two minutes of
    // real time), then leaves at once: 0 when the display's loss ended it.
    [[noreturn]] void runUntilTerminated() {
        OWApplication* app = OWApplication::sharedApplication();
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!app->isTerminated() && std::chrono::steady_clock::now() < until) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::fprintf(stderr, "copy: %s\n", app->isTerminated() ? "terminated" : "still running");
        std::fflush(stderr);
        std::_Exit(app->isTerminated() ? app->exitStatus() : 3);
    }
};

struct LoadTarget : OWObject {
    void loaded() {}
};

TEST_F(DisplayLossChild, Runs) {
    const char* mode = std::getenv(kChildMode);
    if (!mode) GTEST_SKIP() << "only run as a child of the display-loss tests";
    ASSERT_TRUE(launchForStage(OWDeviceKind::PhoneHD));
    OWApplication* app = OWApplication::sharedApplication();
    if (std::string(mode) == "play") {
        ASSERT_NO_FATAL_FAILURE(playTwoFindsOfLevelOne());
        ASSERT_TRUE(app->isActive());
        app->handleTerminationSignals(true);
        std::ofstream(home + "/ready").put('1');
        runUntilTerminated();
    }
    // "loading": a level package's picture pair is asked for, as the stage
    // asks for it, and the server is killed while the loader works on it.
    app->handleTerminationSignals(true);
    OWRef<LoadTarget> target = OWRef<LoadTarget>::adopt(new LoadTarget);
    OWRef<OWArray> hold = OWRef<OWArray>::adopt(new OWArray(35));
    OWEncryptedTextureCache::setHoldTextureArrayProvider([&hold] { return hold.get(); });
    dgSpotLevelData record;
    OWEncryptedTextureCache::sharedTextureCache()->addEncImageAsync("/LevelPackage/Level/DG1.dat", &record, target.get(),
                                                                    owCallFunc(LoadTarget::loaded));
    const char* server = std::getenv(kServerPid);
    ASSERT_NE(server, nullptr);
    ::kill(static_cast<pid_t>(std::atoi(server)), SIGKILL);
    std::ofstream(home + "/killed").put('1');
    runUntilTerminated();
}

}  // namespace
