// The dump as its readers meet it: the node format, numbers with at most 4 decimals, escaped
// strings, empty boxes, and the top-level keys in their documented order.
#include "harness/Dump.h"
#include "harness/JsonWriter.h"

#include "app/Globals.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gametest {
namespace {

// Pins the exact text the harness writes, from the smallest piece up: single numbers and strings
// from tables, then one node, then the whole dump of a running director. The node tests compare
// complete strings, so a change of key order or spacing fails them, while the whole-dump test
// searches for keys in sequence and lets other text stand between. The dump tests share the
// process-wide director, which their fixture resets both before and after each test.
struct NumberCase {
    double value;
    const char* text;
};

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, HasAtMostFourDecimalsWithoutTrailingZeros) {
    EXPECT_EQ(harness::formatNumber(GetParam().value), GetParam().text);
}

// 2.99999 rounds to 3.0000 at four decimals and is then trimmed to 3, while 100000 keeps its zeros
// because only those after a decimal point may go. -0.00001 rounds to zero and must lose its minus
// sign too. 0.1f widened to double is slightly more than 0.1, which the rounding hides. JSON has
// no NaN or infinity, hence null.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberTest,
    ::testing::Values(NumberCase{1.0, "1"}, NumberCase{0.90234375, "0.9023"},
                      NumberCase{12.5, "12.5"}, NumberCase{-0.5, "-0.5"},
                      NumberCase{100000, "100000"}, NumberCase{2.99999, "3"},
                      NumberCase{-0.00001, "0"}, NumberCase{0.1f, "0.1"},
                      NumberCase{std::numeric_limits<double>::quiet_NaN(), "null"},
                      NumberCase{std::numeric_limits<double>::infinity(), "null"}));

struct StringCase {
    const char* text;
    const char* json;
};

class StringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringTest, IsEscaped) {
    EXPECT_EQ(harness::quoteString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Strings, StringTest,
                         ::testing::Values(StringCase{"soap rub.mp3", "\"soap rub.mp3\""},
                                           StringCase{"a\"b\\c", "\"a\\\"b\\\\c\""},
                                           StringCase{"\n\t\r", "\"\\n\\t\\r\""},
                                           StringCase{"\x01", "\"\\u0001\""},
                                           StringCase{"caf\xC3\xA9", "\"caf\xC3\xA9\""},
                                           StringCase{"bad\xFF", "\"bad\\ufffd\""}));

class TestScreen : public engine::Layer {
public:
    // The dump tests expect this text both as the node's type and as the scene name.
    std::string typeName() const override { return "TestScreen"; }
};

class DumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        director().reset();
        engine::clearLogHistory();
        engine::Assets::setRoot(PLANECARE_SOURCE_DIR "/tests/engine/fixtures");
        ASSERT_TRUE(platform.init({1280, 720}));
        auto scene = engine::Scene::create();
        auto layer = std::make_unique<TestScreen>();
        layer->init();
        layer->setScaleX(0.8f);
        // The scene owns the layer from here on; the pointer kept is only borrowed and must be
        // taken before the scene itself is moved into the director.
        screen = scene->addChild(std::move(layer));
        director().runWithScene(std::move(scene));
    }
    void TearDown() override {
        director().reset();
        platform.shutdown();
    }
    engine::Director& director() { return engine::Director::instance(); }

    engine::HeadlessPlatform platform;
    TestScreen* screen = nullptr;
};

// The node needs no scene or parent, so a test can check its text without the top-level keys.
std::string nodeJson(const engine::Node& node) {
    harness::JsonWriter json;
    harness::writeNode(json, node);
    return json.text();
}

TEST_F(DumpTest, ASpriteShowsEveryFieldInOrder) {
    auto dot = engine::Sprite::create("particle_dot.png");
    dot->setName("dot");
    dot->setPosition(100.5f, 200);
    dot->setScale(2.0f);
    dot->setTag(7);
    dot->setOpacity(150);
    // The size stays the picture's unscaled 4 x 4, while the box has the scale and anchor applied:
    // 4 * 2 = 8 a side, starting at 100.5 - 4 = 96.5 and 200 - 4 = 196.
    EXPECT_EQ(nodeJson(*dot),
              "{\"type\": \"Sprite\", \"name\": \"dot\", \"image\": \"particle_dot.png\", "
              "\"pos\": [100.5, 200], \"anchor\": [0.5, 0.5], \"size\": [4, 4], "
              "\"scale\": [2, 2], \"rotation\": 0, \"opacity\": 150, \"visible\": true, "
              "\"tag\": 7, \"z\": 0, \"box\": [96.5, 196, 8, 8], \"actions\": 0, "
              "\"children\": []}");
}

TEST_F(DumpTest, NamesOnlyWhereSetImagesOnlyForSpritesEmptyBoxesAsZeros) {
    auto plain = engine::LayerColor::create({0, 0, 0, 255}, {10, 20});
    // Only the width collapses, 10 * 0 = 0, with the height still 20, yet the box must come out as
    // four zeros.
    plain->setScale(0.0f, 1.0f);
    plain->setVisible(false);
    plain->addChild(engine::Node::create(), -1);
    EXPECT_EQ(nodeJson(*plain),
              "{\"type\": \"LayerColor\", \"pos\": [0, 0], \"anchor\": [0, 0], "
              "\"size\": [10, 20], \"scale\": [0, 1], \"rotation\": 0, \"opacity\": 255, "
              "\"visible\": false, \"tag\": -1, \"z\": 0, \"box\": [0, 0, 0, 0], "
              "\"actions\": 0, \"children\": [\n"
              "    {\"type\": \"Node\", \"pos\": [0, 0], \"anchor\": [0, 0], \"size\": [0, 0], "
              "\"scale\": [1, 1], \"rotation\": 0, \"opacity\": 255, \"visible\": true, "
              "\"tag\": -1, \"z\": -1, \"box\": [0, 0, 0, 0], \"actions\": 0, "
              "\"children\": []}]}");
}

TEST_F(DumpTest, TheWholeDumpHasTheDocumentedKeysInOrder) {
    auto sprite = engine::Sprite::create("particle_dot.png");
    sprite->setName("menuButton");
    screen->addChild(std::move(sprite), 100);
    whichLevel = 3;
    engine::log(engine::LogPriority::Debug, "main", "quote \" here");

    const std::string dump = harness::dumpState();
    // Stops the test on a shorter dump, since front() and back() are undefined on an empty string.
    ASSERT_GE(dump.size(), 2u);
    EXPECT_EQ(dump.front(), '{');
    EXPECT_EQ(dump.back(), '}');
    // Each search starts where the previous match began, so a key that occurs only earlier in the
    // dump fails the test.
    std::size_t at = 0;
    for (const char* key :
         {"\"time\": 0,", "\"scene\": \"TestScreen\",", "\"design\": [1024, 768],",
          "\"transition\": false,", "\"input\": {\"enabled\": true, \"listeners\": []},",
          "\"globals\": {\"whichLevel\": 3, \"SFX\": ", "\"store\": {}",
          "\"audio\": {\"music\": {\"file\": \"\", \"volume\": 1}, "
          "\"effectsVolume\": 1, \"effects\": []},",
          "\"host\": [", "\"log\": [", "\"D/main: quote \\\" here\"", "\"logDropped\": 0,",
          "\"tree\": {\"type\": \"Scene\"", "{\"type\": \"TestScreen\"", "\"scale\": [0.8, 1]",
          "\"name\": \"menuButton\"", "\"z\": 100"}) {
        const std::size_t found = dump.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\nin\n" << dump;
        at = found;
    }
    EXPECT_EQ(harness::screenName(), "TestScreen");
}

TEST_F(DumpTest, WithoutAScreenLayerTheSceneNameIsEmpty) {
    // Replaces the fixture's scene with one that has no children; the borrowed screen pointer must
    // not be used after this.
    director().reset();
    director().runWithScene(engine::Scene::create());
    EXPECT_EQ(harness::screenName(), "");
    EXPECT_NE(harness::dumpState().find("\"scene\": \"\","), std::string::npos);
}

} // namespace
} // namespace gametest
