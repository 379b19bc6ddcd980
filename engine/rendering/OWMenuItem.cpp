/*
 * Implements the menu items as nodes that carry an enabled flag, a selected flag and a stored
 * callback. The callback is built either from a target and selector or from a block kept alive in
 * block_. Each factory hands a new object and an init lambda to owMake. Subclass inits first run
 * the base callback init and then their own setup (a label, images or sub-items), and a false from
 * either step refuses the item. Label items zoom through a tagged scale action and grey their
 * label while disabled. Sprite items switch which of their images is visible, and toggles show one
 * retained sub-item at a time. Font items copy the file-scope font name and size when they are
 * made.
 */
#include "OWMenuItem.h"

#include "OWActionInterval.h"
#include "OWLabelAtlas.h"
#include "OWLabelProtocol.h"
#include "OWLabelTTF.h"
#include "OWSprite.h"

namespace {

// Wraps the sender block in an OWBlock so the item can treat the block as an object target and
// call it through a selector.
OWBlock* makeBlock(OWBlock::SenderBlock block) { return OWBlock::blockWithSenderBlock(std::move(block)); }

// A null result means the node does not implement the colour protocol; the init checks below are
// what let later calls dereference it without a test.
OWRGBAProtocol* rgba(OWNode* node) { return dynamic_cast<OWRGBAProtocol*>(node); }

}  // namespace

// ---------------------------------------------------------------------------
// OWMenuItem

OWMenuItem* OWMenuItem::itemWithTarget(OWObject* target, OWSelectorCallFuncN selector) {
    return owMake(new OWMenuItem, [&](OWMenuItem* i) { return i->initWithTarget(target, selector); });
}

OWMenuItem* OWMenuItem::itemWithBlock(OWBlock::SenderBlock block) {
    return owMake(new OWMenuItem, [&](OWMenuItem* i) { return i->initWithBlock(std::move(block)); });
}

// Runs the base node init, then sets the item defaults: a centred anchor, so position_ marks the
// middle of the item, enabled, and not selected.
bool OWMenuItem::initItem() {
    if (!OWNode::init()) return false;
    owInstallLabelDirectorHooks();
    anchorPoint_ = CGPoint{0.5f, 0.5f};
    isEnabled_ = true;
    isSelected_ = false;
    return true;
}

bool OWMenuItem::initWithTarget(OWObject* target, OWSelectorCallFuncN selector) {
    if (!initItem()) return false;
    // Cleared first so that a re-init with a null target or selector leaves no earlier callback
    // behind; activate() then does nothing.
    invocation_ = nullptr;
    // The lambda captures the raw target, which the item does not retain, and calls the member
    // selector with the item as sender.
    if (target && selector)
        invocation_ = [target, selector](OWMenuItem* sender) { (target->*selector)(sender); };
    return true;
}

bool OWMenuItem::initWithTarget(OWObject* target, OWSelectorCallFunc selector) {
    if (!initItem()) return false;
    invocation_ = nullptr;
    // This variant's selector takes no argument, so the sender is dropped.
    if (target && selector) invocation_ = [target, selector](OWMenuItem*) { (target->*selector)(); };
    return true;
}

bool OWMenuItem::initWithBlock(OWBlock::SenderBlock block) {
    // block_ keeps the OWBlock alive for the item's lifetime, because the callback built next
    // captures only the raw pointer from block_.get().
    block_ = makeBlock(std::move(block));
    return initWithTarget(block_.get(), owCallbackBlockWithSenderSelector());
}

void OWMenuItem::activate() {
    // Disabled items and items without a callback ignore activation.
    if (!isEnabled_ || !invocation_) return;
    // The callback may take the item out of its menu: keep both alive until it returns.
    OWRef<OWMenuItem> keep(this);
    // A local copy keeps the function object alive even if the callback reassigns or clears
    // invocation_ while it is still running.
    auto call = invocation_;
    call(this);
}

// The box origin is position minus size times anchor. For example, position (100,50), size 40x20
// and anchor (0.5,0.5) give origin (80,40) with size 40x20. Only the content size is used; the
// node's scale is not applied.
CGRect OWMenuItem::rect() const {
    return CGRectMake(position_.x - contentSize_.width * anchorPoint_.x,
                      position_.y - contentSize_.height * anchorPoint_.y, contentSize_.width, contentSize_.height);
}

// ---------------------------------------------------------------------------
// OWMenuItemLabel

OWMenuItemLabel* OWMenuItemLabel::itemWithLabel(OWNode* label, OWObject* target, OWSelectorCallFuncN selector) {
    return owMake(new OWMenuItemLabel, [&](OWMenuItemLabel* i) { return i->initWithLabel(label, target, selector); });
}

OWMenuItemLabel* OWMenuItemLabel::itemWithLabel(OWNode* label) {
    // A label item that calls nothing when activated.
    return itemWithLabel(label, nullptr, static_cast<OWSelectorCallFuncN>(nullptr));
}

OWMenuItemLabel* OWMenuItemLabel::itemWithLabel(OWNode* label, OWBlock::SenderBlock block) {
    return owMake(new OWMenuItemLabel,
                  [&](OWMenuItemLabel* i) { return i->initWithLabel(label, std::move(block)); });
}

// These checks cover the first label, so rgba(label_) in the colour and enable methods is non-null
// for it.
bool OWMenuItemLabel::initLabelItem(OWNode* label) {
    // The label must show a text and have a colour.
    if (!label || !dynamic_cast<OWLabelProtocol*>(label) || !rgba(label)) return false;
    // The zoom base, the saved colour and the grey are reset on every init, not only at
    // construction.
    originalScale_ = 1;
    colorBackup = owColor3B{255, 255, 255};
    disabledColor_ = owColor3B{126, 126, 126};
    // setLabel also adds the label as a child and sizes the item to it.
    setLabel(label);
    return true;
}

bool OWMenuItemLabel::initWithLabel(OWNode* label, OWObject* target, OWSelectorCallFuncN selector) {
    return OWMenuItem::initWithTarget(target, selector) && initLabelItem(label);
}

bool OWMenuItemLabel::initWithLabel(OWNode* label, OWBlock::SenderBlock block) {
    return OWMenuItem::initWithBlock(std::move(block)) && initLabelItem(label);
}

void OWMenuItemLabel::setLabel(OWNode* label) {
    // A null label or the current label is ignored. A different label replaces the old child.
    if (label == label_ || !label) return;
    if (label_) removeChild(label_, true);
    addChild(label);
    // The label is anchored at its bottom-left, so it fills the item's box starting from (0,0).
    label->setAnchorPoint(CGPointMake(0, 0));
    label_ = label;
    // The item takes the label's size, so rect() and the centred anchor follow the text.
    setContentSize(label->contentSize());
}

void OWMenuItemLabel::setString(const std::string& text) {
    // A node without the label protocol gets no text, but its size is still read again.
    if (auto* l = dynamic_cast<OWLabelProtocol*>(label_)) l->setString(text);
    if (label_) setContentSize(label_->contentSize());
}

void OWMenuItemLabel::activate() {
    // Cancels any press zoom and snaps back to the base scale before the callback runs, so the
    // callback sees the item at its normal size.
    if (!isEnabled_) return;
    stopAllActions();
    setScale(originalScale_);
    OWMenuItem::activate();
}

void OWMenuItemLabel::selected() {
    if (!isEnabled_) return;
    OWMenuItem::selected();
    // If a zoom is still running, the stored base scale is kept; otherwise the current scale
    // becomes the base. This stops repeated presses from compounding. For example, with a base of
    // 1, a press made while shrinking at 1.1 still zooms to 1.2, not to 1.32.
    if (getActionByTag(kOWZoomActionTag)) stopActionByTag(kOWZoomActionTag);
    else originalScale_ = scale();
    // Zooms over 0.1 s to 1.2 times the base, so a base of 0.5 grows to 0.6. The tag lets
    // unselected() and a later press find this action.
    OWAction* zoom = OWScaleTo::actionWithDuration(0.1f, originalScale_ * 1.2f);
    zoom->setTag(kOWZoomActionTag);
    runAction(zoom);
}

void OWMenuItemLabel::unselected() {
    if (!isEnabled_) return;
    OWMenuItem::unselected();
    // Stops the press zoom and eases back to the base scale over the same 0.1 s. It keeps the same
    // tag so a new press can stop it.
    stopActionByTag(kOWZoomActionTag);
    OWAction* zoom = OWScaleTo::actionWithDuration(0.1f, originalScale_);
    zoom->setTag(kOWZoomActionTag);
    runAction(zoom);
}

void OWMenuItemLabel::setIsEnabled(bool enabled) {
    // The colour is swapped only on an actual change. Otherwise a second disable would copy the
    // grey into colorBackup and lose the real colour.
    if (isEnabled_ != enabled && label_) {
        if (!enabled) {
            // Saves the label's current colour so that enabling again can restore it.
            colorBackup = rgba(label_)->color();
            rgba(label_)->setColor(disabledColor_);
        } else {
            rgba(label_)->setColor(colorBackup);
        }
    }
    // The base flag is set last because the comparison above needs the old value of isEnabled_.
    OWMenuItem::setIsEnabled(enabled);
}

// Colour and opacity belong to the label. Without a label, the getters return a default colour or
// 0 and the setters do nothing.
owColor3B OWMenuItemLabel::color() const { return label_ ? rgba(label_)->color() : owColor3B{}; }
void OWMenuItemLabel::setColor(owColor3B color) {
    if (label_) rgba(label_)->setColor(color);
}
uint8_t OWMenuItemLabel::opacity() const { return label_ ? rgba(label_)->opacity() : 0; }
void OWMenuItemLabel::setOpacity(uint8_t opacity) {
    if (label_) rgba(label_)->setOpacity(opacity);
}

// ---------------------------------------------------------------------------
// OWMenuItemAtlasFont

OWMenuItemAtlasFont* OWMenuItemAtlasFont::itemFromString(const std::string& value, const std::string& charMapFile,
                                                         uint32_t itemWidth, uint32_t itemHeight,
                                                         uint8_t startCharMap) {
    // An atlas item that calls nothing when activated.
    return itemFromString(value, charMapFile, itemWidth, itemHeight, startCharMap, nullptr,
                          static_cast<OWSelectorCallFuncN>(nullptr));
}

OWMenuItemAtlasFont* OWMenuItemAtlasFont::itemFromString(const std::string& value, const std::string& charMapFile,
                                                         uint32_t itemWidth, uint32_t itemHeight,
                                                         uint8_t startCharMap, OWObject* target,
                                                         OWSelectorCallFuncN selector) {
    return owMake(new OWMenuItemAtlasFont, [&](OWMenuItemAtlasFont* i) {
        return i->initFromString(value, charMapFile, itemWidth, itemHeight, startCharMap, target, selector);
    });
}

OWMenuItemAtlasFont* OWMenuItemAtlasFont::itemFromString(const std::string& value, const std::string& charMapFile,
                                                         uint32_t itemWidth, uint32_t itemHeight,
                                                         uint8_t startCharMap, OWBlock::SenderBlock block) {
    return owMake(new OWMenuItemAtlasFont, [&](OWMenuItemAtlasFont* i) {
        return i->initFromString(value, charMapFile, itemWidth, itemHeight, startCharMap, std::move(block));
    });
}

bool OWMenuItemAtlasFont::initFromString(const std::string& value, const std::string& charMapFile,
                                         uint32_t itemWidth, uint32_t itemHeight, uint8_t startCharMap,
                                         OWObject* target, OWSelectorCallFuncN selector) {
    // A null label refuses the item. Otherwise the label path runs the base callback init and then
    // the label setup.
    OWLabelAtlas* label = OWLabelAtlas::labelWithString(value, charMapFile, itemWidth, itemHeight, startCharMap);
    return label && initWithLabel(label, target, selector);
}

bool OWMenuItemAtlasFont::initFromString(const std::string& value, const std::string& charMapFile,
                                         uint32_t itemWidth, uint32_t itemHeight, uint8_t startCharMap,
                                         OWBlock::SenderBlock block) {
    OWLabelAtlas* label = OWLabelAtlas::labelWithString(value, charMapFile, itemWidth, itemHeight, startCharMap);
    return label && initWithLabel(label, std::move(block));
}

// ---------------------------------------------------------------------------
// OWMenuItemFont

namespace {
// These class-wide defaults are read only when an item is made. Changing them later leaves
// existing items on their own fontName_ and fontSize_.
uint32_t gFontSize = 32;
// A function-local static is created on first call, so it exists whenever a setter or an item init
// uses it, whatever the order of static initialisation.
std::string& gFontName() {
    static std::string name = "Marker Felt";
    return name;
}
}  // namespace

void OWMenuItemFont::setFontSize(uint32_t size) { gFontSize = size; }
uint32_t OWMenuItemFont::fontSize() { return gFontSize; }
void OWMenuItemFont::setFontName(const std::string& name) { gFontName() = name; }
std::string OWMenuItemFont::fontName() { return gFontName(); }

OWMenuItemFont* OWMenuItemFont::itemFromString(const std::string& value) {
    return itemFromString(value, nullptr, static_cast<OWSelectorCallFuncN>(nullptr));
}

OWMenuItemFont* OWMenuItemFont::itemFromString(const std::string& value, OWObject* target,
                                               OWSelectorCallFuncN selector) {
    return owMake(new OWMenuItemFont, [&](OWMenuItemFont* i) { return i->initFromString(value, target, selector); });
}

OWMenuItemFont* OWMenuItemFont::itemFromString(const std::string& value, OWBlock::SenderBlock block) {
    return owMake(new OWMenuItemFont, [&](OWMenuItemFont* i) { return i->initFromString(value, std::move(block)); });
}

bool OWMenuItemFont::initFromString(const std::string& value, OWObject* target, OWSelectorCallFuncN selector) {
    // Copies the class-wide font into the item first, because recreateLabel builds from these
    // fields.
    fontName_ = gFontName();
    fontSize_ = gFontSize;
    // The size is stored as an integer and passed to the label as a float.
    OWLabelTTF* label = OWLabelTTF::labelWithString(value, fontName_, static_cast<float>(fontSize_));
    return label && initWithLabel(label, target, selector);
}

bool OWMenuItemFont::initFromString(const std::string& value, OWBlock::SenderBlock block) {
    fontName_ = gFontName();
    fontSize_ = gFontSize;
    OWLabelTTF* label = OWLabelTTF::labelWithString(value, fontName_, static_cast<float>(fontSize_));
    return label && initWithLabel(label, std::move(block));
}

void OWMenuItemFont::recreateLabel() {
    // Keeps the current text for the new label. If the label lacks the protocol, the new label
    // gets empty text.
    auto* current = dynamic_cast<OWLabelProtocol*>(label_);
    OWLabelTTF* label =
        OWLabelTTF::labelWithString(current ? current->string() : "", fontName_, static_cast<float>(fontSize_));
    // If label creation fails, the old label stays. setLabel swaps the child and takes the new
    // size.
    if (label) setLabel(label);
}

void OWMenuItemFont::setItemFontSize(uint32_t size) {
    // The new size is stored and the label is rebuilt straight away.
    fontSize_ = size;
    recreateLabel();
}

void OWMenuItemFont::setItemFontName(const std::string& name) {
    fontName_ = name;
    recreateLabel();
}

// ---------------------------------------------------------------------------
// OWMenuItemSprite

OWMenuItemSprite* OWMenuItemSprite::itemFromNormalSprite(OWNode* normal, OWNode* selected) {
    return itemFromNormalSprite(normal, selected, nullptr, nullptr, static_cast<OWSelectorCallFuncN>(nullptr));
}

OWMenuItemSprite* OWMenuItemSprite::itemFromNormalSprite(OWNode* normal, OWNode* selected, OWObject* target,
                                                         OWSelectorCallFuncN selector) {
    return itemFromNormalSprite(normal, selected, nullptr, target, selector);
}

OWMenuItemSprite* OWMenuItemSprite::itemFromNormalSprite(OWNode* normal, OWNode* selected, OWNode* disabled,
                                                         OWObject* target, OWSelectorCallFuncN selector) {
    return owMake(new OWMenuItemSprite, [&](OWMenuItemSprite* i) {
        return i->initFromNormalSprite(normal, selected, disabled, target, selector);
    });
}

OWMenuItemSprite* OWMenuItemSprite::itemFromNormalSprite(OWNode* normal, OWNode* selected,
                                                         OWBlock::SenderBlock block) {
    return itemFromNormalSprite(normal, selected, nullptr, std::move(block));
}

OWMenuItemSprite* OWMenuItemSprite::itemFromNormalSprite(OWNode* normal, OWNode* selected, OWNode* disabled,
                                                         OWBlock::SenderBlock block) {
    return owMake(new OWMenuItemSprite, [&](OWMenuItemSprite* i) {
        return i->initFromNormalSprite(normal, selected, disabled, std::move(block));
    });
}

bool OWMenuItemSprite::initImages(OWNode* normal, OWNode* selected, OWNode* disabled) {
    // Every image must have a colour: the item passes its colour and opacity on.
    if (!normal || !rgba(normal) || (selected && !rgba(selected)) || (disabled && !rgba(disabled))) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    // The item's size comes from the normal image alone.
    setContentSize(normalImage_->contentSize());
    return true;
}

bool OWMenuItemSprite::initFromNormalSprite(OWNode* normal, OWNode* selected, OWNode* disabled, OWObject* target,
                                            OWSelectorCallFuncN selector) {
    return OWMenuItem::initWithTarget(target, selector) && initImages(normal, selected, disabled);
}

bool OWMenuItemSprite::initFromNormalSprite(OWNode* normal, OWNode* selected, OWNode* disabled,
                                            OWBlock::SenderBlock block) {
    return OWMenuItem::initWithBlock(std::move(block)) && initImages(normal, selected, disabled);
}

// Assigning the same node is a no-op, and a null image clears the slot. Anchor and visibility are
// set before the image is added, so it never appears in the wrong state.
void OWMenuItemSprite::replaceImage(OWNode*& slot, OWNode* image, bool visible) {
    if (image == slot) return;
    if (image) {
        image->setAnchorPoint(CGPointMake(0, 0));
        image->setVisible(visible);
    }
    if (slot) removeChild(slot, true);
    if (image) addChild(image);
    slot = image;
}

// The normal image starts visible; the selected and disabled images start hidden.
void OWMenuItemSprite::setNormalImage(OWNode* image) { replaceImage(normalImage_, image, true); }
void OWMenuItemSprite::setSelectedImage(OWNode* image) { replaceImage(selectedImage_, image, false); }
void OWMenuItemSprite::setDisabledImage(OWNode* image) { replaceImage(disabledImage_, image, false); }

// Hides the disabled image, then shows the selected image in place of the normal one if there is a
// selected image; otherwise the normal image stays shown.
void OWMenuItemSprite::selected() {
    OWMenuItem::selected();
    if (disabledImage_) disabledImage_->setVisible(false);
    if (selectedImage_) {
        if (normalImage_) normalImage_->setVisible(false);
        selectedImage_->setVisible(true);
    } else if (normalImage_) {
        normalImage_->setVisible(true);
    }
}

// Returns to the normal image only.
void OWMenuItemSprite::unselected() {
    OWMenuItem::unselected();
    if (normalImage_) normalImage_->setVisible(true);
    if (selectedImage_) selectedImage_->setVisible(false);
    if (disabledImage_) disabledImage_->setVisible(false);
}

// The selected image is always hidden here. When disabled, the disabled image is shown if it
// exists; otherwise the normal image stays visible.
void OWMenuItemSprite::setIsEnabled(bool enabled) {
    OWMenuItem::setIsEnabled(enabled);
    if (selectedImage_) selectedImage_->setVisible(false);
    if (enabled) {
        if (normalImage_) normalImage_->setVisible(true);
        if (disabledImage_) disabledImage_->setVisible(false);
    } else if (disabledImage_) {
        if (normalImage_) normalImage_->setVisible(false);
        disabledImage_->setVisible(true);
    } else if (normalImage_) {
        normalImage_->setVisible(true);
    }
}

// Colour and opacity are read from the normal image.
owColor3B OWMenuItemSprite::color() const { return normalImage_ ? rgba(normalImage_)->color() : owColor3B{}; }
uint8_t OWMenuItemSprite::opacity() const { return normalImage_ ? rgba(normalImage_)->opacity() : 0; }

void OWMenuItemSprite::setColor(owColor3B color) {
    // Every image present gets the colour, so whichever image is showing matches.
    for (OWNode* n : {normalImage_, selectedImage_, disabledImage_})
        if (n) rgba(n)->setColor(color);
}

void OWMenuItemSprite::setOpacity(uint8_t opacity) {
    for (OWNode* n : {normalImage_, selectedImage_, disabledImage_})
        if (n) rgba(n)->setOpacity(opacity);
}

// ---------------------------------------------------------------------------
// OWMenuItemImage

OWMenuItemImage* OWMenuItemImage::itemFromNormalImage(const std::string& normal, const std::string& selected) {
    // An empty name means no disabled image.
    return itemFromNormalImage(normal, selected, "", nullptr, static_cast<OWSelectorCallFuncN>(nullptr));
}

OWMenuItemImage* OWMenuItemImage::itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                      OWObject* target, OWSelectorCallFuncN selector) {
    return itemFromNormalImage(normal, selected, "", target, selector);
}

OWMenuItemImage* OWMenuItemImage::itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                      const std::string& disabled) {
    return itemFromNormalImage(normal, selected, disabled, nullptr, static_cast<OWSelectorCallFuncN>(nullptr));
}

OWMenuItemImage* OWMenuItemImage::itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                      const std::string& disabled, OWObject* target,
                                                      OWSelectorCallFuncN selector) {
    return owMake(new OWMenuItemImage, [&](OWMenuItemImage* i) {
        return i->initFromNormalImage(normal, selected, disabled, target, selector);
    });
}

OWMenuItemImage* OWMenuItemImage::itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                      OWBlock::SenderBlock block) {
    return itemFromNormalImage(normal, selected, "", std::move(block));
}

OWMenuItemImage* OWMenuItemImage::itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                      const std::string& disabled, OWBlock::SenderBlock block) {
    return owMake(new OWMenuItemImage, [&](OWMenuItemImage* i) {
        return i->initFromNormalImage(normal, selected, disabled, std::move(block));
    });
}

bool OWMenuItemImage::loadImages(const std::string& normal, const std::string& selected,
                                 const std::string& disabled) {
    // The normal image is always loaded, and a failed load gives null, which initImages refuses.
    // Empty names skip loading and leave that slot empty.
    OWSprite* n = OWSprite::spriteWithFile(normal);
    OWSprite* s = selected.empty() ? nullptr : OWSprite::spriteWithFile(selected);
    OWSprite* d = disabled.empty() ? nullptr : OWSprite::spriteWithFile(disabled);
    return initImages(n, s, d);
}

bool OWMenuItemImage::initFromNormalImage(const std::string& normal, const std::string& selected,
                                          const std::string& disabled, OWObject* target,
                                          OWSelectorCallFuncN selector) {
    return OWMenuItem::initWithTarget(target, selector) && loadImages(normal, selected, disabled);
}

bool OWMenuItemImage::initFromNormalImage(const std::string& normal, const std::string& selected,
                                          const std::string& disabled, OWBlock::SenderBlock block) {
    return OWMenuItem::initWithBlock(std::move(block)) && loadImages(normal, selected, disabled);
}

// ---------------------------------------------------------------------------
// OWMenuItemToggle

std::vector<OWMenuItem*> owMenuItemsUpToNull(std::initializer_list<OWMenuItem*> items) {
    // Copies entries until the first null. For example, {a, b, nullptr, c} gives {a, b}.
    std::vector<OWMenuItem*> out;
    for (OWMenuItem* i : items) {
        if (!i) break;
        out.push_back(i);
    }
    return out;
}

OWMenuItemToggle* OWMenuItemToggle::itemWithTarget(OWObject* target, OWSelectorCallFuncN selector,
                                                   std::initializer_list<OWMenuItem*> items) {
    // The list is built before owMake, so the init lambda only reads it.
    const std::vector<OWMenuItem*> list = owMenuItemsUpToNull(items);
    return owMake(new OWMenuItemToggle, [&](OWMenuItemToggle* t) { return t->initWithTarget(target, selector, list); });
}

OWMenuItemToggle* OWMenuItemToggle::itemWithBlock(OWBlock::SenderBlock block,
                                                  std::initializer_list<OWMenuItem*> items) {
    const std::vector<OWMenuItem*> list = owMenuItemsUpToNull(items);
    return owMake(new OWMenuItemToggle,
                  [&](OWMenuItemToggle* t) { return t->initWithBlock(std::move(block), list); });
}

bool OWMenuItemToggle::initSubItems(const std::vector<OWMenuItem*>& items) {
    // Without sub-items there would be nothing to show and no index to move to.
    if (items.empty()) return false;
    // Drops any sub-items from an earlier init.
    subItems_.clear();
    subItems_.reserve(std::max<std::size_t>(items.size(), 2));
    for (OWMenuItem* i : items) {
        if (!i) return false;
        subItems_.emplace_back(i);
    }
    // Set out of range so that setSelectedIndex(0) passes its equal-index guard; with 0 stored,
    // the first item would never be added as a child.
    selectedIndex_ = UINT32_MAX;
    setSelectedIndex(0);
    return true;
}

bool OWMenuItemToggle::initWithTarget(OWObject* target, OWSelectorCallFuncN selector,
                                      const std::vector<OWMenuItem*>& items) {
    return OWMenuItem::initWithTarget(target, selector) && initSubItems(items);
}

bool OWMenuItemToggle::initWithBlock(OWBlock::SenderBlock block, const std::vector<OWMenuItem*>& items) {
    return OWMenuItem::initWithBlock(std::move(block)) && initSubItems(items);
}

void OWMenuItemToggle::setSelectedIndex(uint32_t index) {
    // An unchanged index or one past the sub-items is ignored.
    if (index == selectedIndex_ || index >= subItems_.size()) return;
    selectedIndex_ = index;
    // Removes the previously shown sub-item. subItems_ still holds it, so it can be shown again
    // later.
    removeChildByTag(kOWCurrentItem, false);
    OWMenuItem* item = subItems_[index].get();
    // The sub-item is shown as a tagged child at z-order 0, so the next call can find it by tag.
    addChild(item, 0, kOWCurrentItem);
    const CGSize s = item->contentSize();
    setContentSize(s);
    // Sub-items have a centred anchor, so placing one at half its size puts its box at (0,0). For
    // example, an 80x30 item is placed at (40,15).
    item->setPosition(CGPointMake(s.width / 2, s.height / 2));
}

OWMenuItem* OWMenuItemToggle::selectedItem() const {
    // Returns null while the index is out of range, for example before the first selection or
    // after setSubItems has shrunk the list.
    return selectedIndex_ < subItems_.size() ? subItems_[selectedIndex_].get() : nullptr;
}

// Skips null entries. It does not touch selectedIndex_ or the child currently shown.
void OWMenuItemToggle::setSubItems(const std::vector<OWMenuItem*>& items) {
    subItems_.clear();
    for (OWMenuItem* i : items)
        if (i) subItems_.emplace_back(i);
}

void OWMenuItemToggle::selected() {
    OWMenuItem::selected();
    // Forwards to the shown sub-item so that it shows its own pressed look.
    if (OWMenuItem* i = selectedItem()) i->selected();
}

void OWMenuItemToggle::unselected() {
    OWMenuItem::unselected();
    if (OWMenuItem* i = selectedItem()) i->unselected();
}

void OWMenuItemToggle::activate() {
    if (isEnabled_ && !subItems_.empty())
        setSelectedIndex(static_cast<uint32_t>((static_cast<std::size_t>(selectedIndex_) + 1) % subItems_.size()));
    OWMenuItem::activate();
}

void OWMenuItemToggle::setIsEnabled(bool enabled) {
    OWMenuItem::setIsEnabled(enabled);
    // Every sub-item follows, so each one shows its own disabled look.
    for (auto& i : subItems_) i->setIsEnabled(enabled);
}

void OWMenuItemToggle::setColor(owColor3B color) {
    // The colour is stored for color(), and pushed to each sub-item that implements the colour
    // protocol; other sub-items are skipped.
    color_ = color;
    for (auto& i : subItems_)
        if (auto* c = rgba(i.get())) c->setColor(color);
}

void OWMenuItemToggle::setOpacity(uint8_t opacity) {
    // Same as setColor: stored for opacity(), then pushed to each sub-item that takes it.
    opacity_ = opacity;
    for (auto& i : subItems_)
        if (auto* c = rgba(i.get())) c->setOpacity(opacity);
}
