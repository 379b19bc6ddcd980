// The two-process race tests' programs: a program started with its output
// in files of a folder of its own, a copy of the game (battle_peer) with its
// result blocks, and the fixture that gives each test its port and folder.
//
// Two copies never race each other for the order a test means: a copy
// started with AWAY "preparing" or "picture:K" stands still at its mark
// (nothing of the game's moves and the opponent's messages wait unread, the
// connection kept alive) until the test tells it to go; the test sees its
// marks as files (waitForMark). So, with both copies at their marks:
//   both windows away at once:          goAwayTogether(a, b);
//   a away, b N frames after it:        goAwayInTurn(a, b, N);
//   b away, a N frames after it:        goAwayInTurn(b, a, N);
// (the second copy reads the first's pause in its first frame and goes away
// at the start of frame N + 1, before that frame reads anything); then
// back() brings each window back, in the order the test gives, after the
// marks it waits for ("held": the counting dialog holds that copy). Back in
// play a copy presses Continue on its pause menu by itself, or, brought
// back with backToPauseMenu(), only once told (pressContinue()). A copy
// may instead move on with its window here (goOn()), and go away a second
// time a set number of frames after something it records (awayAgain()).
// Each copy records what it read of the other's pauses and continues and
// when, beside its own (events(), waitForEvent()): the helpers above assert
// from it that the order they mean is the one that happened, and a test
// waits on it for the next step ("read 6": the other copy's continue has
// reached this one).
// A copy standing still answers nothing: the other copy must not need it to
// reach its own mark. The preparing screen never does; in play, "picture:K"
// marks are reached without each other when only one side finds (TAKES all
// against none): two finds of one picture that cross wait for answers.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "../gamecenter/gk_test_support.h"
#include "DGBattleRace.h"

extern char** environ;

namespace battle_processes {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Both copies showed the same difference on each picture both saw open:
// the spot player 1 chose, with the same image on each side.
inline void expectSameDifferences(const std::map<std::string, std::string>& x, const std::map<std::string, std::string>& y) {
    auto byStage = [](const std::string& looks) {
        std::map<std::string, std::string> out;
        std::istringstream in(looks);
        for (std::string one; std::getline(in, one, ',');) {
            const size_t colon = one.find(':');
            if (colon != std::string::npos) out[one.substr(0, colon)] = one.substr(colon + 1);
        }
        return out;
    };
    const auto a = byStage(x.at("looks")), b = byStage(y.at("looks"));
    int both = 0;
    for (const auto& [stage, look] : a) {
        EXPECT_EQ(look.find('?'), std::string::npos) << "stage " << stage << ": " << look;
        if (!b.count(stage)) continue;
        ++both;
        EXPECT_EQ(look, b.at(stage)) << "stage " << stage << " (picture:spot:left:right)";
    }
    // Most pictures open on both copies (a quick take can hide one).
    EXPECT_GE(both, kDGBattleWinningCount) << x.at("looks") << "\n" << y.at("looks");
}

// One race's result block as a copy wrote it (see battle_peer's RESULT_FILE).
using RaceBlock = std::map<std::string, std::string>;

// How one race ended on both copies: one winner at 15 and one loser below
// it, each side's own count the other's opponent count; or a draw, both
// copies having taken the deciding picture together: each counted both
// finds, so both stand at 15 against 15, and both won (a draw is a win for
// both). `draw` tells which.
inline ::testing::AssertionResult endsAgree(const RaceBlock& x, const RaceBlock& y, bool* draw = nullptr) {
    const std::string ends = x.at("end") + " " + x.at("own") + "-" + x.at("opponent") + " / " + y.at("end") + " " +
                             y.at("own") + "-" + y.at("opponent");
    const std::string fifteen = std::to_string(kDGBattleWinningCount);
    if (x.at("own") != y.at("opponent") || x.at("opponent") != y.at("own"))
        return ::testing::AssertionFailure() << "the counts disagree: " << ends;
    const bool both = x.at("end") == "won" && y.at("end") == "won";
    if (draw) *draw = both;
    if (both) {
        if (x.at("own") != fifteen || y.at("own") != fifteen)
            return ::testing::AssertionFailure() << "both won, but not both at " << fifteen << ": " << ends;
        return ::testing::AssertionSuccess() << "a draw";
    }
    const bool xWon = x.at("end") == "won" && y.at("end") == "lost";
    if (!xWon && !(x.at("end") == "lost" && y.at("end") == "won"))
        return ::testing::AssertionFailure() << "not one winner and one loser: " << ends;
    const RaceBlock& winner = xWon ? x : y;
    const RaceBlock& loser = xWon ? y : x;
    if (winner.at("own") != fifteen || std::stoi(loser.at("own")) >= kDGBattleWinningCount)
        return ::testing::AssertionFailure() << "the winner not at " << fifteen << " or the loser not below: " << ends;
    return ::testing::AssertionSuccess() << "one winner";
}

// The tally a copy's result shows after each of its races counts a win for
// every race it won so far (a draw included) and a loss for every race it lost.
inline ::testing::AssertionResult talliesFollowTheEnds(const std::vector<RaceBlock>& races) {
    int wins = 0, losses = 0;
    for (size_t i = 0; i < races.size(); ++i) {
        wins += races[i].at("end") == "won";
        losses += races[i].at("end") == "lost";
        const std::string shown = races[i].at("wins") + "/" + races[i].at("losses");
        const std::string meant = std::to_string(wins) + "/" + std::to_string(losses);
        if (shown != meant)
            return ::testing::AssertionFailure() << "race " << i + 1 << " shows the tally " << shown << ", not " << meant;
    }
    return ::testing::AssertionSuccess();
}

// The battle's lines ("battle: ...") a copy logged before `decided` (its
// log line "match M race N decided"): none but `allowed` ones. (The other
// copy's word of its own win, come after this side's own count decided a
// draw, is nothing new and logs nothing.)
inline ::testing::AssertionResult battleLinesBefore(const std::string& log, const std::string& decided,
                                                    const std::vector<std::string>& allowed = {}) {
    std::istringstream lines(log.substr(0, log.find(decided)));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("battle: ");
        if (at == std::string::npos) continue;
        line.erase(0, at);
        if (std::find(allowed.begin(), allowed.end(), line) != allowed.end()) continue;
        return ::testing::AssertionFailure() << "before \"" << decided << "\": " << line;
    }
    return ::testing::AssertionSuccess();
}

// A program of the test, its output in files of its own folder.
class Process {
public:
    Process(std::string dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {
        std::filesystem::create_directories(dir_ + "/" + name_);
    }
    ~Process() { kill(SIGKILL), exitCode(5); }

    std::string file(const std::string& what) const { return dir_ + "/" + name_ + "/" + what; }
    const std::string& name() const { return name_; }
    // Its standard error, and the signal it died from if it did (its stack
    // is in the standard error then).
    std::string log() const {
        return readFile(file("stderr.txt")) +
               (signal_ ? "\n[" + name_ + " died from signal " + std::to_string(signal_) + "]\n" : std::string());
    }

    // Starts `program` with `args`, the test's environment and `env` over it.
    void start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
        // The program's own scratch folder (so its own data folders) and the given settings replace the test's.
        std::vector<std::string> own = env;
        own.push_back("OW_TEST_TMP=" + file("tmp"));
        std::vector<std::string> all;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(own.begin(), own.end(), [&](const std::string& o) { return o.rfind(name, 0) == 0; }))
                all.push_back(entry);
        }
        all.insert(all.end(), own.begin(), own.end());
        std::filesystem::create_directories(file("tmp"));
        std::vector<char*> envp, argv;
        for (auto& s : all) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> a = {program};
        a.insert(a.end(), args.begin(), args.end());
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 1, file("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&io, 2, file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &io, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&io);
    }
    void kill(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // The exit code once the program ends within `seconds`; -1 for a signal, -2 when it is still running.
    int exitCode(double seconds) {
        if (pid_ <= 0) return code_;
        int status = 0;
        for (int i = 0; i <= static_cast<int>(seconds * 20); ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                return code_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -2;
    }

protected:
    // Writes RESULT_FILE.<what> whole at once: the copy never reads half of it.
    void tell(const std::string& what, const std::string& text) const {
        const std::string path = file("result.txt." + what);
        std::ofstream(path + ".part") << text << "\n";
        std::filesystem::rename(path + ".part", path);
    }

private:
    std::string dir_, name_;
    pid_t pid_ = -1;
    int code_ = -2;
    int signal_ = 0;
};

// One copy of the game.
class GamePeer : public Process {
public:
    using Process::Process;
    void start(uint64_t seed, const char* device, const char* takes, const std::vector<std::string>& env,
               int matches = 1, bool shots = false, int races = 1, bool pause = false, const std::string& away = "-") {
        Process::start(DG_BATTLE_PEER, {file("result.txt"), std::to_string(seed), device, takes,
                                        std::to_string(matches), shots ? "shots" : "-", std::to_string(races),
                                        pause ? "pause" : "-", away},
                       env);
    }
    // Waits (at most `seconds`, or until the copy ends) until it has written
    // RESULT_FILE.<mark>: "away" (its window away while it looks for a
    // match), "ready" (standing still at its AWAY mark, or with TAKES
    // "draw" at the deciding picture), "gone" (its window away, its pause
    // on the wire), "held" (the counting dialog holds it before play),
    // "returned" and "menu" (see backToPauseMenu()).
    bool waitForMark(const std::string& mark, int seconds = 120) {
        const std::string path = file("result.txt." + mark);
        for (int i = 0; i < seconds * 20 && !std::filesystem::exists(path); ++i)
            if (exitCode(0) != -2) break;
        return std::filesystem::exists(path);
    }
    // Tells a copy standing still at its mark to move on: with no frames its
    // window goes away before it reads anything more; with `framesInFront`
    // it first reads what waited and plays that many frames (1/60 s of the
    // game's time each), then goes away (see battle_peer's AWAY).
    void go(int framesInFront = 0) { tell("go", std::to_string(framesInFront)); }
    // Tells it to move on with its window here; with `pause` its player
    // presses pause once play is open and Continue once the menu has been
    // up 1 s (recorded: "pause", then "continue").
    void goOn(bool pause = false) { tell("go", pause ? "pause" : "stay"); }
    // Told before go(): its window goes away again `frames` frames after the
    // copy records `after` (the first after its mark) and comes back by
    // itself `awayFrames` frames later, to its pause menu in play (where
    // its player presses Continue as after any return).
    void awayAgain(const std::string& after, int frames, int awayFrames) {
        tell("again", std::to_string(frames) + " " + std::to_string(awayFrames) + " " + after);
    }
    // Tells a copy whose window is away to bring it back; in play its player
    // presses Continue once the pause menu takes touches.
    void back() { tell("back", "back"); }
    // The same, but in play Continue waits for pressContinue(): the copy
    // writes its mark "menu" once its pause menu takes touches. Either way
    // it writes "returned" once its return has settled: its pause menu up,
    // or its race playing on by itself (a return that is its continue).
    void backToPauseMenu() { tell("back", "menu"); }
    void pressContinue() { tell("continue", "continue"); }
    bool hasMark(const std::string& mark) const { return std::filesystem::exists(file("result.txt." + mark)); }
    // What the copy read of the opponent's pauses and continues, and did of
    // its own, in order, from its AWAY mark on (see battle_peer's AWAY):
    // "read 5", "read 6", "sent 5", "sent 6", "gone", "back", "continue".
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(file("result.txt.events")));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(line);
        return out;
    }
    std::string eventsText() const {
        std::string out = name() + ":";
        for (const std::string& e : events()) out += " [" + e + "]";
        return out;
    }
    // Waits (bounded) until the copy has recorded `what` (a copy that has
    // ended records no more).
    bool waitForEvent(const std::string& what) {
        auto seen = [&] {
            const auto all = events();
            return std::find(all.begin(), all.end(), what) != all.end();
        };
        for (int i = 0; i < 120 * 20 && !seen(); ++i)
            if (exitCode(0) != -2) break;
        return seen();
    }
    // Whether the copy recorded each of `order` (the first of each after
    // the one before it), in that order.
    ::testing::AssertionResult recorded(const std::vector<std::string>& order) const {
        const auto all = events();
        auto at = all.begin();
        for (const std::string& what : order) {
            at = std::find(at, all.end(), what);
            if (at == all.end())
                return ::testing::AssertionFailure() << "no [" << what << "] in order; " << eventsText();
            ++at;
        }
        return ::testing::AssertionSuccess();
    }
    // Finds made so far on both sides of the running match (own + opponent's).
    int findsSoFar() const {
        std::istringstream in(readFile(file("result.txt.progress")));
        int own = 0, theirs = 0;
        in >> own >> theirs;
        return own + theirs;
    }
    // The result blocks, one map per race.
    std::vector<std::map<std::string, std::string>> results(const char* first = "match") const {
        std::vector<std::map<std::string, std::string>> out;
        std::istringstream in(readFile(file("result.txt")));
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            if (line.compare(0, eq, first) == 0) out.emplace_back();
            if (!out.empty()) out.back()[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return out;
    }
};

// A window away as the race begins or before play, the other copy's too:
// both copies still decide the race between them, with one winner at 15
// (one copy finds nothing: never a draw), and neither closes it before then.
inline void expectDecidedAlike(const GamePeer& x, const GamePeer& y) {
    const auto a = x.results(), b = y.results();
    ASSERT_EQ(a.size(), 1u) << x.log() << y.log();
    ASSERT_EQ(b.size(), 1u) << y.log() << x.log();
    bool draw = false;
    ASSERT_TRUE(endsAgree(a[0], b[0], &draw)) << x.log() << y.log();
    EXPECT_FALSE(draw) << x.log() << y.log();
    for (const GamePeer* p : {&x, &y}) EXPECT_TRUE(battleLinesBefore(p->log(), "match 1 race 1 decided")) << p->log();
}

// Two windows that go away a moment apart (goAwayInTurn: a third of a
// second, well inside the waiting dialog's first count) are away together,
// whichever goes first: the one that goes second has already read the
// other's pause and asks to be waited for too. They come back in one of two
// orders:
enum class Return {
    // The first back plays on (before play its return does it, in play its
    // Continue: it sends its 6 and waits behind the counting dialog) and its
    // 6 reaches the second while that is still away; then the second is
    // back, and must tell the first that it plays on too.
    AfterTheFirstPlaysOn,
    // In play: the first back to its pause menu, then the second back (its
    // return sends its 6, and it waits behind the counting dialog); once
    // that 6 has reached the first, the first presses Continue. (A stage
    // that shows no pause menu there makes the first's return its continue:
    // the second is then back after it, as in the order above.)
    BeforeTheFirstsContinue,
};
struct AwayInTurn {
    const char* mark;  // battle_peer's AWAY: "preparing" or "picture:K"
    bool annFirst;     // Ann (who finds every picture, against Bob who finds none) goes away first and is back first
    Return second;     // when the second copy's window is back
};

class BattleTwoProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("OW_TEST_TMP");
        dir_ = std::string(tmp ? tmp : "/tmp") + "/battle2p-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        port_ = gkFreePort();
    }
    // The settings of one copy: its player, the test's port and the match's time-out.
    std::vector<std::string> env(const std::string& id, const std::string& name, int timeout = 10) const {
        return {"DG_PLAYER_ID=" + id, "DG_PLAYER_NAME=" + name, "DG_MATCH_PORT=" + std::to_string(port_),
                "DG_MATCH_TIMEOUT=" + std::to_string(timeout), "DG_PLAYER_FRIENDS="};
    }
    // Two copies standing still at their marks both go away at once, each
    // before it reads anything more (the other's pause included); each
    // reads the other's pause while away.
    static void goAwayTogether(GamePeer& a, GamePeer& b) {
        ASSERT_TRUE(a.waitForMark("ready")) << a.log();
        ASSERT_TRUE(b.waitForMark("ready")) << b.log();
        a.go();
        b.go();
        ASSERT_TRUE(a.waitForMark("gone")) << a.log();
        ASSERT_TRUE(b.waitForMark("gone")) << b.log();
        for (GamePeer* p : {&a, &b}) {
            ASSERT_TRUE(p->waitForEvent("read 5")) << p->eventsText() << "\n" << p->log();
            ASSERT_TRUE(p->recorded({"gone", "read 5"}));
        }
    }
    // Two copies standing still at their marks (AWAY "preparing" or
    // "picture:K") go away in a set order: `first` goes away before it reads
    // anything more; once its pause is on the wire, `second` reads it and
    // goes away `frames` frames later (with 0 frames it goes away before
    // reading anything more, as if both windows went at the same moment).
    // Either order is the same call with the copies swapped.
    // Asserted from the copies' records: with frames, `second` read the
    // first's pause before it went away (a pause that came late would test
    // the order of goAwayTogether instead), without, after; `first` reads
    // the second's pause while away.
    static void goAwayInTurn(GamePeer& first, GamePeer& second, int frames) {
        ASSERT_TRUE(first.waitForMark("ready")) << first.log();
        ASSERT_TRUE(second.waitForMark("ready")) << second.log();
        first.go();
        ASSERT_TRUE(first.waitForMark("gone")) << first.log();
        second.go(frames);
        ASSERT_TRUE(second.waitForMark("gone")) << second.log();
        ASSERT_TRUE(second.waitForEvent("read 5")) << second.eventsText() << "\n" << second.log();
        if (frames > 0) {
            ASSERT_TRUE(second.recorded({"read 5", "gone"})) << "the first's pause came late";
        } else {
            ASSERT_TRUE(second.recorded({"gone", "read 5"}));
        }
        ASSERT_TRUE(first.waitForEvent("read 5")) << first.eventsText() << "\n" << first.log();
        ASSERT_TRUE(first.recorded({"gone", "read 5"}));
    }
    // Both copies stand still at `c.mark`, go away in turn and come back in
    // the case's order: the race goes on to one winner at 15, neither closes
    // it before then, and each copy's record shows the order meant and each
    // side's continue read by the other.
    void raceAwayInTurn(const AwayInTurn& c) {
        constexpr int kFramesApart = 20;
        const bool preparing = c.mark == std::string("preparing");
        const std::string name = std::string(preparing ? "preparing" : "play") +
                                 (c.annFirst ? "-ann-first" : "-bob-first") +
                                 (c.second == Return::AfterTheFirstPlaysOn ? "-second-back-last"
                                                                           : "-second-back-before-continue");
        SCOPED_TRACE(name);
        GamePeer ann(dir_ + "/" + name, "ann"), bob(dir_ + "/" + name, "bob");
        ann.start(19, "tablet", "all", env("local:ann", "Ann"), 1, false, 1, false, c.mark);
        bob.start(29, "tablet", "none", env("local:bob", "Bob"), 1, false, 1, false, c.mark);
        GamePeer& first = c.annFirst ? ann : bob;
        GamePeer& second = c.annFirst ? bob : ann;
        auto both = [&] { return first.eventsText() + "\n" + second.eventsText() + "\n" + first.log() + second.log(); };
        ASSERT_NO_FATAL_FAILURE(goAwayInTurn(first, second, kFramesApart));
        first.backToPauseMenu();
        ASSERT_TRUE(first.waitForMark("returned")) << both();
        const bool menu = first.hasMark("menu");
        const bool secondBackFirst = c.second == Return::BeforeTheFirstsContinue && menu;
        SCOPED_TRACE(std::string(menu ? "the first back to its pause menu" : "the first's return its continue") +
                     (secondBackFirst ? ", the second back before its Continue" : ", the second back last"));
        if (secondBackFirst) {
            second.back();
            ASSERT_TRUE(first.waitForEvent("read 6")) << both();
            first.pressContinue();
        } else {
            if (menu) first.pressContinue();
            if (preparing) {
                ASSERT_TRUE(first.waitForMark("held")) << both();
            }
            ASSERT_TRUE(first.waitForEvent("sent 6")) << both();
            // The first's continue reaches the second while it is still away.
            ASSERT_TRUE(second.waitForEvent("read 6")) << both();
            second.back();
        }
        EXPECT_EQ(ann.exitCode(240), 0) << ann.log();
        EXPECT_EQ(bob.exitCode(60), 0) << bob.log();
        expectDecidedAlike(ann, bob);
        for (const GamePeer* p : {&ann, &bob})
            EXPECT_EQ(p->log().find("while the opponent's pause held the battle"), std::string::npos) << p->log();
        // What each read and sent, in order: each side's 6 went, and the other read it.
        std::vector<std::string> firstOrder = {"gone", "read 5", "back"}, secondOrder = {"read 5", "gone"};
        if (secondBackFirst) {
            firstOrder.insert(firstOrder.end(), {"read 6", "continue", "sent 6"});
            secondOrder.insert(secondOrder.end(), {"back", "sent 6", "read 6"});
        } else {
            if (menu) firstOrder.push_back("continue");
            firstOrder.insert(firstOrder.end(), {"sent 6", "read 6"});
            secondOrder.insert(secondOrder.end(), {"read 6", "back", "sent 6"});
        }
        EXPECT_TRUE(first.recorded(firstOrder)) << "the first copy";
        EXPECT_TRUE(second.recorded(secondOrder)) << "the second copy";
    }

    // Waits (bounded) until a copy has seen `finds` finds in its match; a
    // copy that has ended will see no more.
    static bool waitForFinds(GamePeer& peer, int finds) {
        for (int i = 0; i < 240 * 20 && peer.findsSoFar() < finds; ++i)
            if (peer.exitCode(0) != -2) break;
        return peer.findsSoFar() >= finds;
    }

    // Two copies race until three pictures are taken; then the second gets
    // `sig`. The first ends on the lost-opponent alert and exits cleanly.
    void raceAndLoseTheOther(int sig) {
        GamePeer ann(dir_, "ann"), bob(dir_, "bob");
        // A time-out long enough that a busy machine's slow frames never
        // read as silence before the signal.
        ann.start(31, "tablet", "even", env("local:ann", "Ann", 8));
        bob.start(42, "tablet", "odd", env("local:bob", "Bob", 8));
        ASSERT_TRUE(waitForFinds(ann, 3)) << ann.log() << bob.log();
        bob.kill(sig);
        EXPECT_EQ(ann.exitCode(90), 0) << ann.log();
        bob.kill(SIGKILL);
        const auto a = ann.results();
        ASSERT_EQ(a.size(), 1u) << ann.log();
        EXPECT_EQ(a[0].at("end"), "lost-opponent");
        EXPECT_LT(std::stoi(a[0].at("own")) + std::stoi(a[0].at("opponent")), 2 * kDGBattleWinningCount);
        EXPECT_NE(ann.log().find("battle: the opponent is lost"), std::string::npos) << ann.log();
    }
    // One copy of the game meets the hostile program once per case; each
    // case ends its match, and the game goes back to look for the next. The
    // game logs each case's line, ends every match on the lost-opponent
    // alert and exits cleanly.
    struct HostileCase {
        const char* name;
        const char* logged;
        const char* end = "lost-opponent";  // how the game's race of that case ends
    };
    // Answers the game's result blocks, one per case name in order.
    std::vector<std::map<std::string, std::string>> meetTheHostilePeer(const std::vector<HostileCase>& cases,
                                                                       std::string* gameLog = nullptr) {
        std::vector<std::string> names;
        for (const HostileCase& c : cases)
            if (names.empty() || names.back() != c.name) names.emplace_back(c.name);
        GamePeer game(dir_, "game");
        Process hostile(dir_, "hostile");
        game.start(7, "tablet", "even", env("local:game", "Game"), static_cast<int>(names.size()));
        std::vector<std::string> args = {std::to_string(port_)};
        args.insert(args.end(), names.begin(), names.end());
        hostile.start(DG_BATTLE_HOSTILE_PEER, args, {});
        EXPECT_EQ(hostile.exitCode(180), 0) << hostile.log() << game.log();
        EXPECT_EQ(game.exitCode(60), 0) << game.log();
        const std::string log = game.log();
        for (const HostileCase& c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        const auto results = game.results();
        EXPECT_EQ(results.size(), names.size()) << log;
        for (size_t i = 0; i < results.size() && i < names.size(); ++i) {
            const auto c = std::find_if(cases.begin(), cases.end(), [&](const HostileCase& h) { return names[i] == h.name; });
            EXPECT_EQ(results[i].at("end"), c->end) << names[i];
        }
        if (gameLog) *gameLog = log;
        return results;
    }

    std::string dir_;
    uint16_t port_ = 0;
};

}  // namespace battle_processes
