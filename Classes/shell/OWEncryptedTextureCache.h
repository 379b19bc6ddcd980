// The game's texture cache: the engine's cache, plus encrypted images that
// are decrypted in place and decoded as they are cached, and the level-package
// loader that turns a package into cached textures and a filled record on a
// thread of its own.
//
// A program that links this cache installs it as the engine's shared texture
// cache before main() runs, so every engine use of the shared cache and every
// lookup by key (OWSprite::spriteWithFile and the rest) reaches it and finds
// the package textures.
//
// Locks: the engine cache's context lock is held by a package load from start
// to end (so it never overlaps another background load), and the dictionary
// lock around each image's lookup, decryption, decode, upload and insertion.
// Always context, then dictionary.
#pragma once

#include <functional>
#include <string>

#include "DGCipher.h"
#include "DGLevelPackage.h"
#include "OWArray.h"
#include "OWTextureCache.h"

class OWSprite;
class OWTexture2D;

// What a package load's target may say of itself. A target that no longer
// awaits its packages (it is on its way out) is not to be interrupted: the
// loader then tells the player nothing of a package it could not read. A
// target without this is always told.
class OWPackageLoadTarget {
public:
    virtual ~OWPackageLoadTarget() = default;
    virtual bool awaitsPackages() const = 0;
};

// One background package load: whom to call back, which package, which record.
class OWAsyncEncObject : public OWObject {
public:
    OWObject* target() const { return target_.get(); }
    void setTarget(OWObject* t) { target_ = t; }
    OWSelectorCallFunc selector() const { return selector_; }
    void setSelector(OWSelectorCallFunc s) { selector_ = s; }
    const std::string& path() const { return path_; }
    void setPath(const std::string& p) { path_ = p; }
    dgSpotLevelData* data() const { return data_; }
    void setData(dgSpotLevelData* d) { data_ = d; }
    // The array that keeps the package's textures alive until the stage has
    // made its sprites (taken on the requesting thread).
    OWArray* holdArray() const { return hold_.get(); }
    void setHoldArray(OWArray* a) { hold_ = a; }

    std::string className() const override { return "OWAsyncEncObject"; }

private:
    OWRef<OWObject> target_;
    OWSelectorCallFunc selector_ = nullptr;
    std::string path_;
    dgSpotLevelData* data_ = nullptr;  // the caller's, not owned
    OWRef<OWArray> hold_;
};

class OWEncryptedTextureCache : public OWTextureCache {
public:
    // The shared cache, made and installed in place of the engine's on the
    // first call (before main() runs).
    static OWEncryptedTextureCache* sharedTextureCache();

    // The texture of an encrypted image under `key`: the cached one when
    // there is one (the data is then left encrypted); otherwise the data is
    // decrypted in place with the asset key and decoded (PNG or JPEG, told
    // apart by content; up to 16 bytes after the image are ignored) and the
    // texture is cached under the key. nullptr when it does not decrypt or
    // decode (nothing is cached). Raises NSInternalInconsistencyException for
    // null data. The answer is autoreleased.
    OWTexture2D* addEncImageData(const std::string& key, DGBytes* encData);
    OWTexture2D* addEncImageData(const std::string& key, std::span<uint8_t> encData);

    // Asks the cache's loader thread to read the package at `path` (a bundle path
    // such as "/LevelPackage/Level/DG7.dat"), fills `record` and caches the
    // textures, then performs `selector` on `target` on the main thread. The
    // callback always comes: with the record filled, or left empty when the
    // package is missing, invalid, or no loader GL context could be made
    // current. A package that cannot be read at all brings up the game's
    // error alert on the main thread right before the callback, unless the
    // target no longer awaits its packages (OWPackageLoadTarget). Raises
    // NSInternalInconsistencyException for an empty path.
    void addEncImageAsync(const std::string& path, dgSpotLevelData* record, OWObject* target,
                          OWSelectorCallFunc selector);
    // The loader thread's body.
    void addImageWithAsyncEncObject(OWAsyncEncObject* async);
    // Parses one package into `record` and caches its textures, adding each
    // to `hold` when given. Needs a current GL context on the calling thread.
    // Answers whether the record was filled. The record's data spans are
    // emptied before it returns. A package that cannot be read at all brings
    // up the game's error alert (there is no target to ask).
    bool loadSpotImageAsync(const std::string& path, dgSpotLevelData* record, OWArray* hold = nullptr);

    // Where the hold array of a new load comes from; without a provider it is
    // the application delegate's holdTextureArray. Read on the thread that
    // starts the load.
    static void setHoldTextureArrayProvider(std::function<OWArray*()> provider);

    // The file a bundle path names (the path's leading "/" is the bundle root).
    static std::string packageFilePath(const std::string& bundlePath);

    std::string className() const override { return "OWEncryptedTextureCache"; }

private:
    // loadSpotImageAsync without the alert: `unreadable` says whether the
    // file could not be read at all (the alert then still owed).
    bool readPackage(const std::string& path, dgSpotLevelData* record, OWArray* hold, bool& unreadable);
    // The game's error alert for a package that cannot be read, marked in its record.
    static void tellUnreadable(dgSpotLevelData* record);

    enum class ImageFault { None, Decrypt, Decode, Texture };
    // addEncImageData without a log line: the fault is answered instead.
    OWTexture2D* addEncImageData(const std::string& key, std::span<uint8_t> encData, ImageFault& fault);
    static const char* describe(ImageFault fault);
};

// What the game adds to sprites: a sprite of an encrypted image's texture.
namespace DGSpriteCategory {
// nullptr when the image does not decrypt or decode. Raises
// NSInternalInconsistencyException ("Invalid data for sprite") for null data.
OWSprite* spriteWithEncImageData(const std::string& key, DGBytes* encData);
bool initWithEncImageData(OWSprite* sprite, const std::string& key, DGBytes* encData);
} // namespace DGSpriteCategory
