#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <GLES3/gl3.h>

#include "Mesh.h"
#include "RenderTarget.h"
#include "Texture.h"

namespace korva {

// GPU copies of textures, meshes and render targets, kept in the objects'
// backendData. The copy's deleter never calls GL: it queues the names for
// the renderer, which deletes them with its context current. Once the
// renderer (and with it the context and all its objects) is gone, the
// deleter only frees its bookkeeping.
class GlResources {
public:
    struct Target {
        GLuint framebuffer = 0;
        GLuint color = 0;
        GLuint depth = 0;
        int width = 0;
        int height = 0;
    };
    struct MeshBuffers {
        GLuint vao = 0;
        GLuint vertices = 0;
        GLuint indices = 0;
        GLsizei indexCount = 0;
    };

    GlResources();
    ~GlResources();
    GlResources(const GlResources&) = delete;
    GlResources& operator=(const GlResources&) = delete;

    // The GL texture of `texture`, uploaded again when its version changed.
    GLuint texture(const Texture& texture);
    // Vertex array of `mesh`; instance attributes come from `instanceBuffer`.
    const MeshBuffers& mesh(const Mesh& mesh, GLuint instanceBuffer);
    // FBO of a render target, remade when its size changed.
    const Target* target(const RenderTarget& target);
    // The FBO of a render target if this renderer made one; no GL work.
    const Target* existingTarget(const RenderTarget& target) const;

    // Deletes what freed objects left behind; needs the context current.
    void collectGarbage();
    int liveTextures() const;
    // Mipmaps made here rather than by glGenerateMipmap: a software
    // rasteriser draws each level as a frame of its own, waking all its
    // threads every time, which made a grid of 40 new pictures cost a
    // quarter of a second.
    void setMipmapsOnCpu(bool on) { mipmapsOnCpu_ = on; }
    int uploadsSinceReset() const { return uploads_; }
    void resetUploadCount() { uploads_ = 0; }

    static bool makeTarget(Target& t, int width, int height);
    static void deleteTarget(const Target& t);

    struct Garbage;  // names left by freed objects, waiting for deletion
    struct Record;   // what backendData points at

private:
    template <class T>
    T* ours(const std::shared_ptr<void>& data) const;
    template <class T>
    std::shared_ptr<void> adopt(T* record);

    std::shared_ptr<Garbage> garbage_;
    std::uint64_t generation_;
    void uploadMipmaps(int width, int height, const std::uint8_t* pixels);

    int uploads_ = 0;
    bool mipmapsOnCpu_ = false;
    float maxAnisotropy_ = -1.0f;  // -1: not asked yet; 1: not offered
};

}  // namespace korva
