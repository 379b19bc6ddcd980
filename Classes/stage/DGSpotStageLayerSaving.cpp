// What a Classic level writes into the player's profile: its progress by the
// stage status, and once per end panel its stars, best score, the
// leaderboard total and the unlocks (the rules are DGStageProgress's).
#include "DGSpotStageLayer.h"
#include "DGStageProgress.h"

void DGSpotStageLayer::saveGameProgress() {
    if (_gameType != kDGPlayTypeClassic) return;
    DGStageProgress progress(_userProfileDoc, DGStageGameService::shared());
    DGStageProgressFields f = progressFields();
    progress.saveGameProgress(f);
    takeProgressFields(f);
}

void DGSpotStageLayer::saveGameScores() {
    if (_gameType != kDGPlayTypeClassic) return;
    DGStageProgress progress(_userProfileDoc, DGStageGameService::shared());
    DGStageProgressFields f = progressFields();
    progress.saveGameScores(f, getStarCount(_currentLevelIndex));
    takeProgressFields(f);
}
