/*
 * Fills the scene registry with one maker per menu scene id. Each maker is a lambda that builds a
 * fresh scene from DGSceneArgs, and only the Zen/Boss menu and the stage read those arguments.
 * Other libraries can then ask the registry for a scene by id instead of naming these classes.
 */
#include "DGMenuSceneMakers.h"

#include "AppHubScene.h"
#include "DGGreenValleyScene.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuScene.h"
#include "DGMultiplayerScene.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageScene.h"
#include "DGZenAndBossSpotMenuScene.h"

void DGRegisterMenuScenes() {
    DGSceneRegistry::registerScene(kDGSceneMenu, [](const DGSceneArgs&) -> OWScene* { return DGMenuScene::node(); });
    DGSceneRegistry::registerScene(kDGSceneFirstLand,
                                   [](const DGSceneArgs&) -> OWScene* { return DGLevelSelectionLandScene::node(); });
    DGSceneRegistry::registerScene(kDGSceneSecondLand,
                                   [](const DGSceneArgs&) -> OWScene* { return DGGreenValleyScene::node(); });
    // The Zen and Boss menu: `level` is the menu's type, 1 Zen, 2 Boss.
    DGSceneRegistry::registerScene(kDGSceneZenAndBossMenu, [](const DGSceneArgs& a) -> OWScene* {
        // Any level other than 2, zero included, falls back to the Zen menu, so the menu's init
        // never gets a type it rejects.
        return DGZenAndBossSpotMenuScene::initWithType(a.level == 2 ? 2 : 1);
    });
    DGSceneRegistry::registerScene(kDGSceneEndlessMenu,
                                   [](const DGSceneArgs&) -> OWScene* { return DGEndlessScene::node(); });
    DGSceneRegistry::registerScene(kDGSceneMultiplayer,
                                   [](const DGSceneArgs&) -> OWScene* { return DGMultiplayerScene::node(); });
    DGSceneRegistry::registerScene(kDGSceneHub, [](const DGSceneArgs&) -> OWScene* { return AppHubScene::scene(); });
    // The stage: `level` and `playType` (nullptr for a level or play type it does not play).
    DGSceneRegistry::registerScene(kDGSceneSpotStage, [](const DGSceneArgs& a) -> OWScene* {
        return DGSpotStageScene::initWithLevelIndex(a.level, a.playType);
    });
}
