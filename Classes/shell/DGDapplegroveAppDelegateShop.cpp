// The shop of free hints, laid over the main menu or the pause menu, and the
// glue of the sharing services. Each offer rewards once; its one-time flag is
// a user-defaults key. Posts (Facebook, Twitter, the microblogs) pay when the
// service reports them sent; opening a page pays at once.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DGDapplegroveAppDelegate.h"
#include "DGOpenLink.h"
#include "DGShareConfigurator.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "DGWebService.h"
#include "GameSoundManager.h"
#include "OWDirector.h"
#include "OWLabelTTF.h"
#include "OWLayer.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWRemoteSprite.h"
#include "OWScheduler.h"
#include "OWScrollView.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWUserDefaults.h"
#include "Quillhaven.h"
#include "RootViewController.h"
#include "UIAlertViewQuick.h"
#include "UIDevice.h"
#include "owTypes.h"

namespace {

// createShopStuff loads the sheet and its texture, and exitShop unloads both, so each time the
// shop opens they are loaded again.
constexpr const char* kShopSheet = "Shop_Res.plist";
constexpr const char* kShopTexture = "Shop_Res.png";
constexpr const char* kContentImage = "ShopTransparentBg.png";
constexpr const char* kPlaceholderImage = "freeItemPlacehold.png";
constexpr const char* kPlaceholderGrayImage = "freeItemPlacehold-gray.png";

// The code under which the maker's statistics redirect names the product offer 5 promotes.
constexpr const char* kOtherProductType = "zazudorizazi";
// The tweet text of offer 4. The link shared with it is the free edition's store address.
constexpr const char* kTwitterText =
    "I am spotting differences in the gardens of Dapplegrove Vuro - free to play, come and find them all!";

// The maker's Facebook page (the same page as the menu's link board opens).
constexpr const char* kMakerFacebookPage = "https://www.facebook.com/mirthcove";

// The maker's microblog account.
constexpr const char* kMakerMicroblogUid = "2714630861";
// Both microblog accounts in microblogAccountInfo give this as their location.
constexpr const char* kMakerCity = "Hangzhou";
constexpr const char* kMakerAccountDescription = "Mirthcove makes cheerful little games.";

// Every shop button plays this one effect.
void click() { GameSoundManager::playEffectEx(kDGSoundTable[1], 1.0f, 0.0f, 1.0f); }

bool isTablet() { return UIDevice::currentDevice()->isTablet(); }

std::string firstLanguage() {
    auto languages = OWUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
    return languages && !languages->elements().empty() ? languages->elements().front().stringValue() : "";
}

// Writes true and synchronizes at once, so a reward's one-time flag is on disk right after the
// reward.
void setFlag(const char* key) {
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    defaults->setBool(true, key);
    defaults->synchronize();
}

// A menu of one item at a point of its parent.
OWMenu* menuOf(OWMenuItem* item, CGPoint at) {
    // Returns null if the menu cannot be made, and the callers then add nothing. The item sits at
    // the menu's origin, so the menu's position alone places it.
    OWMenu* menu = OWMenu::menuWithItems({item});
    if (!menu) return nullptr;
    item->setPosition(CGPointZero);
    menu->setPosition(at);
    return menu;
}

OWSprite* frameSprite(const char* name) { return OWSprite::spriteWithSpriteFrameName(name); }

// A share that this device cannot make says so: the offer stays open and pays nothing.
void tellShareUnavailable() {
    UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString("ShareUnavailableTitle"),
                                        OWLocalizedString("ShareUnavailableMessage"), "OK");
}

}  // namespace

// Maps offers 1 to 5 to their menu items. Any other number gives null, which makes disableFreeItem
// do nothing.
OWMenuItemSprite* DGDapplegroveAppDelegate::freeItemMenuSprite(int offer) const {
    switch (offer) {
    case 1: return m_freeItem1MenuSprite.get();
    case 2: return m_freeItem2MenuSprite.get();
    case 3: return m_freeItem3MenuSprite.get();
    case 4: return m_freeItem4MenuSprite.get();
    case 5: return m_freeItem5MenuSprite.get();
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- building and leaving

void DGDapplegroveAppDelegate::createShopStuff(OWNode* parent, OWSelectorCallFuncN closeSelector) {
    // Without a parent nothing is built, and m_shopParent keeps its old value.
    if (!parent) return;
    OWDirector* director = OWDirector::sharedDirector();
    const bool tablet = isTablet();
    const bool inStage = runningSceneIsStage();
    const bool phoneInStage = inStage && !tablet;
    const CGSize winPx = director->winSizeInPixels();
    // A retina scale of 0 or less counts as 1, so the divisions below never divide by zero.
    const float retina = retinaScaleSize_ > 0 ? retinaScaleSize_ : 1.0f;
    // Layout pixels in points (the phone-hd screen has two pixels a point).
    const float u = 1.0f / owContentScaleFactor;
    // Set before building, so enableShopInterface, the help panel and shopLinkNoteSpot can find
    // the shop. exitShop clears it.
    m_shopParent = parent;

    // 1. The sheet, and its batch.
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kShopSheet);
    if (OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithFile(kShopTexture))
        parent->addChild(batch, 2, kShopTagBatch);

    // 2. The background, unless the parent has its own.
    if (!parent->getChildByTag(kShopTagBackground)) {
        const owColor4B cream = {245, 237, 225, 255};
        OWLayerColor* background = nullptr;
        if (tablet) {
            background = OWLayerColor::layerWithColor(cream, winPx.width / owContentScaleFactor,
                                                      winPx.height / owContentScaleFactor);
            if (background) background->setPositionInPixels(CGPointZero);
        } else {
            // Wide enough to cover the screen under the phone layers' scale.
            background = OWLayerColor::layerWithColor(cream, winPx.width / 0.8333f / retina / owContentScaleFactor,
                                                      winPx.height / 0.8333f / retina / owContentScaleFactor);
            if (background) background->setPositionInPixels(CGPointMake(-64.8026f, 0));
        }
        if (background) parent->addChild(background, 99, kShopTagBackground);
    }

    // 3. The title bar at the top-left corner.
    OWSprite* titleBar = frameSprite("ShopTitleBg");
    // Everything else hangs on the title bar, so building stops here without it. The batch and the
    // background are already added by then.
    if (!titleBar) {
        std::fprintf(stderr, "shop: the shop's sheet has no title bar\n");
        return;
    }
    // Anchored at its top-left corner, so the positions below place the bar's top edge.
    titleBar->setAnchorPoint(CGPointMake(0, 1));
    if (tablet) titleBar->setPositionInPixels(CGPointMake(0, winPx.height));
    else titleBar->setPositionInPixels(CGPointMake(28, winPx.height / retina + 40));
    if (phoneInStage) {
        // In the stage on a phone the bar is enlarged by 1.2 and moved 48 points left and 45 up.
        titleBar->setScale(1.2f);
        titleBar->setPosition(CGPointMake(titleBar->position().x - 48, titleBar->position().y + 45));
    }
    parent->addChild(titleBar, 100, kShopTagTitleBar);
    const CGSize bar = titleBar->contentSize();
    // A phone shows 960 layout pixels of the bar's width.
    const float barRight = tablet ? bar.width : std::min(bar.width, 960 * u);
    if (OWSprite* title = frameSprite("shopTitle")) {
        // The title's top sits 6 layout pixels under the bar's top.
        title->setPosition(CGPointMake(barRight / 2, bar.height - title->contentSize().height / 2 - 6 * u));
        titleBar->addChild(title, 1);
    }

    // 4. The scroll view over the screen below the title bar; its content
    // (tag 10005) holds the offers' menus.
    OWSprite* content = OWSprite::spriteWithFile(kContentImage);
    OWScrollView* scroll = OWScrollView::viewWithViewSize(CGSizeZero);
    if (!content || !scroll) {
        std::fprintf(stderr, "shop: the shop's content cannot be made\n");
        return;
    }
    // Equal minimum and maximum zoom of 1 turn zooming off, so the view only scrolls.
    scroll->setMinZoomScale(1.0f);
    scroll->setMaxZoomScale(1.0f);
    content->setAnchorPoint(CGPointZero);
    content->setPosition(CGPointZero);
    CGSize contentSize = content->contentSize();
    if (phoneInStage) {
        // The scroll extent gets 50 points more than the image's height, while the image itself is
        // scaled by 1.2 and shifted.
        contentSize.height += 50;
        content->setScale(1.2f);
        content->setPosition(CGPointMake(-38, -22));
    }
    scroll->addChild(content, 1, kShopTagContent);
    scroll->setContentSize(contentSize);
    const float barHeightPx = titleBar->contentSizeInPixels().height;
    CGSize viewPx;
    // The view is the screen in layout pixels (1024 by 768 or 960 by 640) less the bar's height,
    // then turned into points.
    if (tablet) viewPx = CGSizeMake(1024, 768 - barHeightPx);
    else viewPx = CGSizeMake(960, 640 - barHeightPx);
    scroll->setViewSize(CGSizeMake(viewPx.width / owContentScaleFactor, viewPx.height / owContentScaleFactor));
    scroll->setPosition(CGPointZero);
    scroll->setContentOffset(CGPointMake(0, -contentSize.height));
    parent->addChild(scroll, 99, kShopTagScrollView);

    // 5. The hint stock in the title bar, after its caption.
    const int32_t hints = profileDoc() && profileDoc()->data() ? profileDoc()->data()->vipHintCount() : 0;
    const float fontSize = tablet || retina == 0.5f ? 34.0f : 17.0f;
    m_ownLabelNumber = OWLabelTTF::labelWithString(std::to_string(hints), "Helvetica-Bold", fontSize);
    // The number starts 70 layout pixels (Chinese) or 90 from the bar's right end. The caption
    // ends 8 layout pixels to its left, anchored by its right side.
    const float labelX = barRight - (isChinese_ ? 70.0f : 90.0f) * u;
    const float rowY = bar.height / 2;
    if (OWSprite* caption = frameSprite("OwnSpotHintTitle")) {
        caption->setAnchorPoint(CGPointMake(1, 0.5f));
        caption->setPosition(CGPointMake(labelX - 8 * u, rowY));
        titleBar->addChild(caption, 1);
    }
    if (m_ownLabelNumber) {
        m_ownLabelNumber->setColor(owColor3B{255, 255, 255});
        m_ownLabelNumber->setAnchorPoint(CGPointMake(0, 0.5f));
        m_ownLabelNumber->setPosition(CGPointMake(labelX, rowY));
        titleBar->addChild(m_ownLabelNumber.get(), 2);
    }

    // 6. The back button: the parent's close callback.
    if (OWSprite* back = frameSprite("ShopBackButton")) {
        // The back button calls closeSelector on the parent, not on this delegate. Its pressed
        // image is a second copy of the sprite, greyed to 190.
        OWMenuItemSprite* item =
            OWMenuItemSprite::itemFromNormalSprite(back, frameSprite("ShopBackButton"), parent, closeSelector);
        if (OWSprite* pressed = item ? dynamic_cast<OWSprite*>(item->selectedImage()) : nullptr)
            pressed->setColor(owColor3B{190, 190, 190});
        const float x = tablet ? 85.0f : retina == 0.5f ? 76.0f : 40.0f;
        const float below = tablet || retina == 0.5f ? 48.0f : 24.0f;
        if (OWMenu* menu = item ? menuOf(item, CGPointMake(x, bar.height - below)) : nullptr)
            titleBar->addChild(menu, 3);
    }

    // 7. The caption and the offers, top to bottom, centred.
    const CGSize area = content->contentSize();
    float y = area.height - 50 * u;
    if (OWSprite* caption = frameSprite("freeearnTitle")) {
        caption->setPosition(CGPointMake(area.width / 2, y));
        content->addChild(caption, 1);
    }
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    // Offers 2 to 4 share one builder. Offer 5 differs in its picture and is added after them;
    // offer 1 gets no item here.
    struct Offer {
        int number;
        const char* normal;
        const char* disabled;
        OWSelectorCallFuncN selector;
    };
    const Offer offers[] = {
        {2, "freeBubble2", "freeBubble2-gray", owCallFuncN(DGDapplegroveAppDelegate::freeItem2Callback)},
        {3, "freeBubble3", "freeBubble3-gray", owCallFuncN(DGDapplegroveAppDelegate::freeItem3Callback)},
        {4, "freeBubble4", "freeBubble4-gray", owCallFuncN(DGDapplegroveAppDelegate::freeItem4Callback)},
    };
    // Offer 5's picture takes offer 4's size, or 110 by 110 when offer 4 could not be made.
    CGSize offer4Size = CGSizeMake(110, 110);
    bool first = true;
    // The words are 26 layout pixels high, yet never under 14 points on the
    // screen, where the phones draw the layout at half size or less: the
    // content's scale on the screen, measured along 100 of its points.
    const float shown = std::fabs(content->convertToWorldSpace(CGPointMake(0, 100)).y -
                                  content->convertToWorldSpace(CGPointZero).y) / 100;
    // A zero scale falls back to 26 layout pixels.
    const float wordsSize = shown > 0 ? std::max(26 * u, 14.0f / shown) : 26 * u;
    // Each offer with the words that say what it does and pays, at its right
    // (for a Chinese player the words name the microblogs).
    auto place = [&](OWMenuItemSprite* item, int number) -> bool {
        if (!item) return false;
        const CGSize s = item->contentSize();
        // y is the item's centre. The first offer moves down by its height less 8, and each later
        // one by its height plus 7. With 100-high items, the second lies 107 below the first.
        y -= first ? s.height - 8 : s.height + 7;
        first = false;
        const float x = area.width / 2 - 170 * u;
        if (OWMenu* menu = menuOf(item, CGPointMake(x, y))) content->addChild(menu, 2);
        // An offer already taken starts disabled and shows its gray image.
        if (defaults->boolForKey(kFreeBubbleKeys[number])) item->setIsEnabled(false);
        // 24 characters hold "ShopOffer", any int and the terminator.
        char key[24];
        std::snprintf(key, sizeof key, "ShopOffer%d", number);
        // In the game's rounded lettering, as the shop's title and caption.
        if (OWLabelTTF* words = OWLabelTTF::labelWithString(OWLocalizedString(key), "SweetAsCandy", wordsSize)) {
            words->setColor(owColor3B{98, 64, 32});
            words->setAnchorPoint(CGPointMake(0, 0.5f));
            words->setPosition(CGPointMake(x + s.width / 2 + 24 * u, y));
            // Tagged per offer, so each offer's words can be found by its number.
            content->addChild(words, 2, kShopTagOfferWordsBase + number);
        }
        return true;
    };
    for (const Offer& o : offers) {
        OWSprite* normal = frameSprite(o.normal);
        OWSprite* pressed = frameSprite(o.normal);
        OWSprite* disabled = frameSprite(o.disabled);
        // An offer with a missing frame is skipped, and the offers after it move up into its
        // place.
        if (!normal || !pressed || !disabled) continue;
        pressed->setColor(owColor3B{200, 200, 200});
        OWMenuItemSprite* item = OWMenuItemSprite::itemFromNormalSprite(normal, pressed, disabled, this, o.selector);
        if (!place(item, o.number)) continue;
        if (o.number == 2) m_freeItem2MenuSprite = item;
        if (o.number == 3) m_freeItem3MenuSprite = item;
        if (o.number == 4) {
            m_freeItem4MenuSprite = item;
            offer4Size = item->contentSize();
        }
    }

    // 8. Offer 5: the maker's picture of the other product, the placeholder
    // until it has come (or for good when the web service is off).
    OWTexture2D* placeholder = OWTextureCache::sharedTextureCache()->addImage(kPlaceholderImage);
    const std::string pictureURL = DGWebService::freeHintImageURL(isChinese_);
    OWSprite* picture = nullptr;
    if (!pictureURL.empty())
        picture = OWRemoteSprite::spriteWithURL(pictureURL, placeholder, nullptr, false, false, "");
    else if (placeholder)
        picture = OWSprite::spriteWithTexture(placeholder);
    OWSprite* pictureGray = OWSprite::spriteWithFile(kPlaceholderGrayImage);
    if (picture && pictureGray) {
        // Sized like offer 4, so the downloaded picture lines up with the other bubbles.
        picture->setContentSize(offer4Size);
        // Offer 5 has no pressed image; its gray placeholder shows once it is taken.
        OWMenuItemSprite* item = OWMenuItemSprite::itemFromNormalSprite(
            picture, nullptr, pictureGray, this, owCallFuncN(DGDapplegroveAppDelegate::freeItemGotoAppCallback));
        if (place(item, 5)) m_freeItem5MenuSprite = item;
    }
}

void DGDapplegroveAppDelegate::exitShop(OWNode* parent, bool atPause) {
    if (!parent) return;
    // At pause the parent's background stays in place.
    if (!atPause) parent->removeChildByTag(kShopTagBackground, true);
    for (int32_t tag : {kShopTagBatch, kShopTagTitleBar, kShopTagScrollView}) parent->removeChildByTag(tag, true);
    // A help panel left open goes with the shop.
    parent->removeChildByTag(kShopTagHelpClose, true);
    parent->removeChildByTag(kShopTagHelp, true);
    // The sheet and texture are dropped here, so the next createShopStuff loads them fresh.
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kShopSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kShopTexture);
    if (m_shopParent == parent) m_shopParent = nullptr;
    m_ownLabelNumber = nullptr;
    // Clearing the held label and items makes later reward callbacks skip nodes that are already
    // removed, since grantFreeHints and disableFreeItem test for null.
    m_freeItem2MenuSprite = m_freeItem3MenuSprite = m_freeItem4MenuSprite = m_freeItem5MenuSprite = nullptr;
}

void DGDapplegroveAppDelegate::enableShopInterface(bool enabled) {
    // Turns touch on or off for the title bar's menus, the scroll view and its menus. The help
    // panel uses this to block the shop under it.
    if (!m_shopParent) return;
    if (OWNode* bar = m_shopParent->getChildByTag(kShopTagTitleBar))
        for (OWNode* child : owEach<OWNode>(bar->children()))
            if (auto* menu = dynamic_cast<OWMenu*>(child)) menu->setIsTouchEnabled(enabled);
    if (auto* scroll = dynamic_cast<OWScrollView*>(m_shopParent->getChildByTag(kShopTagScrollView))) {
        scroll->setIsTouchEnabled(enabled);
        scroll->enableAllMenu(enabled);
    }
}

// ---------------------------------------------------------------- rewards

void DGDapplegroveAppDelegate::grantFreeHints(int32_t n) {
    DGUserProfileDoc* doc = profileDoc();
    if (!doc || !doc->data()) return;
    // Adds n to the saved stock and saves it. The title-bar number is refreshed only while the
    // shop's label exists.
    doc->data()->setVipHintCount(doc->data()->vipHintCount() + n);
    doc->saveData();
    if (m_ownLabelNumber) m_ownLabelNumber->setString(std::to_string(doc->data()->vipHintCount()));
}

void DGDapplegroveAppDelegate::showRewardAlert(const char* messageKey) {
    UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString("Congratulations"), OWLocalizedString(messageKey), "OK");
}

void DGDapplegroveAppDelegate::setFreeBubbleFlag(int offer) {
    // Numbers outside 1 to 5 are ignored, which keeps the index inside kFreeBubbleKeys.
    if (offer >= 1 && offer <= 5) setFlag(kFreeBubbleKeys[offer]);
}

void DGDapplegroveAppDelegate::disableFreeItem(int offer) {
    if (OWMenuItemSprite* item = freeItemMenuSprite(offer)) item->setIsEnabled(false);
}

// ---------------------------------------------------------------- offers

DGLinkNoteSpot DGDapplegroveAppDelegate::shopLinkNoteSpot() const {
    // Under the shop's title bar, over its offers.
    OWNode* bar = m_shopParent ? m_shopParent->getChildByTag(kShopTagTitleBar) : nullptr;
    if (!bar) return {};
    const float gap = UIDevice::currentDevice()->isTablet() ? 12.0f : 6.0f;
    // The world y of the bar's bottom edge, less the gap. With no shop open, the spot is empty.
    return {m_shopParent, bar->convertToWorldSpace(CGPointZero).y - gap};
}

void DGDapplegroveAppDelegate::freeItemRateCallback(OWObject*) {
    // Rating pays at once, before the review page opens. This offer's item is not disabled here.
    click();
    Quillhaven::setHaveRatedApp();
    setFreeBubbleFlag(1);
    grantFreeHints(3);
    Quillhaven::openReviewPage(shopLinkNoteSpot());
    showRewardAlert("GotFreeHints1");
}

void DGDapplegroveAppDelegate::startMicroblogShare(int32_t platform) {
    OWShareClient::showActivityIndicator("正在连接...");
    // The platform goes into a member because the scheduled selector receives only the elapsed
    // time.
    m_currentShareType = platform;
    // A 0.01-second tick lets the indicator come up before the posting screen.
    // handleMicroblogShare unschedules itself, so it runs once.
    OWScheduler::sharedScheduler()->scheduleSelector(owSelector(DGDapplegroveAppDelegate::handleMicroblogShare), this,
                                                     0.01f, false);
}

void DGDapplegroveAppDelegate::handleMicroblogShare(owSeconds) {
    OWScheduler::sharedScheduler()->unscheduleSelector(owSelector(DGDapplegroveAppDelegate::handleMicroblogShare),
                                                       this);
    presentMicroblogShare(m_currentShareType);
}

void DGDapplegroveAppDelegate::presentMicroblogShare(int32_t platform) {
    // The delegates are set before presenting, so the send and authorization callbacks reach this
    // object.
    OWMicroblogService::setDataSendDelegate(this);
    OWMicroblogService::setAuthorizationDelegate(this);
    // No posting screen came up: the indicator must not stay up for good,
    // and the player hears why nothing happened.
    if (!OWMicroblogService::presentPostScreen(viewController_.get(), DGShareConfigurator::microblogAppKey(),
                                               OWPlistValue::dict(), nullptr, platform)) {
        OWShareClient::hideActivityIndicator();
        tellShareUnavailable();
    }
}

void DGDapplegroveAppDelegate::freeItem2Callback(OWObject*) {
    click();
    // Chinese players post to microblog 0 instead of sharing on Facebook.
    if (isChinese_) return startMicroblogShare(0);
    // shareCurrentItemType_ tells sharerFinishedSending which offer to pay: 1 pays offer 2, and
    // any other non-zero value pays offer 4.
    shareCurrentItemType_ = 1;
    OWShareItem* item =
        OWShareItem::itemWithURL(DGShareConfigurator::kAppStoreURL, DGShareConfigurator::kAppName, OWShareContentTypeURL);
    item->facebookURLSharePictureURI = DGWebService::url(DGShareConfigurator::kSmallIconPath, {});
    item->facebookURLShareDescription = DGShareConfigurator::kFacebookDescription;
    OWSharer* sharer = OWSharer::facebookSharer();
    sharer->setItem(item);
    sharer->setShareDelegate(this);
    // The reward waits for sharerFinishedSending, so a share that cannot start pays nothing.
    if (!sharer->share()) tellShareUnavailable();
}

void DGDapplegroveAppDelegate::freeItem3Callback(OWObject*) {
    click();
    if (isChinese_) return startMicroblogShare(1);
    // Opening the page pays at once. The item is disabled before the link opens, so a second tap
    // finds it off.
    disableFreeItem(3);
    dgOpenLinkOrSay(kMakerFacebookPage, DGLinkPages::kFacebook, nullptr, shopLinkNoteSpot());
    setFreeBubbleFlag(3);
    grantFreeHints(3);
    showRewardAlert("GotFreeHints1");
}

void DGDapplegroveAppDelegate::freeItem4Callback(OWObject*) {
    click();
    if (isChinese_) return startMicroblogShare(2);
    shareCurrentItemType_ = 2;
    OWShareItem* item =
        OWShareItem::itemWithURL(DGShareConfigurator::kFreeEditionStoreURL, kTwitterText, OWShareContentTypeURL);
    OWSharer* sharer = OWSharer::twitterSharer();
    sharer->setItem(item);
    sharer->setShareDelegate(this);
    if (!sharer->share()) return tellShareUnavailable();
    // Following the configured account happens only after the share has started.
    sharer->followConfiguredAccount();
}

void DGDapplegroveAppDelegate::freeItemGotoAppCallback(OWObject*) {
    click();
    setFreeBubbleFlag(5);
    grantFreeHints(2);
    disableFreeItem(5);
    // The player is sent to the other product through the statistics redirect, tagged with this
    // product and the device and language.
    const std::string link = DGWebService::statisticsRedirectURL(getCurrentDeviceParam(), DGWebService::kProductName,
                                                                 kOtherProductType, firstLanguage());
    dgOpenLinkOrSay(link, DGLinkPages::kOtherGame, nullptr, shopLinkNoteSpot());
    showRewardAlert("GotFreeHints2");
}

// ---------------------------------------------------------------- the help panel

void DGDapplegroveAppDelegate::whatsAppMenuCallback(OWObject*) {
    if (!m_shopParent) return;
    // The shop ignores touches while the panel is up; closeWhatsAppHelpCallback turns them back
    // on.
    enableShopInterface(false);
    click();
    const CGSize win = OWDirector::sharedDirector()->winSize();
    if (OWSprite* help = frameSprite("whatsappHelp")) {
        help->setPosition(CGPointMake(win.width / 2, win.height / 2));
        m_shopParent->addChild(help, 103, kShopTagHelp);
    }
    if (OWSprite* close = frameSprite("CloseShopButton")) {
        OWMenuItemSprite* item = OWMenuItemSprite::itemFromNormalSprite(
            close, frameSprite("CloseShopButton"), this,
            owCallFuncN(DGDapplegroveAppDelegate::closeWhatsAppHelpCallback));
        if (OWMenu* menu = item ? menuOf(item, CGPointMake(437.5f, 749.5f)) : nullptr)
            m_shopParent->addChild(menu, 104, kShopTagHelpClose);
    }
}

void DGDapplegroveAppDelegate::closeWhatsAppHelpCallback(OWObject*) {
    click();
    if (m_shopParent) {
        m_shopParent->removeChildByTag(kShopTagHelpClose, true);
        m_shopParent->removeChildByTag(kShopTagHelp, true);
    }
    enableShopInterface(true);
}

// ---------------------------------------------------------------- sharing glue

bool DGDapplegroveAppDelegate::handleOpenURL(const std::string& url) {
    // The scheme is the text before the first colon, or the whole URL when it has no colon.
    const std::string scheme = url.substr(0, url.find(':'));
    std::string appId;
    if (OWShareConfigurator* c = OWShareClient::sharedConfigurator()) appId = c->facebookAppId();
    const std::string facebookScheme = "fb" + appId;
    // Only schemes that start with "fb" plus the app id go to the Facebook handler. With no app id
    // nothing matches, and every other URL is reported as handled.
    if (!appId.empty() && scheme.compare(0, facebookScheme.size(), facebookScheme) == 0)
        return OWShareClient::handleFacebookOpenURL(url);
    return true;
}

void DGDapplegroveAppDelegate::sharerFinishedSending(OWSharer*) {
    // 0 means no Facebook or Twitter share is pending, and nothing is paid.
    if (shareCurrentItemType_ == 0) return;
    const int offer = shareCurrentItemType_ == 1 ? 2 : 4;
    setFreeBubbleFlag(offer);
    disableFreeItem(offer);
    grantFreeHints(3);
    GameSoundManager::playEffectEx(kDGSoundTable[15], 1.0f, 0.0f, 1.0f);
    showRewardAlert("GotFreeHints1");
}

// The connecting indicator goes away once the post is on its way.
void DGDapplegroveAppDelegate::microblogWillSendPost() { OWShareClient::hideActivityIndicator(); }

void DGDapplegroveAppDelegate::microblogDidSendPost(OWObject* viewController, int32_t, int32_t platform) {
    (void)viewController;  // the posting screen is the service's; it dismisses it
    // The follow runs 0.5 seconds later; followWeibo unschedules itself.
    OWScheduler::sharedScheduler()->scheduleSelector(owSelector(DGDapplegroveAppDelegate::followWeibo), this, 0.5f,
                                                     false);
    // Platforms 0, 1 and 2 map to offers 2, 3 and 4. Any other platform still pays the hints but
    // flags no offer.
    if (platform >= 0 && platform <= 2) {
        setFreeBubbleFlag(platform + 2);
        disableFreeItem(platform + 2);
    }
    grantFreeHints(3);
    GameSoundManager::playEffectEx(kDGSoundTable[15], 1.0f, 0.0f, 1.0f);
    showRewardAlert("GotFreeHints1");
}

std::string DGDapplegroveAppDelegate::microblogPrivateMessageInvitationText() { return "私信邀请！"; }

// Account info is shown for every platform except 2.
bool DGDapplegroveAppDelegate::microblogShouldShowAccountInfo(int32_t platform) { return platform != 2; }

// Only platforms 0 and 1 have account info; any other gets an empty map.
std::map<std::string, std::string> DGDapplegroveAppDelegate::microblogAccountInfo(int32_t platform) {
    if (platform == 1)
        return {{"name", "腾讯微博"}, {"location", kMakerCity}, {"description", kMakerAccountDescription},
                {"uid", "Mirthcove"}};
    if (platform == 0)
        return {{"name", "新浪微博"}, {"location", kMakerCity}, {"description", kMakerAccountDescription},
                {"uid", kMakerMicroblogUid}};
    return {};
}

void DGDapplegroveAppDelegate::followWeibo(owSeconds) {
    OWScheduler::sharedScheduler()->unscheduleSelector(owSelector(DGDapplegroveAppDelegate::followWeibo), this);
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    // Follows at most once: the flag is set only after createFriendship has been called.
    if (defaults->boolForKey(kSinaWeiboFollowedKey)) return;
    // Only platform 0's token is read. Without a uid in it nothing happens and no retry is
    // scheduled, so the follow waits for the next post.
    const auto token = OWMicroblogService::accessToken(0);
    const auto uid = token.find("uid");
    if (uid == token.end() || uid->second.empty()) return;
    OWMicroblogService::createFriendship(DGShareConfigurator::microblogAppKey(), 0, uid->second, kMakerMicroblogUid);
    setFlag(kSinaWeiboFollowedKey);
}
