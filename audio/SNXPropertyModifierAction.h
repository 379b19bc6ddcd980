// A fade as an engine interval action: every frame moves a property
// modifier's audio property one step along its curve, so the fade runs on the
// engine's clock, pauses with its target's actions and stops like any other
// action.
//
// A fade gives way to any other write of its property: when the value it
// finds is not the one it left there, the action removes itself and leaves
// the property to its new owner (a volume set by hand, a mute that reads back
// another value). A newer fade of the same property takes it over as well,
// whichever of the two the action manager steps first in a frame.
#pragma once

#include "OWActionInterval.h"
#include "SNPropertyModifier.h"

class SNSoundSource;

class SNXPropertyModifierAction : public OWActionInterval {
public:
    SNXPropertyModifierAction() = default;
    ~SNXPropertyModifierAction() override;
    std::string className() const override { return "SNXPropertyModifierAction"; }

    static SNXPropertyModifierAction* actionWithDuration(owSeconds duration, SNPropertyModifier* modifier);
    // Fades the sound engine's master gain (stopping stops every sound).
    static void fadeSoundEffects(owSeconds duration, float finalVolume, int curveType, bool shouldStop);
    // Fades one sound source's gain (stopping stops the source).
    static void fadeSoundEffect(owSeconds duration, float finalVolume, int curveType, bool shouldStop,
                                SNSoundSource* effect);
    // Fades the music channel's volume (stopping pauses the channel).
    static void fadeBackgroundMusic(owSeconds duration, float finalVolume, int curveType, bool shouldStop);

    // Retains the modifier; the property's value now is the last value set.
    bool initWithDuration(owSeconds duration, SNPropertyModifier* modifier);
    // Same duration, same (shared) modifier.
    SNXPropertyModifierAction* copy() const override;
    // Starting makes this action the owner of its property.
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;

    SNPropertyModifier* modifier() const { return modifier_.get(); }
    float lastSetValue() const { return lastSetValue_; }

private:
    void giveUpProperty();

    OWRef<SNPropertyModifier> modifier_;
    float lastSetValue_ = 0.0f;
};
