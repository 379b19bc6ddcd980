// Menu items: nodes with an enabled flag, a selected flag and a callback
// (a target and selector, or a block with the item as sender) that the menu
// calls when a finger lifts on them. The subclasses differ in how they look
// and how they show the selected and disabled states.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "OWBlockSupport.h"
#include "OWNode.h"
#include "OWRGBAProtocol.h"

// The toggle's shown sub-item (child tag) and the label item's zoom (action tag).
inline constexpr int32_t kOWCurrentItem = static_cast<int32_t>(0xC0C05001u);
inline constexpr int32_t kOWZoomActionTag = static_cast<int32_t>(0xC0C05002u);

class OWMenuItem;
// The items of a list up to its first null (the list's terminator).
std::vector<OWMenuItem*> owMenuItemsUpToNull(std::initializer_list<OWMenuItem*> items);

class OWMenuItem : public OWNode {
public:
    // A selector taking the item as its argument, or one taking none.
    static OWMenuItem* itemWithTarget(OWObject* target, OWSelectorCallFuncN selector);
    static OWMenuItem* itemWithBlock(OWBlock::SenderBlock block);

    // Refused: items are made with a target and selector or a block.
    bool init() override { return false; }
    // Either may be null (the item then calls nothing). The target is not retained.
    bool initWithTarget(OWObject* target, OWSelectorCallFuncN selector);
    bool initWithTarget(OWObject* target, OWSelectorCallFunc selector);
    bool initWithBlock(OWBlock::SenderBlock block);

    std::string className() const override { return "OWMenuItem"; }

    virtual void selected() { isSelected_ = true; }
    virtual void unselected() { isSelected_ = false; }
    // Calls the callback when enabled.
    virtual void activate();
    virtual void setIsEnabled(bool enabled) { isEnabled_ = enabled; }
    bool isEnabled() const { return isEnabled_; }
    bool isSelected() const { return isSelected_; }
    // The item's box in its parent's space, in points.
    CGRect rect() const;

protected:
    // Stores the callback and the item defaults (anchor, enabled).
    bool initItem();

    std::function<void(OWMenuItem*)> invocation_;
    OWRef<OWBlock> block_;
    bool isEnabled_ = false;
    bool isSelected_ = false;
};

// An item showing a label (any node that is a label and has a colour); it
// zooms while pressed and greys out while disabled.
class OWMenuItemLabel : public OWMenuItem, public OWRGBAProtocol {
public:
    static OWMenuItemLabel* itemWithLabel(OWNode* label, OWObject* target, OWSelectorCallFuncN selector);
    static OWMenuItemLabel* itemWithLabel(OWNode* label);
    static OWMenuItemLabel* itemWithLabel(OWNode* label, OWBlock::SenderBlock block);

    bool initWithLabel(OWNode* label, OWObject* target, OWSelectorCallFuncN selector);
    bool initWithLabel(OWNode* label, OWBlock::SenderBlock block);

    std::string className() const override { return "OWMenuItemLabel"; }

    OWNode* label() const { return label_; }
    void setLabel(OWNode* label);
    // Passes the text to the label and takes its new size.
    void setString(const std::string& text);
    owColor3B disabledColor() const { return disabledColor_; }
    void setDisabledColor(owColor3B color) { disabledColor_ = color; }
    float originalScale() const { return originalScale_; }

    void selected() override;
    void unselected() override;
    void activate() override;
    void setIsEnabled(bool enabled) override;

    owColor3B color() const override;
    void setColor(owColor3B color) override;
    uint8_t opacity() const override;
    void setOpacity(uint8_t opacity) override;

protected:
    bool initLabelItem(OWNode* label);

    OWNode* label_ = nullptr;  // held as a child
    owColor3B colorBackup{255, 255, 255};
    owColor3B disabledColor_{126, 126, 126};
    float originalScale_ = 1;
};

// A label item on a character-map label.
class OWMenuItemAtlasFont : public OWMenuItemLabel {
public:
    static OWMenuItemAtlasFont* itemFromString(const std::string& value, const std::string& charMapFile,
                                               uint32_t itemWidth, uint32_t itemHeight, uint8_t startCharMap);
    static OWMenuItemAtlasFont* itemFromString(const std::string& value, const std::string& charMapFile,
                                               uint32_t itemWidth, uint32_t itemHeight, uint8_t startCharMap,
                                               OWObject* target, OWSelectorCallFuncN selector);
    static OWMenuItemAtlasFont* itemFromString(const std::string& value, const std::string& charMapFile,
                                               uint32_t itemWidth, uint32_t itemHeight, uint8_t startCharMap,
                                               OWBlock::SenderBlock block);
    bool initFromString(const std::string& value, const std::string& charMapFile, uint32_t itemWidth,
                        uint32_t itemHeight, uint8_t startCharMap, OWObject* target, OWSelectorCallFuncN selector);
    bool initFromString(const std::string& value, const std::string& charMapFile, uint32_t itemWidth,
                        uint32_t itemHeight, uint8_t startCharMap, OWBlock::SenderBlock block);
    std::string className() const override { return "OWMenuItemAtlasFont"; }
};

// A label item on a font label, in the class-wide font at the time it is made.
// The class-wide defaults are fontSize()/fontName() (32, "Marker Felt"); an
// item's own are itemFontSize()/itemFontName().
class OWMenuItemFont : public OWMenuItemLabel {
public:
    static void setFontSize(uint32_t size);
    static uint32_t fontSize();
    static void setFontName(const std::string& name);
    static std::string fontName();

    static OWMenuItemFont* itemFromString(const std::string& value);
    static OWMenuItemFont* itemFromString(const std::string& value, OWObject* target, OWSelectorCallFuncN selector);
    static OWMenuItemFont* itemFromString(const std::string& value, OWBlock::SenderBlock block);
    bool initFromString(const std::string& value, OWObject* target, OWSelectorCallFuncN selector);
    bool initFromString(const std::string& value, OWBlock::SenderBlock block);
    std::string className() const override { return "OWMenuItemFont"; }

    void setItemFontSize(uint32_t size);
    uint32_t itemFontSize() const { return fontSize_; }
    void setItemFontName(const std::string& name);
    const std::string& itemFontName() const { return fontName_; }
    // A new label of the current text in the item's font.
    void recreateLabel();

private:
    uint32_t fontSize_ = 0;
    std::string fontName_;
};

// An item of three images (normal, selected, disabled; the last two optional).
class OWMenuItemSprite : public OWMenuItem, public OWRGBAProtocol {
public:
    static OWMenuItemSprite* itemFromNormalSprite(OWNode* normal, OWNode* selected);
    static OWMenuItemSprite* itemFromNormalSprite(OWNode* normal, OWNode* selected, OWObject* target,
                                                  OWSelectorCallFuncN selector);
    static OWMenuItemSprite* itemFromNormalSprite(OWNode* normal, OWNode* selected, OWNode* disabled,
                                                  OWObject* target, OWSelectorCallFuncN selector);
    static OWMenuItemSprite* itemFromNormalSprite(OWNode* normal, OWNode* selected, OWBlock::SenderBlock block);
    static OWMenuItemSprite* itemFromNormalSprite(OWNode* normal, OWNode* selected, OWNode* disabled,
                                                  OWBlock::SenderBlock block);
    bool initFromNormalSprite(OWNode* normal, OWNode* selected, OWNode* disabled, OWObject* target,
                              OWSelectorCallFuncN selector);
    bool initFromNormalSprite(OWNode* normal, OWNode* selected, OWNode* disabled, OWBlock::SenderBlock block);

    std::string className() const override { return "OWMenuItemSprite"; }

    OWNode* normalImage() const { return normalImage_; }
    OWNode* selectedImage() const { return selectedImage_; }
    OWNode* disabledImage() const { return disabledImage_; }
    void setNormalImage(OWNode* image);
    void setSelectedImage(OWNode* image);
    void setDisabledImage(OWNode* image);

    void selected() override;
    void unselected() override;
    void setIsEnabled(bool enabled) override;

    owColor3B color() const override;
    void setColor(owColor3B color) override;
    uint8_t opacity() const override;
    void setOpacity(uint8_t opacity) override;

protected:
    bool initImages(OWNode* normal, OWNode* selected, OWNode* disabled);
    void replaceImage(OWNode*& slot, OWNode* image, bool visible);

    OWNode* normalImage_ = nullptr;  // the three are held as children
    OWNode* selectedImage_ = nullptr;
    OWNode* disabledImage_ = nullptr;
};

// A sprite item whose images are loaded from files ("" for none).
class OWMenuItemImage : public OWMenuItemSprite {
public:
    static OWMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected);
    static OWMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                OWObject* target, OWSelectorCallFuncN selector);
    static OWMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                const std::string& disabled);
    static OWMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                const std::string& disabled, OWObject* target,
                                                OWSelectorCallFuncN selector);
    static OWMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                OWBlock::SenderBlock block);
    static OWMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                const std::string& disabled, OWBlock::SenderBlock block);
    // Refused when the normal image cannot be loaded.
    bool initFromNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                             OWObject* target, OWSelectorCallFuncN selector);
    bool initFromNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                             OWBlock::SenderBlock block);
    std::string className() const override { return "OWMenuItemImage"; }

private:
    bool loadImages(const std::string& normal, const std::string& selected, const std::string& disabled);
};

// Shows one of its sub-items at a time; each activation moves to the next
// before the callback runs.
class OWMenuItemToggle : public OWMenuItem, public OWRGBAProtocol {
public:
    // Null entries end the list (as a terminator would). Refused without items.
    static OWMenuItemToggle* itemWithTarget(OWObject* target, OWSelectorCallFuncN selector,
                                            std::initializer_list<OWMenuItem*> items);
    static OWMenuItemToggle* itemWithBlock(OWBlock::SenderBlock block, std::initializer_list<OWMenuItem*> items);
    bool initWithTarget(OWObject* target, OWSelectorCallFuncN selector, const std::vector<OWMenuItem*>& items);
    bool initWithBlock(OWBlock::SenderBlock block, const std::vector<OWMenuItem*>& items);

    std::string className() const override { return "OWMenuItemToggle"; }

    uint32_t selectedIndex() const { return selectedIndex_; }
    // An index past the sub-items is ignored.
    void setSelectedIndex(uint32_t index);
    OWMenuItem* selectedItem() const;
    const std::vector<OWRef<OWMenuItem>>& subItems() const { return subItems_; }
    void setSubItems(const std::vector<OWMenuItem*>& items);

    void selected() override;
    void unselected() override;
    void activate() override;
    void setIsEnabled(bool enabled) override;

    owColor3B color() const override { return color_; }
    void setColor(owColor3B color) override;
    uint8_t opacity() const override { return opacity_; }
    void setOpacity(uint8_t opacity) override;

private:
    bool initSubItems(const std::vector<OWMenuItem*>& items);

    uint32_t selectedIndex_ = 0;
    std::vector<OWRef<OWMenuItem>> subItems_;
    uint8_t opacity_ = 0;
    owColor3B color_;
};
