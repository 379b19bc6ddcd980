/*
 * Implements the scripted service and the match it runs. The service owns one match at a time,
 * which registers for a per-frame update with the director's scheduler. Each frame, the match
 * counts the frame and hands its delegate every script entry that has come due, removing the entry
 * first. The game's sends go through the match to recordSend, which logs them with the current
 * frame and then calls onSend. startMatch detaches any earlier match and reports the new one to
 * GameKitHelper as found. Every other service call completes with success or empty results on a
 * later pass of the main run loop.
 */
#include "DGScriptedGameService.h"

#include <algorithm>

#include "GameKitHelper.h"
#include "OWArray.h"
#include "OWRunLoop.h"
#include "OWScheduler.h"

namespace {
// Set by each constructor and cleared only by the destructor of that same instance, so destroying
// an older service leaves a newer one current.
DGScriptedGameService* gCurrent = nullptr;

// Completions come from the main run loop, never inside the call.
void later(std::function<void()> f) { OWRunLoop::mainRunLoop()->performOnMainThread(std::move(f)); }
}  // namespace

// The match: one opponent, always connected until the script or the game
// ends it. It counts drawn frames through the director's scheduler.
class DGScriptedMatch : public GKMatch {
public:
    explicit DGScriptedMatch(DGScriptedGameService* service) : service_(service) {
        // Updates every frame at priority 0, not paused; scheduled_ starts true to match, and
        // stop() undoes the registration once.
        OWScheduler::sharedScheduler()->scheduleUpdateForTarget(this, 0, false);
    }
    ~DGScriptedMatch() override { stop(); }
    std::string className() const override { return "DGScriptedMatch"; }
    // Zero means no players are still awaited, so GameKitHelper starts the match as soon as it is
    // reported found.
    uint32_t expectedPlayerCount() const override { return 0; }
    std::vector<std::string> playerIDs() const override { return {DGScriptedGameService::kOpponentID}; }
    bool sendDataToAllPlayers(const std::vector<uint8_t>& data, GKMatchSendDataMode, GKError** error) override {
        // A send fails with a communications error once the match is disconnected, detached from
        // its service, or setSendsFail(true) is in force; the error is written only when the
        // caller passes somewhere to put it.
        if (disconnected_ || !service_ || service_->sendsFail_) {
            if (error) *error = GKError::errorWithCode(GKErrorCommunicationsFailure, "the match has ended")->copy();
            return false;
        }
        service_->recordSend(data);
        return true;
    }
    void disconnect() override {
        disconnected_ = true;
        stop();
    }
    bool hasUnreadData() const override {
        if (disconnected_ || !service_) return false;
        // An ordinary message counts as unread once its frame is reached, including a late one
        // that update() hands over only in the next frame; disconnect entries never count.
        for (const auto& d : service_->script_)
            if (!d.disconnect && d.frame <= frame_) return true;
        return false;
    }
    void update(owSeconds) override {
        if (disconnected_ || !service_) return;
        // Counted before the script is checked, so the first update is frame 1 and entries for
        // frame 0 and frame 1 both go out in it.
        ++frame_;
        // Holds the match alive while delegates run, since a delegate may drop every other
        // reference to it.
        OWRef<DGScriptedMatch> keep(this);
        // Due deliveries in script order; a delivery may end the match.
        for (size_t i = 0; i < service_->script_.size() && !disconnected_;) {
            const auto& due = service_->script_[i];
            // Ordinary entries are due once frame_ reaches their frame, late ones only once frame_
            // has passed it. Example: an arriveDuring entry for frame 5 is skipped at frame 5 and
            // delivered at frame 6.
            if (due.late ? due.frame >= frame_ : due.frame > frame_) {
                ++i;
                continue;
            }
            // Taken out before the delegate runs, because the delegate (through onSend) may append
            // entries and reallocate script_; i is not advanced, since the next entry has moved
            // into slot i.
            DGScriptedGameService::Delivery d = std::move(service_->script_[i]);
            service_->script_.erase(service_->script_.begin() + static_cast<std::ptrdiff_t>(i));
            GKMatchDelegate* to = delegate();
            // With no delegate the entry is dropped, not kept for later.
            if (!to) continue;
            if (d.disconnect)
                to->matchPlayerDidChangeState(this, d.from, GKPlayerStateDisconnected);
            else
                to->matchDidReceiveData(this, d.bytes, d.from);
            // The service was destroyed or started a new match during the call, so this match must
            // no longer touch script_.
            if (!service_) return;
        }
    }
    void stop() {
        if (scheduled_) OWScheduler::sharedScheduler()->unscheduleUpdateForTarget(this);
        scheduled_ = false;
    }
    int64_t frame_ = 0;
    bool disconnected_ = false;
    bool scheduled_ = true;
    DGScriptedGameService* service_;
};

DGScriptedGameService::DGScriptedGameService() { gCurrent = this; }

DGScriptedGameService::~DGScriptedGameService() {
    // Detaches the match, which may outlive the service through other references: it stops
    // updating, and its sends fail.
    if (match_) {
        match_->service_ = nullptr;
        match_->stop();
    }
    if (gCurrent == this) gCurrent = nullptr;
}

void DGScriptedGameService::registerBackend() {
    DGGameService::registerBackend(kName, [] { return std::make_unique<DGScriptedGameService>(); });
}

DGScriptedGameService* DGScriptedGameService::current() { return gCurrent; }

void DGScriptedGameService::deliverAt(int64_t frame, std::vector<uint8_t> bytes, std::string from) {
    script_.push_back({frame, std::move(bytes), std::move(from), false});
}

void DGScriptedGameService::arriveDuring(int64_t frame, std::vector<uint8_t> bytes, std::string from) {
    script_.push_back({frame, std::move(bytes), std::move(from), false, true});
}

void DGScriptedGameService::deliverNow(const std::vector<uint8_t>& bytes, const std::string& from) {
    // Bypasses the script and the frame count; a disconnected or absent match receives nothing.
    if (!match_ || match_->disconnected_) return;
    OWRef<DGScriptedMatch> keep = match_;
    if (GKMatchDelegate* to = keep->delegate()) to->matchDidReceiveData(keep.get(), bytes, from);
}

void DGScriptedGameService::disconnectAt(int64_t frame) { script_.push_back({frame, {}, kOpponentID, true}); }

void DGScriptedGameService::startMatch() {
    // The old match is detached and unscheduled but not disconnected; GameKitHelper disconnects it
    // when setCurrentMatch replaces it.
    if (match_) {
        match_->service_ = nullptr;
        match_->stop();
    }
    match_ = OWRef<DGScriptedMatch>::adopt(new DGScriptedMatch(this));
    // Reported as found through the matchmaker path with no view controller. Because
    // expectedPlayerCount() is 0, the helper starts the match at once, and sharedGameKitHelper
    // first creates the helper if none exists.
    GameKitHelper::sharedGameKitHelper()->matchmakerViewControllerDidFindMatch(nullptr, match_.get());
}

std::vector<int32_t> DGScriptedGameService::sentTypes() const {
    std::vector<int32_t> types;
    // Takes the first byte of each message of at least four bytes, and -1 for any shorter message.
    for (const Sent& s : sent_) types.push_back(s.bytes.size() >= 4 ? static_cast<int32_t>(s.bytes[0]) : -1);
    return types;
}

int64_t DGScriptedGameService::frame() const { return match_ ? match_->frame_ : 0; }

bool DGScriptedGameService::matchDisconnected() const { return match_ && match_->disconnected_; }

void DGScriptedGameService::recordSend(const std::vector<uint8_t>& bytes) {
    // Recorded before onSend runs, so a handler reading sent() already sees this message.
    sent_.push_back({frame(), bytes});
    if (onSend) onSend(bytes);
}

void DGScriptedGameService::authenticateLocalPlayer(ErrorHandler done) {
    later([done] { if (done) done(nullptr); });
}
void DGScriptedGameService::loadFriends(IdentifiersHandler done) {
    later([done] {
        const std::vector<std::string> none;
        if (done) done(&none, nullptr);
    });
}
void DGScriptedGameService::loadPlayers(const std::vector<std::string>& ids, PlayersHandler done) {
    later([ids, done] {
        OWArray* players = OWArray::arrayWithCapacity(static_cast<uint32_t>(ids.size()));
        for (const std::string& id : ids)
            players->addObject(GKPlayer::playerWithID(id, id == kOpponentID ? kOpponentAlias : kLocalAlias));
        if (done) done(players, nullptr);
    });
}
void DGScriptedGameService::reportScore(GKScore*, ErrorHandler done) {
    later([done] { if (done) done(nullptr); });
}
void DGScriptedGameService::loadScores(const GKLeaderboardQuery&, ScoresHandler done) {
    later([done] { if (done) done(OWArray::array(), nullptr); });
}
void DGScriptedGameService::loadAchievements(AchievementsHandler done) {
    later([done] { if (done) done(OWArray::array(), nullptr); });
}
void DGScriptedGameService::reportAchievement(GKAchievement*, ErrorHandler done) {
    later([done] { if (done) done(nullptr); });
}
void DGScriptedGameService::resetAchievements(ErrorHandler done) {
    later([done] { if (done) done(nullptr); });
}
void DGScriptedGameService::findMatch(GKMatchRequest*, MatchHandler done) {
    startMatch();
    // The match starts, and reaches GameKitHelper as found, before done runs; the captured
    // reference keeps it alive until then, even if another startMatch replaces it.
    OWRef<DGScriptedMatch> match = match_;
    later([match, done] { if (done) done(match.get(), nullptr); });
}
void DGScriptedGameService::addPlayersToMatch(GKMatch*, GKMatchRequest*, ErrorHandler done) {
    later([done] { if (done) done(nullptr); });
}
void DGScriptedGameService::queryActivity(ActivityHandler done) {
    later([done] { if (done) done(0, nullptr); });
}
