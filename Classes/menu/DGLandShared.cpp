/*
 * Helpers the land screens share for leaving and for their buttons, and they keep no state.
 * openStage runs stopMusic, builds the stage, calls fadeTo and then logs the event, in that order.
 * fadeTo replaces the running scene through a grey fade, and addItemMenu wraps one item in a menu
 * that it adds to a parent.
 */
#include "DGLandShared.h"

#include <cstdio>

#include "DGDapplegroveAppDelegate.h"
#include "DGSpotStageScene.h"
#include "GameSoundManager.h"
#include "OWDirector.h"
#include "OWMenu.h"
#include "OWAnalytics.h"
#include "OWMenuItem.h"
#include "OWScene.h"
#include "OWTransition.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"

namespace DGLand {

void fadeTo(OWScene* next, float seconds) {
    // A null scene leaves the running one in place.
    if (!next) return;
    OWDirector* director = OWDirector::sharedDirector();
    // Without a transition the scene is still replaced, just without the fade.
    if (OWTransitionFade* fade =
            OWTransitionFade::transitionWithDuration(seconds, next, owColor3B{kFadeGrey, kFadeGrey, kFadeGrey}))
        director->replaceScene(fade);
    else
        director->replaceScene(next);
}

void stopMusic(SimpleAudioEngine* engine) {
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (engine && app && app->isGameMusicOn()) engine->stopBackgroundMusic();
}

void click(SimpleAudioEngine* engine) {
    SimpleAudioEngineGame::playEffectEx(engine, kDGSoundTable[1], 1.0f, 0.0f, 0.5f);
}

bool openStage(SimpleAudioEngine* engine, int32_t level, int32_t playType, const std::string& event) {
    // The music stops before the stage is built, so a false return leaves it stopped.
    stopMusic(engine);
    DGSpotStageScene* stage = DGSpotStageScene::initWithLevelIndex(level, playType);
    if (!stage) return false;
    fadeTo(stage, 1.0f);
    OWAnalytics::sharedAnalytics()->logEvent(event);
    return true;
}

OWMenu* addItemMenu(OWNode* parent, OWMenuItem* item, CGPoint pixels, int z, int tag) {
    OWMenu* menu = item ? OWMenu::menuWithItems({item}) : nullptr;
    if (!menu || !parent) return nullptr;
    menu->setPositionInPixels(pixels);
    parent->addChild(menu, z, tag);
    return menu;
}

}  // namespace DGLand
