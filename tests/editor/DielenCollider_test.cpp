/*
 * Drives plank editing through taps, rectangle fills and undo, and checks the grid's list against
 * two rules: a plank has all four neighbours listed, and an empty slot touches a plank or the
 * centre. PlankEditing opens the editor on the starting patch and compares the list with the
 * scene, and PlankFilling adds a tap-by-tap way of filling to measure the fill against. Long
 * seeded runs of mixed edits then show that undo, the small pass and the laid count stay in step
 * with the list. The centre is 0_0 as a neighbour but x_x as an object, and it is never a list
 * entry.
 */
#include "EditorFixture.h"

#include <set>
#include <sstream>

#include "platform/ui/Text.h"

namespace korva::test {
namespace {

class PlankEditing : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        startEditor();
    }
    using Layout = std::vector<std::pair<std::string, Zustand>>;
    // Keeps the list order, so comparing two layouts also tells whether cells were added or put
    // back in the same place. The names and states are copies, which stay good after later edits
    // change the grid.
    Layout layout() {
        Layout out;
        for (const auto& d : grid().Dielen) out.emplace_back(d.Dielenname, d.DielenzustandderDiele);
        return out;
    }
    static constexpr Zustand E = Zustand::unsichtbar;
    static constexpr Zustand P = Zustand::platziert;
    const Layout start_{{"1_0", E}, {"0_1", E}, {"0_-1", E}, {"-1_0", E}};

    // The grid, the scene and the positions agree: one live object per cell,
    // named like it, at its laminate place, plus the centre template.
    void expectSceneMatchesGrid() {
        std::set<std::string> live;
        for (SceneObject* o : scene().findAllWithTag("DefaultDiele")) live.insert(o->name());
        std::set<std::string> expected{"x_x"};
        for (const auto& d : grid().Dielen) {
            expected.insert(d.Dielenname);
            SceneObject* o = d.Gameobjekt_Diele.get();
            // A failed ASSERT leaves only this helper; the calling test carries on with its next
            // line.
            ASSERT_NE(o, nullptr) << d.Dielenname;
            EXPECT_EQ(o->name(), d.Dielenname);
            auto pos = Dieleneigenschaften::parseCellName(d.Dielenname);
            ASSERT_TRUE(pos);
            // The column gives x and the row gives z, so 1_-1 is expected at x -0.386 and z
            // 2.7608. The fixed steps are those of laminate, so this helper does not suit a carpet
            // floor.
            expectNear(o->transform().localPosition(), {pos->col * 0.386f, 0, pos->row * 2.7608f}, d.Dielenname);
            EXPECT_EQ(o->child(0)->activeSelf(), d.DielenzustandderDiele == P) << d.Dielenname;
        }
        EXPECT_EQ(live, expected);
    }
};

TEST_F(PlankEditing, WorkedExampleStepByStep) {
    EXPECT_EQ(layout(), start_);

    editTap("1_0");
    // The tapped cell changes state where it stands, and its missing neighbours go to the end of
    // the list. 1_0 has four neighbours, but 0_0 is the centre, so only 2_0, 1_1 and 1_-1 are
    // added.
    EXPECT_EQ(layout(), (Layout{{"1_0", P}, {"0_1", E}, {"0_-1", E}, {"-1_0", E}, {"2_0", E}, {"1_1", E}, {"1_-1", E}}));
    expectSceneMatchesGrid();

    editTap("1_1");
    // Two of the neighbours of 1_1 are already there, the plank 1_0 and the slot 0_1, so just 2_1
    // and 1_2 are new.
    EXPECT_EQ(layout(), (Layout{{"1_0", P}, {"0_1", E}, {"0_-1", E}, {"-1_0", E}, {"2_0", E}, {"1_1", P}, {"1_-1", E},
                                {"2_1", E}, {"1_2", E}}));
    expectSceneMatchesGrid();

    editTap("1_0");
    // 2_0 and 1_-1 touched no plank but 1_0 and go with it. 1_1 stays listed as a plank, and 1_0
    // itself stays as a slot because it borders the centre.
    EXPECT_EQ(layout(),
              (Layout{{"1_0", E}, {"0_1", E}, {"0_-1", E}, {"-1_0", E}, {"1_1", P}, {"2_1", E}, {"1_2", E}}));
    expectSceneMatchesGrid();

    editTap("1_1");
    // With the last plank gone, 1_1 touches only the slots 1_0 and 0_1 on the patch side, so it is
    // dropped along with 2_1 and 1_2.
    EXPECT_EQ(layout(), start_);
    expectSceneMatchesGrid();
    EXPECT_EQ(driver->Dielenfuerdebug_namen, names());
}

TEST_F(PlankEditing, EveryHandledTapLogsAndRunsOneFullPass) {
    std::size_t from = Log::nextSequence();
    editTap("0_1");
    std::vector<std::string> texts;
    for (const auto& line : Log::since(from)) texts.push_back(line.text);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "OnMouseDown(string)"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "UpdateDielen()"), 1);
    auto tapLine = std::find(texts.begin(), texts.end(), "OnMouseDown(string)");
    auto passLine = std::find(texts.begin(), texts.end(), "UpdateDielen()");
    // The tap has to be logged ahead of the pass it causes; both searches run over the same
    // vector, so their iterators can be compared as positions.
    EXPECT_LT(tapLine, passLine);
}

TEST_F(PlankEditing, CentrePlankTapChangesNoCellButStillPasses) {
    std::size_t from = Log::nextSequence();
    editTap("x_x");
    EXPECT_EQ(layout(), start_);
    std::vector<std::string> texts;
    for (const auto& line : Log::since(from)) texts.push_back(line.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "OnMouseDown(string)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "UpdateDielen()"), texts.end());
}

TEST_F(PlankEditing, TapsOutsideEditModeOrOverTheInterfaceDoNothing) {
    struct Case {
        State mode;
        bool overUi;
    };
    // The last case is in EDIT, where a tap would count, so there the interface hit test alone has
    // to stop it.
    for (const Case c : {Case{State::DEFAULT, false}, Case{State::PLACE, false}, Case{State::WATCH, false},
                         Case{State::EDIT, true}}) {
        mode->aktState = c.mode;
        DielenCollider::setUiHitTest([&](glm::vec2) { return c.overUi; });
        std::size_t from = Log::nextSequence();
        tap("1_0");
        engine.step();
        EXPECT_EQ(layout(), start_) << static_cast<int>(c.mode);
        EXPECT_TRUE(Log::since(from).empty()) << static_cast<int>(c.mode);
    }
}

TEST_F(PlankEditing, NegativeCellsGrowAndShrinkLikeAnyOther) {
    editTap("0_-1");
    editTap("0_-2");
    editTap("-1_-2");
    // Each tap lands on a slot made by the one before: 0_-1 brings 0_-2, which brings -1_-2, whose
    // own new neighbours are the two looked for here.
    EXPECT_TRUE(grid().beinhaltetDiele("-2_-2"));
    EXPECT_TRUE(grid().beinhaltetDiele("-1_-3"));
    expectSceneMatchesGrid();
    // Taking away 0_-2 keeps it as a slot: it still touches the plank 0_-1.
    editTap("0_-2");
    EXPECT_EQ(states().at("0_-2"), E);
    // 0_-3 had 0_-2 as its only plank, so it leaves when that becomes a slot.
    EXPECT_FALSE(grid().beinhaltetDiele("0_-3"));
    EXPECT_TRUE(grid().beinhaltetDiele("-1_-1"));  // touches the plank -1_-2
    expectSceneMatchesGrid();
}

TEST_F(PlankEditing, LockedOrUndefinedCellIsTakenAwayLikeAPlank) {
    editTap("1_0");
    for (Zustand odd : {Zustand::platziertgesperrt, Zustand::undefiniert}) {
        // The state is set directly on the grid because a tap on a slot lays a normal plank. 0_1
        // borders the centre, so it must remain as an empty slot after being taken away.
        ASSERT_TRUE(grid().changeDielenzustandeinerDiele("0_1", odd));
        editTap("0_1");
        EXPECT_EQ(states().at("0_1"), E) << static_cast<int>(odd);
    }
}

TEST_F(PlankEditing, NeighbourTest) {
    DielenCollider* handler = object("x_x")->findChild("boundryBox")->getComponent<DielenCollider>();
    // The last pair holds the largest and smallest 32-bit int: a row sum that wrapped round would
    // make them neighbours. x_x is no row and column, so it is not adjacent to 0_0 although it is
    // the centre's object.
    const std::vector<std::tuple<const char*, const char*, bool>> cases = {
        {"1_1", "0_1", true},  {"1_1", "2_1", true},   {"1_1", "1_2", true},  {"1_1", "1_0", true},
        {"1_1", "1_1", false}, {"1_1", "2_2", false},  {"0_-1", "0_0", true}, {"-1_0", "0_0", true},
        {"x_x", "0_0", false}, {"1_1", "01_1", false}, {"2147483647_0", "-2147483648_0", false},
    };
    for (const auto& [a, b, adjacent] : cases) {
        EXPECT_EQ(handler->CheckNeightboursdonothingelse(a, b), adjacent) << a << " " << b;
        // Only pairs in which both names parse are asked the other way round.
        if (Dieleneigenschaften::parseCellName(a) && Dieleneigenschaften::parseCellName(b)) {
            EXPECT_EQ(handler->CheckNeightboursdonothingelse(b, a), adjacent) << "symmetric " << a << " " << b;
        }
    }
}

// Seeded random taps from the starting patch keep the patch sound.
TEST_F(PlankEditing, RandomTapsKeepTheInvariants) {
    // The fixed seed repeats the same run of choices, so a failure can be brought about again.
    std::mt19937 random(20240611);
    const std::vector<std::string> centreNeighbours{"1_0", "0_1", "0_-1", "-1_0"};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> choices = names();
        // names() lacks the centre, so it is added here to mix taps that change no cell into the
        // run.
        choices.push_back("x_x");
        std::string target = choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
        editTap(target);

        auto s = states();
        // states() is a map, in which two cells of one name fall together; a smaller size than the
        // list's therefore means a duplicate.
        ASSERT_EQ(s.size(), grid().Dielen.size()) << "duplicate names after tapping " << target;
        ASSERT_EQ(s.count("0_0"), 0u);
        for (const auto& n : centreNeighbours) ASSERT_TRUE(s.count(n)) << n << " gone after " << target;
        for (const auto& [name, state] : s) {
            auto pos = *Dieleneigenschaften::parseCellName(name);
            auto around = Dieleneigenschaften::neighbourNames(pos);
            if (state == P) {
                // The centre counts as present although it is never listed, so a plank at 1_0
                // needs only 2_0, 1_1 and 1_-1 in the map.
                for (const auto& n : around)
                    ASSERT_TRUE(*n == "0_0" || s.count(*n)) << "plank " << name << " lacks " << *n;
            } else {
                ASSERT_EQ(state, E) << name;
                bool touches = false;
                for (const auto& n : around) touches = touches || *n == "0_0" || (s.count(*n) && s.at(*n) == P);
                ASSERT_TRUE(touches) << "empty slot " << name << " touches nothing after tapping " << target;
            }
        }
    }
    expectSceneMatchesGrid();

    // Taking away every plank, wherever the patch grew to, leaves the start.
    for (int guard = 0; guard < 1000; ++guard) {
        // The search starts afresh after each tap because the tap changes the list. Up to 300 taps
        // laid at most 300 planks and each one here takes one away, so the guard of 1000 ends the
        // loop only if taps stop removing planks.
        auto it = std::find_if(grid().Dielen.begin(), grid().Dielen.end(),
                               [](const auto& d) { return d.DielenzustandderDiele == P; });
        if (it == grid().Dielen.end()) break;
        editTap(it->Dielenname);
    }
    EXPECT_EQ(layout(), start_);
    expectSceneMatchesGrid();
}

TEST_F(PlankEditing, OperationsNoTapCalls) {
    editTap("1_0");
    DielenCollider* handler = object("x_x")->findChild("boundryBox")->getComponent<DielenCollider>();

    // CheckNeightbours removes the empty neighbours that are not the centre.
    handler->CheckNeightbours("1_0");
    engine.step();
    EXPECT_FALSE(grid().beinhaltetDiele("2_0"));
    EXPECT_FALSE(grid().beinhaltetDiele("1_1"));
    EXPECT_FALSE(grid().beinhaltetDiele("1_-1"));
    EXPECT_EQ(object("2_0"), nullptr);
    EXPECT_TRUE(Log::contains("CheckNeightbours(string)"));
    EXPECT_TRUE(handler->checkNeightbousOfNeightbours("1_0"));

    // CreateDiele makes an object the grid does not know, once.
    auto before = names();
    handler->CreateDiele("5_5");
    // The second call finds the object already in the scene and adds none.
    handler->CreateDiele("5_5");
    EXPECT_EQ(scene().findAllNamed("5_5").size(), 1u);
    EXPECT_EQ(object("5_5")->tag(), "Dielen");
    expectNear(object("5_5")->transform().localPosition(), {5 * 0.386f, 0, 5 * 2.7608f}, "5_5");
    // Unlike CreateDiele, this makes another object even though one of that name exists, and it
    // too leaves the grid's list as it was.
    handler->CreateDielenAfterChange("5_5");
    EXPECT_EQ(scene().findAllNamed("5_5").size(), 2u);
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(Log::contains("CreateDiele(string)"));
    EXPECT_TRUE(Log::contains("CreateDielenAfterChange(string)"));

    // The mark is set after the calls above have logged, so the lines collected below are the
    // listing alone, one name for each cell in list order.
    std::size_t from = Log::nextSequence();
    handler->DielenAusgabe();
    std::vector<std::string> listed;
    for (const auto& line : Log::since(from)) listed.push_back(line.text);
    EXPECT_EQ(listed, names());
}

// The grid's two rules, and no name twice.
void expectInvariants(const std::vector<Dieleneigenschaften>& cells, const std::string& context) {
    std::map<std::string, Zustand> s;
    for (const auto& d : cells) s[d.Dielenname] = d.DielenzustandderDiele;
    ASSERT_EQ(s.size(), cells.size()) << "duplicate names " << context;
    ASSERT_EQ(s.count("0_0"), 0u) << context;
    for (const auto& [name, state] : s) {
        auto around = Dieleneigenschaften::neighbourNames(*Dieleneigenschaften::parseCellName(name));
        if (state == Zustand::platziert) {
            for (const auto& n : around) ASSERT_TRUE(*n == "0_0" || s.count(*n)) << name << " lacks " << *n << " " << context;
        } else {
            bool touches = false;
            for (const auto& n : around) touches = touches || *n == "0_0" || (s.count(*n) && s.at(*n) == Zustand::platziert);
            ASSERT_TRUE(touches) << "empty slot " << name << " touches nothing " << context;
        }
    }
}

class PlankFilling : public PlankEditing {
protected:
    // The same rectangle laid tap by tap on empty slots next to the patch,
    // as a person without the fill would.
    std::map<std::string, Zustand> tappedInTurn(CellPos a, CellPos b) {
        // A plank can be tapped only where a slot exists, and slots appear next to laid planks, so
        // the rectangle is swept until a whole sweep lays nothing. For rows -3 to -1 and columns
        // -4 to 0 the first sweep lays just -1_0, the last cell it visits; later sweeps work
        // outwards from there.
        for (bool progress = true; progress;) {
            progress = false;
            for (int r = std::min(a.row, b.row); r <= std::max(a.row, b.row); ++r)
                for (int c = std::min(a.col, b.col); c <= std::max(a.col, b.col); ++c) {
                    Dieleneigenschaften* d = grid().find(Dieleneigenschaften::cellName({r, c}));
                    // Laid cells are passed over, since tapping one would take it away again and
                    // the sweeps would not come to an end. 0_0 is not in the list and is skipped
                    // as well.
                    if (d && d->DielenzustandderDiele == E) {
                        editTap(d->Dielenname);
                        progress = true;
                    }
                }
        }
        return states();
    }
};

TEST_F(PlankFilling, AFillLaysTheRectangleAsTapsInTurnWouldAndKeepsTheRules) {
    struct Case {
        const char* what;
        std::vector<std::string> before;  // tapped first
        CellPos a, b;
    };
    // The corners come in either order, and some rectangles cover the centre or planks already
    // laid; a fill has to cope with all of these.
    const std::vector<Case> cases = {
        {"one row ahead", {}, {1, 0}, {1, 4}},
        {"negative rows and columns", {}, {-1, 0}, {-3, -4}},
        {"around the centre", {}, {-1, -2}, {1, 2}},
        {"over laid planks", {"1_0", "1_1", "0_1"}, {0, 0}, {2, 3}},
        {"a single cell", {}, {0, -1}, {0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading the scene again brings back the starting patch, so no case builds on the cells
        // of the one before.
        ASSERT_TRUE(engine.loadScene("04_EditorScene"));
        engine.step();
        for (const auto& t : c.before) editTap(t);
        driver->fuelle(c.a, c.b, engine.clock().frameCount());
        engine.step();
        auto filled = states();
        expectInvariants(grid().Dielen, c.what);
        expectSceneMatchesGrid();
        for (int r = std::min(c.a.row, c.b.row); r <= std::max(c.a.row, c.b.row); ++r)
            for (int col = std::min(c.a.col, c.b.col); col <= std::max(c.a.col, c.b.col); ++col)
                if (r != 0 || col != 0) {
                    EXPECT_EQ(filled[Dieleneigenschaften::cellName({r, col})], P) << r << "_" << col;
                }

        ASSERT_TRUE(engine.loadScene("04_EditorScene"));
        engine.step();
        for (const auto& t : c.before) editTap(t);
        // Both sides are maps, which ignore list order: the fill and the taps may add cells in a
        // different order but must end with the same names and states.
        EXPECT_EQ(tappedInTurn(c.a, c.b), filled);
    }
}

TEST_F(PlankFilling, AFillAwayFromThePatchStandsOnItsOwnWithinTheRules) {
    driver->fuelle({4, 3}, {5, 4}, 0);
    engine.step();
    expectInvariants(grid().Dielen, "apart");
    EXPECT_EQ(states()["4_3"], P);
    // 6_4 lies one row beyond the corner 5_4, so the fill has put slots round itself although it
    // does not touch the patch.
    EXPECT_EQ(states()["6_4"], E);
    // Both ends count, so 0 to 300 makes 301 rows and 301 columns. A refused fill returns 0 and
    // logs the size.
    EXPECT_EQ(driver->fuelle({0, 0}, {300, 300}, 0), 0u) << "too large to fill";
    EXPECT_TRUE(Log::contains("Fläche zu groß zum Füllen: 301 x 301 Felder"));
}

// Each step taken back gives the layout from before it, in the same order,
// down to the starting patch; more steps than a person makes in one go.
TEST_F(PlankFilling, UndoTakesBackTapsAndFillsStepByStepToTheStart) {
    std::mt19937 random(7);
    std::vector<Layout> before;
    for (int step = 0; step < 60; ++step) {
        before.push_back(layout());
        // Nine of the 60 steps are fills of two rows by three columns: r 1 and c 2, for example,
        // cover rows 1 to 2 and columns 0 to 2.
        if (step % 7 == 3) {
            int r = std::uniform_int_distribution<int>(-4, 4)(random), c = std::uniform_int_distribution<int>(-4, 4)(random);
            driver->fuelle({r, c}, {r + 1, c - 2}, 0);
        } else {
            // The centre is left out of the choices because tapping it changes no cell, and the
            // check below wants a change from each step.
            std::vector<std::string> choices = names();
            editTap(choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)]);
        }
        engine.step();
        // One undo is matched to one step further down, so a step that changed nothing would shift
        // the two against each other.
        ASSERT_NE(layout(), before.back()) << "step " << step << " changed nothing";
    }
    for (int step = 59; step >= 0; --step) {
        driver->Rueckgaengig();
        engine.step();
        // before[step] was taken ahead of that step, so the first undo must give before[59] and
        // the last one before[0], the starting patch.
        ASSERT_EQ(layout(), before[static_cast<std::size_t>(step)]) << "after taking back step " << step;
    }
    EXPECT_EQ(layout(), start_);
    expectSceneMatchesGrid();
    EXPECT_EQ(driver->Dielenfuerdebug_namen, names());
    driver->Rueckgaengig();
    EXPECT_EQ(layout(), start_) << "nothing left to take back";
}

// Everything a pass decides about the cells, as text, to compare.
std::string sceneView(Scene& scene) {
    std::ostringstream out;
    std::vector<SceneObject*> cells = scene.findAllWithTag("DefaultDiele");
    // Sorting by name takes the order in which the objects were made or found out of the
    // comparison.
    std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) { return a->name() < b->name(); });
    // The stream writes six significant digits by default, so differences finer than that do not
    // show in the text.
    auto v = [&](glm::vec3 p) { out << p.x << "," << p.y << "," << p.z << " "; };
    for (SceneObject* cell : cells) {
        out << cell->name() << ": ";
        v(cell->transform().localPosition());
        for (std::size_t i = 0; i < cell->childCount(); ++i) {
            SceneObject* part = cell->child(i);
            out << part->name() << (part->activeSelf() ? "+" : "-");
            v(part->transform().localPosition());
            v(part->transform().localScale());
            if (auto* sprite = part->getComponent<SpriteRenderer>()) out << (sprite->enabled() ? "s+" : "s-");
            for (std::size_t q = 0; q < part->childCount(); ++q) {
                SceneObject* quad = part->child(q);
                auto* r = quad->getComponent<MeshRenderer>();
                // The material is written as its address, which tells whether two views use the
                // very same object; such texts can be compared only within one run.
                out << quad->tag() << (r && r->enabled() ? "+" : "-") << (r ? r->material.get() : nullptr);
                v(quad->transform().localPosition());
                v(quad->transform().localScale());
            }
        }
        out << "\n";
    }
    return out.str();
}

// Taps, fills and undos lay only the cells they change; the scene is then
// just what a full pass over the whole patch makes of it.
TEST_F(PlankFilling, TheSmallPassAfterAnEditLeavesTheSceneAsTheFullPassWould) {
    // The two categories lay rows at different steps, so a small pass that placed new cells with
    // the wrong covering's measures would show.
    for (const char* kategorie : {"1", "19"}) {
        SCOPED_TRACE(kategorie);
        SettingsProvider::GetInstance().aktKategorie = kategorie;
        writeTextures();  // the file names carry the category
        // Clearing the log keeps a missing-texture line from the setup or the earlier category out
        // of the count taken below.
        Log::clear();
        ASSERT_TRUE(engine.loadScene("04_EditorScene"));
        engine.step();
        mode->aktState = State::EDIT;
        driver->Changes = true;
        engine.step();
        // The count is taken after the full pass in EDIT, when the pictures are loaded, so that a
        // decode in the loop would raise it.
        const std::size_t decodes = grid().decodesStarted();
        std::mt19937 random(11);
        for (int step = 0; step < 40; ++step) {
            // Fills fall on steps 4, 13, 22 and 31, running from row -1 to row 0, 1, 2 and 3 in
            // turn. Step 13 would also suit the undo below, but the fill is tested first.
            if (step % 9 == 4) {
                driver->fuelle({step % 3 - 2, -1}, {step % 4, 2}, 0);
            } else if (step % 7 == 6) {
                driver->Rueckgaengig();
            } else {
                std::vector<std::string> choices = names();
                editTap(choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)]);
            }
            engine.step();
        }
        EXPECT_EQ(grid().decodesStarted(), decodes) << "no edit decodes a picture";
        EXPECT_EQ(countLog("Textur fehlt: " + textureFile("1")), 0u);
        EXPECT_EQ(driver->Dielenfuerdebug_namen, names());
        // The text has to be taken before UpdateDielen runs, as the full pass lays the scene anew.
        const std::string small = sceneView(scene());
        grid().UpdateDielen();
        EXPECT_EQ(small, sceneView(scene()));
    }
}

// The laid count behind the area text is kept by the edits, not counted
// each frame: after every tap, fill, undo and change from outside it is
// what a count over the list gives.
TEST_F(PlankFilling, TheLaidCountFollowsEveryEditAndChangeFromOutside) {
    auto counted = [&] {
        // The count starts at 1 for the centre, which is laid but not listed; locked planks count
        // as laid too.
        std::size_t laid = 1;
        for (const auto& d : grid().Dielen)
            if (d.DielenzustandderDiele == P || d.DielenzustandderDiele == Zustand::platziertgesperrt) ++laid;
        return laid;
    };
    // With the pictures there, an edit runs the small pass, which counts nothing.
    writeTextures();
    ASSERT_TRUE(engine.loadScene("04_EditorScene"));
    engine.step();
    mode->aktState = State::EDIT;
    driver->Changes = true;
    engine.step();
    std::mt19937 random(5);
    for (int step = 0; step < 60; ++step) {
        std::vector<std::string> choices = names();
        const std::string some = choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
        // Cases 6 to 8 change the grid or its list without a tap, fill or undo, so the driver has
        // to notice them by the end of the next frame. The step number in 9_7, 9_17 and so on
        // keeps the added names apart.
        switch (step % 10) {
            case 2: driver->fuelle({step % 5 - 2, -2}, {step % 3, 1}, 0); break;
            case 4: driver->Rueckgaengig(); break;
            case 6: grid().changeDielenzustandeinerDiele(some, Zustand::platziertgesperrt); break;
            case 7: grid().Dielen.emplace_back("9_" + std::to_string(step), Zustand::platziert); break;
            case 8: grid().entferneDiele(some); break;
            default: editTap(some);
        }
        engine.step();
        ASSERT_EQ(driver->verlegteZellen(), counted()) << "step " << step;
    }
}

TEST_F(PlankFilling, AnEditAfterThePicturesChangedRunsTheFullPass) {
    writeTextures();
    startEditor();
    TexturePtr before = grid().__2->mainTexture;
    // The file is replaced after its texture was loaded, and nothing but the tap follows. The new
    // picture is 12 wide, which is how the last check knows it was really read.
    writeJpeg(textureFile("2"), 12, 40, {9, 9, 9});
    editTap("1_0");
    EXPECT_NE(grid().__2->mainTexture, before);
    EXPECT_EQ(grid().__2->mainTexture->width(), 12);
}

TEST_F(PlankFilling, TheAreaTextCountsTheCentreAndFollowsCoveringAndScale) {
    SceneObject* label = scene().create("Flaeche");
    Text* text = label->addComponent<Text>();
    driver->Flaeche = label;
    engine.step();
    EXPECT_EQ(text->text(), "1,1 m²") << "the centre plank alone";
    struct Case {
        const char* kategorie;
        float scale;
        const char* shown;
    };
    // 100 cells and the centre: enough for the carpet's slightly larger
    // cell to show in the decimal.
    driver->fuelle({1, 0}, {10, 9}, 0);
    for (const Case c : {Case{"1", 1.0f, "107,6 m²"}, Case{"1", 0.5f, "26,9 m²"}, Case{"19", 1.0f, "107,7 m²"},
                         Case{"20", 2.0f, "430,9 m²"}}) {
        SettingsProvider::GetInstance().aktKategorie = c.kategorie;
        // The scale acts on both sides of a cell, so 0.5 quarters the area: 107.63 becomes 26.91,
        // shown as 26,9.
        scene().findWithTag("DefaultPlane")->transform().setLocalScale(glm::vec3(c.scale));
        // No cell is edited between the cases, so one plain frame must be enough for the text to
        // follow the covering and the scale.
        engine.step();
        EXPECT_EQ(text->text(), c.shown) << c.kategorie << " at " << c.scale;
    }
    // The text has one decimal after a comma, and a zero is written out as well.
    EXPECT_EQ(Bodenverlegung::flaechenText(12.44), "12,4 m²");
    EXPECT_EQ(Bodenverlegung::flaechenText(0.0), "0,0 m²");
}

}  // namespace
}  // namespace korva::test
