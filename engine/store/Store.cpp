// Store: loading, validating and crash-safe saving of the key-value file. It does not decide where
// the file lives (the platform passes the path) nor when to save (the game calls flush()). Needs
// POSIX file calls (mkostemp, fsync, rename), RegularFile and the log (tag "store").
#include "engine/store/Store.h"

#include "engine/base/FloatText.h"
#include "engine/base/Log.h"
#include "engine/base/RegularFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

constexpr const char* kTag = "store";
constexpr std::string_view kHeader = "planecare-store 1";
// Temporary files are "<store>.tmp.XXXXXX"; one older than this belongs to no flush under way.
constexpr const char* kTempInfix = ".tmp.";
constexpr std::size_t kTempRandomChars = 6;
constexpr auto kStaleTemporary = std::chrono::minutes(1);

void (*gBeforeRenameHook)() = nullptr;

bool isSpaceOrControl(unsigned char c) {
    return c <= ' ' || c == 0x7F;
}

// A refused key shown on one log line, whatever it holds.
std::string printable(const std::string& key) {
    std::string out = key;
    for (char& c : out) {
        if (isSpaceOrControl(static_cast<unsigned char>(c)) && c != ' ') {
            c = '?';
        }
    }
    return out;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

bool parseFloat(std::string_view text, float& out) {
    return parseFloatText(text, out);
}

// Parses the whole text; on failure `error` says where.
bool parseText(std::string_view text, std::map<std::string, Store::Value>& values,
               std::string& error) {
    int lineNo = 0;
    bool sawHeader = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!sawHeader) {
            if (line != kHeader) {
                error = "no \"planecare-store 1\" header";
                return false;
            }
            sawHeader = true;
            continue;
        }
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string_view> w = splitWords(line);
        bool ok = w.size() == 3;
        for (const char c : line) {
            ok = ok && (c == ' ' || !isSpaceOrControl(static_cast<unsigned char>(c)));
        }
        if (ok && w[0] == "bool" && (w[2] == "true" || w[2] == "false")) {
            values[std::string(w[1])] = (w[2] == "true");
            continue;
        }
        float f = 0;
        if (ok && w[0] == "float" && parseFloat(w[2], f)) {
            values[std::string(w[1])] = f;
            continue;
        }
        error = "line " + std::to_string(lineNo) + " is not \"bool|float <key> <value>\"";
        return false;
    }
    if (!sawHeader) {
        error = "the file is empty";
        return false;
    }
    return true;
}

// Only a regular file (or a symlink to one: the link is what moves) is ever moved aside or
// replaced.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string format(const std::map<std::string, Store::Value>& values) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [key, value] : values) {
        if (const bool* b = std::get_if<bool>(&value)) {
            out += "bool " + key + (*b ? " true\n" : " false\n");
        } else {
            // Shortest text that reads back as exactly the same float.
            out += "float " + key + ' ' + floatText(std::get<float>(value)) + '\n';
        }
    }
    return out;
}

} // namespace

Store::Store(std::string path) : path_(std::move(path)) {
    load();
    removeStaleTemporaries();
}

std::string Store::unusablePath(const std::string& path) {
    const std::string kind = RegularFile::nonRegularKind(path);
    return kind.empty() ? kind : kind + ", not a regular file";
}

bool Store::parse(std::string_view text, std::map<std::string, Value>& values, std::string& error) {
    return parseText(text, values, error);
}

bool Store::isValidKey(const std::string& key) {
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        if (isSpaceOrControl(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

void Store::setBeforeRenameHookForTests(void (*hook)()) {
    gBeforeRenameHook = hook;
}

bool Store::getBool(const std::string& key) const {
    const auto it = values_.find(key);
    const bool* b = it == values_.end() ? nullptr : std::get_if<bool>(&it->second);
    return b != nullptr && *b;
}

float Store::getFloat(const std::string& key) const {
    const auto it = values_.find(key);
    const float* f = it == values_.end() ? nullptr : std::get_if<float>(&it->second);
    return f != nullptr ? *f : 0.0f;
}

void Store::setBool(const std::string& key, bool v) {
    if (!isValidKey(key)) {
        log(LogPriority::Error, kTag, "refused key '%s': keys are non-empty, without whitespace",
            printable(key).c_str());
        return;
    }
    values_[key] = v;
}

void Store::setFloat(const std::string& key, float v) {
    if (!isValidKey(key)) {
        log(LogPriority::Error, kTag, "refused key '%s': keys are non-empty, without whitespace",
            printable(key).c_str());
        return;
    }
    values_[key] = v;
}

void Store::stopSaving(const std::string& what) {
    saves_ = false;
    log(LogPriority::Error, kTag, "%s is %s; playing without saving", path_.c_str(), what.c_str());
}

void Store::moveAside(const std::string& reason) {
    if (!isRegularFile(path_)) {
        // Whatever took the file's place is not ours to move.
        const std::string kind = unusablePath(path_);
        if (!kind.empty()) {
            stopSaving(kind);
        }
        return;
    }
    std::error_code ec;
    std::string target = path_ + ".corrupt";
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(target, ec)); ++n) {
        target = path_ + ".corrupt." + std::to_string(n);
    }
    if (std::rename(path_.c_str(), target.c_str()) == 0) {
        log(LogPriority::Error, kTag, "%s %s; moved it aside to %s and started with an empty store",
            path_.c_str(), reason.c_str(), target.c_str());
    } else {
        log(LogPriority::Error, kTag,
            "%s %s; could not move it aside (%s); started with an empty store", path_.c_str(),
            reason.c_str(), std::strerror(errno));
    }
}

void Store::load() {
    values_.clear();
    RegularFile file(path_);
    std::string text;
    switch (file.status()) {
    case RegularFile::Status::Missing:
        return; // a first run
    case RegularFile::Status::NotRegular:
        stopSaving(file.problem());
        return;
    case RegularFile::Status::Open:
        if (file.readAll(kMaxFileBytes, text)) {
            break;
        }
        moveAside(file.status() == RegularFile::Status::TooLarge
                      ? "is larger than any store (" + std::to_string(kMaxFileBytes) + " bytes)"
                      : "cannot be read (" + file.problem() + ")");
        return;
    case RegularFile::Status::TooLarge:
    case RegularFile::Status::Failed:
        moveAside("cannot be opened (" + file.problem() + ")");
        return;
    }
    std::map<std::string, Value> parsed;
    std::string error;
    if (!parseText(text, parsed, error)) {
        moveAside("cannot be parsed (" + error + ")");
        return;
    }
    values_ = std::move(parsed);
}

// Left behind by a process killed in the middle of a flush. A temporary file of a flush under way
// (another game on the same store) is only milliseconds old, and is left alone.
void Store::removeStaleTemporaries() const {
    namespace fs = std::filesystem;
    const fs::path store(path_);
    const std::string prefix = store.filename().string() + kTempInfix;
    const fs::path dir = store.has_parent_path() ? store.parent_path() : fs::path(".");
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    const auto now = fs::file_time_type::clock::now();
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kTempRandomChars || !name.starts_with(prefix)) {
            continue;
        }
        std::error_code entryError;
        const fs::file_status status = it->symlink_status(entryError);
        const auto written = it->last_write_time(entryError);
        if (!entryError && fs::is_regular_file(status) && now - written > kStaleTemporary) {
            fs::remove(it->path(), entryError);
        }
    }
}

bool Store::flush() {
    if (!saves_) {
        return false;
    }
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    std::error_code ec;
    if (!dir.empty()) {
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            log(LogPriority::Error, kTag, "cannot save %s: cannot create %s (%s)", path_.c_str(),
                dir.c_str(), ec.message().c_str());
            return false;
        }
    }
    // The rename would replace whatever is there, a device node included.
    if (const std::string kind = unusablePath(path_); !kind.empty()) {
        stopSaving(kind);
        return false;
    }
    // A name of our own, created afresh: nothing left at a fixed name (a symlink, another game's
    // half-written file) is followed, truncated or renamed.
    std::string tmp = path_ + kTempInfix + std::string(kTempRandomChars, 'X');
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        log(LogPriority::Error, kTag,
            "cannot save %s: cannot create a temporary file beside it (%s)", path_.c_str(),
            std::strerror(errno));
        return false;
    }
    const std::string text = format(values_);
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        log(LogPriority::Error, kTag, "cannot save %s: writing %s failed (%s)", path_.c_str(),
            tmp.c_str(), std::strerror(err));
        return false;
    }
    if (gBeforeRenameHook != nullptr) {
        gBeforeRenameHook();
    }
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        log(LogPriority::Error, kTag, "cannot save %s: rename from %s failed (%s)", path_.c_str(),
            tmp.c_str(), std::strerror(err));
        return false;
    }
    // The rename itself is durable only once the directory is synced.
    const std::string dirName = dir.empty() ? std::string(".") : dir.string();
    const int dfd = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    if (onFlushed_) {
        onFlushed_();
    }
    return true;
}

} // namespace engine
