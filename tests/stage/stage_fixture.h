// The stage's test fixture: launches the game like the launched-menu fixture
// and drives it frame by frame, exactly.
//
// - Both random sources (the game's DGRandom, the engine's OWRandom) are
//   seeded at launch and again right before a stage scene is made.
// - Frames are stepped through the clocks the game really reads: the run
//   loop's clock moves by 1/60 s and the director's wall clock by 16 667 us a
//   frame, and one run-loop pass draws the frame (the director's own timer).
//   After each frame a load barrier waits for the texture cache's loader
//   (whose thread also loads the level packages) and runs the main thread's
//   tasks, so a package or a sheet always arrives on the frame after it was
//   asked for and every later random draw is the same from run to run.
//   A stepped frame runs whole but leaves the running scene out of its
//   drawing (UndrawnFrame) unless drawSteps_ is set: a test that reads
//   pixels draws the frame it reads (frame(), drawScene()).
// - Picture pixels (485 x 655, origin bottom-left) convert to view points and
//   window pixels on tablet, phone and phone-hd, as the picture layers
//   convert touches the other way.
// - Fingers go through the GL view into the real touch dispatch (exact
//   points, several fingers); a mouse tap goes through the window as SDL
//   events.
// - Small level packages are written with the package writer into a test
//   bundle that shows the real bundle plus these packages.
// - FakeStage is a stage host that records what picture layers tell it, for
//   testing picture layers in a plain scene.
// - Stage replays: a stage run is recorded (its touches, lifecycle events,
//   alert answers and checkpoints) and a recorded replay is played back
//   from an empty home, its checkpoints taken at the same frames.
#pragma once

#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../shell/launched_menu_fixture.h"
#include "DGCipher.h"
#include "DGLevelPackage.h"
#include "DGUserProfileDoc.h"
#include "DGUserProfileData.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGRandom.h"
#include "DGSceneRegistry.h"
#include "DGSpotItemObject.h"
#include "DGEmbeddedGameService.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGStageProgress.h"
#include "DGStageReplay.h"
#include "DGStageBaseLayer.h"
#include "DGStageHost.h"
#include "DGStageLayerClasses.h"
#include "GameKitHelper.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWRandom.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "UIAlertView.h"
#include "UIDevice.h"
#include "UITouch.h"

namespace dgtest {

// A stage host that answers from its fields and records every report.
class FakeStage : public OWLayer, public DGStageHost {
public:
    static FakeStage* node() {
        return owMake(new FakeStage, [](FakeStage* s) { return s->init(); });
    }

    int32_t selectedSpotIndex() const override { return selected; }
    void setSelectedSpotIndex(int32_t index) override {
        selected = index;
        selections.push_back(index);
    }
    int32_t stageStatus() const override { return status; }
    int32_t gameType() const override { return type; }
    bool atomSpotAlready() const override { return atom; }
    void setAtomSpotAlready(bool already) override { atom = already; }
    void setSpotSelectType(int32_t t) override { selectTypes.push_back(t); }
    void updateTimer(owSeconds seconds) override { timerCalls.push_back(seconds); }
    void displayRedCircle(DGSpotItemObject* item, int32_t action) override {
        circles.push_back(item);
        circleActions.push_back(action);
    }
    void handleClickErrorIfNeed() override { ++misses; }
    bool isFrozen() const override { return frozen; }
    int32_t currentLeftSpotLayerTag() const override { return leftTag; }
    int32_t currentRightSpotLayerTag() const override { return rightTag; }
    void handleMaskPanel(float distance, CGPoint direction, int32_t panelTag) override {
        (void)distance, (void)direction, (void)panelTag;
    }
    // The items' call-back.
    void spotSelectedCallback(OWObject* item) { found.push_back(static_cast<DGSpotItemObject*>(item)); }

    // Forgets the reports (the answers stay).
    void clearReports() {
        selections.clear();
        selectTypes.clear();
        timerCalls.clear();
        circles.clear();
        circleActions.clear();
        found.clear();
        misses = 0;
    }

    std::string className() const override { return "FakeStage"; }

    // Answers.
    int32_t selected = -1;
    int32_t status = kDGStageStatusPlaying;
    int32_t type = kDGPlayTypeClassic;
    bool atom = false;
    bool frozen = false;
    int32_t leftTag = kDGLeftSpotLayerTag;
    int32_t rightTag = kDGRightSpotLayerTag;
    // Reports.
    std::vector<int32_t> selections;
    std::vector<int32_t> selectTypes;
    std::vector<float> timerCalls;
    std::vector<DGSpotItemObject*> circles;
    std::vector<int32_t> circleActions;
    std::vector<DGSpotItemObject*> found;
    int misses = 0;
};

// A spot of a synthetic package: its box in picture pixels (lower-left
// corner, size) and its kind (0: on one side only; else it changes between
// two images).
struct SyntheticSpot {
    float x = 0, y = 0, w = 0, h = 0;
    uint8_t kind = 0;
    uint8_t difficulty = 1;
};

class StageTest : public LaunchedMenuTest {
protected:
    void SetUp() override {
        // A game kept by cases of another kind goes first; a kept game stays
        // in its own home for the cases that share it.
        if (kept().delegate && !keepLaunch_) dropKeptLaunch();
        if (kept().delegate) {
            home = kept().home;
            OWSettings::set(kOWSettingOpenURLLog, home + "/links.txt");
            return;
        }
        LaunchedMenuTest::SetUp();
    }
    void TearDown() override {
        if (keepLaunch_ && delegate && !HasFailure() && keepForNextCase()) return;
        if (kept().delegate == delegate) kept() = KeptLaunch{};
        OWRunLoop::mainRunLoop()->setClock(nullptr);
        LaunchedMenuTest::TearDown();
        if (!bundle_.empty()) OWFileUtils::setResourceRoot("");
        bundle_.clear();
    }

    // Launches the game on the menu on a device, seeds both random sources,
    // registers the picture-layer classes and puts the clocks in the
    // fixture's hands. False when the game did not launch.
    bool launchForStage(OWDeviceKind kind, uint64_t seed = 1) {
        seed_ = seed;
        if (kept().delegate) {
            if (kept().kind == kind) return takeKeptLaunch();
            // Another device: the kept game goes, and this case starts in a home of its own.
            dropKeptLaunch();
            LaunchedMenuTest::SetUp();
        }
        if (!startOnMenu(kind, [this] { seedRandom(); })) return false;
        DGRegisterPictureLayerClasses();
        if (!showTutorial_) markTutorialSeen();
        now_ = OWRunLoop::mainRunLoop()->now();
        wallMicros_ = 0;
        takeClocks();
        launchedKind_ = kind;
        launched_ = true;
        return true;
    }

    // The run loop's clock and the director's wall clock read this case's
    // time; the frame timer starts again on them.
    void takeClocks() {
        OWRunLoop::mainRunLoop()->setClock([this] { return now_; });
        director->setWallClock([this](owWallTime& t) {
            t.seconds = static_cast<int32_t>(wallMicros_ / 1000000);
            t.microseconds = static_cast<int32_t>(wallMicros_ % 1000000);
            return true;
        });
        director->markLastUpdate();
        director->stopAnimation();
        director->startAnimation();
    }

    // ---- one launched game for several cases
    //
    // Launching is most of what a short case costs. A fixture whose cases
    // each run a scene of their own (a fake stage) and leave nothing behind
    // that a later case would meet sets keepLaunch_ in its constructor: a
    // case that passes leaves the game launched, and the next such case
    // asking for the same device takes it over (same home, stores and
    // caches; both random sources seeded again; the clocks go on from where
    // they were, so the game's timers keep their times). Another device, a
    // case that failed, or a case of a fixture that keeps nothing ends the
    // kept game first; the program's end quits it.
    bool keepLaunch_ = false;

    struct KeptLaunch {
        OWRef<DGDapplegroveAppDelegate> delegate;
        OWDirectorIOS* director = nullptr;
        OWDeviceKind kind = OWDeviceKind::Tablet;
        std::string home;
        double now = 0;
        int64_t wallMicros = 0;
    };
    static KeptLaunch& kept() {
        static KeptLaunch k;
        return k;
    }

    // Leaves the game launched for the next case; false when it cannot be
    // (no director, or the director paused, alerts up or a scene on the stack).
    bool keepForNextCase() {
        if (!launched_ || !bundle_.empty() || !director || director != OWDirector::currentDirector() ||
            director->isPaused() || director->sceneStackCount() > 1 || !UIAlertView::visibleAlerts().empty())
            return false;
        KeptLaunch& k = kept();
        k.delegate = delegate;
        k.director = director;
        k.kind = launchedKind_;
        k.home = home;
        k.now = now_;
        k.wallMicros = wallMicros_;
        // The clocks must not read this case after it has gone.
        OWRunLoop::mainRunLoop()->setClock([] { return kept().now; });
        director->setWallClock([](owWallTime& t) {
            t.seconds = static_cast<int32_t>(kept().wallMicros / 1000000);
            t.microseconds = static_cast<int32_t>(kept().wallMicros % 1000000);
            return true;
        });
        afterStep_ = nullptr;
        touchTap_.reset();
        delegate = nullptr;
        return true;
    }

    bool takeKeptLaunch() {
        KeptLaunch& k = kept();
        delegate = k.delegate;
        director = k.director;
        home = k.home;
        now_ = k.now;
        wallMicros_ = k.wallMicros;
        launchedKind_ = k.kind;
        launched_ = true;
        k = KeptLaunch{};
        seedRandom();
        takeClocks();
        return true;
    }

    // Quits a kept game (as a case's tear-down quits its own).
    static void dropKeptLaunch() {
        if (!kept().delegate) return;
        struct Quitter : StageTest {
            void TestBody() override {}
            void end() {
                delegate = kept().delegate;
                kept() = KeptLaunch{};
                quit();
                forgetCaches();
                OWRunLoop::mainRunLoop()->setClock(nullptr);
            }
        } quitter;
        quitter.end();
    }

    void seedRandom() {
        DGRandom::seed(seed_);
        owRandomSeed(seed_);
    }

    // One frame of 1/60 s: the run loop's pass runs it (drawn only with
    // drawSteps_); then the load barrier.
    void step() {
        now_ += 1.0 / 60;
        wallMicros_ += 16667;
        {
            UndrawnFrame undrawn(director, !drawSteps_);
            OWRunLoop::mainRunLoop()->runOnce(0);
        }
        loadBarrier();
        if (afterStep_) afterStep_();
    }
    void steps(float seconds) {
        const int n = static_cast<int>(seconds * 60 + 0.5f);
        for (int i = 0; i < n; ++i) step();
    }
    // Waits for every background load asked so far and runs what they hand
    // to the main thread, until nothing more comes.
    static void loadBarrier() {
        for (int i = 0; i < 100; ++i) {
            OWTextureCache::sharedTextureCache()->waitForLoaders();
            if (!OWRunLoop::mainRunLoop()->runOnce(0)) break;
        }
    }

    // Makes the stage scene registered for a level and a play type (random
    // sources seeded first) and runs it; the stage's own issue registers
    // kDGSceneSpotStage. Answers the scene, or nullptr when none is registered.
    OWScene* openStage(int32_t level, int32_t playType) {
        if (!DGSceneRegistry::hasScene(kDGSceneSpotStage)) return nullptr;
        // The level starts from its first picture: a game an earlier launch
        // saved there would open the resume dialog (whose tests make their
        // stage themselves).
        if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get())
            if (DGUserProfileDoc* doc = app->profileDoc(); doc && doc->data() && playType == kDGPlayTypeClassic) {
                doc->data()->setProgressAtLevel(level, -1, 0, 0, -1, false);
                doc->saveData();
            }
        seedRandom();
        // The stage reseeds every source with this seed as it is made.
        DGSpotStageScene::setNextStageSeed(seed_);
        OWScene* scene = DGSceneRegistry::makeScene(kDGSceneSpotStage, DGSceneArgs{level, playType});
        if (scene) runScene(scene);
        return scene;
    }

    // Replaces the running scene at once and lets it enter.
    void runScene(OWScene* scene) {
        director->replaceScene(scene);
        step();
    }

    // ---- picture pixels and the window

    static bool isTablet() { return UIDevice::currentDevice()->isTablet(); }

    // The view point (points, y downward) whose touch a picture layer at
    // `offsetX` converts to the picture pixel `p`.
    CGPoint pictureToView(CGPoint p, float offsetX) const {
        if (isTablet()) return CGPointMake(p.x + offsetX, 655 + 48 - p.y);
        const float k = 0.8333f;
        return glToView(CGPointMake((p.x + offsetX + 54) * k / 2, (p.y + 65) * k / 2));
    }
    // The inverse of the director's convertToGL, without rounding.
    CGPoint glToView(CGPoint g) const {
        const int32_t o = director->deviceOrientation();
        const bool turned = o == kOWDeviceOrientationLandscapeLeft || o == kOWDeviceOrientationLandscapeRight;
        const CGSize s = director->winSize();
        const float W = turned ? s.height : s.width, H = turned ? s.width : s.height;
        switch (o) {
            case kOWDeviceOrientationPortraitUpsideDown: return CGPointMake(W - g.x, g.y);
            case kOWDeviceOrientationLandscapeLeft: return CGPointMake(g.y, g.x);
            case kOWDeviceOrientationLandscapeRight: return CGPointMake(W - g.y, H - g.x);
            default: return CGPointMake(g.x, H - g.y);
        }
    }
    // A view point as a mouse position in the window (which may count pixels).
    CGPoint viewToWindow(CGPoint v) const {
        EAGLView* view = director->openGLView();
        int ww = 0, wh = 0;
        SDL_GetWindowSize(SDL_GetWindowFromID(view->windowID()), &ww, &wh);
        const float k = ww > 0 ? static_cast<float>(ww) / view->bounds().size.width : 1.0f;
        return CGPointMake(v.x * k, v.y * k);
    }

    // ---- fingers through the GL view into the touch dispatch

    // Finger `id` goes down at a view point; answers its touch.
    UITouch* fingerDown(int id, CGPoint view) {
        OWRef<UITouch> t = OWRef<UITouch>::adopt(new UITouch);
        t->setView(director->openGLView());
        t->setLocation(view);
        t->setPhase(UITouchPhase::Began);
        fingers_.resize(std::max<size_t>(fingers_.size(), id + 1));
        fingers_[id] = t;
        send(UITouchPhase::Began, {t.get()});
        return t.get();
    }
    void fingerMove(int id, CGPoint view) {
        UITouch* t = fingers_.at(id).get();
        t->setLocation(view);
        t->setPhase(UITouchPhase::Moved);
        send(UITouchPhase::Moved, {t});
    }
    void fingerUp(int id, CGPoint view) {
        OWRef<UITouch> t = fingers_.at(id);
        t->setLocation(view);
        t->setPhase(UITouchPhase::Ended);
        send(UITouchPhase::Ended, {t.get()});
        fingers_[id] = nullptr;
    }
    // A touch phase with a set of touches, as the platform sends it.
    void send(UITouchPhase phase, const UITouchSet& set) {
        OWRef<UIEvent> event = OWRef<UIEvent>::adopt(new UIEvent);
        event->setAllTouches(set);
        EAGLView* view = director->openGLView();
        switch (phase) {
            case UITouchPhase::Began: view->touchesBegan(set, event.get()); break;
            case UITouchPhase::Moved: view->touchesMoved(set, event.get()); break;
            case UITouchPhase::Ended: view->touchesEnded(set, event.get()); break;
            default: view->touchesCancelled(set, event.get()); break;
        }
    }
    // A tap of finger 0 on picture pixel `p` of the picture at `offsetX`.
    void tapPicture(CGPoint p, float offsetX) {
        const CGPoint v = pictureToView(p, offsetX);
        fingerDown(0, v);
        fingerUp(0, v);
    }
    // The same tap as the mouse in the window, through SDL and the application.
    void mouseTapPicture(CGPoint p, float offsetX) {
        const CGPoint w = viewToWindow(pictureToView(p, offsetX));
        const uint32_t window = director->openGLView()->windowID();
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button = SDL_MouseButtonEvent{SDL_MOUSEBUTTONDOWN, 0, window, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0,
                                        static_cast<int>(w.x + 0.5f), static_cast<int>(w.y + 0.5f)};
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        SDL_Event u = e;
        u.type = u.button.type = SDL_MOUSEBUTTONUP;
        u.button.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&u), 1);
        OWRunLoop::mainRunLoop()->runOnce(0);
    }

    // ---- pictures and packages

    // An autoreleased sprite of one colour, w x h pixels.
    static OWSprite* solidSprite(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
        OWImage* image = owMake(new OWImage, [&](OWImage* im) {
            return im->initWithPixels(static_cast<uint32_t>(w), static_cast<uint32_t>(h), px.data(), true,
                                      kOWImageAlphaNoneSkipLast);
        });
        OWTexture2D* texture = owMake(new OWTexture2D, [image](OWTexture2D* t) { return t->initWithImage(image); });
        return texture ? OWSprite::spriteWithTexture(texture) : nullptr;
    }

    // Writes Level/DG<number>.dat (ZenSpot/DG<number>.dat for Zen) into the
    // test bundle: a 485 x 655 picture and one group per spot, each image a
    // plain block of the spot's size (kind 0: one image; else two). Answers
    // the package's bundle path, as the stage names it.
    std::string writePackage(int number, const std::vector<SyntheticSpot>& spots, bool zen = false) {
        useTestBundle();
        const std::string rel = std::string("/LevelPackage/Level/") + (zen ? "ZenSpot/" : "") + "DG" +
                                std::to_string(number) + ".dat";
        const std::string scratch = bundle_ + "/.sources";
        std::filesystem::create_directories(scratch);
        std::vector<DGBytes> files;
        files.reserve(1 + 2 * spots.size());
        auto png = [&](int w, int h, uint8_t r, uint8_t g, uint8_t b) -> DGBytes& {
            const std::string path = scratch + "/" + std::to_string(files.size()) + ".png";
            EXPECT_TRUE(owtest::writeSolidPNG(path, w, h, r, g, b));
            files.emplace_back();
            EXPECT_TRUE(dgReadFileBytes(path, files.back()));
            return files.back();
        };
        DGPackage p;
        p.picture = {"pic.png", png(485, 655, 90, 150, 90)};
        uint16_t id = 1;
        for (const SyntheticSpot& s : spots) {
            DGPackageGroup g{s.difficulty, 0, id, s.kind, {}};
            const int w = static_cast<int>(s.w), h = static_cast<int>(s.h);
            g.images.push_back({"spot" + std::to_string(id) + "a.png", png(w, h, 230, 60, 60), 0, 0, s.x, s.y});
            if (s.kind != 0)
                g.images.push_back({"spot" + std::to_string(id) + "b.png", png(w, h, 60, 60, 230), 0, 0, s.x, s.y});
            p.groups.push_back(std::move(g));
            ++id;
        }
        std::string error;
        EXPECT_TRUE(dgWritePackageFile(p, assetKey(), bundle_ + rel, &error)) << error;
        return rel;
    }

    // A package spoilt on disk, as a copy of the game may find it: empty,
    // cut short, or its bytes overwritten with noise (the picture name's
    // length byte large and the name full of bytes that are not text,
    // carriage returns among them).
    enum class Damage { Empty, Truncated, Noise };
    static const char* damageName(Damage d) {
        return d == Damage::Empty ? "empty" : d == Damage::Truncated ? "truncated" : "noise";
    }
    static DGBytes damaged(const DGBytes& good, Damage d) {
        if (d == Damage::Empty) return {};
        if (d == Damage::Truncated) return DGBytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
        DGBytes noise(good.size());
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = i % 7 == 3 ? '\r' : static_cast<uint8_t>((i * i * 131 + i * 71 + 29) ^ 0xA5);
        if (noise.size() > 4) noise[4] = 200;
        return noise;
    }
    // Writes package `number` with the package writer, then spoils it on
    // disk; answers its bundle path.
    std::string writeDamagedPackage(int number, Damage d, bool zen = false) {
        const std::string rel = writePackage(number, {SyntheticSpot{60, 80, 70, 60, 1, 1}, SyntheticSpot{250, 400, 80, 70, 1, 1},
                                                      SyntheticSpot{300, 200, 50, 50, 0, 2}},
                                             zen);
        DGBytes good;
        EXPECT_TRUE(dgReadFileBytes(bundle_ + rel, good));
        EXPECT_TRUE(owtest::writeBytes(bundle_ + rel, damaged(good, d)));
        return rel;
    }
    // Every level package of the test bundle becomes the same spoilt package.
    void damageEveryPackage(Damage d) {
        namespace fs = std::filesystem;
        const std::string rel = writeDamagedPackage(1, d);
        DGBytes bytes;
        ASSERT_TRUE(dgReadFileBytes(bundle_ + rel, bytes));
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(fs::path(bundle_) / "LevelPackage"))
            if (e.path().extension() == ".dat" && !e.is_directory()) files.push_back(e.path());
        for (const fs::path& f : files) {
            fs::remove(f);
            ASSERT_TRUE(owtest::writeBytes(f.string(), bytes)) << f;
        }
    }

    // Points the bundle at a test folder that shows every file of the real
    // bundle (links) and takes packages of its own.
    void useTestBundle() {
        if (!bundle_.empty()) return;
        namespace fs = std::filesystem;
        const fs::path real = OWFileUtils::resourceRoot();
        bundle_ = owtest::scratchDir(std::string("stage_bundle_") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const auto& e : fs::directory_iterator(real))
            if (e.path().filename() != "LevelPackage") fs::create_symlink(e.path(), fs::path(bundle_) / e.path().filename());
        const fs::path levels = real / "LevelPackage" / "Level";
        fs::create_directories(fs::path(bundle_) / "LevelPackage" / "Level" / "ZenSpot");
        if (fs::exists(levels))
            for (const auto& e : fs::recursive_directory_iterator(levels))
                if (e.is_regular_file())
                    fs::create_symlink(e.path(), fs::path(bundle_) / "LevelPackage" / "Level" /
                                                     fs::relative(e.path(), levels));
        OWFileUtils::setResourceRoot(bundle_);
    }

    // A player's first Classic level 1 opens on the tutorial. The stage
    // tests play level 1 as a player who has been through it (level 1
    // passed once, with no stars) unless a test sets showTutorial_ before
    // launching.
    void markTutorialSeen() {
        DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        DGUserProfileDoc* doc = app ? app->profileDoc() : nullptr;
        if (!doc || !doc->data() || doc->data()->getStarCountAtLevel(1) != -1) return;
        doc->data()->setStarCountAtLevel(1, 0);
        doc->saveData();
    }
    bool showTutorial_ = false;
    // The device launchForStage launched on (the game a case may keep).
    OWDeviceKind launchedKind_ = OWDeviceKind::Tablet;
    bool launched_ = false;
    // Whether step() draws its frames (a test that looks at every frame).
    bool drawSteps_ = false;

    uint64_t seed_ = 1;
    double now_ = 0;
    int64_t wallMicros_ = 0;
    std::vector<OWRef<UITouch>> fingers_;
    std::string bundle_;

    // ---- stage replays (DGStageReplay)
    //
    // A recording counts the frames stepped from the stage's opening (its
    // first frame is 1). An input is given before the next frame and
    // carries the count so far; a checkpoint is taken after every 30th frame
    // and after one more frame when the recording stops. Playing a replay
    // back starts from an empty home, launches on the replay's device with
    // its seeds, opens its stage, gives each input before the same frame and
    // takes the checkpoints after the same frames.

    static constexpr int32_t kReplayCheckEvery = 30;

    // The header's facts of this game and bundle (build, level packages,
    // device, language); the seeds, level, play type and profile are the
    // stage's.
    static bool replayHereFacts(DGReplayHeader& h, std::string& error) {
        h.build = kDGStageReplayBuild;
        if (!dgReplayBundlePackages(OWFileUtils::resourceRoot(), h.packages, h.bundleDigest, error)) return false;
        h.device = isTablet() ? "tablet"
                   : OWDirector::currentDirector()->winSizeInPixels().width == 960 ? "phone-hd"
                                                                                    : "phone";
        DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        h.language = app && app->isChinese() ? "zh-Hans" : "en";
        return true;
    }

    // The running stage's state, the level's record and the service's records.
    DGReplayCheckpoint replayCheckpoint(int32_t frame) const {
        DGReplayCheckpoint c;
        c.frame = frame;
        auto* scene = dynamic_cast<DGSpotStageScene*>(director->runningScene());
        DGSpotStageLayer* layer = scene ? scene->layer() : nullptr;
        DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        DGUserProfileData* data = app && app->profileDoc() ? app->profileDoc()->data() : nullptr;
        if (layer) {
            c.stageStatus = layer->stageStatus();
            c.modelStatus = layer->gameModelStatus();
            c.picture = layer->currentStageIndex();
            c.remaining = static_cast<int32_t>(layer->spotIndexArray().size());
            c.carrots = layer->currentLevelCarrotScore();
            c.timer = layer->timer();
            c.timeLeft = layer->timeLeft();
            c.hints = layer->hintLeft() + (data ? data->vipHintCount() : 0);
            c.misses = layer->spotMissesCount();
        }
        uint8_t record[dgLevelStatus::kSize] = {};
        const int32_t level = layer ? layer->currentLevelIndex() : replayLevel_;
        if (data && level >= 1 && level <= static_cast<int32_t>(data->levelsStatus().size()))
            data->levelsStatus()[static_cast<size_t>(level - 1)].writeTo(record);
        static const char* const kHex = "0123456789ABCDEF";
        for (uint8_t b : record) c.levelRecord += {kHex[b >> 4], kHex[b & 15]};
        if (auto* service = dynamic_cast<DGEmbeddedGameService*>(GameKitHelper::sharedGameKitHelper()->service())) {
            OWRef<OWArray> achievements(service->achievementsForView());
            for (size_t i = 0; achievements && i < achievements->count(); ++i)
                if (auto* a = dynamic_cast<GKAchievement*>(achievements->objectAtIndex(i)))
                    c.service.emplace_back(a->identifier(), a->percentComplete());
            OWRef<OWArray> scores(service->scoresForView(kDGClassicLeaderboard));
            double best = -1;
            for (size_t i = 0; scores && i < scores->count(); ++i)
                if (auto* sc = dynamic_cast<GKScore*>(scores->objectAtIndex(i)); sc && sc->playerID() == service->localPlayerID())
                    best = std::max(best, static_cast<double>(sc->value()));
            if (best >= 0) c.service.emplace_back(std::string("score:") + kDGClassicLeaderboard, best);
            std::sort(c.service.begin(), c.service.end());
        }
        return c;
    }

    // The GL view's touches, recorded with an identity (the lowest free one
    // when a touch begins) and handed on to the view's own delegate.
    class ReplayTouchTap : public EAGLTouchDelegate {
    public:
        ReplayTouchTap(EAGLView* view, std::function<void(DGReplayInput)> record)
            : view_(view), next_(view->touchDelegate()), record_(std::move(record)) {
            view_->setTouchDelegate(this);
        }
        ~ReplayTouchTap() override {
            if (view_->touchDelegate() == this) view_->setTouchDelegate(next_);
        }
        void touchesBegan(const UITouchSet& t, UIEvent* e) override { tap(DGReplayTouchPhase::Began, t, e); }
        void touchesMoved(const UITouchSet& t, UIEvent* e) override { tap(DGReplayTouchPhase::Moved, t, e); }
        void touchesEnded(const UITouchSet& t, UIEvent* e) override { tap(DGReplayTouchPhase::Ended, t, e); }
        void touchesCancelled(const UITouchSet& t, UIEvent* e) override { tap(DGReplayTouchPhase::Cancelled, t, e); }

    private:
        void tap(DGReplayTouchPhase phase, const UITouchSet& touches, UIEvent* event) {
            for (UITouch* t : touches) {
                int32_t id = 0;
                if (auto it = ids_.find(t); it != ids_.end()) {
                    id = it->second;
                } else {
                    std::set<int32_t> used;
                    for (const auto& [touch, n] : ids_) used.insert(n);
                    while (used.count(id)) ++id;
                    ids_[t] = id;
                }
                const CGPoint p = t->locationInView(t->view());
                DGReplayInput in;
                in.kind = DGReplayInputKind::Touch;
                in.phase = phase;
                in.touchId = id;
                in.x = p.x;
                in.y = p.y;
                record_(in);
                if (phase == DGReplayTouchPhase::Ended || phase == DGReplayTouchPhase::Cancelled) ids_.erase(t);
            }
            if (!next_) return;
            switch (phase) {
                case DGReplayTouchPhase::Began: next_->touchesBegan(touches, event); break;
                case DGReplayTouchPhase::Moved: next_->touchesMoved(touches, event); break;
                case DGReplayTouchPhase::Ended: next_->touchesEnded(touches, event); break;
                case DGReplayTouchPhase::Cancelled: next_->touchesCancelled(touches, event); break;
            }
        }
        EAGLView* view_;
        EAGLTouchDelegate* next_;
        std::function<void(DGReplayInput)> record_;
        std::map<const UITouch*, int32_t> ids_;
    };

    // Opens a level's stage (as openStage) and records it from there.
    OWScene* recordStage(int32_t level, int32_t playType) {
        recording_ = DGStageReplay{};
        DGReplayHeader& h = recording_.header;
        std::string error;
        EXPECT_TRUE(replayHereFacts(h, error)) << error;
        h.gameSeed = seed_;
        h.level = replayLevel_ = level;
        h.playType = playType;
        replayFrame_ = 0;
        touchTap_ = std::make_unique<ReplayTouchTap>(director->openGLView(), [this](DGReplayInput in) {
            in.frame = replayFrame_;
            recording_.inputs.push_back(in);
        });
        afterStep_ = [this] {
            ++replayFrame_;
            if (replayFrame_ % kReplayCheckEvery == 0) recording_.checkpoints.push_back(replayCheckpoint(replayFrame_));
        };
        OWScene* scene = openStage(level, playType);
        h.stageSeed = DGSpotStageScene::lastStageSeed();
        h.profileDigest = dgReplayFileDigest(DGUserProfileDoc::profilePath());
        return scene;
    }
    // Steps one frame more, takes the last checkpoint and answers the recording.
    DGStageReplay stopRecording() {
        step();
        if (recording_.checkpoints.empty() || recording_.checkpoints.back().frame != replayFrame_)
            recording_.checkpoints.push_back(replayCheckpoint(replayFrame_));
        afterStep_ = nullptr;
        touchTap_.reset();
        return std::move(recording_);
    }

    // A lifecycle event or an alert's answer, recorded when a recording runs.
    void replayInput(const DGReplayInput& in) {
        if (touchTap_ && in.kind != DGReplayInputKind::Touch) {
            recording_.inputs.push_back(in);
            recording_.inputs.back().frame = replayFrame_;
        }
        OWApplication* app = OWApplication::sharedApplication();
        switch (in.kind) {
            case DGReplayInputKind::Touch: {
                const CGPoint p = CGPointMake(in.x, in.y);
                switch (in.phase) {
                    case DGReplayTouchPhase::Began: fingerDown(in.touchId, p); break;
                    case DGReplayTouchPhase::Moved: fingerMove(in.touchId, p); break;
                    case DGReplayTouchPhase::Ended: fingerUp(in.touchId, p); break;
                    case DGReplayTouchPhase::Cancelled:
                        if (static_cast<size_t>(in.touchId) < fingers_.size() && fingers_[in.touchId]) {
                            OWRef<UITouch> t = fingers_[in.touchId];
                            t->setLocation(p);
                            t->setPhase(UITouchPhase::Cancelled);
                            send(UITouchPhase::Cancelled, {t.get()});
                            fingers_[in.touchId] = nullptr;
                        }
                        break;
                }
                break;
            }
            case DGReplayInputKind::Lifecycle:
                switch (in.event) {
                    case DGReplayLifecycle::Resign: app->resignActive(); break;
                    case DGReplayLifecycle::Active: app->becomeActive(); break;
                    case DGReplayLifecycle::Background: app->enterBackground(); break;
                    case DGReplayLifecycle::Foreground: app->enterForeground(); break;
                }
                break;
            case DGReplayInputKind::Alert:
                for (UIAlertView* a : UIAlertView::visibleAlerts())
                    if (a->tag() == in.alertTag) {
                        a->pressButton(in.alertButton);
                        break;
                    }
                break;
        }
    }

    // Quits the game and empties its home: no profile, settings or game
    // service records (the service starts again from its files).
    void emptyHome() {
        quit();
        GameKitHelper::resetSharedInstance();
        std::system(("rm -rf '" + home + "/data' '" + home + "/config' '" + home + "/state'").c_str());
    }

    // Plays a replay back from an empty home: answers false with `error` when
    // it is refused (another build, bundle, device, language or starting
    // profile), else the checkpoints taken at its checkpoints' frames.
    bool playStageReplay(const DGStageReplay& replay, std::vector<DGReplayCheckpoint>& taken, std::string& error) {
        const DGReplayHeader& r = replay.header;
        taken.clear();
        // Build and bundle first: nothing is launched for a replay of another game.
        DGReplayHeader here = r;
        here.build = kDGStageReplayBuild;
        if (!dgReplayBundlePackages(OWFileUtils::resourceRoot(), here.packages, here.bundleDigest, error)) return false;
        if (error = dgReplayRefusal(r, here); !error.empty()) return false;
        emptyHome();
        const OWDeviceKind kind = r.device == "tablet" ? OWDeviceKind::Tablet
                                  : r.device == "phone-hd" ? OWDeviceKind::PhoneHD
                                                           : OWDeviceKind::Phone;
        if (!launchForStage(kind, r.gameSeed)) {
            error = "the game did not launch";
            return false;
        }
        if (!replayHereFacts(here, error)) return false;
        if (error = dgReplayRefusal(r, here); !error.empty()) return false;
        replayFrame_ = 0;
        replayLevel_ = r.level;
        size_t nextCheck = 0;
        afterStep_ = [&] {
            ++replayFrame_;
            while (nextCheck < replay.checkpoints.size() && replay.checkpoints[nextCheck].frame == replayFrame_) {
                taken.push_back(replayCheckpoint(replayFrame_));
                ++nextCheck;
            }
        };
        seed_ = r.stageSeed;  // the stage reseeds every source with it
        if (!openStage(r.level, r.playType)) {
            afterStep_ = nullptr;
            error = "no stage for level " + std::to_string(r.level);
            return false;
        }
        here.profileDigest = dgReplayFileDigest(DGUserProfileDoc::profilePath());
        if (error = dgReplayRefusal(r, here); !error.empty()) {
            afterStep_ = nullptr;
            return false;
        }
        const int32_t last = std::max(replay.checkpoints.empty() ? 0 : replay.checkpoints.back().frame,
                                      replay.inputs.empty() ? 0 : replay.inputs.back().frame);
        size_t nextInput = 0;
        while (replayFrame_ < last) {
            while (nextInput < replay.inputs.size() && replay.inputs[nextInput].frame <= replayFrame_)
                replayInput(replay.inputs[nextInput++]);
            step();
        }
        while (nextInput < replay.inputs.size()) replayInput(replay.inputs[nextInput++]);
        afterStep_ = nullptr;
        return true;
    }

    std::function<void()> afterStep_;
    int32_t replayFrame_ = 0;
    int32_t replayLevel_ = 0;
    DGStageReplay recording_;
    std::unique_ptr<ReplayTouchTap> touchTap_;
};

// ---- cases once per device, device by device
//
// Cases of a fixture over a list of devices, as value-parameterised cases
// would be, but registered device by device: every case on the first device
// (suites "<device>/<Fixture>"), then every case on the next, so a fixture
// that keeps its launched game (keepLaunch_) launches once per device rather
// than once per case. The fixture derives from DeviceCase<Param> (Param has
// a `name`) and reads its device from GetParam().
//
//   DG_DEVICE_TEST(Fixture, Case) { ...GetParam().kind... }
//   DG_DEVICE_SUITE(Fixture, kDevices);       // after its cases
//   DG_REGISTER_DEVICE_CASES(Device);         // once, after every suite
template <class P>
class DeviceCase {
public:
    using Param = P;
    const P& GetParam() const { return param_; }
    P param_{};
};

template <class P>
class DeviceCases {
public:
    using Register = std::function<void(const P&, const std::string& suite, const char* name)>;
    static int add(const char* fixture, const char* name, Register reg) {
        cases().push_back({fixture, name, std::move(reg)});
        return 0;
    }
    template <size_t N>
    static int suite(const char* fixture, const P (&devices)[N]) {
        suites()[fixture].assign(devices, devices + N);
        return 0;
    }
    static int suite(const char* fixture, std::initializer_list<P> devices) {
        suites()[fixture].assign(devices.begin(), devices.end());
        return 0;
    }
    static int registerAll() {
        std::vector<P> order;
        for (const Case& c : cases())
            for (const P& d : suites()[c.fixture])
                if (std::none_of(order.begin(), order.end(), [&](const P& o) { return std::string(o.name) == d.name; }))
                    order.push_back(d);
        for (const P& d : order)
            for (const Case& c : cases())
                for (const P& own : suites()[c.fixture])
                    if (std::string(own.name) == d.name) c.reg(d, std::string(d.name) + "/" + c.fixture, c.name);
        return 0;
    }

private:
    struct Case {
        std::string fixture;
        const char* name;
        Register reg;
    };
    static std::vector<Case>& cases() {
        static std::vector<Case> all;
        return all;
    }
    static std::map<std::string, std::vector<P>>& suites() {
        static std::map<std::string, std::vector<P>> all;
        return all;
    }
};

#define DG_DEVICE_TEST(Fixture, Case)                                                                               \
    class Fixture##_##Case##_DeviceCase : public Fixture {                                                         \
    public:                                                                                                        \
        void TestBody() override;                                                                                  \
    };                                                                                                             \
    [[maybe_unused]] const int Fixture##_##Case##_added = ::dgtest::DeviceCases<Fixture::Param>::add(             \
        #Fixture, #Case, [](const Fixture::Param& d, const std::string& suite, const char* name) {                 \
            ::testing::RegisterTest(suite.c_str(), name, nullptr, d.name, __FILE__, __LINE__, [d]() -> Fixture* { \
                auto* t = new Fixture##_##Case##_DeviceCase;                                                       \
                t->param_ = d;                                                                                     \
                return t;                                                                                          \
            });                                                                                                    \
        });                                                                                                        \
    void Fixture##_##Case##_DeviceCase::TestBody()

#define DG_DEVICE_SUITE(Fixture, ...) \
    [[maybe_unused]] const int Fixture##_devices = ::dgtest::DeviceCases<Fixture::Param>::suite(#Fixture, __VA_ARGS__)

#define DG_REGISTER_DEVICE_CASES(P) \
    [[maybe_unused]] const int kDeviceCasesRegistered = ::dgtest::DeviceCases<P>::registerAll()

// A game a fixture kept launched is quit when the program's cases are done
// (before the audio ends).
class KeptLaunchEnd : public ::testing::Environment {
public:
    void TearDown() override {
        struct Ender : StageTest {
            void TestBody() override {}
            static void end() { dropKeptLaunch(); }
        };
        Ender::end();
    }
};
[[maybe_unused]] inline ::testing::Environment* const kKeptLaunchEnd =
    ::testing::AddGlobalTestEnvironment(new KeptLaunchEnd);

}  // namespace dgtest
