// AudioEngine: the audio interface the game uses, and RecordingAudio, which implements the whole
// contract (ids, volumes, what plays) in memory and hands the actual sound to backend hooks.
// A platform's real audio derives from RecordingAudio and fills in the hooks; tests and headless
// runs use RecordingAudio as it is.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace engine {

class AudioEngine {
public:
    virtual ~AudioEngine() = default;
    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void setBackgroundMusicVolume(float v) = 0;
    virtual float backgroundMusicVolume() const = 0;
    // Returns a fresh id (from 1, never reused) even for an empty or missing file.
    virtual int playEffect(const std::string& file, bool loop, float pitch, float pan,
                           float gain) = 0;
    virtual void stopEffect(int id) = 0;
    virtual void stopAllEffects() = 0;
    virtual void setEffectsVolume(float v) = 0;
    virtual float effectsVolume() const = 0;
};

class RecordingAudio : public AudioEngine {
public:
    struct Effect {
        int id = 0;
        std::string file;
        bool loop = false;
        float pitch = 1, pan = 0, gain = 1;
        bool stopped = false;
        // Empty name, or a file that is not there: nothing played (stopped from the start).
        bool missing = false;
    };
    struct Call {
        std::string name; // "playBackgroundMusic", "playEffect", "stopEffect", ...
        std::string file;
        float value = 0; // volume; the id for playEffect / stopEffect; 1 for looping music
    };

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void setBackgroundMusicVolume(float v) override;
    float backgroundMusicVolume() const override { return musicVolume_; }
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(int id) override;
    void stopAllEffects() override;
    void setEffectsVolume(float v) override;
    float effectsVolume() const override { return effectsVolume_; }

    const std::string& musicFile() const { return musicFile_; }
    bool musicLoops() const { return musicLoop_; }
    // The effects started, in order, with whether each was stopped (or ended by itself): the
    // last 1,024 to 2,047 of them and every older loop still playing. An older effect that does
    // not loop counts as ended.
    const std::vector<Effect>& effects() const { return effects_; }
    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // Effects not stopped, by file, in start order.
    std::vector<std::string> playingFiles() const;

protected:
    // Backend hooks; the defaults do nothing (silence). Files are asset names (Assets::fullPath
    // gives the path); the hooks are called only for files that exist.
    virtual void backendPlayMusic(const std::string& file, bool loop) { (void)file, (void)loop; }
    // The current music stops (the next music is empty or missing).
    virtual void backendStopMusic() {}
    virtual void backendMusicVolume(float v) { (void)v; }
    virtual void backendPlayEffect(const Effect& e) { (void)e; }
    virtual void backendStopEffect(int id) { (void)id; }
    virtual void backendEffectsVolume(float v) { (void)v; }
    // For backends: an effect finished by itself.
    void markEnded(int id);

private:
    std::string musicFile_;
    bool musicLoop_ = false;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    // Ids come from one process-wide counter (never reused), see RecordingAudio.cpp.
    std::vector<Effect> effects_;
    std::vector<Call> calls_;
    // Files already reported missing, so each is logged once.
    std::set<std::string> reportedMissing_;
    bool playable(const std::string& file);
    void record(const char* name, const std::string& file, float value);
};

} // namespace engine
