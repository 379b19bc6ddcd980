// A game service that plays a scripted opponent, for driving two-player
// play in one process: its match delivers given messages at given frames
// (counted from the match's start, one per drawn frame) and records every
// message the game sends, with the frame it was sent at. A handler may
// answer sends with more deliveries, so a test can script a peer that
// follows the protocol and then misbehaves at one chosen step.
//
// Registered as the backend "scripted" (DG_GAME_SERVICE=scripted) by
// registerBackend(); the local player is signed in at once. Nothing leaves
// the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DGGameService.h"

class DGScriptedMatch;

class DGScriptedGameService : public DGGameService {
public:
    static constexpr const char* kName = "scripted";
    static constexpr const char* kLocalID = "scripted:local";
    static constexpr const char* kLocalAlias = "Home Player";
    static constexpr const char* kOpponentID = "scripted:opponent";
    static constexpr const char* kOpponentAlias = "Scripted Peer";

    DGScriptedGameService();
    ~DGScriptedGameService() override;
    // Makes "scripted" a backend name.
    static void registerBackend();
    // The instance the wrapper holds now (nullptr when none).
    static DGScriptedGameService* current();

    struct Sent {
        int64_t frame;
        std::vector<uint8_t> bytes;
    };
    // The script. Frames count from the match's start.
    void deliverAt(int64_t frame, std::vector<uint8_t> bytes, std::string from = kOpponentID);
    void disconnectAt(int64_t frame);
    // A message that arrives while frame `frame` is drawn, after the game's
    // step of it (as bytes reach a socket during a long frame): the match
    // reports it waiting unread in that frame and hands it over in the next.
    void arriveDuring(int64_t frame, std::vector<uint8_t> bytes, std::string from = kOpponentID);
    // A message that arrives at once, outside the frames: as a socket's
    // bytes are read from the run loop while the director stands still (the
    // window away). Nothing when no match is running.
    void deliverNow(const std::vector<uint8_t>& bytes, const std::string& from = kOpponentID);
    // Each message the game sends, as it is sent (it may add deliveries).
    std::function<void(const std::vector<uint8_t>& bytes)> onSend;
    // Starts a match with the scripted opponent and hands it to the wrapper
    // as found and complete (the wrapper then reports the match start).
    void startMatch();
    const std::vector<Sent>& sent() const { return sent_; }
    // Sent message types, in order.
    std::vector<int32_t> sentTypes() const;
    int64_t frame() const;
    // Later sends fail (the platform refuses them).
    void setSendsFail(bool fail) { sendsFail_ = fail; }
    bool matchDisconnected() const;

    bool isAvailable() const override { return true; }
    bool isLocalPlayerAuthenticated() const override { return true; }
    std::string localPlayerID() const override { return kLocalID; }
    std::string localPlayerAlias() const override { return kLocalAlias; }
    void authenticateLocalPlayer(ErrorHandler done) override;
    void loadFriends(IdentifiersHandler done) override;
    void loadPlayers(const std::vector<std::string>& ids, PlayersHandler done) override;
    void reportScore(GKScore* score, ErrorHandler done) override;
    void loadScores(const GKLeaderboardQuery& query, ScoresHandler done) override;
    void loadAchievements(AchievementsHandler done) override;
    void reportAchievement(GKAchievement* achievement, ErrorHandler done) override;
    void resetAchievements(ErrorHandler done) override;
    void setInviteHandler(InviteHandler) override {}
    void findMatch(GKMatchRequest* request, MatchHandler done) override;
    void addPlayersToMatch(GKMatch* match, GKMatchRequest* request, ErrorHandler done) override;
    void cancelMatchmaking() override {}
    void queryActivity(ActivityHandler done) override;
    GKViewController* leaderboardViewController() override { return nullptr; }
    GKViewController* achievementViewController() override { return nullptr; }
    GKViewController* matchmakerViewController(GKMatchRequest*, GKInvite*) override { return nullptr; }

private:
    friend class DGScriptedMatch;
    struct Delivery {
        int64_t frame;
        std::vector<uint8_t> bytes;
        std::string from;
        bool disconnect;
        bool late = false;  // read in the frame after the one it arrives in
    };
    void recordSend(const std::vector<uint8_t>& bytes);
    std::vector<Delivery> script_;
    std::vector<Sent> sent_;
    OWRef<DGScriptedMatch> match_;
    bool sendsFail_ = false;
};
