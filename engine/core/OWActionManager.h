// Runs actions on their targets; registered with the shared scheduler as an
// update target of priority 0.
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
    _hashElement* targets = nullptr;
    _hashElement* currentTarget = nullptr;
    bool currentTargetSalvaged = false;
};
