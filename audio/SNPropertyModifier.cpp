/*
 * Implements the property modifiers. init stores a target with a start and end value and builds a
 * curve interpolator, and modify(t) turns a progress value into one property write through the
 * virtual _setTargetProperty hook. The base hooks do nothing. Each subclass casts the target to
 * the class it drives, writes gain, pan, pitch, master gain or volume, and skips a target of any
 * other class. Completion can stop the target through _stopTarget, which stops, stops all sounds
 * or pauses, depending on the subclass.
 */
#include "SNPropertyModifier.h"

#include "SNLongAudioSource.h"
#include "SNSoundEngine.h"
#include "SNSoundSource.h"

bool SNPropertyModifier::init(OWObject* theTarget, int interpolationType, float startVal, float endVal) {
    target_ = theTarget;
    startValue_ = startVal;
    endValue_ = endVal;
    auto* interpolator = new SNFloatInterpolator();
    interpolator->init(interpolationType, startVal, endVal);
    // A second init replaces the earlier interpolator with a fresh one built from the new curve
    // and values.
    interpolator_ = OWRef<SNFloatInterpolator>::adopt(interpolator);
    stopTargetWhenComplete_ = false;
    return true;
}

void SNPropertyModifier::modify(float t) {
    // At t >= 1 the end value is written directly instead of the curve's value, so the last step
    // lands exactly on endValue_ even if t overshoots. The target is stopped only on this branch.
    if (t >= 1.0f) {
        _setTargetProperty(endValue_);
        if (stopTargetWhenComplete_) _stopTarget();
    } else {
        // Before init there is no interpolator, and the property is driven to 0.
        _setTargetProperty(interpolator_ ? interpolator_->interpolate(t) : 0.0f);
    }
}

void SNPropertyModifier::setStartValue(float v) {
    // Both the stored value and the live interpolator change, so a running fade follows the new
    // start from its next modify.
    startValue_ = v;
    if (interpolator_) interpolator_->setStart(v);
}

void SNPropertyModifier::setEndValue(float v) {
    endValue_ = v;
    if (interpolator_) interpolator_->setEnd(v);
}

int SNPropertyModifier::interpolationType() const { return interpolator_ ? interpolator_->interpolationType() : 0; }

void SNPropertyModifier::setInterpolationType(int type) {
    if (interpolator_) interpolator_->setInterpolationType(type);
}

void SNPropertyModifier::_setTargetProperty(float) {}
float SNPropertyModifier::_getTargetProperty() { return 0.0f; }
void SNPropertyModifier::_stopTarget() {}

// --- Sound source: gain, pan, pitch ---

namespace {
// A failed cast gives null, and every sound-source hook below then does nothing or reads 0.
SNSoundSource* asSource(OWObject* o) { return dynamic_cast<SNSoundSource*>(o); }
}  // namespace

void SNSoundSourceFader::_setTargetProperty(float value) {
    if (auto* s = asSource(target_)) s->setGain(value);
}
float SNSoundSourceFader::_getTargetProperty() {
    auto* s = asSource(target_);
    return s ? s->gain() : 0.0f;
}
void SNSoundSourceFader::_stopTarget() {
    if (auto* s = asSource(target_)) s->stop();
}

void SNSoundSourcePanner::_setTargetProperty(float value) {
    if (auto* s = asSource(target_)) s->setPan(value);
}
float SNSoundSourcePanner::_getTargetProperty() {
    auto* s = asSource(target_);
    return s ? s->pan() : 0.0f;
}
void SNSoundSourcePanner::_stopTarget() {
    if (auto* s = asSource(target_)) s->stop();
}

void SNSoundSourcePitchBender::_setTargetProperty(float value) {
    if (auto* s = asSource(target_)) s->setPitch(value);
}
float SNSoundSourcePitchBender::_getTargetProperty() {
    auto* s = asSource(target_);
    return s ? s->pitch() : 0.0f;
}
void SNSoundSourcePitchBender::_stopTarget() {
    if (auto* s = asSource(target_)) s->stop();
}

// --- Sound engine: master gain ---

void SNSoundEngineFader::_setTargetProperty(float value) {
    if (auto* e = dynamic_cast<SNSoundEngine*>(target_.get())) e->setMasterGain(value);
}
float SNSoundEngineFader::_getTargetProperty() {
    auto* e = dynamic_cast<SNSoundEngine*>(target_.get());
    return e ? e->masterGain() : 0.0f;
}
void SNSoundEngineFader::_stopTarget() {
    if (auto* e = dynamic_cast<SNSoundEngine*>(target_.get())) e->stopAllSounds();
}

// --- Long-audio channel: volume ---

void SNLongAudioSourceFader::_setTargetProperty(float value) {
    if (auto* l = dynamic_cast<SNLongAudioSource*>(target_.get())) l->setVolume(value);
}
float SNLongAudioSourceFader::_getTargetProperty() {
    auto* l = dynamic_cast<SNLongAudioSource*>(target_.get());
    return l ? l->volume() : 0.0f;
}
void SNLongAudioSourceFader::_stopTarget() {
    if (auto* l = dynamic_cast<SNLongAudioSource*>(target_.get())) l->pause();
}
