// Two real copies of the game race over loopback (battle_peer, each launched
// headless with a seed of its own, on a port of each test's own): the race
// to 15 with both copies agreeing on the result, both pressing Play for a
// second race with the tally kept, a copy killed in the middle
// of the race, and a copy that goes silent (stopped) past the match's
// time-out; the copy left must end on the lost-opponent alert and exit
// cleanly. Then a copy meets a hostile program that speaks the transport
// (battle_hostile_peer) and sends every kind of bad message and flood: the
// game logs each reason (a flood as a count), never crashes, never hangs and
// keeps its memory. Last, a copy races a program that plays by the protocol
// to the letter (battle_literal_peer) through a rematch and a pause each way.
// Both copies of a race must show the same difference on every picture.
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

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Both copies showed the same difference on each picture both saw open:
// the spot player 1 chose, with the same image on each side.
void expectSameDifferences(const std::map<std::string, std::string>& x, const std::map<std::string, std::string>& y) {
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

// A program of the test, its output in files of its own folder.
class Process {
public:
    Process(std::string dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {
        std::filesystem::create_directories(dir_ + "/" + name_);
    }
    ~Process() { kill(SIGKILL), exitCode(5); }

    std::string file(const std::string& what) const { return dir_ + "/" + name_ + "/" + what; }
    std::string log() const { return readFile(file("stderr.txt")); }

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
                return code_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -2;
    }

private:
    std::string dir_, name_;
    pid_t pid_ = -1;
    int code_ = -2;
};

// One copy of the game.
class GamePeer : public Process {
public:
    using Process::Process;
    void start(uint64_t seed, const char* device, const char* takes, const std::vector<std::string>& env,
               int matches = 1, bool shots = false, int races = 1, bool pause = false) {
        Process::start(DG_BATTLE_PEER, {file("result.txt"), std::to_string(seed), device, takes,
                                        std::to_string(matches), shots ? "shots" : "-", std::to_string(races),
                                        pause ? "pause" : "-"},
                       env);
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
    // Waits (bounded) until a copy has seen `finds` finds in its match.
    static bool waitForFinds(const GamePeer& peer, int finds) {
        for (int i = 0; i < 240 * 20 && peer.findsSoFar() < finds; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return peer.findsSoFar() >= finds;
    }

    // Two copies race until three pictures are taken; then the second gets
    // `sig`. The first ends on the lost-opponent alert and exits cleanly.
    void raceAndLoseTheOther(int sig) {
        GamePeer ann(dir_, "ann"), bob(dir_, "bob");
        ann.start(31, "tablet", "even", env("local:ann", "Ann", 3));
        bob.start(42, "tablet", "odd", env("local:bob", "Bob", 3));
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

TEST_F(BattleTwoProcesses, TwoGamesRaceToFifteenAndAgreeOnTheResult) {
    // Ann finds the even pictures at once, Bob the odd ones (a copy slowed
    // down by a loaded machine may leave the other some of its own).
    GamePeer ann(dir_, "ann"), bob(dir_, "bob");
    ann.start(11, "tablet", "even", env("local:ann", "Ann"), 1, true);
    bob.start(22, "phone-hd", "odd", env("local:bob", "Bob"), 1, true);
    EXPECT_EQ(ann.exitCode(200), 0) << ann.log();
    EXPECT_EQ(bob.exitCode(60), 0) << bob.log();
    const auto a = ann.results(), b = bob.results();
    ASSERT_EQ(a.size(), 1u) << ann.log();
    ASSERT_EQ(b.size(), 1u) << bob.log();
    // One winner at 15; each copy's own count is the other's opponent count.
    const auto& winner = a[0].at("end") == "won" ? a[0] : b[0];
    const auto& loser = a[0].at("end") == "won" ? b[0] : a[0];
    EXPECT_EQ(winner.at("end"), "won");
    EXPECT_EQ(loser.at("end"), "lost");
    EXPECT_EQ(winner.at("own"), "15");
    EXPECT_LT(std::stoi(loser.at("own")), kDGBattleWinningCount);
    EXPECT_EQ(a[0].at("own"), b[0].at("opponent"));
    EXPECT_EQ(a[0].at("opponent"), b[0].at("own"));
    EXPECT_NE(a[0].at("player1"), b[0].at("player1"));
    EXPECT_EQ(winner.at("wins") + "/" + winner.at("losses"), "1/0");
    expectSameDifferences(a[0], b[0]);
    EXPECT_EQ(loser.at("wins") + "/" + loser.at("losses"), "0/1");
    // The same 30 different pictures on both sides.
    EXPECT_EQ(a[0].at("sequence"), b[0].at("sequence"));
    std::set<int> pictures;
    std::istringstream seq(a[0].at("sequence"));
    for (std::string n; std::getline(seq, n, ',');) pictures.insert(std::stoi(n));
    EXPECT_EQ(pictures.size(), static_cast<size_t>(kDGBattleSequenceLength));
    EXPECT_GE(*pictures.begin(), 0);
    EXPECT_LT(*pictures.rbegin(), kDGBattlePictureCount);
    // Neither copy closed the battle before it was decided (the first to
    // leave the result tells the other one, whose alert says so).
    for (const GamePeer* p : {&ann, &bob}) {
        const std::string log = p->log();
        EXPECT_EQ(log.substr(0, log.find("match 1 race 1 decided")).find("battle: "), std::string::npos) << log;
    }
}

TEST_F(BattleTwoProcesses, BothCopiesPressPlayAndRaceAgainWithTheTallyKept) {
    // Both copies press Play on the first result as soon as it is up, and
    // each takes the other half of the pictures in the second race.
    GamePeer ann(dir_, "ann"), bob(dir_, "bob");
    ann.start(13, "tablet", "even", env("local:ann", "Ann"), 1, false, 2);
    bob.start(24, "tablet", "odd", env("local:bob", "Bob"), 1, false, 2);
    EXPECT_EQ(ann.exitCode(400), 0) << ann.log();
    EXPECT_EQ(bob.exitCode(60), 0) << bob.log();
    const auto a = ann.results(), b = bob.results();
    ASSERT_EQ(a.size(), 2u) << ann.log();
    ASSERT_EQ(b.size(), 2u) << bob.log();
    for (size_t race = 0; race < 2; ++race) {
        SCOPED_TRACE("race " + std::to_string(race + 1));
        const auto &x = a[race], &y = b[race];
        EXPECT_EQ(x.at("race"), std::to_string(race + 1));
        EXPECT_EQ(x.count("rematch"), 0u);
        // Decided, one winner at 15, the counts agreeing, the same pictures.
        ASSERT_TRUE((x.at("end") == "won" && y.at("end") == "lost") || (x.at("end") == "lost" && y.at("end") == "won"))
            << x.at("end") << " / " << y.at("end") << "\n" << ann.log() << bob.log();
        EXPECT_EQ((x.at("end") == "won" ? x : y).at("own"), "15");
        EXPECT_EQ(x.at("own"), y.at("opponent"));
        EXPECT_EQ(x.at("opponent"), y.at("own"));
        EXPECT_EQ(x.at("sequence"), y.at("sequence"));
        expectSameDifferences(x, y);
        // The roles of the first race stay.
        EXPECT_NE(x.at("player1"), y.at("player1"));
        EXPECT_EQ(x.at("player1"), a[0].at("player1"));
        // The tally counts both races: each side's wins are the other's losses.
        EXPECT_EQ(x.at("wins"), y.at("losses"));
        EXPECT_EQ(x.at("losses"), y.at("wins"));
        EXPECT_EQ(std::stoi(x.at("wins")) + std::stoi(x.at("losses")), static_cast<int>(race + 1));
    }
    // The second race draws its own pictures.
    EXPECT_NE(a[0].at("sequence"), a[1].at("sequence"));
    for (const GamePeer* p : {&ann, &bob}) {
        const std::string log = p->log();
        EXPECT_NE(log.find("battle: both sides play again"), std::string::npos) << log;
        // Nothing else of the battle's was logged before the second race was decided.
        std::istringstream lines(log.substr(0, log.find("match 1 race 2 decided")));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("battle: ", 0) == 0) {
                EXPECT_EQ(line, "battle: both sides play again") << log;
            }
        }
    }
}

TEST_F(BattleTwoProcesses, ACopyKilledInTheRaceLeavesTheOtherOnTheLostOpponentAlert) { raceAndLoseTheOther(SIGKILL); }

// A stopped copy says nothing more, keep-alives included: the match gives it up after its time-out.
TEST_F(BattleTwoProcesses, ACopyGoneSilentPastTheTimeOutLeavesTheOtherOnTheLostOpponentAlert) {
    raceAndLoseTheOther(SIGSTOP);
}

TEST_F(BattleTwoProcesses, MalformedMessagesOfAHostilePeerCloseTheBattleWithTheirReason) {
    meetTheHostilePeer({
        {"short", "battle: 2 bytes, too short for a message type"},
        {"long", "battle: message 3 of 8 bytes, expected 4"},
        {"disrupt", "battle: disrupt kind 7 outside 0..2"},
        {"sequence", "battle: sequence entry 0 is 95, outside 0..89"},
    });
}

TEST_F(BattleTwoProcesses, AHostilePeerBreakingTheRulesNeitherCrashesNorHangsTheGame) {
    meetTheHostilePeer({
        {"spot", "battle: spot id 999 is not a difference of picture 0"},
        {"ties", "battle: the opponent's random ties ours 17 times"},
        {"flood", "battle: the opponent claims more finds than the battle has pictures"},
        {"outofstate", "battle: ignored: find not expected in battle state"},
        {"outofstate", "battle: ignored: random not expected in battle state 4"},
    });
}

// Floods a player cannot make: a pause storm (the game's memory stays that of
// a race and the battle closes), types no copy sends and disrupt items to a
// side that does not lead (dropped, a line a kind, the log stays short), and
// a "battle over" in play with no find made (the game loses the race).
TEST_F(BattleTwoProcesses, AHostilePeersFloodsAreDroppedOrCloseTheBattleWithTheLogAndMemoryBounded) {
    std::string log;
    const auto results = meetTheHostilePeer(
        {
            {"pausestorm", "battle: the opponent paused 5 times within 1 s"},
            {"unused", "battle: ignored: message type 2, which no copy sends (no more lines for it"},
            {"unused", "battle: ignored: message type 9, which no copy sends (no more lines for it"},
            {"unused", "battle: ignored: message type 15, which no copy sends (no more lines for types above 14"},
            {"disrupts", "battle: ignored: disrupt while this side does not lead by 3 (it leads by 0)"},
            {"battleover", "battle: the opponent won with 0 of 15 pictures counted here", "lost"},
        },
        &log);
    ASSERT_EQ(results.size(), 4u);
    // Through the storm and after it the game's memory stays that of a race.
    const long open = std::stol(results[0].at("rssopenkb")), most = std::stol(results[0].at("rssmaxkb"));
    const long nextOpen = std::stol(results[1].at("rssopenkb"));
    EXPECT_GT(open, 0);
    EXPECT_LT(most - open, 64 * 1024) << open << " KiB at the race's start, " << most << " KiB at most";
    EXPECT_LT(nextOpen - open, 64 * 1024) << open << " KiB at the storm's start, " << nextOpen << " KiB after it";
    // Tens of thousands of dropped messages, a few lines.
    size_t dropped = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) dropped += line.rfind("battle: ignored", 0) == 0;
    EXPECT_LT(dropped, 60u) << log;
    // Neither the unused types nor the disrupt items closed the battle.
    EXPECT_EQ(log.find("battle: unknown message type"), std::string::npos);
}

// A copy of the game against a program that plays by the protocol to the
// letter (battle_literal_peer): it also sends the types no copy uses, claims
// its wins with "battle over", pauses once and is paused once, and plays a
// rematch. Both sides end each race on the same counts and nothing is closed
// as a rule break.
TEST_F(BattleTwoProcesses, AProgramPlayingByTheProtocolToTheLetterRacesTheGameThroughARematchAndPausesEachWay) {
    GamePeer game(dir_, "game");
    GamePeer literal(dir_, "literal");
    game.start(17, "tablet", "even", env("local:game", "Game"), 1, false, 2, true);
    literal.Process::start(DG_BATTLE_LITERAL_PEER, {std::to_string(port_), literal.file("result.txt"), "2", "odd"}, {});
    EXPECT_EQ(game.exitCode(400), 0) << game.log() << literal.log();
    EXPECT_EQ(literal.exitCode(60), 0) << literal.log() << game.log();
    const auto g = game.results(), l = literal.results("race");
    ASSERT_EQ(g.size(), 2u) << game.log();
    ASSERT_EQ(l.size(), 2u) << literal.log();
    for (size_t race = 0; race < 2; ++race) {
        SCOPED_TRACE("race " + std::to_string(race + 1));
        ASSERT_TRUE((g[race].at("end") == "won" && l[race].at("end") == "lost") ||
                    (g[race].at("end") == "lost" && l[race].at("end") == "won"))
            << g[race].at("end") << " / " << l[race].at("end") << "\n" << game.log() << literal.log();
        EXPECT_EQ(g[race].at("own"), l[race].at("opponent"));
        EXPECT_EQ(g[race].at("opponent"), l[race].at("own"));
        EXPECT_EQ((g[race].at("end") == "won" ? g[race] : l[race]).at("own"), "15");
        EXPECT_EQ(g[race].at("player1"), "1");
    }
    EXPECT_EQ(literal.results("closed").size(), 0u) << literal.log();
    // The game dropped the unused types with a line each, and closed nothing.
    const std::string log = game.log();
    EXPECT_NE(log.find("battle: ignored: message type 2, which no copy sends"), std::string::npos) << log;
    EXPECT_NE(log.find("battle: ignored: message type 9, which no copy sends"), std::string::npos) << log;
    std::istringstream lines(log.substr(0, log.find("match 1 race 2 decided")));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("battle: ", 0) == 0 && line.rfind("battle: ignored", 0) != 0)
            EXPECT_EQ(line, "battle: both sides play again") << log;
    // Each side's pause held the other (the game's own pause and the program's).
    EXPECT_NE(log.find("pause pressed"), std::string::npos);
    EXPECT_NE(literal.log().find("literal: pauses"), std::string::npos);
}

}  // namespace
