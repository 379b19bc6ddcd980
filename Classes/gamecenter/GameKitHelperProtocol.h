// What the game-service wrapper tells its one delegate. Every operation is
// sent on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OWObject.h"

class GKAchievement;
class GKError;
class GKMatch;
class OWArray;

// Identifier to achievement, as the wrapper keeps them.
using GKAchievementMap = std::map<std::string, OWRef<GKAchievement>>;

class GameKitHelperProtocol {
public:
    virtual ~GameKitHelperProtocol() = default;

    virtual void onLocalPlayerAuthenticationChanged() = 0;
    // Friend identifiers; nullptr when they could not be loaded.
    virtual void onFriendListReceived(const std::vector<std::string>* friends) = 0;
    // GKPlayer objects; nullptr when they could not be loaded.
    virtual void onPlayerInfoReceived(OWArray* players) = 0;
    virtual void onScoresSubmitted(bool success) = 0;
    // GKScore objects; nullptr when they could not be loaded.
    virtual void onScoresReceived(OWArray* scores) = 0;
    virtual void onAchievementReported(GKAchievement* achievement) = 0;
    virtual void onAchievementsLoaded(const GKAchievementMap& achievements) = 0;
    virtual void onResetAchievements(bool success) = 0;
    virtual void onMatchFound(GKMatch* match) = 0;
    virtual void onPlayersAddedToMatch(bool success) = 0;
    virtual void onReceivedMatchmakingActivity(int32_t activity) = 0;
    virtual void onPlayerConnected(const std::string& playerID) = 0;
    virtual void onPlayerDisconnected(const std::string& playerID) = 0;
    virtual void onStartMatch() = 0;
    virtual void onReceivedData(const std::vector<uint8_t>& data, const std::string& playerID) = 0;
    virtual void onMatchmakingViewDismissed() = 0;
    virtual void onMatchmakingViewError() = 0;
    virtual void onLeaderboardViewDismissed() = 0;
    virtual void onAchievementsViewDismissed() = 0;
    virtual void displayConnectingGameCenterWithWaitingTime(int32_t seconds, const std::string& text,
                                                            bool isDigitalAnim) = 0;

    // The current match has failed: its connection broke the transport's
    // rules or could not be kept (the wrapper has ended the match already).
    // Answers whether the game told the player itself, as a race in progress
    // does with its lost-opponent alert; when not, the wrapper shows its own
    // alert. Optional: by default the wrapper's alert shows.
    virtual bool onMatchFailed(const std::string& playerID, GKError* error) {
        (void)playerID;
        (void)error;
        return false;
    }
};
