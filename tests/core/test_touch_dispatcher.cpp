// The touch dispatcher: order, claims, swallowing, the set standard handlers
// get, registrations made during a dispatch (nested ones included), and
// dispatching switched off.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OWTouchDispatcher.h"

namespace {

using Log = std::vector<std::string>;

// Turns a set into the indices of its touches within all, in set order: touches 0 and 1 give "01",
// and a touch not in all adds nothing.
std::string ids(const UITouchSet& set, const std::vector<UITouch*>& all) {
    std::string s;
    for (UITouch* t : set) {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == t) s += std::to_string(i);
    }
    return s;
}

// A targeted delegate that logs "name:phase:touch" and answers `claims` at began.
class Targeted : public OWObject, public OWTargetedTouchDelegate {
public:
    Targeted(std::string name, Log* log, const std::vector<UITouch*>* all, bool claims = true)
        : claims_(claims), name_(std::move(name)), log_(log), all_(all) {}
    // onBegan runs before claims_ is read, so it can change the answer for the very touch being
    // offered.
    bool owTouchBegan(UITouch* t, UIEvent*) override {
        note("began", t);
        if (onBegan) onBegan(t);
        return claims_;
    }
    void owTouchMoved(UITouch* t, UIEvent*) override { note("moved", t); if (onMoved) onMoved(t); }
    void owTouchEnded(UITouch* t, UIEvent*) override { note("ended", t); }
    void owTouchCancelled(UITouch* t, UIEvent*) override { note("cancelled", t); }
    std::function<void(UITouch*)> onBegan, onMoved;
    bool claims_;

private:
    // A single touch is logged as a one-element set.
    void note(const char* phase, UITouch* t) { log_->push_back(name_ + ":" + phase + ":" + ids({t}, *all_)); }
    std::string name_;
    Log* log_;
    const std::vector<UITouch*>* all_;
};

// A standard delegate that logs "name:phase:touches".
class Standard : public OWObject, public OWStandardTouchDelegate {
public:
    Standard(std::string name, Log* log, const std::vector<UITouch*>* all) : name_(std::move(name)), log_(log), all_(all) {}
    void owTouchesBegan(const UITouchSet& s, UIEvent*) override { note("began", s); if (onBegan) onBegan(); }
    void owTouchesMoved(const UITouchSet& s, UIEvent*) override { note("moved", s); }
    void owTouchesEnded(const UITouchSet& s, UIEvent*) override { note("ended", s); }
    void owTouchesCancelled(const UITouchSet& s, UIEvent*) override { note("cancelled", s); }
    std::function<void()> onBegan;

private:
    void note(const char* phase, const UITouchSet& s) { log_->push_back(name_ + ":" + phase + ":" + ids(s, *all_)); }
    std::string name_;
    Log* log_;
    const std::vector<UITouch*>* all_;
};

class TouchDispatcherTest : public ::testing::Test {
protected:
    // The dispatcher is initialized here; the three touches are owned by owned and named by their
    // index in touch, which is what the log prints.
    TouchDispatcherTest() : d(OWRef<OWTouchDispatcher>::adopt(new OWTouchDispatcher)) {
        d->init();
        for (int i = 0; i < 3; ++i) {
            owned.push_back(OWRef<UITouch>::adopt(new UITouch));
            touch.push_back(owned.back().get());
        }
        event = OWRef<UIEvent>::adopt(new UIEvent);
    }
    OWRef<Targeted> targeted(const std::string& name, int prio, bool swallows, bool claims = true) {
        // The returned reference keeps the delegate alive; registering adds the dispatcher's own
        // retain, as the counting test shows.
        auto t = OWRef<Targeted>::adopt(new Targeted(name, &log, &touch, claims));
        d->addTargetedDelegate(t.get(), prio, swallows);
        return t;
    }
    OWRef<Standard> standard(const std::string& name, int prio) {
        auto s = OWRef<Standard>::adopt(new Standard(name, &log, &touch));
        d->addStandardDelegate(s.get(), prio);
        return s;
    }
    UITouchSet set(std::initializer_list<int> which) {
        UITouchSet s;
        for (int i : which) s.push_back(touch[i]);
        return s;
    }

    OWRef<OWTouchDispatcher> d;
    std::vector<OWRef<UITouch>> owned;
    std::vector<UITouch*> touch;
    OWRef<UIEvent> event;
    Log log;
};

TEST_F(TouchDispatcherTest, HandlersAreOfferedTouchesByKindThenPriorityNewestFirstAmongEquals) {
    struct Reg { bool targeted; int prio; const char* name; };
    struct Case { std::vector<Reg> regs; Log expected; };
    // Targeted handlers go by ascending priority, newest first on a tie, giving c, b, a. Standard
    // ones follow, ordered the same way: y at 0, then z, registered after x at 1.
    const std::vector<Case> cases = {
        {{{true, 0, "a"}, {true, -128, "b"}, {true, -128, "c"}}, {"c:began:0", "b:began:0", "a:began:0"}},
        // Standard handlers come after every targeted one, whatever their priority.
        {{{false, -500, "s"}, {true, 10, "t"}, {false, -600, "r"}}, {"t:began:0", "r:began:0", "s:began:0"}},
        {{{false, 1, "x"}, {false, 0, "y"}, {false, 1, "z"}}, {"y:began:0", "z:began:0", "x:began:0"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        d->removeAllDelegates();
        log.clear();
        // Holds the delegates while registered, since the helpers' returned references are
        // temporaries here.
        std::vector<OWRef<OWObject>> keep;
        for (const Reg& r : cases[i].regs) {
            if (r.targeted) keep.emplace_back(targeted(r.name, r.prio, false).get());
            else keep.emplace_back(standard(r.name, r.prio).get());
        }
        d->touchesBegan(set({0}), event);
        EXPECT_EQ(log, cases[i].expected) << "case " << i;
    }
}

TEST_F(TouchDispatcherTest, SwallowingHidesOnlyTheClaimedTouchFromLaterHandlers) {
    auto menu = targeted("menu", -128, true);
    auto later = targeted("later", 0, false, false);
    auto layer = standard("layer", 0);
    // The menu claims only touch 0.
    bool first = true;
    // The flag is set before began returns, so the first offer, touch 0, is claimed and every
    // later one refused.
    menu->onBegan = [&](UITouch*) { menu->claims_ = first; first = false; };

    d->touchesBegan(set({0, 1}), event);
    // Touch 1, refused by the menu and by later, still reaches both later handlers; touch 0 stops
    // at the menu.
    EXPECT_EQ(log, (Log{"menu:began:0", "menu:began:1", "later:began:1", "layer:began:1"}));

    // Later phases: the claimed touch goes to the menu alone; the other one,
    // claimed by nobody, reaches only the standard handler.
    log.clear();
    d->touchesMoved(set({0, 1}), event);
    EXPECT_EQ(log, (Log{"menu:moved:0", "layer:moved:1"}));

    // A touch swallowed by everyone leaves nothing for standard handlers.
    log.clear();
    d->touchesEnded(set({0}), event);
    EXPECT_EQ(log, (Log{"menu:ended:0"}));
}

TEST_F(TouchDispatcherTest, NonSwallowingClaimsLetEveryoneSeeTheTouch) {
    auto scroll = targeted("scroll", -129, false);
    auto menu = targeted("menu", -128, false);
    auto layer = standard("layer", 0);
    d->touchesBegan(set({0}), event);
    d->touchesMoved(set({0}), event);
    // Neither claim swallows, so each phase goes to both targeted handlers and then to the
    // standard one.
    EXPECT_EQ(log, (Log{"scroll:began:0", "menu:began:0", "layer:began:0", "scroll:moved:0", "menu:moved:0",
                        "layer:moved:0"}));
}

TEST_F(TouchDispatcherTest, ClaimsLastFromBeganToEndedOrCancelledOnly) {
    auto yes = targeted("yes", 0, false);
    auto no = targeted("no", 1, false, false);
    d->touchesBegan(set({0, 1}), event);
    // findHandler looks a handler up by its delegate.
    ASSERT_TRUE(yes.get() == d->findHandler(yes.get())->delegate());
    auto* handler = static_cast<OWTargetedTouchHandler*>(d->findHandler(yes.get()));
    // yes claimed touches 0 and 1; no answered false, so it holds none.
    EXPECT_EQ(handler->claimedTouches().count(), 2u);
    EXPECT_EQ(static_cast<OWTargetedTouchHandler*>(d->findHandler(no.get()))->claimedTouches().count(), 0u);

    log.clear();
    d->touchesEnded(set({0}), event);
    d->touchesCancelled(set({1}), event);
    // A phase after the claim ended reaches nobody.
    d->touchesMoved(set({0, 1}), event);
    EXPECT_EQ(log, (Log{"yes:ended:0", "yes:cancelled:1"}));
    // Ended and cancelled each dropped one claim.
    EXPECT_EQ(handler->claimedTouches().count(), 0u);
}

// A delegate of both kinds, as a layer is.
class Both : public OWObject, public OWTargetedTouchDelegate, public OWStandardTouchDelegate {
public:
    // Claims every touch offered.
    bool owTouchBegan(UITouch*, UIEvent*) override { return true; }
};

TEST_F(TouchDispatcherTest, HandlersRetainDelegatesAndRemovalTakesOneOfEachKind) {
    auto both = OWRef<Both>::adopt(new Both);
    const unsigned base = both->retainCount();
    d->addTargetedDelegate(both.get(), 0, false);
    d->addStandardDelegate(both.get(), 0);
    d->addStandardDelegate(both.get(), 0);  // twice gives two handlers
    // One retain per handler, and a standard delegate added twice yields two handlers.
    EXPECT_EQ(both->retainCount(), base + 3);
    EXPECT_EQ(d->standardHandlers()->count(), 2u);

    // Removal takes the targeted handler and one of the two standard ones, from base + 3 to base +
    // 1.
    d->removeDelegate(both.get());
    EXPECT_EQ(d->targetedHandlers()->count(), 0u);
    EXPECT_EQ(d->standardHandlers()->count(), 1u);
    EXPECT_EQ(both->retainCount(), base + 1);

    // Unknown delegates and nullptr change nothing.
    auto stranger = OWRef<Both>::adopt(new Both);
    d->removeDelegate(stranger.get());
    d->removeDelegate(nullptr);
    d->addStandardDelegate(nullptr, 0);
    EXPECT_EQ(d->standardHandlers()->count(), 1u);

    d->removeAllDelegates();
    EXPECT_EQ(both->retainCount(), base);
}

TEST_F(TouchDispatcherTest, SettingAHandlersDelegateMovesTheRetainAndTheTouches) {
    auto first = targeted("first", 0, true);
    auto second = OWRef<Targeted>::adopt(new Targeted("second", &log, &touch));
    // The handler registered for first; its delegate is replaced in place.
    auto* handler = static_cast<OWTargetedTouchHandler*>(d->findHandler(first.get()));
    ASSERT_NE(handler, nullptr);
    const unsigned firstBase = first->retainCount(), secondBase = second->retainCount();
    // The retain moves from first to second, and dispatch now reaches only second.
    handler->setDelegate(second.get());
    EXPECT_EQ(handler->delegate(), second.get());
    EXPECT_EQ(first->retainCount(), firstBase - 1);
    EXPECT_EQ(second->retainCount(), secondBase + 1);
    d->touchesBegan(set({0}), event.get());
    EXPECT_EQ(log, (Log{"second:began:0"}));

    // A delegate without the handler's protocol, or none, is refused.
    auto plain = OWRef<OWObject>::adopt(new OWObject);
    auto onlyStandard = OWRef<Standard>::adopt(new Standard("standard", &log, &touch));
    // A plain object lacks the targeted protocol, Standard has only the standard one, and nullptr
    // has none; each leaves second in place.
    for (OWObject* bad : {plain.get(), static_cast<OWObject*>(onlyStandard.get()), static_cast<OWObject*>(nullptr)}) {
        handler->setDelegate(bad);
        EXPECT_EQ(handler->delegate(), second.get());
        EXPECT_EQ(handler->targetedDelegate(), second.get());
    }

    // The base handler takes any object, nullptr included.
    OWTouchHandler* base = OWTouchHandler::handlerWithDelegate(first.get(), 3);
    base->setDelegate(plain.get());
    EXPECT_EQ(base->delegate(), plain.get());
    base->setDelegate(nullptr);
    EXPECT_EQ(base->delegate(), nullptr);
    OWAutoreleasePool::drainCurrent();
}

TEST_F(TouchDispatcherTest, ChangesMadeDuringADispatchApplyAfterItRemovalsFirst) {
    auto a = targeted("a", 0, false);
    auto s = standard("s", 0);
    auto late = OWRef<Targeted>::adopt(new Targeted("late", &log, &touch));
    auto lateStd = OWRef<Standard>::adopt(new Standard("lateStd", &log, &touch));
    const unsigned sBase = s->retainCount();
    // Inside the dispatch every change is queued, so the targeted table still holds one handler.
    // Afterwards removals apply first, so a is removed and then re-added at priority 5.
    a->onBegan = [&](UITouch*) {
        // Removal and registration of the same delegate: it stays registered.
        d->removeDelegate(a.get());
        d->addTargetedDelegate(a.get(), 5, false);
        d->addTargetedDelegate(late.get(), -1, false);
        d->addStandardDelegate(lateStd.get(), 0);
        d->removeDelegate(s.get());
        EXPECT_TRUE(d->isLocked());
        EXPECT_EQ(d->targetedHandlers()->count(), 1u);
    };
    d->touchesBegan(set({0}), event);
    // The queued removal did not stop s from getting this dispatch, and the
    // new handlers did not see it.
    EXPECT_EQ(log, (Log{"a:began:0", "s:began:0"}));
    EXPECT_FALSE(d->isLocked());
    // The queued removal of s has released it.
    EXPECT_EQ(s->retainCount(), sBase - 1);

    a->onBegan = nullptr;
    log.clear();
    d->touchesBegan(set({1}), event);
    // late at -1 precedes a at 5, and lateStd follows the targeted ones.
    EXPECT_EQ(log, (Log{"late:began:1", "a:began:1", "lateStd:began:1"}));
}

TEST_F(TouchDispatcherTest, RemovalOfEverythingDuringADispatchWaitsForItsEnd) {
    auto a = targeted("a", 0, false);
    auto b = targeted("b", 1, false);
    auto s = standard("s", 0);
    a->onBegan = [&](UITouch*) {
        d->removeAllDelegates();
        d->addTargetedDelegate(a.get(), 0, false);  // applied before the removal of everything
    };
    d->touchesBegan(set({0}), event);
    // The removal of everything is queued, so b and s still get this touch; after it, both tables
    // are empty, a's re-registration included.
    EXPECT_EQ(log, (Log{"a:began:0", "b:began:0", "s:began:0"}));
    EXPECT_EQ(d->targetedHandlers()->count(), 0u);
    EXPECT_EQ(d->standardHandlers()->count(), 0u);
}

TEST_F(TouchDispatcherTest, CancelFromInsideAMovedCallbackEndsClaimsAndDefersChangesToTheOuterDispatch) {
    auto scroll = targeted("scroll", -129, false);
    auto menu = targeted("menu", -128, false);
    auto other = targeted("other", 0, false);
    auto layer = standard("layer", 0);
    auto newcomer = OWRef<Targeted>::adopt(new Targeted("new", &log, &touch));
    d->touchesBegan(set({0}), event);
    log.clear();

    // Runs inside the moved dispatch, so the cancel below is a nested dispatch and the changes
    // around it wait for the outer one.
    scroll->onMoved = [&](UITouch* t) {
        // The scroll layer takes the touch away from everyone, itself included,
        // then claims it back; menu leaves and a newcomer arrives meanwhile.
        menu->onMoved = nullptr;
        d->addTargetedDelegate(newcomer.get(), -200, false);
        // Cancelling reaches every handler claiming the touch, scroll included, then the standard
        // layer, and ends those claims.
        d->touchesCancelled({t}, event);
        d->removeDelegate(menu.get());
        // scroll puts the touch back into its own claims so later phases still reach it.
        static_cast<OWTargetedTouchHandler*>(d->findHandler(scroll.get()))->claimedTouches().addObject(t);
        // The inner dispatch ended, but the outer one still walks the arrays.
        EXPECT_TRUE(d->isLocked());
        EXPECT_EQ(d->targetedHandlers()->count(), 3u);
    };
    d->touchesMoved(set({0}), event);
    // After the cancel only scroll holds the touch again, so the outer moved walk offers it to no
    // other targeted handler, while the unswallowed touch still reaches layer.
    EXPECT_EQ(log, (Log{"scroll:moved:0", "scroll:cancelled:0", "menu:cancelled:0", "other:cancelled:0",
                        "layer:cancelled:0", "layer:moved:0"}));
    EXPECT_FALSE(d->isLocked());
    ASSERT_EQ(d->targetedHandlers()->count(), 3u);
    EXPECT_EQ(d->findHandler(menu.get()), nullptr);
    // newcomer, at -200, sorts ahead of scroll and other once the deferred changes apply.
    EXPECT_EQ(static_cast<OWTouchHandler*>(d->targetedHandlers()->objectAtIndex(0))->delegate(), newcomer.get());

    // Only the scroll layer still holds the touch.
    scroll->onMoved = nullptr;
    log.clear();
    d->touchesEnded(set({0}), event);
    // other lost its claim in the cancel, so it gets no ended.
    EXPECT_EQ(log, (Log{"scroll:ended:0", "layer:ended:0"}));
}

TEST_F(TouchDispatcherTest, ACallbackThatRaisesLeavesTheDispatcherUsable) {
    auto a = targeted("a", 0, false);
    auto b = standard("b", 0);
    a->onBegan = [&](UITouch*) {
        d->removeDelegate(b.get());
        throw ow::Exception("Test", "raised in a touch callback");
    };
    EXPECT_THROW(d->touchesBegan(set({0}), event), ow::Exception);
    // Despite the exception the lock is released and the queued removal of b has been applied.
    EXPECT_FALSE(d->isLocked());
    EXPECT_EQ(d->standardHandlers()->count(), 0u);
}

TEST_F(TouchDispatcherTest, DispatchOffDropsTouchesWithoutTouchingClaims) {
    auto a = targeted("a", 0, true);
    auto s = standard("s", 0);
    d->touchesBegan(set({0}), event);
    log.clear();
    d->setDispatchEvents(false);
    d->touchesBegan(set({1}), event);
    // With dispatch off every phase is dropped and claims stay as they were.
    d->touchesMoved(set({0, 1}), event);
    d->touchesEnded(set({0}), event);
    d->touchesCancelled(set({0}), event);
    EXPECT_TRUE(log.empty());
    // The claim on touch 0 survived the dropped ended and cancelled.
    EXPECT_TRUE(static_cast<OWTargetedTouchHandler*>(d->findHandler(a.get()))->claimedTouches().containsObject(touch[0]));

    d->setDispatchEvents(true);
    d->touchesEnded(set({0, 1}), event);
    // Touch 0 is still claimed by a, which swallows it; touch 1's began was dropped, so nobody
    // claimed it and only s gets it.
    EXPECT_EQ(log, (Log{"a:ended:0", "s:ended:1"}));
}

TEST_F(TouchDispatcherTest, SetPriorityReordersAndWaitsForARunningDispatch) {
    auto a = targeted("a", 0, false);
    auto b = targeted("b", 1, false);
    auto c = targeted("c", 2, false);
    // a moves from 0 to 5, behind b at 1 and c at 2.
    d->setPriority(5, a.get());
    d->touchesBegan(set({0}), event);
    EXPECT_EQ(log, (Log{"b:began:0", "c:began:0", "a:began:0"}));

    // Re-sorting mid-walk would offer the touch twice or skip a handler.
    b->onBegan = [&](UITouch*) { d->setPriority(-5, c.get()); d->setPriority(10, b.get()); };
    log.clear();
    d->touchesBegan(set({1}), event);
    // Changes made during the walk apply only after it: this touch keeps the old order, and the
    // next sees c at -5, a at 5, b at 10.
    EXPECT_EQ(log, (Log{"b:began:1", "c:began:1", "a:began:1"}));
    b->onBegan = nullptr;
    log.clear();
    d->touchesBegan(set({2}), event);
    EXPECT_EQ(log, (Log{"c:began:2", "a:began:2", "b:began:2"}));

    // An unknown delegate only re-sorts.
    auto stranger = OWRef<Both>::adopt(new Both);
    // No handler is added for the unknown delegate; the three remain.
    d->setPriority(-1, stranger.get());
    EXPECT_EQ(d->targetedHandlers()->count(), 3u);
}

TEST_F(TouchDispatcherTest, NarrowedCallbacksAreSkippedButBeganIsAlwaysAsked) {
    struct OnlyBegan : Targeted {
        using Targeted::Targeted;
        // Returning 0 narrows the delegate to no optional callbacks.
        int owTargetedTouchCallbacks() const override { return 0; }
    };
    auto quiet = OWRef<OnlyBegan>::adopt(new OnlyBegan("quiet", &log, &touch));
    d->addTargetedDelegate(quiet.get(), 0, false);
    d->touchesBegan(set({0}), event);
    d->touchesMoved(set({0}), event);
    d->touchesEnded(set({0}), event);
    EXPECT_EQ(log, (Log{"quiet:began:0"}));
    // began was still asked and answered true, yet no claim was kept, so moved and ended never
    // reached it.
    EXPECT_EQ(static_cast<OWTargetedTouchHandler*>(d->findHandler(quiet.get()))->claimedTouches().count(), 0u);
}

TEST_F(TouchDispatcherTest, TheViewsTouchesArriveThroughTheViewDelegateProtocol) {
    auto a = targeted("a", 0, false);
    // Calls go through the dispatcher's EAGLTouchDelegate base and reach the same handlers.
    EAGLTouchDelegate* asView = d.get();
    asView->touchesBegan(set({0}), event);
    asView->touchesMoved(set({0}), event);
    asView->touchesCancelled(set({0}), event);
    EXPECT_EQ(log, (Log{"a:began:0", "a:moved:0", "a:cancelled:0"}));
}

TEST(TouchDispatcherShared, IsOneObjectWithDispatchOn) {
    OWTouchDispatcher* d = OWTouchDispatcher::sharedDispatcher();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, OWTouchDispatcher::sharedDispatcher());
    // The shared dispatcher is the same object on each call and starts with dispatching on.
    EXPECT_TRUE(d->dispatchEvents());
}

}  // namespace
