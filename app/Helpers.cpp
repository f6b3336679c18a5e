// The shared sprite, sound and celebration helpers (see Helpers.h).
#include "app/Helpers.h"

#include "app/Globals.h"
#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"

#include <array>
#include <cstdio>

namespace {

// One random draw in setParticle picks the row and its phase flag then picks the column, so a row
// is a pair of alternatives, not two sounds played together.
struct SparkleRow {
    const char* toolDone;  // phase = false
    const char* phaseDone; // phase = true
};

// Indexed by random32() & 3.
constexpr std::array<SparkleRow, 4> kSparkles{{
    {"sparkle.mp3", "Sparkle93.mp3"},
    {"Sparkle68.mp3", "Sparkle73.mp3"},
    {"Sparkle72.mp3", "Sparkle95.mp3"},
    {"Sparkle77.mp3", "Sparkle73.mp3"},
}};

constexpr const char* kToolParticle = "ToolCompleteParticle.plist";
constexpr const char* kPhaseParticle = "PhaseCompleteParticle.plist";
constexpr int kParticleZ = 1000;
// Both spots lie on the vertical centre line, 120 above the top edge of the design area: 768 + 120
// = 888 in landscape, 1024 + 120 = 1144 in portrait.
constexpr engine::Vec2 kPhaseSpotLandscape{512.0f, 888.0f};
constexpr engine::Vec2 kPhaseSpotPortrait{384.0f, 1144.0f};

constexpr float kTapGrow = 0.1f;
constexpr float kTapStepSeconds = 0.2f;

// Every effect of the game: no looping, pitch 1, pan 0, gain 1.
constexpr bool kLoop = false;
constexpr float kPitch = 1.0f;
constexpr float kPan = 0.0f;
constexpr float kGain = 1.0f;

engine::AudioEngine* audio() {
    return engine::Director::instance().audio();
}

// Without audio the id is 0, the value SFX also has at process start, and playSFX and Appreciation
// then store that 0.
int startEffect(const std::string& file) {
    engine::AudioEngine* a = audio();
    return a ? a->playEffect(file, kLoop, kPitch, kPan, kGain) : 0;
}

// SFX keeps its value here; playSFX and Appreciation overwrite it straight afterwards, while
// StopSFX leaves the old id in place.
void stopRemembered() {
    if (engine::AudioEngine* a = audio()) {
        a->stopEffect(SFX);
    }
}

} // namespace

engine::Sprite* createSprite(engine::Node* parent, const std::string& file, engine::Vec2 pos,
                             unsigned z, float sx, float sy) {
    engine::Sprite* sprite = parent->addChild(engine::Sprite::create(file), static_cast<int>(z));
    sprite->setPosition(pos);
    sprite->setScaleX(sx);
    sprite->setScaleY(sy);
    return sprite;
}

engine::Sprite* createSprite(engine::Node* parent, const std::string& file, engine::Vec2 pos, int z,
                             const std::string& name) {
    // A negative z survives the trip through unsigned: -1 becomes all ones, and the other overload
    // casts it back to -1.
    engine::Sprite* sprite = createSprite(parent, file, pos, static_cast<unsigned>(z), 1, 1);
    sprite->setName(name);
    return sprite;
}

std::string numberedPicture(const char* format, int n) {
    char name[64];
    // At most 63 characters and the terminator fit; a longer name is cut short. The format must
    // hold exactly one int conversion.
    std::snprintf(name, sizeof name, format, n);
    return name;
}

// The growth is added, not multiplied: a node at 0.5 swells to 0.6, one at 1.0 to 1.1.
void TapEffect(engine::Node* node) {
    const float s = node->scale();
    node->runAction(engine::Sequence::create(engine::ScaleTo::create(kTapStepSeconds, s + kTapGrow),
                                             engine::ScaleTo::create(kTapStepSeconds, s)));
}

std::unique_ptr<engine::Action> pulseForever(float stepSeconds, float to, float back) {
    return engine::RepeatForever::create(engine::Sequence::create(
        engine::ScaleTo::create(stepSeconds, to), engine::ScaleTo::create(stepSeconds, back)));
}

void playSound(const std::string& file) {
    startEffect(file);
}

void TapItem() {
    playSound("TapButton63.mp3");
}

void TapButton() {
    playSound("buttonup.mp3");
}

void playSFX(const std::string& file) {
    // The stop must come first: SFX holds a single id, and once it is overwritten the earlier
    // effect can no longer be stopped from here.
    stopRemembered();
    SFX = startEffect(file);
}

void StopSFX() {
    stopRemembered();
}

void Appreciation() {
    stopRemembered();
    // The mask gives 0 to 7 and the added 1 makes it 1 to 8, matching the file numbers: a draw of
    // 13 gives 5, so Appreciation6.mp3.
    const unsigned n = (engine::random32() & 7u) + 1u;
    char file[32];
    std::snprintf(file, sizeof file, "Appreciation%u.mp3", n);
    SFX = startEffect(file);
}

void setParticle(engine::Node* parent, engine::Vec2 pos, bool phase) {
    // The mask 3 fits a table of exactly four rows; a change in the number of rows needs another
    // way to pick.
    const SparkleRow& row = kSparkles[engine::random32() & 3u];
    playSound(phase ? row.phaseDone : row.toolDone);

    auto* emitter = parent->addChild(
        engine::ParticleSystem::create(phase ? kPhaseParticle : kToolParticle), kParticleZ);
    if (phase) {
        emitter->setScaleY(-1.0f);
        const engine::Size win = engine::Director::instance().winSize();
        emitter->setPosition(win.width > win.height ? kPhaseSpotLandscape : kPhaseSpotPortrait);
    } else {
        emitter->setPosition(pos);
    }
    emitter->start();
}

float randomClosed(float lo, float hi) {
    // Dividing by the largest 32-bit value, not by 2^32, is what lets the result reach `hi`: with
    // lo = 2 and hi = 4, a draw of 0 gives 2 and 4294967295 gives 4.
    const double r = static_cast<double>(engine::random32()) / 4294967295.0;
    return static_cast<float>(lo + (hi - lo) * r);
}
