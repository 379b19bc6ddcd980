#include "OWTextureCache.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWLoaderGLContext.h"
#include "OWRunLoop.h"
#include "OWTexture2D.h"

namespace {

// The engine's own shared instance, and one installed in its place.
OWTextureCache* engineShared = nullptr;
OWTextureCache* installedShared = nullptr;

// Notes the GL context current on the requesting thread (the main one) as the
// context loader threads must share with. The code that makes and destroys
// the main context notes and forgets it too; this covers contexts made
// elsewhere (a tool's or a test's own).
void noteMainContext() { OWLoaderGLContext::noteMainContext(OWLoaderGLContext::currentHandles()); }

// GL names of textures freed where no context was current.
std::mutex queuedNamesLock;
std::vector<GLuint> queuedNames;

bool endsWith(const std::string& s, const char* suffix) {
    std::size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string lowercase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

void owDeleteTextureName(GLuint name) {
    if (!name) return;
    if (OWLoaderGLContext::threadHasCurrentContext()) {
        glDeleteTextures(1, &name);
        return;
    }
    bool first;
    {
        std::lock_guard<std::mutex> lock(queuedNamesLock);
        first = queuedNames.empty();
        queuedNames.push_back(name);
    }
    // The main thread, where the main context is current, deletes them.
    if (first) owPerformOnMainThread([] { owDeleteQueuedTextureNames(); });
}

void owDeleteQueuedTextureNames() {
    if (!OWLoaderGLContext::threadHasCurrentContext()) return;
    std::vector<GLuint> names;
    {
        std::lock_guard<std::mutex> lock(queuedNamesLock);
        names.swap(queuedNames);
    }
    if (!names.empty()) glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

std::size_t owQueuedTextureNameCount() {
    std::lock_guard<std::mutex> lock(queuedNamesLock);
    return queuedNames.size();
}

// ---------------------------------------------------------------- shared slot

namespace {
// The director lives below this library and reaches the shared cache through
// its purge hooks, set once the shared cache exists.
void installDirectorHooks() {
    OWDirector::PurgeHooks& hooks = OWDirector::purgeHooks();
    if (hooks.purgeTextureCache) return;
    hooks.purgeTextureCache = [] { OWTextureCache::purgeSharedTextureCache(); };
    hooks.removeUnusedTextures = [] {
        if (OWTextureCache* c = installedShared ? installedShared : engineShared) c->removeUnusedTextures();
    };
}
}  // namespace

OWTextureCache* OWTextureCache::sharedTextureCache() {
    if (installedShared) return installedShared;
    if (!engineShared) {
        engineShared = new OWTextureCache;
        installDirectorHooks();
    }
    return engineShared;
}

void OWTextureCache::purgeSharedTextureCache() {
    OWTextureCache* c = engineShared;
    engineShared = nullptr;
    if (c) c->release();
}

void OWTextureCache::setSharedTextureCache(OWTextureCache* cache) {
    installDirectorHooks();
    if (cache) cache->retain();
    OWTextureCache* old = installedShared;
    installedShared = cache;
    if (old) old->release();
}

OWTextureCache::OWTextureCache() { textures_.reserve(10); }

OWTextureCache::~OWTextureCache() {
    waitForLoaders();
    {
        std::lock_guard<std::recursive_mutex> lock(dictLock_);
        textures_.clear();
    }
    OWLoaderGLContext::dropShared();
    if (engineShared == this) engineShared = nullptr;
    if (installedShared == this) installedShared = nullptr;
}

void OWTextureCache::noteLoaderShareContext() { noteMainContext(); }

std::string OWTextureCache::keyForPath(const std::string& path) { return owPathWithoutHDSuffix(path); }

// ---------------------------------------------------------------- loading

namespace {

long residentBytes() {
    long pages = 0, resident = -1;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
        std::fclose(f);
    }
    return resident < 0 ? -1 : resident * ::sysconf(_SC_PAGESIZE);
}

// The process after the latest trim made here: its resident size and what
// the program held then (heap in use and separately mapped blocks).
std::mutex trimLock;
long residentAtTrim = -1;
long heldAtTrim = 0;

}  // namespace

bool owReturnFreedMemory(std::size_t keepWarm) {
    std::lock_guard<std::mutex> lock(trimLock);
    // The allocator's free total also counts what a trim already gave back
    // (those pages are free in the heap but no longer resident), so in a heap
    // with gaps it stays above any reserve and every load would trim, and
    // fault its buffers in again. What is free and still resident is judged
    // from the resident size instead: what it grew by since the latest trim
    // beyond what the program holds more of. (Reading the resident size is
    // cheap; walking the allocator's free lists is not, and is skipped when
    // the resident size alone is within the reserve.)
    const long resident = keepWarm > 0 ? residentBytes() : -1;
    const bool known = resident >= 0 && residentAtTrim >= 0;
    if (known && resident - residentAtTrim <= static_cast<long>(keepWarm)) return false;
    const struct mallinfo2 info = ::mallinfo2();
    const long held = static_cast<long>(info.uordblks + info.hblkhd);
    if (keepWarm > 0) {
        if (info.fordblks <= keepWarm) return false;
        if (known && resident - residentAtTrim - (held - heldAtTrim) <= static_cast<long>(keepWarm)) return false;
    }
    ::malloc_trim(0);
    residentAtTrim = residentBytes();
    heldAtTrim = held;
    return true;
}

bool owIsLargePNG(const unsigned char* bytes, std::size_t length) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature, then the header chunk: its length, "IHDR", width, height.
    if (!bytes || length < 24 || std::memcmp(bytes, kSignature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [&](std::size_t at) {
        return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    const uint64_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > OWImage::kMaxSide || h > OWImage::kMaxSide) return false;
    return uint64_t{owNextPowerOfTwo(static_cast<uint32_t>(w))} * owNextPowerOfTwo(static_cast<uint32_t>(h)) * 4 >=
           OWTexture2D::kBandedUploadBytes;
}

OWTexture2D* OWTextureCache::addImage(const std::string& path) {
    if (path.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    std::string key = keyForPath(path);
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second.get();

    std::string lower = lowercase(key);
    if (endsWith(lower, ".pvr") || endsWith(lower, ".pvr.gz") || endsWith(lower, ".pvr.owz")) return addPVRImage(key);

    OWAutoreleasePool pool;
    const std::string full = OWFileUtils::fullPathFromRelativePath(key);
    unsigned char* bytes = nullptr;
    const int length = owReadWholeFile(full.c_str(), &bytes);
    if (length < 0 || !bytes) {
        std::free(bytes);
        return nullptr;
    }
    auto* texture = new OWTexture2D;
    // A large PNG sheet goes into its texture a band of rows at a time;
    // anything else, or a sheet the bands do not take, is decoded whole.
    bool made = owIsLargePNG(bytes, static_cast<std::size_t>(length)) &&
                texture->initWithPNGDataInBands(bytes, static_cast<std::size_t>(length));
    if (!made) {
        OWImage* image = OWImage::imageWithData(bytes, static_cast<std::size_t>(length));
        made = image && texture->initWithImageConsuming(image);
    }
    std::free(bytes);
    if (!made) {
        texture->release();
        return nullptr;
    }
    textures_[key] = texture;
    texture->release();
    return texture;
}

OWTexture2D* OWTextureCache::addPVRImage(const std::string& path) {
    if (path.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    std::string key = keyForPath(path);
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second.get();
    auto* texture = new OWTexture2D;
    if (!texture->initWithPVRFile(OWFileUtils::fullPathFromRelativePath(key))) {
        texture->release();
        return nullptr;
    }
    textures_[key] = texture;
    texture->release();
    return texture;
}

OWTexture2D* OWTextureCache::addPVRTCImage(const std::string& path, int bpp, bool hasAlpha, int width) {
    if (path.empty() || (bpp != 2 && bpp != 4) || width <= 0) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    std::string key = keyForPath(path);
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second.get();

    unsigned char* data = nullptr;
    int32_t length = owReadWholeFile(OWFileUtils::fullPathFromRelativePath(key).c_str(), &data);
    if (length <= 0 || !data) {
        std::free(data);
        return nullptr;
    }
    // One level of width x width texels at bpp bits each must be there.
    int64_t needed = static_cast<int64_t>(width) * width * bpp / 8;
    OWTexture2D* result = nullptr;
    if (length >= needed) {
        auto* texture = new OWTexture2D;
        if (texture->initWithPVRTCData(data, 0, bpp, hasAlpha, width,
                                       bpp == 2 ? kOWPixelFormatPVRTC2 : kOWPixelFormatPVRTC4)) {
            textures_[key] = texture;
            result = texture;
        }
        texture->release();
    }
    std::free(data);
    return result;
}

OWTexture2D* OWTextureCache::addCGImage(OWImage* image, const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    if (!key.empty()) {
        auto it = textures_.find(key);
        if (it != textures_.end()) return it->second.get();
    }
    if (!image) return nullptr;
    auto* texture = new OWTexture2D;
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    if (!key.empty()) {
        textures_[key] = texture;
        texture->release();
        return texture;
    }
    return owAutorelease(texture);
}

// ---------------------------------------------------------- background loads

void OWTextureCache::addImageAsync(const std::string& path, OWObject* target, OWSelectorCallFuncO selector) {
    auto* async = new OWAsyncObject;
    async->setTarget(target);
    async->setSelector(selector);
    async->setData(keyForPath(path));
    OWTexture2D* cached = textureForKey(async->data());
    if (cached) {
        if (target && selector) (target->*selector)(cached);
        async->release();
        return;
    }
    noteMainContext();
    startLoaderThread([this, async] {
        addImageWithAsyncObject(async);
        async->release();
    });
}

void OWTextureCache::addImageAsync(const std::string& path, std::function<void(OWTexture2D*)> block) {
    std::string key = keyForPath(path);
    if (OWTexture2D* cached = textureForKey(key)) {
        if (block) block(cached);
        return;
    }
    noteMainContext();
    auto* async = new OWAsyncObject;
    async->setData(key);
    async->block = std::move(block);
    startLoaderThread([this, async] {
        addImageWithAsyncObject(async);
        async->release();
    });
}

void OWTextureCache::addImageWithAsyncObject(OWAsyncObject* async) {
    OWRef<OWTexture2D> result;
    {
        std::lock_guard<std::mutex> contextLock(contextLock_);
        LoaderContextScope loaderContext(this);
        // Whatever the load autoreleased goes while the loader's context is current.
        OWAutoreleasePool pool;
        if (loaderContext.current()) {
            {
                // The reference is taken before the cache lets go of its lock:
                // a purge on the main thread could otherwise free the texture
                // between addImage's answer and this thread's retain.
                std::lock_guard<std::recursive_mutex> dictLock(dictLock_);
                result = addImage(async->data());
            }
            // The upload must be complete before the main thread draws with it.
            glFinish();
            // The loader's context lets go of the texture, so that a sheet the
            // game removes later gives its memory back without waiting for
            // the next background load.
            glBindTexture(GL_TEXTURE_2D, 0);
        } else {
            std::fprintf(stderr, "OWTextureCache: no loader GL context for %s\n", async->data().c_str());
        }
    }
    // Always answer, with nullptr on failure; the texture and the target stay
    // alive until the callback has run. They are handed over, not shared:
    // once posted, the main thread may drop them at any moment, and a last
    // reference left here would free them on this thread, where no GL
    // context is current any more.
    OWRef<OWObject> target(async->target());
    async->setTarget(nullptr);
    const OWSelectorCallFuncO selector = async->selector();
    owPerformOnMainThread(
        [result = std::move(result), target = std::move(target), selector, block = std::exchange(async->block, nullptr)] {
            if (block) block(result.get());
            else if (target && selector) (target.get()->*selector)(result.get());
        });
    loaderHandedOver();
}

bool OWTextureCache::makeLoaderContextCurrent() {
    std::string error;
    if (OWLoaderGLContext::beginSharedUse(&error)) return true;
    std::fprintf(stderr, "OWTextureCache: cannot create the loader GL context: %s\n", error.c_str());
    return false;
}

void OWTextureCache::clearLoaderContext() { OWLoaderGLContext::endSharedUse(); }

void OWTextureCache::startLoaderThread(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(loadersLock_);
    jobs_.push_back(std::move(job));
    if (!loader_.joinable()) {
        loaderStop_ = std::make_shared<bool>(false);
        loader_ = std::thread([this, stop = loaderStop_] { loaderMain(stop); });
    }
    // All: a thread told to end may be waiting on the same condition.
    loadersWake_.notify_all();
}

void OWTextureCache::loaderMain(std::shared_ptr<bool> stop) {
    std::unique_lock<std::mutex> lock(loadersLock_);
    for (;;) {
        loadersWake_.wait(lock, [&] { return !jobs_.empty() || *stop; });
        // Asked to end: the queue was empty then, and whatever came since is
        // for the thread that took this one's place.
        if (*stop) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        loaderBusy_ = true;
        lock.unlock();
        job();
        job = nullptr;  // whatever the job held goes before the cache is told it is idle
        lock.lock();
        if (jobs_.empty()) {
            // Still busy while the freed memory goes back: whoever waits for
            // the loader finds it quiet.
            lock.unlock();
            owReturnFreedMemory(kWarmFreeBytes);
            lock.lock();
        }
        loaderBusy_ = false;
        if (jobs_.empty()) loadersIdle_.notify_all();
    }
}

void OWTextureCache::waitForIdleLoader() {
    std::unique_lock<std::mutex> lock(loadersLock_);
    loadersIdle_.wait(lock, [this] { return jobs_.empty() && !loaderBusy_; });
}

void OWTextureCache::waitForLoaders() {
    std::thread ending;
    {
        std::unique_lock<std::mutex> lock(loadersLock_);
        loadersIdle_.wait(lock, [this] { return jobs_.empty() && !loaderBusy_; });
        if (!loader_.joinable()) return;
        *loaderStop_ = true;
        loadersWake_.notify_all();
        ending = std::move(loader_);
    }
    ending.join();
}

// ---------------------------------------------------------------- lookups

OWTexture2D* OWTextureCache::textureForKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    auto it = textures_.find(key);
    return it != textures_.end() ? it->second.get() : nullptr;
}

void OWTextureCache::removeTextureForKey(const std::string& key) {
    if (key.empty()) return;
    OWRef<OWTexture2D> dropped;  // freed after the lock is let go
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    auto it = textures_.find(key);
    if (it == textures_.end()) return;
    dropped = it->second;
    textures_.erase(it);
}

void OWTextureCache::removeTexture(OWTexture2D* texture) {
    if (!texture) return;
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.get() == texture) it = textures_.erase(it);
        else ++it;
    }
}

void OWTextureCache::removeAllTextures() {
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    textures_.clear();
}

void OWTextureCache::removeUnusedTextures() {
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second->retainCount() == 1) it = textures_.erase(it);
        else ++it;
    }
}

void OWTextureCache::dumpCachedTextureInfo() {
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    unsigned long bytes = 0;
    for (auto& [key, tex] : textures_) {
        const unsigned long size =
            static_cast<unsigned long>(tex->bitsPerPixelForFormat()) / 8 * tex->pixelsWide() * tex->pixelsHigh();
        bytes += size;
        std::fprintf(stderr, "\"%s\" rc=%u id=%u %u x %u @ %u bpp => %lu KB\n", key.c_str(), tex->retainCount(),
                     tex->name(), tex->pixelsWide(), tex->pixelsHigh(), tex->bitsPerPixelForFormat(), size / 1024);
    }
    std::fprintf(stderr, "%zu textures, %.2f MB\n", textures_.size(), bytes / (1024.0 * 1024.0));
}

std::size_t OWTextureCache::textureCount() {
    std::lock_guard<std::recursive_mutex> lock(dictLock_);
    return textures_.size();
}

std::string OWTextureCache::description() const {
    auto* self = const_cast<OWTextureCache*>(this);
    std::lock_guard<std::recursive_mutex> lock(self->dictLock_);
    std::string keys = "(";
    bool first = true;
    for (auto& [key, tex] : textures_) {
        keys += (first ? "" : ", ") + key;
        first = false;
    }
    keys += ")";
    char head[160];
    std::snprintf(head, sizeof head, "<%s = %p | num of textures =  %i | keys: ", className().c_str(),
                  static_cast<const void*>(this), static_cast<int>(textures_.size()));
    return head + keys + ">";
}
