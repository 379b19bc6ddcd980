// The director's screenshots of a known frame in the launched game, on a
// tablet and a double-density phone: the size, the rows from the top of the
// scene as drawn (against glReadPixels), the bottom rows left out (held to
// the frame) and the texture made of one.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <vector>

#include "OWDirectorScreenshot.h"
#include "OWLayer.h"
#include "stage_fixture.h"

namespace {

class Screenshot : public dgtest::StageTest {
protected:
    // A scene of four quarters: red bottom-left, green bottom-right, blue
    // top-left, white top-right.
    void showQuarters() {
        OWScene* scene = OWScene::node();
        const CGSize s = director->winSize();
        const owColor4B colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        for (int i = 0; i < 4; ++i) {
            OWLayerColor* q = OWLayerColor::layerWithColor(colours[i], s.width / 2, s.height / 2);
            q->setPosition(CGPointMake(i % 2 ? s.width / 2 : 0, i / 2 ? s.height / 2 : 0));
            scene->addChild(q);
        }
        runScene(scene);
        director->drawScene();
    }
    // The colour at (x, y) of an image, y from the top.
    static std::vector<uint8_t> at(OWImage* image, uint32_t x, uint32_t y) {
        const uint8_t* p = image->pixels() + y * image->bytesPerRow() + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(Screenshot, AKnownFrameComesOutUprightAtItsSizeOnTabletAndPhoneHD) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD}) {
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(kind));
        ASSERT_TRUE(launchForStage(kind));
        showQuarters();
        const CGSize px = director->winSizeInPixels();
        const uint32_t W = static_cast<uint32_t>(px.width), H = static_cast<uint32_t>(px.height);
        std::vector<uint8_t> raw(static_cast<size_t>(W) * H * 4);
        glReadPixels(0, 0, static_cast<GLsizei>(W), static_cast<GLsizei>(H), GL_RGBA, GL_UNSIGNED_BYTE, raw.data());

        OWImage* shot = OWDirectorScreenshot::screenshotUIImage();
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->width(), W);
        ASSERT_EQ(shot->height(), H);
        // Row y of the picture is row H - 1 - y of the frame buffer.
        for (uint32_t y = 0; y < H; y += 7)
            for (uint32_t x = 0; x < W; x += 5) {
                const uint8_t* r = &raw[((H - 1 - y) * W + x) * 4];
                ASSERT_EQ(at(shot, x, y), (std::vector<uint8_t>{r[0], r[1], r[2], 255})) << x << "," << y;
            }
        EXPECT_EQ(at(shot, 2, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
        EXPECT_EQ(at(shot, W - 3, 2), (std::vector<uint8_t>{255, 255, 255, 255}));
        EXPECT_EQ(at(shot, 2, H - 3), (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(at(shot, W - 3, H - 3), (std::vector<uint8_t>{0, 255, 0, 255}));

        // Rows left out at the bottom; the count is held to the frame.
        const struct {
            int32_t rows;
            uint32_t height;
        } cuts[] = {{0, H}, {100, H - 100}, {-5, H}, {static_cast<int32_t>(H) - 1, 1}, {static_cast<int32_t>(H) + 10, 1}};
        for (const auto& c : cuts) {
            SCOPED_TRACE(c.rows);
            OWImage* cut = OWDirectorScreenshot::screenshotUIImageFromHeight(c.rows);
            ASSERT_NE(cut, nullptr);
            EXPECT_EQ(cut->width(), W);
            ASSERT_EQ(cut->height(), c.height);
            // The top rows are the frame's top rows.
            EXPECT_EQ(at(cut, 2, 0), at(shot, 2, 0));
            EXPECT_EQ(at(cut, W - 1, c.height - 1), at(shot, W - 1, c.height - 1));
        }

        OWTexture2D* texture = OWDirectorScreenshot::screenshotTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->contentSizeInPixels(), CGSizeMake(W, H));
    }
}

}  // namespace
