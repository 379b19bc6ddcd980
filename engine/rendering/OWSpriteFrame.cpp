/*
 * Describes rectangles of a texture as sprite frames kept in both points and pixels, a shared
 * cache that builds such frames from property-list sprite sheets, and named animations with their
 * own shared cache. A sheet path goes through readSheet into a dictionary, and its texture comes
 * from the shared texture cache. addSpriteFramesWithDictionary then turns each entry under
 * "frames" into an OWSpriteFrame stored under its key, and format 3 sheets also record aliases
 * that lookups and removals consult. Both shared caches are made on first access and register a
 * purge hook with the director. Purging releases the instance and nulls the global, so the next
 * access builds a fresh, empty cache.
 */
#include "OWSpriteFrame.h"

#include <cstdio>
#include <cstdlib>

#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"

// ---------------------------------------------------------------- OWSpriteFrame

OWSpriteFrame::~OWSpriteFrame() = default;

OWSpriteFrame* OWSpriteFrame::frameWithTexture(OWTexture2D* texture, CGRect rect) {
    return owMake(new OWSpriteFrame, [&](OWSpriteFrame* f) { return f->initWithTexture(texture, rect); });
}

OWSpriteFrame* OWSpriteFrame::frameWithTexture(OWTexture2D* texture, CGRect rectInPixels, bool rotated, CGPoint offset,
                                               CGSize originalSize) {
    return owMake(new OWSpriteFrame,
                  [&](OWSpriteFrame* f) { return f->initWithTexture(texture, rectInPixels, rotated, offset, originalSize); });
}

bool OWSpriteFrame::initWithTexture(OWTexture2D* texture, CGRect rect) {
    // The points rectangle is converted once, and the converted size doubles as the original size,
    // so the frame is untrimmed: no rotation and no offset.
    CGRect px = owRectPointsToPixels(rect);
    return initWithTexture(texture, px, false, CGPointZero, px.size);
}

// Every initializer ends here and always answers true; rect_ is derived from rectInPixels so the
// two views of the rectangle agree from the start.
bool OWSpriteFrame::initWithTexture(OWTexture2D* texture, CGRect rectInPixels, bool rotated, CGPoint offset,
                                    CGSize originalSize) {
    texture_ = texture;
    rectInPixels_ = rectInPixels;
    rect_ = owRectPixelsToPoints(rectInPixels);
    rotated_ = rotated;
    offsetInPixels_ = offset;
    originalSizeInPixels_ = originalSize;
    return true;
}

// The copy points at the same texture object but is a separate frame, so later setter calls on one
// do not touch the other.
OWSpriteFrame* OWSpriteFrame::copy() const {
    auto* f = new OWSpriteFrame;
    f->initWithTexture(texture_.get(), rectInPixels_, rotated_, offsetInPixels_, originalSizeInPixels_);
    return f;
}

// Each rectangle setter recomputes the other form, so rect_ and rectInPixels_ never drift apart.
void OWSpriteFrame::setRect(CGRect rect) {
    rect_ = rect;
    rectInPixels_ = owRectPointsToPixels(rect);
}

void OWSpriteFrame::setRectInPixels(CGRect rectInPixels) {
    rectInPixels_ = rectInPixels;
    rect_ = owRectPixelsToPoints(rectInPixels);
}

void OWSpriteFrame::setTexture(OWTexture2D* t) { texture_ = t; }

// A frame without a texture prints TextureName=0; snprintf cuts the text at 255 characters rather
// than overflowing buf.
std::string OWSpriteFrame::description() const {
    char buf[256];
    std::snprintf(buf, sizeof buf, "<%s = %p | TextureName=%d, Rect = (%.2f,%.2f,%.2f,%.2f)> rotated:%d", className().c_str(),
                  static_cast<const void*>(this), texture_ ? static_cast<int>(texture_->name()) : 0, rect_.origin.x,
                  rect_.origin.y, rect_.size.width, rect_.size.height, rotated_ ? 1 : 0);
    return buf;
}

// ----------------------------------------------------------- OWSpriteFrameCache

namespace {

// Null until the first sharedSpriteFrameCache call, and null again after a purge.
OWSpriteFrameCache* sharedFrameCache = nullptr;
OWAnimationCache* sharedAnimations = nullptr;

// "sheets/hero.plist" gives "sheets", "hero.plist" gives "" and "/hero.plist" gives "/".
std::string deletingLastPathComponent(const std::string& p) {
    auto slash = p.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

// "" with "a.png" gives "a.png"; "sheets/" and "sheets" both give "sheets/a.png", so no doubled or
// missing slash.
std::string appendingPathComponent(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Only a dot inside the last path component, and not as its first character, starts an extension:
// "sheets/hero.plist" gives "sheets/hero", while "v1.0/sheet" and "sheets/.hidden" come back
// unchanged.
std::string deletingPathExtension(const std::string& p) {
    auto slash = p.find_last_of('/');
    auto dot = p.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == (slash == std::string::npos ? 0 : slash + 1))
        return p;
    return p.substr(0, dot);
}

// These readers turn a missing key into a zero value instead of an error, so an incomplete sheet
// entry yields a zero rectangle, offset or size rather than being skipped.
CGRect rectFrom(const OWPlistValue& entry, const char* key) {
    const OWPlistValue* v = entry.find(key);
    return v ? CGRectFromString(v->stringValue().c_str()) : CGRectZero;
}
CGPoint pointFrom(const OWPlistValue& entry, const char* key) {
    const OWPlistValue* v = entry.find(key);
    return v ? CGPointFromString(v->stringValue().c_str()) : CGPointZero;
}
CGSize sizeFrom(const OWPlistValue& entry, const char* key) {
    const OWPlistValue* v = entry.find(key);
    return v ? CGSizeFromString(v->stringValue().c_str()) : CGSizeZero;
}
float floatFrom(const OWPlistValue& entry, const char* key) {
    const OWPlistValue* v = entry.find(key);
    return v ? v->floatValue() : 0.f;
}
int64_t intFrom(const OWPlistValue& entry, const char* key) {
    const OWPlistValue* v = entry.find(key);
    return v ? v->intValue() : 0;
}
bool boolFrom(const OWPlistValue& entry, const char* key) {
    const OWPlistValue* v = entry.find(key);
    return v ? v->boolValue() : false;
}

// Each failure is printed to stderr and yields nullopt; a sheet whose root is not a dictionary is
// refused the same way as one that cannot be read.
std::optional<OWPlistValue> readSheet(const std::string& plist) {
    std::string path = OWFileUtils::fullPathFromRelativePath(plist);
    std::string error;
    auto dict = OWPlistReadFile(path, &error);
    if (!dict) {
        std::fprintf(stderr, "OWSpriteFrameCache: cannot read sprite sheet %s: %s\n", plist.c_str(), error.c_str());
        return std::nullopt;
    }
    if (!dict->isDict()) {
        std::fprintf(stderr, "OWSpriteFrameCache: sprite sheet %s is not a dictionary\n", plist.c_str());
        return std::nullopt;
    }
    return dict;
}

}  // namespace

OWSpriteFrameCache* OWSpriteFrameCache::sharedSpriteFrameCache() {
    // The director hook is installed only when an instance is created, so it always refers to the
    // current one.
    if (!sharedFrameCache) {
        sharedFrameCache = new OWSpriteFrameCache;
        // The director's end purges it through its hooks.
        OWDirector::purgeHooks().purgeSpriteFrameCache = [] { OWSpriteFrameCache::purgeSharedSpriteFrameCache(); };
    }
    return sharedFrameCache;
}

// Calling this when no cache exists only resets the already null pointer.
void OWSpriteFrameCache::purgeSharedSpriteFrameCache() {
    if (sharedFrameCache) sharedFrameCache->release();
    sharedFrameCache = nullptr;
}

void OWSpriteFrameCache::addSpriteFramesWithDictionary(const OWPlistValue& dictionary, OWTexture2D* texture) {
    const OWPlistValue* metadata = dictionary.findDict("metadata");
    const OWPlistValue* frames = dictionary.findDict("frames");
    // A sheet without metadata is read as format 0; a format outside 0 to 3 rejects the whole
    // sheet before any frame is added.
    int64_t format = metadata ? intFrom(*metadata, "format") : 0;
    if (format < 0 || format > 3) {
        std::fprintf(stderr, "OWSpriteFrameCache: unsupported sprite sheet format %lld\n", static_cast<long long>(format));
        return;
    }
    // A sheet without a "frames" dictionary adds nothing and reports nothing.
    if (!frames) return;

    for (const auto& [name, entry] : frames->items()) {
        // Entries that are not dictionaries are skipped; a key that is already cached is replaced
        // by the new frame.
        if (!entry.isDict()) continue;
        CGRect rectInPixels;
        CGPoint offset;
        CGSize originalSize;
        bool rotated = false;
        switch (format) {
            case 0:
                rectInPixels = CGRectMake(floatFrom(entry, "x"), floatFrom(entry, "y"), floatFrom(entry, "width"),
                                          floatFrom(entry, "height"));
                offset = CGPointMake(floatFrom(entry, "offsetX"), floatFrom(entry, "offsetY"));
                // The original size takes the absolute value of the integer fields, so an
                // originalWidth of -40 becomes 40.
                originalSize = CGSizeMake(static_cast<float>(std::llabs(intFrom(entry, "originalWidth"))),
                                          static_cast<float>(std::llabs(intFrom(entry, "originalHeight"))));
                break;
            case 1:
            case 2:
                rectInPixels = rectFrom(entry, "frame");
                // Formats 1 and 2 share string-encoded fields, but only format 2 honours
                // "rotated"; in a format 1 sheet that key is ignored.
                rotated = format == 2 && boolFrom(entry, "rotated");
                offset = pointFrom(entry, "offset");
                originalSize = sizeFrom(entry, "sourceSize");
                break;
            case 3: {
                CGSize spriteSize = sizeFrom(entry, "spriteSize");
                CGRect textureRect = rectFrom(entry, "textureRect");
                // The origin comes from textureRect but the size from spriteSize, so a textureRect
                // whose size differs has that size ignored.
                rectInPixels = CGRect{textureRect.origin, spriteSize};
                offset = pointFrom(entry, "spriteOffset");
                originalSize = sizeFrom(entry, "spriteSourceSize");
                rotated = boolFrom(entry, "textureRotated");
                // Each alias string maps to this frame's key; an alias named again by a later
                // entry points to that later frame.
                if (const OWPlistValue* aliases = entry.find("aliases"); aliases && aliases->isArray()) {
                    for (const auto& alias : aliases->elements())
                        if (alias.isString()) spriteFramesAliases_[alias.stringValue()] = name;
                }
                break;
            }
        }
        auto* frame = new OWSpriteFrame;
        frame->initWithTexture(texture, rectInPixels, rotated, offset, originalSize);
        spriteFrames_[name] = frame;
        // The map's OWRef keeps the frame, and this release drops the creation reference, so the
        // cache is left as its only holder; removeUnusedSpriteFrames relies on that.
        frame->release();
    }
}

void OWSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, OWTexture2D* texture) {
    if (auto dict = readSheet(plist)) addSpriteFramesWithDictionary(*dict, texture);
}

namespace {

void reportMissingTexture(const std::string& plist, const std::string& texture) {
    std::fprintf(stderr, "OWSpriteFrameCache: sprite sheet %s: texture %s is missing or unreadable; no frames added\n",
                 plist.c_str(), texture.c_str());
}

}  // namespace

void OWSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    // When the image cannot be loaded the sheet is never read, and only the missing texture is
    // reported.
    OWTexture2D* texture = OWTextureCache::sharedTextureCache()->addImage(textureFile);
    if (texture)
        addSpriteFramesWithFile(plist, texture);
    else
        reportMissingTexture(plist, textureFile);
}

void OWSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    // The dictionary is read once and reused both for the texture name and for the frames.
    auto dict = readSheet(plist);
    if (!dict) return;
    std::string texturePath;
    const OWPlistValue* metadata = dict->findDict("metadata");
    const OWPlistValue* textureFileName = metadata ? metadata->find("textureFileName") : nullptr;
    // A textureFileName is taken relative to the sheet's folder: "sheets/hero.plist" with
    // "hero.png" gives "sheets/hero.png"; without one, "sheets/hero.plist" falls back to
    // "sheets/hero.png".
    if (textureFileName && textureFileName->isString())
        texturePath = appendingPathComponent(deletingLastPathComponent(plist), textureFileName->stringValue());
    else
        texturePath = deletingPathExtension(plist) + ".png";
    OWTexture2D* texture = OWTextureCache::sharedTextureCache()->addImage(texturePath);
    if (texture)
        addSpriteFramesWithDictionary(*dict, texture);
    else
        reportMissingTexture(plist, texturePath);
}

void OWSpriteFrameCache::addSpriteFramesWithPVRFile(const std::string& plist) {
    // "sheets/hero.plist" loads its image from "sheets/hero.pvr".
    addSpriteFramesWithFile(plist, deletingPathExtension(plist) + ".pvr");
}

void OWSpriteFrameCache::addSpriteFrame(OWSpriteFrame* frame, const std::string& name) {
    // A null frame is ignored; an existing frame of the same name is replaced.
    if (frame) spriteFrames_[name] = frame;
}

void OWSpriteFrameCache::removeSpriteFrames() {
    spriteFrames_.clear();
    // Aliases are cleared together with the frames.
    spriteFramesAliases_.clear();
}

void OWSpriteFrameCache::removeUnusedSpriteFrames() {
    std::vector<std::string> names;
    // Names are gathered first so that erasing does not invalidate the loop over the map.
    for (auto& [name, frame] : spriteFrames_) names.push_back(name);
    for (auto& name : names) {
        auto it = spriteFrames_.find(name);
        // A retain count of 1 means only the cache's reference remains; frames still held by a
        // sprite or animation stay cached.
        if (it != spriteFrames_.end() && it->second->retainCount() == 1) spriteFrames_.erase(it);
    }
}

void OWSpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    // An empty name is ignored; a name that is an alias removes both the frame it refers to and
    // that alias.
    if (name.empty()) return;
    auto alias = spriteFramesAliases_.find(name);
    if (alias != spriteFramesAliases_.end()) {
        spriteFrames_.erase(alias->second);
        spriteFramesAliases_.erase(alias);
    } else {
        spriteFrames_.erase(name);
    }
}

void OWSpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    if (auto dict = readSheet(plist)) removeSpriteFramesFromDictionary(*dict);
}

// Only keys listed under the sheet's "frames" that are currently cached are removed; they are
// collected first and erased afterwards.
void OWSpriteFrameCache::removeSpriteFramesFromDictionary(const OWPlistValue& dictionary) {
    const OWPlistValue* frames = dictionary.findDict("frames");
    if (!frames) return;
    std::vector<std::string> keys;
    for (const auto& [name, entry] : frames->items())
        if (spriteFrames_.count(name)) keys.push_back(name);
    for (auto& k : keys) spriteFrames_.erase(k);
}

void OWSpriteFrameCache::removeSpriteFramesFromTexture(OWTexture2D* texture) {
    std::vector<std::string> keys;
    for (auto& [name, frame] : spriteFrames_)
        if (frame->texture() == texture) keys.push_back(name);
    for (auto& k : keys) spriteFrames_.erase(k);
}

OWSpriteFrame* OWSpriteFrameCache::spriteFrameByName(const std::string& name) const {
    auto it = spriteFrames_.find(name);
    // A direct name wins over an alias of the same spelling; an alias whose frame is gone yields
    // nullptr.
    if (it != spriteFrames_.end()) return it->second.get();
    auto alias = spriteFramesAliases_.find(name);
    if (alias == spriteFramesAliases_.end()) return nullptr;
    it = spriteFrames_.find(alias->second);
    return it != spriteFrames_.end() ? it->second.get() : nullptr;
}

std::string OWSpriteFrameCache::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<%s = %p | num of sprite frames =  %i>", className().c_str(),
                  static_cast<const void*>(this), static_cast<int>(spriteFrames_.size()));
    return buf;
}

// ------------------------------------------------------------------ OWAnimation

OWAnimation* OWAnimation::animation() {
    // An empty animation with a delay of 0.
    return owMake(new OWAnimation, [](OWAnimation* a) { return a->initWithFrames({}, 0); });
}
OWAnimation* OWAnimation::animationWithFrames(const std::vector<OWSpriteFrame*>& frames) {
    return owMake(new OWAnimation, [&](OWAnimation* a) { return a->initWithFrames(frames, 0); });
}
OWAnimation* OWAnimation::animationWithFrames(const std::vector<OWSpriteFrame*>& frames, float delay) {
    return owMake(new OWAnimation, [&](OWAnimation* a) { return a->initWithFrames(frames, delay); });
}

// Re-initializing replaces the delay and all previous frames, and null entries are dropped, so
// frames_ never holds a null.
bool OWAnimation::initWithFrames(const std::vector<OWSpriteFrame*>& frames, float delay) {
    delay_ = delay;
    frames_.clear();
    for (OWSpriteFrame* f : frames)
        if (f) frames_.emplace_back(f);
    return true;
}

void OWAnimation::addFrame(OWSpriteFrame* frame) {
    // A null frame is silently ignored.
    if (frame) frames_.emplace_back(frame);
}

void OWAnimation::addFrameWithFilename(const std::string& filename) {
    OWTexture2D* texture = OWTextureCache::sharedTextureCache()->addImage(filename);
    CGRect rect = CGRectZero;
    // The texture's content size, at the origin, serves as the points rectangle; when the image
    // does not load, a zero-size frame with a null texture is still added.
    if (texture) rect.size = texture->contentSize();
    addFrame(OWSpriteFrame::frameWithTexture(texture, rect));
}

void OWAnimation::addFrameWithTexture(OWTexture2D* texture, CGRect rect) {
    addFrame(OWSpriteFrame::frameWithTexture(texture, rect));
}

std::string OWAnimation::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<%s = %p | frames=%d, delay:%f>", className().c_str(), static_cast<const void*>(this),
                  static_cast<int>(frames_.size()), delay_);
    return buf;
}

// ------------------------------------------------------------- OWAnimationCache

OWAnimationCache* OWAnimationCache::sharedAnimationCache() {
    if (!sharedAnimations) {
        // Made on first access, with the director's purge hook registered at the same time, as for
        // the sprite frame cache.
        sharedAnimations = new OWAnimationCache;
        OWDirector::purgeHooks().purgeAnimationCache = [] { OWAnimationCache::purgeSharedAnimationCache(); };
    }
    return sharedAnimations;
}

void OWAnimationCache::purgeSharedAnimationCache() {
    if (sharedAnimations) sharedAnimations->release();
    sharedAnimations = nullptr;
}

void OWAnimationCache::addAnimation(OWAnimation* animation, const std::string& name) {
    // A null animation is ignored; an existing animation of the same name is replaced.
    if (animation) animations_[name] = animation;
}

void OWAnimationCache::removeAnimationByName(const std::string& name) {
    // An empty name is ignored; an unknown name changes nothing.
    if (!name.empty()) animations_.erase(name);
}

OWAnimation* OWAnimationCache::animationByName(const std::string& name) const {
    auto it = animations_.find(name);
    // Answers nullptr for an unknown name.
    return it != animations_.end() ? it->second.get() : nullptr;
}

std::string OWAnimationCache::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<%s = %p | num of animations =  %i>", className().c_str(),
                  static_cast<const void*>(this), static_cast<int>(animations_.size()));
    return buf;
}
