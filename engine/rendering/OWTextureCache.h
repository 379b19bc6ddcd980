// Keeps every texture loaded from a file, a decoded image or a PVR file under
// a string key, so each image is decoded and uploaded once. Loads on the
// caller's thread (addImage) or on a loader thread of its own that shares GL
// objects with the main context (addImageAsync), and drops the textures that
// nothing else holds when memory runs short.
//
// Locks: `contextLock_` is held for a whole background load, `dictLock_` for
// each whole add (lookup, decode, upload, insert) and around every other use
// of the table. Order: context lock, then dictionary lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "OWObject.h"
#include "owGL.h"

class OWTexture2D;
class OWImage;
class OWLoaderGLContext;

// One background request: the key to load and whom to tell.
class OWAsyncObject : public OWObject {
public:
    OWSelectorCallFuncO selector() const { return selector_; }
    void setSelector(OWSelectorCallFuncO s) { selector_ = s; }
    OWObject* target() const { return target_.get(); }
    void setTarget(OWObject* t) { target_ = t; }
    const std::string& data() const { return data_; }
    void setData(const std::string& d) { data_ = d; }
    // The block form: called instead of target and selector when set.
    std::function<void(OWTexture2D*)> block;

private:
    OWSelectorCallFuncO selector_ = nullptr;
    OWRef<OWObject> target_;
    std::string data_;
};

class OWTextureCache : public OWObject {
public:
    // The shared cache: an instance installed with setSharedTextureCache()
    // when there is one, else the engine's own, made on first use.
    static OWTextureCache* sharedTextureCache();
    // Releases the engine's own instance; an installed one is left alone.
    static void purgeSharedTextureCache();
    // Installs `cache` (retained) as the shared cache in place of the engine's
    // own; nullptr removes it. For the game's subclass.
    static void setSharedTextureCache(OWTextureCache* cache);

    OWTextureCache();
    ~OWTextureCache() override;

    // The texture of an image file (PNG, JPEG, or PVR by extension); nullptr
    // when the file is missing or not an image. Owned by the cache.
    OWTexture2D* addImage(const std::string& path);
    // Calls `selector` of `target` with the texture: at once on this thread
    // when the path is cached, else later on the main thread from a loader
    // thread, with nullptr when loading failed. The target is retained until then.
    void addImageAsync(const std::string& path, OWObject* target, OWSelectorCallFuncO selector);
    void addImageAsync(const std::string& path, std::function<void(OWTexture2D*)> block);
    // The body of a background load (runs on a loader thread).
    void addImageWithAsyncObject(OWAsyncObject* async);
    // A texture of a decoded image, stored under `key` unless the key is empty
    // (then a new texture each time). A stored texture wins over the image.
    OWTexture2D* addCGImage(OWImage* image, const std::string& key);
    OWTexture2D* addPVRImage(const std::string& path);
    OWTexture2D* addPVRTCImage(const std::string& path, int bpp, bool hasAlpha, int width);

    OWTexture2D* textureForKey(const std::string& key);
    void removeTextureForKey(const std::string& key);
    void removeTexture(OWTexture2D* texture);
    void removeAllTextures();
    // Drops every texture that only the cache holds.
    void removeUnusedTextures();
    void dumpCachedTextureInfo();
    std::size_t textureCount();

    std::string description() const override;

    // Waits until every background load asked of this cache has ended, then
    // lets its loader thread go (a later load starts a new one).
    void waitForLoaders();
    // Waits until every background load asked of this cache has ended and
    // the loader thread has finished its tidying after them; the thread stays.
    void waitForIdleLoader();

protected:
    // The key of a path: the path without its "-hd" suffix on double-density screens.
    static std::string keyForPath(const std::string& path);
    // Notes the GL context current on the calling (main) thread as the one
    // loader contexts share with; call before starting a loader thread.
    static void noteLoaderShareContext();
    // Makes the process's loader context (shared with the live main
    // context) current on this thread, with `contextLock_` held by the
    // caller. True: the context is this thread's until clearLoaderContext(),
    // which the caller must call; a main context ending meanwhile waits for
    // it. False when impossible (nothing to clear then).
    bool makeLoaderContextCurrent();
    void clearLoaderContext();
    // The loader context current for a scope, however the scope is left.
    class LoaderContextScope {
    public:
        explicit LoaderContextScope(OWTextureCache* cache) : cache_(cache), current_(cache->makeLoaderContextCurrent()) {}
        ~LoaderContextScope() {
            if (current_) cache_->clearLoaderContext();
        }
        LoaderContextScope(const LoaderContextScope&) = delete;
        LoaderContextScope& operator=(const LoaderContextScope&) = delete;
        bool current() const { return current_; }

    private:
        OWTextureCache* cache_;
        bool current_;
    };
    // Runs the hand-over hook, if one is set, on the loader thread once a
    // background load has handed its answer (texture, target, callback) to
    // the main thread and holds nothing of it any more. A test's hook holds
    // the loader there to show that the main thread can drop what it was
    // handed meanwhile. (Not a virtual call: once the answer is posted, the
    // main thread may already be destroying the cache, which waits for the
    // loader only in the base class's destructor.)
    void loaderHandedOver() const {
        if (loaderHandOverHook_) loaderHandOverHook_();
    }
    // Sets that hook; before any background load is asked of the cache.
    void setLoaderHandOverHook(std::function<void()> hook) { loaderHandOverHook_ = std::move(hook); }
    // Runs `job` on the cache's loader thread, after the jobs asked before
    // it; the thread is started on first use and joined before the cache
    // goes. One long-lived thread keeps its memory warm between loads.
    void startLoaderThread(std::function<void()> job);

    std::unordered_map<std::string, OWRef<OWTexture2D>> textures_;
    std::recursive_mutex dictLock_;
    std::mutex contextLock_;

private:
    // Freed memory the loader leaves paged in when its queue runs empty (a
    // level's picture pairs reuse it); above this much it goes back to the
    // system.
    static constexpr std::size_t kWarmFreeBytes = 16u << 20;
    // The loader thread's loop; it ends once `stop` is set and no job is left.
    void loaderMain(std::shared_ptr<bool> stop);

    std::mutex loadersLock_;
    std::condition_variable loadersWake_;   // a job arrived, or the thread is asked to end
    std::condition_variable loadersIdle_;   // the queue ran empty
    std::deque<std::function<void()>> jobs_;
    bool loaderBusy_ = false;
    std::shared_ptr<bool> loaderStop_;   // the running thread's own flag
    std::thread loader_;
    std::function<void()> loaderHandOverHook_;
};

// Textures freed on a thread without a GL context cannot delete their GL
// names there; the names wait here until the main thread deletes them.
void owDeleteTextureName(GLuint name);
// Whether `bytes` start a PNG whose texture would take at least
// OWTexture2D::kBandedUploadBytes (read from its header alone).
bool owIsLargePNG(const unsigned char* bytes, std::size_t length);
// Gives the memory the allocator holds free back to the system when more
// than `keepWarm` bytes of it are still paged in (always for 0); true when it
// did. Below that, freed buffers stay paged in for the next load, which
// would otherwise fault every page of them in again.
bool owReturnFreedMemory(std::size_t keepWarm);
// Deletes the waiting names; call on a thread with the main context current.
void owDeleteQueuedTextureNames();
std::size_t owQueuedTextureNameCount();
