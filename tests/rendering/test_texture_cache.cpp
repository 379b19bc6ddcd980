#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWRunLoop.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_held_loader.h"
#include "ow_test_images.h"

namespace {

// The process's resident size in bytes.
long residentBytes() {
    long pages = 0, rss = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
        std::fclose(f);
    }
    return rss * ::sysconf(_SC_PAGESIZE);
}

// Records the textures a background load hands back, and on which thread.
struct Receiver : OWObject {
    std::vector<OWTexture2D*> got;
    std::vector<bool> onMain;
    void loaded(OWObject* texture) {
        got.push_back(static_cast<OWTexture2D*>(texture));
        onMain.push_back(OWRunLoop::isMainThread());
    }
};

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        OWRunLoop::mainRunLoop();  // this thread is the main thread
        // Whatever a test before this one left waiting is not this test's.
        owDeleteQueuedTextureNames();
        dir = owtest::scratchDir("texture_cache");
        OWFileUtils::setResourceRoot(dir);
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/red.png", 4, 4, 255, 0, 0));
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/green.png", 4, 4, 0, 255, 0));
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/blue.png", 8, 2, 0, 0, 255));
        ASSERT_TRUE(owtest::writeBytes(dir + "/corrupt.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'}));
        cache = new OWTextureCache;
    }
    void TearDown() override {
        if (cache) cache->release();
        OWFileUtils::setResourceRoot("");
        owContentScaleFactor = 1.0f;
        OWRunLoop::mainRunLoop()->reset();
        // Every texture of the test went on a thread with a context: none
        // waits for a main-thread task that the reset above dropped.
        EXPECT_EQ(owQueuedTextureNameCount(), 0u) << "a texture was freed where no GL context was current";
        owDeleteQueuedTextureNames();
    }
    // Runs main-loop passes until `done`, each after the loader thread has
    // ended every load asked so far: it waits for the loader, not for the
    // clock, however slow the machine.
    template <class Pred>
    bool pumpUntil(Pred done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            cache->waitForIdleLoader();
            OWRunLoop::mainRunLoop()->runOnce(0.005);
        }
        return done();
    }
    // Draws the texture over the whole viewport and answers the centre pixel.
    uint32_t drawAndRead(OWTexture2D* texture) {
        gl.begin2D(0, 0, 0, 1);
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 1, 1, 1);
        texture->drawInRect(CGRectMake(0, 0, 16, 16));
        glEnableClientState(GL_COLOR_ARRAY);
        return gl.readPixel(8, 8);
    }

    OWTestGLContext gl{16, 16};
    OWAutoreleasePool pool;
    std::string dir;
    OWTextureCache* cache = nullptr;
};

TEST_F(TextureCacheTest, OneTexturePerPathAndMissingOrCorruptFilesGiveNothing) {
    OWTexture2D* a = cache->addImage("red.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache->addImage("red.png"), a);
    EXPECT_EQ(cache->textureForKey("red.png"), a);
    EXPECT_EQ(a->retainCount(), 1u);  // held by the cache alone
    EXPECT_EQ(drawAndRead(a), 0xFF0000FFu);

    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache->addImage("corrupt.png"), nullptr);
    EXPECT_EQ(cache->addImage(""), nullptr);
    EXPECT_EQ(cache->textureCount(), 1u);
}

TEST_F(TextureCacheTest, DoubleDensityVariantSharesThePlainKey) {
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/pic.png", 2, 2, 255, 0, 0));
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/pic-hd.png", 4, 4, 0, 255, 0));
    owContentScaleFactor = 2.0f;
    OWTexture2D* plain = cache->addImage("pic.png");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pixelsWide(), 4u);  // the "-hd" file was read
    EXPECT_EQ(cache->addImage("pic-hd.png"), plain);
    EXPECT_EQ(cache->textureForKey("pic-hd.png"), nullptr);
    EXPECT_EQ(cache->textureForKey("pic.png"), plain);
}

TEST_F(TextureCacheTest, RemovalByKeyByTextureAndUnused) {
    OWTexture2D* red = cache->addImage("red.png");
    OWTexture2D* green = cache->addImage("green.png");
    ASSERT_TRUE(red && green);
    OWRef<OWTexture2D> shown(green);  // a sprite would hold it like this

    cache->removeUnusedTextures();
    EXPECT_EQ(cache->textureForKey("red.png"), nullptr);
    EXPECT_EQ(cache->textureForKey("green.png"), green);

    OWTexture2D* reloaded = cache->addImage("red.png");
    ASSERT_NE(reloaded, nullptr);
    cache->removeTexture(green);
    EXPECT_EQ(cache->textureForKey("green.png"), nullptr);
    EXPECT_EQ(green->retainCount(), 1u);  // now only ours
    cache->removeTextureForKey("red.png");
    cache->removeTextureForKey("");
    EXPECT_EQ(cache->textureCount(), 0u);
}

TEST_F(TextureCacheTest, DecodedImagesCachedByKeyOrNot) {
    OWImage* img = OWImage::imageWithContentsOfFile(dir + "/blue.png");
    ASSERT_NE(img, nullptr);
    OWTexture2D* keyed = cache->addCGImage(img, "blue-key");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(cache->addCGImage(nullptr, "blue-key"), keyed);  // the stored texture wins
    OWTexture2D* loose1 = cache->addCGImage(img, "");
    OWTexture2D* loose2 = cache->addCGImage(img, "");
    ASSERT_TRUE(loose1 && loose2);
    EXPECT_NE(loose1, loose2);
    EXPECT_EQ(cache->textureCount(), 1u);
}

TEST_F(TextureCacheTest, CachedPathAnswersAtOnceOnTheCallersThread) {
    OWTexture2D* red = cache->addImage("red.png");
    OWRef<Receiver> r = OWRef<Receiver>::adopt(new Receiver);  // the main loop drains autoreleased objects
    cache->addImageAsync("red.png", r.get(), owCallFuncO(Receiver::loaded));
    ASSERT_EQ(r->got.size(), 1u);  // before returning
    EXPECT_EQ(r->got[0], red);
    EXPECT_EQ(OWRunLoop::mainRunLoop()->pendingTaskCount(), 0u);
}

TEST_F(TextureCacheTest, BackgroundLoadsArriveOnTheMainThreadAndDraw) {
    OWRef<Receiver> r = OWRef<Receiver>::adopt(new Receiver);  // the main loop drains autoreleased objects
    cache->addImageAsync("green.png", r.get(), owCallFuncO(Receiver::loaded));
    EXPECT_TRUE(r->got.empty());  // answered later, from the main loop
    ASSERT_TRUE(pumpUntil([&] { return r->got.size() == 1; }));
    ASSERT_NE(r->got[0], nullptr);
    EXPECT_TRUE(r->onMain[0]);
    EXPECT_EQ(cache->textureForKey("green.png"), r->got[0]);
    EXPECT_EQ(drawAndRead(r->got[0]), 0x00FF00FFu);
}

// A texture loaded in the background and then removed gives its memory back
// at once: the loader's context keeps no hold on the last texture it
// uploaded until its next load.
TEST_F(TextureCacheTest, ARemovedBackgroundTextureGivesItsMemoryBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory by its own rules";
#endif
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/big.png", 2048, 2048, 10, 200, 30));  // 16 MB in the driver
    {
        OWRef<Receiver> r = OWRef<Receiver>::adopt(new Receiver);
        cache->addImageAsync("big.png", r.get(), owCallFuncO(Receiver::loaded));
        ASSERT_TRUE(pumpUntil([&] { return r->got.size() == 1; }));
        ASSERT_NE(r->got[0], nullptr);
    }
    OWRunLoop::mainRunLoop()->runOnce(0);
    OWAutoreleasePool::drainCurrent();
    // The cache's hold only (the loader lets go of its own just after answering).
    ASSERT_TRUE(pumpUntil([&] { return cache->textureForKey("big.png")->retainCount() == 1u; }));
    owReturnFreedMemory(0);
    const long loaded = residentBytes();
    cache->removeTextureForKey("big.png");
    OWRunLoop::mainRunLoop()->runOnce(0);
    OWAutoreleasePool::drainCurrent();
    ASSERT_TRUE(owReleaseDriverTextures());
    owReturnFreedMemory(0);
    EXPECT_LT(residentBytes(), loaded - (12l << 20)) << "the driver still holds the removed texture";
}

// Deleting a large texture asks the director to let the driver give it up
// at the end of the frame; small ones, which come and go all through play,
// do not.
TEST_F(TextureCacheTest, OnlyALargeTextureDeletedAsksForTheDriversRelease) {
    struct Case {
        unsigned side;
        bool asks;
    };
    const Case cases[] = {{256, false}, {512, false}, {1024, true}, {2048, true}};
    owTakeLargeTextureFreed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        auto* t = new OWTexture2D;
        ASSERT_TRUE(t->initWithData(nullptr, kOWPixelFormatRGBA8888, c.side, c.side, CGSizeMake(c.side, c.side)));
        EXPECT_FALSE(owTakeLargeTextureFreed());
        t->release();
        EXPECT_EQ(owTakeLargeTextureFreed(), c.asks);
        EXPECT_FALSE(owTakeLargeTextureFreed());  // asked once
    }
}

TEST_F(TextureCacheTest, ManyConcurrentLoadsOfTheSameAndOtherPaths) {
    OWRef<Receiver> r = OWRef<Receiver>::adopt(new Receiver);  // the main loop drains autoreleased objects
    const char* paths[] = {"red.png", "green.png", "blue.png"};
    const int rounds = 8;
    for (int i = 0; i < rounds; ++i)
        for (const char* p : paths) cache->addImageAsync(p, r.get(), owCallFuncO(Receiver::loaded));
    std::atomic<int> blocks{0};
    OWTexture2D* fromBlock = nullptr;
    cache->addImageAsync("blue.png", [&](OWTexture2D* t) {
        fromBlock = t;
        ++blocks;
    });
    const std::size_t total = rounds * 3;
    ASSERT_TRUE(pumpUntil([&] { return r->got.size() == total && blocks == 1; }));
    cache->waitForLoaders();
    EXPECT_EQ(cache->textureCount(), 3u);  // one texture per path, however many loads
    for (std::size_t i = 0; i < total; ++i) {
        ASSERT_NE(r->got[i], nullptr);
        EXPECT_TRUE(r->onMain[i]);
    }
    EXPECT_EQ(fromBlock, cache->textureForKey("blue.png"));
    EXPECT_EQ(drawAndRead(cache->textureForKey("blue.png")), 0x0000FFFFu);
}

// The loader thread: jobs run one at a time in the order asked; waiting
// lets the thread go, and jobs asked while another thread waits, or after,
// still run (a new thread picks them up).
TEST(TextureCacheLoader, JobsRunInOrderAcrossWaitsFromOtherThreads) {
    struct Cache : OWTextureCache {
        using OWTextureCache::startLoaderThread;
    };
    OWRef<Cache> cache = OWRef<Cache>::adopt(new Cache);
    constexpr int kJobs = 2000;
    std::vector<int> order;  // written only by the loader thread, one job at a time
    std::atomic<int> running{0}, overlap{0};
    std::atomic<bool> asking{true};
    std::thread waiter([&] {
        while (asking) cache->waitForLoaders();
    });
    for (int i = 0; i < kJobs; ++i) {
        cache->startLoaderThread([&, i] {
            if (running.fetch_add(1) != 0) ++overlap;
            order.push_back(i);
            running.fetch_sub(1);
        });
        if (i % 200 == 0) cache->waitForLoaders();
    }
    asking = false;
    waiter.join();
    cache->waitForLoaders();
    EXPECT_EQ(overlap.load(), 0);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ(order[i], i);
}

// The memory-warning purge on the main thread while loader threads add
// textures: every load still answers with a live texture of its picture.
TEST_F(TextureCacheTest, PurgesDuringBackgroundLoadsNeverFreeATextureInHand) {
    const char* paths[] = {"red.png", "green.png", "blue.png"};
    std::atomic<int> answered{0}, empty{0};
    const int loads = 60;
    for (int i = 0; i < loads; ++i)
        cache->addImageAsync(paths[i % 3], [&](OWTexture2D* t) {
            if (!t || t->pixelsWide() == 0) ++empty;
            ++answered;
        });
    for (int i = 0; answered < loads && i < 20000; ++i) {
        if (i % 2)
            cache->removeUnusedTextures();
        else
            cache->removeAllTextures();
        OWRunLoop::mainRunLoop()->runOnce(0);
    }
    ASSERT_TRUE(pumpUntil([&] { return answered == loads; }));
    cache->waitForLoaders();
    EXPECT_EQ(empty, 0);
}

TEST_F(TextureCacheTest, FailedBackgroundLoadsStillAnswerWithNothing) {
    OWRef<Receiver> r = OWRef<Receiver>::adopt(new Receiver);  // the main loop drains autoreleased objects
    cache->addImageAsync("missing.png", r.get(), owCallFuncO(Receiver::loaded));
    cache->addImageAsync("corrupt.png", r.get(), owCallFuncO(Receiver::loaded));
    ASSERT_TRUE(pumpUntil([&] { return r->got.size() == 2; }));
    EXPECT_EQ(r->got[0], nullptr);
    EXPECT_EQ(r->got[1], nullptr);
    EXPECT_EQ(cache->textureCount(), 0u);
}

TEST_F(TextureCacheTest, TargetStaysAliveUntilItsCallback) {
    auto* r = new Receiver;
    cache->addImageAsync("red.png", r, owCallFuncO(Receiver::loaded));
    r->release();  // the request still holds it
    cache->waitForLoaders();
    ASSERT_TRUE(pumpUntil([&] { return OWRunLoop::mainRunLoop()->pendingTaskCount() == 0; }));
    SUCCEED();
}

// A background load hands its texture and its target to the main thread and
// keeps no reference of its own. The loader is held just after the
// hand-over while the main thread runs the callback and drops everything it
// was handed (the cache its texture, the owner its target, which holds the
// texture like a sprite): the last reference then goes on the main thread,
// where the context is. Were the loader left holding one, the texture would
// be freed on the loader thread, with no context, its name queued for a
// main-thread task.
struct Holder : OWObject {
    OWRef<OWTexture2D> texture;
    void loaded(OWObject* t) { texture = static_cast<OWTexture2D*>(t); }
};

TEST_F(TextureCacheTest, ABackgroundLoadHandsItsTextureAndTargetOverAndKeepsNoReference) {
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "a block" : "a target and selector");
        using Held = owtest::HeldLoaderCache<OWTextureCache>;
        OWRef<Held> held = OWRef<Held>::adopt(new Held);
        OWTexture2D* got = nullptr;
        OWRef<Holder> holder = OWRef<Holder>::adopt(new Holder);
        if (block) {
            held->addImageAsync("red.png", [&](OWTexture2D* t) {
                got = t;
                held->note("callback");
            });
        } else {
            held->addImageAsync("red.png", holder.get(), owCallFuncO(Holder::loaded));
        }
        ASSERT_TRUE(held->waitForHandOver());
        for (int i = 0; i < 100 && !got && !holder->texture; ++i) OWRunLoop::mainRunLoop()->runOnce(0.005);
        if (!block) {
            got = holder->texture.get();
            held->note("callback");
        }
        ASSERT_NE(got, nullptr);
        // The loader, still held, has let go of both.
        EXPECT_EQ(got->retainCount(), block ? 1u : 2u) << "the cache's" << (block ? "" : " and the target's");
        EXPECT_EQ(holder->retainCount(), 1u) << "the test's alone";
        held->removeAllTextures();
        holder = nullptr;
        EXPECT_EQ(held->droppedLetGo(),
                  (std::vector<std::string>{"handed over", "callback", "dropped", "loader goes on"}));
        EXPECT_EQ(owQueuedTextureNameCount(), 0u) << "the texture was freed on the loader thread";
        owDeleteQueuedTextureNames();
    }
}

// Many background loads whose callbacks drop the texture at once, while the
// loader hands over the next: every texture goes on the main thread (run
// under ThreadSanitizer, this is the hand-over's stress test).
TEST_F(TextureCacheTest, CallbacksDroppingEveryTextureAtOnceLeaveNoneToTheLoader) {
    const char* paths[] = {"red.png", "green.png", "blue.png"};
    constexpr int kLoads = 300;
    int answered = 0, empty = 0;
    for (int i = 0; i < kLoads; ++i) {
        const std::string path = paths[i % 3];
        cache->addImageAsync(path, [&, path](OWTexture2D* t) {
            if (!t || t->pixelsWide() == 0) ++empty;
            ++answered;
            cache->removeTextureForKey(path);
        });
        if (i % 4 == 0) OWRunLoop::mainRunLoop()->runOnce(0);
    }
    ASSERT_TRUE(pumpUntil([&] { return answered == kLoads; }));
    cache->waitForLoaders();
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(owQueuedTextureNameCount(), 0u) << "a texture was freed on the loader thread";
}

TEST_F(TextureCacheTest, NamesFreedWithoutAContextWaitForTheMainThread) {
    OWTexture2D* red = cache->addImage("red.png");
    ASSERT_NE(red, nullptr);
    red->retain();
    cache->removeAllTextures();
    std::thread([red] { red->release(); }).join();  // no GL context on that thread
    EXPECT_EQ(owQueuedTextureNameCount(), 1u);
    owDeleteQueuedTextureNames();
    EXPECT_EQ(owQueuedTextureNameCount(), 0u);
}

TEST(TextureCacheShared, InstalledCacheIsSharedAndSurvivesThePurge) {
    OWTextureCache* engineOwn = OWTextureCache::sharedTextureCache();
    EXPECT_EQ(OWTextureCache::sharedTextureCache(), engineOwn);
    // The director's end reaches the shared cache through its hooks.
    ASSERT_TRUE(OWDirector::purgeHooks().purgeTextureCache);
    ASSERT_TRUE(OWDirector::purgeHooks().removeUnusedTextures);
    OWDirector::purgeHooks().removeUnusedTextures();
    OWDirector::purgeHooks().purgeTextureCache();

    auto* game = new OWTextureCache;
    OWTextureCache::setSharedTextureCache(game);
    EXPECT_EQ(OWTextureCache::sharedTextureCache(), game);
    EXPECT_EQ(game->retainCount(), 2u);
    OWTextureCache::purgeSharedTextureCache();
    EXPECT_EQ(OWTextureCache::sharedTextureCache(), game);
    EXPECT_EQ(game->retainCount(), 2u);
    OWTextureCache::setSharedTextureCache(nullptr);
    EXPECT_EQ(game->retainCount(), 1u);
    game->release();
}

}  // namespace

namespace {

TEST(TextureCacheNoContext, BackgroundLoadWithoutAMainContextAnswersNothing) {
    OWRunLoop::mainRunLoop();
    std::string dir = owtest::scratchDir("texture_cache_noctx");
    OWFileUtils::setResourceRoot(dir);
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/red.png", 4, 4, 255, 0, 0));
    OWRef<OWTextureCache> cache = OWRef<OWTextureCache>::adopt(new OWTextureCache);
    OWTexture2D* got = reinterpret_cast<OWTexture2D*>(1);
    bool called = false;
    cache->addImageAsync("red.png", [&](OWTexture2D* t) {
        got = t;
        called = true;
    });
    for (int i = 0; i < 100 && !called; ++i) {
        cache->waitForIdleLoader();
        OWRunLoop::mainRunLoop()->runOnce(0.005);
    }
    EXPECT_TRUE(called);
    EXPECT_EQ(got, nullptr);
    OWFileUtils::setResourceRoot("");
}

}  // namespace

// Freed memory goes back to the system when the allocator holds more of it
// than the load's warm reserve, and stays paged in below that.
TEST(TextureCacheMemory, FreedMemoryIsReturnedAboveTheWarmReserve) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory by its own rules";
#endif
    // 32 MB in 64 KB blocks (kept in the heap, not mapped one by one),
    // touched, then freed but for a guard block after them, so that the
    // heap's top cannot shrink on its own.
    std::vector<char*> blocks;
    for (int i = 0; i < 512; ++i) {
        char* b = static_cast<char*>(std::malloc(64 * 1024));
        ASSERT_NE(b, nullptr);
        std::memset(b, i, 64 * 1024);
        blocks.push_back(b);
    }
    char* guard = static_cast<char*>(std::malloc(64 * 1024));  // after the blocks: the heap's top
    ASSERT_NE(guard, nullptr);
    for (char* b : blocks) std::free(b);
    const long held = residentBytes();
    EXPECT_FALSE(owReturnFreedMemory(std::size_t{1} << 40));  // within the reserve: kept
    EXPECT_GT(residentBytes(), held - (8l << 20));
    EXPECT_TRUE(owReturnFreedMemory(0));
    EXPECT_LT(residentBytes(), held - (24l << 20));
    std::free(guard);
}

// Pages a trim gave back stay free in the heap's books: in a heap with gaps
// they must not count against the reserve, or every load would trim and
// fault its buffers in again. Freed pages still resident count, whether the
// heap's top or its gaps hold them.
TEST(TextureCacheMemory, PagesGivenBackEarlierDoNotCountAgainstTheReserve) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory by its own rules";
#endif
    constexpr std::size_t kBlock = 64 * 1024;
    constexpr std::size_t kReserve = 16u << 20;
    // 32 MB of gaps: blocks freed between guards that stay (16 KB each, a
    // size no small free chunk left by earlier tests serves, so each guard
    // follows its block at the heap's top).
    std::vector<char*> blocks, guards;
    for (int i = 0; i < 512; ++i) {
        char* b = static_cast<char*>(std::malloc(kBlock));
        char* g = static_cast<char*>(std::malloc(16 * 1024));
        ASSERT_NE(b, nullptr);
        ASSERT_NE(g, nullptr);
        std::memset(b, i, kBlock);
        blocks.push_back(b);
        guards.push_back(g);
    }
    for (char*& b : blocks) {
        std::free(b);
        b = nullptr;
    }
    EXPECT_TRUE(owReturnFreedMemory(0));  // every free page goes back

    // A load's worth of buffers taken from the gaps, touched and freed.
    auto churn = [&](std::size_t bytes) {
        std::vector<char*> taken;
        for (std::size_t done = 0; done < bytes; done += kBlock) {
            char* b = static_cast<char*>(std::malloc(kBlock));
            std::memset(b, 1, kBlock);
            taken.push_back(b);
        }
        for (char* b : taken) std::free(b);
    };
    churn(4u << 20);
    EXPECT_FALSE(owReturnFreedMemory(kReserve)) << "4 MB paged in is within the reserve, however many gaps were given back";
    churn(28u << 20);
    EXPECT_TRUE(owReturnFreedMemory(kReserve)) << "28 MB paged in is above it";
    for (char* g : guards) std::free(g);
}
