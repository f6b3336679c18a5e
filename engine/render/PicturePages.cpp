// PicturePages: read each picture, have it made (PictureLoader), place it and keep the pages (see
// PicturePages.h). Needs Assets and RegularFile (what may be read and decoded), the loader and the
// log (tag "render").
#include "engine/render/PicturePages.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/RegularFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {
namespace {

constexpr const char* kSoftDotKey = "<soft dot>";
constexpr const char* kMemoryPrefix = "embedded picture of ";

// The texture coordinate of texel edge `x` of `size`: the nearest float at or above x / size
// whose product with size is not below x, so that a renderer taking (int)(u * size) finds x.
float texCoord(int x, int size) {
    const auto s = static_cast<float>(size);
    float u = static_cast<float>(x) / s;
    while (u * s < static_cast<float>(x)) {
        u = std::nextafter(u, 2.0f);
    }
    return u;
}

} // namespace

PicturePages::PicturePages(PageTextures& textures, bool threaded)
    : textures_(textures), loader_(threaded) {
#if defined(__GLIBC__)
    // Pictures and pages are the big allocations, made and freed a scene at a time on several
    // threads: a fixed threshold maps each of a quarter megabyte or more on its own, so that it
    // goes back to the system when freed (glibc's moving threshold would keep the freed pages of
    // one scene resident beside the next scene's, in other threads' heaps).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

PicturePages::~PicturePages() {
    cancelLoads();
    dropAllPages();
}

bool PicturePages::setScale(float x, float y) {
    if (!(x > 0) || !(y > 0) || (x == scaleX_ && y == scaleY_)) {
        return false;
    }
    scaleX_ = x;
    scaleY_ = y;
    cancelLoads();
    dropAllPages();
    // Failures stay failures: they are not read (nor logged) again.
    std::erase_if(byKey_, [](const auto& entry) { return entry.second != nullptr; });
    hasSoftDot_ = false;
    ++generation_;
    return true;
}

PixelRect PicturePages::loadSize(int w, int h, Size drawn) const {
    if (!(scaleX_ > 0) || !(scaleY_ > 0)) {
        return {0, 0, w, h};
    }
    const auto side = [](int decoded, float scale, float wanted) {
        const float atScale = static_cast<float>(decoded) * scale;
        const float made =
            wanted > 0 ? std::clamp(wanted, 0.5f * atScale, 2.0f * atScale) : atScale;
        return std::clamp(static_cast<int>(std::lround(made)), 1,
                          static_cast<int>(kMaxPictureSide));
    };
    return {0, 0, side(w, scaleX_, drawn.width), side(h, scaleY_, drawn.height)};
}

std::size_t PicturePages::budgetBytes() const {
    const double texelsPerUnit =
        scaleX_ > 0 && scaleY_ > 0 ? static_cast<double>(scaleX_) * scaleY_ : 1.0;
    return std::max(kBudgetBytes,
                    static_cast<std::size_t>(static_cast<double>(kBudgetBytes) * texelsPerUnit));
}

std::optional<PixelRect> PicturePages::withinBudget(PixelRect size, std::size_t freed) const {
    constexpr int kMostHalvings = 4;
    const std::size_t budget = budgetBytes();
    const std::size_t held = textureBytes() + reservedBytes_ - std::min(freed, textureBytes());
    // One picture alone takes at most an eighth of it (and no more than that is made at once on
    // each worker thread).
    const std::size_t room = std::min(held < budget ? budget - held : 0, budget / 8);
    const auto bytes = [](const PixelRect& r) {
        const int pad = r.w < kSharedLimit && r.h < kSharedLimit ? 2 * kPadding : 0;
        return static_cast<std::size_t>(r.w + pad) * static_cast<std::size_t>(r.h + pad) * 4;
    };
    PixelRect made = size;
    for (int halvings = 0; bytes(made) > room; ++halvings) {
        if (halvings == kMostHalvings) {
            return std::nullopt;
        }
        made.w = std::max(1, (made.w + 1) / 2);
        made.h = std::max(1, (made.h + 1) / 2);
    }
    return made;
}

void PicturePages::sayOverBudget(const std::string& key, const std::string& what) {
    if (saidOverBudget_.insert(key).second) {
        log(LogPriority::Warn, "render",
            "picture %s %s: the pictures' memory budget (%zu MB) has no more room", key.c_str(),
            what.c_str(), budgetBytes() >> 20);
    }
}

void PicturePages::unreserve(const std::string& key) {
    const auto it = reserved_.find(key);
    if (it != reserved_.end()) {
        reservedBytes_ -= it->second;
        reserved_.erase(it);
    }
}

std::optional<PictureJob> PicturePages::job(const std::string& key, std::string bytes, Size decoded,
                                            Size drawn, std::size_t freed) {
    const int w = static_cast<int>(decoded.width), h = static_cast<int>(decoded.height);
    const PixelRect wanted = loadSize(w, h, drawn);
    const std::optional<PixelRect> size = withinBudget(wanted, freed);
    if (!size) {
        sayOverBudget(key, "is drawn as a magenta box");
        return std::nullopt;
    }
    if (size->w != wanted.w || size->h != wanted.h) {
        sayOverBudget(key, "made at " + std::to_string(size->w) + " x " + std::to_string(size->h) +
                               " instead of " + std::to_string(wanted.w) + " x " +
                               std::to_string(wanted.h));
    }
    PictureJob j;
    j.key = key;
    j.bytes = std::move(bytes);
    j.order = textures_.pixelOrder();
    j.width = size->w;
    j.height = size->h;
    j.framed = size->w < kSharedLimit && size->h < kSharedLimit;
    // Made at half its size or less: averaged down while it is decoded, never held whole (a
    // 4096 x 4096 picture would take 64 MB for a moment).
    while (w / (2 * j.shrink) >= j.width && h / (2 * j.shrink) >= j.height) {
        j.shrink *= 2;
    }
    // A shared picture takes its padding too.
    const int pad = j.framed ? 2 * kPadding : 0;
    unreserve(key);
    reserved_[key] =
        static_cast<std::size_t>(j.width + pad) * static_cast<std::size_t>(j.height + pad) * 4;
    reservedBytes_ += reserved_[key];
    return j;
}

void PicturePages::request(const std::string& path, Size drawn) {
    if (lookUp(path) || inFlight(path)) {
        return;
    }
    std::string bytes;
    if (!readPicture(path, bytes)) {
        refuse(path);
        return;
    }
    if (std::optional<PictureJob> j =
            job(path, std::move(bytes), *Assets::pictureSize(path), drawn)) {
        loader_.ask(std::move(*j));
    } else {
        refuse(path);
    }
}

const PagedPicture* PicturePages::picture(const std::string& path, Size drawn) {
    if (const auto known = lookUp(path)) {
        return *known;
    }
    if (uploadNow(path)) {
        return lookUp(path).value_or(nullptr);
    }
    request(path, drawn);
    if (const auto refused = lookUp(path)) {
        return *refused;
    }
    std::vector<PreparedPicture> ready;
    ready.push_back(takeOrWait(path));
    install(ready);
    uploadNow(path);
    return lookUp(path).value_or(nullptr);
}

PreparedPicture PicturePages::takeOrWait(const std::string& key) {
    const auto it = std::find_if(held_.begin(), held_.end(),
                                 [&](const PreparedPicture& p) { return p.key == key; });
    if (it == held_.end()) {
        return loader_.wait(key);
    }
    PreparedPicture p = std::move(*it);
    held_.erase(it);
    return p;
}

const PagedPicture* PicturePages::remake(const std::string& path, Size drawn) {
    const auto known = lookUp(path);
    if (!known || *known == nullptr) {
        return picture(path, drawn);
    }
    const PagedPicture& pic = **known;
    const std::optional<Size> decoded = Assets::pictureSize(path);
    if (!decoded || inFlight(path)) {
        // One new version at a time: the one on its way may already be at this size.
        return *known;
    }
    // Its own page (or slot) goes when the new one takes its place.
    const std::size_t own =
        static_cast<std::size_t>(pic.rect.w) * static_cast<std::size_t>(pic.rect.h) * 4;
    const std::optional<PixelRect> size = withinBudget(
        loadSize(static_cast<int>(decoded->width), static_cast<int>(decoded->height), drawn), own);
    std::string bytes;
    if (size && (size->w != pic.rect.w || size->h != pic.rect.h) && readPicture(path, bytes)) {
        // It takes the old one's place when it is uploaded; the old one is drawn until then.
        if (std::optional<PictureJob> j = job(path, std::move(bytes), *decoded, drawn, own)) {
            loader_.ask(std::move(*j));
        }
    }
    return *known;
}

const PagedPicture* PicturePages::pictureFromMemory(const std::string& key,
                                                    const std::string& bytes) {
    if (const auto known = lookUp(key)) {
        return *known;
    }
    const char* why = "";
    const std::optional<PngHeader> header = readPngHeader(bytes, why);
    if (!header) {
        log(LogPriority::Warn, "render", "cannot decode %s (%s)", key.c_str(), why);
        return refuse(key);
    }
    if (!inFlight(key)) {
        std::optional<PictureJob> j =
            job(key, bytes, {static_cast<float>(header->width), static_cast<float>(header->height)},
                {});
        if (!j) {
            return refuse(key);
        }
        loader_.ask(std::move(*j));
    }
    std::vector<PreparedPicture> ready;
    ready.push_back(takeOrWait(key));
    install(ready);
    uploadNow(key);
    return lookUp(key).value_or(nullptr);
}

bool PicturePages::installReady(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    const auto left = [&] {
        return seconds -
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Without workers nothing is made unless it is made here: one picture at least each call,
    // however short the time, so that pictures asked for while a scene runs alone come too.
    bool madeOne = loader_.threaded();
    for (;;) {
        while (std::optional<PreparedPicture> p = loader_.take()) {
            held_.push_back(std::move(*p));
        }
        if (loader_.idle()) {
            // All of them together, so that they share pages made for them; uploaded a few at a
            // time, each only when the time left holds it (as long as pictures of its size have
            // taken), but one at least in a call that has its time still whole or was given none.
            install(held_);
            held_.clear();
            bool uploaded = false;
            while (!uploads_.empty()) {
                const Upload& next = uploads_.front();
                const double bytes = 4.0 * next.picture.pixels.width * next.picture.pixels.height;
                // A call given no time only asks that things move on: one upload.
                const bool fresh = seconds <= 0 || left() >= seconds * kFreshShare;
                if (!(bytes * uploadSecondsPerByte_ <= left()) && (uploaded || !fresh)) {
                    break;
                }
                const auto before = std::chrono::steady_clock::now();
                uploadNext();
                const double took =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - before)
                        .count();
                if (bytes >= kMeasuredBytes) {
                    // The slow ones count most: a long frame is what this must avoid.
                    uploadSecondsPerByte_ =
                        std::max(took / bytes, 0.75 * uploadSecondsPerByte_ + 0.25 * took / bytes);
                }
                uploaded = true;
            }
            return uploads_.empty();
        }
        if (!(left() > 0) && madeOne) {
            return false;
        }
        madeOne = true;
        // Waiting keeps a share of the time for placing and uploading what comes.
        loader_.waitForAny(std::max(0.0, left() - seconds * kUploadShare));
    }
}

void PicturePages::uploadNext() {
    if (uploads_.empty()) {
        return;
    }
    Upload u = std::move(uploads_.front());
    uploads_.pop_front();
    if (!u.at.shared) {
        const int page = newPage(u.picture.pixels.width, u.picture.pixels.height, false);
        if (page < 0) {
            refuse(u.picture.key);
            return;
        }
        u.at.page = page;
        ++pages_[static_cast<std::size_t>(page)].pictures;
    }
    keep(u.picture, u.at);
}

bool PicturePages::uploadNow(const std::string& key) {
    const auto it = std::find_if(uploads_.begin(), uploads_.end(),
                                 [&](const Upload& u) { return u.picture.key == key; });
    if (it == uploads_.end()) {
        return false;
    }
    std::rotate(uploads_.begin(), it, it + 1);
    uploadNext();
    return true;
}

void PicturePages::dropUploads(const std::unordered_set<std::string>* keep) {
    for (auto it = uploads_.begin(); it != uploads_.end();) {
        if (keep != nullptr && keep->count(it->picture.key) != 0) {
            ++it;
            continue;
        }
        if (it->at.shared) {
            Page& page = pages_[static_cast<std::size_t>(it->at.page)];
            --page.pictures;
            page.freeSlots.push_back(it->at.slot);
        }
        unreserve(it->picture.key);
        it = uploads_.erase(it);
    }
}

bool PicturePages::coming(const std::string& path) const {
    return !lookUp(path) && inFlight(path);
}

bool PicturePages::inFlight(const std::string& key) const {
    const auto is = [&](const PreparedPicture& p) { return p.key == key; };
    return loader_.asked(key) || std::any_of(held_.begin(), held_.end(), is) ||
           std::any_of(uploads_.begin(), uploads_.end(),
                       [&](const Upload& u) { return u.picture.key == key; });
}

void PicturePages::finishLoads() {
    while (!installReady(1.0)) {
    }
}

void PicturePages::cancelLoads() {
    loader_.cancelAll();
    held_.clear();
    dropUploads(nullptr);
    dropEmptyPages();
    reserved_.clear();
    reservedBytes_ = 0;
}

const PagedPicture* PicturePages::add(const std::string& key, PixelImage s) {
    if (s.width <= 0 || s.height <= 0) {
        return refuse(key);
    }
    // Already decoded: the rest of the making, here.
    PictureJob j;
    j.key = key;
    j.width = s.width;
    j.height = s.height;
    j.framed = s.width < kSharedLimit && s.height < kSharedLimit;
    std::vector<PreparedPicture> ready;
    ready.push_back(preparePixels(j, std::move(s)));
    install(ready);
    uploadNow(key);
    return lookUp(key).value_or(nullptr);
}

void PicturePages::install(std::vector<PreparedPicture>& ready) {
    // The tallest first: shelves fill best that way.
    std::stable_sort(ready.begin(), ready.end(), [](const auto& a, const auto& b) {
        return a.pixels.height > b.pixels.height;
    });
    std::vector<PreparedPicture*> unplaced;
    for (PreparedPicture& p : ready) {
        const bool file = p.key.rfind(kMemoryPrefix, 0) != 0;
        // A file's key is its path; the key of a picture from memory says what it is.
        const char* noun = file ? "picture " : "";
        if (!p.ok) {
            log(LogPriority::Warn, "render", "cannot decode %s%s (%s)%s", noun, p.key.c_str(),
                p.why.c_str(), file ? "; drawing a magenta box" : "");
            if (!lookUp(p.key)) {
                refuse(p.key);
            }
            continue;
        }
        if (!p.why.empty()) {
            log(LogPriority::Warn, "render", "%s%s is damaged but drawn (%s)", noun, p.key.c_str(),
                p.why.c_str());
        }
        // A picture made anew is placed beside the one it had, whose place it takes when it is
        // uploaded (remember()).
        if (!p.framed) {
            // Its page is made when it is uploaded.
            const PixelRect whole{0, 0, p.pixels.width, p.pixels.height};
            queue(p, {.page = -1, .shared = false, .rect = whole, .slot = whole});
            continue;
        }
        if (const std::optional<Placement> at = placeOnLivePage(p.pixels.width, p.pixels.height)) {
            queue(p, *at);
        } else {
            unplaced.push_back(&p);
        }
    }
    // The rest together, on pages made for them.
    while (!unplaced.empty()) {
        std::vector<std::pair<int, int>> sizes;
        for (const PreparedPicture* p : unplaced) {
            sizes.emplace_back(p->pixels.width, p->pixels.height);
        }
        std::vector<PixelRect> slots;
        const int page = newPageFor(sizes, slots);
        std::vector<PreparedPicture*> left;
        for (std::size_t i = 0; i < unplaced.size(); ++i) {
            PreparedPicture& p = *unplaced[i];
            if (page < 0) {
                log(LogPriority::Warn, "render", "no room for picture %s", p.key.c_str());
                refuse(p.key);
            } else if (slots[i].w > 0) {
                const PixelRect& slot = slots[i];
                queue(p, {.page = page,
                          .shared = true,
                          .rect = {slot.x + kPadding, slot.y + kPadding, slot.w - 2 * kPadding,
                                   slot.h - 2 * kPadding},
                          .slot = slot});
            } else {
                left.push_back(&p);
            }
        }
        unplaced.swap(left);
    }
}

void PicturePages::queue(PreparedPicture& p, const Placement& at) {
    if (at.shared) {
        ++pages_[static_cast<std::size_t>(at.page)].pictures; // its slot is taken from now on
    }
    uploads_.push_back({std::move(p), at});
}

const PagedPicture* PicturePages::keep(const PreparedPicture& p, const Placement& at) {
    if (at.shared) {
        // Framed: the picture with its edge repeated one pixel outwards, in one piece.
        textures_.updateTexture(at.page,
                                {at.rect.x - 1, at.rect.y - 1, at.rect.w + 2, at.rect.h + 2},
                                p.pixels.pixels.data());
    } else {
        textures_.updateTexture(at.page, at.rect, p.pixels.pixels.data());
    }
    unreserve(p.key);
    return remember(p.key, at, p.opaque);
}

std::optional<PicturePages::Placement> PicturePages::placeOnLivePage(int framedW, int framedH) {
    // Framed sizes: the picture and one pixel around it; its slot has the whole padding.
    const int w = framedW - 2, h = framedH - 2;
    const int slotW = w + 2 * kPadding, slotH = h + 2 * kPadding;
    for (int i = 0; i < pageCount(); ++i) {
        Page& p = pages_[static_cast<std::size_t>(i)];
        PixelRect slot;
        if (p.live && p.shared && packOnPage(p, slotW, slotH, slot)) {
            return Placement{.page = i,
                             .shared = true,
                             .rect = {slot.x + kPadding, slot.y + kPadding, w, h},
                             .slot = slot};
        }
    }
    return std::nullopt;
}

int PicturePages::newPageFor(const std::vector<std::pair<int, int>>& sizes,
                             std::vector<PixelRect>& slots) {
    // Packed on a page of the largest size first, then made as large as what it took.
    Page plan;
    plan.w = plan.h = kPageSize;
    PixelRect patch;
    packOnPage(plan, kWhiteSize, kWhiteSize, patch);
    slots.assign(sizes.size(), PixelRect{});
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int slotW = sizes[i].first - 2 + 2 * kPadding;
        const int slotH = sizes[i].second - 2 + 2 * kPadding;
        PixelRect slot;
        if (packOnPage(plan, slotW, slotH, slot)) {
            slots[i] = slot;
        }
    }
    int usedW = 0, usedH = 0;
    for (const Shelf& s : plan.shelves) {
        usedW = std::max(usedW, s.x);
        usedH = std::max(usedH, s.y + s.height);
    }
    const int page = newPage(usedW, usedH, true);
    if (page < 0) {
        return -1;
    }
    Page& made = pages_[static_cast<std::size_t>(page)];
    made.shelves = plan.shelves;
    addWhite(page, patch);
    return page;
}

std::optional<const PagedPicture*> PicturePages::lookUp(const std::string& key) const {
    const auto it = byKey_.find(key);
    if (it == byKey_.end()) {
        return std::nullopt;
    }
    return it->second.get();
}

const PagedPicture* PicturePages::refuse(const std::string& key) {
    unreserve(key);
    // A picture that could not be made anew keeps the one it has.
    const auto it = byKey_.try_emplace(key, nullptr).first;
    return it->second.get();
}

bool PicturePages::decodable(const std::string& bytes, const std::string& key) {
    const char* why = "";
    if (!readPngHeader(bytes, why)) {
        log(LogPriority::Warn, "render", "cannot decode picture %s (%s)", key.c_str(), why);
        return false;
    }
    return true;
}

bool PicturePages::readPicture(const std::string& path, std::string& bytes) {
    if (!Assets::pictureSize(path)) {
        return false;
    }
    RegularFile file(path);
    if (!file.readAll(kMaxPictureFileBytes, bytes)) {
        log(LogPriority::Warn, "render", "cannot read picture %s (%s); drawing a magenta box",
            path.c_str(), file.problem().c_str());
        return false;
    }
    return decodable(bytes, path);
}

std::uint8_t PicturePages::softDotAlpha(int x, int y) {
    const float c = kSoftDotSize * 0.5f;
    const float dx = (static_cast<float>(x) + 0.5f - c) / c;
    const float dy = (static_cast<float>(y) + 0.5f - c) / c;
    const float t = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
    return static_cast<std::uint8_t>(std::lround(t * t * 255.0f));
}

int PicturePages::textureCount() const {
    return static_cast<int>(
        std::count_if(pages_.begin(), pages_.end(), [](const Page& p) { return p.live; }));
}

std::size_t PicturePages::textureBytes() const {
    std::size_t bytes = 0;
    for (const Page& p : pages_) {
        if (p.live) {
            bytes += static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h) * 4;
        }
    }
    return bytes;
}

PagedPicture PicturePages::regionOf(int page, const PixelRect& r) const {
    const int w = pageWidth(page), h = pageHeight(page);
    PagedPicture pic;
    pic.page = page;
    pic.rect = r;
    pic.width = r.w;
    pic.height = r.h;
    pic.u0 = texCoord(r.x, w);
    pic.v0 = texCoord(r.y, h);
    pic.u1 = texCoord(r.x + r.w, w);
    pic.v1 = texCoord(r.y + r.h, h);
    return pic;
}

const PagedPicture* PicturePages::remember(const std::string& key, const Placement& at,
                                           bool opaque) {
    PagedPicture made = regionOf(at.page, at.rect);
    made.slot = at.slot;
    made.opaque = opaque;
    std::unique_ptr<PagedPicture>& entry = byKey_[key];
    if (entry == nullptr) {
        entry = std::make_unique<PagedPicture>(made);
    } else {
        // Made anew: the one it had gives back its place, and what was handed out for it shows
        // the new one from now on.
        freePlace(*entry);
        *entry = made;
    }
    return entry.get();
}

int PicturePages::newPage(int w, int h, bool shared) {
    // A page released earlier leaves its number free.
    const auto released =
        std::find_if(pages_.begin(), pages_.end(), [](const Page& p) { return !p.live; });
    const int number = static_cast<int>(released - pages_.begin());
    if (!textures_.createTexture(number, w, h)) {
        return -1;
    }
    Page page;
    page.live = true;
    page.w = w;
    page.h = h;
    page.shared = shared;
    if (released == pages_.end()) {
        pages_.push_back(std::move(page));
    } else {
        *released = std::move(page);
    }
    return number;
}

int PicturePages::newSharedPage() {
    const int index = newPage(kWhiteSize, kWhiteSize, true);
    if (index < 0) {
        return -1;
    }
    PixelRect patch;
    packOnPage(pages_[static_cast<std::size_t>(index)], kWhiteSize, kWhiteSize, patch);
    addWhite(index, patch);
    return index;
}

void PicturePages::addWhite(int index, const PixelRect& patch) {
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(kWhiteSize * kWhiteSize * 4),
                                          0xff);
    textures_.updateTexture(index, patch, white.data());
    Page& page = pages_[static_cast<std::size_t>(index)];
    // Only the inner texels: filtering at the edge of the patch must still read pure white.
    page.white = regionOf(index, {patch.x + 2, patch.y + 2, kWhiteSize - 4, kWhiteSize - 4});
    page.white.opaque = true;
    page.hasWhite = true;
}

bool PicturePages::packOnPage(Page& page, int w, int h, PixelRect& slot) {
    if (w > page.w || h > page.h) {
        return false;
    }
    // A slot freed by a released picture first (pictures come back at the same sizes), the
    // smallest that fits.
    auto freed = page.freeSlots.end();
    for (auto it = page.freeSlots.begin(); it != page.freeSlots.end(); ++it) {
        if (it->w >= w && it->h >= h &&
            (freed == page.freeSlots.end() || it->w * it->h < freed->w * freed->h)) {
            freed = it;
        }
    }
    if (freed != page.freeSlots.end()) {
        slot = *freed;
        page.freeSlots.erase(freed);
        return true;
    }
    // Best fit among the shelves not much taller than the picture; a new shelf before a
    // wasteful one; a wasteful one before none.
    auto bestShelf = [&](bool anyHeight) {
        Shelf* best = nullptr;
        for (Shelf& s : page.shelves) {
            const bool fits = h <= s.height && s.x + w <= page.w;
            if (fits && (anyHeight || s.height <= 2 * h) &&
                (best == nullptr || s.height < best->height)) {
                best = &s;
            }
        }
        return best;
    };
    Shelf* best = bestShelf(false);
    if (best == nullptr) {
        const int top =
            page.shelves.empty() ? 0 : page.shelves.back().y + page.shelves.back().height;
        if (top + h <= page.h) {
            page.shelves.push_back({top, h, 0});
            best = &page.shelves.back();
        } else {
            best = bestShelf(true);
        }
    }
    if (best == nullptr) {
        return false;
    }
    slot = {best->x, best->y, w, h};
    best->x += w;
    return true;
}

void PicturePages::dropPage(int page) {
    Page& p = pages_[static_cast<std::size_t>(page)];
    if (p.live) {
        textures_.freeTexture(page);
    }
    p = Page{};
}

void PicturePages::dropAllPages() {
    for (int i = 0; i < pageCount(); ++i) {
        dropPage(i);
    }
}

void PicturePages::freePlace(const PagedPicture& pic) {
    Page& page = pages_[static_cast<std::size_t>(pic.page)];
    --page.pictures;
    if (page.shared) {
        page.freeSlots.push_back(pic.slot);
    }
    if (page.live && page.pictures <= 0) {
        dropPage(pic.page);
    }
}

void PicturePages::dropEmptyPages() {
    for (int i = 0; i < pageCount(); ++i) {
        const Page& p = pages_[static_cast<std::size_t>(i)];
        if (p.live && p.pictures <= 0) {
            dropPage(i);
        }
    }
}

void PicturePages::keepOnly(const std::unordered_set<std::string>& keep) {
    dropUploads(&keep);
    bool dropped = false;
    for (auto it = byKey_.begin(); it != byKey_.end();) {
        const PagedPicture* pic = it->second.get();
        if (pic == nullptr || it->first == kSoftDotKey || keep.count(it->first) != 0) {
            ++it;
            continue;
        }
        freePlace(*pic);
        it = byKey_.erase(it);
        dropped = true;
    }
    dropEmptyPages();
    if (dropped) {
        ++generation_;
    }
}

const PagedPicture* PicturePages::whitePatch(int page) {
    if (page < 0 || page >= pageCount()) {
        return nullptr;
    }
    const Page& p = pages_[static_cast<std::size_t>(page)];
    return p.live && p.hasWhite ? &p.white : nullptr;
}

const PagedPicture* PicturePages::anyWhitePatch() {
    for (int i = 0; i < pageCount(); ++i) {
        if (const PagedPicture* white = whitePatch(i)) {
            return white;
        }
    }
    return whitePatch(newSharedPage());
}

const PagedPicture& PicturePages::softDot() {
    if (!hasSoftDot_) {
        hasSoftDot_ = true;
        PixelImage dot;
        dot.width = dot.height = kSoftDotSize;
        dot.pixels.resize(static_cast<std::size_t>(kSoftDotSize * kSoftDotSize * 4));
        for (int y = 0; y < kSoftDotSize; ++y) {
            for (int x = 0; x < kSoftDotSize; ++x) {
                std::uint8_t* p =
                    dot.pixels.data() +
                    (static_cast<std::size_t>(y) * kSoftDotSize + static_cast<std::size_t>(x)) * 4;
                p[0] = p[1] = p[2] = 255;
                p[3] = softDotAlpha(x, y);
            }
        }
        if (const PagedPicture* p = add(kSoftDotKey, std::move(dot))) {
            softDot_ = *p;
        } else if (const PagedPicture* white = anyWhitePatch()) {
            softDot_ = *white;
        } else {
            softDot_.page = 0;
        }
    }
    return softDot_;
}

} // namespace engine
