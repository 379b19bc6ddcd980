/*
 * A menu layer that shows the player's chosen bird look, which hops in place and then sideways
 * without end, and which changes to the next look when tapped, saving the choice in the user
 * profile. init reads the look from the profile and adds the sprite hidden, and startDisplay turns
 * on touches, fades the bird in and starts the loop in which the up-jump callback chains to the
 * forward-jump callback and back again. While a finger rests on the bird its actions are paused,
 * and they resume when the finger slides off, is cancelled or lifts; _twitterBirdChanged records
 * whether a pause is in effect.
 */
#include "DGBirdExSprite.h"

#include <cstdio>

#include "DGDapplegroveAppDelegate.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameSoundManager.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWActionManager.h"
#include "OWDirector.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace DGMenuLayout {

bool isTablet() { return UIDevice::currentDevice()->isTablet(); }

// Tablets get 1. A phone gets 1 only when its window is 960 pixels wide, and 0.5 otherwise.
float retinaScaleSize() {
    if (isTablet()) return 1.0f;
    return OWDirector::sharedDirector()->winSizeInPixels().width == 960.0f ? 1.0f : 0.5f;
}

// On phones the GL point is doubled and shifted by (28, 40) to match the pixel positions given to
// the sprite, so (100, 50) becomes (228, 140).
CGPoint layoutPointOfTouch(const UITouch* touch) {
    const CGPoint gl = OWDirector::sharedDirector()->convertToGL(touch->locationInView(touch->view()));
    if (isTablet()) return gl;
    return CGPointMake(gl.x * 2 + 28, gl.y * 2 + 40);
}

SimpleAudioEngine* soundEngine() {
    GameSoundManager* gsm = GameSoundManager::sharedManager();
    // Returns nullptr while the sound manager is in kGSMStateMade, and its engine otherwise.
    return gsm->state() == kGSMStateMade ? nullptr : gsm->soundEngine();
}

}  // namespace DGMenuLayout

namespace {

std::string lookFrameName(int32_t look) {
    char name[32];
    // Look 3 gives "birdex3.png". The 32-byte buffer holds the name for any int.
    std::snprintf(name, sizeof name, "birdex%d.png", static_cast<int>(look));
    return name;
}

}  // namespace

DGBirdExSprite* DGBirdExSprite::node() {
    return owMake(new DGBirdExSprite, [](DGBirdExSprite* b) { return b->init(); });
}

bool DGBirdExSprite::init() {
    if (!OWLayer::init()) return false;
    _retinaScaleSize = DGMenuLayout::retinaScaleSize();
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    // With no app delegate or profile, the default look is 2.
    _userProfileDoc = app ? app->profileDoc() : nullptr;
    DGUserProfileData* data = _userProfileDoc ? _userProfileDoc->data() : nullptr;
    _currentBirdExIndex = data ? data->birdExIndex() : 2;
    // A look outside the nine (a damaged profile) shows the first one.
    if (_currentBirdExIndex < 0 || _currentBirdExIndex >= kLookCount) _currentBirdExIndex = 0;

    _birdExSprite = OWSprite::spriteWithSpriteFrameName(lookFrameName(_currentBirdExIndex));
    if (!_birdExSprite) return true;  // the sheet is missing: no bird, the menu still works
    if (DGMenuLayout::isTablet()) {
        _birdExSprite->setPositionInPixels(CGPointMake(855, 189));
    } else {
        _birdExSprite->setPositionInPixels(CGPointMake(855, 193));
        _birdExSprite->setScale(1.1f);
    }
    // Stays hidden until startDisplay.
    _birdExSprite->setVisible(false);
    addChild(_birdExSprite, 0, kTagBird);
    return true;
}

void DGBirdExSprite::startDisplay() {
    setIsTouchEnabled(true);
    if (!_birdExSprite) return;
    _birdExSprite->setVisible(true);
    // Hides the bird, waits 0.25 s, shows it and fades it in over 0.25 s, then starts the hop
    // loop.
    _birdExSprite->runAction(OWSequence::actions(
        OWHide::action(), OWDelayTime::actionWithDuration(0.25), OWShow::action(), OWFadeIn::actionWithDuration(0.25),
        OWCallFunc::actionWithTarget(this, static_cast<OWSelectorCallFunc>(&DGBirdExSprite::twitterBirdJumpUpCallBack))));
}

void DGBirdExSprite::pauseTwitterBirdAction() {
    // pauseTarget freezes every action on the sprite mid-hop; the flag tells later touch events
    // that a resume is owed.
    if (_birdExSprite) OWActionManager::sharedManager()->pauseTarget(_birdExSprite);
    _twitterBirdChanged = true;
}

void DGBirdExSprite::resumeTwitterBirdAction() {
    if (_birdExSprite) OWActionManager::sharedManager()->resumeTarget(_birdExSprite);
    _twitterBirdChanged = false;
}

void DGBirdExSprite::twitterBirdJumpUpCallBack() {
    if (!_birdExSprite) return;
    const float height = DGMenuLayout::isTablet() ? 25.0f : 12.0f;
    // Two hops in place over 1 s, then a 0.5 s rest before the sideways jump.
    _birdExSprite->runAction(OWSequence::actions(
        OWJumpBy::actionWithDuration(1.0, CGPointZero, height, 2), OWDelayTime::actionWithDuration(0.5),
        OWCallFunc::actionWithTarget(this,
                                     static_cast<OWSelectorCallFunc>(&DGBirdExSprite::twitterBirdJumpFowardCallBack))));
}

void DGBirdExSprite::twitterBirdJumpFowardCallBack() {
    if (!_birdExSprite) return;
    // The bird flips its facing on every sideways jump and jumps the opposite way to the last one,
    // so it paces back and forth. On a tablet an unflipped bird moves by (-58, 7), and on the next
    // jump by (58, -7), which brings it back to where it started.
    const bool wasFlipped = _birdExSprite->flipX();
    _birdExSprite->setFlipX(!wasFlipped);
    _birdExSprite->setRotation(7);
    const bool small = !DGMenuLayout::isTablet() && _retinaScaleSize == 1.0f;  // 960-pixel phones
    // The distance, vertical offset and jump height are all halved on 960-pixel phones.
    const float d = small ? 29.0f : 58.0f, e = small ? 3.0f : 7.0f, h = small ? 11.0f : 22.0f;
    const CGPoint by = wasFlipped ? CGPointMake(d, -e) : CGPointMake(-d, e);
    _birdExSprite->runAction(OWSequence::actions(
        OWJumpBy::actionWithDuration(0.5, by, h, 1), OWDelayTime::actionWithDuration(0.7),
        OWCallFunc::actionWithTarget(this, static_cast<OWSelectorCallFunc>(&DGBirdExSprite::twitterBirdJumpUpCallBack))));
}

CGRect DGBirdExSprite::rect(OWSprite* sprite) const {
    if (!sprite) return CGRectZero;
    const CGSize s = sprite->contentSizeInPixels();
    // A box in pixels, adjusted for scale and centred on the sprite's position.
    const float w = s.width * sprite->scaleX(), h = s.height * sprite->scaleY();
    const CGPoint p = sprite->positionInPixels();
    return CGRectMake(p.x - w / 2, p.y - h / 2, w, h);
}

bool DGBirdExSprite::containsTouchLocationWith(const UITouchSet& touches, OWSprite* sprite) const {
    // Only the first touch is tested.
    if (touches.empty() || !touches.front() || !sprite) return false;
    return CGRectContainsPoint(rect(sprite), DGMenuLayout::layoutPointOfTouch(touches.front()));
}

void DGBirdExSprite::owTouchesBegan(const UITouchSet& touches, UIEvent* event) {
    (void)event;
    // Each new touch starts with no pause in effect.
    _twitterBirdChanged = false;
    if (!_birdExSprite || !_birdExSprite->visible() || !containsTouchLocationWith(touches, _birdExSprite)) return;
    SimpleAudioEngineGame::playEffectEx(DGMenuLayout::soundEngine(), kDGSoundTable[1], 1.0f, 0.0f, 0.3f);
    pauseTwitterBirdAction();
}

void DGBirdExSprite::owTouchesMoved(const UITouchSet& touches, UIEvent* event) {
    (void)event;
    if (!_birdExSprite) return;
    const bool on = _birdExSprite->visible() && containsTouchLocationWith(touches, _birdExSprite);
    // The flag keeps repeated moves from pausing or resuming more than once.
    if (on && !_twitterBirdChanged) pauseTwitterBirdAction();
    else if (!on && _twitterBirdChanged) resumeTwitterBirdAction();
}

void DGBirdExSprite::owTouchesCancelled(const UITouchSet& touches, UIEvent* event) {
    (void)touches;
    (void)event;
    if (_twitterBirdChanged) resumeTwitterBirdAction();
}

void DGBirdExSprite::owTouchesEnded(const UITouchSet& touches, UIEvent* event) {
    (void)event;
    if (!_birdExSprite || !_birdExSprite->visible() || !containsTouchLocationWith(touches, _birdExSprite)) {
        // Lifted beside the bird without a move off it first: it hops on.
        if (_twitterBirdChanged) resumeTwitterBirdAction();
        return;
    }
    // A tap on the bird resumes its hops and moves to the next look, wrapping from the last look
    // to 0; with nine looks, 8 goes to 0.
    resumeTwitterBirdAction();
    _currentBirdExIndex = _currentBirdExIndex >= kLookCount - 1 ? 0 : _currentBirdExIndex + 1;
    if (DGUserProfileData* data = _userProfileDoc ? _userProfileDoc->data() : nullptr) {
        data->setBirdExIndex(_currentBirdExIndex);
        // A failed save is only logged, and the bird still changes look.
        if (!_userProfileDoc->saveData()) std::fprintf(stderr, "bird: the profile could not be saved\n");
    }
    // If the frame is missing, the sprite keeps its old image, but the saved index has still moved
    // on.
    if (OWSpriteFrame* frame =
            OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(lookFrameName(_currentBirdExIndex)))
        _birdExSprite->setDisplayFrame(frame);
}
