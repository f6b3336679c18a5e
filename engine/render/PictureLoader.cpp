// PictureLoader: one worker thread over a queue (jobs in, prepared pictures out), or the same
// work done at once. Needs PngCodec and Resample.
#include "engine/render/PictureLoader.h"

#include "engine/render/Resample.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace engine {
namespace {

std::uint8_t* pixelAt(PixelImage& img, int x, int y) {
    return img.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                                static_cast<std::size_t>(x)) *
                                   4;
}

bool hasNoTransparentPixel(const PixelImage& img) {
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) {
        if (img.pixels[i] != 0xff) {
            return false;
        }
    }
    return true;
}

// Gives fully transparent pixels the average colour of their visible neighbours (alpha stays 0),
// so that a filtered sample across the outline blends towards the picture's own colour. The
// colour bytes are averaged one by one, whatever their order.
void bleedColour(PixelImage& img) {
    const PixelImage src = img;
    const int w = img.width, h = img.height;
    auto px = [&](int x, int y) {
        return src.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(x)) *
                                       4;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (px(x, y)[3] != 0) {
                continue;
            }
            unsigned sum[3] = {0, 0, 0}, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || px(nx, ny)[3] == 0) {
                        continue;
                    }
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += px(nx, ny)[k];
                    }
                    ++n;
                }
            }
            if (n > 0) {
                std::uint8_t* out = pixelAt(img, x, y);
                for (int k = 0; k < 3; ++k) {
                    out[k] = static_cast<std::uint8_t>(sum[k] / n);
                }
            }
        }
    }
}

// The picture with its outermost pixels repeated one pixel outwards, so that filtering at the
// quad's edge samples the picture and not its neighbour on the page.
PixelImage framed(const PixelImage& s) {
    PixelImage f;
    f.width = s.width + 2;
    f.height = s.height + 2;
    f.pixels.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4);
    const std::size_t row = static_cast<std::size_t>(s.width) * 4;
    for (int y = 0; y < f.height; ++y) {
        const int sy = std::clamp(y - 1, 0, s.height - 1);
        const std::uint8_t* src = s.pixels.data() + static_cast<std::size_t>(sy) * row;
        std::uint8_t* dst = pixelAt(f, 0, y);
        std::memcpy(dst + 4, src, row);
        std::memcpy(dst, src, 4);
        std::memcpy(dst + 4 + row, src + row - 4, 4);
    }
    return f;
}

} // namespace

PreparedPicture preparePicture(const PictureJob& job) {
    PixelImage img;
    std::string why;
    if (!decodePng(job.bytes, job.order, img, why, job.shrink)) {
        PreparedPicture failed;
        failed.key = job.key;
        failed.why = why;
        return failed;
    }
    PreparedPicture out = preparePixels(job, std::move(img));
    out.why = why;
    return out;
}

PreparedPicture preparePixels(const PictureJob& job, PixelImage img) {
    PreparedPicture out;
    out.key = job.key;
    out.framed = job.framed;
    if (job.width > 0 && job.height > 0 && (job.width != img.width || job.height != img.height)) {
        img = resample(img, job.width, job.height);
    }
    out.opaque = hasNoTransparentPixel(img);
    if (!out.opaque) {
        bleedColour(img);
    }
    out.pixels = job.framed ? framed(img) : std::move(img);
    out.ok = true;
    return out;
}

PictureLoader::PictureLoader(bool threaded) : threaded_(threaded) {
    if (threaded_) {
        // Two where the machine has the cores: a scene's pictures come in half the time.
        const unsigned workers = std::thread::hardware_concurrency() >= 4 ? 2 : 1;
        for (unsigned i = 0; i < workers; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    }
}

PictureLoader::~PictureLoader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void PictureLoader::ask(PictureJob job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++outstanding_[job.key];
        job.epoch = epoch_;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool PictureLoader::asked(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outstanding_.count(key) != 0;
}

bool PictureLoader::idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outstanding_.empty();
}

std::optional<PreparedPicture> PictureLoader::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (done_.empty()) {
        return std::nullopt;
    }
    PreparedPicture p = std::move(done_.front());
    done_.pop_front();
    if (--outstanding_[p.key] <= 0) {
        outstanding_.erase(p.key);
    }
    return p;
}

PreparedPicture PictureLoader::wait(const std::string& key) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Still queued behind others: made here at once rather than waited for.
    const auto queued = std::find_if(queue_.begin(), queue_.end(),
                                     [&](const PictureJob& j) { return j.key == key; });
    if (queued != queue_.end()) {
        PictureJob job = std::move(*queued);
        queue_.erase(queued);
        lock.unlock();
        PreparedPicture p = preparePicture(job);
        lock.lock();
        if (--outstanding_[key] <= 0) {
            outstanding_.erase(key);
        }
        ready_.notify_all();
        return p;
    }
    for (;;) {
        const auto it = std::find_if(done_.begin(), done_.end(),
                                     [&](const PreparedPicture& p) { return p.key == key; });
        if (it != done_.end()) {
            PreparedPicture p = std::move(*it);
            done_.erase(it);
            if (--outstanding_[key] <= 0) {
                outstanding_.erase(key);
            }
            return p;
        }
        if (outstanding_.count(key) == 0) {
            PreparedPicture none;
            none.key = key;
            none.why = "never asked for";
            return none;
        }
        ready_.wait(lock);
    }
}

bool PictureLoader::waitForAny(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!threaded_) {
        // No worker: the next one made here, now.
        if (queue_.empty()) {
            return !done_.empty();
        }
        PictureJob job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        PreparedPicture p = preparePicture(job);
        lock.lock();
        done_.push_back(std::move(p));
        return true;
    }
    return ready_.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
        return !done_.empty() || outstanding_.empty();
    }) && !done_.empty();
}

void PictureLoader::cancelAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    // What a worker is on now is dropped when it is done, even if its key is asked for again
    // meanwhile (that is another job).
    ++epoch_;
    queue_.clear();
    done_.clear();
    outstanding_.clear();
}

void PictureLoader::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) {
            return;
        }
        PictureJob job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        PreparedPicture p = preparePicture(job);
        lock.lock();
        if (job.epoch == epoch_) {
            done_.push_back(std::move(p));
        }
        ready_.notify_all();
    }
}

} // namespace engine
