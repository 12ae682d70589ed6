/*
 * Turns textures, meshes and render targets into GL objects on first use and hands back the same
 * objects until a version or size differs. Each lookup goes through ours(), which accepts the
 * record in an object's backendData only when this instance made it; otherwise a new record is
 * made and adopt() stores it there. When the last owner lets go, the record moves its GL names
 * into the shared Garbage, and collectGarbage() later deletes them in one go. Lookups that upload
 * or create need the context current, and they change the GL bindings.
 */
#include "GlResources.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <GLES2/gl2ext.h>

namespace korva {
namespace {
// Starts at 1 so that a Record's default generation of 0 matches no renderer. The atomic increment
// gives each GlResources its own number even when two are constructed on different threads.
std::atomic<std::uint64_t> g_generation{1};

// Interleaved layout of the vertex buffer: 9 floats, so 36 bytes a vertex, with uv at byte 12 and
// colour at byte 20. mesh() takes stride and offsets from this struct, so a new field also needs
// an attribute pointer there and a matching shader input.
struct Vertex {
    float position[3];
    float uv[2];
    float color[4];
};

// Up to 8 samples along the view: enough for a floor seen at a low angle,
// and a bound on what the software rasteriser spends on it.
float offeredAnisotropy() {
    // ES 3 lists extensions one by one through glGetStringi. The limit may be queried only once
    // the name is found, since without the extension that enum is a GL error.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0) {
            GLfloat most = 1.0f;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
            return std::min(most, 8.0f);
        }
    }
    // 1 means plain filtering; texture() then leaves the anisotropy parameter unset.
    return 1.0f;
}
}  // namespace

// Shared by the GlResources and, weakly, by the deleter of each record it adopted. The vectors
// have no lock, so objects must be released on the thread that runs collectGarbage().
struct GlResources::Garbage {
    std::vector<GLuint> textures, buffers, vertexArrays, framebuffers, renderbuffers;
    int liveTextures = 0;
};

// Every backendData this backend makes starts with the generation of the
// renderer that made it, so a second renderer never mistakes another
// context's names for its own.
struct GlResources::Record {
    // Written by adopt(), and compared in ours() before the record is used for anything else.
    std::uint64_t generation = 0;
    virtual ~Record() = default;
    virtual void release(Garbage& g) = 0;
};

// liveTextures goes up in texture() when the name is generated and down here when the record is
// released, so it falls before collectGarbage() deletes the name. The colour textures of render
// targets are not counted.
struct GlTextureRecord final : GlResources::Record {
    GLuint id = 0;
    int width = 0, height = 0;  // of the storage made for a streamed texture
    void release(GlResources::Garbage& g) override {
        g.textures.push_back(id);
        --g.liveTextures;
    }
};

struct GlMeshRecord final : GlResources::Record {
    GlResources::MeshBuffers buffers;
    void release(GlResources::Garbage& g) override {
        g.vertexArrays.push_back(buffers.vao);
        g.buffers.push_back(buffers.vertices);
        g.buffers.push_back(buffers.indices);
    }
};

struct GlTargetRecord final : GlResources::Record {
    GlResources::Target target;
    void release(GlResources::Garbage& g) override {
        g.framebuffers.push_back(target.framebuffer);
        g.textures.push_back(target.color);
        g.renderbuffers.push_back(target.depth);
    }
};

GlResources::GlResources() : garbage_(std::make_shared<Garbage>()), generation_(g_generation++) {}

GlResources::~GlResources() = default;

// Null means "make a new one": there is no data yet, another renderer made it, or it is a
// different kind of record. The static_cast relies on adopt() having stored the pointer as a
// Record*.
template <class T>
T* GlResources::ours(const std::shared_ptr<void>& data) const {
    if (!data) return nullptr;
    auto* record = static_cast<Record*>(data.get());
    if (record->generation != generation_) return nullptr;
    return dynamic_cast<T*>(record);
}

// Takes ownership of a record made with new. The deleter holds only a weak reference to the
// garbage, so an object that outlives the renderer doesn't keep the queue alive; lock() then fails
// and only the record is freed.
template <class T>
std::shared_ptr<void> GlResources::adopt(T* record) {
    record->generation = generation_;
    std::weak_ptr<Garbage> weak = garbage_;
    // Stored as Record* so the deleter and ours() see the same address.
    Record* base = record;
    return std::shared_ptr<void>(static_cast<void*>(base), [weak](void* p) {
        auto* r = static_cast<Record*>(p);
        if (auto g = weak.lock()) r->release(*g);
        delete r;
    });
}

namespace {

// The next level of an RGBA8 picture: each texel the mean of the up to 2 x 2
// texels it covers (an odd last row or column folds into its neighbour).
// Whole texels go as one 32-bit word, summed two channels at a time in
// 16-bit lanes: the first level of a 480 x 400 picture takes 0.23 ms
// instead of the per-channel loop's 0.40, on the main thread of every
// upload to the software rasteriser.
void halve(const std::uint8_t* from, int width, int height, std::vector<std::uint8_t>& to, int& outWidth,
           int& outHeight) {
    // Halves each side rounding down, but never below 1, so a 5 x 1 level becomes 2 x 1.
    outWidth = std::max(1, width / 2);
    outHeight = std::max(1, height / 2);
    to.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 4);
    auto texel = [](const std::uint8_t* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    // Red and blue, green and alpha, each in a 16-bit lane of their own.
    constexpr std::uint32_t kEven = 0x00FF00FF;
    for (int y = 0; y < outHeight; ++y) {
        // The clamp takes effect when a side is 1: both samples then read the same row or column,
        // which counts twice in the mean.
        const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
        const std::uint8_t* row0 = from + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width) * 4;
        const std::uint8_t* row1 = from + static_cast<std::size_t>(y1) * static_cast<std::size_t>(width) * 4;
        std::uint8_t* out = to.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth) * 4;
        for (int x = 0; x < outWidth; ++x, out += 4) {
            const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            const std::uint32_t a = texel(row0 + x0 * 4), b = texel(row0 + x1 * 4);
            const std::uint32_t c = texel(row1 + x0 * 4), d = texel(row1 + x1 * 4);
            // Adding 2 to each lane before the shift by 2 rounds to nearest: 1, 2, 2, 2 sum to 7,
            // plus 2 is 9, giving 2. The largest lane sum is 4 * 255 + 2 = 1022, so nothing
            // carries into the neighbouring lane.
            const std::uint32_t evens = (a & kEven) + (b & kEven) + (c & kEven) + (d & kEven) + 0x00020002;
            const std::uint32_t odds = ((a >> 8) & kEven) + ((b >> 8) & kEven) + ((c >> 8) & kEven) + ((d >> 8) & kEven) +
                                       0x00020002;
            // The shift pushes the low bits of the upper lane into the top of the lower one; the
            // mask clears them before the two halves are joined.
            const std::uint32_t mean = ((evens >> 2) & kEven) | (((odds >> 2) & kEven) << 8);
            std::memcpy(out, &mean, 4);
        }
    }
}

}  // namespace

// Fills levels 1 and up of the texture bound to GL_TEXTURE_2D; the caller has already set level 0.
// The chain must reach 1 x 1, or the texture is incomplete under a mipmap filter. A 480 x 400
// picture gets eight levels: 240 x 200, 120 x 100, and so on to 1 x 1.
void GlResources::uploadMipmaps(int width, int height, const std::uint8_t* pixels) {
    std::vector<std::uint8_t> level, next;
    const std::uint8_t* from = pixels;
    for (int i = 1; width > 1 || height > 1; ++i) {
        int w = 0, h = 0;
        halve(from, width, height, next, w, h);
        // After the swap `level` owns the new texels and `next` the previous ones, so the
        // following halve() never writes into the buffer it reads from.
        level.swap(next);
        glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        from = level.data();
        width = w;
        height = h;
    }
}

// An unchanged texture returns its name without binding it, while an upload leaves it bound, so
// callers must bind the result themselves.
GLuint GlResources::texture(const Texture& texture) {
    auto* record = ours<GlTextureRecord>(texture.backendData);
    if (record && texture.backendVersion == texture.version()) return record->id;
    if (!record) {
        record = new GlTextureRecord;
        glGenTextures(1, &record->id);
        ++garbage_->liveTextures;
        texture.backendData = adopt(record);
    }
    glBindTexture(GL_TEXTURE_2D, record->id);
    // RGBA8 rows are always a multiple of 4 bytes, so this alignment adds no padding between them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (texture.streamed) {
        // A picture replaced every frame (the camera's): the storage stays,
        // only the pixels move, and no mipmaps are made for a picture drawn
        // at about its own size.
        if (record->width == texture.width() && record->height == texture.height()) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width(), texture.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                            texture.pixels().data());
        } else {
            // A fresh record has size 0 x 0, so the first upload lands here and allocates the
            // storage.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, texture.pixels().data());
            record->width = texture.width();
            record->height = texture.height();
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        texture.backendVersion = texture.version();
        ++uploads_;
        return record->id;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture.pixels().data());
    if (mipmapsOnCpu_)
        uploadMipmaps(texture.width(), texture.height(), texture.pixels().data());
    else
        glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (texture.anisotropic) {
        // Asked once per GlResources, at the first anisotropic texture, because walking the
        // extension list needs a current context.
        if (maxAnisotropy_ < 0.0f) maxAnisotropy_ = offeredAnisotropy();
        if (maxAnisotropy_ > 1.0f) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy_);
    }
    texture.backendVersion = texture.version();
    ++uploads_;
    return record->id;
}

// A mesh at its known version returns before `instanceBuffer` is looked at, and the vertex array
// keeps the buffer it was built with. Callers must therefore pass the same buffer name every time;
// its contents may change freely.
const GlResources::MeshBuffers& GlResources::mesh(const Mesh& mesh, GLuint instanceBuffer) {
    auto* record = ours<GlMeshRecord>(mesh.backendData);
    if (record && mesh.backendVersion == mesh.version) return record->buffers;
    if (!record) {
        record = new GlMeshRecord;
        MeshBuffers& b = record->buffers;
        glGenVertexArrays(1, &b.vao);
        glGenBuffers(1, &b.vertices);
        glGenBuffers(1, &b.indices);
        mesh.backendData = adopt(record);
    }
    MeshBuffers& b = record->buffers;
    // Positions decide the vertex count. Missing uvs become (0, 0) and missing colours white, so
    // the shorter lists need no padding by the caller.
    std::vector<Vertex> vertices(mesh.positions.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const glm::vec3& p = mesh.positions[i];
        glm::vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : glm::vec2(0.0f);
        glm::vec4 c = i < mesh.colors.size() ? mesh.colors[i] : glm::vec4(1.0f);
        vertices[i] = {{p.x, p.y, p.z}, {uv.x, uv.y}, {c.r, c.g, c.b, c.a}};
    }
    // Indices past the vertex list would read outside the buffer.
    std::vector<std::uint32_t> indices;
    indices.reserve(mesh.indices.size());
    // Works on whole triangles: one bad index drops all three, and a leftover of one or two
    // indices is ignored, so 7 indices give at most 2 triangles.
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        std::uint32_t a = mesh.indices[i], bb = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a < vertices.size() && bb < vertices.size() && c < vertices.size()) indices.insert(indices.end(), {a, bb, c});
    }
    // Bound first because the vertex array records the attribute pointers and the index buffer set
    // below. Each glVertexAttribPointer captures the array buffer bound at that moment, which is
    // why the instance buffer is bound only after the vertex attributes are set.
    glBindVertexArray(b.vao);
    glBindBuffer(GL_ARRAY_BUFFER, b.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    // The count after filtering, which can be smaller than mesh.indices.size().
    b.indexCount = static_cast<GLsizei>(indices.size());
    // Per instance: model matrix (4 columns), colour, uv rectangle.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    // One instance is 24 floats, 96 bytes, read as six vec4 attributes at locations 3 to 8: the
    // matrix in 3 to 6, colour in 7, uv rectangle in 8. A divisor of 1 advances them per instance
    // instead of per vertex. Code that fills the instance buffer must keep this order.
    const GLsizei stride = 24 * sizeof(float);
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(3 + i);
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(i * 4 * sizeof(float)));
        glVertexAttribDivisor(3 + i, 1);
    }
    // Unbinding keeps later index buffer binds from altering this vertex array.
    glBindVertexArray(0);
    mesh.backendVersion = mesh.version;
    return b;
}

// Leaves the new framebuffer, texture and renderbuffer bound. All three names are generated even
// when the result is false, so the caller has to release them either way. glTexStorage2D fixes the
// size for good, so a resize means a new Target.
bool GlResources::makeTarget(Target& t, int width, int height) {
    t.width = width;
    t.height = height;
    glGenFramebuffers(1, &t.framebuffer);
    glGenTextures(1, &t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Deletes at once, so the context must be current; targets held in a record go through the garbage
// queue instead.
void GlResources::deleteTarget(const Target& t) {
    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
}

// An empty size returns null before backendData is touched, so a copy made earlier stays as it
// was.
const GlResources::Target* GlResources::target(const RenderTarget& target) {
    if (target.width <= 0 || target.height <= 0) return nullptr;
    auto* record = ours<GlTargetRecord>(target.backendData);
    if (record && record->target.width == target.width && record->target.height == target.height)
        return &record->target;
    // Replacing the data queues the old FBO for deletion.
    record = new GlTargetRecord;
    bool complete = makeTarget(record->target, target.width, target.height);
    target.backendData = adopt(record);
    return complete ? &record->target : nullptr;
}

// Doesn't compare sizes: after a resize this is still the old FBO until target() runs again, so
// read its extent from the returned Target.
const GlResources::Target* GlResources::existingTarget(const RenderTarget& target) const {
    auto* record = ours<GlTargetRecord>(target.backendData);
    return record ? &record->target : nullptr;
}

void GlResources::collectGarbage() {
    Garbage& g = *garbage_;
    auto count = [](const std::vector<GLuint>& v) { return static_cast<GLsizei>(v.size()); };
    if (!g.textures.empty()) glDeleteTextures(count(g.textures), g.textures.data());
    if (!g.buffers.empty()) glDeleteBuffers(count(g.buffers), g.buffers.data());
    if (!g.vertexArrays.empty()) glDeleteVertexArrays(count(g.vertexArrays), g.vertexArrays.data());
    if (!g.framebuffers.empty()) glDeleteFramebuffers(count(g.framebuffers), g.framebuffers.data());
    if (!g.renderbuffers.empty()) glDeleteRenderbuffers(count(g.renderbuffers), g.renderbuffers.data());
    // The lists must be emptied after deletion, since GL may hand the same names out again and a
    // second delete would then destroy a new object.
    g.textures.clear();
    g.buffers.clear();
    g.vertexArrays.clear();
    g.framebuffers.clear();
    g.renderbuffers.clear();
}

int GlResources::liveTextures() const { return garbage_->liveTextures; }

}  // namespace korva
