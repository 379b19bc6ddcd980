// The application delegate's remote settings, push registration and banner.
#include <cmath>
#include <cstdio>

#include "DGDapplegroveAppDelegate.h"
#include "DGOpenLink.h"
#include "DGRemoteSettings.h"
#include "DGWebService.h"
#include "OWDirector.h"
#include "OWRemoteNotifications.h"
#include "OWSettings.h"
#include "OWSystemSound.h"
#include "OWUserDefaults.h"
#include "RootViewController.h"
#include "UIDevice.h"
#include "UILocalNotification.h"

namespace {

// The mediation service's application keys, one per device kind (settings
// with the maker's keys as defaults; never logged).
constexpr const char* kAdKeyTabletSetting = "DG_AD_KEY_TABLET";
// The two defaults are reached only through adBannerApplicationKey, which picks the tablet or the
// phone pair by isTablet.
constexpr const char* kAdKeyPhoneSetting = "DG_AD_KEY_PHONE";
constexpr const char* kAdKeyTabletDefault = "5f0c2a9e71d84b3c96e0a4d7b2c81f36";
constexpr const char* kAdKeyPhoneDefault = "a83e61d04bf92c7e15d6f0b8c4a2973e";

// Only an exact first entry of "zh-Hans" counts as Chinese. Any other first language, a missing
// list or an empty list gives false.
bool firstLanguageIsChinese() {
    auto languages = OWUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
    return languages && !languages->elements().empty() && languages->elements().front().stringValue() == "zh-Hans";
}

// Gives the empty string when the language list is missing or empty. The push registration sends
// this value as the device language.
std::string firstLanguage() {
    auto languages = OWUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
    return languages && !languages->elements().empty() ? languages->elements().front().stringValue() : "";
}

bool isTablet() { return UIDevice::currentDevice()->isTablet(); }

// Places a view so that the centre of its bounds lies at `center` (in its
// superview's points), as the platform's centre property does.
void setCenter(UIView* view, CGPoint center) {
    // Uses the bounds size, not the frame size. For a 320 by 50 view centred at (160, 240), the
    // frame becomes (0, 215, 320, 50).
    const CGSize size = view->bounds().size;
    view->setFrame(CGRectMake(center.x - size.width / 2, center.y - size.height / 2, size.width, size.height));
}

}  // namespace

// The settings request is cancelled first, so its callbacks, which capture the delegate, cannot
// run after teardown. The ad view's delegate is cleared before the view is removed, so the banner
// cannot call back into a dying object.
DGRemoteState::~DGRemoteState() {
    if (settingsRequest) settingsRequest->cancel();
    settingsRequest = nullptr;
    bannerDownloads.clear();
    if (adView) {
        adView->setDelegate(nullptr);
        adView->removeFromSuperview();
    }
    adView = nullptr;
}

// ---------------------------------------------------------------- parameters

std::string DGDapplegroveAppDelegate::getCurrentLanParam() const { return firstLanguageIsChinese() ? "cn" : "en"; }

// Tablets report "iPad" and everything else "iPhone". Together with getCurrentLanParam ("cn" only
// for a first language of zh-Hans), these are the language and device values of every web-service
// address built in this file.
std::string DGDapplegroveAppDelegate::getCurrentDeviceParam() const { return isTablet() ? "iPad" : "iPhone"; }

// ---------------------------------------------------------------- remote settings

void DGDapplegroveAppDelegate::checkMirthcoveUpdata() {
    const std::string url = DGWebService::remoteSettingsURL(getCurrentLanParam(), getCurrentDeviceParam());
    if (url.empty()) return;  // no web host: nothing is sent
    // Cancelling a request still in flight keeps at most one settings request alive, so an older
    // answer cannot arrive after a newer call.
    if (remote_.settingsRequest) remote_.settingsRequest->cancel();
    OWHTTPRequest request;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    // The answer body is capped at kDGRemoteSettingsMaxBytes.
    request.maxBodyBytes = kDGRemoteSettingsMaxBytes;
    // The callbacks never outlive this delegate: its state cancels the request.
    remote_.settingsRequest = OWHTTPClient::sharedClient().get(
        std::move(request), [this](long status, const std::string& body) { remoteSettingsRequestFinished(status, body); },
        [this](const std::string& error) { remoteSettingsRequestFailed(error); });
}

void DGDapplegroveAppDelegate::remoteSettingsRequestFailed(const std::string& error) {
    // A failed request changes nothing and is not reported.
    (void)error;
}

// dgApplyRemoteSettings writes the answer into the user defaults and reports what to act on. An
// answer it did not apply leaves the banner downloads, the alerts and the ads untouched.
void DGDapplegroveAppDelegate::remoteSettingsRequestFinished(long statusCode, const std::string& body) {
    const DGRemoteSettingsOutcome outcome =
        dgApplyRemoteSettings(OWUserDefaults::standardUserDefaults(), statusCode, body);
    if (!outcome.applied) return;

    // Finished downloads need no keeping; the new ones are kept until they end.
    std::erase_if(remote_.bannerDownloads, [](const OWRef<OWRemoteSprite>& s) { return !s->isLoading(); });
    // The banner image is downloaded to kTopBannerImagePath with this delegate passed to the
    // sprite. The sprite is held in bannerDownloads until it finishes, and the destructor drops
    // the list.
    if (outcome.bannerImageURL) {
        OWRemoteSprite* sprite =
            OWRemoteSprite::spriteWithURL(*outcome.bannerImageURL, nullptr, this, false, true, kTopBannerImagePath);
        if (sprite) remote_.bannerDownloads.emplace_back(sprite);
    }
    // Forced alerts are queued before the stored one, so they come up first. The first one shows
    // at once if no alert is on screen.
    for (const DGRemoteAlert& alert : outcome.immediateAlerts) showRemoteAlert(alert);
    if (outcome.storedAlert) showRemoteAlert(*outcome.storedAlert);
    // Ads are rechecked last, because the settings just applied may have set the ad-display flags.
    checkAdsDisplay();
}

void DGDapplegroveAppDelegate::showRemoteAlert(const DGRemoteAlert& a) {
    // One answer queues a few at most (its forced alerts and the stored one).
    if (remote_.pendingAlerts.size() > kDGRemoteSettingsMaxImmediateAlerts) return;
    remote_.pendingAlerts.push_back(a);
    showNextRemoteAlert();
}

void DGDapplegroveAppDelegate::showNextRemoteAlert() {
    // Only one alert is on screen at a time. While it is visible, new alerts wait in the queue,
    // and alertView calls back here after each one closes.
    if (remote_.shownAlert && remote_.shownAlert->isVisible()) return;
    // A shown alert that is no longer visible is released before the next one is taken.
    remote_.shownAlert = nullptr;
    if (remote_.pendingAlerts.empty()) return;
    const DGRemoteAlert a = std::move(remote_.pendingAlerts.front());
    remote_.pendingAlerts.pop_front();
    std::vector<std::string> others;
    // The right button becomes the only other button, which makes its index firstOtherButtonIndex
    // in alertView.
    if (!a.rightButton.empty()) others.push_back(a.rightButton);
    // An alert with no button at all could never be closed.
    const std::string cancel = a.leftButton.empty() && others.empty() ? "OK" : a.leftButton;
    UIAlertView* alert = UIAlertView::alertWithTitle(a.title, a.body, this, cancel, others);
    // If the alert cannot be made, the popped entry is lost and shownAlert stays null. The next
    // showRemoteAlert call carries on with the rest of the queue.
    if (!alert) return;
    // The tag lets alertView tell these alerts apart from other alerts sent to this delegate.
    alert->setTag(kRemoteAlertTag);
    alert->show();
    remote_.shownAlert = alert;
}

void DGDapplegroveAppDelegate::alertView(UIAlertView* alertView, int32_t buttonIndex) {
    // Alerts with any other tag are left alone here.
    if (!alertView || alertView->tag() != kRemoteAlertTag) return;
    // Only the right button opens the alert's address; the left one just closes it.
    if (buttonIndex >= 0 && buttonIndex != alertView->cancelButtonIndex() &&
        buttonIndex == alertView->firstOtherButtonIndex()) {
        OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
        // The stored address is a query value of the redirect, escaped like every other.
        const std::string reurl = defaults->stringForKey(DGRemoteSettingsKeys::kAdsAlertUrl).value_or("");
        const std::string url = DGWebService::alertRedirectURL(getCurrentLanParam(), getCurrentDeviceParam(), reurl);
        dgOpenLinkOrSay(url, DGLinkPages::kMessage);
        // Clearing the should-show flag records that the player followed the stored alert.
        // synchronize writes it out at once.
        defaults->setBool(false, DGRemoteSettingsKeys::kAdsAlertShouldShow);
        defaults->synchronize();
    }
    // The alert is closed by now: the next queued one comes up.
    if (alertView == remote_.shownAlert.get()) showNextRemoteAlert();
}

// ---------------------------------------------------------------- banner

void DGDapplegroveAppDelegate::checkAdsDisplay() {
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    // Either remote flag turns ads on. Nothing here sets isAdDisplay_ back, so ads stay on even if
    // a later answer clears both flags.
    if (defaults->boolForKey(DGRemoteSettingsKeys::kIsAdDisplayAtStage) ||
        defaults->boolForKey(DGRemoteSettingsKeys::kIsAdDisplayAtPlay))
        isAdDisplay_ = true;  // never set back
    // The banner is created once; later calls made while adView is set do nothing.
    if (isAdDisplay_ && !remote_.adView) createiAdControl();
}

void DGDapplegroveAppDelegate::createiAdControl() {
    // The banner type follows the device, tablet or phone.
    OWAdBannerView* banner = OWAdBannerView::requestBannerView(
        this, isTablet() ? OWAdBannerTypeTablet : OWAdBannerTypePhone, false);
    if (!banner) return;
    remote_.adView = banner;
    if (viewController_ && viewController_->view()) viewController_->view()->addSubview(banner);
    // Sizing runs after addSubview so that the host view's width is known. hiddeniAd keeps the
    // banner out of sight until displayiAd is called.
    adjustAdSize();
    hiddeniAd();
}

void DGDapplegroveAppDelegate::adjustAdSize() {
    OWAdBannerView* banner = remote_.adView.get();
    if (!banner) return;
    const CGSize ad = banner->adSize();
    UIView* host = viewController_ ? viewController_->view() : nullptr;
    // Without a host view the width is 0, so the x origin becomes minus half the ad's width.
    const float hostWidth = host ? host->bounds().size.width : 0;
    // Centres the banner across the host and keeps its current y. A 320-wide host and a 320 by 50
    // ad give x = 0.
    banner->setFrame(CGRectMake((hostWidth - ad.width) / 2, banner->frame().origin.y, ad.width, ad.height));
    if (isTablet()) {
        // Bottom centre of the landscape view.
        setCenter(banner, CGPointMake(512, 768 - ad.height / 2));
    } else {
        // Turned along the left edge of the portrait view, halfway down it.
        banner->setTransform(CGAffineTransformMakeRotation(static_cast<float>(M_PI / 2)));
        // The bounding box of the turned bounds swaps width and height: a 320 by 50 banner becomes
        // 50 by 320.
        const CGRect turned = CGRectApplyAffineTransform(banner->bounds(), banner->transform());
        OWDirector* director = OWDirector::currentDirector();
        const float winWidth = director ? director->winSize().width : 0;
        // Rounding removes the float error of the quarter turn, such as 50.0000001. The centre x
        // is half the turned width (25 for a 50-high ad), so the banner's long side lies along the
        // left edge. The centre y is half the director's window width, and 0 when there is no
        // director.
        setCenter(banner, CGPointMake(std::round(turned.size.width) / 2, winWidth / 2));
    }
}

void DGDapplegroveAppDelegate::displayiAd() {
    // Nothing shows until adBannerDidReceiveAd has set isAdReceived_, so an empty banner is never
    // shown. Touch is enabled together with visibility.
    if (!isAdReceived_ || !remote_.adView) return;
    isAdDisplaying_ = true;
    remote_.adView->setHidden(false);
    remote_.adView->setUserInteractionEnabled(true);
}

void DGDapplegroveAppDelegate::hiddeniAd() {
    if (!remote_.adView) return;
    // isAdDisplaying_ follows the state set by displayiAd and by this method.
    isAdDisplaying_ = false;
    remote_.adView->setHidden(true);
    remote_.adView->setUserInteractionEnabled(false);
}

// The banner argument is not consulted; only the device kind picks the key.
std::string DGDapplegroveAppDelegate::adBannerApplicationKey(OWAdBannerView*) {
    return isTablet() ? OWSettings::string(kAdKeyTabletSetting, kAdKeyTabletDefault)
                      : OWSettings::string(kAdKeyPhoneSetting, kAdKeyPhoneDefault);
}

// Modal ad screens are presented from the root view controller, or from null when there is none.
OWObject* DGDapplegroveAppDelegate::adBannerViewControllerForPresentingModalView(OWAdBannerView*) {
    return viewController_.get();
}

void DGDapplegroveAppDelegate::adBannerDidReceiveAd(OWAdBannerView*) {
    // Received, not shown: the stage shows the banner by its own rules.
    isAdReceived_ = true;
}

// A failure leaves isAdReceived_ as it was, so a banner received earlier can still be shown.
void DGDapplegroveAppDelegate::adBannerDidFailToReceiveAd(OWAdBannerView*, const std::string&) {}

// ---------------------------------------------------------------- push

std::string DGDapplegroveAppDelegate::pushTokenText(const std::string& description) {
    // Keeps every character except '<', '>' and spaces: "<ab12 cd34>" becomes "ab12cd34".
    std::string out;
    for (char c : description)
        if (c != '<' && c != '>' && c != ' ') out.push_back(c);
    return out;
}

void DGDapplegroveAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    OWApplication*, const std::vector<uint8_t>& deviceToken) {
    // The enabled-types bitmask gives the badge, alert and sound flags below, each tested by its
    // own bit.
    const int32_t types = OWRemoteNotifications::enabledRemoteNotificationTypes();
    UIDevice* device = UIDevice::currentDevice();
    DGWebService::PushRegistration r;
    // A missing bundle version is sent as empty.
    r.appVersion = OWBundleInfo::valueForKey("CFBundleVersion").value_or("");
    r.deviceUid = device->identifierForVendor();
    r.deviceToken = pushTokenText(OWRemoteNotifications::dataDescription(deviceToken));
    r.deviceName = device->name();
    r.deviceLanguage = firstLanguage();
    r.deviceModel = device->model();
    r.deviceVersion = device->systemVersion();
    r.badge = (types & UIRemoteNotificationTypeBadge) != 0;
    r.alert = (types & UIRemoteNotificationTypeAlert) != 0;
    r.sound = (types & UIRemoteNotificationTypeSound) != 0;
    const std::string url = DGWebService::pushRegistrationURL(r);
    // With no web host configured, no registration is sent.
    if (url.empty()) return;
    // One synchronous request; its answer and any error are ignored.
    OWHTTPRequest request;
    request.url = url;
    // 64u << 10 caps the answer at 65536 bytes. The call blocks until the request ends.
    request.maxBodyBytes = 64u << 10;
    (void)OWHTTPClient::sendSynchronousRequest(request);
}

// A registration failure is ignored: there is no retry and no message.
void DGDapplegroveAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(OWApplication*,
                                                                                          const std::string&) {}

void DGDapplegroveAppDelegate::applicationDidReceiveRemoteNotification(OWApplication*, const OWPlistValue& userInfo) {
    // Every remote notification vibrates, whatever its payload.
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
    // The badge starts at 0, so a payload without aps.badge clears the icon badge.
    int64_t badge = 0;
    if (const OWPlistValue* aps = userInfo.findDict("aps"))
        if (const OWPlistValue* b = aps->find("badge")) badge = owDefaultsInteger(*b);
    OWLocalNotifications::sharedNotifications()->setApplicationIconBadgeNumber(badge);
}
