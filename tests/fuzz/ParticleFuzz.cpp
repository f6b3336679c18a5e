// Fuzz target: the particle description loader (XML plist, the embedded picture's base64 and
// inflate), then a few frames of simulation of the emitter it gives, of every frame length the
// director can step. No frame may hold more than maxParticles.
#include "engine/base/Log.h"
#include "engine/particles/ParticleConfigLoader.h"
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        engine::setLogSink([](const std::string&) {});
        const auto d = std::filesystem::temp_directory_path() /
                       ("planecare-fuzz-particles-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return (d / "emitter.plist").string();
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::forgetParticleFileReports();
    engine::clearLogHistory();
    engine::ParticleSystem ps(path);
    const float steps[] = {1.0f / 60.0f, 0.1f, 0.0f, 1e-6f, 1.0f / 60.0f};
    for (int frame = 0; frame < 10; ++frame) {
        ps.simulate(steps[frame % 5]);
        if (ps.particles().size() >
            static_cast<std::size_t>(std::max(ps.config().maxParticles, 0))) {
            std::abort();
        }
    }
    ps.stop();
    ps.simulate(1.0f / 60.0f);
    ps.start();
    ps.simulate(1.0f / 60.0f);
    return 0;
}
