// The application delegate as the game service's delegate: sign-in when the
// application becomes active, the authentication and score handlers, and the
// resubmission of a total whose submission failed. The match handlers and
// the connecting dialog are in DGDapplegroveAppDelegateMatch.cpp.
#include "DGDapplegroveAppDelegate.h"
#include "DGStageProgress.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameKitHelper.h"
#include "OWUserDefaults.h"

void DGDapplegroveAppDelegate::authenticateWithGameService() {
    GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
    if (helper->isGameCenterAvailable()) helper->authenticateLocalPlayer();
}

void DGDapplegroveAppDelegate::checkUnsubmitScore() {
    if (!OWUserDefaults::standardUserDefaults()->boolForKey(kLeaderboardsSubmitStatusKey)) return;
    DGUserProfileDoc* doc = profileDoc();
    if (!doc || !doc->data()) return;
    GameKitHelper::sharedGameKitHelper()->submitScore(doc->data()->getCurrentLayerTotalScore(), kDGClassicLeaderboard);
}

// ---------------------------------------------------------------- sign-in and scores

void DGDapplegroveAppDelegate::onLocalPlayerAuthenticationChanged() {
    checkUnsubmitScore();
    GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
    DGGameService* service = helper->service();
    helper->setUserAuthenticated(service && service->isLocalPlayerAuthenticated());
}

void DGDapplegroveAppDelegate::onFriendListReceived(const std::vector<std::string>* friends) {
    GameKitHelper::sharedGameKitHelper()->getPlayerInfo(friends ? *friends : std::vector<std::string>());
}

void DGDapplegroveAppDelegate::onPlayerInfoReceived(OWArray*) {}

void DGDapplegroveAppDelegate::onScoresSubmitted(bool success) {
    // Remembered until a submission succeeds.
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    defaults->setBool(!success, kLeaderboardsSubmitStatusKey);
    defaults->synchronize();
}

void DGDapplegroveAppDelegate::onScoresReceived(OWArray*) {}
void DGDapplegroveAppDelegate::onAchievementReported(GKAchievement*) {}
void DGDapplegroveAppDelegate::onAchievementsLoaded(const GKAchievementMap&) {}
void DGDapplegroveAppDelegate::onResetAchievements(bool) {}

void DGDapplegroveAppDelegate::onLeaderboardViewDismissed() {
    // The answer is not used.
    GameKitHelper::sharedGameKitHelper()->retrieveTopTenAllTimeGlobalScores();
}

void DGDapplegroveAppDelegate::onAchievementsViewDismissed() {}

// ---------------------------------------------------------------- matchmaking reports nothing needs

void DGDapplegroveAppDelegate::onMatchFound(GKMatch*) {}
void DGDapplegroveAppDelegate::onPlayersAddedToMatch(bool) {}
void DGDapplegroveAppDelegate::onReceivedMatchmakingActivity(int32_t) {}
void DGDapplegroveAppDelegate::onPlayerConnected(const std::string&) {}
