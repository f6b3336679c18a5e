// ParticleSystem: emission and per-frame simulation of an emitter built from a description file.
// Particles live in the emitter's parent space (origin fixed at birth) but move in the emitter's
// own rotated and scaled frame, so a moving emitter leaves a trail and a y scale of -1 mirrors the
// motion. It does not draw (the renderer reads particles()). Needs the director's scheduler and
// random32(); no allocation per frame once created.
#include "engine/particles/ParticleSystem.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/particles/ParticleConfigLoader.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// A hand-written file asking for more is a typo; the cap keeps memory sane.
constexpr int kMaxParticlesCap = 10000;
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Uniform in [-1, 1], one random32() per value.
float spread() {
    return static_cast<float>(static_cast<double>(random32()) / 4294967295.0 * 2.0 - 1.0);
}

float varied(float base, float var) {
    return base + var * spread();
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

Color4F variedColor(const Color4F& base, const Color4F& var) {
    Color4F c;
    c.r = clamp01(varied(base.r, var.r));
    c.g = clamp01(varied(base.g, var.g));
    c.b = clamp01(varied(base.b, var.b));
    c.a = clamp01(varied(base.a, var.a));
    return c;
}

} // namespace

ParticleSystem::ParticleSystem(const std::string& file) : file_(file) {
    valid_ = loadParticleConfig(file, cfg_);
    if (!valid_) {
        return;
    }
    if (cfg_.maxParticles > kMaxParticlesCap) {
        logParticleFileOnce(Assets::fullPath(file), "maxParticles",
                            "%s: maxParticles %d capped to %d", Assets::fullPath(file).c_str(),
                            cfg_.maxParticles, kMaxParticlesCap);
        cfg_.maxParticles = kMaxParticlesCap;
    }
    cfg_.maxParticles = std::max(cfg_.maxParticles, 0);
    particles_.reserve(static_cast<std::size_t>(cfg_.maxParticles));
    active_ = true;
}

ParticleSystem::~ParticleSystem() {
    if (isRunning()) {
        Director::instance().scheduler().unscheduleUpdate(this);
    }
}

void ParticleSystem::start() {
    if (!valid_) {
        return;
    }
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
    particles_.clear();
}

void ParticleSystem::stop() {
    active_ = false;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    Director::instance().scheduler().scheduleUpdate(this, [this](float dt) { simulate(dt); });
}

void ParticleSystem::onExit() {
    Director::instance().scheduler().unscheduleUpdate(this);
    Node::onExit();
}

float ParticleSystem::emissionRate() const {
    if (cfg_.maxParticles <= 0 || !(cfg_.life > 0)) {
        return 0;
    }
    return static_cast<float>(cfg_.maxParticles) / cfg_.life;
}

ParticleSystem::Frame ParticleSystem::frame() const {
    const AffineTransform t = nodeToParentTransform();
    return {t.a, t.b, t.c, t.d};
}

void ParticleSystem::simulate(float dt) {
    if (!valid_ || !(dt >= 0)) {
        return;
    }
    const Frame m = frame();

    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.timeToLive -= dt;
        if (p.timeToLive > 0) {
            advance(p, m, dt);
            ++i;
        } else {
            // Order among particles does not matter; swapping keeps removal O(1).
            p = particles_.back();
            particles_.pop_back();
        }
    }

    if (!active_) {
        return;
    }
    const bool timed = cfg_.duration >= 0;
    // With a duration, only the part of this frame before it ran out emits.
    const double emitDt = timed ? std::clamp(cfg_.duration - elapsed_, 0.0, double(dt)) : dt;
    elapsed_ += dt;
    emit(m, emitDt, dt);
    if (timed && elapsed_ >= cfg_.duration) {
        active_ = false;
    }
}

void ParticleSystem::emit(const Frame& m, double emitDt, float dt) {
    const auto rate = static_cast<double>(emissionRate());
    if (!(rate > 0)) {
        return;
    }
    const double interval = 1.0 / rate; // 0 for a rate beyond double's range
    emitCounter_ += emitDt;
    // Tolerance so that whole seconds of 1/60 s frames give whole emission counts.
    double due = std::floor((emitCounter_ + 1e-9) * rate);
    if (!(due >= 1)) {
        return;
    }
    // A frame never holds more than maxParticles, so more births than that in one frame would
    // only die in it: the oldest are skipped unborn, and the loop stays bounded however short
    // the lifespan.
    const auto cap = static_cast<double>(cfg_.maxParticles);
    if (due > cap) {
        logParticleFileOnce(Assets::fullPath(file_), "emission",
                            "%s: %.3g particles due in one frame (particleLifespan %g s); "
                            "emitting at most maxParticles (%d) a frame",
                            Assets::fullPath(file_).c_str(), due, static_cast<double>(cfg_.life),
                            cfg_.maxParticles);
        emitCounter_ = cap * interval;
        due = cap;
    }
    for (auto i = static_cast<long>(due); i > 0; --i) {
        emitCounter_ = std::max(0.0, emitCounter_ - interval);
        if (particles_.size() < static_cast<std::size_t>(cfg_.maxParticles)) {
            emitOne(m, static_cast<float>(emitCounter_ + (dt - emitDt)));
        }
    }
}

void ParticleSystem::emitOne(const Frame& m, float age) {
    Particle p;
    p.timeToLive = std::max(0.0f, varied(cfg_.life, cfg_.lifeVar));
    if (!(p.timeToLive > age)) {
        return;
    }
    p.origin = position();
    p.local = {cfg_.posVar.x * spread(), cfg_.posVar.y * spread()};
    p.spot = p.local;

    const float ttl = p.timeToLive;
    const Color4F startColor = variedColor(cfg_.startColor, cfg_.startColorVar);
    const Color4F endColor = variedColor(cfg_.endColor, cfg_.endColorVar);
    p.color = startColor;
    p.deltaColor = {(endColor.r - startColor.r) / ttl, (endColor.g - startColor.g) / ttl,
                    (endColor.b - startColor.b) / ttl, (endColor.a - startColor.a) / ttl};

    const float startSize = std::max(0.0f, varied(cfg_.startSize, cfg_.startSizeVar));
    const float endDraw = varied(cfg_.endSize, cfg_.endSizeVar);
    p.size = startSize;
    p.deltaSize = cfg_.endSize < 0 ? 0.0f : (std::max(0.0f, endDraw) - startSize) / ttl;

    const float startSpin = varied(cfg_.startSpin, cfg_.startSpinVar);
    const float endSpin = varied(cfg_.endSpin, cfg_.endSpinVar);
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / ttl;

    const float angle = varied(cfg_.angle, cfg_.angleVar) * kDegToRad;
    if (cfg_.emitterType == 1) {
        const float startRadius = varied(cfg_.maxRadius, cfg_.maxRadiusVar);
        p.radius = startRadius;
        p.deltaRadius = (cfg_.minRadius - startRadius) / ttl;
        p.angle = angle;
        p.degreesPerSecond = varied(cfg_.rotatePerSecond, cfg_.rotatePerSecondVar) * kDegToRad;
        p.local = p.spot + Vec2(std::cos(angle), std::sin(angle)) * p.radius;
    } else {
        const float speed = varied(cfg_.speed, cfg_.speedVar);
        p.dir = Vec2(std::cos(angle), std::sin(angle)) * speed;
        p.radialAccel = varied(cfg_.radialAccel, cfg_.radialAccelVar);
        p.tangentialAccel = varied(cfg_.tangentialAccel, cfg_.tangentialAccelVar);
    }

    p.timeToLive -= age;
    advance(p, m, age);
    particles_.push_back(p);
}

void ParticleSystem::advance(Particle& p, const Frame& m, float dt) const {
    if (cfg_.emitterType == 1) {
        p.angle += p.degreesPerSecond * dt;
        p.radius += p.deltaRadius * dt;
        p.local = p.spot + Vec2(std::cos(p.angle), std::sin(p.angle)) * p.radius;
    } else {
        Vec2 radial;
        const float len = p.local.length();
        if (len > 0) {
            radial = p.local / len;
        }
        const Vec2 tangential{-radial.y, radial.x};
        const Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + cfg_.gravity;
        p.dir += accel * dt;
        p.local += p.dir * dt;
    }
    p.color.r += p.deltaColor.r * dt;
    p.color.g += p.deltaColor.g * dt;
    p.color.b += p.deltaColor.b * dt;
    p.color.a += p.deltaColor.a * dt;
    p.size = std::max(0.0f, p.size + p.deltaSize * dt);
    p.rotation += p.deltaRotation * dt;
    p.pos = p.origin + Vec2(m.a * p.local.x + m.c * p.local.y, m.b * p.local.x + m.d * p.local.y);
}

} // namespace engine
