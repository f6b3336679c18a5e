// Store: the persistent key-value store (bool and float; absent reads false / 0.0) kept in one
// file. flush() writes a temporary file, syncs it and renames it over the old one, so a crash
// leaves either the old or the new content. A file that cannot be read or parsed is moved aside,
// logged in one line, and the store starts empty. The file is text: a header line
// "planecare-store 1", then one "bool <key> true|false" or "float <key> <value>" line per key.
#pragma once

#include <map>
#include <string>
#include <variant>

namespace engine {

class Store {
public:
    // Loads path now (a missing file is simply an empty store).
    explicit Store(std::string path);
    bool getBool(const std::string& key) const;
    float getFloat(const std::string& key) const;
    void setBool(const std::string& key, bool v);
    void setFloat(const std::string& key, float v);
    // Returns false (and logs) when the file could not be written; the values stay in memory.
    bool flush();
    const std::string& path() const { return path_; }
    using Value = std::variant<bool, float>;
    const std::map<std::string, Value>& values() const { return values_; }

    // Keys are non-empty and contain no whitespace or control characters; other keys are refused
    // with a log line.
    static bool isValidKey(const std::string& key);
    // Tests only: called inside flush() after the temporary file is synced, before the rename
    // (a test kills the process there to stand for a crash). nullptr removes it.
    static void setBeforeRenameHookForTests(void (*hook)());

private:
    void load();
    std::string path_;
    std::map<std::string, Value> values_;
};

} // namespace engine
