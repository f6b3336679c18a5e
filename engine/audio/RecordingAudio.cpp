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

// Only finished effects are forgotten: the playing ones must stay reachable by stopAllEffects.
void trimEffects(std::vector<RecordingAudio::Effect>& effects) {
    if (effects.size() >= kMaxRecorded) {
        std::erase_if(effects, [](const RecordingAudio::Effect& e) { return e.stopped; });
    }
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
    if (playable(file)) {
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
