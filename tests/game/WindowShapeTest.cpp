// The game in a real window on an X server (run under xvfb-run by the x11 tests; skipped without
// a display): launched at 1280 x 720, the window is resized to 800 x 600, to 600 x 800 and back
// the way a window manager does it; launched at 720 x 1280 (taller than wide) or 1024 x 768, it
// stays so. In each shot of the window the main menu's play button is on screen and round (the
// screens are laid out for the exact fit into a landscape 16:9 picture), at the place the exact
// fit inside that picture puts it, between black bars.
#include "GameFixture.h"

#include "platform/desktop/DesktopPlatform.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;

constexpr float kFrame = 1.0f / 60.0f;

struct Shot {
    SDL_Surface* s = nullptr;
    explicit Shot(const std::string& path) {
        if (SDL_Surface* png = IMG_Load(path.c_str())) {
            s = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(png);
        }
    }
    ~Shot() { SDL_FreeSurface(s); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    // 0xRRGGBB, black outside the picture.
    Uint32 at(int x, int y) const {
        if (s == nullptr || x < 0 || y < 0 || x >= s->w || y >= s->h) {
            return 0;
        }
        return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                               y * s->pitch)[x] &
               0xffffffu;
    }
};

// The play button's outer ring: coral red, from #ff8f7c at the top to #f2604f at the bottom.
bool ring(Uint32 p) {
    const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xff),
              b = static_cast<int>(p & 0xff);
    return r >= 0xe0 && g >= 0x48 && g <= 0xa8 && b >= 0x38 && b <= 0x98;
}

// How far from `c` along (dx, dy) the first run of ring pixels reaches (0 when none).
int ringReach(const Shot& shot, Vec2 c, int dx, int dy, int limit) {
    int last = 0, gap = 0;
    bool seen = false;
    for (int d = 0; d <= limit; ++d) {
        if (ring(shot.at(static_cast<int>(c.x) + dx * d, static_cast<int>(c.y) + dy * d))) {
            last = d;
            seen = true;
            gap = 0;
        } else if (seen && ++gap > 6) {
            break;
        }
    }
    return last;
}

class RealWindowShapes : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display (the x11 tests run this under xvfb-run)";
        }
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
#if defined(__SANITIZE_ADDRESS__)
        setenv("SDL_RENDER_DRIVER", "software", 0); // see X11WindowTest
#endif
        engine::Director& d = engine::Director::instance();
        d.reset();
        engine::setLogSink([this](const std::string& line) { log_ += line + "\n"; });
        engine::Assets::setRoot(PLANECARE_ASSETS_DIR);
        dir_ = std::filesystem::temp_directory_path() /
               ("planecare-window-shapes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        store_ = std::make_unique<engine::Store>((dir_ / "store").string());
        d.setStore(store_.get());
        engine::setHostCalls(&host_);
    }
    void launch(Size window) {
        ASSERT_TRUE(window_.init(window)) << log_;
        app_ = std::make_unique<AppDelegate>(menuScreens());
        ASSERT_TRUE(app_->applicationDidFinishLaunching());
        for (int i = 0; i < 180; ++i) { // the menu settles in 3 s
            window_.frame(kFrame);
        }
    }
    void TearDown() override {
        engine::Director& d = engine::Director::instance();
        d.reset();
        window_.shutdown();
        app_.reset();
        d.setStore(nullptr);
        store_.reset();
        engine::setHostCalls(nullptr);
        engine::setLogSink(nullptr);
        if (std::getenv("PLANECARE_KEEP_SHOTS") == nullptr) { // set it to look at the shots
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

    // Resizes the window as a window manager would and waits for the game to follow.
    bool resize(int w, int h) {
        SDL_SetWindowSize(window_.window(), w, h);
        const Size want{static_cast<float>(w), static_cast<float>(h)};
        for (int i = 0; i < 1000 && window_.windowSize() != want; ++i) { // 10 s on a busy machine
            window_.pollEvents();
            SDL_Delay(10);
        }
        for (int i = 0; i < 10; ++i) {
            window_.frame(kFrame);
        }
        return window_.windowSize() == want;
    }

    // The window's shot, and the play button in it: on screen and round, where the exact fit
    // inside `picture` (in window pixels) puts it, with black bars above and below (none when
    // the window is 16:9 itself).
    void expectRoundPlayButton(int w, int h, Rect picture) {
        EXPECT_EQ(engine::Director::instance().designSize(), Size(1024, 768));
        const std::string path = (dir_ / ("menu-" + std::to_string(w) + ".png")).string();
        ASSERT_TRUE(window_.saveFrame(path));
        const Shot shot(path);
        ASSERT_NE(shot.s, nullptr);
        ASSERT_EQ(shot.s->w, w);
        ASSERT_EQ(shot.s->h, h);

        engine::Node* play =
            gametest::findNode(engine::Director::instance().runningScene(), "playButton");
        ASSERT_NE(play, nullptr);
        const Size size = play->contentSize();
        const Vec2 centre = play->convertToWorldSpace({size.width / 2, size.height / 2});
        const float sx = picture.size.width / 1024, sy = picture.size.height / 768;
        const Vec2 px{picture.origin.x + centre.x * sx, picture.origin.y + (768 - centre.y) * sy};
        EXPECT_TRUE(px.x > 0 && px.x < w && px.y > 0 && px.y < h) << px.x << "," << px.y;

        // The ring's reach to the right and left, down and up: the same both ways when round.
        const int limit = static_cast<int>(size.width * sx);
        const int right = ringReach(shot, px, 1, 0, limit),
                  left = ringReach(shot, px, -1, 0, limit);
        const int down = ringReach(shot, px, 0, 1, limit), up = ringReach(shot, px, 0, -1, limit);
        const float across = static_cast<float>(right + left);
        const float tall = static_cast<float>(down + up);
        EXPECT_GT(across, 0.4f * 164 / 180 * size.width * sx) << "the ring is there";
        // Within a tenth: the 16:9 picture is 1.07 wide, the exact fit of a whole 4:3 or portrait
        // window 1.25 to 1.33 tall.
        EXPECT_NEAR(tall / across, 1.0f, 0.1f) << "across " << across << ", tall " << tall;
        EXPECT_LT(px.x + static_cast<float>(right), static_cast<float>(w)) << "on screen";
        EXPECT_GT(px.x - static_cast<float>(left), 0.0f) << "on screen";
        if (picture.origin.y > 20) {
            EXPECT_EQ(shot.at(w / 2, 20), 0u) << "a black bar above";
            EXPECT_EQ(shot.at(w / 2, h - 20), 0u) << "a black bar below";
        }
        EXPECT_NE(shot.at(w / 2, static_cast<int>(picture.origin.y) + 20), 0u) << "the picture";
    }

    std::string log_; // what the game logged, shown when the window does not open
    std::filesystem::path dir_;
    std::unique_ptr<engine::Store> store_;
    gametest::FakeHost host_;
    engine::DesktopPlatform window_;
    std::unique_ptr<AppDelegate> app_;
};

TEST_F(RealWindowShapes, ThePlayButtonStaysOnScreenAndRound) {
    launch({1280, 720});
    struct Case {
        int w, h;
        Rect picture; // where the 16:9 picture goes in the window, worked out by hand
    };
    for (const Case& c :
         {Case{800, 600, {0, 75, 800, 450}}, Case{600, 800, {0, 231.25f, 600, 337.5f}},
          Case{1280, 720, {0, 0, 1280, 720}}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ASSERT_TRUE(resize(c.w, c.h));
        expectRoundPlayButton(c.w, c.h, c.picture);
    }
}

TEST_F(RealWindowShapes, AWindowTallerThanWideShowsTheLandscapePictureBetweenBars) {
    launch({720, 1280});
    expectRoundPlayButton(720, 1280, {0, 437.5f, 720, 405});
}

TEST_F(RealWindowShapes, AFourByThreeWindowShowsTheWideScreenPictureBetweenBars) {
    launch({1024, 768});
    expectRoundPlayButton(1024, 768, {0, 96, 1024, 576});
}
} // namespace
