// The main menu as the player meets it: layout and animations, the touch table served first hit
// first, the opacity locks, the sound switch and its volumes, the store buttons, play and the
// back key.
#include "GameFixture.h"

#include "engine/particles/ParticleSystem.h"
#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"

namespace gametest {
namespace {

class MainScreenTest : public GameFixture {
protected:
    // Taps and the back key are refused for about 2 s after the menu opens; the last test checks
    // both sides of that limit.
    void ready() { wait(2.1f); }
};

struct Placed {
    const char* name;
    const char* image;
    // In the parent's coordinates, so the smoke's place is relative to the plane.
    engine::Vec2 pos;
    int z;
    // Name of the parent node; empty when the node sits directly on the screen's unnamed layer.
    const char* parent;
};

TEST_F(MainScreenTest, CreationLayout) {
    // Any value but 0 would do: it shows that building the menu resets whichLevel.
    whichLevel = 4;
    director().replaceScene(MainScreen::createScene()); // looked at before its first frame
    EXPECT_EQ(whichLevel, 0);
    EXPECT_FLOAT_EQ(screen()->scaleX(), 0.8f);
    EXPECT_FLOAT_EQ(screen()->scaleY(), 1.0f);

    // These are the places before the entrance moves. The plane starts at x 2402 and settles at
    // 402, the title comes down from y 1996 to 900, and the play button goes from (393, 166) to
    // (929, 346).
    const Placed table[] = {
        {"background", "MS_background.png", {512, 384}, 0, ""},
        {"title", "Ms_title.png", {60, 1866 + 130}, 2, ""},
        {"playButton", "MS_play-button.png", {393, 296 - 130}, 7, ""},
        {"moreGamesButton", "more-appss.png", {920, 119}, 5, ""},
        {"rateButton", "RateUs.png", {985, 219}, 5, ""},
        {"plane", "MS_Plane.png", {2402, 301}, 2, ""},
        {"smoke", "MS_smoke.png", {1100, 382}, -1, "plane"},
        {"soundButton", "Sound-On.png", {850, 219}, 5, ""},
    };
    for (const Placed& p : table) {
        SCOPED_TRACE(p.name);
        engine::Sprite* s = sprite(p.name);
        // Fatal, because the lines below use the pointer; a missing node ends the test at its row.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->texture(), p.image);
        EXPECT_NEAR(s->position().x, p.pos.x, 0.5f);
        EXPECT_NEAR(s->position().y, p.pos.y, 0.5f);
        EXPECT_EQ(s->localZOrder(), p.z);
        EXPECT_EQ(s->parent()->name(), p.parent);
    }
    EXPECT_FLOAT_EQ(sprite("background")->scaleX(), 1.27f);
    // Anchored at the middle of its top edge, so the title's y is the height of its top, not of
    // its centre.
    EXPECT_EQ(sprite("title")->anchorPoint(), engine::Vec2(0.5f, 1.0f));
    EXPECT_FLOAT_EQ(audio().backgroundMusicVolume(), 0.8f);
}

TEST_F(MainScreenTest, TitlePlayAndPlaneSettleWhereTheyFlyTo) {
    // Long enough for all three moves to have ended.
    wait(4.6f);
    EXPECT_NEAR(sprite("title")->position().x, 539, 0.5f);
    EXPECT_NEAR(sprite("title")->position().y, 900, 0.5f);
    EXPECT_NEAR(sprite("playButton")->position().x, 929, 0.5f);
    EXPECT_NEAR(sprite("playButton")->position().y, 346, 0.5f);
    EXPECT_NEAR(sprite("plane")->position().x, 402, 0.5f);
    const float smoke = sprite("smoke")->scale();
    // The smoke keeps pulsing between 1.0 and 1.1, so only the range is checked, with a little
    // room for float rounding.
    EXPECT_GE(smoke, 1.0f - 1e-4f);
    EXPECT_LE(smoke, 1.1f + 1e-4f);
}

// Where two buttons overlap, the one earlier in the touch table wins.
TEST_F(MainScreenTest, FirstHitWinsWhereButtonsOverlap) {
    for (const char* under : {"soundButton", "rateButton"}) {
        SCOPED_TRACE(under);
        // A fresh launch for each pair, since the tap on play starts leaving the menu.
        launch({1280, 720});
        ready();
        const engine::Rect a = sprite("playButton")->boundingBox();
        const engine::Rect b = sprite(under)->boundingBox();
        // Without an overlap the point below would lie outside the buttons and the test would
        // prove nothing.
        ASSERT_TRUE(a.intersectsRect(b));
        // The middle of the shared area: halfway between the larger minimum and the smaller
        // maximum on each axis. Spans of 800 to 1000 and 900 to 1100 would give 950.
        const engine::Vec2 both{(std::max(a.minX(), b.minX()) + std::min(a.maxX(), b.maxX())) / 2,
                                (std::max(a.minY(), b.minY()) + std::min(a.maxY(), b.maxY())) / 2};
        const std::size_t before = audio().effects().size();
        tap(both);
        // Must be fatal: it guards the index on the next line, which reads the first effect added
        // by the tap.
        ASSERT_GT(audio().effects().size(), before);
        EXPECT_EQ(audio().effects()[before].file, "sparkle.mp3") << "play was served";
        // Sound still on and no store call: the tap was not passed on to the button underneath.
        EXPECT_EQ(Music, 1);
        EXPECT_EQ(host->count("openRateUs"), 0);
        EXPECT_EQ(effectCount("TapButton63.mp3"), 0);
    }
}

TEST_F(MainScreenTest, SoundButtonTappedTwiceWithinHalfASecondTogglesOnce) {
    ready();
    tapNode("soundButton");
    wait(0.2f);
    tapNode("soundButton");
    EXPECT_EQ(Music, 0);
    EXPECT_EQ(sprite("soundButton")->texture(), "Sound-OFF.png");
    // Now 0.7 s after the first tap. The button is back at full opacity, which is what lets it
    // take a tap again.
    wait(0.5f);
    EXPECT_EQ(sprite("soundButton")->opacity(), 255);
    tapNode("soundButton");
    EXPECT_EQ(Music, 1);
    EXPECT_EQ(sprite("soundButton")->texture(), "Sound-On.png");
}

TEST_F(MainScreenTest, SoundSwitchSetsTheVolumes) {
    ready();
    tapNode("soundButton");
    // Switching off mutes only the music here. A menu built while the sound is already off mutes
    // the effects as well, which the next test covers.
    EXPECT_FLOAT_EQ(audio().backgroundMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 1.0f) << "taps stay audible on this screen";
    EXPECT_EQ(effectCount("TapButton63.mp3"), 0);

    // Past the half second in which the button ignores a second tap.
    wait(0.6f);
    // Leaves only the calls of the second tap, so that front() shows their order.
    audio().clearCalls();
    tapNode("soundButton");
    ASSERT_FALSE(audio().calls().empty());
    EXPECT_EQ(audio().calls().front().name, "playEffect") << "the tap sound comes first";
    EXPECT_EQ(audio().calls().front().file, "TapButton63.mp3");
    EXPECT_FLOAT_EQ(audio().backgroundMusicVolume(), 0.8f);
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 1.0f);
}

TEST_F(MainScreenTest, AMenuBuiltWithTheSoundOffSilencesEffectsToo) {
    ready();
    tapNode("soundButton");
    // Going to level select and back makes the menu be built anew with Music at 0, instead of
    // being toggled while it is shown.
    director().replaceScene(LevelScreen::createScene());
    frame();
    director().replaceScene(MainScreen::createScene());
    frame();
    EXPECT_EQ(sprite("soundButton")->texture(), "Sound-OFF.png");
    EXPECT_FLOAT_EQ(audio().backgroundMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 0.0f);
}

TEST_F(MainScreenTest, TitleTapSparklesOncePerTwoSeconds) {
    ready();
    tapNode("title");
    EXPECT_EQ(effectCount("Sparkle86.mp3"), 1);
    // The second tap comes 1.0 s after the first and is ignored; the third, at 2.1 s, is served
    // once the opacity is back at 255.
    wait(1.0f);
    tapNode("title");
    EXPECT_EQ(effectCount("Sparkle86.mp3"), 1);
    wait(1.1f);
    EXPECT_EQ(sprite("title")->opacity(), 255);
    tapNode("title");
    EXPECT_EQ(effectCount("Sparkle86.mp3"), 2);
}

struct StoreButtonCase {
    const char* button;
    // The name under which the fixture's host counts the call.
    const char* method;
};

TEST_F(MainScreenTest, StoreButtonsCallTheHostAndHoldAllInputHalfASecond) {
    for (const StoreButtonCase c : {StoreButtonCase{"moreGamesButton", "openURL"},
                                    StoreButtonCase{"rateButton", "openRateUs"}}) {
        SCOPED_TRACE(c.button);
        // The exact counts below rely on a fresh launch, as both buttons play the same tap sound.
        launch({1280, 720});
        ready();
        tapNode(c.button);
        EXPECT_EQ(host->count(c.method), 1);
        EXPECT_EQ(effectCount("TapButton63.mp3"), 1);
        EXPECT_FALSE(director().eventDispatcher().isEnabled());
        // The second tap falls 0.2 s into the hold and must not reach the host. Another 0.3 s
        // makes up the half second, and the same button works again.
        wait(0.2f);
        tapNode(c.button);
        EXPECT_EQ(host->count(c.method), 1);
        wait(0.3f);
        EXPECT_TRUE(director().eventDispatcher().isEnabled());
        tapNode(c.button);
        EXPECT_EQ(host->count(c.method), 2);
    }
}

TEST_F(MainScreenTest, PlayCelebratesAndFadesIntoLevelSelect) {
    ready();
    // Taken before the tap, as the place where the particles must appear.
    const engine::Vec2 at = sprite("playButton")->position();
    const std::size_t before = audio().effects().size();
    tapNode("playButton");
    ASSERT_EQ(audio().effects().size(), before + 2) << "its sound and a sparkle";
    EXPECT_EQ(audio().effects()[before].file, "sparkle.mp3");
    EXPECT_FALSE(director().eventDispatcher().isEnabled());
    bool emitterAtPlay = false;
    // Looks through the children instead of taking the last one. Each particle system found
    // overwrites the result, so the last of them decides.
    for (const auto& child : screen()->children()) {
        if (auto* p = dynamic_cast<engine::ParticleSystem*>(child.get())) {
            emitterAtPlay = p->file() == "ToolCompleteParticle.plist" && p->position() == at;
        }
    }
    EXPECT_TRUE(emitterAtPlay);

    // Brackets the half-second delay: no transition at 0.45 s, one running at 0.55 s.
    wait(0.45f);
    EXPECT_FALSE(director().isInTransition());
    wait(0.1f);
    EXPECT_TRUE(director().isInTransition());
    EXPECT_EQ(screenName(), "LevelScreen");
    wait(1.0f);
    EXPECT_FALSE(director().isInTransition());
    EXPECT_TRUE(director().eventDispatcher().isEnabled()) << "back as soon as the fade is over";
    EXPECT_EQ(whichLevel, 0);
}

TEST_F(MainScreenTest, InputWaitsTwoSecondsThenTheBackKeyQuitsAtOnce) {
    // Just under the 2 s limit, so both taps and the key must leave no trace: no toggle, no sound,
    // no quit.
    wait(1.9f);
    tapNode("soundButton");
    tapNode("playButton");
    EXPECT_EQ(Music, 1);
    EXPECT_TRUE(audio().effects().empty());
    key();
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(director().hasEnded());
    wait(0.2f);
    key();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(director().hasEnded());
    // The one action left is the wait started by the key. While it runs, a further key press is
    // ignored, so quits stays at 1.
    EXPECT_EQ(sprite("background")->numberOfRunningActions(), 1);
    key();
    EXPECT_EQ(quits, 1) << "the background's wait gates a second key";
}

} // namespace
} // namespace gametest
