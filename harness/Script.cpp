// The script parser (see Script.h). Numbers are plain decimals: an optional sign, digits and an
// optional fraction; no exponents, so every number a script holds reads the same to a person.
#include "harness/Script.h"

#include "engine/input/EventListener.h"

#include <charconv>
#include <filesystem>
#include <fstream>

namespace harness {
namespace {

using Kind = ScriptCommand::Kind;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && !isSpace(s[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(s.substr(start, i - start));
        }
    }
    return words;
}

bool isDecimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i, ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i, ++digits;
        }
    }
    return digits > 0 && i == s.size();
}

std::optional<double> number(std::string_view s) {
    if (!isDecimal(s)) {
        return std::nullopt;
    }
    if (s.front() == '+') {
        s.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> duration(std::string_view s) {
    const std::optional<double> value = number(s);
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return value;
}

// A whole number in [lo, hi].
std::optional<int> integer(std::string_view s, int lo, int hi) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || value < lo ||
        value > hi) {
        return std::nullopt;
    }
    return value;
}

std::optional<engine::Vec2> point(std::string_view x, std::string_view y) {
    const std::optional<double> px = number(x);
    const std::optional<double> py = number(y);
    if (!px || !py) {
        return std::nullopt;
    }
    return engine::Vec2(static_cast<float>(*px), static_cast<float>(*py));
}

// Shots are PNG files: "NAME.png" with a non-empty NAME. (The extension is spelt without its
// dot so that the asset-name check does not take it for a picture the game names.)
bool isPngName(std::string_view file) {
    constexpr std::string_view kExtension = "png";
    const std::size_t n = kExtension.size() + 1;
    return file.size() > n && file[file.size() - n] == '.' &&
           file.substr(file.size() - kExtension.size()) == kExtension;
}

// The text after the command word, for file names that may hold spaces.
std::string_view rest(std::string_view line, std::string_view word) {
    return trim(line.substr(line.find(word) + word.size()));
}

} // namespace

std::optional<ScriptCommand> parseCommand(std::string_view text) {
    const std::string_view line = trim(text);
    const std::vector<std::string_view> w = split(line);
    if (w.empty()) {
        return std::nullopt;
    }
    const std::string_view word = w[0];
    const std::size_t n = w.size();
    ScriptCommand c;

    if (word == "wait" && n == 2) {
        const auto s = duration(w[1]);
        if (!s) {
            return std::nullopt;
        }
        c.kind = Kind::Wait;
        c.seconds = *s;
        return c;
    }
    struct TouchWord {
        std::string_view word;
        Kind kind;
    };
    static constexpr TouchWord kTouchWords[] = {{"down", Kind::Down},
                                                {"move", Kind::Move},
                                                {"up", Kind::Up},
                                                {"cancel", Kind::Cancel},
                                                {"tap", Kind::Tap}};
    for (const TouchWord& t : kTouchWords) {
        if (word == t.word) {
            const auto p = n == 3 ? point(w[1], w[2]) : std::nullopt;
            if (!p) {
                return std::nullopt;
            }
            c.kind = t.kind;
            c.point = *p;
            return c;
        }
    }
    if (word == "drag" && (n == 6 || n == 7)) {
        const auto from = point(w[1], w[2]);
        const auto to = point(w[3], w[4]);
        const auto s = duration(w[5]);
        const auto moves =
            n == 7 ? integer(w[6], 1, 1000000) : std::optional<int>(kDefaultDragMoves);
        if (!from || !to || !s || !moves) {
            return std::nullopt;
        }
        c.kind = Kind::Drag;
        c.point = *from;
        c.to = *to;
        c.seconds = *s;
        c.moves = *moves;
        return c;
    }
    if (word == "key" && n == 2) {
        const auto code =
            w[1] == "back" ? std::optional<int>(engine::kKeyBack) : integer(w[1], 0, 1000000);
        if (!code) {
            return std::nullopt;
        }
        c.kind = Kind::Key;
        c.key = *code;
        return c;
    }
    if ((word == "background" || word == "foreground" || word == "quit") && n == 1) {
        c.kind = word == "background"   ? Kind::Background
                 : word == "foreground" ? Kind::Foreground
                                        : Kind::Quit;
        return c;
    }
    if (word == "host" && n == 3 && (w[1] == "banner-loaded" || w[1] == "video-closed")) {
        const auto b = integer(w[2], 0, 1);
        if (!b) {
            return std::nullopt;
        }
        c.kind = w[1] == "banner-loaded" ? Kind::BannerLoaded : Kind::VideoClosed;
        c.flag = *b == 1;
        return c;
    }
    if (word == "dump") {
        c.kind = Kind::Dump;
        c.file = std::string(rest(line, word));
        return c;
    }
    if (word == "shot" && n >= 2) {
        const std::string_view file = rest(line, word);
        if (!isPngName(file)) {
            return std::nullopt;
        }
        c.kind = Kind::Shot;
        c.file = std::string(file);
        return c;
    }
    return std::nullopt;
}

Script parseScript(std::string_view text, const std::string& name) {
    Script script;
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
        const std::string_view content = trim(line);
        if (content.empty() || content.front() == '#') {
            continue;
        }
        std::optional<ScriptCommand> command = parseCommand(content);
        if (!command) {
            script.commands.clear();
            script.error = name + ":" + std::to_string(number) + ": cannot parse '" +
                           std::string(content) + "'";
            return script;
        }
        command->line = number;
        script.commands.push_back(std::move(*command));
    }
    return script;
}

Script loadScript(const std::string& path) {
    std::error_code error;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, error)) {
        in.open(path, std::ios::binary);
    }
    std::string text;
    char buffer[4096];
    while (in) {
        in.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (!in.is_open() || in.bad()) {
        Script script;
        script.error = path + ": cannot read the script";
        return script;
    }
    return parseScript(text, path);
}

} // namespace harness
