// The GL view on the offscreen driver: a real GL ES 1.1 context, buffers laid
// out for the view's size and scale, presented frames read back, and the
// projection helpers checked against hand-computed matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "EAGLView.h"
#include "ES1Renderer.h"
#include "OWApplication.h"
#include "OWConfiguration.h"
#include "OWRunLoop.h"

#include <SDL2/SDL.h>

namespace {

struct Pixel {
    uint8_t r, g, b, a;
};

// glFinish first, so every queued command has reached the buffer before the single pixel is read;
// coordinates count from the bottom-left as in GL.
Pixel readPixel(int x, int y) {
    glFinish();
    uint8_t px[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return Pixel{px[0], px[1], px[2], px[3]};
}

// All views here come from this helper except the multisampling and zero-size cases, which pass
// their own arguments to viewWithFrame.
EAGLView* retainedView(CGSize size, const char* format = kEAGLColorFormatRGBA8, GLenum depth = 0) {
    return EAGLView::viewWithFrame(CGRect{CGPointZero, size}, format, depth, true, nullptr, false, 0);
}

class GLViewTest : public ::testing::Test {
protected:
    OWAutoreleasePool pool;
};

TEST_F(GLViewTest, SurfaceFollowsLayoutAndContentScale) {
    OWRef<EAGLView> view = retainedView(CGSizeMake(64, 48));
    ASSERT_TRUE(view);
    // Creating the view already makes its context current, but the surface stays zero-sized until
    // the first layoutSubviews.
    EXPECT_EQ(view->surfaceSize(), CGSizeZero) << "no size before the first layout";
    ASSERT_NE(view->context(), nullptr);
    EXPECT_EQ(EAGLContext::currentContext(), view->context());

    view->layoutSubviews();
    EXPECT_EQ(view->surfaceSize(), CGSizeMake(64, 48));

    // 64 x 48 points at scale 2 give 128 x 96 pixels; the bounds checked below stay in points.
    view->setContentScaleFactor(2.0f);
    EXPECT_EQ(view->surfaceSize(), CGSizeMake(128, 96)) << "double density doubles the pixels, not the points";
    EXPECT_EQ(view->bounds().size, CGSizeMake(64, 48));
    // The whole doubled surface is drawable, not only the first size's corner.
    EXPECT_EQ(EAGLContext::currentContext(), view->context());
    glViewport(0, 0, 128, 96);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // (120, 90) lies outside the first 64 x 48 surface, so blue there shows the storage itself was
    // resized, not only the reported size.
    EXPECT_EQ(readPixel(120, 90).b, 255);
}

TEST_F(GLViewTest, PresentedFrameReadsBack) {
    OWRef<EAGLView> view = retainedView(CGSizeMake(32, 32));
    ASSERT_TRUE(view);
    view->layoutSubviews();
    glViewport(0, 0, 32, 32);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A red square in the lower-left quarter.
    glEnable(GL_SCISSOR_TEST);
    // 16 x 16 from the origin is the lower-left quarter of 32 x 32: (4, 4) falls inside it and
    // (24, 24) outside.
    glScissor(0, 0, 16, 16);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    view->swapBuffers();

    const Pixel in = readPixel(4, 4), out = readPixel(24, 24);
    EXPECT_EQ(in.r, 255);
    EXPECT_EQ(in.g, 0);
    EXPECT_EQ(out.r, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLViewTest, DepthBufferOnlyWhenAskedAndOnlyItIsDiscarded) {
    OWConfigurationOverrides o;
    // Discard support is forced on, so the discard path runs whatever the driver reports; the
    // assertion in the loop shows each view picked the override up.
    o.supportsDiscardFramebuffer = true;
    OWConfiguration::setOverrides(o);
    struct Case {
        GLenum depth;
        bool hasDepth;
    };
    for (const Case c : {Case{0, false}, Case{GL_DEPTH_COMPONENT16_OES, true}, Case{GL_DEPTH_COMPONENT24_OES, true}}) {
        SCOPED_TRACE(c.depth);
        OWRef<EAGLView> view = retainedView(CGSizeMake(16, 16), kEAGLColorFormatRGB565, c.depth);
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->discardFramebufferSupported());
        view->layoutSubviews();
        EXPECT_EQ(view->renderer()->depthBits() > 0, c.hasDepth);
        view->swapBuffers();
        // The list of attachments discarded at the last swap is empty exactly in the case without
        // depth.
        EXPECT_EQ(view->lastDiscardedAttachments().empty(), !c.hasDepth);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the discard names the surface's attachments";
    }
    OWConfiguration::clearOverrides();
}

TEST_F(GLViewTest, MultisamplingUsesNoMoreSamplesThanAskedOrAvailable) {
    OWRef<EAGLView> view = EAGLView::viewWithFrame(CGRectMake(0, 0, 16, 16), kEAGLColorFormatRGBA8, 0, false,
                                                   nullptr, true, 8);
    ASSERT_TRUE(view);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    // samplesToUse may be lower than the 8 asked for, but must match GL_SAMPLES of the context
    // actually made.
    EXPECT_LE(view->renderer()->samplesToUse(), 8u);
    EXPECT_EQ(view->renderer()->samplesToUse(), static_cast<unsigned>(samples));
}

TEST_F(GLViewTest, ViewThatCannotMakeASurfaceIsNil) {
    // A zero-sized frame with every other argument at its default gives nullptr.
    EXPECT_EQ(EAGLView::viewWithFrame(CGRectMake(0, 0, 0, 0)), nullptr);
}

// Without a display SDL would quietly fall back to drawing offscreen; that
// driver is taken only when asked for. Run in a fresh process, where SDL
// has not picked a driver yet.
TEST(GLViewNoDisplay, NoDisplayIsAnErrorUnlessOffscreenIsAsked) {
    // With the threadsafe style each EXPECT_EXIT re-runs the test binary and runs only this test
    // in the child, so SDL starts there uninitialised.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints the layer's error to stderr, where EXPECT_EXIT matches it, and exits 0 on
    // success or 3 on failure; the empty pattern accepts any output.
    auto attempt = [](bool askOffscreen) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (askOffscreen)
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        auto* layer = new CAEAGLLayer;
        const bool ok = layer->initWithSize(CGSizeMake(32, 32), kEAGLColorFormatRGBA8, 0, 0, false);
        std::fprintf(stderr, "%s\n", layer->error().c_str());
        layer->release();
        std::exit(ok ? 0 : 3);
    };
    EXPECT_EXIT(attempt(false), ::testing::ExitedWithCode(3), "no display was found");
    EXPECT_EXIT(attempt(true), ::testing::ExitedWithCode(0), "");
}

TEST_F(GLViewTest, PixelFormatNames) {
    // Only the exact name gives RGB565: the RGBA8 name, an empty string, a partial name and a
    // different case all fall back to RGBA8.
    EXPECT_EQ(EAGLView::convertPixelFormat("EAGLColorFormat565"), static_cast<GLenum>(GL_RGB565_OES));
    for (const char* other : {kEAGLColorFormatRGBA8, "", "565", "eaglcolorformat565"}) {
        EXPECT_EQ(EAGLView::convertPixelFormat(other), static_cast<GLenum>(GL_RGBA8_OES)) << other;
    }
}

TEST_F(GLViewTest, SurfaceConversionScalesByBackingOverBounds) {
    OWRef<EAGLView> view = retainedView(CGSizeMake(20, 10));
    ASSERT_TRUE(view);
    view->setContentScaleFactor(2.0f);
    // Bounds of 20 x 10 at scale 2: (5, 5) becomes (10, 10), and a rect's origin and size are each
    // doubled.
    EXPECT_EQ(view->convertPointFromViewToSurface(CGPointMake(5, 5)), CGPointMake(10, 10));
    EXPECT_EQ(view->convertRectFromViewToSurface(CGRectMake(1, 2, 3, 4)), CGRectMake(2, 4, 6, 8));
}

class RecordingTouchDelegate : public EAGLTouchDelegate {
public:
    void touchesBegan(const UITouchSet& t, UIEvent*) override { add("began", t); }
    void touchesMoved(const UITouchSet& t, UIEvent*) override { add("moved", t); }
    void touchesEnded(const UITouchSet& t, UIEvent*) override { add("ended", t); }
    void touchesCancelled(const UITouchSet& t, UIEvent*) override { add("cancelled", t); }
    void add(const char* phase, const UITouchSet& t) {
        for (UITouch* touch : t) seen.emplace_back(phase, touch->locationInView());
    }
    std::vector<std::pair<std::string, CGPoint>> seen;
};

TEST_F(GLViewTest, WindowMouseEventsReachTheTouchDelegateInPoints) {
    OWRef<EAGLView> view = retainedView(CGSizeMake(100, 50));
    ASSERT_TRUE(view);
    view->setContentScaleFactor(2.0f);  // a window of 200 x 100 pixels
    RecordingTouchDelegate delegate;
    view->setTouchDelegate(&delegate);
    OWApplication* app = OWApplication::sharedApplication();
    app->reset();
    app->setTouchView(view);
    const Uint32 windowID = view->windowID();
    ASSERT_NE(windowID, 0u);
    app->becomeActive();
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    loop->setEventHandler([app](const SDL_Event& e) { app->handleEvent(e); });

    SDL_Event down{}, up{}, elsewhere{};
    down.type = SDL_MOUSEBUTTONDOWN;
    // The fields run type, timestamp, windowID, which, button, state, clicks, padding, x, y; (50,
    // 30) in pixels is (25, 15) in points at scale 2.
    down.button = SDL_MouseButtonEvent{SDL_MOUSEBUTTONDOWN, 0, windowID, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0, 50, 30};
    up = down;
    up.type = up.button.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    elsewhere = down;
    elsewhere.button.windowID = windowID + 1000;  // another window's clicks are not this view's
    // The other window's click is pushed first; had it been delivered, the delegate would hold
    // three entries, not two.
    for (SDL_Event* e : {&elsewhere, &down, &up}) ASSERT_EQ(SDL_PushEvent(e), 1);
    loop->runOnce();
    ASSERT_EQ(delegate.seen.size(), 2u);
    EXPECT_EQ(delegate.seen[0].first, "began");
    EXPECT_EQ(delegate.seen[0].second, CGPointMake(25, 15));
    EXPECT_EQ(delegate.seen[1].first, "ended");
    loop->setEventHandler(nullptr);
    app->reset();
}

// Matrix helpers, against values worked out by hand.
class ProjectionTest : public GLViewTest {
protected:
    // Any view makes a context current; the modelview is set to identity so each helper's matrix
    // is read back on its own.
    void SetUp() override {
        view = retainedView(CGSizeMake(8, 8));
        ASSERT_TRUE(view);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void modelview(GLfloat m[16]) { glGetFloatv(GL_MODELVIEW_MATRIX, m); }
    OWRef<EAGLView> view;
};

TEST_F(ProjectionTest, PerspectiveIsTheStandardFrustum) {
    // fovy 60, aspect 2, near 1, far 100: ymax = tan 30° ≈ 0.577 and xmax ≈ 1.155, so m[0] ≈ 0.866
    // and m[5] ≈ 1.732; m[10] = -(100 + 1) / (100 - 1) and m[14] = -2 · 100 · 1 / 99.
    owApplyPerspective(60, 2, 1, 100);
    GLfloat m[16];
    modelview(m);
    const float ymax = std::tan(3.1415927f / 6), xmax = 2 * ymax;
    EXPECT_NEAR(m[0], 1 / xmax, 1e-5);
    EXPECT_NEAR(m[5], 1 / ymax, 1e-5);
    EXPECT_NEAR(m[10], -101.0f / 99.0f, 1e-5);
    EXPECT_NEAR(m[11], -1, 1e-6);
    EXPECT_NEAR(m[14], -200.0f / 99.0f, 1e-5);
}

TEST_F(ProjectionTest, LookAtRotatesThenTranslates) {
    // Looking down -z from (1, 2, 5): no rotation, then the eye moves to the origin.
    owApplyLookAt(1, 2, 5, 1, 2, 0, 0, 1, 0);
    GLfloat m[16];
    modelview(m);
    // Column-major: entries 12 to 14 hold the translation, the negated eye.
    const GLfloat expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -5, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;

    // Looking along -x from (5, 0, 0): the view's x axis is world -z.
    glLoadIdentity();
    owApplyLookAt(5, 0, 0, 0, 0, 0, 0, 1, 0);
    modelview(m);
    // forward = (-1, 0, 0) and side = forward × up = (0, 0, -1), stored in the first row (m[8]);
    // the third row is -forward, so m[2] = 1, and the eye maps to z = -5.
    const GLfloat side[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -5, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], side[i], 1e-6) << i;
}

TEST_F(ProjectionTest, LookAtWithEyeOnCentreKeepsZeroAxes) {
    GLfloat m[16];
    // Eye and centre coincide, so the forward vector is zero; the nine rotation entries must come
    // out 0, not NaN, and m[15] stays 1.
    owLookAtMatrix(m, 3, 3, 3, 3, 3, 3, 0, 1, 0);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(m[i], 0.0f) << i;
    EXPECT_FALSE(std::isnan(m[0]));
    EXPECT_EQ(m[15], 1.0f);
}

}  // namespace
