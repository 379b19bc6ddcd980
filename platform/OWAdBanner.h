// The advertising-mediation banner: a stand-in. No mediation service exists
// on this platform: the banner view is made, sized and placed like a real
// one, asks its delegate for the application key and the presenting view
// controller, and never receives an ad (nothing is fetched, nothing is
// shown on screen). A test may play the service: deliverAd() and
// failToReceiveAd() tell the delegate as a received or missing ad would.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWObject.h"
#include "UIView.h"

class OWAdBannerView;

class OWAdBannerDelegate {
public:
    virtual ~OWAdBannerDelegate() = default;
    // The application's key with the service (never logged).
    virtual std::string adBannerApplicationKey(OWAdBannerView* banner) = 0;
    // The view controller that would present the service's full-screen views.
    virtual OWObject* adBannerViewControllerForPresentingModalView(OWAdBannerView* banner) = 0;
    virtual void adBannerDidReceiveAd(OWAdBannerView* banner) { (void)banner; }
    virtual void adBannerDidFailToReceiveAd(OWAdBannerView* banner, const std::string& error) {
        (void)banner;
        (void)error;
    }
};

enum OWAdBannerType : int32_t {
    OWAdBannerTypePhone = 1,   // 320 x 50 points
    OWAdBannerTypeTablet = 2,  // 728 x 90 points
};

class OWAdBannerView : public UIView {
public:
    // An autoreleased banner of that type (any other type is a phone banner),
    // zero-sized at (0, 0) until laid out; it asks the delegate for the key at once.
    static OWAdBannerView* requestBannerView(OWAdBannerDelegate* delegate, int32_t bannerType, bool expressMode);
    std::string className() const override { return "OWAdBannerView"; }

    OWAdBannerDelegate* delegate() const { return delegate_; }
    void setDelegate(OWAdBannerDelegate* delegate) { delegate_ = delegate; }  // not retained
    int32_t bannerType() const { return bannerType_; }
    bool isExpressMode() const { return expressMode_; }
    // Whether the delegate gave a key when asked.
    bool hasApplicationKey() const { return !applicationKey_.empty(); }
    bool applicationKeyEquals(const std::string& key) const { return applicationKey_ == key; }

    // The size of the current ad, in points, as the service reports it.
    CGSize adSize() const;
    static CGSize adSizeForType(int32_t bannerType);

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }

    // An ad has arrived (only ever through deliverAd here).
    bool hasAd() const { return hasAd_; }
    // Plays the service: an ad arrives and the delegate is told.
    void deliverAd();
    // Plays the service: no ad could be had.
    void failToReceiveAd(const std::string& error);

private:
    OWAdBannerDelegate* delegate_ = nullptr;
    int32_t bannerType_ = OWAdBannerTypePhone;
    bool expressMode_ = false;
    std::string applicationKey_;
    bool userInteractionEnabled_ = true;
    bool hasAd_ = false;
};
