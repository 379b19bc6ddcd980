/*
 * Runs a property modifier as an interval action and settles clashes between fades of the same
 * property. A process-wide map takes (target, modifier class name) to the action started last on
 * it. Starting an action registers it; stopping or destroying it removes the entry only if the
 * action still holds it. Each update steps the modifier only while the action owns the key and the
 * property still reads the value it last wrote; otherwise the action removes itself from the
 * action manager.
 */
#include "SNXPropertyModifierAction.h"

#include <map>
#include <mutex>
#include <utility>

#include "OWActionManager.h"
#include "SNAudioManager.h"
#include "SNSoundSource.h"

namespace {

// The fade that owns each property: the one started last on it. A property is
// the modifier's target and the kind of modifier (gain, pan, pitch, volume).
using PropertyKey = std::pair<OWObject*, std::string>;
std::mutex gOwnersMutex;
// Allocated on first use and never freed; every access goes through gOwnersMutex.
std::map<PropertyKey, SNXPropertyModifierAction*>& owners() {
    static auto* m = new std::map<PropertyKey, SNXPropertyModifierAction*>();
    return *m;
}
// Two fades of the same kind on the same target share a key, so the later one replaces the
// earlier.
PropertyKey keyOf(SNPropertyModifier* m) { return {m->target(), m->className()}; }

// Makes the modifier, wraps it in an action and starts it on the target.
template <class Modifier>
void startFade(OWObject* target, float current, owSeconds duration, float finalVolume, int curveType,
               bool shouldStop) {
    if (!target) return;
    auto* modifier = new Modifier();
    modifier->init(target, curveType, current, finalVolume);
    modifier->setStopTargetWhenComplete(shouldStop);
    SNXPropertyModifierAction* action = SNXPropertyModifierAction::actionWithDuration(duration, modifier);
    // Drops the reference taken by new; the action's OWRef keeps the modifier alive.
    modifier->release();  // the action keeps it
    OWActionManager::sharedManager()->addAction(action, target, false);
}

}  // namespace

SNXPropertyModifierAction* SNXPropertyModifierAction::actionWithDuration(owSeconds duration,
                                                                         SNPropertyModifier* modifier) {
    return owMake(new SNXPropertyModifierAction(),
                  [&](SNXPropertyModifierAction* a) { return a->initWithDuration(duration, modifier); });
}

bool SNXPropertyModifierAction::initWithDuration(owSeconds duration, SNPropertyModifier* modifier) {
    if (!modifier) return false;
    OWActionInterval::initWithDuration(duration);
    modifier_ = modifier;
    // The starting value for the write check in update(): a change by anyone else before the first
    // frame ends the fade.
    lastSetValue_ = modifier->_getTargetProperty();
    return true;
}

SNXPropertyModifierAction* SNXPropertyModifierAction::copy() const {
    auto* a = new SNXPropertyModifierAction();
    // The copy shares the modifier and starts from the property's value at copy time.
    a->initWithDuration(duration_, modifier_.get());
    return a;
}

SNXPropertyModifierAction::~SNXPropertyModifierAction() { giveUpProperty(); }

void SNXPropertyModifierAction::giveUpProperty() {
    if (!modifier_) return;
    std::lock_guard<std::mutex> lk(gOwnersMutex);
    auto it = owners().find(keyOf(modifier_.get()));
    // An entry held by a newer fade is left untouched.
    if (it != owners().end() && it->second == this) owners().erase(it);
}

void SNXPropertyModifierAction::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    if (!modifier_) return;
    std::lock_guard<std::mutex> lk(gOwnersMutex);
    owners()[keyOf(modifier_.get())] = this;
}

void SNXPropertyModifierAction::stop() {
    giveUpProperty();
    OWActionInterval::stop();
}

void SNXPropertyModifierAction::update(owSeconds t) {
    if (!modifier_) return;
    bool owner;
    {
        std::lock_guard<std::mutex> lk(gOwnersMutex);
        auto it = owners().find(keyOf(modifier_.get()));
        // With no entry (the key was given up), the action still counts as owner.
        owner = it == owners().end() || it->second == this;
    }
    const float now = modifier_->_getTargetProperty();
    // Exact float comparison: a fade that set 0.5 and then reads 0.8, written by hand, removes
    // itself. The value is read back after modify() so the next frame compares against what the
    // target stored.
    if (owner && now == lastSetValue_) {
        modifier_->modify(t);
        lastSetValue_ = modifier_->_getTargetProperty();
    } else {
        // A newer fade took the property, or someone else wrote it since the
        // last frame: they own it now.
        OWActionManager::sharedManager()->removeAction(this);
    }
}

void SNXPropertyModifierAction::fadeSoundEffects(owSeconds duration, float finalVolume, int curveType,
                                                 bool shouldStop) {
    SNSoundEngine* engine = SNAudioManager::sharedManager()->soundEngine();
    if (!engine) return;
    startFade<SNSoundEngineFader>(engine, engine->masterGain(), duration, finalVolume, curveType, shouldStop);
}

void SNXPropertyModifierAction::fadeSoundEffect(owSeconds duration, float finalVolume, int curveType,
                                                bool shouldStop, SNSoundSource* effect) {
    if (!effect) return;
    startFade<SNSoundSourceFader>(effect, effect->gain(), duration, finalVolume, curveType, shouldStop);
}

void SNXPropertyModifierAction::fadeBackgroundMusic(owSeconds duration, float finalVolume, int curveType,
                                                    bool shouldStop) {
    // Channel 0 is the channel this fade treats as the music.
    SNLongAudioSource* music = SNAudioManager::sharedManager()->audioSourceForChannel(0);
    if (!music) return;
    startFade<SNLongAudioSourceFader>(music, music->volume(), duration, finalVolume, curveType, shouldStop);
}
