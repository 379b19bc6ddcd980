// The race's presence carried out by the real stage, over random
// interleavings. Each episode plays a race through the scripted game service
// against a peer that follows the protocol (it leads, answers finds, counts
// this side's waits and leaves when a count runs out): this side's window
// goes away and comes back, its pause, Continue and Back are pressed and its
// finger taps the difference or misses it; the peer pauses, plays on,
// finds, wins and leaves; all of it at random frames, inside the preparing
// screen, "Go", the leaves, the switch after a find, the miss freeze and the
// result's arrival, at gaps from one frame to past a whole wait. After
// every frame the driver checks the stage against the race's presence unit
// and against what really happened:
//  (show)  the stage shows what the unit's screen() says within the frame:
//          its pause menu exactly while the unit says Menu, the counting
//          dialog while it says Held;
//  (tap)   the picture takes a tap only while the unit says playing, and a
//          find it draws is a find it sends;
//  (owe)   back, with no pause menu up, this side has sent its continue;
//  (end)   the battle ends only for a reason the presence table names (and
//          for each such reason it does), and the words read are true;
//  (input) a window that is here always has something to act on or a count
//          that ends its wait;
//  (live)  once both players are back and out of their menus, play opens.
// The design's own figures are written here apart from the game's
// constants: a count of the waiting dialog is 1.3 s, a wait's dialog counts
// 10 of them, the pause menu is seen once it has faded in, in 0.5 s.
//
// The episodes are drawn from seeds; the fixed ones first are the orders
// that found the faults this stage had (each failed on it).
// DG_DRIVER_SEEDS, DG_DRIVER_FIRST_SEED and DG_DRIVER_SHARD=i/n choose the
// seeds; a failure prints its episode as a row to add to the fixed ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DGSpotStageLayer.h"
#include "OWApplication.h"
#include "OWLabelTTF.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "stage_battle_fixture.h"

namespace {

using dgtest::le;
using dgtest::StageBattle;

// ---------------------------------------------------------------- the design's figures

constexpr int kFps = 60;
constexpr int kCountFrames = 78;                // one count of the waiting dialog: 1.3 s
constexpr int kWaitFrames = 10 * kCountFrames;  // a wait's whole dialog: 13 s
constexpr int kMenuSeenFrames = 30;             // the pause menu fades in: 0.5 s
int kShowWithin = 1;  // frames the stage may take to show its screen (DG_DRIVER_SHOW_WITHIN: more, to study a slower stage)
constexpr int kNoInputLimit = 10 * kFps;        // a stage here with nothing to act on, at most
constexpr int kPictures = 30;
constexpr int kSlack = 3;                       // frames either side of a figure where either answer holds

// ---------------------------------------------------------------- episodes

enum class Act : uint8_t {
    FocusLost, FocusBack, Pause, Continue, Back, TapSpot, TapMiss,  // this side
    PeerPause, PeerContinue, PeerFind, PeerBack,                    // the peer
};
constexpr const char* kActNames[] = {"FocusLost", "FocusBack", "Pause",        "Continue", "Back",    "TapSpot",
                                     "TapMiss",   "PeerPause", "PeerContinue", "PeerFind", "PeerBack"};

enum class Start : uint8_t { Match, Play, NearTheEnd };
constexpr const char* kStartNames[] = {"Match", "Play", "NearTheEnd"};

struct Event {
    int gap;  // frames after the one before
    Act act;
};

struct Episode {
    uint64_t seed = 0;
    Start start = Start::Play;
    int latency = 1;  // frames each message takes, both ways
    std::vector<Event> events;
    const char* what = "";  // a fixed episode: the fault it found

    std::string text() const {
        std::ostringstream o;
        o << "{" << seed << ", Start::" << kStartNames[static_cast<int>(start)] << ", " << latency << ", {";
        for (size_t i = 0; i < events.size(); ++i)
            o << (i ? ", " : "") << "{" << events[i].gap << ", Act::" << kActNames[static_cast<int>(events[i].act)]
              << "}";
        o << "}}";
        return o.str();
    }
};

// The driver's own draws (the game's sources are seeded apart, per episode).
struct Draw {
    uint64_t s;
    explicit Draw(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int upTo(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }  // 0..n-1
    int range(int lo, int hi) { return lo + upTo(hi - lo + 1); }
};

Episode episodeOf(uint64_t seed) {
    Draw d(seed);
    Episode e;
    e.seed = seed;
    const int start = d.upTo(10);
    e.start = start < 2 ? Start::Match : start < 7 ? Start::Play : Start::NearTheEnd;
    e.latency = d.upTo(3) == 0 ? d.range(1, 3) : d.range(4, 30);
    const int n = d.range(4, 12);
    bool away = false;
    for (int i = 0; i < n; ++i) {
        // Gaps from a frame to past a whole wait.
        const int g = d.upTo(100);
        const int gap = g < 16   ? 1
                        : g < 50 ? d.range(2, 40)
                        : g < 82 ? d.range(41, 160)
                        : g < 94 ? d.range(161, 600)
                                 : d.range(601, kWaitFrames + 200);
        const int a = d.upTo(100);
        Act act = a < 16   ? (away ? Act::FocusBack : Act::FocusLost)
                  : a < 24 ? Act::Pause
                  : a < 34 ? Act::Continue
                  : a < 36 ? Act::Back
                  : a < 50 ? Act::TapSpot
                  : a < 56 ? Act::TapMiss
                  : a < 68 ? Act::PeerPause
                  : a < 80 ? Act::PeerContinue
                  : a < 98 ? Act::PeerFind
                           : Act::PeerBack;
        if (act == Act::FocusLost) away = true;
        if (act == Act::FocusBack) away = false;
        e.events.push_back({gap, act});
    }
    return e;
}

// The orders that found this stage's faults, each kept as it failed on it.
std::vector<Episode> fixedEpisodes() {
    using A = Act;
    return {
        {1, Start::Play, 5, {{60, A::PeerPause}, {120, A::PeerContinue}, {12, A::FocusLost}, {180, A::FocusBack},
                              {40, A::TapSpot}},
         "away while the leaves reopen after the opponent's continue: back to an open picture, no menu, no 6"},
        {2, Start::Play, 5, {{60, A::Pause}, {60, A::Continue}, {12, A::FocusLost}, {180, A::FocusBack}, {40, A::TapSpot}},
         "away while the leaves reopen after this side's Continue: back with no menu and no 6"},
        {3, Start::Play, 5, {{60, A::PeerPause}, {10, A::FocusLost}, {100, A::PeerContinue}, {50, A::FocusBack},
                              {12, A::FocusLost}, {180, A::FocusBack}, {40, A::TapSpot}},
         "away again while the leaves reopen after a joint absence: back with no menu and no 6"},
        {4, Start::Play, 5, {{60, A::PeerFind}, {40, A::FocusLost}, {120, A::FocusBack}, {30, A::Continue}},
         "away right after a find: the pause menu waited for the slide, the opponent's count running"},
        {5, Start::NearTheEnd, 8, {{30, A::TapSpot}, {20, A::PeerPause}},
         "the opponent closes after this side's winning find: an alert as if the battle ended by its leaving"},
        {6, Start::Play, 20, {{60, A::FocusLost}, {5, A::PeerFind}, {85, A::PeerPause}, {10, A::FocusBack},
                              {700, A::TapMiss}},
         "away, the opponent's find read meanwhile, its pause read after the return: a pause menu with no buttons "
         "and no count"},
        {7, Start::Play, 8, {{60, A::PeerFind}, {99, A::PeerFind}, {114, A::PeerFind}, {36, A::PeerPause},
                              {6, A::PeerContinue}},
         "three pictures taken quickly, a pause and its continue just after: frozen for good on a picture taken"},
        {8, Start::Play, 10, {{60, A::FocusLost}, {745, A::FocusBack}, {50, A::Continue}},
         "the close this side's absence caused crosses its Continue: it read that the opponent had left"},
        {9, Start::Play, 5, {{60, A::FocusLost}, {120, A::FocusBack}, {6, A::FocusLost}, {120, A::FocusBack},
                              {40, A::Continue}},
         "away again a tenth of a second after a return: the menu not yet seen, and the battle left"},
        {10, Start::NearTheEnd, 6, {{30, A::PeerFind}, {1, A::TapSpot}},
         "both take the deciding picture: a draw, both won"},
    };
}

// ---------------------------------------------------------------- the peer

// The other copy, as a player who follows the protocol: it leads (player 1),
// answers this side's finds, counts this side's waits and leaves when one
// runs out, pauses and plays on, finds and wins. Every message it sends
// and every one of this side's it reads takes `latency` frames.
struct Peer {
    enum class Why : uint8_t { None, OurAbsence, ItsChoice, ItsLeaving };
    int latency = 1;
    int64_t now = 0;
    struct Msg {
        int64_t at;
        std::vector<uint8_t> bytes;
        int32_t stage;  // this side's picture when it sent a find
    };
    std::deque<Msg> inbox;   // this side's messages, read at `at`
    std::deque<Msg> outbox;  // its own, delivered at `at`
    bool over = false;       // its battle has ended (a close either way, or the result)
    bool decided = false;    // somebody reached 15
    Why closed = Why::None;  // why it closed the battle
    bool paused = false;     // its window away (it sent 5)
    bool jointAway = false;  // away with this side's wait: back, it sends 6
    bool held = false;       // counting this side's wait
    int64_t heldSince = 0;
    bool ourWaitStands = false;  // this side's 5 read, its 6 not yet
    bool playing = false;        // both ready: its race has begun
    int64_t pictureOpensAt = 0;
    int32_t stage = 0;           // its current picture
    bool taken = false;          // its current picture is won
    int32_t nextSpot = 1;        // the next picture whose spot it sends
    int32_t own = 0, theirs = 0; // pictures won: its own, this side's
    std::vector<int32_t> unanswered;  // this side's finds read while away

    void send(std::initializer_list<int64_t> words) { outbox.push_back({now + latency, le(words), -1}); }
    void sendSpot() {
        if (nextSpot >= kPictures) return;
        outbox.push_back({now + latency + 2, le({4, 1, nextSpot}), -1});
        ++nextSpot;
    }

    void read(const Msg& m) {
        const int32_t type = m.bytes[0];
        if (type == 11) {
            over = true;
            return;
        }
        if (type == 8) {
            over = decided = true;
            return;
        }
        if (over) return;
        switch (type) {
            case 0:
                send({0, 0xFFFFFFFFLL});
                outbox.push_back({now + latency, dgtest::sequence0to29(), -1});
                send({4, 1, 0});
                break;
            case 3:
                send({3});
                playing = true;
                pictureOpensAt = now + 100;  // its "Go" and leaves
                break;
            case 5:
                ourWaitStands = true;
                if (!paused && !jointAway) {
                    held = true;
                    heldSince = now;
                }
                break;
            case 6:
                ourWaitStands = false;
                held = false;
                break;
            case 7:
                if (paused || jointAway)
                    unanswered.push_back(m.stage);
                else
                    answerFind(m.stage);
                break;
            default: break;
        }
    }
    void answerFind(int32_t ourStage) {
        ++theirs;
        send({14});
        if (ourStage == stage && !taken) {
            // This side took its picture: the next one's spot.
            ++stage;
            sendSpot();
            pictureOpensAt = now + 60;
        }
        // Otherwise both found the same picture: both count it.
        if (theirs >= 15) over = decided = true;
    }

    // One frame: its reading, its count of this side's wait.
    void frame() {
        while (!inbox.empty() && inbox.front().at <= now) {
            Msg m = inbox.front();
            inbox.pop_front();
            read(m);
        }
        if (!over && held && now - heldSince >= kWaitFrames) {
            send({11});
            over = true;
            closed = Why::OurAbsence;
        }
    }

    // Its own acts; false when it cannot now.
    bool pause() {
        if (decided && closed == Why::None) {
            // Away on its result screen: it closes the battle (no rematch).
            send({11});
            closed = Why::ItsLeaving;
            over = true;
            return true;
        }
        if (over || paused || jointAway) return false;
        if (held) {
            if (now - heldSince < kCountFrames) {
                // Away together with this side's wait: it waits too.
                held = false;
                jointAway = true;
                send({5});
                return true;
            }
            send({11});
            over = true;
            closed = Why::ItsLeaving;
            return true;
        }
        paused = true;
        send({5});
        return true;
    }
    bool resume() {
        if (over || !(paused || jointAway)) return false;
        paused = jointAway = false;
        send({6});
        for (int32_t s : unanswered) answerFind(s);
        unanswered.clear();
        if (ourWaitStands) {
            held = true;
            heldSince = now;
        }
        return true;
    }
    bool find() {
        if (over || decided || paused || jointAway || held || !playing || now < pictureOpensAt || taken) return false;
        ++own;
        send({7});
        if (own >= 15) {
            send({8});
            over = decided = true;
            return true;
        }
        ++stage;
        sendSpot();
        pictureOpensAt = now + 60;
        return true;
    }
    bool back() {
        if (over) return false;
        send({11});
        over = true;
        closed = Why::ItsChoice;
        return true;
    }
};

// ---------------------------------------------------------------- the driver

class StageBattleDriver : public StageBattle {
protected:
    StageBattleDriver() { keepLaunch_ = true; }

    OWApplication* app() const { return OWApplication::sharedApplication(); }

    // ---- what the stage shows

    OWMenuItem* itemOf(int32_t tag) const {
        auto* menu = dynamic_cast<OWMenu*>(stage()->getChildByTag(tag));
        if (!menu || !menu->visible() || !menu->children() || menu->children()->count() == 0) return nullptr;
        auto* item = dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
        return item && item->visible() ? item : nullptr;
    }
    bool usable(int32_t tag) const {
        auto* menu = dynamic_cast<OWMenu*>(stage()->getChildByTag(tag));
        OWMenuItem* item = itemOf(tag);
        return item && item->isEnabled() && menu->isTouchEnabled();
    }
    // The pause menu is up: its Continue there to press.
    bool menuUp() const { return usable(DGSpotStageLayer::kTagPauseContinue); }
    bool dialogUp() const {
        OWNode* frame = stage()->getChildByTag(DGSpotStageLayer::kTagWaitingDialog);
        return frame && frame->visible() && stage()->hasBeenDisplayWarningDialog();
    }
    std::string dialogText() const {
        OWNode* frame = stage()->getChildByTag(DGSpotStageLayer::kTagWaitingDialog);
        if (!dialogUp() || !frame->children() || frame->children()->count() == 0) return {};
        auto* label = dynamic_cast<OWLabelTTF*>(frame->children()->objectAtIndex(0));
        return label ? label->string() : std::string();
    }
    DGStageBaseLayer* leftPicture() const {
        return dynamic_cast<DGStageBaseLayer*>(stage()->getChildByTag(stage()->currentLeftSpotLayerTag()));
    }
    bool pictureTakesTaps() const {
        DGStageBaseLayer* left = leftPicture();
        return left && left->isTouchEnabled() && !stage()->isFrozen();
    }
    int circlesOnPicture() const {
        DGStageBaseLayer* left = leftPicture();
        OWSprite* picture = left ? left->normalStageSprite() : nullptr;
        int n = 0;
        if (picture && picture->children())
            for (uint32_t i = 0; i < picture->children()->count(); ++i)
                if (auto* c = dynamic_cast<OWNode*>(picture->children()->objectAtIndex(i)); c && c->zOrder() == 10) ++n;
        return n;
    }
    std::string alertShown() const {
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            if (a->tag() == 2) return a->message();
        return {};
    }
    int sent(int32_t type) const {
        const auto t = service->sentTypes();
        return static_cast<int>(std::count(t.begin(), t.end(), type));
    }
    // The last of this side's waits and continues is a wait.
    bool owesContinue() const {
        const auto t = service->sentTypes();
        for (auto it = t.rbegin(); it != t.rend(); ++it) {
            if (*it == 6) return false;
            if (*it == 5) return true;
        }
        return false;
    }

    // ---- a tap as the player's finger makes it

    void tapOn(OWNode* node) {
        const CGSize s = node->contentSize();
        const CGPoint v = glToView(node->convertToWorldSpace(CGPointMake(s.width / 2, s.height / 2)));
        fingerDown(0, v);
        fingerUp(0, v);
    }
    void tapMiss() {
        // A corner of the picture far from its differences.
        tapPicture(CGPointMake(440, 620), DGStageBaseLayer::kLeftOffsetX);
    }

    // ---- what really happened

    struct Truth {
        bool here = true;
        int64_t lostAt = -1;               // this side's window went
        bool backPressed = false;
        int menuSeenFrames = 0;            // frames the pause menu has been up, here, since it came
        int menuSeenAtLoss = 0;
        int64_t peerWaitReadAt = -1;       // the peer's 5, read here
        bool peerWaitStands = false;       // the peer's 5 read, its 6 not yet
        int peerWaitHereFrames = 0;        // frames held with the window here since the peer's 5
        int heldAtLoss = -1;               // frames since the peer's 5 when the window went (-1: not held)
        int64_t peerCloseReadAt = -1;
        int64_t ownFindAt = -1;            // this side's last find, not yet answered
        // This side's wait as the peer counts it: from the 5 it sent while the
        // peer played (or the peer's 6 read while the wait stood) to its 6.
        int64_t waitCountedFrom = -1, waitCountedTo = -1;
        bool ownWaitStands = false;
    };

    std::string fault;
    int64_t frames = 0;
    int64_t frame_ = 0;
    Peer peer;
    Truth truth;
    int menuMissing = 0, menuStray = 0, heldMissing = 0, dialogStray = 0, noInput = 0, owing = 0, stillAfter = 0;
    std::string lastDialog, lastProgress;
    int dialogStill = 0;
    bool ended = false;
    std::optional<DGPresenceWords> endWords;
    bool bothWords = false;  // the end lies within a frame or two of a figure: either words hold
    bool focusCheck = false;

    void fail(const std::string& what) {
        if (fault.empty()) fault = what + " (frame " + std::to_string(frame_) + ")";
    }

    void deliverDue() {
        while (!peer.outbox.empty() && peer.outbox.front().at <= frame_) {
            const std::vector<uint8_t> bytes = peer.outbox.front().bytes;
            peer.outbox.pop_front();
            switch (bytes[0]) {
                case 5:
                    truth.peerWaitReadAt = frame_;
                    truth.peerWaitStands = true;
                    truth.peerWaitHereFrames = 0;
                    break;
                case 6:
                    truth.peerWaitStands = false;
                    if (truth.ownWaitStands) truth.waitCountedFrom = frame_, truth.waitCountedTo = -1;
                    break;
                case 11: truth.peerCloseReadAt = frame_; break;
                case 14: truth.ownFindAt = -1; break;
                default: break;
            }
            service->deliverNow(bytes);
        }
    }

    void sentByThisSide(const std::vector<uint8_t>& m) {
        const int32_t stageIndex = race() ? race()->currentStageIndex() : 0;
        peer.inbox.push_back({frame_ + peer.latency, m, stageIndex});
        switch (m[0]) {
            case 5:
                truth.ownWaitStands = true;
                // The peer counts it when it reads it, unless it is paused itself.
                if (!truth.peerWaitStands) truth.waitCountedFrom = frame_, truth.waitCountedTo = -1;
                break;
            case 6:
                truth.ownWaitStands = false;
                truth.waitCountedTo = frame_;
                break;
            case 7: truth.ownFindAt = frame_; break;
            default: break;
        }
    }

    void act(Act a) {
        const DGBattleRace* r = race();
        switch (a) {
            case Act::FocusLost:
                if (!truth.here) return;
                truth.menuSeenAtLoss = menuUp() ? truth.menuSeenFrames : 0;
                truth.heldAtLoss = r && truth.peerWaitStands && !r->isOver() && r->presence().own() == DGPresenceOwn::Here
                                       ? truth.peerWaitHereFrames
                                       : -1;
                truth.here = false;
                truth.lostAt = frame_;
                focusCheck = true;
                app()->resignActive();
                return;
            case Act::FocusBack:
                if (truth.here) return;
                truth.here = true;
                truth.menuSeenFrames = 0;
                app()->becomeActive();
                return;
            case Act::Pause:
                if (truth.here && usable(DGSpotStageLayer::kTagPause)) tapOn(itemOf(DGSpotStageLayer::kTagPause));
                return;
            case Act::Continue:
                if (truth.here && menuUp()) tapOn(itemOf(DGSpotStageLayer::kTagPauseContinue));
                return;
            case Act::Back:
                if (truth.here && usable(DGSpotStageLayer::kTagPauseBack)) {
                    truth.backPressed = true;
                    tapOn(itemOf(DGSpotStageLayer::kTagPauseBack));
                }
                return;
            case Act::TapSpot:
                if (truth.here && r) tapFirstDifference();
                return;
            case Act::TapMiss:
                if (truth.here && r) tapMiss();
                return;
            case Act::PeerPause: peer.pause(); return;
            case Act::PeerContinue: peer.resume(); return;
            case Act::PeerFind: peer.find(); return;
            case Act::PeerBack: peer.back(); return;
        }
    }

    static std::string wordsOf(DGPresenceWords w) {
        return w == DGPresenceWords::EndedWhileAway ? OWLocalizedString("BattleEndedWhileAway")
               : w == DGPresenceWords::OpponentLeft ? OWLocalizedString("PlayerDisconnect")
                                                    : std::string();
    }

    // Why the battle ended on a pause or an absence, as it really happened,
    // and the words that are true; a fault when no reason the table names holds.
    std::optional<DGPresenceWords> expectedEnd(const DGBattlePresence& unit) {
        const bool decided = unit.phase() == DGPresencePhase::Result;
        bothWords = false;
        if (truth.backPressed) return DGPresenceWords::None;
        if (truth.peerCloseReadAt >= frame_ - 1) {
            if (decided) return DGPresenceWords::None;
            // This side's own clock of the peer's count of its wait runs
            // ahead of the peer's by the latency of the 5 (and of the
            // continue that restarted it), and the close takes as long
            // again: a close read within that much of the clock's end may be
            // told either way (the peer left, or its count ran out).
            const int64_t to = truth.waitCountedTo >= truth.waitCountedFrom ? truth.waitCountedTo : frame_;
            const int64_t counted = to - truth.waitCountedFrom;
            bothWords = truth.waitCountedFrom >= 0 && counted < kWaitFrames + 2 * peer.latency + kSlack &&
                        counted > kWaitFrames - 2 * peer.latency - kSlack;
            // Its count ran out on this side's absence, or it left.
            return peer.closed == Peer::Why::OurAbsence ? DGPresenceWords::EndedWhileAway
                                                        : DGPresenceWords::OpponentLeft;
        }
        if (truth.lostAt >= frame_ - 1) {
            if (unit.phase() == DGPresencePhase::Rematch) return DGPresenceWords::EndedWhileAway;
            if (decided) return DGPresenceWords::None;
            if (truth.menuSeenAtLoss >= kMenuSeenFrames - kSlack) return DGPresenceWords::EndedWhileAway;
            if (truth.heldAtLoss >= kCountFrames - kSlack) return DGPresenceWords::EndedWhileAway;
            fail("(end) the window went away and the battle ended, with no pause menu seen and no count held");
            return std::nullopt;
        }
        if (truth.peerWaitStands && truth.peerWaitHereFrames >= kWaitFrames - kSlack) return DGPresenceWords::OpponentLeft;
        if (truth.ownFindAt >= 0 && frame_ - truth.ownFindAt >= 7 * kFps + kWaitFrames - kSlack)
            return DGPresenceWords::OpponentLeft;
        fail("(end) the battle ended on an absence nobody had");
        return std::nullopt;
    }

    // The checks after a frame.
    // `theirsBefore`: the opponent's count before the frame (its finds are
    // drawn on the picture too).
    void check(bool settled, int circlesBefore, int findsBefore, int theirsBefore, bool tapped) {
        const DGBattleRace* r = race();
        if (!r || !stage()) return;
        const DGBattlePresence& unit = r->presence();
        const DGBattleScreen screen = unit.screen();
        const bool over = r->isOver();
        const bool menu = menuUp();
        if (truth.here) {
            truth.menuSeenFrames = menu ? truth.menuSeenFrames + 1 : 0;
            if (truth.peerWaitStands && unit.own() == DGPresenceOwn::Here) ++truth.peerWaitHereFrames;
        }
        // A window that went away: a menu seen, or a hold past its first
        // count, means leaving; a menu not seen, or a hold within it, not.
        if (std::exchange(focusCheck, false) && !over && unit.phase() != DGPresencePhase::Result &&
            unit.phase() != DGPresencePhase::Rematch) {
            if (truth.menuSeenAtLoss > kMenuSeenFrames + kSlack)
                fail("(end) away from a pause menu seen a while, yet still in the battle");
            if (truth.heldAtLoss > kCountFrames + kSlack)
                fail("(end) away while held past a count of the peer's wait, yet still in the battle");
        }
        // (tap)
        if (truth.here && pictureTakesTaps() && !(unit.takesTaps() && !over))
            fail(std::string("(tap) the picture takes taps while the unit says ") +
                 DGBattlePresence::name(unit.own()) + " / " + DGBattlePresence::name(unit.opponent()) + " / " +
                 DGBattlePresence::name(unit.phase()));
        if (tapped && circlesOnPicture() - circlesBefore > r->opponentCount() - theirsBefore && sent(7) == findsBefore)
            fail("(tap) a find drawn on the picture was not sent");
        // (show)
        if (truth.here && !over) {
            menuMissing = screen == DGBattleScreen::Menu && !menu ? menuMissing + 1 : 0;
            if (menuMissing > kShowWithin) fail("(show) the unit says Menu and no pause menu is up");
            menuStray = screen != DGBattleScreen::Menu && menu ? menuStray + 1 : 0;
            if (menuStray > kShowWithin) fail("(show) a pause menu is up while the unit says otherwise");
            heldMissing = screen == DGBattleScreen::Held && !dialogUp() ? heldMissing + 1 : 0;
            if (heldMissing > kShowWithin) fail("(show) the unit says Held and no counting dialog is up");
            dialogStray = dialogUp() && !r->waitingDialogShown() ? dialogStray + 1 : 0;
            if (dialogStray > kShowWithin) fail("(show) a waiting dialog is up that counts no wait");
            if (screen == DGBattleScreen::Held && pictureTakesTaps()) fail("(show) held, and the picture takes taps");
        } else {
            menuMissing = menuStray = heldMissing = dialogStray = 0;
        }
        // (owe)
        owing = truth.here && !over && !menu && screen != DGBattleScreen::Menu && owesContinue() ? owing + 1 : 0;
        if (owing > kShowWithin) fail("(owe) back with no pause menu up, and its continue not sent");
        // (input)
        const std::string text = dialogText();
        dialogStill = text == lastDialog ? dialogStill + 1 : 0;
        lastDialog = text;
        const bool counting = !text.empty() && dialogStill < 2 * kCountFrames;
        const bool input = pictureTakesTaps() || menu || counting || !alertShown().empty() ||
                           usable(DGSpotStageLayer::kTagResultBack) || usable(DGSpotStageLayer::kTagPause);
        // Nothing to act on is fine while the race moves on (a switch after
        // a find, the next picture taken at once); not for long in one place.
        const std::string progress = std::to_string(r->state()) + "/" + std::to_string(r->currentStageIndex()) + "/" +
                                     std::to_string(r->ownCount()) + "/" + std::to_string(r->opponentCount()) + "/" +
                                     std::to_string(stage()->stageStatus()) + "/" +
                                     std::to_string(static_cast<int>(unit.phase()));
        noInput = truth.here && !input && progress == lastProgress ? noInput + 1 : 0;
        lastProgress = progress;
        if (noInput > kNoInputLimit) fail("(input) a stage here with nothing to act on for 10 s, and nothing moving");
        // (end)
        if (!ended && r->lostOpponent()) {
            ended = true;
            endWords = expectedEnd(unit);
            if (std::getenv("DG_DRIVER_TRACE"))
                std::fprintf(stderr,
                             "end at %lld: words %d (either %d); peer closed %d read %lld; lost %lld; peer's wait "
                             "read %lld stands %d here %d; own find %lld; wait counted %lld-%lld\n",
                             static_cast<long long>(frame_), endWords ? static_cast<int>(*endWords) : -1, bothWords,
                             static_cast<int>(peer.closed), static_cast<long long>(truth.peerCloseReadAt),
                             static_cast<long long>(truth.lostAt), static_cast<long long>(truth.peerWaitReadAt),
                             truth.peerWaitStands, truth.peerWaitHereFrames, static_cast<long long>(truth.ownFindAt),
                             static_cast<long long>(truth.waitCountedFrom), static_cast<long long>(truth.waitCountedTo));
        }
        if (ended && endWords) {
            const std::string shown = alertShown();
            if (*endWords == DGPresenceWords::None && !shown.empty())
                fail("(end) an alert reads \"" + shown + "\" where none is due");
            if (*endWords != DGPresenceWords::None && !shown.empty() && shown != wordsOf(*endWords) &&
                !(bothWords && shown != wordsOf(DGPresenceWords::None)))
                fail("(end) the alert reads \"" + shown + "\", not \"" + wordsOf(*endWords) + "\"");
        }
        if (ended && usable(DGSpotStageLayer::kTagResultPlay)) fail("(end) the result offers Play with the opponent gone");
        // (live)
        if (settled && truth.here && !over && unit.phase() == DGPresencePhase::Play) {
            stillAfter = pictureTakesTaps() ? 0 : stillAfter + 1;
            if (stillAfter > 8 * kFps) fail("(live) both are back and play does not open");
        }
        (void)findsBefore;
    }

    // Runs one frame: the peer's messages due, then the frame, then the peer.
    void frameWith(const std::function<void()>& before) {
        peer.now = frame_;
        deliverDue();
        if (before) before();
        step();
        ++frame_;
        ++frames;
        peer.now = frame_;
        peer.frame();
    }

    void runEpisode(const Episode& e) {
        fault.clear();
        frame_ = 0;
        peer = Peer{};
        peer.latency = e.latency;
        truth = Truth{};
        menuMissing = menuStray = heldMissing = dialogStray = noInput = owing = stillAfter = 0;
        lastDialog.clear();
        lastProgress.clear();
        dialogStill = 0;
        ended = focusCheck = false;
        endWords.reset();
        // A new match on a new stage, from the episode's seed.
        seed_ = e.seed;
        GameKitHelper::resetSharedInstance(std::make_unique<DGScriptedGameService>());
        service = DGScriptedGameService::current();
        GameKitHelper::sharedGameKitHelper()->setDelegate(DGDapplegroveAppDelegate::get());
        service->onSend = [this](const std::vector<uint8_t>& m) { sentByThisSide(m); };
        peer.outbox.push_back({1, le({12}), -1});
        seedRandom();
        DGSpotStageScene::setNextStageSeed(e.seed);
        service->startMatch();
        for (int i = 0; i < 600 && !stage(); ++i) frameWith(nullptr);
        if (!stage()) return fail("no stage");
        if (e.start != Start::Match) {
            for (int i = 0; i < 900 && !pictureInPlay(); ++i) frameWith(nullptr);
            if (!pictureInPlay()) return fail("play never opened: " + where());
        }
        if (e.start == Start::NearTheEnd) {
            stage()->battleRaceForTests()->presetCounts(14, 14);
            peer.own = peer.theirs = 14;
        }
        int64_t due = frame_;
        size_t k = 0;
        int64_t settledAt = -1;
        int quiet = 0;
        const int64_t last = frame_ + 90 * kFps;
        while (frame_ < last && fault.empty() && stage()) {
            bool tapped = false;
            const int circles = circlesOnPicture();
            const int finds = sent(7);
            const int theirs = race() ? race()->opponentCount() : 0;
            frameWith([&] {
                while (k < e.events.size() && due + e.events[k].gap <= frame_ && stage()) {
                    due += e.events[k].gap;
                    tapped = tapped || (e.events[k].act == Act::TapSpot && truth.here);
                    act(e.events[k++].act);
                }
                if (k == e.events.size() && settledAt < 0) {
                    // Everybody back and playing on; menus answered.
                    settledAt = frame_;
                    act(Act::FocusBack);
                    act(Act::PeerContinue);
                }
                if (settledAt >= 0 && frame_ - settledAt > 30 && stage() && menuUp()) act(Act::Continue);
            });
            if (!stage()) break;  // the stage left (Back, an alert answered)
            if (std::getenv("DG_DRIVER_TRACE") && race())
                std::fprintf(stderr, "%lld: %s | unit %s/%s/%s | status %d frozen %d taps %d leavesClosed %d | %s\n",
                            static_cast<long long>(frame_), where().c_str(),
                            DGBattlePresence::name(race()->presence().phase()),
                            DGBattlePresence::name(race()->presence().own()),
                            DGBattlePresence::name(race()->presence().opponent()), stage()->stageStatus(),
                            stage()->isFrozen(), pictureTakesTaps(), stage()->isLeavesClosed(),
                            race()->pictureStartPending() ? "start pending" : "");
            check(settledAt >= 0, circles, finds, theirs, tapped);
            // Settled: done once play has gone on a second, or the end has shown two.
            if (settledAt >= 0) {
                const DGBattleRace* r = race();
                const bool resting = r && (r->isOver() || pictureTakesTaps());
                quiet = resting ? quiet + 1 : 0;
                if (quiet > (r && r->isOver() ? 2 : 1) * kFps || frame_ - settledAt > 12 * kFps) break;
            }
        }
    }

    // Leaves whatever the episode left: alerts answered, the window back,
    // a plain scene running once any fade under way is over.
    void tidy() {
        if (!truth.here) app()->becomeActive();
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 5; ++i)
                for (UIAlertView* a : UIAlertView::visibleAlerts()) a->pressButton(0);
            OWScene* plain = OWScene::node();
            director->replaceScene(plain);
            steps(1.2f);
            if (director->runningScene() == plain && UIAlertView::visibleAlerts().empty()) break;
        }
    }
};

TEST_F(StageBattleDriver, TheStageCarriesOutThePresenceUnitOverRandomInterleavings) {
    ASSERT_TRUE(prepareBattle(OWDeviceKind::Tablet, kPictures));
    if (const char* within = std::getenv("DG_DRIVER_SHOW_WITHIN")) kShowWithin = std::atoi(within);
    const char* seedsEnv = std::getenv("DG_DRIVER_SEEDS");
    const char* firstEnv = std::getenv("DG_DRIVER_FIRST_SEED");
    const char* shardEnv = std::getenv("DG_DRIVER_SHARD");
    int seeds = seedsEnv ? std::atoi(seedsEnv) : 2000;
    uint64_t first = firstEnv ? std::strtoull(firstEnv, nullptr, 10) : 1;
    int shard = 0, shards = 1;
    if (shardEnv) std::sscanf(shardEnv, "%d/%d", &shard, &shards);
    // A shard takes its share of the seeds; the fixed episodes go with the first.
    const int per = (seeds + shards - 1) / std::max(1, shards);
    first += static_cast<uint64_t>(shard * per);
    seeds = std::max(0, std::min(per, seeds - shard * per));
    std::vector<Episode> episodes = shard == 0 ? fixedEpisodes() : std::vector<Episode>{};
    for (int i = 0; i < seeds; ++i) episodes.push_back(episodeOf(first + static_cast<uint64_t>(i)));
    int failures = 0;
    const int64_t before = frames;
    for (const Episode& e : episodes) {
        runEpisode(e);
        if (!fault.empty()) {
            ++failures;
            ADD_FAILURE() << fault << (*e.what ? std::string("\n  fixed: ") + e.what : std::string())
                          << "\n  episode: " << e.text() << "\n  " << (race() ? where() : "");
        }
        tidy();
        if (failures >= 10) break;
    }
    std::printf("driver: %zu episodes (seeds %" PRIu64 "-%" PRIu64 "), %" PRId64 " frames checked, %d failed\n",
                episodes.size(), first, first + static_cast<uint64_t>(seeds) - 1, frames - before, failures);
}

}  // namespace
