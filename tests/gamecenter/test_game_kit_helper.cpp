// The game-service wrapper over the embedded service: sign-in, scores,
// achievements and their cache file, and what the wrapper does with a match
// (driven through a scripted match object).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DGEmbeddedGameService.h"
#include "DGGameServiceOverlay.h"
#include "OWSettings.h"
#include "gk_test_support.h"

namespace {

// Match object whose expected player count and single peer are set by the test. Sends always
// succeed, disconnects are counted, and connect() reports the peer as connected to whatever
// delegate the wrapper installed on it.
class ScriptedMatch : public GKMatch {
public:
    // The object comes back through owAutorelease, so each test takes its own hold with OWRef
    // before pumping the loop.
    static ScriptedMatch* make(uint32_t expected, std::string peer = "peer:1") {
        auto* m = new ScriptedMatch;
        m->expected = expected;
        m->peer = std::move(peer);
        return owAutorelease(m);
    }
    // The wrapper reads this when a match is found. 0 lets it start at once, as
    // MatchWithNobodyToWaitForStartsAtOnce expects. 1 makes it wait until connect() runs.
    uint32_t expectedPlayerCount() const override { return expected; }
    // The wrapper looks up players by this one ID. "peer:1" is a friend known to the service;
    // "stranger" fails the lookup and ends the match.
    std::vector<std::string> playerIDs() const override { return {peer}; }
    // The bytes are dropped; every send reports success and fills no error.
    bool sendDataToAllPlayers(const std::vector<uint8_t>&, GKMatchSendDataMode, GKError**) override { return true; }
    // Tests expect exactly one disconnect after a failure, an opponent leaving or an accepted
    // invitation, so a count above 1 shows the wrapper tore the match down twice.
    void disconnect() override { ++disconnects; }
    // The other player's greeting arrived.
    void connect() {
        // Zeroed before the delegate is told, so a delegate that checks the count while handling
        // "connected" finds nobody left to wait for.
        expected = 0;
        // The wrapper clears the match's delegate when it drops a match (see
        // OpponentDisconnectEndsTheMatchBeforeTheDelegateHears), so the call is skipped when none
        // is set.
        if (delegate()) delegate()->matchPlayerDidChangeState(this, peer, GKPlayerStateConnected);
    }
    uint32_t expected = 1;
    std::string peer;
    int disconnects = 0;
};

// A missing file leaves the stream failed, so both iterators are at end and the result is an empty
// vector.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes the wrapper's achievement cache file into identifier → percent. The cast truncates, so
// 40.0 becomes 40. Tests compare the map with empty when the cache should have been drained.
std::map<std::string, int> cacheOnDisk() {
    std::map<std::string, int> out;
    const auto bytes = readFile(GameKitHelper::cachedAchievementsPath());
    for (const auto& [id, a] : dgDecodeCachedAchievements(bytes.data(), bytes.size()))
        out[id] = static_cast<int>(a->percentComplete());
    return out;
}

// Each test gets its own data folder, a fixed local player "local:tester" with one friend
// "peer:1", a free match port and a new wrapper with a recording delegate.
class HelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the current test, so records and cache files from one test
        // never show up in another.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        gkFreshDataFolder("gk_" + name);
        OWSettings::set(kDGSettingPlayerID, "local:tester");
        OWSettings::set(kDGSettingPlayerName, "Tester");
        OWSettings::set(kDGSettingPlayerFriends, "peer:1");
        // The port comes from gkFreePort, so parallel or repeated runs do not collide when a
        // matchmaker starts listening.
        OWSettings::set(kDGSettingMatchPort, std::to_string(gkFreePort()));
        startInstance();
    }
    // The singleton is reset first so its teardown still runs against the clock and run loop the
    // test used. The injected clock (set in WaitingDialogAtTheNinthTick…) is then removed and the
    // loop reset for the next test.
    void TearDown() override {
        GameKitHelper::resetSharedInstance();
        OWRunLoop::mainRunLoop()->setClock(nullptr);
        OWRunLoop::mainRunLoop()->reset();
        dgSetQuickAlertPresenter(nullptr);
    }
    // A new wrapper over a new service, as after a restart of the game.
    void startInstance(unsigned faults = DGEmbeddedGameService::FaultNone) {
        // Faults are set before the service goes to the wrapper, so they are in effect from the
        // first call. service_ stays a raw pointer into the wrapper's service and is only valid
        // until the next reset.
        auto service = std::make_unique<DGEmbeddedGameService>();
        service->setFaults(faults);
        service_ = service.get();
        GameKitHelper::resetSharedInstance(std::move(service));
        helper_ = GameKitHelper::sharedGameKitHelper();
        // A new recorder per instance, so events from a wrapper that was replaced never count
        // against the new one.
        rec_ = OWRef<GKRecorder>::adopt(new GKRecorder);
        helper_->setDelegate(rec_.get());
        gkCaptureAlerts(rec_.get());
    }
    void signIn() {
        // Waits for the achievement map rather than just authentication, because the load follows
        // the sign-in. Once it is non-null, reports are compared against it (see
        // AchievementReportsOnlyRise).
        helper_->authenticateLocalPlayer();
        ASSERT_TRUE(gkPump([&] { return helper_->achievements() != nullptr; }));
        ASSERT_TRUE(helper_->isAuthenticated());
        ASSERT_NE(helper_->achievements(), nullptr);
    }
    // The predicate is never true, so the loop runs for gkPump's full bound with these arguments.
    // That lets queued callbacks land when a test needs to see that nothing happened.
    void pumpQuietly() { gkPump([] { return false; }, 20, 0.001); }

    DGEmbeddedGameService* service_ = nullptr;
    GameKitHelper* helper_ = nullptr;
    OWRef<GKRecorder> rec_;
};

// With the service unavailable, each public entry point is called on its own and the loop pumped.
// Each must produce no delegate event, no alert, no sign-in and no cache file.
TEST_F(HelperTest, UnavailableServiceDoesNothingAtAll) {
    startInstance(DGEmbeddedGameService::FaultUnavailable);
    ASSERT_FALSE(helper_->isGameCenterAvailable());
    const std::vector<std::function<void()>> calls = {
        [&] { helper_->authenticateLocalPlayer(); },
        [&] { helper_->getLocalPlayerFriends(); },
        [&] { helper_->getPlayerInfo({"peer:1"}); },
        [&] { helper_->submitScore(10, "board"); },
        [&] { helper_->retrieveTopTenAllTimeGlobalScores(); },
        [&] { helper_->loadAchievements(); },
        [&] { helper_->reportAchievementWithID("a", 50); },
        [&] { helper_->resetAchievements(); },
        [&] { helper_->findMatchToBattle(); },
        [&] { helper_->findMatchForRequest(GKMatchRequest::request()); },
        [&] { helper_->queryMatchmakingActivity(); },
        [&] { helper_->showLeaderboard(); },
        [&] { helper_->showAchievements(); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        calls[i]();
        pumpQuietly();
        // The streamed message is only evaluated when the check fails, and then events holds at
        // least one entry.
        EXPECT_TRUE(rec_->events.empty()) << "call " << i << " gave " << rec_->events.front();
    }
    EXPECT_EQ(helper_->getAchievementByID("a"), nullptr);
    EXPECT_FALSE(helper_->isAuthenticated());
    EXPECT_TRUE(rec_->alerts.empty());
    EXPECT_TRUE(cacheOnDisk().empty());
}

// A refused sign-in sets lastError to GKErrorNotAuthenticated. A later score submission still
// answers the delegate, with NO.
TEST_F(HelperTest, SignInSwitchedOffLeavesThePlayerOut) {
    service_->setSignInEnabled(false);
    helper_->authenticateLocalPlayer();
    ASSERT_TRUE(gkPump([&] { return helper_->lastError() != nullptr; }));
    EXPECT_EQ(helper_->lastError()->code(), GKErrorNotAuthenticated);
    EXPECT_FALSE(helper_->userAuthenticated());
    EXPECT_FALSE(helper_->isAuthenticated());
    EXPECT_EQ(helper_->achievements(), nullptr);  // no load follows a failed sign-in
    helper_->submitScore(100, "board");
    ASSERT_TRUE(gkPump([&] { return rec_->has("scoreSubmitted:NO"); }));
}

// The cases run in order against one board, so each depends on the last. The faulted 500 stores
// nothing and the list stays empty. 1234 becomes the best. 900 is lower and leaves 1234 on top.
// 2000 replaces it.
TEST_F(HelperTest, ScoresKeepTheBestAndFailWhenSwitchedTo) {
    signIn();
    EXPECT_TRUE(rec_->has("authChanged"));
    struct Case { unsigned faults; int64_t score; const char* answer; const char* top; };
    const Case cases[] = {
        {DGEmbeddedGameService::FaultScore, 500, "scoreSubmitted:NO", nullptr},
        {0, 1234, "scoreSubmitted:YES", "1:local:tester:1234"},
        {0, 900, "scoreSubmitted:YES", "1:local:tester:1234"},   // lower: the best stays
        {0, 2000, "scoreSubmitted:YES", "1:local:tester:2000"},
    };
    for (const Case& c : cases) {
        // A 0 fault mask clears FaultScore left on the live service by the first case.
        service_->setFaults(c.faults);
        rec_->events.clear();
        rec_->scores.clear();
        helper_->submitScore(c.score, kDGDefaultLeaderboardCategory);
        // Events were cleared, so the first event is the answer to this submission; the top-ten
        // retrieval adds the second.
        ASSERT_TRUE(gkPump([&] { return !rec_->events.empty(); }));
        EXPECT_EQ(rec_->events.front(), c.answer) << c.score;
        helper_->retrieveTopTenAllTimeGlobalScores();
        ASSERT_TRUE(gkPump([&] { return rec_->events.size() == 2; }));
        if (c.top) {
            ASSERT_EQ(rec_->scores.size(), 1u);
            EXPECT_EQ(rec_->scores[0], c.top);
        } else {
            EXPECT_TRUE(rec_->scores.empty());
        }
    }
    EXPECT_TRUE(std::filesystem::exists(DGEmbeddedGameService::recordsPath()));
}

// Three instances each sign in as a different player of the same data folder and submit one score
// each. All three land in the shared records file, and the last signed-in player is local:b with
// friend local:a.
TEST_F(HelperTest, LeaderboardQueriesByScopePlayersAndRange) {
    // Three players of this machine report in turn (as copies of the game would).
    for (auto [id, score] : {std::pair<const char*, int64_t>{"local:a", 100}, {"local:c", 300}, {"local:b", 200}}) {
        OWSettings::set(kDGSettingPlayerID, id);
        OWSettings::set(kDGSettingPlayerFriends, "local:a");
        startInstance();
        signIn();
        helper_->submitScore(score, "board");
        ASSERT_TRUE(gkPump([&] { return rec_->has("scoreSubmitted:YES"); }));
    }
    const std::string board = "board";
    const std::vector<std::string> ac = {"local:a", "local:c"};
    struct Case { const char* name; const std::vector<std::string>* players; GKLeaderboardPlayerScope scope; GKRange range; std::vector<std::string> want; };
    // Friends scope for local:b keeps b itself and its friend a, ranked 1 and 2 among themselves.
    // An explicit player list a and c replaces the friend list. Range {2, 1} keeps one entry
    // starting at rank 2, still shown as rank 2. Range {4, 10} starts past the three entries and
    // gives an empty list.
    const Case cases[] = {
        {"global", nullptr, GKLeaderboardPlayerScopeGlobal, {1, 10}, {"1:local:c:300", "2:local:b:200", "3:local:a:100"}},
        {"friends", nullptr, GKLeaderboardPlayerScopeFriendsOnly, {1, 10}, {"1:local:b:200", "2:local:a:100"}},
        {"players", &ac, GKLeaderboardPlayerScopeFriendsOnly, {1, 10}, {"1:local:c:300", "2:local:a:100"}},
        {"second only", nullptr, GKLeaderboardPlayerScopeGlobal, {2, 1}, {"2:local:b:200"}},
        {"past the end", nullptr, GKLeaderboardPlayerScopeGlobal, {4, 10}, {}},
    };
    for (const Case& c : cases) {
        rec_->scores.clear();
        rec_->events.clear();
        helper_->retrieveScoresForPlayers(c.players, &board, c.range, c.scope, GKLeaderboardTimeScopeToday);
        ASSERT_TRUE(gkPump([&] { return !rec_->events.empty(); }));
        EXPECT_EQ(rec_->scores, c.want) << c.name;
    }
}

// A report reaches the delegate only when it raises the loaded percent. "rise" 10→60→100 gives 3
// reports. "fall" 60 then 50 gives 1. "same" 100 twice gives 1. "zero" 0 gives none.
TEST_F(HelperTest, AchievementReportsOnlyRise) {
    signIn();
    struct Case { const char* id; std::vector<float> percents; int reports; };
    const Case cases[] = {
        {"rise", {10, 60, 100}, 3},
        {"fall", {60, 50}, 1},
        {"same", {100, 100}, 1},
        {"zero", {0}, 0},
    };
    for (const Case& c : cases) {
        rec_->events.clear();
        for (float p : c.percents) helper_->reportAchievementWithID(c.id, p);
        pumpQuietly();
        int reports = 0;
        // rfind at position 0 is a prefix test. The trailing colon keeps "reported:rise:" from
        // matching an identifier that merely starts with "rise".
        for (const auto& e : rec_->events) reports += e.rfind(std::string("reported:") + c.id + ":", 0) == 0;
        EXPECT_EQ(reports, c.reports) << c.id;
    }
    // No report failed, so nothing was cached, and the loaded map holds the highest value sent for
    // "rise".
    EXPECT_TRUE(helper_->cachedAchievements().empty());
    EXPECT_EQ(helper_->achievements()->at("rise")->percentComplete(), 100.0);
}

// With no loaded map there is nothing to compare against, so both equal reports go out. The
// reports do not create the map either.
TEST_F(HelperTest, ReportsBeforeTheFirstLoadAreAlwaysSent) {
    // Signed in on the service, but the wrapper has not loaded its achievements yet.
    service_->authenticateLocalPlayer(nullptr);
    pumpQuietly();
    rec_->events.clear();
    ASSERT_EQ(helper_->achievements(), nullptr);
    helper_->reportAchievementWithID("a", 50);
    helper_->reportAchievementWithID("a", 50);
    ASSERT_TRUE(gkPump([&] { return rec_->count("reported:a:50") == 2; }));
    EXPECT_EQ(helper_->achievements(), nullptr);
}

// A report the service rejects is still answered to the delegate, then kept both in memory and in
// the cache file.
TEST_F(HelperTest, FailedReportIsCachedAndSentAgainAfterTheNextSignIn) {
    service_->setFaults(DGEmbeddedGameService::FaultAchievement);
    signIn();
    helper_->reportAchievementWithID("a1", 40);
    ASSERT_TRUE(gkPump([&] { return rec_->has("reported:a1:40"); }));
    EXPECT_EQ(helper_->cachedAchievements().count("a1"), 1u);
    EXPECT_EQ(cacheOnDisk(), (std::map<std::string, int>{{"a1", 40}}));

    // The game starts again and the service works now.
    startInstance();
    // The new wrapper reads the cache file at start, before any sign-in.
    EXPECT_EQ(helper_->cachedAchievements().count("a1"), 1u);
    signIn();
    // After the sign-in the cached report is sent again and the cache drained. The file remains,
    // now holding an empty cache, and the service stores the 40.
    ASSERT_TRUE(gkPump([&] { return helper_->cachedAchievements().empty(); }));
    EXPECT_TRUE(cacheOnDisk().empty());
    EXPECT_TRUE(std::filesystem::exists(GameKitHelper::cachedAchievementsPath()));
    OWRef<OWArray> stored(service_->achievementsForView());
    ASSERT_EQ(stored->count(), 1u);
    EXPECT_EQ(dynamic_cast<GKAchievement*>(stored->objectAtIndex(0))->percentComplete(), 40.0);
    // No callback for re-reports.
    EXPECT_FALSE(rec_->has("reported:a1:40"));
}

// With the profile folder left absent, a failed report is kept in memory only, and the wrapper
// creates neither the cache file nor its folder.
TEST_F(HelperTest, CacheStaysInMemoryWithoutTheProfileFolder) {
    gkFreshDataFolder("gk_no_profile_folder", false);
    startInstance(DGEmbeddedGameService::FaultAchievement);
    signIn();
    helper_->reportAchievementWithID("a2", 70);
    ASSERT_TRUE(gkPump([&] { return rec_->has("reported:a2:70"); }));
    EXPECT_EQ(helper_->cachedAchievements().count("a2"), 1u);
    EXPECT_FALSE(std::filesystem::exists(GameKitHelper::cachedAchievementsPath()));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(GameKitHelper::cachedAchievementsPath()).parent_path()));
}

// Each case writes a different archive as the cache file and counts what a fresh wrapper keeps.
// Plain bytes, a root array and an immutable dictionary give nothing. In the misnamed dictionary
// only "z", whose key matches its identifier, survives. A percent of 500 is rejected.
TEST_F(HelperTest, CacheFileThatIsNotACacheStartsEmpty) {
    GKAchievement::registerCoding();
    auto good = [](const char* id, double p) {
        GKAchievement* a = GKAchievement::achievementWithIdentifier(id);
        a->setPercentComplete(p);
        return a;
    };
    OWArchiveValue list = OWArchiveValue::array(true);
    list.append(OWArchiveValue::object(good("x", 10)));
    OWArchiveValue frozen = OWArchiveValue::dictionary(false);
    frozen.set("x", OWArchiveValue::object(good("x", 10)));
    OWArchiveValue misnamed = OWArchiveValue::dictionary(true);
    misnamed.set("y", OWArchiveValue::object(good("x", 10)));
    misnamed.set("z", OWArchiveValue::object(good("z", 20)));
    OWArchiveValue outOfRange = OWArchiveValue::dictionary(true);
    outOfRange.set("w", OWArchiveValue::object(good("w", 500)));
    struct Case { const char* name; std::vector<uint8_t> bytes; std::size_t kept; };
    const Case cases[] = {
        {"garbage", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'}, 0},
        {"array", OWKeyedArchiver::archivedDataWithRootObject(list), 0},
        {"immutable dictionary", OWKeyedArchiver::archivedDataWithRootObject(frozen), 0},
        {"key not its identifier", OWKeyedArchiver::archivedDataWithRootObject(misnamed), 1},
        {"percent out of range", OWKeyedArchiver::archivedDataWithRootObject(outOfRange), 0},
    };
    for (const Case& c : cases) {
        GameKitHelper::resetSharedInstance();  // it writes its own cache as it goes
        // The file written here is what the next startInstance reads as its cache.
        std::ofstream(GameKitHelper::cachedAchievementsPath(), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        startInstance();
        EXPECT_EQ(helper_->cachedAchievements().size(), c.kept) << c.name;
    }
}

// --- matches -----------------------------------------------------------------

TEST_F(HelperTest, MatchWithNobodyToWaitForStartsAtOnce) {
    signIn();
    rec_->events.clear();
    OWRef<ScriptedMatch> m(ScriptedMatch::make(0));
    // No view controller is passed. "matchFound" and "start" are both delivered during this call,
    // before any loop pass.
    helper_->matchmakerViewControllerDidFindMatch(nullptr, m.get());
    EXPECT_EQ(rec_->events, (std::vector<std::string>{"matchFound", "start"}));
    EXPECT_TRUE(helper_->matchStarted());
    EXPECT_TRUE(helper_->playersDict().empty());  // the lookup answers later
    // The player lookup answers on a later loop pass and fills playersDict by player ID.
    ASSERT_TRUE(gkPump([&] { return !helper_->playersDict().empty(); }));
    EXPECT_EQ(helper_->playersDict().at("peer:1")->playerID(), "peer:1");
}

TEST_F(HelperTest, WaitingDialogAtTheNinthTickUnlessThePlayerComesFirst) {
    // An injected clock lets each tick advance exactly one second per loop pass. Without a
    // connection the recorder logs "dialog:15:YES" from tick 9 on. A connection at tick 5 means
    // that dialog never appears and the match starts exactly once.
    double now = 1000;
    OWRunLoop::mainRunLoop()->setClock([&now] { return now; });
    signIn();
    for (int connectAt : {0, 5}) {  // 0: never connects
        rec_->events.clear();
        OWRef<ScriptedMatch> m(ScriptedMatch::make(1));
        helper_->matchmakerViewControllerDidFindMatch(nullptr, m.get());
        for (int tick = 1; tick <= 12; ++tick) {
            now += 1.0;
            OWRunLoop::mainRunLoop()->runOnce();
            if (tick == connectAt) {
                m->connect();
                m->connect();  // a second "connected" must not start it again
            }
            const bool dialog = rec_->has("dialog:15:YES");
            if (connectAt == 0) EXPECT_EQ(dialog, tick >= 9) << "tick " << tick;
            else EXPECT_FALSE(dialog) << "tick " << tick;
        }
        EXPECT_EQ(rec_->count("start"), connectAt ? 1 : 0);
        // Ends this round's match so the next round starts from no current match.
        helper_->disconnectCurrentMatch();
    }
}

TEST_F(HelperTest, OpponentDisconnectEndsTheMatchBeforeTheDelegateHears) {
    signIn();
    OWRef<ScriptedMatch> m(ScriptedMatch::make(0));
    helper_->matchmakerViewControllerDidFindMatch(nullptr, m.get());
    // The wrapper installed itself as the match's delegate when the match was found. The callback
    // comes through that path.
    m->delegate()->matchPlayerDidChangeState(m.get(), "peer:1", GKPlayerStateDisconnected);
    EXPECT_TRUE(rec_->has("disconnected:peer:1"));
    // The recorder found no current match while handling the disconnect. The wrapper clears the
    // match, disconnects it once and unhooks itself before telling the delegate.
    EXPECT_FALSE(rec_->sawMatchInDisconnect);
    EXPECT_EQ(helper_->currentMatch(), nullptr);
    EXPECT_FALSE(helper_->matchStarted());
    EXPECT_EQ(m->disconnects, 1);
    EXPECT_EQ(m->delegate(), nullptr);
}

// Every callback names a match object other than the current one. None may reach the delegate,
// deliver data, raise an alert or replace the current match.
TEST_F(HelperTest, CallbacksFromAnotherMatchAreIgnored) {
    signIn();
    OWRef<ScriptedMatch> current(ScriptedMatch::make(1));
    OWRef<ScriptedMatch> stray(ScriptedMatch::make(1, "peer:2"));
    helper_->setCurrentMatch(current.get());
    rec_->events.clear();
    helper_->matchPlayerDidChangeState(stray.get(), "peer:2", GKPlayerStateConnected);
    helper_->matchPlayerDidChangeState(stray.get(), "peer:2", GKPlayerStateDisconnected);
    helper_->matchDidReceiveData(stray.get(), {1, 2}, "peer:2");
    helper_->matchDidFailWithError(stray.get(), GKError::errorWithCode(1, "x"));
    helper_->matchConnectionWithPlayerFailed(stray.get(), "peer:2", GKError::errorWithCode(1, "x"));
    EXPECT_TRUE(rec_->events.empty());
    EXPECT_TRUE(rec_->received.empty());
    EXPECT_TRUE(rec_->alerts.empty());
    EXPECT_EQ(helper_->currentMatch(), current.get());
}

// Both failure paths run with the delegate declining and then taking the failure. In every run the
// match is cleared and disconnected once before the delegate hears "failed:peer:1". The
// "title|message" alert appears only when the delegate declined.
TEST_F(HelperTest, MatchFailuresEndTheMatchThenReachTheDelegateWhoseAnswerDecidesTheAlert) {
    signIn();
    struct Case { const char* name; std::function<void(GameKitHelper*, GKMatch*)> fail; };
    const Case cases[] = {
        {"connection", [](GameKitHelper* h, GKMatch* m) {
             h->matchConnectionWithPlayerFailed(m, "peer:1", GKError::errorWithCode(3, "Could not connect."));
         }},
        {"match", [](GameKitHelper* h, GKMatch* m) { h->matchDidFailWithError(m, GKError::errorWithCode(3, "Could not connect.")); }},
    };
    for (bool taken : {false, true}) {
        rec_->takeFailures = taken;  // a race under way tells the player itself
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (taken ? ", taken by the game" : ""));
            rec_->events.clear();
            rec_->alerts.clear();
            OWRef<ScriptedMatch> m(ScriptedMatch::make(0));
            // Set directly instead of through matchmaking, so no "matchFound" or "start" events
            // precede the failure.
            helper_->setCurrentMatch(m.get());
            c.fail(helper_, m.get());
            EXPECT_EQ(helper_->currentMatch(), nullptr);
            EXPECT_FALSE(rec_->sawMatchInFailure);
            EXPECT_EQ(m->disconnects, 1);
            EXPECT_EQ(rec_->events, (std::vector<std::string>{"failed:peer:1"}));
            if (taken) EXPECT_TRUE(rec_->alerts.empty());
            else EXPECT_EQ(rec_->alerts, (std::vector<std::string>{"Battle Terminated|Could not connect."}));
        }
    }
}

TEST_F(HelperTest, PlayersThatCannotBeLoadedEndTheStartedMatch) {
    signIn();
    // The service cannot load "stranger". The lookup answer arrives after the match has started
    // and ends it with an alert, leaving no current match and no players.
    OWRef<ScriptedMatch> m(ScriptedMatch::make(0, "stranger"));
    helper_->matchmakerViewControllerDidFindMatch(nullptr, m.get());
    EXPECT_TRUE(rec_->has("start"));
    ASSERT_TRUE(gkPump([&] { return !rec_->alerts.empty(); }));
    EXPECT_EQ(rec_->alerts[0], "Battle Over|Match ended");
    EXPECT_EQ(helper_->currentMatch(), nullptr);
    EXPECT_TRUE(helper_->playersDict().empty());
}

TEST_F(HelperTest, AcceptingAnInvitationEndsTheBattleFirst) {
    signIn();
    OWRef<ScriptedMatch> m(ScriptedMatch::make(0));
    helper_->matchmakerViewControllerDidFindMatch(nullptr, m.get());
    ASSERT_TRUE(helper_->matchStarted());
    rec_->events.clear();
    // Accepting an invitation during a running match disconnects it once and clears it. It then
    // presents a matchmaker and asks for the connecting dialog, all within this call.
    service_->deliverInvite(GKInvite::inviteFrom("peer:1"), {});
    EXPECT_EQ(m->disconnects, 1);
    EXPECT_EQ(helper_->currentMatch(), nullptr);
    EXPECT_FALSE(helper_->matchStarted());
    // The matchmaker for the invitation is up, and the connecting dialog asked for.
    ASSERT_NE(helper_->presentedViewController(), nullptr);
    EXPECT_EQ(helper_->presentedViewController()->kind(), GKViewController::Kind::Matchmaker);
    EXPECT_EQ(rec_->events, (std::vector<std::string>{"dialog:0:NO"}));
    // Cancelling the invitation's matchmaker tells the delegate and removes the presented view.
    helper_->matchmakerViewControllerWasCancelled(helper_->presentedViewController());
    EXPECT_TRUE(rec_->has("matchmakerDismissed"));
    EXPECT_EQ(helper_->presentedViewController(), nullptr);
}

// The service keeps the invitation handler installed at sign-in; the
// wrapper owns the service. Resetting after a sign-in frees both.
TEST_F(HelperTest, AResetAfterSignInFreesTheWrapperAndItsService) {
    // Counts its own destruction through a pointer the test owns, so the test can see when the
    // wrapper lets its service go.
    struct CountedService : DGEmbeddedGameService {
        explicit CountedService(int* freed) : freed_(freed) {}
        ~CountedService() override { ++*freed_; }
        int* freed_;
    };
    int freed = 0;
    // Each round installs a counted service, signs in, then resets while holding one reference to
    // the wrapper. That reference must be the last one: dropping it frees the wrapper, which frees
    // its service. Round 0 ends with freed 1, round 2 with 3.
    for (int round = 0; round < 3; ++round) {
        GameKitHelper::resetSharedInstance(std::make_unique<CountedService>(&freed));
        helper_ = GameKitHelper::sharedGameKitHelper();
        helper_->setDelegate(rec_.get());
        // service() returns the CountedService installed just above.
        service_ = static_cast<DGEmbeddedGameService*>(helper_->service());
        signIn();
        OWRef<GameKitHelper> watched(helper_);
        GameKitHelper::resetSharedInstance();
        pumpQuietly();
        // Only this test's hold is left, and letting go frees the service.
        EXPECT_EQ(watched->retainCount(), 1u) << round;
        watched = nullptr;
        EXPECT_EQ(freed, round + 1);
    }
    // A regular instance is put back for TearDown and for the fixture's pointers.
    startInstance();
}

// Expected answers in order: one friend, two known players, nil for an unknown ID, then activity
// 0. An empty ID list and addPlayersToMatch with no current match must give no event at all.
TEST_F(HelperTest, FriendsPlayersAndTheOfferedMatchmakerCalls) {
    signIn();
    rec_->events.clear();
    helper_->getLocalPlayerFriends();
    helper_->getPlayerInfo({"peer:1", "local:tester"});
    helper_->getPlayerInfo({"nobody"});
    helper_->getPlayerInfo({});  // nothing asked, nothing answered
    helper_->addPlayersToMatch(GKMatchRequest::request());  // no match: nothing
    helper_->queryMatchmakingActivity();
    ASSERT_TRUE(gkPump([&] { return rec_->events.size() >= 4; }));
    // The extra pumping gives any unexpected fifth event time to arrive before the comparison.
    pumpQuietly();
    EXPECT_EQ(rec_->events, (std::vector<std::string>{"friends:1", "players:2", "players:nil", "activity:0"}));
}

TEST_F(HelperTest, MatchmakerViewFailsOrIsCancelled) {
    // Not signed in: the search fails, the view goes and the alert tells why.
    helper_->findMatchToBattle();
    EXPECT_EQ(rec_->events, (std::vector<std::string>{"dialog:0:NO"}));
    ASSERT_TRUE(gkPump([&] { return rec_->has("matchmakerError"); }));
    EXPECT_EQ(helper_->presentedViewController(), nullptr);
    EXPECT_EQ(rec_->alerts, (std::vector<std::string>{"Battle Terminated|The player is not signed in."}));
    EXPECT_EQ(helper_->lastError()->code(), GKErrorNotAuthenticated);

    // Signed in: the search leaves the matchmaker listening and presents an overlay view whose
    // single button cancels. Cancelling stops the search and removes the view without a new alert,
    // so only the earlier one is counted.
    signIn();
    rec_->events.clear();
    helper_->findMatchToBattle();
    ASSERT_TRUE(service_->matchmaker().isListening());
    auto* view = dynamic_cast<DGOverlayViewController*>(helper_->presentedViewController());
    ASSERT_NE(view, nullptr);
    view->overlay()->pressButton();  // Cancel
    EXPECT_EQ(rec_->events, (std::vector<std::string>{"dialog:0:NO", "matchmakerDismissed"}));
    EXPECT_FALSE(service_->matchmaker().isSearching());
    EXPECT_EQ(helper_->presentedViewController(), nullptr);
    EXPECT_EQ(rec_->alerts.size(), 1u);
}

// SetUp already created the singleton, so a further alloc must throw ow::Exception with this exact
// reason.
TEST_F(HelperTest, SecondAllocationRaises) {
    try {
        GameKitHelper::alloc();
        FAIL() << "no exception";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.reason(), "Attempted to allocate a second instance of the singleton: GameKitHelper");
    }
}

}  // namespace
