// The level end: entered once from the finds, the misses, the clock or the
// other player's messages.
#include <cstdio>

#include "DGSpotStageLayer.h"

// Until the end panel is built a level end stops play where it stands:
// the status says passed or failed and nothing more is shown.
void DGSpotStageLayer::notifyLevelPass() {
    _stageStatus = kDGStageStatusPassed;
    std::fprintf(stderr, "stage: level %d passed (the end panel is not built yet)\n", _currentLevelIndex);
}

void DGSpotStageLayer::notifyLevelFail() {
    _stageStatus = kDGStageStatusFailed;
    std::fprintf(stderr, "stage: level %d failed (the end panel is not built yet)\n", _currentLevelIndex);
}
