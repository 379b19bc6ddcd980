// Many remote sprites downloading at once while some of them are freed, some
// before their answer arrives and some after: answers come from the worker
// threads to the main thread, a freed sprite is never called back, every kept
// one ends with its picture (or its failure), and no download is left over.
// Meant to run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "OWImage.h"
#include "OWRemoteSprite.h"
#include "OWRunLoop.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_http.h"
#include "ow_test_images.h"

namespace {

struct Watch : RemoteSpriteProtocol {
    void getRemoteSpriteCallback(OWImage*, const std::string&) override {
        ++calls;
        if (released) ++callsAfterRelease;
    }
    int calls = 0;
    int callsAfterRelease = 0;
    bool released = false;
};

TEST(RemoteSpriteThreads, SpritesFreedWhileAnswersArriveAreNeverCalledBack) {
    OWTestGLContext gl{16, 16};
    ASSERT_TRUE(gl.ok()) << gl.error();
    owtest::HTTPServer server;
    ASSERT_TRUE(server.ok());
    const std::string dir = owtest::scratchDir("remote_sprite_threads");
    std::vector<std::string> urls;
    for (int i = 0; i < 6; ++i) {
        const std::string path = dir + "/p" + std::to_string(i) + ".png";
        ASSERT_TRUE(owtest::writeSolidPNG(path, 8 + i, 8, static_cast<uint8_t>(40 * i), 90, 200));
        const std::string route = "/p" + std::to_string(i) + ".png";
        server.route(route, {owtest::HTTPServer::Kind::Normal, 200, "image/png", owtest::readText(path), 0});
        urls.push_back(server.url(route));
    }
    urls.push_back(server.url("/missing.png"));

    constexpr int kRounds = 4;
    constexpr int kSprites = 30;
    int pictures = 0, failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<Watch>> watches;
        std::vector<OWRef<OWRemoteSprite>> sprites;
        {
        OWAutoreleasePool pool;  // only `sprites` holds them afterwards
        for (int i = 0; i < kSprites; ++i) {
            watches.push_back(std::make_unique<Watch>());
            const std::string& url = urls[static_cast<std::size_t>(i + round) % urls.size()];
            sprites.emplace_back(OWRemoteSprite::spriteWithURL(url, nullptr, watches.back().get(), i % 2 == 0, false, ""));
            ASSERT_TRUE(sprites.back());
        }
        }
        // Free every third one at once, let answers start to arrive, then
        // free every third of the rest whatever state it is in.
        for (int i = 0; i < kSprites; i += 3) {
            watches[static_cast<std::size_t>(i)]->released = true;
            sprites[static_cast<std::size_t>(i)] = nullptr;
        }
        for (int pass = 0; pass < 3 + round; ++pass) OWRunLoop::mainRunLoop()->runOnce(0.002);
        for (int i = 1; i < kSprites; i += 3) {
            watches[static_cast<std::size_t>(i)]->released = true;
            sprites[static_cast<std::size_t>(i)] = nullptr;
        }
        // Until every download has answered, however slow the machine (the bound only ends a hung one).
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (OWImageDownloader::sharedDownloader().activeCount() > 0 && std::chrono::steady_clock::now() < until)
            OWRunLoop::mainRunLoop()->runOnce(0.01);
        ASSERT_EQ(OWImageDownloader::sharedDownloader().activeCount(), 0u);

        for (int i = 0; i < kSprites; ++i) {
            const Watch& w = *watches[static_cast<std::size_t>(i)];
            EXPECT_EQ(w.callsAfterRelease, 0) << "round " << round << " sprite " << i;
            EXPECT_LE(w.calls, 1);
            OWRemoteSprite* s = sprites[static_cast<std::size_t>(i)].get();
            if (!s) continue;
            EXPECT_FALSE(s->isLoading());
            EXPECT_EQ(s->waitingLoadSprite(), nullptr);
            if (s->texture()) {
                ++pictures;
                EXPECT_EQ(w.calls, 1);
            } else {
                ++failures;
                EXPECT_EQ(w.calls, 0);
                EXPECT_NE(s->failureReason().find("404"), std::string::npos) << s->failureReason();
            }
        }
    }
    EXPECT_GT(pictures, 0);
    EXPECT_GT(failures, 0);
    OWTextureCache::sharedTextureCache()->removeAllTextures();
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
}

}  // namespace
