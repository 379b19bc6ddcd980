/*
 * Keeps a mute flag, an enabled flag and a list of members; each switch is stored, then passed to
 * every member that adopts SNAudioInterruptProtocol, and a new member takes the current values
 * when it is added.
 */
#include "SNAudioInterruptTargetGroup.h"

bool SNAudioInterruptTargetGroup::init() {
    mute_ = false;
    enabled_ = true;
    children_ = OWRef<OWArray>::adopt(new OWArray(32));
    return true;
}

bool SNAudioInterruptTargetGroup::addAudioInterruptTarget(OWObject* interruptibleTarget) {
    auto* member = dynamic_cast<SNAudioInterruptProtocol*>(interruptibleTarget);
    // A null pointer also fails the cast, so null is refused; before init() there is no list and
    // every add fails.
    if (!member || !children_) return false;
    member->setMute(mute_);
    member->setEnabled(enabled_);
    children_->addObject(interruptibleTarget);
    return true;
}

void SNAudioInterruptTargetGroup::removeAudioInterruptTarget(OWObject* interruptibleTarget) {
    if (children_ && interruptibleTarget) children_->removeObject(interruptibleTarget);
}

void SNAudioInterruptTargetGroup::setMute(bool newMuteValue) {
    // Setting the value the group already has returns at once, so members changed directly keep
    // their own state until the group's value actually changes.
    if (newMuteValue == mute_) return;
    mute_ = newMuteValue;
    if (!children_) return;
    for (OWObject* o : owEach<OWObject>(children_.get()))
        if (auto* member = dynamic_cast<SNAudioInterruptProtocol*>(o)) member->setMute(newMuteValue);
}

void SNAudioInterruptTargetGroup::setEnabled(bool enabledValue) {
    if (enabledValue == enabled_) return;
    enabled_ = enabledValue;
    if (!children_) return;
    for (OWObject* o : owEach<OWObject>(children_.get()))
        if (auto* member = dynamic_cast<SNAudioInterruptProtocol*>(o)) member->setEnabled(enabledValue);
}
