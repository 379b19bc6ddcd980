// The game service as the game sees it: players, scores, achievements and
// two-player matches. `GameKitHelper` talks only to the abstract
// `DGGameService` below; a backend (the embedded one by default, see
// DGEmbeddedGameService.h) implements it and registers itself by name, so
// another backend can be added without touching the wrapper.
//
// The value classes keep the platform's names (GKPlayer, GKScore,
// GKAchievement, GKMatch, ...). Completions run on the main thread, from the
// main run loop, never inside the call that started them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OWKeyedArchiver.h"
#include "OWObject.h"

class OWArray;

// An error handed to a completion.
class GKError : public OWObject {
public:
    static GKError* errorWithCode(int32_t code, const std::string& localizedDescription);
    std::string className() const override { return "GKError"; }
    std::string description() const override;
    int32_t code() const { return code_; }
    const std::string& localizedDescription() const { return text_; }
    // A new error with the same code and text (+1, owned by the caller).
    GKError* copy() const;

private:
    int32_t code_ = 0;
    std::string text_;
};

// Error codes of the service.
enum GKErrorCode : int32_t {
    GKErrorUnknown = 1,
    GKErrorCancelled = 2,
    GKErrorCommunicationsFailure = 3,
    GKErrorNotAuthenticated = 6,
    GKErrorPlayerNotFound = 13,
    GKErrorInvalidParameter = 17,
    GKErrorNotSupported = 15,
};

class GKPlayer : public OWObject {
public:
    static GKPlayer* playerWithID(const std::string& playerID, const std::string& alias);
    std::string className() const override { return "GKPlayer"; }
    const std::string& playerID() const { return playerID_; }
    // The display name.
    const std::string& alias() const { return alias_; }

private:
    std::string playerID_;
    std::string alias_;
};

class GKScore : public OWObject {
public:
    // initWithCategory:
    static GKScore* scoreWithCategory(const std::string& category);
    std::string className() const override { return "GKScore"; }
    const std::string& category() const { return category_; }
    int64_t value() const { return value_; }
    void setValue(int64_t v) { value_ = v; }
    // Filled by the service for loaded scores.
    const std::string& playerID() const { return playerID_; }
    void setPlayerID(const std::string& id) { playerID_ = id; }
    const std::string& alias() const { return alias_; }
    void setAlias(const std::string& a) { alias_ = a; }
    int64_t rank() const { return rank_; }
    void setRank(int64_t r) { rank_ = r; }
    // Seconds since 1970 when the score was reported.
    double date() const { return date_; }
    void setDate(double d) { date_ = d; }

private:
    std::string category_;
    int64_t value_ = 0;
    std::string playerID_;
    std::string alias_;
    int64_t rank_ = 0;
    double date_ = 0;
};

// Archived as { "identifier": string, "percentComplete": double } of class
// "GKAchievement"; registered with the unarchiver on first use of the class.
class GKAchievement : public OWObject, public OWCoding {
public:
    // initWithIdentifier:
    static GKAchievement* achievementWithIdentifier(const std::string& identifier);
    std::string className() const override { return "GKAchievement"; }
    const std::string& identifier() const { return identifier_; }
    double percentComplete() const { return percent_; }
    void setPercentComplete(double p) { percent_ = p; }
    bool isCompleted() const { return percent_ >= 100.0; }

    void encodeWithCoder(OWKeyedArchiver& coder) const override;
    std::vector<std::string> codingClassNames() const override { return {"GKAchievement", "NSObject"}; }
    // Makes the unarchiver know the class (idempotent).
    static void registerCoding();

private:
    std::string identifier_;
    double percent_ = 0;
};

// Longest accepted achievement identifier and leaderboard category.
inline constexpr std::size_t kGKMaxIdentifierLength = 256;

enum GKLeaderboardPlayerScope : int32_t { GKLeaderboardPlayerScopeGlobal = 0, GKLeaderboardPlayerScopeFriendsOnly = 1 };
enum GKLeaderboardTimeScope : int32_t {
    GKLeaderboardTimeScopeToday = 0,
    GKLeaderboardTimeScopeWeek = 1,
    GKLeaderboardTimeScopeAllTime = 2,
};

// A range of ranks, the first rank being 1.
struct GKRange {
    uint32_t location = 1;
    uint32_t length = 10;
};

// A leaderboard query (GKLeaderboard).
struct GKLeaderboardQuery {
    std::vector<std::string> playerIDs;  // when not empty: those players only
    GKLeaderboardPlayerScope playerScope = GKLeaderboardPlayerScopeGlobal;
    GKLeaderboardTimeScope timeScope = GKLeaderboardTimeScopeAllTime;
    std::string category;                // empty: the default category
    GKRange range;
};

class GKMatchRequest : public OWObject {
public:
    static GKMatchRequest* request();
    std::string className() const override { return "GKMatchRequest"; }
    uint32_t minPlayers() const { return minPlayers_; }
    void setMinPlayers(uint32_t n) { minPlayers_ = n; }
    uint32_t maxPlayers() const { return maxPlayers_; }
    void setMaxPlayers(uint32_t n) { maxPlayers_ = n; }
    const std::vector<std::string>& playersToInvite() const { return playersToInvite_; }
    void setPlayersToInvite(std::vector<std::string> ids) { playersToInvite_ = std::move(ids); }

private:
    uint32_t minPlayers_ = 2;
    uint32_t maxPlayers_ = 2;
    std::vector<std::string> playersToInvite_;
};

// An accepted invitation.
class GKInvite : public OWObject {
public:
    static GKInvite* inviteFrom(const std::string& inviter);
    std::string className() const override { return "GKInvite"; }
    const std::string& inviter() const { return inviter_; }

private:
    std::string inviter_;
};

enum GKPlayerConnectionState : int32_t {
    GKPlayerStateUnknown = 0,
    GKPlayerStateConnected = 1,
    GKPlayerStateDisconnected = 2,
};

enum GKMatchSendDataMode : int32_t { GKMatchSendDataReliable = 0, GKMatchSendDataUnreliable = 1 };

class GKMatch;

// What a match tells its delegate, on the main thread.
class GKMatchDelegate {
public:
    virtual ~GKMatchDelegate() = default;
    virtual void matchDidReceiveData(GKMatch* match, const std::vector<uint8_t>& data, const std::string& playerID) = 0;
    virtual void matchPlayerDidChangeState(GKMatch* match, const std::string& playerID, GKPlayerConnectionState state) = 0;
    virtual void matchConnectionWithPlayerFailed(GKMatch* match, const std::string& playerID, GKError* error) = 0;
    virtual void matchDidFailWithError(GKMatch* match, GKError* error) = 0;
};

// A two-player match. The backend owns its transport; the match is the
// handle the game holds.
class GKMatch : public OWObject {
public:
    std::string className() const override { return "GKMatch"; }
    // Players still to connect before the match has everyone.
    virtual uint32_t expectedPlayerCount() const = 0;
    // The other players' identifiers (connected ones).
    virtual std::vector<std::string> playerIDs() const = 0;
    // Sends to every other player; answers false (and an error, owned by the
    // caller, in `error` when given) when it could not be sent.
    virtual bool sendDataToAllPlayers(const std::vector<uint8_t>& data, GKMatchSendDataMode mode,
                                      GKError** error = nullptr) = 0;
    // Leaves the match; the peers hear of it. No callback follows.
    virtual void disconnect() = 0;
    // Data from the other players has arrived and waits to be read (the
    // match reads it later in the run loop's pass, after the game's frame).
    virtual bool hasUnreadData() const { return false; }
    // Not retained.
    GKMatchDelegate* delegate() const { return delegate_; }
    void setDelegate(GKMatchDelegate* d) { delegate_ = d; }

private:
    GKMatchDelegate* delegate_ = nullptr;
};

// The service's views. The service makes them; the wrapper presents and
// dismisses them and is their delegate.
class GKViewController;

class GKViewControllerDelegate {
public:
    virtual ~GKViewControllerDelegate() = default;
    virtual void leaderboardViewControllerDidFinish(GKViewController*) {}
    virtual void achievementViewControllerDidFinish(GKViewController*) {}
    virtual void matchmakerViewControllerWasCancelled(GKViewController*) {}
    virtual void matchmakerViewControllerDidFailWithError(GKViewController*, GKError*) {}
    virtual void matchmakerViewControllerDidFindMatch(GKViewController*, GKMatch*) {}
};

class GKViewController : public OWObject {
public:
    enum class Kind { Leaderboard, Achievements, Matchmaker };
    virtual Kind kind() const = 0;
    void setDelegate(GKViewControllerDelegate* d) { delegate_ = d; }  // not retained
    GKViewControllerDelegate* delegate() const { return delegate_; }
    // Shown over the running scene / taken away again.
    virtual void present() = 0;
    virtual void dismiss() = 0;
    virtual bool isPresented() const = 0;

private:
    GKViewControllerDelegate* delegate_ = nullptr;
};

class DGGameService {
public:
    using ErrorHandler = std::function<void(GKError* error)>;
    // Players: an array of GKPlayer, nullptr on error.
    using PlayersHandler = std::function<void(OWArray* players, GKError* error)>;
    // Identifiers: nullptr on error.
    using IdentifiersHandler = std::function<void(const std::vector<std::string>* ids, GKError* error)>;
    // Scores: an array of GKScore, nullptr on error.
    using ScoresHandler = std::function<void(OWArray* scores, GKError* error)>;
    // Achievements: an array of GKAchievement, nullptr on error.
    using AchievementsHandler = std::function<void(OWArray* achievements, GKError* error)>;
    using MatchHandler = std::function<void(GKMatch* match, GKError* error)>;
    using ActivityHandler = std::function<void(int32_t activity, GKError* error)>;
    // An accepted invitation, or players to invite (either may be empty).
    using InviteHandler = std::function<void(GKInvite* acceptedInvite, const std::vector<std::string>& playersToInvite)>;

    virtual ~DGGameService() = default;

    // The service exists on this machine (fixed for the run).
    virtual bool isAvailable() const = 0;

    // The local player.
    virtual bool isLocalPlayerAuthenticated() const = 0;
    virtual std::string localPlayerID() const = 0;
    virtual std::string localPlayerAlias() const = 0;
    // Posts the authentication-changed notification when the state changes.
    virtual void authenticateLocalPlayer(ErrorHandler done) = 0;
    virtual void loadFriends(IdentifiersHandler done) = 0;
    virtual void loadPlayers(const std::vector<std::string>& ids, PlayersHandler done) = 0;

    virtual void reportScore(GKScore* score, ErrorHandler done) = 0;
    virtual void loadScores(const GKLeaderboardQuery& query, ScoresHandler done) = 0;

    virtual void loadAchievements(AchievementsHandler done) = 0;
    virtual void reportAchievement(GKAchievement* achievement, ErrorHandler done) = 0;
    virtual void resetAchievements(ErrorHandler done) = 0;

    virtual void setInviteHandler(InviteHandler handler) = 0;
    virtual void findMatch(GKMatchRequest* request, MatchHandler done) = 0;
    virtual void addPlayersToMatch(GKMatch* match, GKMatchRequest* request, ErrorHandler done) = 0;
    virtual void cancelMatchmaking() = 0;
    virtual void queryActivity(ActivityHandler done) = 0;

    // Views (autoreleased); nullptr when the service cannot make one.
    virtual GKViewController* leaderboardViewController() = 0;
    virtual GKViewController* achievementViewController() = 0;
    virtual GKViewController* matchmakerViewController(GKMatchRequest* request, GKInvite* invite) = 0;

    // Backends by name. The setting DG_GAME_SERVICE picks one ("embedded" when unset).
    using Factory = std::function<std::unique_ptr<DGGameService>()>;
    static void registerBackend(const std::string& name, Factory factory);
    // The backend the setting names; the embedded one when the name is unknown.
    static std::unique_ptr<DGGameService> makeConfigured();
};

// The platform's authentication-changed notification.
inline constexpr const char* GKPlayerAuthenticationDidChangeNotificationName =
    "GKPlayerAuthenticationDidChangeNotificationName";
inline constexpr const char* kDGSettingGameService = "DG_GAME_SERVICE";
