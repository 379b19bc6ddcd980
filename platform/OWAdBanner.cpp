/*
 * Creates phone or tablet banners, reports their fixed ad sizes, and forwards ad arrival or
 * failure to the delegate.
 */
#include "OWAdBanner.h"

OWAdBannerView* OWAdBannerView::requestBannerView(OWAdBannerDelegate* delegate, int32_t bannerType,
                                                  bool expressMode) {
    auto* banner = new OWAdBannerView;
    banner->initWithFrame(CGRectZero);
    banner->delegate_ = delegate;
    banner->bannerType_ = bannerType == OWAdBannerTypeTablet ? OWAdBannerTypeTablet : OWAdBannerTypePhone;
    banner->expressMode_ = expressMode;
    // The key is asked for once, here; with no delegate it stays empty.
    if (delegate) banner->applicationKey_ = delegate->adBannerApplicationKey(banner);
    banner->autorelease();
    return banner;
}

CGSize OWAdBannerView::adSizeForType(int32_t bannerType) {
    return bannerType == OWAdBannerTypeTablet ? CGSizeMake(728, 90) : CGSizeMake(320, 50);
}

CGSize OWAdBannerView::adSize() const { return adSizeForType(bannerType_); }

void OWAdBannerView::deliverAd() {
    hasAd_ = true;
    // Holding a reference keeps the banner alive if the delegate releases it during the callback.
    OWRef<OWAdBannerView> keep(this);
    if (delegate_) delegate_->adBannerDidReceiveAd(this);
}

void OWAdBannerView::failToReceiveAd(const std::string& error) {
    OWRef<OWAdBannerView> keep(this);
    if (delegate_) delegate_->adBannerDidFailToReceiveAd(this, error);
}
