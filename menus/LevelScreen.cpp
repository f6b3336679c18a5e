// Level select and level routing (see LevelScreen.h).
#include "menus/LevelScreen.h"

#include "app/AssetPacks.h"
#include "app/Globals.h"
#include "app/Helpers.h"
#include "app/ScreenSupport.h"
#include "app/SpriteRow.h"
#include "bridge/BridgeClass.h"
#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/store/Store.h"
#include "levels/LevelTable.h"
#include "menus/MainScreen.h"

#include <array>
#include <string>

namespace {

using engine::Vec2;

// whichLevel n is row n - 1 of the level table, its thumbnail at index n - 1.
int lastIndex() {
    // The cast comes before the subtraction, so an empty table would give -1 rather than wrap
    // round to a huge unsigned number.
    return static_cast<int>(levelTable().size()) - 1;
}

constexpr const char* kBackgroundImage = "Level_bg.png";
constexpr const char* kLockImage = "video ads.png";
// The done mark: over the card's top right corner, in the card's own space (the card is 880 x 560).
constexpr const char* kDoneImage = "Level_done.png";
// Added to the card's width and height: on an 880 x 560 card the mark stands at (820, 500).
constexpr Vec2 kDoneFromTopRight{-60, -60};
constexpr const char* kPageButtonImage = "setting_next.png";
constexpr const char* kHomeImage = "home.png";
constexpr const char* kCurtainImage = "Loading_Bg1.png";
constexpr std::array<const char*, 4> kCurtainFrames{"Loading_Bg1.png", "Loading_Bg2.png",
                                                    "Loading_Bg3.png", "Loading_Bg4.png"};
// One round of the four frames takes 0.8 s, so the opening curtain lasts 0.7 + 0.8 + 1.0 = 2.5 s
// in all.
constexpr float kCurtainFrameSeconds = 0.2f;
constexpr float kCurtainWaitSeconds = 0.7f;
constexpr float kCurtainShrinkSeconds = 1.0f;
constexpr unsigned kCurtainZ = 15;
constexpr float kWideBackgroundScaleX = 1.27f;

// Button offsets from the screen edges; the inset pushes them outward.
constexpr float kPageButtonEdge = 60.0f;
constexpr float kHomeEdge = 70.0f;

// More than a look: serveTap takes a page button's tap only while its opacity equals this value
// exactly, so a dimmed button is also a disabled one.
constexpr std::uint8_t kShown = 255;
constexpr std::uint8_t kDimmed = 150;
constexpr std::uint8_t kHidden = 0;

constexpr MenuLayer::Wobble kPageButtonWobble{0.5f, 1.0f, 0.0f};
constexpr MenuLayer::Wobble kHomeWobble{1.0f, 2.0f, 0.0f};

constexpr float kPageSpringSeconds = 1.0f;
constexpr float kPageSpringPeriod = 1.0f;
constexpr float kStartHoldSeconds = 0.5f;
constexpr float kRedirectDelaySeconds = 0.5f;
constexpr float kLevelFade = 1.0f;
constexpr float kHomeFade = 1.0f;
constexpr float kBackFade = 0.5f;

engine::Store* store() {
    return engine::Director::instance().store();
}

// A bool key of the store (a video lock, a done mark); absent reads false.
bool isSet(const char* key) {
    engine::Store* s = store();
    // With no store at hand every key reads false, so cards with a lock key show as locked and no
    // card shows its done mark.
    return s && s->getBool(key);
}

} // namespace

std::unique_ptr<engine::Scene> LevelScreen::createScene() {
    return makeScene<LevelScreen>();
}

bool LevelScreen::init() {
    if (!Layer::init()) {
        return false;
    }
    // Must come before createButtons, which works the inset into the button positions.
    inset = applyTallScreen(this);

    const engine::Size win = designSize();
    const Vec2 centre{win.width / 2, win.height / 2};
    background = createSprite(this, kBackgroundImage, centre, 0, "background");
    loadingCurtain = createSprite(this, kCurtainImage, centre, kCurtainZ, "loadingCurtain");
    // Scale 0 keeps the curtain out of sight until runLoadingCurtain or awaitAssets sets it to 1.
    loadingCurtain->setScale(0.0f);
    // Its frames are made with the screen's pictures, not when the curtain first turns.
    loadingCurtain->setUpcomingTextures({kCurtainFrames.begin(), kCurtainFrames.end()});
    touchLogCount = 0;
    createThumbnails();
    createButtons();

    // Arriving from a level opens its page; a number outside the table (never written by the
    // game) opens the first page rather than reading past the lists.
    if (whichLevel >= 1 && whichLevel <= lastIndex() + 1) {
        // Level numbers start at 1 and pages at 0, so coming back from level 3 opens page 2.
        currentIndex = whichLevel - 1;
        engine::log(engine::LogPriority::Debug, kGameLogTag, "next%d", currentIndex);
        thumbnails[static_cast<std::size_t>(currentIndex)]->setScale(1.0f);
        runLoadingCurtain();
    } else {
        currentIndex = 0;
        thumbnails[0]->setScale(1.0f);
    }
    // Needs both the buttons and the final currentIndex; it replaces the opacities the buttons
    // were created with.
    setPageButtons();

    if (isIphone5) {
        background->setScaleX(kWideBackgroundScaleX);
    }
    registerInputLater();
    startIdleHint();
    return true;
}

// Builds one card per table row, all at the centre and at scale 0, so turning a page is a matter
// of scaling one card up. The lists are filled in row order but read elsewhere by level number
// less 1, so the rows must run 1, 2, 3 and so on without gaps.
void LevelScreen::createThumbnails() {
    const engine::Size win = designSize();
    for (const LevelRow& row : levelTable()) {
        const int i = row.number - 1;
        engine::Sprite* thumbnail = createSprite(
            this, row.thumbnail, {win.width / 2, win.height / 2}, 0, indexedName("thumbnails", i));
        thumbnail->setScale(0.0f);
        const engine::Size size = thumbnail->contentSize();
        engine::Sprite* lock = createSprite(
            thumbnail, kLockImage, {size.width / 2, size.height / 2}, 0, indexedName("locks", i));
        // A row without a lock key is never locked; with one, the card stays locked until the key
        // is stored as true.
        const bool locked = row.lockKey && !isSet(row.lockKey);
        thumbnail->setOpacity(locked ? kDimmed : kShown);
        lock->setOpacity(locked ? kShown : kHidden);
        engine::Sprite* mark =
            createSprite(thumbnail, kDoneImage, Vec2{size.width, size.height} + kDoneFromTopRight,
                         0, indexedName("doneMarks", i));
        mark->setOpacity(isSet(row.doneKey) ? kShown : kHidden);
        thumbnails.push_back(thumbnail);
        locks.push_back(lock);
        doneMarks.push_back(mark);
    }
}

// The inset moves the buttons towards the screen edges: with an inset of 40, the previous button
// stands at x = 60 - 40 = 20. Each button gets one endless wobble, and serveTap counts on that
// when it looks at the number of running actions.
void LevelScreen::createButtons() {
    const engine::Size win = designSize();
    pageNextButton =
        createSprite(this, kPageButtonImage, {win.width - kPageButtonEdge + inset, win.height / 2},
                     0, "pageNextButton");
    runWobble(pageNextButton, kPageButtonWobble);

    pagePreviousButton = createSprite(
        this, kPageButtonImage, {kPageButtonEdge - inset, win.height / 2}, 0, "pagePreviousButton");
    pagePreviousButton->setFlippedX(true);
    pagePreviousButton->setOpacity(kDimmed);
    runWobble(pagePreviousButton, kPageButtonWobble);

    homeButton = createSprite(this, kHomeImage, {kHomeEdge - inset, win.height - kHomeEdge}, 0,
                              "homeButton");
    runWobble(homeButton, kHomeWobble);
}

void LevelScreen::runLoadingCurtain() {
    loadingCurtain->setScale(1.0f);
    std::vector<std::string> frames(kCurtainFrames.begin(), kCurtainFrames.end());
    loadingCurtain->runAction(
        engine::Sequence::create(engine::DelayTime::create(kCurtainWaitSeconds),
                                 engine::Animate::create(std::move(frames), kCurtainFrameSeconds),
                                 engine::ScaleTo::create(kCurtainShrinkSeconds, 0.0f)));
}

// Dims the button that would lead past either end of the list. serveTap has no range check of its
// own, so this must run after each change of currentIndex.
void LevelScreen::setPageButtons() {
    pageNextButton->setOpacity(currentIndex == lastIndex() ? kDimmed : kShown);
    pagePreviousButton->setOpacity(currentIndex == 0 ? kDimmed : kShown);
}

void LevelScreen::NextPreviousMethod() {
    for (engine::Sprite* thumbnail : thumbnails) {
        // A quick second tap can come while the last card is still springing up; left running,
        // that action would scale the old card back up over the new one.
        thumbnail->stopAllActions();
        thumbnail->setScale(0.0f);
    }
    setPageButtons();
    thumbnails[static_cast<std::size_t>(currentIndex)]->runAction(engine::EaseElasticOut::create(
        engine::ScaleTo::create(kPageSpringSeconds, 1.0f), kPageSpringPeriod));
}

// The order of the tests decides which target wins where boxes overlap: home, next, previous, then
// the cards. A page button that fails its opacity or action test does not swallow the tap, which
// goes on to the later tests.
void LevelScreen::serveTap() {
    const auto hit = [this](const engine::Node* n) {
        return n->boundingBox().containsPoint(touchPoint);
    };

    if (hit(homeButton)) {
        TapButton();
        TapEffect(homeButton);
        replaceSceneWith(MainScreen::createScene, kHomeFade);
    } else if (hit(pageNextButton) && pageNextButton->opacity() == kShown) {
        TapButton();
        // Only its wobble running: not pulsing from an earlier tap yet.
        if (pageNextButton->numberOfRunningActions() == 1) {
            TapEffect(pageNextButton);
        }
        // Stays within the list because the button is at full opacity only while currentIndex is
        // below lastIndex().
        ++currentIndex;
        NextPreviousMethod();
    } else if (hit(pagePreviousButton) && pagePreviousButton->numberOfRunningActions() == 1 &&
               pagePreviousButton->opacity() == kShown) {
        TapButton();
        TapEffect(pagePreviousButton);
        --currentIndex;
        NextPreviousMethod();
    } else {
        for (std::size_t i = 0; i < thumbnails.size(); ++i) {
            if (!hit(thumbnails[i])) {
                continue;
            }
            // Touches stay off for 0.5 s, as long as the redirect's delay, so the sparkles can
            // play without a second tap choosing another level.
            HoldTouchOFF(kStartHoldSeconds);
            setParticle(this, thumbnails[i]->position(), false);
            // Set before the redirect is scheduled, since LevelRedirect takes no argument and
            // reads the chosen level from this global.
            whichLevel = static_cast<int>(i) + 1;
            scheduleOnce("LevelRedirect", kRedirectDelaySeconds, [this] { LevelRedirect(); });
        }
    }
}

std::optional<HintMove> LevelScreen::nextMove() const {
    // The page shown, once it has sprung up.
    const engine::Sprite* shown = thumbnails[static_cast<std::size_t>(currentIndex)];
    // Both tests are needed: the elastic spring swings past full size before it settles, so the
    // scale can reach 1 while the card is still moving.
    if (shown->scale() < 1.0f || shown->numberOfRunningActions() > 0) {
        return std::nullopt;
    }
    return HintMove::tap(shown->position());
}

void LevelScreen::awaitAssets() {
    // The opening curtain may still be running, and its last step would shrink the curtain to
    // nothing during the wait.
    loadingCurtain->stopAllActions();
    loadingCurtain->setScale(1.0f);
    std::vector<std::string> frames(kCurtainFrames.begin(), kCurtainFrames.end());
    loadingCurtain->runAction(engine::RepeatForever::create(
        engine::Animate::create(std::move(frames), kCurtainFrameSeconds)));
    // Starts LevelRedirect again from the top, so whichLevel must still hold the chosen level when
    // the pack is there.
    awaitPack(kLevelsPack, [this] { LevelRedirect(); });
}

void LevelScreen::LevelRedirect() {
    // In the browser the levels' pictures and sounds may still be on their way when the child
    // gets here first: the loading curtain shows, with all input off, until they are there.
    if (engine::Assets::arriving(kLevelsPack)) {
        awaitAssets();
        return;
    }
    engine::Director& director = engine::Director::instance();
    if (engine::AudioEngine* a = director.audio()) {
        a->stopAllEffects();
    }
    const LevelRow* route = levelRow(whichLevel);
    // A number without a row leaves the child on this screen, before the locks and cards are
    // indexed with it.
    if (route == nullptr) {
        return;
    }
    if (route->lockKey) {
        // The card takes its unlocked look on every entry to a level with a lock key, the same
        // opacities createThumbnails gives an unlocked one.
        const auto i = static_cast<std::size_t>(whichLevel - 1);
        locks[i]->setOpacity(kHidden);
        thumbnails[i]->setOpacity(kShown);
        // Once the key is stored as true, later entries skip the video and go straight to the
        // level.
        if (!isSet(route->lockKey)) {
            BridgeClass::ShowRewardedVideo();
            if (engine::Store* s = store()) {
                // Unlocked for good: no other game's save on the same store takes it back.
                s->keepOnceTrue(route->lockKey);
                s->setBool(route->lockKey, true);
                s->flush();
            }
        }
    }
    replaceSceneWith(route->scene, kLevelFade);
}

void LevelScreen::onKeyReleased(int keyCode, engine::Event*) {
    if (keyCode == engine::kKeyBack) {
        // Leads to the same screen as the home button, with a fade half as long.
        replaceSceneWith(MainScreen::createScene, kBackFade);
    }
}
