// ChangedArea: the frame's quads and fills as items, compared in drawing order with the last
// frame's; the boxes of those that differ, merged into a few; boxes grown around SDL's scaled
// blits. Needs only the draw list.
#include "platform/desktop/ChangedArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

static_assert(sizeof(DrawVertex) == 5 * 4, "vertices compare as bytes");

// SDL rounds positions to whole pixels and sizes down; two pixels around cover both.
constexpr int kMargin = 2;

// Quads go as the six indices 0 1 3 1 2 3 after their four vertices.
constexpr int kQuadIndices[6] = {0, 1, 3, 1, 2, 3};

// Past this share of the output, drawing it all is cheaper than drawing the boxes.
constexpr double kWholeShare = 0.8;

int lowPixel(float v) {
    return static_cast<int>(std::floor(v)) - kMargin;
}
int highPixel(float v) {
    return static_cast<int>(std::ceil(v)) + kMargin;
}

bool quadsAsDrawn(const DrawList& list, const DrawCommand& cmd) {
    if (cmd.vertexCount % 4 != 0 || cmd.indexCount != cmd.vertexCount / 4 * 6 ||
        cmd.firstVertex < 0 || cmd.firstIndex < 0 ||
        static_cast<size_t>(cmd.firstVertex + cmd.vertexCount) > list.vertices.size() ||
        static_cast<size_t>(cmd.firstIndex + cmd.indexCount) > list.indices.size()) {
        return false;
    }
    const int* idx = list.indices.data() + cmd.firstIndex;
    for (int i = 0; i < cmd.indexCount; ++i) {
        if (idx[i] != i / 6 * 4 + kQuadIndices[i % 6]) {
            return false;
        }
    }
    return true;
}

// Whether SDL 2.26's software geometry (SDL_SW_RenderGeometryRaw) draws the quad's two triangles
// (0 1 3, then 1 2 3) as one blit of another size than its texels, following its steps: the
// second triangle's top-left and bottom-right corners, both triangles right-angled on them, one
// colour, and the texel and pixel sizes as it rounds them.
bool scaledBlit(const DrawVertex* q, int texw, int texh) {
    const DrawVertex* k[3] = {&q[1], &q[2], &q[3]};
    const DrawVertex* prev[3] = {&q[0], &q[1], &q[3]};
    auto topLeft = [&] {
        if (k[0]->x <= k[1]->x && k[0]->y <= k[1]->y) {
            return k[0]->x <= k[2]->x && k[0]->y <= k[2]->y ? k[0] : k[2];
        }
        return k[1]->x <= k[2]->x && k[1]->y <= k[2]->y ? k[1] : k[2];
    };
    auto bottomRight = [&] {
        if (k[0]->x >= k[1]->x && k[0]->y >= k[1]->y) {
            return k[0]->x >= k[2]->x && k[0]->y >= k[2]->y ? k[0] : k[2];
        }
        return k[1]->x >= k[2]->x && k[1]->y >= k[2]->y ? k[1] : k[2];
    };
    const DrawVertex* a = topLeft();
    const DrawVertex* b = bottomRight();
    auto other = [&](const DrawVertex* const(&t)[3]) {
        if (t[0] != a && t[0] != b) {
            return t[0];
        }
        return t[1] != a && t[1] != b ? t[1] : t[2];
    };
    auto rightAngled = [&](const DrawVertex* c) {
        return (a->x == c->x && b->y == c->y) || (a->y == c->y && b->x == c->x);
    };
    const DrawVertex* c = other(k);
    const DrawVertex* c2 = other(prev);
    if (!rightAngled(c) || !rightAngled(c2)) {
        return false; // triangles
    }
    auto colour = [](const DrawVertex* v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v->colour, sizeof bits);
        return bits;
    };
    if (colour(a) != colour(b) || colour(a) != colour(c) || colour(a) != colour(c2)) {
        return false; // triangles
    }
    const int sx = static_cast<int>(a->u * static_cast<float>(texw));
    const int sy = static_cast<int>(a->v * static_cast<float>(texh));
    const int sw = static_cast<int>(b->u * static_cast<float>(texw) - static_cast<float>(sx));
    const int sh = static_cast<int>(b->v * static_cast<float>(texh) - static_cast<float>(sy));
    const int dw = static_cast<int>(b->x - a->x);
    const int dh = static_cast<int>(b->y - a->y);
    return std::abs(sw) != dw || std::abs(sh) != dh;
}

} // namespace

PixelBox PixelBox::unite(const PixelBox& o) const {
    if (empty()) {
        return o;
    }
    if (o.empty()) {
        return *this;
    }
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

PixelBox PixelBox::cut(const PixelBox& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

PixelBox quadBox(const DrawVertex* q) {
    float minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, q[i].x);
        maxX = std::max(maxX, q[i].x);
        minY = std::min(minY, q[i].y);
        maxY = std::max(maxY, q[i].y);
    }
    return {lowPixel(minX), lowPixel(minY), highPixel(maxX), highPixel(maxY)};
}

PixelBox fillBox(const DrawCommand& f) {
    return {lowPixel(f.x), lowPixel(f.y), highPixel(f.x + std::max(f.w, 1.0f)),
            highPixel(f.y + std::max(f.h, 1.0f))};
}

bool ChangedArea::Item::same(const Item& o) const {
    return kind == o.kind && blend == o.blend && page == o.page &&
           std::memcmp(q, o.q, sizeof q) == 0;
}

bool ChangedArea::collect(const DrawList& list, const PageSize& pageSize) {
    items_.clear();
    for (const DrawCommand& cmd : list.commands) {
        if (cmd.kind == DrawCommand::Kind::FillRect) {
            Item& it = items_.emplace_back();
            it.kind = cmd.kind;
            it.blend = cmd.blend;
            it.q[0].x = cmd.x;
            it.q[0].y = cmd.y;
            it.q[0].colour = cmd.colour;
            it.q[1].x = cmd.w;
            it.q[1].y = cmd.h;
            it.box = fillBox(cmd);
            continue;
        }
        if (!quadsAsDrawn(list, cmd)) {
            return false;
        }
        int texw = 0, texh = 0;
        pageSize(cmd.page, texw, texh);
        const DrawVertex* v = list.vertices.data() + cmd.firstVertex;
        for (int k = 0; k < cmd.vertexCount; k += 4) {
            Item& it = items_.emplace_back();
            std::copy(v + k, v + k + 4, it.q);
            it.page = cmd.page;
            it.blend = cmd.blend;
            it.box = quadBox(v + k);
            it.scaledBlit = scaledBlit(v + k, texw, texh);
        }
    }
    return true;
}

void ChangedArea::add(const PixelBox& box, std::vector<PixelBox>& boxes) const {
    const PixelBox b = box.cut(clip_);
    if (b.empty()) {
        return;
    }
    // Into a box it overlaps when the two as one cover no more than both apart (boxes that
    // overlap otherwise stay apart: their overlap is drawn twice, to the same pixels).
    for (PixelBox& o : boxes) {
        if (o.meets(b) && o.unite(b).area() <= o.area() + b.area()) {
            o = o.unite(b);
            return;
        }
    }
    if (static_cast<int>(boxes.size()) < kMaxBoxes) {
        boxes.push_back(b);
        return;
    }
    // Into the box it grows least.
    auto growth = [&](const PixelBox& o) { return o.unite(b).area() - o.area(); };
    auto best = std::min_element(boxes.begin(), boxes.end(), [&](const auto& l, const auto& r) {
        return growth(l) < growth(r);
    });
    *best = best->unite(b);
}

// Boxes lie inside the picture area; a blit reaching out of it is clipped there by the whole
// frame too, at the same edges.
bool ChangedArea::clips(const PixelBox& box, const Item& it) const {
    const PixelBox in = it.box.cut(clip_);
    return it.scaledBlit && box.meets(in) && !box.holds(in);
}

bool ChangedArea::clipsScaledBlit(const PixelBox& box) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const Item& it) { return clips(box, it); });
}

void ChangedArea::holdScaledBlits(std::vector<PixelBox>& boxes) const {
    // A box that clips a scaled blit draws wrong pixels only within that blit's box. Those boxes
    // go first; after them the boxes that clip none, which draw every pixel in them right; last,
    // for each clipped blit that none of those holds, its own box, grown until it clips none.
    std::stable_partition(boxes.begin(), boxes.end(),
                          [&](const PixelBox& b) { return clipsScaledBlit(b); });
    std::vector<PixelBox> right;
    for (const PixelBox& b : boxes) {
        if (!clipsScaledBlit(b)) {
            right.push_back(b);
        }
    }
    std::vector<PixelBox> again;
    for (const Item& it : items_) {
        if (!it.scaledBlit) {
            continue;
        }
        const PixelBox in = it.box.cut(clip_);
        auto clipped = [&](const PixelBox& b) { return clips(b, it); };
        auto holds = [&](const PixelBox& b) { return b.holds(in); };
        if (std::any_of(boxes.begin(), boxes.end(), clipped) &&
            std::none_of(right.begin(), right.end(), holds) &&
            std::none_of(again.begin(), again.end(), holds)) {
            again.push_back(in);
        }
    }
    // Grown and merged until none clips a scaled blit.
    for (bool changed = !again.empty(); changed;) {
        changed = false;
        for (PixelBox& b : again) {
            for (const Item& it : items_) {
                if (clips(b, it)) {
                    b = b.unite(it.box.cut(clip_));
                    changed = true;
                }
            }
        }
        for (size_t i = 0; i < again.size(); ++i) {
            for (size_t j = i + 1; j < again.size();) {
                if (again[i].meets(again[j])) {
                    again[i] = again[i].unite(again[j]);
                    again.erase(again.begin() + static_cast<std::ptrdiff_t>(j));
                    changed = true;
                } else {
                    ++j;
                }
            }
        }
    }
    // A box that a later one drawing all its pixels right holds adds nothing.
    right.insert(right.end(), again.begin(), again.end());
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [&](const PixelBox& b) {
                                   return clipsScaledBlit(b) &&
                                          std::any_of(
                                              right.begin(), right.end(),
                                              [&](const PixelBox& r) { return r.holds(b); });
                               }),
                boxes.end());
    boxes.insert(boxes.end(), again.begin(), again.end());
}

bool ChangedArea::update(const DrawList& list, const PageSize& pageSize,
                         std::vector<PixelBox>& boxes) {
    boxes.clear();
    previous_.swap(items_);
    const PixelBox clip =
        list.clipped()
            ? PixelBox{static_cast<int>(std::lround(list.clipX)),
                       static_cast<int>(std::lround(list.clipY)),
                       static_cast<int>(std::lround(list.clipX) + std::lround(list.clipW)),
                       static_cast<int>(std::lround(list.clipY) + std::lround(list.clipH))}
            : PixelBox{0, 0, static_cast<int>(std::ceil(list.width)),
                       static_cast<int>(std::ceil(list.height))};
    const bool sameOutput = known_ && list.width == width_ && list.height == height_ &&
                            clip.x0 == clip_.x0 && clip.y0 == clip_.y0 && clip.x1 == clip_.x1 &&
                            clip.y1 == clip_.y1;
    width_ = list.width;
    height_ = list.height;
    clip_ = clip;
    known_ = collect(list, pageSize);
    if (!known_ || !sameOutput) {
        return false;
    }
    // The items in the same place of both lists at their start and at their end.
    const size_t n = items_.size(), m = previous_.size();
    size_t head = 0;
    while (head < n && head < m && items_[head].same(previous_[head])) {
        ++head;
    }
    size_t tail = 0;
    while (tail < n - head && tail < m - head &&
           items_[n - 1 - tail].same(previous_[m - 1 - tail])) {
        ++tail;
    }
    if (n - head - tail == m - head - tail) {
        // As many between: only those that differ, where they were and where they are.
        for (size_t i = head; i < n - tail; ++i) {
            if (!items_[i].same(previous_[i])) {
                add(previous_[i].box, boxes);
                add(items_[i].box, boxes);
            }
        }
    } else {
        for (size_t i = head; i < m - tail; ++i) {
            add(previous_[i].box, boxes);
        }
        for (size_t i = head; i < n - tail; ++i) {
            add(items_[i].box, boxes);
        }
    }
    holdScaledBlits(boxes);
    long long area = 0;
    for (PixelBox& b : boxes) {
        b = b.cut(clip_);
        area += b.area();
    }
    boxes.erase(
        std::remove_if(boxes.begin(), boxes.end(), [](const PixelBox& b) { return b.empty(); }),
        boxes.end());
    return static_cast<double>(area) <= kWholeShare * static_cast<double>(clip_.area());
}

} // namespace engine
