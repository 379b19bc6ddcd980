// Fans mute and enable switches out to a list of members, each of which
// adopts SNAudioInterruptProtocol (sound sources, long audio sources, other
// groups). Members are retained.
#pragma once

#include <string>

#include "OWObject.h"
#include "OWArray.h"
#include "SNSoundEngine.h"

class SNAudioInterruptTargetGroup : public OWObject, public SNAudioInterruptProtocol {
public:
    SNAudioInterruptTargetGroup() = default;
    std::string className() const override { return "SNAudioInterruptTargetGroup"; }

    bool init();
    // Gives the new member the group's mute and enabled state, then appends
    // it. An object that does not adopt the protocol is ignored (answers false).
    bool addAudioInterruptTarget(OWObject* interruptibleTarget);
    // Removes that very object.
    void removeAudioInterruptTarget(OWObject* interruptibleTarget);

    bool mute() override { return mute_; }
    void setMute(bool newMuteValue) override;
    bool enabled() override { return enabled_; }
    void setEnabled(bool enabledValue) override;

    bool mute_ = false;
    bool enabled_ = true;
    OWRef<OWArray> children_;
};
