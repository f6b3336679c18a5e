// MixerAudio: the game's sound through SDL2_mixer, on top of RecordingAudio (which keeps ids,
// volumes and the record of calls). Music streams with Mix_Music (mp3, ogg, wav); effects are
// decoded once per file and play on 32 channels, each remembering which effect id it plays, so a
// stop reaches only the effect it names. The effects volume times an effect's gain is its
// channel's volume, also for effects already playing. A channel that finishes by itself marks its
// effect ended on the main thread (the mixer's callback only posts to the director). An effect
// longer than 10 s plays its first 10 s (one line), and decoded effects take at most 32 MB at
// once, so that no sound file takes the game's memory.
// It does not shift pitch (SDL_mixer has no pitch control). Without a sound device, or with a
// file it cannot decode, it logs one line and stays silent; the game goes on. Only one
// MixerAudio at a time owns the device; a second one stays silent.
#pragma once

#include "engine/audio/AudioEngine.h"

#include <memory>
#include <string>

struct Mix_Chunk;

namespace engine {

class MixerAudio : public RecordingAudio {
public:
    static constexpr int kChannels = 32;

    MixerAudio();
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    bool hasDevice() const;
    // The mixer channel playing effect `id`, or -1 (ended, stopped, never played or silent).
    int channelOf(int id) const;

protected:
    void backendPlayMusic(const std::string& file, bool loop) override;
    void backendStopMusic() override;
    void backendMusicVolume(float v) override;
    void backendPlayEffect(const Effect& e) override;
    void backendStopEffect(int id) override;
    void backendEffectsVolume(float v) override;

private:
    struct Impl;
    // The effect at `path` decoded, its first 10 s only when it lasts longer (one line);
    // nullptr when it cannot be decoded.
    Mix_Chunk* loadEffect(const std::string& path);
    // Frees the decoded effects played longest ago (and not playing now) past the bound.
    void keepDecodedWithinBounds(const Mix_Chunk* justLoaded);
    // The mixer's callback (audio thread): posts the channel to the main thread.
    static void channelFinished(int channel);
    void onChannelFinished(int channel);
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
