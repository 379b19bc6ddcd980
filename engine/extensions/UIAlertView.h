// The platform's alert view, drawn by the engine inside the game window.
//
// An alert has a title, a message, an optional cancel button and other
// buttons. Indices: the cancel button is 0 when there is one, the other
// buttons follow in order. While shown it sits above the running scene (it
// is not part of any scene, so scene changes leave it up), dims everything
// under it and takes every touch and key: a tap that starts and ends on a
// button presses it; Esc presses the cancel button; Enter presses the first
// other button (the cancel button when there is no other). A press closes
// the alert and then tells the delegate, once, which button it was.
// Several alerts may be up: the newest is on top and answers first.
//
// Text is drawn with FreeType through fontconfig: the bundled font when it
// has every character, else an installed font that has them all (Chinese
// text needs a CJK font). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CGGeometry.h"
#include "OWNode.h"
#include "OWTouchDelegateProtocol.h"

class UIAlertView;
class OWLayerColor;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    // alertView:clickedButtonAtIndex:. The alert is already closed.
    virtual void alertView(UIAlertView* alertView, int32_t buttonIndex) {
        (void)alertView;
        (void)buttonIndex;
    }
};

// The touch priority alerts register at: before every other handler.
inline constexpr int kUIAlertViewTouchPriority = -0x7fffffff;

class UIAlertView : public OWNode, public OWTargetedTouchDelegate {
public:
    // An autoreleased alert; an empty cancel title means no cancel button.
    static UIAlertView* alertWithTitle(const std::string& title, const std::string& message,
                                       UIAlertViewDelegate* delegate, const std::string& cancelButtonTitle,
                                       const std::vector<std::string>& otherButtonTitles = {});
    bool initWithTitle(const std::string& title, const std::string& message, UIAlertViewDelegate* delegate,
                       const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles = {});
    ~UIAlertView() override;
    std::string className() const override { return "UIAlertView"; }

    // Adds an other button; answers its index.
    int32_t addButtonWithTitle(const std::string& title);
    int32_t numberOfButtons() const { return static_cast<int32_t>(buttons_.size()); }
    std::string buttonTitleAtIndex(int32_t index) const;
    int32_t cancelButtonIndex() const { return cancelIndex_; }
    // The first button that is not the cancel button; -1 when none.
    int32_t firstOtherButtonIndex() const;

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    UIAlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UIAlertViewDelegate* delegate) { delegate_ = delegate; }  // not retained

    // Shows the alert over the running scene (the director must have its
    // view). The shown alert keeps itself alive until it closes.
    void show();
    // Closes the alert without telling the delegate of a press.
    void dismissWithClickedButtonIndex(int32_t buttonIndex, bool animated);
    bool isVisible() const { return shown_; }

    // Presses a button as a tap would: closes the alert, then tells the delegate.
    void pressButton(int32_t buttonIndex);
    // The button under a point in the director's GL points; -1 when none.
    int32_t buttonIndexAtPoint(CGPoint glPoint) const;
    // A button's rectangle in GL points (origin bottom-left); zero when there is none.
    CGRect buttonFrame(int32_t buttonIndex) const;
    // The panel's rectangle in GL points.
    CGRect panelFrame() const { return panel_; }

    // The alerts on screen, oldest first.
    static std::vector<UIAlertView*> visibleAlerts();

    // Touches: every touch is claimed while the alert is shown.
    bool owTouchBegan(UITouch* touch, UIEvent* event) override;
    void owTouchMoved(UITouch* touch, UIEvent* event) override;
    void owTouchEnded(UITouch* touch, UIEvent* event) override;
    void owTouchCancelled(UITouch* touch, UIEvent* event) override;
    // A key press while shown (SDL key code); answers true: the alert takes every key.
    bool keyDown(int32_t keyCode);

private:
    void layOut();
    void highlight(int32_t buttonIndex);
    CGPoint glLocation(UITouch* touch) const;

    std::string title_;
    std::string message_;
    UIAlertViewDelegate* delegate_ = nullptr;
    std::vector<std::string> buttons_;
    int32_t cancelIndex_ = -1;
    bool shown_ = false;
    uint64_t keyToken_ = 0;
    UITouch* trackedTouch_ = nullptr;  // not retained: cleared when the touch ends or is cancelled
    int32_t pressedIndex_ = -1;
    CGRect panel_;
    std::vector<CGRect> buttonFrames_;
    std::vector<OWLayerColor*> buttonBackgrounds_;  // children of this node
};

// The font file the alert draws a text with: the bundled font when it has
// every character of the text, else an installed font (through fontconfig)
// that has them all; the bundled font again when none has.
std::string owAlertFontFile(const std::string& text, bool bold);
