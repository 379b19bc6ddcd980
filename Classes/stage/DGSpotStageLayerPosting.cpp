// Posting from the stage: the three share buttons of a stage end and of the
// Classic pause panel post a score; the camera takes a screenshot with a
// flash and pauses on the post panel, whose three buttons post the photo.
// Chinese players post everything through the microblog service, the others
// to Facebook and Twitter through the sharing client and to the microblog
// service's first platform. The texts are DGPostText's. The platform's
// stand-ins post nothing and report failure: the player is told that
// nothing was posted, and nothing is granted for a post.
#include <cstdio>
#include <string>

#include "DGDapplegroveAppDelegate.h"
#include "DGMenuItemScale.h"
#include "DGPostText.h"
#include "DGRemoteSettings.h"
#include "DGShareConfigurator.h"
#include "DGSpotStageLayer.h"
#include "DGWebService.h"
#include "GameKitHelper.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWDirectorScreenshot.h"
#include "OWImage.h"
#include "OWLayer.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWPropertyList.h"
#include "OWSceneGame.h"
#include "OWScheduler.h"
#include "OWSharing.h"
#include "OWSprite.h"
#include "OWTextureCache.h"
#include "OWUserDefaults.h"
#include "RootViewController.h"
#include "UIAlertViewQuick.h"
#include "UIDevice.h"

// The stage's answers to the microblog service (which never asks on this
// platform).
class DGStageMicroblogDelegate final : public OWMicroblogDataSendDelegate, public OWMicroblogAuthorizationDelegate {
public:
    ~DGStageMicroblogDelegate() override { forget(); }
    // The service no longer asks this stage.
    void forget() {
        if (OWMicroblogService::dataSendDelegate() == this) {
            OWMicroblogService::setDataSendDelegate(nullptr);
            OWMicroblogService::setAuthorizationDelegate(nullptr);
        }
    }
    void microblogWillSendPost() override { OWShareClient::hideActivityIndicator(); }
    // The service's screen is its own to close (none is ever shown here);
    // nothing is granted for a post.
    void microblogDidSendPost(OWObject*, int32_t, int32_t) override {}
    std::string microblogPrivateMessageInvitationText() override { return "私信邀请！"; }
    bool microblogShouldShowAccountInfo(int32_t platform) override { return platform != 2; }
    std::map<std::string, std::string> microblogAccountInfo(int32_t platform) override {
        DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        return app ? app->microblogAccountInfo(platform) : std::map<std::string, std::string>{};
    }
    bool microblogPrivateMessageInvitationEnabled(int32_t platform) override { return platform == 1; }
    bool microblogTopicsEnabled(int32_t) override { return true; }
    bool microblogMentionsEnabled(int32_t) override { return true; }
    bool microblogEmoticonsEnabled(int32_t) override { return true; }
    bool microblogPrivateMessagesEnabled(int32_t) override { return false; }
    bool microblogTextLengthCheckEnabled(int32_t) override { return false; }
};

namespace {

constexpr const char* kPostingSheet = "PostToSocialRes.plist";
constexpr const char* kPostingTexture = "PostToSocialRes.png";
constexpr const char* kConnecting = "正在连接...";
constexpr float kPhoneLayoutScale = 0.8333f;
// The phone layout is shifted right by this many layout pixels.
constexpr float kPhoneLayoutShift = 54;
constexpr float kShareRowY = 713;

bool tablet() { return UIDevice::currentDevice()->isTablet(); }

void disableItem(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
}

// The application's own reward for a shop share must not apply to a post
// from the stage.
void noShopReward() {
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->setShareCurrentItemType(0);
}

// A post this device cannot make says so (the shop's shares say the same).
void tellPostUnavailable() {
    UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString("ShareUnavailableTitle"),
                                        OWLocalizedString("PostUnavailableMessage"), "OK");
}

std::string setting(const char* key) { return OWUserDefaults::standardUserDefaults()->stringForKey(key).value_or(""); }

}  // namespace

bool DGSpotStageLayer::isCurrentLanguageChinese() {
    auto languages = OWUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
    return languages && !languages->elements().empty() && languages->elements().front().stringValue() == "zh-Hans";
}

// ================================================================ the texts

std::string DGSpotStageLayer::getSocialStringWithContentType(int32_t stuffType, int32_t networksType) {
    DGPostText::Facts f;
    f.playType = _gameType;
    f.stuff = stuffType;
    f.network = networksType;
    OWLocalization* strings = OWLocalization::sharedLocalization();
    f.chineseTemplates = strings->language() == "zh-Hans";
    f.level = _currentLevelIndex;
    f.carrots = _currentLevelCarrotScore;
    f.timeLeft = _timeLeft;
    f.hintLeft = _hintLeft;
    f.zenTime = _zenSpotCurrentTime;
    f.timer = _timer;
    f.picturesDone = _timeAndEndlessSpotCurrentScore;
    f.battleWon = _isBattleOnlineWin;
    f.opponent = _otherPlayerID;
    const auto& players = GameKitHelper::sharedGameKitHelper()->playersDict();
    if (auto it = players.find(_otherPlayerID); it != players.end() && it->second) f.opponent = it->second->alias();
    f.spotsLeft = static_cast<int32_t>(_spotIndexArray.size());
    f.links = {setting(DGRemoteSettingsKeys::kShareFollow), setting(DGRemoteSettingsKeys::kSinaDownUrl),
               setting(DGRemoteSettingsKeys::kYoukuTrailer), setting(DGRemoteSettingsKeys::kWorldDownUrl),
               setting(DGRemoteSettingsKeys::kYoutubeTrailer)};
    return DGPostText::text(f, [strings](const std::string& key) { return strings->localizedString(key); });
}

// ================================================================ score posts

void DGSpotStageLayer::displaySocialMenuAtStageover() {
    const bool isTablet = tablet();
    const bool chinese = isCurrentLanguageChinese();
    const float size = isTablet ? 1.0f : 1.3f;
    struct Button {
        int32_t tag;
        float tabletX, phoneX;
        const char* image;
        const char* chineseImage;
        OWSelectorCallFuncN selector;
    };
    const Button buttons[3] = {
        {kTagShareFacebook, 840, 840, "smallfacebook.png", "smallsina.png",
         owCallFuncN(DGSpotStageLayer::updateScoreToFacebookWallSelectedCallback)},
        {kTagShareTwitter, 906, 923, "smalltwitter.png", "smalltencent.png",
         owCallFuncN(DGSpotStageLayer::updateScoreToTwitterSelectedCallback)},
        {kTagShareMicroblog, 973, 1007, "smallweibo.png", "smallrenren.png",
         owCallFuncN(DGSpotStageLayer::updateScoreToWeiboSelectedCallback)},
    };
    // The row stands at the top right, under the top bar. The pause and
    // camera buttons, switched off while play is stopped, make room for it
    // until play goes on (setPauseAndCameraButtonEnable).
    makeRoomForShareRow(true);
    for (const Button& b : buttons) {
        const CGPoint at = CGPointMake(isTablet ? b.tabletX : b.phoneX, kShareRowY);
        removeChildByTag(b.tag, true);
        DGMenuItemScale* item = OWSceneGame::createMenuButton(chinese ? b.chineseImage : b.image, at, b.selector, this,
                                                              b.tag, 10, this, 0.1f, nullptr, false, size, true, true);
        if (!item) continue;
        item->setOpacity(0);
        item->runAction(OWFadeIn::actionWithDuration(0.5f));
    }
}

void DGSpotStageLayer::updateScoreToFacebookWallSelectedCallback(OWObject*) {
    _socialStuffType = DGPostText::kScore;
    postThroughButton(0);
}

void DGSpotStageLayer::updateScoreToTwitterSelectedCallback(OWObject*) {
    _socialStuffType = DGPostText::kScore;
    postThroughButton(1);
}

void DGSpotStageLayer::updateScoreToWeiboSelectedCallback(OWObject*) {
    _socialStuffType = DGPostText::kScore;
    postThroughButton(2);
}

void DGSpotStageLayer::postThroughButton(int32_t button) {
    noShopReward();
    // Chinese players post through the microblog service to the button's
    // platform; the others' third button posts to its first platform.
    const bool chinese = isCurrentLanguageChinese();
    if (chinese || button == 2) {
        _socialNetworksType = DGPostText::kMicroblog;
        preHandleMicroblogShare(chinese ? button : 0);
        return;
    }
    shareThroughClient(button == 0 ? DGPostText::kFacebook : DGPostText::kTwitter);
}

void DGSpotStageLayer::shareThroughClient(int32_t networksType) {
    _socialNetworksType = networksType;
    const std::string text = getSocialStringWithContentType(_socialStuffType, _socialNetworksType);
    OWShareItem* item = nullptr;
    if (_socialStuffType == DGPostText::kScore && networksType == DGPostText::kFacebook) {
        item = OWShareItem::itemWithURL(DGShareConfigurator::kAppStoreURL, text, OWShareContentTypeURL);
        item->facebookURLSharePictureURI = DGWebService::url(DGShareConfigurator::kSmallIconPath, {});
        item->facebookURLShareDescription = DGShareConfigurator::kFacebookDescription;
    } else {
        // A score to Twitter has no image; a photo carries the screenshot.
        item = OWShareItem::itemWithImage(_socialStuffType == DGPostText::kPhoto ? _screenshotIimage.get() : nullptr,
                                          text);
    }
    OWSharer* sharer = networksType == DGPostText::kFacebook ? OWSharer::facebookSharer() : OWSharer::twitterSharer();
    sharer->setItem(item);
    sharer->setShareDelegate(DGDapplegroveAppDelegate::get());
    if (!sharer->share()) tellPostUnavailable();
}

// ================================================================ the microblog service

void DGSpotStageLayer::preHandleMicroblogShare(int32_t platform) {
    OWShareClient::showActivityIndicator(kConnecting);
    m_currentShareType = platform;
    schedule(owSelector(DGSpotStageLayer::handleMicroblogShare), 0.01f);
}

void DGSpotStageLayer::handleMicroblogShare(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::handleMicroblogShare));
    presentMicroblogShare(m_currentShareType);
}

void DGSpotStageLayer::presentMicroblogShare(int32_t platform) {
    if (!_microblogDelegate) _microblogDelegate = std::make_shared<DGStageMicroblogDelegate>();
    OWMicroblogService::setDataSendDelegate(_microblogDelegate.get());
    OWMicroblogService::setAuthorizationDelegate(_microblogDelegate.get());
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    const std::string text = getSocialStringWithContentType(_socialStuffType, _socialNetworksType);
    auto* image = _socialStuffType == DGPostText::kPhoto ? dynamic_cast<OWImage*>(_screenshotIimage.get()) : nullptr;
    // No posting screen came up (the service never shows one here): the
    // indicator must not stay up waiting for an answer that never comes.
    if (!OWMicroblogService::presentPostScreen(app ? app->viewController() : nullptr,
                                               DGShareConfigurator::microblogAppKey(), OWPlistValue::string(text),
                                               image, platform)) {
        OWShareClient::hideActivityIndicator();
        tellPostUnavailable();
    }
}

// ================================================================ the camera

void DGSpotStageLayer::uploadPhotoToSocialNetworksSelectedCallback(OWObject*) {
    if (auto* menu = dynamic_cast<OWMenu*>(getChildByTag(kTagCamera))) menu->setIsTouchEnabled(false);
    _pauseType = 2;
    _socialStuffType = DGPostText::kPhoto;
    OWTextureCache::sharedTextureCache()->addImageAsync(kPostingTexture, this,
                                                        static_cast<OWSelectorCallFuncO>(&DGSpotStageLayer::loadResDoNothingResAsync));
    _screenshotIimage = OWDirectorScreenshot::screenshotUIImage();
    captureClickEffect();
}

void DGSpotStageLayer::captureClickEffect() {
    OWDirector* director = OWDirector::sharedDirector();
    const float contentScale = director->contentScaleFactor();
    OWLayerColor* flash = nullptr;
    if (tablet()) {
        const CGSize w = director->winSize();
        flash = OWLayerColor::layerWithColor(owColor4B{255, 255, 255, 0}, w.width, w.height);
    } else {
        // The phone layout reaches past the layer's own 1024 pixels on both
        // sides: the window and the layout's shift, in layout pixels, from
        // 108 left of the layer's edge.
        const CGSize px = director->winSizeInPixels();
        flash = OWLayerColor::layerWithColor(
            owColor4B{255, 255, 255, 0}, (px.width + kPhoneLayoutShift) / kPhoneLayoutScale / _retinaScaleSize / contentScale,
            px.height / kPhoneLayoutScale / _retinaScaleSize / contentScale);
    }
    if (!flash) {
        removeCaptureClickLayer(nullptr);
        return;
    }
    flash->setPositionInPixels(tablet() ? CGPointZero : CGPointMake(-108, 0));
    addChild(flash, 5000);
    flash->runAction(OWSequence::actions(
        OWFadeIn::actionWithDuration(0.25f), OWFadeOut::actionWithDuration(0.2f),
        OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::removeCaptureClickLayer))));
}

void DGSpotStageLayer::removeCaptureClickLayer(OWObject* node) {
    if (auto* n = dynamic_cast<OWNode*>(node)) n->removeFromParentAndCleanup(true);
    // The picture or the level may have ended during the flash: then there
    // is no play to pause, and the photo is let go.
    if (_stageStatus != kDGStageStatusReady && _stageStatus != kDGStageStatusPlaying) {
        if (!_hasBeenHandledPause) _screenshotIimage = nullptr;
        return;
    }
    handlePauseWorksAfterUserPressPauseOrCamera(2);
}

// ================================================================ the post panel

void DGSpotStageLayer::displayPostToSocialDialog() {
    if (!addSheet(kPostingSheet, "PostPhotoToSocialBg.png")) {
        // No panel to show: play goes on.
        removePostToSocialDialogStuff(nullptr);
        return;
    }
    const bool isTablet = tablet();
    const bool chinese = isCurrentLanguageChinese();
    if (OWSprite* bg = addFramePiece("PostPhotoToSocialBg.png", kPostingSheet, CGPointMake(192, 604),
                                     CGPointMake(0, 1), this, 10, kTagPostPanel, true);
        bg && !isTablet) {
        const CGSize s = bg->contentSizeInPixels();
        bg->setScale(1.3f);
        bg->setPositionInPixels(CGPointMake(192 - 0.15f * s.width, 604 + 0.15f * s.height));
    }
    struct Button {
        int32_t tag;
        CGPoint at, phoneShift;
        const char* image;
        const char* chineseImage;
        OWSelectorCallFuncN selector;
    };
    const Button buttons[4] = {
        {kTagPostFacebook, CGPointMake(399, 417), CGPointMake(-40, 12), "PostToFacebook.png", "ShareToWeiboIcon.png",
         owCallFuncN(DGSpotStageLayer::postToFacebookSelectedCallback)},
        {kTagPostTwitter, CGPointMake(510, 417), CGPointMake(0, 12), "PostToTwitter.png", "ShareToTencentIcon.png",
         owCallFuncN(DGSpotStageLayer::postToTwitterSelectedCallback)},
        {kTagPostMicroblog, CGPointMake(621, 417), CGPointMake(40, 12), "PostToWeibo.png", "ShareToRenrenIcon.png",
         owCallFuncN(DGSpotStageLayer::postToWeiboSelectedCallback)},
        {kTagPostBack, CGPointMake(500, 266), CGPointMake(0, -20), "PostToScocialDialogBack.png",
         "PostToScocialDialogBack.png", owCallFuncN(DGSpotStageLayer::postToSocialDialogBack)},
    };
    for (const Button& b : buttons) {
        const CGPoint at = isTablet ? b.at : CGPointMake(b.at.x + b.phoneShift.x, b.at.y + b.phoneShift.y);
        DGMenuItemScale* item = OWSceneGame::createMenuButton(chinese ? b.chineseImage : b.image, at, b.selector, this,
                                                              b.tag, 10, this, 0, nullptr, false,
                                                              isTablet ? 1.0f : 1.3f, true, true);
        if (!item) continue;
        item->setOpacity(0);
        item->runAction(OWFadeIn::actionWithDuration(0.5f));
    }
    // In a race the player has seen the panel once it has faded in.
    if (_gameType == kDGPlayTypeBattle) battleMenuFadingIn();
}

// The photo's posts (the stuff type stays a photo).
void DGSpotStageLayer::postToFacebookSelectedCallback(OWObject*) { postThroughButton(0); }
void DGSpotStageLayer::postToTwitterSelectedCallback(OWObject*) { postThroughButton(1); }
void DGSpotStageLayer::postToWeiboSelectedCallback(OWObject*) { postThroughButton(2); }

void DGSpotStageLayer::postToSocialDialogBack(OWObject* sender) {
    disableItem(sender);
    _screenshotIimage = nullptr;
    // Two players: the opponent, asked to wait by the camera, is told to go on.
    if (_gameType == kDGPlayTypeBattle) battleOwnResume();
    for (int32_t tag : {kTagPostPanel, kTagPostFacebook, kTagPostTwitter, kTagPostMicroblog})
        if (OWNode* node = getChildByTag(tag)) {
            OWNode* shown = node;
            if (auto* menu = dynamic_cast<OWMenu*>(node); menu && menu->children() && menu->children()->count() > 0)
                shown = dynamic_cast<OWNode*>(menu->children()->objectAtIndex(0));
            if (shown) shown->runAction(OWFadeOut::actionWithDuration(0.2f));
        }
    auto* back = dynamic_cast<OWNode*>(sender);
    if (!back) {
        removePostToSocialDialogStuff(nullptr);
        return;
    }
    back->runAction(OWSequence::actions(
        OWFadeOut::actionWithDuration(0.2f),
        OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::removePostToSocialDialogStuff))));
}

void DGSpotStageLayer::removePostToSocialDialogStuff(OWObject*) {
    for (int32_t tag = kTagPostPanel; tag <= kTagPostBack; ++tag) removeChildByTag(tag, true);
    // In a race: play, or the hold behind the counting dialog, as the race answers now.
    if (_gameType == kDGPlayTypeBattle && _battleRace) return battlePauseMenuGone();
    leavesRotateAction();
    setPauseAndCameraButtonEnable(true);
}

// ================================================================ tear-down

void DGSpotStageLayer::tearDownPosting() {
    // The photo goes with the stage, also when the panel never closed.
    _screenshotIimage = nullptr;
    unschedule(owSelector(DGSpotStageLayer::handleMicroblogShare));
    if (_microblogDelegate) _microblogDelegate->forget();
}
