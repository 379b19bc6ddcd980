// Property modifiers: each moves one float property of an audio object (a
// sound source's gain, pan or pitch, the sound engine's master gain, a
// long-audio channel's volume) from a start value to an end value along a
// curve, as a progress value t that someone else advances goes from 0 to 1.
// The modifier keeps no time of its own; the fade action drives it.
#pragma once

#include <string>

#include "OWObject.h"
#include "SNFloatInterpolator.h"

class SNPropertyModifier : public OWObject {
public:
    SNPropertyModifier() = default;
    std::string className() const override { return "SNPropertyModifier"; }

    // Retains the target (releasing any earlier one); a new interpolator of
    // that curve replaces any earlier one; stopTargetWhenComplete is cleared.
    bool init(OWObject* theTarget, int interpolationType, float startVal, float endVal);

    // Sets the property once: the end value for t >= 1 (then stops the
    // target when asked), else the curve's value at t.
    void modify(float t);

    float startValue() const { return startValue_; }
    void setStartValue(float v);
    float endValue() const { return endValue_; }
    void setEndValue(float v);
    int interpolationType() const;
    void setInterpolationType(int type);
    bool stopTargetWhenComplete() const { return stopTargetWhenComplete_; }
    void setStopTargetWhenComplete(bool stop) { stopTargetWhenComplete_ = stop; }

    // The target operations. The base does nothing and reads 0. A target of
    // another class than a subclass is meant for is left alone (reads 0).
    virtual void _setTargetProperty(float value);
    virtual float _getTargetProperty();
    virtual void _stopTarget();
    // The class of target a modifier is meant for (informative only).
    virtual std::string _allowableType() const { return "OWObject"; }

    OWObject* target() const { return target_.get(); }
    SNFloatInterpolator* interpolator() const { return interpolator_.get(); }

protected:
    OWRef<SNFloatInterpolator> interpolator_;
    float startValue_ = 0.0f;
    float endValue_ = 0.0f;
    OWRef<OWObject> target_;
    bool stopTargetWhenComplete_ = false;
};

// A sound source's gain; stopping stops the source.
class SNSoundSourceFader : public SNPropertyModifier {
public:
    std::string className() const override { return "SNSoundSourceFader"; }
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    std::string _allowableType() const override { return "SNSoundSource"; }
};

// A sound source's pan; stopping stops the source.
class SNSoundSourcePanner : public SNPropertyModifier {
public:
    std::string className() const override { return "SNSoundSourcePanner"; }
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    std::string _allowableType() const override { return "SNSoundSource"; }
};

// A sound source's pitch; stopping stops the source.
class SNSoundSourcePitchBender : public SNPropertyModifier {
public:
    std::string className() const override { return "SNSoundSourcePitchBender"; }
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    std::string _allowableType() const override { return "SNSoundSource"; }
};

// The sound engine's master gain; stopping stops every sound.
class SNSoundEngineFader : public SNPropertyModifier {
public:
    std::string className() const override { return "SNSoundEngineFader"; }
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    std::string _allowableType() const override { return "SNSoundEngine"; }
};

// A long-audio channel's volume; stopping pauses the channel, so that a later
// resume continues from the same place.
class SNLongAudioSourceFader : public SNPropertyModifier {
public:
    std::string className() const override { return "SNLongAudioSourceFader"; }
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    std::string _allowableType() const override { return "SNLongAudioSource"; }
};
