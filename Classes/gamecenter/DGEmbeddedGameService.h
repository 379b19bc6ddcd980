// The game service built into the game (the default backend).
//
// - The local player is named by settings: DG_PLAYER_ID (default "local:"
//   and the login name) and DG_PLAYER_NAME (default the login name). Sign-in
//   succeeds unless DG_GAME_SERVICE_SIGN_IN is "off".
// - Scores (the best per player and category) and achievements (per player)
//   live in "<data folder>/GameService/records.plist", rewritten through a
//   temporary file after each change. A file that cannot be read is set aside.
// - Friends are the identifiers listed in DG_PLAYER_FRIENDS (comma-separated).
//   Player information is known for the local player and for the players met
//   in matches during this run.
// - Matches: DGMatchmaker (DGMatchTransport.h), one opponent, no server.
// - Fault switches for tests, also the setting DG_GAME_SERVICE_FAULTS, a
//   comma-separated list of "score" (score reports fail), "achievement"
//   (achievement reports fail) and "unavailable" (the service is missing).
//
// There is no service beyond this machine and its LAN peer: leaderboards hold
// only the scores reported on this machine.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DGGameService.h"
#include "DGMatchTransport.h"
#include "OWPropertyList.h"

inline constexpr const char* kDGSettingPlayerID = "DG_PLAYER_ID";
inline constexpr const char* kDGSettingPlayerName = "DG_PLAYER_NAME";
inline constexpr const char* kDGSettingPlayerFriends = "DG_PLAYER_FRIENDS";
inline constexpr const char* kDGSettingSignIn = "DG_GAME_SERVICE_SIGN_IN";
inline constexpr const char* kDGSettingFaults = "DG_GAME_SERVICE_FAULTS";
// The leaderboard shown when none is named.
inline constexpr const char* kDGDefaultLeaderboardCategory = "Dapplegrove_Classic_Leaderboard";

class DGEmbeddedGameService : public DGGameService {
public:
    enum Fault : unsigned { FaultNone = 0, FaultScore = 1, FaultAchievement = 2, FaultUnavailable = 4 };

    // Reads the settings once (the fault switches included).
    DGEmbeddedGameService();
    ~DGEmbeddedGameService() override;

    void setFaults(unsigned faults) { faults_ = faults; }
    unsigned faults() const { return faults_; }
    // Sign-in allowed (the DG_GAME_SERVICE_SIGN_IN setting, changeable here).
    void setSignInEnabled(bool enabled) { signInEnabled_ = enabled; }
    // Signs the player out (posts the authentication-changed notification).
    void signOut();
    // Hands an invitation to the installed invite handler, as the platform
    // does when the player accepts one.
    void deliverInvite(GKInvite* invite, const std::vector<std::string>& playersToInvite);
    // The records file.
    static std::string recordsPath();
    const DGMatchmaker& matchmaker() const { return matchmaker_; }

    bool isAvailable() const override { return !(faults_ & FaultUnavailable); }
    bool isLocalPlayerAuthenticated() const override { return authenticated_; }
    std::string localPlayerID() const override { return playerID_; }
    std::string localPlayerAlias() const override { return alias_; }
    void authenticateLocalPlayer(ErrorHandler done) override;
    void loadFriends(IdentifiersHandler done) override;
    void loadPlayers(const std::vector<std::string>& ids, PlayersHandler done) override;
    void reportScore(GKScore* score, ErrorHandler done) override;
    void loadScores(const GKLeaderboardQuery& query, ScoresHandler done) override;
    void loadAchievements(AchievementsHandler done) override;
    void reportAchievement(GKAchievement* achievement, ErrorHandler done) override;
    void resetAchievements(ErrorHandler done) override;
    void setInviteHandler(InviteHandler handler) override { inviteHandler_ = std::move(handler); }
    void findMatch(GKMatchRequest* request, MatchHandler done) override;
    void addPlayersToMatch(GKMatch* match, GKMatchRequest* request, ErrorHandler done) override;
    void cancelMatchmaking() override;
    void queryActivity(ActivityHandler done) override;
    GKViewController* leaderboardViewController() override;
    GKViewController* achievementViewController() override;
    GKViewController* matchmakerViewController(GKMatchRequest* request, GKInvite* invite) override;

    // Records as the views show them: the local player's best scores (and
    // the others' on this machine), and its achievements.
    OWArray* scoresForView(const std::string& category);
    OWArray* achievementsForView();

private:
    GKError* notSignedIn() const;
    // A board's entries of those players (all when empty) reported since then, ranked.
    std::vector<OWRef<GKScore>> rankedScores(const std::string& category, const std::vector<std::string>& players,
                                             double since);
    void loadRecords();
    bool saveRecords(std::string* error);
    void setAuthenticated(bool yes);

    std::string playerID_;
    std::string alias_;
    std::vector<std::string> friends_;
    bool signInEnabled_ = true;
    bool authenticated_ = false;
    unsigned faults_ = FaultNone;
    bool recordsLoaded_ = false;
    OWPlistValue records_ = OWPlistValue::dict();
    std::map<std::string, std::string> knownPlayers_;  // id -> display name
    InviteHandler inviteHandler_;
    DGMatchmaker matchmaker_;
};
