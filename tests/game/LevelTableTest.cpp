// The level table as the one index of a level: each row's scene builds the level and the level
// finds its own row (the dump names its screen from it), its thumbnail is a built picture, the
// autoplay has its player, and bench/scenes holds its heaviest moment, with no scene left over.
#include "GameFixture.h"

#include "harness/autoplay/LevelPlayer.h"
#include "levels/LevelTable.h"

#include <filesystem>
#include <set>

namespace gametest {
namespace {

namespace fs = std::filesystem;

using LevelTableTest = GameFixture;

TEST_F(LevelTableTest, EveryRowHasItsLevelThumbnailPlayerAndBenchScene) {
    ASSERT_FALSE(levelTable().empty());
    const fs::path scenes = fs::path(PLANECARE_SOURCE_DIR) / "bench" / "scenes";
    for (const LevelRow& row : levelTable()) {
        SCOPED_TRACE(row.screen);
        ASSERT_NE(row.scene, nullptr);
        director().replaceScene(row.scene());
        EXPECT_EQ(screenName(), row.screen) << "the level found another row than its own";
        EXPECT_EQ(levelRowNamed(row.screen), &row);
        EXPECT_TRUE(fs::is_regular_file(fs::path(PLANECARE_ASSETS_DIR) / row.thumbnail));
        EXPECT_NE(harness::makePlayer(row.player), nullptr) << "no player named " << row.player;
        EXPECT_TRUE(fs::is_regular_file(scenes / (std::string(row.benchScene) + ".script")));
    }
}

TEST_F(LevelTableTest, EveryBenchSceneIsALevelsHeaviestMoment) {
    std::set<std::string> named;
    for (const LevelRow& row : levelTable()) {
        named.insert(row.benchScene);
    }
    for (const auto& entry :
         fs::directory_iterator(fs::path(PLANECARE_SOURCE_DIR) / "bench" / "scenes")) {
        if (entry.path().extension() == ".script") {
            // NAME.script, or NAME-MOMENT.script for another heavy moment of the same level.
            const std::string stem = entry.path().stem().string();
            EXPECT_TRUE(named.count(stem.substr(0, stem.find('-'))))
                << entry.path() << " belongs to no row of the level table";
        }
    }
}

} // namespace
} // namespace gametest
