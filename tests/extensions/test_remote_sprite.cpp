// Remote sprite against a server of ours on 127.0.0.1: the picture arriving
// (size, scale for each screen, texture cached under the URL and shared),
// the downloader's memory cache, the failures that keep the placeholder
// (HTTP error, time-out, oversized answers, non-pictures, other schemes), a
// sprite freed during its download, the spinner and its shared sheet, and
// where a delegate's save path may write.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "OWActionManager.h"
#include "OWConfiguration.h"
#include "EAGLView.h"
#include "OWDirectorIOS.h"
#include "OWScene.h"
#include "OWImage.h"
#include "OWPaths.h"
#include "OWRemoteSprite.h"
#include "OWRunLoop.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "UIDevice.h"
#include "ow_test_gl.h"
#include "ow_test_http.h"
#include "ow_test_images.h"

namespace {

// A director whose window size the tests choose (no view needed).
class SizedDirector : public OWDirectorIOS {
public:
    // Registers a SizedDirector through the factory passed to sharedDirectorWith and gives it the
    // same point and pixel window size, so tests can pick a screen without any view.
    static void install(float width, float height) {
        auto* d = static_cast<SizedDirector*>(sharedDirectorWith([]() -> OWDirector* { return new SizedDirector; }));
        d->setWinSizes(CGSizeMake(width, height), CGSizeMake(width, height));
    }
};

// Writes a solid-colour PNG to a scratch file and returns the file's bytes. It returns "" if
// writing fails, which callers check. Every call reuses the same p.png, so its bytes must be read
// before the next call.
std::string pngBytes(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    const std::string path = owtest::scratchDir("remote_sprite_fixture") + "/p.png";
    if (!owtest::writeSolidPNG(path, w, h, r, g, b, a)) return "";
    return owtest::readText(path);
}

// Records each callback: how many came, and the last image and save path. The OWRef keeps the
// image alive after the callback returns, so tests can save or inspect it later.
struct Delegate : RemoteSpriteProtocol {
    void getRemoteSpriteCallback(OWImage* image, const std::string& savePath) override {
        ++calls;
        lastImage = image;
        lastPath = savePath;
    }
    int calls = 0;
    OWRef<OWImage> lastImage;
    std::string lastPath;
};

class RemoteSpriteTest : public ::testing::Test {
protected:
    // A 320 x 96 surface leaves room for the four spinners drawn at x = 40, 120, 200 and 280, each
    // centred at y = 48.
    OWTestGLContext gl{320, 96};
    owtest::HTTPServer server;
    std::string png;

    // The context and server are checked first, because everything after needs them. A 1024 x 768
    // tablet at content scale 1 gives a sprite scale of 1 by default. /pic.png serves a 40 x 24
    // red picture, and the downloader's memory cache is emptied so the first sprite in each test
    // really downloads.
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_TRUE(server.ok());
        owContentScaleFactor = 1;
        SizedDirector::install(1024, 768);
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
        png = pngBytes(40, 24, 200, 30, 30);
        ASSERT_FALSE(png.empty());
        server.route("/pic.png", {owtest::HTTPServer::Kind::Normal, 200, "image/png", png, 0});
        OWImageDownloader::sharedDownloader().removeAllCachedImages();
    }
    // The caches and device kind are shared across tests, and some tests change the kind, so all
    // of them are reset here.
    void TearDown() override {
        OWImageDownloader::sharedDownloader().removeAllCachedImages();
        OWTextureCache::sharedTextureCache()->removeAllTextures();
        OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
    }

    // Runs the main loop until `done` holds or about ten seconds of passes
    // have gone by.
    static bool pumpUntil(const std::function<bool()>& done) {
        // At most 1000 passes of 0.01 s each, so about ten seconds. done() is checked once more so
        // the caller gets the final state even when the loop runs out.
        for (int i = 0; i < 1000 && !done(); ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
        return done();
    }
    // True when the shared downloader has no download in flight.
    static bool settled() { return OWImageDownloader::sharedDownloader().activeCount() == 0; }

    // Builds a 16 x 8 grey texture and caches it under "placeholder". The pool only covers the
    // image; the returned texture is the one the cache holds. The failure and spinner tests rely
    // on its 16-point width and its centre at (8, 4).
    OWTexture2D* placeholder() {
        OWAutoreleasePool pool;
        OWImage* image = owMake(new OWImage, [](OWImage* i) {
            const std::vector<uint8_t> px(16 * 8 * 4, 90);
            return i->initWithPixels(16, 8, px.data(), true, kOWImageAlphaLast);
        });
        return OWTextureCache::sharedTextureCache()->addCGImage(image, "placeholder");
    }
};

TEST_F(RemoteSpriteTest, PictureArrivesWithItsSizeAndTheScaleOfTheScreen) {
    struct Case {
        OWDeviceKind kind;
        float winWidth, winHeight;
        bool scaling;
        float scale;
    };
    // Phone with scaling on gets 0.5. The same phone with scaling off stays at 1, as do the HD
    // phone and the tablet.
    const Case cases[] = {
        {OWDeviceKind::PhoneHD, 960, 640, true, 1.0f},
        {OWDeviceKind::Tablet, 1024, 768, true, 1.0f},
        {OWDeviceKind::Phone, 480, 320, true, 0.5f},
        {OWDeviceKind::Phone, 480, 320, false, 1.0f},
    };
    // Each case installs its own screen and empties the texture cache, so the check at the end
    // sees the texture from this case's download, not from an earlier one.
    for (const Case& c : cases) {
        UIDevice::currentDevice()->setKind(c.kind);
        SizedDirector::install(c.winWidth, c.winHeight);
        OWTextureCache::sharedTextureCache()->removeAllTextures();
        OWRef<OWRemoteSprite> s(OWRemoteSprite::spriteWithURL(server.url("/pic.png"), c.scaling, "/p.png"));
        ASSERT_TRUE(s);
        // Before any loop pass there is no texture yet, the size is zero and the sprite reports it
        // is loading.
        EXPECT_EQ(s->texture(), nullptr);
        EXPECT_EQ(s->contentSize().width, 0);
        EXPECT_TRUE(s->isLoading());
        ASSERT_TRUE(pumpUntil([&] { return !s->isLoading(); }));
        EXPECT_EQ(s->failureReason(), "");
        ASSERT_NE(s->texture(), nullptr);
        EXPECT_EQ(s->contentSize().width, 40);
        EXPECT_EQ(s->contentSize().height, 24);
        EXPECT_EQ(s->scaleX(), c.scale) << c.winWidth;
        EXPECT_EQ(s->scaleY(), c.scale) << c.winWidth;
        // The texture is cached under the full URL, which is the key other sprites find it by.
        EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey(server.url("/pic.png")), s->texture());
    }
}

TEST_F(RemoteSpriteTest, DelegateGetsThePictureAndSavePathAndCanSaveIt) {
    Delegate delegate;
    // No placeholder, a delegate, and the save path handed through to the delegate unchanged.
    OWRef<OWRemoteSprite> s(OWRemoteSprite::spriteWithURL(server.url("/pic.png"), nullptr, &delegate, false, false,
                                                          "/promo/pic.png"));
    ASSERT_TRUE(pumpUntil([&] { return delegate.calls > 0; }));
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.lastPath, "/promo/pic.png");
    ASSERT_TRUE(delegate.lastImage);
    EXPECT_EQ(delegate.lastImage->width(), 40u);

    std::string error;
    // The save goes under owLibraryDirectory(). Reading the file back and finding red 200 and
    // green 30 in the first pixel shows the fixture's colour survived the save.
    ASSERT_TRUE(OWRemoteSprite::saveImageToLibrary(delegate.lastImage.get(), "/promo/pic.png", &error)) << error;
    OWRef<OWImage> back(OWImage::imageWithContentsOfFile(owLibraryDirectory() + "/promo/pic.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 40u);
    EXPECT_EQ(back->height(), 24u);
    EXPECT_EQ(back->pixels()[0], 200);
    EXPECT_EQ(back->pixels()[1], 30);
    // A ".." component is refused even though the image itself is fine.
    EXPECT_FALSE(OWRemoteSprite::saveImageToLibrary(delegate.lastImage.get(), "/../escape.png", &error));
}

TEST_F(RemoteSpriteTest, PictureThatCannotBecomeATextureLeavesNothingDrawnAndStillTellsTheDelegate) {
    OWConfigurationOverrides small;
    small.maxTextureSize = 32;  // the 40 x 24 picture needs 64 texels across
    OWConfiguration::setOverrides(small);
    Delegate delegate;
    OWTexture2D* holder = placeholder();
    OWRef<OWRemoteSprite> s(OWRemoteSprite::spriteWithURL(server.url("/pic.png"), holder, &delegate, false, false, "/a.png"));
    // The result is kept so the overrides are cleared before any ASSERT can return early and leave
    // the 32-texel limit set for later tests.
    const bool arrived = pumpUntil([&] { return delegate.calls > 0; });
    OWConfiguration::clearOverrides();
    ASSERT_TRUE(arrived);
    // The sprite has no texture at all, not even the placeholder, and nothing is cached under the
    // URL, yet the delegate was still called.
    EXPECT_EQ(s->texture(), nullptr);
    EXPECT_EQ(s->contentSize().width, 0);
    EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey(server.url("/pic.png")), nullptr);
}

TEST_F(RemoteSpriteTest, SavePathsStayInsideTheLibraryFolder) {
    const std::string lib = owLibraryDirectory();
    const struct {
        const char* savePath;
        std::string file;  // "" = refused
    } cases[] = {
        {"/promo/a.png", lib + "/promo/a.png"},
        {"a.png", lib + "/a.png"},
        {"/a.png", lib + "/a.png"},
        {"", ""},
        {"/", ""},
        {"/../a.png", ""},
        {"/promo/../../a.png", ""},
        {"/promo/./a.png", ""},
        {"//etc/passwd", ""},
        {"/promo//a.png", ""},
        {"/promo/", ""},
    };
    // A leading slash is optional. Empty, bare and trailing-slash paths are refused, and so are
    // ".", ".." and doubled slashes, even where the result would stay inside the library.
    for (const auto& c : cases) EXPECT_EQ(OWRemoteSprite::libraryFileForSavePath(c.savePath), c.file) << c.savePath;
}

// A folder on the way to the save that is a symbolic link out of the data
// folder is never written through, whether it is the library folder itself
// or a folder inside it.
TEST_F(RemoteSpriteTest, SavesAreNotWrittenThroughLinksOutOfTheDataFolder) {
    OWAutoreleasePool pool;
    OWImage* image = owMake(new OWImage, [](OWImage* i) {
        const std::vector<uint8_t> px(4 * 4 * 4, 200);
        return i->initWithPixels(4, 4, px.data(), true, kOWImageAlphaLast);
    });
    // A 4 x 4 image is enough; only where the bytes land matters here.
    ASSERT_NE(image, nullptr);
    const std::string data = owDataDirectory(), lib = owLibraryDirectory();
    const std::string outside = owtest::scratchDir("remote_sprite_outside");
    struct Case {
        const char* name;
        std::string link;    // made a link to `outside`
        const char* savePath;
    };
    // In the second case the link takes the place of the library folder itself.
    const Case cases[] = {
        {"a folder in the library", lib + "/Private Documents", "/Private Documents/TopBannerImage.png"},
        {"the library folder", lib, "/Private Documents/TopBannerImage.png"},
    };
    for (const Case& c : cases) {
        // Every case starts from fresh folders. For the library case lib is not created, because
        // create_directory_symlink needs the link's path to be free.
        std::filesystem::remove_all(lib);
        std::filesystem::remove_all(outside);
        std::filesystem::create_directories(outside);
        std::filesystem::create_directories(data);
        if (c.link != lib) std::filesystem::create_directories(lib);
        std::filesystem::create_directory_symlink(outside, c.link);
        std::string error;
        EXPECT_FALSE(OWRemoteSprite::saveImageToLibrary(image, c.savePath, &error)) << c.name;
        // The refusal must give this reason, not some other failure.
        EXPECT_NE(error.find("leads out of"), std::string::npos) << c.name << ": " << error;
        // Nothing may be written through the link, so the outside folder must stay empty.
        EXPECT_TRUE(std::filesystem::is_empty(outside)) << c.name;
        // remove takes away the link itself and leaves its target alone.
        std::filesystem::remove(c.link);
    }
    // With the links gone and the library folder deleted, the same save succeeds. This shows the
    // refusal came from the links, and that the save creates the folders it needs.
    std::filesystem::remove_all(lib);
    std::string error;
    EXPECT_TRUE(OWRemoteSprite::saveImageToLibrary(image, "/Private Documents/TopBannerImage.png", &error)) << error;
}

TEST_F(RemoteSpriteTest, TwoSpritesForOneURLShareTheCachedTexture) {
    // Held answers wait until open(), so both downloads stay in flight together.
    server.route("/held.png", {owtest::HTTPServer::Kind::Held, 200, "image/png", png, 0});
    OWRef<OWRemoteSprite> a(OWRemoteSprite::spriteWithURL(server.url("/held.png"), false, ""));
    OWRef<OWRemoteSprite> b(OWRemoteSprite::spriteWithURL(server.url("/held.png"), false, ""));
    // Both requests have reached the server before either answer is sent. Neither sprite can have
    // found the texture cached when it started, yet they still end up with the same one.
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/held.png") == 2; }));
    server.open();
    ASSERT_TRUE(pumpUntil([&] { return !a->isLoading() && !b->isLoading(); }));
    ASSERT_NE(a->texture(), nullptr);
    EXPECT_EQ(a->texture(), b->texture());
    EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey(server.url("/held.png")), a->texture());
}

TEST_F(RemoteSpriteTest, MemoryCacheAnswersBeforeTheInitialiserReturnsWithoutCachingTheTexture) {
    // Uses the protocol cache policy with a 60-second time-out; the same request object is used
    // for both sprites.
    const OWURLRequest request = OWURLRequest::requestWithURL(server.url("/pic.png"), OWURLRequestUseProtocolCachePolicy, 60);
    Delegate first;
    OWRef<OWRemoteSprite> a(OWRemoteSprite::spriteWithURLRequest(request, nullptr, &first, false, false, ""));
    ASSERT_TRUE(pumpUntil([&] { return first.calls == 1; }));
    // After the first answer the downloader's memory cache holds one image.
    EXPECT_EQ(OWImageDownloader::sharedDownloader().cachedImageCount(), 1u);

    Delegate second;
    OWRef<OWRemoteSprite> b(OWRemoteSprite::spriteWithURLRequest(request, nullptr, &second, false, false, ""));
    // The memory cache calls the delegate inside spriteWithURLRequest, before any loop pass.
    EXPECT_EQ(second.calls, 1);  // already, with no pass of the loop
    EXPECT_FALSE(b->isLoading());
    ASSERT_NE(b->texture(), nullptr);
    EXPECT_NE(b->texture(), a->texture());  // its own texture, not the cached one
    EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey(server.url("/pic.png")), a->texture());
    // The server saw only the first request.
    EXPECT_EQ(server.requestCount("/pic.png"), 1);

    // A request that reloads ignores the memory cache.
    OWRef<OWRemoteSprite> c(OWRemoteSprite::spriteWithURL(server.url("/pic.png"), false, ""));
    // This sprite is still loading, so the memory cache was not used.
    EXPECT_TRUE(c->isLoading());
    ASSERT_TRUE(pumpUntil([&] { return !c->isLoading(); }));
    EXPECT_EQ(server.requestCount("/pic.png"), 2);
    // After a second request, c gets the texture already cached under the URL, which is a's.
    EXPECT_EQ(c->texture(), a->texture());
}

std::string jpegBytes(int w, int h) {
    const std::string path = owtest::scratchDir("remote_sprite_fixture") + "/p.jpg";
    // The cast to size_t comes before the multiplication, so w * h * 4 is computed in size_t when
    // h is kMaxPictureSide + 1.
    if (!owtest::writeJPEG(path, w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * h * 4, 120), 80)) return "";
    return owtest::readText(path);
}

TEST_F(RemoteSpriteTest, FailuresKeepThePlaceholderAndRemoveTheSpinner) {
    using Kind = owtest::HTTPServer::Kind;
    // Pictures larger than any screen needs: a few bytes each, refused from their header.
    const std::string wide = pngBytes(OWImageDownloader::kMaxPictureSide + 1, 2, 1, 2, 3);
    const std::string tall = jpegBytes(8, OWImageDownloader::kMaxPictureSide + 1);
    ASSERT_FALSE(wide.empty());
    ASSERT_FALSE(tall.empty());
    server.route("/wide.png", {Kind::Normal, 200, "image/png", wide, 0});
    server.route("/tall.jpg", {Kind::Normal, 200, "image/jpeg", tall, 0});
    // Stall never answers; this case's 0.3-second time-out ends it.
    server.route("/slow.png", {Kind::Stall, 200, "image/png", "", 0});
    // Their answers go past kMaxBodyBytes, by 1 byte and by 4096 bytes.
    server.route("/huge.png", {Kind::Huge, 200, "image/png", "", OWImageDownloader::kMaxBodyBytes + 1});
    server.route("/huge-unsized.png", {Kind::HugeUnsized, 200, "image/png", "", OWImageDownloader::kMaxBodyBytes + 4096});
    // An HTML body served under a .png path.
    server.route("/text.png", {Kind::Normal, 200, "text/html", "<html>no picture here</html>", 0});
    // A valid PNG body with status 500 still fails, on its status alone.
    server.route("/broken.png", {Kind::Normal, 500, "image/png", png, 0});
    const struct {
        std::string url;
        double timeout;
        const char* reason;  // part of the logged reason
    } cases[] = {
        {server.url("/missing.png"), 60, "HTTP status 404"},
        {server.url("/broken.png"), 60, "HTTP status 500"},
        {server.url("/slow.png"), 0.3, "timed out"},
        {server.url("/huge.png"), 60, "larger than 16 MiB"},
        {server.url("/huge-unsized.png"), 60, "larger than 16 MiB"},
        {server.url("/text.png"), 60, "not a PNG or JPEG"},
        {server.url("/wide.png"), 60, "picture larger than wanted"},
        {server.url("/tall.jpg"), 60, "picture larger than wanted"},
        {"ftp://127.0.0.1/pic.png", 60, "only http and https"},
        {"file:///etc/passwd", 60, "only http and https"},
        {"http:///nohost.png", 60, "only http and https"},
    };
    // One placeholder serves every case; each case checks that it is still the texture shown.
    OWTexture2D* holder = placeholder();
    ASSERT_NE(holder, nullptr);
    for (const auto& c : cases) {
        Delegate delegate;
        // Ignoring local cache data keeps the memory cache, filled by earlier tests, from
        // answering these requests.
        const OWURLRequest request =
            OWURLRequest::requestWithURL(c.url, OWURLRequestReloadIgnoringLocalCacheData, c.timeout);
        OWRef<OWRemoteSprite> s(OWRemoteSprite::spriteWithURLRequest(request, holder, &delegate, true, true, "/x.png"));
        ASSERT_TRUE(s);
        ASSERT_NE(s->waitingLoadSprite(), nullptr) << c.url;
        ASSERT_TRUE(pumpUntil([&] { return !s->isLoading(); })) << c.url;
        EXPECT_NE(s->failureReason().find(c.reason), std::string::npos) << c.url << ": " << s->failureReason();
        EXPECT_EQ(s->waitingLoadSprite(), nullptr) << c.url;
        // On failure the placeholder stays, at its 16-point width and scale 1, and the delegate is
        // never called.
        EXPECT_EQ(s->texture(), holder) << c.url;
        EXPECT_EQ(s->contentSize().width, 16) << c.url;
        EXPECT_EQ(s->scaleX(), 1.0f) << c.url;
        EXPECT_EQ(delegate.calls, 0) << c.url;
    }
    // No download is left running after the last case.
    EXPECT_TRUE(settled());
}

TEST_F(RemoteSpriteTest, SpriteFreedDuringItsDownloadIsNeverCalledBack) {
    server.route("/held.png", {owtest::HTTPServer::Kind::Held, 200, "image/png", png, 0});
    Delegate delegate;
    {
        // The pool lets the autoreleased reference drain at the end of the block, so the OWRef is
        // the last one there.
        OWAutoreleasePool pool;
        OWRef<OWRemoteSprite> s(
            OWRemoteSprite::spriteWithURL(server.url("/held.png"), nullptr, &delegate, true, false, "/x.png"));
        ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/held.png") == 1; }));
        // The request has reached the server, so exactly one download is in flight.
        EXPECT_EQ(OWImageDownloader::sharedDownloader().activeCount(), 1u);
    }  // the last reference goes here
    // Freeing the sprite ends its download at once, before the server has answered.
    EXPECT_TRUE(settled());
    server.open();
    ASSERT_TRUE(pumpUntil([&] { return server.finishedCount() >= 1; }));
    // After the server finishes sending, 20 more passes (0.2 s) give any late callback the chance
    // to arrive.
    for (int i = 0; i < 20; ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
    EXPECT_EQ(delegate.calls, 0);
    // The answer of a freed sprite is not cached as a texture either.
    EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey(server.url("/held.png")), nullptr);
}

TEST_F(RemoteSpriteTest, SpinnerTurnsThroughTwelveFramesAtTheCentre) {
    server.route("/held.png", {owtest::HTTPServer::Kind::Held, 200, "image/png", png, 0});
    OWTexture2D* holder = placeholder();
    // The 16 x 8 placeholder, a spinner and no delegate; the held answer keeps the spinner
    // showing.
    OWRef<OWRemoteSprite> s(OWRemoteSprite::spriteWithURL(server.url("/held.png"), holder, nullptr, true, false, ""));
    OWSprite* spinner = s->waitingLoadSprite();
    ASSERT_NE(spinner, nullptr);
    // The spinner is a child drawn above the sprite, at the placeholder's centre: 16 / 2 = 8 and 8
    // / 2 = 4.
    EXPECT_EQ(spinner->parent(), s.get());
    EXPECT_EQ(spinner->zOrder(), 1);
    EXPECT_EQ(spinner->position().x, 8);
    EXPECT_EQ(spinner->position().y, 4);
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    // The sheet puts twelve frames, waitingLoad1 to waitingLoad12, into the shared frame cache.
    for (int i = 1; i <= 12; ++i)
        EXPECT_NE(frames->spriteFrameByName("waitingLoad" + std::to_string(i)), nullptr) << i;
    EXPECT_TRUE(spinner->isFrameDisplayed(frames->spriteFrameByName("waitingLoad1")));

    // The spinner only turns once the sprite has entered.
    s->onEnter();
    OWActionManager* actions = OWActionManager::sharedManager();
    // update(0) starts the action. Then 0.25 s at 0.1 s per frame reaches index 2, the third
    // frame.
    actions->update(0);
    actions->update(0.25f);  // 12 frames over 1.2 s: the third frame
    EXPECT_TRUE(spinner->isFrameDisplayed(frames->spriteFrameByName("waitingLoad3")));
    // Two turns in small steps show every frame, and it keeps turning.
    std::set<int> shown;
    // 48 steps of 0.05 s make 2.4 s, which is two turns of 1.2 s.
    for (int step = 0; step < 48; ++step) {
        actions->update(0.05f);
        for (int i = 1; i <= 12; ++i)
            if (spinner->isFrameDisplayed(frames->spriteFrameByName("waitingLoad" + std::to_string(i)))) shown.insert(i);
    }
    EXPECT_EQ(shown.size(), 12u);
    // The animation repeats, so its action is still running.
    EXPECT_EQ(actions->numberOfRunningActionsInTarget(spinner), 1u);

    server.open();
    ASSERT_TRUE(pumpUntil([&] { return !s->isLoading(); }));
    // When the picture arrives the spinner is removed and the sprite takes the picture's 40-point
    // width.
    EXPECT_EQ(s->waitingLoadSprite(), nullptr);
    EXPECT_EQ(s->contentSize().width, 40);
    s->onExit();
}

TEST_F(RemoteSpriteTest, FreeingAnyRemoteSpriteDropsTheSpinnerSheet) {
    // An ftp URL fails without touching the server; it is asked for a spinner with no placeholder.
    OWRef<OWRemoteSprite> spinning(OWRemoteSprite::spriteWithURL("ftp://x/a.png", nullptr, nullptr, true, false, ""));
    ASSERT_NE(spinning->waitingLoadSprite(), nullptr);
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    // The sheet's texture is cached under kWaitingLoadImage while a spinner exists.
    ASSERT_NE(textures->textureForKey(OWRemoteSprite::kWaitingLoadImage), nullptr);
    {
        OWRef<OWRemoteSprite> plain(OWRemoteSprite::spriteWithURL("ftp://x/b.png", false, ""));
        // Draining the pool releases its reference, so the sprite is freed when the block ends.
        OWAutoreleasePool::drainCurrent();
    }
    // Freeing a sprite that never had a spinner still drops all twelve frames and the sheet
    // texture, even though another spinner is still shown.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(frames->spriteFrameByName("waitingLoad" + std::to_string(i)), nullptr) << i;
    EXPECT_EQ(textures->textureForKey(OWRemoteSprite::kWaitingLoadImage), nullptr);
    // The spinner still shown keeps its texture through its frame.
    ASSERT_NE(spinning->waitingLoadSprite()->texture(), nullptr);
    // A nonzero GL name shows the spinner's texture is still live on the GPU.
    EXPECT_GT(spinning->waitingLoadSprite()->texture()->name(), 0u);
    // Lets the ftp sprite finish before TearDown runs.
    pumpUntil(settled);
}

TEST_F(RemoteSpriteTest, DrawnSpinnerFramesOnScreen) {
    // Loads the sheet without any sprite, so the frames can be drawn directly.
    ASSERT_TRUE(OWRemoteSprite::loadWaitingLoadSheet());
    gl.begin2D(0.85f, 0.85f, 0.8f, 1);
    // Frames 1, 4, 7 and 10, at twice their size, 80 apart from x = 40 on the 48 line.
    for (int i = 0; i < 4; ++i) {
        OWSprite* s = OWSprite::spriteWithSpriteFrameName("waitingLoad" + std::to_string(1 + i * 3));
        ASSERT_NE(s, nullptr);
        s->setScale(2);
        s->setPosition(CGPointMake(40 + 80 * i, 48));
        s->visit();
    }
    std::vector<uint8_t> rgba;
    // Rows are read from the top (y = height - 1) downwards, because GL counts rows from the
    // bottom and the PNG from the top.
    for (int y = gl.height() - 1; y >= 0; --y)
        for (int x = 0; x < gl.width(); ++x) {
            const auto p = gl.readRGBA(x, y);
            rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
        }
    // Written to a scratch folder so the drawing can be looked at; the test does not check the
    // file.
    owtest::writePNG(owtest::scratchDir("remote_sprite_view") + "/spinner.png", gl.width(), gl.height(), rgba);

    // Frame k's brightest spoke points at k o'clock (frame 1 at twelve); the
    // spoke behind it is fainter and the one ahead of it faintest.
    auto lum = [&](int frame, int spoke) {
        // Each spoke is 30 degrees from the next.
        const float a = (spoke % 12) * 3.14159265f / 6;
        // (frame - 1) / 3 maps frames 1, 4, 7 and 10 to the spinners at 40, 120, 200 and 280.
        const int cx = 40 + 80 * ((frame - 1) / 3), cy = 48;
        // Sine for x and cosine for y put spoke 0 straight up and turn clockwise, sampling 20.6
        // pixels out from the centre.
        const int x = cx + static_cast<int>(std::lround(std::sin(a) * 20.6f));
        const int y = cy + static_cast<int>(std::lround(std::cos(a) * 20.6f));
        const auto p = gl.readRGBA(x, y);
        return p.r + p.g + p.b;
    };
    for (int frame : {1, 4, 7, 10}) {
        // For frame 4: the head is spoke 3 (three o'clock), head + 11 wraps to spoke 2 behind it,
        // and head + 1 is spoke 4 ahead of it.
        const int head = frame - 1;
        EXPECT_GT(lum(frame, head), lum(frame, head + 11)) << frame;
        EXPECT_GT(lum(frame, head + 11), lum(frame, head + 1)) << frame;
    }
}

}  // namespace
