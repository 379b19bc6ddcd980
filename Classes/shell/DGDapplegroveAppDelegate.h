// The application's delegate: brings the game up when launching finishes,
// follows the application's lifecycle, and holds the game's shared state
// (the profile documents, the textures held for the stage, the music and
// sound switches, the language flag, the screen scale and the two-player
// hand-over flags). Every screen reaches it through get().
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CGGeometry.h"
#include "DGOpenLink.h"
#include "DGRemoteSettings.h"
#include "GameKitHelperProtocol.h"
#include "OWAdBanner.h"
#include "OWApplication.h"
#include "OWHTTPClient.h"
#include "OWObject.h"
#include "OWPropertyList.h"
#include "OWRemoteSprite.h"
#include "OWSharing.h"
#include "UIAlertView.h"

class OWArray;
class OWLabelTTF;
class OWMenuItemSprite;
class OWNode;
class OWScene;
class RootViewController;
class UIWindow;
class DGUserProfileDoc;

// What the delegate sends a running stage scene when the application resigns
// or becomes active. The stage scene adopts it.
class DGStageSceneLifecycle {
public:
    virtual ~DGStageSceneLifecycle() = default;
    // The application is resigning: save the level in play (or, in a
    // two-player battle, tell the opponent).
    virtual void saveGameProgressWhenEnterForeground() = 0;
    // The application is active again: open the pause menu (or handle the battle).
    virtual void pauseSceneWhenEnterForeground() = 0;
};

// What the remote settings and the banner keep alive; going away cancels the
// settings request and detaches the banner (DGDapplegroveAppDelegateRemote.cpp).
struct DGRemoteState {
    DGRemoteState() = default;
    ~DGRemoteState();
    DGRemoteState(const DGRemoteState&) = delete;
    DGRemoteState& operator=(const DGRemoteState&) = delete;

    std::shared_ptr<OWHTTPTask> settingsRequest;
    OWRef<OWAdBannerView> adView;
    // Large-banner downloads: a remote sprite that goes away cancels its own.
    std::vector<OWRef<OWRemoteSprite>> bannerDownloads;
    // Remote alerts waiting for the one on screen to close.
    std::deque<DGRemoteAlert> pendingAlerts;
    OWRef<UIAlertView> shownAlert;
};

class DGDapplegroveAppDelegate : public OWObject,
                                 public OWApplicationDelegate,
                                 public GameKitHelperProtocol,
                                 public RemoteSpriteProtocol,
                                 public UIAlertViewDelegate,
                                 public OWAdBannerDelegate,
                                 public OWSharerDelegate,
                                 public OWMicroblogDataSendDelegate,
                                 public OWMicroblogAuthorizationDelegate {
public:
    // The shared application's delegate; nullptr before the application has one.
    static DGDapplegroveAppDelegate* get();

    DGDapplegroveAppDelegate();
    ~DGDapplegroveAppDelegate() override;
    std::string className() const override { return "DGDapplegroveAppDelegate"; }

    // The start-up sequence; the options are not read. Answers true.
    bool applicationDidFinishLaunchingWithOptions(OWApplication* application, const OWPlistValue& options);
    void applicationDidFinishLaunching(OWApplication* application) override {
        applicationDidFinishLaunchingWithOptions(application, OWPlistValue());
    }
    void applicationWillResignActive(OWApplication* application) override;
    void applicationDidBecomeActive(OWApplication* application) override;
    void applicationDidReceiveMemoryWarning(OWApplication* application) override;
    void applicationDidEnterBackground(OWApplication* application) override;
    void applicationWillEnterForeground(OWApplication* application) override;
    void applicationWillTerminate(OWApplication* application) override;
    void applicationSignificantTimeChange(OWApplication* application) override;

    // A running stage saves its progress (a race asks its opponent to wait).
    void checkBackgroundWorks();
    // A running stage opens its pause menu (a race not in play goes on).
    // Both reach a stage still fading in, and the registered race before
    // its fade has begun.
    void pauseSceneIfNeed();
    // Flip a switch, copy it into the profile and save the profile.
    void musicButtonSwitch();
    void soundButtonSwitch();

    // A remote sprite's picture has arrived: written as PNG, through a
    // temporary file and a rename, to the private library folder joined with
    // `saveImagePath` ("/Private Documents/TopBannerImage.png"), as
    // OWRemoteSprite::saveImageToLibrary does; a path that would leave the
    // folder, or a missing picture, writes nothing and says why on stderr.
    void getRemoteSpriteCallback(OWImage* image, const std::string& saveImagePath) override;

    // ---- Remote settings, push registration and the banner (DGDapplegroveAppDelegateRemote.cpp) ----
    // "cn" when the first preferred language is "zh-Hans", else "en".
    std::string getCurrentLanParam() const;
    // "iPad" on tablets, else "iPhone".
    std::string getCurrentDeviceParam() const;
    // Starts the remote-settings request (nothing when the web host is not set).
    void checkMirthcoveUpdata();
    // The request's answers, on the main thread.
    void remoteSettingsRequestFinished(long statusCode, const std::string& body);
    void remoteSettingsRequestFailed(const std::string& error);
    // The remote alert's buttons (tag kRemoteAlertTag): the right one opens the redirect.
    void alertView(UIAlertView* alertView, int32_t buttonIndex) override;
    // The banner.
    void checkAdsDisplay();
    void createiAdControl();
    void adjustAdSize();
    void displayiAd();
    void hiddeniAd();
    std::string adBannerApplicationKey(OWAdBannerView* banner) override;
    OWObject* adBannerViewControllerForPresentingModalView(OWAdBannerView* banner) override;
    void adBannerDidReceiveAd(OWAdBannerView* banner) override;
    void adBannerDidFailToReceiveAd(OWAdBannerView* banner, const std::string& error) override;
    OWAdBannerView* adView() const { return remote_.adView.get(); }
    bool isAdDisplay() const { return isAdDisplay_; }
    bool isAdReceived() const { return isAdReceived_; }
    bool isAdDisplaying() const { return isAdDisplaying_; }
    // Push: the registration request (one synchronous GET), its failure
    // (nothing), and a notification received (vibrate, set the badge).
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(OWApplication* application,
                                                                    const std::vector<uint8_t>& deviceToken);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(OWApplication* application,
                                                                    const std::string& error);
    void applicationDidReceiveRemoteNotification(OWApplication* application, const OWPlistValue& userInfo);
    // A token's description without its "<", ">" and spaces.
    static std::string pushTokenText(const std::string& description);
    // The settings request in flight, and the large-banner downloads kept alive.
    OWHTTPTask* remoteSettingsRequest() const { return remote_.settingsRequest.get(); }
    const std::vector<OWRef<OWRemoteSprite>>& bannerDownloads() const { return remote_.bannerDownloads; }
    // Remote alerts queued behind the one on screen.
    std::size_t pendingRemoteAlertCount() const { return remote_.pendingAlerts.size(); }
    static constexpr int32_t kRemoteAlertTag = 1;
    // Where the large banner's picture is saved, under the library folder.
    static constexpr const char* kTopBannerImagePath = "/Private Documents/TopBannerImage.png";


    // ---- The game service's delegate (DGDapplegroveAppDelegateGameService.cpp) ----
    // Sign-in, once the service is there: each time the application becomes active.
    void authenticateWithGameService();
    // Sends the total again when the last submission failed ("LeaderboardsSubmitStatus").
    void checkUnsubmitScore();
    static constexpr const char* kLeaderboardsSubmitStatusKey = "LeaderboardsSubmitStatus";
    void onLocalPlayerAuthenticationChanged() override;
    void onFriendListReceived(const std::vector<std::string>* friends) override;
    void onPlayerInfoReceived(OWArray* players) override;
    void onScoresSubmitted(bool success) override;
    void onScoresReceived(OWArray* scores) override;
    void onAchievementReported(GKAchievement* achievement) override;
    void onAchievementsLoaded(const GKAchievementMap& achievements) override;
    void onResetAchievements(bool success) override;
    void onMatchFound(GKMatch* match) override;
    void onPlayersAddedToMatch(bool success) override;
    void onReceivedMatchmakingActivity(int32_t activity) override;
    void onPlayerConnected(const std::string& playerID) override;
    void onPlayerDisconnected(const std::string& playerID) override;
    void onStartMatch() override;
    void onReceivedData(const std::vector<uint8_t>& data, const std::string& playerID) override;
    void onMatchmakingViewDismissed() override;
    void onMatchmakingViewError() override;
    void onLeaderboardViewDismissed() override;
    void onAchievementsViewDismissed() override;
    void displayConnectingGameCenterWithWaitingTime(int32_t seconds, const std::string& text,
                                                    bool isDigitalAnim) override;
    // A failed match reaches the registered race like a lost opponent (its
    // alert is the only one); answers whether the game took it.
    bool onMatchFailed(const std::string& playerID, GKError* error) override;

    // ---- Two-player matches (DGDapplegroveAppDelegateMatch.cpp) ----
    // Opens the race: a new stage scene (level 0, play type 4) registered as
    // the battle that receives match data, through a 1 s fade.
    void transitionToSpotStageScene();
    // Forgets the battle scene and the opponent's stage-started mark.
    void setSpotStageSceneUnvailbe();
    // The match has ended (the opponent gone or the connection broken): the
    // registered race handles it as a lost opponent, or a race still to open
    // will not open. Answers whether anything of the game took it.
    bool matchEnded();
    // The connecting dialog (tag kConnectingDialogTag on the running scene's
    // layer with tag 1): its countdown tick, its removal, its closing.
    void displayWaitForPlayerLayerDigital();
    void removeWarningDialog(OWObject* node);
    void cleanGameCenterWarningDialog();
    static constexpr int32_t kConnectingDialogTag = 10000;
    // For the tests: the dialog's count and whether it counts.
    int32_t connectingDialogCount() const { return waitingGameCenterConnectingCurrentTime_; }
    bool connectingDialogCounting() const { return waitWarningTimer_ != 0; }

    // ---- The shop of free hints and the sharing glue (DGDapplegroveAppDelegateShop.cpp) ----
    // The overlay, built on `parent`; its back button calls `closeSelector` on the parent.
    void createShopStuff(OWNode* parent, OWSelectorCallFuncN closeSelector);
    // Removes the overlay (the colour layer too unless `atPause`) and the shop's sheet.
    void exitShop(OWNode* parent, bool atPause);
    // Touch of the title bar's menus, the scroll view and the menus in it.
    void enableShopInterface(bool enabled);
    // The offers.
    void freeItemRateCallback(OWObject* sender);
    void freeItem2Callback(OWObject* sender);
    void freeItem3Callback(OWObject* sender);
    void freeItem4Callback(OWObject* sender);
    void freeItemGotoAppCallback(OWObject* sender);
    // Where the note of an offer's page on its way shows: under the shop's title bar.
    DGLinkNoteSpot shopLinkNoteSpot() const;
    // The help panel.
    void whatsAppMenuCallback(OWObject* sender);
    void closeWhatsAppHelpCallback(OWObject* sender);
    // The microblog offers: the posting screen of m_currentShareType, and the one-time follow.
    void handleMicroblogShare(owSeconds dt);
    void presentMicroblogShare(int32_t platform);
    void followWeibo(owSeconds dt);
    // A URL handed back to the application: the Facebook login's go to the sharing client.
    bool handleOpenURL(const std::string& url);
    // The sharing client's and the microblog service's reports.
    void sharerFinishedSending(OWSharer* sharer) override;
    void microblogWillSendPost() override;
    void microblogDidSendPost(OWObject* viewController, int32_t status, int32_t platform) override;
    std::string microblogPrivateMessageInvitationText() override;
    bool microblogShouldShowAccountInfo(int32_t platform) override;
    std::map<std::string, std::string> microblogAccountInfo(int32_t platform) override;
    bool microblogPrivateMessageInvitationEnabled(int32_t platform) override { return platform == 1; }
    bool microblogTopicsEnabled(int32_t) override { return true; }
    bool microblogMentionsEnabled(int32_t) override { return true; }
    bool microblogEmoticonsEnabled(int32_t) override { return true; }
    bool microblogPrivateMessagesEnabled(int32_t) override { return false; }
    bool microblogTextLengthCheckEnabled(int32_t) override { return false; }
    OWNode* shopParent() const { return m_shopParent; }
    OWLabelTTF* ownLabelNumber() const { return m_ownLabelNumber.get(); }
    OWMenuItemSprite* freeItemMenuSprite(int offer) const;
    int32_t currentShareType() const { return m_currentShareType; }
    // Tags of the overlay's nodes.
    enum ShopTag : int32_t {
        kShopTagBackground = 10000,
        kShopTagTitleBar = 10001,
        kShopTagScrollView = 10002,
        kShopTagBatch = 10004,
        kShopTagContent = 10005,
        kShopTagHelp = 10007,
        kShopTagHelpClose = 10008,
        kShopTagOfferWordsBase = 10010,  // + the offer's number: the words beside it
    };
    // The offers' one-time flags (user defaults).
    static constexpr const char* kFreeBubbleKeys[6] = {"", "kGetFreeBubble1", "kGetFreeBubble2",
                                                       "kGetFreeBubble3", "kGetFreeBubble4", "kGetFreeBubble5"};
    static constexpr const char* kSinaWeiboFollowedKey = "kSinaWeiboFollowed";

    // n + 1 points of an ellipse of the given size around the centre, the last
    // repeating the first. Nothing when n + 1 < 1.
    void getEllipseVertices(CGSize size, CGPoint center, int segments, CGPoint* vertices) const;

    // Shared state.
    UIWindow* window() const { return window_.get(); }
    RootViewController* viewController() const { return viewController_.get(); }
    void setViewController(RootViewController* controller);
    OWArray* userProfileArray() const { return userProfileArray_.get(); }
    void setUserProfileArray(OWArray* array);
    OWArray* holdTextureArray() const { return holdTextureArray_.get(); }
    void setHoldTextureArray(OWArray* array);
    bool isMenuSceneLoaded() const { return isMenuSceneLoaded_; }
    void setIsMenuSceneLoaded(bool v) { isMenuSceneLoaded_ = v; }
    bool isGameMusicOn() const { return isGameMusicOn_; }
    void setIsGameMusicOn(bool v) { isGameMusicOn_ = v; }
    bool isGameSoundOn() const { return isGameSoundOn_; }
    void setIsGameSoundOn(bool v) { isGameSoundOn_ = v; }
    bool isOtherSpotStageSceneStarted() const { return isOtherSpotStageSceneStarted_; }
    void setIsOtherSpotStageSceneStarted(bool v) { isOtherSpotStageSceneStarted_ = v; }
    bool isSpotStageEnterSpotStage() const { return isSpotStageEnterSpotStage_; }
    void setIsSpotStageEnterSpotStage(bool v) { isSpotStageEnterSpotStage_ = v; }
    int32_t shareCurrentItemType() const { return shareCurrentItemType_; }
    void setShareCurrentItemType(int32_t v) { shareCurrentItemType_ = v; }
    int32_t spotImageLibraryStartPoint() const { return spotImageLibraryStartPoint_; }
    void setSpotImageLibraryStartPoint(int32_t v) { spotImageLibraryStartPoint_ = v; }
    // The stage that receives two-player match data (not retained).
    OWScene* spotStageScene() const { return spotStageScene_; }
    void setSpotStageScene(OWScene* scene) { spotStageScene_ = scene; }
    float retinaScaleSize() const { return retinaScaleSize_; }
    bool isChinese() const { return isChinese_; }

    // The player's profile document (element 0 of userProfileArray).
    DGUserProfileDoc* profileDoc() const;

    // Screen scale of the delegate's dialogs: 1 for 960-pixel-wide windows and
    // on tablets, else 0.5.
    static float screenScaleFor(CGSize winSizeInPixels, bool isTablet);
    // The director's orientation: landscape (the director turns the content)
    // only for a phone whose screen is portrait-shaped; the desktop window is
    // already landscape, and tablets turn their view instead.
    static int32_t deviceOrientationFor(bool isTablet, CGSize screenPoints);

    // What start-up did, in order, by step name (for the record and the tests).
    const std::vector<std::string>& startupSteps() const { return startupSteps_; }
    // The launch's steps that wait for the menu's first frame (the audio
    // mode, the badge's hint, the badge and the reminders): launching posts
    // them to run right after that frame is presented. Runs them once; a
    // later call does nothing (tests that launch without a run loop call it).
    void finishLaunchingAfterFirstFrame();
    // The messages start-up showed the player in alerts (title, text).
    const std::vector<std::pair<std::string, std::string>>& notices() const { return notices_; }
    // True when start-up could not open the game window.
    bool launchFailed() const { return launchFailed_; }

    // The user-defaults keys start-up seeds, and the switch that turns the weekly reminder off.
    static constexpr const char* kNoLocalNotificationKey = "kNoLocalNotificationKey";
    // The weekly reminder's sound.
    static constexpr const char* kReminderSound = "notification.caf";

private:
    void step(const char* name) { startupSteps_.emplace_back(name); }
    void seedUserDefaults();
    void grantBadgeHint();
    void scheduleWeeklyReminder();
    bool runningSceneIsStage() const;
    // The stages the application's lifecycle reaches (see pauseSceneIfNeed).
    std::vector<OWRef<OWScene>> lifecycleStages() const;
    void tellPlayer(const std::string& title, const std::string& message);

    OWRef<UIWindow> window_;
    OWRef<RootViewController> viewController_;
    OWRef<OWArray> userProfileArray_;
    OWRef<OWArray> holdTextureArray_;
    bool isMenuSceneLoaded_ = false;
    bool isGameMusicOn_ = false;
    bool isGameSoundOn_ = false;
    OWScene* spotStageScene_ = nullptr;
    bool isOtherSpotStageSceneStarted_ = false;
    bool isSpotStageEnterSpotStage_ = false;
    // A match started over a running stage waits for the battle to open
    // (through the waiting scene); an end of the match meanwhile is kept for it.
    bool battlePending_ = false;
    bool matchEndedBeforeBattle_ = false;
    int32_t spotImageLibraryStartPoint_ = 0;
    float retinaScaleSize_ = 0.0f;
    bool isChinese_ = false;
    int32_t shareCurrentItemType_ = 0;
    // The shop: the parent is not retained (forgotten when the shop is left);
    // the label and buttons are, so a share report that comes after the shop
    // has gone still finds them.
    OWNode* m_shopParent = nullptr;
    OWRef<OWLabelTTF> m_ownLabelNumber;
    OWRef<OWMenuItemSprite> m_freeItem1MenuSprite;
    OWRef<OWMenuItemSprite> m_freeItem2MenuSprite;
    OWRef<OWMenuItemSprite> m_freeItem3MenuSprite;
    OWRef<OWMenuItemSprite> m_freeItem4MenuSprite;
    OWRef<OWMenuItemSprite> m_freeItem5MenuSprite;
    int32_t m_currentShareType = 0;
    void grantFreeHints(int32_t n);
    void showRewardAlert(const char* messageKey);
    void setFreeBubbleFlag(int offer);
    void disableFreeItem(int offer);
    void startMicroblogShare(int32_t platform);
    bool isAdDisplay_ = false;
    bool isAdReceived_ = false;
    bool isAdDisplaying_ = false;
    // Queues a remote alert; one is on screen at a time, the next follows when it closes.
    void showRemoteAlert(const DGRemoteAlert& alert);
    void showNextRemoteAlert();
    DGRemoteState remote_;

    // The connecting dialog.
    void setConnectingDialogTouches(bool enabled);
    std::string connectingDialogText() const;
    OWRef<OWNode> currentLayer_;
    int32_t waitingGameCenterConnectingTotalTime_ = 0;
    int32_t waitingGameCenterConnectingCurrentTime_ = 0;
    bool isDigitalAnim_ = false;
    std::string warningTextString_;
    OWRef<OWLabelTTF> warningTextLabel_;
    uint64_t waitWarningTimer_ = 0;

    bool launchFailed_ = false;
    bool launchStepsPending_ = false;
    std::vector<std::string> startupSteps_;
    std::vector<std::pair<std::string, std::string>> notices_;
};

// The application main: parses the start-up options (--device NAME,
// --frames N to quit after N frames, --open land:N to open a land from the
// menu after its first second), makes the delegate named by
// `delegateClassName`, runs the application until it terminates and answers
// the exit status.
int DGApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);

// Watches the wall clock against the monotonic clock: a jump of more than a
// minute between two checks is a significant time change.
class DGWallClockWatch {
public:
    using Clock = std::function<double()>;
    DGWallClockWatch(Clock wall, Clock monotonic);
    // True when the wall clock moved more than 60 s away from the monotonic
    // clock since the last check (the new offset becomes the reference).
    bool check();

private:
    Clock wall_;
    Clock monotonic_;
    double offset_ = 0;
};
