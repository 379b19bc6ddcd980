/*
 * A menu item that shows a normal image, or switches between a normal and a toggle image, and
 * grows while pressed. selected plays the item's sound if game sound is on, records the current
 * scale and runs a tagged scale-up. unselected runs the same tag back to the recorded scale.
 * activate stops all actions, restores that scale and, for switch items, swaps the two images.
 * reset and disable act only on switch items, while colour and opacity reach both images when they
 * support them.
 */
#include "DGMenuItemScale.h"

#include "OWActionInterval.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"

namespace {
OWRGBAProtocol* rgba(OWNode* n) { return dynamic_cast<OWRGBAProtocol*>(n); }
}  // namespace

DGMenuItemScale* DGMenuItemScale::itemFromNormalSprite(OWNode* normal, OWNode* toggle, OWObject* target,
                                                       OWSelectorCallFuncN selector, const char* sound) {
    // The default press scale is 1.25, so the item is 25 percent larger while pressed.
    return itemFromNormalSprite(normal, toggle, target, selector, sound, 1.25f);
}

DGMenuItemScale* DGMenuItemScale::itemFromNormalSprite(OWNode* normal, OWNode* toggle, OWObject* target,
                                                       OWSelectorCallFuncN selector, const char* sound,
                                                       float pressScaleSize) {
    return owMake(new DGMenuItemScale, [&](DGMenuItemScale* i) {
        return i->initFromNormalSprite(normal, toggle, target, selector, sound, pressScaleSize);
    });
}

bool DGMenuItemScale::initFromNormalSprite(OWNode* normal, OWNode* toggle, OWObject* target,
                                           OWSelectorCallFuncN selector, const char* sound, float pressScaleSize) {
    if (!OWMenuItem::initWithTarget(target, selector)) return false;
    sound_ = sound;
    pressScaleSize_ = pressScaleSize;
    originalScale_ = 1.0f;
    isUseful_ = true;
    normalImage_ = normal;
    toggleImage_ = toggle;
    // Giving a toggle image makes the item a switch, and the toggle image starts hidden.
    isSwitch_ = toggle != nullptr;
    if (toggle) toggle->setVisible(false);
    // The item's size comes from the normal image, and is zero without one.
    setContentSizeInPixels(normal ? normal->contentSizeInPixels() : CGSizeMake(0, 0));
    return true;
}

void DGMenuItemScale::selected() {
    if (!isEnabled()) return;
    if (sound_ && SimpleAudioEngineGame::isGameSoundOn())
        SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), sound_, 1.0f, 0.0f, 0.55f);
    OWMenuItem::selected();
    // Replaces any running press or release animation, then scales to pressScaleSize_ times the
    // scale at this moment. For example, 1.25 times 0.8 gives 1.0.
    stopActionByTag(kDGMenuItemScalePressTag);
    originalScale_ = scale();
    OWAction* a = runAction(OWScaleTo::actionWithDuration(kDGMenuItemScalePressTime, pressScaleSize_ * originalScale_));
    a->setTag(kDGMenuItemScalePressTag);
}

void DGMenuItemScale::unselected() {
    if (!isEnabled()) return;
    OWMenuItem::unselected();
    stopActionByTag(kDGMenuItemScalePressTag);
    OWAction* a = runAction(OWScaleTo::actionWithDuration(kDGMenuItemScalePressTime, originalScale_));
    a->setTag(kDGMenuItemScalePressTag);
}

void DGMenuItemScale::activate() {
    if (!isEnabled()) return;
    if (isSwitch_) {
        // Inverting each image's visibility swaps which of the two shows.
        if (normalImage_) normalImage_->setVisible(!normalImage_->visible());
        if (toggleImage_) toggleImage_->setVisible(!toggleImage_->visible());
    }
    // Snaps back to the recorded scale before the target's callback runs.
    stopAllActions();
    setScale(originalScale_);
    OWMenuItem::activate();
}

void DGMenuItemScale::reset() {
    if (!isSwitch_) return;
    isUseful_ = true;
    if (normalImage_) normalImage_->setVisible(true);
    if (toggleImage_) toggleImage_->setVisible(false);
    setIsEnabled(true);
}

void DGMenuItemScale::disable() {
    if (!isSwitch_) return;
    isUseful_ = false;
    if (normalImage_) normalImage_->setVisible(false);
    if (toggleImage_) toggleImage_->setVisible(true);
    setIsEnabled(false);
}

void DGMenuItemScale::draw() {
    // Each image's own drawing and its direct children's, all in the item's
    // frame, without their transforms.
    for (OWNode* image : {normalImage_.get(), toggleImage_.get()}) {
        if (!image || !image->visible()) continue;
        image->draw();
        for (OWNode* child : owEach<OWNode>(image->children())) child->draw();
    }
}

owColor3B DGMenuItemScale::color() const {
    OWRGBAProtocol* p = rgba(normalImage_.get());
    // Returns black, and opacity 0 below, when the normal image is missing or has no colour
    // support.
    return p ? p->color() : owColor3B{0, 0, 0};
}

uint8_t DGMenuItemScale::opacity() const {
    OWRGBAProtocol* p = rgba(normalImage_.get());
    return p ? p->opacity() : 0;
}

void DGMenuItemScale::setColor(owColor3B color) {
    for (OWNode* n : {normalImage_.get(), toggleImage_.get()})
        if (OWRGBAProtocol* p = rgba(n)) p->setColor(color);
}

void DGMenuItemScale::setOpacity(uint8_t opacity) {
    for (OWNode* n : {normalImage_.get(), toggleImage_.get()})
        if (OWRGBAProtocol* p = rgba(n)) p->setOpacity(opacity);
}
