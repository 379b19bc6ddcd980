// The other player as a program that speaks the match transport and plays
// the race exactly by its protocol, as a copy made from the protocol alone
// would: it also sends the types no copy uses (2 and 9), claims its win with
// "battle over", pauses once and answers the game's pause, and agrees to
// play again.
// Usage: battle_literal_peer PORT RESULT_FILE RACES TAKES ROLE GAME_RESULT_FILE
//
// ROLE "lead" makes it draw the highest random, so that it wins the draw
// (anything else, a low one: the game leads). It plays the role the draw
// gives: as player 1 it draws the 30 pictures (message 1) and names each
// picture's spot (message 4: the first difference of difficulty 1 of the
// picture's package, read from the game's bundle), the first at once and
// each next one as soon as the picture before is taken; as player 2 it
// "loads" a picture the moment its spot arrives. A picture's clock runs
// only once the copy of the game (battle_peer, its RESULT_FILE
// GAME_RESULT_FILE) has the same picture open too (GAME_RESULT_FILE.open),
// so that however slowly the game runs, this side never finds a picture the
// game has not shown yet. It finds a picture after 1 s on the pictures of
// its parity TAKES (even | odd, counted from 0 in play order), after 6 s on
// the others (the game's player is quicker there), the other half in each
// rematch, as the game's player does. In the first race it pauses 4.5 s
// into picture 4 (one it is slow on; the game's copy with PAUSE waits there
// for that pause) for at least 2 s, and until the game has seen the pause
// hold it (GAME_RESULT_FILE.heldbyopponent).
//
// The game's copy with PAUSE pauses in the first race as picture 6 opens,
// and shows that picture open only once its pause is sent. There this side's
// find is due at once, but not before the game's pause has come (so the find
// can never cross it): it comes due while the pause holds this side, waits
// for the game's continue (6) and goes at once after it. The game then
// counts it after its own Continue, and a game whose continue went early
// would count it during its pause; no clock of either side orders the two.
//
// After a decided race it agrees to play again until RACES races are
// played; then it waits for the game to close the battle. Its limits only
// end a hung run.
//
// RESULT_FILE gets one block per race: "race=N", "player1=0|1", "own=",
// "opponent=", "end=won|lost|closed|none", "heldbygame=" (the game's pauses
// that held it: its 5 and then its 6), "findswhileheld=" (finds it made
// while held; it makes none) and "findduewhileheld=1|0" (its find of the
// game's paused picture came due while that pause held it), and "closed=1"
// when the game closed the battle before the last race was decided. Exits 0
// when every race was decided.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "DGLevelPackage.h"
#include "DGStageTables.h"
#include "OWEncryptedTextureCache.h"
#include "battle_transport_peer.h"

namespace {

using namespace battle_peer_transport;

constexpr double kQuick = 1.0, kLate = 6.0;  // seconds into a picture before this side finds it
// Seconds into picture 4 of the first race (counted from 0; the game's player
// waits there for this pause, and this side is slow there: its own find
// comes later on the same clock) at which this side pauses.
constexpr int kOwnPausePicture = 4;
constexpr double kOwnPause = 2.0;
constexpr double kPauseAt = 4.5;
static_assert(kPauseAt < kLate, "this side pauses before its own find of the picture");
// The picture of the first race the game's copy with PAUSE pauses on as it opens.
constexpr int kGamePausePicture = 6;
// Limits that only end a hung run.
constexpr double kRaceLimit = 300.0, kHung = 120.0;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
const Clock::time_point gStart = Clock::now();

template <class... A>
void say(const char* format, A... args) {
    std::fprintf(stderr, "literal: %.1f s: ", since(gStart));
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
}

class LiteralPeer {
public:
    LiteralPeer(Connection& c, int takes, bool lead, std::string game)
        : c_(c), takes_(takes), random_(lead ? 0xFFFFFFF0u : 1u), game_(std::move(game)) {}

    // The stage has started; the random follows (the game's comes too).
    void handshake() {
        c_.send(le({12}));
        c_.send(le({0, random_}));
    }

    // Forgets the last race (before a rematch is agreed: the new sequence may
    // come at once).
    void reset() {
        own_ = opponent_ = 0;
        stage_ = next_ = -1;
        loadedAt_ = {};
        taken_ = stageInitOver_ = ownUnanswered_ = false;
        foundBefore_ = true;
        spots_.clear();
        pendingFinds_ = 0;
        sequenceKnown_ = activeSent_ = activeReceived_ = false;
        opponentPaused_ = false;
        heldByGame_ = findsWhileHeld_ = gamePauses_ = 0;
        findDueWhileHeld_ = false;
        end_.clear();
    }

    // One race to its end; answers how it ended.
    std::string race(int number) {
        bool pausedOnce = number > 1;
        const int takes = (takes_ + number - 1) % 2;  // the other half of the pictures in a rematch
        // A rematch's new pictures come from player 1, the roles staying.
        if (number > 1 && leader_) drawSequence();
        const auto start = Clock::now();
        while (since(start) < kRaceLimit) {
            Bytes m;
            while (c_.next(m, 0.005)) {
                if (!take(m)) return "closed";
                if (!end_.empty()) return end_;
            }
            if (c_.closedByGame()) return "closed";
            // The first picture: its spot, 2 s of preparing, ready; play once both are.
            if (stage_ < 0 && next_ < 0 && sequenceKnown_ && !spots_.empty() && spots_.front() == 0) {
                next_ = 0;
                spots_.pop_front();
                foundBefore_ = false;
                loadedAt_ = Clock::now();
            }
            if (next_ == 0 && !activeSent_ && since(loadedAt_) >= 2.0) {
                activeSent_ = true;
                c_.send(le({3}));
                // The types no copy sends, as play begins: the game only drops them.
                c_.send(le({2}));
                c_.send(le({9}));
            }
            if (next_ == 0 && activeSent_ && activeReceived_) openPicture();
            // A later picture loads once its spot came and the last one's find
            // is handled, and opens once this side's find has its answer.
            if (stage_ >= 0 && next_ < 0 && foundBefore_ && !spots_.empty()) {
                next_ = spots_.front();
                spots_.pop_front();
                foundBefore_ = false;
            }
            if (stage_ >= 0 && next_ > 0 && !ownUnanswered_) openPicture();
            // The game's finds, one per picture set up.
            while (pendingFinds_ > 0 && stageInitOver_ && end_.empty()) opponentFind();
            if (!end_.empty()) return end_;
            const bool open = stage_ >= 0 && !taken_;
            // The picture's clock waits for the game to show the picture.
            const bool shown = open && gameShows(number, stage_);
            // The picture the game pauses on: the find is due at once, once
            // the game's pause has come (the game shows the picture open only
            // after it sent that pause); held, it waits for the game's continue.
            const bool gamePausePicture = number == 1 && stage_ == kGamePausePicture;
            if (shown && gamePausePicture && opponentPaused_ && !findDueWhileHeld_) {
                findDueWhileHeld_ = true;
                say("held by the game's pause with its find of picture %d due", stage_);
            }
            if (opponentPaused_) {
                lastTick_ = Clock::now();  // held: the picture's clock stands, no find is made
                continue;
            }
            if ((open && !shown) || (shown && gamePausePicture && gamePauses_ == 0)) {
                lastTick_ = Clock::now();
                continue;
            }
            // This side's one pause, well into picture 4 (the game has it open by then).
            if (!pausedOnce && open && stage_ == kOwnPausePicture && pictureClock_ >= kPauseAt) {
                pausedOnce = true;
                say("pauses");
                c_.send(le({5}));
                // Until the game has seen the pause hold it; the bound only ends a game that never does.
                const auto p = Clock::now();
                while (since(p) < kOwnPause || (!std::filesystem::exists(game_ + ".heldbyopponent") && since(p) < kHung)) {
                    if (c_.next(m, 0.05) && !take(m)) return "closed";
                    if (!end_.empty()) return end_;
                }
                c_.send(le({6}));
                say("plays on");
                lastTick_ = Clock::now();
                continue;
            }
            const auto now = Clock::now();
            pictureClock_ += std::chrono::duration<double>(now - lastTick_).count();
            lastTick_ = now;
            const double findAt = gamePausePicture ? 0.0 : stage_ % 2 == takes ? kQuick : kLate;
            if (open && pictureClock_ >= findAt) ownFind();
            if (!end_.empty()) return end_;
        }
        return "none";
    }

    // After a decided race: this side agrees to play again and waits for the
    // game's agreement (which may have come first).
    bool rematch() {
        reset();
        c_.send(le({10}));
        const auto start = Clock::now();
        while (since(start) < kHung) {
            if (replayAsked_) {
                replayAsked_ = false;
                return true;
            }
            Bytes m;
            if (c_.next(m, 0.05) && !take(m)) return false;
        }
        return false;
    }

    // After the last race: the game closes the battle when its player leaves.
    bool waitForClose() {
        const auto start = Clock::now();
        while (since(start) < kHung && !closed_ && !c_.closedByGame()) {
            Bytes m;
            if (c_.next(m, 0.05)) take(m);
        }
        return closed_ || c_.closedByGame();
    }

    int own() const { return own_; }
    bool leader() const { return leader_; }
    int heldByGame() const { return heldByGame_; }
    int findsWhileHeld() const { return findsWhileHeld_; }
    bool findDueWhileHeld() const { return findDueWhileHeld_; }
    int opponent() const { return opponent_; }
    bool closed() const { return closed_; }

private:
    // Whether the game has picture `stage` of race `race` open (or has gone
    // past it), as its copy last wrote.
    bool gameShows(int race, int stage) {
        if (shown_.first > race || (shown_.first == race && shown_.second >= stage)) return true;
        std::ifstream in(game_ + ".open");
        int r = 0, s = -1;
        if (in >> r >> s) shown_ = {r, s};
        return shown_.first > race || (shown_.first == race && shown_.second >= stage);
    }

    // Takes one message of the game; false once the battle is closed.
    bool take(const Bytes& m) {
        switch (typeOf(m)) {
            case 0:
                if (m.size() == 8) {
                    const uint32_t theirs =
                        static_cast<uint32_t>(m[4] | m[5] << 8 | m[6] << 16) | static_cast<uint32_t>(m[7]) << 24;
                    if (theirs == random_) {
                        random_ += random_ > 0x80000000u ? -1 : 1;  // a tie: draw again, on the same side
                        c_.send(le({0, random_}));
                    } else if (!rolesKnown_) {
                        rolesKnown_ = true;
                        leader_ = random_ > theirs;
                        say("plays player %d (%u against %u)", leader_ ? 1 : 2, random_, theirs);
                        // Player 1 draws the pictures and names the first spot at once.
                        if (leader_) drawSequence();
                    }
                }
                break;
            case 1: sequenceKnown_ = true; break;
            case 3: activeReceived_ = true; break;
            case 4:
                if (m.size() == 12) spots_.push_back(static_cast<int>(m[8] | m[9] << 8));
                break;
            case 5:
                say("the game pauses (picture %d open here)", stage_);
                opponentPaused_ = true;
                ++gamePauses_;
                break;
            case 6:
                say("the game plays on");
                if (opponentPaused_) ++heldByGame_;
                opponentPaused_ = false;
                break;
            case 7:
                ++pendingFinds_;
                // This side's find of the picture on screen still waits for its
                // answer: the game found the same picture before it had ours.
                if (ownUnanswered_ && stageInitOver_) opponentFind();
                break;
            case 8:
                // The game won. Its finds still waiting for their picture
                // count (the poll for each would still come round).
                if (activeSent_ && activeReceived_ && end_.empty()) {
                    opponent_ += pendingFinds_;
                    pendingFinds_ = 0;
                    end_ = "lost";
                }
                break;
            case 10: replayAsked_ = true; break;
            case 11: closed_ = true; return false;
            case 14:
                // The answer settles the picture: a later find of the game's is of the next one.
                if (ownUnanswered_) stageInitOver_ = false;
                ownUnanswered_ = false;
                break;
            default: break;
        }
        return true;
    }

    void openPicture() {
        say("picture %d opens", next_);
        stage_ = next_;
        next_ = -1;
        taken_ = false;
        stageInitOver_ = true;
        pictureClock_ = 0;
        lastTick_ = Clock::now();
    }

    void ownFind() {
        say("finds picture %d", stage_);
        if (opponentPaused_) ++findsWhileHeld_;
        taken_ = true;
        ++own_;
        ownUnanswered_ = true;
        foundBefore_ = true;
        c_.send(le({7}));
        if (own_ >= 15) {
            c_.send(le({8}));
            end_ = "won";
            return;
        }
        nextPictureIfLeading();
    }

    // Player 1: the pictures of the battle, 30 different numbers of 0..89,
    // and the first picture's spot.
    void drawSequence() {
        std::vector<int> all;
        for (int i = 0; i < 90; ++i) all.push_back(i);
        Bytes m = le({1});
        for (int i = 0; i < 30; ++i) {
            seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
            const size_t k = static_cast<size_t>(i) + static_cast<size_t>((seed_ >> 33) % (90 - static_cast<uint64_t>(i)));
            std::swap(all[static_cast<size_t>(i)], all[k]);
            sequence_[static_cast<size_t>(i)] = all[static_cast<size_t>(i)];
            const Bytes w = le({all[static_cast<size_t>(i)]});
            m.insert(m.end(), w.begin(), w.end());
        }
        c_.send(m);
        sequenceKnown_ = true;
        nameSpot(0);
    }

    // Player 1 "loads" picture `stageIndex` and names its spot: the first
    // difference of difficulty 1 of its package.
    void nameSpot(int stageIndex) {
        if (stageIndex >= 30) return;
        const int picture = sequence_[static_cast<size_t>(stageIndex)];
        const std::string path = OWEncryptedTextureCache::packageFilePath(DGStage::packagePath(picture + 1));
        DGBytes bytes;
        DGPackage package;
        int32_t spot = 0;
        if (dgReadFileBytes(path, bytes) && dgParsePackage(std::span<uint8_t>(bytes.data(), bytes.size()), package))
            for (size_t g = 0; g < package.groups.size() && spot == 0; ++g) {
                const DGPackageGroup& group = package.groups[g];
                if (group.difficulty == 1 && group.images.size() >= (group.kind == 0 ? 1u : 2u))
                    spot = static_cast<int32_t>(g + 1);
            }
        if (spot == 0) say("no difference of difficulty 1 in %s", path.c_str());
        c_.send(le({4, spot, stageIndex}));
        spots_.push_back(stageIndex);
    }

    void nextPictureIfLeading() {
        if (leader_ && own_ < 15 && opponent_ < 15) nameSpot(stage_ + 1);
    }

    void opponentFind() {
        stageInitOver_ = false;
        --pendingFinds_;
        ++opponent_;
        const bool theirs = !taken_;
        if (theirs) {
            taken_ = true;  // the game's picture
            foundBefore_ = true;
        }
        ownUnanswered_ = false;
        c_.send(le({14}));
        if (opponent_ >= 15 && end_.empty()) end_ = "lost";
        if (theirs && end_.empty()) nextPictureIfLeading();
    }

    Connection& c_;
    int takes_;
    uint32_t random_;
    std::string game_;                // the game copy's RESULT_FILE
    std::pair<int, int> shown_{0, -1};  // race and stage the game last showed open
    bool rolesKnown_ = false, leader_ = false;
    uint64_t seed_ = 20261214;
    std::array<int, 30> sequence_{};
    int heldByGame_ = 0, findsWhileHeld_ = 0;
    int gamePauses_ = 0;             // the game's pauses (its 5) this race
    bool findDueWhileHeld_ = false;  // the find of the game's paused picture came due while it held this side
    int own_ = 0, opponent_ = 0;
    int stage_ = -1, next_ = -1;  // the picture open, the one loaded and waiting
    std::deque<int> spots_;       // stage indexes named by the game, not yet loaded
    bool taken_ = false, stageInitOver_ = false, ownUnanswered_ = false, foundBefore_ = true;
    int pendingFinds_ = 0;
    bool sequenceKnown_ = false, activeSent_ = false, activeReceived_ = false;
    bool opponentPaused_ = false, replayAsked_ = false, closed_ = false;
    double pictureClock_ = 0;
    Clock::time_point loadedAt_, lastTick_;
    std::string end_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: battle_literal_peer PORT RESULT_FILE RACES even|odd lead|- GAME_RESULT_FILE\n");
        return 2;
    }
    const long port = std::strtol(argv[1], nullptr, 10);
    if (port <= 0 || port > 65535) return 2;
    const std::string result = argv[2];
    const int races = std::max(1, std::atoi(argv[3]));
    const int takes = std::string(argv[4]) == "odd" ? 1 : 0;
    const bool lead = std::string(argv[5]) == "lead";
    const std::string game = argv[6];
    std::ofstream(result, std::ios::trunc).close();
    Connection c;
    if (!c.open(static_cast<uint16_t>(port), "peer:literal", "Literal")) return 1;
    LiteralPeer peer(c, takes, lead, game);
    peer.reset();
    peer.handshake();
    int decided = 0;
    for (int r = 1; r <= races; ++r) {
        const std::string end = peer.race(r);
        say("race %d: %s, %d to %d", r, end.c_str(), peer.own(), peer.opponent());
        std::ofstream(result, std::ios::app)
            << "race=" << r << "\nplayer1=" << peer.leader() << "\nown=" << peer.own() << "\nopponent=" << peer.opponent()
            << "\nend=" << end << "\nheldbygame=" << peer.heldByGame() << "\nfindswhileheld=" << peer.findsWhileHeld()
            << "\nfindduewhileheld=" << peer.findDueWhileHeld() << "\n";
        if (end != "won" && end != "lost") break;
        ++decided;
        if (r < races && !peer.rematch()) break;
    }
    const bool closedAtEnd = decided == races && peer.waitForClose();
    if (decided < races || !closedAtEnd) std::ofstream(result, std::ios::app) << "closed=" << peer.closed() << "\n";
    return decided == races && closedAtEnd ? 0 : 1;
}
