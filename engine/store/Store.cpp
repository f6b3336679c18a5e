// Store: loading, validating, merging and crash-safe saving of the key-value file. It does not
// decide where the file lives (the platform passes the path) nor when to save (the game calls
// flush()). Needs POSIX file calls (flock, mkostemp, fsync, rename), RegularFile and the log (tag
// "store").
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
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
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
// Another game holds the lock only while it saves (milliseconds); one that holds it longer has
// stopped, and the save goes ahead without it rather than hang the game.
constexpr auto kLockPatience = std::chrono::seconds(2);
constexpr auto kLockRetry = std::chrono::milliseconds(2);

void (*gBeforeRenameHook)() = nullptr;
void (*gUnderLockHook)() = nullptr;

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

// Parses the whole text into `values`: every whole, valid line counts, the first fault is named
// in `error` and makes the result false. Without the header nothing counts: the file is not one
// this game wrote (or one of a later format).
bool parseText(std::string_view text, std::map<std::string, Store::Value>& values,
               std::string& error) {
    int lineNo = 0;
    bool sawHeader = false;
    const auto fault = [&error, &lineNo](const std::string& what) {
        if (error.empty()) {
            error = "line " + std::to_string(lineNo) + " " + what;
        }
    };
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Every line the store writes ends with a newline: one without it was cut short, and
        // counts only when nothing can be missing from it (a float may have lost digits).
        const bool cut = nl == std::string_view::npos;
        text = cut ? std::string_view() : text.substr(nl + 1);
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
        if (cut) {
            fault("is cut short");
            break;
        }
        float f = 0;
        bool outOfRange = false;
        if (ok && w[0] == "float" && parseFloatText(w[2], f, &outOfRange)) {
            values[std::string(w[1])] = f;
            continue;
        }
        fault(outOfRange ? "holds a number out of range" : "is not \"bool|float <key> <value>\"");
    }
    if (!sawHeader) {
        error = "the file is empty";
        return false;
    }
    return error.empty();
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

bool isPermissionError(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}

// Why nothing can be saved when the folder refuses this game (a permission error `err`).
std::string unwritableFolder(int err) {
    return "in a folder this game cannot write (" + std::string(std::strerror(err)) + ")";
}

// The folder the file at `path` is in ("." for a bare name).
std::string folderOf(const std::string& path) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    return dir.empty() ? std::string(".") : dir.string();
}

// The advisory lock beside the store, held while it lives. Never follows a symlink and only ever
// locks a regular file; `problem` says why it is not held.
class LockFile {
public:
    explicit LockFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd_ < 0 && errno == EACCES) {
            // Another user's lock file still locks for reading.
            fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        struct stat st {};
        if (fd_ < 0) {
            problem_ = std::strerror(errno);
            return;
        }
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            problem_ = "not a regular file";
            return;
        }
        const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK) {
                problem_ = std::strerror(errno);
                return;
            }
            if (std::chrono::steady_clock::now() >= giveUp) {
                problem_ = "another game has held it for 2 s";
                return;
            }
            std::this_thread::sleep_for(kLockRetry);
        }
        held_ = true;
    }
    ~LockFile() {
        if (fd_ >= 0) {
            ::close(fd_); // and with it the lock
        }
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    bool held() const { return held_; }
    const std::string& problem() const { return problem_; }

private:
    int fd_ = -1;
    bool held_ = false;
    std::string problem_;
};

} // namespace

Store::Store(std::string path) : path_(std::move(path)) {
    std::map<std::string, Value> read;
    if (this->read(read) == Read::Damaged) {
        // The file is aside now: what it still held is saved again with the next flush.
        changed_ = read;
    }
    values_ = std::move(read);
    if (saves_) {
        // A folder this game cannot write would fail every save; say so once, now.
        if (::faccessat(AT_FDCWD, folderOf(path_).c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
            isPermissionError(errno)) {
            stopSaving(unwritableFolder(errno));
        }
    }
    if (saves_) {
        removeStaleTemporaries();
    }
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

void Store::setUnderLockHookForTests(void (*hook)()) {
    gUnderLockHook = hook;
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

void Store::set(const std::string& key, Value v) {
    if (!isValidKey(key)) {
        log(LogPriority::Error, kTag, "refused key '%s': keys are non-empty, without whitespace",
            printable(key).c_str());
        return;
    }
    if (onceTrue_.count(key) != 0 && getBool(key)) {
        return;
    }
    const auto it = values_.find(key);
    if (it != values_.end() && it->second == v && changed_.count(key) == 0) {
        return; // what the file holds already: nothing to save
    }
    values_[key] = v;
    changed_[key] = v;
}

void Store::setBool(const std::string& key, bool v) {
    set(key, v);
}

void Store::setFloat(const std::string& key, float v) {
    set(key, v);
}

void Store::stopSaving(const std::string& what) {
    saves_ = false;
    log(LogPriority::Error, kTag, "%s is %s; playing without saving and leaving it as it is",
        path_.c_str(), what.c_str());
}

void Store::moveAside(const std::string& reason, std::size_t keptKeys) {
    if (!isRegularFile(path_)) {
        // Whatever took the file's place is not ours to move.
        const std::string kind = unusablePath(path_);
        if (!kind.empty()) {
            stopSaving(kind);
        }
        return;
    }
    const std::string kept = keptKeys == 0 ? std::string("started with an empty store")
                             : keptKeys == 1
                                 ? std::string("kept its 1 whole key")
                                 : "kept its " + std::to_string(keptKeys) + " whole keys";
    std::error_code ec;
    std::string target = path_ + ".corrupt";
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(target, ec)); ++n) {
        target = path_ + ".corrupt." + std::to_string(n);
    }
    if (std::rename(path_.c_str(), target.c_str()) == 0) {
        log(LogPriority::Error, kTag, "%s %s; moved it aside to %s and %s", path_.c_str(),
            reason.c_str(), target.c_str(), kept.c_str());
    } else {
        log(LogPriority::Error, kTag, "%s %s; could not move it aside (%s); %s", path_.c_str(),
            reason.c_str(), std::strerror(errno), kept.c_str());
    }
}

void Store::failed(const std::string& why) {
    // The temporary file's name differs each time; the same fault again is not news.
    const std::size_t named = why.find(path_ + kTempInfix);
    std::string fault = why;
    if (named != std::string::npos) {
        fault.erase(named, path_.size() + std::strlen(kTempInfix) + kTempRandomChars);
    }
    if (fault != lastFailure_) {
        lastFailure_ = fault;
        log(LogPriority::Error, kTag, "cannot save %s: %s; the next save tries again",
            path_.c_str(), why.c_str());
    }
}

Store::Read Store::read(std::map<std::string, Value>& values) {
    values.clear();
    RegularFile file(path_);
    std::string text;
    switch (file.status()) {
    case RegularFile::Status::Missing:
        return Read::Missing; // a first run
    case RegularFile::Status::NotRegular:
        stopSaving(file.problem());
        return Read::Refused;
    case RegularFile::Status::Denied:
        // Not damage: the file may be fine, only not ours to read now.
        stopSaving("a file this game may not read (" + file.problem() + ")");
        return Read::Refused;
    case RegularFile::Status::Open:
        if (file.readAll(kMaxFileBytes, text)) {
            break;
        }
        moveAside(file.status() == RegularFile::Status::TooLarge
                      ? "is larger than any store (" + std::to_string(kMaxFileBytes) + " bytes)"
                      : "cannot be read (" + file.problem() + ")",
                  0);
        return Read::Damaged;
    case RegularFile::Status::TooLarge:
    case RegularFile::Status::Failed:
        moveAside("cannot be opened (" + file.problem() + ")", 0);
        return Read::Damaged;
    }
    std::string error;
    if (!parseText(text, values, error)) {
        moveAside("cannot be parsed (" + error + ")", values.size());
        return Read::Damaged;
    }
    return Read::Fine;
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
    if (changed_.empty()) {
        return true;
    }
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    std::error_code ec;
    if (!dir.empty()) {
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            failed("cannot create " + dir.string() + " (" + ec.message() + ")");
            return false;
        }
    }
    // The rename would replace whatever is there, a device node included.
    if (const std::string kind = unusablePath(path_); !kind.empty()) {
        stopSaving(kind);
        return false;
    }
    const LockFile lock(path_ + ".lock");
    if (!lock.held() && !lockProblemSaid_) {
        lockProblemSaid_ = true;
        log(LogPriority::Warn, kTag, "cannot lock %s.lock (%s); saving without it", path_.c_str(),
            lock.problem().c_str());
    }
    if (beforeReread_) {
        beforeReread_();
    }
    std::map<std::string, Value> merged;
    const Read now = read(merged);
    if (now == Read::Refused) {
        return false;
    }
    if (gUnderLockHook != nullptr) {
        gUnderLockHook();
    }
    const std::map<std::string, Value> onDisk = merged;
    for (const auto& [key, value] : changed_) {
        const auto there = onDisk.find(key);
        const bool keptTrue = onceTrue_.count(key) != 0 && there != onDisk.end() &&
                              std::get_if<bool>(&there->second) != nullptr &&
                              std::get<bool>(there->second);
        if (!keptTrue) {
            merged[key] = value;
        }
    }
    const bool write = now != Read::Fine || merged != onDisk;
    if (write && !writeFile(format(merged))) {
        return false;
    }
    // What another game saved meanwhile is this game's to read now too.
    values_ = std::move(merged);
    changed_.clear();
    lastFailure_.clear();
    if (write && onFlushed_) {
        onFlushed_();
    }
    return true;
}

bool Store::writeFile(const std::string& text) {
    // A name of our own, created afresh: nothing left at a fixed name (a symlink, another game's
    // half-written file) is followed, truncated or renamed.
    std::string tmp = path_ + kTempInfix + std::string(kTempRandomChars, 'X');
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int err = errno;
        if (isPermissionError(err)) {
            stopSaving(unwritableFolder(err));
        } else {
            failed("cannot create a temporary file beside it (" + std::string(std::strerror(err)) +
                   ")");
        }
        return false;
    }
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        failed("writing " + tmp + " failed (" + std::strerror(err) + ")");
        return false;
    }
    if (gBeforeRenameHook != nullptr) {
        gBeforeRenameHook();
    }
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        if (isPermissionError(err)) {
            stopSaving(unwritableFolder(err));
        } else {
            failed("rename from " + tmp + " failed (" + std::strerror(err) + ")");
        }
        return false;
    }
    // The rename itself is durable only once the directory is synced.
    const int dfd = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace engine
