// The script parser (see Script.h). Numbers are plain decimals: an optional sign, digits and an
// optional fraction; no exponents, so every number a script holds reads the same to a person. A
// number beyond double's range reads as infinite, so that the bounds, not the syntax, refuse it.
#include "harness/Script.h"

#include "engine/base/FloatText.h"
#include "engine/base/RegularFile.h"
#include "engine/input/EventListener.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace harness {
namespace {

using Kind = ScriptCommand::Kind;

// No command needs a longer line (file names are at most a few thousand bytes); a longer one is
// not even split into words.
constexpr std::size_t kMaxLineBytes = 16384;

// The newline is left out because parseScript has already cut the text there. The carriage return
// is in, so lines ending in CR LF parse like the others.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a view into the same characters, so it is valid only as long as the text behind s. A
// string of nothing but spaces becomes empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The words are views into s and must not outlive it. Runs of spaces count as one separator, and
// the check on start keeps trailing spaces from adding an empty word.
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

// Checks the form only. One digit on either side of the point is enough, so "5.", ".5" and "-0.25"
// pass, while "", "-", ".", "1e3" and "inf" do not.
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
    // isDecimal has demanded at least one digit, so s is not empty here and front() is valid.
    if (s.front() == '+') {
        s.remove_prefix(1);
    }
    double value = 0;
    bool outOfRange = false;
    const bool read = engine::parseFloatText(s, value, &outOfRange);
    if (outOfRange) {
        // Too large (a non-zero digit before the point) or too small to tell from 0.
        const std::string_view whole = s.substr(0, s.find('.'));
        // whole is the part before the point, or all of s without one. If it holds nothing but a
        // minus sign and zeros, the number was too close to 0, as with "0." and a long run of
        // zeros before a 1; otherwise it was too large, and its sign picks the infinity.
        if (whole.find_first_not_of("-0") == std::string_view::npos) {
            return 0.0;
        }
        const double inf = std::numeric_limits<double>::infinity();
        return s.front() == '-' ? -inf : inf;
    }
    if (!read) {
        return std::nullopt;
    }
    return value;
}

// A negative time is refused like bad syntax. An infinite one passes, so that the caller can
// refuse it with the wait bound and its message.
std::optional<double> duration(std::string_view s) {
    const std::optional<double> value = number(s);
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return value;
}

// Digits only, however many: an overflow reads as the largest value.
std::optional<long long> count(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    // A lone "+" is empty by now and is refused here, as are a minus sign and a decimal point.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    long long value = 0;
    const std::from_chars_result read = std::from_chars(s.data(), s.data() + s.size(), value);
    // With digits alone left, the only error from_chars can report is overflow, so any error means
    // a number too large for long long.
    return read.ec == std::errc() ? value : std::numeric_limits<long long>::max();
}

// A whole number in [lo, hi].
std::optional<int> integer(std::string_view s, int lo, int hi) {
    // from_chars does not accept a leading plus, so it is removed first.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end check refuses trailing characters, as in "12x". Unlike count, an overflow gives
    // nothing here, so the caller cannot tell it from a malformed number.
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || value < lo ||
        value > hi) {
        return std::nullopt;
    }
    return value;
}

// Holds the coordinates as double until they are checked. An infinite coordinate fails inBounds,
// so vec should be called only after that check, when narrowing to float cannot overflow.
struct Point {
    double x = 0, y = 0;
    bool inBounds() const {
        return std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate;
    }
    engine::Vec2 vec() const { return {static_cast<float>(x), static_cast<float>(y)}; }
};

std::optional<Point> point(std::string_view x, std::string_view y) {
    const std::optional<double> px = number(x);
    const std::optional<double> py = number(y);
    if (!px || !py) {
        return std::nullopt;
    }
    return Point{*px, *py};
}

// These texts reach the user through refuse. Their numbers are written out by hand and must be
// changed together with the limits they describe, such as kMaxCoordinate.
constexpr const char* kCoordinateBound = "coordinates lie within -10000..10000";
constexpr const char* kWaitBound = "a wait lasts at most 3600 s";
constexpr const char* kMovesBound = "a drag has at most 1000 moves";
constexpr const char* kFingerBound = "a finger is 0 to 9";

// A finger: a whole number; nullopt when it is none, kMaxFinger + 1 when it is out of bounds.
std::optional<int> finger(std::string_view s) {
    const std::optional<long long> n = count(s);
    if (!n) {
        return std::nullopt;
    }
    // The comparison is made in long long before the cast, so a huge number cannot wrap round into
    // a valid finger. The value past the limit lets parseCommand name the bound instead of
    // reporting bad syntax.
    return *n <= kMaxFinger ? static_cast<int>(*n) : kMaxFinger + 1;
}

// For quoting: the length of the UTF-8 sequence of a printable character at i, or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b >= 0xF0 && b <= 0xF4  ? 4
                          : b >= 0xE0             ? 3
                          : b >= 0xC2 && b < 0xE0 ? 2
                                                  : 0;
    // A sequence cut off by the end of the text counts as unprintable, so quoteLine escapes its
    // bytes one at a time.
    if (n == 0 || i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // C1 controls (U+0080..U+009F) are escaped like the others.
    if (n == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
        return 0;
    }
    return n;
}

// Shots are PNG files: "NAME.png" with a non-empty NAME. (The extension is spelt without its
// dot so that the asset-name check does not take it for a picture the game names.)
bool isPngName(std::string_view file) {
    constexpr std::string_view kExtension = "png";
    // n counts the dot as well, so it is 4 and the name must be longer than that: "a.png" passes
    // and ".png" does not. The match is case-sensitive, so "a.PNG" fails.
    const std::size_t n = kExtension.size() + 1;
    return file.size() > n && file[file.size() - n] == '.' &&
           file.substr(file.size() - kExtension.size()) == kExtension;
}

// The text after the command word, for file names that may hold spaces.
std::string_view rest(std::string_view line, std::string_view word) {
    // The line is trimmed and word is its first word, so find matches at the start. Spaces inside
    // the name stay: "shot my level.png" gives "my level.png".
    return trim(line.substr(line.find(word) + word.size()));
}

} // namespace

// The limit counts characters of the source, not of the result: an escape of four characters, or a
// whole UTF-8 sequence, counts as one, so the output can be longer than kMaxQuotedCharacters.
std::string quoteLine(std::string_view line) {
    std::string out;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < line.size() && characters < kMaxQuotedCharacters) {
        const auto b = static_cast<unsigned char>(line[i]);
        ++characters;
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            ++i;
        } else if (const std::size_t n = b >= 0x80 ? utf8Length(line, i) : 0; n > 0) {
            out.append(line.substr(i, n));
            i += n;
        } else if (b == '\t') {
            out += "\\t";
            ++i;
        } else {
            char hex[8];
            // Other control characters and bytes that form no printable sequence are shown in hex,
            // so byte 1 reads \x01.
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
            ++i;
        }
    }
    // Bytes are left over only when the character limit ended the loop, so a line of exactly that
    // length gets no dots.
    if (i < line.size()) {
        out += "...";
    }
    return out;
}

// Tries the command words in turn; the word and its number of arguments select a branch, and the
// branch checks form before bounds. Both failures return nothing, but only a bound also writes to
// outOfBounds. That string is not cleared here, so the caller must pass it in empty to tell the
// two apart.
std::optional<ScriptCommand> parseCommand(std::string_view text, std::string* outOfBounds) {
    const std::string_view line = trim(text);
    if (line.size() > kMaxLineBytes) {
        return std::nullopt;
    }
    const auto refuse = [outOfBounds](const char* bound) -> std::optional<ScriptCommand> {
        if (outOfBounds != nullptr) {
            *outOfBounds = bound;
        }
        return std::nullopt;
    };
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
        // An infinite duration fails this test and gets the bound's message. Written as a
        // negation, it would refuse NaN too.
        if (!(*s <= kMaxWaitSeconds)) {
            return refuse(kWaitBound);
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
            // The finger is optional: "tap 100 200" uses finger 0 and "tap 100 200 3" uses finger
            // 3. With any other number of words p stays empty and the line is refused.
            const auto p = n == 3 || n == 4 ? point(w[1], w[2]) : std::nullopt;
            const auto f = n == 4 ? finger(w[3]) : std::optional<int>(0);
            if (!p || !f) {
                return std::nullopt;
            }
            if (!p->inBounds()) {
                return refuse(kCoordinateBound);
            }
            if (*f > kMaxFinger) {
                return refuse(kFingerBound);
            }
            c.kind = t.kind;
            c.point = p->vec();
            c.finger = *f;
            return c;
        }
    }
    // Six words give the two points and the seconds, a seventh the moves, an eighth the finger. A
    // finger can therefore be given only together with the moves: "drag 0 0 100 50 0.5 20 1" makes
    // 20 moves with finger 1.
    if (word == "drag" && n >= 6 && n <= 8) {
        const auto from = point(w[1], w[2]);
        const auto to = point(w[3], w[4]);
        const auto s = duration(w[5]);
        const auto moves = n >= 7 ? count(w[6]) : std::optional<long long>(kDefaultDragMoves);
        const auto f = n == 8 ? finger(w[7]) : std::optional<int>(0);
        // Fewer than one move is treated as bad syntax, while too many moves is a bound with its
        // own message further down.
        if (!from || !to || !s || !moves || *moves < 1 || !f) {
            return std::nullopt;
        }
        if (!from->inBounds() || !to->inBounds()) {
            return refuse(kCoordinateBound);
        }
        if (!(*s <= kMaxWaitSeconds)) {
            return refuse(kWaitBound);
        }
        if (*moves > kMaxDragMoves) {
            return refuse(kMovesBound);
        }
        if (*f > kMaxFinger) {
            return refuse(kFingerBound);
        }
        c.kind = Kind::Drag;
        c.finger = *f;
        c.point = from->vec();
        c.to = to->vec();
        c.seconds = *s;
        // The narrowing cannot lose anything, since moves was checked against kMaxDragMoves above.
        c.moves = static_cast<int>(*moves);
        return c;
    }
    if (word == "key" && n == 2) {
        // Takes the word "back" or a numeric key code; a code out of range is reported as a line
        // that cannot be parsed, without naming a bound.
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
        // Only 0 and 1 are accepted; words such as "true" are refused.
        const auto b = integer(w[2], 0, 1);
        if (!b) {
            return std::nullopt;
        }
        c.kind = w[1] == "banner-loaded" ? Kind::BannerLoaded : Kind::VideoClosed;
        c.flag = *b == 1;
        return c;
    }
    // The number of words is not checked because a file name may hold spaces. A bare "dump" is
    // valid and leaves file empty.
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
    // Reached by unknown words and by known ones with the wrong number of arguments, such as
    // "wait" alone or "quit now".
    return std::nullopt;
}

// All or nothing: the first line that fails ends the parse, and the result then has an error and
// no commands.
Script parseScript(std::string_view text, const std::string& name) {
    Script script;
    // Works on the enclosing script by reference and returns a copy, so the commands read so far
    // are dropped before the copy is made.
    const auto fail = [&](int line, const std::string& what) {
        script.commands.clear();
        script.commands.shrink_to_fit();
        script.error = name + ":" + std::to_string(line) + ": " + what;
        return script;
    };
    int number = 0;
    std::size_t start = 0;
    // The comparison includes the end so that the piece after the last newline is read too, even
    // when empty. For "a\nb" start takes 0 and 2, then 4, which is past the size of 3 and ends the
    // loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // A UTF-8 byte order mark is not a space to trim, so left in place it would stick to the
        // first word, or hide a '#' at the start of the line.
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
        const std::string_view content = trim(line);
        // A '#' starts a comment only at the beginning of a line. In "wait 1 # pause" it counts as
        // an argument, and the line is refused.
        if (content.empty() || content.front() == '#') {
            continue;
        }
        // Declared inside the loop so that each line starts with an empty bound, which is what
        // picks the message below.
        std::string bound;
        std::optional<ScriptCommand> command = parseCommand(content, &bound);
        if (!command) {
            const std::string quoted = "'" + quoteLine(content) + "'";
            return fail(number, bound.empty() ? "cannot parse " + quoted
                                              : "cannot run " + quoted + ": " + bound);
        }
        // Tested before the push, so a script may hold exactly kMaxCommands; blank lines and
        // comments do not count towards it.
        if (script.commands.size() == kMaxCommands) {
            return fail(number, "a script holds at most 1000000 commands");
        }
        // The number counts blank lines and comments too, so it matches what an editor shows for
        // the file.
        command->line = number;
        script.commands.push_back(std::move(*command));
    }
    return script;
}

// A read failure comes back as a Script with an error and no commands, the same shape as a parse
// failure but without a line number, so callers need to check only error.
Script loadScript(const std::string& path) {
    engine::RegularFile file(path);
    std::string text;
    if (!file.readAll(kMaxScriptBytes, text)) {
        Script script;
        script.error = path + ": cannot read the script";
        // Only the size limit gets a reason of its own; other read failures share the plain
        // message.
        if (file.status() == engine::RegularFile::Status::TooLarge) {
            script.error += " (larger than 64 MB)";
        }
        return script;
    }
    return parseScript(text, path);
}

} // namespace harness
