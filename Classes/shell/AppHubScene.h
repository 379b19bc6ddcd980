// The cross-promotion hub: a full-screen list of the maker's other games,
// opened from the main menu's gift box.
//
// When it opens, the hub asks the web service for its content (an optional
// top banner and up to five entries, each with an icon, a title, a message
// and a download button) and builds a row per entry when the answer comes.
// Per entry it keeps, in the user defaults, the last version shown, the
// entry's link and whether the player has opened it (the main menu badges
// the gift box from them). Nothing else is kept between openings: with no
// web host set, or when the request fails, the list stays empty.
//
// The hub is laid out in points: phones use the plain sheets and pictures,
// tablets the "-iPad" sheets and list panel and the "-hd" pictures, by name.
// The list's panel fits the screen below the bar; the list grows with its
// rows and scrolls inside the panel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AppHubSceneContent.h"
#include "DGOpenLink.h"
#include "OWLayer.h"
#include "OWScrollView.h"

class OWHTTPTask;
class OWMenuItem;
class OWScene;
class OWSprite;

class AppHubScene : public OWLayer, public OWScrollViewDelegate {
public:
    // Tags of the hub's nodes.
    static constexpr int32_t kTagScrollView = 10002;
    static constexpr int32_t kTagHubList = 10005;  // the list in the scroll view
    static constexpr int32_t kTagTopBar = 3001;
    static constexpr int32_t kTagBottomBg = 3002;
    static constexpr int32_t kTagCloseMenu = 3003;
    static constexpr int32_t kTagMoreGamesMenu = 3004;
    static constexpr int32_t kTagBannerMenu = 3005;
    static constexpr int32_t kTagPanel = 3006;  // the panel the list scrolls in
    // Row n: its background in the list, and the menu of its download button.
    static constexpr int32_t kTagRowBase = 3100;
    static constexpr int32_t kTagRowMenuBase = 3200;
    // In a row background: the icon, title and message.
    static constexpr int32_t kTagRowIcon = 1;
    static constexpr int32_t kTagRowTitle = 2;
    static constexpr int32_t kTagRowMessage = 3;
    // In the list while it has no rows: the line that says so.
    static constexpr int32_t kTagNothingToShow = 3300;

    // A new scene holding a new hub.
    static OWScene* scene();
    static AppHubScene* node();
    ~AppHubScene() override;
    std::string className() const override { return "AppHubScene"; }

    bool init() override;
    // Leaving: the hub's sheets and textures are dropped and the director's
    // cached data purged.
    void onExit() override;

    // "cn" when the first preferred language is "zh-Hans", else "en".
    static std::string getCurrentLanParam();
    // "iPad" on tablets, else "iPhone".
    static std::string getCurrentDeviceParam();

    // The request's callbacks (main thread).
    void requestFinished(long statusCode, const std::string& body);
    void requestFailed(const std::string& error);
    // Adds the next row, for one entry of the answer.
    void createAppHubList(const DGAppHubRow& row);

    // Buttons.
    void openCurrentApp(OWObject* sender);
    void openTopBannerCallback(OWObject* sender);
    void moreMirthcoveGamesCallback(OWObject* sender);
    // Opens one of the hub's links (a row's, the banner's, more games):
    // the note that it is on its way hangs under the top bar and the banner.
    void openLink(const std::string& url, const DGLinkPage& page);
    void closeAppHubScene(OWObject* sender);

    // Scrolling: only the download buttons wholly inside the list's window
    // take taps (one scrolled out of it is hidden by the panel or the bar).
    void scrollViewDidScroll(OWScrollView* view) override;

    // Makes the scene the close button goes back to (tests); unset, a new main menu.
    static void setMenuSceneMaker(std::function<OWScene*()> maker);

    CGSize screenSize() const { return m_screenSize; }
    OWSprite* hubLayerSprite() const { return m_hubLayerSprite; }
    OWSprite* panel() const;
    int32_t appHubHeightIndex() const { return m_appHubHeightIndex; }
    OWScrollView* scrollView() const;
    // The hub request while it runs (nullptr when none was made).
    OWHTTPTask* hubRequest() const { return request_.get(); }
    // The download button of entry n, or nullptr.
    OWMenuItem* downloadButton(int entry) const;
    // The banner item, or nullptr.
    OWMenuItem* bannerItem() const;
    // Whether entry n's button shows the opened look.
    bool downloadButtonShowsClicked(int entry) const;

private:
    void buildTopBar();
    void buildList();
    // Makes the list tall enough for `rows` rows of `rowHeight`, keeping
    // what it holds in place from its top, and shows its top.
    void growListFor(int32_t rows, float rowHeight);
    void showListTop();
    void fill(const DGAppHubContent& content);
    void showBanner(const DGAppHubBanner& banner);
    void showNothingToShowLine();
    static void playClick();

    CGSize m_screenSize;
    // The scrolled list that holds the rows (drawn by them alone; the panel
    // behind it draws the paper). Not retained: a child of the scroll view.
    OWSprite* m_hubLayerSprite = nullptr;
    int32_t m_appHubHeightIndex = 0;

    bool tablet_ = false;
    bool sheetsLoaded_ = false;
    float topBarHeight_ = 0;
    std::shared_ptr<OWHTTPTask> request_;
};
