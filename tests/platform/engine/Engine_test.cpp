#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

using namespace korva;

namespace {

std::vector<std::string>* g_trace = nullptr;

struct Tracer : Cloneable<Tracer> {
    std::string label;
    explicit Tracer(std::string l = "t") : label(std::move(l)) {}
    void Awake() override { g_trace->push_back(label + ".Awake"); }
    void Start() override { g_trace->push_back(label + ".Start"); }
    void Update() override { g_trace->push_back(label + ".Update"); }
    void LateUpdate() override { g_trace->push_back(label + ".LateUpdate"); }
    void OnDestroy() override { g_trace->push_back(label + ".OnDestroy"); }

};

struct Phases : EngineSystem {
    void beforeUpdate(Engine&) override { g_trace->push_back("input"); }
    void render(Engine&) override { g_trace->push_back("render"); }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trace = &trace;
        Log::setSink(nullptr);
        Log::clear();
    }
    std::vector<std::string> trace;
    Engine engine;
};

TEST_F(EngineTest, FrameOrderAndSwitchTakesEffectNextFrame) {
    Phases phases;
    engine.addSystem(&phases);
    engine.registerScene("A", [](Scene& s) { s.create("a")->addComponent<Tracer>("a"); });
    engine.registerScene("B", [](Scene& s) { s.create("b")->addComponent<Tracer>("b"); });
    ASSERT_TRUE(engine.loadScene("A"));
    engine.step();
    EXPECT_EQ(trace, (std::vector<std::string>{"a.Awake", "a.Start", "input", "a.Update", "a.LateUpdate", "render"}));
    trace.clear();

    engine.loadScene("B");
    EXPECT_EQ(engine.sceneName(), "A");  // the requesting frame still belongs to A
    engine.step();
    EXPECT_EQ(engine.sceneName(), "B");
    EXPECT_EQ(trace.front(), "a.OnDestroy");
    EXPECT_EQ(trace[1], "b.Awake");
}

TEST_F(EngineTest, UnknownSceneIsRefusedWithErrorLine) {
    EXPECT_FALSE(engine.loadScene("nope"));
    EXPECT_TRUE(Log::contains("nope"));
    EXPECT_FALSE(engine.pendingScene().has_value());
}

TEST_F(EngineTest, DestroyTakesEffectAtEndOfFrameAndRefsReadEmpty) {
    engine.registerScene("S", [](Scene&) {});
    engine.loadScene("S");
    engine.step();
    Scene& s = engine.scene();
    SceneObject* parent = s.create("p");
    SceneObject* kid = s.create("k", parent);
    auto* comp = kid->addComponent<Tracer>("k");
    Ref<SceneObject> rp(parent), rk(kid);
    Ref<Tracer> rc(comp);
    engine.step();
    parent->destroy();
    EXPECT_TRUE(rp);                 // still there until the frame ends
    EXPECT_EQ(s.find("k"), kid);
    engine.step();
    EXPECT_FALSE(rp);
    EXPECT_FALSE(rk);
    EXPECT_FALSE(rc);
    EXPECT_EQ(s.find("k"), nullptr);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "k.OnDestroy"), trace.end());
}

TEST_F(EngineTest, CloneIsDeepAndLookupsSeeOnlyActiveObjects) {
    Scene& s = engine.scene();
    SceneObject* root = s.create("x_x");
    root->setTag("DefaultDiele");
    SceneObject* body = s.create("body", root);
    SceneObject* quad = s.create("quad", body);
    quad->setTag("Textur1");
    quad->transform().setLocalPosition({1, 2, 3});
    quad->addComponent<Tracer>("q");
    body->setActive(false);

    SceneObject* copy = s.instantiate(*root);
    ASSERT_EQ(copy->childCount(), 1u);
    SceneObject* copyQuad = copy->child(0)->child(0);
    ASSERT_NE(copyQuad, nullptr);
    EXPECT_NE(copyQuad, quad);
    EXPECT_EQ(copyQuad->tag(), "Textur1");
    EXPECT_EQ(copyQuad->transform().localPosition(), glm::vec3(1, 2, 3));
    EXPECT_NE(copyQuad->getComponent<Tracer>(), nullptr);
    EXPECT_FALSE(copy->child(0)->activeSelf());

    EXPECT_EQ(s.findAllWithTag("DefaultDiele").size(), 2u);
    EXPECT_TRUE(s.findAllWithTag("Textur1").empty());  // inside inactive bodies
    body->setActive(true);
    EXPECT_EQ(s.findAllWithTag("Textur1"), std::vector<SceneObject*>{quad});
    EXPECT_EQ(s.findWithTag("DefaultDiele"), root);
    root->setActive(false);
    EXPECT_EQ(s.findWithTag("DefaultDiele"), copy);
    copy->setName("1_0");
    EXPECT_EQ(s.find("1_0"), copy);
    EXPECT_EQ(s.find("x_x"), nullptr);
}

TEST_F(EngineTest, WorldTransformFollowsParentAndKeepWorldReparent) {
    Scene& s = engine.scene();
    SceneObject* a = s.create("a");
    SceneObject* b = s.create("b", a);
    a->transform().setLocalPosition({10, 0, 0});
    a->transform().setLocalScale({2, 2, 2});
    b->transform().setLocalPosition({1, 0, 0});
    EXPECT_NEAR(b->transform().position().x, 12.0f, 1e-5);
    a->transform().setLocalEulerAngles({0, 90, 0});
    EXPECT_NEAR(b->transform().position().z, -2.0f, 1e-4);
    SceneObject* c = s.create("c");
    glm::vec3 before = b->transform().position();
    b->setParent(c, KeepWorld::Yes);
    glm::vec3 after = b->transform().position();
    EXPECT_NEAR(glm::distance(before, after), 0.0f, 1e-4);
}

struct Waiter : Component {
    std::vector<std::string>* log;
    bool* flag;
    Routine run() {
        log->push_back("start");
        co_await NextFrame{};
        log->push_back("frame");
        co_await Seconds{1.0};
        log->push_back("second");
        co_await WaitUntil{[this] { return *flag; }};
        log->push_back("flag");
        co_await EndOfFrame{};
        log->push_back("eof");
    }
    Routine failing() {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    }
};

TEST_F(EngineTest, RoutinesWaitOnTheVirtualClock) {
    std::vector<std::string> log;
    bool flag = false;
    auto* w = engine.scene().create("w")->addComponent<Waiter>();
    w->log = &log;
    w->flag = &flag;
    engine.step();
    w->startRoutine(w->run());
    EXPECT_EQ(log, std::vector<std::string>{"start"});  // ran to its first wait at once
    engine.step();
    EXPECT_EQ(log.back(), "frame");
    int frames = 0;
    while (log.back() != "second" && frames < 200) {
        engine.step();
        ++frames;
    }
    EXPECT_EQ(frames, 60);
    for (int i = 0; i < 5; ++i) engine.step();
    EXPECT_EQ(log.back(), "second");
    flag = true;
    engine.step();
    EXPECT_EQ(log.back(), "eof");  // flag seen in the routine phase, end of frame the same frame
}

TEST_F(EngineTest, RoutineDiesWithItsComponentAndErrorsStayInside) {
    std::vector<std::string> log;
    bool flag = false;
    SceneObject* o = engine.scene().create("w");
    auto* w = o->addComponent<Waiter>();
    w->log = &log;
    w->flag = &flag;
    engine.step();
    w->startRoutine(w->run());
    w->startRoutine(w->failing());
    engine.step();
    EXPECT_TRUE(Log::contains("boom"));
    EXPECT_EQ(w->runningRoutines(), 1u);
    o->destroy();
    engine.step();
    flag = true;
    for (int i = 0; i < 100; ++i) engine.step();
    EXPECT_EQ(log.back(), "frame");  // never resumed after its component went
}

}  // namespace

namespace {

struct Counter : Component {
    int* starts;
    int* updates;
    void Start() override { ++*starts; }
    void Update() override { ++*updates; }
};

TEST_F(EngineTest, ComponentsOfInactiveObjectsStartWhenActivatedOrEnabled) {
    int starts = 0, updates = 0;
    Scene& s = engine.scene();
    SceneObject* hidden = s.create("hidden");
    hidden->setActive(false);
    auto* a = s.create("a", hidden)->addComponent<Counter>();
    a->starts = &starts;
    a->updates = &updates;
    auto* b = s.create("b")->addComponent<Counter>();
    b->starts = &starts;
    b->updates = &updates;
    b->setEnabled(false);
    for (int i = 0; i < 3; ++i) engine.step();
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(updates, 0);
    hidden->setActive(true);
    engine.step();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(updates, 1);
    b->setEnabled(true);
    engine.step();
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(updates, 3);
}

// Records Awake and Start only, so a trace shows the start pass alone.
struct Starter : Component {
    std::string label;
    std::vector<std::string>* out;
    Starter(std::string l, std::vector<std::string>* o) : label(std::move(l)), out(o) {}
    void Awake() override { out->push_back(label + ".Awake"); }
    void Start() override { out->push_back(label + ".Start"); }
};
// In its Start, makes others due: activates objects, enables a component,
// attaches a new one.
struct Waker : Starter {
    std::vector<SceneObject*> activate;
    Component* enable = nullptr;
    Waker(std::vector<std::string>* o) : Starter("waker", o) {}
    void Start() override {
        Starter::Start();
        for (SceneObject* a : activate) a->setActive(true);
        if (enable) enable->setEnabled(true);
        object().addComponent<Starter>("attached", out);
    }
};

// What becomes due during the start pass runs in it when it was attached
// after the component that made it due, otherwise in the next frame: attach
// order decides, not the way it became due.
TEST_F(EngineTest, StartsRunInAttachOrderAlsoWhenMadeDueDuringThePass) {
    std::vector<std::string> starts;
    Scene& s = engine.scene();
    SceneObject* early = s.create("early");
    early->setActive(false);
    early->addComponent<Starter>("early", &starts);
    auto* waker = s.create("w")->addComponent<Waker>(&starts);
    SceneObject* lateParent = s.create("lateParent");
    lateParent->setActive(false);
    s.create("late", lateParent)->addComponent<Starter>("late", &starts);
    auto* off = s.create("off")->addComponent<Starter>("off", &starts);
    off->setEnabled(false);
    waker->activate = {early, lateParent};
    waker->enable = off;

    engine.step();
    EXPECT_EQ(starts, (std::vector<std::string>{"waker.Awake", "waker.Start", "late.Awake", "late.Start", "off.Awake",
                                                "off.Start", "attached.Awake", "attached.Start"}));
    starts.clear();
    engine.step();
    EXPECT_EQ(starts, (std::vector<std::string>{"early.Awake", "early.Start"}));
    starts.clear();
    for (int i = 0; i < 3; ++i) engine.step();
    EXPECT_TRUE(starts.empty());
}

// The ways a waiting component becomes due, and those that keep it waiting.
TEST_F(EngineTest, WaitingComponentsStartWhenTheirWholeChainIsActive) {
    std::vector<std::string> starts;
    Scene& s = engine.scene();
    SceneObject* top = s.create("top");
    top->setActive(false);
    SceneObject* mid = s.create("mid", top);
    mid->setActive(false);
    s.create("deep", mid)->addComponent<Starter>("deep", &starts);
    s.create("beside", top)->addComponent<Starter>("beside", &starts);
    SceneObject* moved = s.create("moved", mid);
    moved->addComponent<Starter>("moved", &starts);
    SceneObject* blink = s.create("blink");
    blink->addComponent<Starter>("blink", &starts);
    auto* asleep = s.create("asleep")->addComponent<Starter>("asleep", &starts);
    asleep->setEnabled(false);

    blink->setActive(false);
    blink->setActive(true);  // off and on again before the frame: starts once
    engine.step();
    EXPECT_EQ(starts, (std::vector<std::string>{"blink.Awake", "blink.Start", "asleep.Awake"}));

    starts.clear();
    top->setActive(true);  // "deep" and "moved" still sit under the inactive "mid"
    engine.step();
    EXPECT_EQ(starts, (std::vector<std::string>{"beside.Awake", "beside.Start"}));

    starts.clear();
    moved->setParent(top);  // out from under "mid"
    engine.step();
    EXPECT_EQ(starts, (std::vector<std::string>{"moved.Awake", "moved.Start"}));

    starts.clear();
    top->setActive(false);
    mid->setActive(true);  // chain still broken at "top"
    asleep->setEnabled(true);
    engine.step();
    EXPECT_EQ(starts, (std::vector<std::string>{"asleep.Start"}));

    starts.clear();
    top->setActive(true);
    engine.step();
    EXPECT_EQ(starts, (std::vector<std::string>{"deep.Awake", "deep.Start"}));
}

struct Plain : Component {};
// Makes an object with a component in its first Update and destroys it
// at once: it is gone at the end of the frame, before any start pass.
struct Spawner : Component {
    bool done = false;
    void Update() override {
        if (done) return;
        done = true;
        SceneObject* o = scene().create("brief");
        o->addComponent<Tracer>("brief");
        o->destroy();
    }
};

// Destroying objects here and there, also one attached and destroyed in the
// same frame, leaves every list in attach order with exactly the rest.
TEST_F(EngineTest, DestroyKeepsTheOtherComponentsInAttachOrder) {
    Scene& s = engine.scene();
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 8; ++i) {
        SceneObject* o = s.create("o" + std::to_string(i));
        o->addComponent<Tracer>("t" + std::to_string(i));
        if (i % 2 == 0) o->addComponent<Plain>();
        objects.push_back(o);
    }
    SceneObject* child = s.create("child", objects[5]);
    child->addComponent<Tracer>("child");
    ASSERT_EQ(s.componentsOfType<Tracer>().size(), 9u);  // the typed list exists before the destroys
    engine.step();
    objects[0]->destroy();
    objects[5]->destroy();  // with its child
    objects[6]->destroy();
    s.create("spawner")->addComponent<Spawner>();
    engine.step();

    const std::vector<std::string> kept{"t1", "t2", "t3", "t4", "t7"};
    std::vector<std::string> typed, all;
    for (Component* c : s.componentsOfType<Tracer>()) typed.push_back(static_cast<Tracer*>(c)->label);
    for (Component* c : s.allComponents())
        if (auto* t = dynamic_cast<Tracer*>(c)) all.push_back(t->label);
    EXPECT_EQ(typed, kept);
    EXPECT_EQ(all, kept);
    EXPECT_EQ(s.componentsOfType<Plain>().size(), 2u);  // on o2 and o4
    EXPECT_EQ(s.allComponents().size(), kept.size() + 3);  // and the spawner

    trace.clear();
    engine.step();
    std::vector<std::string> updates;
    for (const auto& line : trace)
        if (line.size() > 7 && line.ends_with(".Update")) updates.push_back(line.substr(0, line.size() - 7));
    EXPECT_EQ(updates, kept);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "brief.Awake"), 0);
    EXPECT_EQ(s.find("brief"), nullptr);
}

TEST_F(EngineTest, TypedComponentListsFollowAttachAndDestroy) {
    Scene& s = engine.scene();
    SceneObject* o = s.create("o");
    o->addComponent<Tracer>("x");
    EXPECT_EQ(s.componentsOfType<Tracer>().size(), 1u);  // list made on first ask
    SceneObject* p = s.create("p");
    p->addComponent<Tracer>("y");
    EXPECT_EQ(s.activeComponents<Tracer>().size(), 2u);  // kept up to date after
    p->setActive(false);
    EXPECT_EQ(s.activeComponents<Tracer>().size(), 1u);
    o->destroy();
    engine.step();
    EXPECT_EQ(s.componentsOfType<Tracer>().size(), 1u);
    EXPECT_EQ(s.firstActiveComponent<Tracer>(), nullptr);
}

struct Other : Component {};
struct Special : Tracer {
    Special() : Tracer("special") {}
};
// Records, while its object goes, what a lookup of Other returns.
struct Watcher : Component {
    Other** seen;
    explicit Watcher(Other** s) : seen(s) {}
    void OnDestroy() override { *seen = object().getComponent<Other>(); }
};

// Lookup by type: the exact type wins over a derived one that comes first,
// whatever was asked before and whenever it was added, and a component gone
// with its object is no longer found while the object goes.
TEST_F(EngineTest, ComponentLookupAnswersTheSameWhateverWasAskedBefore) {
    Scene& s = engine.scene();
    SceneObject* o = s.create("o");
    auto* special = o->addComponent<Special>();
    auto* plain = o->addComponent<Tracer>("plain");
    auto* other = o->addComponent<Other>();
    // Each type asked after each other one: the exact type wins over a
    // derived one that comes first, whatever the previous question was.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(o->getComponent<Tracer>(), plain);
        EXPECT_EQ(o->getComponent<Other>(), other);
        EXPECT_EQ(o->getComponent<Tracer>(), plain);
        EXPECT_EQ(o->getComponent<Special>(), special);
        EXPECT_EQ(o->getComponent<Tracer>(), plain);
        EXPECT_EQ(o->getComponent<Component>(), special);  // by cast: the first one
    }
    EXPECT_EQ(o->getComponent<Watcher>(), nullptr);
    o->addComponent<Tracer>("second");
    EXPECT_EQ(o->getComponent<Tracer>(), plain);

    // Found through a derived type first, then the exact type arrives.
    SceneObject* p = s.create("p");
    auto* onlySpecial = p->addComponent<Special>();
    EXPECT_EQ(p->getComponent<Tracer>(), onlySpecial);
    EXPECT_EQ(p->getComponent<Special>(), onlySpecial);
    auto* late = p->addComponent<Tracer>("late");
    EXPECT_EQ(p->getComponent<Tracer>(), late);

    // While an object goes, its components already gone are not found, even
    // the one the lookup found last.
    SceneObject* q = s.create("q");
    Other* first = q->addComponent<Other>();
    Other* seen = first;
    q->addComponent<Watcher>(&seen);
    engine.step();  // awake, so OnDestroy runs
    ASSERT_EQ(q->getComponent<Other>(), first);
    q->destroy();
    engine.step();
    EXPECT_EQ(seen, nullptr);
}

// Every object of a tree as text: name, tag, activity, local values and
// component labels, depth first.
std::string treeView(const SceneObject& o, int depth = 0) {
    std::string out(static_cast<std::size_t>(depth) * 2, ' ');
    const Transform& t = o.transform();
    out += o.name() + " [" + o.tag() + "] " + (o.activeSelf() ? "on " : "off ");
    for (float v : {t.localPosition().x, t.localPosition().y, t.localPosition().z, t.localRotation().w,
                    t.localRotation().x, t.localScale().x})
        out += std::to_string(v) + " ";
    for (const auto& c : o.components())
        if (auto* tracer = dynamic_cast<const Tracer*>(c.get())) out += tracer->label + " ";
    out += "\n";
    for (SceneObject* k : o.children()) out += treeView(*k, depth + 1);
    return out;
}

// A clone named and placed under a parent at once is the clone made the
// long way (clone under the parent keeping local values, rename): the same tree, found
// under its own name only, its parts by their tags in creation order, its
// components started in attach order, and gone from every lookup with it.
TEST_F(EngineTest, ANamedCloneUnderAParentIsTheCloneMadeTheLongWay) {
    Scene& s = engine.scene();
    SceneObject* plane = s.create("plane");
    plane->transform().setLocalScale(glm::vec3(2.0f));
    SceneObject* cell = s.create("x_x", plane);
    cell->setTag("DefaultDiele");
    cell->transform().setLocalEulerAngles({0, 30, 0});
    SceneObject* body = s.create("body", cell);
    body->setActive(false);
    SceneObject* quad = s.create("quad", body);
    quad->setTag("Textur1");
    quad->transform().setLocalPosition({1, 2, 3});
    quad->addComponent<Tracer>("q");
    s.create("frame", cell)->addComponent<Tracer>("f");
    engine.step();
    trace.clear();

    SceneObject* longWay = s.instantiate(*cell, plane, KeepWorld::No);
    longWay->setName("1_0");
    SceneObject* named = s.instantiateNamed(*cell, *plane, "2_0");
    EXPECT_EQ(named->parent(), plane);
    EXPECT_EQ(plane->children().back(), named);
    std::string expected = treeView(*longWay);
    expected.replace(0, 3, "2_0");
    EXPECT_EQ(treeView(*named), expected);
    EXPECT_EQ(s.find("2_0"), named);
    EXPECT_EQ(s.findAllNamed("x_x"), std::vector<SceneObject*>{cell});
    body->setActive(true);
    named->child(0)->setActive(true);
    EXPECT_EQ(s.findAllWithTag("Textur1"), (std::vector<SceneObject*>{quad, named->child(0)->child(0)}));
    engine.step();
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 4),
              (std::vector<std::string>{"q.Awake", "q.Start", "f.Awake", "f.Start"}))
        << "the long way's clone first, each in attach order";

    Ref<SceneObject> part(named->child(1));
    Ref<Tracer> partTracer(named->child(1)->getComponent<Tracer>());
    named->child(0)->child(0)->setTag("Textur2");
    named->destroy();
    engine.step();
    EXPECT_FALSE(part);
    EXPECT_FALSE(partTracer);
    EXPECT_EQ(s.find("2_0"), nullptr);
    EXPECT_TRUE(s.findAllWithTag("Textur2").empty());
    EXPECT_EQ(s.findAllWithTag("Textur1"), std::vector<SceneObject*>{quad});
    EXPECT_EQ(s.findAllWithTag("DefaultDiele"), (std::vector<SceneObject*>{cell, longWay}));

    // Into the original's own subtree: a copy of the tree as it was before.
    const std::string before = treeView(*cell);
    SceneObject* inner = s.instantiateNamed(*cell, *body, "inner");
    std::string innerExpected = before;
    innerExpected.replace(0, 3, "inner");
    EXPECT_EQ(treeView(*inner), innerExpected);
    EXPECT_EQ(inner->parent(), body);
}

// With two engines, the one made current is the one current() hands out
// (and so the one whose scene gets what is built through it), until the
// other is made current again.
TEST_F(EngineTest, TheEngineMadeCurrentIsTheOneCurrentGives) {
    EXPECT_EQ(&Engine::current(), &engine);
    {
        Engine second;
        EXPECT_EQ(&Engine::current(), &second) << "the one made last";
        engine.makeCurrent();
        EXPECT_EQ(&Engine::current().scene(), &engine.scene());
        second.makeCurrent();
        EXPECT_EQ(&Engine::current(), &second);
        engine.makeCurrent();
    }
    EXPECT_EQ(&Engine::current(), &engine) << "the other going leaves the current one";
}

}  // namespace
