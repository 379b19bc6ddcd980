// Runs actions on their targets; registered with the shared scheduler as an
// update target of priority 0, so every tick steps every action of every
// target that is not paused, in one pass.
//
// The manager retains each target that has actions and each action. Actions
// may be added, removed and stopped from inside another action's step,
// including the step of the action itself. An action runs on one target at a
// time: adding an action that is already running is refused (logged, ignored).
#pragma once

#include "OWObject.h"

class OWAction;
struct _hashElement;

class OWActionManager : public OWObject {
public:
    static OWActionManager* sharedManager();
    static void purgeSharedManager();

    OWActionManager();
    ~OWActionManager() override;

    void addAction(OWAction* action, OWObject* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(OWObject* target);
    void removeAction(OWAction* action);
    void removeActionByTag(int tag, OWObject* target);
    OWAction* getActionByTag(int tag, OWObject* target);
    unsigned numberOfRunningActionsInTarget(OWObject* target);
    void pauseTarget(OWObject* target);
    void resumeTarget(OWObject* target);

    void update(owSeconds dt) override;

private:
    void deleteHashElement(_hashElement* element);
    void actionAllocWithHashElement(_hashElement* element);
    void removeActionAtIndex(unsigned index, _hashElement* element);

    _hashElement* targets = nullptr;
    _hashElement* currentTarget = nullptr;
    bool currentTargetSalvaged = false;
};
