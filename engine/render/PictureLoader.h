// PictureLoader: the work of making a picture from its file's bytes (decode, resample to its
// load size, the opaque test, colour bled into transparent pixels, the edge repeated for a shared
// page), done off the main thread where the platform has threads (two workers on a machine of
// four cores or more, else one; in the order asked)
// and on the main thread a picture at a time, as the frame's time allows, where it has none. The
// main thread places and uploads what is ready (PicturePages). What libpng says comes back with the
// result, for the main thread's one log line.
#pragma once

#include "engine/render/PngCodec.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

struct PictureJob {
    std::string key;
    std::string bytes; // the encoded picture
    PixelOrder order = PixelOrder::Rgba;
    int width = 0, height = 0; // its load size
    bool framed = false;       // for a shared page: its edge repeated one pixel outwards
    int shrink = 1;            // decoded that many times smaller (see decodePng)
    unsigned epoch = 0;        // the loader's, when it was asked for (set by ask())
};

struct PreparedPicture {
    std::string key;
    bool ok = false;
    std::string why;   // libpng's error, or its warnings for a picture that still decoded
    PixelImage pixels; // at the load size, framed when asked
    bool opaque = false;
    bool framed = false;
};

// The whole making, on any thread.
PreparedPicture preparePicture(const PictureJob& job);
// The making of a picture already decoded (job.bytes unused).
PreparedPicture preparePixels(const PictureJob& job, PixelImage decoded);

class PictureLoader {
public:
    // threaded: worker threads prepare the pictures; otherwise they are made on the calling
    // thread, one a call of waitForAny() (or at once by wait()).
    explicit PictureLoader(bool threaded);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    void ask(PictureJob job);
    bool asked(const std::string& key) const;
    bool threaded() const { return threaded_; }
    // Nothing asked is still being prepared or waiting to be taken.
    bool idle() const;
    // A prepared picture, in the order asked, if one is ready.
    std::optional<PreparedPicture> take();
    // The prepared picture for `key` (asked for before): made here when it is still queued,
    // else waited for as long as it takes.
    PreparedPicture wait(const std::string& key);
    // Waits until a picture is ready or `seconds` have passed (without workers: makes the next
    // one); true when one is.
    bool waitForAny(double seconds);
    // Forgets what was asked and not taken yet; what a worker is making now never comes back.
    void cancelAll();

private:
    void work();

    const bool threaded_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, ready_;
    std::deque<PictureJob> queue_;
    std::deque<PreparedPicture> done_;
    std::unordered_map<std::string, int> outstanding_; // asked and not taken, by key
    bool stop_ = false;
    unsigned epoch_ = 0; // moves on with each cancelAll()
    std::vector<std::thread> workers_;
};

} // namespace engine
