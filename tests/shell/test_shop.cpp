// The shop of free hints over the launched game's main menu: its nodes and
// tags, each offer's effect (link, one-time flag, hints, disabled button on
// the next opening), posts that can never be sent and so never pay, the
// sharing glue's reports, the help panel, and leaving. Frames of the shop on
// a tablet and on phones are written as PNG files for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DGOpenLink.h"
#include "DGShareConfigurator.h"
#include "DGWebService.h"
#include "OWLabelTTF.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWScrollView.h"
#include "OWSettings.h"
#include "OWSharing.h"
#include "OWSpriteFrame.h"
#include "launched_menu_fixture.h"
#include "ow_test_images.h"
#include "ow_test_no_browser.h"
#include "ow_test_node_rect.h"
#include "ow_test_screen_checks.h"
#include "ow_test_told_alerts.h"

namespace {

using Tag = DGDapplegroveAppDelegate::ShopTag;

class Shop : public dgtest::LaunchedMenuTest {
protected:
    void SetUp() override {
        LaunchedMenuTest::SetUp();
        OWSettings::set(DGWebService::kHostSetting, "stats.test.invalid");
    }
    void TearDown() override {
        LaunchedMenuTest::TearDown();
        OWSettings::clear(DGWebService::kHostSetting);
    }

    // Launches the game (Chinese or not) and brings the menu to rest.
    DGMenuLayer* start(OWDeviceKind kind = OWDeviceKind::Tablet, bool chinese = false) {
        DGMenuLayer* menu = startOnMenu(kind, [chinese] {
            OWPlistValue languages = OWPlistValue::array();
            languages.append(OWPlistValue::string(chinese ? "zh-Hans" : "en"));
            OWUserDefaults::standardUserDefaults()->setObject(languages, "AppleLanguages");
            OWUserDefaults::standardUserDefaults()->synchronize();
        });
        run(5.5f);
        return menu;
    }

    // The menu's Store button.
    void openShop(DGMenuLayer* menu) {
        OWNode* store = menu->getChildByTag(DGMenuLayer::kTagStore);
        ASSERT_NE(store, nullptr);
        ASSERT_FALSE(store->children()->count() == 0);
        tapNode(dynamic_cast<OWNode*>(store->children()->objectAtIndex(0)));
        run(0.1f);
    }

    std::string frame(const std::string& name) { return LaunchedMenuTest::frame("shop", name); }

    int32_t hints() { return profile(delegate.get())->vipHintCount(); }
    static bool flag(const char* key) { return OWUserDefaults::standardUserDefaults()->boolForKey(key); }

    // The one alert on screen (title, message), dismissed.
    static std::pair<std::string, std::string> takeAlert() {
        auto alerts = UIAlertView::visibleAlerts();
        if (alerts.size() != 1) return {"<" + std::to_string(alerts.size()) + " alerts>", ""};
        auto said = std::make_pair(alerts[0]->title(), alerts[0]->message());
        alerts[0]->dismissWithClickedButtonIndex(0, false);
        return said;
    }
};

TEST_F(Shop, OpensFromTheStoreButtonWithItsNodesAndTheBackButtonLeavesIt) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    profile(delegate.get())->setVipHintCount(7);
    openShop(menu);
    EXPECT_TRUE(menu->isFrozen());
    EXPECT_EQ(delegate->shopParent(), menu);
    const struct {
        int32_t tag, z;
    } nodes[] = {{Tag::kShopTagBackground, 99}, {Tag::kShopTagBatch, 2}, {Tag::kShopTagTitleBar, 100},
                 {Tag::kShopTagScrollView, 99}};
    for (const auto& n : nodes) {
        OWNode* node = menu->getChildByTag(n.tag);
        ASSERT_NE(node, nullptr) << n.tag;
        EXPECT_EQ(node->zOrder(), n.z) << n.tag;
    }
    auto* scroll = dynamic_cast<OWScrollView*>(menu->getChildByTag(Tag::kShopTagScrollView));
    ASSERT_NE(scroll, nullptr);
    OWNode* content = scroll->container()->getChildByTag(Tag::kShopTagContent);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(scroll->minZoomScale(), 1.0f);
    EXPECT_EQ(scroll->maxZoomScale(), 1.0f);
    OWNode* bar = menu->getChildByTag(Tag::kShopTagTitleBar);
    EXPECT_EQ(bar->positionInPixels().y, 768);
    EXPECT_EQ(scroll->viewSize().height, 768 - bar->contentSizeInPixels().height);
    ASSERT_NE(delegate->ownLabelNumber(), nullptr);
    EXPECT_EQ(delegate->ownLabelNumber()->string(), "7");
    for (int offer = 2; offer <= 5; ++offer) {
        OWMenuItemSprite* item = delegate->freeItemMenuSprite(offer);
        ASSERT_NE(item, nullptr) << offer;
        EXPECT_TRUE(item->isEnabled()) << offer;
        EXPECT_EQ(item->parent()->parent(), content) << offer;  // menus under the content take scrolling
    }
    EXPECT_EQ(delegate->freeItemMenuSprite(1), nullptr);
    // Each offer sits below the one before, in one column left of the
    // middle, with its words at its right.
    float lastY = 1e9f;
    const float column = delegate->freeItemMenuSprite(2)->parent()->position().x;
    EXPECT_LT(column, content->contentSize().width / 2);
    for (int offer = 2; offer <= 5; ++offer) {
        OWMenuItemSprite* item = delegate->freeItemMenuSprite(offer);
        const CGPoint at = item->parent()->position();
        EXPECT_LT(at.y, lastY) << offer;
        EXPECT_EQ(at.x, column) << offer;
        OWNode* words = content->getChildByTag(DGDapplegroveAppDelegate::kShopTagOfferWordsBase + offer);
        ASSERT_NE(words, nullptr) << offer;
        EXPECT_GE(words->position().x, at.x + item->contentSize().width / 2) << offer;
        EXPECT_EQ(words->position().y, at.y) << offer;
        lastY = at.y;
    }
    EXPECT_NE(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("freeBubble2"), nullptr);
    frame("tablet");

    // The back button: the menu thaws and every node of the shop goes.
    OWMenu* back = nullptr;
    for (OWNode* child : owEach<OWNode>(bar->children()))
        if (auto* m = dynamic_cast<OWMenu*>(child)) back = m;
    ASSERT_NE(back, nullptr);
    tapNode(dynamic_cast<OWNode*>(back->children()->objectAtIndex(0)));
    run(0.1f);
    for (const auto& n : nodes) EXPECT_EQ(menu->getChildByTag(n.tag), nullptr) << n.tag;
    EXPECT_FALSE(menu->isFrozen());
    EXPECT_EQ(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("freeBubble2"), nullptr);
    EXPECT_EQ(delegate->shopParent(), nullptr);
    frame("tablet-after");
}

TEST_F(Shop, PhonesCoverTheScreenAndPlaceTheTitleBarAtTheTopOfTheLayout) {
    for (OWDeviceKind kind : {OWDeviceKind::PhoneHD, OWDeviceKind::Phone}) {
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(kind));
        DGMenuLayer* menu = start(kind);
        ASSERT_NE(menu, nullptr);
        openShop(menu);
        OWNode* bar = menu->getChildByTag(Tag::kShopTagTitleBar);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->positionInPixels().x, 28);
        EXPECT_EQ(bar->positionInPixels().y, 680);
        OWNode* background = menu->getChildByTag(Tag::kShopTagBackground);
        ASSERT_NE(background, nullptr);
        EXPECT_FLOAT_EQ(background->positionInPixels().x, -64.8026f);
        // The list opens at its top, brought into range at the first frame:
        // the first offer on the screen, under the title bar.
        auto* scroll = dynamic_cast<OWScrollView*>(menu->getChildByTag(Tag::kShopTagScrollView));
        ASSERT_NE(scroll, nullptr);
        EXPECT_FLOAT_EQ(scroll->contentOffset().y, scroll->minContainerOffset().y);
        OWMenuItemSprite* offer2 = delegate->freeItemMenuSprite(2);
        ASSERT_NE(offer2, nullptr);
        const CGSize s = offer2->contentSize();
        const CGPoint middle = offer2->convertToWorldSpace(CGPointMake(s.width / 2, s.height / 2));
        const CGSize win = OWDirector::sharedDirector()->winSize();
        EXPECT_GT(middle.y, 0);
        EXPECT_LT(middle.y, bar->convertToWorldSpace(CGPointZero).y);
        EXPECT_GT(middle.x, 0);
        EXPECT_LT(middle.x, win.width);
        frame(kind == OWDeviceKind::PhoneHD ? "phone-hd" : "phone");
    }
}

TEST_F(Shop, OnAPhoneADragOverAnOfferScrollsTheOffersWithoutTakingIt) {
    DGMenuLayer* menu = start(OWDeviceKind::Phone);
    ASSERT_NE(menu, nullptr);
    profile(delegate.get())->setVipHintCount(0);
    openShop(menu);
    auto* scroll = dynamic_cast<OWScrollView*>(menu->getChildByTag(Tag::kShopTagScrollView));
    ASSERT_NE(scroll, nullptr);
    OWMenuItemSprite* offer3 = delegate->freeItemMenuSprite(3);
    OWMenuItemSprite* offer5 = delegate->freeItemMenuSprite(5);
    const CGSize s = offer5->contentSize();
    // Every offer starts whole on the screen (ShopOffersStandWholeBelowTheTitleBar);
    // the content is still taller than the view, so it scrolls.
    EXPECT_GE(offer5->convertToWorldSpace(CGPointZero).y, 0);
    const float before = scroll->contentOffset().y;
    const CGPoint from = offer3->convertToWorldSpace(CGPointMake(s.width / 2, s.height / 2));
    dragGL(from, CGPointMake(from.x, from.y + 60), 8);
    run(1.0f);
    EXPECT_GT(scroll->contentOffset().y, before);
    EXPECT_GE(offer5->convertToWorldSpace(CGPointZero).y, 0);
    EXPECT_FALSE(flag("kGetFreeBubble3"));
    EXPECT_EQ(hints(), 0);
    frame("phone-scrolled");
    // A tap on the offer now in full view takes it.
    tapNode(offer5);
    EXPECT_EQ(hints(), 2);
    takeAlert();
}

// On a machine without a browser the page offers still pay and say so, and
// then say that their page did not open, each in its own words.
TEST_F(Shop, PageOffersWhosePagesDoNotOpenStillPayAndSaySo) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    profile(delegate.get())->setVipHintCount(1);
    openShop(menu);
    owtest::NoBrowser noBrowser;
    const struct {
        const char* name;
        std::function<void()> take;
        int32_t gain;
        const char* reward;
        DGLinkPage page;
    } offers[] = {
        {"Facebook page", [&] { tapNode(delegate->freeItemMenuSprite(3)); }, 3, "GotFreeHints1", DGLinkPages::kFacebook},
        {"other game", [&] { tapNode(delegate->freeItemMenuSprite(5)); }, 2, "GotFreeHints2", DGLinkPages::kOtherGame},
        {"rating", [&] { delegate->freeItemRateCallback(nullptr); }, 3, "GotFreeHints1", DGLinkPages::kReview},
    };
    int32_t expected = 1;
    for (const auto& offer : offers) {
        SCOPED_TRACE(offer.name);
        offer.take();
        expected += offer.gain;
        EXPECT_EQ(hints(), expected);
        const std::vector<UIAlertView*> alerts = owtest::alertsOnceTold(2);
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[0]->message(), OWLocalizedString(offer.reward));
        EXPECT_EQ(alerts[1]->title(), OWLocalizedString(offer.page.titleKey));
        EXPECT_EQ(alerts[1]->message(), dgLinkFailureMessage(offer.page, DGLinkFailure::kNoBrowser));
        for (UIAlertView* a : alerts) a->dismissWithClickedButtonIndex(0, false);
    }
    const std::string given = owtest::readText(noBrowser.given());
    EXPECT_EQ(std::count(given.begin(), given.end(), '\n'), 3) << given;
}

// An offer that opens a page shows at once that it is on its way, as every
// link does: a note naming the page under the shop's title bar, whole in the
// window, gone once the opener has ended (then the alert says what happened).
TEST_F(Shop, PageOffersShowAtOnceThatTheirPagesAreOnTheirWay) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    openShop(menu);
    owtest::NoBrowser noBrowser;
    OWNode* parent = delegate->shopParent();
    ASSERT_NE(parent, nullptr);
    OWNode* bar = parent->getChildByTag(DGDapplegroveAppDelegate::kShopTagTitleBar);
    ASSERT_NE(bar, nullptr);
    const struct {
        const char* name;
        void (DGDapplegroveAppDelegate::*take)(OWObject*);
        DGLinkPage page;
    } offers[] = {{"Facebook page", &DGDapplegroveAppDelegate::freeItem3Callback, DGLinkPages::kFacebook},
                  {"other game", &DGDapplegroveAppDelegate::freeItemGotoAppCallback, DGLinkPages::kOtherGame},
                  {"rating", &DGDapplegroveAppDelegate::freeItemRateCallback, DGLinkPages::kReview}};
    for (const auto& offer : offers) {
        SCOPED_TRACE(offer.name);
        ((*delegate).*offer.take)(nullptr);
        OWNode* note = parent->getChildByTag(kDGLinkNoteTag);
        ASSERT_NE(note, nullptr) << "nothing shows while the page is on its way";
        const std::vector<owtest::DrawnText> words = owtest::drawnTexts(note);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_NE(words[0].text.find(OWLocalizedString(offer.page.nameKey)), std::string::npos) << words[0].text;
        const CGRect n = owtest::worldRect(note);
        EXPECT_TRUE(owtest::screen_checks::inside(n, director->winSize()));
        EXPECT_LE(n.origin.y + n.size.height, owtest::worldRect(bar).origin.y) << "the note covers the title bar";
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u) << "only the reward is told before the opener ends";
        const std::vector<UIAlertView*> alerts = owtest::alertsOnceTold(2);
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[1]->title(), OWLocalizedString(offer.page.titleKey));
        owtest::runMainUntil([&] { return parent->getChildByTag(kDGLinkNoteTag) == nullptr; });
        EXPECT_EQ(parent->getChildByTag(kDGLinkNoteTag), nullptr) << "the note outlives the opener";
        for (UIAlertView* a : alerts) a->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(Shop, PageOffersPayOnceAndTheirButtonsStayDisabled) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    profile(delegate.get())->setVipHintCount(1);
    openShop(menu);

    // Offer 3 (the maker's Facebook page) and offer 5 (another product), by taps.
    const struct {
        int offer;
        int32_t gain;
        const char* message;
        const char* link;
    } cases[] = {{3, 3, "GotFreeHints1", "https://www.facebook.com/mirthcove"},
                 {5, 2, "GotFreeHints2",
                  "http://stats.test.invalid/statisticsurl/redirect.php?device=iPad&product=DapplegrovePlus&type="}};
    int32_t expected = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offer);
        OWMenuItemSprite* item = delegate->freeItemMenuSprite(c.offer);
        tapNode(item);
        expected += c.gain;
        EXPECT_EQ(hints(), expected);
        EXPECT_EQ(delegate->ownLabelNumber()->string(), std::to_string(expected));
        EXPECT_TRUE(flag(DGDapplegroveAppDelegate::kFreeBubbleKeys[c.offer]));
        EXPECT_FALSE(item->isEnabled());
        EXPECT_NE(links().find(c.link), std::string::npos) << links();
        const auto alert = takeAlert();
        EXPECT_EQ(alert.first, OWLocalizedString("Congratulations"));
        EXPECT_EQ(alert.second, OWLocalizedString(c.message));
        // A second tap on the disabled button pays nothing.
        tapNode(item);
        EXPECT_EQ(hints(), expected);
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    }
    EXPECT_NE(links().find("&lan=en"), std::string::npos) << links();

    // The rating offer (no button in this shop).
    delegate->freeItemRateCallback(nullptr);
    expected += 3;
    EXPECT_EQ(hints(), expected);
    EXPECT_TRUE(flag("kGetFreeBubble1"));
    EXPECT_NE(links().find(Quillhaven::reviewURL()), std::string::npos) << links();
    EXPECT_EQ(takeAlert().second, OWLocalizedString("GotFreeHints1"));

    // Saved in the profile: the next launch has them, and the next shop shows
    // offers 3 and 5 disabled from the start, 2 and 4 still open.
    delegate->closeWhatsAppHelpCallback(nullptr);  // harmless without the panel
    menu = start();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(hints(), expected);
    openShop(menu);
    EXPECT_TRUE(delegate->freeItemMenuSprite(2)->isEnabled());
    EXPECT_FALSE(delegate->freeItemMenuSprite(3)->isEnabled());
    EXPECT_TRUE(delegate->freeItemMenuSprite(4)->isEnabled());
    EXPECT_FALSE(delegate->freeItemMenuSprite(5)->isEnabled());
    EXPECT_EQ(delegate->ownLabelNumber()->string(), std::to_string(expected));
    frame("tablet-rewarded");
}

TEST_F(Shop, PostsAreNeverSentSoTheyNeverPayAndTheOfferSaysWhy) {
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "Chinese" : "other");
        DGMenuLayer* menu = start(OWDeviceKind::Tablet, chinese);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(delegate->isChinese(), chinese);
        profile(delegate.get())->setVipHintCount(4);
        openShop(menu);
        if (chinese) frame("tablet-zh");
        const int32_t sharesBefore = OWShareClient::shareAttempts();
        const int32_t screensBefore = OWMicroblogService::postScreenRequests();
        const std::vector<int> offers = chinese ? std::vector<int>{2, 3, 4} : std::vector<int>{2, 4};
        for (int offer : offers) {
            ::testing::internal::CaptureStderr();
            tapNode(delegate->freeItemMenuSprite(offer));
            run(0.05f);  // the microblog start comes 0.01 s later
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("nothing was posted"), std::string::npos) << said;
            EXPECT_TRUE(delegate->freeItemMenuSprite(offer)->isEnabled()) << offer;
            EXPECT_FALSE(flag(DGDapplegroveAppDelegate::kFreeBubbleKeys[offer])) << offer;
            EXPECT_FALSE(OWShareClient::isActivityIndicatorShown()) << offer;
            // The tap is answered: the player reads why nothing was posted.
            EXPECT_EQ(takeAlert(), std::make_pair(OWLocalizedString("ShareUnavailableTitle"),
                                                  OWLocalizedString("ShareUnavailableMessage")))
                << offer;
        }
        EXPECT_EQ(hints(), 4);
        if (chinese) {
            EXPECT_EQ(OWMicroblogService::postScreenRequests() - screensBefore, 3);
            EXPECT_EQ(delegate->currentShareType(), 2);
        } else {
            EXPECT_EQ(OWShareClient::shareAttempts() - sharesBefore, 2);
            EXPECT_EQ(delegate->shareCurrentItemType(), 2);
        }
        EXPECT_EQ(links(), "");  // no page opened either
        // No account to follow: the follow is tried again after the next post.
        delegate->followWeibo(0);
        EXPECT_FALSE(flag(DGDapplegroveAppDelegate::kSinaWeiboFollowedKey));
    }
}

TEST_F(Shop, TheSharingReportsPayAsTheirOffersSay) {
    // The stand-in never sends these reports; the delegate still answers them
    // as a sharing client would need.
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    profile(delegate.get())->setVipHintCount(0);
    openShop(menu);
    const struct {
        int32_t itemType;
        int offer;  // 0: none
        int32_t hints;
    } finished[] = {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}};
    for (const auto& f : finished) {
        delegate->setShareCurrentItemType(f.itemType);
        delegate->sharerFinishedSending(nullptr);
        EXPECT_EQ(hints(), f.hints) << f.itemType;
        if (f.offer) {
            EXPECT_TRUE(flag(DGDapplegroveAppDelegate::kFreeBubbleKeys[f.offer]));
            EXPECT_FALSE(delegate->freeItemMenuSprite(f.offer)->isEnabled());
            EXPECT_EQ(takeAlert().second, OWLocalizedString("GotFreeHints1"));
        }
    }
    // A microblog post on platform 1 pays offer 3; one outside 0-2 pays without a flag.
    delegate->microblogDidSendPost(nullptr, 0, 1);
    EXPECT_EQ(hints(), 9);
    EXPECT_TRUE(flag("kGetFreeBubble3"));
    EXPECT_FALSE(delegate->freeItemMenuSprite(3)->isEnabled());
    takeAlert();
    delegate->microblogDidSendPost(nullptr, 0, 7);
    EXPECT_EQ(hints(), 12);
    takeAlert();
    run(0.6f);  // the follow: no account here, so nothing is set
    EXPECT_FALSE(flag(DGDapplegroveAppDelegate::kSinaWeiboFollowedKey));

    // The microblog service's questions.
    EXPECT_EQ(delegate->microblogPrivateMessageInvitationText(), "私信邀请！");
    EXPECT_TRUE(delegate->microblogShouldShowAccountInfo(0));
    EXPECT_FALSE(delegate->microblogShouldShowAccountInfo(2));
    EXPECT_EQ(delegate->microblogAccountInfo(1).at("uid"), "Mirthcove");
    EXPECT_EQ(delegate->microblogAccountInfo(0).at("name"), "新浪微博");
    EXPECT_TRUE(delegate->microblogAccountInfo(2).empty());
    EXPECT_TRUE(delegate->microblogPrivateMessageInvitationEnabled(1));
    EXPECT_FALSE(delegate->microblogPrivateMessageInvitationEnabled(0));

    // URLs handed back: the configured Facebook scheme goes to the client (which has no session).
    ASSERT_NE(OWShareClient::sharedConfigurator(), nullptr);
    EXPECT_EQ(OWShareClient::sharedConfigurator()->className(), "DGShareConfigurator");
    const std::string fb = std::string("fb") + DGShareConfigurator::kFacebookAppId + "paid://authorize#token=x";
    EXPECT_FALSE(delegate->handleOpenURL(fb));
    EXPECT_TRUE(delegate->handleOpenURL("fb123://authorize"));
    EXPECT_TRUE(delegate->handleOpenURL("dapplegrove://open"));
}

TEST_F(Shop, TheHelpPanelHoldsTheShopUntilClosedAndLeavingAtPauseKeepsTheBackground) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    openShop(menu);
    auto* scroll = dynamic_cast<OWScrollView*>(menu->getChildByTag(Tag::kShopTagScrollView));
    ASSERT_NE(scroll, nullptr);
    OWMenu* offerMenu = dynamic_cast<OWMenu*>(delegate->freeItemMenuSprite(3)->parent());
    ASSERT_NE(offerMenu, nullptr);
    delegate->whatsAppMenuCallback(nullptr);
    ASSERT_NE(menu->getChildByTag(Tag::kShopTagHelp), nullptr);
    OWNode* close = menu->getChildByTag(Tag::kShopTagHelpClose);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(menu->getChildByTag(Tag::kShopTagHelp)->zOrder(), 103);
    EXPECT_EQ(close->zOrder(), 104);
    EXPECT_FALSE(scroll->isTouchEnabled());
    EXPECT_FALSE(offerMenu->isTouchEnabled());
    // While the panel shows, a tap on an offer does nothing.
    tapNode(delegate->freeItemMenuSprite(3));
    EXPECT_FALSE(flag("kGetFreeBubble3"));
    frame("tablet-help");
    tapNode(dynamic_cast<OWNode*>(close->children()->objectAtIndex(0)));
    EXPECT_EQ(menu->getChildByTag(Tag::kShopTagHelp), nullptr);
    EXPECT_EQ(menu->getChildByTag(Tag::kShopTagHelpClose), nullptr);
    EXPECT_TRUE(scroll->isTouchEnabled());
    EXPECT_TRUE(offerMenu->isTouchEnabled());

    // Left as from the pause menu: the background stays.
    delegate->exitShop(menu, true);
    EXPECT_NE(menu->getChildByTag(Tag::kShopTagBackground), nullptr);
    for (int32_t tag : {Tag::kShopTagBatch, Tag::kShopTagTitleBar, Tag::kShopTagScrollView})
        EXPECT_EQ(menu->getChildByTag(tag), nullptr) << tag;
    // A shop built again on that parent keeps the one background.
    delegate->createShopStuff(menu, nullptr);
    EXPECT_NE(menu->getChildByTag(Tag::kShopTagTitleBar), nullptr);
    int backgrounds = 0;
    for (OWNode* child : owEach<OWNode>(menu->children())) backgrounds += child->tag() == Tag::kShopTagBackground;
    EXPECT_EQ(backgrounds, 1);
    delegate->exitShop(menu, false);
    EXPECT_EQ(menu->getChildByTag(Tag::kShopTagBackground), nullptr);
}

// Each of the four offers, with the words that say what it pays, stands
// whole on the screen under the title bar when the shop opens, on every
// device: none starts cut by the bottom edge or under the bar.
TEST_F(Shop, ShopOffersStandWholeBelowTheTitleBar) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        const std::string device = kind == OWDeviceKind::Tablet ? "tablet" : kind == OWDeviceKind::Phone ? "phone" : "phone-hd";
        SCOPED_TRACE(device);
        DGMenuLayer* menu = start(kind);
        ASSERT_NE(menu, nullptr);
        openShop(menu);
        run(0.2f);
        const CGSize win = director->winSize();
        OWNode* bar = menu->getChildByTag(Tag::kShopTagTitleBar);
        ASSERT_NE(bar, nullptr);
        const float barBottom = owtest::worldRect(bar).origin.y;
        // The offers' menus and words lie on the scroll view's content.
        ASSERT_NE(delegate->freeItemMenuSprite(2), nullptr);
        OWNode* content = delegate->freeItemMenuSprite(2)->parent()->parent();
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(content->tag(), Tag::kShopTagContent);
        for (int offer = 2; offer <= 5; ++offer) {
            std::vector<OWNode*> parts = {delegate->freeItemMenuSprite(offer),
                                          content->getChildByTag(Tag::kShopTagOfferWordsBase + offer)};
            for (OWNode* part : parts) {
                ASSERT_NE(part, nullptr) << "offer " << offer;
                const CGRect r = owtest::worldRect(part);
                EXPECT_GE(r.origin.y, -0.5f) << "offer " << offer << " is cut by the bottom edge";
                EXPECT_LE(r.origin.y + r.size.height, barBottom + 0.5f) << "offer " << offer << " is under the title bar";
                EXPECT_GE(r.origin.x, -0.5f) << "offer " << offer;
                EXPECT_LE(r.origin.x + r.size.width, win.width + 0.5f) << "offer " << offer;
            }
        }
        frame(device + "-offers");
        owtest::expectControlsApartAndInside(director->runningScene(), device + " shop");
    }
}

}  // namespace
