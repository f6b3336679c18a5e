// RecordingAudio: the audio contract kept in memory (ids, volumes, what plays, every call) with
// the real sound left to the backend hooks. It does not decode or mix anything. Needs Assets (to
// tell a missing file) and the log (tag "audio").
#include "engine/audio/AudioEngine.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace engine {
namespace {

// Ids are process-wide so that two recorders (or a recorder replaced mid-run) never hand out the
// same id twice.
std::atomic<int> gNextEffectId{1};

// A long session must not grow the record without bound; tests never come near this.
constexpr std::size_t kMaxRecorded = 1u << 16;

void trimCalls(std::vector<RecordingAudio::Call>& calls) {
    if (calls.size() >= kMaxRecorded) {
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(kMaxRecorded / 2));
    }
}

// The effects record keeps the last kRecentEffects effects and every older loop still playing
// (a loop plays until it is stopped, so stopEffect and stopAllEffects must still reach it). An
// older effect that does not loop has ended by then, whether or not a backend said so (without
// one, as headless, nothing ever does). The record is compacted once it holds twice as many, so
// a play costs the same however long the session.
constexpr std::size_t kRecentEffects = 1024;

void trimEffects(std::vector<RecordingAudio::Effect>& effects) {
    if (effects.size() < 2 * kRecentEffects) {
        return;
    }
    const std::size_t old = effects.size() - kRecentEffects;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const RecordingAudio::Effect& e = effects[i];
        if (i >= old || (e.loop && !e.stopped)) {
            if (kept != i) {
                effects[kept] = std::move(effects[i]);
            }
            ++kept;
        }
    }
    effects.resize(kept);
}

float clampVolume(float v) {
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
} // NaN -> 0

} // namespace

void RecordingAudio::record(const char* name, const std::string& file, float value) {
    trimCalls(calls_);
    calls_.push_back({name, file, value});
}

bool RecordingAudio::playable(const std::string& file) {
    if (file.empty()) {
        return false;
    }
    if (Assets::exists(file)) {
        return true;
    }
    if (reportedMissing_.insert(file).second) {
        log(LogPriority::Warn, "audio", "sound %s not found (%s); playing nothing", file.c_str(),
            Assets::fullPath(file).c_str());
    }
    return false;
}

void RecordingAudio::playBackgroundMusic(const std::string& file, bool loop) {
    record("playBackgroundMusic", file, loop ? 1.0f : 0.0f);
    musicFile_ = file;
    musicLoop_ = loop;
    // Music still on its way (the browser fetches it after the start) plays once it is there.
    const bool later = !file.empty() && !Assets::exists(file) && Assets::anyArriving();
    if (later || playable(file)) {
        backendPlayMusic(file, loop);
    } else {
        backendStopMusic();
    }
}

void RecordingAudio::setBackgroundMusicVolume(float v) {
    musicVolume_ = clampVolume(v);
    record("setBackgroundMusicVolume", "", musicVolume_);
    backendMusicVolume(musicVolume_);
}

int RecordingAudio::playEffect(const std::string& file, bool loop, float pitch, float pan,
                               float gain) {
    const int id = gNextEffectId.fetch_add(1);
    record("playEffect", file, static_cast<float>(id));
    Effect e;
    e.id = id;
    e.file = file;
    e.loop = loop;
    e.pitch = pitch;
    e.pan = pan;
    e.gain = gain;
    e.missing = !playable(file);
    e.stopped = e.missing;
    trimEffects(effects_);
    effects_.push_back(e);
    if (!e.missing) {
        backendPlayEffect(effects_.back());
    }
    return id;
}

void RecordingAudio::stopEffect(int id) {
    record("stopEffect", "", static_cast<float>(id));
    if (id <= 0) {
        return;
    }
    // Recent effects are the ones stopped; search from the back.
    for (auto it = effects_.rbegin(); it != effects_.rend(); ++it) {
        if (it->id == id) {
            if (!it->stopped) {
                it->stopped = true;
                backendStopEffect(id);
            }
            return;
        }
    }
}

void RecordingAudio::stopAllEffects() {
    record("stopAllEffects", "", 0.0f);
    for (Effect& e : effects_) {
        if (!e.stopped) {
            e.stopped = true;
            backendStopEffect(e.id);
        }
    }
}

void RecordingAudio::setEffectsVolume(float v) {
    effectsVolume_ = clampVolume(v);
    record("setEffectsVolume", "", effectsVolume_);
    backendEffectsVolume(effectsVolume_);
}

std::vector<std::string> RecordingAudio::playingFiles() const {
    std::vector<std::string> files;
    for (const Effect& e : effects_) {
        if (!e.stopped) {
            files.push_back(e.file);
        }
    }
    return files;
}

void RecordingAudio::markEnded(int id) {
    for (auto it = effects_.rbegin(); it != effects_.rend(); ++it) {
        if (it->id == id) {
            it->stopped = true;
            return;
        }
    }
}

} // namespace engine
