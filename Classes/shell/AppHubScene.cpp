/*
 * Shows a hub screen: a top bar with close and more-games buttons, an optional banner, and a
 * clipped, scrolling list of rows fetched over HTTP. init loads two sprite sheets, builds the bar
 * and then the panel and list (the list is placed using the bar's height), and sends the request.
 * A 200 answer that parses is passed to fill, which lays the rows out top-down in arrival order
 * and stores links and flags in user defaults. The button callbacks read those stored links back.
 * A file-wide count of hubs using the sheets lets only the last hub to leave unload them.
 */
#include "AppHubScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "DGMenuScene.h"
#include "DGOpenLink.h"
#include "DGWebService.h"
#include "GameSoundManager.h"
#include "OWAnalytics.h"
#include "OWDirector.h"
#include "OWHTTPClient.h"
#include "OWLabelTTF.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWRemoteSprite.h"
#include "OWScene.h"
#include "OWScrollView.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWLocalizedStrings.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "OWUserDefaults.h"
#include "UIDevice.h"

namespace {

// The hub's sheets (plist, picture) per device.
struct Sheet {
    const char* plist;
    const char* png;
};
// Index 0 is the sheet whose batch node may also hold the bottom backdrop in init.
constexpr Sheet kPhoneSheets[] = {{"AppHubRes.plist", "AppHubRes.png"}, {"AppHubTextRes.plist", "AppHubTextRes.png"}};
constexpr Sheet kTabletSheets[] = {{"AppHubRes-iPad.plist", "AppHubRes-iPad.png"},
                                   {"AppHubTextRes-iPad.plist", "AppHubTextRes-iPad.png"}};

// Row layout in points from the row background's lower-left corner, and
// the list's panel.
struct RowLayout {
    float iconX;
    float titleX, titleFromTop, titleFont;
    float messageX, messageFromTop, messageFromTopChinese;
    CGSize messageBox;
    float messageFont;
    float buttonX;
    float barMargin;
    // The panel stands this far below the bar and above the screen's foot;
    // the list scrolls inside its rim.
    float panelGap;
    float panelRim;
};
// Fields in declaration order: iconX 33, titleX 80, titleFromTop 20, titleFont 16, messageX 80,
// messageFromTop 45 (47 for Chinese), messageBox 250x34, messageFont 13, buttonX 378, barMargin 6,
// panelGap 3, panelRim 10.
constexpr RowLayout kPhoneRow{33, 80, 20, 16, 80, 45, 47, {250, 34}, 13, 378, 6, 3, 10};
// Mostly double the phone values, but iconX, titleX and panelRim are not exact doubles (69, 150
// and 24).
constexpr RowLayout kTabletRow{69, 150, 30, 32, 150, 82, 84, {500, 68}, 26, 750, 12, 6, 24};

// Rows stand this far from the list's top and from each other.
constexpr float kListTopMargin = 12;
constexpr float kRowGap = 7;

// Top bar and banner draw above the list and panel, which draw above the sheets' batch nodes.
constexpr int32_t kTopBarZ = 3;
constexpr int32_t kListZ = 2;
constexpr int32_t kSheetZ = 1;
constexpr float kFadeTime = 0.5f;

// Hubs whose sheets are loaded: the last one to leave drops them, so a hub
// that replaces another keeps its frames.
int gSheetUsers = 0;

// A function-local static, so it exists before first use. While it is empty, closeAppHubScene
// falls back to DGMenuScene.
std::function<OWScene*()>& menuSceneMaker() {
    static std::function<OWScene*()> maker;
    return maker;
}

// Takes the first entry of the AppleLanguages default, or an empty string when the array is
// missing or empty.
std::string firstLanguage() {
    auto languages = OWUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
    return languages && !languages->elements().empty() ? languages->elements().front().stringValue() : "";
}

// Only an exact match counts, so "zh-Hant" or "zh-Hans-CN" give false.
bool isChinese() { return firstLanguage() == "zh-Hans"; }

// The list's view: it clips what it draws to its own window in the screen's
// pixels, wherever it stands.
class HubListView final : public OWScrollView {
public:
    static HubListView* node(CGSize view) {
        return owMake(new HubListView, [&](HubListView* v) { return v->initWithViewSize(view); });
    }
    // Converts the view's two corners to world points and scales them to pixels for the scissor
    // box. For example, a 300x200 view at world (20,40) with scale 2 gives a box at (40,80) sized
    // 600x400.
    void beforeDraw() override {
        const float k = OWDirector::sharedDirector()->contentScaleFactor();
        const CGPoint a = convertToWorldSpace(CGPointZero);
        const CGPoint b = convertToWorldSpace(CGPointMake(viewSize().width, viewSize().height));
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(std::lround(a.x * k)), static_cast<GLint>(std::lround(a.y * k)),
                  static_cast<GLsizei>(std::lround((b.x - a.x) * k)), static_cast<GLsizei>(std::lround((b.y - a.y) * k)));
    }
    // Turns clipping off again so nodes drawn after the list are not cut.
    void afterDraw(OWNode*) override { glDisable(GL_SCISSOR_TEST); }
};

// A one-item menu at the origin, its item at `pos`.
OWMenu* menuWithItem(OWMenuItem* item, CGPoint pos) {
    // The menu stands at its parent's origin, so `pos` is effectively in the parent's coordinates.
    item->setPosition(pos);
    OWMenu* menu = OWMenu::menuWithItems({item});
    if (menu) menu->setPosition(CGPointZero);
    return menu;
}

}  // namespace

// Returns the scene even when the hub layer could not be made; in that case the scene has no
// child.
OWScene* AppHubScene::scene() {
    OWScene* scene = OWScene::node();
    AppHubScene* layer = node();
    if (scene && layer) scene->addChild(layer);
    return scene;
}

AppHubScene* AppHubScene::node() { return owMake(new AppHubScene, [](AppHubScene* l) { return l->init(); }); }

AppHubScene::~AppHubScene() {
    // No callback may reach a freed hub.
    if (request_) request_->cancel();
    // Drops the delegate link so the scroll view stops calling scrollViewDidScroll on this hub.
    if (OWScrollView* scroll = scrollView()) scroll->setDelegate(nullptr);
    // A hub that never left still counts as a user of the sheets.
    if (sheetsLoaded_) --gSheetUsers;
}

// Passing an empty function brings back the DGMenuScene fallback.
void AppHubScene::setMenuSceneMaker(std::function<OWScene*()> maker) { menuSceneMaker() = std::move(maker); }

// Returns "cn" only for zh-Hans; every other language, including none, gives "en".
std::string AppHubScene::getCurrentLanParam() { return isChinese() ? "cn" : "en"; }

std::string AppHubScene::getCurrentDeviceParam() {
    return UIDevice::currentDevice()->isTablet() ? "iPad" : "iPhone";
}

bool AppHubScene::init() {
    if (!OWLayer::init()) return false;
    // Read once here; it picks the sheets, the row layout, the placeholders and the font sizes for
    // the life of the hub.
    tablet_ = UIDevice::currentDevice()->isTablet();

    // 1. The request: nothing is sent without a web host.
    const std::string url = DGWebService::hubContentURL(getCurrentLanParam(), getCurrentDeviceParam());
    // With no URL, no request is sent and the list keeps only the nothing-to-show line.
    if (!url.empty()) {
        OWHTTPRequest request;
        request.url = url;
        request.headers = {{"Content-Type", "application/json"}};
        // The cap is passed on the request, so the client can refuse larger bodies.
        request.maxBodyBytes = kDGAppHubMaxBytes;
        // The destructor cancels the request, so `this` outlives its callbacks.
        request_ = OWHTTPClient::sharedClient().get(
            std::move(request), [this](long status, const std::string& body) { requestFinished(status, body); },
            [this](const std::string& error) { requestFailed(error); });
    }

    // 2. The window in points.
    m_screenSize = OWDirector::sharedDirector()->winSize();

    // 3. The sheets and their batch nodes.
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    const Sheet* sheets = tablet_ ? kTabletSheets : kPhoneSheets;
    // Zeroed so a batch that fails to be created stays null, and the backdrop check below then
    // adds the backdrop straight to the layer.
    OWSpriteBatchNode* batches[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Frames go into the shared cache before the batch node, so frame-name lookups below can
        // find them.
        frames->addSpriteFramesWithFile(sheets[i].plist, sheets[i].png);
        batches[i] = OWSpriteBatchNode::batchNodeWithFile(sheets[i].png);
        if (batches[i]) addChild(batches[i], kSheetZ);
    }
    sheetsLoaded_ = true;
    // Paired with the decrement in onExit, or in the destructor if the hub never left.
    ++gSheetUsers;

    // 4. Top bar and backdrop; 5. the list.
    if (OWSprite* bottom = OWSprite::spriteWithSpriteFrameName("AppHubBottomBg")) {
        // Anchored at its lower-left corner at the origin, so it starts at the screen's foot.
        bottom->setAnchorPoint(CGPointZero);
        bottom->setPosition(CGPointZero);
        // A batch node can only draw sprites from its own texture, so the backdrop joins the batch
        // only when its frame came from the first sheet.
        if (batches[0] && bottom->texture() == batches[0]->texture())
            batches[0]->addChild(bottom, 0, kTagBottomBg);
        else
            addChild(bottom, kSheetZ, kTagBottomBg);
    }
    // Order matters: buildTopBar sets topBarHeight_, which buildList needs to place the panel, and
    // showNothingToShowLine needs the list.
    buildTopBar();
    buildList();
    showNothingToShowLine();
    return true;
}

void AppHubScene::buildTopBar() {
    const RowLayout& L = tablet_ ? kTabletRow : kPhoneRow;
    OWSprite* bar = OWSprite::spriteWithSpriteFrameName("AppHubTopBg");
    // Without the bar, no close or more-games button is built either.
    if (!bar) return;
    bar->setAnchorPoint(CGPointMake(0, 1));
    bar->setPosition(CGPointMake(0, m_screenSize.height));
    addChild(bar, kTopBarZ, kTagTopBar);
    topBarHeight_ = bar->contentSize().height;
    // The vertical middle of the bar, shared by both bar buttons.
    const float midY = m_screenSize.height - topBarHeight_ / 2;

    if (OWSprite* close = OWSprite::spriteWithSpriteFrameName("CloseAppHubButton")) {
        const float w = close->contentSize().width;
        OWMenuItemSprite* item =
            OWMenuItemSprite::itemFromNormalSprite(close, nullptr, this, owCallFuncN(AppHubScene::closeAppHubScene));
        // The x keeps the button's right edge barMargin from the screen's right edge; for example,
        // width 480, margin 6 and a 40-point button give x 454.
        if (OWMenu* menu = item ? menuWithItem(item, CGPointMake(m_screenSize.width - L.barMargin - w / 2, midY)) : nullptr)
            addChild(menu, kTopBarZ, kTagCloseMenu);
    }
    if (OWSprite* more = OWSprite::spriteWithSpriteFrameName("MoreMirthcoveGames")) {
        const float w = more->contentSize().width;
        OWMenuItemSprite* item = OWMenuItemSprite::itemFromNormalSprite(
            more, nullptr, this, owCallFuncN(AppHubScene::moreMirthcoveGamesCallback));
        // Mirrors the close button, with the left edge barMargin from the screen's left edge.
        if (OWMenu* menu = item ? menuWithItem(item, CGPointMake(L.barMargin + w / 2, midY)) : nullptr)
            addChild(menu, kTopBarZ, kTagMoreGamesMenu);
    }
}

void AppHubScene::buildList() {
    const RowLayout& L = tablet_ ? kTabletRow : kPhoneRow;
    // The panel: fitted to the screen below the bar, it stays put while the
    // list scrolls inside its rim.
    OWSprite* panel = OWSprite::spriteWithFile(tablet_ ? "AppHubScrollViewLayer-iPad.png" : "AppHubScrollViewLayer.png");
    if (!panel) return;
    const CGSize p = panel->contentSize();
    // The panel's top edge; for example, a 320-point screen, a 44-point bar and a gap of 3 give
    // 273.
    const float top = m_screenSize.height - topBarHeight_ - L.panelGap;
    panel->setAnchorPoint(CGPointMake(0.5f, 1));
    panel->setPosition(CGPointMake(m_screenSize.width / 2, top));
    addChild(panel, kListZ, kTagPanel);

    // The list: as wide as the panel's inside, as tall as its rows (at least
    // the panel's inside); rows are added from its top.
    const CGSize view = CGSizeMake(p.width - 2 * L.panelRim, p.height - 2 * L.panelRim);
    // A rim as thick as the panel leaves no list; later row and line calls then return early.
    if (view.width <= 0 || view.height <= 0) return;
    OWScrollView* scroll = HubListView::node(view);
    m_hubLayerSprite = OWSprite::sprite();
    // Either failure clears the pointer, since every later list method checks it before touching
    // the list.
    if (!scroll || !m_hubLayerSprite) {
        m_hubLayerSprite = nullptr;
        return;
    }
    // Zoom is pinned at 1, so the list only scrolls.
    scroll->setMinZoomScale(1.0f);
    scroll->setMaxZoomScale(1.0f);
    scroll->setZoomScale(1.0f);
    // The list starts exactly as tall as the view; growListFor enlarges it as rows arrive.
    m_hubLayerSprite->setContentSize(view);
    scroll->addChild(m_hubLayerSprite, 1, kTagHubList);
    m_hubLayerSprite->setPosition(CGPointZero);
    scroll->setContentSize(view);
    addChild(scroll, kListZ, kTagScrollView);
    scroll->setDelegate(this);
    // Centred across, with the view's top rim below the panel's top; for example, top 273, rim 10
    // and height 240 give y 23.
    scroll->setPosition(CGPointMake((m_screenSize.width - view.width) / 2, top - L.panelRim - view.height));
    showListTop();
}

void AppHubScene::growListFor(int32_t rows, float rowHeight) {
    OWScrollView* scroll = scrollView();
    if (!m_hubLayerSprite || !scroll) return;
    const CGSize list = m_hubLayerSprite->contentSize();
    // Two top margins, the rows, and the gaps between them. For example, 4 rows of 60 points need
    // 24+240+21=285.
    const float needed = 2 * kListTopMargin + rows * rowHeight + (rows - 1) * kRowGap;
    // When the rows still fit, nothing moves.
    if (needed <= list.height) return;
    // What stands in the list keeps its place from the list's top.
    const float grow = needed - list.height;
    // Node y grows upward from the list's foot, so when the list gets taller every child is raised
    // by the same amount to keep its distance from the top.
    if (OWArray* children = m_hubLayerSprite->children())
        for (OWNode* child : owEach<OWNode>(children))
            child->setPosition(CGPointMake(child->position().x, child->position().y + grow));
    m_hubLayerSprite->setContentSize(CGSizeMake(list.width, needed));
    scroll->setContentSize(CGSizeMake(list.width, needed));
    showListTop();
}

void AppHubScene::showListTop() {
    OWScrollView* scroll = scrollView();
    if (!scroll || !m_hubLayerSprite) return;
    // A negative y offset brings the content's top into view; for example, a 240-point view over a
    // 285-point list gives -45.
    scroll->setContentOffset(CGPointMake(0, scroll->viewSize().height - m_hubLayerSprite->contentSize().height));
    // Moves the container to the new offset without animation.
    scroll->relocateContainer(false);
}

void AppHubScene::scrollViewDidScroll(OWScrollView* view) {
    if (!m_hubLayerSprite || !view) return;
    const CGPoint a = view->convertToWorldSpace(CGPointZero);
    const CGPoint b = view->convertToWorldSpace(CGPointMake(view->viewSize().width, view->viewSize().height));
    // Each row's menu can be touched only while its download button lies wholly inside the view's
    // on-screen rectangle, within 1 point. Buttons scrolled under the clipped area therefore take
    // no taps.
    for (int n = 1; n <= kDGAppHubMaxRows; ++n) {
        auto* menu = dynamic_cast<OWMenu*>(m_hubLayerSprite->getChildByTag(kTagRowMenuBase + n));
        OWMenuItem* item = downloadButton(n);
        // Entries that have no row or no download button are skipped.
        if (!menu || !item) continue;
        const CGSize s = item->contentSize();
        const CGPoint lo = item->convertToWorldSpace(CGPointZero);
        const CGPoint hi = item->convertToWorldSpace(CGPointMake(s.width, s.height));
        constexpr float kSlack = 1;
        menu->setIsTouchEnabled(lo.x >= a.x - kSlack && lo.y >= a.y - kSlack && hi.x <= b.x + kSlack &&
                                hi.y <= b.y + kSlack);
    }
}

OWScrollView* AppHubScene::scrollView() const { return dynamic_cast<OWScrollView*>(getChildByTag(kTagScrollView)); }
OWSprite* AppHubScene::panel() const { return dynamic_cast<OWSprite*>(getChildByTag(kTagPanel)); }

// ---------------------------------------------------------------- filling

void AppHubScene::requestFinished(long statusCode, const std::string& body) {
    // The request is finished, so the destructor must not cancel it.
    request_ = nullptr;
    // Any other answer leaves the list empty.
    if (statusCode != 200) return;
    const DGAppHubContent content = dgReadAppHubContent(body);
    if (!content.parsed) return;
    fill(content);
    OWUserDefaults::standardUserDefaults()->synchronize();
}

void AppHubScene::requestFailed(const std::string& error) {
    request_ = nullptr;
    (void)error;  // not reported: the list stays empty
}

void AppHubScene::fill(const DGAppHubContent& content) {
    // A second filling starts the list again.
    if (m_hubLayerSprite) {
        // Removes every possible row and its menu by tag before rebuilding.
        for (int n = 1; n <= kDGAppHubMaxRows; ++n) {
            m_hubLayerSprite->removeChildByTag(kTagRowBase + n, true);
            m_hubLayerSprite->removeChildByTag(kTagRowMenuBase + n, true);
        }
    }
    // Resetting the count makes the new rows stack from the list's top again.
    m_appHubHeightIndex = 0;
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    for (const DGAppHubObject& object : content.objects) {
        if (object.banner) {
            // The banner's URL is kept in defaults; openTopBannerCallback reads the link back from
            // there.
            defaults->setObject(object.banner->url, DGAppHubKeys::kTopBannerUrl);
            defaults->synchronize();
            showBanner(*object.banner);
        }
        // Rows are placed in the order they arrive; their entry numbers only name them.
        for (const DGAppHubRow& row : object.rows) createAppHubList(row);
    }
    showNothingToShowLine();
}

void AppHubScene::showNothingToShowLine() {
    if (!m_hubLayerSprite) return;
    // Removed first, so repeated calls leave at most one line.
    m_hubLayerSprite->removeChildByTag(kTagNothingToShow, true);
    // Any placed row means there is no line.
    if (m_appHubHeightIndex > 0) return;
    // In the middle of the list's part that shows in the panel.
    const CGSize list = m_hubLayerSprite->contentSize();
    OWScrollView* scroll = scrollView();
    const float shown = scroll ? std::min(list.height, scroll->viewSize().height) : list.height;
    OWLabelTTF* line = OWLabelTTF::labelWithString(OWLocalizedString("HubNothingToShow"), "Helvetica", tablet_ ? 32 : 16);
    if (!line) return;
    line->setColor(owColor3B{110, 80, 50});
    // Centres the line in the part of the list shown from its top; for example, a 285-point list
    // under a 240-point view gives y 165.
    line->setPosition(CGPointMake(list.width / 2, list.height - shown / 2));
    m_hubLayerSprite->addChild(line, 1, kTagNothingToShow);
}

void AppHubScene::showBanner(const DGAppHubBanner& banner) {
    // A new banner replaces the earlier one.
    removeChildByTag(kTagBannerMenu, true);
    // The placeholder texture is handed to the remote sprite along with the image URL.
    OWTexture2D* placeholder = OWTextureCache::sharedTextureCache()->addImage(
        tablet_ ? "TopBannerPlacehold-hd.png" : "TopBannerPlacehold.png");
    OWRemoteSprite* image = OWRemoteSprite::spriteWithURL(banner.imageURL, placeholder, nullptr, true, true, "");
    if (!image) return;
    OWMenuItemSprite* item =
        OWMenuItemSprite::itemFromNormalSprite(image, nullptr, this, owCallFuncN(AppHubScene::openTopBannerCallback));
    if (!item) return;
    // The banner's centre is the top bar's centre, and it draws at the bar's z.
    const CGPoint mid = CGPointMake(m_screenSize.width / 2, m_screenSize.height - topBarHeight_ / 2);
    if (OWMenu* menu = menuWithItem(item, mid)) addChild(menu, kTopBarZ, kTagBannerMenu);
}

void AppHubScene::createAppHubList(const DGAppHubRow& row) {
    // Rows whose entry is outside 1..kDGAppHubMaxRows are ignored.
    if (!m_hubLayerSprite || row.entry < 1 || row.entry > kDGAppHubMaxRows) return;
    // Once kDGAppHubMaxRows rows are placed, later rows are dropped.
    if (m_appHubHeightIndex >= kDGAppHubMaxRows) return;
    const RowLayout& L = tablet_ ? kTabletRow : kPhoneRow;
    const int n = row.entry;

    // 1. The row's background, below the rows before it.
    OWSprite* bg = OWSprite::spriteWithSpriteFrameName("AppListBg");
    if (!bg) return;
    const CGSize size = bg->contentSize();
    // The list is grown before placing the row, so list.height already includes it.
    growListFor(m_appHubHeightIndex + 1, size.height);
    const CGSize list = m_hubLayerSprite->contentSize();
    // The slot index sets the y. For example, list 285, row 60 and index 3 give 285-30-12-201=42,
    // which leaves the last row's foot 12 points above the list's foot.
    const CGPoint centre = CGPointMake(list.width / 2, list.height - size.height / 2 - kListTopMargin -
                                                           (size.height + kRowGap) * m_appHubHeightIndex);
    bg->setPosition(centre);
    // A later row with the same entry replaces the earlier node under that tag.
    m_hubLayerSprite->removeChildByTag(kTagRowBase + n, true);
    m_hubLayerSprite->addChild(bg, 1, kTagRowBase + n);
    ++m_appHubHeightIndex;
    // A row exists now, so the nothing-to-show line goes.
    m_hubLayerSprite->removeChildByTag(kTagNothingToShow, true);

    // 3. Icon.
    if (row.icon) {
        OWTexture2D* placeholder = OWTextureCache::sharedTextureCache()->addImage(
            tablet_ ? "AppHubIconPlacehold-hd.png" : "AppHubIconPlacehold.png");
        if (OWRemoteSprite* icon = OWRemoteSprite::spriteWithURL(*row.icon, placeholder, nullptr, true, true, "")) {
            // Row children use the background's lower-left corner as their origin, so the icon
            // sits at iconX, halfway up the row.
            icon->setPosition(CGPointMake(L.iconX, size.height / 2));
            bg->addChild(icon, 1, kTagRowIcon);
        }
    }
    // 4. Title.
    if (row.title) {
        if (OWLabelTTF* title = OWLabelTTF::labelWithString(*row.title, "Helvetica-Bold", L.titleFont)) {
            title->setColor(owColor3B{164, 201, 11});
            title->setAnchorPoint(CGPointMake(0, 0.5f));
            // Left-anchored, with its middle titleFromTop below the row's top.
            title->setPosition(CGPointMake(L.titleX, size.height - L.titleFromTop));
            bg->addChild(title, 1, kTagRowTitle);
        }
    }
    // 5. Message.
    if (row.message) {
        if (OWLabelTTF* message = OWLabelTTF::labelWithString(*row.message, L.messageBox, UITextAlignmentLeft,
                                                              "Helvetica", L.messageFont)) {
            message->setColor(owColor3B{157, 157, 157});
            message->setAnchorPoint(CGPointMake(0, 0.5f));
            // Chinese text is set 2 points lower on phones and 2 points lower on tablets.
            const float fromTop = isChinese() ? L.messageFromTopChinese : L.messageFromTop;
            message->setPosition(CGPointMake(L.messageX, size.height - fromTop));
            bg->addChild(message, 1, kTagRowMessage);
        }
    }
    // 6. Link: versions, then the download button.
    if (row.url) {
        OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
        // The returned flag picks the clicked or plain look of the button.
        const bool clicked = dgAppHubApplyRow(defaults, row);
        OWSprite* look = OWSprite::spriteWithSpriteFrameName(clicked ? "AppHubDownload_Clicked" : "AppHubDownload");
        OWMenuItemSprite* item =
            look ? OWMenuItemSprite::itemFromNormalSprite(look, nullptr, this, owCallFuncN(AppHubScene::openCurrentApp))
                 : nullptr;
        if (item) {
            // The tag carries the entry, so openCurrentApp can find that entry's stored link.
            item->setTag(n);
            // The menu sits in the list itself, so the scroll view lets its touches through.
            const CGPoint corner = CGPointMake(centre.x - size.width / 2, centre.y - size.height / 2);
            if (OWMenu* menu = menuWithItem(item, CGPointMake(L.buttonX, size.height / 2))) {
                menu->setPosition(corner);
                m_hubLayerSprite->removeChildByTag(kTagRowMenuBase + n, true);
                // Z 2 keeps the button above the row backgrounds.
                m_hubLayerSprite->addChild(menu, 2, kTagRowMenuBase + n);
                // Sets whether the new button can be touched according to where it stands now.
                scrollViewDidScroll(scrollView());
            }
        }
    }
    // 7.
    OWUserDefaults::standardUserDefaults()->synchronize();
}

// ---------------------------------------------------------------- buttons

void AppHubScene::playClick() { GameSoundManager::playEffectEx(kDGSoundTable[1], 1.0f, 0.0f, 1.0f); }

void AppHubScene::openCurrentApp(OWObject* sender) {
    playClick();
    OWNode* button = dynamic_cast<OWNode*>(sender);
    if (!button) return;
    const int n = button->tag();
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    const auto link = dgAppHubStoredLink(defaults, n);
    // Without a stored link nothing opens and the clicked flag is not set.
    if (!link) return;
    openLink(*link, DGLinkPages::kHubDownload);
    // The entry is marked clicked in defaults after the link opens.
    defaults->setBool(true, DGAppHubKeys::clicked(n));
    defaults->synchronize();
}

void AppHubScene::openTopBannerCallback(OWObject*) {
    playClick();
    // The link comes from defaults, not from the banner's own data.
    const auto link = dgAppHubStoredBannerLink(OWUserDefaults::standardUserDefaults());
    if (!link) return;
    openLink(*link, DGLinkPages::kNews);
    // The first language is sent as the event's label.
    OWAnalytics::sharedAnalytics()->logEventWithLabel("Click Top Banner", firstLanguage(), kOWAnalyticsEvents);
}

void AppHubScene::moreMirthcoveGamesCallback(OWObject*) {
    playClick();
    const std::string url = DGWebService::statisticsRedirectURL(getCurrentDeviceParam(), DGWebService::kProductName,
                                                                "MirthcoveGames", getCurrentLanParam());
    if (url.empty()) std::fprintf(stderr, "hub: no web service host is set, the more-games link has nowhere to go\n");
    openLink(url, DGLinkPages::kMoreGames);
}

void AppHubScene::openLink(const std::string& url, const DGLinkPage& page) {
    // The note that the page is on its way hangs under the top bar and the
    // banner, over the list.
    float top = m_screenSize.height;
    // The note goes under the lower of the bar's and the banner item's origins. The bar is
    // anchored at its top-left, so its origin is its bottom edge; for example, a 320-point screen
    // and a 44-point bar put the note at 270 on a phone.
    for (OWNode* n : {getChildByTag(kTagTopBar), static_cast<OWNode*>(bannerItem())})
        if (n) top = std::min(top, n->convertToWorldSpace(CGPointZero).y);
    dgOpenLinkOrSay(url, page, nullptr, {this, top - (tablet_ ? 12.0f : 6.0f)});
}

void AppHubScene::closeAppHubScene(OWObject*) {
    playClick();
    // Uses the maker set by setMenuSceneMaker when there is one, else DGMenuScene.
    OWScene* next = menuSceneMaker() ? menuSceneMaker()() : DGMenuScene::node();
    if (!next) return;
    // Fades through black over kFadeTime, and swaps straight to the next scene if the fade cannot
    // be made.
    if (OWTransitionFade* fade = OWTransitionFade::transitionWithDuration(kFadeTime, next, owColor3B{0, 0, 0}))
        OWDirector::sharedDirector()->replaceScene(fade);
    else
        OWDirector::sharedDirector()->replaceScene(next);
}

void AppHubScene::onExit() {
    OWLayer::onExit();
    // The flag is cleared so that a later exit or the destructor does not count this hub twice.
    if (!sheetsLoaded_) return;
    sheetsLoaded_ = false;
    // Other hubs still using the sheets keep them loaded.
    if (--gSheetUsers > 0) return;
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    for (const Sheet& s : tablet_ ? kTabletSheets : kPhoneSheets) {
        frames->removeSpriteFramesFromFile(s.plist);
        textures->removeTextureForKey(s.png);
    }
    // Purges cached data after the last hub's sheets are gone.
    OWDirector::sharedDirector()->purgeCachedData();
}

// ---------------------------------------------------------------- for tests

OWMenuItem* AppHubScene::downloadButton(int entry) const {
    // Returns null when the list, the row's menu or the entry-tagged item is missing.
    if (!m_hubLayerSprite) return nullptr;
    OWNode* menu = m_hubLayerSprite->getChildByTag(kTagRowMenuBase + entry);
    return menu ? dynamic_cast<OWMenuItem*>(menu->getChildByTag(entry)) : nullptr;
}

OWMenuItem* AppHubScene::bannerItem() const {
    OWNode* menu = getChildByTag(kTagBannerMenu);
    // The banner item is the first child of the banner menu.
    if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
    return dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
}

bool AppHubScene::downloadButtonShowsClicked(int entry) const {
    auto* item = dynamic_cast<OWMenuItemSprite*>(downloadButton(entry));
    auto* look = item ? dynamic_cast<OWSprite*>(item->normalImage()) : nullptr;
    OWSpriteFrame* clicked = OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("AppHubDownload_Clicked");
    // True only when the button's image shows the clicked frame from the shared cache.
    return look && clicked && look->isFrameDisplayed(clicked);
}
