// Stage replay files. Any bytes are read as a replay file; a file the reader
// takes is written again and read back, and must come back the same (header,
// inputs and checkpoints), and a refused one must say why. Seeds
// (DG_FUZZ_SEED_DIR): the replay in stage_replay_seed.jsonl (a level-1 run
// recorded by the stage fixture, cut short) and one line of every kind.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "DGStageReplay.h"
#include "ow_fuzz_seeds.h"

namespace {

void writeSeeds() {
    std::ifstream in(DG_REPLAY_SEED_FILE, std::ios::binary);
    std::stringstream recorded;
    recorded << in.rdbuf();
    owFuzzWriteSeed("recorded-level1", recorded.str());

    DGStageReplay r;
    r.header.build = kDGStageReplayBuild;
    r.header.packages = {"LevelPackage/Level/DG1.dat"};
    r.header.bundleDigest = std::string(32, 'A');
    r.header.device = "tablet";
    r.header.language = "en";
    r.header.level = 1;
    r.header.playType = 1;
    r.header.profileDigest = std::string(32, 'B');
    for (int phase = 0; phase < 4; ++phase) {
        DGReplayInput t;
        t.frame = phase;
        t.phase = static_cast<DGReplayTouchPhase>(phase);
        t.x = 10.5f * phase;
        t.y = 300;
        r.inputs.push_back(t);
    }
    DGReplayInput life;
    life.frame = 5;
    life.kind = DGReplayInputKind::Lifecycle;
    life.event = DGReplayLifecycle::Foreground;
    DGReplayInput alert;
    alert.frame = 6;
    alert.kind = DGReplayInputKind::Alert;
    alert.alertTag = 5;
    r.inputs.push_back(life);
    r.inputs.push_back(alert);
    DGReplayCheckpoint c;
    c.frame = 6;
    c.levelRecord = std::string(96, '0');
    c.service = {{"Dapplegrove_Level1", 50}};
    r.checkpoints.push_back(c);
    owFuzzWriteSeed("every-kind", dgWriteStageReplay(r));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (owFuzzSeedDir()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    DGStageReplay replay;
    std::string error;
    if (!dgReadStageReplay(text, replay, error)) {
        if (error.rfind("replay line ", 0) != 0) __builtin_trap();
        return 0;
    }
    DGStageReplay again;
    if (!dgReadStageReplay(dgWriteStageReplay(replay), again, error)) __builtin_trap();
    if (!(again.header == replay.header) || again.inputs != replay.inputs || again.checkpoints != replay.checkpoints)
        __builtin_trap();
    return 0;
}
