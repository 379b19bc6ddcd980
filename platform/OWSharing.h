// Sharing to social networks and microblogs: the calls the game makes to a
// social-sharing client (Facebook and Twitter sharers, the client's shared
// configuration, its activity indicator and its Facebook URL handler) and to
// a microblog-sharing service (its posting screen, access tokens and
// friendships).
//
// This platform has neither. Everything here is a stand-in that can never
// post, follow or sign in: a share reports failure to its delegate at once
// (the reason says that nothing was posted) and logs it on stderr; the
// posting screen is never shown; no access token exists; a friendship is
// never made; a Facebook URL is never handled. No dialog pretends otherwise.
// The activity indicator is a state the stand-in keeps (nothing is drawn).
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "OWObject.h"
#include "OWPropertyList.h"

class OWImage;

// ------------------------------------------------------------ configuration

struct OWShareColor {
    float r = 0, g = 0, b = 0, a = 1;
};

// What the sharing client asks the game, by role. Every answer not overridden
// is empty (no id, key, secret, address or login) or 0.
class OWShareConfigurator : public OWObject {
public:
    std::string className() const override { return "OWShareConfigurator"; }

    virtual std::string appName() const { return {}; }
    virtual std::string appURL() const { return {}; }
    virtual std::string facebookAppId() const { return {}; }
    virtual std::string facebookLocalAppId() const { return {}; }
    virtual std::string twitterConsumerKey() const { return {}; }
    virtual std::string twitterSecret() const { return {}; }
    virtual std::string twitterCallbackUrl() const { return {}; }
    virtual int32_t twitterUseXAuth() const { return 0; }
    virtual std::string twitterUsername() const { return {}; }
    virtual int32_t readabilityUseXAuth() const { return 0; }
    // Any other service's id, key, secret, address or login, by service and
    // role ("googleReaderLogin", "evernoteConsumerKey", ...).
    virtual std::string serviceValue(const std::string& service, const std::string& role) const {
        (void)service;
        (void)role;
        return {};
    }
    // The bar tint of a sharer's screens ("OWTwitterSharer", "OWFacebookSharer"); none by default.
    virtual std::optional<OWShareColor> barTintForView(const std::string& sharerClassName) const {
        (void)sharerClassName;
        return std::nullopt;
    }
};

// ------------------------------------------------------------ items and sharers

enum OWShareContentType : int32_t {
    OWShareContentTypeUndefined = 0,
    OWShareContentTypeURL = 1,
};

class OWShareItem : public OWObject {
public:
    static OWShareItem* itemWithURL(const std::string& url, const std::string& title, int32_t contentType);
    // An image (an OWImage, retained; may be none) with a title.
    static OWShareItem* itemWithImage(OWObject* image, const std::string& title);
    std::string className() const override { return "OWShareItem"; }
    OWObject* image() const { return image_.get(); }

    std::string url;
    std::string title;
    int32_t contentType = OWShareContentTypeUndefined;
    std::string facebookURLSharePictureURI;
    std::string facebookURLShareDescription;

private:
    OWRef<OWObject> image_;
};

class OWSharer;

// The sharing client's reports. The stand-in only ever sends sharerFailedWithError.
class OWSharerDelegate {
public:
    virtual ~OWSharerDelegate() = default;
    virtual void sharerStartedSending(OWSharer* sharer) { (void)sharer; }
    virtual void sharerFinishedSending(OWSharer* sharer) { (void)sharer; }
    virtual void sharerFailedWithError(OWSharer* sharer, const std::string& error, bool shouldRelogin) {
        (void)sharer;
        (void)error;
        (void)shouldRelogin;
    }
    virtual void sharerCancelledSending(OWSharer* sharer) { (void)sharer; }
    virtual void sharerShowBadCredentialsAlert(OWSharer* sharer) { (void)sharer; }
    virtual void sharerShowOtherAuthorizationErrorAlert(OWSharer* sharer) { (void)sharer; }
};

class OWSharer : public OWObject {
public:
    enum Service : int32_t { Facebook = 0, Twitter = 1 };
    static OWSharer* facebookSharer();
    static OWSharer* twitterSharer();
    std::string className() const override {
        return service_ == Facebook ? "OWFacebookSharer" : "OWTwitterSharer";
    }

    Service service() const { return service_; }
    OWShareItem* item() const { return item_.get(); }
    void setItem(OWShareItem* item) { item_ = item; }
    OWSharerDelegate* shareDelegate() const { return delegate_; }
    void setShareDelegate(OWSharerDelegate* d) { delegate_ = d; }

    // Never posts: tells the delegate the share failed and answers false.
    bool share();
    // Never follows: answers false.
    bool followConfiguredAccount();

    // The reason every share fails with.
    static constexpr const char* kUnavailable = "sharing is not available on this system; nothing was posted";

private:
    explicit OWSharer(Service s) : service_(s) {}
    Service service_;
    OWRef<OWShareItem> item_;
    OWSharerDelegate* delegate_ = nullptr;  // not retained
};

// ------------------------------------------------------------ the client

namespace OWShareClient {
// The shared configuration (retained); nullptr until one is set.
void setSharedConfigurator(OWShareConfigurator* configurator);
OWShareConfigurator* sharedConfigurator();
// The Facebook login's URL handler: no session ever exists here, so false.
bool handleFacebookOpenURL(const std::string& url);
// The activity indicator (kept as a state; nothing is drawn).
void showActivityIndicator(const std::string& text);
void hideActivityIndicator();
bool isActivityIndicatorShown();
std::string activityIndicatorText();
// Shares attempted since start (none was ever sent).
int32_t shareAttempts();
// The item of the last share attempted (retained); nullptr before any.
OWShareItem* lastSharedItem();
}  // namespace OWShareClient

// ------------------------------------------------------------ microblog service

// What the microblog service asks and reports. The stand-in never reports.
class OWMicroblogDataSendDelegate {
public:
    virtual ~OWMicroblogDataSendDelegate() = default;
    virtual void microblogWillSendPost() {}
    virtual void microblogDidSendPost(OWObject* viewController, int32_t status, int32_t platform) = 0;
    virtual std::string microblogPrivateMessageInvitationText() { return {}; }
    virtual bool microblogShouldShowAccountInfo(int32_t platform) = 0;
    // Keys "name", "location", "description", "uid"; empty for none.
    virtual std::map<std::string, std::string> microblogAccountInfo(int32_t platform) = 0;
    virtual bool microblogPrivateMessageInvitationEnabled(int32_t platform) = 0;
    virtual bool microblogTopicsEnabled(int32_t platform) = 0;
    virtual bool microblogMentionsEnabled(int32_t platform) = 0;
    virtual bool microblogEmoticonsEnabled(int32_t platform) = 0;
    virtual bool microblogPrivateMessagesEnabled(int32_t platform) = 0;
    virtual bool microblogTextLengthCheckEnabled(int32_t platform) = 0;
};

class OWMicroblogAuthorizationDelegate {
public:
    virtual ~OWMicroblogAuthorizationDelegate() = default;
};

namespace OWMicroblogService {
void setDataSendDelegate(OWMicroblogDataSendDelegate* d);
void setAuthorizationDelegate(OWMicroblogAuthorizationDelegate* d);
OWMicroblogDataSendDelegate* dataSendDelegate();
// Never shows a posting screen: logs why and answers false.
bool presentPostScreen(OWObject* viewController, const std::string& appKey, const OWPlistValue& contentTemplate,
                       OWImage* image, int32_t platform);
// The access token of a platform ("uid" and the like): always empty here.
std::map<std::string, std::string> accessToken(int32_t platform);
// Never makes a friendship: answers false.
bool createFriendship(const std::string& appKey, int32_t platform, const std::string& ownUid,
                      const std::string& otherUid);
// Posting screens asked for since start (none was ever shown).
int32_t postScreenRequests();
// What the last request would have posted: its text (the content when it is
// a text), whether it had an image, its platform (-1 before any).
std::string lastPostText();
bool lastPostHadImage();
int32_t lastPostPlatform();
}  // namespace OWMicroblogService
