// MixerAudio: RecordingAudio's backend hooks on SDL2_mixer. It does not decide what is playable
// (RecordingAudio does: missing files never reach the hooks). Needs SDL2, SDL2_mixer, Assets,
// the log (tag "audio") and Director::post.
#include "platform/desktop/MixerAudio.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/RegularFile.h"
#include "engine/director/Director.h"
#include "platform/desktop/LibraryLines.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>

#include <sys/stat.h>

namespace engine {
namespace {

// The one instance that owns the device; touched on the main thread only.
MixerAudio* gLive = nullptr;

// Effects are decoded whole into memory (10 minutes would take 106 MB): a longer one plays its
// start only, and the decoded effects kept at once take at most kDecodedBytes (the least recently
// played that no channel plays go first). The game's own effects last 7 s at the most and take
// 8 MB together.
constexpr double kMaxEffectSeconds = 10.0;
constexpr std::size_t kDecodedBytes = std::size_t{32} << 20;

int mixVolume(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

} // namespace

struct MixerAudio::Impl {
    bool sdlAudio = false;
    bool mixInit = false;
    bool device = false;
    struct Decoded {
        Mix_Chunk* chunk = nullptr; // nullptr: could not be decoded (logged once)
        unsigned long lastPlayed = 0;
    };
    // Decoded effects by full path.
    std::unordered_map<std::string, Decoded> chunks;
    std::size_t decodedBytes = 0;
    unsigned long plays = 0;
    std::set<std::string> badMusic;
    Mix_Music* music = nullptr;
    std::array<int, kChannels> channelId{};
    std::array<float, kChannels> channelGain{};

    void freeMusic() {
        if (music != nullptr) {
            Mix_HaltMusic();
            Mix_FreeMusic(music);
            music = nullptr;
        }
    }
};

MixerAudio::MixerAudio() : impl_(std::make_unique<Impl>()) {
    if (gLive != nullptr) {
        log(LogPriority::Warn, "audio", "another mixer owns the sound device; playing silently");
        return;
    }
    quietLibraryLines();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log(LogPriority::Warn, "audio", "no sound device; playing silently (%s)", SDL_GetError());
        return;
    }
    impl_->sdlAudio = true;
    impl_->mixInit = true;
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        log(LogPriority::Warn, "audio", "mp3 decoding not available (%s)", Mix_GetError());
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log(LogPriority::Warn, "audio", "no sound device; playing silently (%s)", Mix_GetError());
        return;
    }
    impl_->device = true;
    gLive = this;
    Mix_AllocateChannels(kChannels);
    Mix_Volume(-1, MIX_MAX_VOLUME);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    Mix_ChannelFinished(&MixerAudio::channelFinished);
}

MixerAudio::~MixerAudio() {
    if (impl_->device) {
        Mix_ChannelFinished(nullptr);
        Mix_HaltChannel(-1);
        impl_->freeMusic();
        for (auto& [path, decoded] : impl_->chunks) {
            if (decoded.chunk != nullptr) {
                Mix_FreeChunk(decoded.chunk);
            }
        }
        Mix_CloseAudio();
        gLive = nullptr;
    }
    if (impl_->mixInit) {
        Mix_Quit();
    }
    if (impl_->sdlAudio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool MixerAudio::hasDevice() const {
    return impl_->device;
}

int MixerAudio::channelOf(int id) const {
    if (id <= 0 || !impl_->device) {
        return -1;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        if (impl_->channelId[static_cast<size_t>(ch)] == id && Mix_Playing(ch) != 0) {
            return ch;
        }
    }
    return -1;
}

void MixerAudio::channelFinished(int channel) {
    Director::instance().post([channel] {
        if (gLive != nullptr) {
            gLive->onChannelFinished(channel);
        }
    });
}

void MixerAudio::onChannelFinished(int channel) {
    if (channel < 0 || channel >= kChannels) {
        return;
    }
    int& id = impl_->channelId[static_cast<size_t>(channel)];
    // A new effect may already have taken the channel; then the old one was settled at its start.
    if (id != 0 && Mix_Playing(channel) == 0) {
        markEnded(id);
        id = 0;
    }
}

void MixerAudio::backendPlayMusic(const std::string& file, bool loop) {
    if (!impl_->device) {
        return;
    }
    impl_->freeMusic();
    const std::string path = Assets::fullPath(file);
    impl_->music = Mix_LoadMUS(path.c_str());
    if (impl_->music == nullptr) {
        if (impl_->badMusic.insert(path).second) {
            log(LogPriority::Warn, "audio", "cannot decode music %s (%s); playing nothing",
                path.c_str(), Mix_GetError());
        }
        return;
    }
    Mix_VolumeMusic(mixVolume(backgroundMusicVolume()));
    Mix_PlayMusic(impl_->music, loop ? -1 : 1);
}

void MixerAudio::backendStopMusic() {
    if (impl_->device) {
        impl_->freeMusic();
    }
}

void MixerAudio::backendMusicVolume(float v) {
    if (impl_->device) {
        Mix_VolumeMusic(mixVolume(v));
    }
}

void MixerAudio::backendPlayEffect(const Effect& e) {
    if (!impl_->device) {
        return;
    }
    const std::string path = Assets::fullPath(e.file);
    auto it = impl_->chunks.find(path);
    if (it == impl_->chunks.end()) {
        Mix_Chunk* chunk = loadEffect(path);
        if (chunk == nullptr) {
            log(LogPriority::Warn, "audio", "cannot decode sound %s (%s); playing nothing",
                path.c_str(), Mix_GetError());
        }
        it = impl_->chunks.emplace(path, Impl::Decoded{chunk, 0}).first;
        if (chunk != nullptr) {
            impl_->decodedBytes += chunk->alen;
            keepDecodedWithinBounds(chunk);
        }
    }
    if (it->second.chunk == nullptr) {
        markEnded(e.id);
        return;
    }
    it->second.lastPlayed = ++impl_->plays;
    const int ch = Mix_PlayChannel(-1, it->second.chunk, e.loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) {
        markEnded(e.id); // every channel busy: this one is dropped
        return;
    }
    const auto c = static_cast<size_t>(ch);
    // The channel was free, so whatever it played before has ended.
    if (impl_->channelId[c] != 0) {
        markEnded(impl_->channelId[c]);
    }
    impl_->channelId[c] = e.id;
    impl_->channelGain[c] = std::clamp(e.gain, 0.0f, 1.0f);
    Mix_Volume(ch, mixVolume(effectsVolume() * impl_->channelGain[c]));
    const float pan = std::clamp(e.pan, -1.0f, 1.0f);
    const auto left = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f - pan)));
    const auto right = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f + pan)));
    Mix_SetPanning(ch, left, right);
}

Mix_Chunk* MixerAudio::loadEffect(const std::string& path) {
    // Its length first, from a streaming open that decodes nothing.
    double seconds = 0;
    if (Mix_Music* probe = Mix_LoadMUS(path.c_str())) {
        seconds = Mix_MusicDuration(probe);
        Mix_FreeMusic(probe);
    }
    if (!(seconds > kMaxEffectSeconds)) {
        return Mix_LoadWAV(path.c_str());
    }
    // Only the start of the file is decoded: its share of the bytes (and some more, where the
    // bit rate varies), the sound then cut exactly.
    RegularFile file(path);
    struct stat st {};
    std::string start;
    const double share = std::min(1.0, 1.25 * kMaxEffectSeconds / seconds);
    if (!file.isOpen() || ::stat(path.c_str(), &st) != 0 ||
        !file.readPrefix(static_cast<std::size_t>(share * static_cast<double>(st.st_size)) +
                             (std::size_t{64} << 10),
                         start)) {
        return nullptr;
    }
    Mix_Chunk* chunk =
        Mix_LoadWAV_RW(SDL_RWFromConstMem(start.data(), static_cast<int>(start.size())), 1);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (chunk != nullptr && Mix_QuerySpec(&frequency, &format, &channels) != 0) {
        const auto frame = static_cast<Uint32>(channels * (SDL_AUDIO_BITSIZE(format) / 8));
        const auto most = static_cast<Uint32>(kMaxEffectSeconds * frequency) * frame;
        chunk->alen = std::min(chunk->alen, most);
    }
    if (chunk != nullptr) {
        log(LogPriority::Warn, "audio", "sound %s lasts %.0f s; playing only its first %.0f s",
            path.c_str(), seconds, kMaxEffectSeconds);
    }
    return chunk;
}

void MixerAudio::keepDecodedWithinBounds(const Mix_Chunk* justLoaded) {
    const auto playing = [](const Mix_Chunk* chunk) {
        for (int ch = 0; ch < kChannels; ++ch) {
            if (Mix_Playing(ch) != 0 && Mix_GetChunk(ch) == chunk) {
                return true;
            }
        }
        return false;
    };
    while (impl_->decodedBytes > kDecodedBytes) {
        auto oldest = impl_->chunks.end();
        for (auto it = impl_->chunks.begin(); it != impl_->chunks.end(); ++it) {
            Mix_Chunk* c = it->second.chunk;
            if (c != nullptr && c != justLoaded && !playing(c) &&
                (oldest == impl_->chunks.end() ||
                 it->second.lastPlayed < oldest->second.lastPlayed)) {
                oldest = it;
            }
        }
        if (oldest == impl_->chunks.end()) {
            return; // all of them play now
        }
        impl_->decodedBytes -= oldest->second.chunk->alen;
        Mix_FreeChunk(oldest->second.chunk);
        // Decoded again when it is played next.
        impl_->chunks.erase(oldest);
    }
}

void MixerAudio::backendStopEffect(int id) {
    if (!impl_->device || id <= 0) {
        return;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        int& playing = impl_->channelId[static_cast<size_t>(ch)];
        if (playing == id) {
            playing = 0;
            Mix_HaltChannel(ch);
        }
    }
}

void MixerAudio::backendEffectsVolume(float v) {
    if (!impl_->device) {
        return;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto c = static_cast<size_t>(ch);
        if (impl_->channelId[c] != 0) {
            Mix_Volume(ch, mixVolume(v * impl_->channelGain[c]));
        }
    }
}

} // namespace engine
