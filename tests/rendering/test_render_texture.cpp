// Render texture: sizes at content scales 1 and 2, drawing into the target
// and reading it back (row order, encodings), the GL state after end(), saving
// inside the player's data folder, and the sprite showing the target upright.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OWConfiguration.h"
#include "EAGLView.h"
#include "OWDirector.h"
#include "OWScene.h"
#include "OWImage.h"
#include "OWLayer.h"
#include "OWRenderTexture.h"
#include "OWSprite.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// A director whose display size the tests choose.
class SizedDirector : public OWDirector {
public:
    // The factory is passed to sharedDirectorWith, which here hands back the shared director.
    // Point and pixel sizes are then set separately so the tests can give them different content
    // scales.
    static void install(CGSize points, CGSize pixels) {
        auto* d = static_cast<SizedDirector*>(sharedDirectorWith([]() -> OWDirector* { return new SizedDirector; }));
        d->setWinSizes(points, pixels);
    }
};

// The side of the test window in pixels. Both the GL context and the default director use it.
constexpr int kWindow = 64;

struct RenderTextureTest : ::testing::Test {
    OWTestGLContext gl{kWindow, kWindow};
    OWAutoreleasePool pool;

    // The order matters: the context must exist before the director and configuration are set up,
    // and begin2D prepares the context for drawing last.
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1;
        SizedDirector::install(CGSizeMake(kWindow, kWindow), CGSizeMake(kWindow, kWindow));
        OWConfiguration::clearOverrides();
        // Dropped along with the overrides so one test's settings do not carry into the next.
        OWConfiguration::purgeSharedConfiguration();
        gl.begin2D();
    }
    // TearDown resets the global content scale too, since some tests set it to 2.
    void TearDown() override {
        owContentScaleFactor = 1;
        OWConfiguration::clearOverrides();
        OWConfiguration::purgeSharedConfiguration();
        // Drains objects made during the test before the fixture's pool and context are destroyed.
        OWAutoreleasePool::drainCurrent();
    }

    // A filled rectangle at a window position in pixels (scale 1).
    static OWLayerColor* box(owColor4B c, float x, float y, float w, float h) {
        // The layer is made at width w and height h, and then placed at (x, y).
        OWLayerColor* l = OWLayerColor::layerWithColor(c, w, h);
        l->setPosition(CGPointMake(x, y));
        return l;
    }
    static std::vector<uint8_t> fileBytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        // Reads the whole file as raw bytes. A missing file gives an empty vector.
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

TEST_F(RenderTextureTest, SizesFollowTheContentScale) {
    struct Case {
        float scale;
        unsigned wide, high;
        float contentW, contentH;
    };
    // A 100 x 50 target is rounded up to 128 x 64 at scale 1. At scale 2 it becomes 200 x 100
    // pixels, rounded up to 256 x 128. The content size stays the unrounded pixel size.
    for (const Case& c : {Case{1, 128, 64, 100, 50}, Case{2, 256, 128, 200, 100}}) {
        owContentScaleFactor = c.scale;
        OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(100, 50);
        ASSERT_NE(rt, nullptr) << c.scale;
        OWTexture2D* t = rt->texture();
        EXPECT_EQ(t->pixelsWide(), c.wide) << c.scale;
        EXPECT_EQ(t->pixelsHigh(), c.high) << c.scale;
        EXPECT_EQ(t->contentSizeInPixels(), CGSizeMake(c.contentW, c.contentH)) << c.scale;
        EXPECT_EQ(t->pixelFormat(), kOWPixelFormatRGBA8888);
        OWSprite* s = rt->sprite();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->parent(), rt);
        EXPECT_EQ(s->texture(), t);
        // The sprite's size is in points, so it stays 100 x 50 at both scales.
        EXPECT_EQ(s->contentSize(), CGSizeMake(100, 50)) << c.scale;
        // A scale of minus one flips the sprite vertically.
        EXPECT_EQ(s->scaleY(), -1);
        // The blend expects colours already multiplied by alpha.
        EXPECT_EQ(s->blendFunc(), (owBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
        // The target starts transparent black.
        std::optional<std::vector<uint8_t>> raw = rt->getUIImageAsDataFromBuffer(kOWImageFormatRawData);
        ASSERT_TRUE(raw);
        // The readback covers only the content area, not the rounded texture. At scale 1 that is
        // 100 * 50 * 4 = 20000 bytes.
        EXPECT_EQ(raw->size(), static_cast<size_t>(c.contentW * c.contentH * 4));
        EXPECT_EQ(std::count(raw->begin(), raw->end(), 0), static_cast<long>(raw->size()));
    }
}

TEST_F(RenderTextureTest, ReadBackComesTopRowFirstInEveryEncoding) {
    OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(8, 4);
    ASSERT_NE(rt, nullptr);
    // Blue everywhere, red on the upper two rows (window y 2 and 3).
    rt->beginWithClear(0, 0, 1, 1);
    // Drawn in window coordinates, where y counts up, so y 2 to 3 are the upper two rows of the
    // 4-row target.
    box(owColor4B{255, 0, 0, 255}, 0, 2, 8, 2)->visit();
    rt->end();

    // Raw data runs top row first, so the red window rows 2 to 3 come out as rows 0 and 1 of the
    // data.
    std::optional<std::vector<uint8_t>> raw = rt->getUIImageAsDataFromBuffer(kOWImageFormatRawData);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 8u * 4 * 4);
    // Each row is 8 pixels of 4 bytes. Index 0 is red, 2 is blue and 3 is alpha.
    for (int y = 0; y < 4; ++y) {
        const uint8_t* px = raw->data() + static_cast<size_t>(y) * 8 * 4;
        const bool red = y < 2;
        EXPECT_EQ(px[0], red ? 255 : 0) << "row " << y;
        EXPECT_EQ(px[2], red ? 0 : 255) << "row " << y;
        EXPECT_EQ(px[3], 255) << "row " << y;
    }

    std::optional<std::vector<uint8_t>> png = rt->getUIImageAsDataFromBuffer(kOWImageFormatPNG);
    ASSERT_TRUE(png);
    OWImage* decoded = OWImage::imageWithData(png->data(), png->size());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width(), 8u);
    EXPECT_EQ(decoded->height(), 4u);
    // The PNG must decode to exactly the same bytes as the raw readback, so the PNG path keeps the
    // same row order.
    EXPECT_TRUE(std::equal(raw->begin(), raw->end(), decoded->pixels()));

    // Both the named JPG format and the value 7 are expected to give JPEG data.
    for (int32_t format : {int32_t{kOWImageFormatJPG}, int32_t{7}}) {
        std::optional<std::vector<uint8_t>> jpeg = rt->getUIImageAsDataFromBuffer(format);
        ASSERT_TRUE(jpeg) << format;
        ASSERT_GE(jpeg->size(), 3u);
        EXPECT_EQ((*jpeg)[0], 0xFF);
        EXPECT_EQ((*jpeg)[1], 0xD8);
        OWImage* j = OWImage::imageWithData(jpeg->data(), jpeg->size());
        ASSERT_NE(j, nullptr);
        EXPECT_GT(j->pixels()[0], 200) << "top-left is red";
        // (3 * 8) * 4 is the first pixel of row 3, the bottom row. The loose limits allow for
        // JPEG's lossy encoding.
        EXPECT_LT(j->pixels()[(3 * 8) * 4], 50) << "bottom-left has no red";
    }

    // The picture form is upright too, with straight alpha.
    OWImage* image = rt->getUIImageFromBuffer();
    // The image from getUIImageFromBuffer must match the raw bytes exactly.
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(std::equal(raw->begin(), raw->end(), image->pixels()));
}

// The box and the target are given in points, but the readback is in pixels. So each point row
// must land on two pixel rows.
TEST_F(RenderTextureTest, DrawingLandsOnTheSamePixelsAtContentScaleTwo) {
    // A 64 x 64 pixel display of 32 x 32 points.
    owContentScaleFactor = 2;
    // The 32 x 32 point size over a 64-pixel window gives a content scale of 2. The pixel sizes
    // stay as before.
    SizedDirector::install(CGSizeMake(32, 32), CGSizeMake(kWindow, kWindow));
    OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(8, 4);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 0, 1, 1);
    // The upper half in points: pixel rows 4 to 7 of 16 x 8.
    box(owColor4B{255, 0, 0, 255}, 0, 2, 8, 2)->visit();
    rt->end();
    std::optional<std::vector<uint8_t>> raw = rt->getUIImageAsDataFromBuffer(kOWImageFormatRawData);
    ASSERT_TRUE(raw);
    // 8 x 4 points at scale 2 is 16 x 8 pixels.
    ASSERT_EQ(raw->size(), 16u * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x : {0, 15}) {
            // Only the first and last columns are checked, which catches a drawing that covers
            // only part of each row.
            const uint8_t* px = raw->data() + (static_cast<size_t>(y) * 16 + static_cast<size_t>(x)) * 4;
            EXPECT_EQ(px[0], y < 4 ? 255 : 0) << x << "," << y;
        }
    // The test puts back the usual director sizes so later tests do not inherit these.
    SizedDirector::install(CGSizeMake(kWindow, kWindow), CGSizeMake(kWindow, kWindow));
}

TEST_F(RenderTextureTest, TranslucentContentIsSavedWithStraightAlpha) {
    OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(4, 4);
    ASSERT_NE(rt, nullptr);
    // The clear colour is taken as given, with colour already multiplied by alpha.
    rt->clear(0.5f, 0, 0, 0.5f);
    std::optional<std::vector<uint8_t>> raw = rt->getUIImageAsDataFromBuffer(kOWImageFormatRawData);
    ASSERT_TRUE(raw);
    // The raw readback keeps the stored, multiplied values: 0.5 of 255 is about 128.
    EXPECT_NEAR((*raw)[0], 128, 1);
    EXPECT_NEAR((*raw)[3], 128, 1);
    std::optional<std::vector<uint8_t>> png = rt->getUIImageAsDataFromBuffer(kOWImageFormatPNG);
    ASSERT_TRUE(png);
    OWImage* decoded = OWImage::imageWithData(png->data(), png->size());
    ASSERT_NE(decoded, nullptr);
    // The PNG divides by alpha: 128 / 128 * 255 gives straight red 255, with alpha still about
    // 128.
    EXPECT_EQ(decoded->pixels()[0], 255);
    EXPECT_NEAR(decoded->pixels()[3], 128, 1);
}

// The state set up below must come back after end(), except the viewport. The viewport returns to
// the display size, not to the odd one set here.
TEST_F(RenderTextureTest, EndPutsBackWhatBeginChanged) {
    OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(16, 16);
    ASSERT_NE(rt, nullptr);
    // Another framebuffer bound, an odd viewport, a clear colour and a matrix.
    GLuint tex = 0, other = 0;
    // A real 4 x 4 texture gives the other framebuffer a colour attachment, so binding it is
    // valid.
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    owGLGenFramebuffers(1, &other);
    owGLBindFramebuffer(other);
    owGLFramebufferTexture2D(GL_COLOR_ATTACHMENT0_OES, tex, 0);
    glViewport(1, 2, 3, 4);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(3, 4, 0);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    // Between begin and end, the target's framebuffer and its 16 x 16 viewport are in force.
    rt->begin();
    EXPECT_EQ(owGLCurrentFramebuffer(), static_cast<GLint>(rt->framebuffer()));
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 16);
    EXPECT_EQ(vp[3], 16);
    rt->end();
    // clear is called after end, and the state below must still be put back after it.
    rt->clear(1, 0, 1, 1);

    EXPECT_EQ(owGLCurrentFramebuffer(), static_cast<GLint>(other));
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], kWindow) << "the display size, whatever it was before";
    EXPECT_EQ(vp[3], kWindow);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.25f);
    EXPECT_FLOAT_EQ(clear[1], 0.5f);
    EXPECT_FLOAT_EQ(clear[2], 0.75f);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // The modelview matrix and stack depth must be the same, so begin and end push and pop evenly.
    EXPECT_TRUE(std::equal(before, before + 16, after));
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The test puts back the default framebuffer and identity matrix so later tests do not start
    // with these.
    owGLBindFramebuffer(0);
    owGLDeleteFramebuffers(1, &other);
    glDeleteTextures(1, &tex);
    glLoadIdentity();
}

TEST_F(RenderTextureTest, WithoutFramebufferObjectsNothingIsMade) {
    OWConfigurationOverrides o;
    // An extension list made of only the NPOT extension leaves no framebuffer objects, so no
    // target can be made.
    o.extensions = "GL_OES_texture_npot";
    OWConfiguration::setOverrides(o);
    EXPECT_EQ(OWRenderTexture::renderTextureWithWidth(16, 16), nullptr);
    OWConfiguration::clearOverrides();
    // Negative or zero sides must give nullptr even with normal extensions.
    EXPECT_EQ(OWRenderTexture::renderTextureWithWidth(-1, 16), nullptr);
    EXPECT_EQ(OWRenderTexture::renderTextureWithWidth(16, 0), nullptr);
}

TEST_F(RenderTextureTest, AFormatThatCannotBeDrawnIntoRaises) {
    // An alpha-only target is not colour-renderable.
    try {
        // An alpha-only format cannot be drawn into, so this call must raise instead of returning.
        OWRenderTexture::renderTextureWithWidth(16, 16, kOWPixelFormatA8);
        ADD_FAILURE() << "an incomplete framebuffer must raise";
    } catch (const ow::Exception& e) {
        // The name and reason are compared exactly, so changing either string breaks this test.
        EXPECT_EQ(e.name(), "Render Texture");
        EXPECT_EQ(e.reason(), "Could not attach texture to framebuffer");
    }
    // Even after the exception, the default framebuffer must be bound again.
    EXPECT_EQ(owGLCurrentFramebuffer(), 0);
}

// Relative names are placed under the data folder. An absolute path is used as it stands. Any name
// with . or .. parts, empty parts or no text is refused.
TEST_F(RenderTextureTest, SavesStayInTheDataFolderUnlessAFullPathIsGiven) {
    // The test requires XDG_DATA_HOME to be set and expects the save folder to sit beneath it.
    const std::string folder = OWRenderTexture::saveFolder();
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(folder, std::string(data) + "/dapplegrove");

    // The target is cleared to opaque green, which the read-back check below relies on.
    OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(4, 4);
    ASSERT_NE(rt, nullptr);
    rt->clear(0, 1, 0, 1);
    const std::string scratch = owtest::scratchDir("render_texture");
    struct Case {
        std::string name;
        std::string path;  // "" = refused
    };
    // An empty path means the name must be refused, both by savePath and by saveBuffer.
    const Case cases[] = {
        {"rt-shot.png", folder + "/rt-shot.png"},
        {"shots/rt-shot.png", folder + "/shots/rt-shot.png"},
        {scratch + "/full.png", scratch + "/full.png"},
        {"../escape.png", ""},
        {"shots/../../escape.png", ""},
        {"./here.png", ""},
        {"a//b.png", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OWRenderTexture::savePath(c.name), c.path) << c.name;
        // Removing the file first means the image read below comes from this save. For refused
        // names it removes the file the escape would have made.
        std::filesystem::remove(c.path.empty() ? folder + "/../escape.png" : c.path);
        // saveBuffer is expected to succeed exactly when savePath gives a path.
        EXPECT_EQ(rt->saveBuffer(c.name, kOWImageFormatPNG), !c.path.empty()) << c.name;
        if (c.path.empty()) continue;
        OWImage* back = OWImage::imageWithContentsOfFile(c.path);
        ASSERT_NE(back, nullptr) << c.name;
        // Index 1 is the green channel of the first pixel, taken from the green clear.
        EXPECT_EQ(back->pixels()[1], 255) << c.name;
    }
    // No refused name may have written outside the folder.
    EXPECT_FALSE(std::filesystem::exists(folder + "/../escape.png"));
    // The plain save writes JPEG.
    ASSERT_TRUE(rt->saveBuffer("rt-plain.jpg"));
    // saveBuffer with no format argument is expected to write JPEG data.
    const std::vector<uint8_t> jpeg = fileBytes(folder + "/rt-plain.jpg");
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // A folder that cannot be written to: NO, and nothing left behind.
    EXPECT_FALSE(rt->saveBuffer("/proc/rt-denied.png"));

    // Folders in the data folder that are symbolic links: followed while
    // they stay inside it, refused when they lead out (nothing written there).
    const std::string outside = owtest::scratchDir("render_texture_outside");
    // Any earlier run's file is removed so the checks below test only this run.
    std::filesystem::remove_all(outside + "/shot.png");
    // The folder that in-link points at has to exist first.
    std::filesystem::create_directories(folder + "/kept");
    struct LinkCase {
        const char* link;
        std::string target;
        bool saved;
    };
    // out-link leads outside the folder, in-link stays inside, and hop stays inside but points at
    // out-link, so it also leads outside.
    const LinkCase links[] = {
        {"out-link", outside, false},
        {"in-link", folder + "/kept", true},
        {"hop", folder + "/out-link", false},  // a link inside that leads to one out
    };
    for (const LinkCase& c : links) {
        // Any link from an earlier run is removed first, because create_directory_symlink fails
        // when the name exists.
        std::filesystem::remove(folder + "/" + c.link);
        std::filesystem::create_directory_symlink(c.target, folder + "/" + c.link);
    }
    for (const LinkCase& c : links) {
        for (const std::string& name : {std::string(c.link) + "/shot.png", std::string(c.link) + "/deeper/shot.png"}) {
            // Each link is also tried with a subfolder under it. A refused save must create
            // neither the file nor the deeper folder outside.
            EXPECT_EQ(rt->saveBuffer(name, kOWImageFormatPNG), c.saved) << name;
            EXPECT_FALSE(std::filesystem::exists(outside + "/shot.png")) << name;
            EXPECT_FALSE(std::filesystem::exists(outside + "/deeper")) << name;
        }
    }
    // A save through in-link must land in the real folder it points at, with the deeper subfolder
    // created.
    EXPECT_TRUE(std::filesystem::exists(folder + "/kept/deeper/shot.png"));
}

TEST_F(RenderTextureTest, ReplacingTheSpriteOnlyStoresThePointer) {
    OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(4, 4);
    ASSERT_NE(rt, nullptr);
    OWSprite* first = rt->sprite();
    OWSprite* other = OWSprite::spriteWithTexture(first->texture());
    // The count is taken first so the test can show setSprite added no retain.
    const unsigned count = other->retainCount();
    // The new sprite is only stored. It is not retained or added as a child, and the first sprite
    // stays the only child.
    rt->setSprite(other);
    EXPECT_EQ(rt->sprite(), other);
    EXPECT_EQ(other->retainCount(), count);
    EXPECT_EQ(other->parent(), nullptr);
    EXPECT_EQ(first->parent(), rt);
    EXPECT_EQ(rt->children()->count(), 1u);
}

// Checks that the flip on the sprite shows the target the right way up when drawn in the window.
TEST_F(RenderTextureTest, TheSpriteShowsTheTargetUpright) {
    OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(32, 16);
    ASSERT_NE(rt, nullptr);
    // Green, with a red block in the target's top-left corner (window
    // pixels x 0..7, y 8..15) and a blue one at the bottom right.
    rt->beginWithClear(0, 1, 0, 1);
    // In window coordinates y counts up, so x 0 to 7, y 8 to 15 is the target's top-left corner.
    box(owColor4B{255, 0, 0, 255}, 0, 8, 8, 8)->visit();
    box(owColor4B{0, 0, 255, 255}, 24, 0, 8, 8)->visit();
    rt->end();

    // Shown centred at (32, 32): the sprite covers x 16..47, y 24..39.
    gl.begin2D(0, 0, 0, 1);
    // The target is placed by its centre. At (32, 32) its 32 x 16 sprite covers x 16 to 47 and y
    // 24 to 39.
    rt->setPosition(CGPointMake(32, 32));
    rt->visit();
    auto at = [&](int x, int y) { return gl.readRGBA(x, y); };
    // (18, 37) falls inside the red block, which is drawn at x 16 to 23, y 32 to 39. (45, 26)
    // falls inside the blue block, at x 40 to 47, y 24 to 31.
    EXPECT_EQ(at(18, 37).r, 255) << "red at the top left";
    EXPECT_EQ(at(45, 26).b, 255) << "blue at the bottom right";
    EXPECT_EQ(at(30, 30).g, 255) << "green elsewhere";
    EXPECT_EQ(at(10, 10).g, 0) << "nothing outside";

    std::vector<uint8_t> rgba;
    // Rows are read from the top (y 63) down, so the saved PNG is upright.
    for (int y = kWindow - 1; y >= 0; --y)
        for (int x = 0; x < kWindow; ++x) {
            const auto p = at(x, y);
            rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
        }
    // The picture is written to the scratch folder so it can be looked at; the test does not
    // compare it with anything.
    owtest::writePNG(owtest::scratchDir("render_texture_view") + "/screen.png", kWindow, kWindow, rgba);
}

}  // namespace
