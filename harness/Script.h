// Script: the harness's plain-text script, one command a line (wait, down/move/up/cancel, tap,
// drag, each with an optional finger; key, background/foreground, host, dump, shot, quit; blank
// and '#' lines skipped), parsed
// as a whole before anything runs so that a bad line fails at once. Values are bounded (waits,
// moves of a drag, coordinates, the script's size), so that no script can run for hours or fill
// the memory by mistake. Parsing only: ScriptRunner carries the commands out.
#pragma once

#include "engine/math/Vec2.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct ScriptCommand {
    enum class Kind {
        Wait,
        Down,
        Move,
        Up,
        Cancel,
        Tap,
        Drag,
        Key,
        Background,
        Foreground,
        BannerLoaded,
        VideoClosed,
        Dump,
        Shot,
        Quit,
    };
    Kind kind = Kind::Wait;
    engine::Vec2 point; // touches; the start of a drag
    engine::Vec2 to;    // the end of a drag
    double seconds = 0; // wait, drag
    int moves = 0;      // drag
    int finger = 0;     // touches: which finger (0 to kMaxFinger; the mouse is finger 0)
    int key = 0;        // key code
    bool flag = false;  // host callbacks
    std::string file;   // dump (empty: standard output), shot
    int line = 0;       // 1-based line number in the script
};

inline constexpr int kDefaultDragMoves = 30;
// Touch lines name a finger 0..kMaxFinger, which is the touch id the game sees.
inline constexpr int kMaxFinger = 9;
inline constexpr int kMaxDragMoves = 1000;
// A wait (or a drag) of a line lasts at most this long.
inline constexpr double kMaxWaitSeconds = 3600;
// Touch coordinates lie within +-kMaxCoordinate, far beyond any screen's edge.
inline constexpr double kMaxCoordinate = 10000;
inline constexpr std::size_t kMaxCommands = 1000000;
inline constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;
// A bad line is quoted with at most this many characters, control bytes escaped.
inline constexpr std::size_t kMaxQuotedCharacters = 80;

// One line that is neither blank nor a comment; nullopt when it cannot be parsed, or when it reads
// well but a value is out of bounds: then `outOfBounds` (when given) says which bound.
std::optional<ScriptCommand> parseCommand(std::string_view line,
                                          std::string* outOfBounds = nullptr);

// The line as an error quotes it: at most kMaxQuotedCharacters characters ("..." when cut), with
// control bytes and bytes that are not UTF-8 written as \xNN (a tab as \t).
std::string quoteLine(std::string_view line);

struct Script {
    std::vector<ScriptCommand> commands;
    // Empty when every line parsed; else "NAME:LINE: cannot parse 'TEXT'" or
    // "NAME:LINE: cannot run 'TEXT': BOUND".
    std::string error;
    bool ok() const { return error.empty(); }
};

// Parses the whole text; `name` is what the error line calls the script (usually its path).
Script parseScript(std::string_view text, const std::string& name);
// Reads and parses a file; a file that is missing or not a regular file gives
// "PATH: cannot read the script", one larger than kMaxScriptBytes says so after it.
Script loadScript(const std::string& path);

} // namespace harness
