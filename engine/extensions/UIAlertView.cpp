/*
 * Shows a modal alert drawn with engine nodes. show lays out a dimmed full-screen layer with a
 * bordered panel of title, message and buttons, and adds the alert to the list of shown alerts. It
 * puts the alert under a shared host node that stands in as the director's notification node,
 * takes every touch at the alert priority and installs a key handler. One tracked touch highlights
 * a button and presses it if released on that same button; Escape presses cancel and Return
 * presses the first other button. pressButton dismisses first and calls the delegate afterwards.
 * Dismissal undoes each step of show and restores the old notification node after the last alert
 * closes.
 */
#include "UIAlertView.h"

#include <SDL2/SDL_keycode.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "OWDirector.h"
#include "OWFontRenderer.h"
#include "OWKeyboard.h"
#include "OWLayer.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "OWTouchDispatcher.h"

namespace {

// Sizes in points.
constexpr float kPanelWidth = 300;
constexpr float kMargin = 16;
constexpr float kTopPad = 20;
constexpr float kGap = 8;
constexpr float kBottomPad = 20;
constexpr float kButtonHeight = 44;
constexpr float kTitleSize = 18;
constexpr float kMessageSize = 15;
constexpr float kButtonSize = 18;

// Translucent black spread over the whole window behind the panel.
constexpr owColor4B kDim = {0, 0, 0, 110};
constexpr owColor4B kBorder = {170, 170, 170, 255};
constexpr owColor4B kPanel = {248, 248, 248, 255};
constexpr owColor4B kSeparator = {200, 200, 200, 255};
constexpr owColor4B kPressed = {215, 215, 215, 255};
constexpr owColor3B kTitleColour = {0, 0, 0};
constexpr owColor3B kMessageColour = {60, 60, 60};
constexpr owColor3B kButtonColour = {0, 110, 230};

// The alerts on screen, oldest first; each holds its alert alive.
// Never destroyed: an alert still up when the process exits is left alone.
std::vector<OWRef<UIAlertView>>& shownAlerts() {
    static auto* a = new std::vector<OWRef<UIAlertView>>;
    return *a;
}

// The node alerts are drawn in: the director's notification node while an
// alert is up. A notification node that was there before is drawn as its
// first child and put back when the last alert closes.
class AlertHost : public OWNode {
public:
    // Created on first use, set up once and never deleted.
    static AlertHost* shared() {
        static AlertHost* host = [] {
            auto* h = new AlertHost;
            h->init();
            return h;
        }();
        return host;
    }
    void install() {
        OWDirector* director = OWDirector::sharedDirector();
        // Installing again while already installed does nothing, so a second alert does not store
        // the host as its own previous node.
        if (director->notificationNode() == this) return;
        previous_ = director->notificationNode();
        // The old notification node gets the lowest z, so it is drawn beneath every alert.
        if (previous_) addChild(previous_, -0x7fffffff);
        director->setNotificationNode(this);
    }
    void uninstall() {
        OWDirector* director = OWDirector::currentDirector();
        // The local reference keeps the old node alive across removeChild, so it can still be
        // handed back to the director.
        OWRef<OWNode> previous = previous_;
        previous_ = nullptr;
        if (previous) removeChild(previous, false);
        // The old node is handed back only if the host is still the notification node; with no
        // current director, only the child is dropped.
        if (director && director->notificationNode() == this) director->setNotificationNode(previous);
    }
    std::string className() const override { return "UIAlertHost"; }

private:
    OWRef<OWNode> previous_;
};

// --- fonts -----------------------------------------------------------------

std::string bundledFontFile(bool bold) {
    // Size 12 only serves to find a font, since only its file path is used; if neither font is
    // found, the result is an empty path.
    OWFont* f = OWFont::fontWithName(bold ? "Helvetica-Bold" : "Helvetica", 12);
    if (!f) f = OWFont::fallbackFontWithSize(12);
    return f ? f->filePath() : std::string();
}

}  // namespace

std::string owAlertFontFile(const std::string& text, bool bold) {
    // Asks OWFont for a file that covers the text, passing it the bundled Helvetica file and the
    // bold flag.
    return OWFont::fileCoveringText(text, bundledFontFile(bold), bold);
}

namespace {

// A sprite of wrapped, centred text `width` points wide and at most
// `maxHeight` points high (whole lines); its height in points goes to `height`.
OWSprite* textSprite(const std::string& text, bool bold, float size, float width, float maxHeight, owColor3B colour,
                     float& height) {
    // The height is zeroed first, so empty or failed text adds nothing to the caller's layout.
    height = 0;
    if (text.empty()) return nullptr;
    // A non-positive content scale is treated as 1.
    const float scale = owContentScaleFactor > 0 ? owContentScaleFactor : 1.0f;
    OWFont* font = OWFont::fontWithFile(owAlertFontFile(text, bold), size * scale);
    if (!font) font = OWFont::fallbackFontWithSize(size * scale);
    if (!font) return nullptr;
    // A line height of at least 1 pixel keeps the divisions below from dividing by zero.
    const float line = std::max(1.0f, font->lineHeight());
    const auto widthPx = static_cast<uint32_t>(std::ceil(width * scale));
    // The line count is at least 1 and is capped at 64 below. For example, maxHeight 44 at scale 2
    // with 40-pixel lines gives floor(88 / 40) = 2 lines, or 80 pixels.
    const int maxLines = std::max(1, static_cast<int>(std::floor(maxHeight * scale / line)));
    const auto maxPx = static_cast<uint32_t>(line * static_cast<float>(std::min(maxLines, 64)));
    // The bitmap and texture use power-of-two sides; for example, a width of 268 pixels becomes
    // 512.
    const uint32_t potW = owNextPowerOfTwo(widthPx);
    const uint32_t potH = owNextPowerOfTwo(maxPx);
    std::vector<uint8_t> bitmap(static_cast<std::size_t>(potW) * potH, 0);
    font->drawInRect(text, CGRectMake(0, 0, static_cast<float>(widthPx), static_cast<float>(maxPx)),
                     UILineBreakModeWordWrap, UITextAlignmentCenter, bitmap.data(), potW, potH);
    // Keep the lines that hold ink.
    int lastRow = -1;
    // Finds the lowest row with any ink inside the drawn width, so the sprite shows only the lines
    // that were actually used.
    for (uint32_t y = 0; y < maxPx; ++y) {
        const uint8_t* row = bitmap.data() + static_cast<std::size_t>(y) * potW;
        if (std::any_of(row, row + widthPx, [](uint8_t v) { return v != 0; })) lastRow = static_cast<int>(y);
    }
    // For example, with 40-pixel lines and the last ink on row 85, 85 / 40 truncates to 2, giving
    // 3 lines and 120 pixels. A bitmap with no ink counts as one line.
    const int lines = lastRow < 0 ? 1 : static_cast<int>(static_cast<float>(lastRow) / line) + 1;
    const float usedPx = std::min(static_cast<float>(maxPx), line * static_cast<float>(lines));
    OWRef<OWTexture2D> texture = OWRef<OWTexture2D>::adopt(new OWTexture2D);
    // The content size is the drawn width by the used height, so the blank power-of-two padding is
    // not shown.
    if (!texture->initWithData(bitmap.data(), kOWPixelFormatA8, potW, potH,
                               CGSizeMake(static_cast<float>(widthPx), usedPx)))
        return nullptr;
    OWSprite* sprite = OWSprite::spriteWithTexture(texture);
    if (!sprite) return nullptr;
    // The A8 bitmap is tinted by the sprite's colour.
    sprite->setColor(colour);
    // The height goes back to points, the unit the layout uses.
    height = usedPx / scale;
    return sprite;
}

OWLayerColor* box(owColor4B colour, CGRect r) {
    OWLayerColor* l = OWLayerColor::layerWithColor(colour, r.size.width, r.size.height);
    // The rectangle's origin becomes the layer's position.
    l->setPosition(r.origin);
    return l;
}

}  // namespace

UIAlertView* UIAlertView::alertWithTitle(const std::string& title, const std::string& message,
                                         UIAlertViewDelegate* delegate, const std::string& cancelButtonTitle,
                                         const std::vector<std::string>& otherButtonTitles) {
    return owMake(new UIAlertView, [&](UIAlertView* a) {
        return a->initWithTitle(title, message, delegate, cancelButtonTitle, otherButtonTitles);
    });
}

bool UIAlertView::initWithTitle(const std::string& title, const std::string& message, UIAlertViewDelegate* delegate,
                                const std::string& cancelButtonTitle,
                                const std::vector<std::string>& otherButtonTitles) {
    if (!init()) return false;
    title_ = title;
    message_ = message;
    delegate_ = delegate;
    buttons_.clear();
    cancelIndex_ = -1;
    // An empty cancel title means there is no cancel button (index -1). Otherwise cancel is button
    // 0 and the others follow, so cancel "No" with others {"Yes", "Maybe"} gives 0 No, 1 Yes, 2
    // Maybe.
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (const std::string& t : otherButtonTitles) buttons_.push_back(t);
    return true;
}

UIAlertView::~UIAlertView() {
    // The key handler is still registered only if the alert was never dismissed, since dismissal
    // clears the token.
    if (keyToken_) OWKeyboard::removeKeyDownHandler(keyToken_);
}

int32_t UIAlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    // Returns the new button's index.
    return static_cast<int32_t>(buttons_.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(int32_t index) const {
    // An out-of-range index gives an empty string.
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttons_[static_cast<std::size_t>(index)];
}

// Returns the first index that is not cancel: 1 when cancel is 0, 0 with no cancel button, and -1
// when cancel is the only button.
int32_t UIAlertView::firstOtherButtonIndex() const {
    for (int32_t i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

std::vector<UIAlertView*> UIAlertView::visibleAlerts() {
    std::vector<UIAlertView*> out;
    for (auto& a : shownAlerts()) out.push_back(a.get());
    return out;
}

void UIAlertView::show() {
    // Showing an alert that is already up does nothing.
    if (shown_) return;
    OWRef<UIAlertView> keep(this);
    // The alert is laid out anew each time it is shown, from the current window size and button
    // list.
    layOut();
    shown_ = true;
    shownAlerts().push_back(keep);
    AlertHost* host = AlertHost::shared();
    host->install();
    // The z value is the count of shown alerts, so a later alert is drawn above earlier ones.
    host->addChild(this, static_cast<int32_t>(shownAlerts().size()));
    // True makes the alert swallow the touches it claims.
    OWTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kUIAlertViewTouchPriority, true);
    // The handler captures this; it is removed on dismissal or in the destructor.
    keyToken_ = OWKeyboard::addKeyDownHandler([this](int32_t key) { return keyDown(key); });
}

// Both arguments are ignored, and the alert is removed at once.
void UIAlertView::dismissWithClickedButtonIndex(int32_t buttonIndex, bool animated) {
    (void)buttonIndex;
    (void)animated;
    if (!shown_) return;
    // Keeps the alert alive until the method returns, after its host child and list entry are
    // gone.
    OWRef<UIAlertView> keep(this);
    shown_ = false;
    trackedTouch_ = nullptr;
    pressedIndex_ = -1;
    OWTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    OWKeyboard::removeKeyDownHandler(keyToken_);
    keyToken_ = 0;
    AlertHost* host = AlertHost::shared();
    host->removeChild(this, true);
    auto& all = shownAlerts();
    all.erase(std::remove_if(all.begin(), all.end(), [this](const OWRef<UIAlertView>& a) { return a.get() == this; }),
              all.end());
    // The host gives back the notification node only when no alert is left.
    if (all.empty()) host->uninstall();
}

void UIAlertView::pressButton(int32_t buttonIndex) {
    // An invalid index is ignored; for example, Escape with no cancel button passes -1 and nothing
    // happens.
    if (!shown_ || buttonIndex < 0 || buttonIndex >= numberOfButtons()) return;
    OWRef<UIAlertView> keep(this);
    // Dismissing before the delegate call means the delegate already sees the alert gone from
    // visibleAlerts.
    dismissWithClickedButtonIndex(buttonIndex, true);
    if (delegate_) delegate_->alertView(this, buttonIndex);
}

bool UIAlertView::keyDown(int32_t keyCode) {
    if (!shown_) return false;
    // Escape maps to the cancel index. Return and both Enter keys press the first other button, or
    // cancel when there is none.
    if (keyCode == SDLK_ESCAPE) {
        pressButton(cancelIndex_);
    } else if (keyCode == SDLK_RETURN || keyCode == SDLK_KP_ENTER || keyCode == SDLK_RETURN2) {
        const int32_t other = firstOtherButtonIndex();
        pressButton(other >= 0 ? other : cancelIndex_);
    }
    // Returns true for every key while shown, including keys that press nothing.
    return true;
}

CGRect UIAlertView::buttonFrame(int32_t buttonIndex) const {
    // Frames exist only after layOut; an unknown index gets a zero rectangle.
    if (buttonIndex < 0 || static_cast<std::size_t>(buttonIndex) >= buttonFrames_.size()) return CGRectZero;
    return buttonFrames_[static_cast<std::size_t>(buttonIndex)];
}

int32_t UIAlertView::buttonIndexAtPoint(CGPoint p) const {
    for (std::size_t i = 0; i < buttonFrames_.size(); ++i) {
        const CGRect& r = buttonFrames_[i];
        // The test is half-open, so a point on a shared edge belongs to only one button.
        if (p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
            p.y < r.origin.y + r.size.height)
            return static_cast<int32_t>(i);
    }
    return -1;
}

CGPoint UIAlertView::glLocation(UITouch* touch) const {
    // Converted to GL coordinates, with the origin at the bottom left like the button frames.
    return OWDirector::sharedDirector()->convertToGL(touch->locationInView());
}

void UIAlertView::highlight(int32_t buttonIndex) {
    for (std::size_t i = 0; i < buttonBackgrounds_.size(); ++i) {
        // Only the button backgrounds change; -1 clears every highlight.
        const owColor4B c = static_cast<int32_t>(i) == buttonIndex ? kPressed : kPanel;
        buttonBackgrounds_[i]->setColor(owColor3B{c.r, c.g, c.b});
    }
}

bool UIAlertView::owTouchBegan(UITouch* touch, UIEvent* event) {
    (void)event;
    if (!shown_) return false;
    // Only the first touch is tracked; later touches are still claimed but otherwise ignored.
    if (!trackedTouch_) {
        trackedTouch_ = touch;
        pressedIndex_ = buttonIndexAtPoint(glLocation(touch));
        highlight(pressedIndex_);
    }
    return true;  // every touch is the alert's while it is up
}

void UIAlertView::owTouchMoved(UITouch* touch, UIEvent* event) {
    (void)event;
    if (touch != trackedTouch_ || pressedIndex_ < 0) return;
    // Sliding off the pressed button clears its highlight, and sliding back on restores it; a
    // touch that began off every button changes nothing.
    highlight(buttonIndexAtPoint(glLocation(touch)) == pressedIndex_ ? pressedIndex_ : -1);
}

void UIAlertView::owTouchEnded(UITouch* touch, UIEvent* event) {
    (void)event;
    if (touch != trackedTouch_) return;
    // The index is copied before the reset because pressButton dismisses the alert.
    const int32_t pressed = pressedIndex_;
    trackedTouch_ = nullptr;
    pressedIndex_ = -1;
    highlight(-1);
    // The button is pressed only when the touch is released over the same button it began on.
    if (pressed >= 0 && buttonIndexAtPoint(glLocation(touch)) == pressed) pressButton(pressed);
}

void UIAlertView::owTouchCancelled(UITouch* touch, UIEvent* event) {
    (void)event;
    if (touch != trackedTouch_) return;
    trackedTouch_ = nullptr;
    pressedIndex_ = -1;
    highlight(-1);
}

void UIAlertView::layOut() {
    // Everything from any earlier layout is removed first, so the node tree and frame lists are
    // rebuilt to match the buttons.
    removeAllChildrenWithCleanup(true);
    buttonFrames_.clear();
    buttonBackgrounds_.clear();

    const CGSize win = OWDirector::sharedDirector()->winSize();
    // The alert covers the whole window, so its dim layer hides the scene behind it.
    setContentSize(win);
    setPosition(CGPointZero);
    setAnchorPoint(CGPointZero);

    // For example, a window 480 wide gives min(300, 440) = 300, and one 140 wide gives max(120,
    // 100) = 120.
    const float panelW = std::min(kPanelWidth, std::max(120.0f, win.width - 40));
    const float textW = panelW - 2 * kMargin;
    // Exactly two buttons share one row; any other count gets one row per button.
    const bool sideBySide = buttons_.size() == 2;
    const std::size_t rows = sideBySide ? 1 : buttons_.size();
    const float buttonsH = kButtonHeight * static_cast<float>(rows);
    // For example, a window 320 high with three stacked buttons (132) leaves 320 - 40 - 20 - 8 -
    // 20 - 132 = 100 for the text, and never less than 40.
    const float roomForText = std::max(40.0f, win.height - 40 - kTopPad - kGap - kBottomPad - buttonsH);

    float titleH = 0, messageH = 0;
    // The title may take at most half the room; the message gets whatever the title did not
    // actually use.
    OWSprite* titleSprite = textSprite(title_, true, kTitleSize, textW, roomForText / 2, kTitleColour, titleH);
    OWSprite* messageSprite =
        textSprite(message_, false, kMessageSize, textW, roomForText - titleH, kMessageColour, messageH);
    // The gap appears only when both texts are present.
    const float gap = titleH > 0 && messageH > 0 ? kGap : 0;
    const float panelH = kTopPad + titleH + gap + messageH + kBottomPad + buttonsH;
    // The panel is centred and rounded to whole points.
    panel_ = CGRectMake(std::round((win.width - panelW) / 2), std::round((win.height - panelH) / 2), panelW, panelH);

    // Z order from back to front: dim 0, border 1, panel 2, button backgrounds 3, separators 4,
    // text 5.
    addChild(box(kDim, CGRectMake(0, 0, win.width, win.height)), 0);
    // The border is a layer one point larger on every side, drawn behind the panel.
    addChild(box(kBorder, CGRectMake(panel_.origin.x - 1, panel_.origin.y - 1, panelW + 2, panelH + 2)), 1);
    addChild(box(kPanel, panel_), 2);
    const float top = panel_.origin.y + panelH;
    const float centreX = panel_.origin.x + panelW / 2;
    if (titleSprite) {
        titleSprite->setPosition(CGPointMake(centreX, top - kTopPad - titleH / 2));
        addChild(titleSprite, 5);
    }
    if (messageSprite) {
        messageSprite->setPosition(CGPointMake(centreX, top - kTopPad - titleH - gap - messageH / 2));
        addChild(messageSprite, 5);
    }

    // Buttons: two side by side (the cancel button on the left), else one a
    // row with the cancel button at the bottom.
    buttonFrames_.assign(buttons_.size(), CGRectZero);
    const float y0 = panel_.origin.y;
    if (sideBySide) {
        // Cancel goes on the left, or button 0 when there is no cancel; the right is the other of
        // indices 0 and 1.
        const int32_t left = cancelIndex_ >= 0 ? cancelIndex_ : 0;
        const int32_t right = 1 - left;
        buttonFrames_[static_cast<std::size_t>(left)] = CGRectMake(panel_.origin.x, y0, panelW / 2, kButtonHeight);
        buttonFrames_[static_cast<std::size_t>(right)] =
            CGRectMake(panel_.origin.x + panelW / 2, y0, panelW / 2, kButtonHeight);
    } else {
        // Non-cancel buttons are stacked from the top in index order, with cancel at the bottom.
        // For example, with three buttons and cancel 0 the order is [1, 2, 0], giving y0 + 88, y0
        // + 44 and y0.
        std::vector<int32_t> order;
        for (int32_t i = 0; i < numberOfButtons(); ++i)
            if (i != cancelIndex_) order.push_back(i);
        if (cancelIndex_ >= 0) order.push_back(cancelIndex_);
        for (std::size_t row = 0; row < order.size(); ++row) {
            const float y = y0 + buttonsH - kButtonHeight * static_cast<float>(row + 1);
            buttonFrames_[static_cast<std::size_t>(order[row])] = CGRectMake(panel_.origin.x, y, panelW, kButtonHeight);
        }
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const CGRect r = buttonFrames_[i];
        OWLayerColor* bg = box(kPanel, r);
        addChild(bg, 3);
        buttonBackgrounds_.push_back(bg);
        // A line above each button, and one between two side by side.
        addChild(box(kSeparator, CGRectMake(r.origin.x, r.origin.y + r.size.height - 1, r.size.width, 1)), 4);
        // The vertical line marks the left edge of the right-hand button.
        if (sideBySide && r.origin.x > panel_.origin.x)
            addChild(box(kSeparator, CGRectMake(r.origin.x, r.origin.y, 1, r.size.height)), 4);
        float h = 0;
        // The cancel title is bold only when there is more than one button.
        const bool bold = static_cast<int32_t>(i) == cancelIndex_ && buttons_.size() > 1;
        // The label fits the button's width less 8 points and at most one button height; a label
        // that fails to render is left out.
        if (OWSprite* label = textSprite(buttons_[i], bold, kButtonSize, r.size.width - 8, kButtonHeight, kButtonColour, h)) {
            label->setPosition(CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2));
            addChild(label, 5);
        }
    }
}
