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
    for (auto& o : objects_) {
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
    auto object = std::make_unique<SceneObject>(*this, nextId_++, std::move(name));
    SceneObject* raw = object.get();
    if (tag) raw->tag_ = *tag;
    raw->nameList_ = &byName_[raw->name_];
    raw->tagList_ = &byTag_[raw->tag_];
    return place(std::move(object), parent);
}

SceneObject* Scene::createLike(std::string* name, const SceneObject& like, SceneObject* parent) {
    auto object = std::make_unique<SceneObject>(*this, nextId_++, name ? std::move(*name) : like.name_);
    SceneObject* raw = object.get();
    raw->tag_ = like.tag_;
    // A list node stays where it is while the map grows, and holds `like`
    // as long as it lives; only a list that empties is taken out of the map.
    raw->nameList_ = name ? &byName_[raw->name_] : like.nameList_;
    raw->tagList_ = like.tagList_;
    return place(std::move(object), parent);
}

SceneObject* Scene::place(std::unique_ptr<SceneObject> object, SceneObject* parent) {
    SceneObject* raw = object.get();
    raw->nameList_->emplace(raw->id_, raw);
    raw->tagList_->emplace(raw->id_, raw);
    raw->slot_ = objects_.size();
    objects_.push_back(std::move(object));
    if (!parent) {
        roots_.push_back(raw);
        return raw;
    }
    // What setParent does for an object without a place yet, minus taking
    // it out of the roots: that search over every root, for each object of
    // a clone, was most of what placing it cost.
    raw->parent_ = parent;
    parent->children_.push_back(raw);
    activationChanged(raw);
    return raw;
}

void Scene::unlist(Index& index, SceneIdList*& list, const std::string& key, std::uint64_t id) {
    if (!list) return;
    list->erase(id);
    if (list->empty()) index.erase(key);
    list = nullptr;
}

SceneObject* Scene::cloneTree(const SceneObject& original, SceneObject* parent, CloneMap& map, std::string* name) {
    // An original of another scene, or one already taken out, has no lists
    // of this scene to share.
    SceneObject* copy = &original.scene_ == this && original.nameList_
                            ? createLike(name, original, parent)
                            : createTagged(name ? std::move(*name) : original.name_, &original.tag_, parent);
    copy->layer_ = original.layer_;
    copy->active_ = original.active_;
    copy->transform().copyLocal(original.transform());
    map.add(&original, copy);
    copy->components_.reserve(original.components_.size());
    for (auto& c : original.components_) {
        if (c->destroyed_) continue;
        auto clone = c->cloneComponent();
        if (!clone) continue;
        Component* raw = clone.get();
        copy->attach(std::move(clone));
        map.add(c.get(), raw);
    }
    // Children may be added to `original` by nothing during this loop, but a
    // clone of an object into its own subtree must not recurse forever: the
    // count is taken before the first child is cloned.
    const std::size_t kids = original.children_.size();
    copy->children_.reserve(kids);
    for (std::size_t i = 0; i < kids; ++i) cloneTree(*original.children_[i], copy, map);
    return copy;
}

void Scene::remapClone(SceneObject* copy, const CloneMap& map) {
    for (auto& c : copy->components_) c->remapReferences(map);
    for (SceneObject* k : copy->children_) remapClone(k, map);
}

SceneObject* Scene::instantiate(const SceneObject& original, SceneObject* parent, KeepWorld keep) {
    // Taken, not borrowed: a component's clone could instantiate in turn.
    CloneMap map = std::move(cloneScratch_);
    map.clear();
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
    remapClone(copy, map);
    cloneScratch_ = std::move(map);
    return copy;
}

SceneObject* Scene::instantiateNamed(const SceneObject& original, SceneObject& parent, std::string name) {
    // Cloning into the original's own subtree goes the long way, which
    // copies the subtree before the copy joins it.
    for (const SceneObject* p = &parent; p; p = p->parent_)
        if (p == &original) {
            SceneObject* copy = instantiate(original, &parent);
            copy->setName(std::move(name));
            return copy;
        }
    CloneMap map = std::move(cloneScratch_);
    map.clear();
    SceneObject* copy = cloneTree(original, &parent, map, &name);
    remapClone(copy, map);
    cloneScratch_ = std::move(map);
    return copy;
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
    const std::type_info* type = &typeid(*c);
    auto cls = typedByClass_.find(type);
    if (cls == typedByClass_.end()) {
        std::vector<TypedList*> lists;
        for (auto& [key, list] : typed_)
            if (list.matches(c)) lists.push_back(&list);
        cls = typedByClass_.emplace(type, std::move(lists)).first;
    }
    for (TypedList* list : cls->second) list->items.push_back(c);
}

void Scene::renamed(SceneObject* o, const std::string& oldName) {
    unlist(byName_, o->nameList_, oldName, o->id_);
    o->nameList_ = &byName_[o->name_];
    o->nameList_->emplace(o->id_, o);
}

void Scene::retagged(SceneObject* o, const std::string& oldTag) {
    unlist(byTag_, o->tagList_, oldTag, o->id_);
    o->tagList_ = &byTag_[o->tag_];
    o->tagList_->emplace(o->id_, o);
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
        o->freed_ = true;
        if (o->life_) *o->life_ = false;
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
        unlist(byName_, o->nameList_, o->name_, o->id_);
        unlist(byTag_, o->tagList_, o->tag_, o->id_);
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
        std::erase_if(startObjects_, [](SceneObject* o) { return o->freed_; });
        for (SceneObject* o : freed) {
            std::size_t slot = o->slot_;
            if (slot + 1 != objects_.size()) {
                objects_[slot].swap(objects_.back());
                objects_[slot]->slot_ = slot;
            }
            objects_.pop_back();
        }
    }
}

}  // namespace korva
