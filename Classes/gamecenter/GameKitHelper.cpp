/*
 * Wraps a pluggable game service as a lazily created singleton that passes its results to one
 * delegate: sign-in, friends, player lookup, scores, achievements, two-player matches and the
 * service's view controllers. Most calls return at once unless init found the service available.
 * Each completion holds the wrapper and drops its result once tearDown has run. A found match
 * becomes currentMatch_ with the wrapper as its delegate; callbacks from any other match are
 * ignored, and the match starts once no players are awaited. Failed achievement reports stay in
 * cachedAchievements_, are archived to a file on each change and at teardown, and are resent after
 * sign-in.
 */
#include "GameKitHelper.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

#include "DGDapplegroveAppDelegate.h"
#include "DGQuickAlert.h"
#include "RootViewController.h"
#include "OWArray.h"
#include "OWKeyedArchiver.h"
#include "OWLocalizedStrings.h"
#include "OWNotificationCenter.h"
#include "OWPaths.h"
#include "OWPropertyList.h"
#include "UIDevice.h"

namespace {

// Taken by sharedGameKitHelper and by alloc, which it calls.
std::recursive_mutex& classLock() {
    // Recursive because sharedGameKitHelper holds it while calling alloc, which takes it again.
    static std::recursive_mutex m;
    return m;
}
GameKitHelper* gInstance = nullptr;
// The service for the next instance that sharedGameKitHelper creates; resetSharedInstance sets it
// and it is used once. When it is empty, the configured service is made instead.
std::unique_ptr<DGGameService> gNextService;

// The cache file is a handful of achievements; anything larger is not ours.
constexpr off_t kMaxCacheBytes = 1 << 20;

// "4.3.1" against "4.1", part by part as numbers.
bool versionAtLeast(const std::string& version, const std::string& minimum) {
    // Compares dot-separated parts as numbers, with a missing part counting as 0 and a non-numeric
    // part parsing as 0. Example: "4.3.1" against "4.1" finds 4 equal, then 3 beats 1, so true;
    // "4.1" against "4.1.0" finds three equal parts and then runs out of both, so true.
    std::stringstream a(version), b(minimum);
    std::string x, y;
    for (;;) {
        const bool hx = static_cast<bool>(std::getline(a, x, '.'));
        const bool hy = static_cast<bool>(std::getline(b, y, '.'));
        if (!hx && !hy) return true;
        const long vx = hx ? std::strtol(x.c_str(), nullptr, 10) : 0;
        const long vy = hy ? std::strtol(y.c_str(), nullptr, 10) : 0;
        if (vx != vy) return vx > vy;
    }
}

constexpr const char* kCacheSubpath = "/Private Documents/UserProfile/1.UserProfile/CachedAchievements.archive";

}  // namespace

GameKitHelper* GameKitHelper::alloc() {
    std::lock_guard<std::recursive_mutex> lock(classLock());
    if (gInstance) {
        // Only one instance may exist at a time; resetSharedInstance clears gInstance first so
        // that a new one can be made.
        throw ow::Exception("NSInternalInconsistencyException",
                            "Attempted to allocate a second instance of the singleton: GameKitHelper");
    }
    gInstance = new GameKitHelper;
    return gInstance;
}

GameKitHelper* GameKitHelper::sharedGameKitHelper() {
    std::lock_guard<std::recursive_mutex> lock(classLock());
    if (!gInstance) {
        GameKitHelper* helper = alloc();
        std::unique_ptr<DGGameService> service = gNextService ? std::move(gNextService) : DGGameService::makeConfigured();
        helper->init(std::move(service));
    }
    return gInstance;
}

void GameKitHelper::resetSharedInstance(std::unique_ptr<DGGameService> nextService) {
    GameKitHelper* old = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(classLock());
        old = gInstance;
        // gInstance is cleared under the lock, but the old instance is torn down outside it.
        // Completions still holding the old instance see tornDown_ and return, and the next
        // sharedGameKitHelper call builds a fresh instance from nextService.
        gInstance = nullptr;
        gNextService = std::move(nextService);
    }
    if (old) {
        old->tearDown();
        old->release();
    }
}

bool GameKitHelper::init(std::unique_ptr<DGGameService> service) {
    service_ = std::move(service);
    matchStarted_ = false;
    userAuthenticated_ = false;
    // Availability needs a service that reports itself available and a system version of at least
    // 4.1; while it is false, nearly every public call returns without doing anything.
    isGameCenterAvailable_ = service_ && service_->isAvailable() &&
                             versionAtLeast(UIDevice::currentDevice()->systemVersion(), "4.1");
    GKAchievement::registerCoding();
    // Must come after the availability check, which it reads; coding is registered first because
    // initCachedAchievements decodes achievements.
    registerForLocalPlayerAuthChange();
    initCachedAchievements();
    return true;
}

GameKitHelper::~GameKitHelper() { tearDown(); }

void GameKitHelper::tearDown() {
    // Runs only once, although it is reached both from resetSharedInstance and again from the
    // destructor.
    if (tornDown_) return;
    tornDown_ = true;
    stopWaitingCheck();
    // The invite handler holds this wrapper without a reference, so it is cleared here before the
    // wrapper can go away.
    if (service_) service_->setInviteHandler(nullptr);
    OWNotificationCenter::defaultCenter()->removeObserver(this);
    saveCachedAchievements();
    if (currentMatch_) {
        // The delegate is cleared before disconnect so that the disconnect cannot call back into a
        // wrapper that is being torn down.
        currentMatch_->setDelegate(nullptr);
        currentMatch_->disconnect();
    }
    if (presented_) presented_->dismiss();
}

void GameKitHelper::setDelegate(GameKitHelperProtocol* delegate) {
    delegate_ = delegate;
    // Null when the delegate is not also an OWObject.
    delegateObject_ = dynamic_cast<OWObject*>(delegate);
}

// Keeps its own copy of the error; a null error clears the last one.
void GameKitHelper::setLastError(GKError* error) { lastError_ = OWRef<GKError>::adopt(error ? error->copy() : nullptr); }

bool GameKitHelper::isAuthenticated() const { return isGameCenterAvailable_ && userAuthenticated_; }

// ---------------------------------------------------------------------------
// Sign-in and players

void GameKitHelper::authenticateLocalPlayer() {
    // Nothing happens when the service already reports the player signed in, so userAuthenticated_
    // then keeps whatever value it had.
    if (!isGameCenterAvailable_ || service_->isLocalPlayerAuthenticated()) return;
    OWRef<GameKitHelper> self(this);
    service_->authenticateLocalPlayer([self](GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        if (error) {
            self->userAuthenticated_ = false;
            return;
        }
        // On success the invite handler is installed, reports that failed earlier are resent, and
        // the achievement dictionary is reloaded.
        self->userAuthenticated_ = true;
        self->initMatchInvitationHandler();
        self->reportCachedAchievements();
        self->loadAchievements();
    });
}

void GameKitHelper::registerForLocalPlayerAuthChange() {
    if (!isGameCenterAvailable_) return;
    OWNotificationCenter::defaultCenter()->addObserver(
        this, owCallFuncO(GameKitHelper::onLocalPlayerAuthenticationChangedNotification),
        GKPlayerAuthenticationDidChangeNotificationName);
}

void GameKitHelper::onLocalPlayerAuthenticationChangedNotification(OWObject*) { onLocalPlayerAuthenticationChanged(); }

void GameKitHelper::onLocalPlayerAuthenticationChanged() {
    if (delegate_) delegate_->onLocalPlayerAuthenticationChanged();
}

void GameKitHelper::getLocalPlayerFriends() {
    if (!isGameCenterAvailable_ || !service_->isLocalPlayerAuthenticated()) return;
    OWRef<GameKitHelper> self(this);
    service_->loadFriends([self](const std::vector<std::string>* ids, GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        // On error the delegate is still called, with whatever ID list the service passed, which
        // may be null.
        if (self->delegate_) self->delegate_->onFriendListReceived(ids);
    });
}

void GameKitHelper::getPlayerInfo(const std::vector<std::string>& playerIDs) {
    if (!isGameCenterAvailable_ || playerIDs.empty()) return;
    OWRef<GameKitHelper> self(this);
    service_->loadPlayers(playerIDs, [self](OWArray* players, GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        if (self->delegate_) self->delegate_->onPlayerInfoReceived(players);
    });
}

// ---------------------------------------------------------------------------
// Scores

void GameKitHelper::submitScore(int64_t score, const std::string& category) {
    if (!isGameCenterAvailable_) return;
    GKScore* s = GKScore::scoreWithCategory(category);
    s->setValue(score);
    OWRef<GameKitHelper> self(this);
    service_->reportScore(s, [self](GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        if (self->delegate_) self->delegate_->onScoresSubmitted(error == nullptr);
    });
}

void GameKitHelper::retrieveScoresForPlayers(const std::vector<std::string>* playerIDs, const std::string* category,
                                             GKRange range, GKLeaderboardPlayerScope playerScope,
                                             GKLeaderboardTimeScope timeScope) {
    if (!isGameCenterAvailable_) return;
    GKLeaderboardQuery query;
    // A non-empty list of player IDs overrides the player scope; the category is set only when one
    // is given.
    if (playerIDs && !playerIDs->empty()) query.playerIDs = *playerIDs;
    else query.playerScope = playerScope;
    query.timeScope = timeScope;
    if (category) query.category = *category;
    query.range = range;
    OWRef<GameKitHelper> self(this);
    service_->loadScores(query, [self](OWArray* scores, GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        if (self->delegate_) self->delegate_->onScoresReceived(scores);
    });
}

void GameKitHelper::retrieveTopTenAllTimeGlobalScores() {
    // Asks for ranks 1 through 10 of the all-time global board, with no category set.
    retrieveScoresForPlayers(nullptr, nullptr, GKRange{1, 10}, GKLeaderboardPlayerScopeGlobal,
                             GKLeaderboardTimeScopeAllTime);
}

// ---------------------------------------------------------------------------
// Achievements

void GameKitHelper::loadAchievements() {
    if (!isGameCenterAvailable_) return;
    OWRef<GameKitHelper> self(this);
    service_->loadAchievements([self](OWArray* loaded, GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        // The dictionary is replaced, not merged, so after a failed load with no array it exists
        // and is empty. Entries that are not achievements are skipped, and a repeated identifier
        // keeps the last one.
        if (self->achievements_) self->achievements_->clear();
        else self->achievements_.emplace();
        if (loaded) {
            for (OWObject* o : loaded->getNSArray())
                if (auto* a = dynamic_cast<GKAchievement*>(o)) (*self->achievements_)[a->identifier()] = a;
        }
        if (self->delegate_) self->delegate_->onAchievementsLoaded(*self->achievements_);
    });
}

GKAchievement* GameKitHelper::getAchievementByID(const std::string& identifier) {
    if (!isGameCenterAvailable_) return nullptr;
    if (achievements_) {
        auto it = achievements_->find(identifier);
        if (it != achievements_->end()) return it->second.get();
    }
    // An unknown identifier gets a fresh achievement, which is kept in the dictionary only once a
    // load has created it.
    GKAchievement* a = GKAchievement::achievementWithIdentifier(identifier);
    // Before the first load there is no dictionary to keep it in.
    if (achievements_) (*achievements_)[identifier] = a;
    return a;
}

void GameKitHelper::reportAchievementWithID(const std::string& identifier, float percentComplete) {
    if (!isGameCenterAvailable_) return;
    OWRef<GKAchievement> a(getAchievementByID(identifier));
    // Only a strict rise is reported. Example: at 50 percent, reporting 50 or 40 does nothing,
    // while 75 sets and sends 75; a NaN percentage also fails the test.
    if (!a || !(a->percentComplete() < static_cast<double>(percentComplete))) return;
    a->setPercentComplete(percentComplete);
    OWRef<GameKitHelper> self(this);
    service_->reportAchievement(a.get(), [self, a](GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        // A failed report is cached for resending after the next sign-in; the delegate hears of
        // the achievement either way.
        if (error) self->cacheAchievement(a.get());
        if (self->delegate_) self->delegate_->onAchievementReported(a.get());
    });
}

void GameKitHelper::resetAchievements() {
    if (!isGameCenterAvailable_) return;
    if (achievements_) achievements_->clear();
    // The in-memory cache is emptied without a save, so the file keeps its old entries until the
    // next cache change or teardown rewrites it.
    cachedAchievements_.clear();
    OWRef<GameKitHelper> self(this);
    service_->resetAchievements([self](GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        if (self->delegate_) self->delegate_->onResetAchievements(error == nullptr);
    });
}

void GameKitHelper::reportCachedAchievements() {
    if (!isGameCenterAvailable_ || cachedAchievements_.empty()) return;
    // Copies: a completion changes the cache while others are still out.
    std::vector<OWRef<GKAchievement>> pending;
    for (auto& [id, a] : cachedAchievements_) pending.push_back(a);
    OWRef<GameKitHelper> self(this);
    for (OWRef<GKAchievement>& a : pending) {
        // Only successful resends leave the cache; failures stay for the next sign-in, and their
        // errors are not recorded as lastError.
        service_->reportAchievement(a.get(), [self, a](GKError* error) {
        if (self->tornDown_) return;
            if (!error) self->uncacheAchievement(a.get());
        });
    }
}

std::string GameKitHelper::cachedAchievementsPath() { return owLibraryDirectory() + kCacheSubpath; }

void GameKitHelper::initCachedAchievements() {
    cachedAchievements_.clear();
    const std::string path = cachedAchievementsPath();
    struct stat st {};
    // A missing or empty file leaves the cache empty.
    if (::stat(path.c_str(), &st) != 0 || st.st_size <= 0) return;
    if (st.st_size > kMaxCacheBytes) {
        std::fprintf(stderr, "game service: %s is too large to be the achievements cache; starting empty\n",
                     path.c_str());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    // A short or failed read leaves the cache empty.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return;
    cachedAchievements_ = dgDecodeCachedAchievements(bytes.data(), bytes.size());
}

void GameKitHelper::saveCachedAchievements() {
    // An empty map is written too, so clearing the cache reaches the file.
    const std::vector<uint8_t> bytes = dgEncodeCachedAchievements(cachedAchievements_);
    // The folder belongs to the profile: when it is missing the cache stays in memory.
    OWWriteFileAtomically(cachedAchievementsPath(), bytes.data(), bytes.size());
}

void GameKitHelper::cacheAchievement(GKAchievement* achievement) {
    if (!achievement) return;
    // Keeps one entry per identifier: a newer failed report replaces an older one, and the file is
    // rewritten at once.
    cachedAchievements_[achievement->identifier()] = achievement;
    saveCachedAchievements();
}

void GameKitHelper::uncacheAchievement(GKAchievement* achievement) {
    if (!achievement) return;
    cachedAchievements_.erase(achievement->identifier());
    saveCachedAchievements();
}

GKAchievementMap dgDecodeCachedAchievements(const uint8_t* bytes, std::size_t length) {
    GKAchievementMap out;
    // Registered here as well, so decoding works even when no GameKitHelper has run init.
    GKAchievement::registerCoding();
    std::string error;
    OWArchiveValue root = OWKeyedUnarchiver::unarchiveObjectWithData(bytes, length, &error);
    // Only a mutable dictionary of achievements is the cache.
    if (root.kind() != OWArchiveValue::Kind::Dictionary || !root.isMutable()) {
        if (!error.empty()) std::fprintf(stderr, "game service: achievements cache unreadable (%s)\n", error.c_str());
        return out;
    }
    for (const auto& [key, value] : root.entries()) {
        auto* a = dynamic_cast<GKAchievement*>(value.objectValue());
        // Entries whose key differs from the achievement's own identifier, or that hold no
        // achievement, are dropped.
        if (!a || a->identifier() != key) continue;
        out[key] = a;
    }
    return out;
}

std::vector<uint8_t> dgEncodeCachedAchievements(const GKAchievementMap& achievements) {
    // Written as a mutable dictionary because dgDecodeCachedAchievements accepts only that.
    OWArchiveValue dict = OWArchiveValue::dictionary(true);
    for (const auto& [id, a] : achievements) dict.set(id, OWArchiveValue::object(a.get()));
    return OWKeyedArchiver::archivedDataWithRootObject(dict);
}

// ---------------------------------------------------------------------------
// Matches

void GameKitHelper::disconnectCurrentMatch() {
    matchStarted_ = false;
    stopWaitingCheck();
    if (!currentMatch_) return;
    OWRef<GKMatch> match = currentMatch_;
    // currentMatch_ is cleared before disconnect, so any callback the disconnect triggers fails
    // the current-match checks and is ignored; the local reference keeps the match alive until its
    // delegate is cleared.
    currentMatch_ = nullptr;
    match->disconnect();
    match->setDelegate(nullptr);
}

void GameKitHelper::setCurrentMatch(GKMatch* match) {
    // Setting the current match again does nothing; any other value, null included, first ends the
    // old match and stops its waiting timer.
    if (match == currentMatch_.get()) return;
    disconnectCurrentMatch();
    currentMatch_ = match;
    if (match) match->setDelegate(this);
}

void GameKitHelper::initMatchInvitationHandler() {
    if (!isGameCenterAvailable_) return;
    // The service keeps the handler and the wrapper owns the service, so the
    // handler holds the wrapper unretained: it is cleared when the wrapper is torn
    // down, and a strong hold would keep wrapper and service alive for ever.
    GameKitHelper* self = this;
    service_->setInviteHandler([self](GKInvite* invite, const std::vector<std::string>& playersToInvite) {
        if (self->tornDown_) return;
        self->disconnectCurrentMatch();
        if (invite) {
            self->dismissModalViewController();
            self->showMatchmakerWithInvite(invite);
        } else if (!playersToInvite.empty()) {
            // Invited players get a fixed two-player request, shown in the matchmaker.
            GKMatchRequest* request = GKMatchRequest::request();
            request->setMinPlayers(2);
            request->setMaxPlayers(2);
            request->setPlayersToInvite(playersToInvite);
            self->showMatchmakerWithRequest(request);
        }
    });
}

void GameKitHelper::findMatchToBattle() {
    if (!isGameCenterAvailable_) return;
    GKMatchRequest* request = GKMatchRequest::request();
    request->setMinPlayers(2);
    request->setMaxPlayers(2);
    // Goes through the matchmaker view, so a service that offers no such view yields no match
    // through this call.
    showMatchmakerWithRequest(request);
}

void GameKitHelper::findMatchForRequest(GKMatchRequest* request) {
    if (!isGameCenterAvailable_) return;
    OWRef<GameKitHelper> self(this);
    service_->findMatch(request, [self](GKMatch* match, GKError* error) {
        if (self->tornDown_) {
            // The wrapper is gone, so a match found now would have no owner, and it is
            // disconnected.
            if (match) match->disconnect();
            return;
        }
        self->setLastError(error);
        if (!match) return;
        self->setCurrentMatch(match);
        if (self->delegate_) self->delegate_->onMatchFound(match);
    });
}

void GameKitHelper::addPlayersToMatch(GKMatchRequest* request) {
    if (!isGameCenterAvailable_ || !currentMatch_) return;
    OWRef<GameKitHelper> self(this);
    service_->addPlayersToMatch(currentMatch_.get(), request, [self](GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        if (self->delegate_) self->delegate_->onPlayersAddedToMatch(error == nullptr);
    });
}

void GameKitHelper::cancelMatchmakingRequest() {
    if (!isGameCenterAvailable_) return;
    service_->cancelMatchmaking();
}

void GameKitHelper::queryMatchmakingActivity() {
    if (!isGameCenterAvailable_) return;
    OWRef<GameKitHelper> self(this);
    service_->queryActivity([self](int32_t activity, GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        // The activity count reaches the delegate only on success.
        if (!error && self->delegate_) self->delegate_->onReceivedMatchmakingActivity(activity);
    });
}

// ---------------------------------------------------------------------------
// Views

void GameKitHelper::showLeaderboard() {
    if (!isGameCenterAvailable_) return;
    if (GKViewController* c = service_->leaderboardViewController()) {
        c->setDelegate(this);
        presentViewController(c);
    }
}

void GameKitHelper::showAchievements() {
    if (!isGameCenterAvailable_) return;
    if (GKViewController* c = service_->achievementViewController()) {
        c->setDelegate(this);
        presentViewController(c);
    }
}

void GameKitHelper::showMatchmakerWithRequest(GKMatchRequest* request) {
    // Unlike most calls, this checks only that a service exists; when the service offers no
    // matchmaker view, nothing is shown and the delegate is not told.
    if (!service_) return;
    GKViewController* c = service_->matchmakerViewController(request, nullptr);
    if (!c) return;
    c->setDelegate(this);
    presentViewController(c);
    if (delegate_)
        delegate_->displayConnectingGameCenterWithWaitingTime(0, OWLocalizedString("ConnectingGameCenter"), false);
}

void GameKitHelper::showMatchmakerWithInvite(GKInvite* invite) {
    if (!service_) return;
    GKViewController* c = service_->matchmakerViewController(nullptr, invite);
    if (!c) return;
    c->setDelegate(this);
    presentViewController(c);
    if (delegate_)
        delegate_->displayConnectingGameCenterWithWaitingTime(0, OWLocalizedString("ConnectingGameCenter"), false);
}

UIViewController* GameKitHelper::getRootViewController() const {
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    UIWindow* window = app ? app->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

void GameKitHelper::presentViewController(GKViewController* controller) {
    if (!controller) return;
    // One modal view at a time, as on the root view controller.
    if (presented_ && presented_.get() != controller) presented_->dismiss();
    presented_ = controller;
    controller->present();
}

void GameKitHelper::dismissModalViewController() {
    OWRef<GKViewController> c = presented_;
    // Cleared before dismiss, so a re-entrant call finds nothing to dismiss.
    presented_ = nullptr;
    if (c) c->dismiss();
}

void GameKitHelper::leaderboardViewControllerDidFinish(GKViewController*) {
    dismissModalViewController();
    if (delegate_) delegate_->onLeaderboardViewDismissed();
}

void GameKitHelper::achievementViewControllerDidFinish(GKViewController*) {
    dismissModalViewController();
    if (delegate_) delegate_->onAchievementsViewDismissed();
}

void GameKitHelper::matchmakerViewControllerWasCancelled(GKViewController*) {
    dismissModalViewController();
    if (delegate_) delegate_->onMatchmakingViewDismissed();
}

void GameKitHelper::matchmakerViewControllerDidFailWithError(GKViewController*, GKError* error) {
    dismissModalViewController();
    setLastError(error);
    if (delegate_) delegate_->onMatchmakingViewError();
    // The alert is shown whatever the delegate does, with an empty message when there is no error.
    dgShowQuickAlert("Battle Terminated", error ? error->localizedDescription() : std::string(), "OK");
}

void GameKitHelper::matchmakerViewControllerDidFindMatch(GKViewController*, GKMatch* match) {
    // Holds the match while the view is dismissed and the delegate runs.
    OWRef<GKMatch> keep(match);
    dismissModalViewController();
    setCurrentMatch(match);
    if (delegate_) delegate_->onMatchFound(match);
    if (currentMatch_.get() != match) return;  // the delegate ended it
    // A match with no players still expected starts at once; otherwise a one-second repeating
    // timer watches for the start.
    if (!matchStarted_ && match->expectedPlayerCount() == 0) {
        startMatchIfComplete();
        return;
    }
    checkUnresponseCurrentTime_ = 0;
    // Any earlier timer is stopped first so that only one runs; the timer holds the wrapper until
    // it is invalidated here, in disconnectCurrentMatch or in tearDown.
    stopWaitingCheck();
    OWRef<GameKitHelper> self(this);
    waitingTimer_ = OWRunLoop::mainRunLoop()->scheduleTimer(1.0, true, [self] { self->checkUnresponseConnectingDialog(); });
}

void GameKitHelper::stopWaitingCheck() {
    if (waitingTimer_) OWRunLoop::mainRunLoop()->invalidateTimer(waitingTimer_);
    waitingTimer_ = 0;
}

void GameKitHelper::checkUnresponseConnectingDialog() {
    ++checkUnresponseCurrentTime_;
    if (matchStarted_) {
        stopWaitingCheck();
        return;
    }
    // The count rises once per second. After the ninth tick without a start (about 9 seconds) the
    // timer stops and the delegate shows the 15-second waiting dialog; a start before then also
    // stops the timer.
    if (checkUnresponseCurrentTime_ >= 9) {
        stopWaitingCheck();
        if (delegate_)
            delegate_->displayConnectingGameCenterWithWaitingTime(15, OWLocalizedString("WaitingForPlayer"), true);
    }
}

void GameKitHelper::startMatchIfComplete() {
    if (matchStarted_ || !currentMatch_ || currentMatch_->expectedPlayerCount() != 0) return;
    // Set before onStartMatch, so a re-entrant call from the delegate cannot start the match
    // twice.
    matchStarted_ = true;
    if (delegate_) delegate_->onStartMatch();
    lookupPlayers();
}

void GameKitHelper::lookupPlayers() {
    if (!currentMatch_) return;
    OWRef<GameKitHelper> self(this);
    OWRef<GKMatch> match = currentMatch_;
    service_->loadPlayers(currentMatch_->playerIDs(), [self](OWArray* players, GKError* error) {
        if (self->tornDown_) return;
        self->setLastError(error);
        // Any failure, or a missing array, ends the match with an alert; on success playersDict_
        // is replaced with the players keyed by ID, skipping entries that are not players.
        if (error || !players) {
            self->disconnectCurrentMatch();
            dgShowQuickAlert("Battle Over", "Match ended", "OK");
            return;
        }
        std::map<std::string, OWRef<GKPlayer>> dict;
        for (OWObject* o : players->getNSArray())
            if (auto* p = dynamic_cast<GKPlayer*>(o)) dict[p->playerID()] = p;
        self->playersDict_ = std::move(dict);
    });
}

void GameKitHelper::matchDidReceiveData(GKMatch* match, const std::vector<uint8_t>& data, const std::string& playerID) {
    // Data from a match that is no longer current is dropped.
    if (match != currentMatch_.get()) return;
    if (delegate_) delegate_->onReceivedData(data, playerID);
}

void GameKitHelper::matchPlayerDidChangeState(GKMatch* match, const std::string& playerID,
                                              GKPlayerConnectionState state) {
    if (match != currentMatch_.get()) return;
    if (state == GKPlayerStateConnected) {
        if (delegate_) delegate_->onPlayerConnected(playerID);
        // Checked again because the delegate may have ended or replaced the match.
        if (currentMatch_.get() == match) startMatchIfComplete();
    } else if (state == GKPlayerStateDisconnected) {
        // The match is ended before the delegate hears of the disconnect, so the delegate already
        // sees no current match; states other than connected and disconnected are ignored.
        disconnectCurrentMatch();
        if (delegate_) delegate_->onPlayerDisconnected(playerID);
    }
}

void GameKitHelper::matchConnectionWithPlayerFailed(GKMatch* match, const std::string& playerID, GKError* error) {
    if (match != currentMatch_.get()) return;
    endFailedMatch(playerID, error);
}

void GameKitHelper::matchDidFailWithError(GKMatch* match, GKError* error) {
    if (match != currentMatch_.get()) return;
    const std::vector<std::string> players = match->playerIDs();
    // The failure is put on the first player the match lists, or on an empty ID when it lists
    // none.
    endFailedMatch(players.empty() ? std::string() : players.front(), error);
}

void GameKitHelper::endFailedMatch(const std::string& playerID, GKError* error) {
    // Holds the error for the rest of the call, past the disconnect, the delegate call and the
    // alert.
    OWRef<GKError> keep(error);
    setLastError(error);
    disconnectCurrentMatch();
    // A race under way hears of it at once and tells the player itself (one
    // alert); otherwise the wrapper's own alert says what happened.
    if (delegate_ && delegate_->onMatchFailed(playerID, error)) return;
    dgShowQuickAlert("Battle Terminated", error ? error->localizedDescription() : std::string(), "OK");
}
