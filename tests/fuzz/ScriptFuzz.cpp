// Fuzz target: the script parser. Whatever it accepts is within the bounds; whatever it refuses
// it says in one short line without control bytes.
#include "harness/Script.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const harness::Script script = harness::parseScript(text, "fuzz.script");
    if (!script.ok()) {
        if (!script.commands.empty() || script.error.size() > 400) {
            std::abort();
        }
        for (const char c : script.error) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                std::abort();
            }
        }
        return 0;
    }
    const auto inBounds = [](engine::Vec2 p) {
        return std::fabs(p.x) <= harness::kMaxCoordinate &&
               std::fabs(p.y) <= harness::kMaxCoordinate;
    };
    for (const harness::ScriptCommand& c : script.commands) {
        if (!inBounds(c.point) || !inBounds(c.to) || !(c.seconds >= 0) ||
            !(c.seconds <= harness::kMaxWaitSeconds) || c.moves < 0 ||
            c.moves > harness::kMaxDragMoves || c.line < 1) {
            std::abort();
        }
    }
    return 0;
}
