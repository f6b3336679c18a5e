// Store: the persistent key-value store (bool and float; absent reads false / 0.0) kept in one
// file, which several games may share. flush() saves only what this game changed since it read
// or last saved the file: under an advisory lock on "<store>.lock" it reads the file again, keeps
// every key this game did not change as the file has it (another game may have saved it
// meanwhile), writes the result to a temporary file of its own (a unique name beside the store),
// syncs it and renames it over the old one, so a crash leaves either the old or the new content.
// A flush with nothing changed touches no file.
//
// A file that is damaged (a cut line, a number out of range, a line that is not ours) keeps every
// whole, valid key and is moved aside with one log line; one without the header is not ours and
// keeps nothing. A file or folder this process may not read or write is not damage: that is
// logged once and the store plays without saving, leaving the file as it is. A path that names
// anything but a regular file (a directory, a device, a FIFO) is never opened, moved or replaced
// either. The file is text: a header line "planecare-store 1", then one "bool <key> true|false" or
// "float <key> <value>" line per key.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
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
    // Once true, in this game or in the file, `key` stays true: no save writes it back to false
    // (an unlocked level stays unlocked whatever another game held).
    void keepOnceTrue(const std::string& key) { onceTrue_.insert(key); }
    // Saves what changed. Returns false (and logs, once for a fault that repeats) when the file
    // could not be written; the values stay in memory and the next flush tries again. A store that
    // does not save returns false at once; one with nothing changed returns true without touching
    // any file.
    bool flush();
    // False when the path names something other than a regular file, or a file or folder this
    // process may not read or write: nothing is ever written.
    bool saves() const { return saves_; }
    // Called after every flush that saved the file (the browser copies the file to its lasting
    // storage then); nullptr: nothing.
    void setOnFlushed(std::function<void()> onFlushed) { onFlushed_ = std::move(onFlushed); }
    // Called in every saving flush under the lock, before the file is read again (the browser
    // brings in there what another tab saved); nullptr: nothing.
    void setBeforeReread(std::function<void()> beforeReread) {
        beforeReread_ = std::move(beforeReread);
    }
    const std::string& path() const { return path_; }
    using Value = std::variant<bool, float>;
    const std::map<std::string, Value>& values() const { return values_; }

    // Why `path` cannot hold a store ("a directory, not a regular file" ...), or an empty string
    // when it is a regular file or nothing is there yet.
    static std::string unusablePath(const std::string& path);
    // The file's text -> values. False, with `error` saying where it first went wrong, when the
    // text is not wholly a store; `values` then holds every whole, valid key (none without the
    // header).
    static bool parse(std::string_view text, std::map<std::string, Value>& values,
                      std::string& error);

    // Keys are non-empty and contain no whitespace or control characters; other keys are refused
    // with a log line.
    static bool isValidKey(const std::string& key);
    // Tests only: called inside flush() after the temporary file is synced, before the rename
    // (a test kills the process there to stand for a crash). nullptr removes it.
    static void setBeforeRenameHookForTests(void (*hook)());
    // Tests only: called inside flush() once the lock is held and the file read again, before the
    // merge (a test holds one game there while another saves). nullptr removes it.
    static void setUnderLockHookForTests(void (*hook)());

private:
    enum class Read { Fine, Missing, Damaged, Refused };
    // Reads the file into `values`; Refused means nothing may be written (logged here).
    Read read(std::map<std::string, Value>& values);
    // Moves the unusable file aside; anything but a regular file stays where it is.
    void moveAside(const std::string& reason, std::size_t keptKeys);
    void stopSaving(const std::string& what);
    // A save that failed: logged, unless the last one failed the same way.
    void failed(const std::string& why);
    void removeStaleTemporaries() const;
    bool writeFile(const std::string& text);
    void set(const std::string& key, Value v);
    std::string path_;
    bool saves_ = true;
    std::map<std::string, Value> values_;
    // Keys set since the file was read or saved whose value differs from what was read.
    std::map<std::string, Value> changed_;
    std::set<std::string> onceTrue_;
    bool lockProblemSaid_ = false;
    std::string lastFailure_;
    std::function<void()> onFlushed_;
    std::function<void()> beforeReread_;
};

} // namespace engine
