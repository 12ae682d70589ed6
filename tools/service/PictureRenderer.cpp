/*
 * Draws pictures of floor coverings pixel by pixel from a recipe. Hashes of whole-number positions
 * and the seed give noise, the noise colours wood, stone, cork or pile, and these are laid out as
 * planks, tiles or carpet. renderPixels picks a flat texture or a room view by kind, and
 * renderPicture encodes the result. No state passes from one pixel to the next, and chance values
 * come from seed and position alone, so a recipe gives the same picture each time. Lengths are in
 * metres, and colours are fractions that toByte finally limits.
 */
#include "tools/service/PictureRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korva::service {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Mixes a position and a seed into 32 well-scattered bits. The arithmetic is unsigned and wraps,
// and the casts keep the low 32 bits, so negative positions work too. Changing a constant or the
// order of steps changes the look of all patterns built on it.
std::uint32_t hash3(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    auto h = static_cast<std::uint32_t>(seed * 0x9E3779B9u);
    h ^= static_cast<std::uint32_t>(x) * 0x27D4EB2Du;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0x165667B1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Dividing by the largest 32-bit value maps the hash to 0..1 with both ends included.
double unit(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    return hash3(x, y, seed) / 4294967295.0;
}

// Plain interpolation: std::lerp's care for exact end points costs more than
// all the rest of the noise, and drawing the demo catalogue is most of what
// the tests that start the stand-in wait for.
inline double lerp(double a, double b, double t) { return a + t * (b - a); }

// The slope is zero at 0 and 1, so neighbouring noise cells join without a visible crease. An
// input of 0.25 gives 0.0625 * 2.5 = 0.156.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Gives 0 up to edge0 and 1 from edge1 on. The edges must differ, because their difference is the
// divisor.
double smoothstep(double edge0, double edge1, double x) {
    return smooth(std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0));
}

// Value noise in 0..1.
double noise(double x, double y, std::uint32_t seed) {
    // floor rather than a plain cast, which would round towards zero: -0.3 belongs to cell -1 with
    // fraction 0.7. A cast would put it in cell 0 with a negative fraction.
    double fx = std::floor(x), fy = std::floor(y);
    auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    double tx = smooth(x - fx), ty = smooth(y - fy);
    double a = unit(ix, iy, seed), b = unit(ix + 1, iy, seed);
    double c = unit(ix, iy + 1, seed), d = unit(ix + 1, iy + 1, seed);
    return lerp(lerp(a, b, tx), lerp(c, d, tx), ty);
}

// Adds up noise layers, each about twice as fine and half as strong as the one before, with its
// own seed. Dividing by the sum of the weights, 0.9375 for four layers, keeps the result in 0..1.
// At least one octave is needed, or the division is 0 by 0.
double fbm(double x, double y, std::uint32_t seed, int octaves = 4) {
    double sum = 0, amplitude = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(x, y, seed + static_cast<std::uint32_t>(i) * 101u);
        norm += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / norm;
}

Rgb mix(Rgb a, Rgb b, double t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)};
}

Rgb scale(Rgb c, double f) { return {c.r * f, c.g * f, c.b * f}; }

Rgb add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// One piece of a covering (a plank, a tile): where its pixels come from and
// which tone it got. Joints and grout are drawn from the edge distances.
struct Piece {
    // Column and row identify the piece and feed the hashes, so all pixels of one piece must carry
    // the same pair.
    std::int64_t column = 0, row = 0;
    double u = 0, v = 0;  // 0..1 across and along the piece
    double width = 0, length = 0;
};

// One value per piece, the same for all its pixels. The offset on the seed keeps it apart from
// other draws made for the same column and row.
double pieceTone(const Look& look, const Piece& p) { return unit(p.column, p.row, look.seed + 7u); }

// The noise is sampled far more densely across the plank than along it, which stretches it into
// fibres. Shades are multiplied on one after the other, so each step darkens or lightens what the
// earlier ones left.
Rgb woodGrain(const Look& look, const Piece& p) {
    double tone = pieceTone(look, p);
    // Several tones per covering: each plank is a mix of the two colours
    // with its own brightness, as in a real pack of planks.
    Rgb colour = mix(look.base, look.accent, 0.15 + 0.45 * tone);
    colour = scale(colour, 0.9 + 0.18 * unit(p.column, p.row, look.seed + 11u));
    auto pieceSeed = static_cast<std::uint32_t>(hash3(p.column, p.row, look.seed));
    double lx = p.u * p.width, ly = p.v * p.length;
    double warp = fbm(lx * 5.0, ly * 0.6, pieceSeed) * 3.2;
    // 55 rings per metre across the plank, about 11 on one 0.2 m wide. The warp shifts them by up
    // to 3.2 ring widths so that they wander along the length, and the tone gives each plank
    // another starting point.
    double rings = 0.5 + 0.5 * std::sin(kTwoPi * (lx * 55.0 + warp + tone * 9.0));
    // The cube narrows the dark bands and leaves wider light ones between them; the darkening
    // reaches 16 percent at most.
    colour = scale(colour, 1.0 - 0.16 * std::pow(rings, 3.0));
    double streak = fbm(lx * 90.0, ly * 2.0, pieceSeed + 3u, 3);
    colour = scale(colour, 0.9 + 0.14 * streak);
    double fibre = noise(lx * 900.0, ly * 12.0, pieceSeed + 5u);
    colour = scale(colour, 0.96 + 0.06 * fibre);
    // Now and then a knot.
    if (unit(p.column, p.row, look.seed + 13u) < 0.35) {
        double ku = 0.25 + 0.5 * unit(p.column, p.row, look.seed + 17u);
        double kv = 0.15 + 0.7 * unit(p.column, p.row, look.seed + 19u);
        double dx = (p.u - ku) * p.width / 0.012, dy = (p.v - kv) * p.length / 0.03;
        double d = std::sqrt(dx * dx + dy * dy);
        // d counts in units of 12 mm across and 30 mm along, so the knot is an oval reaching about
        // 19 mm by 48 mm from its centre. Its shade rises from 0.55 in the core to 1 at d = 1.6,
        // so the outline shows no hard edge.
        if (d < 1.6) colour = scale(colour, 0.55 + 0.45 * smoothstep(0.3, 1.6, d));
    }
    return colour;
}

Rgb stone(const Look& look, double lx, double ly, double tone, std::uint32_t pieceSeed) {
    double n = fbm(lx * 3.0, ly * 3.0, pieceSeed);
    Rgb colour = mix(look.base, look.accent, 0.25 * n + 0.1 * tone);
    // The sine crosses zero along slanted lines about 0.35 m apart (pi / 9), and the noise bends
    // them. Near a crossing the colour moves up to 55 percent towards the accent, which draws a
    // thin vein.
    double vein = std::abs(std::sin((lx * 0.8 + ly * 0.6) * 9.0 + n * 7.0));
    colour = mix(colour, look.accent, 0.55 * (1.0 - smoothstep(0.0, 0.08, vein)));
    double grain = noise(lx * 500.0, ly * 500.0, pieceSeed + 1u);
    return scale(colour, 0.94 + 0.1 * grain);
}

Rgb cork(const Look& look, double lx, double ly, std::uint32_t pieceSeed) {
    double coarse = noise(lx * 70.0, ly * 70.0, pieceSeed);
    double fine = noise(lx * 260.0, ly * 260.0, pieceSeed + 1u);
    // Stretches the middle of the combined noise over the full range, so granules of base and
    // accent colour separate clearly instead of blending into one tone.
    double t = smoothstep(0.35, 0.75, 0.55 * coarse + 0.45 * fine);
    Rgb colour = mix(look.base, look.accent, t);
    if (noise(lx * 400.0, ly * 400.0, pieceSeed + 2u) > 0.86) colour = scale(colour, 0.6);
    return colour;
}

// Uses the covering's seed rather than a piece's, so the pattern runs on without seams. Swapping
// the axes turns the tuft rows, 120 to the metre, by a quarter.
Rgb pile(const Look& look, double lx, double ly, bool turned) {
    if (turned) std::swap(lx, ly);
    double heather = fbm(lx * 9.0, ly * 9.0, look.seed + 21u);
    Rgb colour = mix(look.base, look.accent, 0.35 * heather);
    double tuft = noise(lx * 160.0, ly * 140.0, look.seed + 23u);
    double fibre = noise(lx * 700.0, ly * 650.0, look.seed + 29u);
    double rows = 0.5 + 0.5 * std::sin(kTwoPi * ly * 120.0);
    return scale(colour, 0.78 + 0.16 * tuft + 0.1 * fibre + 0.05 * rows);
}

// Dark bevel where two pieces meet; `width` metres of joint on each piece.
double jointShade(const Piece& p, double width) {
    // Measured in metres, not in fractions of the piece, so the joint is equally wide on the long
    // and the short sides.
    double ex = std::min(p.u, 1.0 - p.u) * p.width;
    double ey = std::min(p.v, 1.0 - p.v) * p.length;
    double e = std::min(ex, ey);
    if (e < width) return 0.42;
    // With a width of 1.2 mm the shade stays at 0.42 up to there and reaches full brightness 3 mm
    // from the edge.
    return 0.42 + 0.58 * smoothstep(width, width * 2.5, e);
}

Rgb shadePlank(const Look& look, const Piece& p) {
    auto pieceSeed = static_cast<std::uint32_t>(hash3(p.column, p.row, look.seed));
    Rgb colour;
    switch (look.surface) {
        case Surface::Wood:
            colour = woodGrain(look, p);
            break;
        case Surface::StonePlank:
            // The vein wave takes no seed of its own, so the row offset moves it on from plank to
            // plank within a column.
            colour = stone(look, p.u * p.width, p.v * p.length + p.row * 7.0, pieceTone(look, p), pieceSeed);
            break;
        case Surface::Cork:
            colour = cork(look, p.u * p.width, p.v * p.length, pieceSeed);
            break;
        // Other surfaces have no plank pattern and get the plain base colour, still with a joint.
        default:
            colour = look.base;
            break;
    }
    return scale(colour, jointShade(p, 0.0012));
}

// Tiles are squares with the plank width as side; the plank length plays no part. Taking floor for
// the index keeps u and v in 0..1 for negative positions too.
Rgb shadeTile(const Look& look, double x, double y) {
    double size = look.plankWidth;
    double cx = x / size, cy = y / size;
    Piece p{static_cast<std::int64_t>(std::floor(cx)), static_cast<std::int64_t>(std::floor(cy)), cx - std::floor(cx),
            cy - std::floor(cy), size, size};
    auto pieceSeed = static_cast<std::uint32_t>(hash3(p.column, p.row, look.seed));
    double grout = 0.0025;
    double ex = std::min(p.u, 1.0 - p.u) * size, ey = std::min(p.v, 1.0 - p.v) * size;
    // 2.5 mm on each tile makes a 5 mm joint. Its colour is four fifths grey and one fifth base,
    // so it follows the covering slightly.
    if (std::min(ex, ey) < grout) return mix(look.base, Rgb{0.78, 0.77, 0.74}, 0.8);
    Rgb colour = stone(look, x + p.column * 3.1, y + p.row * 1.7, pieceTone(look, p), pieceSeed);
    return scale(colour, 0.8 + 0.2 * smoothstep(grout, grout * 3.0, std::min(ex, ey)));
}

Rgb shadeCarpetTile(const Look& look, double x, double y) {
    double size = 0.5;
    auto column = static_cast<std::int64_t>(std::floor(x / size));
    auto row = static_cast<std::int64_t>(std::floor(y / size));
    // Tiles with an odd sum are turned, which gives a chequerboard. The bit test also works below
    // zero: column -1, row 0 is turned and column 0, row 0 is not.
    bool turned = ((column + row) & 1) != 0;
    Rgb colour = pile(look, x, y, turned);
    double u = x / size - std::floor(x / size), v = y / size - std::floor(y / size);
    double e = std::min({u, 1.0 - u, v, 1.0 - v}) * size;
    return scale(colour, 0.8 + 0.2 * smoothstep(0.0, 0.004, e));
}

// Laid floor: planks in columns across x, staggered along y.
Rgb shadeFloor(const Look& look, double x, double y) {
    switch (look.surface) {
        case Surface::Tile:
            return shadeTile(look, x, y);
        case Surface::Carpet:
            return pile(look, x, y, false);
        case Surface::CarpetTile:
            return shadeCarpetTile(look, x, y);
        default:
            break;
    }
    double width = look.plankWidth, length = look.plankLength;
    auto column = static_cast<std::int64_t>(std::floor(x / width));
    // One random shift per column, up to a full plank length, so the end joints of neighbouring
    // columns rarely line up. With planks of 0.2 by 1.2 m and a shift of 0.3, the point (0.5, 1.0)
    // lies in column 2, and 1.3 / 1.2 = 1.083 puts it in row 1 at v = 0.083. Width and length must
    // not be zero.
    double stagger = unit(column, 0, look.seed + 31u) * length;
    double along = (y + stagger) / length;
    auto row = static_cast<std::int64_t>(std::floor(along));
    Piece p{column, row, x / width - std::floor(x / width), along - std::floor(along), width, length};
    return shadePlank(look, p);
}

// A rough average of the covering in one colour, which renderPhoto blends in towards the wall
// where single planks get too small to show.
Rgb meanTone(const Look& look) {
    double f = look.surface == Surface::Wood ? 0.88 : 0.92;
    return scale(mix(look.base, look.accent, 0.35), f);
}

// Shading can push a channel above 1, so the value is limited before the cast: 1.09 becomes 278
// and then 255, where the bare cast would wrap to 22.
std::uint8_t toByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

// Pixels lie row by row, four bytes each, with full opacity. x and y must be inside the image.
// Widening before multiplying keeps the index of a large picture from overflowing int.
void put(DecodedImage& image, int x, int y, Rgb c) {
    auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    image.rgba[i] = toByte(c.r);
    image.rgba[i + 1] = toByte(c.g);
    image.rgba[i + 2] = toByte(c.b);
    image.rgba[i + 3] = 255;
}

// Sizes below 1 are raised to 1, so the renderers can divide by them. They must therefore read the
// size from the image, not from the recipe.
DecodedImage blank(int width, int height) {
    DecodedImage image;
    image.width = std::max(width, 1);
    image.height = std::max(height, 1);
    image.rgba.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4, 255);
    return image;
}

// One plank straight from above, long side vertical: the texture quads of
// the plank model are narrow and long and take the picture's long side
// along the plank. A tile covering shows a strip of its tiles.
DecodedImage renderPlankTexture(const PictureRecipe& recipe) {
    DecodedImage image = blank(recipe.width, recipe.height);
    const Look& look = recipe.look;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Samples at pixel centres, with v running upwards: in a picture 4 pixels high the top
            // row has v = 0.875 and the bottom row 0.125.
            double u = (x + 0.5) / image.width, v = 1.0 - (y + 0.5) / image.height;
            Rgb c;
            if (look.surface == Surface::Tile) {
                // Each variant starts 5 m further along the floor and so shows other tiles.
                c = shadeTile(look, u * look.plankWidth + recipe.variant * 5.0, v * look.plankLength);
            } else if (look.surface == Surface::Carpet || look.surface == Surface::CarpetTile) {
                c = pile(look, u * look.plankWidth, v * look.plankLength, false);
            } else {
                // Column and row are made up from the variant, 2 giving column 2 and row 7, so
                // that each variant hashes to its own tone, grain and knots.
                Piece p{recipe.variant, recipe.variant * 3 + 1, u, v, look.plankWidth, look.plankLength};
                c = shadePlank(look, p);
            }
            put(image, x, y, c);
        }
    }
    return image;
}

DecodedImage renderCarpetTexture(const PictureRecipe& recipe) {
    DecodedImage image = blank(recipe.width, recipe.height);
    // One picture covers a carpet cell of about one metre.
    double metresPerPixel = 1.0 / image.width;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Both axes use the scale taken from the width, so the pattern is not distorted: 512 x
            // 256 pixels show 1 m by 0.5 m.
            double fx = (x + 0.5) * metresPerPixel, fy = (y + 0.5) * metresPerPixel;
            Rgb c = recipe.look.surface == Surface::CarpetTile ? shadeCarpetTile(recipe.look, fx, fy)
                                                             : pile(recipe.look, fx, fy, false);
            put(image, x, y, c);
        }
    return image;
}

// A floor sample in a room corner: a shifted-lens view from 1.3 m above the
// floor down onto it, a wall with a skirting board at the back, light from
// the upper left and a soft vignette.
DecodedImage renderPhoto(const PictureRecipe& recipe) {
    DecodedImage image = blank(recipe.width, recipe.height);
    const Look& look = recipe.look;
    const double w = image.width, h = image.height;
    const double focal = w * 0.95, eye = 1.3, wallDistance = 2.6;
    // The horizon lies above the top edge, so y - horizon is positive for each sample and the
    // depth below never divides by zero.
    const double horizon = -0.1 * h;
    // The picture row where the floor meets the wall. At 800 x 600 the focal length is 760, the
    // horizon -60 and this row -60 + 380 = 320.
    const double wallBase = horizon + eye * focal / wallDistance;
    const double angle = 0.28;  // planks run slightly diagonal into the picture
    const double ca = std::cos(angle), sa = std::sin(angle);
    const Rgb far = meanTone(look);
    const Rgb wall{0.90, 0.88, 0.84};
    const Rgb skirting{0.95, 0.95, 0.93};
    const double skirtingHeight = 0.08 * focal / wallDistance;
    for (int py = 0; py < image.height; ++py) {
        for (int px = 0; px < image.width; ++px) {
            Rgb sum;
            // 3 x 3 samples keep the far planks from shimmering.
            for (int sy = 0; sy < 3; ++sy)
                for (int sx = 0; sx < 3; ++sx) {
                    double x = px + (sx + 0.5) / 3.0, y = py + (sy + 0.5) / 3.0;
                    Rgb c;
                    if (y < wallBase) {
                        double light = 0.82 + 0.14 * (y / wallBase) - 0.1 * (x / w);
                        c = y > wallBase - skirtingHeight ? scale(skirting, 0.9 + 0.08 * (wallBase - y) / skirtingHeight)
                                                          : scale(wall, light);
                    } else {
                        // Inverts the projection: at 800 x 600 the bottom edge gives 1.3 * 760 /
                        // 660, about 1.5 m, and the row of the wall base gives exactly 2.6 m.
                        double depth = eye * focal / (y - horizon);
                        double side = (x - w * 0.5) * depth / focal;
                        // Turns the floor by the angle and moves it by 10 m, which keeps the
                        // coordinates positive over the visible area.
                        double fx = ca * side - sa * depth + 10.0, fy = sa * side + ca * depth + 10.0;
                        c = shadeFloor(look, fx, fy);
                        // Far away, detail melts into the mean tone.
                        c = mix(c, far, smoothstep(1.4, wallDistance, depth) * 0.6);
                        // Shade where floor meets wall; a pool of window light.
                        c = scale(c, 1.0 - 0.22 * std::exp(-(wallDistance - depth) * 6.0));
                        // Centre of the light pool: 0.35 m left of the middle and 1.7 m deep. The
                        // wide glow scales the floor's own colour; the narrow one adds a warm
                        // highlight on top.
                        double lx = side + 0.35, lz = depth - 1.7;
                        c = scale(c, 0.82 + 0.32 * std::exp(-(lx * lx + lz * lz) / 0.9));
                        c = add(c, scale(Rgb{1, 0.97, 0.9}, 0.05 * std::exp(-(lx * lx + lz * lz) / 0.15)));
                    }
                    sum = add(sum, c);
                }
            Rgb c = scale(sum, 1.0 / 9.0);
            // Distance from the picture's centre in fractions of its size. The middle keeps its
            // brightness, and the corners, where the squares add up to 0.5, drop to about 0.78.
            double dx = (px + 0.5) / w - 0.5, dy = (py + 0.5) / h - 0.5;
            put(image, px, py, scale(c, 1.0 - 0.45 * (dx * dx + dy * dy)));
        }
    }
    return image;
}

}  // namespace

DecodedImage renderPixels(const PictureRecipe& recipe) {
    switch (recipe.kind) {
        case PictureKind::PlankTexture:
            return renderPlankTexture(recipe);
        case PictureKind::CarpetTexture:
            return renderCarpetTexture(recipe);
        case PictureKind::Photo:
            // Leaves the switch for the return below, so the function also has a result for a
            // value without a case.
            break;
    }
    return renderPhoto(recipe);
}

std::vector<std::uint8_t> renderPicture(const PictureRecipe& recipe) {
    DecodedImage image = renderPixels(recipe);
    auto bytes = recipe.encoding == Encoding::Png ? encodePng(image) : encodeJpeg(image, 88);
    // A failed encoding gives an empty vector instead of an error, so callers must take empty as
    // "no picture".
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

}  // namespace korva::service
