// A GL ES 1.1 context in the share group of the main (window) context, for
// loader threads: textures made on it are visible to the main context. It is
// made current without a surface. Made on the main thread while the main
// context is current; used on any one thread at a time.
//
// The process keeps one such context between loads (the shared slot below),
// always for the live main context: whoever makes a main context notes it
// (noteMainContext) and whoever destroys one says so first
// (mainContextEnding). EGL handles are addresses a new context or display
// may take again once the old one has gone, so a handle of a context that
// has ended is never used, not even to destroy it.
#pragma once

#include <string>

class OWLoaderGLContext {
public:
    // A context sharing with the GL context current on the calling thread;
    // nullptr (and `error` set) when there is none or EGL refuses.
    static OWLoaderGLContext* createSharingCurrent(std::string* error = nullptr);
    // A context sharing with `context` on `display` (the EGL handles of
    // currentHandles()), made from any thread.
    static OWLoaderGLContext* createSharing(void* display, void* context, std::string* error = nullptr);
    // The EGL display and context current on the calling thread (nullptr when none).
    struct Handles {
        void* display = nullptr;
        void* context = nullptr;
    };
    static Handles currentHandles();
    ~OWLoaderGLContext();
    OWLoaderGLContext(const OWLoaderGLContext&) = delete;
    OWLoaderGLContext& operator=(const OWLoaderGLContext&) = delete;

    // Makes the context current on the calling thread, without a surface.
    bool makeCurrent();
    // Makes no context current on the calling thread.
    void clearCurrent();

    // Whether the calling thread has any GL context current.
    static bool threadHasCurrentContext();

    // ---- the shared slot: one loader context for the process

    // Notes `main` as the context loader contexts share with from now on
    // (ignored when it has no context).
    static void noteMainContext(Handles main);
    // Call on the main context's thread right before destroying `context` on
    // `display` (and before the display may be terminated): the loader
    // context made for it goes, after a load in progress has ended, and the
    // note of it is forgotten.
    static void mainContextEnding(void* display, void* context);
    // Makes the slot's context current on the calling thread, first making
    // it for the noted main context when it has none or was made for
    // another. True: the slot is held until endSharedUse() on this thread.
    // False (with `error`): nothing is held and nothing is current.
    static bool beginSharedUse(std::string* error = nullptr);
    static void endSharedUse();
    // Destroys the slot's context (the noted main context stays noted).
    static void dropShared();
    // The main context the slot's context was made for (none when it has none).
    static Handles sharedMadeFor();
    // The noted main context.
    static Handles notedMainContext();

private:
    OWLoaderGLContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};
