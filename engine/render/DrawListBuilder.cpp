// DrawListBuilder: scene walk -> quads -> commands. Needs the director, the node types it draws
// and the asset root (pictures are asked for by full path).
#include "engine/render/DrawListBuilder.h"

#include "engine/base/Assets.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr Color4B kMagenta{255, 0, 255, 255};

std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

std::uint8_t scaleAlpha(unsigned a, unsigned opacity) {
    return static_cast<std::uint8_t>((a * opacity + 127) / 255);
}

} // namespace

Rect DrawListBuilder::pictureArea(const Director& director, float w, float h) {
    Rect area({0, 0}, {w, h});
    // The view's viewport in output pixels (the output may have more pixels than the frame).
    if (const View* view = director.view()) {
        const Size frame = view->frameSize();
        const Rect vp = view->viewport();
        if (frame.width > 0 && frame.height > 0 && !(vp == Rect({0, 0}, frame))) {
            const float sx = w / frame.width, sy = h / frame.height;
            area.origin.x = std::max(0.0f, vp.origin.x * sx);
            area.origin.y = std::max(0.0f, vp.origin.y * sy);
            area.size.width = std::min(w - area.origin.x, vp.size.width * sx);
            area.size.height = std::min(h - area.origin.y, vp.size.height * sy);
        }
    }
    return area;
}

Vec2 DrawListBuilder::pixelsPerUnit(const Director& director, float w, float h) {
    const Rect area = pictureArea(director, w, h);
    const Size design = director.designSize();
    if (!(design.width > 0) || !(design.height > 0)) {
        return {1, 1};
    }
    return {area.size.width / design.width, area.size.height / design.height};
}

void DrawListBuilder::forgetPictures() {
    byName_.clear();
    embeddedByEmitter_.clear();
    remakes_.clear();
}

void DrawListBuilder::build(const Director& director, float w, float h, PictureSource& pictures,
                            DrawList& list) {
    buildStart_ = std::chrono::steady_clock::now();
    list.clear();
    list.width = w;
    list.height = h;
    const Rect area = pictureArea(director, w, h);
    list.clipX = area.origin.x;
    list.clipY = area.origin.y;
    list.clipW = area.size.width;
    list.clipH = area.size.height;
    pictures_ = &pictures;
    list_ = &list;
    batchPage_ = -1;
    batchBlend_ = DrawBlend::Normal;
    batchOpen_ = false;
    if (Assets::root() != root_) {
        root_ = Assets::root();
        forgetPictures();
    }
    const Size design = director.designSize();
    AffineTransform toPixels;
    if (design.width > 0 && design.height > 0) {
        toPixels.a = list.clipW / design.width;
        toPixels.d = -list.clipH / design.height;
        toPixels.tx = list.clipX;
        toPixels.ty = list.clipY + list.clipH;
    }
    followScenes(director, toPixels);
    remakeSettled();

    const Scene* scene = director.sceneToDraw();
    // The incoming scene stays under full black while its pictures are still coming.
    const bool holding = loading_ && director.isInTransition();
    if (scene != nullptr && design.width > 0 && design.height > 0 && !holding) {
        visit(*scene, toPixels);
    }
    if (director.isInTransition()) {
        float black = director.transitionBlackAlpha();
        if (holding) {
            black = 1;
        } else if (revealFrom_ > 0 && scene == director.runningScene()) {
            // Held while loading: the rest of the fade from full black.
            black = std::min(1.0f, black / revealFrom_);
        }
        const std::uint8_t a = toByte(black);
        if (a > 0) {
            pushSolid(AffineTransform::identity(), w, h, {0, 0, 0, a});
        }
    }
    if (director.displayStats()) {
        const int quads = list.quads; // the line is not part of what it reports
        drawStats(director.frameStats());
        list.quads = quads;
    }
    pictures_ = nullptr;
    list_ = nullptr;
}

void DrawListBuilder::drawStats(const FrameStats& stats) {
    // In the corner of the window (bars included), white on a dark box, whatever the scene.
    statsoverlay::format(stats, statsLine_, sizeof statsLine_);
    const float cell = list_->height >= 600 ? 2.0f : 1.0f;
    float chars = 0;
    for (const char* p = statsLine_; *p != '\0'; ++p) {
        ++chars;
    }
    const float pad = 2 * cell;
    const float w = chars * (statsoverlay::kGlyphWidth + 1) * cell + 2 * pad;
    const float h = statsoverlay::kGlyphHeight * cell + 2 * pad;
    const float saveX = list_->clipX, saveY = list_->clipY, saveW = list_->clipW,
                saveH = list_->clipH;
    list_->clipX = 0; // the line may sit on a bar
    list_->clipY = 0;
    list_->clipW = list_->width;
    list_->clipH = list_->height;
    AffineTransform m;
    m.tx = 0;
    m.ty = 0;
    pushSolid(m, w, h, {0, 0, 0, 160});
    statsoverlay::forEachCell(statsLine_, pad, pad, cell,
                              [&](float x, float y, float cw, float ch) {
                                  AffineTransform at;
                                  at.tx = x;
                                  at.ty = y;
                                  pushSolid(at, cw, ch, {255, 255, 255, 255});
                              });
    list_->clipX = saveX;
    list_->clipY = saveY;
    list_->clipW = saveW;
    list_->clipH = saveH;
}

void DrawListBuilder::followScenes(const Director& director, const AffineTransform& toPixels) {
    const Scene* running = director.runningScene();
    if (director.sceneSerial() != sceneSerial_) {
        sceneSerial_ = director.sceneSerial();
        releasePending_ = true;
        askPending_ = true;
        revealFrom_ = 0;
        upcomingAsked_.clear();
        if (loading_) {
            // What the scene before was still waiting for is not wanted now.
            pictures_->cancelLoads();
            loading_ = false;
        }
    }
    if (askPending_ && running != nullptr && director.sceneToDraw() == running) {
        // The scene coming in is the one drawn from now on (the fade's second half, or at once):
        // what only the scene before used goes first, then its own pictures are asked for
        // together, to be made off this thread and placed a little each frame.
        askPending_ = false;
        keep_.clear();
        collectPictureKeys(*running, keep_);
        pictures_->keepOnly(keep_);
        forgetPictures();
        askFor(*running, toPixels);
        loading_ = true;
        // Shown at once: those are the pictures to keep already.
        releasePending_ = releasePending_ && director.isInTransition();
    }
    if (loading_) {
        if (director.isInTransition()) {
            // What this frame has spent already (the pictures before released, the new ones
            // asked for) comes out of the budget.
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart_)
                    .count();
            if (spent < kLoadBudget) {
                loading_ = !pictures_->installReady(kLoadBudget - spent);
            }
            if (!loading_) {
                revealFrom_ = director.transitionBlackAlpha();
            }
        } else {
            // No fade to load under (a scene shown at once, or the fade is over): all of it now.
            pictures_->finishLoads();
            loading_ = false;
        }
    }
    if (!loading_) {
        // Pictures asked for ahead during the scene (an animation's frames): placed once made.
        pictures_->installReady(0);
    }
    if (releasePending_ && !director.isInTransition()) {
        // The scene runs alone now: what only the one before used can go.
        releasePending_ = false;
        revealFrom_ = 0;
        keep_.clear();
        if (running != nullptr) {
            collectPictureKeys(*running, keep_);
        }
        pictures_->keepOnly(keep_);
        forgetPictures();
    }
}

void DrawListBuilder::askUpcoming(const Sprite& s, Size drawn) {
    for (const std::string& name : s.upcomingTextures()) {
        if (upcomingAsked_.insert(name).second) {
            // Frames of one animation are drawn at one size, the sprite's.
            pictures_->request(Assets::fullPath(name), drawn);
        }
    }
}

void DrawListBuilder::askFor(const Node& n, const AffineTransform& parent) {
    const AffineTransform m = parent * n.nodeToParentTransform();
    if (const auto* s = dynamic_cast<const Sprite*>(&n); s != nullptr && s->hasPicture()) {
        Size drawn = drawnSize(m, s->contentSize());
        if (!(drawn.width > 0) || !(drawn.height > 0)) {
            // Hidden at scale 0 until it shows (pops or grows in): at its parent's scale.
            drawn = drawnSize(parent, s->contentSize());
        }
        pictures_->request(Assets::fullPath(s->texture()), drawn);
        askUpcoming(*s, drawn);
    } else if (const auto* ps = dynamic_cast<const ParticleSystem*>(&n)) {
        if (!ps->config().textureFile.empty()) {
            pictures_->request(Assets::fullPath(ps->config().textureFile), {});
        }
    }
    for (const auto& child : n.children()) {
        askFor(*child, m);
    }
}

void DrawListBuilder::collectPictureKeys(const Node& n, std::unordered_set<std::string>& keys) {
    if (const auto* s = dynamic_cast<const Sprite*>(&n); s != nullptr && s->hasPicture()) {
        keys.insert(Assets::fullPath(s->texture()));
        for (const std::string& upcoming : s->upcomingTextures()) {
            keys.insert(Assets::fullPath(upcoming));
        }
    } else if (const auto* ps = dynamic_cast<const ParticleSystem*>(&n)) {
        const ParticleConfig& cfg = ps->config();
        if (!cfg.textureFile.empty()) {
            keys.insert(Assets::fullPath(cfg.textureFile));
        } else if (!cfg.textureData.empty()) {
            keys.insert("embedded picture of " + Assets::fullPath(ps->file()));
        }
    }
    for (const auto& child : n.children()) {
        collectPictureKeys(*child, keys);
    }
}

void DrawListBuilder::visit(const Node& n, const AffineTransform& parent) {
    if (!n.isVisible()) {
        return;
    }
    const AffineTransform m = parent * n.nodeToParentTransform();
    const auto& kids = n.children();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) {
        visit(*kids[i], m);
    }
    if (const auto* s = dynamic_cast<const Sprite*>(&n)) {
        drawSprite(*s, m);
    } else if (const auto* l = dynamic_cast<const LayerColor*>(&n)) {
        drawLayerColor(*l, m);
    } else if (const auto* ps = dynamic_cast<const ParticleSystem*>(&n)) {
        drawParticles(*ps, parent); // particles live in the emitter's parent space
    }
    for (; i < kids.size(); ++i) {
        visit(*kids[i], m);
    }
}

DrawListBuilder::Quad DrawListBuilder::rect(const AffineTransform& m, float w, float h) {
    // The rectangle (0, 0, w, h) of a node's space: bottom-left, bottom-right, top-right, top-left.
    Quad q{};
    const float xs[4] = {0, w, w, 0};
    const float ys[4] = {0, 0, h, h};
    for (int k = 0; k < 4; ++k) {
        q.x[k] = m.a * xs[k] + m.c * ys[k] + m.tx;
        q.y[k] = m.b * xs[k] + m.d * ys[k] + m.ty;
    }
    return q;
}

void DrawListBuilder::clipUpright(Quad& q, PictureRegion& pic) const {
    // Only quads whose edges run along the output's (the picture's bottom edge horizontal).
    if (!(q.y[0] == q.y[1] && q.y[2] == q.y[3] && q.x[0] == q.x[3] && q.x[1] == q.x[2])) {
        return;
    }
    const DrawList& l = *list_;
    const float left = l.clipX, right = l.clipX + l.clipW;
    const float top = l.clipY, bottom = l.clipY + l.clipH;
    const float x0 = q.x[0], x1 = q.x[1], y0 = q.y[0], y3 = q.y[3];
    const bool crosses = std::min(x0, x1) < left || std::max(x0, x1) > right ||
                         std::min(y0, y3) < top || std::max(y0, y3) > bottom;
    if (!crosses || x0 == x1 || y0 == y3) {
        return;
    }
    // Texture coordinates move with the edges: u from u0 at x0 to u1 at x1, v from v1 at the
    // bottom (y0) to v0 at the top (y3).
    const float nx0 = std::clamp(x0, left, right), nx1 = std::clamp(x1, left, right);
    const float ny0 = std::clamp(y0, top, bottom), ny3 = std::clamp(y3, top, bottom);
    const float du = (pic.u1 - pic.u0) / (x1 - x0), dv = (pic.v0 - pic.v1) / (y3 - y0);
    const PictureRegion was = pic;
    pic.u0 = was.u0 + (nx0 - x0) * du;
    pic.u1 = was.u0 + (nx1 - x0) * du;
    pic.v1 = was.v1 + (ny0 - y0) * dv;
    pic.v0 = was.v1 + (ny3 - y0) * dv;
    q.x[0] = q.x[3] = nx0;
    q.x[1] = q.x[2] = nx1;
    q.y[0] = q.y[1] = ny0;
    q.y[2] = q.y[3] = ny3;
}

bool DrawListBuilder::offScreen(const Quad& q) const {
    const float minX = std::min({q.x[0], q.x[1], q.x[2], q.x[3]});
    const float maxX = std::max({q.x[0], q.x[1], q.x[2], q.x[3]});
    const float minY = std::min({q.y[0], q.y[1], q.y[2], q.y[3]});
    const float maxY = std::max({q.y[0], q.y[1], q.y[2], q.y[3]});
    const DrawList& l = *list_;
    if (maxX <= l.clipX || maxY <= l.clipY || minX >= l.clipX + l.clipW ||
        minY >= l.clipY + l.clipH) {
        return true;
    }
    // No area (a scale of zero on either axis): nothing would be drawn.
    const float area =
        (q.x[1] - q.x[0]) * (q.y[3] - q.y[0]) - (q.y[1] - q.y[0]) * (q.x[3] - q.x[0]);
    return area == 0.0f || std::isnan(area);
}

bool DrawListBuilder::snap(Quad& q, const PictureRegion& pic) {
    // Upright: the picture's bottom edge horizontal, its left edge vertical (mirrored or not).
    if (pic.width <= 0 ||
        !(q.y[0] == q.y[1] && q.y[2] == q.y[3] && q.x[0] == q.x[3] && q.x[1] == q.x[2])) {
        return false;
    }
    const float x0 = std::min(q.x[0], q.x[1]), x1 = std::max(q.x[0], q.x[1]);
    const float y0 = std::min(q.y[0], q.y[3]), y1 = std::max(q.y[0], q.y[3]);
    const auto w = static_cast<float>(pic.width), h = static_cast<float>(pic.height);
    if (!(std::abs(x1 - x0 - w) < 1.0f) || !(std::abs(y1 - y0 - h) < 1.0f)) {
        return false;
    }
    const float nx0 = std::round(x0), ny0 = std::round(y0);
    for (int k = 0; k < 4; ++k) {
        q.x[k] = q.x[k] == x0 ? nx0 : nx0 + w;
        q.y[k] = q.y[k] == y0 ? ny0 : ny0 + h;
    }
    return true;
}

void DrawListBuilder::pushQuad(const Quad& quad, const PictureRegion& picture, Color4B c,
                               DrawBlend blend, bool exact) {
    if (offScreen(quad)) {
        return;
    }
    Quad q = quad;
    PictureRegion pic = picture;
    if (!exact) {
        clipUpright(q, pic);
    }
    DrawList& l = *list_;
    if (!batchOpen_ || pic.page != batchPage_ || blend != batchBlend_) {
        DrawCommand cmd;
        cmd.kind = DrawCommand::Kind::Triangles;
        cmd.blend = blend;
        cmd.page = pic.page;
        cmd.firstVertex = static_cast<int>(l.vertices.size());
        cmd.firstIndex = static_cast<int>(l.indices.size());
        l.commands.push_back(cmd);
        batchPage_ = pic.page;
        batchBlend_ = blend;
        batchOpen_ = true;
    }
    DrawCommand& cmd = l.commands.back();
    const int base = cmd.vertexCount;
    l.vertices.push_back({q.x[0], q.y[0], c, pic.u0, pic.v1});
    l.vertices.push_back({q.x[1], q.y[1], c, pic.u1, pic.v1});
    l.vertices.push_back({q.x[2], q.y[2], c, pic.u1, pic.v0});
    l.vertices.push_back({q.x[3], q.y[3], c, pic.u0, pic.v0});
    for (int i : {0, 1, 3, 1, 2, 3}) {
        l.indices.push_back(base + i);
    }
    cmd.vertexCount += 4;
    cmd.indexCount += 6;
    ++l.quads;
}

void DrawListBuilder::pushSolid(const AffineTransform& m, float w, float h, Color4B c) {
    if (options_.fillUprightRects && m.b == 0 && m.c == 0) {
        const float x0 = std::min(m.tx, m.a * w + m.tx), x1 = std::max(m.tx, m.a * w + m.tx);
        const float y0 = std::min(m.ty, m.d * h + m.ty), y1 = std::max(m.ty, m.d * h + m.ty);
        const DrawList& l = *list_;
        if (x1 <= l.clipX || y1 <= l.clipY || x0 >= l.clipX + l.clipW || y0 >= l.clipY + l.clipH ||
            !(x1 > x0) || !(y1 > y0)) {
            return;
        }
        DrawCommand cmd;
        cmd.kind = DrawCommand::Kind::FillRect;
        cmd.x = x0;
        cmd.y = y0;
        cmd.w = x1 - x0;
        cmd.h = y1 - y0;
        cmd.colour = c;
        cmd.firstVertex = static_cast<int>(list_->vertices.size());
        cmd.firstIndex = static_cast<int>(list_->indices.size());
        list_->commands.push_back(cmd);
        batchOpen_ = false; // what came before stays below
        ++list_->quads;
        return;
    }
    const Quad q = rect(m, w, h);
    if (offScreen(q)) {
        return;
    }
    // The white patch of the page being batched when it has one, so the batch goes on.
    const PictureRegion* white = pictures_->whitePatch(batchPage_);
    if (white == nullptr) {
        white = pictures_->anyWhitePatch();
        if (white == nullptr) {
            return;
        }
    }
    pushQuad(q, *white, c, DrawBlend::Normal);
}

Size DrawListBuilder::drawnSize(const AffineTransform& m, Size content) {
    return {std::hypot(m.a, m.b) * content.width, std::hypot(m.c, m.d) * content.height};
}

void DrawListBuilder::followGeneration() {
    if (pictures_->generation() != generation_) {
        generation_ = pictures_->generation();
        forgetPictures();
    }
}

const PictureRegion* DrawListBuilder::pictureNamed(const std::string& name, Size drawn) {
    followGeneration();
    auto it = byName_.find(name);
    if (it == byName_.end()) {
        Named n;
        n.picture = pictures_->picture(Assets::fullPath(name), drawn);
        it = byName_.emplace(name, n).first;
    }
    Named& n = it->second;
    if (options_.preScaledPictures && n.picture != nullptr && drawn.width > 0) {
        settle(name, n, drawn);
    }
    return n.picture;
}

void DrawListBuilder::settle(const std::string& name, Named& n, Size drawn) {
    const auto near = [](float a, float b, float within) { return std::abs(a - b) <= within; };
    const PictureRegion& pic = *n.picture;
    if (near(drawn.width, static_cast<float>(pic.width), 1.0f) &&
        near(drawn.height, static_cast<float>(pic.height), 1.0f)) {
        n.steady = 0;
        return;
    }
    // Drawn at another size than it was made at: made anew once that size has held a while
    // (not at every step of a scale animation, nor for drawings of several sizes at once).
    if (!near(drawn.width, n.drawn.width, 0.5f) || !near(drawn.height, n.drawn.height, 0.5f)) {
        n.drawn = drawn;
        n.steady = 0;
        return;
    }
    if (++n.steady == kSettledDrawings) {
        remakes_.push_back({name, drawn});
    }
}

void DrawListBuilder::remakeSettled() {
    followGeneration();
    for (const auto& [name, drawn] : remakes_) {
        const auto it = byName_.find(name);
        if (it != byName_.end()) {
            it->second.picture = pictures_->remake(Assets::fullPath(name), drawn);
            it->second.steady = 0;
        }
    }
    remakes_.clear();
}

const PictureRegion& DrawListBuilder::particlePicture(const ParticleSystem& ps) {
    const ParticleConfig& cfg = ps.config();
    const PictureRegion* pic = nullptr;
    if (!cfg.textureFile.empty()) {
        pic = pictureNamed(cfg.textureFile, {});
    } else if (!cfg.textureData.empty()) {
        followGeneration();
        auto it = embeddedByEmitter_.find(ps.file());
        if (it == embeddedByEmitter_.end()) {
            const std::string key = "embedded picture of " + Assets::fullPath(ps.file());
            it = embeddedByEmitter_
                     .emplace(ps.file(), pictures_->pictureFromMemory(key, cfg.textureData))
                     .first;
        }
        pic = it->second;
    }
    return pic != nullptr ? *pic : pictures_->softDot();
}

void DrawListBuilder::drawSprite(const Sprite& s, const AffineTransform& m) {
    const Size size = s.contentSize();
    if (s.opacity() == 0 || !(size.width > 0) || !(size.height > 0)) {
        return;
    }
    const Quad q = rect(m, size.width, size.height);
    if (offScreen(q)) {
        return; // parked or scrolled away: its picture is not even looked up
    }
    if (!s.upcomingTextures().empty()) {
        askUpcoming(s, drawnSize(m, size));
    }
    // An animation's next frame still being made: its frame before meanwhile, rather than a wait.
    const bool waitFor = byName_.count(s.texture()) != 0 || s.previousTexture().empty() ||
                         !pictures_->coming(Assets::fullPath(s.texture()));
    const std::string& name = waitFor ? s.texture() : s.previousTexture();
    const PictureRegion* pic = s.hasPicture() ? pictureNamed(name, drawnSize(m, size)) : nullptr;
    if (pic == nullptr) {
        Color4B c = kMagenta;
        c.a = s.opacity();
        pushSolid(m, size.width, size.height, c);
        return;
    }
    PictureRegion region = *pic;
    if (s.isFlippedX()) {
        std::swap(region.u0, region.u1);
    }
    const DrawBlend blend =
        region.opaque && s.opacity() == 255 ? DrawBlend::Opaque : DrawBlend::Normal;
    Quad snapped = q;
    const bool exact = options_.preScaledPictures && snap(snapped, region);
    pushQuad(exact ? snapped : q, region, {255, 255, 255, s.opacity()}, blend, exact);
}

void DrawListBuilder::drawLayerColor(const LayerColor& l, const AffineTransform& m) {
    const Color4B col = l.color();
    const std::uint8_t a = scaleAlpha(col.a, l.opacity());
    const Size size = l.contentSize();
    if (a == 0 || !(size.width > 0) || !(size.height > 0)) {
        return;
    }
    pushSolid(m, size.width, size.height, {col.r, col.g, col.b, a});
}

void DrawListBuilder::drawParticles(const ParticleSystem& ps, const AffineTransform& m) {
    const std::vector<Particle>& all = ps.particles();
    if (all.empty() || ps.opacity() == 0) {
        return;
    }
    const PictureRegion& pic = particlePicture(ps);
    const DrawBlend blend = ps.isAdditive() ? DrawBlend::Additive : DrawBlend::Normal;
    const float opacity = static_cast<float>(ps.opacity()) / 255.0f;
    for (const Particle& p : all) {
        const float half = p.size * 0.5f;
        if (!(half > 0)) {
            continue;
        }
        const Color4B c{toByte(p.color.r), toByte(p.color.g), toByte(p.color.b),
                        toByte(p.color.a * opacity)};
        if (c.a == 0) {
            continue; // adds nothing in either blend mode
        }
        // Clockwise on screen: the local axes of the particle in parent space, times half.
        const float rad = p.rotation * kDegToRad;
        const float cs = std::cos(rad) * half;
        const float sn = std::sin(rad) * half;
        const float ax = m.a * cs - m.c * sn, ay = m.b * cs - m.d * sn; // local +x
        const float bx = m.a * sn + m.c * cs, by = m.b * sn + m.d * cs; // local +y
        const float ox = m.a * p.pos.x + m.c * p.pos.y + m.tx;
        const float oy = m.b * p.pos.x + m.d * p.pos.y + m.ty;
        const Quad q{{ox - ax - bx, ox + ax - bx, ox + ax + bx, ox - ax + bx},
                     {oy - ay - by, oy + ay - by, oy + ay + by, oy - ay + by}};
        pushQuad(q, pic, c, blend);
    }
}

} // namespace engine
