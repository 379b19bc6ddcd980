// The one object through which the game talks to the game service: sign-in,
// scores, achievements (with a cache of the reports that failed, kept in
// "<library>/Private Documents/UserProfile/1.UserProfile/CachedAchievements.archive"),
// the service's views, and the current two-player match. Everything that
// happens goes to one delegate through GameKitHelperProtocol.
//
// The service behind it is a DGGameService backend, chosen by the setting
// DG_GAME_SERVICE (the embedded one by default). Main thread only, except
// sharedGameKitHelper.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DGGameService.h"
#include "GameKitHelperProtocol.h"
#include "OWObject.h"
#include "OWRunLoop.h"

// The cache file's contents: a keyed archive whose root is a mutable
// dictionary of identifier to GKAchievement. Decoding keeps only entries
// whose key is the achievement's identifier; anything else gives an empty map.
GKAchievementMap dgDecodeCachedAchievements(const uint8_t* bytes, std::size_t length);
std::vector<uint8_t> dgEncodeCachedAchievements(const GKAchievementMap& achievements);

class UIViewController;

class GameKitHelper : public OWObject, public GKMatchDelegate, public GKViewControllerDelegate {
public:
    static GameKitHelper* sharedGameKitHelper();
    // Allocation of the single instance; raises ow::Exception
    // ("NSInternalInconsistencyException") when one already exists.
    static GameKitHelper* alloc();
    // Ends the single instance (writes the cache and stops observing), so
    // that tests can start from a new one. `service` (owned by the next
    // instance) replaces the configured backend for it when given.
    static void resetSharedInstance(std::unique_ptr<DGGameService> nextService = nullptr);

    std::string className() const override { return "GameKitHelper"; }
    ~GameKitHelper() override;

    // Accessors.
    GameKitHelperProtocol* delegate() const { return delegate_; }
    // Retained when the delegate is an OWObject.
    void setDelegate(GameKitHelperProtocol* delegate);
    bool isGameCenterAvailable() const { return isGameCenterAvailable_; }
    GKError* lastError() const { return lastError_.get(); }
    // nullptr until the first load completes.
    GKAchievementMap* achievements() { return achievements_ ? &*achievements_ : nullptr; }
    const GKAchievementMap& cachedAchievements() const { return cachedAchievements_; }
    GKMatch* currentMatch() const { return currentMatch_.get(); }
    bool matchStarted() const { return matchStarted_; }
    bool userAuthenticated() const { return userAuthenticated_; }
    void setUserAuthenticated(bool v) { userAuthenticated_ = v; }
    const std::map<std::string, OWRef<GKPlayer>>& playersDict() const { return playersDict_; }
    void setPlayersDict(std::map<std::string, OWRef<GKPlayer>> players) { playersDict_ = std::move(players); }
    DGGameService* service() const { return service_.get(); }

    bool isAuthenticated() const;
    void authenticateLocalPlayer();
    void registerForLocalPlayerAuthChange();
    void onLocalPlayerAuthenticationChanged();
    void getLocalPlayerFriends();
    void getPlayerInfo(const std::vector<std::string>& playerIDs);

    void submitScore(int64_t score, const std::string& category);
    void retrieveScoresForPlayers(const std::vector<std::string>* playerIDs, const std::string* category, GKRange range,
                                  GKLeaderboardPlayerScope playerScope, GKLeaderboardTimeScope timeScope);
    void retrieveTopTenAllTimeGlobalScores();

    void loadAchievements();
    GKAchievement* getAchievementByID(const std::string& identifier);
    void reportAchievementWithID(const std::string& identifier, float percentComplete);
    void resetAchievements();
    void reportCachedAchievements();
    void initCachedAchievements();
    void saveCachedAchievements();
    void cacheAchievement(GKAchievement* achievement);
    void uncacheAchievement(GKAchievement* achievement);
    static std::string cachedAchievementsPath();

    void disconnectCurrentMatch();
    void setCurrentMatch(GKMatch* match);
    void initMatchInvitationHandler();
    void findMatchToBattle();
    void findMatchForRequest(GKMatchRequest* request);
    void addPlayersToMatch(GKMatchRequest* request);
    void cancelMatchmakingRequest();
    void queryMatchmakingActivity();

    void showLeaderboard();
    void showAchievements();
    void showMatchmakerWithRequest(GKMatchRequest* request);
    void showMatchmakerWithInvite(GKInvite* invite);
    // The root view controller of the application's key window (nullptr before there is one).
    UIViewController* getRootViewController() const;
    // The view presented modally, or nullptr.
    GKViewController* presentedViewController() const { return presented_.get(); }
    void presentViewController(GKViewController* controller);
    void dismissModalViewController();

    void resetMatchStart() { matchStarted_ = false; }
    void lookupPlayers();
    int32_t checkUnresponseCurrentTime() const { return checkUnresponseCurrentTime_; }
    // A tick of the waiting check's timer.
    void checkUnresponseConnectingDialog();

    // GKViewControllerDelegate
    void leaderboardViewControllerDidFinish(GKViewController* controller) override;
    void achievementViewControllerDidFinish(GKViewController* controller) override;
    void matchmakerViewControllerWasCancelled(GKViewController* controller) override;
    void matchmakerViewControllerDidFailWithError(GKViewController* controller, GKError* error) override;
    void matchmakerViewControllerDidFindMatch(GKViewController* controller, GKMatch* match) override;

    // GKMatchDelegate
    void matchDidReceiveData(GKMatch* match, const std::vector<uint8_t>& data, const std::string& playerID) override;
    void matchPlayerDidChangeState(GKMatch* match, const std::string& playerID, GKPlayerConnectionState state) override;
    void matchConnectionWithPlayerFailed(GKMatch* match, const std::string& playerID, GKError* error) override;
    void matchDidFailWithError(GKMatch* match, GKError* error) override;

private:
    GameKitHelper() = default;
    bool init(std::unique_ptr<DGGameService> service);
    void setLastError(GKError* error);
    void startMatchIfComplete();
    // Ends the current match after a failure and tells the delegate (or the player).
    void endFailedMatch(const std::string& playerID, GKError* error);
    void stopWaitingCheck();
    void tearDown();
    void onLocalPlayerAuthenticationChangedNotification(OWObject* notification);

    GameKitHelperProtocol* delegate_ = nullptr;
    OWRef<OWObject> delegateObject_;
    bool isGameCenterAvailable_ = false;
    OWRef<GKError> lastError_;
    std::optional<GKAchievementMap> achievements_;
    GKAchievementMap cachedAchievements_;
    OWRef<GKMatch> currentMatch_;
    bool matchStarted_ = false;
    bool userAuthenticated_ = false;
    std::map<std::string, OWRef<GKPlayer>> playersDict_;
    int32_t checkUnresponseCurrentTime_ = 0;
    OWRunLoop::TimerId waitingTimer_ = 0;
    OWRef<GKViewController> presented_;
    std::unique_ptr<DGGameService> service_;
    // Set when the instance is ended; completions still under way then do nothing.
    bool tornDown_ = false;
};
