#include "OWEncryptedTextureCache.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "DGDapplegroveAppDelegate.h"
#include "DGQuickAlert.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWRunLoop.h"
#include "OWSprite.h"
#include "OWTexture2D.h"

namespace {

std::mutex gProviderLock;
std::function<OWArray*()> gHoldProvider;

// Frees the whole-file buffer however the load ends.
struct FileBuffer {
    unsigned char* bytes = nullptr;
    ~FileBuffer() { std::free(bytes); }
};

// The hold array of a load: the provider's when one is set, else the
// application delegate's holdTextureArray.
OWArray* holdArrayForNewLoad() {
    std::lock_guard<std::mutex> lock(gProviderLock);
    if (gHoldProvider) return gHoldProvider();
    DGDapplegroveAppDelegate* delegate = DGDapplegroveAppDelegate::get();
    return delegate ? delegate->holdTextureArray() : nullptr;
}

void clearSpans(dgSpotLevelData& record) {
    record.imageData = {};
    for (dgStageData& g : record.groups)
        for (dgSpotImageData& im : g.images) im.data = {};
}

} // namespace

// ---------------------------------------------------------------- shared

OWEncryptedTextureCache* OWEncryptedTextureCache::sharedTextureCache() {
    // Kept for the whole process; the engine's shared slot holds it too.
    static OWEncryptedTextureCache* instance = nullptr;
    if (!instance) {
        instance = new OWEncryptedTextureCache;
        OWTextureCache::setSharedTextureCache(instance);
    }
    return instance;
}

namespace {
// A program that has this cache puts it in the engine's shared slot before
// main() runs, so no engine call ever makes (and fills) a cache of its own.
[[maybe_unused]] const bool gInstalledAtStart = (OWEncryptedTextureCache::sharedTextureCache(), true);
} // namespace

void OWEncryptedTextureCache::setHoldTextureArrayProvider(std::function<OWArray*()> provider) {
    std::lock_guard<std::mutex> lock(gProviderLock);
    gHoldProvider = std::move(provider);
}

std::string OWEncryptedTextureCache::packageFilePath(const std::string& bundlePath) {
    std::size_t start = bundlePath.find_first_not_of('/');
    if (start == std::string::npos) return {};
    return OWFileUtils::resourceRoot() + "/" + bundlePath.substr(start);
}

// ---------------------------------------------------------------- images

OWTexture2D* OWEncryptedTextureCache::addEncImageData(const std::string& key, DGBytes* encData) {
    if (!encData) throw ow::Exception("NSInternalInconsistencyException", "TextureCache: Image data MUST not be nill");
    return addEncImageData(key, std::span<uint8_t>(encData->data(), encData->size()));
}

OWTexture2D* OWEncryptedTextureCache::addEncImageData(const std::string& key, std::span<uint8_t> encData) {
    ImageFault fault = ImageFault::None;
    OWTexture2D* texture = addEncImageData(key, encData, fault);
    if (fault != ImageFault::None)
        std::fprintf(stderr, "OWEncryptedTextureCache: image \"%s\" does not %s%s\n", key.c_str(), describe(fault),
                     fault == ImageFault::Decode ? (": " + OWImage::lastError()).c_str() : "");
    return texture;
}

const char* OWEncryptedTextureCache::describe(ImageFault fault) {
    switch (fault) {
        case ImageFault::Decrypt: return "decrypt";
        case ImageFault::Decode: return "decode";
        case ImageFault::Texture: return "make a texture";
        default: return "fail";
    }
}

OWTexture2D* OWEncryptedTextureCache::addEncImageData(const std::string& key, std::span<uint8_t> encData,
                                                      ImageFault& fault) {
    fault = ImageFault::None;
    if (!encData.data() && !encData.empty())
        throw ow::Exception("NSInternalInconsistencyException", "TextureCache: Image data MUST not be nill");
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    auto it = textures_.find(key);
    if (it != textures_.end()) return owAutorelease(owRetain(it->second.get()));

    if (decryptAssetBytesWithDefaultKey(encData.data(), encData.size()) != 0) {
        fault = ImageFault::Decrypt;
        return nullptr;
    }
    // Whatever the name says, the plaintext is decoded by its signature (PNG
    // or JPEG). JPEG pictures decode straight to pixels: re-encoding them as
    // PNG first would give the same pixels here.
    OWImage* image = OWImage::imageWithData(encData.data(), encData.size());
    if (!image) {
        fault = ImageFault::Decode;
        return nullptr;
    }
    auto* texture = new OWTexture2D;
    if (!texture->initWithImageConsuming(image)) {
        texture->release();
        fault = ImageFault::Texture;
        return nullptr;
    }
    textures_[key] = texture;
    return owAutorelease(texture);
}

// ---------------------------------------------------------------- packages

void OWEncryptedTextureCache::addEncImageAsync(const std::string& path, dgSpotLevelData* record, OWObject* target,
                                               OWSelectorCallFunc selector) {
    if (path.empty()) throw ow::Exception("NSInternalInconsistencyException", "TextureCache: fileimage MUST not be nill");
    auto* async = new OWAsyncEncObject;
    async->setTarget(target);
    async->setSelector(selector);
    async->setPath(path);
    async->setData(record);
    async->setHoldArray(holdArrayForNewLoad());
    noteLoaderShareContext();
    startLoaderThread([this, async] {
        addImageWithAsyncEncObject(async);
        async->release();
    });
}

void OWEncryptedTextureCache::addImageWithAsyncEncObject(OWAsyncEncObject* async) {
    bool unreadable = false;
    {
        std::lock_guard<std::mutex> contextLock(contextLock_);
        LoaderContextScope loaderContext(this);
        // The textures the package autoreleased go while the loader's context is current.
        OWAutoreleasePool pool;
        if (loaderContext.current()) {
            readPackage(async->path(), async->data(), async->holdArray(), unreadable);
            // Every upload is complete before the main thread draws with it.
            glFinish();
            // The loader's context lets go of the last picture it uploaded,
            // which would otherwise keep its memory after the stage drops it,
            // until the next load.
            glBindTexture(GL_TEXTURE_2D, 0);
        } else {
            std::fprintf(stderr,
                         "OWEncryptedTextureCache: no loader GL context could be made current; %s is not loaded\n",
                         async->path().c_str());
            if (async->data()) *async->data() = dgSpotLevelData{};
        }
    }
    // The stage is always called back, never left waiting. The target and
    // the textures' hold are handed to the main thread, not shared: it may
    // drop them as soon as the callback has run, and a last reference left
    // here would free them where no GL context is current.
    OWRef<OWObject> target(async->target());
    OWRef<OWArray> hold(async->holdArray());
    async->setTarget(nullptr);
    async->setHoldArray(nullptr);
    OWSelectorCallFunc selector = async->selector();
    dgSpotLevelData* record = async->data();
    std::string path = async->path();
    owPerformOnMainThread([target = std::move(target), hold = std::move(hold), selector, record, unreadable,
                           path = std::move(path)] {
        // A file that could not be read is told to the player first, unless
        // the target has stopped waiting for it meanwhile (the player chose
        // a way out while it loaded): nothing then comes over that choice.
        if (unreadable) {
            auto* waiting = dynamic_cast<OWPackageLoadTarget*>(target.get());
            if (!waiting || waiting->awaitsPackages())
                tellUnreadable(record);
            else
                std::fprintf(stderr, "OWEncryptedTextureCache: %s is no longer awaited; its alert is held\n",
                             path.c_str());
        }
        if (target && selector) (target.get()->*selector)();
    });
    loaderHandedOver();
}

bool OWEncryptedTextureCache::loadSpotImageAsync(const std::string& path, dgSpotLevelData* record, OWArray* hold) {
    bool unreadable = false;
    const bool filled = readPackage(path, record, hold, unreadable);
    if (unreadable) tellUnreadable(record);
    return filled;
}

void OWEncryptedTextureCache::tellUnreadable(dgSpotLevelData* record) {
    dgShowQuickAlert("Game Error", "Cannot find spot game data", "OK");
    if (record) record->alertShown = true;
}

bool OWEncryptedTextureCache::readPackage(const std::string& path, dgSpotLevelData* record, OWArray* hold,
                                          bool& unreadable) {
    unreadable = false;
    if (!record) return false;
    *record = dgSpotLevelData{};
    const std::string file = packageFilePath(path);
    std::error_code ec;
    FileBuffer buffer;
    int32_t size = -1;
    if (!file.empty() && std::filesystem::is_regular_file(file, ec))
        size = owReadWholeFile(file.c_str(), &buffer.bytes);
    if (size < 0) {
        std::fprintf(stderr, "OWEncryptedTextureCache: cannot read the package %s\n", path.c_str());
        unreadable = true;  // the alert is the caller's to show
        return false;
    }

    DGPackage package;
    DGPackageError error;
    if (!dgParsePackage(std::span<uint8_t>(buffer.bytes, static_cast<std::size_t>(size)), package, &error)) {
        // Told to the player by the caller, which knows whether it still wants the package.
        std::fprintf(stderr, "OWEncryptedTextureCache: invalid package %s\n", error.describe(path).c_str());
        return false;
    }
    dgSpotLevelData filled;
    dgFillRecord(package, path, filled);

    // One line per kind of fault in the package, however many images have it.
    struct Seen {
        std::size_t count = 0;
        std::string first, detail;
    };
    std::map<ImageFault, Seen> faults;
    auto add = [&](const char* key, std::span<uint8_t> data) {
        ImageFault fault = ImageFault::None;
        OWTexture2D* texture = addEncImageData(key, data, fault);
        if (texture && hold) hold->addObject(texture);
        if (fault == ImageFault::None) return;
        Seen& seen = faults[fault];
        if (seen.count++ == 0) {
            seen.first = key;
            if (fault == ImageFault::Decode) seen.detail = ": " + OWImage::lastError();
        }
    };
    add(filled.textureKey, filled.imageData);
    for (const dgStageData& group : filled.groups)
        for (const dgSpotImageData& image : group.images) add(image.textureKey, image.data);
    for (const auto& [fault, seen] : faults)
        std::fprintf(stderr, "OWEncryptedTextureCache: package %s: %zu %s not %s (the first \"%s\"%s)\n", path.c_str(),
                     seen.count, seen.count == 1 ? "image does" : "images do", describe(fault), seen.first.c_str(),
                     seen.detail.c_str());

    // The spans point into the file buffer, which goes with this call.
    clearSpans(filled);
    *record = std::move(filled);
    return true;
}

// ---------------------------------------------------------------- sprites

namespace DGSpriteCategory {

bool initWithEncImageData(OWSprite* sprite, const std::string& key, DGBytes* encData) {
    if (!encData) throw ow::Exception("NSInternalInconsistencyException", "Invalid data for sprite");
    OWTexture2D* texture = OWEncryptedTextureCache::sharedTextureCache()->addEncImageData(key, encData);
    if (!texture) return false;
    CGRect rect = CGRectZero;
    rect.size = texture->contentSize();
    return sprite->initWithTexture(texture, rect);
}

OWSprite* spriteWithEncImageData(const std::string& key, DGBytes* encData) {
    return owMake(new OWSprite, [&](OWSprite* s) { return initWithEncImageData(s, key, encData); });
}

} // namespace DGSpriteCategory
