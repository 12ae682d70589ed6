/*
 * Makes small test textures, and compares, prints or saves pixels read back from a frame. Pixel
 * data here is four bytes a pixel, rows packed without padding and the bottom row first; pixelAt
 * and the texture makers rely on that layout, and savePng has to turn it over. The helpers keep no
 * state of their own, but the shader cache setting changes the environment of the whole process.
 */
#include "GfxTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <spng.h>

namespace korva::test {

void useBuildShaderCache() {
#ifdef KORVA_BINARY_DIR
    // The final 0 leaves a value already in the environment alone, so a folder chosen outside the
    // tests wins.
    setenv("MESA_SHADER_CACHE_DIR", KORVA_BINARY_DIR "/mesa-cache", 0);
#endif
}

glm::ivec4 pixelAt(const PixelBuffer& b, int x, int y) {
    // No stored byte can be -1, and against an opaque expected colour `near` fails on alpha, 256
    // apart.
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return glm::ivec4(-1);
    // In a buffer 90 wide, pixel (2, 1) starts at byte (1 * 90 + 2) * 4 = 368.
    const std::uint8_t* p = b.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool near(const glm::ivec4& a, const glm::ivec4& e, int tolerance) {
    glm::ivec4 d = glm::abs(a - e);
    return d.x <= tolerance && d.y <= tolerance && d.z <= tolerance && d.w <= tolerance;
}

std::string describe(const glm::ivec4& c) {
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + ", " +
           std::to_string(c.w) + ")";
}

TexturePtr solidTexture(int width, int height, glm::ivec4 color) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The cast keeps only the low eight bits, so channels must be 0 to 255; 256 would become 0.
    for (std::size_t i = 0; i < px.size(); i += 4)
        for (int c = 0; c < 4; ++c) px[i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(color[c]);
    auto t = std::make_shared<Texture>();
    t->setPixels(width, height, std::move(px));
    return t;
}

TexturePtr quadrantTexture(glm::ivec4 ll, glm::ivec4 lr, glm::ivec4 ul, glm::ivec4 ur) {
    const glm::ivec4 order[4] = {ll, lr, ul, ur};  // bottom row first
    std::vector<std::uint8_t> px;
    for (const glm::ivec4& c : order)
        for (int i = 0; i < 4; ++i) px.push_back(static_cast<std::uint8_t>(c[i]));
    auto t = std::make_shared<Texture>();
    t->setPixels(2, 2, std::move(px));
    return t;
}

std::string savePng(const PixelBuffer& b, const std::string& name) {
#ifdef KORVA_BINARY_DIR
    std::filesystem::path dir = std::filesystem::path(KORVA_BINARY_DIR) / "gfx-frames";
#else
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "gfx-frames";
#endif
    std::error_code ec;
    // With `ec` a failure does not throw; it shows up below when the file cannot be opened.
    std::filesystem::create_directories(dir, ec);
    std::string path = (dir / (name + ".png")).string();
    std::size_t row = static_cast<std::size_t>(b.width) * 4;
    // PNG stores the top row first: with a height of 160, row 0 goes to row 159.
    std::vector<std::uint8_t> topDown(b.rgba.size());
    for (int y = 0; y < b.height; ++y)
        std::copy_n(b.rgba.data() + static_cast<std::size_t>(y) * row, row,
                    topDown.data() + static_cast<std::size_t>(b.height - 1 - y) * row);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) return "";
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(b.width);
    ihdr.height = static_cast<std::uint32_t>(b.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    int rc = spng_encode_image(ctx, topDown.data(), topDown.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    // The caller owns the encoded buffer, so it outlives the context and is released with free.
    void* data = rc == 0 ? spng_get_png_buffer(ctx, &size, &rc) : nullptr;
    spng_ctx_free(ctx);
    if (!data) return "";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(data, 1, size, f) == size;
    if (f) std::fclose(f);
    std::free(data);
    return ok ? path : "";
}

}  // namespace korva::test
