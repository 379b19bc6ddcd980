/*
 * Keeps one shared ShareState behind the sharing and microblog calls, and nothing here ever
 * reaches a network. Each call records what it was asked (attempts, the last item, the last post's
 * text, image and platform, the indicator's state) so tests can read it back through the
 * accessors. A share counts and logs its attempt, then reports failure to its delegate. A
 * post-screen request records its details, logs and answers false.
 */
#include "OWSharing.h"

#include <cstdio>

namespace {

// The OWRef members retain what they hold; the two delegate pointers are stored as given and not
// retained.
struct ShareState {
    OWRef<OWShareConfigurator> configurator;
    bool indicatorShown = false;
    std::string indicatorText;
    int32_t shareAttempts = 0;
    OWMicroblogDataSendDelegate* microblogDelegate = nullptr;
    OWMicroblogAuthorizationDelegate* microblogAuthorization = nullptr;
    int32_t postScreenRequests = 0;
    OWRef<OWShareItem> lastItem;
    std::string lastPostText;
    bool lastPostHadImage = false;
    // -1 means that no post screen has been requested yet.
    int32_t lastPostPlatform = -1;
};

// Made on first use; nothing in this code clears it, so counts and last values build up for the
// life of the process.
ShareState& state() {
    static ShareState s;
    return s;
}

}  // namespace

OWShareItem* OWShareItem::itemWithURL(const std::string& url, const std::string& title, int32_t contentType) {
    auto* item = new OWShareItem;
    item->url = url;
    item->title = title;
    item->contentType = contentType;
    return owAutorelease(item);
}

OWShareItem* OWShareItem::itemWithImage(OWObject* image, const std::string& title) {
    auto* item = new OWShareItem;
    // image_ is an OWRef, so the item keeps its own reference to the image; a null image is stored
    // as none.
    item->image_ = image;
    item->title = title;
    return owAutorelease(item);
}

OWSharer* OWSharer::facebookSharer() { return owAutorelease(new OWSharer(Facebook)); }
OWSharer* OWSharer::twitterSharer() { return owAutorelease(new OWSharer(Twitter)); }

bool OWSharer::share() {
    ++state().shareAttempts;
    // The last item is recorded before the delegate runs, so it is there even if the delegate
    // clears this sharer's item.
    state().lastItem = item_;
    std::fprintf(stderr, "sharing: %s: %s\n", service_ == Facebook ? "Facebook" : "Twitter", kUnavailable);
    // The delegate may let the last reference go: keep this sharer until the call returns.
    OWRef<OWSharer> keep(this);
    // The delegate hears of the failure synchronously, inside share(), before false is returned;
    // shouldRelogin is false.
    if (delegate_) delegate_->sharerFailedWithError(this, kUnavailable, false);
    return false;
}

bool OWSharer::followConfiguredAccount() { return false; }

namespace OWShareClient {

void setSharedConfigurator(OWShareConfigurator* configurator) { state().configurator = configurator; }
OWShareConfigurator* sharedConfigurator() { return state().configurator.get(); }
bool handleFacebookOpenURL(const std::string&) { return false; }

void showActivityIndicator(const std::string& text) {
    state().indicatorShown = true;
    state().indicatorText = text;
}

void hideActivityIndicator() {
    state().indicatorShown = false;
    state().indicatorText.clear();
}

bool isActivityIndicatorShown() { return state().indicatorShown; }
std::string activityIndicatorText() { return state().indicatorText; }
int32_t shareAttempts() { return state().shareAttempts; }
OWShareItem* lastSharedItem() { return state().lastItem.get(); }

}  // namespace OWShareClient

namespace OWMicroblogService {

void setDataSendDelegate(OWMicroblogDataSendDelegate* d) { state().microblogDelegate = d; }
void setAuthorizationDelegate(OWMicroblogAuthorizationDelegate* d) { state().microblogAuthorization = d; }
OWMicroblogDataSendDelegate* dataSendDelegate() { return state().microblogDelegate; }

bool presentPostScreen(OWObject*, const std::string&, const OWPlistValue& contentTemplate, OWImage* image,
                       int32_t platform) {
    ++state().postScreenRequests;
    // Only a string template yields text; any other type records an empty text.
    state().lastPostText = contentTemplate.type() == OWPlistValue::Type::String ? contentTemplate.stringValue() : "";
    // Only whether an image was passed is kept, not the image itself.
    state().lastPostHadImage = image != nullptr;
    state().lastPostPlatform = platform;
    std::fprintf(stderr, "sharing: microblog platform %d: %s\n", static_cast<int>(platform), OWSharer::kUnavailable);
    return false;
}

std::map<std::string, std::string> accessToken(int32_t) { return {}; }
bool createFriendship(const std::string&, int32_t, const std::string&, const std::string&) { return false; }
int32_t postScreenRequests() { return state().postScreenRequests; }
std::string lastPostText() { return state().lastPostText; }
bool lastPostHadImage() { return state().lastPostHadImage; }
int32_t lastPostPlatform() { return state().lastPostPlatform; }

}  // namespace OWMicroblogService
