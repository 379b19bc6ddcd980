// Sprite frames: one rectangle of a texture that a sprite can show, the
// shared frame cache that reads sprite sheets, and animations.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "OWPropertyList.h"
#include "owTypes.h"

class OWTexture2D;

class OWSpriteFrame : public OWObject {
public:
    static OWSpriteFrame* frameWithTexture(OWTexture2D* texture, CGRect rect);
    static OWSpriteFrame* frameWithTexture(OWTexture2D* texture, CGRect rectInPixels, bool rotated, CGPoint offset, CGSize originalSize);
    OWSpriteFrame() = default;
    ~OWSpriteFrame() override;

    // Rectangle in points; no rotation, no offset, original size = the rectangle's.
    bool initWithTexture(OWTexture2D* texture, CGRect rect);
    // Designated initializer; all values in pixels.
    bool initWithTexture(OWTexture2D* texture, CGRect rectInPixels, bool rotated, CGPoint offset, CGSize originalSize);

    // A new, unshared frame with the same values (+1, owned by the caller).
    OWSpriteFrame* copy() const;

    CGRect rect() const { return rect_; }
    void setRect(CGRect rect);
    CGRect rectInPixels() const { return rectInPixels_; }
    void setRectInPixels(CGRect rectInPixels);
    bool rotated() const { return rotated_; }
    void setRotated(bool r) { rotated_ = r; }
    CGPoint offsetInPixels() const { return offsetInPixels_; }
    void setOffsetInPixels(CGPoint p) { offsetInPixels_ = p; }
    CGSize originalSizeInPixels() const { return originalSizeInPixels_; }
    void setOriginalSizeInPixels(CGSize s) { originalSizeInPixels_ = s; }
    OWTexture2D* texture() const { return texture_.get(); }
    void setTexture(OWTexture2D* t);

    std::string description() const override;

private:
    CGRect rect_;
    CGRect rectInPixels_;
    bool rotated_ = false;
    CGPoint offsetInPixels_;
    CGSize originalSizeInPixels_;
    OWRef<OWTexture2D> texture_;
};

class OWSpriteFrameCache : public OWObject {
public:
    static OWSpriteFrameCache* sharedSpriteFrameCache();
    static void purgeSharedSpriteFrameCache();

    // Reads the sheet (resolved through the file helpers, "-hd" aware) and
    // loads its image through the shared texture cache.
    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    void addSpriteFramesWithFile(const std::string& plist, OWTexture2D* texture);
    void addSpriteFramesWithDictionary(const OWPlistValue& dictionary, OWTexture2D* texture);
    // The sheet at `plist` with the texture of the same path ending in "pvr".
    void addSpriteFramesWithPVRFile(const std::string& plist);
    void addSpriteFrame(OWSpriteFrame* frame, const std::string& name);

    void removeSpriteFrames();
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFramesFromDictionary(const OWPlistValue& dictionary);
    void removeSpriteFramesFromTexture(OWTexture2D* texture);

    // The frame of that name, else of the name that alias stands for; nullptr otherwise.
    OWSpriteFrame* spriteFrameByName(const std::string& name) const;

    std::size_t frameCount() const { return spriteFrames_.size(); }
    std::string description() const override;

private:
    std::unordered_map<std::string, OWRef<OWSpriteFrame>> spriteFrames_;
    std::unordered_map<std::string, std::string> spriteFramesAliases_;
};

class OWAnimation : public OWObject {
public:
    static OWAnimation* animation();
    static OWAnimation* animationWithFrames(const std::vector<OWSpriteFrame*>& frames);
    static OWAnimation* animationWithFrames(const std::vector<OWSpriteFrame*>& frames, float delay);

    bool initWithFrames(const std::vector<OWSpriteFrame*>& frames, float delay = 0);

    void addFrame(OWSpriteFrame* frame);
    // Loads the image through the shared texture cache; a frame covering the whole
    // texture, or a zero frame when the image did not load.
    void addFrameWithFilename(const std::string& filename);
    void addFrameWithTexture(OWTexture2D* texture, CGRect rect);

    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }
    float delay() const { return delay_; }
    void setDelay(float d) { delay_ = d; }
    const std::vector<OWRef<OWSpriteFrame>>& frames() const { return frames_; }
    std::vector<OWRef<OWSpriteFrame>>& frames() { return frames_; }

    std::string description() const override;

private:
    std::string name_;
    float delay_ = 0;
    std::vector<OWRef<OWSpriteFrame>> frames_;
};

class OWAnimationCache : public OWObject {
public:
    static OWAnimationCache* sharedAnimationCache();
    static void purgeSharedAnimationCache();

    void addAnimation(OWAnimation* animation, const std::string& name);
    void removeAnimationByName(const std::string& name);
    OWAnimation* animationByName(const std::string& name) const;

    std::string description() const override;

private:
    std::unordered_map<std::string, OWRef<OWAnimation>> animations_;
};
