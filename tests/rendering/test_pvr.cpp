/*
 * Builds version-2 texture files in memory and checks both how owPVRParse reads them and how
 * OWTexture2D and OWTexturePVR upload them into GL. pvrFile writes the 52-byte header with put32
 * and appends texels or a byte pattern. The parse tests compare the resulting OWPVRLayout level by
 * level against the block rules, and run a table of broken files that must all be refused. The
 * upload tests write files (plain, gzip or the OWZ wrapper) under tmpPath, load them in a live GL
 * context and sample the drawn result. The PVRUpload fixture clears configuration overrides and
 * the premultiplied-alpha flag before each test so no test sees another's settings.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "OWConfiguration.h"
#include "OWTexture2D.h"
#include "OWTexturePVR.h"
#include "ow_test_gl.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Type codes as written into the low bits of the header word at offset 16; the tests pass them as
// pvrFile's type argument.
enum : uint32_t {
    RGBA4444 = 0x10, RGBA5551 = 0x11, RGBA8888 = 0x12, RGB565 = 0x13, RGB555 = 0x14, RGB888 = 0x15,
    I8 = 0x16, AI88 = 0x17, PVRTC2 = 0x18, PVRTC4 = 0x19, BGRA8888 = 0x1A, A8 = 0x1B,
};

// Writes v little-endian, lowest byte first. For example 52 becomes 34 00 00 00 at offsets
// at..at+3. The caller must have sized b to at least at + 4.
void put32(Bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A version-2 header followed by `texels` (or `dataLength` bytes of a
// pattern when no texels are given, cut to `present` bytes when asked).
Bytes pvrFile(uint32_t w, uint32_t h, uint32_t type, uint32_t dataLength, const Bytes& texels = {},
              long present = -1, uint32_t alphaMask = 0xFF, const char* tag = "PVR!") {
    // Fields not set below (offsets 12 and 24 to 36) stay zero. Height goes at 4 and width at 8,
    // so the order of the w and h arguments matters.
    Bytes b(52, 0);
    put32(b, 0, 52);
    put32(b, 4, h);
    put32(b, 8, w);
    put32(b, 16, 0x8000 | type);  // flag bits above the type are not read
    put32(b, 20, dataLength);
    put32(b, 40, alphaMask);
    for (int i = 0; i < 4; ++i) b[44 + i] = static_cast<unsigned char>(tag[i]);
    put32(b, 48, 1);
    // Given texels are appended whole and dataLength is not checked against them. This lets a test
    // state a length that differs from what follows.
    if (!texels.empty()) {
        b.insert(b.end(), texels.begin(), texels.end());
    } else {
        // The pattern byte is i * 7 truncated to 8 bits. present lets the header claim more data
        // than the file holds, for example dataLength 16 with only 15 bytes present.
        std::size_t n = present < 0 ? dataLength : static_cast<std::size_t>(present);
        for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(i * 7));
    }
    return b;
}

// Everything not set here keeps OWPVRCapabilities' defaults. Some cases below also lower
// maxTextureSize.
OWPVRCapabilities caps(bool npot = false, bool bgra = false) {
    OWPVRCapabilities c;
    c.supportsNPOT = npot;
    c.supportsBGRA8888 = bgra;
    return c;
}

// Collects only the first numberOfMipmaps lengths, so unused slots in mipmaps never enter the
// comparison.
std::vector<uint32_t> levelLengths(const OWPVRLayout& l) {
    std::vector<uint32_t> v;
    for (int i = 0; i < l.numberOfMipmaps; ++i) v.push_back(l.mipmaps[i].len);
    return v;
}

TEST(PVRParse, LevelWalkFollowsBlockRules) {
    struct Case {
        const char* what;
        uint32_t w, h, type, dataLength;
        std::vector<uint32_t> levels;
        int32_t format;
    };
    // The dataLength of each case is exactly the sum of its levels. For RGB565 8 x 2 the first
    // level is 8 * 2 * 2 = 32 bytes and the 4 x 1 level gets the 8 bytes that remain.
    const Case cases[] = {
        // Every level from 8 x 8 down is 32 bytes (two blocks each way).
        {"PVRTC 4 bpp 256 x 256, all levels", 256, 256, PVRTC4, 32768 + 8192 + 2048 + 512 + 128 + 4 * 32,
         {32768, 8192, 2048, 512, 128, 32, 32, 32, 32}, kOWPixelFormatPVRTC4},
        {"PVRTC 2 bpp 64 x 64, one level", 64, 64, PVRTC2, 1024, {1024}, kOWPixelFormatPVRTC2},
        // 1 x 1 counts as 2 x 2; as the last level it is cut to the bytes left.
        {"RGBA8888 4 x 4, three levels", 4, 4, RGBA8888, 64 + 16 + 4, {64, 16, 4}, kOWPixelFormatRGBA8888},
        {"RGB565 8 x 2", 8, 2, RGB565, 32 + 8, {32, 8}, kOWPixelFormatRGB565},
        {"A8 2 x 2", 2, 2, A8, 4, {4}, kOWPixelFormatA8},
        {"I8 2 x 2", 2, 2, I8, 4, {4}, kOWPixelFormatI8},
        {"AI88 2 x 2", 2, 2, AI88, 8, {8}, kOWPixelFormatAI88},
        {"RGBA4444 2 x 2", 2, 2, RGBA4444, 8, {8}, kOWPixelFormatRGBA4444},
        {"RGBA5551 2 x 2", 2, 2, RGBA5551, 8, {8}, kOWPixelFormatRGB5A1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = pvrFile(c.w, c.h, c.type, c.dataLength);
        OWPVRLayout layout;
        // caps() denies NPOT and BGRA, so every case uses power-of-two sides and formats that need
        // no extension.
        ASSERT_TRUE(owPVRParse(f.data(), f.size(), caps(), &layout));
        EXPECT_EQ(levelLengths(layout), c.levels);
        EXPECT_EQ(layout.format, c.format);
        EXPECT_EQ(layout.width, c.w);
        EXPECT_EQ(layout.height, c.h);
        // The first level must point into the caller's buffer just past the 52-byte header. This
        // shows the layout refers to the bytes rather than holding its own copy.
        EXPECT_EQ(layout.mipmaps[0].address, f.data() + 52);
        // hasAlpha follows the default alpha mask of 0xFF that pvrFile writes.
        EXPECT_TRUE(layout.hasAlpha);
    }
    // The expected 32768 matches the first level of the 256 x 256 PVRTC 4 bpp case above.
    EXPECT_EQ(owPVRLevelSize(8 /* PVRTC 4 bpp row */, 256, 256), 32768u);
}

TEST(PVRParse, AlphaMaskAndSidesThatAreNotPowersOfTwo) {
    // An alpha mask of zero is expected to clear hasAlpha.
    Bytes opaque = pvrFile(2, 2, RGBA8888, 16, {}, -1, 0);
    OWPVRLayout layout;
    ASSERT_TRUE(owPVRParse(opaque.data(), opaque.size(), caps(), &layout));
    EXPECT_FALSE(layout.hasAlpha);

    // 100 x 64 at 4 bytes per texel is 25600 bytes, exactly one level. With NPOT allowed, parsing
    // must stop there with a single level.
    Bytes npot = pvrFile(100, 64, RGBA8888, 100 * 64 * 4);
    EXPECT_FALSE(owPVRParse(npot.data(), npot.size(), caps(false), &layout));
    EXPECT_TRUE(owPVRParse(npot.data(), npot.size(), caps(true), &layout));
    EXPECT_EQ(layout.numberOfMipmaps, 1);
}

TEST(PVRParse, RejectsEveryMalformedFile) {
    Bytes rgba2x2 = pvrFile(2, 2, RGBA8888, 16);
    struct Case {
        const char* what;
        Bytes file;
        OWPVRCapabilities caps;
    };
    // Each case breaks one rule. Several aim at overflow: 0xFFFFFFF0 must not wrap around the
    // remaining-bytes check, and 0x80000000 sides must not wrap the size product. A 4 x 4 RGBA8888
    // level needs 64 bytes, and the second (2 x 2) level needs 16 but only 10 remain. A 16 x 16
    // PVRTC 4 bpp level needs 128 bytes but only 100 are given. 2048 exceeds a maxTextureSize of
    // 1024 on either side.
    const Case cases[] = {
        {"empty", {}, caps()},
        {"shorter than the header", Bytes(rgba2x2.begin(), rgba2x2.begin() + 51), caps()},
        {"wrong tag", pvrFile(2, 2, RGBA8888, 16, {}, -1, 0xFF, "PVR?"), caps()},
        {"RGB 555", pvrFile(2, 2, RGB555, 8), caps()},
        {"RGB 888", pvrFile(2, 2, RGB888, 12), caps()},
        {"unknown type", pvrFile(2, 2, 0x7F, 16), caps()},
        {"no data", pvrFile(2, 2, RGBA8888, 0), caps()},
        {"data length past the end", pvrFile(2, 2, RGBA8888, 16, {}, 15), caps()},
        {"data length far past the end", pvrFile(2, 2, RGBA8888, 0xFFFFFFF0u, {}, 16), caps()},
        {"level 0 cut short", pvrFile(4, 4, RGBA8888, 60), caps()},
        {"second level cut short", pvrFile(4, 4, RGBA8888, 64 + 10), caps()},
        {"PVRTC level cut short", pvrFile(16, 16, PVRTC4, 100), caps()},
        // Seventeen 1 x 1 levels of 16 bytes each.
        {"more than sixteen levels", pvrFile(1, 1, RGBA8888, 17 * 16), caps()},
        {"zero width", pvrFile(0, 2, RGBA8888, 16), caps(true)},
        {"zero height", pvrFile(2, 0, RGBA8888, 16), caps(true)},
        {"BGRA without the extension", pvrFile(2, 2, BGRA8888, 16), caps(false, false)},
        {"huge sides", pvrFile(0x80000000u, 0x80000000u, RGBA8888, 64), caps()},
        {"wider than the driver takes", pvrFile(2048, 1, A8, 4096), [] { auto c = caps(); c.maxTextureSize = 1024; return c; }()},
        {"taller than the driver takes", pvrFile(1, 2048, A8, 4096), [] { auto c = caps(); c.maxTextureSize = 1024; return c; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OWPVRLayout layout;
        EXPECT_FALSE(owPVRParse(c.file.data(), c.file.size(), c.caps, &layout));
    }
    // The same file that fails without the BGRA capability must parse with it. It is then reported
    // under the RGBA8888 pixel format.
    Bytes bgra = pvrFile(2, 2, BGRA8888, 16);
    OWPVRLayout layout;
    EXPECT_TRUE(owPVRParse(bgra.data(), bgra.size(), caps(false, true), &layout));
    EXPECT_EQ(layout.format, kOWPixelFormatRGBA8888);
}

// ---- Files uploaded into GL textures ----

std::string tmpPath(const std::string& name) {
    // OW_TEST_TMP, when set, replaces /tmp. The pvr_ prefix keeps these files apart from others in
    // the same folder.
    const char* dir = std::getenv("OW_TEST_TMP");
    return std::string(dir ? dir : "/tmp") + "/pvr_" + name;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the caller reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

Bytes gzipped(const Bytes& data) {
    z_stream s{};
    // A window-bits value of 31 (15 plus 16) makes zlib write a gzip wrapper instead of a raw zlib
    // stream.
    deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // Sizing the buffer from deflateBound lets a single Z_FINISH call compress everything in one
    // pass.
    Bytes out(deflateBound(&s, data.size()) + 32);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    // total_out is the compressed length, so the unused tail of the buffer is dropped.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Produces a 16-byte header followed by a zlib stream from compress(). Bytes 12 to 15 hold the
// uncompressed length big-endian: for 68 bytes they are 00 00 00 44.
Bytes owzWrapped(const Bytes& data) {
    uLongf n = compressBound(data.size());
    Bytes stream(n);
    // n enters holding the buffer size and comes back holding the compressed size, which the
    // resize below uses.
    compress(stream.data(), &n, data.data(), data.size());
    stream.resize(n);
    uint32_t len = static_cast<uint32_t>(data.size());
    Bytes f = {'O', 'W', 'Z', '!', 0, 0, 0, 2, 0, 0, 0, 0, static_cast<unsigned char>(len >> 24),
               static_cast<unsigned char>(len >> 16), static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
    f.insert(f.end(), stream.begin(), stream.end());
    return f;
}

// Rows from the top: red, green / blue, white.
const Bytes kQuadrants = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// Each test gets its own 64 x 64 GL context and autorelease pool, created before SetUp runs.
struct PVRUpload : ::testing::Test {
    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;
    void SetUp() override {
        // Without a working context every GL expectation would fail, so the test stops here and
        // reports the context's error.
        ASSERT_TRUE(gl.ok()) << gl.error();
        OWConfiguration::clearOverrides();
        // Reset because a test below sets it to true. Otherwise a later test would inherit
        // premultiplied alpha.
        OWTexture2D::PVRImagesHavePremultipliedAlpha(false);
    }
    void TearDown() override { OWConfiguration::clearOverrides(); }

    // The tests treat a nullptr result as the file failing to load or upload.
    OWTexture2D* load(const std::string& path) {
        return owMake(new OWTexture2D, [&](OWTexture2D* t) { return t->initWithPVRFile(path); });
    }
    void expectQuadrants(OWTexture2D* t) {
        gl.begin2D();
        t->setAliasTexParameters();
        t->drawInRect(CGRectMake(0, 0, 64, 64));
        // GL window coordinates count y upward, so y 48 lies in the upper half. Each point is the
        // centre of one 32 x 32 quadrant of the 2 x 2 texture stretched over the window.
        auto tl = gl.readRGBA(16, 48), tr = gl.readRGBA(48, 48), bl = gl.readRGBA(16, 16), br = gl.readRGBA(48, 16);
        EXPECT_EQ((std::vector<int>{tl.r, tl.g, tl.b}), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ((std::vector<int>{tr.r, tr.g, tr.b}), (std::vector<int>{0, 255, 0}));
        EXPECT_EQ((std::vector<int>{bl.r, bl.g, bl.b}), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ((std::vector<int>{br.r, br.g, br.b}), (std::vector<int>{255, 255, 255}));
    }
};

TEST_F(PVRUpload, PlainGzipAndOWZFilesGiveTheSameTexture) {
    Bytes file = pvrFile(2, 2, RGBA8888, 16, kQuadrants);
    // The upper-case suffix of the gzip variant is still expected to load like the others.
    const std::pair<std::string, Bytes> variants[] = {
        {"plain.pvr", file}, {"packed.PVR.GZ", gzipped(file)}, {"wrapped.pvr.owz", owzWrapped(file)}};
    for (const auto& [name, bytes] : variants) {
        SCOPED_TRACE(name);
        writeFile(tmpPath(name), bytes);
        OWTexture2D* t = load(tmpPath(name));
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->name(), 0u);
        EXPECT_EQ(t->pixelsWide(), 2u);
        EXPECT_EQ(t->pixelsHigh(), 2u);
        // A 2 x 2 texture needs no padding, so the texture coordinates reach the full 1.
        EXPECT_EQ(t->maxS(), 1.f);
        EXPECT_EQ(t->maxT(), 1.f);
        EXPECT_EQ(t->pixelFormat(), kOWPixelFormatRGBA8888);
        EXPECT_FALSE(t->hasPremultipliedAlpha());
        expectQuadrants(t);
    }
}

// Here OWTexturePVR is used directly, so the mipmap count and format are checked on the reader
// itself.
TEST_F(PVRUpload, EveryUncompressedFormatAndMipmapChainUploads) {
    struct Case {
        uint32_t type;
        uint32_t bytesPerTexel;
        int32_t format;
    };
    const Case cases[] = {{RGBA4444, 2, kOWPixelFormatRGBA4444}, {RGBA5551, 2, kOWPixelFormatRGB5A1},
                          {RGBA8888, 4, kOWPixelFormatRGBA8888}, {RGB565, 2, kOWPixelFormatRGB565},
                          {A8, 1, kOWPixelFormatA8},             {I8, 1, kOWPixelFormatI8},
                          {AI88, 2, kOWPixelFormatAI88}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // 8 x 8 down to 1 x 1: four levels.
        uint32_t n = (64 + 16 + 4 + 1) * c.bytesPerTexel;
        // Each loop pass overwrites the same file. The reader is created from the new contents
        // every time.
        writeFile(tmpPath("format.pvr"), pvrFile(8, 8, c.type, n));
        OWTexturePVR* pvr = OWTexturePVR::pvrTextureWithContentsOfFile(tmpPath("format.pvr"));
        ASSERT_NE(pvr, nullptr);
        EXPECT_EQ(pvr->numberOfMipmaps(), 4);
        EXPECT_EQ(pvr->format(), c.format);
        EXPECT_NE(pvr->name(), 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// The texture created from the file must keep the GL name after the reader it came from is freed.
// A reader that keeps its own name deletes it when freed.
TEST_F(PVRUpload, TextureTakesTheReadersNameOver) {
    writeFile(tmpPath("own.pvr"), pvrFile(2, 2, RGBA8888, 16, kQuadrants));
    // The flag is read at load time, so it has to be set before load for hasPremultipliedAlpha to
    // be true.
    OWTexture2D::PVRImagesHavePremultipliedAlpha(true);
    OWTexture2D* t = load(tmpPath("own.pvr"));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->hasPremultipliedAlpha());
    // The reader is gone; the name must still hold the texels.
    EXPECT_TRUE(glIsTexture(t->name()));
    expectQuadrants(t);

    // A file URL must load the same file as a path, while the http URL below must give nullptr.
    OWTexturePVR* reader = OWTexturePVR::pvrTextureWithContentsOfURL("file://" + tmpPath("own.pvr"));
    ASSERT_NE(reader, nullptr);
    GLuint name = reader->name();
    // The extra retain keeps the reader alive through the drain. The release after it is then the
    // last one, and it frees the reader.
    reader->retain();
    pool.drainCurrent();
    reader->release();  // not retained: freeing the reader deletes its texture
    EXPECT_FALSE(glIsTexture(name));
    // An http URL is expected to give nullptr; only file URLs are read.
    EXPECT_EQ(OWTexturePVR::pvrTextureWithContentsOfURL("http://example.invalid/a.pvr"), nullptr);
}

TEST_F(PVRUpload, FilesThatCannotBeReadOrUploadedGiveNil) {
    Bytes pvrtc = pvrFile(8, 8, PVRTC4, 32);  // one 8 x 8 level: two blocks each way
    // The garbage files are filled with one repeated byte, so none of them holds a valid header or
    // stream for its suffix. pvrtc.pvr is valid, but SetUp cleared the overrides, so its upload is
    // expected to be refused.
    const std::pair<std::string, Bytes> files[] = {
        {"garbage.pvr", Bytes(100, 0x41)},
        {"short.pvr", pvrFile(2, 2, RGBA8888, 16, {}, 8)},
        {"empty.pvr", pvrFile(2, 2, RGBA8888, 0)},
        {"garbage.pvr.gz", Bytes(100, 0x1f)},
        {"garbage.pvr.owz", Bytes(100, 0x4f)},
        {"pvrtc.pvr", pvrtc},
        // A side of 2^25: past any driver's maximum; its zeros pack small.
        {"wide.pvr.gz", gzipped(pvrFile(1u << 25, 1, A8, 1u << 25, Bytes(1u << 25, 0)))},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        writeFile(tmpPath(name), bytes);
        EXPECT_EQ(load(tmpPath(name)), nullptr);
    }
    // A path that names no file must give nullptr as well.
    EXPECT_EQ(load(tmpPath("absent.pvr")), nullptr);

    // A driver that claims PVRTC but cannot take it still answers nil.
    OWConfigurationOverrides o;
    // The override claims PVRTC support even where the driver lacks the extension. The check below
    // only runs on drivers that lack it.
    o.supportsPVRTC = true;
    OWConfiguration::setOverrides(o);
    if (!OWConfiguration::sharedConfiguration()->checkForGLExtension("GL_IMG_texture_compression_pvrtc")) {
        EXPECT_EQ(load(tmpPath("pvrtc.pvr")), nullptr);
    }
    // Failed uploads must not leave a GL error behind for later calls to see.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The override switches the BGRA check, but the drawing check below only runs when the driver
// really has one of the two BGRA extensions.
TEST_F(PVRUpload, BGRADataFollowsTheDriversAnswer) {
    Bytes bgra = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};  // same picture as BGRA
    writeFile(tmpPath("bgra.pvr"), pvrFile(2, 2, BGRA8888, 16, bgra));
    OWConfigurationOverrides o;
    // With BGRA support denied, the parse is expected to refuse the file, so loading gives
    // nullptr.
    o.supportsBGRA8888 = false;
    OWConfiguration::setOverrides(o);
    EXPECT_EQ(load(tmpPath("bgra.pvr")), nullptr);

    o.supportsBGRA8888 = true;
    OWConfiguration::setOverrides(o);
    OWTexture2D* t = load(tmpPath("bgra.pvr"));
    // Either extension name counts as support.
    bool driverHasBGRA = OWConfiguration::sharedConfiguration()->checkForGLExtension("GL_EXT_texture_format_BGRA8888") ||
                         OWConfiguration::sharedConfiguration()->checkForGLExtension("GL_APPLE_texture_format_BGRA8888");
    if (driverHasBGRA) {
        ASSERT_NE(t, nullptr);
        expectQuadrants(t);
    }
}

}  // namespace
