// The one object that receives the GL view's touches and hands them to the
// registered handlers.
//
// Targeted handlers always see a touch before standard handlers; within each
// kind a lower priority value comes first, and a new registration goes ahead
// of those of equal priority. A targeted handler claims a touch at began and
// then receives that touch's later phases; a swallowing one hides the touch
// from every handler after it. Standard handlers get the set of touches that
// no swallowing handler took.
//
// Registrations and removals made while a dispatch walks the handlers (from a
// touch callback, or from a dispatch started inside one) are queued and
// applied when the outermost dispatch ends: removals first, then additions,
// then a queued removal of everything.
#pragma once

#include "EAGLView.h"
#include "OWArray.h"
#include "OWObject.h"
#include "OWTouchDelegateProtocol.h"
#include "OWTouchHandler.h"
#include "UITouch.h"

// The callbacks of one touch type.
struct owTouchHandlerHelperData {
    void (OWStandardTouchDelegate::*touchesSel)(const UITouchSet&, UIEvent*) = nullptr;
    // Null for began, whose callback answers whether the touch is claimed.
    void (OWTargetedTouchDelegate::*touchSel)(UITouch*, UIEvent*) = nullptr;
    int type = 0;
};

class OWTouchDispatcher : public OWObject, public EAGLTouchDelegate {
public:
    // The process-wide dispatcher, made on first use and never purged.
    static OWTouchDispatcher* sharedDispatcher();

    OWTouchDispatcher();
    ~OWTouchDispatcher() override;
    bool init();

    // Registers a delegate receiving sets of touches. The handler retains it.
    // Registering a delegate twice gives two handlers.
    void addStandardDelegate(OWStandardTouchDelegate* delegate, int priority);
    // Registers a delegate receiving single touches it claims.
    void addTargetedDelegate(OWTargetedTouchDelegate* delegate, int priority, bool swallowsTouches);

    // Removes the first targeted and the first standard handler of the delegate
    // (identity). Unknown delegates and nullptr are ignored.
    void removeDelegate(OWObject* delegate);
    void removeAllDelegates();

    // The first targeted handler of the delegate, else the first standard one.
    OWTouchHandler* findHandler(OWObject* delegate) const;
    // Sets the priority of the delegate's handler, then re-sorts both kinds.
    void setPriority(int priority, OWObject* delegate);

    // The view's touch entry points; nothing happens while dispatching is off.
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    // Hands one phase (kOWTouchBegan ... kOWTouchCancelled) to the handlers.
    void touches(const UITouchSet& touches, UIEvent* event, int touchType);

    bool dispatchEvents() const { return dispatchEvents_; }
    void setDispatchEvents(bool on) { dispatchEvents_ = on; }

    // The targeted handlers in dispatch order (OWTargetedTouchHandler each).
    OWArray* targetedHandlers() const { return targetedHandlers_.get(); }
    // The standard handlers in dispatch order (OWStandardTouchHandler each).
    OWArray* standardHandlers() const { return standardHandlers_.get(); }
    // True while a dispatch walks the handlers.
    bool isLocked() const { return locked > 0; }

    std::string className() const override { return "OWTouchDispatcher"; }

private:
    void forceAddHandler(OWTouchHandler* handler, OWArray* array);
    void forceRemoveDelegate(OWObject* delegate);
    void forceRemoveAllDelegates();
    static void rearrangeHandlers(OWArray* array);
    void applyQueuedChanges();

    OWRef<OWArray> targetedHandlers_;
    OWRef<OWArray> standardHandlers_;
    // Dispatches walking the arrays: more than one when a touch callback
    // starts a dispatch of its own.
    unsigned locked = 0;
    bool toAdd = false;
    bool toRemove = false;
    OWRef<OWArray> handlersToAdd;
    OWRef<OWArray> handlersToRemove;  // the delegates themselves
    bool toQuit = false;
    bool toRearrange = false;  // a priority changed during a dispatch
    bool dispatchEvents_ = true;
    owTouchHandlerHelperData handlerHelperData[kOWTouchMax];
};
