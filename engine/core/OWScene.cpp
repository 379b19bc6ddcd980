#include "OWScene.h"

#include "OWDirector.h"

bool OWScene::init() {
    if (!OWNode::init()) return false;
    setIsRelativeAnchorPoint(false);
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setContentSize(OWDirector::sharedDirector()->winSize());
    return true;
}
