// Store: the persistent key-value store (bool and float; absent reads false / 0.0) kept in one
// file. flush() writes a temporary file of its own (a unique name beside the store), syncs it and
// renames it over the old one, so a crash leaves either the old or the new content and two games
// on one store never lose it. A regular file that cannot be read or parsed (or is larger than any
// store the game writes) is moved aside, logged in one line, and the store starts empty; a path
// that names anything else (a directory, a device, a FIFO) is never opened, moved or replaced:
// that is logged once and the store keeps its values in memory only. The file is text: a header
// line "planecare-store 1", then one "bool <key> true|false" or "float <key> <value>" line per
// key.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Store {
public:
    // A store file larger than this is not one the game wrote.
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

    // Loads path now (a missing file is simply an empty store).
    explicit Store(std::string path);
    bool getBool(const std::string& key) const;
    float getFloat(const std::string& key) const;
    void setBool(const std::string& key, bool v);
    void setFloat(const std::string& key, float v);
    // Returns false (and logs) when the file could not be written; the values stay in memory.
    // A store that does not save returns false at once.
    bool flush();
    // False when the path names something other than a regular file: nothing is ever written.
    bool saves() const { return saves_; }
    // Called after every flush that saved the file (the browser copies the file to its lasting
    // storage then); nullptr: nothing.
    void setOnFlushed(std::function<void()> onFlushed) { onFlushed_ = std::move(onFlushed); }
    const std::string& path() const { return path_; }
    using Value = std::variant<bool, float>;
    const std::map<std::string, Value>& values() const { return values_; }

    // Why `path` cannot hold a store ("a directory, not a regular file" ...), or an empty string
    // when it is a regular file or nothing is there yet.
    static std::string unusablePath(const std::string& path);
    // The file's text -> values; false with `error` saying where it went wrong.
    static bool parse(std::string_view text, std::map<std::string, Value>& values,
                      std::string& error);

    // Keys are non-empty and contain no whitespace or control characters; other keys are refused
    // with a log line.
    static bool isValidKey(const std::string& key);
    // Tests only: called inside flush() after the temporary file is synced, before the rename
    // (a test kills the process there to stand for a crash). nullptr removes it.
    static void setBeforeRenameHookForTests(void (*hook)());

private:
    void load();
    // Moves the unusable file aside; anything but a regular file stays where it is.
    void moveAside(const std::string& reason);
    void stopSaving(const std::string& what);
    void removeStaleTemporaries() const;
    std::string path_;
    bool saves_ = true;
    std::map<std::string, Value> values_;
    std::function<void()> onFlushed_;
};

} // namespace engine
