// Sprite batch node: atlas order by z and insertion, removal, reordering,
// growth, batch-space transforms against the node transforms, visibility,
// dirty marking, failure and lifetime cases, and pixels of a batch against
// the same sprites drawn alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "OWImage.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWTexture2D.h"
#include "OWTextureAtlas.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

struct BatchTest : ::testing::Test {
    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;
    // The sprite sheet shared by every test; SetUp builds it from memory, not from a file.
    OWRef<OWTexture2D> sheet;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        // 32 x 32 texels: four 16 x 16 cells of distinct colours, premultiplied.
        std::vector<uint8_t> px(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Cells count left to right, then down, in blocks of 16 texels: 0 red, 1 green, 2
                // blue, 3 yellow; e.g. texel (20, 5) falls in cell 1.
                const int cell = (y / 16) * 2 + x / 16;
                const uint8_t c[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
                std::copy(c[cell], c[cell] + 4, &px[(y * 32 + x) * 4]);
            }
        OWImage* img = owMake(new OWImage,
                              [&](OWImage* i) { return i->initWithPixels(32, 32, px.data(), true, kOWImageAlphaLast); });
        sheet = OWRef<OWTexture2D>::adopt(new OWTexture2D);
        ASSERT_TRUE(sheet->initWithImage(img));
        // Alias parameters select nearest sampling, so edge texels are not mixed with the
        // neighbouring cell in the pixel comparison.
        sheet->setAliasTexParameters();
    }
    void TearDown() override {
        owContentScaleFactor = 1.f;
        // Purging drops textures the tests cached, such as the scratch sheet loaded in the last
        // test.
        OWTextureCache::purgeSharedTextureCache();
    }

    // Index 0 to 3 picks a 16-point cell: x = (index % 2) * 16, y = (index / 2) * 16, so 3 gives
    // (16, 16); the tag is the letter order() prints.
    OWSprite* cell(int index, int32_t tag = -1) {
        OWSprite* s = OWSprite::spriteWithTexture(sheet, CGRectMake(float(index % 2) * 16, float(index / 2) * 16, 16, 16));
        s->setTag(tag);
        return s;
    }

    // The tags of the batch's sprites in atlas order; checks that every sprite
    // knows its index and that each atlas slot holds that sprite's quad.
    static std::string order(OWSpriteBatchNode* batch) {
        batch->draw();  // every dirty sprite writes its quad
        std::string out;
        uint32_t i = 0;
        // descendants() lists the sprites in atlas order, so position i must equal each sprite's
        // atlas index and slot i must match its own quad byte for byte.
        for (OWSprite* s : owEach<OWSprite>(batch->descendants())) {
            EXPECT_EQ(s->atlasIndex(), i);
            EXPECT_TRUE(s->usesBatchNode());
            EXPECT_EQ(s->batchNode(), batch);
            EXPECT_EQ(std::memcmp(&batch->textureAtlas()->quads()[i], &s->quad(), sizeof(owV3F_C4B_T2F_Quad)), 0)
                << "slot " << i;
            out += char(s->tag());
            ++i;
        }
        // Equal counts mean no stale quad lingers past the last sprite.
        EXPECT_EQ(batch->textureAtlas()->totalQuads(), i);
        return out;
    }

    std::vector<uint8_t> readAll() {
        std::vector<uint8_t> px(size_t(gl.width()) * gl.height() * 4);
        // glFinish makes sure the draw is complete before the read.
        glFinish();
        glReadPixels(0, 0, gl.width(), gl.height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};

TEST_F(BatchTest, AtlasOrderFollowsZAndInsertionDepthFirst) {
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    OWSprite* a = cell(0, 'A');
    OWSprite* b = cell(1, 'B');
    OWSprite* c = cell(2, 'C');
    // Batch children sort by z, so B (z -1) comes before A (0) and C (1).
    batch->addChild(a, 0);
    batch->addChild(b, -1);
    batch->addChild(c, 1);
    EXPECT_EQ(order(batch), "BAC");

    // A child with negative z goes before its parent in the atlas, one with z 0 or more after it,
    // so D lands between B and A.
    a->addChild(cell(3, 'D'), -1);
    EXPECT_EQ(order(batch), "BDAC");
    OWSprite* e = cell(0, 'E');
    a->addChild(e, 2);
    EXPECT_EQ(order(batch), "BDAEC");

    // Equal z keeps insertion order, below and above the parent.
    a->addChild(cell(1, 'F'), -1);
    a->addChild(cell(2, 'G'), 2);
    EXPECT_EQ(order(batch), "BDFAEGC");
    // A subtree built before it joins the batch is placed whole.
    OWSprite* h = cell(3, 'H');
    h->addChild(cell(0, 'I'), -5);
    h->addChild(cell(1, 'J'), 5);
    // H joins with z 1 after C; its children I (-5) and J (5) go around it, giving C I H J.
    batch->addChild(h, 1);
    EXPECT_EQ(order(batch), "BDFAEGCIHJ");
    // Renumbering from index 0 answers 10, one past the last slot, and must not change the order.
    EXPECT_EQ(batch->rebuildIndexInOrder(nullptr, 0), 10u);
    EXPECT_EQ(order(batch), "BDFAEGCIHJ");
    EXPECT_EQ(batch->lowestAtlasIndexInChild(h), 7u);
    EXPECT_EQ(batch->highestAtlasIndexInChild(a), 5u);
}

TEST_F(BatchTest, RemovingASpriteTakesItsSubtreeOutAndItDrawsAloneAgain) {
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    OWSprite* a = cell(0, 'A');
    OWSprite* c = cell(2, 'C');
    batch->addChild(a, 0);
    batch->addChild(cell(1, 'B'), -1);
    batch->addChild(c, 1);
    OWSprite* d = cell(3, 'D');
    a->addChild(d, -1);
    a->addChild(cell(0, 'E'), 2);
    a->setPosition(CGPointMake(20, 30));
    ASSERT_EQ(order(batch), "BDAEC");

    // The reference keeps A alive past removal with cleanup, so its state can still be read.
    OWRef<OWSprite> keep(a);
    // Removing A also removes D and E, its subtree, and C moves down to slot 1.
    batch->removeChild(a, true);
    EXPECT_EQ(order(batch), "BC");
    EXPECT_EQ(c->atlasIndex(), 1u);
    for (OWSprite* s : {a, d}) {
        EXPECT_FALSE(s->usesBatchNode());
        EXPECT_EQ(s->atlasIndex(), OWSpriteIndexNotInitialized);
        EXPECT_EQ(s->batchNode(), nullptr);
    }
    // Local corners again, not batch space.
    EXPECT_EQ(a->quad().bl.vertices.x, 0);
    EXPECT_EQ(a->quad().tr.vertices.x, 16);
    EXPECT_EQ(a->quad().tr.vertices.y, 16);

    // Removing a sprite's child keeps the rest in order; other removals are ignored.
    OWSprite* k = cell(1, 'K');
    c->addChild(k, 0);
    ASSERT_EQ(order(batch), "BCK");
    c->removeChild(k, true);
    // A null sprite, a grandchild handed to the batch and an index past the children are all
    // ignored.
    batch->removeChild(nullptr, true);
    batch->removeChild(d, true);  // not a child of the batch
    batch->removeChildAtIndex(9, true);
    EXPECT_EQ(order(batch), "BC");
    // Index 0 of the batch's children is B, the lowest z.
    batch->removeChildAtIndex(0, true);
    EXPECT_EQ(order(batch), "C");

    // A sprite that drops all its children takes their quads out first.
    OWSprite* m = cell(1, 'M');
    OWSprite* n = cell(2, 'N');
    c->addChild(m, -1);
    c->addChild(n, 1);
    n->addChild(cell(3, 'O'));
    ASSERT_EQ(order(batch), "MCNO");
    OWRef<OWSprite> keepN(n);
    // Removing all of C's children also takes N's child O out; keepN keeps N alive so O's state
    // can be checked.
    c->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(order(batch), "C");
    EXPECT_FALSE(n->usesBatchNode());
    EXPECT_FALSE(static_cast<OWSprite*>(n->children()->objectAtIndex(0))->usesBatchNode());
}

TEST_F(BatchTest, ReorderingMovesTheSubtreeAndTheSameZDoesNothing) {
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    OWSprite* a = cell(0, 'A');
    OWSprite* b = cell(1, 'B');
    batch->addChild(a, 0);
    batch->addChild(b, -1);
    batch->addChild(cell(2, 'C'), 1);
    OWSprite* d = cell(3, 'D');
    a->addChild(d, 0);
    a->addChild(cell(0, 'E'), 0);
    // X has the same z as A but comes later, so it follows A's whole subtree.
    batch->addChild(cell(2, 'X'), 0);
    ASSERT_EQ(order(batch), "BADEXC");

    // The same z must not send the sprite behind its equals.
    a->reorderChild(d, 0);
    batch->reorderChild(a, 0);
    EXPECT_EQ(order(batch), "BADEXC");

    // B with z 5 moves past C (1) to the end.
    batch->reorderChild(b, 5);
    EXPECT_EQ(order(batch), "ADEXCB");
    // D with z -3 moves in front of its parent A.
    a->reorderChild(d, -3);
    EXPECT_EQ(order(batch), "DAEXCB");
    // A with z 3 moves behind X (0) and C (1), taking D and E with it, and stays before B (5).
    batch->reorderChild(a, 3);
    EXPECT_EQ(order(batch), "XCDAEB");
    EXPECT_EQ(a->zOrder(), 3);
}

TEST_F(BatchTest, TheAtlasGrowsByAThirdWhenFull) {
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    // A batch made without a capacity starts with 29 slots.
    ASSERT_EQ(batch->textureAtlas()->capacity(), 29u);
    // Each pair is a sprite count and the capacity expected then; the steps fit (capacity + 1) * 4
    // / 3 rounded down, e.g. 29 gives 40, 40 gives 54, 98 gives 132, growing only when a sprite
    // arrives with every slot taken.
    const std::pair<int, uint32_t> steps[] = {{29, 29}, {30, 40}, {40, 40}, {41, 54}, {55, 73}, {74, 98}, {99, 132}};
    int added = 0;
    for (auto [count, capacity] : steps) {
        while (added < count) {
            // z cycles through -1, 0 and 1, so additions land in the middle as well as at the end.
            batch->addChild(cell(added % 4, 'a' + added % 26), added % 3 - 1);
            ++added;
        }
        EXPECT_EQ(batch->textureAtlas()->capacity(), capacity) << count << " sprites";
    }
    // order() checks all 99 slots, so no quad was lost across the growths.
    EXPECT_EQ(order(batch).size(), 99u);
}

// Batch-space corners must be the node transforms applied to the local quad.
TEST_F(BatchTest, BatchSpaceCornersMatchTheNodeTransforms) {
    struct Geometry {
        CGPoint position;
        float rotation;
        float scaleX, scaleY;
        float skewX, skewY;
        CGPoint anchor;
    };
    struct Case {
        const char* name;
        Geometry parent;
        bool nested;
        Geometry child;
    };
    // Identity geometry with the centre anchor, used for the child when a case is not nested.
    const Geometry none{{0, 0}, 0, 1, 1, 0, 0, {0.5f, 0.5f}};
    const Case cases[] = {
        {"translated", {{10, 20}, 0, 1, 1, 0, 0, {0.5f, 0.5f}}, false, none},
        {"rotated", {{30, 5}, 30, 1, 1, 0, 0, {0.5f, 0.5f}}, false, none},
        {"scaled and rotated", {{7, 9}, 45, 2, 0.5f, 0, 0, {0.5f, 0.5f}}, false, none},
        {"anchored at a corner", {{7, 9}, -60, 1.5f, 1, 0, 0, {1, 0}}, false, none},
        {"skewed, scaled and rotated", {{11, 13}, 15, 1.5f, 0.75f, 20, 10, {0.25f, 0.5f}}, false, none},
        {"nested", {{40, 30}, 20, 2, 1.5f, 0, 0, {0.5f, 0.5f}}, true, {{3, -4}, -35, 0.5f, 1, 0, 0, {0.5f, 0.5f}}},
        {"nested under skew", {{40, 30}, 10, 1.25f, 0.5f, 15, -5, {0.5f, 0}}, true,
         {{8, 2}, 70, 1, 2, 5, 0, {0, 1}}},
    };
    auto apply = [](OWSprite* s, const Geometry& g) {
        s->setPosition(g.position);
        s->setRotation(g.rotation);
        s->setScaleX(g.scaleX);
        s->setScaleY(g.scaleY);
        s->setSkewX(g.skewX);
        s->setSkewY(g.skewY);
        s->setAnchorPoint(g.anchor);
    };
    for (float scale : {1.f, 2.f})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at content scale " << scale);
        owContentScaleFactor = scale;
        OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
        OWSprite* parent = cell(0, 'P');
        apply(parent, c.parent);
        batch->addChild(parent);
        OWSprite* s = parent;
        // For one sprite the batch space is its parent's space; for a nested child the child's
        // transform is applied first, then the parent's.
        CGAffineTransform expected = parent->nodeToParentTransform();
        if (c.nested) {
            s = cell(1, 'S');
            apply(s, c.child);
            parent->addChild(s);
            expected = CGAffineTransformConcat(s->nodeToParentTransform(), parent->nodeToParentTransform());
        }
        // draw writes the dirty quads, so the atlas holds the batch-space corners to compare.
        batch->draw();
        const owV3F_C4B_T2F_Quad& q = batch->textureAtlas()->quads()[s->atlasIndex()];
        const float w = 16 * scale;  // the quad's side in pixels
        // Local corners of the quad, each paired with the atlas vertex that should be its image.
        const std::pair<CGPoint, owVertex3F> corners[] = {
            {CGPointMake(0, 0), q.bl.vertices},
            {CGPointMake(w, 0), q.br.vertices},
            {CGPointMake(0, w), q.tl.vertices},
            {CGPointMake(w, w), q.tr.vertices},
        };
        for (auto [local, got] : corners) {
            const CGPoint want = CGPointApplyAffineTransform(local, expected);
            EXPECT_NEAR(got.x, want.x, 1e-3) << local.x << "," << local.y;
            EXPECT_NEAR(got.y, want.y, 1e-3) << local.x << "," << local.y;
        }
    }
}

TEST_F(BatchTest, AChildCanFollowOnlyItsParentsTranslation) {
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    OWSprite* parent = cell(0);
    parent->setPosition(CGPointMake(30, 20));
    parent->setRotation(90);
    parent->setScale(3);
    batch->addChild(parent);
    OWSprite* child = cell(1);
    // The child takes only its parent's translation; the parent's rotation 90 and scale 3 must not
    // reach it.
    child->setHonorParentTransform(OW_HONOR_PARENT_TRANSFORM_TRANSLATE);
    child->setPosition(CGPointMake(5, 6));
    parent->addChild(child);
    batch->draw();
    // Parent's position minus its anchor (8, 8), then the child's own transform.
    const owVertex3F bl = batch->textureAtlas()->quads()[child->atlasIndex()].bl.vertices;
    EXPECT_NEAR(bl.x, 30 - 8 + 5 - 8, 1e-4);
    EXPECT_NEAR(bl.y, 20 - 8 + 6 - 8, 1e-4);
}

TEST_F(BatchTest, InvisibleSpritesKeepTheirSlotWithCollapsedCorners) {
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    OWSprite* a = cell(0, 'A');
    OWSprite* child = cell(1, 'B');
    a->setPosition(CGPointMake(20, 20));
    batch->addChild(a);
    a->addChild(child);
    batch->addChild(cell(2, 'C'));
    // Hiding A hides its child too; the check follows order(), whose draw writes the quads.
    a->setVisible(false);
    ASSERT_EQ(order(batch), "ABC");
    // Both hidden sprites keep their slots, so C stays at 2, but every corner sits at 0, which
    // covers no area.
    for (OWSprite* s : {a, child}) {
        const owV3F_C4B_T2F_Quad& q = batch->textureAtlas()->quads()[s->atlasIndex()];
        for (const owVertex3F& v : {q.bl.vertices, q.br.vertices, q.tl.vertices, q.tr.vertices}) {
            EXPECT_EQ(v.x, 0);
            EXPECT_EQ(v.y, 0);
            EXPECT_EQ(v.z, 0);
        }
    }
    a->setVisible(true);
    batch->draw();
    // A at (20, 20) with its centre anchor (8, 8) has its right edge at 20 - 8 + 16 = 28.
    EXPECT_EQ(batch->textureAtlas()->quads()[0].tr.vertices.x, 28);
    EXPECT_EQ(batch->textureAtlas()->quads()[1].tr.vertices.x, 20);  // the parent's origin (12) + 16 - 8
}

TEST_F(BatchTest, AParentChangeMarksItsSubtreeOncePerFrame) {
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    OWSprite* a = cell(0);
    OWSprite* child = cell(1);
    OWSprite* grandchild = cell(2);
    batch->addChild(a);
    a->addChild(child);
    child->addChild(grandchild);
    // A draw clears every dirty mark, so the checks start from a clean tree.
    batch->draw();
    ASSERT_FALSE(a->dirty());
    ASSERT_FALSE(grandchild->dirty());

    // A position change marks the sprite and every descendant, since their batch-space corners
    // depend on it.
    a->setPosition(CGPointMake(5, 5));
    EXPECT_TRUE(a->dirty());
    EXPECT_TRUE(child->dirty());
    EXPECT_TRUE(grandchild->dirty());
    // Already marked this frame: a second change does not walk the subtree again.
    grandchild->setDirty(false);
    a->setRotation(10);
    EXPECT_FALSE(grandchild->dirty());
    // The draw lowers the marks; the next change marks again.
    batch->draw();
    a->setScale(2);
    // The draw cleared A's mark, so this change walks the subtree again.
    EXPECT_TRUE(grandchild->dirty());

    // A colour change reaches the atlas at once, without a draw.
    batch->draw();
    child->setOpacity(100);
    EXPECT_EQ(batch->textureAtlas()->quads()[child->atlasIndex()].tl.colors.a, 100);
    EXPECT_FALSE(child->dirty());
}

TEST_F(BatchTest, OnlySpritesJoinABatch) {
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    // The batch accepts only sprites; a plain node throws.
    EXPECT_THROW(batch->addChild(OWNode::node()), ow::Exception);
    OWSprite* a = cell(0);
    batch->addChild(a);
    // A sprite in batch mode refuses a non-sprite child as well.
    EXPECT_THROW(a->addChild(OWNode::node()), ow::Exception);
    OWSprite* holder = cell(1);
    holder->addChild(OWNode::node());  // fine while it draws itself
    // Joining a batch checks the whole subtree, so a sprite holding a plain node is refused and
    // the batch keeps one child.
    EXPECT_THROW(batch->addChild(holder), ow::Exception);
    EXPECT_EQ(batch->children()->count(), 1u);
    EXPECT_EQ(order(batch).size(), 1u);
}

TEST_F(BatchTest, AnAtlasThatCannotGrowRefusesNewSpritesWithoutWritingPastIt) {
    // A capacity of 2 fills after two sprites.
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet, 2);
    OWSprite* a = cell(0);
    batch->addChild(a);
    batch->addChild(cell(1));
    // The atlas is asked to grow to the largest uint32 and must refuse; after that the third
    // sprite is expected to stay out of batch mode.
    ASSERT_FALSE(batch->textureAtlas()->resizeCapacity(std::numeric_limits<uint32_t>::max()));
    OWSprite* late = cell(2);
    batch->addChild(late);
    EXPECT_FALSE(late->usesBatchNode());
    EXPECT_EQ(late->atlasIndex(), OWSpriteIndexNotInitialized);
    // Moving A, drawing, and removing sprites both in and out of the atlas must end with no
    // descendants and no GL error.
    a->setPosition(CGPointMake(4, 4));
    gl.begin2D();
    batch->visit();
    batch->removeChild(late, true);
    batch->removeChild(a, true);
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->descendants()->count(), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BatchTest, SpritesThatLeaveOrOutliveTheirBatchDrawAlone) {
    OWRef<OWSprite> child, grandchild;
    {
        // The batch is held only by this scope and the autorelease pool, so draining the pool
        // below destroys it.
        OWRef<OWSpriteBatchNode> batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
        OWSprite* a = cell(0);
        batch->addChild(a);
        child = cell(1);
        a->addChild(child.get());
        grandchild = cell(2);
        child->addChild(grandchild.get());
        // Every sprite of the subtree leaves batch mode, not only the batch's children.
        batch->removeAllChildrenWithCleanup(true);
        EXPECT_FALSE(child->usesBatchNode());
        EXPECT_FALSE(grandchild->usesBatchNode());
        EXPECT_EQ(grandchild->batchNode(), nullptr);
        EXPECT_EQ(batch->textureAtlas()->totalQuads(), 0u);

        // Detaching without cleanup and adding the child back returns its grandchild to batch mode
        // as well.
        child->removeFromParentAndCleanup(false);
        batch->addChild(child.get());
        EXPECT_TRUE(grandchild->usesBatchNode());
    }
    OWAutoreleasePool::drainCurrent();  // the batch goes; the sprites stay
    EXPECT_FALSE(child->usesBatchNode());
    EXPECT_FALSE(grandchild->usesBatchNode());
    // Without a batch the sprite has no atlas, yet the setters and addChild below still work on
    // its own quad.
    EXPECT_EQ(grandchild->textureAtlas(), nullptr);
    grandchild->setOpacity(10);
    grandchild->setPosition(CGPointMake(1, 1));
    grandchild->addChild(cell(3));
    EXPECT_EQ(grandchild->quad().tl.colors.a, 10);
}

TEST_F(BatchTest, ABatchDrawsWhatItsSpritesDrawAlone) {
    // The same scene twice: under a batch, and under a plain node where every sprite draws itself.
    auto build = [&](OWNode* root) {
        OWSprite* s1 = cell(0);
        s1->setPosition(CGPointMake(12, 12));
        root->addChild(s1);
        OWSprite* s2 = cell(1);
        s2->setPosition(CGPointMake(44, 12));
        s2->setFlipX(true);
        s2->setOpacity(128);
        // z values differ from insertion order, so the batch must sort just as the plain node
        // orders its children.
        root->addChild(s2, 2);
        OWSprite* s3 = cell(2);
        s3->setPosition(CGPointMake(20, 40));
        s3->setScale(1.5f);
        s3->setRotation(90);
        root->addChild(s3, 1);
        OWSprite* s4 = cell(3);
        s4->setPosition(CGPointMake(48, 48));
        s4->setColor(owc3(255, 0, 255));
        root->addChild(s4, -1);
        OWSprite* s5 = cell(0);
        s5->setScale(0.5f);
        s5->setFlipY(true);
        s4->addChild(s5);
        OWSprite* s6 = cell(1);
        s6->setPosition(CGPointMake(16, 0));
        s4->addChild(s6, -1);
        OWSprite* hidden = cell(2);
        hidden->setPosition(CGPointMake(32, 32));
        hidden->setVisible(false);
        // The hidden sprite must draw nothing either way.
        root->addChild(hidden);
    };
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    build(batch);
    gl.begin2D();
    batch->visit();
    // Each pass clears with begin2D, so the two reads do not mix.
    const std::vector<uint8_t> batched = readAll();

    OWNode* plain = OWNode::node();
    build(plain);
    gl.begin2D();
    plain->visit();
    const std::vector<uint8_t> alone = readAll();

    int lit = 0, different = 0;
    // Counts lit pixels to prove the scene drew, and pixels where any channel differs by more than
    // 1.
    for (size_t i = 0; i < alone.size(); i += 4) {
        if (alone[i + 3]) ++lit;
        for (int k = 0; k < 4; ++k)
            if (std::abs(int(alone[i + k]) - int(batched[i + k])) > 1) {
                ++different;
                break;
            }
    }
    // Over 1000 lit pixels of the 4096 rules out two empty frames matching.
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(different, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BatchTest, EmptyAndTexturelessBatches) {
    // An empty batch binds and draws nothing.
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(sheet);
    // A transparent clear colour makes any drawn pixel show in alpha.
    gl.begin2D(0, 0, 0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    batch->visit();
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(gl.readRGBA(32, 32).a, 0);
    batch->addChild(cell(0));
    batch->visit();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // With one sprite the draw binds the sheet and leaves it bound.
    EXPECT_EQ(GLuint(bound), sheet->name());

    const std::string dir = owtest::scratchDir("batch");
    // A missing file still makes a batch, with no texture, the straight-alpha blend and the
    // default capacity.
    OWSpriteBatchNode* missing = OWSpriteBatchNode::batchNodeWithFile(dir + "/missing.png");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->texture(), nullptr);
    EXPECT_EQ(missing->blendFunc(), (owBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(missing->textureAtlas()->capacity(), kOWSpriteBatchNodeDefaultCapacity);

    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/sheet.png", 32, 32, 9, 9, 9, 200));
    // This file loads as a premultiplied texture, so the blend starts with ONE.
    OWSpriteBatchNode* fromFile = OWSpriteBatchNode::batchNodeWithFile(dir + "/sheet.png", 3);
    ASSERT_NE(fromFile->texture(), nullptr);
    EXPECT_EQ(fromFile->blendFunc(), (owBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    // A sprite made from the batch shares its texture and joins the atlas only when added, taking
    // slot 0.
    OWSprite* s = OWSprite::spriteWithBatchNode(fromFile, CGRectMake(0, 0, 8, 8));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->texture(), fromFile->texture());
    fromFile->addChild(s);
    EXPECT_EQ(s->atlasIndex(), 0u);

    // A rectangle given in pixels at content scale 2 is half as large in points.
    owContentScaleFactor = 2.f;
    // The rectangle is in pixels and is converted with the scale in force at init; resetting the
    // scale afterwards changes nothing, so (8, 0, 16, 8) in pixels is (4, 0, 8, 4) in points.
    OWRef<OWSprite> px = OWRef<OWSprite>::adopt(new OWSprite);
    ASSERT_TRUE(px->initWithBatchNodeRectInPixels(fromFile, CGRectMake(8, 0, 16, 8)));
    owContentScaleFactor = 1.f;
    EXPECT_EQ(px->textureRectInPixels(), CGRectMake(8, 0, 16, 8));
    EXPECT_EQ(px->textureRect(), CGRectMake(4, 0, 8, 4));
    EXPECT_EQ(px->contentSizeInPixels(), CGSizeMake(16, 8));
    EXPECT_TRUE(px->usesBatchNode());
    // Batch mode is set at init, but the atlas index comes only with addChild, which gives slot 1
    // after s.
    EXPECT_EQ(px->atlasIndex(), OWSpriteIndexNotInitialized);
    fromFile->addChild(px.get());
    EXPECT_EQ(px->atlasIndex(), 1u);

    char expected[80];
    // The description prints the class, the node's address and its tag.
    std::snprintf(expected, sizeof expected, "<OWSpriteBatchNode = %p | Tag = 4>", static_cast<void*>(fromFile));
    fromFile->setTag(4);
    EXPECT_EQ(fromFile->description(), expected);
}

}  // namespace
