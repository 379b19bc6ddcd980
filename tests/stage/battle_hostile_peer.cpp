// The other player as a program that speaks the match transport and breaks
// the race's rules, one case a match. Usage: battle_hostile_peer PORT CASE...
//
// For each case it joins the copy of the game under test (which listens on
// PORT once its player has pressed the race's start), greets, says its stage
// has started and plays the handshake as far as the case needs, then sends
// the case's bad message(s):
//   short      2 bytes in play                        (closes the battle)
//   long       a ready message of 8 bytes in play     (closes)
//   unused     2000 rounds of the types no copy sends (2, 9, 15, -7 and
//              the highest) in play                   (dropped, not closing;
//              this program leaves the match afterwards)
//   disrupt    a disrupt of kind 7 in play            (closes)
//   sequence   as player 1, a sequence naming picture 95   (closes)
//   spot       as player 1, spot id 999 for the first picture (closes)
//   ties       echoes every random of the game        (closes after the cap)
//   flood      3000 continue messages, then 31 finds  (closes)
//   outofstate a find before the handshake and a random in play (ignored;
//              this program leaves the match afterwards)
//   pausestorm 70,000 pause and continue pairs as fast as the game takes
//              them                                   (closes: nobody pauses
//              that fast)
//   disrupts   20,000 disrupt items to a game that does not lead (dropped;
//              this program leaves the match afterwards)
//   battleover a "battle over" in play, sent once the game's player has
//              found the first picture, with no find of this program's: the
//              game loses (its player leaves the result, which sends the
//              closing message)
// A case that closes the battle must get the game's closing message (11)
// within 15 s. Pings keep the match open while this program waits. Exits 0
// when every case went as it should; a line per case on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "battle_transport_peer.h"

namespace {

using namespace battle_peer_transport;

// Plays player 2 up to the start of play: the game leads, draws the
// sequence, names the spots and starts once both are ready.
bool playUntilPlay(Connection& c) {
    if (!c.waitFor(0, 30)) return false;
    c.send(le({0, 0}));
    if (!c.waitFor(3, 30)) return false;
    c.send(le({3}));
    c.drain(0.5);
    return true;
}

// Leads: answers the game's random with the highest one.
bool lead(Connection& c) {
    if (!c.waitFor(0, 30)) return false;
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
    if (!c.open(port)) return false;
    c.send(le({12}));
    bool closes = true;
    double wait = 15;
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
        closes = false;
        if (!playUntilPlay(c)) return false;
        for (int i = 0; i < 2000; ++i)
            for (const Bytes& m : {le({2}), le({9, 1}), le({15}), le({-7}), le({0xFFFFFFFFLL, 3, 4})}) c.send(m);
    } else if (name == "pausestorm") {
        if (!playUntilPlay(c)) return false;
        // The whole storm unless the game hangs up; its closing message may come at any point of it.
        bool closing = false;
        for (int i = 0; i < 70000 && !c.closedByGame(); ++i) {
            c.send(le({5}));
            c.send(le({6}));
            if (i % 2000 == 1999) closing |= c.drain(0.01);
        }
        return closing || c.drain(wait);
    } else if (name == "disrupts") {
        closes = false;
        if (!playUntilPlay(c)) return false;
        for (int i = 0; i < 20000; ++i) c.send(le({13, i % kDGBattleDisruptKinds}));
    } else if (name == "battleover") {
        if (!playUntilPlay(c)) return false;
        // Once the game's player has made a find (the copy takes the first
        // picture at once): its "Go" and its leaves are over then (before
        // them the message is dropped), however slowly the game runs.
        if (!c.waitFor(7, 60)) return false;
        c.send(le({8}));
        wait = 40;  // the game's result comes up and its player leaves it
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
        c.waitFor(11, 30, [&](const Bytes& m) {
            if (typeOf(m) == 0 && m.size() == 8) c.send(m);
            closed |= typeOf(m) == 11;
        });
        return closed;
    } else if (name == "outofstate") {
        closes = false;
        if (!c.waitFor(12, 30)) return false;
        c.send(le({7}));
        if (!playUntilPlay(c)) return false;
        c.send(le({0, 5}));
    } else {
        std::fprintf(stderr, "hostile: unknown case %s\n", name.c_str());
        return false;
    }
    const bool closing = c.drain(closes ? wait : 2);
    return closing == closes;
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
        // The game goes back to its two-player menu before it looks again.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return failed == 0 ? 0 : 1;
}
