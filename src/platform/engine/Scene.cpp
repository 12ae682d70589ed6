#include "Scene.h"

#include <algorithm>

#include "Engine.h"
#include "Log.h"

namespace korva {

Scene::Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

Scene::~Scene() {
    tearingDown_ = true;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->awoken_ && !c->destroyed_) {
            c->destroyed_ = true;
            c->OnDestroy();
        }
    }
    for (auto& [id, o] : objects_) {
        for (auto& c : o->components_) c->routines_.clear();
    }
    objects_.clear();
}

SceneObject* Scene::create(std::string name, SceneObject* parent) {
    return createTagged(std::move(name), nullptr, parent);
}

// Without a tag the object keeps the default one. A clone gets its tag here,
// before it is indexed, instead of being indexed twice.
SceneObject* Scene::createTagged(std::string name, const std::string* tag, SceneObject* parent) {
    auto id = nextId_++;
    auto object = std::make_unique<SceneObject>(*this, id, std::move(name));
    SceneObject* raw = object.get();
    if (tag) raw->tag_ = *tag;
    objects_.emplace(id, std::move(object));
    byName_[raw->name_].emplace(id, raw);
    byTag_[raw->tag_].emplace(id, raw);
    roots_.push_back(raw);
    if (parent) raw->setParent(parent, KeepWorld::No);
    return raw;
}

SceneObject* Scene::cloneTree(const SceneObject& original, SceneObject* parent, CloneMap& map) {
    SceneObject* copy = createTagged(original.name_, &original.tag_, parent);
    copy->layer_ = original.layer_;
    copy->active_ = original.active_;
    const Transform& t = original.transform();
    copy->transform().setLocal(t.localPosition(), t.localRotation(), t.localScale());
    map.add(&original, copy);
    for (auto& c : original.components_) {
        if (c->destroyed_) continue;
        auto clone = c->cloneComponent();
        if (!clone) continue;
        Component* raw = clone.get();
        copy->attach(std::move(clone));
        map.add(c.get(), raw);
    }
    // Children may be added to `original` by nothing during this loop, but a
    // clone of an object into its own subtree must not recurse forever.
    std::vector<SceneObject*> kids = original.children_;
    for (SceneObject* child : kids) cloneTree(*child, copy, map);
    return copy;
}

SceneObject* Scene::instantiate(const SceneObject& original, SceneObject* parent, KeepWorld keep) {
    CloneMap map;
    SceneObject* copy = cloneTree(original, nullptr, map);
    if (!parent) {
        const Transform& t = original.transform();
        copy->transform().setLocal(t.position(), t.rotation(), t.lossyScale());
    } else if (keep == KeepWorld::Yes) {
        const Transform& t = original.transform();
        copy->transform().setLocal(t.position(), t.rotation(), t.lossyScale());
        copy->setParent(parent, KeepWorld::Yes);
    } else {
        copy->setParent(parent, KeepWorld::No);
    }
    std::vector<SceneObject*> stack{copy};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        for (auto& c : o->components_) c->remapReferences(map);
        for (SceneObject* k : o->children_) stack.push_back(k);
    }
    return copy;
}

void Scene::IdList::emplace(std::uint64_t id, SceneObject* o) {
    if (entries_.empty() || entries_.back().first < id) {
        entries_.emplace_back(id, o);
        return;
    }
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& e, std::uint64_t v) { return e.first < v; });
    if (it != entries_.end() && it->first == id) {
        if (!it->second) --holes_;
        it->second = o;
        return;
    }
    entries_.insert(it, {id, o});
}

void Scene::IdList::erase(std::uint64_t id) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& e, std::uint64_t v) { return e.first < v; });
    if (it == entries_.end() || it->first != id || !it->second) return;
    it->second = nullptr;
    ++holes_;
    if (holes_ > 32 && holes_ * 2 > entries_.size()) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.second; }),
                       entries_.end());
        holes_ = 0;
    }
}

SceneObject* Scene::firstActive(const Index& index, std::string_view key) {
    auto it = index.find(std::string(key));
    if (it == index.end()) return nullptr;
    SceneObject* found = nullptr;
    it->second.forEach([&](SceneObject* o) {
        if (!o->activeInHierarchy()) return true;
        found = o;
        return false;
    });
    return found;
}

SceneObject* Scene::find(std::string_view name) const { return firstActive(byName_, name); }
SceneObject* Scene::findWithTag(std::string_view tag) const { return firstActive(byTag_, tag); }

std::vector<SceneObject*> Scene::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) return out;
    it->second.forEach([&](SceneObject* o) {
        if (o->activeInHierarchy()) out.push_back(o);
        return true;
    });
    return out;
}

std::vector<SceneObject*> Scene::findAllNamed(std::string_view name) const {
    std::vector<SceneObject*> out;
    auto it = byName_.find(std::string(name));
    if (it == byName_.end()) return out;
    it->second.forEach([&](SceneObject* o) {
        out.push_back(o);
        return true;
    });
    return out;
}

namespace {
// Whether a component's class overrides a hook. Walking only the components
// that do keeps a frame's cost at the number of scripted components, not at
// the number of renderers and colliders in the scene. Relies on g++'s bound
// member-function extraction; elsewhere every component is walked.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
using HookFn = void (*)(Component*);
template <void (Component::*Hook)()>
bool overrides(Component* c) {
    static Component base;
    static HookFn baseFn = reinterpret_cast<HookFn>(base.*Hook);
    return reinterpret_cast<HookFn>(c->*Hook) != baseFn;
}
#pragma GCC diagnostic pop
#else
template <void (Component::*Hook)()>
bool overrides(Component*) {
    return true;
}
#endif
}  // namespace

void Scene::registerComponent(Component* c) {
    c->order_ = nextOrder_++;
    components_.push_back(c);
    startCandidates_.push_back(c);
    if (overrides<&Component::Update>(c)) updates_.push_back(c);
    if (overrides<&Component::LateUpdate>(c)) lateUpdates_.push_back(c);
    auto cls = typedByClass_.find(std::type_index(typeid(*c)));
    if (cls == typedByClass_.end()) {
        std::vector<TypedList*> lists;
        for (auto& [type, list] : typed_)
            if (list.matches(c)) lists.push_back(&list);
        cls = typedByClass_.emplace(std::type_index(typeid(*c)), std::move(lists)).first;
    }
    for (TypedList* list : cls->second) list->items.push_back(c);
}

void Scene::renamed(SceneObject* o, const std::string& oldName) {
    auto it = byName_.find(oldName);
    if (it != byName_.end()) {
        it->second.erase(o->id_);
        if (it->second.empty()) byName_.erase(it);
    }
    byName_[o->name_].emplace(o->id_, o);
}

void Scene::retagged(SceneObject* o, const std::string& oldTag) {
    auto it = byTag_.find(oldTag);
    if (it != byTag_.end()) {
        it->second.erase(o->id_);
        if (it->second.empty()) byTag_.erase(it);
    }
    byTag_[o->tag_].emplace(o->id_, o);
}

void Scene::reparented(SceneObject* o, SceneObject* oldParent) {
    if (!oldParent) roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end());
    if (!o->parent_) roots_.push_back(o);
}

void Scene::queueDestroy(SceneObject* object) {
    if (!object || object->destroyPending_ || tearingDown_) return;
    object->destroyPending_ = true;
    destroyQueue_.push_back(object);
}

void Scene::collectStartCandidates(std::vector<Due>& out) {
    // Every component attached since the last look is listed already, in
    // attach order; the walks below add only older ones.
    const std::uint64_t fresh = lookedUpTo_;
    lookedUpTo_ = nextOrder_;
    for (Component* c : startCandidates_) out.push_back({c->order_, c});
    startCandidates_.clear();
    // Under an object that became active, the components not started yet;
    // an inactive child's subtree cannot be due. A freshly made tree lists
    // each of its objects here (each was placed under its parent), so an
    // object already walked in this look is not walked again.
    ++walkEpoch_;
    std::vector<SceneObject*> stack;
    for (SceneObject* root : startObjects_) {
        if (root->startWalk_ == walkEpoch_ || !root->activeInHierarchy()) continue;
        stack.push_back(root);
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            if (o->startWalk_ == walkEpoch_) continue;
            o->startWalk_ = walkEpoch_;
            for (auto& c : o->components_)
                if (!c->started_ && !c->destroyed_ && c->order_ < fresh) out.push_back({c->order_, c.get()});
            for (SceneObject* k : o->children_)
                if (k->active_) stack.push_back(k);
        }
    }
    startObjects_.clear();
}

void Scene::runStarts() {
    if (startCandidates_.empty() && startObjects_.empty()) return;
    // Due components run in attach order. One that becomes due during this
    // pass (attached, enabled or activated by an Awake or Start) still runs
    // in it when it comes later in attach order than the one running, and in
    // the next frame's pass otherwise: the order a walk over every waiting
    // component in attach order gives.
    std::vector<Due> due;
    collectStartCandidates(due);
    auto sooner = [](const Due& a, const Due& b) { return a.order < b.order; };
    // A frame that made many objects lists them in order already.
    if (!std::is_sorted(due.begin(), due.end(), sooner)) std::sort(due.begin(), due.end(), sooner);
    auto later = [](const Due& a, const Due& b) { return a.order > b.order; };
    std::vector<Due> arrivals;  // a heap, soonest first
    std::vector<Due> arrived;
    std::vector<Component*> nextFrame;
    std::uint64_t done = 0;
    std::size_t next = 0;
    while (next < due.size() || !arrivals.empty()) {
        Component* c = nullptr;
        if (!arrivals.empty() && (next == due.size() || arrivals.front().order < due[next].order)) {
            std::pop_heap(arrivals.begin(), arrivals.end(), later);
            if (arrivals.back().order > done) c = arrivals.back().component;
            arrivals.pop_back();
        } else {
            if (due[next].order > done) c = due[next].component;
            ++next;
        }
        if (!c) continue;  // the same component twice
        done = c->order_;
        if (c->destroyed_ || !c->object_->activeInHierarchy()) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
        }
        if (c->enabled_ && !c->started_ && !c->destroyed_) {
            c->started_ = true;
            c->Start();
        }
        if (startCandidates_.empty() && startObjects_.empty()) continue;
        arrived.clear();
        collectStartCandidates(arrived);
        for (const Due& a : arrived) {
            if (a.order > done) {
                arrivals.push_back(a);
                std::push_heap(arrivals.begin(), arrivals.end(), later);
            } else {
                nextFrame.push_back(a.component);
            }
        }
    }
    startCandidates_ = std::move(nextFrame);
}

void Scene::runUpdates() {
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        Component* c = updates_[i];
        if (c && c->started_ && c->isActiveAndEnabled()) c->Update();
    }
}

void Scene::runLateUpdates() {
    for (std::size_t i = 0; i < lateUpdates_.size(); ++i) {
        Component* c = lateUpdates_[i];
        if (c && c->started_ && c->isActiveAndEnabled()) c->LateUpdate();
    }
}

void Scene::destroyNow(SceneObject* root, std::vector<SceneObject*>& freed) {
    // Collect the subtree first: OnDestroy handlers may touch the hierarchy.
    std::size_t first = freed.size();
    freed.push_back(root);
    for (std::size_t i = first; i < freed.size(); ++i)
        for (SceneObject* k : freed[i]->children_) freed.push_back(k);
    for (std::size_t i = first; i < freed.size(); ++i) {
        SceneObject* o = freed[i];
        for (std::size_t j = 0; j < o->components_.size(); ++j) {
            Component* c = o->components_[j].get();
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            dead_.push_back(c);
            if (c->awoken_) c->OnDestroy();
            c->routines_.clear();
        }
        *o->life_ = false;
    }
    if (root->parent_) {
        // Looked for from the back: what goes is most often what came last.
        auto& siblings = root->parent_->children_;
        if (auto it = std::find(siblings.rbegin(), siblings.rend(), root); it != siblings.rend())
            siblings.erase(std::next(it).base());
        root->parent_ = nullptr;
    } else {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), root), roots_.end());
    }
    for (std::size_t i = first; i < freed.size(); ++i) {
        SceneObject* o = freed[i];
        if (auto it = byName_.find(o->name_); it != byName_.end()) {
            it->second.erase(o->id_);
            if (it->second.empty()) byName_.erase(it);
        }
        if (auto it = byTag_.find(o->tag_); it != byTag_.end()) {
            it->second.erase(o->id_);
            if (it->second.empty()) byTag_.erase(it);
        }
    }
}

// Takes `dead` (sorted by attach order, still allocated) out of `list`
// (sorted the same way). Each is found by a binary search and the entries
// after the first one found move up once, without reading the live
// components: a destroy costs what it removes and the list's tail, not a
// look at every component in the scene.
void Scene::stripDead(std::vector<Component*>& list, const std::vector<Component*>& dead,
                      std::vector<std::size_t>& found) {
    found.clear();
    for (Component* d : dead) {
        auto it = std::lower_bound(list.begin(), list.end(), d,
                                   [](const Component* a, const Component* b) { return a->order_ < b->order_; });
        if (it != list.end() && *it == d) found.push_back(static_cast<std::size_t>(it - list.begin()));
    }
    if (found.empty()) return;
    std::size_t write = found.front(), next = 0;
    for (std::size_t read = found.front(); read < list.size(); ++read) {
        if (next < found.size() && found[next] == read) {
            ++next;
            continue;
        }
        list[write++] = list[read];
    }
    list.resize(write);
}

void Scene::compactComponents() {
    if (dead_.empty()) return;
    std::sort(dead_.begin(), dead_.end(), [](const Component* a, const Component* b) { return a->order_ < b->order_; });
    std::vector<std::size_t> found;
    stripDead(components_, dead_, found);
    stripDead(updates_, dead_, found);
    stripDead(lateUpdates_, dead_, found);
    for (auto& [type, list] : typed_) stripDead(list.items, dead_, found);
    std::erase_if(startCandidates_, [](Component* c) { return c->destroyed_; });
    dead_.clear();
}

void Scene::flushDestroyed() {
    // Destroy handlers may queue more objects; keep going until the queue is dry.
    while (!destroyQueue_.empty()) {
        std::vector<SceneObject*> queue;
        queue.swap(destroyQueue_);
        // An object whose ancestor is also queued goes with that ancestor;
        // decide that while every queued object still exists.
        std::vector<SceneObject*> roots;
        for (SceneObject* o : queue) {
            bool underQueued = false;
            for (SceneObject* p = o->parent_; p && !underQueued; p = p->parent_) underQueued = p->destroyPending_;
            if (!underQueued) roots.push_back(o);
        }
        std::vector<SceneObject*> freed;
        for (SceneObject* o : roots) destroyNow(o, freed);
        compactComponents();
        std::erase_if(startObjects_, [](SceneObject* o) { return !*o->life_; });
        for (SceneObject* o : freed) objects_.erase(o->id_);
    }
}

}  // namespace korva
