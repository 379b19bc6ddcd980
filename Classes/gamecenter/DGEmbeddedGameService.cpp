/*
 * Implements the game service entirely on this machine. Player identity, friends, sign-in and
 * fault switches come from settings read once in the constructor. Scores and achievements live in
 * one property-list dictionary, `records_`, loaded lazily from `recordsPath()`. Each report
 * re-reads that file, changes a copy and writes it back. Every completion except the matchmaker's
 * goes through `later`, so callers never see it run inside their own call. Matchmaking is handed
 * to `matchmaker_`, and the views are built around `this` and read back through `scoresForView`
 * and `achievementsForView`.
 */
#include "DGEmbeddedGameService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "DGGameServiceOverlay.h"
#include "OWArray.h"
#include "OWNotificationCenter.h"
#include "OWPaths.h"
#include "OWRunLoop.h"
#include "OWSettings.h"

namespace {

// The records file is small; anything larger is not ours.
constexpr off_t kMaxRecordsBytes = 4 << 20;

// Seconds since 1970 as a double, the unit stored under "date" and compared against in leaderboard
// time scopes.
double unixNow() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

// An empty variable counts as unset, so "USER=" falls through to LOGNAME and then to "player".
std::string loginName() {
    if (const char* u = std::getenv("USER"); u && *u) return u;
    if (const char* u = std::getenv("LOGNAME"); u && *u) return u;
    return "player";
}

// Splits on commas, trims spaces and tabs from each item, and drops items left empty; " a, ,b "
// gives {"a", "b"}.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // For an all-blank item, find_first_not_of yields npos, so the whole item is erased and it
        // is dropped below.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// Completions run from the run loop, never inside the call.
template <class F>
void later(F f) {
    // Queues the call on the main thread's run loop, so a completion never runs inside the method
    // that asked for it.
    owPerformOnMainThread(std::move(f));
}

// Does nothing when there is no handler. The OWRef captured in the closure keeps the error alive
// until the deferred call runs.
void later(const DGGameService::ErrorHandler& done, GKError* error) {
    if (!done) return;
    OWRef<GKError> e(error);
    later([done, e] { done(e.get()); });
}

// Returns a copy of the nested dictionary, or an empty one when the key is missing or not a
// dictionary. Edits to the result must be set back into the parent to be kept.
OWPlistValue subDict(const OWPlistValue& v, const std::string& key) {
    const OWPlistValue* d = v.findDict(key);
    return d ? *d : OWPlistValue::dict();
}

}  // namespace

DGEmbeddedGameService::DGEmbeddedGameService() {
    // The ID is cut to kDGMatchMaxIdentifier bytes, and each byte outside printable ASCII
    // 0x21..0x7e, space included, becomes '_'; "local:my name" becomes "local:my_name". The alias
    // is only shortened.
    playerID_ = OWSettings::string(kDGSettingPlayerID, "local:" + loginName());
    if (playerID_.size() > kDGMatchMaxIdentifier) playerID_.resize(kDGMatchMaxIdentifier);
    for (char& c : playerID_)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) c = '_';
    alias_ = OWSettings::string(kDGSettingPlayerName, loginName());
    if (alias_.size() > kDGMatchMaxAlias) alias_.resize(kDGMatchMaxAlias);
    friends_ = splitList(OWSettings::string(kDGSettingPlayerFriends));
    // Any value other than exactly "off", even an empty one, leaves sign-in on.
    signInEnabled_ = OWSettings::string(kDGSettingSignIn, "on") != "off";
    // Unknown fault names are reported on stderr and otherwise ignored, so a typo never stops the
    // service.
    for (const std::string& f : splitList(OWSettings::string(kDGSettingFaults))) {
        if (f == "score") faults_ |= FaultScore;
        else if (f == "achievement") faults_ |= FaultAchievement;
        else if (f == "unavailable") faults_ |= FaultUnavailable;
        else std::fprintf(stderr, "game service: unknown fault switch \"%s\"\n", f.c_str());
    }
}

DGEmbeddedGameService::~DGEmbeddedGameService() = default;

std::string DGEmbeddedGameService::recordsPath() { return owDataDirectory() + "/GameService/records.plist"; }

GKError* DGEmbeddedGameService::notSignedIn() const {
    return GKError::errorWithCode(GKErrorNotAuthenticated, "The player is not signed in.");
}

void DGEmbeddedGameService::setAuthenticated(bool yes) {
    // The notification is posted only on a real change, so repeated sign-ins stay silent.
    if (authenticated_ == yes) return;
    authenticated_ = yes;
    OWNotificationCenter::defaultCenter()->postNotificationName(GKPlayerAuthenticationDidChangeNotificationName);
}

void DGEmbeddedGameService::authenticateLocalPlayer(ErrorHandler done) {
    if (!signInEnabled_) {
        setAuthenticated(false);
        later(done, GKError::errorWithCode(GKErrorNotAuthenticated, "Sign-in is switched off."));
        return;
    }
    setAuthenticated(true);
    later(done, nullptr);
}

void DGEmbeddedGameService::signOut() { setAuthenticated(false); }

void DGEmbeddedGameService::loadFriends(IdentifiersHandler done) {
    if (!done) return;
    if (!authenticated_) {
        OWRef<GKError> e(notSignedIn());
        later([done, e] { done(nullptr, e.get()); });
        return;
    }
    // The copy is captured by the closure, and the handler gets a pointer to it that is valid only
    // during the call.
    std::vector<std::string> ids = friends_;
    later([done, ids] { done(&ids, nullptr); });
}

// Aliases come from the local player, then players met in matches, then friends (whose alias is
// their ID). The first unknown ID stops the loop and yields a null array with
// GKErrorPlayerNotFound, so {"me", "stranger", "friend"} returns no players at all.
void DGEmbeddedGameService::loadPlayers(const std::vector<std::string>& ids, PlayersHandler done) {
    if (!done) return;
    OWRef<OWArray> players(OWArray::array());
    OWRef<GKError> error;
    for (const std::string& id : ids) {
        std::string alias;
        if (id == playerID_) {
            alias = alias_;
        } else if (auto it = DGSocketMatch::playersMet().find(id); it != DGSocketMatch::playersMet().end()) {
            alias = it->second;
        } else if (std::find(friends_.begin(), friends_.end(), id) != friends_.end()) {
            alias = id;
        } else {
            error = GKError::errorWithCode(GKErrorPlayerNotFound, "Unknown player \"" + id + "\".");
            break;
        }
        players->addObject(GKPlayer::playerWithID(id, alias));
    }
    if (error) players = nullptr;
    later([done, players, error] { done(players.get(), error.get()); });
}

// ---------------------------------------------------------------------------
// Records

void DGEmbeddedGameService::loadRecords() {
    // The flag is set before reading, so a missing or rejected file is not retried until a report
    // clears it. records_ is emptied first so any failure leaves an empty dictionary.
    if (recordsLoaded_) return;
    recordsLoaded_ = true;
    records_ = OWPlistValue::dict();
    const std::string path = recordsPath();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    // 4 << 20 is 4 MiB. Bigger files, unreadable files and non-dictionaries are moved aside, so
    // the next save starts a new file.
    if (st.st_size > kMaxRecordsBytes) {
        owSetFileAside(path, "larger than the game service's records can be");
        return;
    }
    std::string error;
    auto v = OWPlistReadFile(path, &error);
    if (!v || !v->isDict()) {
        owSetFileAside(path, v ? "not a dictionary" : error);
        return;
    }
    records_ = *v;
}

bool DGEmbeddedGameService::saveRecords(std::string* error) {
    const std::string path = recordsPath();
    // recordsPath always contains '/', so this is the GameService folder, created before each
    // write.
    owMakeDirectories(path.substr(0, path.rfind('/')));
    return OWPlistWriteFile(records_, path, false, error);
}

void DGEmbeddedGameService::reportScore(GKScore* score, ErrorHandler done) {
    // Checks run in order: sign-in, then the fault switch, then the category, whose length must be
    // 1..kGKMaxIdentifierLength.
    if (!authenticated_) return later(done, notSignedIn());
    if (faults_ & FaultScore)
        return later(done, GKError::errorWithCode(GKErrorCommunicationsFailure, "Score reports are failing (fault switch)."));
    if (!score || score->category().empty() || score->category().size() > kGKMaxIdentifierLength)
        return later(done, GKError::errorWithCode(GKErrorInvalidParameter, "A score needs a leaderboard category."));
    recordsLoaded_ = false;  // another copy of the game may have written since
    loadRecords();
    // subDict hands back copies, so the new entry is set into board, board into scores, and scores
    // into records_, innermost first.
    OWPlistValue scores = subDict(records_, "scores");
    OWPlistValue board = subDict(scores, score->category());
    const OWPlistValue* mine = board.findDict(playerID_);
    // The board keeps each player's best.
    if (!mine || !mine->find("value") || mine->find("value")->intValue() < score->value()) {
        OWPlistValue entry = OWPlistValue::dict();
        entry.set("alias", OWPlistValue::string(alias_));
        entry.set("value", OWPlistValue::integer(score->value()));
        entry.set("date", OWPlistValue::real(unixNow()));
        board.set(playerID_, entry);
        scores.set(score->category(), board);
        records_.set("scores", scores);
        std::string error;
        // On a failed write records_ already holds the new score, but the next report re-reads the
        // file and discards it.
        if (!saveRecords(&error))
            return later(done, GKError::errorWithCode(GKErrorUnknown, "The score could not be stored: " + error));
    }
    later(done, nullptr);
}

void DGEmbeddedGameService::loadScores(const GKLeaderboardQuery& query, ScoresHandler done) {
    if (!done) return;
    if (!authenticated_) {
        OWRef<GKError> e(notSignedIn());
        later([done, e] { done(nullptr, e.get()); });
        return;
    }
    std::vector<std::string> allowed = query.playerIDs;
    // Explicit player IDs win over the scope. Friends-only adds the local player so that player
    // sees their own row.
    if (allowed.empty() && query.playerScope == GKLeaderboardPlayerScopeFriendsOnly) {
        allowed = friends_;
        allowed.push_back(playerID_);
    }
    const double now = unixNow();
    // Today is the last 86400 seconds and Week the last 604800. All time uses -1e300, which also
    // admits entries with no date, since those read as 0.
    const double since = query.timeScope == GKLeaderboardTimeScopeToday  ? now - 86400
                         : query.timeScope == GKLeaderboardTimeScopeWeek ? now - 7 * 86400
                                                                         : -1e300;
    const std::string category = query.category.empty() ? kDGDefaultLeaderboardCategory : query.category;
    const std::vector<OWRef<GKScore>> rows = rankedScores(category, allowed, since);
    OWRef<OWArray> out(OWArray::array());
    // Ranks are 1-based, and location 0 is treated as 1. At most 100 rows are returned; location
    // 3, length 5 on 6 rows gives ranks 3..6. The 64-bit sum keeps first + count from wrapping.
    const uint64_t first = std::max<uint32_t>(query.range.location, 1);
    const uint64_t count = std::min<uint32_t>(query.range.length, 100);
    for (uint64_t rank = first; rank < first + count && rank <= rows.size(); ++rank) out->addObject(rows[rank - 1].get());
    later([done, out] { done(out.get(), nullptr); });
}

void DGEmbeddedGameService::loadAchievements(AchievementsHandler done) {
    if (!done) return;
    if (!authenticated_) {
        OWRef<GKError> e(notSignedIn());
        later([done, e] { done(nullptr, e.get()); });
        return;
    }
    OWRef<OWArray> out(achievementsForView());
    later([done, out] { done(out.get(), nullptr); });
}

OWArray* DGEmbeddedGameService::achievementsForView() {
    loadRecords();
    OWArray* out = OWArray::array();
    const OWPlistValue mine = subDict(subDict(records_, "achievements"), playerID_);
    // Entries whose percentage is not a number or whose ID is empty or too long are skipped.
    // Values are clamped to 0..100, so a stored 120 shows as 100.
    for (const auto& [id, percent] : mine.items()) {
        if (!percent.isNumber() || id.empty() || id.size() > kGKMaxIdentifierLength) continue;
        GKAchievement* a = GKAchievement::achievementWithIdentifier(id);
        a->setPercentComplete(std::clamp(percent.doubleValue(), 0.0, 100.0));
        out->addObject(a);
    }
    return out;
}

std::vector<OWRef<GKScore>> DGEmbeddedGameService::rankedScores(const std::string& category,
                                                                const std::vector<std::string>& players,
                                                                double since) {
    loadRecords();
    const OWPlistValue board = subDict(subDict(records_, "scores"), category);
    std::vector<OWRef<GKScore>> rows;
    for (const auto& [id, entry] : board.items()) {
        if (!entry.isDict() || !entry.find("value")) continue;
        // An empty player list means every player on the board.
        if (!players.empty() && std::find(players.begin(), players.end(), id) == players.end()) continue;
        const double date = entry.find("date") ? entry.find("date")->doubleValue() : 0;
        if (date < since) continue;
        GKScore* s = GKScore::scoreWithCategory(category);
        s->setValue(entry.find("value")->intValue());
        s->setPlayerID(id);
        s->setAlias(entry.find("alias") ? entry.find("alias")->stringValue() : id);
        s->setDate(date);
        rows.emplace_back(s);
    }
    // Best first; an equal score reported earlier ranks higher.
    std::stable_sort(rows.begin(), rows.end(), [](const OWRef<GKScore>& a, const OWRef<GKScore>& b) {
        return a->value() != b->value() ? a->value() > b->value() : a->date() < b->date();
    });
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i]->setRank(static_cast<int64_t>(i + 1));
    return rows;
}

OWArray* DGEmbeddedGameService::scoresForView(const std::string& category) {
    OWArray* out = OWArray::array();
    // Every player and every date, with no range cut, unlike loadScores.
    for (const OWRef<GKScore>& s : rankedScores(category, {}, -1e300)) out->addObject(s.get());
    return out;
}

void DGEmbeddedGameService::reportAchievement(GKAchievement* achievement, ErrorHandler done) {
    if (!authenticated_) return later(done, notSignedIn());
    if (faults_ & FaultAchievement)
        return later(done,
                     GKError::errorWithCode(GKErrorCommunicationsFailure, "Achievement reports are failing (fault switch)."));
    if (!achievement || achievement->identifier().empty() || achievement->identifier().size() > kGKMaxIdentifierLength)
        return later(done, GKError::errorWithCode(GKErrorInvalidParameter, "An achievement needs an identifier."));
    recordsLoaded_ = false;  // another copy of the game may have written since
    loadRecords();
    OWPlistValue all = subDict(records_, "achievements");
    OWPlistValue mine = subDict(all, playerID_);
    // The percentage is clamped before comparing, and only a strictly higher one is saved, so 50
    // reported after 80 leaves 80.
    const double percent = std::clamp(achievement->percentComplete(), 0.0, 100.0);
    const OWPlistValue* stored = mine.find(achievement->identifier());
    // The service keeps the highest percentage reported.
    if (!stored || stored->doubleValue() < percent) {
        mine.set(achievement->identifier(), OWPlistValue::real(percent));
        all.set(playerID_, mine);
        records_.set("achievements", all);
        std::string error;
        if (!saveRecords(&error))
            return later(done, GKError::errorWithCode(GKErrorUnknown, "The achievement could not be stored: " + error));
    }
    later(done, nullptr);
}

void DGEmbeddedGameService::resetAchievements(ErrorHandler done) {
    if (!authenticated_) return later(done, notSignedIn());
    recordsLoaded_ = false;  // another copy of the game may have written since
    loadRecords();
    OWPlistValue all = subDict(records_, "achievements");
    // The local player's whole entry goes and the file is rewritten even when there was nothing to
    // remove. Other players' achievements stay.
    all.remove(playerID_);
    records_.set("achievements", all);
    std::string error;
    if (!saveRecords(&error))
        return later(done, GKError::errorWithCode(GKErrorUnknown, "The achievements could not be reset: " + error));
    later(done, nullptr);
}

// ---------------------------------------------------------------------------
// Matches

void DGEmbeddedGameService::deliverInvite(GKInvite* invite, const std::vector<std::string>& playersToInvite) {
    if (inviteHandler_) inviteHandler_(invite, playersToInvite);
}

void DGEmbeddedGameService::findMatch(GKMatchRequest* request, MatchHandler done) {
    // Captures done by reference only for the synchronous refusals. The deferred closure holds its
    // own copy.
    auto refuse = [&done](GKError* e) {
        if (!done) return;
        OWRef<GKError> keep(e);
        later([done, keep] { done(nullptr, keep.get()); });
    };
    if (!authenticated_) return refuse(notSignedIn());
    // Only a request of exactly two players, minimum and maximum, is accepted.
    if (!request || request->minPlayers() != 2 || request->maxPlayers() != 2)
        return refuse(GKError::errorWithCode(GKErrorNotSupported, "Matches here have exactly two players."));
    DGMatchGreeting me;
    me.playerID = playerID_;
    me.alias = alias_;
    // The matchmaker's result is passed straight to done, without going through later here.
    matchmaker_.find(DGMatchEndpointConfig::fromSettings(), me, [done](GKMatch* match, GKError* error) {
        if (done) done(match, error);
    });
}

void DGEmbeddedGameService::addPlayersToMatch(GKMatch*, GKMatchRequest*, ErrorHandler done) {
    // Always fails, whatever the match and request.
    later(done, GKError::errorWithCode(GKErrorNotSupported, "A match here has two players and no room for more."));
}

void DGEmbeddedGameService::cancelMatchmaking() { matchmaker_.cancel(); }

void DGEmbeddedGameService::queryActivity(ActivityHandler done) {
    if (!done) return;
    // The only searching player this service can see is this one.
    const int32_t activity = matchmaker_.isListening() ? 1 : 0;
    later([done, activity] { done(activity, nullptr); });
}

GKViewController* DGEmbeddedGameService::leaderboardViewController() {
    return DGLeaderboardViewController::controllerWithService(this, kDGDefaultLeaderboardCategory);
}

GKViewController* DGEmbeddedGameService::achievementViewController() {
    return DGAchievementViewController::controllerWithService(this);
}

GKViewController* DGEmbeddedGameService::matchmakerViewController(GKMatchRequest* request, GKInvite* invite) {
    if (!request && !invite) return nullptr;
    // When only an invite is given, a new request with its two-player defaults is used.
    OWRef<GKMatchRequest> r(request ? request : GKMatchRequest::request());
    return DGMatchmakerViewController::controllerWithService(this, r.get());
}
