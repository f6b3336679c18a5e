// Script: the harness's plain-text script, one command a line (wait, down/move/up/cancel, tap,
// drag, key, background/foreground, host, dump, shot, quit; blank and '#' lines skipped), parsed
// as a whole before anything runs so that a bad line fails at once. Parsing only: ScriptRunner
// carries the commands out.
#pragma once

#include "engine/math/Vec2.h"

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
    int key = 0;        // key code
    bool flag = false;  // host callbacks
    std::string file;   // dump (empty: standard output), shot
    int line = 0;       // 1-based line number in the script
};

inline constexpr int kDefaultDragMoves = 30;

// One line that is neither blank nor a comment; nullopt when it cannot be parsed.
std::optional<ScriptCommand> parseCommand(std::string_view line);

struct Script {
    std::vector<ScriptCommand> commands;
    // Empty when every line parsed; else "NAME:LINE: cannot parse 'TEXT'".
    std::string error;
    bool ok() const { return error.empty(); }
};

// Parses the whole text; `name` is what the error line calls the script (usually its path).
Script parseScript(std::string_view text, const std::string& name);
// Reads and parses a file; an unreadable file gives "PATH: cannot read the script".
Script loadScript(const std::string& path);

} // namespace harness
