#include "TreeDump.h"

#include "platform/engine/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace korva {
namespace {

nlohmann::json vec(const glm::vec3& v) { return {v.x, v.y, v.z}; }
// x, y, z, w: the order most tools print quaternions in.
nlohmann::json quat(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

nlohmann::json color(const glm::vec4& c) { return {c.r, c.g, c.b, c.a}; }

// The first graphic decides the colour; a text and a sprite are added as found.
void addUi(const SceneObject& o, nlohmann::json& entry) {
    if (auto* graphic = o.getComponent<Graphic>()) entry["color"] = color(graphic->color);
    if (auto* text = o.getComponent<Text>()) entry["text"] = text->text();
    if (auto* image = o.getComponent<Image>()) entry["sprite"] = image->sprite ? image->sprite->name : "";
}

void addSubtree(const SceneObject& object, nlohmann::json& out) {
    out.push_back(TreeDump::object(object));
    for (const SceneObject* child : object.children()) addSubtree(*child, out);
}

}  // namespace

nlohmann::json TreeDump::object(const SceneObject& o) {
    const Transform& t = o.transform();
    nlohmann::json components = nlohmann::json::array();
    for (const auto& c : o.components()) components.push_back(c->typeName());
    nlohmann::json entry = {
        {"path", o.path()},
        {"name", o.name()},
        {"tag", o.tag()},
        {"activeSelf", o.activeSelf()},
        {"activeInHierarchy", o.activeInHierarchy()},
        {"localPosition", vec(t.localPosition())},
        {"localRotation", quat(t.localRotation())},
        {"localScale", vec(t.localScale())},
        {"position", vec(t.position())},
        {"rotation", quat(t.rotation())},
        {"lossyScale", vec(t.lossyScale())},
        {"components", components},
    };
    addUi(o, entry);
    return entry;
}

nlohmann::json TreeDump::scene(const Scene& scene) {
    nlohmann::json objects = nlohmann::json::array();
    for (const SceneObject* root : scene.roots()) addSubtree(*root, objects);
    return {{"scene", scene.name()}, {"objects", objects}};
}

}  // namespace korva
