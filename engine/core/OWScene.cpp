/*
 * Makes the scene a window-sized root and resizes it to the GL view each time it is laid out
 * again.
 */
#include "OWScene.h"

#include "EAGLView.h"
#include "OWDirector.h"

bool OWScene::init() {
    if (!OWNode::init()) return false;
    setIsRelativeAnchorPoint(false);
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setContentSize(OWDirector::sharedDirector()->winSize());
    return true;
}

void OWScene::setNeedsLayout() {
    // Without a GL view the size stays as init left it, but the children are still asked to lay
    // out.
    if (EAGLView* view = OWDirector::sharedDirector()->openGLView()) setContentSize(view->frame().size);
    // One level down only: a child's own setNeedsLayout does not recurse.
    if (OWArray* kids = children()) {
        for (uint32_t i = 0; i < kids->count(); ++i) static_cast<OWNode*>(kids->objectAtIndex(i))->setNeedsLayout();
    }
}
