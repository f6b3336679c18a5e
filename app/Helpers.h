// The free helpers every screen uses to place pictures, give tap feedback, play sounds and
// celebrate. They keep no state of their own beyond the game-wide SFX. Sound never passes through
// the sound switch here: silence comes from the volumes the menu and the start-up set. Needs the
// director's audio (calls are skipped while there is none) and the engine's random source.
#pragma once

#include "engine/actions/Action.h"
#include "engine/math/Vec2.h"

#include <memory>
#include <string>

namespace engine {
class Node;
class Sprite;
} // namespace engine

// Creates a sprite from `file`, adds it to `parent` at z-order `z` (handed on as a signed value,
// so all ones means -1), places it at `pos` and sets its scales. The parent owns it.
engine::Sprite* createSprite(engine::Node* parent, const std::string& file, engine::Vec2 pos,
                             unsigned z, float sx, float sy);
// The same at scale 1, named `name` (the member that keeps it).
engine::Sprite* createSprite(engine::Node* parent, const std::string& file, engine::Vec2 pos, int z,
                             const std::string& name);
// The picture of number `n` of a numbered series: `format` holds one %d ("I_WhiteDust%d.png").
std::string numberedPicture(const char* format, int n);

// Pulse: to (scale + 0.1) in 0.2 s, back in 0.2 s; both targets taken now.
void TapEffect(engine::Node* node);
// For ever: a scale to `to`, then back to `back`, each over `stepSeconds`.
std::unique_ptr<engine::Action> pulseForever(float stepSeconds, float to, float back = 1.0f);

// One-shot effect; the id is not kept.
void playSound(const std::string& file);
void TapItem();
void TapButton();

// The remembered effect: playSFX stops it and starts `file` in its place; StopSFX only stops it.
void playSFX(const std::string& file);
void StopSFX();
// Stops the remembered effect and starts one of the eight praise jingles in its place.
void Appreciation();

// Sparkle sound and particle emitter at z-order 1000. phase = false: "ToolCompleteParticle.plist"
// at `pos`; phase = true: "PhaseCompleteParticle.plist", mirrored in y, above the top edge of the
// design area (`pos` ignored).
void setParticle(engine::Node* parent, engine::Vec2 pos, bool phase);

// A uniform float in the closed range [lo, hi], from one 32-bit random value (the half-open
// range is engine::randomRange).
float randomClosed(float lo, float hi);
