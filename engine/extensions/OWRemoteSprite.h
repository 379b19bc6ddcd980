// A sprite whose picture comes from an http or https URL.
//
// The sprite shows its placeholder texture (or nothing) at once, optionally a
// spinner on top, and starts the download through the image downloader. The
// download runs on a worker thread; the answer comes back on the main thread,
// where the picture is registered in the shared texture cache under the URL,
// shown, scaled for the screen when asked, and handed to the delegate with the
// save path. A failed download (an address that is not http or https, a
// network error or time-out, an HTTP error status, an answer larger than
// OWImageDownloader::kMaxBodyBytes, data that is not a PNG or JPEG picture,
// a picture wider or higher than OWImageDownloader::kMaxPictureSide)
// keeps the placeholder, removes the spinner and logs why on stderr; the
// delegate is not told. A sprite freed while its download runs is never
// called back: freeing cancels the download.
//
// The spinner's sheet is "WaitingLoadRes.plist" with "WaitingLoadRes.png"
// (frames "waitingLoad1" to "waitingLoad12"). When the bundle has no such
// sheet, the sprite draws the twelve frames itself and registers them under
// the same names, so both cases behave alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "OWHTTPClient.h"
#include "OWSprite.h"
#include "OWPropertyList.h"

class OWAction;
class OWImage;

// ------------------------------------------------------------ the request

enum OWURLRequestCachePolicy : int32_t {
    // The downloader may answer from its memory cache.
    OWURLRequestUseProtocolCachePolicy = 0,
    // Always load from the network.
    OWURLRequestReloadIgnoringLocalCacheData = 1,
};

struct OWURLRequest {
    std::string url;
    int32_t cachePolicy = OWURLRequestUseProtocolCachePolicy;
    // Seconds the whole transfer may take (connection included).
    double timeoutInterval = 60;

    static OWURLRequest requestWithURL(const std::string& url, int32_t cachePolicy, double timeoutInterval) {
        return OWURLRequest{url, cachePolicy, timeoutInterval};
    }
};

struct OWHTTPURLResponse {
    long statusCode = 0;
    std::string url;  // after redirections
    std::string contentType;
};

// ------------------------------------------------------- the downloader

// One download in flight: cancel() (main thread) guarantees that neither
// callback runs afterwards and stops the transfer soon.
using OWImageDownload = OWHTTPTask;

// Downloads pictures on a few worker threads of its own (an OWHTTPClient,
// which also decodes them there) and answers on the main thread. Exactly one callback runs for each start (unless cancelled).
// A request whose cache policy allows it and whose URL the memory cache holds
// is answered at once, inside start(), with no request and no response.
class OWImageDownloader {
public:
    using Success = std::function<void(const OWURLRequest* request, const OWHTTPURLResponse* response, OWImage* image)>;
    using Failure =
        std::function<void(const OWURLRequest* request, const OWHTTPURLResponse* response, const std::string& error)>;

    // Answers larger than this are refused.
    static constexpr std::size_t kMaxBodyBytes = 16u << 20;
    // Pictures wider or higher than this (twice the largest screen's side in
    // points, so a "-hd" picture fits) are refused from their header, before
    // they are decoded.
    static constexpr uint32_t kMaxPictureSide = 2048;
    // Pictures kept in the memory cache (most recently delivered), and the
    // most pixel memory they may take together.
    static constexpr std::size_t kMemoryCacheCount = 16;
    static constexpr std::size_t kMemoryCacheBytes = 64u << 20;
    static constexpr unsigned kWorkerCount = 4;

    // The process's downloader, made on first use; its workers end when the
    // process exits.
    static OWImageDownloader& sharedDownloader();

    // Main thread only. Answers a handle while the download runs, nullptr
    // when it was answered from the memory cache.
    std::shared_ptr<OWImageDownload> start(const OWURLRequest& request, Success success, Failure failure);

    // Main thread only.
    void removeAllCachedImages();
    std::size_t cachedImageCount() const;
    // Downloads started and not yet called back or cancelled.
    std::size_t activeCount() const;

    // Whether a URL may be downloaded: http or https with a host.
    static bool isDownloadableURL(const std::string& url);

    OWImageDownloader();
    ~OWImageDownloader();
    OWImageDownloader(const OWImageDownloader&) = delete;
    OWImageDownloader& operator=(const OWImageDownloader&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ------------------------------------------------------------ the sprite

// Told on the main thread when a remote sprite's picture has arrived.
class RemoteSpriteProtocol {
public:
    virtual ~RemoteSpriteProtocol() = default;
    virtual void getRemoteSpriteCallback(OWImage* image, const std::string& saveImagePath) = 0;
};

class OWRemoteSprite : public OWSprite {
public:
    static constexpr const char* kWaitingLoadSheet = "WaitingLoadRes.plist";
    static constexpr const char* kWaitingLoadImage = "WaitingLoadRes.png";
    static constexpr int kWaitingLoadFrameCount = 12;
    static constexpr float kWaitingLoadDelay = 0.1f;
    static constexpr double kDefaultTimeout = 60;

    // No placeholder, no delegate, no spinner.
    static OWRemoteSprite* spriteWithURL(const std::string& url, bool supportRetinaAndStandard,
                                         const std::string& saveImagePath);
    // A request that always loads from the network, with a 60-second time-out.
    static OWRemoteSprite* spriteWithURL(const std::string& url, OWTexture2D* placeholder,
                                         RemoteSpriteProtocol* delegate, bool loadingEffect,
                                         bool supportRetinaAndStandard, const std::string& saveImagePath);
    static OWRemoteSprite* spriteWithURLRequest(const OWURLRequest& request, OWTexture2D* placeholder,
                                                RemoteSpriteProtocol* delegate, bool loadingEffect,
                                                bool supportRetinaAndStandard, const std::string& saveImagePath);

    OWRemoteSprite() = default;
    ~OWRemoteSprite() override;
    std::string className() const override { return "OWRemoteSprite"; }

    bool initwithURLRequest(const OWURLRequest& request, OWTexture2D* placeholder, RemoteSpriteProtocol* delegate,
                            bool loadingEffect, bool supportRetinaAndStandard, const std::string& saveImagePath);

    RemoteSpriteProtocol* delegate() const { return m_delegate; }
    void setDelegate(RemoteSpriteProtocol* delegate) { m_delegate = delegate; }
    OWSprite* waitingLoadSprite() const { return m_waitingLoadSprite; }
    OWAction* waitingLoadAction() const { return m_waitingLoadAction.get(); }
    const std::string& saveImagePath() const { return m_saveImagePath; }
    bool supportRetinaAndStandard() const { return m_supportRetinaAndStandard; }
    // Whether the download is still under way.
    bool isLoading() const { return download_ && !download_->isFinished(); }
    // Why the last download failed ("" while loading or after a success).
    const std::string& failureReason() const { return failureReason_; }

    // The scale a downloaded picture gets with supportRetinaAndStandard.
    static float screenScale();

    // The spinner's sheet and texture in the shared caches: from the bundle
    // when it has them, else drawn here. Answers false when neither works.
    static bool loadWaitingLoadSheet();
    // The drawn sheet: 4 x 3 frames of `side` pixels, straight RGBA,
    // rows from the top, 4 * side wide and 3 * side high.
    static std::vector<uint8_t> drawWaitingLoadSheet(int side);

    // Where a delegate saves a picture: the save path taken inside the
    // private library folder (a leading "/" or not). "" when the path is
    // empty or would leave that folder.
    static std::string libraryFileForSavePath(const std::string& saveImagePath);
    // Writes `image` as PNG to libraryFileForSavePath(saveImagePath) through
    // a temporary file, making missing folders. False with a reason otherwise.
    static bool saveImageToLibrary(OWImage* image, const std::string& saveImagePath, std::string* error = nullptr);

private:
    void downloadSucceeded(const OWURLRequest* request, OWImage* image);
    void downloadFailed(const std::string& error);
    void removeSpinner();
    void startSpinner();

    RemoteSpriteProtocol* m_delegate = nullptr;  // not retained
    OWSprite* m_waitingLoadSprite = nullptr;     // not retained: a child
    OWRef<OWAction> m_waitingLoadAction;
    std::string m_saveImagePath;
    bool m_supportRetinaAndStandard = false;

    std::string url_;
    std::string failureReason_;
    std::shared_ptr<OWImageDownload> download_;
};
