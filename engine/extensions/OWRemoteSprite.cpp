/*
 * Fetches pictures over HTTP and shows them in sprites. A shared downloader answers from an
 * in-memory cache ordered by recent use when the request allows it; otherwise it starts an HTTP
 * transfer whose answer is decoded on a worker and handed to callbacks. Each remote sprite shows a
 * placeholder texture and an optional spinner, starts its download when it is initialised, and
 * swaps in the picture on success or logs the reason on failure. The spinner's sheet comes from a
 * bundled file when there is one, or else is drawn here in memory. Pictures can also be saved as
 * PNG files under the library folder.
 */
#include "OWRemoteSprite.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <utility>
#include <vector>

#include "OWAction.h"
#include "OWAnimate.h"
#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWHTTPClient.h"
#include "OWImage.h"
#include "OWPaths.h"
#include "OWRunLoop.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "UIDevice.h"

// ================================================================ downloader

namespace {

// What a worker made of an answer: the picture, or why there is none.
struct Decoded {
    // Set when decoding succeeds; with the image present, deliver reports success.
    OWRef<OWImage> image;
    // Set when the status or the picture is rejected; both members stay empty when decode never
    // ran, and then deliver reports the transport's own error text.
    std::string error;
};

}  // namespace

struct OWImageDownloader::Impl {
    // The transfers run on this client's workers; pictures are decoded there too.
    OWHTTPClient http{kWorkerCount};
    // Main thread only: most recent first.
    std::list<std::pair<std::string, OWRef<OWImage>>> memoryCache;

    // For an image padded to a power of two, the row count is owNextPowerOfTwo of the height
    // rather than the height; an unpadded image with 400 bytes per row and 100 rows counts 40000
    // bytes.
    static std::size_t bytesOf(const OWImage* image) {
        const std::size_t rows = image->paddedToPowerOfTwo() ? owNextPowerOfTwo(image->height()) : image->height();
        return image->bytesPerRow() * rows;
    }

    void remember(const std::string& url, OWImage* image) {
        // Any older entry for the same URL goes first, so the list never holds duplicates, and a
        // picture too large to keep still evicts its stale copy.
        memoryCache.remove_if([&](const auto& entry) { return entry.first == url; });
        if (bytesOf(image) > kMemoryCacheBytes) return;
        memoryCache.emplace_front(url, OWRef<OWImage>(image));
        std::size_t total = 0;
        for (const auto& entry : memoryCache) total += bytesOf(entry.second.get());
        // Eviction starts from the back, the least recently used entry; the new front entry fits
        // the byte limit on its own, so eviction by bytes stops before reaching it.
        while (memoryCache.size() > kMemoryCacheCount || total > kMemoryCacheBytes) {
            total -= bytesOf(memoryCache.back().second.get());
            memoryCache.pop_back();
        }
    }

    // A linear search by URL; a hit is spliced to the front without copying so it becomes the most
    // recent, and the returned pointer stays owned by the list.
    OWImage* cached(const std::string& url) {
        for (auto it = memoryCache.begin(); it != memoryCache.end(); ++it) {
            if (it->first != url) continue;
            memoryCache.splice(memoryCache.begin(), memoryCache, it);
            return memoryCache.front().second.get();
        }
        return nullptr;
    }
};

OWImageDownloader& OWImageDownloader::sharedDownloader() {
    static OWImageDownloader downloader;
    return downloader;
}

OWImageDownloader::OWImageDownloader() : impl_(std::make_unique<Impl>()) {}

OWImageDownloader::~OWImageDownloader() = default;

bool OWImageDownloader::isDownloadableURL(const std::string& url) { return OWHTTPClient::isHTTPURL(url); }

std::shared_ptr<OWImageDownload> OWImageDownloader::start(const OWURLRequest& request, Success success,
                                                          Failure failure) {
    // The cache is used unless the request says to ignore local data; a hit calls success
    // synchronously with a null request and response, and returns no download handle.
    if (request.cachePolicy != OWURLRequestReloadIgnoringLocalCacheData) {
        if (OWImage* image = impl_->cached(request.url)) {
            // Holds a reference for the length of the callback, so a callback that clears the
            // cache does not free the picture while it is still being used.
            OWRef<OWImage> keep(image);
            if (success) success(nullptr, nullptr, image);
            return nullptr;
        }
    }
    OWHTTPRequest http;
    http.url = request.url;
    // A timeout of zero or less falls back to the sprite's default.
    http.timeoutInterval = request.timeoutInterval > 0 ? request.timeoutInterval : OWRemoteSprite::kDefaultTimeout;
    http.maxBodyBytes = kMaxBodyBytes;
    // Ignoring the local cache also sends Cache-Control: no-cache, so the request carries that
    // preference along with bypassing the memory cache.
    if (request.cachePolicy == OWURLRequestReloadIgnoringLocalCacheData)
        http.headers.emplace_back("Cache-Control", "no-cache");

    // Written by the worker, read on the main thread after the hand-over.
    auto decoded = std::make_shared<Decoded>();
    // Runs on the client's worker. A status outside 200 to 299 becomes an error, so 404 gives
    // "HTTP status 404". Otherwise the body is decoded with a side limit of kMaxPictureSide.
    auto decode = [decoded](OWHTTPResult& result) {
        const long status = result.response.statusCode;
        if (status < 200 || status > 299) {
            decoded->error = "HTTP status " + std::to_string(status);
            return;
        }
        const std::string& body = result.response.body;
        auto* image = new OWImage;
        if (!image->initWithData(reinterpret_cast<const uint8_t*>(body.data()), body.size(), kMaxPictureSide)) {
            // The half-built image is released, and the decoder's reason is appended in
            // parentheses only when it is non-empty.
            image->release();
            const std::string why = OWImage::lastError();
            decoded->error =
                "the answer is not a PNG or JPEG picture" + (why.empty() ? std::string() : " (" + why + ")");
            return;
        }
        // adopt takes over the reference from new without adding one; the body is then cleared to
        // free its memory before the hand-over.
        decoded->image = OWRef<OWImage>::adopt(image);
        result.response.body.clear();
    };
    // A raw pointer is enough because Impl lives as long as the downloader that owns it.
    Impl* impl = impl_.get();
    // request is captured by value, so the pointer passed to the callbacks stays valid for the
    // length of the call.
    auto deliver = [impl, decoded, request, success = std::move(success),
                    failure = std::move(failure)](OWHTTPResult& result) {
        OWHTTPURLResponse response;
        response.statusCode = result.response.statusCode;
        response.url = result.response.url;
        response.contentType = result.response.contentType;
        // Only a successful transport with a decoded image is cached and reported as success.
        if (result.ok() && decoded->image) {
            impl->remember(request.url, decoded->image.get());
            if (success) success(&request, &response, decoded->image.get());
            return;
        }
        // After a successful transport, the error comes from decode (a bad status or a bad
        // picture); otherwise it is the transport's own text, and a response is passed only when
        // one arrived.
        const std::string error = result.ok() ? decoded->error : result.errorText;
        if (failure) failure(&request, result.haveResponse ? &response : nullptr, error);
    };
    return impl_->http.start(std::move(http), decode, std::move(deliver));
}

// Only the memory cache is emptied; transfers in flight are unaffected and still cache their
// results when they finish.
void OWImageDownloader::removeAllCachedImages() { impl_->memoryCache.clear(); }

std::size_t OWImageDownloader::cachedImageCount() const { return impl_->memoryCache.size(); }

std::size_t OWImageDownloader::activeCount() const { return impl_->http.activeCount(); }

// ==================================================================== sprite

namespace {

bool bundleHasFile(const std::string& name) {
    struct stat st {};
    const std::string path = OWFileUtils::fullPathFromRelativePath(name);
    // True only for an existing regular file; a missing path or a directory gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Frame names run from 1, so the first frame is waitingLoad1.
std::string frameName(int i) { return "waitingLoad" + std::to_string(i); }

// The drawn sheet's frames, in pixels, as a sheet dictionary (format 0).
OWPlistValue drawnSheetDictionary(int side) {
    // Frames sit four to a row: frame index i is at column i % 4 and row i / 4, so with side 32
    // index 5 (waitingLoad6) is at x = 32, y = 32. This must match drawWaitingLoadSheet's layout,
    // and the destructor rebuilds the same dictionary to remove these frames.
    OWPlistValue frames = OWPlistValue::dict();
    for (int i = 0; i < OWRemoteSprite::kWaitingLoadFrameCount; ++i) {
        OWPlistValue f = OWPlistValue::dict();
        f.set("x", OWPlistValue::integer((i % 4) * side));
        f.set("y", OWPlistValue::integer((i / 4) * side));
        f.set("width", OWPlistValue::integer(side));
        f.set("height", OWPlistValue::integer(side));
        f.set("offsetX", OWPlistValue::integer(0));
        f.set("offsetY", OWPlistValue::integer(0));
        f.set("originalWidth", OWPlistValue::integer(side));
        f.set("originalHeight", OWPlistValue::integer(side));
        frames.set(frameName(i + 1), std::move(f));
    }
    OWPlistValue metadata = OWPlistValue::dict();
    metadata.set("format", OWPlistValue::integer(0));
    metadata.set("textureFileName", OWPlistValue::string(OWRemoteSprite::kWaitingLoadImage));
    OWPlistValue sheet = OWPlistValue::dict();
    sheet.set("frames", std::move(frames));
    sheet.set("metadata", std::move(metadata));
    return sheet;
}

int drawnSide() { return static_cast<int>(std::lround(32 * std::max(1.0f, owContentScaleFactor))); }

// Distance from p to the segment a-b.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    // t is the projection of p onto a-b, clamped to [0, 1] so the nearest point stays on the
    // segment; a zero-length segment measures the distance to a. For p = (0, 1), a = (0, 0), b =
    // (2, 0): t = 0 and the distance is 1.
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

}  // namespace

std::vector<uint8_t> OWRemoteSprite::drawWaitingLoadSheet(int side) {
    // The buffer holds a 4 × 3 grid of cells, so the layout fits at most twelve frames; the side
    // is clamped to 8 to 256 pixels first.
    side = std::clamp(side, 8, 256);
    const int w = 4 * side, h = 3 * side;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
    const float pi = 3.14159265f;
    // Spokes run from 22% to 42% of the side with a half-thickness of 5.5%; at side 32 that is
    // 7.04 to 13.44 with a radius of 1.76.
    const float inner = side * 0.22f, outer = side * 0.42f, radius = side * 0.055f;
    for (int frame = 0; frame < kWaitingLoadFrameCount; ++frame) {
        const int ox = (frame % 4) * side, oy = (frame / 4) * side;
        const float c = side / 2.0f;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                // Each spoke: bright at the frame's head, fading behind it
                // (clockwise on screen, starting at twelve o'clock).
                float alpha = 0, lum = 0;
                for (int s = 0; s < kWaitingLoadFrameCount; ++s) {
                    // Spoke 0 points straight up, because sin 0 = 0 and −cos 0 = −1 in image rows
                    // that grow downward.
                    const float angle = s * 2 * pi / kWaitingLoadFrameCount;
                    const float sx = std::sin(angle), sy = -std::cos(angle);
                    const float d = segmentDistance(px, py, c + sx * inner, c + sy * inner, c + sx * outer,
                                                    c + sy * outer);
                    // cover is 1 within radius − 0.5 of the spoke's axis and 0 beyond radius +
                    // 0.5, giving a one-pixel antialiased edge.
                    const float cover = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
                    // A dark rim one pixel wide keeps the spokes visible on light pictures.
                    const float rim = std::clamp(radius + 1.5f - d, 0.0f, 1.0f);
                    if (rim <= 0) continue;
                    // age counts how many frames ago spoke s was the head: the head has age 0, and
                    // strength falls linearly from 1 to 0.25 at the oldest spoke.
                    const int age = (frame - s + kWaitingLoadFrameCount) % kWaitingLoadFrameCount;
                    const float strength = 1.0f - age * (0.75f / (kWaitingLoadFrameCount - 1));
                    // Each pixel takes its values from the strongest spoke; lum is cover divided
                    // by rim, so it is 1 in a spoke's core (white) and falls towards 0 across the
                    // rim (dark).
                    const float a = std::max(cover * strength, rim * strength * 0.45f);
                    if (a > alpha) {
                        alpha = a;
                        lum = rim > 0 ? cover / std::max(rim, 1e-6f) : 0;
                    }
                }
                uint8_t* p = &rgba[(static_cast<std::size_t>(oy + y) * w + ox + x) * 4];
                // The grey level runs from 40 to 255 as lum runs from 0 to 1, and alpha is scaled
                // to 0 to 255.
                const uint8_t v = static_cast<uint8_t>(std::lround(40 + 215 * std::clamp(lum, 0.0f, 1.0f)));
                p[0] = v;
                p[1] = v;
                p[2] = v;
                p[3] = static_cast<uint8_t>(std::lround(255 * alpha));
            }
    }
    return rgba;
}

bool OWRemoteSprite::loadWaitingLoadSheet() {
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    // A bundled sheet is preferred; success is judged in both branches by whether the first frame
    // can now be found.
    if (bundleHasFile(kWaitingLoadSheet)) {
        frames->addSpriteFramesWithFile(kWaitingLoadSheet);
        return frames->spriteFrameByName(frameName(1)) != nullptr;
    }
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    OWTexture2D* texture = textures->textureForKey(kWaitingLoadImage);
    const int side = drawnSide();
    // A texture already cached under kWaitingLoadImage is reused, so the sheet is only drawn when
    // none exists.
    if (!texture) {
        const std::vector<uint8_t> pixels = drawWaitingLoadSheet(side);
        // The pool limits any autoreleased objects made while the image is built to this block.
        OWAutoreleasePool pool;
        OWImage* image = owMake(new OWImage, [&](OWImage* i) {
            return i->initWithPixels(static_cast<uint32_t>(4 * side), static_cast<uint32_t>(3 * side), pixels.data(),
                                     true, kOWImageAlphaLast);
        });
        if (!image) return false;
        texture = textures->addCGImage(image, kWaitingLoadImage);
        if (!texture) return false;
    }
    frames->addSpriteFramesWithDictionary(drawnSheetDictionary(side), texture);
    return frames->spriteFrameByName(frameName(1)) != nullptr;
}

OWRemoteSprite* OWRemoteSprite::spriteWithURL(const std::string& url, bool supportRetinaAndStandard,
                                              const std::string& saveImagePath) {
    return spriteWithURL(url, nullptr, nullptr, false, supportRetinaAndStandard, saveImagePath);
}

OWRemoteSprite* OWRemoteSprite::spriteWithURL(const std::string& url, OWTexture2D* placeholder,
                                              RemoteSpriteProtocol* delegate, bool loadingEffect,
                                              bool supportRetinaAndStandard, const std::string& saveImagePath) {
    // This URL form always ignores local data, so it never reads the memory cache.
    return spriteWithURLRequest(
        OWURLRequest::requestWithURL(url, OWURLRequestReloadIgnoringLocalCacheData, kDefaultTimeout), placeholder,
        delegate, loadingEffect, supportRetinaAndStandard, saveImagePath);
}

OWRemoteSprite* OWRemoteSprite::spriteWithURLRequest(const OWURLRequest& request, OWTexture2D* placeholder,
                                                     RemoteSpriteProtocol* delegate, bool loadingEffect,
                                                     bool supportRetinaAndStandard, const std::string& saveImagePath) {
    return owMake(new OWRemoteSprite, [&](OWRemoteSprite* s) {
        return s->initwithURLRequest(request, placeholder, delegate, loadingEffect, supportRetinaAndStandard,
                                     saveImagePath);
    });
}

bool OWRemoteSprite::initwithURLRequest(const OWURLRequest& request, OWTexture2D* placeholder,
                                        RemoteSpriteProtocol* delegate, bool loadingEffect,
                                        bool supportRetinaAndStandard, const std::string& saveImagePath) {
    if (!OWSprite::init()) return false;
    m_saveImagePath = saveImagePath;
    m_delegate = delegate;
    m_supportRetinaAndStandard = supportRetinaAndStandard;

    // A null placeholder leaves the sprite with a zero-sized texture rect until the picture
    // arrives.
    setTexture(placeholder);
    const CGSize size = placeholder ? placeholder->contentSize() : CGSizeZero;
    setTextureRect(CGRectMake(0, 0, size.width, size.height));

    if (loadingEffect) startSpinner();

    // url_ is kept only for the failure log.
    url_ = request.url;
    // The callbacks hold this sprite unretained: freeing it cancels them.
    download_ = OWImageDownloader::sharedDownloader().start(
        request,
        [this](const OWURLRequest* r, const OWHTTPURLResponse*, OWImage* image) { downloadSucceeded(r, image); },
        [this](const OWURLRequest*, const OWHTTPURLResponse*, const std::string& error) { downloadFailed(error); });
    return true;
}

OWRemoteSprite::~OWRemoteSprite() {
    // Cancelling stops callbacks that capture this raw pointer from running after the sprite is
    // gone.
    if (download_) download_->cancel();
    download_ = nullptr;
    // A spinner that never ran in a scene still has its action registered.
    if (m_waitingLoadSprite) m_waitingLoadSprite->stopAllActions();
    m_waitingLoadAction = nullptr;

    // The shared spinner sheet goes with every remote sprite; the frames that
    // other sprites hold keep its texture alive.
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    // Removal follows the same choice as loading: the bundled file when present, or else a
    // dictionary rebuilt with the same drawnSide so the frame names match.
    if (bundleHasFile(kWaitingLoadSheet))
        frames->removeSpriteFramesFromFile(kWaitingLoadSheet);
    else
        frames->removeSpriteFramesFromDictionary(drawnSheetDictionary(drawnSide()));
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kWaitingLoadImage);
}

void OWRemoteSprite::startSpinner() {
    // When the sheet cannot be loaded, the sprite keeps its placeholder and shows no spinner.
    if (!loadWaitingLoadSheet()) {
        std::fprintf(stderr, "OWRemoteSprite: the loading spinner's sheet cannot be loaded\n");
        return;
    }
    if (OWSpriteBatchNode* sheet = OWSpriteBatchNode::batchNodeWithFile(kWaitingLoadImage)) addChild(sheet, 1);

    OWSpriteFrameCache* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
    std::vector<OWSpriteFrame*> frames;
    for (int i = 1; i <= kWaitingLoadFrameCount; ++i)
        if (OWSpriteFrame* f = cache->spriteFrameByName(frameName(i))) frames.push_back(f);
    OWSprite* spinner = OWSprite::spriteWithSpriteFrameName(frameName(1));
    // Missing frames are skipped; when the first frame is missing or none are found,
    // m_waitingLoadSprite stays null and removeSpinner then does nothing.
    if (!spinner || frames.empty()) return;
    OWAnimation* animation = OWAnimation::animationWithFrames(frames, kWaitingLoadDelay);
    const CGSize size = contentSize();
    // The spinner is centred on the current content size, the placeholder's size, which puts it at
    // the origin when there is no placeholder.
    spinner->setPosition(CGPointMake(size.width / 2, size.height / 2));
    m_waitingLoadSprite = spinner;
    m_waitingLoadAction = OWRepeatForever::actionWithAction(OWAnimate::actionWithAnimation(animation, false));
    addChild(spinner, 1);
    spinner->runAction(m_waitingLoadAction.get());
}

void OWRemoteSprite::removeSpinner() {
    // Returns at once when there is no spinner, so both success and failure can call it, and
    // calling it again does no harm.
    if (!m_waitingLoadSprite) return;
    if (m_waitingLoadAction) m_waitingLoadSprite->stopAction(m_waitingLoadAction.get());
    removeChild(m_waitingLoadSprite, true);
    m_waitingLoadSprite = nullptr;
}

float OWRemoteSprite::screenScale() {
    OWDirector* director = OWDirector::currentDirector();
    // A window exactly 960 pixels wide gives 1; otherwise a pad gives 1 and any other device gives
    // 0.5.
    if (director && director->winSizeInPixels().width == 960) return 1.0f;
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? 1.0f : 0.5f;
}

void OWRemoteSprite::downloadSucceeded(const OWURLRequest* request, OWImage* image) {
    OWRef<OWRemoteSprite> keep(this);  // the delegate may take it out of the scene
    failureReason_.clear();
    removeSpinner();
    // The texture is cached under the URL; a cache-hit delivery passes a null request, so its key
    // is the empty string.
    OWTexture2D* texture = OWTextureCache::sharedTextureCache()->addCGImage(image, request ? request->url : "");
    setTexture(texture);
    const CGSize size = texture ? texture->contentSize() : CGSizeZero;
    setTextureRect(CGRectMake(0, 0, size.width, size.height));
    // The scale applies only when retina-and-standard support was requested, and it is applied
    // after the rect so it works on the new picture's size.
    if (m_supportRetinaAndStandard) setScale(screenScale());
    if (m_delegate) m_delegate->getRemoteSpriteCallback(image, m_saveImagePath);
}

void OWRemoteSprite::downloadFailed(const std::string& error) {
    // An empty error becomes "unknown failure"; the placeholder stays in place.
    failureReason_ = error.empty() ? "unknown failure" : error;
    std::fprintf(stderr, "OWRemoteSprite: cannot load %s: %s\n", url_.c_str(), failureReason_.c_str());
    removeSpinner();
}

// ---------------------------------------------------------------- saving

std::string OWRemoteSprite::libraryFileForSavePath(const std::string& saveImagePath) {
    if (saveImagePath.empty()) return "";
    // Joined to the folder as given: a leading "/" is the separator.
    const std::string name = saveImagePath.front() == '/' ? saveImagePath.substr(1) : saveImagePath;
    if (!owIsContainedRelativePath(name)) return "";
    return owLibraryDirectory() + "/" + name;
}

bool OWRemoteSprite::saveImageToLibrary(OWImage* image, const std::string& saveImagePath, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // A null, empty or zero-sized image, or one without a colour space, is refused before any file
    // work is done.
    if (!image || image->empty() || !image->hasColorSpace() || image->width() == 0 || image->height() == 0)
        return fail("no picture to save");
    const std::string path = libraryFileForSavePath(saveImagePath);
    if (path.empty()) return fail("the save path \"" + saveImagePath + "\" leaves the library folder");
    // The folder, from the data folder down, may not be a link out of it.
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string data = owDataDirectory();
    std::string why;
    // This takes the part of the folder after the data folder and its separator, so it requires
    // the library folder to begin with the data folder followed by '/'.
    if (!owMakeContainedDirectories(data, folder.substr(data.size() + 1), &why)) return fail(why);

    std::vector<uint8_t> bytes;
    if (!owEncodeStraightPNG(image->pixels(), static_cast<int>(image->width()), static_cast<int>(image->height()),
                             image->bytesPerRow(), bytes))
        return fail("cannot encode the picture");
    // The PNG bytes go through OWWriteFileAtomically, and its error text is passed on when the
    // write fails.
    if (!OWWriteFileAtomically(path, bytes.data(), bytes.size(), &why)) return fail(why);
    return true;
}
