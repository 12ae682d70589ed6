#include "GlRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include <glm/gtc/type_ptr.hpp>

#include "EglHeadlessSurface.h"
#include "SdlWindowSurface.h"
#include "platform/engine/Log.h"

namespace korva {
namespace {

constexpr int kInstanceFloats = 24;  // model matrix, colour, uv rectangle
constexpr int kVertexFloats = 9;     // position, uv, colour
constexpr int kOverlayFloats = 8;    // position, uv, colour
// Small meshes in a batch are drawn as one plain draw of copies placed in
// the world here: the software rasteriser walks its whole vertex pipeline
// once per instance, which for a four-corner quad costs far more than the
// corners themselves, and every attribute a corner carries costs it again.
constexpr std::size_t kExpandVertexLimit = 32;
constexpr std::size_t kExpandIndexLimit = kExpandVertexLimit * 8;

bool expandable(const Mesh& mesh) {
    return mesh.positions.size() <= kExpandVertexLimit && mesh.indices.size() <= kExpandIndexLimit;
}

const glm::vec3 kLightDirection = glm::normalize(glm::vec3(0.35f, 1.0f, 0.25f));

// The world shader's light for a face with this normal (any length, either
// side); placed copies carry it in their corner colours instead.
float lightOf(glm::vec3 normal) {
    const float length = glm::length(normal);
    if (!(length > 0.0f)) return 1.0f;
    return 0.55f + 0.45f * std::abs(glm::dot(normal / length, kLightDirection));
}

// The first triangle of a mesh that spans an area, as three corner numbers;
// none when every triangle is degenerate or points past the corners.
std::optional<std::array<std::uint32_t, 3>> spanningTriangle(const Mesh& mesh) {
    const std::size_t corners = mesh.positions.size();
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a >= corners || b >= corners || c >= corners) continue;
        const glm::vec3& p = mesh.positions[a];
        if (glm::length(glm::cross(mesh.positions[b] - p, mesh.positions[c] - p)) > 0.0f) return std::array{a, b, c};
    }
    return std::nullopt;
}

// Whether all of a mesh's corners lie in one plane, so that one light holds
// for all of it and can be baked into its placed copies (a plank's quad, not
// a box). Any placement keeps a plane a plane.
bool flat(const Mesh& mesh) {
    const auto triangle = spanningTriangle(mesh);
    if (!triangle) return true;  // nothing of it is drawn
    const glm::vec3& origin = mesh.positions[(*triangle)[0]];
    const glm::vec3 normal = glm::normalize(glm::cross(mesh.positions[(*triangle)[1]] - origin,
                                                       mesh.positions[(*triangle)[2]] - origin));
    float extent = 0.0f;
    for (const glm::vec3& p : mesh.positions) extent = std::max(extent, glm::length(p - origin));
    for (const glm::vec3& p : mesh.positions)
        if (std::abs(glm::dot(p - origin, normal)) > 1e-5f * extent) return false;
    return true;
}

// Whether every corner lies beyond one and the same side of the view volume,
// by a margin, so the rasteriser could not have drawn a single pixel of it.
// A sixth of a typical patch lies off the screen; leaving it out saves the
// rasteriser's setup of its triangles.
bool outsideView(const glm::mat4& viewProjection, const glm::vec3* world, std::size_t corners) {
    unsigned common = 0x3f;
    for (std::size_t i = 0; i < corners; ++i) {
        glm::vec4 c = viewProjection * glm::vec4(world[i], 1.0f);
        auto beyond = [&](float v, float w) { return v > w + 1e-4f * (std::abs(v) + std::abs(w)) + 1e-6f; };
        unsigned sides = (beyond(-c.x, c.w) ? 1u : 0u) | (beyond(c.x, c.w) ? 2u : 0u) | (beyond(-c.y, c.w) ? 4u : 0u) |
                         (beyond(c.y, c.w) ? 8u : 0u) | (beyond(-c.z, c.w) ? 16u : 0u) | (beyond(c.z, c.w) ? 32u : 0u);
        common &= sides;
        if (!common) return false;
    }
    return common != 0;
}

// How many threads the software rasteriser fills pixels with: as many as
// there are processors this process may run on (a container or taskset
// allows fewer than the machine has, and the rasteriser counts those) unless
// its LP_NUM_THREADS says otherwise.
unsigned rasteriserThreads() {
    if (const char* set = std::getenv("LP_NUM_THREADS")) {
        char* end = nullptr;
        unsigned long n = std::strtoul(set, &end, 10);
        if (end != set) return static_cast<unsigned>(n);
    }
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// With this many rasteriser threads, filling the background while the
// content is set up saves more than leaving out the background the content
// covers (measured on the editor with the emulator room: about even at 6,
// background first 12 % faster at 8 and 20 % at 15, content first 10 to 15 %
// faster at 2 and 4). A GPU always draws content first.
constexpr unsigned kOverlapThreads = 6;

void setBlending(bool on) {
    if (on) {
        glEnable(GL_BLEND);
        // Alpha accumulates too, so read-backs of blended pixels stay opaque
        // over an opaque background.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

bool sameClip(const std::optional<glm::ivec4>& a, const std::optional<glm::ivec4>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

}  // namespace

std::unique_ptr<GlRenderer> GlRenderer::create(const RenderConfig& config) {
    std::string error;
    std::unique_ptr<GlSurface> surface;
    if (config.surface == SurfaceKind::Headless)
        surface = EglHeadlessSurface::create(error);
    else
        surface = SdlWindowSurface::create(config, error);
    if (!surface) {
        Log::error("Renderer: GL could not start: " + error);
        return nullptr;
    }
    return create(std::move(surface), config.size);
}

std::unique_ptr<GlRenderer> GlRenderer::create(std::unique_ptr<GlSurface> surface, glm::ivec2 size) {
    if (!surface) return nullptr;
    std::unique_ptr<GlRenderer> renderer(new GlRenderer(std::move(surface)));
    std::string error;
    if (!renderer->start(size, error)) {
        Log::error("Renderer: GL could not start: " + error);
        return nullptr;
    }
    return renderer;
}

GlRenderer::GlRenderer(std::unique_ptr<GlSurface> surface)
    : surface_(std::move(surface)), resources_(std::make_unique<GlResources>()) {}

bool GlRenderer::start(glm::ivec2 size, std::string& error) {
    if (!surface_->makeCurrent()) {
        error = "the context could not be made current";
        return false;
    }
    if (!programs_.build(surface_->dialect(), error)) return false;
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenBuffers(1, &instanceBuffer_);
    glGenBuffers(1, &overlayBuffer_);
    glGenVertexArrays(1, &overlayArray_);
    glBindVertexArray(overlayArray_);
    glBindBuffer(GL_ARRAY_BUFFER, overlayBuffer_);
    const GLsizei stride = kOverlayFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
    glBindVertexArray(0);
    ensureScreen(size);
    if (!screen_.framebuffer) {
        error = "the screen framebuffer is incomplete";
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, screen_.framebuffer);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "GL error " + std::to_string(e) + " while setting up";
        return false;
    }
    const char* device = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string deviceName = device ? device : "";
    const bool software =
        deviceName.find("llvmpipe") != std::string::npos || deviceName.find("softpipe") != std::string::npos;
    backgroundFirst_ = software && rasteriserThreads() >= kOverlapThreads;
    resources_->setMipmapsOnCpu(software);
    Log::info(std::string("Renderer: GL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + ", " + deviceName +
              " (" + surface_->describe() + "), " + (backgroundFirst_ ? "background first" : "content first"));
    return true;
}

GlRenderer::~GlRenderer() {
    if (surface_->makeCurrent()) {
        resources_->collectGarbage();
        if (screen_.framebuffer) GlResources::deleteTarget(screen_);
        glDeleteTextures(1, &white_);
        glDeleteBuffers(1, &instanceBuffer_);
        glDeleteBuffers(1, &overlayBuffer_);
        glDeleteVertexArrays(1, &overlayArray_);
        for (ExpandedCopy& copy : expanded_) releaseCopy(copy);
        programs_.release();
    }
    // Copies still held by live textures and meshes die with the context;
    // their deleters notice that the resources are gone.
    resources_.reset();
    surface_.reset();
}

void GlRenderer::ensureScreen(glm::ivec2 size) {
    size = glm::max(size, glm::ivec2(1));
    if (screen_.framebuffer && screen_.width == size.x && screen_.height == size.y) return;
    if (screen_.framebuffer) GlResources::deleteTarget(screen_);
    screen_ = {};
    GlResources::Target fresh;
    if (GlResources::makeTarget(fresh, size.x, size.y)) {
        screen_ = fresh;
    } else {
        GlResources::deleteTarget(fresh);
        Log::error("Renderer: screen framebuffer of " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                   " is incomplete");
    }
}

void GlRenderer::render(Engine& engine) {
    Stats stats;
    if (!surface_->makeCurrent()) {
        if (!reportedError_) Log::error("Renderer: the GL context could not be made current");
        reportedError_ = true;
        return;
    }
    resources_->collectGarbage();
    resources_->resetUploadCount();
    expandedUsed_ = 0;
    glm::ivec2 size = engine.screenSize();
    ensureScreen(size);
    if (!screen_.framebuffer) return;
    size = {screen_.width, screen_.height};
    const std::vector<Camera*> cameras = camerasInOrder(engine.scene());
    const std::vector<OverlayQuad> overlays = collectOverlays(size);
    // Left out, the screen keeps the last frame's picture, and so does the
    // window: nothing is swapped.
    if (leaveOut(engine, size, cameras, overlays)) return;
    // A frame in which no camera clears the screen starts from black, not
    // from the previous frame.
    glBindFramebuffer(GL_FRAMEBUFFER, screen_.framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (Camera* camera : cameras) {
        if (!camera->isActiveAndEnabled()) continue;  // an earlier post-render step may have switched it off
        if (!drawCamera(engine, *camera, stats)) continue;
        engine.dispatchPostRender(camera->object());
    }
    drawOverlay(overlays, size, stats);
    surface_->present(screen_.framebuffer, size);
    stats.textureUploads = resources_->uploadsSinceReset();
    stats.gpuTextures = resources_->liveTextures();
    stats_ = stats;
    checkErrors();
}

void GlRenderer::upload(const Texture& texture) {
    if (surface_->makeCurrent()) textureFor(&texture);
}

bool GlRenderer::drawCamera(Engine& engine, Camera& camera, Stats& stats) {
    GLuint framebuffer = screen_.framebuffer;
    glm::ivec2 size{screen_.width, screen_.height};
    if (camera.targetTexture) {
        const GlResources::Target* target = resources_->target(*camera.targetTexture);
        if (!target) {
            if (!reportedError_) Log::error("Renderer: a camera's render target could not be made");
            reportedError_ = true;
            return false;
        }
        framebuffer = target->framebuffer;
        size = {target->width, target->height};
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size.x, size.y);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    if (camera.clearFlags == ClearFlags::Color) {
        const glm::vec4& c = camera.backgroundColor;
        glClearColor(c.r, c.g, c.b, c.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (camera.clearFlags == ClearFlags::DepthOnly) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    // Drawing the background first, the far groups are checked once it is
    // on its way (see drawItems).
    if (backgroundFirst_) {
        list_.buildAsBefore(engine.scene(), camera);
    } else {
        list_.build(engine.scene(), camera, size);
    }
    float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
    drawItems(camera.projection(aspect) * camera.view(), stats,
              [&] { list_.settleFarGroups(engine.scene(), camera, size); });
    stats.objectsDrawn += static_cast<int>(list_.items().size());
    ++stats.cameras;
    return true;
}

GLuint GlRenderer::textureFor(const Texture* texture) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return white_;
    return resources_->texture(*texture);
}

void GlRenderer::drawItems(const glm::mat4& viewProjection, Stats& stats, const std::function<void()>& settleFarGroups) {
    // Each program is set up for this camera at its first batch.
    current_ = nullptr;
    preparedPrograms_.clear();
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Batches come sorted by render queue: the background, the opaque
    // content, then the transparent content.
    const std::vector<DrawBatch>& batches = list_.batches();
    std::size_t content = 0, transparent = 0;
    auto findRanges = [&] {
        auto queueOf = [&](std::size_t b) { return list_.at(batches[b], 0).queue; };
        content = 0;
        while (content < batches.size() && queueOf(content) < Material::kGeometryQueue) ++content;
        transparent = content;
        while (transparent < batches.size() && queueOf(transparent) < Material::kTransparentQueue) ++transparent;
    };
    findRanges();
    auto drawRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t b = from; b < to; ++b) drawBatch(batches[b], viewProjection, stats);
    };
    if (backgroundFirst_) {
        drawRange(0, content);
        // The background is queued: the software rasteriser fills it on its
        // worker threads while this thread checks the far groups and sets up
        // the content's triangles, instead of doing both one after the other
        // at the end of the frame.
        if (content > 0) glFlush();
        settleFarGroups();
        // The background batches stay as they were; those after them moved.
        findRanges();
        drawRange(content, transparent);
    } else {
        // Opaque content first: the background it covers then fails the
        // depth test and is never shaded.
        drawRange(content, transparent);
        drawRange(0, content);
    }
    drawRange(transparent, batches.size());
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
}

void GlRenderer::drawBatch(const DrawBatch& batch, const glm::mat4& viewProjection, Stats& stats) {
    const DrawItem& head = list_.at(batch, 0);
    const GlResources::MeshBuffers& buffers = resources_->mesh(*head.mesh, instanceBuffer_);
    if (buffers.indexCount == 0) return;
    // A lit mesh whose faces turn different ways keeps the light per pixel.
    // A single small item is placed too: its program reads the same inputs
    // as the overlay's, and the software rasteriser builds its triangle set-up
    // per set of inputs, 4 to 6 ms of machine code that no run keeps for the
    // next. So the loader's category picture, after the overlay of the first
    // frames, costs no second build.
    const bool placed = expandable(*head.mesh) && (!head.lit || flat(*head.mesh));
    std::string error;
    const GlPrograms::World* built = programs_.world(head.transparent, placed, error);
    if (!built) {
        if (!reportedError_) Log::error("Renderer: " + error);
        reportedError_ = true;
        return;
    }
    const GlPrograms::World& program = *built;
    if (&program != current_) {
        current_ = &program;
        glUseProgram(program.program);
        if (std::find(preparedPrograms_.begin(), preparedPrograms_.end(), &program) == preparedPrograms_.end()) {
            preparedPrograms_.push_back(&program);
            glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
            glUniform1i(program.texture, 0);
            glUniform3f(program.lightDirection, kLightDirection.x, kLightDirection.y, kLightDirection.z);
        }
    }
    setBatchState(head, program);
    if (placed) {
        stats.drawCalls += drawExpanded(batch, viewProjection);
    } else {
        drawInstanced(batch, buffers.vao, buffers.indexCount);
        ++stats.drawCalls;
    }
}

void GlRenderer::setBatchState(const DrawItem& head, const GlPrograms::World& p) {
    setBlending(head.transparent);
    glDepthMask(head.transparent ? GL_FALSE : GL_TRUE);
    if (head.doubleSided) {
        glDisable(GL_CULL_FACE);
    } else {
        // The view mirrors z (see Camera::view), so faces wound
        // counter-clockwise seen from their front reach the screen clockwise.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
    }
    glUniform1i(p.lit, head.lit ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, textureFor(head.texture));
}

void GlRenderer::drawInstanced(const DrawBatch& batch, GLuint vao, GLsizei indexCount) {
    instances_.resize(batch.count * kInstanceFloats);
    float* out = instances_.data();
    for (std::size_t i = 0; i < batch.count; ++i, out += kInstanceFloats) {
        const DrawItem& it = list_.at(batch, i);
        std::copy(glm::value_ptr(*it.model), glm::value_ptr(*it.model) + 16, out);
        std::copy(glm::value_ptr(it.color), glm::value_ptr(it.color) + 4, out + 16);
        std::copy(glm::value_ptr(it.uvRect), glm::value_ptr(it.uvRect) + 4, out + 20);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(float)), instances_.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(vao);
    glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(batch.count));
}

namespace {

// What a copy of an item looks like: where it is, then its tint and its
// picture rectangle (DrawItem keeps those two side by side).
constexpr std::size_t kItemLookBytes = 2 * sizeof(glm::vec4);
constexpr std::size_t kItemKeyBytes = sizeof(glm::mat4) + kItemLookBytes;
static_assert(offsetof(DrawItem, uvRect) == offsetof(DrawItem, color) + sizeof(glm::vec4));

void writeKey(std::uint8_t* key, const DrawItem& it) {
    std::memcpy(key, it.model, sizeof(glm::mat4));
    std::memcpy(key + sizeof(glm::mat4), &it.color, kItemLookBytes);
}

bool sameKey(const std::uint8_t* key, const DrawItem& it) {
    return std::memcmp(key, it.model, sizeof(glm::mat4)) == 0 &&
           std::memcmp(key + sizeof(glm::mat4), &it.color, kItemLookBytes) == 0;
}

}  // namespace

void GlRenderer::releaseCopy(ExpandedCopy& copy) {
    if (copy.array) glDeleteVertexArrays(1, &copy.array);
    if (copy.vertices) glDeleteBuffers(1, &copy.vertices);
    if (copy.indices) glDeleteBuffers(1, &copy.indices);
    copy = {};
}

bool GlRenderer::ExpandedCopy::matches(const Mesh& mesh, const DrawList& list, const DrawBatch& batch) const {
    const std::size_t count = batch.count;
    if (keys.size() != count * kItemKeyBytes || lit != list.at(batch, 0).lit || positions != mesh.positions ||
        uvs != mesh.uvs || colors != mesh.colors || meshIndices != mesh.indices)
        return false;
    const std::uint8_t* key = keys.data();
    for (std::size_t i = 0; i < count; ++i, key += kItemKeyBytes)
        if (!sameKey(key, list.at(batch, i))) return false;
    return true;
}

void GlRenderer::rebuildCopy(ExpandedCopy& copy, const Mesh& mesh, const DrawBatch& batch) {
    const std::size_t count = batch.count;
    if (!copy.array) {
        glGenVertexArrays(1, &copy.array);
        glGenBuffers(1, &copy.vertices);
        glGenBuffers(1, &copy.indices);
        glBindVertexArray(copy.array);
        glBindBuffer(GL_ARRAY_BUFFER, copy.vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, copy.indices);
        const GLsizei stride = kVertexFloats * sizeof(float);
        const int sizes[3] = {3, 2, 4};
        std::size_t offset = 0;
        for (GLuint a = 0; a < 3; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset * sizeof(float)));
            offset += static_cast<std::size_t>(sizes[a]);
        }
    }
    copy.positions = mesh.positions;
    copy.uvs = mesh.uvs;
    copy.colors = mesh.colors;
    copy.meshIndices = mesh.indices;
    copy.lit = list_.at(batch, 0).lit;
    copy.keys.resize(count * kItemKeyBytes);
    const auto lightFrom = copy.lit ? spanningTriangle(mesh) : std::nullopt;
    copy.chunks.clear();
    const std::size_t corners = mesh.positions.size();
    // The same triangles the mesh's GPU copy keeps: none past its corners.
    std::uint32_t triangles[kExpandIndexLimit];
    std::size_t used = 0;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a >= corners || b >= corners || c >= corners) continue;
        triangles[used++] = a, triangles[used++] = b, triangles[used++] = c;
    }
    expandedVertices_.resize(count * corners * kVertexFloats);
    expandedIndexData_.resize(count * used);
    float* out = expandedVertices_.data();
    std::uint32_t* index = expandedIndexData_.data();
    for (std::size_t i = 0; i < count; ++i) {
        const DrawItem& it = list_.at(batch, i);
        writeKey(copy.keys.data() + i * kItemKeyBytes, it);
        if (i % kChunkItems == 0)
            copy.chunks.push_back({glm::vec3(INFINITY), glm::vec3(-INFINITY),
                                   static_cast<std::size_t>(index - expandedIndexData_.data()), 0});
        ExpandedCopy::Chunk& chunk = copy.chunks.back();
        const glm::vec2 uvAt(it.uvRect.x, it.uvRect.y), uvSize(it.uvRect.z, it.uvRect.w);
        float* itemStart = out;
        for (std::size_t v = 0; v < corners; ++v, out += kVertexFloats) {
            glm::vec3 p = glm::vec3(*it.model * glm::vec4(mesh.positions[v], 1.0f));
            chunk.min = glm::min(chunk.min, p);
            chunk.max = glm::max(chunk.max, p);
            glm::vec2 uv = uvAt + (v < mesh.uvs.size() ? mesh.uvs[v] : glm::vec2(0.0f)) * uvSize;
            glm::vec4 c = (v < mesh.colors.size() ? mesh.colors[v] : glm::vec4(1.0f)) * it.color;
            out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = uv.x, out[4] = uv.y;
            out[5] = c.r, out[6] = c.g, out[7] = c.b, out[8] = c.a;
        }
        if (lightFrom) {
            auto at = [&](std::uint32_t v) { return glm::make_vec3(itemStart + v * kVertexFloats); };
            const glm::vec3 origin = at((*lightFrom)[0]);
            const float light = lightOf(glm::cross(at((*lightFrom)[1]) - origin, at((*lightFrom)[2]) - origin));
            for (float* corner = itemStart; corner != out; corner += kVertexFloats)
                corner[5] *= light, corner[6] *= light, corner[7] *= light;
        }
        const auto base = static_cast<std::uint32_t>(i * corners);
        for (std::size_t t = 0; t < used; ++t) *index++ = triangles[t] + base;
        chunk.indexCount += used;
    }
    glBindVertexArray(copy.array);
    glBindBuffer(GL_ARRAY_BUFFER, copy.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(expandedVertices_.size() * sizeof(float)),
                 expandedVertices_.data(), GL_DYNAMIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(expandedIndexData_.size() * sizeof(std::uint32_t)),
                 expandedIndexData_.data(), GL_DYNAMIC_DRAW);
}

int GlRenderer::drawExpanded(const DrawBatch& batch, const glm::mat4& viewProjection) {
    const Mesh& mesh = *list_.at(batch, 0).mesh;
    if (expandedUsed_ == expanded_.size()) expanded_.emplace_back();
    ExpandedCopy& copy = expanded_[expandedUsed_++];
    // A patch lies still for most frames while the camera moves: its copy
    // placed in the world stays on the GPU until one of its planks moves.
    if (!copy.matches(mesh, list_, batch)) rebuildCopy(copy, mesh, batch);
    glBindVertexArray(copy.array);
    // Runs of chunks in view, one draw each; a chunk wholly beyond one side
    // of the view volume would only cost the rasteriser its setup.
    int draws = 0;
    std::size_t runStart = 0, runCount = 0;
    auto drawRun = [&] {
        if (runCount == 0) return;
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(runCount), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(runStart * sizeof(std::uint32_t)));
        ++draws;
        runCount = 0;
    };
    for (const ExpandedCopy::Chunk& chunk : copy.chunks) {
        const glm::vec3 box[8] = {{chunk.min.x, chunk.min.y, chunk.min.z}, {chunk.max.x, chunk.min.y, chunk.min.z},
                                  {chunk.min.x, chunk.max.y, chunk.min.z}, {chunk.max.x, chunk.max.y, chunk.min.z},
                                  {chunk.min.x, chunk.min.y, chunk.max.z}, {chunk.max.x, chunk.min.y, chunk.max.z},
                                  {chunk.min.x, chunk.max.y, chunk.max.z}, {chunk.max.x, chunk.max.y, chunk.max.z}};
        if (outsideView(viewProjection, box, 8)) {
            drawRun();
            continue;
        }
        if (runCount == 0) runStart = chunk.firstIndex;
        runCount += chunk.indexCount;
    }
    drawRun();
    return draws;
}

void GlRenderer::drawOverlay(const std::vector<OverlayQuad>& quads, glm::ivec2 size, Stats& stats) {
    stats.overlayQuads = static_cast<int>(quads.size());
    if (quads.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, screen_.framebuffer);
    glViewport(0, 0, size.x, size.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    setBlending(true);
    const GlPrograms::Overlay& p = programs_.overlay();
    glUseProgram(p.program);
    glUniform2f(p.screen, static_cast<float>(size.x), static_cast<float>(size.y));
    glUniform1i(p.texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(overlayArray_);
    glBindBuffer(GL_ARRAY_BUFFER, overlayBuffer_);
    // The whole overlay goes up in one upload and each run draws its range:
    // every upload hands the driver a new store to keep until the frame that
    // used it is drawn, and one a frame does instead of one a run (a dozen
    // and more).
    overlayVertices_.clear();
    for (const OverlayQuad& quad : quads) {
        const glm::vec2 uv[4] = {{quad.uv.x, quad.uv.y}, {quad.uv.z, quad.uv.y}, {quad.uv.z, quad.uv.w}, {quad.uv.x, quad.uv.w}};
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            const glm::vec2& pos = quad.corners[corner];
            overlayVertices_.insert(overlayVertices_.end(), {pos.x, pos.y, uv[corner].x, uv[corner].y, quad.color.r,
                                                             quad.color.g, quad.color.b, quad.color.a});
        }
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(overlayVertices_.size() * sizeof(float)),
                 overlayVertices_.data(), GL_STREAM_DRAW);
    constexpr GLint kVerticesPerQuad = 6;
    for (std::size_t i = 0; i < quads.size();) {
        // A run of quads with the same picture and clip is one draw call.
        std::size_t end = i + 1;
        while (end < quads.size() && quads[end].texture == quads[i].texture && sameClip(quads[end].clip, quads[i].clip))
            ++end;
        if (const auto& clip = quads[i].clip) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(clip->x, clip->y, std::max(clip->z, 0), std::max(clip->w, 0));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, textureFor(quads[i].texture.get()));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(i) * kVerticesPerQuad,
                     static_cast<GLsizei>(end - i) * kVerticesPerQuad);
        ++stats.drawCalls;
        i = end;
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    setBlending(false);
}

std::optional<PixelBuffer> GlRenderer::readPixels(GLuint framebuffer, int width, int height) {
    if (!surface_->makeCurrent() || !framebuffer || width <= 0 || height <= 0) return std::nullopt;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    PixelBuffer out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return out;
}

void GlRenderer::finish() {
    if (surface_) glFinish();
}

std::optional<PixelBuffer> GlRenderer::readScreen() { return readPixels(screen_.framebuffer, screen_.width, screen_.height); }

std::optional<PixelBuffer> GlRenderer::readTarget(const RenderTarget& target) {
    const GlResources::Target* t = resources_->existingTarget(target);
    if (!t) return std::nullopt;
    return readPixels(t->framebuffer, t->width, t->height);
}

void GlRenderer::checkErrors() {
    GLenum e = glGetError();
    if (e == GL_NO_ERROR || reportedError_) return;
    reportedError_ = true;
    Log::error("Renderer: GL error " + std::to_string(e) + " in a frame");
}

}  // namespace korva
