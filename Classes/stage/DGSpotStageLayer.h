// The spot stage: one layer that plays every play type (Classic levels, Zen,
// Time Bomb, two players, Time Spot, Boss and Endless). This header is the
// layer's one declaration: its fields, play types, stage status, model
// status and node tags. Its operations are spread over the files
// DGSpotStageLayer<Concern>.cpp by concern: Setup (creation, frame, HUD,
// tear-down), Data (sequences, package loads, spot choice, picture start),
// Intros, MiniGames, Taps, Flow, LevelEnd, Saving, WayBack, Pause, Battle, Disrupt,
// ZenBoss, TimeBomb, TimedModes, Results, Tutorial and Posting. Each concern declares its operations and
// fields below its own heading here.
//
// The layer is laid out in tablet pixels (a 1024 x 768 landscape area,
// positions set in pixels); on phones the scene scales it down.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "CGGeometry.h"
#include "DGBattleRace.h"
#include "DGLevelPackage.h"
#include "DGStageHost.h"
#include "DGStageProgress.h"
#include "DGStageTables.h"
#include "OWEncryptedTextureCache.h"
#include "OWLayer.h"
#include "OWObject.h"

class DGDigitalWithStroke;
class DGMenuItemScale;
class DGUserProfileDoc;
class DGUserProfileData;
class OWAction;
class OWArray;
class OWLabelBMFont;
class OWLabelTTF;
class OWNode;
class OWScene;
class OWSprite;
class OWSpriteBatchNode;
class OWTexture2D;
class SNSoundSource;

// Model status: which kind of picture is played.
enum DGModelStatus : int32_t {
    kModelNormalPicture = 1,
    kModelBossPicture = 2,
};

class DGSpotStageLayer : public OWLayer, public DGStageHost, public OWPackageLoadTarget {
public:
    // Node tags of the layer's own children and of its batch nodes' children.
    enum Tag : int32_t {
        kTagBatch = 2,
        kTagBatchPhone = 3,
        kTagResumePlay = 19,
        kTagResumeReplay = 20,
        kTagResumeBack = 21,
        kTagResumeBunny = 22,
        kTagResumeSlash = 28,
        kTagResumeTitle = 29,
        kTagResumePicture = 30,
        kTagResumeTotal = 31,
        kTagResumeBossLevel = 32,
        kTagFirstLeft = kDGLeftSpotLayerTag,
        kTagFirstRight = kDGRightSpotLayerTag,
        kTagNextLeft = kDGNextLeftSpotLayerTag,
        kTagNextRight = kDGNextRightSpotLayerTag,
        kTagFrameTop = 37,
        kTagMiniGameTip = 38,
        kTagFrameBottom = 39,
        kTagFrameLeft = 40,  // tablet frame left; phone frame left in the phone batch node
        kTagPhoneAddLeft = 41,
        kTagFrameCenter = 42,
        kTagFrameRight = 43,  // tablet frame right; phone frame right in the phone batch node
        kTagPhoneAddRight = 44,
        kTagSixtySecondsTip = 46,
        kTagGo = 47,
        kTagPause = 49,
        kTagCamera = 50,
        kTagCarrotIcon = 58,
        kTagScoreLabel = 59,
        kTagTitleBackground = 60,
        kTagLevelIcon = 64,
        kTagLevelTitle = 66,
        kTagLevelDigit = 69,
        kTagTimeModeTitle = 70,  // Time Bomb or Time Spot
        kTagZenTitle = 72,
        kTagEndlessTitle = 73,
        kTagBossTitle = 74,
        kTagMissesTitle = 75,
        kTagWatch = 76,
        kTagMinutesText = 77,
        kTagZenClock = 78,
        kTagTimeBomb = 81,
        kTagLeafFirst = 84,  // 84-87
        kTagBossContinue = 122,
        kTagBossTipText = 123,
        kTagBossIntroTitle = 125,
        kTagBigCarrot = 162,
        kTagBestTitle = 163,
        kTagPicturesDone = 164,
        kTagBestShadowFront = 165,
        kTagBestShadowBack = 166,
        kTagSecsTitle = 167,
        kTagBunnyFound = 200,     // 200-204
        kTagBunnyNotFound = 300,  // 300-304
        kTagMissGrey = 600,       // 600 + i
        kTagMissColour = 700,     // 700 + i
        kTagLotusFlower = 800,    // 800-809
        kTagLotusLeaves = 900,    // 900-909
    };
    // The scene holds the layer at z 1 with this tag.
    static constexpr int32_t kTagInScene = 1;

    // The stage of a level and play type; nullptr (with a log line) for a
    // play type or level the stage does not play.
    static DGSpotStageLayer* initWithLevelIndex(int32_t level, int32_t type);
    bool initWithLevelIndexWithType(int32_t level, int32_t type);
    ~DGSpotStageLayer() override;
    // The tear-down: releases the stage's holds and sound source and unloads
    // every sheet the stage may have loaded, then the director's cached data.
    void cleanup() override;
    void onEnterTransitionDidFinish() override;
    std::string className() const override { return "DGSpotStageLayer"; }

    // ---------------------------------------------------------- accessors (and the picture layers' host)
    int32_t currentLeftSpotLayerTag() const override { return _currentLeftSpotLayerTag; }
    int32_t currentRightSpotLayerTag() const override { return _currentRightSpotLayerTag; }
    int32_t stageStatus() const override { return _stageStatus; }
    int32_t gameType() const override { return _gameType; }
    bool isFrozen() const override { return _isFrozen; }
    int32_t socialNetworksType() const { return _socialNetworksType; }
    int32_t socialStuffType() const { return _socialStuffType; }
    int32_t selectedSpotIndex() const override { return _selectedSpotIndex; }
    void setSelectedSpotIndex(int32_t v) override { _selectedSpotIndex = v; }
    int32_t spotSelectType() const { return _spotSelectType; }
    void setSpotSelectType(int32_t v) override { _spotSelectType = v; }
    bool atomSpotAlready() const override { return _atomSpotAlready; }
    void setAtomSpotAlready(bool v) override { _atomSpotAlready = v; }
    int32_t pauseType() const { return _pauseType; }
    void setPauseType(int32_t v) { _pauseType = v; }

    // ---------------------------------------------------------- set-up and HUD (Setup)
    // Texture callbacks: the frame sheet and the phone additions have arrived.
    void loadStageFrameAsync(OWObject* texture);
    void loadStageFrameAsync_iPhoneAdd(OWObject* texture);
    // A background texture load whose answer nothing needs.
    void loadResDoNothingResAsync(OWObject* texture);
    void loadClassicOrBossSpotStuff();
    void loadSpotAndEndlessTitleStuff();
    void setBossSpotBestTimeStuffVisible(bool visible);
    void addBunnyIndicatorSprite(const std::string& frame, float x, float y, int32_t tag);
    void resetIconSpriteWithVisible(int32_t firstShown, int32_t firstHidden, int32_t count, OWNode* parent);
    void fadeoutThenCallbackWith(OWSelectorCallFuncN selector, int32_t tag);

    // ---------------------------------------------------------- stage data (Data)
    void createRandomPictureIndex();
    int32_t getStageBaseIndex(int32_t level) const;
    // Starts the background load of a package; `selector` is called back on
    // the main thread.
    void loadStageRes(const std::string& path, OWSelectorCallFunc selector);
    void loadLevelResAsyncCallback();
    void loadStageResAsyncCallback();
    void loadSpotImageStuff();
    void loadSpotImageatLeftPoint(CGPoint left, CGPoint right);
    bool isSpotIndexArrayIncudeExclusive(uint8_t key, const std::vector<int32_t>& array) const;
    // The class name of side 0 (left) or 1 (right) of the picture being built.
    std::string getStageLayerClass(int32_t side);
    std::string getCurrentStageLayerClassFromFloor(int32_t floor, int32_t ceiling, int32_t side);
    void cleanupLeftSpotLayerTag(int32_t left, int32_t right);
    void stageDataInitAndBegin();
    void handleMaskPanel(float distance, CGPoint direction, int32_t panelTag) override;

    // ---------------------------------------------------------- the host's play hooks
    // The game clock (Flow), the find marks and the miss count (Taps).
    void updateTimer(owSeconds seconds) override;
    void displayRedCircle(DGSpotItemObject* item, int32_t action) override;
    void handleClickErrorIfNeed() override;

    // ---------------------------------------------------------- "Go" and the intros (Intros)
    // "Go" grows in the middle with its sound (status 2), then shrinks away
    // and the leaves open on play.
    void letGoAndLeavesAnimBegin();
    void afterSayLetGo();
    void goAnimOverCallBack();

    // ---------------------------------------------------------- mini-game tips and mask panels (MiniGames)
    // A Classic normal picture whose right side is a mini-game: a tip panel
    // naming it (tag 38) slides down from the window's top, stays 1.3 s and
    // slides back; nothing for a plain picture.
    void handleBossLayerTips();
    void bossLayerTipCallback(OWObject* node);
    // The tip image naming a picture-layer class; empty for a plain picture.
    static std::string bossLayerTipImage(const std::string& layerClass);
    // The panel's middle (layout pixels) on this device, and how far it
    // comes down: 116 layout pixels on tablets, 66 on phones.
    static float bossLayerTipX();
    static float bossLayerTipDrop();

    // ---------------------------------------------------------- taps, misses and hints (Taps)
    // A spot found, by a tap (the item's call-back) or revealed by a hint.
    void spotSelectedCallback(OWObject* item);
    void blinkOver(OWObject* node);
    // The hint button; nothing while frozen or when no spot or no hint is left.
    void menuSpotHintCallback(OWObject* sender);
    // The hint button (tag 500) and its number (tag 501).
    void loadSpotHelperProps();
    // The hint button's and number's touches (tags 500, 501).
    void setSpotHintEnable(bool enable);
    // Puts the hint button and its number where the hint total now asks
    // (a pause may have brought more hints) and shows the total.
    void placeHintButtonForTotal();
    void tipSpotHintUse();
    void tipSpotHintUseOver();
    void flipBunnyWhenSpotSelected(int32_t remaining);
    void flipBunnyFailMidCallBack(OWObject* node, void* data);
    void flipBunnySuccessMidCallBack(OWObject* node);
    int32_t hintLeft() const { return _hintLeft; }
    int32_t currentLevelCarrotScore() const { return _currentLevelCarrotScore; }
    int32_t spotDifferencesCount() const { return _spotDifferencesCount; }
    int32_t timeLeft() const { return _timeLeft; }

    // ---------------------------------------------------------- in-play flow, timers and the picture switch (Flow)
    // A level's (or boss phase's) start: title, bunnies, clock, bar, counter,
    // then the first pictures.
    void initWorkAfterLevelOrBossResCallBackWithTitle(const std::string& titleFrame, int32_t totalStages);
    // The HUD part of it: title, bunnies, a full clock and bar, the counter's total.
    void showLevelStartInHud(const std::string& titleFrame, int32_t totalStages);
    // Play opens: status 3, the leaves open, the play type's music.
    void openLeavesAndPlayMusic();
    // The leaves open, then the picture's play starts (stageDataInitAndBegin).
    void leavesRotateAction();
    // The leaves close, then `selector` runs on the stage.
    void handleLeavesRotationAndCallBack(OWSelectorCallFunc selector);
    void loadStageInformation();
    void stageIndexChange();
    void displayTimeProgress();
    void displayTimeClockAndBugBar();
    void resetProgressTimeBarAndBugAnim();
    void timeAndBugChangingInupdateTimer(int32_t wholeSeconds, owSeconds seconds);
    void countDownSecond(int32_t second);
    // Play stops: picture touches, clock, hint, pause and camera off.
    void frozenScene();
    void setPauseAndCameraButtonEnable(bool enable);
    // The share row takes the top bar's right corner while play is stopped:
    // the pause and camera buttons are put away and its bunnies fade; play
    // going on (the buttons switched on) brings them back.
    void makeRoomForShareRow(bool room);
    // From one picture to the next (one-shot selectors and polls).
    void passStageTip(owSeconds);
    void stageTerminal(OWSprite* tip, int32_t tag, owSeconds life, const char* sound, float gain, OWSelector selector);
    void sayVocalTip(owSeconds);
    void goNextStageAtStageOverCallback(OWObject* sender);
    void backToMapSelectedCallback(OWObject* sender);
    void waitForSwitchStageShortDelay(owSeconds);
    void waitForSwitchStage(owSeconds);
    void resetStageData();
    void resetTimerBar(owSeconds);
    void passStageTipFadeoutOverCallBack();
    void transitionAnimOverCallBack();
    void showBugAndDigitalTime(owSeconds);
    // A level that ends while a picture switch is pending: the tip, the
    // panel, the waits and polls stop, package answers still to come are
    // dropped, an incoming pair that has not slid in is removed and the pair
    // that was on screen stays (back in place, under the end's panel). The
    // level end calls it first; safe when no switch is pending.
    void cancelPictureSwitch();
    float timer() const { return _timer; }
    int32_t currentStageTime() const { return _currentStageTime; }
    CGRect timerBarRect() const { return _timerBarRect; }
    CGRect originalTimerBarRect() const { return _originalTimerBarRect; }
    bool isLeavesClosed() const { return _isLeavesClosed; }
    bool transitionAnimOver() const { return _transitionAnimOver; }
    bool hasBeenEnterSpotStageNow() const { return _hasBeenEnterSpotStageNow; }
    // Times the leaves have opened on this stage.
    int32_t leavesOpenedCount() const { return _leavesOpenedCount; }

    // ---------------------------------------------------------- level end (LevelEnd) and saving (Saving)
    // The level is over: the pass or fail tip, the leaves closing, then the
    // end panel (or the boss intro, or a mode's result screen).
    void notifyLevelPass();
    void notifyLevelFail();
    void prepareReverseRotateLeaves(owSeconds);
    void leavesReverseRotateActionAfterStageTerminal(owSeconds);
    // The leaves are closed: the boss intro (status 5), the pass panel (6)
    // or the fail panel (7).
    void leafRotationEndCallBackAsStageTerminal();
    void displayPassLevelStuff(owSeconds);
    void displayCongratulations(float x, float y);
    void congratulationsTitleAnimBegan();
    void createStuffAsLevelFailOrPassAndCleanHints();
    void passLevelGetHintsOver(OWObject* node);
    void initOriginalCarrotsScore(owSeconds);
    void displayOriginalCarrotsScore(owSeconds);
    void countCarrotsScoreByTimeLeft(owSeconds dt);
    void countCarrotsScoreByHintLeftStep1(owSeconds);
    void countCarrotsScoreByHintLeftStep2(owSeconds);
    void displaySuccessOrFailStuff();
    void timeSpotUnlockedDisappear(OWObject* node);
    // A shown button pulses for ever (to 1.2 times its size and back).
    void scaleMenuAction(OWObject* sender);
    // Stars (0-3) of the level with the time left when the panel started.
    int32_t getStarCount(int32_t level) const;
    void countStarAndDisplay(int32_t level);
    void displayFullStar(owSeconds);
    void displayValleyUnlocked();
    void tipValleyUnlockedOver(OWObject* node);
    void drawStamp(OWSprite* stamp, int32_t tag, float x, float y);
    void drawNewRecord(owSeconds);
    void drawZenSpotUnlock(owSeconds);
    void drawBossSpotUnlock(owSeconds);
    // A stamp at `at` with the level's number on it at `levelAt` (the stamp's pixels).
    void drawUnlockStamp(const std::string& frame, const std::string& levelFrame, CGPoint levelAt, int32_t tag,
                         CGPoint at);
    void createCongratulationsParticleAndSound(owSeconds);
    // The rating request (alert tag 4) and the free hints for a rating (tag 5).
    void rateMeTip();
    void rateForHintsTip();
    // An answer to one of the two rating alerts.
    void ratingAlertAnswered(int32_t tag, int32_t buttonIndex);
    void enterEndlessMode(OWObject* sender);
    // Saving (Saving): the Classic level's progress by the stage status, and
    // once per end panel the stars, best score, leaderboard and unlocks.
    void saveGameProgress();
    void saveGameScores();
    // For tests: sets what the end reads, as the play would have left it.
    void setLevelEndStateForTesting(int32_t status, int32_t carrots, int32_t timeLeft, int32_t hintLeft) {
        _stageStatus = status;
        _currentLevelCarrotScore = carrots;
        _timeLeft = timeLeft;
        _hintLeft = hintLeft;
    }
    void setPictureForTesting(int32_t modelStatus, int32_t stageIndex) {
        _gameModelStatus = modelStatus;
        _currentStageIndex = stageIndex;
    }
    int32_t timeLeftOrigin() const { return _timeLeftOrigin; }
    float timeLeftDecreaseOffset() const { return _timeLeftDecreaseOffset; }
    int32_t originLevelCarrotScore() const { return _originLevelCarrotScore; }
    bool isDisplayNewRecord() const { return _isDisplayNewRecord; }
    bool isNormalAllMissionsCompleted() const { return _isNormalAllMissionsCompleted; }
    DGDigitalWithStroke* yourCarrotsLayer() const { return _yourCarrotsLayer; }
    DGDigitalWithStroke* timeLeftLayer() const { return _timeLeftLayer; }

    // ---------------------------------------------------------- the way back into play and the boss intro (WayBack)
    // The boss intro of a first-land level (after its last normal picture).
    void showBossIntro();
    void theBossTitleAnimBegan();
    void loadBossResAsyncCallback();
    // The end panel's and the boss intro's buttons (each disables itself).
    void nextLevelSelectedCallback(OWObject* sender);
    void replaySelectedCallback(OWObject* sender);
    // What Next and Replay share: the button disables itself, the banner,
    // tick and music stop, the panel fades and `next` follows.
    void leavePanelThen(OWObject* sender, OWSelectorCallFunc next);
    // A Boss-mode level from its picture, with the HUD's best-time line
    // (hidden without a best time when `hideWithoutBest`).
    void startBossModeLevel(bool hideWithoutBest);
    void startSelectedCallback(OWObject* sender);
    void replayLevelAtLevelFailSelectedCallback(OWObject* sender);
    void playAgainSelectedCallback(OWObject* sender);
    // Fades the panel (or the boss intro) out, then runs `selector`.
    void leavesCoverAfterStageTerminalMenuCall(OWSelectorCallFunc selector);
    void removeAllLeavesCoverAfterStageTerminalResource();
    void nextLevelCall();
    void replayCurrentLevelWithRemoveResouce();
    void replayCurrentLevelWithoutRemoveResouce();
    void startBossLevel();
    void beginOpenLeavesAndPlayMusic(owSeconds);
    // A Classic level saved unfinished: its music, the frozen stage showing
    // the saved level in its HUD, and the resume dialog over it.
    void offerSavedLevel();
    void showSavedLevelInHud();
    // The resume dialog of a Classic level saved unfinished: Play, Replay, Back.
    void loadGameProgressScene();
    void continueProgressSelectedCallback(OWObject* sender);
    void restartSelectedCallback(OWObject* sender);
    void backArrowSelectedCallback(OWObject* sender);
    void fadeoutGameProgressResouce(OWSelectorCallFunc selector);
    void removeGameProgressResouce();
    // The dialog's Play pulses for ever once it has popped in.
    void pulseResumePlay(OWObject* sender);
    // What a stage replay's checkpoint reads besides the accessors above:
    // the misses counted toward a miss limit.
    int32_t spotMissesCount() const { return _spotMissesCount; }

    // ---------------------------------------------------------- pause, help and the stage's lifecycle (Pause)
    // The pause menu and the help page.
    enum PauseTag : int32_t {
        kTagPausedTitle = 88,
        kTagPauseContinue = 89,
        kTagPauseBack = 90,
        kTagPauseHelp = 91,
        kTagMusicSwitch = 92,
        kTagSoundSwitch = 93,
        kTagHelpPage = 94,
        kTagHelpBack = 95,
        kTagClassicPanelNext = 188,  // the Classic pause panel's Next, between pictures
    };
    // The application is active again: a stage in play (or in its intro)
    // opens its pause menu.
    void pauseSceneWhenEnterForeground();
    // The application is resigning: a Classic level past its creation saves
    // its progress (not while the tutorial is shown).
    void saveGameProgressWhenEnterForeground();
    // The pause button: the posting panel again when it is the one up, else the pause menu.
    void pauseButtonCallback(OWObject* sender);
    // The pause itself, with the pause menu (1) or the posting panel (2)
    // after the leaves close; nothing while a pause is in progress.
    void handlePauseWorksAfterUserPressPauseOrCamera(int32_t pauseType);
    void leavesReverseRotateActionAfterPause(owSeconds dt);
    void pauseLeafRotationEndCallBack();
    // Polls until the picture transition is over, then adds Continue, Back and Help.
    void checkToDisplayMenu(owSeconds dt);
    // The pause menu's title with the music and sound switches, and its
    // Continue, Back and Help (popping in after `delay` seconds).
    void showPauseMenuTitle();
    void showPauseMenuButtons(float delay);
    void resumeSelectedCallback(OWObject* sender);
    void removeAllPauseButton(OWObject* node);
    void backToZenOrBossSpotMenuSelectedCallback(OWObject* sender);
    void helpSelectedCallback(OWObject* sender);
    void helpBackCallback(OWObject* sender);
    void helpFadeOutCallBack(OWObject* node);
    // The pause menu's buttons and switches on or off.
    void setPauseLayerTouchEnable(bool enable);
    void musicButtonSwitchCallback(OWObject* sender);
    void soundButtonSwitchCallback(OWObject* sender);
    // Esc on a desktop: closes the help page, continues from the pause
    // menu, or pauses play as the pause button would; false when it does nothing.
    bool escapeKeyPressed();
    // The help page of a play type on a tablet or a phone.
    static std::string helpPageFor(int32_t playType, bool tablet);
    const std::string& currentHelpImageName() const { return _currentHelpImageName; }
    bool hasBeenHandledPause() const { return _hasBeenHandledPause; }
    bool isTutorialDisplay() const { return _isTutorialDisplay; }
    // The scene before the stage has gone: the frame's deferred loads start.
    void previousSceneGone();
    // Whether the frame is built (or no frame is on its way).
    bool isFrameReady() const { return !_stageFrameDeferred && _stageFrameLoadsPending == 0; }
    // Tests put the stage in a status the flows reach only at length (the boss on its way).
    void setStageStatusForTests(int32_t status, int32_t modelStatus) {
        _stageStatus = status;
        _gameModelStatus = modelStatus;
    }

    // ---------------------------------------------------------- two players (Battle, Disrupt)
    // The race (DGBattleRace) runs inside the stage: made with the stage,
    // stepped every frame, fed the match's data through the scene; the
    // stage sends, loads the pictures and shows the preparing screen, the
    // race track, the waiting dialog and the result for it.
    enum BattleTag : int32_t {
        kTagBigBunny = 22,
        kTagTinyBunny1 = 23,
        kTagTinyBunny2 = 24,
        kTagRedArrow = 25,
        kTagWaitingDialog = 26,
        kTagPreparingTitle = 27,
        kTagRaceTrack = 56,
        kTagFinishFlag = 57,
        kTagBattleTitle = 71,
        kTagDisruptTitle = 160,
        kTagRematchHand = 161,
        kTagResultUnhappyBunny = 143,
        kTagResultHappyBunny = 144,
        kTagResultYouWin = 145,
        kTagResultYouLose = 146,
        kTagResultScoreBg = 147,
        kTagResultWinCountBg = 148,
        kTagResultLoseCountBg = 149,
        kTagResultWins = 150,
        kTagResultLosses = 151,
        kTagResultOwnFinds = 152,
        kTagResultOpponentFinds = 153,
        kTagResultOwnName = 154,
        kTagResultOpponentName = 155,
        kTagResultOwnNameShadow = 156,
        kTagResultOpponentNameShadow = 157,
        kTagResultPlay = 158,
        kTagResultBack = 159,
        kTagResultWinsCaption = 1200,
        kTagResultWinsCaptionShadow = 1201,
        kTagResultLossesCaption = 1202,
        kTagResultLossesCaptionShadow = 1203,
        kTagResultOpponentGone = 1204,        // where Play was, once the opponent has closed the battle
        kTagResultOpponentGoneShadow = 1205,
    };
    // From the set-up: the race starts (the stage-started message goes
    // out) and the battle sheet starts loading.
    void battleOnlineStageCreated();
    // From the tear-down: the opponent is told and the match ends, unless a
    // new battle is replacing this one; the application forgets the stage.
    void battleOnlineStageTornDown();
    // Match data and a lost opponent, from the scene.
    void matchDidReceiveData(const std::vector<uint8_t>& data, const std::string& playerID);
    void handlePlayerDisconnected();
    // This side's player found the current picture's difference (the
    // difference handler's two-player branch).
    void battleOnlineSpotFound();
    // Every frame: the race and the preparing screen's polls.
    void battleOnlineTick(owSeconds dt);
    void loadBattleOnlineStageResAsync(OWObject* texture);
    void loadBattleOnlinePreparingAnim();
    void waitFor3Seconds();
    void displayTinyBunnyPlayer2();
    void fadeoutPreparingResouce(OWSelectorCallFuncN selector);
    void removePreparingResouce(OWObject* sender);
    // 1: this side won a picture; 2: the opponent did.
    void handleTinyBunnyRunning(int32_t who);
    // The counting-down waiting dialog (tag 26) from `_waitingForPlayerTotalTime`.
    void waitForPlayerToResponse();
    void removeWatingForPlayerResponseDialog();
    void removeWaitingForPlayerStuff(OWObject* sender);
    void displayNickName(const std::string& name, CGSize size, int32_t fontSize, CGPoint point, int32_t z, int32_t tag,
                         int32_t shadowTag);
    // The battle's result screen with both names and the win and loss tally,
    // 0.1 s after the level end's leaves have closed and its pictures gone
    // (battleLevelEndLeavesClosed): Play can start a rematch only once
    // nothing of the level end is left to come.
    void battleLevelEndLeavesClosed();
    void creatStuffAtBattleOnlineOver();
    void displayMyScoreOnBattleOnline();
    void backToMenuAtBattleOverSelectedCallback(OWObject* sender);
    // The race (nullptr outside play type 4).
    const DGBattleRace* battleRace() const { return _battleRace.get(); }
    DGBattleRace* battleRaceForTests() { return _battleRace.get(); }
    int32_t battleWins() const { return _countWinDigital; }
    int32_t battleLosses() const { return _countLoseDigital; }
    bool isBattleOnlineWin() const { return _isBattleOnlineWin; }
    // The race's steps on the stage (DGSpotStageBattleHost calls them).
    void battleFirstPictureLoaded();
    void battleNextPictureLoaded();
    void battleSwitchPicture();
    void battleOnlineSceneBegan();
    void checkAndDisplayFoundSpot();
    void battleOnlineEnded(bool won);
    void battleLostOpponentAnswered();
    void backToMultiplayerMenu();
    // The loaded picture's difficulty-1 differences (1-based record numbers).
    std::vector<int32_t> battleDifferenceIds() const;
    // The picture's play begins (after "Go" or the slide, or a pause left):
    // true when it is a new picture, whose misses start from none.
    bool battlePictureBegan();
    // A picture won by either side: unless that decided the battle, the
    // stage stays frozen (status 1) through its pass tip, cheer and slide.
    void battlePictureDone();
    // The tip and cheer are over: the race's 7 s check for the answer begins.
    void battleAnswerCheckStarts();
    // A tap's find would count in the race now (in play, the picture not
    // taken, no pause held on either side).
    bool battleTapCounts() const;
    // Misses in the race: three on a picture freeze this side's pictures for
    // 5 s behind a dark cover (tag 112) and a panel (tag 113) counting 5 to
    // 0; the opponent is not held. The count starts again from none.
    static constexpr int32_t kDGBattleMissLimit = 3;
    enum BattleMissTag : int32_t { kTagMissCover = 112, kTagMissPanel = 113, kTagMissDigit = 1 };
    void battleMissCounted();
    void missed3TimeWarningDigitalChange(owSeconds);
    void battleMissFreezeFaded(OWObject* node);
    // Ends a running miss freeze at once (a new picture, the battle's end).
    void endBattleMissFreeze();
    bool battleMissFreezeRunning() const { return _battleMissFreeze; }
    // On phones the misses row of the top bar (its title and icons) is laid
    // out larger, once it is built, so that its word reads on a small screen.
    void layOutBattleMissRow();
    static constexpr float kBattleMissTitlePhoneScale = 1.4f;
    // The waiting dialog is up (its node stays, hidden, between waits).
    bool hasBeenDisplayWarningDialog() const { return _hasBeenDisplayWarningDialog; }

    // ---------------------------------------------------------- Zen and Boss play (ZenBoss)
    // Zen: the minute clock's tick and a miss counted toward the level's
    // limit (3 on a tablet, 5 on a phone), which loses the level.
    void zenClockTick();
    void zenMissCounted();
    // Boss: the HUD's best-time line (title, shadow text, "secs") and the
    // level's best time on it (hidden without one when `hideWithoutBest`).
    void buildBossBestTimeLine();
    void showBossBestTimeLine(bool hideWithoutBest);
    // Loads the Boss level's picture: entry L - 1 of the stage's sequence.
    void loadBossModePicture(OWSelectorCallFunc selector);

    // ---------------------------------------------------------- Time Bomb (TimeBomb)
    // The explosion over the stage.
    static constexpr int32_t kTagExplodeEffect = 82;
    // The bomb's speed-up every ten seconds of the clock.
    static constexpr float kTimeBombSpeedUp = 0.3f;
    // A picture ends with at least this many seconds left on the fuse.
    static constexpr int32_t kTimeBombLeastSecondsPerPicture = 8;
    // The first picture has come: the bomb layer (tag 81) over the stage.
    void timeBombFirstPictureLoaded();
    // A picture starts: the first one lights the fuse (the explosion and red
    // times are drawn, the clock and the bomb start unless a pause is left).
    void timeBombPictureBegan();
    // Play goes on after a pause: the music, the clock and the bomb.
    void timeBombPlayResumed();
    // The pause: the clock, the music and the bomb stop.
    void timeBombPaused();
    // A second of the fuse: the bomb grows, speeds up every tenth second,
    // turns red once at the red time, and explodes at the explosion time.
    void timeBombClockTicked();
    // A picture is done and another follows: the fuse keeps at least 8 s.
    void keepTimeBombFuseForNextPicture();
    // The explosion: play stops for good (a pending picture switch is
    // cancelled as at any level end), the stage shakes, and 1.5 s later the
    // lost screen follows.
    void explodeTimeBomb();
    void displayExplodeBunny(owSeconds);
    // The bomb layer (nullptr outside Time Bomb and after the explosion).
    class DGStageTimeBombLayer* timeBombLayer() const;
    int32_t timerBombExplodeTimeLimit() const { return _timerBombExplodeTimeLimit; }
    int32_t timerBombRedTimeLimit() const { return _timerBombRedTimeLimit; }
    bool timeBombColorChanged() const { return _timeBombColorChanged; }
    bool timeBombExploded() const { return _timeBombExploded; }
    // For tests: moves the explosion and red times of a lit fuse.
    void setTimeBombLimitsForTesting(int32_t explode, int32_t red) {
        _timerBombExplodeTimeLimit = explode;
        _timerBombRedTimeLimit = red;
    }

    // ---------------------------------------------------------- Time Spot and Endless (TimedModes)
    // Time Spot: 60 s for the run, at most 12 s a picture with a 3-2-1
    // countdown (a picture not found in time is skipped and not counted).
    // Endless: a 120 s bar that each find extends by 3 s, never past 120, and
    // its sequence of 120 pictures starting again when used up. Both count
    // the pictures done against the best and end on their score screen.
    enum TimedTag : int32_t {
        kTagTimeSpotCountdown = 196,
        kTagTimedOverTitle = 168,   // Time Spot's flower or Endless's carrot head
        kTagTimedOverScoreBg = 169,
        kTagTimedOverScore = 170,
        kTagTimedOverBest = 171,
        kTagTimedOverPlay = 172,
        kTagTimedOverBack = 173,
        kTagTimedOverSeal = 197,  // a new best's seal, under its stamp
    };
    void startTimeSpotWorks();
    void timeAndEndlessSpotBaseWorks();
    void check60SecsTipDisplayEnought(owSeconds dt);
    void initWorkAfterLevelBeganAtTimeSpot();
    void initWorkAfterLevelBeganAtEndless();
    void checkTimeSpotDifficultImage(owSeconds dt);
    // The countdown frame of `seconds` on the picture: 3, 2, 1, then 0 from 12 on.
    void countDownSecondInTimeSpot(int32_t seconds);
    void extendTime(float seconds);
    void extendBarAndBugAnim(owSeconds dt);
    void unfrozenEndlessSpot();
    void handleBestScoreAction();
    // The shared flow's steps of the two modes: a picture's start (fresh or
    // after a pause), a completed picture's count, the way to the next one
    // (Time Spot straight to the switch; Endless's sequence drawn again after
    // its last picture), the pause's stops and another run after the end.
    void timedModesPictureStart();
    void timedModesPictureResume();
    bool isTimeSpotTimeUp() const;
    void timedModesPictureDone();
    void timedModesWaitForNextPicture();
    void restartEndlessSequence();
    void timedModesPauseStops();
    void timedModesPlayAgain();
    // The score screen once the leaves are closed.
    void displayTimeAndEndlessSpotOverStuff();
    void displayCurrentScoreAtTimeAndEndlessSpotOver(owSeconds);
    void displayBestScore();
    // A new best: the best shown, the new-record stamp 0.4 s later, pressed
    // on the seal that comes with it (timedModesSealUnderStamp).
    void timedModesRecordShown(owSeconds);
    void timedModesSealUnderStamp();
    bool isTimedMode() const { return _gameType == kDGPlayTypeTimeSpot || _gameType == kDGPlayTypeEndless; }
    int32_t timeSpotCheckDifficultImage() const { return _timeSpotCheckDifficultImage; }
    int32_t timeAndEndlessSpotCurrentScore() const { return _timeAndEndlessSpotCurrentScore; }
    int32_t timeSpotTotalSeconds() const { return _timeSpotTotalSeconds; }
    int32_t endlessSpotTotalSeconds() const { return _endlessSpotTotalSeconds; }
    float extentTotalTime() const { return _extentTotalTime; }
    bool isExtendTimeWorking() const { return _isExtendTimeWorking; }
    bool isEndlessSpotStageOver() const { return _isEndlessSpotStageOver; }
    float timerChangeVal() const { return _timerChangeVal; }
    // For tests: the clock as a long run would have left it.
    void setTimerForTesting(float seconds) { _timer = seconds; }
    void setRunScoreForTesting(int32_t pictures) { _timeAndEndlessSpotCurrentScore = pictures; }

    // ---------------------------------------------------------- result screens of the side modes (Results)
    // Tags of the Zen and Boss result screens (children of the layer).
    enum ResultTag : int32_t {
        kTagResultGameOver = 100,
        kTagResultLotus = 101,
        kTagResultDuck = 102,
        kTagResultBossTimeBg = 103,
        kTagResultPractice = 104,
        kTagResultZenTimeBg = 105,
        kTagResultBestTime = 106,
        kTagResultRunTime = 107,
        kTagOverBack = 114,
        kTagOverPlay = 115,
        kTagOverNext = 117,
        kTagRecordParticles = 134,
    };
    // The HUD's best line (nodes 165 and 166, two coloured sprites): the text
    // in "SweetAsCandy" on the front node over a dark copy of it grown by a
    // rim on the shadow node, its digits on the baseline of "Best" beside it;
    // in Boss play "secsTitle.png" follows the number on the same line.
    void setShadowText(const std::string& text);
    // The text the best line shows now.
    const std::string& shadowText() const { return _shadowText; }
    // Where the baseline of "Best" (node 163) lies, in layout pixels; -1
    // without the word.
    float bestWordBaseline() const;
    // Zen on a phone: "Misses" and its icons grown to read, the icons after it.
    void layOutZenMissRowOnPhone();
    // The best line's font size: 25 in Boss play (34 on phones), 27 in Time
    // Spot and Endless (33 on phones): about as large as the "Best" beside
    // it, which a phone shows larger.
    float shadowTextFontSize() const;
    // The Zen or Boss result of a passed or failed level (one-shot).
    void displayZenOrBossSpotOverStuff(owSeconds);
    // The stored best time of the level (tag 106).
    void displayBestTimeAtZenOrBossSpot();
    // A record: the particles (tag 134), then the record's sound and numbers.
    void handleWinParticle(owSeconds);
    void displayBestScoreDelay(owSeconds);
    // The Zen and Boss screens' part of leaving the panel: fades them with
    // `selector` after (false when the screen is not a Zen or Boss one), and
    // removes them at once.
    bool fadeZenOrBossResultThen(OWSelectorCallFunc selector);
    void removeZenOrBossResultScreen();
    // The Zen result time (coded) of the last passed Zen level.
    float zenSpotCurrentTime() const { return _zenSpotCurrentTime; }

    // ---------------------------------------------------------- the tutorial (Tutorial)
    // Three picture pages over the stage on a player's first Classic level
    // 1: Next, Back (page 1's leaves for the land) and Play, which builds the
    // stage; the frame builder fades the tutorial out.
    enum TutorialTag : int32_t {
        kTagTutorialBatch = 4,
        kTagTutorialBackdrop = 5,
        kTagTutorialTitleBase = 5,    // + page
        kTagTutorialPictureBase = 8,  // + page
        kTagTutorialForward = 12,
        kTagTutorialBack = 14,
        kTagTutorialTextBase = 14,    // + page
    };
    // True when a Classic level opens on the tutorial: level 1 with nothing
    // saved, never finished by the player.
    static bool shouldShowTutorial(const DGUserProfileData* data, int32_t level, int32_t playType);
    void loadTutorialAsync(OWObject* texture);
    void createTutorialStage();
    void tutorialNextSelectedCallback(OWObject* sender);
    void tutorialBackSelectedCallback(OWObject* sender);
    void afterTutorialImageMoved(OWObject* node);
    void tutorialPlaySelectedCallback();
    // The frame is built: the pages and buttons fade, then tutorialPlayFadeOut.
    void fadeOutTutorial();
    void tutorialPlayFadeOut();
    int32_t currentTutorialIndex() const { return _currentTutorialIndex; }
    OWSpriteBatchNode* tutorialBatchNode() const { return _tutorialBatchNode; }

    // ---------------------------------------------------------- social posting (Posting)
    // A score (the three share buttons of a stage end and of the Classic
    // pause panel) or a photo (the camera's screenshot, from the post panel
    // of a pause) handed to the platform's sharing client or microblog
    // service. Nothing is ever posted on this platform, and a post grants nothing.
    enum PostingTag : int32_t {
        kTagShareFacebook = 174,
        kTagShareTwitter = 175,
        kTagShareMicroblog = 176,
        kTagPostPanel = 177,
        kTagPostFacebook = 178,
        kTagPostTwitter = 179,
        kTagPostMicroblog = 180,
        kTagPostBack = 185,
    };
    void displaySocialMenuAtStageover();
    void updateScoreToFacebookWallSelectedCallback(OWObject* sender);
    void updateScoreToTwitterSelectedCallback(OWObject* sender);
    void updateScoreToWeiboSelectedCallback(OWObject* sender);
    // The camera: screenshot, flash, then the pause that shows the post panel.
    void uploadPhotoToSocialNetworksSelectedCallback(OWObject* sender);
    void captureClickEffect();
    void removeCaptureClickLayer(OWObject* node);
    // The post panel (the pause's leaves have closed).
    void displayPostToSocialDialog();
    void postToFacebookSelectedCallback(OWObject* sender);
    void postToTwitterSelectedCallback(OWObject* sender);
    void postToWeiboSelectedCallback(OWObject* sender);
    void postToSocialDialogBack(OWObject* sender);
    void removePostToSocialDialogStuff(OWObject* node);
    // A post to the microblog service's platform 0, 1 or 2.
    void preHandleMicroblogShare(int32_t platform);
    void handleMicroblogShare(owSeconds dt);
    void presentMicroblogShare(int32_t platform);
    // The text of a post (DGPostText over the stage's results).
    std::string getSocialStringWithContentType(int32_t stuffType, int32_t networksType);
    // The player's first preferred language is simplified Chinese.
    static bool isCurrentLanguageChinese();
    // The camera's photo while the post panel may use it (nullptr otherwise).
    OWObject* screenshotImage() const { return _screenshotIimage.get(); }
    // The tear-down's part: the photo, and the microblog service's delegates.
    void tearDownPosting();

    // ---------------------------------------------------------- two players' pauses, rematch and disrupt items (Disrupt)
    enum DisruptTag : int32_t {
        kTagDisruptItem = 1000,       // 1000 + kind: the item buttons (menus)
        kTagDisruptGray = 1050,       // 1050 + kind: their grey images
        kTagDisruptCover = 1100,      // 1100 + kind: the blinking cover on each button
        kTagDisruptIcon = 1150,       // 1150 + kind: the sent item's icon over the opponent's bunny
        kTagDisruptEffect = 1000,     // the effect layer, a child of the right picture layer
    };
    // Presence in a race: DGBattlePresence (held by the race) decides who is
    // away, held or owed a continue, and when a picture may take taps; these
    // carry out what it answers. Nothing here starts play on its own say.
    // This side's pause or camera button, and its Continue (the menu fades
    // out while the stage shows the race's answer).
    void battleOwnPause(int32_t pauseType);
    void battleOwnResume();
    // The application resigns and becomes active again.
    void battleResignActive();
    void battleBecameActive();
    // Brings what the stage shows to the race's screen(), at once whatever
    // animation runs: play, the pause menu, the hold behind the counting
    // dialog, the stage frozen while the window is away or the battle over.
    // Runs on every presence change, every frame and after every animation
    // that may open play.
    void battleShowPresence();
    // The pause menu at once: frozen, the leaves closing behind it, every
    // button there; the race hears when it has faded in (battleMenuSeen).
    void battleOpenPauseMenu();
    // The pause menu or the posting panel is fading in: the race hears once it has.
    void battleMenuFadingIn();
    // A "Go" under way stops; it plays again once the menu or hold has gone.
    void battleHoldGo();
    // Runs `m` on this layer after `delay` seconds, as an action tagged `tag`
    // (so that it can be stopped), or untagged.
    void runAfter(float delay, void (DGSpotStageLayer::*m)(), int32_t tag = -1);
    void battleMenuSeen();
    void battleRemovePauseMenu();
    // The hold at once: frozen ("Go" stops, to play again), the leaves
    // closing behind the dialog the race counts.
    void battleHold();
    // Back to the stage's own flow: the leaves open (or the "Go" a hold
    // stopped plays again) and play opens when the race says it may.
    void battleReleaseHold();
    // The pause menu or posting panel has faded out after Continue.
    void battlePauseMenuGone();
    // Opens this side's play on the picture when everything allows it: the
    // race's presence says it may take taps (or a picture handed over waits
    // to start), "Go" is over, the leaves are open, no switch, miss freeze,
    // menu or hold runs. Every place that may open play calls it.
    void battleOpenPlayIfDue();
    bool battlePictureTakesTaps() const;
    // The miss freeze's panel and count give way to a menu or a hold, and come back after.
    void battlePauseMissFreeze(bool paused);
    // In the race a pause under way keeps the stage's status at 4 while the
    // next picture loads and slides in under it; play opening sets it again.
    bool battlePauseHoldsStatus() const {
        return _gameType == kDGPlayTypeBattle && _hasBeenHandledPause && _stageStatus == kDGStageStatusPaused;
    }
    // The result's Play: the screen goes back to the preparing screen and
    // this side agrees to play again (a new battle, same roles, the tally kept).
    void addBattleRematchButton();
    // The opponent closed a battle already decided: the words that say so
    // stand where Play was.
    void showOpponentGoneNote();
    void playAgainAtBattleOverSelectedCallback(OWObject* sender);
    void removeAllStuffAtBattleOverBeforeReplay(OWObject* sender);
    // The opponent asked for a rematch: the hand over Play.
    void showRematchHand();
    void battleRematchStarted();
    // Disrupt items: the buttons, offering them, sending one, the icon over
    // the opponent's bunny, and the effect over this side's right picture.
    void buildDisruptItems();
    void resetDisruptItem(int32_t firstShown, int32_t firstHidden, int32_t count);
    void discruptWithFlashCallback(OWObject* sender);
    void discruptWithFuzzyCallback(OWObject* sender);
    void discruptWithPopCallback(OWObject* sender);
    void handleDisruptItem(int32_t kind);
    void disruptTinyIconStarted(owSeconds dt);
    // Message 13: the effect, only in play and one at a time, for twice the
    // lead in seconds (3 s more for snow); nothing when this side does not lead.
    void startDisruptEffect(int32_t kind);
    void checkDisruptItemEffectTime(owSeconds dt);
    void cleanDisruptEffect();
    // Play opens (a new picture or after a pause): the items offered or
    // grey, the running icon or effect scheduled again.
    void disruptPlayOpened();
    // The scene freezes: the items grey.
    void disruptFrozen();
    // A picture won by either side, or the battle over: the icon and the effect end.
    void endDisruptDisplay();
    // The icon and effect timers stop (their flags stay) while play is held.
    void pauseDisruptTimers();
    // The battle is decided: the icon and effect end, the items grey, a
    // pause menu still up goes.
    void disruptBattleEnded();
    // The preparing screen's big bunny and title (a battle's start and a rematch's).
    void showPreparingBunnyAndTitle();
    bool disruptTinyIconDisplayed() const { return _disruptTinyIconDisplayed; }
    bool disruptItemEffected() const { return _disruptItemEffected; }
    int32_t disruptSentKind() const { return _disruptItemType; }
    int32_t disruptReceivedKind() const { return _disruptReceivedType; }
    float totalDisruptedTime() const { return _totalDisrupptedTime; }
    bool hasBeenUsedDisruptItem() const { return _hasBeenUsedDisruptItem; }

    // ---------------------------------------------------------- for tests and the other stage files
    int32_t currentLevelIndex() const { return _currentLevelIndex; }
    int32_t gameWorldType() const { return m_gameWorldType; }
    int32_t gameModelStatus() const { return _gameModelStatus; }
    int32_t currentStageIndex() const { return _currentStageIndex; }
    int32_t stageBaseIndex() const { return _stageBaseIndex; }
    const std::vector<uint32_t>& pictureIndexArray() const { return _pictureIndexArray; }
    const std::vector<int32_t>& spotIndexArray() const { return _spotIndexArray; }
    const std::vector<int32_t>& intervalBossUsedArray() const { return _intervalBossUsedArray; }
    float retinaScaleSize() const { return _retinaScaleSize; }
    int32_t strokeSizeUniversal() const { return _strokeSizeUniversal; }
    float universalBunnyInveral() const { return _universalBunnyInveral; }
    OWSpriteBatchNode* spotStageBatchNode() const { return _spotStageBatchNode; }
    // Loads started and not yet called back.
    size_t pendingLoads() const { return _pendingLoads.size(); }
    // The package path of the picture at `_stageBaseIndex + _currentStageIndex`.
    std::string currentPicturePath() const;

    // ---------------------------------------------------------- ways out from outside the stage
    // A way out the stage does not offer itself (a match starting over it)
    // goes through the stage's own guard: the stage is marked leaving and
    // fades to `next` as its own ways out do, so a load or failure
    // answering during the fade changes nothing. False, nothing done, when
    // the stage is leaving already or there is no scene.
    bool leaveFor(OWScene* next) { return leaveStageFor(next); }
    // The loader does not tell the player of an unreadable package that a
    // stage on its way out (or gone) no longer awaits.
    bool awaitsPackages() const override { return !_leaving && !_tornDown; }

private:
    // One background package load: its own record, filled by the loader
    // thread and read only after the callback, tagged with the load it
    // belongs to. Loads are answered in the order they were asked.
    struct PendingLoad {
        uint64_t generation = 0;
        std::unique_ptr<dgSpotLevelData> record;
        OWSelectorCallFunc selector = nullptr;
    };
    // The loader's callback: takes the oldest pending load and hands it to
    // its selector when it is the newest load of a stage still running.
    void packageLoaded();
    // Leaves the stage for the screen the player came from after a failure
    // the player cannot get past (a sheet or a package that did not load),
    // with the game's error alert when `alert` is set.
    void leaveAfterFailure(const std::string& why, bool alert);
    // A sprite of a frame of the shared cache; nullptr (logged with the
    // sheet) when the frame is missing.
    OWSprite* frameSprite(const std::string& frame, const char* sheet) const;
    // Adds a sheet's frames; false (logged) when its texture did not load.
    bool addSheet(const std::string& plist, const std::string& probeFrame);
    // A frame-built piece of the HUD placed in pixels in the parent; nothing
    // (logged) when the frame is missing.
    OWSprite* addFramePiece(const std::string& frame, const char* sheet, CGPoint pixels, CGPoint anchor,
                            OWNode* parent, int32_t z, int32_t tag, bool fadeIn = false);
    void buildFrame();
    void buildLeaves();
    void buildButtons();
    void buildPlayTypeHud();
    void buildZenHud();
    void buildMissIcons(int32_t count);
    void resetBunnyIndicators();
    float bunnyScale(OWNode* bunny) const;
    static bool isTablet();
    DGUserProfileData* profile() const;
    const char* playTypeSheet() const;
    // The class of a side of the picture being built, moving the level's
    // mini-game plan on (the left side is asked first).
    DGStage::LayerChoice layerChoice(int32_t side);
    // Makes one picture layer with its picture sprite (`_bgSprite[side]`).
    void buildPictureSide(int32_t side, const std::string& className, CGPoint offset, int32_t tag);

    // ----- per device
    float _universalBunnyInveral = 33;
    float _universalMoveOffset = 1;
    float _retinaScaleSize = 1;
    int32_t _strokeSizeUniversal = 5;
    std::string _shadowText;  // what the best line shows

    // ----- mode and identity
    int32_t _gameType = 0;
    int32_t _currentLevelIndex = 0;
    int32_t m_gameWorldType = 0;
    int32_t _gameModelStatus = kModelNormalPicture;
    int32_t _stageStatus = kDGStageStatusCreated;
    DGUserProfileDoc* _userProfileDoc = nullptr;  // not owned
    int32_t _SpotImageLibraryStartPoint = 0;
    bool m_isNeedDisplayAds = false;

    // ----- pictures and spots
    // The record of the package being handed to the layers (the oldest
    // pending load's while its callback runs); none otherwise.
    dgSpotLevelData* _spotStageData = nullptr;
    std::vector<int32_t> _spotIndexArray;
    std::vector<uint32_t> _pictureIndexArray;
    int32_t _stageBaseIndex = 0;
    int32_t _currentStageIndex = 0;
    int32_t _stageIntervalBossIndex = 0;
    bool _ifStageIntervalBossSet = false;
    std::vector<int32_t> _intervalBossUsedArray;
    int32_t _selectedSpotIndex = 0;
    int32_t _spotSelectType = 0;
    int32_t _currentLeftSpotLayerTag = 0, _currentRightSpotLayerTag = 0;
    int32_t _prepareLeftSpotLayerTag = 0, _prepareRightSpotLayerTag = 0;
    OWSprite* _bgSprite[2] = {nullptr, nullptr};  // children of the picture layers

    // ----- flow flags
    bool _hasBeenHandledPause = false;
    bool _hasBeenHandledStageLoad = false;
    bool _hasBeenEnterSpotStageNow = false;
    bool _transitionAnimOver = true;
    bool _initStageAtPauseMode = false;
    bool _hasFinishTimeSpotMiniDelay = true;
    bool _isNormalAllMissionsCompleted = true;
    bool _isTimeSpotFirstUnlocked = false;
    bool _isLeavesClosed = false;
    bool _leavesOpen = false;  // the leaves have finished opening since they last closed
    bool _isFrozen = false;
    bool _isStageInitOver = false;
    int32_t _pauseType = 1;

    // ----- HUD nodes (children of the layer or its batch nodes; not owned)
    OWSpriteBatchNode* _spotStageBatchNode = nullptr;
    OWSpriteBatchNode* _spotStageBatchNode_iPhone = nullptr;
    OWSpriteBatchNode* _tutorialBatchNode = nullptr;
    OWLabelBMFont* _scoreLabel = nullptr;
    OWSprite* _levelIndicatorSprite = nullptr;
    OWSprite* _currentStageIndicatorSprite = nullptr;
    OWSprite* _slashIndicatorSprite = nullptr;
    OWSprite* _totalStageIndicatorSprite = nullptr;
    DGDigitalWithStroke* _spotHelpCountLabel = nullptr;
    DGMenuItemScale* _spotHintSprite = nullptr;
    OWSprite* _bugWalkSprite = nullptr;
    OWSprite* _progressBarFrontSprite = nullptr;
    OWRef<OWAction> _bugWalkingAction;
    OWLabelBMFont* _timerLabel = nullptr;
    OWLabelBMFont* _stageIndexInTimeAndEndlessSpot = nullptr;
    DGDigitalWithStroke* _yourCarrotsLayer = nullptr;
    DGDigitalWithStroke* _timeLeftLayer = nullptr;
    DGDigitalWithStroke* _hintLeftLayer = nullptr;
    OWNode* _bigCarrotLeftByScore = nullptr;
    OWSprite* _congratulationsTitle = nullptr;
    OWLabelTTF* _warningTextLabel = nullptr;
    std::string _warningTextString;
    OWRef<SNSoundSource> _countScoreSoundSource;
    std::string _currentHelpImageName;

    // ----- score and time
    int32_t _currentLevelCarrotScore = 0;
    int32_t _originLevelCarrotScore = 0;
    int32_t _timeLeft = 0;
    int32_t _timeLeftOrigin = 0;
    float _timeLeftDecreaseOffset = 0;
    int32_t _hintLeft = 0;
    int32_t _hintLeftOrigin = 0;
    float _timer = 0;
    int32_t _currentStageTime = 0;
    CGRect _timerBarRect{}, _originalTimerBarRect{};
    float _timerChangeVal = 0, _resetTimerBarUnit = 0;
    bool _isResetTimeBarRunning = false;
    bool _timeBombColorChanged = false;
    int32_t _timerBase10 = 0, _timerBombExplodeTimeLimit = 0, _timerBombRedTimeLimit = 0;
    float _zenSpotCurrentTime = 0;
    int32_t _spotMissesCount = 0;
    int32_t _timeSpotTotalSeconds = 0;
    float _60SecsTipTime = 0, _switchStageInterval = 0;
    int32_t _timeSpotCheckDifficultImage = 0;
    int32_t _timeAndEndlessSpotCurrentScore = 0;
    int32_t _endlessSpotTotalSeconds = 0;
    float _extentTotalTime = 0, _currentExtendTime = 0, _originalBarWidth = 0;
    CGPoint _originalBugPos{};
    float _unitExtendTime = 0;
    bool _isExtendTimeWorking = false;
    bool _isEndlessSpotStageOver = false;

    // ----- results and achievements
    int32_t _spotDifferencesCount = 0;
    int32_t _battleOnlineWinCount = 0;
    int32_t _continousePassStageCount = 0;
    bool _isCurrentStageUseHintSpot = false;
    int32_t _currentStarCount = 0, _starDisplayIndex = 0;
    bool _isDisplayNewRecord = false, _isDisplayZenSpotUnlock = false, _isDisplayBossSpotUnlock = false,
         _isDisplayFantasyValleyUnlock = false;

    // ----- tutorial
    bool _isTutorialDisplay = false;
    DGMenuItemScale* _tutorialPlayMenuItem = nullptr;
    DGMenuItemScale* _tutorialBackMenuItem = nullptr;
    int32_t _currentTutorialIndex = 0;

    // ----- two players
    struct SequenceMessage {
        int32_t type = 0;
        int32_t pictures[30] = {};
    };
    int32_t _battleOnlineGameState = 0;
    bool _receivedRandom = false;
    uint32_t _battleOnlineRandom = 0, _receieveRandom = 0;
    int32_t _battleOnlineCurrentSpotIndex = 0;
    bool _isPlayer1 = false;
    SequenceMessage _stageSequenceMessage;
    bool _hasBeenDisplayPreparingGameForSecs = false, _isBattleOnlineStageResLoaded = false,
         _isWaitingForPlayerStuffLoaded = false, _hasBeenReceiveActive = false, _hasBeenDisplayBattleOverDialog = false;
    int32_t _waitingForPlayerCount = 0, _waitingForPlayerTotalTime = 0;
    int32_t _foundSpotCountInBattleOnline = 0, _opponentFoundSpotCountInBattleOnline = 0;
    bool _atomSpotAlready = false;
    std::string _otherPlayerID;
    int32_t _countWinDigital = 0, _countLoseDigital = 0, _missesWarningDigital = 0;
    OWRef<OWArray> _disruptItems;
    float _timerBase1 = 0;
    int32_t _disruptItemType = 0;
    bool _disruptTinyIconDisplayed = false, _disruptItemEffected = false, _hasBeenPressReplay = false,
         _hasBeenReceivedSpotIndex = false, _hasBeenReceivedSequence = false, _hasBeenReceivedOpponentReplay = false,
         _hasBeenDisplayWarningDialog = false, _opponentHasBeenReceivedMyMsg = false, _hasBeenUsedDisruptItem = false,
         _isBattleOnlineWin = false, _shouldHandleFoundSpotBeforeGetSpotIndex = false;
    float _checkUnresponseTime = 0, _totalDisrupptedTime = 0;

    // ----- social posting
    OWRef<OWObject> _screenshotIimage;
    int32_t _socialStuffType = 0, _socialNetworksType = 0;
    int32_t m_currentShareType = 0;

    // ----- fields of the later concerns (each concern adds its own below its line)
    // mini-game tips and mask panels

    // taps, misses and hints
    // The progress rules over this stage's fields (copied out and back).
    DGStageProgressFields progressFields() const;
    void takeProgressFields(const DGStageProgressFields& f);
    void reportPictureAchievements();
    // One-shot selectors that hand a level's end over after a second.
    void levelPassAfterDelay(owSeconds);
    void levelFailAfterDelay(owSeconds);

    // in-play flow and the picture switch
    OWSprite* _watchSprite = nullptr;  // the Classic clock (a child of the batch node)
    int32_t _leavesOpenedCount = 0;
    // Places of the bar and the bug when full (pixels).
    CGPoint _bugStartPosition{716, 33};
    // The picture counter's left end (pixels).
    CGPoint _counterOrigin{};
    // Lays the counter's title (tablets), number, slash and total side by
    // side from their frames' widths, held left of the carrots' board.
    void layoutStageCounter();
    OWSelectorCallFunc _leavesClosedSelector = nullptr;
    void leavesOpened();
    void leavesClosed();
    void startBugWalk();
    void stopBugWalk();
    void removeNodeCallback(OWObject* node);
    // The window's centre in the layer's pixels.
    CGPoint windowCentreInLayer() const;
    // The Classic level's place, saved between pictures.
    void savePictureProgress();

    // level end and saving
    // The answers of the rating alerts (tags 4, 5); cleared from every alert
    // still up when the stage goes.
    std::shared_ptr<class UIAlertViewDelegate> _ratingAlerts;

    // the way back into play
    // What runs once the panel (or the boss intro, or the resume dialog) has faded.
    OWSelectorCallFunc _panelFadedSelector = nullptr;
    void panelFadedOut(OWObject* node);
    void fadePanelNodes(int32_t callbackTag, const std::vector<int32_t>& others, OWSelectorCallFunc selector);

    // pause and help
    void pauseBackSelected(OWObject* sender);
    // Leaves the stage for a scene through the grey fade, the music stopped.
    void leaveStageTo(const char* scene, int32_t level);
    // Every way out of the stage: marks it leaving (a load or a failure that
    // answers during the fade then changes nothing) and fades to `next`
    // (grey and 1 s unless given). False, nothing done, when the stage is
    // leaving already or there is no scene.
    bool leaveStageFor(OWScene* next, float fade = 1.0f, const owColor3B* colour = nullptr);
    void setBanner(bool shown);

    // two players
    friend class DGSpotStageBattleHost;
    std::unique_ptr<DGBattleRaceHost> _battleHost;
    std::unique_ptr<DGBattleRace> _battleRace;
    OWRef<OWObject> _battleMatch;       // the match the battle started on
    bool _battleArrowPlaced = false;    // the arrow has taken its side
    bool _battleResultShown = false;
    float _battlePreparingClock = 0;    // since the preparing screen was built
    bool _battleSecondBunnyShown = false;
    bool _battleMissRowLaidOut = false;  // the misses row has its phone layout
    int32_t _battleOpponentSteps = 0;   // pictures the opponent's bunny has run
    bool _battleMissFreeze = false;     // three misses hold this side's pictures
    bool _battlePreparingSkipStep = false;  // the next time step holds the preparing screen's building

    // Zen and Boss play

    // Time Bomb
    bool _timeBombExploded = false;
    // Draws the explosion and red times and resets the fuse's clock.
    void lightTimeBombFuse();

    // Time Spot and Endless

    // result screens of the side modes

    // the tutorial
    // The pages' sheet of the device (phones, and a device that cannot say, use the phone sheet).
    static const char* tutorialSheetBase();
    // A page's distance in the layer's pixels.
    static float tutorialPageWidth();
    void startTutorialPicture(int32_t page, float fromOffset);
    // The page `from` slides away and page `to` slides in with its furniture.
    void turnTutorialPage(int32_t from, int32_t to);
    // The creation's last loads: the tutorial's sheet with its music, or the
    // frame's sheets (also what Play starts).
    void startTutorial();
    void startStageFrameLoads();
    // The frame's sheets are not asked for while the scene before the
    // stage still holds its textures; the stage asks once that has gone.
    bool _stageFrameDeferred = false;
    int32_t _stageFrameLoadsPending = 0;  // asked for, not yet answered

    // social posting
    // The stage's answers to the microblog service while the stage is up.
    std::shared_ptr<class DGStageMicroblogDelegate> _microblogDelegate;
    // A post by the first, second or third button of a row (score or photo).
    void postThroughButton(int32_t button);
    // A score or photo post through the sharing client (Facebook or Twitter).
    void shareThroughClient(int32_t networksType);

    // two players' pauses, rematch and disrupt items
    int32_t _disruptReceivedType = 0;    // the kind received (`_disruptItemType` is the kind sent)
    float _disruptIconTime = 0;          // since the sent item's icon began to blink
    float _disruptEffectTime = 0;        // since the received effect began
    // What the stage shows of presence (only what it has carried out; the
    // race's presence decides): play open, frozen behind closed leaves, the
    // pause menu, or the hold behind the counting dialog.
    // What the stage shows of presence: only what it has carried out, to
    // know what to undo (the race's presence decides what to show): its own
    // flow, the pause menu (or posting panel), the hold, or frozen while
    // the window is away.
    enum class BattleLook : uint8_t { Open, Menu, Held, Away };
    BattleLook _battleLook = BattleLook::Open;
    bool _battleMenuFading = false;      // the pause menu or posting panel is fading out
    bool _battleGoHeld = false;          // a hold stopped the first picture's "Go": it plays again
    bool _battleMissFreezePaused = false;  // a menu or hold stopped the miss freeze's count
    bool _battleFadeInOver = false;      // the fade that brought the race in has finished

    // ----- package loads (each load its own record; see PendingLoad)
    std::deque<PendingLoad> _pendingLoads;
    uint64_t _loadGeneration = 0;
    // The stage is leaving (the player's way out or a failure; it leaves once).
    bool _leaving = false;
    bool _tornDown = false;
    bool _counted = false;  // counted among the live stages
};
