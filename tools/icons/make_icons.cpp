// Draws the app's icons: white glyphs on transparent, 128 x 128, one stroke
// weight for all, tinted by the Image colour at run time. Run once from the
// repository root; the PNGs are committed under assets/.
//
//   g++ -std=c++20 -O2 tools/icons/make_icons.cpp -o /tmp/make_icons $(pkg-config --cflags --libs spng) && /tmp/make_icons assets
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 128;
constexpr float kHalfStroke = 5.0f;  // 10 px strokes
// Sixteen samples give 17 possible coverage steps, from 0 to 16 hits.
constexpr int kSub = 4;              // 4 x 4 samples a pixel

struct V {
    float x, y;
};
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator*(V a, float s) { return {a.x * s, a.y * s}; }
float dot(V a, V b) { return a.x * b.x + a.y * b.y; }
float len(V a) { return std::sqrt(dot(a, a)); }

// Signed distance: negative inside.
using Shape = std::function<float(V)>;

// Projects p onto the line and clamps the foot to the ends, which makes round caps. From (24,64)
// to (104,64), the point (114,64) gives h = 1.125, clamped to 1; its distance 10 less the radius 5
// leaves 5, so it is outside. The ends must differ, or the division is by zero.
Shape segment(V a, V b, float r = kHalfStroke) {
    return [=](V p) {
        V pa = p - a, ba = b - a;
        float h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
        return len(pa - ba * h) - r;
    };
}
Shape disc(V c, float r) {
    return [=](V p) { return len(p - c) - r; };
}
// r is the middle of the stroke, not its outer edge: radius 52 covers distances 47 to 57 from the
// centre.
Shape ring(V c, float r) {
    return [=](V p) { return std::abs(len(p - c) - r) - kHalfStroke; };
}
// lo and hi are opposite corners, with lo the smaller in both axes. The half extents shrink by the
// radius and the distance is reduced by it again, so the sides stay in place and only the corners
// are rounded. For (30,58) to (98,112) with radius 8, the side point (98,85) gives 8 - 8 = 0, on
// the edge, while the corner (98,112) gives 11.3 - 8 = 3.3, outside.
Shape box(V lo, V hi, float radius = 0) {
    return [=](V p) {
        V c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
        V q{std::abs(p.x - c.x) - h.x + radius, std::abs(p.y - c.y) - h.y + radius};
        V outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
        return len(outside) + std::min(std::max(q.x, q.y), 0.0f) - radius;
    };
}
// The stroke lies wholly inside the old edge: distances from -10 to 0 become zero or less, so the
// outlined shape keeps its outer size.
Shape outline(Shape s) {
    return [=](V p) { return std::abs(s(p) + kHalfStroke) - kHalfStroke; };
}
// The size of the result is the distance to the nearest edge; the sign comes from the even-odd
// rule. j starts at the last point, so the closing edge is included and the first point need not
// be repeated.
Shape polygon(std::vector<V> pts) {
    return [=](V p) {
        float d = 1e9f;
        bool inside = false;
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            V a = pts[j], b = pts[i];
            V pa = p - a, ba = b - a;
            float h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
            d = std::min(d, len(pa - ba * h));
            // Counts edges crossed by a ray to the right. Comparing both ends with the same strict
            // test counts a shared vertex once when the outline passes through it, and skips level
            // edges, so b.y - a.y is not zero in the division.
            if (((a.y > p.y) != (b.y > p.y)) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
        return inside ? -d : d;
    };
}
// The nearest part wins. An empty list gives 1e9, a point far outside.
Shape unite(std::vector<Shape> parts) {
    return [=](V p) {
        float d = 1e9f;
        for (auto& s : parts) d = std::min(d, s(p));
        return d;
    };
}
// A point stays inside only if it is in a and not in b. The sign is right, but near the cut the
// value can be smaller than the real distance.
Shape cut(Shape a, Shape b) {
    return [=](V p) { return std::max(a(p), -b(p)); };
}
// Below y the value jumps to 1e9, so the cut is flat with no round cap. Only the sign means
// something there, which is all rasterize() needs.
Shape upperHalf(Shape s, float y) {  // image y grows downwards
    return [=](V p) { return p.y <= y ? s(p) : 1e9f; };
}

// Ten corners, 36 degrees apart, alternate between radius 58 and 24. The start at -90 degrees puts
// the first tip on top, at (64,10). The lower tips reach only about y 115, so a centre at y 68
// instead of 64 keeps the star roughly in the middle.
Shape star() {
    std::vector<V> pts;
    for (int i = 0; i < 10; ++i) {
        float r = i % 2 ? 24.0f : 58.0f;
        float a = -static_cast<float>(M_PI) / 2 + static_cast<float>(i) * static_cast<float>(M_PI) / 5;
        pts.push_back({64 + r * std::cos(a), 68 + r * std::sin(a)});
    }
    return polygon(pts);
}

// dir must have length 1, as the 18 px length and the 14 px half width are scaled by it. Tip
// (64,10) pointing up gives the base corners (78,28) and (50,28).
Shape arrowHead(V tip, V dir) {
    V side{-dir.y, dir.x};
    V base = tip - dir * 18;
    return polygon({tip, base + side * 14, base - side * 14});
}

Shape heart() {
    return unite({disc({44, 50}, 24), disc({84, 50}, 24), polygon({{22, 58}, {106, 58}, {64, 108}})});
}

// rgba must hold kSize * kSize * 4 bytes in rows from the top. The folder in `path` must already
// exist, since fopen creates only the file. False covers a failed encoding, opening or short
// write.
bool writePng(const std::string& path, const std::vector<unsigned char>& rgba) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = kSize;
    ihdr.height = kSize;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    int err = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    // The finished buffer passes to the caller here, so it outlives the context and is released
    // with free() below.
    void* png = err ? nullptr : spng_get_png_buffer(ctx, &size, &err);
    spng_ctx_free(ctx);
    if (!png) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(png, 1, size, f) == size;
    if (f) std::fclose(f);
    std::free(png);
    return ok;
}

// Alpha is the share of samples inside the shape: 8 hits of 16 give 127. Colour stays white even
// where alpha is 0, so filtering at run time does not draw dark edges in.
std::vector<unsigned char> rasterize(const Shape& shape) {
    std::vector<unsigned char> px(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    // Samples sit at the centres of the sub-cells, at 0.125, 0.375, 0.625 and
                    // 0.875 of the pixel.
                    V p{static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSub,
                        static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSub};
                    hits += shape(p) <= 0.0f;
                }
            unsigned char* o = px.data() + (y * kSize + x) * 4;
            o[0] = o[1] = o[2] = 255;
            o[3] = static_cast<unsigned char>(hits * 255 / (kSub * kSub));
        }
    return px;
}

// A glyph with a soft dark halo around it, for icons that lie on pictures
// (the favourite star on a covering): the halo stays dark under any tint,
// so a white outline shows on light wood and an orange star on dark wood.
std::vector<unsigned char> rasterizeHaloed(const Shape& shape, float haloWidth = 7.0f, float haloAlpha = 0.45f) {
    std::vector<unsigned char> px(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float glyph = 0, halo = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    V p{static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSub,
                        static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSub};
                    float d = shape(p);
                    // Outside the glyph the halo fades in a straight line: with the default values
                    // it is 0.45 at the edge, 0.225 at 3.5 px and nothing from 7 px on. This
                    // relies on the shape giving real distances, not just the right sign.
                    if (d <= 0.0f) glyph += 1;
                    else if (d < haloWidth) halo += haloAlpha * (1.0f - d / haloWidth);
                }
            glyph /= kSub * kSub;
            halo /= kSub * kSub;
            // Lays the white glyph over a black halo. Glyph 0.5 and halo 0.125 give alpha 0.5625,
            // stored as 143.
            float alpha = glyph + halo * (1.0f - glyph);
            unsigned char* o = px.data() + (y * kSize + x) * 4;
            // Dividing by alpha gives the unmultiplied colour that PNG stores: 0.5 / 0.5625 makes
            // grey 227. A fully empty pixel would divide zero by zero, so it is set to white.
            unsigned char grey = alpha > 0 ? static_cast<unsigned char>(255.0f * glyph / alpha + 0.5f) : 255;
            o[0] = o[1] = o[2] = grey;
            o[3] = static_cast<unsigned char>(alpha * 255.0f + 0.5f);
        }
    return px;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = argc > 1 ? argv[1] : "assets";
    struct Icon {
        std::string file;
        Shape shape;
        bool haloed = false;
    };
    // Unit vectors, as arrowHead() needs; up is negative because image y grows downwards.
    const V up{0, -1}, down{0, 1}, left{-1, 0}, right{1, 0};
    std::vector<Icon> icons = {
        // The favourite star: filled for a favourite, its outline otherwise.
        {"Images/Stern", star(), true},
        {"Images/Stern_Umriss", outline(star()), true},
        {"btn_bewegen", unite({segment({30, 64}, {98, 64}), segment({64, 30}, {64, 98}), arrowHead({64, 10}, up),
                               arrowHead({64, 118}, down), arrowHead({10, 64}, left), arrowHead({118, 64}, right)})},
        {"btn_fixirt_1", unite({cut(box({30, 58}, {98, 112}, 8), unite({disc({64, 80}, 8), box({60, 80}, {68, 98})})),
                                upperHalf(ring({64, 44}, 22), 44), segment({42, 44}, {42, 60}), segment({86, 44}, {86, 60})})},
        {"Images/home", unite({segment({18, 64}, {64, 22}), segment({64, 22}, {110, 64}), segment({34, 58}, {34, 106}),
                               segment({34, 106}, {94, 106}), segment({94, 106}, {94, 58}), box({55, 76}, {73, 106})})},
        {"Images/close", unite({segment({32, 32}, {96, 96}), segment({96, 32}, {32, 96})})},
        {"Images/back", unite({segment({102, 64}, {30, 64}), segment({30, 64}, {62, 32}), segment({30, 64}, {62, 96})})},
        {"Images/plus", unite({segment({64, 24}, {64, 104}), segment({24, 64}, {104, 64})})},
        {"Images/minus", segment({24, 64}, {104, 64})},
        {"Images/tick", unite({segment({24, 66}, {52, 94}), segment({52, 94}, {104, 36})})},
        {"Images/camera", unite({outline(box({14, 38}, {114, 104}, 12)), ring({64, 71}, 19), box({44, 24}, {84, 42}, 4)})},
        {"Images/heart", heart()},
        {"Images/info", unite({ring({64, 64}, 52), disc({64, 38}, 8), segment({64, 58}, {64, 94})})},
        {"Images/edit", unite({segment({48, 80}, {94, 34}, 11), polygon({{24, 104}, {33, 74}, {54, 95}})})},
        {"Images/grid", unite({box({20, 20}, {58, 58}, 6), box({70, 20}, {108, 58}, 6), box({20, 70}, {58, 108}, 6),
                               box({70, 70}, {108, 108}, 6)})},
        {"Images/pin", cut(unite({disc({64, 50}, 34), polygon({{34, 66}, {94, 66}, {64, 118}})}), disc({64, 50}, 13))},
    };
    // One failed icon does not stop the rest, but it makes the exit code 1.
    int failed = 0;
    for (auto& icon : icons) {
        std::string path = root + "/" + icon.file + ".png";
        if (!writePng(path, icon.haloed ? rasterizeHaloed(icon.shape) : rasterize(icon.shape))) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
