// Stage replays: the file's reader and writer (a round trip, and a table of
// refused files with their reasons), and the stage fixture's recording of
// level 1 played by the autoplayer, played back twice with the same
// checkpoints, and refused from another build or another bundle.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "DGStageReplay.h"
#include "DGStageTables.h"
#include "stage_autoplayer.h"

namespace {

// A replay that reaches the edges of each field: the largest 64-bit game seed, a fractional and a
// negative coordinate, two touches on one frame, a lifecycle and an alert input, and a checkpoint
// whose service value 500.0 / 6 has no short decimal form. The round trip below compares every one
// of these after writing and reading.
DGStageReplay sample() {
    DGStageReplay r;
    r.header.build = kDGStageReplayBuild;
    r.header.packages = {"LevelPackage/Level/DG1.dat", "LevelPackage/Level/ZenSpot/DG1.dat"};
    r.header.bundleDigest = std::string(32, 'A');
    r.header.device = "phone-hd";
    r.header.language = "zh-Hans";
    r.header.gameSeed = 18446744073709551615u;
    r.header.stageSeed = 7;
    r.header.level = 3;
    r.header.playType = 1;
    r.header.profileDigest = std::string(32, '0');
    DGReplayInput down;
    down.frame = 2;
    down.x = 270.25f;
    down.y = -3.5f;
    // The lift starts as a copy of the press, so it keeps frame 2 and the same point; only its
    // phase and touch id differ.
    DGReplayInput up = down;
    up.phase = DGReplayTouchPhase::Ended;
    up.touchId = 1;
    DGReplayInput resign;
    // The resign shares frame 30 with the checkpoint, and the alert follows at 31, which gives the
    // written order its three-way test.
    resign.frame = 30;
    resign.kind = DGReplayInputKind::Lifecycle;
    resign.event = DGReplayLifecycle::Resign;
    DGReplayInput alert;
    alert.frame = 31;
    alert.kind = DGReplayInputKind::Alert;
    alert.alertTag = 4;
    alert.alertButton = 1;
    r.inputs = {down, up, resign, alert};
    DGReplayCheckpoint c;
    c.frame = 30;
    c.stageStatus = 3;
    c.modelStatus = 1;
    c.picture = 2;
    c.remaining = 4;
    c.carrots = 1100;
    c.timer = 12.5f;
    c.timeLeft = 140;
    c.hints = 3;
    c.levelRecord = std::string(96, 'F');
    c.service = {{"Dapplegrove_Level1", 500.0 / 6}, {"score:Dapplegrove_Classic_Leaderboard", 3120}};
    r.checkpoints = {c};
    return r;
}

TEST(StageReplayFile, WritesAndReadsBackEveryField) {
    const DGStageReplay r = sample();
    const std::string text = dgWriteStageReplay(r);
    // Inputs and checkpoints come in frame order, a frame's inputs first.
    EXPECT_LT(text.find("\"resign\""), text.find("\"check\""));
    EXPECT_LT(text.find("\"check\""), text.find("\"alert\""));
    DGStageReplay back;
    std::string error;
    ASSERT_TRUE(dgReadStageReplay(text, back, error)) << error;
    EXPECT_EQ(back.header, r.header);
    EXPECT_EQ(back.inputs, r.inputs);
    EXPECT_EQ(back.checkpoints, r.checkpoints);
    // An empty difference string means no checkpoint field differs; the playback tests use the
    // same check against the checkpoints they take.
    EXPECT_EQ(dgReplayCheckpointDifference(r.checkpoints, back.checkpoints), "");
}

TEST(StageReplayFile, RefusesMalformedFilesWithTheLineAndTheReason) {
    // Header cases start from a valid header line, so each one breaks exactly one key and its
    // reason comes from that key alone.
    const std::string header = dgReplayHeaderLine(sample().header);
    // The header with one value replaced (JSON text).
    auto withHeader = [&](const std::string& key, const std::string& value) {
        // The header is parsed afresh on each call, so no case sees another case's edit.
        nlohmann::json h = nlohmann::json::parse(header);
        h[key] = nlohmann::json::parse(value);
        return h.dump() + "\n";
    };
    // Each valid body line is at frame 5; the frame-order case puts frame 4 after the touch to be
    // refused.
    const std::string touch = R"({"frame":5,"input":"touch","phase":"began","id":0,"x":1,"y":2})";
    const std::string check =
        R"({"frame":5,"check":{"status":3,"model":1,"picture":0,"remaining":5,"carrots":0,"timer":1,"timeLeft":0,)"
        R"("hints":0,"misses":0,"record":")" + std::string(96, '0') + R"(","service":[]}})";
    auto withCheck = [&](const std::string& from, const std::string& to) {
        std::string c = check;
        // The first match of from is replaced, so from must occur in the check line; with no
        // match, find gives npos and std::string::replace throws std::out_of_range.
        return header + "\n" + c.replace(c.find(from), from.size(), to) + "\n";
    };
    struct Case {
        std::string name;
        std::string text;
        std::string reason;
    };
    // Each reason is matched as a substring after "replay ", so a reason may be only the start of
    // the message, as with the package name holding a space.
    const std::vector<Case> cases = {
        {"empty", "", "line 1: the file is empty"},
        {"not JSON", "{\"replay\":", "line 1: not JSON"},
        {"another format", R"({"replay":"other","version":1})" "\n", "line 1: not a stage replay"},
        {"a later version", withHeader("version", "2"), "line 1: version 2, this build reads version 1"},
        {"no build", withHeader("build", "\"\""), "line 1: \"build\" is empty or too long"},
        {"a strange device", withHeader("device", "\"watch\""), "line 1: unknown device"},
        {"a level out of range", withHeader("level", "17"), "line 1: \"level\" is out of range"},
        {"a negative seed", withHeader("gameSeed", "-1"), "line 1: \"gameSeed\" is not a seed"},
        {"a short digest", withHeader("bundle", "\"ABC\""), "line 1: \"bundle\" is not 32 upper-case hex digits"},
        {"a package name with a space", withHeader("packages", "[\"a b\"]"), "line 1: a package name holds"},
        {"too many packages", withHeader("packages", "[" + [] {
             std::string list;
             // The loop runs from 0 to kDGReplayMaxPackages inclusive, which gives one name more
             // than the limit; the first name has no leading comma.
             for (size_t i = 0; i <= kDGReplayMaxPackages; ++i) list += (i ? ",\"p\"" : "\"p\"");
             return list;
         }() + "]"), "line 1: more than 1024 packages"},
        {"nested too deep", header + "\n" + std::string(40, '[') + std::string(40, ']') + "\n", "line 2: not JSON, or nested too deep"},
        {"a long line", header + "\n" + std::string(kDGReplayMaxLineBytes + 1, ' ') + "\n", "line 2: longer than 65536 bytes"},
        {"frames going back", header + "\n" + touch + "\n" + R"({"frame":4,"input":"lifecycle","event":"resign"})" "\n",
         "line 3: frame 4 comes after frame 5"},
        {"a frame past an hour", header + "\n" + R"({"frame":216001,"input":"lifecycle","event":"resign"})" "\n",
         "line 2: \"frame\" is out of range"},
        {"an unknown input", header + "\n" + R"({"frame":1,"input":"key"})" "\n", "line 2: unknown input \"key\""},
        {"an unknown phase", header + "\n" + R"({"frame":1,"input":"touch","phase":"held","id":0,"x":1,"y":2})" "\n",
         "line 2: \"phase\" is not one of its names"},
        {"a touch id past ten", header + "\n" + R"({"frame":1,"input":"touch","phase":"began","id":11,"x":1,"y":2})" "\n",
         "line 2: \"id\" is out of range"},
        {"a point far away", header + "\n" + R"({"frame":1,"input":"touch","phase":"began","id":0,"x":1e9,"y":2})" "\n",
         "line 2: \"x\" is out of range"},
        {"a float frame", header + "\n" + R"({"frame":1.5,"input":"lifecycle","event":"resign"})" "\n",
         "line 2: \"frame\" is not a whole number"},
        {"both kinds", header + "\n" + R"({"frame":1,"input":"lifecycle","event":"resign","check":{}})" "\n",
         "line 2: a line is either an input or a checkpoint"},
        {"a status past 8", withCheck("\"status\":3", "\"status\":9"), "line 2: \"status\" is out of range"},
        {"a short record", withCheck(std::string(96, '0'), "00"), "line 2: \"record\" is not 96 upper-case hex digits"},
        {"a service record of three", withCheck("\"service\":[]", "\"service\":[[\"a\",1,2]]"),
         "line 2: a service record is not [name, number]"},
        {"a missing field", withCheck("\"misses\":0,", ""), "line 2: no \"misses\""},
    };
    // SCOPED_TRACE tags every failure inside the loop with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DGStageReplay out;
        std::string error;
        EXPECT_FALSE(dgReadStageReplay(c.text, out, error));
        EXPECT_NE(error.find("replay " + c.reason), std::string::npos) << error;
        // A refused file leaves the output with no inputs and no checkpoints, rather than the
        // lines read before the bad one.
        EXPECT_TRUE(out.inputs.empty() && out.checkpoints.empty());
    }
    // The same lines, well formed, are read.
    DGStageReplay out;
    std::string error;
    // The unedited touch and check lines are read without error, so each refusal above comes from
    // its edit and not from these lines.
    EXPECT_TRUE(dgReadStageReplay(header + "\n" + touch + "\n" + check + "\n", out, error)) << error;
}

TEST(StageReplayFile, AFileIsWrittenWholeOrNotAtAll) {
    // The replay file sits in its own scratch folder for this test.
    const std::string dir = owtest::scratchDir("stage_replay_file");
    const std::string path = dir + "/run.jsonl";
    std::string error;
    ASSERT_TRUE(dgWriteStageReplayFile(path, sample(), error)) << error;
    // A successful write leaves no ".tmp" file beside the replay.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    DGStageReplay back;
    ASSERT_TRUE(dgReadStageReplayFile(path, back, error)) << error;
    EXPECT_EQ(back.header, sample().header);
    // A folder that is not there: the old file stays, nothing half-written.
    EXPECT_FALSE(dgWriteStageReplayFile(dir + "/missing/run.jsonl", sample(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(dgReadStageReplayFile(dir + "/none.jsonl", back, error));
    // A failed read names the file it could not open.
    EXPECT_NE(error.find("none.jsonl"), std::string::npos);
}

// ---------------------------------------------------------------- a level recorded and played back

class StageReplay : public dgtest::StageAutoplayTest {
protected:
    // Level 1 on a phone, every picture played by the autoplayer (a miss on
    // the second, a hint on the third), the boss rubbed and tapped on its
    // covered side, until the end panel.
    DGStageReplay recordLevel1() {
        emptyHome();
        EXPECT_TRUE(launchForStage(OWDeviceKind::Phone, 11));
        // Recording must start, giving a non-null result, before the autoplayer's inputs are made.
        EXPECT_NE(recordStage(1, kDGPlayTypeClassic), nullptr);
        dgtest::AutoplayPlan plan;
        plan.missAt = {1};
        plan.hintAt = {2};
        // autoplay answers the number of pictures it played; every normal picture of level 1 must
        // be played.
        EXPECT_EQ(autoplay(plan, DGStage::normalPictureCount(1)), DGStage::normalPictureCount(1));
        EXPECT_TRUE(stepUntil([&] { return buttonOf(DGSpotStageLayer::kTagBossContinue) != nullptr; }, 20));
        steps(1.5f);
        tapNode(buttonOf(DGSpotStageLayer::kTagBossContinue));
        EXPECT_TRUE(waitForPlay());
        // Each pass rubs and taps the first spot still in the array, then steps a frame. The loop
        // ends when the layer is gone, the spots run out or play stops.
        while (stageLayer() && !stageLayer()->spotIndexArray().empty() && inPlay()) {
            const int b = stageLayer()->spotIndexArray().front();
            rubSpot(b, 1);
            tapSpot(b, 1);
            step();
        }
        // The loop waits for the button with this tag to appear, then takes one more step before
        // the recording is stopped.
        EXPECT_TRUE(stepUntil([&] { return buttonOf(117) != nullptr; }, 30));
        steps(1);
        return stopRecording();
    }
};

TEST_F(StageReplay, ARecordedLevelPlaysBackTwiceWithTheSameCheckpoints) {
    const DGStageReplay recorded = recordLevel1();
    // recordLevel1 reports through EXPECT, so this stops the test if anything it called raised a
    // fatal failure.
    ASSERT_FALSE(HasFatalFailure());
    // A whole level gives more than ten checkpoints; fewer would make the comparison below weak.
    ASSERT_GT(recorded.checkpoints.size(), 10u);
    ASSERT_FALSE(recorded.inputs.empty());
    // The last checkpoint is the passed level with its record.
    EXPECT_EQ(recorded.checkpoints.back().stageStatus, kDGStageStatusPassed);
    EXPECT_EQ(recorded.checkpoints.back().modelStatus, kModelBossPicture);
    // Through the file.
    const std::string path = owtest::scratchDir("stage_replay_level1") + "/level1.jsonl";
    std::string error;
    ASSERT_TRUE(dgWriteStageReplayFile(path, recorded, error)) << error;
    DGStageReplay replay;
    ASSERT_TRUE(dgReadStageReplayFile(path, replay, error)) << error;
    // Two runs from the same replay must each match the recording, so a run cannot depend on
    // anything the run before it left behind.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::vector<DGReplayCheckpoint> taken;
        ASSERT_TRUE(playStageReplay(replay, taken, error)) << error;
        EXPECT_EQ(dgReplayCheckpointDifference(replay.checkpoints, taken), "");
    }
}

TEST_F(StageReplay, AReplayOfAnotherBuildOrBundleIsRefused) {
    emptyHome();
    ASSERT_TRUE(launchForStage(OWDeviceKind::Phone, 5));
    ASSERT_NE(recordStage(1, kDGPlayTypeClassic), nullptr);
    // One step is enough to make a short recording whose header carries this build and bundle.
    steps(1);
    const DGStageReplay recorded = stopRecording();
    std::vector<DGReplayCheckpoint> taken;
    std::string error;
    // Another build.
    DGStageReplay other = recorded;
    // Only the build is changed, so the refusal below comes from the build alone.
    other.header.build = "0123456789abcdef";
    EXPECT_FALSE(playStageReplay(other, taken, error));
    EXPECT_NE(error.find("recorded by build 0123456789abcdef, this is build " + std::string(kDGStageReplayBuild)),
              std::string::npos)
        << error;
    // A replay refused for its build takes no checkpoints.
    EXPECT_TRUE(taken.empty());
    // Another bundle: one more level package than the recording's.
    writePackage(9000, {{40, 60, 60, 60, 0}});
    EXPECT_FALSE(playStageReplay(recorded, taken, error));
    EXPECT_NE(error.find("recorded with other level packages"), std::string::npos) << error;
    // The bundle it was recorded with plays it.
    OWFileUtils::setResourceRoot("");
    bundle_.clear();
    EXPECT_TRUE(playStageReplay(recorded, taken, error)) << error;
    EXPECT_EQ(dgReplayCheckpointDifference(recorded.checkpoints, taken), "");
}

}  // namespace
