#include "DGMenuSceneMakers.h"

#include "AppHubScene.h"
#include "DGGreenValleyScene.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuScene.h"
#include "DGMultiplayerScene.h"
#include "DGSceneRegistry.h"

void DGRegisterMenuScenes() {
    DGSceneRegistry::registerScene(kDGSceneMenu, [](const DGSceneArgs&) -> OWScene* { return DGMenuScene::node(); });
    DGSceneRegistry::registerScene(kDGSceneFirstLand,
                                   [](const DGSceneArgs&) -> OWScene* { return DGLevelSelectionLandScene::node(); });
    DGSceneRegistry::registerScene(kDGSceneSecondLand,
                                   [](const DGSceneArgs&) -> OWScene* { return DGGreenValleyScene::node(); });
    DGSceneRegistry::registerScene(kDGSceneMultiplayer,
                                   [](const DGSceneArgs&) -> OWScene* { return DGMultiplayerScene::node(); });
    DGSceneRegistry::registerScene(kDGSceneHub, [](const DGSceneArgs&) -> OWScene* { return AppHubScene::scene(); });
}
