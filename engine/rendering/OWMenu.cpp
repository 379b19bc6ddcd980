/*
 * Tracks touches for the menu's items and lays the items out. The touch dispatcher drives began,
 * moved, ended and cancelled. Began picks an item with itemForTouch and switches the state to
 * tracking; moved re-targets the selection; ended and cancelled unselect and return to waiting,
 * and ended also activates the item unless isSwScrollNow_ is set. selectedItem_ is not retained,
 * so onExit and the removal overrides clear it. The align methods only set child positions around
 * the menu's origin, and colour and opacity are copied to every child that implements
 * OWRGBAProtocol.
 */
#include "OWMenu.h"

#include <algorithm>
#include <cstdio>

#include "OWDirector.h"
#include "OWLabelAtlas.h"
#include "OWTouchDispatcher.h"

namespace {

// The platform status bar: the game runs full-screen and this platform has
// none, so its frame is empty.
float statusBarExtent(int32_t orientation) {
    (void)orientation;  // width in landscape, height in portrait: both 0 here
    // With 0 the menu's y is simply half the window height.
    return 0;
}

}  // namespace

OWMenu* OWMenu::menuWithItems(std::initializer_list<OWMenuItem*> items) { return menuWithItems(owMenuItemsUpToNull(items)); }

OWMenu* OWMenu::menuWithItems(const std::vector<OWMenuItem*>& items) {
    return owMake(new OWMenu, [&](OWMenu* m) { return m->initWithItems(items); });
}

bool OWMenu::initWithItems(const std::vector<OWMenuItem*>& items) {
    if (!OWLayer::init()) return false;
    owInstallLabelDirectorHooks();
    isSwScrollNow_ = false;
    isTouchEnabled_ = true;
    anchorPoint_ = CGPoint{0.5f, 0.5f};
    setIsRelativeAnchorPoint(false);
    OWDirector* director = OWDirector::sharedDirector();
    const CGSize win = director->winSize();
    setContentSize(win);
    const int32_t orientation = director->deviceOrientation();
    // The menu sits at the window's centre, for example 240,160 for a 480x320 window, and items
    // are aligned around it.
    setPosition(CGPointMake(win.width / 2, (win.height - statusBarExtent(orientation)) / 2));
    int32_t z = 0;
    for (OWMenuItem* item : items) {
        // The first null ends the list, and any entries after it are ignored.
        if (!item) break;
        // Z order follows list order: the first item gets 0, the next 1, and so on.
        addChild(item, z++);
    }
    selectedItem_ = nullptr;
    state_ = kOWMenuStateWaiting;
    return true;
}

void OWMenu::registerWithTouchDispatcher() {
    // Swallowing is turned off only inside a pass-through parent, so the scroll view still
    // receives the same touch.
    const bool passThrough = parent_ && parent_->tag() == kOWMenuPassThroughParentTag;
    OWTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kOWMenuTouchPriority, !passThrough);
}

void OWMenu::onExit() {
    // Leaving the scene mid-touch would otherwise leave the item highlighted and the menu stuck in
    // tracking, refusing new touches.
    if (state_ == kOWMenuStateTrackingTouch) {
        if (selectedItem_) selectedItem_->unselected();
        state_ = kOWMenuStateWaiting;
        selectedItem_ = nullptr;
    }
    OWLayer::onExit();
}

// The selection is not retained: an item leaving the menu takes it along.
void OWMenu::removeChild(OWNode* child, bool cleanup) {
    if (child && child == selectedItem_) selectedItem_ = nullptr;
    OWLayer::removeChild(child, cleanup);
}

void OWMenu::removeAllChildrenWithCleanup(bool cleanup) {
    selectedItem_ = nullptr;
    OWLayer::removeAllChildrenWithCleanup(cleanup);
}

OWMenuItem* OWMenu::itemForTouch(UITouch* touch) {
    CGPoint location = touch->locationInView(touch->view());
    // View coordinates become GL coordinates, and each item then converts them into its own space.
    location = OWDirector::sharedDirector()->convertToGL(location);
    if (!children_) return nullptr;
    for (OWNode* child : owEach<OWNode>(children_.get())) {
        auto* item = dynamic_cast<OWMenuItem*>(child);
        if (!item || !item->visible() || !item->isEnabled()) continue;
        const CGPoint local = item->convertToNodeSpace(location);
        const CGSize size = item->contentSize();
        // The hit test uses the item's unscaled local bounds, and the first match in child order
        // wins.
        if (CGRectContainsPoint(CGRectMake(0, 0, size.width, size.height), local)) return item;
    }
    return nullptr;
}

bool OWMenu::owTouchBegan(UITouch* touch, UIEvent*) {
    // A second touch while one is being tracked is refused, and so is any touch when the menu or
    // an ancestor is hidden.
    if (state_ != kOWMenuStateWaiting || !visible_) return false;
    for (OWNode* c = parent_; c; c = c->parent())
        if (!c->visible()) return false;
    selectedItem_ = itemForTouch(touch);
    // Refuses the touch when it does not start on an item.
    if (!selectedItem_) return false;
    selectedItem_->selected();
    state_ = kOWMenuStateTrackingTouch;
    return true;
}

void OWMenu::owTouchMoved(UITouch* touch, UIEvent*) {
    OWMenuItem* item = itemForTouch(touch);
    // Sliding off every item leaves the selection null, so lifting the finger then activates
    // nothing.
    if (item == selectedItem_) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = item;
    if (selectedItem_) selectedItem_->selected();
}

void OWMenu::owTouchEnded(UITouch*, UIEvent*) {
    // The callback may change the menu (or leave the scene): keep it and the item alive.
    OWRef<OWMenu> keep(this);
    OWRef<OWMenuItem> item(selectedItem_);
    // The state is reset before activate, so a callback sees a waiting menu.
    state_ = kOWMenuStateWaiting;
    if (item) {
        item->unselected();
        // While a scroll is in progress, lifting the finger only unselects the item.
        if (!isSwScrollNow_) item->activate();
    }
}

void OWMenu::owTouchCancelled(UITouch*, UIEvent*) {
    if (selectedItem_) selectedItem_->unselected();
    state_ = kOWMenuStateWaiting;
}

// ---------------------------------------------------------------------------
// Alignment

void OWMenu::alignItemsVerticallyWithPadding(float padding) {
    if (!children_) return;
    // Starting at minus the padding gives n items only n-1 gaps. Items 20 and 30 high with padding
    // 5 give 55, so y starts at 27.5; the first item is centred at 17.5 and the second at -12.5,
    // spanning -27.5 to 27.5.
    float height = -padding;
    for (OWNode* c : owEach<OWNode>(children_.get())) height += c->contentSize().height * c->scaleY() + padding;
    float y = height / 2.0f;
    for (OWNode* c : owEach<OWNode>(children_.get())) {
        const float h = c->contentSize().height * c->scaleY();
        c->setPosition(CGPointMake(0, y - h / 2.0f));
        y -= h + padding;
    }
}

void OWMenu::alignItemsHorizontallyWithPadding(float padding) {
    if (!children_) return;
    float width = -padding;
    for (OWNode* c : owEach<OWNode>(children_.get())) width += c->contentSize().width * c->scaleX() + padding;
    // Widths 40 and 60 with padding 5 give 105, so x starts at -52.5 and the centres fall at -32.5
    // and 22.5.
    float x = -width / 2.0f;
    for (OWNode* c : owEach<OWNode>(children_.get())) {
        const float w = c->contentSize().width * c->scaleX();
        c->setPosition(CGPointMake(x + w / 2.0f, 0));
        x += w + padding;
    }
}

bool OWMenu::countsMatchChildren(const std::vector<uint32_t>& counts, const char* what) const {
    // A 64-bit sum cannot overflow from adding many 32-bit counts.
    uint64_t sum = 0;
    for (uint32_t n : counts) {
        if (n == 0) {
            std::fprintf(stderr, "OWMenu: %s: a count of 0 items\n", what);
            return false;
        }
        sum += n;
    }
    const uint32_t children = children_ ? children_->count() : 0;
    if (sum != children) {
        std::fprintf(stderr, "OWMenu: %s: the counts add up to %llu items, the menu has %u\n", what,
                     static_cast<unsigned long long>(sum), children);
        return false;
    }
    return true;
}

void OWMenu::alignItemsInColumns(const std::vector<uint32_t>& rows) {
    if (!countsMatchChildren(rows, "alignItemsInColumns") || !children_) return;
    // Rows are 5 apart, so the total height is each row's tallest item plus 5, minus 5 once.
    int32_t height = -5;
    std::size_t row = 0;
    uint32_t rowHeight = 0, columnsOccupied = 0;
    for (OWNode* c : owEach<OWNode>(children_.get())) {
        const uint32_t rowColumns = rows[row];
        rowHeight = std::max(rowHeight, static_cast<uint32_t>(c->contentSize().height));
        // A row is complete when its count of items has been placed; the row index then moves on.
        if (++columnsOccupied >= rowColumns) {
            height += static_cast<int32_t>(rowHeight) + 5;
            columnsOccupied = 0;
            rowHeight = 0;
            ++row;
        }
    }
    const CGSize win = OWDirector::sharedDirector()->winSize();
    row = 0;
    rowHeight = 0;
    uint32_t rowColumns = 0;
    // The integer halving drops the fraction, so a height of 55 starts y at 27.
    float w = 0, x = 0, y = static_cast<float>(height / 2);
    for (OWNode* c : owEach<OWNode>(children_.get())) {
        if (rowColumns == 0) {
            rowColumns = rows[row];
            // The window width is split into count+1 equal steps. With width 480 and 3 columns, w
            // is 120 and the items land at -120, 0 and 120.
            w = win.width / static_cast<float>(1 + rowColumns);
            x = w;
        }
        const float h = c->contentSize().height;
        rowHeight = std::max(rowHeight, static_cast<uint32_t>(h));
        c->setPosition(CGPointMake(x - win.width / 2, y - h / 2));
        x += w;
        if (++columnsOccupied >= rowColumns) {
            // The next row starts below the tallest item of this row plus 5.
            y -= static_cast<float>(rowHeight + 5);
            columnsOccupied = 0;
            rowColumns = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void OWMenu::alignItemsInRows(const std::vector<uint32_t>& columns) {
    if (!countsMatchChildren(columns, "alignItemsInRows") || !children_) return;
    std::vector<uint32_t> columnWidths;
    std::vector<int32_t> columnHeights;
    // Columns are 10 apart and items within a column 5 apart, so each sum starts at minus one gap.
    int32_t width = -10, columnHeight = -5;
    std::size_t column = 0;
    uint32_t columnWidth = 0, rowsOccupied = 0;
    for (OWNode* c : owEach<OWNode>(children_.get())) {
        const uint32_t columnRows = columns[column];
        columnWidth = std::max(columnWidth, static_cast<uint32_t>(c->contentSize().width));
        columnHeight = static_cast<int32_t>(static_cast<float>(columnHeight) + c->contentSize().height + 5);
        if (++rowsOccupied >= columnRows) {
            columnWidths.push_back(columnWidth);
            columnHeights.push_back(columnHeight);
            width += static_cast<int32_t>(columnWidth) + 10;
            rowsOccupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }
    const CGSize win = OWDirector::sharedDirector()->winSize();
    column = 0;
    columnWidth = 0;
    uint32_t columnRows = 0;
    // Integer halving of the total width, which puts the first column's left edge left of the
    // centre.
    float x = static_cast<float>(-(width / 2)), y = 0;
    for (OWNode* c : owEach<OWNode>(children_.get())) {
        if (columnRows == 0) {
            columnRows = columns[column];
            // Measured from the menu's origin, each column's first item starts at half that
            // column's measured height.
            y = (static_cast<float>(columnHeights[column]) + win.height) / 2;
        }
        columnWidth = std::max(columnWidth, static_cast<uint32_t>(c->contentSize().width));
        // The half column width is halved as an integer before it is converted to float.
        c->setPosition(CGPointMake(x + static_cast<float>(columnWidths[column] / 2), y - win.height / 2));
        y -= c->contentSize().height + 10;
        if (++rowsOccupied >= columnRows) {
            x += static_cast<float>(columnWidth + 5);
            rowsOccupied = 0;
            columnRows = 0;
            columnWidth = 0;
            ++column;
        }
    }
}

void OWMenu::setColor(owColor3B color) {
    // Children that do not implement OWRGBAProtocol keep their colour, and the value is still
    // stored on the menu.
    color_ = color;
    if (!children_) return;
    for (OWNode* c : owEach<OWNode>(children_.get()))
        if (auto* rgba = dynamic_cast<OWRGBAProtocol*>(c)) rgba->setColor(color);
}

void OWMenu::setOpacity(uint8_t opacity) {
    opacity_ = opacity;
    if (!children_) return;
    for (OWNode* c : owEach<OWNode>(children_.get()))
        if (auto* rgba = dynamic_cast<OWRGBAProtocol*>(c)) rgba->setOpacity(opacity);
}
