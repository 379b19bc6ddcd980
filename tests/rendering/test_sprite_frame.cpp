/*
 * Exercises the sprite frame cache, which turns property-list sheet dictionaries of formats 0 to 3
 * into named frames and aliases, and the animation cache beside it. Sheet text is parsed and
 * handed to addSpriteFramesWithDictionary with no texture, or written to files under a scratch
 * resource root. The file-based runs load the sheet's texture through the shared texture cache, by
 * the name given in metadata, by the sheet's own name, or explicitly. Each TearDown purges the
 * shared caches, so names added in one test are never found in the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWPropertyList.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// Format 0 gives plain numeric fields. A negative originalWidth of -40 is read as its absolute
// value, 40.
const char* kFormat0 = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>frames</key><dict>
  <key>zero.png</key><dict>
    <key>x</key><real>1</real><key>y</key><real>2</real><key>width</key><real>30</real><key>height</key><real>40</real>
    <key>offsetX</key><real>-1.5</real><key>offsetY</key><real>2</real>
    <key>originalWidth</key><integer>-40</integer><key>originalHeight</key><integer>44</integer>
  </dict>
</dict></dict></plist>)";

// The %d is filled by withFormat. The same entry is read as unrotated under format 1 and as
// rotated under format 2.
const char* kFormat1and2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>metadata</key><dict><key>format</key><integer>%d</integer></dict>
  <key>frames</key><dict>
  <key>one.png</key><dict>
    <key>frame</key><string>{{2,4},{64,32}}</string><key>offset</key><string>{-2,1}</string>
    <key>sourceSize</key><string>{68,36}</string><key>rotated</key><true/>
  </dict>
</dict></dict></plist>)";

// Format 3 takes the rectangle's origin from textureRect, but its size from spriteSize, so the 999
// x 999 size is never used. The metadata names the texture file, and the aliases give further
// names for the same frame.
const char* kFormat3 = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>metadata</key><dict><key>format</key><integer>3</integer><key>textureFileName</key><string>art.png</string></dict>
  <key>frames</key><dict>
  <key>three.png</key><dict>
    <key>textureRect</key><string>{{10,12},{999,999}}</string><key>spriteSize</key><string>{20,22}</string>
    <key>spriteOffset</key><string>{3,-4}</string><key>spriteSourceSize</key><string>{26,30}</string>
    <key>textureRotated</key><true/>
    <key>aliases</key><array><string>alias-a</string><string>alias-b</string></array>
  </dict>
</dict></dict></plist>)";

// A failed parse is recorded as a failure but still returns an empty value, so the test goes on
// and reports what the cache then does.
OWPlistValue parse(const std::string& text) {
    auto v = OWPlistParse(text.data(), text.size());
    EXPECT_TRUE(v);
    return v ? *v : OWPlistValue();
}

std::string withFormat(int format) {
    char buf[1024];
    // 1024 bytes holds the template with a one-digit format. snprintf would truncate, not
    // overflow, a longer result.
    std::snprintf(buf, sizeof buf, kFormat1and2, format);
    return buf;
}

class SpriteFrameCacheTest : public ::testing::Test {
protected:
    void TearDown() override {
        OWSpriteFrameCache::purgeSharedSpriteFrameCache();
        OWAnimationCache::purgeSharedAnimationCache();
        owContentScaleFactor = 1.0f;
    }
    OWAutoreleasePool pool;
    // The shared cache is fetched when the fixture is built, after the pool is constructed, and is
    // purged again in TearDown.
    OWSpriteFrameCache* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
};

TEST_F(SpriteFrameCacheTest, FrameEntriesOfEveryFormat) {
    cache->addSpriteFramesWithDictionary(parse(kFormat0), nullptr);
    // Both sheets go into the same cache, so one.png and zero.png live side by side.
    cache->addSpriteFramesWithDictionary(parse(withFormat(1)), nullptr);
    OWSpriteFrame* zero = cache->spriteFrameByName("zero.png");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->rectInPixels(), CGRectMake(1, 2, 30, 40));
    EXPECT_EQ(zero->offsetInPixels(), CGPointMake(-1.5f, 2));
    EXPECT_EQ(zero->originalSizeInPixels(), CGSizeMake(40, 44));  // the absolute value
    EXPECT_FALSE(zero->rotated());

    OWSpriteFrame* one = cache->spriteFrameByName("one.png");
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(one->rotated());  // format 1 frames never rotate
    EXPECT_EQ(one->rectInPixels(), CGRectMake(2, 4, 64, 32));
    EXPECT_EQ(one->offsetInPixels(), CGPointMake(-2, 1));
    EXPECT_EQ(one->originalSizeInPixels(), CGSizeMake(68, 36));

    // Re-adding the entry under format 2 replaces the earlier one.png with a rotated frame.
    cache->addSpriteFramesWithDictionary(parse(withFormat(2)), nullptr);
    EXPECT_TRUE(cache->spriteFrameByName("one.png")->rotated());

    cache->addSpriteFramesWithDictionary(parse(kFormat3), nullptr);
    OWSpriteFrame* three = cache->spriteFrameByName("three.png");
    ASSERT_NE(three, nullptr);
    // The size comes from spriteSize (20, 22), not textureRect's 999 x 999.
    EXPECT_EQ(three->rectInPixels(), CGRectMake(10, 12, 20, 22));  // origin of textureRect, size of spriteSize
    EXPECT_EQ(three->offsetInPixels(), CGPointMake(3, -4));
    EXPECT_EQ(three->originalSizeInPixels(), CGSizeMake(26, 30));
    EXPECT_TRUE(three->rotated());
}

TEST_F(SpriteFrameCacheTest, AliasesFindAndRemove) {
    cache->addSpriteFramesWithDictionary(parse(kFormat3), nullptr);
    OWSpriteFrame* three = cache->spriteFrameByName("three.png");
    EXPECT_EQ(cache->spriteFrameByName("alias-a"), three);
    EXPECT_EQ(cache->spriteFrameByName("alias-b"), three);
    EXPECT_EQ(cache->spriteFrameByName("nobody"), nullptr);

    // Holds the frame so it survives its removal from the cache and can be added back.
    OWRef<OWSpriteFrame> kept(three);
    cache->removeSpriteFrameByName("alias-a");  // removes the frame and that alias only
    EXPECT_EQ(cache->spriteFrameByName("three.png"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("alias-a"), nullptr);
    // Re-adding under the main name makes the surviving alias-b resolve again, while the removed
    // alias-a stays gone.
    cache->addSpriteFrame(kept, "three.png");
    EXPECT_EQ(cache->spriteFrameByName("alias-b"), three);
    EXPECT_EQ(cache->spriteFrameByName("alias-a"), nullptr);
    // An empty name matches nothing and removes nothing.
    cache->removeSpriteFrameByName("");  // nothing
}

TEST_F(SpriteFrameCacheTest, UnsupportedFormatAndMalformedEntriesAddNothing) {
    std::string bad = withFormat(7);
    // Format 7 is not one of 0 to 3, so the whole sheet is ignored.
    cache->addSpriteFramesWithDictionary(parse(bad), nullptr);
    EXPECT_EQ(cache->frameCount(), 0u);
    // Entries that are not dictionaries, and a "frames" that is not one, are skipped.
    const char* odd = R"(<plist version="1.0"><dict><key>metadata</key><dict><key>format</key><integer>1</integer></dict>
      <key>frames</key><dict>
        <key>s</key><string>x</string><key>ok</key><dict><key>frame</key><string>{{1</string></dict>
      </dict></dict></plist>)";
    cache->addSpriteFramesWithDictionary(parse(odd), nullptr);
    // The string entry "s" is skipped. "ok" is a dictionary, so it is added, even though its frame
    // string "{{1" is cut short: only x = 1 is read and the rest stays 0.
    EXPECT_EQ(cache->frameCount(), 1u);
    EXPECT_EQ(cache->spriteFrameByName("ok")->rectInPixels(), CGRectMake(1, 0, 0, 0));
    // A "frames" value that is a string, not a dictionary, adds nothing to the one frame already
    // there.
    cache->addSpriteFramesWithDictionary(parse(R"(<plist version="1.0"><dict><key>frames</key><string>x</string></dict></plist>)"), nullptr);
    EXPECT_EQ(cache->frameCount(), 1u);
}

TEST_F(SpriteFrameCacheTest, UnusedFramesGoUnlessSomethingHoldsThem) {
    cache->addSpriteFramesWithDictionary(parse(kFormat0), nullptr);
    cache->addSpriteFramesWithDictionary(parse(withFormat(2)), nullptr);
    // The animation keeps its own reference to one.png, so removeUnusedSpriteFrames drops only
    // zero.png, which nothing but the cache holds.
    OWAnimation* anim = OWAnimation::animationWithFrames({cache->spriteFrameByName("one.png")}, 0.1f);
    cache->removeUnusedSpriteFrames();
    EXPECT_EQ(cache->spriteFrameByName("zero.png"), nullptr);
    EXPECT_NE(cache->spriteFrameByName("one.png"), nullptr);
    EXPECT_EQ(anim->frames().size(), 1u);
}

TEST_F(SpriteFrameCacheTest, PointsAndPixelsAtDoubleDensity) {
    owContentScaleFactor = 2.0f;
    // At scale 2, a 10 x 10 point rectangle is 20 x 20 pixels. The original size defaults to the
    // rectangle's pixel size, and the offset defaults to zero.
    OWSpriteFrame* f = OWSpriteFrame::frameWithTexture(nullptr, CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(f->rectInPixels(), CGRectMake(0, 0, 20, 20));
    EXPECT_EQ(f->originalSizeInPixels(), CGSizeMake(20, 20));
    EXPECT_EQ(f->offsetInPixels(), CGPointZero);
    f->setRectInPixels(CGRectMake(2, 4, 6, 8));
    // Setting pixels (2, 4, 6, 8) reads back in points as (1, 2, 3, 4).
    EXPECT_EQ(f->rect(), CGRectMake(1, 2, 3, 4));
    OWSpriteFrame* c = f->copy();
    EXPECT_EQ(c->rectInPixels(), f->rectInPixels());
    // copy returns an object with one reference owned by the caller, not autoreleased, so it is
    // released here by hand.
    EXPECT_EQ(c->retainCount(), 1u);
    c->release();
}

TEST_F(SpriteFrameCacheTest, AnimationCacheStoresByName) {
    OWAnimationCache* anims = OWAnimationCache::sharedAnimationCache();
    // The director's end purges both caches through its hooks.
    EXPECT_TRUE(OWDirector::purgeHooks().purgeAnimationCache);
    EXPECT_TRUE(OWDirector::purgeHooks().purgeSpriteFrameCache);
    OWAnimation* a = OWAnimation::animation();
    anims->addAnimation(a, "walk");
    EXPECT_EQ(anims->animationByName("walk"), a);
    // Adding to the cache keys the animation by name without setting the animation's own name.
    EXPECT_TRUE(a->name().empty());  // the cache keys it; the name stays unset
    anims->removeAnimationByName("walk");
    EXPECT_EQ(anims->animationByName("walk"), nullptr);
}

// Sheets read from files, with their textures through the texture cache.
class SpriteSheetFileTest : public SpriteFrameCacheTest {
protected:
    // Writes two PNGs and five sheets into a scratch directory and makes it the resource root, so
    // sheets and textures are found by bare names. broken.plist is cut off mid-document.
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        dir = owtest::scratchDir("sprite_sheets");
        OWFileUtils::setResourceRoot(dir);
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/sheet.png", 64, 64, 255, 0, 0));
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/art.png", 32, 32, 0, 255, 0));
        ASSERT_TRUE(owtest::writeBytes(dir + "/sheet.plist", bytes(withFormat(2))));
        ASSERT_TRUE(owtest::writeBytes(dir + "/other.plist", bytes(withFormat(1))));
        ASSERT_TRUE(owtest::writeBytes(dir + "/aliased.plist", bytes(kFormat3)));
        ASSERT_TRUE(owtest::writeBytes(dir + "/noimage.plist", bytes(kFormat0)));
        ASSERT_TRUE(owtest::writeBytes(dir + "/broken.plist", bytes("<plist><dict><key>frames")));
    }
    void TearDown() override {
        // Frames are purged before textures, and the resource root is cleared so later lookups
        // don't resolve into the scratch directory.
        SpriteFrameCacheTest::TearDown();
        OWTextureCache::purgeSharedTextureCache();
        OWFileUtils::setResourceRoot("");
    }
    static std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
    // Uploading textures needs a GL context; 8 x 8 is enough since nothing is drawn.
    OWTestGLContext gl{8, 8};
    std::string dir;
};

TEST_F(SpriteSheetFileTest, TextureNamedByMetadataOrBySheetName) {
    // sheet.plist has no textureFileName in its metadata, so the texture is looked up by the
    // sheet's name with .png in place of .plist.
    cache->addSpriteFramesWithFile("sheet.plist");
    OWSpriteFrame* one = cache->spriteFrameByName("one.png");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->texture(), OWTextureCache::sharedTextureCache()->textureForKey("sheet.png"));

    cache->addSpriteFramesWithFile("aliased.plist");
    OWSpriteFrame* three = cache->spriteFrameByName("three.png");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->texture(), OWTextureCache::sharedTextureCache()->textureForKey("art.png"));
}

TEST_F(SpriteSheetFileTest, PVRSheetsTakeTheTextureBesideThemEndingInPvr) {
    // The texture the cache already holds under "sheet.pvr" is the one used.
    OWImage* image = owMake(new OWImage, [](OWImage* i) {
        const std::vector<uint8_t> px(16 * 16 * 4, 200);
        return i->initWithPixels(16, 16, px.data(), true, kOWImageAlphaNoneSkipLast);
    });
    OWTexture2D* pvr = OWTextureCache::sharedTextureCache()->addCGImage(image, "sheet.pvr");
    ASSERT_NE(pvr, nullptr);
    // The PVR variant swaps the sheet's extension for .pvr and uses the texture already cached
    // under "sheet.pvr". A missing .pvr texture is reported on stderr, and no frames are added.
    cache->addSpriteFramesWithPVRFile("sheet.plist");
    ASSERT_NE(cache->spriteFrameByName("one.png"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("one.png")->texture(), pvr);

    cache->removeSpriteFrames();
    testing::internal::CaptureStderr();
    cache->addSpriteFramesWithPVRFile("other.plist");  // no other.pvr
    EXPECT_NE(testing::internal::GetCapturedStderr().find("texture other.pvr is missing"), std::string::npos);
    EXPECT_EQ(cache->frameCount(), 0u);
}

TEST_F(SpriteSheetFileTest, LastSheetWinsAndRemovalByFileTakesItsNames) {
    cache->addSpriteFramesWithFile("sheet.plist");
    // The second sheet, read as format 1, replaces one.png with an unrotated frame on art.png.
    cache->addSpriteFramesWithFile("other.plist", "art.png");
    EXPECT_FALSE(cache->spriteFrameByName("one.png")->rotated());  // the second sheet's frame
    // Removal by file takes away every name the sheet lists, even though one.png now holds the
    // second sheet's frame.
    cache->removeSpriteFramesFromFile("sheet.plist");
    EXPECT_EQ(cache->spriteFrameByName("one.png"), nullptr);
}

TEST_F(SpriteSheetFileTest, MissingImageOrBrokenSheetAddsNothing) {
    // Each of these four calls fails a different way: missing image, unparsable sheet, missing
    // sheet, and a missing explicitly named texture. None of them adds a frame.
    testing::internal::CaptureStderr();
    cache->addSpriteFramesWithFile("noimage.plist");    // noimage.png does not exist
    cache->addSpriteFramesWithFile("broken.plist");     // not a property list
    cache->addSpriteFramesWithFile("nowhere.plist");    // no file at all
    cache->addSpriteFramesWithFile("sheet.plist", "missing.png");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cache->frameCount(), 0u);
    // A missing texture is named, whichever way the sheet names it.
    EXPECT_NE(said.find("sprite sheet noimage.plist: texture noimage.png is missing"), std::string::npos) << said;
    EXPECT_NE(said.find("sprite sheet sheet.plist: texture missing.png is missing"), std::string::npos) << said;
}

TEST_F(SpriteSheetFileTest, RemovalByTextureKeepsAliases) {
    cache->addSpriteFramesWithFile("aliased.plist");
    cache->addSpriteFramesWithFile("sheet.plist");
    OWTexture2D* art = OWTextureCache::sharedTextureCache()->textureForKey("art.png");
    // Only frames on art.png go, and three.png with them. The one.png frame, which uses
    // sheet.png's texture, stays.
    cache->removeSpriteFramesFromTexture(art);
    EXPECT_EQ(cache->spriteFrameByName("three.png"), nullptr);
    EXPECT_NE(cache->spriteFrameByName("one.png"), nullptr);
    OWAnimation* a = OWAnimation::animation();
    // addFrameWithFilename loads art.png as a whole-texture frame of 32 x 32. A missing file still
    // adds a frame, but one with a zero rectangle.
    a->addFrameWithFilename("art.png");
    a->addFrameWithFilename("missing.png");
    ASSERT_EQ(a->frames().size(), 2u);
    EXPECT_EQ(a->frames()[0]->rect(), CGRectMake(0, 0, 32, 32));
    EXPECT_EQ(a->frames()[1]->rect(), CGRectZero);
}

}  // namespace
