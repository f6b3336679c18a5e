// Nodes: defaults, z-order with stable ties, own opacity, pictures and their sizes, and what
// removal does (detached at once: exit, actions, timers and listeners gone; freed at frame end).
#include "EngineTestSupport.h"

#include "../Bounded.h"
#include "../HostileFiles.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/nodes/Sprite.h"

#include <algorithm>

#include <sys/stat.h>

using namespace engine;
using namespace enginetest;

// Exercises the node tree, partly on loose nodes and partly on a running scene from EngineTest.
// Loose nodes are enough for order, look-up and opacity; whatever depends on running, such as
// actions, timers and touches, needs runScene() and step(). Small helpers name nodes, list them in
// child order and count log lines, so the expected results can be written as plain lists. Pointers
// to removed nodes are still read in places, which is allowed only until the next frame ends.
class Nodes : public EngineTest {};

namespace {

// Reads children() as it stands, without sorting, so the order that the parent keeps is the one
// under test.
std::vector<std::string> namesInOrder(const Node& parent) {
    std::vector<std::string> out;
    for (const auto& c : parent.children()) {
        out.push_back(c->name());
    }
    return out;
}

// Ownership goes to the parent; the caller gets a borrowed pointer.
Node* named(Node& parent, const std::string& name, int z) {
    auto n = Node::create();
    n->setName(name);
    return parent.addChild(std::move(n), z);
}

// Counts lines, not hits: a line that holds the text twice counts once.
int linesContaining(const std::string& needle) {
    const auto& h = logHistory();
    return static_cast<int>(std::count_if(h.begin(), h.end(), [&](const std::string& l) {
        return l.find(needle) != std::string::npos;
    }));
}

// The counter is borrowed and must outlive the node, which may be freed later than it is removed.
struct Counting : Node {
    int* exits;
    explicit Counting(int* e) : exits(e) {}
    void onExit() override {
        // Counts first and then calls the base, whose own exit work must still be done for an
        // overriding node.
        ++*exits;
        Node::onExit();
    }
};

} // namespace

TEST_F(Nodes, Defaults) {
    // A loose node with neither parent nor scene, hence not running.
    Node n;
    EXPECT_EQ(n.tag(), -1);
    EXPECT_EQ(n.opacity(), 255);
    EXPECT_TRUE(n.isVisible());
    EXPECT_EQ(n.localZOrder(), 0);
    EXPECT_EQ(n.name(), "");
    EXPECT_EQ(n.scaleX(), 1.0f);
    EXPECT_EQ(n.scaleY(), 1.0f);
    EXPECT_EQ(n.rotation(), 0.0f);
    EXPECT_FALSE(n.isRunning());
    EXPECT_EQ(n.typeName(), "Node");
}

TEST_F(Nodes, ChildrenDrawInAscendingZWithTiesInOrderOfAddition) {
    Node parent;
    named(parent, "a", 0);
    named(parent, "b", 0);
    named(parent, "behind", -1);
    named(parent, "front", 1);
    // Added after "front" yet listed before it: the z value decides first, and the order of
    // addition only among equals.
    named(parent, "c", 0);
    EXPECT_EQ(namesInOrder(parent), (std::vector<std::string>{"behind", "a", "b", "c", "front"}));
}

TEST_F(Nodes, SettingZMovesInFrontOfThoseSharingTheValue) {
    struct Case {
        std::string node;
        int z;
        std::vector<std::string> order;
    };
    // Each row starts from a0, a, b, c, d1, since d1 has z 1 and sorts behind c although it was
    // added earlier. Giving c the value 1 puts it after d1, the node that already had it.
    const Case cases[] = {
        {"a", 0, {"a0", "b", "c", "a", "d1"}}, // same value: still moved in front
        {"c", 1, {"a0", "a", "b", "d1", "c"}},
        {"a", -5, {"a", "a0", "b", "c", "d1"}},
    };
    for (const Case& c : cases) {
        Node parent;
        named(parent, "a0", 0);
        named(parent, "a", 0);
        named(parent, "b", 0);
        named(parent, "d1", 1);
        named(parent, "c", 0);
        parent.childByName(c.node)->setLocalZOrder(c.z);
        // The parent is built anew for each row, so the moves do not add up.
        EXPECT_EQ(namesInOrder(parent), c.order) << c.node << " -> " << c.z;
        EXPECT_EQ(parent.childByName(c.node)->localZOrder(), c.z);
    }
}

TEST_F(Nodes, LookUpByTagAndName) {
    Node parent;
    Node* a = named(parent, "a", 0);
    a->setTag(7);
    EXPECT_EQ(parent.childByTag(7), a);
    EXPECT_EQ(parent.childByName("a"), a);
    // A failed look-up gives a null pointer, so callers have to test the result.
    EXPECT_EQ(parent.childByTag(8), nullptr);
    EXPECT_EQ(parent.childByName("zz"), nullptr);
}

TEST_F(Nodes, OpacityIsTheNodesOwn) {
    Node parent;
    Node* child = parent.addChild(Node::create());
    parent.setOpacity(100);
    EXPECT_EQ(parent.opacity(), 100);
    EXPECT_EQ(child->opacity(), 255);
}

TEST_F(Nodes, SpriteTakesItsPictureSizeAndSetTextureTheNewOne) {
    writePng("a.png", 120, 80);
    writePng("b.png", 7, 300);
    auto s = Sprite::create("a.png");
    EXPECT_TRUE(s->hasPicture());
    EXPECT_EQ(s->texture(), "a.png");
    EXPECT_EQ(s->contentSize(), Size(120, 80));
    EXPECT_EQ(s->anchorPoint(), Vec2(0.5f, 0.5f));
    // The content size follows the new picture, from 120 x 80 to 7 x 300; the old size must not
    // stick.
    s->setTexture("b.png");
    EXPECT_EQ(s->texture(), "b.png");
    EXPECT_EQ(s->contentSize(), Size(7, 300));
}

TEST_F(Nodes, UnreadablePictureGivesThePlaceholderAndOneLogLinePerFile) {
    // The bad files differ in kind: absent, not a picture, too large both ways, too wide by a
    // single pixel, and a pipe that nobody writes to.
    writeFile("text.png", "this is not a picture at all, only text");
    writeFile("huge.png", hostile::transparentPng(20000, 20000, false));
    writeFile("wide.png", hostile::transparentPng(4097, 1, false));
    ::mkfifo((fixtureDir() + "/fifo.png").c_str(), 0600);
    struct Case {
        const char* file;
    };
    for (const Case c : {Case{"missing.png"}, Case{"text.png"}, Case{"huge.png"}, Case{"wide.png"},
                         Case{"fifo.png"}}) {
        // Cleared for each file, so the count below belongs to this file alone.
        clearLogHistory();
        const bounded::Watchdog watchdog; // an open of the FIFO would wait for a writer
        auto first = Sprite::create(c.file);
        // The second sprite asks for the same bad file and must get the placeholder without a
        // second log line.
        auto second = Sprite::create(c.file);
        EXPECT_FALSE(first->hasPicture()) << c.file;
        EXPECT_EQ(first->contentSize(), kPlaceholderSize) << c.file;
        EXPECT_EQ(second->contentSize(), kPlaceholderSize) << c.file;
        EXPECT_EQ(linesContaining(c.file), 1) << c.file;
    }
    // 4096 a side is accepted while 4097 above is not, which fixes the limit from both sides.
    writeFile("edge.png", hostile::transparentPng(4096, 4096, false));
    EXPECT_EQ(Sprite::create("edge.png")->contentSize(), Size(4096, 4096));
}

TEST_F(Nodes, AssetsResolveNamesUnderTheRoot) {
    writePng("here.png", 2, 3);
    EXPECT_EQ(Assets::root(), fixtureDir());
    EXPECT_EQ(Assets::fullPath("here.png"), fixtureDir() + "/here.png");
    // A path that starts with "/" is taken as it is; only relative names are put under the root.
    EXPECT_EQ(Assets::fullPath("/abs/x.png"), "/abs/x.png");
    EXPECT_TRUE(Assets::exists("here.png"));
    EXPECT_FALSE(Assets::exists("nothere.png"));
    EXPECT_EQ(Assets::pictureSize("here.png"), Size(2, 3));
    EXPECT_EQ(Assets::pictureSize(fixtureDir() + "/here.png"), Size(2, 3));
}

TEST_F(Nodes, AddingToARunningParentMakesTheSubtreeRun) {
    Scene* scene = runScene();
    auto branch = Node::create();
    // The leaf is added while the branch is still loose, so it can only start running through the
    // branch being added to the scene.
    Node* leaf = branch->addChild(Node::create());
    EXPECT_FALSE(leaf->isRunning());
    Node* b = scene->addChild(std::move(branch));
    EXPECT_TRUE(b->isRunning());
    EXPECT_TRUE(leaf->isRunning());
}

TEST_F(Nodes, RemovalDetachesAtOnceAndStopsEverythingOfTheSubtree) {
    Scene* scene = runScene();
    int exits = 0;
    Node* branch = scene->addChild(std::make_unique<Counting>(&exits));
    Node* leaf = branch->addChild(std::make_unique<Counting>(&exits));
    int fired = 0;
    int touched = 0;
    // The parent and its child get the same action, timer and listener, so anything that removal
    // forgets further down the tree shows as well.
    for (Node* n : {branch, leaf}) {
        n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { ++fired; })));
        n->scheduleOnce("t", 0.1f, [&] { ++fired; });
        auto l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [&](Touch*, Event*) {
            ++touched;
            return true;
        };
        director().eventDispatcher().addEventListenerWithSceneGraphPriority(std::move(l), n);
    }
    // Without this the later check for an empty list would also pass if no listener had been
    // registered.
    ASSERT_EQ(director().eventDispatcher().listeners().size(), 2u);

    branch->removeFromParent();
    EXPECT_EQ(exits, 2);
    EXPECT_TRUE(scene->children().empty());
    // Reading `branch` and `leaf` after the removal is allowed because nodes are freed at the end
    // of a frame and none has run yet. These checks must stay before step().
    EXPECT_EQ(branch->parent(), nullptr);
    EXPECT_FALSE(leaf->isRunning());
    EXPECT_EQ(leaf->numberOfRunningActions(), 0);
    EXPECT_FALSE(leaf->isScheduled("t"));
    EXPECT_TRUE(director().eventDispatcher().listeners().empty());

    director().eventDispatcher().queueTouch(TouchPhase::Began, 0, Vec2(1, 1));
    // Thirty frames give the 0.1 s delays time to run out, so a surviving action or timer would
    // raise `fired`, and the queued touch would raise `touched`.
    step(30);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(touched, 0);
}

TEST_F(Nodes, RemoveChildAndRemoveAllChildren) {
    Scene* scene = runScene();
    Node* a = named(*scene, "a", 0);
    named(*scene, "b", 0);
    named(*scene, "c", 0);
    // No frame passes before the second removeChild(), so `a` still points to a live object there.
    scene->removeChild(a);
    EXPECT_EQ(namesInOrder(*scene), (std::vector<std::string>{"b", "c"}));
    scene->removeChild(a); // no longer a child: nothing happens
    scene->removeAllChildren();
    EXPECT_TRUE(scene->children().empty());
    step();
}

TEST_F(Nodes, ACallbackMayRemoveTheNodeItRunsOnAndNoLaterPartRuns) {
    Scene* scene = runScene();
    Node* n = scene->addChild(Node::create());
    int after = 0;
    // The node goes away while its own sequence is being run. The sequence must notice this and
    // leave out its second part, and the node must stay in memory until the call is over.
    n->runAction(Sequence::create(CallFunc::create([n] { n->removeFromParent(); }),
                                  CallFunc::create([&] { ++after; })));
    step(3);
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(scene->children().empty());
}

TEST_F(Nodes, InvisibleHidesTheSubtreeFlag) {
    Node parent;
    Node* child = parent.addChild(Node::create());
    parent.setVisible(false);
    EXPECT_FALSE(parent.isVisible());
    EXPECT_TRUE(child->isVisible()); // the renderer skips the subtree; the child keeps its own
}
