// PicturePages: every picture the engine draws, kept in a renderer's page textures, the same for
// every platform, so that each picture stands at the same place on the same page with the same
// pixels everywhere. A picture is read (only regular files within the engine's picture limits,
// and only PNG), decoded (PngCodec) on first use, tested for transparent pixels (pictures without
// one are marked opaque, drawn unblended), its transparent pixels given their visible
// neighbours' colour (so that linear filtering of straight alpha shows no dark fringe) and
// placed: pictures smaller than 512 x 512 share pages (shelf packing, 2 px padding, whose inner
// pixel repeats the picture's edge), bigger ones get a page of their own. Pages are sized to what
// they hold: the pictures asked for together (a scene's, request()) are packed onto pages made
// just large enough for them (at most 2048 x 2048) with a white patch for plain coloured quads;
// a picture asked for alone goes where an existing page has room, else onto a page of its own
// size. The soft dot is made once. The work of making a picture (PictureLoader) runs off the main
// thread where there are threads; the main thread places and uploads what is ready, within a
// time it is given (installReady).
// Pictures may be made at another scale than they were drawn at (setScale, loadSize: a box
// filter, see Resample). The decoded pixels are freed once uploaded. Each key is tried once: one
// that cannot be drawn is kept as a failure, so that it is decoded (and logged, one line) only
// once. keepOnly() drops the pictures no running scene uses: their slots are reused by pictures of
// the same size or smaller, and a page left without pictures goes (a new page takes its number).
// The page textures, with the pictures asked for and not uploaded yet, keep within a budget
// (budgetBytes(); the white patches of shared pages aside): a picture that would take them past it,
// or that would take more than an eighth of it alone, is made at half its size until it fits (at
// most four times; it is decoded no larger than needed then, never whole), else drawn as the
// magenta box; each says so in one line, however often it is made. The platform's side is
// PageTextures: it only creates, updates and frees page textures from pixel rectangles. Main thread
// only.
#pragma once

#include "engine/platform/PictureSource.h"
#include "engine/render/PictureLoader.h"
#include "engine/render/PngCodec.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

// A rectangle of page pixels.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct PagedPicture : PictureRegion {
    PixelRect rect; // the picture itself, without padding
    PixelRect slot; // what it takes of a shared page, padding included
};

// What a platform does with pages: textures by page number, from pixel rectangles whose rows are
// the rectangle's width apart, in the platform's pixel order.
class PageTextures {
public:
    virtual ~PageTextures() = default;
    virtual PixelOrder pixelOrder() const { return PixelOrder::Rgba; }
    // A w x h texture for `page`; false (logged) when it cannot be made.
    virtual bool createTexture(int page, int w, int h) = 0;
    virtual void updateTexture(int page, const PixelRect& rect, const std::uint8_t* pixels) = 0;
    virtual void freeTexture(int page) = 0;
};

class PicturePages final : public PictureSource {
public:
    static constexpr int kPageSize = 2048;
    static constexpr int kSharedLimit = 512; // pictures at least this wide or high get a page
    static constexpr int kPadding = 2;
    static constexpr int kWhiteSize = 8;
    static constexpr int kSoftDotSize = 32;

    // `textures` is borrowed and must outlive the pages. threaded: pictures are made on a worker
    // thread.
    explicit PicturePages(PageTextures& textures, bool threaded = false);
    ~PicturePages() override;
    PicturePages(const PicturePages&) = delete;
    PicturePages& operator=(const PicturePages&) = delete;

    // The picture at `path` (a full path), read, decoded, made at its load size, placed and
    // uploaded on first use; nullptr when it cannot be drawn (logged once per path).
    const PagedPicture* picture(const std::string& path, Size drawn = {}) override;
    // Asked for again when its load size for `drawn` differs from the one it has (and no new
    // version is on its way already): the new one takes its place once uploaded, in the
    // PagedPicture handed out for it (the old one is drawn until then).
    const PagedPicture* remake(const std::string& path, Size drawn) override;
    // Reads the picture and has it made (off the main thread where there are threads); it is
    // placed by installReady() or when it is first asked for with picture().
    void request(const std::string& path, Size drawn) override;
    // Takes at most about `seconds` for what was asked for: waits for it for part of that time
    // (without worker threads, makes one picture at least, whatever the time); once all of it is
    // made, places it together and uploads each picture the time left holds (judged by how long
    // uploads have taken; one at least when the call has barely begun or was given no time),
    // saying true once all are uploaded.
    bool installReady(double seconds) override;
    bool coming(const std::string& path) const override;
    // Places everything asked for, waiting as long as it takes.
    void finishLoads() override;
    // Forgets what was asked for and not placed yet.
    void cancelLoads() override;
    unsigned generation() const override { return generation_; }
    // A picture decoded from encoded bytes (PNG), kept under `key`; nullptr on failure (logged).
    const PagedPicture* pictureFromMemory(const std::string& key,
                                          const std::string& bytes) override;
    // Decoded pixels (in the textures' pixel order) placed and uploaded under `key`; nullptr
    // when there is no room (logged).
    const PagedPicture* add(const std::string& key, PixelImage pixels);

    // Pictures made at the size they are drawn at, for output pixels of x by y per design unit:
    // a renderer that would scale every picture on every frame has them made at their drawn
    // size once instead. Another scale drops every picture, to be made anew when next asked
    // for; true when it did (pointers handed out are invalid then). Until it is called pictures
    // keep their decoded size.
    bool setScale(float x, float y);
    // The one place where a picture's load size is decided: the texels a picture decoded at
    // w x h gets on its page, for drawings of `drawn` texels (0 x 0: not known). Made at the
    // drawn size, kept within half and twice its size at the output's scale (a picture first
    // seen growing in from nothing is not made tiny), at most kMaxPictureSide.
    PixelRect loadSize(int w, int h, Size drawn) const;
    // The pictures' memory budget: 80 MB at one texel per design unit (the game's own screens
    // take about half of it at the most), growing with the texels a unit gets at the output's
    // scale, so that a bigger window has its pictures as sharp.
    static constexpr std::size_t kBudgetBytes = std::size_t{80} << 20;
    std::size_t budgetBytes() const;

    const PagedPicture& softDot() override;
    // The inner texels of the white patch on `page`, or nullptr when the page has none.
    const PagedPicture* whitePatch(int page) override;
    // The white patch on the first shared page (a new page when there is none).
    const PagedPicture* anyWhitePatch() override;
    // Forgets every picture whose key is not in `keep` (the soft dot stays); pointers handed out
    // for them are invalid afterwards.
    void keepOnly(const std::unordered_set<std::string>& keep) override;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    // 0 for a page that was released.
    int pageWidth(int page) const { return pages_[static_cast<std::size_t>(page)].w; }
    int pageHeight(int page) const { return pages_[static_cast<std::size_t>(page)].h; }
    // Textures held now and their pixels' bytes (4 a pixel).
    int textureCount() const;
    std::size_t textureBytes() const;
    int pictureCount() const { return static_cast<int>(byKey_.size()); }

    // The soft dot's opacity at pixel (x, y) of its kSoftDotSize square: white, fading out from
    // the middle.
    static std::uint8_t softDotAlpha(int x, int y);

private:
    // Where a new picture goes: its pixels at `rect` of `page`, which is shared or its own.
    struct Placement {
        int page = -1;
        bool shared = false;
        PixelRect rect;
        PixelRect slot;
    };
    struct Shelf {
        int y = 0, height = 0, x = 0;
    };
    struct Page {
        bool live = false; // it has a texture
        int w = 0, h = 0;
        bool shared = false;
        int pictures = 0; // live pictures on it (the white patch not counted)
        std::vector<Shelf> shelves;
        std::vector<PixelRect> freeSlots; // slots of released pictures
        PagedPicture white;               // inner white texels
        bool hasWhite = false;
    };

    // The key has been asked for before: its picture, nullptr for a failure.
    std::optional<const PagedPicture*> lookUp(const std::string& key) const;
    // Keeps `key` as a failure; returns nullptr.
    const PagedPicture* refuse(const std::string& key);
    // The bytes of the picture file at `path`, read only when it is a regular file whose header
    // Assets accepted (which logs a refusal, once for the sprite's size and the drawing alike)
    // and that may be decoded; false otherwise (logged).
    static bool readPicture(const std::string& path, std::string& bytes);
    // Only a PNG within the size limits is decoded: a bigger one would take seconds and
    // gigabytes. False (logged) for any other.
    static bool decodable(const std::string& bytes, const std::string& key);
    // The job that makes the picture at `key` from its bytes, at its load size for `drawn`
    // within the budget (counting `freed` bytes as given back: the picture it replaces); its
    // bytes are set aside until it is uploaded. Nothing when the budget has no room for it
    // (logged).
    std::optional<PictureJob> job(const std::string& key, std::string bytes, Size decoded,
                                  Size drawn, std::size_t freed = 0);
    // The size a picture of load size `size` is made at within the budget; nothing when there
    // is no room for it even at a sixteenth.
    std::optional<PixelRect> withinBudget(PixelRect size, std::size_t freed) const;
    // One line for `key` past the budget, the first time only.
    void sayOverBudget(const std::string& key, const std::string& what);
    // The bytes set aside for a picture asked for are given back (it is uploaded, refused or
    // dropped).
    void unreserve(const std::string& key);
    // Places prepared pictures together (see the header), logging each failure (or libpng's
    // warnings) in one line.
    void install(std::vector<PreparedPicture>& ready);
    // Where a shared picture of w x h (framed) goes on a live page with room; nothing when
    // none has.
    std::optional<Placement> placeOnLivePage(int w, int h);
    // A new shared page for pictures of `sizes` (framed), just large enough for those that fit
    // one page (in this order; the others get an empty slot), its white patch first; their
    // slots in `slots`.
    int newPageFor(const std::vector<std::pair<int, int>>& sizes, std::vector<PixelRect>& slots);
    // The made picture for `key` (asked for before): one held back, or the loader's.
    PreparedPicture takeOrWait(const std::string& key);
    // Queues the picture placed at `at` for uploading (its slot taken now).
    void queue(PreparedPicture& p, const Placement& at);
    // Uploads the next queued picture (making its own page when it has one).
    void uploadNext();
    // Uploads the queued picture under `key` now; false when none is queued.
    bool uploadNow(const std::string& key);
    // Forgets the queued pictures whose key is not in `keep` (all without one), their slots
    // freed.
    void dropUploads(const std::unordered_set<std::string>* keep);
    void dropEmptyPages();
    // Keeps the picture placed at `at`, uploading its pixels.
    const PagedPicture* keep(const PreparedPicture& p, const Placement& at);
    // The slot (or own page) a kept picture takes is given back, its page dropped when it was the
    // last there.
    void freePlace(const PagedPicture& pic);
    // A picture for `key` is being made, placed or uploaded.
    bool inFlight(const std::string& key) const;
    // Keeps the picture placed at `at` under `key`: a key kept already keeps its PagedPicture,
    // which takes the new place (the old one is given back).
    const PagedPicture* remember(const std::string& key, const Placement& at, bool opaque);
    void dropAllPages();

    int newPage(int w, int h, bool shared);
    // A page holding only a white patch.
    int newSharedPage();
    // Fills the white patch at `patch` of `page` and notes it.
    void addWhite(int page, const PixelRect& patch);
    bool packOnPage(Page& page, int w, int h, PixelRect& slot);
    PagedPicture regionOf(int page, const PixelRect& rect) const;
    void dropPage(int page);

    PageTextures& textures_;
    std::vector<Page> pages_;
    // Failures are kept as nullptr. A key's PagedPicture stays where it is until the key is
    // dropped (keepOnly, setScale; generation_ moves then): pointers to it stay valid while the
    // picture is made anew.
    std::unordered_map<std::string, std::unique_ptr<PagedPicture>> byKey_;
    PagedPicture softDot_;
    bool hasSoftDot_ = false;
    PictureLoader loader_;
    std::vector<PreparedPicture> held_; // made, waiting for the others asked for with them
    struct Upload {
        PreparedPicture picture;
        Placement at; // page -1: a page of its own, made at upload
    };
    std::deque<Upload> uploads_;
    unsigned generation_ = 0;
    // installReady: the share of its time kept for uploads while waiting, how much of it must be
    // left for a call to count as just begun, the uploads that teach it their speed, and the
    // seconds an upload has taken a byte (at first a guess on the slow side).
    static constexpr double kUploadShare = 0.4;
    static constexpr double kFreshShare = 0.9;
    static constexpr double kMeasuredBytes = 64.0 * 1024;
    double uploadSecondsPerByte_ = 1.5e-9;
    float scaleX_ = 0, scaleY_ = 0; // 0: pictures keep their decoded size
    // Bytes set aside for the pictures asked for and not uploaded yet, by key, and their sum.
    std::unordered_map<std::string, std::size_t> reserved_;
    std::size_t reservedBytes_ = 0;
    // Pictures said to be past the budget: said once, however often they are made.
    std::unordered_set<std::string> saidOverBudget_;
};

} // namespace engine
