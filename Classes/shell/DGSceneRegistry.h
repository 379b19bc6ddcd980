// Scenes and picture-layer classes by name.
//
// The stage library sits below the menus in the link order, so the stage
// reaches the menu, the lands' level selections, the mode menus, the
// multiplayer scenes and the hub through makers registered here by name
// (the menu library registers its own when the game launches,
// DGRegisterMenuScenes). The stage also makes its picture layers by class
// name, as its choice tables give them: a name nobody registered makes the
// plain picture layer and logs one line, so a level can be played before
// its mini-game layer exists.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CGGeometry.h"

class DGStageBaseLayer;
class OWScene;
class OWSprite;

// What a scene is made with; each maker reads the fields it needs.
struct DGSceneArgs {
    int32_t level = 0;     // a level index, a menu page or a world
    int32_t playType = 0;  // the stage's play type
};

using DGSceneMaker = std::function<OWScene*(const DGSceneArgs&)>;
// Makes an autoreleased picture layer of the given picture size, offset in
// the stage (pixels) and picture sprite.
using DGPictureLayerMaker = std::function<DGStageBaseLayer*(CGSize size, CGPoint offset, OWSprite* sprite)>;

// Scene names.
inline constexpr const char* kDGSceneMenu = "DGMenuScene";
inline constexpr const char* kDGSceneFirstLand = "DGLevelSelectionLandScene";
inline constexpr const char* kDGSceneSecondLand = "DGGreenValleyScene";
inline constexpr const char* kDGSceneZenAndBossMenu = "DGZenAndBossSpotMenuScene";
inline constexpr const char* kDGSceneEndlessMenu = "DGEndlessScene";
inline constexpr const char* kDGSceneMultiplayer = "DGMultiplayerScene";
inline constexpr const char* kDGSceneMultiplayWaiting = "DGMultiplayWaitingScene";
inline constexpr const char* kDGSceneHub = "AppHubScene";
inline constexpr const char* kDGSceneSpotStage = "DGSpotStageScene";

// The class every picture layer derives from, made for unknown names.
inline constexpr const char* kDGPictureLayerBase = "DGStageBaseLayer";

namespace DGSceneRegistry {

// A later registration of the same name replaces the earlier one; an empty
// maker removes the name.
void registerScene(const std::string& name, DGSceneMaker maker);
bool hasScene(const std::string& name);
// The scene the maker of `name` makes, autoreleased; nullptr, with one line
// logged, when nothing is registered under that name.
OWScene* makeScene(const std::string& name, const DGSceneArgs& args = {});

void registerPictureLayer(const std::string& name, DGPictureLayerMaker maker);
bool hasPictureLayer(const std::string& name);
// The layer of the class registered as `name`; for a name nobody
// registered, one line is logged and the base class's layer is made
// (nullptr when that is not registered either).
DGStageBaseLayer* makePictureLayer(const std::string& name, CGSize size, CGPoint offset, OWSprite* sprite);

}  // namespace DGSceneRegistry
