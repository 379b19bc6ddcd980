/*
 * Builds the title scene: a two-colour gradient at z 0, with two centred labels at z 1 above it.
 * The game's name sits at 62% of the window height and "Version " plus the given string at 45%.
 * Both font sizes scale with the window height.
 */
#include "DGTitleScene.h"

#include "OWDirector.h"
#include "OWLabelTTF.h"
#include "OWLayer.h"

DGTitleScene* DGTitleScene::scene(const std::string& version) {
    return owMake(new DGTitleScene, [&](DGTitleScene* s) { return s->initWithVersion(version); });
}

bool DGTitleScene::initWithVersion(const std::string& version) {
    // If the base scene fails to initialise, no children are added.
    if (!OWScene::init()) return false;
    const CGSize win = OWDirector::sharedDirector()->winSize();
    // Sizes follow the window's height, so phones and tablets look alike.
    const float unit = win.height / 768.0f;

    addChild(OWLayerGradient::layerWithColor(owc4(250, 236, 190, 255), owc4(118, 176, 96, 255), CGPointMake(0, -1)), 0);

    // On a 1536-high window unit is 2, so the name is 240 points and the version 60. If either
    // label is null, the scene is built without it, and a lookup by its tag finds nothing.
    OWLabelTTF* name = OWLabelTTF::labelWithString("Dapplegrove", "Marker Felt", 120 * unit);
    if (name) {
        name->setColor(owColor3B{60, 92, 38});
        name->setPosition(CGPointMake(win.width / 2, win.height * 0.62f));
        addChild(name, 1, kTagName);
    }
    OWLabelTTF* ver = OWLabelTTF::labelWithString("Version " + version, "Helvetica", 30 * unit);
    if (ver) {
        ver->setColor(owColor3B{88, 72, 40});
        ver->setPosition(CGPointMake(win.width / 2, win.height * 0.45f));
        addChild(ver, 1, kTagVersion);
    }
    return true;
}
