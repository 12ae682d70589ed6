/*
 * Writes what a frame is drawn from as one run of raw bytes and compares it with the run kept from
 * the call before. Cameras come first in the order given, then the enabled renderers by type, then
 * the overlay quads in drawing order, so a reordering counts as a change too. Anything new that
 * affects the picture has to be written here, or a still window would keep showing the old one.
 */
#include "FrameSignature.h"

#include "LodGroup.h"
#include "MeshRenderer.h"
#include "SpriteRenderer.h"
#include "platform/engine/Scene.h"

namespace korva {

bool FrameSignature::changed(Scene& scene, glm::ivec2 screen, const std::vector<Camera*>& cameras,
                             const std::vector<OverlayQuad>& overlays) {
    now_.clear();
    put(screen);
    for (const Camera* camera : cameras) putCamera(*camera);
    putRenderers(scene);
    for (const OverlayQuad& q : overlays) {
        putTexture(q.texture.get());
        put(q.corners);
        put(q.uv);
        put(q.color);
        // The flag goes in before the optional clip, so a missing clip and a present one never
        // write the same bytes.
        put(q.clip.has_value());
        if (q.clip) put(*q.clip);
    }
    const bool differs = !known_ || now_ != last_;
    // The swap makes this frame the one to compare with next and keeps both buffers' storage; the
    // older bytes left in now_ are cleared by the next call.
    now_.swap(last_);
    known_ = true;
    return differs;
}

void FrameSignature::putCamera(const Camera& camera) {
    put(&camera);
    put(camera.isActiveAndEnabled());
    put(camera.transform().localToWorld());
    put(camera.fieldOfView);
    put(camera.nearClip);
    put(camera.farClip);
    put(camera.orthographic);
    put(camera.orthographicSize);
    put(camera.clearFlags);
    put(camera.backgroundColor);
    put(camera.depth);
    put(camera.cullingMask);
    const RenderTarget* target = camera.targetTexture.get();
    put(target);
    // The address alone would stay the same if the target's size were changed in place.
    if (target) put(glm::ivec2(target->width, target->height));
}

void FrameSignature::putTexture(const Texture* texture) {
    put(texture);
    if (!texture) return;
    put(texture->id());
    put(texture->version());
    put(texture->anisotropic);
}

void FrameSignature::putRenderers(Scene& scene) {
    for (const Component* c : scene.componentsOfType<MeshRenderer>()) {
        // A disabled renderer writes nothing, so switching one on or off changes the bytes.
        if (!c->isActiveAndEnabled()) continue;
        const auto* r = static_cast<const MeshRenderer*>(c);
        put(r);
        put(r->object().layer());
        put(r->transform().localToWorld());
        put(r->mesh.get());
        // Catches a mesh edited in place, whose address does not change.
        if (r->mesh) put(r->mesh->version);
        const Material* m = r->material.get();
        put(m);
        if (!m) continue;
        putTexture(m->mainTexture.get());
        put(m->color);
        put(m->shading);
        put(m->doubleSided);
        put(m->renderQueue);
    }
    for (const Component* c : scene.componentsOfType<SpriteRenderer>()) {
        if (!c->isActiveAndEnabled()) continue;
        const auto* r = static_cast<const SpriteRenderer*>(c);
        put(r);
        put(r->object().layer());
        put(r->transform().localToWorld());
        put(r->color);
        put(r->sortingOrder);
        const Sprite* s = r->sprite.get();
        put(s);
        if (!s) continue;
        putTexture(s->texture.get());
        put(s->rect);
        put(s->pivot);
        put(s->pixelsPerUnit);
    }
    // A far group's picture follows from its children and the camera, both
    // written above; whether it stands in for them is its own.
    for (const Component* c : scene.componentsOfType<LodGroup>()) {
        if (!c->isActiveAndEnabled()) continue;
        put(c);
        put(static_cast<const LodGroup*>(c)->longSideTexels);
    }
}

}  // namespace korva
