// The packs the browser version loads its assets in (platform/web/assets-*.txt): the main menu
// uses only the page's own pictures and sounds, level select (paged through, a level tapped, its
// loading curtain on the way back) only those and its pack's; and a screen the child reaches
// before its pack is there waits for it, input off: the main menu's play button for level
// select's, level select (behind its loading curtain) for the levels'. The music is the levels'.
#include "GameFixture.h"

#include "app/AssetPacks.h"
#include "engine/base/Assets.h"
#include "engine/particles/ParticleSystem.h"
#include "menus/LevelScreen.h"

#include <fstream>

namespace gametest {
namespace {

std::set<std::string> listed(const char* file) {
    std::ifstream in(std::string(PLANECARE_SOURCE_DIR) + "/platform/web/" + file);
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            names.insert(line);
        }
    }
    EXPECT_FALSE(names.empty()) << file;
    return names;
}

class AssetPacksTest : public GameFixture {
protected:
    void TearDown() override {
        engine::Assets::setArriving(kMenusPack, false);
        engine::Assets::setArriving(kLevelsPack, false);
        GameFixture::TearDown();
    }

    // The pictures and particle files the running screen shows now, by its name.
    void look() {
        const std::string screen = screenName();
        if (screen != "MainScreen" && screen != "LevelScreen") {
            return;
        }
        std::vector<engine::Node*> todo{director().runningScene()};
        while (!todo.empty()) {
            engine::Node* n = todo.back();
            todo.pop_back();
            if (auto* s = dynamic_cast<engine::Sprite*>(n)) {
                used[screen].insert(s->texture());
            } else if (auto* p = dynamic_cast<engine::ParticleSystem*>(n)) {
                used[screen].insert(p->file());
                used[screen].insert(
                    std::filesystem::path(p->config().textureFile).filename().string());
            }
            for (const auto& child : n->children()) {
                todo.push_back(child.get());
            }
        }
        const auto& effects = audio().effects();
        for (; heard < effects.size(); ++heard) {
            used[screen].insert(effects[heard].file);
        }
    }
    void watch(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) {
            frame();
            look();
        }
    }
    void tapAndWatch(const std::string& name, float seconds) {
        tapNode(name);
        look();
        watch(seconds);
    }

    std::map<std::string, std::set<std::string>> used;
    std::size_t heard = 0;
};

TEST_F(AssetPacksTest, TheMenusUseOnlyThePagesAndTheirPacksAssets) {
    const std::set<std::string> page = listed("assets-page.txt");
    std::set<std::string> menus = listed("assets-menus.txt");
    watch(8.0f); // the idle hint's hand shows too
    tapAndWatch("title", 0.5f);
    tapAndWatch("plane", 1.0f);
    tapAndWatch("sun", 1.0f);
    tapAndWatch("soundButton", 0.6f);
    tapAndWatch("soundButton", 0.6f);
    tapAndWatch("playButton", 4.0f);
    ASSERT_EQ(screenName(), "LevelScreen");
    for (int i = 0; i < 5; ++i) {
        tapAndWatch("pageNextButton", 1.2f);
    }
    tapAndWatch("pagePreviousButton", 1.2f);
    // A level tapped: the celebration, up to the fade into it.
    tapNode("thumbnails[4]");
    watch(0.4f);
    // Back from a level: the loading curtain.
    whichLevel = 3;
    director().replaceScene(LevelScreen::createScene());
    watch(3.0f);

    used["LevelScreen"].erase(""); // an emitter without a picture of its own
    used["MainScreen"].erase("");
    for (const std::string& name : used["MainScreen"]) {
        EXPECT_TRUE(page.count(name))
            << "the main menu uses " << name << ", which platform/web/assets-page.txt lacks";
    }
    menus.insert(page.begin(), page.end());
    for (const std::string& name : used["LevelScreen"]) {
        EXPECT_TRUE(menus.count(name))
            << "level select uses " << name << ", which platform/web/assets-*.txt lack";
    }
    EXPECT_TRUE(used["LevelScreen"].count("Loading_Bg4.png")) << "the curtain was seen";
    EXPECT_FALSE(page.count("Indian Sound.mp3") || menus.count("Indian Sound.mp3"))
        << "the music comes with the levels";
}

TEST_F(AssetPacksTest, ThePlayButtonWaitsForLevelSelectsPack) {
    engine::Assets::setArriving(kMenusPack, true);
    wait(2.5f);
    tapNode("playButton");
    wait(5.0f);
    EXPECT_EQ(screenName(), "MainScreen");
    EXPECT_FALSE(director().eventDispatcher().isEnabled()) << "input off while it waits";
    engine::Assets::setArriving(kMenusPack, false);
    wait(0.2f);
    EXPECT_TRUE(director().isInTransition());
    wait(1.0f);
    EXPECT_EQ(screenName(), "LevelScreen");
}

TEST_F(AssetPacksTest, ALevelWaitsBehindTheLoadingCurtainForItsPack) {
    engine::Assets::setArriving(kLevelsPack, true);
    whichLevel = 0;
    director().replaceScene(LevelScreen::createScene());
    wait(2.1f);
    tapNode("pageNextButton");
    wait(1.2f);
    tapNode("thumbnails[1]"); // the galley, locked
    wait(3.0f);
    EXPECT_EQ(screenName(), "LevelScreen");
    engine::Sprite* curtain = sprite("loadingCurtain");
    EXPECT_FLOAT_EQ(curtain->scale(), 1.0f) << "the curtain covers the screen";
    EXPECT_GT(curtain->numberOfRunningActions(), 0) << "and runs its animation";
    EXPECT_FALSE(director().eventDispatcher().isEnabled()) << "input off while it waits";
    EXPECT_EQ(host->count("ShowRewardedVideo"), 0) << "the level starts only once it is here";
    engine::Assets::setArriving(kLevelsPack, false);
    wait(1.3f);
    EXPECT_EQ(screenName(), "Kitchen");
    EXPECT_EQ(host->count("ShowRewardedVideo"), 1);
    EXPECT_TRUE(store->getBool("VideoLock_1"));
}

} // namespace
} // namespace gametest
