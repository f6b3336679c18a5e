// Store: loading, validating and crash-safe saving of the key-value file. It does not decide where
// the file lives (the platform passes the path) nor when to save (the game calls flush()). Needs
// POSIX file calls (fsync, rename) and the log (tag "store").
#include "engine/store/Store.h"

#include "engine/base/Log.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

constexpr const char* kTag = "store";
constexpr std::string_view kHeader = "planecare-store 1";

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

// Whole file into `out`; false with errno set on failure.
bool readAll(int fd, std::string& out) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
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
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last;
}

// Parses the whole text; on failure `error` says where.
bool parse(std::string_view text, std::map<std::string, Store::Value>& values, std::string& error) {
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

// Moves an unusable store file out of the way (never deletes it) and says so in one line.
void moveAside(const std::string& path, const std::string& reason) {
    std::error_code ec;
    std::string target = path + ".corrupt";
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(target, ec)); ++n) {
        target = path + ".corrupt." + std::to_string(n);
    }
    if (std::rename(path.c_str(), target.c_str()) == 0) {
        log(LogPriority::Error, kTag, "%s %s; moved it aside to %s and started with an empty store",
            path.c_str(), reason.c_str(), target.c_str());
    } else {
        log(LogPriority::Error, kTag,
            "%s %s; could not move it aside (%s); started with an empty store", path.c_str(),
            reason.c_str(), std::strerror(errno));
    }
}

std::string format(const std::map<std::string, Store::Value>& values) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [key, value] : values) {
        if (const bool* b = std::get_if<bool>(&value)) {
            out += "bool " + key + (*b ? " true\n" : " false\n");
        } else {
            // Shortest text that reads back as exactly the same float.
            char buf[64];
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::get<float>(value));
            (void)ec; // 64 bytes always hold a float
            out += "float " + key + ' ' + std::string(buf, end) + '\n';
        }
    }
    return out;
}

} // namespace

Store::Store(std::string path) : path_(std::move(path)) {
    load();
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

void Store::load() {
    values_.clear();
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file (or no directory for it) yet: a first run.
        if (errno != ENOENT && errno != ENOTDIR) {
            moveAside(path_, std::string("cannot be opened (") + std::strerror(errno) + ")");
        }
        return;
    }
    std::string text;
    const bool read = readAll(fd, text);
    const int readErrno = errno;
    ::close(fd);
    if (!read) {
        moveAside(path_, std::string("cannot be read (") + std::strerror(readErrno) + ")");
        return;
    }
    std::map<std::string, Value> parsed;
    std::string error;
    if (!parse(text, parsed, error)) {
        moveAside(path_, "cannot be parsed (" + error + ")");
        return;
    }
    values_ = std::move(parsed);
}

bool Store::flush() {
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
    const std::string tmp = path_ + ".tmp";
    const std::string text = format(values_);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log(LogPriority::Error, kTag, "cannot save %s: cannot create %s (%s)", path_.c_str(),
            tmp.c_str(), std::strerror(errno));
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
    return true;
}

} // namespace engine
