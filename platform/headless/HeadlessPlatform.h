// HeadlessPlatform: no window, no sound device, no drawing. Time advances only when the caller
// steps it (frame() of the platform core); its clock is the game time. Its view is a window's of
// the size given: the landscape picture between bars, touches mapped through it. Pictures' sizes
// are still read from the real files. Audio is the in-memory recorder.
#pragma once

#include "engine/audio/AudioEngine.h"
#include "engine/platform/Platform.h"

namespace engine {

class HeadlessPlatform : public Platform {
public:
    static constexpr float kStep = 1.0f / 60.0f;

    // Detaches the recorder from the director if it is still attached.
    ~HeadlessPlatform() override;
    bool init(Size windowSize) override;
    bool isStepped() const override { return true; }
    // The game time stepped so far.
    double now() override;
    void sleep(double) override {}
    bool pollEvents() override { return true; }
    bool saveFrame(const std::string& pngPath) override;
    AudioEngine& audio() override { return audio_; }
    void shutdown() override;
    RecordingAudio& recorder() { return audio_; }

    // dt of game time, in frames of at most 0.1 s (tests step 1/60 s).
    void step(float dt = kStep) { frame(dt); }
    // Steps 1/60 s frames until `seconds` have passed (a last shorter step when needed).
    void advance(float seconds);

private:
    RecordingAudio audio_;
};

} // namespace engine
