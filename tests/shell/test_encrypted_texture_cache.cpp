// The encrypted texture cache: encrypted images into cached textures, and
// level packages loaded on the loader thread into textures and records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DGLevelPackage.h"
#include "DGQuickAlert.h"
#include "OWArray.h"
#include "OWEncryptedTextureCache.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWRunLoop.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "ow_test_gl.h"
#include "ow_test_held_loader.h"
#include "ow_test_images.h"

namespace {

DGBytes fileBytes(const std::string& path) {
    DGBytes b;
    EXPECT_TRUE(dgReadFileBytes(path, b)) << path;
    return b;
}

// Pixels with every channel varying, alpha 255 (an RGBA PNG keeps its alpha
// channel, so the texture is RGBA8888 and the read-back is exact).
std::vector<uint8_t> pattern(int w, int h, int seed) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(seed * 40 + x * 9);
            p[1] = static_cast<uint8_t>(y * 11 + seed);
            p[2] = static_cast<uint8_t>((x ^ y) * 7 + seed * 3);
            p[3] = 255;
        }
    return px;
}

// Smooth enough for JPEG to keep close to it.
std::vector<uint8_t> smooth(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(60 + x * 4);
            p[1] = static_cast<uint8_t>(90 + y * 3);
            p[2] = 160;
            p[3] = 255;
        }
    return px;
}

// Records callbacks, the thread they came on and the record at that moment.
struct Stage : OWObject {
    int calls = 0;
    bool onMain = false;
    void loaded() {
        ++calls;
        onMain = OWRunLoop::isMainThread();
    }
};

struct Image {
    std::string name;
    int w, h;
    std::vector<uint8_t> rgba;
    DGBytes file;
    bool jpeg = false;
};

class EncryptedCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        OWRunLoop::mainRunLoop();
        resetAssetKey();
        dir = owtest::scratchDir("encrypted_cache");
        OWFileUtils::setResourceRoot(dir);
        std::filesystem::create_directories(dir + "/LevelPackage/Level/ZenSpot");
        cache = new OWEncryptedTextureCache;
        hold = new OWArray(35);
        OWEncryptedTextureCache::setHoldTextureArrayProvider([this] { return hold; });
        dgSetQuickAlertPresenter([this](const std::string& t, const std::string& m, const std::string& b) {
            alerts.push_back(t + "|" + m + "|" + b);
        });
        picture = makePNG("picture.png", 20, 12, pattern(20, 12, 1));
        spotA = makePNG("spotA.png", 6, 4, pattern(6, 4, 2));
        spotB = makePNG("spotB.png", 5, 7, pattern(5, 7, 3));
        spotC = makeJPEG("spotC.jpg", 14, 10, smooth(14, 10));
    }
    void TearDown() override {
        if (cache) cache->release();
        if (hold) hold->release();
        OWEncryptedTextureCache::setHoldTextureArrayProvider(nullptr);
        dgSetQuickAlertPresenter(nullptr);
        OWFileUtils::setResourceRoot("");
        resetAssetKey();
        OWRunLoop::mainRunLoop()->reset();
    }

    Image makePNG(const std::string& name, int w, int h, std::vector<uint8_t> rgba) {
        EXPECT_TRUE(owtest::writePNG(dir + "/" + name, w, h, rgba));
        return Image{name, w, h, std::move(rgba), fileBytes(dir + "/" + name)};
    }
    Image makeJPEG(const std::string& name, int w, int h, std::vector<uint8_t> rgba) {
        EXPECT_TRUE(owtest::writeJPEG(dir + "/" + name, w, h, rgba, 95));
        return Image{name, w, h, std::move(rgba), fileBytes(dir + "/" + name), true};
    }

    // A package of the picture and, unless `groups` is false, two groups:
    // kind 0 with spotA at (3, 4), kind 1 with spotB and spotC.
    std::string writePackage(int number, bool groups = true) {
        DGPackage p;
        p.headerValue1 = 7;
        p.picture = {picture.name, picture.file};
        if (groups) {
            DGPackageGroup g1{1, 0, 10, 0, {}};
            g1.images.push_back({spotA.name, spotA.file, 1, 2, 3, 4});
            DGPackageGroup g2{2, 10, 11, 1, {}};
            g2.images.push_back({spotB.name, spotB.file, 0, 0, 100, 200});
            g2.images.push_back({spotC.name, spotC.file, 0, 0, 101, 201});
            p.groups = {g1, g2};
        }
        std::string path = "/LevelPackage/Level/DG" + std::to_string(number) + ".dat", error;
        EXPECT_TRUE(dgWritePackageFile(p, assetKey(), dir + path, &error)) << error;
        return path;
    }

    template <class Pred>
    bool pumpUntil(Pred done) {
        for (int i = 0; i < 4000 && !done(); ++i) OWRunLoop::mainRunLoop()->runOnce(0.005);
        return done();
    }

    // Starts a load and waits for its callback.
    void load(const std::string& path, dgSpotLevelData& record, Stage* stage) {
        int before = stage->calls;
        cache->addEncImageAsync(path, &record, stage, owCallFunc(Stage::loaded));
        ASSERT_TRUE(pumpUntil([&] { return stage->calls > before; }));
        cache->waitForLoaders();
    }

    // Draws the texture at 1:1 and compares every pixel with the source;
    // answers the largest channel difference.
    int maxDifference(OWTexture2D* texture, const Image& image) {
        gl.makeCurrent();
        gl.begin2D(0, 0, 0, 1);
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 1, 1, 1);
        texture->drawAtPoint(CGPointMake(0, 0));
        glEnableClientState(GL_COLOR_ARRAY);
        int worst = 0;
        for (int y = 0; y < image.h; ++y)
            for (int x = 0; x < image.w; ++x) {
                auto c = gl.readRGBA(x, image.h - 1 - y);  // read-back rows start at the bottom
                const uint8_t* s = &image.rgba[(static_cast<size_t>(y) * image.w + x) * 4];
                worst = std::max({worst, std::abs(c.r - s[0]), std::abs(c.g - s[1]), std::abs(c.b - s[2])});
            }
        return worst;
    }

    OWTestGLContext gl{32, 32};
    OWAutoreleasePool pool;
    std::string dir;
    OWEncryptedTextureCache* cache = nullptr;
    OWArray* hold = nullptr;
    std::vector<std::string> alerts;
    Image picture, spotA, spotB, spotC;
};

} // namespace

TEST_F(EncryptedCacheTest, PackageLoadsIntoARecordAndTexturesWithTheSourcePixels) {
    const std::string path = writePackage(1);
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData record;
    load(path, record, stage.get());
    EXPECT_EQ(stage->calls, 1);
    EXPECT_TRUE(stage->onMain);
    ASSERT_TRUE(record.filled);
    EXPECT_EQ(record.headerValue1, 7);
    const std::string prefix = md5::MD5(path);
    EXPECT_EQ(std::string(record.textureKey), prefix + "picture.png");
    EXPECT_TRUE(record.imageData.empty());  // the file buffer is gone after the load
    ASSERT_EQ(record.groupCount, 2);
    EXPECT_EQ(record.groups[1].exclusiveWith, 10);
    ASSERT_EQ(record.groups[1].imageCount, 2);
    EXPECT_EQ(std::string(record.groups[1].images[1].textureKey), prefix + "spotC.jpg");
    EXPECT_FLOAT_EQ(record.groups[1].images[1].x, 101);
    EXPECT_FLOAT_EQ(record.groups[1].images[1].y, 201);
    EXPECT_EQ(record.groups[0].images[0].spareByte2, 2);
    EXPECT_EQ(hold->count(), 4u);

    // Every texture is in the cache under its key, and the engine's lookup by
    // key (what the stage's sprites use) finds it.
    struct {
        const char* key;
        const Image& image;
        int tolerance;
    } expected[] = {
        {record.textureKey, picture, 0},
        {record.groups[0].images[0].textureKey, spotA, 0},
        {record.groups[1].images[0].textureKey, spotB, 0},
        {record.groups[1].images[1].textureKey, spotC, 10},  // JPEG, uploaded as RGB565
    };
    for (auto& e : expected) {
        SCOPED_TRACE(e.key);
        OWTexture2D* t = cache->textureForKey(e.key);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(hold->containsObject(t));
        EXPECT_EQ(cache->addImage(e.key), t);
        EXPECT_EQ(t->contentSize().width, e.image.w);
        EXPECT_EQ(t->contentSize().height, e.image.h);
        if (e.image.jpeg) {
            // Compare with the JPEG's own decode, so that only the upload is judged.
            OWImage* decoded = OWImage::imageWithData(e.image.file.data(), e.image.file.size());
            ASSERT_NE(decoded, nullptr);
            Image ref = e.image;
            for (int y = 0; y < ref.h; ++y)  // decoded rows are bytesPerRow() apart
                std::memcpy(&ref.rgba[static_cast<size_t>(y) * ref.w * 4], decoded->pixels() + y * decoded->bytesPerRow(),
                            static_cast<size_t>(ref.w) * 4);
            EXPECT_LE(maxDifference(t, ref), 8);
            EXPECT_LE(maxDifference(t, e.image), 16);
        } else {
            EXPECT_EQ(maxDifference(t, e.image), 0);
        }
    }
}

TEST_F(EncryptedCacheTest, ZeroGroupsGiveThePictureOnly) {
    const std::string path = writePackage(2, false);
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData record;
    load(path, record, stage.get());
    ASSERT_TRUE(record.filled);
    EXPECT_EQ(record.groupCount, 0);
    EXPECT_TRUE(record.groups.empty());
    EXPECT_EQ(hold->count(), 1u);
    EXPECT_EQ(cache->textureCount(), 1u);
}

TEST_F(EncryptedCacheTest, SecondLoadDecryptsNothingAndHoldsTheTexturesAgain) {
    const std::string path = writePackage(3);
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData first, second;
    load(path, first, stage.get());
    ASSERT_EQ(hold->count(), 4u);
    std::vector<OWTexture2D*> textures;
    for (uint32_t i = 0; i < hold->count(); ++i) textures.push_back(static_cast<OWTexture2D*>(hold->objectAtIndex(i)));

    // With another asset key nothing could decrypt: the second load can only
    // have come from the cache.
    ASSERT_TRUE(setAssetKey(std::string(32, 'Z')));
    OWArray* second_hold = new OWArray(35);
    OWEncryptedTextureCache::setHoldTextureArrayProvider([&] { return second_hold; });
    load(path, second, stage.get());
    EXPECT_TRUE(second.filled);
    ASSERT_EQ(second_hold->count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(second_hold->objectAtIndex(i), textures[i]);
    EXPECT_EQ(cache->textureCount(), 4u);

    // The control: a fresh cache with that key gets no texture at all.
    OWEncryptedTextureCache* fresh = new OWEncryptedTextureCache;
    dgSpotLevelData third;
    second_hold->removeAllObjects();
    int before = stage->calls;
    fresh->addEncImageAsync(path, &third, stage.get(), owCallFunc(Stage::loaded));
    ASSERT_TRUE(pumpUntil([&] { return stage->calls > before; }));
    fresh->waitForLoaders();
    EXPECT_TRUE(third.filled);  // the package itself is sound
    EXPECT_EQ(second_hold->count(), 0u);
    EXPECT_EQ(fresh->textureCount(), 0u);
    fresh->release();
    second_hold->release();
}

TEST_F(EncryptedCacheTest, MissingPackageShowsOneAlertAndStillCallsBack) {
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData record;
    record.groupCount = 9;  // whatever the stage left there is cleared
    load("/LevelPackage/Level/DG77.dat", record, stage.get());
    for (int i = 0; i < 10; ++i) OWRunLoop::mainRunLoop()->runOnce(0);
    EXPECT_EQ(stage->calls, 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Game Error|Cannot find spot game data|OK");
    EXPECT_FALSE(record.filled);
    EXPECT_EQ(record.groupCount, 0);
    EXPECT_EQ(record.textureKey[0], 0);
    EXPECT_EQ(hold->count(), 0u);

    // A folder where the file should be is no package either.
    std::filesystem::create_directories(dir + "/LevelPackage/Level/DG78.dat");
    load("/LevelPackage/Level/DG78.dat", record, stage.get());
    for (int i = 0; i < 10; ++i) OWRunLoop::mainRunLoop()->runOnce(0);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(stage->calls, 2);
}

TEST_F(EncryptedCacheTest, InvalidPackagesFillNothingAndCacheNothing) {
    const std::string path = writePackage(4);
    DGBytes good = fileBytes(dir + path);
    struct Case {
        const char* what;
        DGBytes bytes;
    } cases[] = {
        {"truncated in the last image", DGBytes(good.begin(), good.end() - 3)},
        {"picture length beyond the file", [&] {
             DGBytes b = good;
             b[5 + 11 + 3] = 0x7f;  // top byte of the picture length
             return b;
         }()},
        {"trailing bytes", [&] {
             DGBytes b = good;
             b.push_back(0);
             return b;
         }()},
    };
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(owtest::writeBytes(dir + path, c.bytes));
        dgSpotLevelData record;
        load(path, record, stage.get());
        EXPECT_FALSE(record.filled);
        EXPECT_TRUE(record.groups.empty());
        EXPECT_EQ(record.textureKey[0], 0);
        EXPECT_EQ(cache->textureCount(), 0u);
        EXPECT_EQ(hold->count(), 0u);
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(EncryptedCacheTest, AnImageThatDoesNotDecryptIsSkippedAndTheRestLoads) {
    DGPackage p;
    p.picture = {picture.name, picture.file};
    DGPackageGroup g{1, 0, 1, 1, {}};
    DGBytes notAnImage(40, 0x11);
    g.images.push_back({"broken.png", notAnImage});
    g.images.push_back({spotA.name, spotA.file});
    p.groups.push_back(g);
    DGBytes bytes;
    ASSERT_TRUE(dgWritePackage(p, assetKey(), bytes));
    // Flip a byte inside the encrypted "broken.png" so its padding is wrong.
    DGPackage parsed;
    ASSERT_TRUE(dgParsePackage(bytes, parsed));
    parsed.groups[0].images[0].data.back() ^= 0x5A;
    ASSERT_TRUE(owtest::writeBytes(dir + "/LevelPackage/Level/DG5.dat", bytes));

    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData record;
    load("/LevelPackage/Level/DG5.dat", record, stage.get());
    ASSERT_TRUE(record.filled);
    EXPECT_EQ(cache->textureForKey(record.groups[0].images[0].textureKey), nullptr);
    EXPECT_NE(cache->textureForKey(record.groups[0].images[1].textureKey), nullptr);
    EXPECT_NE(cache->textureForKey(record.textureKey), nullptr);
    EXPECT_EQ(hold->count(), 2u);
}

// A package of many faulty images says so once per kind of fault, naming
// the package, the count and the first image.
TEST_F(EncryptedCacheTest, FaultyImagesAreReportedOncePerKindOfFault) {
    DGPackage p;
    p.picture = {picture.name, picture.file};
    DGBytes notAnImage(40, 0x11);
    DGPackageGroup undecodable{1, 0, 1, 1, {}}, undecryptable{2, 0, 2, 1, {}};
    for (int i = 0; i < 30; ++i) {
        undecodable.images.push_back({"junk" + std::to_string(i) + ".png", notAnImage});
        undecryptable.images.push_back({"torn" + std::to_string(i) + ".png", notAnImage});
    }
    p.groups = {undecodable, undecryptable};
    DGBytes bytes;
    ASSERT_TRUE(dgWritePackage(p, assetKey(), bytes));
    DGPackage parsed;
    ASSERT_TRUE(dgParsePackage(bytes, parsed));
    for (auto& image : parsed.groups[1].images) image.data.back() ^= 0x5A;  // wrong padding
    ASSERT_TRUE(owtest::writeBytes(dir + "/LevelPackage/Level/DG6.dat", bytes));

    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData record;
    testing::internal::CaptureStderr();
    load("/LevelPackage/Level/DG6.dat", record, stage.get());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(record.filled);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    for (const char* part : {"DG6.dat: 30 images do not decode (the first", "junk0.png\": unknown image format)",
                             "DG6.dat: 30 images do not decrypt (the first", "torn0.png\")"})
        EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
    EXPECT_EQ(hold->count(), 1u);
}

TEST_F(EncryptedCacheTest, EncryptedImageDataAndSprites) {
    DGBytes enc = encryptAssetBytes(spotB.file.data(), spotB.file.size(), assetKey().data());
    DGBytes copy = enc;
    OWTexture2D* t = cache->addEncImageData("key-b", &enc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(maxDifference(t, spotB), 0);
    // Cached: a second add leaves its data encrypted and answers the same texture.
    EXPECT_EQ(cache->addEncImageData("key-b", &copy), t);
    EXPECT_EQ(copy, encryptAssetBytes(spotB.file.data(), spotB.file.size(), assetKey().data()));

    DGBytes garbage(32, 0x42);
    EXPECT_EQ(cache->addEncImageData("key-g", &garbage), nullptr);
    EXPECT_EQ(cache->textureForKey("key-g"), nullptr);

    try {
        cache->addEncImageData("key-n", static_cast<DGBytes*>(nullptr));
        FAIL() << "no exception";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.reason(), "TextureCache: Image data MUST not be nill");
    }
    try {
        cache->addEncImageAsync("", nullptr, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.reason(), "TextureCache: fileimage MUST not be nill");
    }

    // Sprites go through the shared cache.
    OWEncryptedTextureCache* shared = OWEncryptedTextureCache::sharedTextureCache();
    EXPECT_EQ(OWTextureCache::sharedTextureCache(), shared);
    DGBytes encA = encryptAssetBytes(spotA.file.data(), spotA.file.size(), assetKey().data());
    OWSprite* sprite = DGSpriteCategory::spriteWithEncImageData("sprite-a", &encA);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->contentSize().width, 6);
    EXPECT_EQ(sprite->contentSize().height, 4);
    EXPECT_EQ(sprite->texture(), shared->textureForKey("sprite-a"));
    DGBytes bad(16, 1);
    EXPECT_EQ(DGSpriteCategory::spriteWithEncImageData("sprite-bad", &bad), nullptr);
    try {
        DGSpriteCategory::spriteWithEncImageData("sprite-n", nullptr);
        FAIL() << "no exception";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.reason(), "Invalid data for sprite");
    }
    shared->removeAllTextures();
}

// Many loads at once (the same packages more than once), each with its own
// record, target and hold array, while the main thread uses the cache.
TEST_F(EncryptedCacheTest, ConcurrentLoadsWhileTheMainThreadUsesTheCache) {
    std::vector<std::string> paths;
    for (int n = 10; n < 16; ++n) paths.push_back(writePackage(n, n % 2 == 0));
    constexpr int kRounds = 3;
    const size_t loads = paths.size() * kRounds;
    std::vector<dgSpotLevelData> records(loads);
    std::vector<OWRef<OWArray>> holds;
    std::vector<OWRef<Stage>> stages;
    for (size_t i = 0; i < loads; ++i) {
        holds.push_back(OWRef<OWArray>::adopt(new OWArray(35)));
        stages.push_back(OWRef<Stage>::adopt(new Stage));
    }
    size_t next = 0;
    OWEncryptedTextureCache::setHoldTextureArrayProvider([&] { return holds[next].get(); });
    for (; next < loads; ++next)
        cache->addEncImageAsync(paths[next % paths.size()], &records[next], stages[next].get(), owCallFunc(Stage::loaded));

    auto allCalled = [&] {
        for (auto& s : stages)
            if (s->calls == 0) return false;
        return true;
    };
    for (int i = 0; i < 4000 && !allCalled(); ++i) {
        cache->addImage("spotA.png");
        cache->textureForKey(md5::MD5(paths[i % paths.size()]) + "picture.png");
        cache->removeUnusedTextures();
        OWRunLoop::mainRunLoop()->runOnce(0.002);
    }
    ASSERT_TRUE(allCalled());
    cache->waitForLoaders();
    for (size_t i = 0; i < loads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stages[i]->calls, 1);
        ASSERT_TRUE(records[i].filled);
        const bool groups = (10 + i % paths.size()) % 2 == 0;
        EXPECT_EQ(records[i].groupCount, groups ? 2 : 0);
        EXPECT_EQ(holds[i]->count(), groups ? 4u : 1u);
        EXPECT_EQ(std::string(records[i].textureKey), md5::MD5(paths[i % paths.size()]) + "picture.png");
    }
    // One texture per key, whichever load made it.
    EXPECT_EQ(holds[0]->objectAtIndex(0), holds[paths.size()]->objectAtIndex(0));
}

// A package load hands the stage (its target) and the array holding the
// package's textures to the main thread and keeps no reference of its own.
// The loader is held just after the hand-over while the main thread runs the
// callback and drops all of it (the stage, the hold, the cache's textures):
// the textures then go on the main thread, where the context is. Were the
// loader left holding the array, they would be freed on the loader thread,
// with no context, their names queued for a main-thread task.
TEST_F(EncryptedCacheTest, APackageLoadHandsItsStageAndHoldOverAndKeepsNoReference) {
    const std::string path = writePackage(20);
    using Held = owtest::HeldLoaderCache<OWEncryptedTextureCache>;
    OWRef<Held> held = OWRef<Held>::adopt(new Held);
    OWRef<OWArray> own = OWRef<OWArray>::adopt(new OWArray(35));
    OWEncryptedTextureCache::setHoldTextureArrayProvider([&] { return own.get(); });
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData record;
    owDeleteQueuedTextureNames();
    held->addEncImageAsync(path, &record, stage.get(), owCallFunc(Stage::loaded));
    ASSERT_TRUE(held->waitForHandOver());
    ASSERT_TRUE(pumpUntil([&] { return stage->calls == 1; }));
    held->note("callback");
    ASSERT_TRUE(record.filled);
    ASSERT_EQ(own->count(), 4u);
    // The loader, still held, has let go of both.
    EXPECT_EQ(own->retainCount(), 1u) << "the test's alone";
    EXPECT_EQ(stage->retainCount(), 1u) << "the test's alone";
    held->removeAllTextures();
    own = nullptr;
    stage = nullptr;
    EXPECT_EQ(held->droppedLetGo(), (std::vector<std::string>{"handed over", "callback", "dropped", "loader goes on"}));
    EXPECT_EQ(owQueuedTextureNameCount(), 0u) << "the package's textures were freed on the loader thread";
    owDeleteQueuedTextureNames();
}

// No GL context on the main thread: the loader has nothing to share with, so
// its context cannot be made; the stage is called back all the same.
TEST(EncryptedCacheNoContext, LoaderWithoutAContextStillCallsBack) {
    OWRunLoop::mainRunLoop();
    OWAutoreleasePool pool;
    OWEncryptedTextureCache* cache = new OWEncryptedTextureCache;
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData record;
    record.groupCount = 3;
    cache->addEncImageAsync("/LevelPackage/Level/DG1.dat", &record, stage.get(), owCallFunc(Stage::loaded));
    for (int i = 0; i < 4000 && stage->calls == 0; ++i) OWRunLoop::mainRunLoop()->runOnce(0.005);
    EXPECT_EQ(stage->calls, 1);
    EXPECT_FALSE(record.filled);
    EXPECT_EQ(record.groupCount, 0);
    cache->release();
    OWRunLoop::mainRunLoop()->reset();
}
