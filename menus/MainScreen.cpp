// The main menu (see MainScreen.h): layout, animations with their random values drawn once at
// creation, the touch table served first hit first, and the back key that quits.
#include "menus/MainScreen.h"

#include "app/AssetPacks.h"
#include "app/Globals.h"
#include "app/Helpers.h"
#include "app/Quit.h"
#include "app/ScreenSupport.h"
#include "app/SpriteRow.h"
#include "bridge/BridgeClass.h"
#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/director/Director.h"
#include "menus/LevelScreen.h"

#include <array>

namespace {

using engine::Vec2;

// The title starts near the left edge at x 60 and createTitle sends it to (539, 900). The anchor
// is its top centre, so both points say where its upper edge goes, not its middle.
constexpr SpriteRow kTitle{.image = "Ms_title.png",
                           .pos = {60, 1866},
                           .z = 2,
                           .anchor = {0.5f, 1.0f},
                           .inset = InsetSide::Up,
                           .name = "title"};
constexpr SpriteRow kPlay{.image = "MS_play-button.png",
                          .pos = {393, 296},
                          .z = 7,
                          .inset = InsetSide::Down,
                          .name = "playButton"};
constexpr SpriteRow kMoreGames{
    .image = "more-appss.png", .pos = {920, 119}, .z = 5, .name = "moreGamesButton"};
constexpr SpriteRow kRate{.image = "RateUs.png", .pos = {985, 219}, .z = 5, .name = "rateButton"};
// Starts at x 2402; the flight of kPlaneFlight, -2000 across and 0 up, leaves it at x 402.
constexpr SpriteRow kPlane{.image = "MS_Plane.png", .pos = {2402, 301}, .z = 2, .name = "plane"};
// The position is in the plane's own coordinates, since the smoke is its child, and the negative z
// draws it behind its parent.
constexpr SpriteRow kSmoke{.image = "MS_smoke.png", .pos = {1100, 382}, .z = -1, .name = "smoke"};
// Made at the centre with z-order 0, then moved here (see createSoundButton).
constexpr SpriteRow kSound{
    .image = "Sound-On.png", .pos = {850, 219}, .z = 5, .name = "soundButton"};
constexpr const char* kBackgroundImage = "MS_background.png";
// The sun stands where the background's glow is centred, picture point (96, 92) of the 1024 x 768
// background; it is made right after the background, under everything else.
constexpr const char* kSunImage = "MS_sun.png";
// Measured from the picture's top left corner with y down, while nodes have y up; createSun turns
// it over.
constexpr engine::Vec2 kSunInBackground{96, 92};
constexpr int kSunZ = 1;
constexpr const char* kSoundOffImage = "Sound-OFF.png";
constexpr float kWideBackgroundScaleX = 1.27f;

struct Jump {
    Vec2 to;
    float seconds;
    float height;
    int jumps;
};
constexpr Jump kTitleJumpIn{{539, 900}, 0.8f, 50, 1};
constexpr float kTitleJumpInPeriod = 0.8f;
constexpr Jump kTitleJumpLoop{{539, 900}, 1.0f, 80, 2};
struct ScaleStep {
    float sx, sy;
};
// Five steps of 0.2 s make a pulse of 1.0 s. The last step returns to full size, so the title
// rests and hops unscaled.
constexpr std::array<ScaleStep, 5> kTitlePulse{
    {{1.0f, 1.0f}, {1.2f, 1.2f}, {1.0f, 1.0f}, {1.2f, 1.1f}, {1.0f, 1.0f}}};
constexpr Jump kPlayJumpIn{{929, 346}, 0.8f, 50, 1};
constexpr float kPlayJumpInPeriod = 0.8f;
constexpr std::array<float, 3> kPlayPulse{0.9f, 1.1f, 1.0f};
// Ends at 0 so that the button stands straight through the rest that follows.
constexpr std::array<float, 3> kPlayTurn{-10.0f, 10.0f, 0.0f};
constexpr float kStepSeconds = 0.2f;
constexpr float kRestMinSeconds = 5.0f;
constexpr float kRestMaxSeconds = 8.0f;

// No settling step: it swings straight from one side to the other, 2 to 4 s for a round.
constexpr MenuLayer::Wobble kMoreGamesWobble{1.0f, 2.0f, 0.0f};
// With the settling second a round takes 1.4 to 3.0 s.
constexpr MenuLayer::Wobble kCornerWobble{0.2f, 1.0f, 1.0f}; // rate and sound buttons

constexpr float kPlaneWaitSeconds = 0.5f;
constexpr float kPlaneFlySeconds = 4.0f;
constexpr Vec2 kPlaneFlight{-2000, 0};
constexpr float kSmokeStepSeconds = 1.0f;
constexpr float kSmokeSmall = 1.0f;
constexpr float kSmokeLarge = 1.1f;

constexpr float kMenuMusicVolume = 0.8f;
constexpr float kEffectsOnVolume = 1.0f;
constexpr float kSilent = 0.0f;

// Taps.
constexpr const char* kPlaySound = "sparkle.mp3";
// Must be longer than kPlayLeaveDelay, or a second tap on play could queue a second change of
// screen.
constexpr float kPlayHoldSeconds = 2.0f;
constexpr float kPlayLeaveDelay = 0.5f;
constexpr float kLevelSelectFade = 1.0f;
constexpr float kStoreButtonHoldSeconds = 0.5f;
// A sprite's opacity doubles as its tap lock: 254 looks the same as 255 but fails the test in
// serveTap, and a FadeIn back to 255 arms it again. Any other fade on these sprites would
// therefore also change whether they answer.
constexpr std::uint8_t kArmed = 255;
constexpr std::uint8_t kLocked = 254;
constexpr float kSoundLockSeconds = 0.5f;
constexpr const char* kTitleSound = "Sparkle86.mp3";
constexpr float kTitleSquash = 0.5f;
constexpr float kTitleSquashSeconds = 0.2f;
constexpr float kTitleSquashPeriod = 0.2f;
constexpr float kTitleSpringSeconds = 0.5f;
constexpr float kTitleSpringPeriod = 0.5f;
// Outlasts the 0.5 s spring, so the title has its full size back before it can be tapped again.
constexpr float kTitleLockSeconds = 2.0f;
constexpr float kQuitDelaySeconds = 0.5f;

// The plane and the sun answer a tap: a few quick turns back and forth, locked (opacity 254, as
// the title) until the wiggle is over.
constexpr const char* kPlaneSound = "plane toot.mp3";
constexpr const char* kSunSound = "sun twinkle.mp3";
constexpr float kWiggleDegrees = 8.0f;
constexpr float kWiggleStepSeconds = 0.1f;
constexpr int kWiggles = 3;

// May be null; both users test it, so the switch still changes its state and picture without
// sound.
engine::AudioEngine* audio() {
    return engine::Director::instance().audio();
}

// Makes a new action each time, because the node that runs it takes ownership. The target is
// absolute: a jump to where the sprite already stands is a hop on the spot.
std::unique_ptr<engine::JumpTo> jump(const Jump& j) {
    return engine::JumpTo::create(j.seconds, j.to, j.height, j.jumps);
}

} // namespace

std::unique_ptr<engine::Scene> MainScreen::createScene() {
    return makeScene<MainScreen>();
}

// The order matters. The inset comes before the sprites placed with it, the plane before the smoke
// that hangs on it, and the background with its final scale before the sun. Every sprite serveTap
// reads exists before the listeners come.
bool MainScreen::init() {
    if (!Layer::init()) {
        return false;
    }
    whichLevel = 0;
    inset = applyTallScreen(this);

    const engine::Size win = designSize();
    background =
        createSprite(this, kBackgroundImage, {win.width / 2, win.height / 2}, 0, "background");
    createTitle();
    createPlayButton();
    createMoreGamesButton();
    createRateButton();
    createPlane();
    createSmoke();
    createSoundButton();

    // Must stay ahead of createSun, which reads this scale to find the glow.
    if (isIphone5) {
        background->setScaleX(kWideBackgroundScaleX);
    }
    createSun();
    touchLogCount = 0;
    registerInputLater();
    startIdleHint();
    return true;
}

void MainScreen::createSun() {
    // On the background's own scale, so that it stays over the glow on every screen shape.
    const engine::Vec2 centre = background->position();
    const engine::Size size = background->contentSize();
    // Offset from the background's centre. For the 1024 x 768 picture x is 96 - 512 = -416, or
    // about -528 when stretched by 1.27, and y is 384 - 92 = 292 upwards. Only x is multiplied
    // because only the width is ever stretched here.
    const engine::Vec2 at{centre.x + (kSunInBackground.x - size.width / 2) * background->scaleX(),
                          centre.y + (size.height / 2 - kSunInBackground.y)};
    sun = createSprite(this, kSunImage, at, kSunZ, "sun");
}

void MainScreen::createTitle() {
    title = createSprite(this, kTitle, inset);
    // Runs side by side with the loop below. The loop starts with 1.0 s of scaling and at least 5
    // s of rest, so its own jump comes long after this 0.8 s one has landed and the two never move
    // the title at once.
    title->runAction(engine::EaseElasticOut::create(jump(kTitleJumpIn), kTitleJumpInPeriod));

    std::vector<engine::ActionPtr> loop;
    for (const ScaleStep& s : kTitlePulse) {
        loop.push_back(engine::ScaleTo::create(kStepSeconds, s.sx, s.sy));
    }
    // Drawn once, so each round of the loop has the same rest. A rest of 6 s gives a round of 1.0
    // + 6 + 1.0 = 8 s.
    loop.push_back(engine::DelayTime::create(randomClosed(kRestMinSeconds, kRestMaxSeconds)));
    loop.push_back(jump(kTitleJumpLoop));
    title->runAction(engine::RepeatForever::create(engine::Sequence::create(std::move(loop))));
}

void MainScreen::createPlayButton() {
    playButton = createSprite(this, kPlay, inset);
    playButton->runAction(engine::EaseElasticOut::create(jump(kPlayJumpIn), kPlayJumpInPeriod));

    // This loop only scales and turns, so it can run during the jump in, which only moves. Six
    // steps of 0.2 s and the rest make a round of 6.2 to 9.2 s.
    std::vector<engine::ActionPtr> loop;
    for (float s : kPlayPulse) {
        loop.push_back(engine::ScaleTo::create(kStepSeconds, s));
    }
    for (float degrees : kPlayTurn) {
        loop.push_back(engine::RotateTo::create(kStepSeconds, degrees));
    }
    loop.push_back(engine::DelayTime::create(randomClosed(kRestMinSeconds, kRestMaxSeconds)));
    playButton->runAction(engine::RepeatForever::create(engine::Sequence::create(std::move(loop))));
}

void MainScreen::createMoreGamesButton() {
    moreGamesButton = createSprite(this, kMoreGames, inset);
    runWobble(moreGamesButton, kMoreGamesWobble);
}

void MainScreen::createRateButton() {
    rateButton = createSprite(this, kRate, inset);
    runWobble(rateButton, kCornerWobble);
}

void MainScreen::createPlane() {
    plane = createSprite(this, kPlane, inset);
    // The flight is relative, so it keeps whatever height the plane was placed at. A tap during it
    // only turns the plane and does not stop it.
    plane->runAction(
        engine::Sequence::create(engine::DelayTime::create(kPlaneWaitSeconds),
                                 engine::MoveBy::create(kPlaneFlySeconds, kPlaneFlight)));
}

void MainScreen::createSmoke() {
    // As a child of the plane it flies and wiggles along with it.
    smoke = createSprite(plane, kSmoke, inset);
    smoke->runAction(pulseForever(kSmokeStepSeconds, kSmokeSmall, kSmokeLarge));
}

void MainScreen::createSoundButton() {
    const engine::Size win = designSize();
    const bool on = Music == 1;
    soundButton = createSprite(this, on ? kSound.image : kSoundOffImage,
                               {win.width / 2, win.height / 2}, 0, kSound.name);
    // With sound on the effects volume is left as it is; toggleSound raises it when the child
    // switches sound back on.
    if (engine::AudioEngine* a = audio()) {
        a->setBackgroundMusicVolume(on ? kMenuMusicVolume : kSilent);
        if (!on) {
            a->setEffectsVolume(kSilent);
        }
    }
    soundButton->setPosition(insetPosition(kSound, inset));
    soundButton->setLocalZOrder(kSound.z);
    runWobble(soundButton, kCornerWobble);
}

void MainScreen::leaveForLevelSelect() {
    // In the browser level select's pictures follow the main menu's: should the child get there
    // first, the menu waits for them.
    awaitPack(kMenusPack, [] { replaceSceneWith(LevelScreen::createScene, kLevelSelectFade); });
}

// Boxes are compared in the layer's coordinates, which works because every sprite tested is a
// direct child of the layer. The first match ends the search, but a locked sprite does not match:
// a tap on the locked sound button goes on to the title, the plane and the sun.
void MainScreen::serveTap() {
    const auto hit = [this](const engine::Node* n) {
        return n->boundingBox().containsPoint(touchPoint);
    };

    if (hit(playButton)) {
        playSound(kPlaySound);
        HoldTouchOFF(kPlayHoldSeconds);
        setParticle(this, playButton->position(), false);
        // The wait runs on the background, which has no other actions, so onKeyReleased can tell
        // from it that the screen is already leaving.
        background->runAction(
            engine::Sequence::create(engine::DelayTime::create(kPlayLeaveDelay),
                                     engine::CallFunc::create([this] { leaveForLevelSelect(); })));
    } else if (hit(moreGamesButton)) {
        TapItem();
        TapEffect(moreGamesButton);
        // Keeps a quick double tap from asking the host twice.
        HoldTouchOFF(kStoreButtonHoldSeconds);
        BridgeClass::openURL();
    } else if (hit(rateButton)) {
        TapItem();
        TapEffect(rateButton);
        HoldTouchOFF(kStoreButtonHoldSeconds);
        BridgeClass::openRateUs();
    } else if (hit(soundButton) && soundButton->opacity() == kArmed) {
        soundButton->setOpacity(kLocked);
        soundButton->runAction(engine::FadeIn::create(kSoundLockSeconds));
        TapEffect(soundButton);
        toggleSound();
    } else if (hit(title) && title->opacity() == kArmed) {
        tapTitle();
    } else if (hit(plane) && plane->opacity() == kArmed) {
        wiggle(plane, kPlaneSound);
    } else if (hit(sun) && sun->opacity() == kArmed) {
        wiggle(sun, kSunSound);
    }
}

// Three pairs of turns and the return take 7 x 0.1 = 0.7 s. The lock is set first, so a second
// wiggle cannot start on top of this one.
void MainScreen::wiggle(engine::Sprite* sprite, const char* sound) {
    sprite->setOpacity(kLocked);
    playSound(sound);
    std::vector<engine::ActionPtr> turns;
    for (int i = 0; i < kWiggles; ++i) {
        turns.push_back(engine::RotateTo::create(kWiggleStepSeconds, -kWiggleDegrees));
        turns.push_back(engine::RotateTo::create(kWiggleStepSeconds, kWiggleDegrees));
    }
    // Without this the sprite would stay tilted at the last 8 degrees.
    turns.push_back(engine::RotateTo::create(kWiggleStepSeconds, 0.0f));
    // Last in the sequence: it takes no time and only lifts the lock.
    turns.push_back(engine::FadeIn::create(0.0f));
    sprite->runAction(engine::Sequence::create(std::move(turns)));
}

std::optional<HintMove> MainScreen::nextMove() const {
    // Read when asked, not stored, so it gives the place where the button has landed rather than
    // where it was made.
    return HintMove::tap(playButton->position());
}

// Music is the switch itself and is changed even without audio; createSoundButton reads it to
// choose picture and volume the next time the menu is made.
void MainScreen::toggleSound() {
    engine::AudioEngine* a = audio();
    if (Music == 1) {
        Music = 0;
        soundButton->setTexture(kSoundOffImage);
        if (a) {
            a->setBackgroundMusicVolume(kSilent);
        }
    } else {
        TapItem();
        Music = 1;
        soundButton->setTexture(kSound.image);
        if (a) {
            a->setBackgroundMusicVolume(kMenuMusicVolume);
            a->setEffectsVolume(kEffectsOnVolume);
        }
    }
}

void MainScreen::tapTitle() {
    title->setOpacity(kLocked);
    playSound(kTitleSound);
    // The three parts start together; the last one does nothing but hold the lock for 2.0 s and
    // then lift it.
    title->runAction(engine::Spawn::create(
        engine::EaseElasticOut::create(engine::ScaleTo::create(kTitleSquashSeconds, kTitleSquash),
                                       kTitleSquashPeriod),
        engine::Sequence::create(
            engine::DelayTime::create(0.0f),
            engine::EaseElasticOut::create(engine::ScaleTo::create(kTitleSpringSeconds, 1.0f),
                                           kTitleSpringPeriod)),
        engine::Sequence::create(engine::DelayTime::create(kTitleLockSeconds),
                                 engine::FadeIn::create(0.0f))));
}

void MainScreen::onKeyReleased(int keyCode, engine::Event*) {
    // A running action on the background means the screen is leaving for level select or already
    // quitting, so the key is ignored.
    if (keyCode != engine::kKeyBack || background->numberOfRunningActions() > 0) {
        return;
    }
    // Does nothing visible; it marks the quit as begun, so that another back key within 0.5 s is
    // dropped.
    background->runAction(engine::DelayTime::create(kQuitDelaySeconds));
    engine::Director::instance().end();
    // The hook is optional; without it only the director is ended.
    if (quitApp) {
        quitApp();
    }
}
