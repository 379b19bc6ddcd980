// A menu: a window-sized layer that takes touches for its items (children
// that are menu items). A touch that begins on an enabled, visible item
// selects it, moving re-targets the selection to the item under the finger,
// and lifting activates it. Menus take targeted touches at priority -128 and
// swallow them, except a menu whose parent has tag kOWMenuPassThroughParentTag
// (inside a scroll view's container), which lets the scroll view see them too.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "OWLayer.h"
#include "OWMenuItem.h"
#include "OWRGBAProtocol.h"

inline constexpr int32_t kOWMenuTouchPriority = -128;
inline constexpr int32_t kOWMenuPassThroughParentTag = 10005;

enum owMenuState : int32_t {
    kOWMenuStateWaiting = 0,
    kOWMenuStateTrackingTouch = 1,
};

class OWMenu : public OWLayer, public OWRGBAProtocol {
public:
    // Null entries end the list (as a terminator would).
    static OWMenu* menuWithItems(std::initializer_list<OWMenuItem*> items);
    static OWMenu* menuWithItems(const std::vector<OWMenuItem*>& items);

    // Refused: a menu is made with its items.
    bool init() override { return false; }
    bool initWithItems(const std::vector<OWMenuItem*>& items);

    std::string className() const override { return "OWMenu"; }

    void registerWithTouchDispatcher() override;
    void onExit() override;
    void removeChild(OWNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // The enabled, visible item under the touch (first in child order), or nullptr.
    OWMenuItem* itemForTouch(UITouch* touch);
    bool owTouchBegan(UITouch* touch, UIEvent* event) override;
    void owTouchMoved(UITouch* touch, UIEvent* event) override;
    void owTouchEnded(UITouch* touch, UIEvent* event) override;
    void owTouchCancelled(UITouch* touch, UIEvent* event) override;

    // Positions relative to the menu's origin, in points.
    void alignItemsVertically() { alignItemsVerticallyWithPadding(5); }
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally() { alignItemsHorizontallyWithPadding(5); }
    void alignItemsHorizontallyWithPadding(float padding);
    // Rows top first, each number the count of items in that row. The
    // counts must be positive and add up to the number of children;
    // otherwise nothing moves (and a message says why).
    void alignItemsInColumns(const std::vector<uint32_t>& rows);
    // Columns left first, each number the count of items in that column.
    void alignItemsInRows(const std::vector<uint32_t>& columns);

    owColor3B color() const override { return color_; }
    void setColor(owColor3B color) override;
    uint8_t opacity() const override { return opacity_; }
    void setOpacity(uint8_t opacity) override;

    bool isSwScrollNow() const { return isSwScrollNow_; }
    void setIsSwScrollNow(bool scrolling) { isSwScrollNow_ = scrolling; }

    int32_t state() const { return state_; }
    OWMenuItem* selectedItem() const { return selectedItem_; }

private:
    bool countsMatchChildren(const std::vector<uint32_t>& counts, const char* what) const;

    int32_t state_ = kOWMenuStateWaiting;
    OWMenuItem* selectedItem_ = nullptr;  // a child; not retained
    uint8_t opacity_ = 0;
    owColor3B color_;
    bool isSwScrollNow_ = false;
};
