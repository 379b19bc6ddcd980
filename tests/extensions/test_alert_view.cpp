// Alerts drawn by the engine: shown over the running scene, pressed by taps
// that come through the window and by keys, their delegate told once, and
// their pixels (also written as PNG files for a look).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <GLES/gl.h>

#include <string>
#include <vector>

#include "EAGLView.h"
#include "OWApplication.h"
#include "OWDirectorIOS.h"
#include "OWKeyboard.h"
#include "OWLayer.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWTouchDispatcher.h"
#include "UIAlertView.h"
#include "ow_test_images.h"
#include "ow_test_screen.h"

namespace {

// Records each alert and button index in call order, so the tests can check both which alert
// answered and that it answered only once: a second call for one press would make the size 2.
struct Answers : public UIAlertViewDelegate {
    std::vector<std::pair<UIAlertView*, int32_t>> seen;
    void alertView(UIAlertView* alert, int32_t index) override { seen.emplace_back(alert, index); }
};

// A layer under the alert that notes every touch it gets, and a swallowing
// handler ahead of it (as menus are).
class TouchLog : public OWLayer {
public:
    // Built through owMake with init as its setup step. It counts nothing until it is
    // touch-enabled and added to a running scene, which SetUp does.
    static TouchLog* make() { return owMake(new TouchLog, [](TouchLog* l) { return l->init(); }); }
    // Counts each set of began touches that reaches the layer. The tests expect zero while an
    // alert is shown, which shows that the alert takes touches ahead of the scene.
    void owTouchesBegan(const UITouchSet&, UIEvent*) override { ++touches; }
    int touches = 0;
};
// A targeted delegate that claims every touch it sees. SetUp registers it with the shared
// dispatcher at priority -128, with swallowing on, so it sits ahead of the layer.
class Claimer : public OWObject, public OWTargetedTouchDelegate {
public:
    // Claiming returns true and counts the touch; with swallowing on, a claimed touch goes no
    // further.
    bool owTouchBegan(UITouch*, UIEvent*) override {
        ++claimed;
        return true;
    }
    int claimed = 0;
};

// Each test opens a screen whose scene is a gradient at z -1 under the touch-log layer. It then
// registers the claimer, so both the game's handlers and the alert compete for the same touches.
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // open takes a builder for the first scene and fails when no GL view can be made; the
        // ASSERT then stops the test before anything touches GL.
        ASSERT_TRUE(screen_.open([this] {
            OWScene* scene = OWScene::node();
            scene->addChild(OWLayerGradient::layerWithColor(owc4(40, 120, 60, 255), owc4(150, 200, 90, 255)), -1);
            log_ = TouchLog::make();
            log_->setIsTouchEnabled(true);
            scene->addChild(log_);
            return scene;
        })) << "no GL view";
        claimer_ = OWRef<Claimer>::adopt(new Claimer);
        OWTouchDispatcher::sharedDispatcher()->addTargetedDelegate(claimer_, -128, true);
    }
    void TearDown() override {
        // Leftover alerts are closed without animation and with index -1 before the screen goes
        // away.
        for (UIAlertView* a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
        screen_.close();
        claimer_ = nullptr;
    }

    // Passing another point lifts the finger there instead; the first test uses this to slide off
    // a button.
    void tap(CGPoint gl, CGPoint upAt = CGPointMake(-1, -1)) { screen_.tap(gl, upAt); }
    void key(SDL_Keycode code) { screen_.key(code); }
    // Middle of a rectangle, e.g. origin (10,20) and size 100x40 give (60,40).
    CGPoint centre(CGRect r) { return CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2); }
    // Pixels of the current frame, stored under the alert_view group with the given name.
    std::vector<uint8_t> frame(const std::string& png) { return screen_.frame("alert_view", png); }
    // The tests read bytes 0, 1 and 2 of the returned pixel as red, green and blue.
    static const uint8_t* at(const std::vector<uint8_t>& top, CGPoint gl) { return owtest::Screen::at(top, gl); }

    // Members are destroyed in reverse order, so the pool outlives the screen and the claimer
    // reference.
    OWAutoreleasePool pool_;
    owtest::Screen screen_;
    TouchLog* log_ = nullptr;
    OWRef<Claimer> claimer_;
};

TEST_F(AlertTest, AShownAlertTakesEveryTouchAndATapOnAButtonTellsTheDelegateOnce) {
    Answers answers;
    // Held here: a dismissed alert is let go by the alert list.
    OWRef<UIAlertView> alert(UIAlertView::alertWithTitle("Congratulations", "You got one free hint.", &answers, "Cancel", {"OK"}));
    // The tag is set before the press and checked after it, to show that answering leaves it
    // alone.
    alert->setTag(5);
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    // The cancel button takes index 0 and the other buttons follow from 1.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);

    // Taps beside the buttons, on the panel and on the dimmed scene, reach no one.
    tap(CGPointMake(20, 20));
    // A tap on the panel, but off every button, must reach neither the claimer nor the layer.
    tap(centre(alert->panelFrame()));
    // Sliding off a button does not press it.
    tap(centre(alert->buttonFrame(1)), CGPointMake(20, 700));
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_EQ(claimer_->claimed, 0);
    EXPECT_EQ(log_->touches, 0);
    EXPECT_TRUE(alert->isVisible());

    // A tap that starts and ends on button 1 answers once with index 1 and closes the alert.
    tap(centre(alert->buttonFrame(1)));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].first, alert.get());
    EXPECT_EQ(alert->tag(), 5);
    EXPECT_EQ(answers.seen[0].second, 1);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    // Once the last alert is gone, the director has no notification node left.
    EXPECT_EQ(screen_.director->notificationNode(), nullptr);

    // Closed: taps and keys reach the game again, and the delegate hears nothing more.
    tap(centre(alert->buttonFrame(1)));
    // With no alert up, Escape finds no handler; the earlier tap reached the claimer, so claimed
    // is 1.
    key(SDLK_ESCAPE);
    EXPECT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(claimer_->claimed, 1);
}

// On a landscape-left phone layout, the panel must still be centred in winSize, and tap points
// must be mapped so that button 2 ("B") is hit.
TEST_F(AlertTest, TapsFindTheButtonsWhenTheDirectorTurnsTheContent) {
    // Phones: the director draws landscape on a portrait view.
    screen_.director->setDeviceOrientation(kOWDeviceOrientationLandscapeLeft);
    Answers answers;
    UIAlertView* alert = UIAlertView::alertWithTitle("Title", "Message", &answers, "Cancel", {"A", "B"});
    alert->show();
    const CGRect panel = alert->panelFrame();
    const CGSize win = screen_.director->winSize();
    EXPECT_NEAR(panel.origin.x + panel.size.width / 2, win.width / 2, 1);
    EXPECT_NEAR(panel.origin.y + panel.size.height / 2, win.height / 2, 1);
    tap(centre(alert->buttonFrame(2)));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].second, 2);
    // Set back to portrait so the next test starts upright.
    screen_.director->setDeviceOrientation(kOWDeviceOrientationPortrait);
}

TEST_F(AlertTest, EscPressesCancelAndEnterTheFirstOtherButton) {
    struct Case {
        const char* what;
        std::string cancel;
        std::vector<std::string> others;
        SDL_Keycode key;
        int32_t expected;  // -1: nothing pressed, the alert stays
    };
    // Esc picks cancel (0) when there is one. Enter picks the first other button, or cancel when
    // it is alone. An empty cancel string leaves no cancel button: Esc then does nothing, and
    // Enter gives "Open" index 0.
    const Case cases[] = {
        {"Esc with two buttons", "No", {"Yes"}, SDLK_ESCAPE, 0},
        {"Enter with two buttons", "No", {"Yes"}, SDLK_RETURN, 1},
        {"keypad Enter, three buttons", "Later", {"Rate", "Never"}, SDLK_KP_ENTER, 1},
        {"Enter with only a cancel button", "OK", {}, SDLK_RETURN, 0},
        {"Esc without a cancel button", "", {"Open"}, SDLK_ESCAPE, -1},
        {"Enter without a cancel button", "", {"Open"}, SDLK_RETURN, 0},
        {"another key", "No", {"Yes"}, SDLK_a, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answers answers;
        UIAlertView* alert = UIAlertView::alertWithTitle("Title", "Message", &answers, c.cancel, c.others);
        alert->show();
        key(c.key);
        if (c.expected < 0) {
            EXPECT_TRUE(answers.seen.empty());
            EXPECT_TRUE(alert->isVisible());
            // An alert that stayed up is closed by hand, so the next case starts with none.
            alert->dismissWithClickedButtonIndex(-1, false);
        } else {
            ASSERT_EQ(answers.seen.size(), 1u);
            EXPECT_EQ(answers.seen[0].second, c.expected);
        }
        // Closing an alert must remove its key handler; a handler left behind would make the count
        // above zero.
        EXPECT_EQ(OWKeyboard::handlerCount(), 0u);
        EXPECT_TRUE(answers.seen.size() <= 1);
    }
}

TEST_F(AlertTest, TheNewestAlertAnswersFirstAndADismissTellsNoOne) {
    // The older alert's answer opens a third alert from inside the callback.
    struct Chain : public UIAlertViewDelegate {
        std::vector<std::string> log;
        void alertView(UIAlertView* alert, int32_t index) override {
            log.push_back(alert->title() + ":" + std::to_string(index));
            // A new alert is shown from inside the first alert's callback, while another alert is
            // still up.
            if (alert->title() == "first") UIAlertView::alertWithTitle("third", "", this, "OK")->show();
        }
    } chain;
    UIAlertView* first = UIAlertView::alertWithTitle("first", "", &chain, "Cancel", {"Go"});
    UIAlertView* second = UIAlertView::alertWithTitle("second", "", &chain, "Cancel", {"Go"});
    first->show();
    second->show();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 2u);
    // Enter goes to the newest alert, "second", with index 1, leaving "first" on screen.
    key(SDLK_RETURN);
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    // Answering "first" logs first:1 and brings up "third", so one alert is still visible.
    tap(centre(first->buttonFrame(1)));
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->title(), "third");
    // Closing the alert in code does not call the delegate, so the log holds no entry for "third".
    UIAlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(chain.log, (std::vector<std::string>{"second:1", "first:1"}));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(screen_.director->notificationNode(), nullptr);
}

// While the alert is shown, a notification node set earlier is re-parented under the alert's node,
// so it is still drawn. After the alert closes, it becomes the director's node again with no
// parent.
TEST_F(AlertTest, AnEarlierNotificationNodeIsStillDrawnAndComesBack) {
    OWRef<OWNode> note = OWNode::node();
    screen_.director->setNotificationNode(note);
    UIAlertView* alert = UIAlertView::alertWithTitle("Title", "", nullptr, "OK");
    alert->show();
    EXPECT_NE(screen_.director->notificationNode(), note.get());
    EXPECT_EQ(note->parent(), screen_.director->notificationNode());
    key(SDLK_ESCAPE);
    EXPECT_EQ(screen_.director->notificationNode(), note.get());
    EXPECT_EQ(note->parent(), nullptr);
    // Cleared so that teardown does not keep the node.
    screen_.director->setNotificationNode(nullptr);
}

TEST_F(AlertTest, EnglishAndChineseAlertsDrawOverTheDimmedScene) {
    // The green of the scene's corner before any alert is shown; dimming must lower it.
    const std::vector<uint8_t> before = frame("scene");
    const uint8_t* sceneCorner = at(before, CGPointMake(10, 10));
    const int sceneGreen = sceneCorner[1];

    struct Case {
        const char* png;
        const char* title;
        const char* message;
        const char* cancel;
        const char* other;
    };
    const Case cases[] = {
        {"english", "Do you like Dapplegrove?",
         "If you enjoy spotting the differences, would you rate the game? It only takes a moment.", "No, thanks",
         "Rate it now"},
        {"chinese", "喜欢这个游戏吗？", "如果你喜欢找不同，请给我们评个分吧，只需要一点点时间。", "不了，谢谢",
         "现在就去评分"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        UIAlertView* alert = UIAlertView::alertWithTitle(c.title, c.message, nullptr, c.cancel, {c.other});
        alert->show();
        const std::vector<uint8_t> px = frame(c.png);
        // The scene is dimmed, the panel is light, the title holds dark ink.
        EXPECT_LT(at(px, CGPointMake(10, 10))[1], sceneGreen);
        const CGRect panel = alert->panelFrame();
        // A red value of at least 240, four points inside the panel's top-left corner, marks the
        // panel as light.
        EXPECT_GE(at(px, CGPointMake(panel.origin.x + 4, panel.origin.y + panel.size.height - 4))[0], 240);
        // Counts dark pixels (red under 80) in the band 15 to 45 points below the panel's top,
        // where the title is drawn; at least 101 are needed.
        int ink = 0;
        for (float x = panel.origin.x; x < panel.origin.x + panel.size.width; ++x)
            for (float y = panel.origin.y + panel.size.height - 45; y < panel.origin.y + panel.size.height - 15; ++y)
                ink += at(px, CGPointMake(x, y))[0] < 80;
        EXPECT_GT(ink, 100);
        // Two buttons side by side with blue text.
        int blue = 0;
        const CGRect b = alert->buttonFrame(1);
        for (float x = b.origin.x; x < b.origin.x + b.size.width; ++x)
            for (float y = b.origin.y; y < b.origin.y + b.size.height; ++y) {
                const uint8_t* p = at(px, CGPointMake(x, y));
                // Blue text means blue above 180 with red below 120; more than 30 such pixels are
                // required on button 1.
                blue += p[2] > 180 && p[0] < 120;
            }
        EXPECT_GT(blue, 30);
        // The cancel button sits at the same height as button 1 and to its left.
        EXPECT_EQ(alert->buttonFrame(0).origin.y, b.origin.y);
        EXPECT_LT(alert->buttonFrame(0).origin.x, b.origin.x);
        alert->dismissWithClickedButtonIndex(-1, false);
    }
    // Chinese text is drawn with a font that has its characters (an
    // installed CJK font), Latin text with the bundled font.
    const std::string latin = owAlertFontFile("Rate it now", false);
    const std::string chinese = owAlertFontFile("现在就去评分", false);
    EXPECT_NE(latin.find("DejaVu"), std::string::npos) << latin;
    EXPECT_NE(chinese, latin);
    EXPECT_EQ(chinese.find("DejaVu"), std::string::npos) << chinese;
}

}  // namespace
