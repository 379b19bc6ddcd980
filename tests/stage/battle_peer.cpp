// One copy of the game in the two-process race tests: launches the whole game
// headless, opens the two-player menu, presses the race and its start, and
// plays the match the embedded game service finds over the match transport
// (its port and time-out from DG_MATCH_PORT and DG_MATCH_TIMEOUT).
//
// Usage: battle_peer RESULT_FILE SEED DEVICE TAKES [MATCHES] [SHOTS] [RACES] [PAUSE] [AWAY]
//   DEVICE   tablet | phone-hd
//   TAKES    even | odd: the pictures (counted from 0 in play order) this
//            copy's player finds at once (0.15 s); on the others it taps only
//            after 3 s, so the copy that takes the even pictures wins (15 to 14
//            when both keep pace); all | none: every picture at once, or
//            none (a short race: "all" wins 15 to 0 against "none");
//            draw: every picture at once until this side has 14, then
//            none until the opponent has 14 too; at 14 to 14, as the
//            deciding picture is in play, the copy stands still (see AWAY)
//            and, once told to go, taps it at the start of its next frame
//            before the opponent's waiting messages reach the game: two
//            copies playing "draw" take the deciding picture together
//   MATCHES  matches to play one after the other (default 1): after each the
//            copy goes back to the two-player menu and looks for a new match
//   SHOTS    "shots" writes the preparing screen, the track and the result
//            as PNG files (battle_peer_<device>-<screen>.png in OW_TEST_TMP)
//   RACES    races of each match (default 1): after a decided race the copy
//            presses Play on the result for a rematch, and its player takes
//            the other half of the pictures in the next race
//   PAUSE    "pause": in the first race, as picture 6 opens, the player
//            presses pause, waits 4.5 s on the pause menu and presses
//            Continue; on the race's fifth picture (stage index 4) it waits
//            for the opponent's pause before tapping
//   AWAY     the window goes away (the application resigns active) in the
//            first match, and comes back once RESULT_FILE.back exists
//            (looked for at the start of a frame, before the frame reads
//            anything); the copy writes RESULT_FILE.gone as soon as it has
//            gone away (its pause, when it sends one, is on the wire then):
//            "join"      as soon as the copy looks for a match (it writes
//                        RESULT_FILE.away then, too); it comes back only
//                        once the race has been made
//            "preparing" on the preparing screen once the pictures are
//                        known, before play: the copy stands still there
//                        (see below)
//            "picture:K" as the race's picture of stage index K opens,
//                        before this side taps it (a copy running behind
//                        may never see an earlier picture open: the other
//                        side's find of it can come before it shows): the
//                        copy stands still there (see below); back in
//                        play, when the stage shows its pause menu, the
//                        player presses Continue once it has been up 1 s;
//                        when RESULT_FILE.back holds "menu", the copy
//                        writes RESULT_FILE.menu then and presses Continue
//                        only once RESULT_FILE.continue exists
//            Once back, the copy writes RESULT_FILE.returned when its return
//            has settled: its pause menu takes touches, or its race plays on
//            by itself (its own pause over)
//            Standing still at its mark, the copy's director is paused (no
//            clock of the game moves, so neither the preparing screen nor the
//            picture runs on) and the opponent's race messages wait unread
//            beside the game, while the match keeps its connection alive;
//            the copy writes RESULT_FILE.ready. Once RESULT_FILE.go exists,
//            holding a number N (0 when empty), the copy moves on at the
//            start of its next frame: with N = 0 its window goes away before
//            it hands over or reads anything more, then the waiting messages
//            reach the game (while away); with N > 0 the waiting messages
//            reach the game at once, the copy plays N frames (N/60 s of the
//            game's time) in front, and its window goes away at the start of
//            the frame after them, before that frame reads anything.
//            RESULT_FILE.go may hold a word instead: "stay", the copy moves
//            on as with N > 0 but its window stays; "pause", the same, and
//            its player presses pause once play is open and Continue once
//            the pause menu has been up 1 s.
//            A second absence: when RESULT_FILE.again ("D B EVENT") exists
//            as the copy moves on from its mark, its window goes away again
//            at the start of the D + 1st frame after the one in which it
//            records EVENT (one of the events below, the first after the
//            mark), and comes back by itself B frames later (back in play
//            to its pause menu, it presses Continue as after any return);
//            it writes RESULT_FILE.awayagain as it goes: "play open" when
//            its picture took taps then, else "play not open".
//            From the mark to the end of its race the copy records, in
//            RESULT_FILE.events (rewritten whole as each line comes), the
//            opponent's pauses and continues as its game read them and its
//            own: "read 5", "read 6" (" dropped" after either when the race
//            did not take it), "sent 5", "sent 6" (its race's own pause
//            rising and falling), "gone", "back", "pause" and "continue";
//            with TAKES "draw", "took the deciding picture"
//
// Frames step the game by exactly 1/60 s, paced to the wall clock, and the
// run loop's clock is the wall clock: the keep-alives and time-outs of the
// match are seconds that both copies share.
//
// RESULT_FILE gets one block of lines per race ("match=N", "race=N",
// "player1=0|1", "own=", "opponent=", "end=won|lost|lost-opponent|none",
// "wins=", "losses=", "sequence=a,b,...", "rssopenkb=" and "rssmaxkb=": the
// copy's resident memory as the race opened and its most during the race,
// "looks=..." the difference each picture showed as it opened, one
// "stage:picture:spot:left:right" a picture with each side the image of the
// spot's package group it shows, "-" when hidden), "heldbyopponent=" what
// the opponent's first pause did here ("dialog:1,leaves:1,find:0": the
// counting dialog up, the leaves closed, a tap on the difference not
// counted; "none" without one), "heldbeforeplay=1|0" whether the counting
// dialog held this side before play while the opponent was paused,
// "ownpauseopponentfinds=" the opponent's
// finds during this side's own pause ("none" without one), written when the
// race ends, and
// "rematch=unavailable" when the result offers no Play;
// RESULT_FILE.progress holds "own opponent" of the running match, rewritten
// after each find; RESULT_FILE.open holds "race stage" of the picture open
// here (the stage index), rewritten whole as each picture opens (with PAUSE,
// the picture paused on only once the pause has been sent), and
// RESULT_FILE.heldbyopponent is written once the opponent's pause has been
// seen holding this side: a program playing the other side can keep its
// clocks to this copy's pictures and hold its pause until it has been seen.
// The program exits 0 when every match came to an end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "DGDapplegroveAppDelegate.h"
#include "OWApplication.h"
#include "DGLevelPackage.h"
#include "DGMultiplayerScene.h"
#include "OWDirector.h"
#include "DGStageTables.h"
#include "GameKitHelper.h"
#include "OWEncryptedTextureCache.h"
#include "OWMenuItem.h"
#include "OWTextureCache.h"
#include "stage_autoplayer.h"

namespace {

struct PeerArgs {
    std::string result;
    uint64_t seed = 1;
    OWDeviceKind device = OWDeviceKind::Tablet;
    std::string deviceName = "tablet";
    int takes = 0;  // parity of the pictures found at once (2: all, 3: none, 4: draw)
    int matches = 1;
    bool shots = false;
    int races = 1;
    bool pause = false;
    std::string awayWhen;  // "join", "preparing", "picture" or empty
    int awayPicture = -1;  // with "picture": the stage index of the picture the copy stands still at
} gArgs;

bool exists(const std::string& what) { return std::filesystem::exists(gArgs.result + what); }
void mark(const std::string& what, const std::string& text = "") {
    // Written whole at once: a program watching the file never reads half of it.
    const std::string path = gArgs.result + what;
    std::ofstream(path + ".part") << (text.empty() ? what.substr(1) : text) << "\n";
    std::filesystem::rename(path + ".part", path);
}

const auto gStart = std::chrono::steady_clock::now();

// A line of this copy's log, with the seconds since it started.
template <class... A>
void say(const char* format, A... args) {
    std::fprintf(stderr, "peer: %.1f s: ", std::chrono::duration<double>(std::chrono::steady_clock::now() - gStart).count());
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
}

// The opponent's race messages from the copy's mark on: while it stands
// still the match hands them here instead of to the game service's helper,
// and they reach the game, in order, when the copy moves on; from then on
// each goes on to the game as it comes. `seen` hears of each message by its
// type just before the game reads it (false) and once it has (true), so the
// copy can record what it read, and when. The match's state and failures go
// on to the helper at once.
class OpponentMessages : public GKMatchDelegate {
public:
    std::function<void(int32_t type, bool read)> seen;

    bool hold() {
        GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
        GKMatch* match = helper->currentMatch();
        if (!match || match->delegate() != helper) return false;
        match_ = match;
        holding_ = true;
        match->setDelegate(this);
        return true;
    }
    // Hands the waiting messages to the game and passes on the ones to come;
    // false when the match was ended or replaced meanwhile.
    bool release() {
        holding_ = false;
        if (!match_) return true;
        GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
        const bool kept = match_->delegate() == this && helper->currentMatch() == match_.get();
        if (!kept && match_->delegate() == this) match_->setDelegate(helper);
        OWRef<GKMatch> match = match_;
        if (!kept) match_ = nullptr;
        std::vector<std::pair<std::vector<uint8_t>, std::string>> held;
        held.swap(held_);
        for (const auto& [data, player] : held) pass(match.get(), data, player);
        return kept;
    }
    // The match goes back to the helper (nothing once it has another delegate).
    void detach() {
        release();
        if (match_ && match_->delegate() == this) match_->setDelegate(GameKitHelper::sharedGameKitHelper());
        match_ = nullptr;
    }
    size_t count() const { return held_.size(); }

    void matchDidReceiveData(GKMatch* match, const std::vector<uint8_t>& data, const std::string& playerID) override {
        if (holding_) held_.emplace_back(data, playerID);
        else pass(match, data, playerID);
    }
    void matchPlayerDidChangeState(GKMatch* match, const std::string& playerID, GKPlayerConnectionState state) override {
        helper()->matchPlayerDidChangeState(match, playerID, state);
    }
    void matchConnectionWithPlayerFailed(GKMatch* match, const std::string& playerID, GKError* error) override {
        helper()->matchConnectionWithPlayerFailed(match, playerID, error);
    }
    void matchDidFailWithError(GKMatch* match, GKError* error) override { helper()->matchDidFailWithError(match, error); }

private:
    static GKMatchDelegate* helper() { return GameKitHelper::sharedGameKitHelper(); }
    void pass(GKMatch* match, const std::vector<uint8_t>& data, const std::string& playerID) {
        // The type: the first 32-bit little-endian field.
        const int32_t type = data.size() < 4 ? -1
                                             : static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                                    static_cast<uint32_t>(data[3]) << 24);
        if (seen) seen(type, false);
        GKMatchDelegate* to = helper();
        to->matchDidReceiveData(match, data, playerID);
        if (seen) seen(type, true);
    }
    OWRef<GKMatch> match_;
    bool holding_ = false;
    std::vector<std::pair<std::vector<uint8_t>, std::string>> held_;
};

// The second absence of RESULT_FILE.again (see AWAY): its window goes away
// `delay` frames after the copy records `after`, for `away` frames.
struct {
    std::string after;  // the event it waits for; empty once the window has gone
    int delay = 0, away = 0;
    int frames = -1;    // frames played since that event (-1: not yet)
} gAgain;

// What the copy did and read around its window's absence, in order: the
// lines of RESULT_FILE.events (see AWAY), rewritten whole as each comes.
std::string gEvents;
void event(const std::string& what) {
    gEvents += (gEvents.empty() ? "" : "\n") + what;
    mark(".events", gEvents);
    say("event: %s", what.c_str());
    if (gAgain.frames < 0 && !gAgain.after.empty() && what == gAgain.after) gAgain.frames = 0;
}

// This process's resident memory in KiB (0 when it cannot be read).
long residentKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The difference the stage shows on its current picture, as
// "stage:picture:spot:left:right": which image of the spot's group each
// picture shows ("-" when the spot is hidden on that side), found by the
// images' texture keys in the picture's package.
std::string differenceShown(DGSpotStageLayer* stage, const DGBattleRace& race) {
    const int32_t index = race.currentStageIndex();
    if (index < 0 || index >= kDGBattleSequenceLength) return "?";
    const int32_t picture = race.sequence()[static_cast<size_t>(index)];
    const DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    const std::string path = DGStage::packagePath((app ? app->spotImageLibraryStartPoint() : 0) + picture + 1);
    DGBytes bytes;
    DGPackage package;
    if (!dgReadFileBytes(OWEncryptedTextureCache::packageFilePath(path), bytes) ||
        !dgParsePackage(std::span<uint8_t>(bytes.data(), bytes.size()), package))
        return "?";
    std::string out = std::to_string(index) + ":" + std::to_string(picture);
    int32_t spot = 0;
    std::string sides;
    for (int32_t tag : {stage->currentLeftSpotLayerTag(), stage->currentRightSpotLayerTag()}) {
        auto* layer = dynamic_cast<DGStageBaseLayer*>(stage->getChildByTag(tag));
        DGSpotItemObject* item = layer && layer->spotCount() > 0 ? layer->getObjectAtIndex(0) : nullptr;
        if (!item || !item->spotSprite()) return out + ":?";
        spot = item->bindIndex();
        std::string shown = "?";
        if (spot >= 1 && spot <= static_cast<int32_t>(package.groups.size())) {
            const auto& images = package.groups[static_cast<size_t>(spot - 1)].images;
            for (size_t m = 0; m < images.size(); ++m)
                if (OWTextureCache::sharedTextureCache()->textureForKey(dgTextureKey(path, images[m].name)) ==
                    item->spotSprite()->texture())
                    shown = std::to_string(m);
        }
        if (item->spotSprite()->opacity() == 0) shown = "-";
        sides += ":" + shown;
    }
    return out + ":" + std::to_string(spot) + sides;
}

constexpr float kQuickFind = 0.15f;
constexpr float kLateFind = 3.0f;
constexpr float kMatchLimit = 300.0f;  // seconds of play before this copy gives up on a match

class BattlePeer : public dgtest::StageAutoplayTest {
protected:
    // One frame of 1/60 s, no sooner than 1/60 s of wall time after the last.
    void pacedStep() {
        using Clock = std::chrono::steady_clock;
        if (!paced_) {
            paced_ = true;
            steadyBase_ = Clock::now();
            loopBase_ = now_;
            nextFrame_ = steadyBase_;
        }
        nextFrame_ += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(nextFrame_);
        awayAtFrameStart();
        const auto wall = Clock::now();
        if (wall - nextFrame_ > std::chrono::milliseconds(250)) nextFrame_ = wall;  // a slow machine: no catching up
        const double real = loopBase_ + std::chrono::duration<double>(wall - steadyBase_).count();
        now_ = std::max(real, now_ + 1.0 / 60);
        wallMicros_ += 16667;
        {
            // The frame runs whole but is not drawn (a shot draws its own):
            // drawing is most of a frame's cost on the software GL.
            dgtest::UndrawnFrame undrawn(director);
            OWRunLoop::mainRunLoop()->runOnce(0);
        }
        watchOwnPause();
        loadBarrier();
    }
    bool pacedUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) pacedStep();
        return done();
    }
    void pacedFor(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) pacedStep();
    }

    // The copy stands still at its mark until told to move on (see AWAY).
    void standStill(const char* where) {
        director->pause();
        held_.seen = [this](int32_t type, bool read) { opponentMessage(type, read); };
        if (!held_.hold()) ADD_FAILURE() << "no match to hold the messages of at the mark";
        standing_ = true;
        watching_ = true;
        watchOwnPause();
        mark(".ready");
        say("standing still %s", where);
    }
    void goAway(const char* where) {
        OWApplication::sharedApplication()->resignActive();
        away_ = true;
        say("window away %s", where);
        watchOwnPause();
        event("gone");
        mark(".gone");
    }

    // From the mark to the end of that race, RESULT_FILE.events records the
    // opponent's pauses and continues as the game reads them: "read 5"
    // (the race took it: the opponent is paused here now), "read 6" (the
    // race took it: the opponent no longer paused), with " dropped" when the
    // race did not take it; and this side's own, as its race's pause rises
    // and falls ("sent 5", "sent 6": the race sends its 5 as it pauses and
    // its 6 as it plays on), beside "gone", "back" and "continue" (Continue
    // pressed on the pause menu).
    const DGBattleRace* watchedRace() const {
        DGSpotStageLayer* stage = watching_ ? stageLayer() : nullptr;
        return stage ? stage->battleRace() : nullptr;
    }
    void opponentMessage(int32_t type, bool read) {
        const DGBattleRace* race = watchedRace();
        if (!race || (type != 5 && type != 6)) return;
        if (!read) {
            opponentPausedBefore_ = race->opponentPaused();
            return;
        }
        const bool taken = type == 5 ? race->opponentPaused() : opponentPausedBefore_ && !race->opponentPaused();
        event(std::string("read ") + std::to_string(type) + (taken ? "" : " dropped"));
        watchOwnPause();
    }
    void watchOwnPause() {
        const DGBattleRace* race = watchedRace();
        if (!race) return;
        const bool paused = race->pausedHere();
        if (paused != pausedHere_ && !race->isOver()) event(paused ? "sent 5" : "sent 6");
        pausedHere_ = paused;
        if (returning_ && !paused) returned();
    }
    void returned() {
        returning_ = false;
        mark(".returned");
    }
    // What AWAY does at the start of a frame, before the frame reads anything.
    void awayAtFrameStart() {
        if (standing_ && exists(".go")) {
            standing_ = false;
            std::string word;
            std::ifstream(gArgs.result + ".go") >> word;
            const bool stay = word == "stay" || word == "pause";
            const int frames = stay ? 0 : std::atoi(word.c_str());
            pausePlanned_ = word == "pause";
            std::ifstream again(gArgs.result + ".again");
            if (again >> gAgain.delay >> gAgain.away) std::getline(again >> std::ws, gAgain.after);
            const size_t held = held_.count();
            if (tapOnGo_) {
                // TAKES "draw": the deciding picture is taken before anything of the opponent's is read.
                tapOnGo_ = false;
                deciderTaken_ = true;
                director->resume();
                takeTheDecidingPicture();
            } else if (frames <= 0 && !stay) {
                goAway("at the mark");
            } else {
                director->resume();
            }
            if (!held_.release()) ADD_FAILURE() << "the match ended or changed while the copy stood still";
            say("moving on after %d frames in front; %zu messages of the opponent waited", std::max(frames, 0), held);
            frontFrames_ = std::max(frames, 0);
        } else if (frontFrames_ > 0 && --frontFrames_ == 0) {
            goAway("after its frames in front");
        }
        // Back from the second absence by itself, from the first on word.
        const bool backAgain = away_ && againAway_ > 0 && --againAway_ == 0;
        if (away_ && (backAgain || (againAway_ == 0 && backOnWord_ && exists(".back")))) {
            away_ = false;
            // Back in play, the stage shows its pause menu: the player
            // presses Continue, at once or on word (see AWAY).
            DGSpotStageLayer* stage = stageLayer();
            continueOnBack_ = stage && stage->battleRace() && stage->battleRace()->inPlay();
            std::string word;
            std::ifstream(gArgs.result + ".back") >> word;
            continueOnWord_ = !backAgain && word == "menu";
            returning_ = true;
            event("back");
            OWApplication::sharedApplication()->becomeActive();
            say("window back");
            watchOwnPause();
        }
        if (gAgain.frames >= 0 && gAgain.frames++ == gAgain.delay) {
            gAgain.frames = -1;
            gAgain.after.clear();
            againAway_ = std::max(gAgain.away, 1);
            // Whether its picture took taps as it went.
            mark(".awayagain", inPlay() ? "play open" : "play not open");
            goAway("again");
        }
    }

    void takeTheDecidingPicture() {
        DGSpotStageLayer* stage = stageLayer();
        const DGBattleRace* race = stage ? stage->battleRace() : nullptr;
        if (!race || stage->spotIndexArray().empty()) {
            ADD_FAILURE() << "no deciding picture to take";
            return;
        }
        tapSpot(stage->spotIndexArray().front());
        say("the deciding picture tapped before the opponent's messages are read (%d to %d)", race->ownCount(),
            race->opponentCount());
        event("took the deciding picture");
    }

    static OWMenuItem* menuItem(OWNode* layer, int32_t tag) {
        OWNode* menu = layer ? layer->getChildByTag(tag) : nullptr;
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
    }

    // The two-player menu up and built, then the race's button and its start.
    bool startLooking() {
        // Launched on the main menu, the copy opens the two-player menu; after a match it is back there.
        auto* scene = dynamic_cast<DGMultiplayerScene*>(director->runningScene());
        if (!scene) {
            runScene(DGSceneRegistry::makeScene(kDGSceneMultiplayer));
            scene = dynamic_cast<DGMultiplayerScene*>(director->runningScene());
        }
        if (!scene) return false;
        DGMultiplayerLayer* layer = scene->layer();
        if (!pacedUntil([&] { return layer->isBuilt() && menuItem(layer, DGMultiplayerLayer::kTagBattle); }, 20))
            return false;
        pacedFor(1.2f);  // the buttons pop in
        tapNode(menuItem(layer, DGMultiplayerLayer::kTagBattle));
        if (!pacedUntil([&] { return menuItem(layer, DGMultiplayerLayer::kTagStart) != nullptr; }, 5)) return false;
        pacedFor(0.5f);
        tapNode(menuItem(layer, DGMultiplayerLayer::kTagStart));
        say("looking for a match");
        return true;
    }

    void shot(const std::string& screen) {
        if (gArgs.shots) say("wrote %s", frame("battle_peer", gArgs.deviceName + "-" + screen).c_str());
    }

    void writeProgress(const DGBattleRace& race) {
        mark(".progress", std::to_string(race.ownCount()) + " " + std::to_string(race.opponentCount()));
    }

    // Plays one match from the two-player menu to its end, its rematches
    // included; answers how its last race ended.
    std::string playMatch(int match) {
        if (!startLooking()) {
            ADD_FAILURE() << "the two-player menu did not come up";
            return "none";
        }
        if (match == 1 && gArgs.awayWhen == "join") {
            // The window goes away while the copy looks: the race is made
            // while the director stands still.
            goAway("while looking");
            mark(".away");
            DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
            if (!pacedUntil([&] { return app && app->spotStageScene() != nullptr; }, 120))
                ADD_FAILURE() << "no race was made while the window was away";
            say("the race is made while away");
            backOnWord_ = true;
        }
        DGSpotStageLayer* stage = nullptr;
        if (!pacedUntil([&] { return (stage = stageLayer()) && stage->battleRace(); }, 60)) {
            ADD_FAILURE() << "no match found";
            return "none";
        }
        say("the race opens");
        OWRef<OWNode> keep(stage);
        std::string end;
        for (int race = 1; race <= gArgs.races; ++race) {
            end = playRace(stage, match, race, race < gArgs.races);
            if (end != "rematch") break;
        }
        // The lost-opponent alert's OK leads back to the two-player menu, or
        // (over the result, when the other copy left first) gives the result's Back its touches again.
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            if (a->tag() == 2) a->pressButton(0);
        pacedStep();
        if (OWNode* back = buttonOf(DGSpotStageLayer::kTagResultBack)) tapNode(back);
        pacedUntil([&] { return dynamic_cast<DGMultiplayerScene*>(director->runningScene()) != nullptr; }, 5);
        say("match %d ended: %s", match, end.c_str());
        return end;
    }

    // Plays one race of the match on `stage` to its end and writes its block;
    // answers how it ended, "rematch" when Play was pressed for another.
    std::string playRace(DGSpotStageLayer* stage, int match, int raceNumber, bool rematch) {
        const DGBattleRace* race = stage->battleRace();
        deciderTaken_ = false;
        // The rematch's race: its player takes the other half of the pictures.
        const int takes = gArgs.takes >= 2 ? gArgs.takes : (gArgs.takes + raceNumber - 1) % 2;
        bool preparingShot = raceNumber > 1, trackShot = raceNumber > 1, lastTaken = true, paused = false;
        bool heldBeforePlay = false,
             awayDone = match > 1 || raceNumber > 1 || (gArgs.awayWhen != "preparing" && gArgs.awayWhen != "picture");
        // The opponent's pause as this side saw it, and what its own did to the opponent.
        int heldFrames = 0;
        std::string heldByOpponent = "none", ownPauseOpponentFinds = "none";
        int picture = -1;
        float since = 0;
        int32_t shownOwn = -1, shownTheirs = -1;
        const long rssOpen = residentKiB();
        std::string looks;
        std::string openAfterPause;  // the picture paused on is told open once the pause is sent
        long rssMax = rssOpen;
        for (int tick = 0; tick < static_cast<int>(kMatchLimit * 60) && !race->isOver(); ++tick) {
            pacedStep();
            if (tick % 15 == 0) rssMax = std::max(rssMax, residentKiB());
            if (stageLayer() != stage) break;
            if (!preparingShot && stage->getChildByTag(DGSpotStageLayer::kTagTinyBunny2)) {
                preparingShot = true;
                shot("preparing");
            }
            // Before play: the counting dialog holds this side for the opponent.
            if (!race->inPlay() && race->opponentPaused() && stage->hasBeenDisplayWarningDialog()) {
                OWNode* dialog = stage->getChildByTag(DGSpotStageLayer::kTagWaitingDialog);
                if (dialog && dialog->visible() && !heldBeforePlay) {
                    say("held before play by the opponent's pause");
                    mark(".held");
                }
                heldBeforePlay = heldBeforePlay || (dialog && dialog->visible());
            }
            if (!awayDone && gArgs.awayWhen == "preparing" && race->sequenceKnown() && !race->inPlay() &&
                stage->getChildByTag(DGSpotStageLayer::kTagBigBunny)) {
                awayDone = backOnWord_ = true;
                standStill("on the preparing screen");
            }
            // A picture opens when its find is still to make.
            const bool taken = race->pictureTaken();
            if (race->inPlay() && !taken && lastTaken) {
                ++picture;
                since = 0;
                looks += (looks.empty() ? "" : ",") + differenceShown(stage, *race);
                say("picture %d opens at frame %d", picture, tick);
                const std::string open = std::to_string(raceNumber) + " " + std::to_string(race->currentStageIndex());
                if (pauseHere(raceNumber, picture)) openAfterPause = open;
                else mark(".open", open);
                if (!awayDone && gArgs.awayWhen == "picture" && race->currentStageIndex() == gArgs.awayPicture) {
                    awayDone = backOnWord_ = true;
                    standStill("as the picture opens");
                }
            }
            lastTaken = taken || !race->inPlay();
            if (race->ownCount() != shownOwn || race->opponentCount() != shownTheirs) {
                shownOwn = race->ownCount();
                shownTheirs = race->opponentCount();
                writeProgress(*race);
                if (!trackShot && shownOwn + shownTheirs >= 4) {
                    trackShot = true;
                    pacedFor(0.6f);  // the bunnies' run
                    shot("track");
                }
            }
            // Held by the opponent's pause: once the leaves have closed, the
            // counting dialog is up and a tap on the difference counts nothing.
            if (race->opponentPaused() && !race->pausedHere() && !standing_ && !away_ && heldByOpponent == "none" &&
                ++heldFrames >= 45 &&
                !race->pictureTaken() && !stage->spotIndexArray().empty()) {
                OWNode* dialog = stage->getChildByTag(DGSpotStageLayer::kTagWaitingDialog);
                const bool shown = stage->hasBeenDisplayWarningDialog() && dialog && dialog->visible();
                const int32_t own = race->ownCount();
                tapSpot(stage->spotIndexArray().front());
                pacedStep();
                heldByOpponent = std::string("dialog:") + (shown ? "1" : "0") +
                                 ",leaves:" + (stage->isLeavesClosed() ? "1" : "0") +
                                 ",find:" + (race->ownCount() != own || race->pictureTaken() ? "1" : "0");
                say("held by the opponent's pause: %s", heldByOpponent.c_str());
                mark(".heldbyopponent", heldByOpponent);
            }
            // Back in play: Continue once the pause menu has been up 1 s (its
            // buttons take touches then), or on word after that.
            OWNode* continueButton = continueOnBack_ && !away_ ? buttonOf(DGSpotStageLayer::kTagPauseContinue) : nullptr;
            if (continueButton && ++continueWait_ == 60) {
                if (continueOnWord_) mark(".menu");
                if (returning_) returned();
            }
            if (continueButton && continueWait_ >= 60 && (!continueOnWord_ || exists(".continue"))) {
                continueOnBack_ = false;
                continueWait_ = 0;
                event("continue");
                tapNode(continueButton);
                say("continue pressed after coming back");
                watchOwnPause();
            }
            // With GO "pause": pause once play is open, Continue as after a return.
            if (pausePlanned_ && !standing_ && !away_ && inPlay())
                if (OWNode* pause = buttonOf(DGSpotStageLayer::kTagPause)) {
                    pausePlanned_ = false;
                    event("pause");
                    tapNode(pause);
                    continueOnBack_ = true;
                    continueOnWord_ = false;
                    continueWait_ = 0;
                    continue;
                }
            // Nothing is tapped while the copy stands still or its window is away.
            if (!race->inPlay() || taken || !inPlay() || stage->spotIndexArray().empty() || standing_ || away_) continue;
            if (pauseHere(raceNumber, picture) && !paused) {
                paused = true;
                const int32_t theirs = race->opponentCount();
                ownPauseOpponentFinds = std::to_string(pauseAndPlayOn(stage, openAfterPause) - theirs);
                since = 0;
                continue;
            }
            since += 1.0f / 60;
            // With PAUSE the opponent pauses on the fifth picture of the first
            // race (stage index 4): this player waits for that pause there
            // before tapping.
            if (gArgs.pause && raceNumber == 1 && race->currentStageIndex() == 4 && heldByOpponent == "none") continue;
            if (takes == 3) continue;  // "none" finds nothing
            if (takes == 4 && race->ownCount() >= kDGBattleWinningCount - 1) {
                // "draw": the deciding picture waits for both sides at 14.
                if (race->opponentCount() >= kDGBattleWinningCount - 1 && !tapOnGo_ && !deciderTaken_) {
                    tapOnGo_ = true;
                    standStill("at the deciding picture");
                }
                continue;
            }
            if (since >= (takes == 2 || takes == 4 || picture % 2 == takes ? kQuickFind : kLateFind)) {
                tapSpot(stage->spotIndexArray().front());
                say("picture %d tapped at frame %d (%d to %d)", picture, tick, race->ownCount(), race->opponentCount());
                since = -10;  // one tap a picture
            }
        }
        writeProgress(*race);
        if (watching_) {
            // The record of the window's absence ends with its race.
            watchOwnPause();
            watching_ = false;
            held_.detach();
        }
        rssMax = std::max(rssMax, residentKiB());
        say("match %d race %d decided", match, raceNumber);
        std::string end = race->lostOpponent() ? "lost-opponent" : !race->isOver() ? "none" : race->won() ? "won" : "lost";
        bool offered = false;
        if (end == "won" || end == "lost") {
            if (!pacedUntil([&] { return buttonOf(DGSpotStageLayer::kTagResultBack) != nullptr; }, 10))
                ADD_FAILURE() << "no result screen";
            pacedFor(0.5f);  // its fade-ins
            shot(raceNumber > 1 ? "result-rematch" : "result");
            offered = buttonOf(DGSpotStageLayer::kTagResultPlay) != nullptr;
            if (gArgs.shots) pacedFor(2.0f);  // the other copy's result comes up too before this one leaves
        }
        std::ofstream out(gArgs.result, std::ios::app);
        out << "match=" << match << "\nrace=" << raceNumber << "\nplayer1=" << race->isPlayer1()
            << "\nown=" << race->ownCount() << "\nopponent=" << race->opponentCount() << "\nend=" << end
            << "\nwins=" << stage->battleWins() << "\nlosses=" << stage->battleLosses() << "\nsequence=";
        for (int i = 0; i < kDGBattleSequenceLength; ++i) out << (i ? "," : "") << race->sequence()[static_cast<size_t>(i)];
        out << "\nrssopenkb=" << rssOpen << "\nrssmaxkb=" << rssMax << "\nlooks=" << looks
            << "\nheldbyopponent=" << heldByOpponent << "\nheldbeforeplay=" << heldBeforePlay
            << "\nownpauseopponentfinds=" << ownPauseOpponentFinds << "\n";
        if (rematch && (end == "won" || end == "lost") && !offered) out << "rematch=unavailable\n";
        out.close();
        if (!rematch || !offered || !(end == "won" || end == "lost")) return end;
        // Play on the result: the next race begins once both copies pressed it.
        tapNode(buttonOf(DGSpotStageLayer::kTagResultPlay));
        say("match %d: Play pressed", match);
        if (!pacedUntil([&] { return !race->isOver() || race->lostOpponent(); }, 30)) {
            ADD_FAILURE() << "no rematch began";
            return "none";
        }
        return race->lostOpponent() ? "lost-opponent" : "rematch";
    }

    static bool pauseHere(int raceNumber, int picture) { return gArgs.pause && raceNumber == 1 && picture == 6; }

    // Pause, 4.5 s on the pause menu, Continue; then on until play is open
    // again. Answers the opponent's finds as Continue was pressed. `open`
    // is written to RESULT_FILE.open once the pause menu is up (the pause
    // sent).
    int32_t pauseAndPlayOn(DGSpotStageLayer* stage, const std::string& open) {
        tapNode(buttonOf(DGSpotStageLayer::kTagPause));
        say("pause pressed");
        const bool menu = pacedUntil([&] { return buttonOf(DGSpotStageLayer::kTagPauseContinue) != nullptr; }, 5);
        if (!open.empty()) mark(".open", open);
        if (!menu) {
            ADD_FAILURE() << "no pause menu";
            return stage->battleRace()->opponentCount();
        }
        // Longer than the opponent's slowest find: only its being held keeps it from finding.
        pacedFor(4.5f);
        const int32_t theirs = stage->battleRace()->opponentCount();
        tapNode(buttonOf(DGSpotStageLayer::kTagPauseContinue));
        say("continue pressed");
        pacedUntil([&] { return stageLayer() != stage || inPlay() || stage->battleRace()->isOver(); }, 20);
        return theirs;
    }

private:
    bool paced_ = false;
    OpponentMessages held_;
    bool standing_ = false;    // standing still at the mark
    int frontFrames_ = 0;      // frames left to play before the window goes away
    bool away_ = false;        // the window is away
    bool backOnWord_ = false;  // it comes back once told
    bool tapOnGo_ = false;       // TAKES "draw": standing at the deciding picture, taken on the word to go
    bool deciderTaken_ = false;  // ... and taken
    bool continueOnBack_ = false;  // back in play (or paused by GO "pause"): Continue on the pause menu
    bool pausePlanned_ = false;    // GO "pause": pause once play is open
    int againAway_ = 0;            // frames left of the second absence
    bool continueOnWord_ = false;  // ... once RESULT_FILE.continue exists
    bool returning_ = false;       // back, RESULT_FILE.returned not yet written
    bool watching_ = false;        // RESULT_FILE.events records (from the mark to the end of its race)
    bool pausedHere_ = false;      // this side's race was paused when last looked at
    bool opponentPausedBefore_ = false;  // the opponent was paused here before the message being read
    int continueWait_ = 0;         // frames the pause menu has been up since
    std::chrono::steady_clock::time_point steadyBase_, nextFrame_;
    double loopBase_ = 0;
};

TEST_F(BattlePeer, PlaysItsMatches) {
    ASSERT_TRUE(launchForStage(gArgs.device, gArgs.seed));
    say("launched");
    std::ofstream(gArgs.result, std::ios::trunc).close();
    for (int m = 1; m <= gArgs.matches; ++m) EXPECT_NE(playMatch(m), "none") << "match " << m;
    GameKitHelper::resetSharedInstance();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: battle_peer RESULT_FILE SEED tablet|phone-hd even|odd|all|none|draw [MATCHES] "
                             "[shots|-] [RACES] [pause|-] [join|preparing|picture:K|-]\n");
        return 2;
    }
    gArgs.result = argv[1];
    gArgs.seed = std::strtoull(argv[2], nullptr, 10);
    gArgs.deviceName = argv[3];
    gArgs.device = gArgs.deviceName == "phone-hd" ? OWDeviceKind::PhoneHD : OWDeviceKind::Tablet;
    const std::string takes = argv[4];
    gArgs.takes = takes == "odd" ? 1 : takes == "all" ? 2 : takes == "none" ? 3 : takes == "draw" ? 4 : 0;
    if (argc > 5) gArgs.matches = std::max(1, std::atoi(argv[5]));
    gArgs.shots = argc > 6 && std::string(argv[6]) == "shots";
    if (argc > 7) gArgs.races = std::max(1, std::atoi(argv[7]));
    gArgs.pause = argc > 8 && std::string(argv[8]) == "pause";
    if (argc > 9 && std::string(argv[9]) != "-") {
        const std::string away = argv[9];
        const size_t colon = away.find(':');
        gArgs.awayWhen = away.substr(0, colon);
        if (colon != std::string::npos) gArgs.awayPicture = std::atoi(away.c_str() + colon + 1);
        if (gArgs.awayWhen != "join" && gArgs.awayWhen != "preparing" &&
            !(gArgs.awayWhen == "picture" && gArgs.awayPicture >= 0)) {
            std::fprintf(stderr, "battle_peer: unknown AWAY \"%s\"\n", away.c_str());
            return 2;
        }
    }
    int gtestArgc = 1;
    ::testing::InitGoogleTest(&gtestArgc, argv);
    return RUN_ALL_TESTS();
}
