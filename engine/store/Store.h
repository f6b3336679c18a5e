// Store: the persistent key-value store (bool and float; absent reads false / 0.0) kept in one
// file. flush() writes a temporary file, syncs it and renames it over the old one, so a crash
// leaves either the old or the new content. A file that cannot be read or parsed is moved aside,
// logged in one line, and the store starts empty.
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

private:
    void load();
    std::string path_;
    std::map<std::string, Value> values_;
};

} // namespace engine
