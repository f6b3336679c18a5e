// Fuzz target: the store file's parser, and for every text it accepts, a save and a reload that
// give back the same values.
#include "engine/store/Store.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <unistd.h>

// Takes the input through the store and back. Store::parse turns the bytes into a map of bools and
// floats; a refused text must come with an error and ends the run there. An accepted map is set
// into a fresh Store, flushed to a file, read by a second Store on the same path and compared
// value by value. A mismatch aborts, which the fuzzer reports as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, engine::Store::Value> values;
    std::string error;
    if (!engine::Store::parse(text, values, error)) {
        if (error.empty()) {
            std::abort(); // a refusal always says why
        }
        return 0;
    }
    // Made once per process and reused for later inputs; the process id in the name keeps fuzzers
    // running side by side out of each other's folder.
    static const std::string dir = [] {
        const auto d = std::filesystem::temp_directory_path() /
                       ("planecare-fuzz-store-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d.string();
    }();
    const std::string path = dir + "/store";
    {
        engine::Store store(path);
        for (const auto& [key, value] : values) {
            if (const bool* b = std::get_if<bool>(&value)) {
                store.setBool(key, *b);
            } else {
                store.setFloat(key, std::get<float>(value));
            }
        }
        if (!store.flush()) {
            std::abort();
        }
    }
    const engine::Store reloaded(path);
    // The reloaded store has been built by now, so the file can go, and the next input starts
    // without one.
    std::filesystem::remove(path);
    // Floats compare by their text, so that NaN and -0 count as kept.
    if (reloaded.values().size() != values.size()) {
        std::abort();
    }
    for (const auto& [key, value] : values) {
        const auto it = reloaded.values().find(key);
        // The type must survive too: comparing the variant's index first keeps the std::get calls
        // below from throwing.
        if (it == reloaded.values().end() || it->second.index() != value.index()) {
            std::abort();
        }
        if (const float* f = std::get_if<float>(&value)) {
            char a[32], b[32];
            std::snprintf(a, sizeof a, "%a", static_cast<double>(*f));
            std::snprintf(b, sizeof b, "%a", static_cast<double>(std::get<float>(it->second)));
            if (std::string_view(a) != b) {
                std::abort();
            }
        } else if (std::get<bool>(value) != std::get<bool>(it->second)) {
            std::abort();
        }
    }
    return 0;
}
