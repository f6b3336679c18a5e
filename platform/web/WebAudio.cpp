// WebAudio: RecordingAudio's backend hooks on the functions of WebAudio.js. It does not decide
// what is playable (RecordingAudio does: missing files never reach the hooks). Needs Assets, the
// director (post) and emscripten.
#include "platform/web/WebAudio.h"

#include "engine/base/Assets.h"
#include "engine/director/Director.h"

#include <emscripten/emscripten.h>

extern "C" {
// WebAudio.js
void planecare_audio_init();
void planecare_audio_shutdown();
void planecare_audio_play_music(const char* path, int loop, float volume);
void planecare_audio_stop_music();
void planecare_audio_music_volume(float v);
void planecare_audio_play_effect(int id, const char* path, int loop, float pitch, float pan,
                                 float gain, float volume);
void planecare_audio_stop_effect(int id);
void planecare_audio_effects_volume(float v);

// Called by WebAudio.js when an effect's source ends by itself.
EMSCRIPTEN_KEEPALIVE void planecare_audio_effect_ended(int id) {
    engine::WebAudio::effectEnded(id);
}
}

namespace engine {
namespace {
// The one instance that plays; touched on the main thread only.
WebAudio* gLive = nullptr;
} // namespace

WebAudio::WebAudio() {
    gLive = this;
    planecare_audio_init();
}

WebAudio::~WebAudio() {
    if (gLive == this) {
        gLive = nullptr;
    }
    planecare_audio_shutdown();
}

void WebAudio::effectEnded(int id) {
    Director::instance().post([id] {
        if (gLive != nullptr) {
            gLive->markEnded(id);
        }
    });
}

void WebAudio::backendPlayMusic(const std::string& file, bool loop) {
    planecare_audio_play_music(Assets::fullPath(file).c_str(), loop ? 1 : 0,
                               backgroundMusicVolume());
}

void WebAudio::backendStopMusic() {
    planecare_audio_stop_music();
}

void WebAudio::backendMusicVolume(float v) {
    planecare_audio_music_volume(v);
}

void WebAudio::backendPlayEffect(const Effect& e) {
    planecare_audio_play_effect(e.id, Assets::fullPath(e.file).c_str(), e.loop ? 1 : 0, e.pitch,
                                e.pan, e.gain, effectsVolume());
}

void WebAudio::backendStopEffect(int id) {
    planecare_audio_stop_effect(id);
}

void WebAudio::backendEffectsVolume(float v) {
    planecare_audio_effects_volume(v);
}

} // namespace engine
