// The state dump (see Dump.h). Key order follows the documented format, so dumps diff well.
#include "harness/Dump.h"

#include "app/Globals.h"
#include "bridge/BridgeClass.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"
#include "engine/store/Store.h"
#include "harness/JsonWriter.h"

#include <variant>

namespace harness {
namespace {

using Layout = JsonWriter::Layout;

// Writes one named member holding a two-number inline array, so json must stand inside an open
// object. The numbers pass through formatNumber, which keeps at most four decimals.
void pair(JsonWriter& json, const char* name, float x, float y) {
    json.key(name);
    json.beginArray();
    json.value(static_cast<double>(x));
    json.value(static_cast<double>(y));
    json.endArray();
}

// Lists the listeners in the order the dispatcher yields them, and reports its own switch apart
// from theirs: a listener can read as enabled while the dispatcher as a whole is not.
void writeInput(JsonWriter& json) {
    const engine::EventDispatcher& dispatcher = engine::Director::instance().eventDispatcher();
    json.beginObject();
    json.key("enabled");
    json.value(dispatcher.isEnabled());
    json.key("listeners");
    json.beginArray();
    for (const engine::EventListener* listener : dispatcher.listeners()) {
        json.beginObject();
        json.key("kind");
        // Every kind other than Touch comes out as "key", so a further kind in the enum would be
        // reported as a key listener unless it is told apart here.
        json.value(listener->kind() == engine::EventListener::Kind::Touch ? "touch" : "key");
        json.key("enabled");
        json.value(listener->isEnabled());
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

// The declared type of each variable picks the value overload, so changing a type, say from int to
// bool, changes how the dump prints it.
void writeGlobals(JsonWriter& json) {
    json.beginObject();
    json.key("whichLevel");
    json.value(whichLevel);
    json.key("SFX");
    json.value(SFX);
    json.key("Music");
    json.value(Music);
    json.key("isIphone5");
    json.value(isIphone5);
    json.endObject();
}

// Without a store the result is an empty object, not null, so a reader finds an object under the
// key in both cases.
void writeStore(JsonWriter& json) {
    json.beginObject();
    if (const engine::Store* store = engine::Director::instance().store()) {
        for (const auto& [name, stored] : store->values()) {
            json.key(name);
            // The chain covers bool and float only. If the variant gained a third type,
            // std::get<float> would throw std::bad_variant_access for it.
            if (const bool* flag = std::get_if<bool>(&stored)) {
                json.value(*flag);
            } else {
                json.value(static_cast<double>(std::get<float>(stored)));
            }
        }
    }
    json.endObject();
}

// Both volumes come from whichever audio engine is present, but the music file and the effects are
// known only to a RecordingAudio. With another engine the file is "" and the effects list is
// empty; with no engine the volumes are 0 as well.
void writeAudio(JsonWriter& json) {
    const engine::AudioEngine* audio = engine::Director::instance().audio();
    // dynamic_cast of a null pointer gives null, so a missing audio engine needs no check before
    // this line.
    const auto* recorder = dynamic_cast<const engine::RecordingAudio*>(audio);
    json.beginObject();
    json.key("music");
    json.beginObject();
    json.key("file");
    json.value(recorder ? recorder->musicFile() : std::string());
    json.key("volume");
    json.value(audio ? static_cast<double>(audio->backgroundMusicVolume()) : 0.0);
    json.endObject();
    json.key("effectsVolume");
    json.value(audio ? static_cast<double>(audio->effectsVolume()) : 0.0);
    json.key("effects");
    json.beginArray(Layout::Lines);
    if (recorder) {
        for (const engine::RecordingAudio::Effect& effect : recorder->effects()) {
            json.beginObject();
            json.key("id");
            json.value(effect.id);
            json.key("file");
            json.value(effect.file);
            json.key("stopped");
            json.value(effect.stopped);
            json.endObject();
        }
    }
    json.endArray();
    json.endObject();
}

// Each string takes a line of its own. A newline inside a string is written as an escape, so it
// does not break that layout.
void writeStrings(JsonWriter& json, const std::vector<std::string>& lines) {
    json.beginArray(Layout::Lines);
    for (const std::string& line : lines) {
        json.value(line);
    }
    json.endArray();
}

} // namespace

// Searches the direct children only, in their order, and accepts classes derived from Layer. The
// pointer is borrowed from the scene's child list, so the caller must not delete it.
engine::Node* screenLayer(const engine::Scene* scene) {
    if (!scene) {
        return nullptr;
    }
    for (const auto& child : scene->children()) {
        if (dynamic_cast<engine::Layer*>(child.get())) {
            return child.get();
        }
    }
    return nullptr;
}

// Leans on screenLayer accepting a null scene, so no running scene and a scene without a layer
// both end in "".
std::string screenName() {
    const engine::Node* layer = screenLayer(engine::Director::instance().runningScene());
    return layer ? layer->typeName() : std::string();
}

// Recurses through the subtree, a parent before its children. The name key appears only when the
// name is not empty and the image key only on sprites; readers must treat both as optional, while
// the other keys are written for every node.
void writeNode(JsonWriter& json, const engine::Node& node) {
    json.beginObject();
    json.key("type");
    json.value(node.typeName());
    if (!node.name().empty()) {
        json.key("name");
        json.value(node.name());
    }
    if (const auto* sprite = dynamic_cast<const engine::Sprite*>(&node)) {
        json.key("image");
        json.value(sprite->texture());
    }
    pair(json, "pos", node.position().x, node.position().y);
    pair(json, "anchor", node.anchorPoint().x, node.anchorPoint().y);
    pair(json, "size", node.contentSize().width, node.contentSize().height);
    pair(json, "scale", node.scaleX(), node.scaleY());
    json.key("rotation");
    json.value(static_cast<double>(node.rotation()));
    json.key("opacity");
    json.value(static_cast<int>(node.opacity()));
    json.key("visible");
    json.value(node.isVisible());
    json.key("tag");
    json.value(node.tag());
    json.key("z");
    json.value(node.localZOrder());
    const engine::Rect box = node.boundingBox();
    // An empty box is swapped for a default-constructed Rect, so whatever origin the empty one
    // carried does not reach the dump.
    const engine::Rect shown = box.isEmpty() ? engine::Rect() : box;
    json.key("box");
    json.beginArray();
    json.value(static_cast<double>(shown.origin.x));
    json.value(static_cast<double>(shown.origin.y));
    json.value(static_cast<double>(shown.size.width));
    json.value(static_cast<double>(shown.size.height));
    json.endArray();
    json.key("actions");
    json.value(node.numberOfRunningActions());
    json.key("children");
    json.beginArray(Layout::Lines);
    // Each generation opens two levels, the node's object and its children array, so it is
    // indented four spaces deeper: with dumpState's outer object, the scene's children start at 6
    // spaces and theirs at 10.
    for (const auto& child : node.children()) {
        writeNode(json, *child);
    }
    json.endArray();
    json.endObject();
}

// The outer object uses the Lines layout, so each top-level key starts a line. Every key call must
// be followed by exactly one value or container, because the writer does not check the pairing.
std::string dumpState() {
    engine::Director& director = engine::Director::instance();
    JsonWriter json;
    json.beginObject(Layout::Lines);
    json.key("time");
    json.value(director.time());
    json.key("scene");
    json.value(screenName());
    const engine::Size design = director.designSize();
    pair(json, "design", design.width, design.height);
    json.key("transition");
    json.value(director.isInTransition());
    json.key("input");
    writeInput(json);
    json.key("globals");
    writeGlobals(json);
    json.key("store");
    writeStore(json);
    json.key("audio");
    writeAudio(json);
    json.key("host");
    writeStrings(json, BridgeClass::calledMethods());
    json.key("log");
    writeStrings(json, engine::logHistory());
    json.key("logDropped");
    json.value(static_cast<double>(engine::logDropped()));
    // This key exists only while the statistics display is on, so a reader cannot count on it.
    if (director.displayStats()) {
        const engine::FrameStats& s = director.frameStats();
        json.key("stats");
        json.beginObject();
        json.key("frameMs");
        json.value(s.frameMs);
        json.key("drawCalls");
        json.value(s.render.drawCalls);
        json.key("quads");
        json.value(s.render.quads);
        json.key("textures");
        json.value(s.render.textures);
        json.key("textureBytes");
        json.value(static_cast<double>(s.render.textureBytes));
        json.endObject();
    }
    json.key("tree");
    // Without a running scene the tree is null, while the scene key above holds an empty string.
    if (const engine::Scene* scene = director.runningScene()) {
        writeNode(json, *scene);
    } else {
        json.null();
    }
    json.endObject();
    return json.text();
}

} // namespace harness
