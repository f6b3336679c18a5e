// WebAudio: the game's sound through the browser's Web Audio, on top of RecordingAudio (which
// keeps ids, volumes and the record of calls). The music loops from a decoded buffer; effects are
// decoded once per file and each plays on a source of its own that remembers its id, so a stop
// reaches only the effect it names; the effects volume times an effect's gain is what it plays
// at, also for effects already playing; pitch sets the playback rate, pan a stereo panner. An
// effect that ends by itself is marked ended on the main loop. Browsers start the sound only after
// the first touch, click or key on the page (WebAudio.js listens for it); until then the music
// and looping effects wait to start, and other effects end unheard (they would all sound late,
// at once). A file the browser cannot decode logs one line and
// plays nothing. The JavaScript side is platform/web/WebAudio.js.
#pragma once

#include "engine/audio/AudioEngine.h"

namespace engine {

class WebAudio : public RecordingAudio {
public:
    WebAudio();
    ~WebAudio() override;
    WebAudio(const WebAudio&) = delete;
    WebAudio& operator=(const WebAudio&) = delete;

    // From WebAudio.js: effect `id` finished by itself.
    static void effectEnded(int id);

protected:
    void backendPlayMusic(const std::string& file, bool loop) override;
    void backendStopMusic() override;
    void backendMusicVolume(float v) override;
    void backendPlayEffect(const Effect& e) override;
    void backendStopEffect(int id) override;
    void backendEffectsVolume(float v) override;
};

} // namespace engine
