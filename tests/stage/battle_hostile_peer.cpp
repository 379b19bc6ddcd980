// The other player as a program that speaks the match transport and breaks
// the race's rules, one case a match. Usage: battle_hostile_peer PORT CASE...
//
// For each case it joins the copy of the game under test (which listens on
// PORT once its player has pressed the race's start), greets, says its stage
// has started and plays the handshake as far as the case needs, then sends
// the case's bad message(s). "In play" below is once the game's player has
// found the first picture (its find, 7, has come: the game's play has begun):
//   short      2 bytes in play                        (closes the battle)
//   long       a ready message of 8 bytes in play     (closes)
//   unused     2000 rounds of the types no copy sends (2, 9, 15, -7 and
//              the highest) in play                   (dropped, not closing)
//   disrupt    a disrupt of kind 7 in play            (closes)
//   sequence   as player 1, a sequence naming picture 95   (closes)
//   spot       as player 1, spot id 999 for the first picture (closes)
//   ties       echoes every random of the game        (closes after the cap)
//   flood      3000 continue messages, then 31 finds  (closes)
//   outofstate a find before the handshake and a random in play (ignored:
//              no answer to that find comes before play, nor a close)
//   pausestorm 70,000 pause and continue pairs as fast as the game takes
//              them                                   (closes: nobody pauses
//              that fast)
//   disrupts   20,000 disrupt items to a game that does not lead (dropped)
//   battleover a "battle over" in play, with no find of this program's: the
//              game loses (its player leaves the result, which sends the
//              closing message)
// A case that closes the battle must get the game's closing message (11).
// A case that must not close then finds the first picture itself: the game
// answers that find (14) only once it has taken every message that came
// before it, so its answer with no closing message before it is the proof
// that none of them closed the battle. The case then waits for the game's
// find of the next picture (its player taps it 3 s into it, so the game's
// count of the last second's dropped messages has been logged by then) and
// leaves the match. No case waits on the clock for something not to
// happen: each limit below only ends a hung run. Pings keep the match open
// while this program waits. Exits 0 when every case went as it should; a
// line per case on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle_transport_peer.h"

namespace {

using namespace battle_peer_transport;

// Ends a run whose game hangs; never what a case waits for to pass.
constexpr double kHung = 120;

// Reads the game's messages until one of `types` comes and answers its type;
// 11 when the game's closing message comes first, -1 when the game hung up
// or nothing came within kHung. `answers` counts the game's answers to finds
// (14) on the way.
int32_t until(Connection& c, std::initializer_list<int32_t> types, int* answers = nullptr) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kHung));
    Bytes m;
    while (Clock::now() < end) {
        if (!c.next(m, std::chrono::duration<double>(end - Clock::now()).count())) return -1;
        const int32_t type = typeOf(m);
        if (answers && type == 14) ++*answers;
        for (int32_t t : types)
            if (type == t) return type;
        if (type == 11) return 11;
    }
    return -1;
}

// Plays player 2 into play: the game leads, draws the sequence, names the
// spots and starts once both are ready; its player finds the first picture
// at once. Answers whether that find came (nothing closing before it).
bool playUntilPlay(Connection& c, int* answers = nullptr) {
    if (until(c, {0}, answers) != 0) return false;
    c.send(le({0, 0}));
    if (until(c, {3}, answers) != 3) return false;
    c.send(le({3}));
    return until(c, {7}, answers) == 7;
}

// After messages that must not close the battle, in play: this program finds
// the picture the game's player found first (both count it) and the game
// answers once it has taken all that came before; then the game plays on to
// its player's find of the next picture.
bool playsOn(Connection& c, const std::string& name) {
    c.send(le({7}));
    const int32_t answer = until(c, {14});
    if (answer != 14) {
        std::fprintf(stderr, "hostile: %s: %s before the answer to this program's find\n", name.c_str(),
                     answer == 11 ? "the battle closed" : "the game hung up or hangs");
        return false;
    }
    if (until(c, {7}) != 7) {
        std::fprintf(stderr, "hostile: %s: the game did not play on to its next find\n", name.c_str());
        return false;
    }
    return true;
}

// Leads: answers the game's random with the highest one.
bool lead(Connection& c) {
    if (until(c, {0}) != 0) return false;
    c.send(le({0, 0xFFFFFFFFLL}));
    return true;
}

Bytes sequence(int first) {
    Bytes s = le({1, first});
    for (int i = 1; i < kDGBattleSequenceLength; ++i) {
        const Bytes w = le({i});
        s.insert(s.end(), w.begin(), w.end());
    }
    return s;
}

// Runs one case on its own connection; answers whether it went as it should.
bool runCase(uint16_t port, const std::string& name) {
    Connection c;
    // The game goes back to its two-player menu and looks again before it listens.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kHung));
    while (!c.open(port))
        if (Clock::now() >= end) return false;
    c.send(le({12}));
    if (name == "short" || name == "long" || name == "disrupt" || name == "flood") {
        if (!playUntilPlay(c)) return false;
        if (name == "short") c.send({7, 0});
        if (name == "long") c.send(le({3, 0}));
        if (name == "disrupt") c.send(le({13, 7}));
        if (name == "flood") {
            for (int i = 0; i < 3000; ++i) c.send(le({6}));
            for (int i = 0; i < kDGBattleSequenceLength + 1; ++i) c.send(le({7}));
        }
    } else if (name == "unused") {
        if (!playUntilPlay(c)) return false;
        for (int i = 0; i < 2000; ++i)
            for (const Bytes& m : {le({2}), le({9, 1}), le({15}), le({-7}), le({0xFFFFFFFFLL, 3, 4})}) c.send(m);
        return playsOn(c, name);
    } else if (name == "pausestorm") {
        if (!playUntilPlay(c)) return false;
        // The whole storm unless the game hangs up; its closing message may come at any point of it.
        bool closing = false;
        for (int i = 0; i < 70000 && !c.closedByGame(); ++i) {
            c.send(le({5}));
            c.send(le({6}));
            if (i % 2000 == 1999) closing |= c.drain(0.01);
        }
        return closing || until(c, {11}) == 11;
    } else if (name == "disrupts") {
        if (!playUntilPlay(c)) return false;
        for (int i = 0; i < 20000; ++i) c.send(le({13, i % kDGBattleDisruptKinds}));
        return playsOn(c, name);
    } else if (name == "battleover") {
        // Once the game's player has made a find: its "Go" and its leaves
        // are over then (before them the message is dropped).
        if (!playUntilPlay(c)) return false;
        c.send(le({8}));
    } else if (name == "sequence") {
        if (!lead(c)) return false;
        Bytes s = sequence(95);
        c.send(s);
    } else if (name == "spot") {
        if (!lead(c)) return false;
        c.send(sequence(0));
        c.send(le({4, 999, 0}));
    } else if (name == "ties") {
        // Every random of the game comes back as it went; the closing message ends the echo.
        bool closed = false;
        c.waitFor(11, kHung, [&](const Bytes& m) {
            if (typeOf(m) == 0 && m.size() == 8) c.send(m);
            closed |= typeOf(m) == 11;
        });
        return closed;
    } else if (name == "outofstate") {
        // A find before the handshake is dropped: the game answers no find
        // before this program's own in play (a find it took would be
        // answered as the first picture starts, before its player's find).
        if (until(c, {12}) != 12) return false;
        c.send(le({7}));
        int answers = 0;
        if (!playUntilPlay(c, &answers)) return false;
        if (answers != 0) {
            std::fprintf(stderr, "hostile: outofstate: the find before the handshake was answered\n");
            return false;
        }
        c.send(le({0, 5}));
        return playsOn(c, name);
    } else {
        std::fprintf(stderr, "hostile: unknown case %s\n", name.c_str());
        return false;
    }
    return until(c, {11}) == 11;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long port = std::strtol(argv[1], nullptr, 10);
    if (port <= 0 || port > 65535) return 2;
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        const bool ok = runCase(static_cast<uint16_t>(port), argv[i]);
        std::fprintf(stderr, "hostile: %s %s\n", argv[i], ok ? "done" : "FAILED");
        failed += ok ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
