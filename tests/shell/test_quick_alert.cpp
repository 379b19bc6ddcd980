// The one-call alert: one cancel button, no delegate, shown over the running
// scene; asked from another thread it appears once the main thread runs its
// tasks; without a game window it is only logged.
#include <gtest/gtest.h>

#include <thread>

#include "EAGLView.h"
#include "OWApplication.h"
#include "OWDirectorIOS.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "UIAlertView.h"
#include "UIAlertViewQuick.h"

namespace {

TEST(QuickAlert, WithoutAGameWindowNothingIsShown) {
    // No director or GL view has been set up in this test, so the helper has nothing to show the
    // alert over.
    UIAlertViewHelper::UIAlertViewQuick("Title", "Message", "OK");
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST(QuickAlert, ShowsOneCancelButtonAndNoDelegateFromAnyThread) {
    // The application is reset, then the director is given a 480 x 320 GL view, a running scene
    // and one drawn frame, which the alert needs in order to be shown.
    OWApplication::sharedApplication()->reset();
    OWDirector::setDirectorType(kOWDirectorTypeNSTimer);
    auto* director = dynamic_cast<OWDirectorIOS*>(OWDirector::sharedDirector());
    ASSERT_NE(director, nullptr);
    OWRef<EAGLView> view = EAGLView::viewWithFrame(CGRectMake(0, 0, 480, 320), kEAGLColorFormatRGBA8, 0, true,
                                                   nullptr, false, 0);
    ASSERT_TRUE(view) << "no GL view";
    director->setOpenGLView(view.get());
    director->runWithScene(OWScene::node());
    director->drawScene();

    UIAlertViewHelper::UIAlertViewQuick("Congratulations", "GotOneFreeHint", "OK");
    std::vector<UIAlertView*> shown = UIAlertView::visibleAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "Congratulations");
    EXPECT_EQ(shown[0]->message(), "GotOneFreeHint");
    EXPECT_EQ(shown[0]->numberOfButtons(), 1);
    EXPECT_EQ(shown[0]->cancelButtonIndex(), 0);
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(shown[0]->delegate(), nullptr);
    // Pressing the cancel button is enough to take the alert off the screen, since no delegate
    // answers it.
    shown[0]->pressButton(0);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    // The worker is joined before the check, so an alert shown on the worker would already be
    // visible here.
    std::thread([] { UIAlertViewHelper::UIAlertViewQuick("Later", "From a worker", "OK"); }).join();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());  // posted, not shown on the worker
    // runOnce is called until it returns false. This runs the task that the worker posted, and any
    // task that it posts in turn.
    while (OWRunLoop::mainRunLoop()->runOnce(0)) {
    }
    shown = UIAlertView::visibleAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "Later");
    shown[0]->dismissWithClickedButtonIndex(0, false);

    // Cleanup, in order: leftover main-loop tasks are dropped, the director is ended, stopped and
    // released, then the application is reset and autoreleased objects are drained.
    OWRunLoop::mainRunLoop()->reset();
    director->end();
    director->stopAnimation();
    director->release();
    OWApplication::sharedApplication()->reset();
    OWAutoreleasePool::drainCurrent();
}

}  // namespace
