// ParticleSystem: an emitter node built from a particle description file (XML plist). Particles
// are placed in the emitter's parent space when emitted; random values come from random32().
// A file that is not a valid plist logs one line and gives an emitter that emits nothing.
#pragma once

#include "engine/base/Color.h"
#include "engine/nodes/Node.h"

#include <string>
#include <vector>

namespace engine {

struct ParticleConfig {
    int maxParticles = 100;
    float duration = -1;
    int emitterType = 0; // 0 gravity, 1 radius
    float life = 1, lifeVar = 0;
    float angle = 90, angleVar = 0;
    Vec2 posVar;
    float startSize = 16, startSizeVar = 0;
    float endSize = -1, endSizeVar = 0;
    float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;
    Color4F startColor{1, 1, 1, 1}, startColorVar{0, 0, 0, 0};
    Color4F endColor{1, 1, 1, 0}, endColorVar{0, 0, 0, 0};
    int blendSrc = 770, blendDst = 771;
    std::string textureFile; // full path, or empty for the built-in soft dot
    std::string textureData; // decoded (gunzipped) picture bytes from textureImageData
    // gravity mode
    float speed = 0, speedVar = 0;
    Vec2 gravity;
    float radialAccel = 0, radialAccelVar = 0, tangentialAccel = 0, tangentialAccelVar = 0;
    // radius mode
    float maxRadius = 0, maxRadiusVar = 0, minRadius = 0, rotatePerSecond = 0,
          rotatePerSecondVar = 0;
};

// One live particle. Sizes and spin are the file's units; the emitter's own scale is applied to
// the motion (so a y scale of -1 mirrors it), not to the size.
struct Particle {
    Vec2 pos;    // in the emitter's parent space
    Vec2 origin; // emitter position (parent space) at birth
    Vec2 local; // offset from origin in the emitter's frame: pos = origin + (rotation, scale) local
    Vec2 spot;  // radius mode: the emission spot's offset (position variance) in that frame
    Vec2 dir;   // gravity mode: velocity in the emitter's frame
    float radialAccel = 0, tangentialAccel = 0;
    float radius = 0, deltaRadius = 0, angle = 0, degreesPerSecond = 0;
    float size = 0, deltaSize = 0;
    float rotation = 0, deltaRotation = 0;
    Color4F color, deltaColor;
    float timeToLive = 0;
};

class ParticleSystem : public Node {
public:
    explicit ParticleSystem(const std::string& file);
    ~ParticleSystem() override;
    static std::unique_ptr<ParticleSystem> create(const std::string& file) {
        return std::make_unique<ParticleSystem>(file);
    }
    std::string typeName() const override { return "Particles"; }

    const std::string& file() const { return file_; }
    bool isValid() const { return valid_; }
    const ParticleConfig& config() const { return cfg_; }

    void setStartSize(float s) { cfg_.startSize = s; }
    void setAngleVar(float v) { cfg_.angleVar = v; }
    void setSpeedVar(float v) { cfg_.speedVar = v; }
    void setGravity(Vec2 g) { cfg_.gravity = g; }
    void setPosVar(Vec2 v) { cfg_.posVar = v; }
    void setDuration(float d) { cfg_.duration = d; }
    void setStartColor(Color4F c) { cfg_.startColor = c; }
    void setStartColorVar(Color4F v) { cfg_.startColorVar = v; }
    void setEndColor(Color4F c) { cfg_.endColor = c; }
    void setEndColorVar(Color4F v) { cfg_.endColorVar = v; }

    // (Re)starts emission from zero; live particles are dropped. Emitters start on creation.
    void start();
    // Stops emitting; live particles finish.
    void stop();
    bool isActive() const { return active_; }
    const std::vector<Particle>& particles() const { return particles_; }
    // Additive when the blend is src-alpha / one.
    bool isAdditive() const { return cfg_.blendSrc == 770 && cfg_.blendDst == 1; }

    void onEnter() override;
    void onExit() override;
    // Advances the simulation (the scheduler calls it every frame while the emitter runs).
    void simulate(float dt);

    // Particles emitted per second: maxParticles / life (0 when either is not positive).
    float emissionRate() const;

private:
    struct Frame {
        float a, b, c, d; // the emitter's rotation and scale: parent = origin + M local
    };
    // Emits what is due in the `emitDt` of this frame's `dt` that emission was on.
    void emit(const Frame& m, double emitDt, float dt);
    // Emits one particle born `age` seconds ago (within this frame).
    void emitOne(const Frame& m, float age);
    void advance(Particle& p, const Frame& m, float dt) const;
    Frame frame() const;

    std::string file_;
    ParticleConfig cfg_;
    bool valid_ = false;
    bool active_ = false;
    // Doubles: whole seconds of 1/60 s steps must add up to whole emission counts.
    double elapsed_ = 0;
    double emitCounter_ = 0;
    std::vector<Particle> particles_;
};

} // namespace engine
