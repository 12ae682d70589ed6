#include "EditorFixture.h"

namespace korva::test {
namespace {

class GridPass : public EditorFixture {
protected:
    // A laid plank at 1_0 (its quads are then found by the pass) with the
    // empty slots it opens, as after one edit tap.
    void layOnePlank() { editTap("1_0"); }

    SceneObject* quad(const std::string& cell, const std::string& element) {
        SceneObject* o = object(cell);
        return o ? o->findChild("Diele/Textur" + element) : nullptr;
    }
    MeshRenderer* quadRenderer(const std::string& cell, const std::string& element) {
        SceneObject* q = quad(cell, element);
        return q ? q->getComponent<MeshRenderer>() : nullptr;
    }
    void pass(const std::string& kategorie) {
        SettingsProvider::GetInstance().aktKategorie = kategorie;
        grid().UpdateDielen();
    }
};

// A plank is 2 x 1.37859 m long: rows stand 2.7608 apart when made and
// after the laminate pass alike, so no row creeps towards the next.
TEST_F(GridPass, CellsSitOnTheTrueRowStepWhenMadeAndAfterTheLaminatePass) {
    startEditor();
    grid().Dielen.emplace_back("2_0", Zustand::unsichtbar);
    expectNear(object("2_0")->transform().localPosition(), {0, 0, 5.5216f}, "made");
    grid().UpdateDielen();
    expectNear(object("2_0")->transform().localPosition(), {0, 0, 5.5216f}, "laminate");
}

TEST_F(GridPass, LaminateAndCarpetPositionsAndFrameScales) {
    startEditor();
    struct Case {
        const char* kategorie;
        glm::vec3 minusRow, minusCol, frame;
        const char* layout;
    };
    const std::vector<Case> cases = {
        {"19", {0, 0, -1.072f}, {-0.995f, 0, 0}, {257.73196f, 38.88025f, 50}, "Teppich"},
        {"1", {0, 0, -2.7608f}, {-0.386f, 0, 0}, {100, 100, 100}, "Laminat"},
        {"20", {0, 0, -1.072f}, {-0.995f, 0, 0}, {257.73196f, 38.88025f, 50}, "Teppich"},
    };
    for (const auto& c : cases) {
        pass(c.kategorie);
        EXPECT_EQ(grid().lastMaterial, c.layout) << c.kategorie;
        expectNear(object("-1_0")->transform().localPosition(), c.minusRow, std::string("-1_0 in ") + c.kategorie);
        expectNear(object("0_-1")->transform().localPosition(), c.minusCol, std::string("0_-1 in ") + c.kategorie);
        expectNear(object("0_-1")->findChild("boundryBox")->transform().localScale(), c.frame,
                   std::string("frame in ") + c.kategorie);
        // The template stands for cell 0_0 and is never moved or re-scaled.
        SceneObject* centre = object("x_x");
        expectNear(centre->transform().localPosition(), {0, 0, 0}, "x_x");
        expectNear(centre->findChild("boundryBox")->transform().localScale(), {100, 100, 100}, "x_x frame");
    }
}

TEST_F(GridPass, OnlyCategoriesNineteenAndTwentyExactlyAreCarpet) {
    startEditor();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"19", "Teppich"}, {"20", "Teppich"}, {"190", "Laminat"}, {"2", "Laminat"},  {"19 ", "Laminat"},
        {" 20", "Laminat"}, {"1", "Laminat"}, {"", "Laminat"},     {"019", "Laminat"},
    };
    for (const auto& [kategorie, layout] : cases) {
        pass(kategorie);
        EXPECT_EQ(grid().lastMaterial, layout) << '"' << kategorie << '"';
    }
}

TEST_F(GridPass, CarpetEnlargesQuadOneHidesTheOthersAndLaminateUndoesIt) {
    startEditor();
    layOnePlank();
    pass("20");
    for (const char* cell : {"1_0", "x_x"}) {
        SceneObject* q1 = quad(cell, "1");
        expectNear(q1->transform().localPosition(), {0, 0, 0}, cell);
        expectNear(q1->transform().localScale(), {5.1546392f, 0.777605f, 1}, cell);
        // One carpet cell: quad "1" covers 0.995 x 1.072.
        EXPECT_NEAR(PlankTemplate::kQuadWidth * q1->transform().localScale().x, 0.995f, 1e-4f);
        EXPECT_NEAR(PlankTemplate::kQuadLength * q1->transform().localScale().y, 1.072f, 1e-4f);
        for (const char* e : {"1", "2", "3", "4o", "4u"}) {
            EXPECT_EQ(quadRenderer(cell, e)->material, grid().__1) << cell << " " << e;
            EXPECT_EQ(quadRenderer(cell, e)->enabled(), std::string(e) == "1") << cell << " " << e;
        }
    }
    EXPECT_TRUE(Log::contains("ROW: 1"));
    EXPECT_TRUE(Log::contains("COL: 0"));

    pass("1");
    const std::array<MaterialPtr, 5> own{grid().__1, grid().__2, grid().__3, grid().__4o, grid().__4u};
    for (const char* cell : {"1_0", "x_x"}) {
        expectNear(quad(cell, "1")->transform().localPosition(), {-0.0009650346f, -0.006899934f, 0}, cell);
        for (std::size_t i = 0; i < 5; ++i) {
            std::string e(Dielenliste::DielenElemente[i]);
            EXPECT_TRUE(quadRenderer(cell, e)->enabled()) << cell << " " << e;
            EXPECT_EQ(quadRenderer(cell, e)->material, own[i]) << cell << " " << e;
            expectNear(quad(cell, e)->transform().localScale(), {1, 1, 1}, cell + (" " + e));
        }
    }
}

TEST_F(GridPass, TemplateQuadsTileALaminateCellInTwoColumns) {
    startEditor();
    // World corners of every quad of the centre plank, on the plane's x-z.
    struct Span {
        float x0, x1, z0, z1;
    };
    std::map<std::string, Span> spans;
    for (const char* e : {"1", "2", "3", "4o", "4u"}) {
        SceneObject* q = quad("x_x", e);
        auto* r = q->getComponent<MeshRenderer>();
        glm::vec3 a = q->transform().transformPoint(r->mesh->boundsMin());
        glm::vec3 b = q->transform().transformPoint(r->mesh->boundsMax());
        spans[e] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.z, b.z), std::max(a.z, b.z)};
        EXPECT_NEAR(std::max(a.y, b.y), 0.0f, 1e-4f) << "quad " << e << " lies flat";
    }
    const float w = PlankTemplate::kQuadWidth, l = PlankTemplate::kQuadLength;
    // The quads run from the cell's corner, half a cell back from its middle.
    const float x = PlankTemplate::kLaminateBody.x, z = PlankTemplate::kLaminateBody.z;
    EXPECT_NEAR(spans["2"].x0, x, 1e-5f);
    EXPECT_NEAR(spans["2"].z0, z + l, 1e-5f);
    EXPECT_NEAR(spans["2"].z1, z + 2 * l, 1e-5f);
    EXPECT_NEAR(spans["4u"].x0, x + w, 1e-5f);
    EXPECT_NEAR(spans["4u"].z1, spans["3"].z0, 1e-5f);
    EXPECT_NEAR(spans["3"].z1, spans["4o"].z0, 1e-5f);
    EXPECT_NEAR(spans["3"].z1 - spans["3"].z0, l, 1e-5f);
    EXPECT_NEAR(spans["4o"].z1, z + 2 * l, 1e-5f);
    EXPECT_NEAR(spans["4o"].x1, x + 2 * w, 1e-5f);
    // Two columns of the quads fill the 0.386 x 2.7608 cell to within the seam.
    EXPECT_NEAR(2 * w, 0.386f, 1e-4f);
    EXPECT_NEAR(2 * l, 2.7608f, 0.005f);
    // ... centred on the cell's origin, where the anchor holds the patch.
    EXPECT_NEAR(spans["1"].x0 + spans["4o"].x1, 0.0f, 0.003f);
    EXPECT_NEAR(spans["4u"].z0 + spans["4o"].z1, 0.0f, 0.005f);
    // The frame at its laminate scale 100 outlines exactly that cell.
    SceneObject* frame = object("x_x")->findChild("boundryBox");
    auto* fr = frame->getComponent<MeshRenderer>();
    glm::vec3 f0 = frame->transform().transformPoint(fr->mesh->boundsMin());
    glm::vec3 f1 = frame->transform().transformPoint(fr->mesh->boundsMax());
    EXPECT_NEAR(std::abs(f1.x - f0.x), 0.386f, 1e-4f);
    EXPECT_NEAR(std::abs(f1.z - f0.z), 2.7608f, 1e-4f);
    EXPECT_NEAR(f0.x + f1.x, 0.0f, 1e-4f);
    EXPECT_NEAR(f0.z + f1.z, 0.0f, 1e-4f);
}

// The state view, from two opposite starting arrangements of the parts.
TEST_F(GridPass, StateViewSwitchesBodyAndMarkersByState) {
    startEditor();
    mode->aktState = State::EDIT;
    driver->Changes = true;
    engine.step();  // children 1 to 3 active, as in edit mode

    struct Parts {
        bool body, backdrop, plus, minus;
        bool operator==(const Parts&) const = default;
    };
    auto read = [&](SceneObject* o) {
        return Parts{o->child(0)->activeSelf(), o->child(1)->getComponent<MeshRenderer>()->enabled(),
                     o->child(2)->getComponent<SpriteRenderer>()->enabled(),
                     o->child(3)->getComponent<SpriteRenderer>()->enabled()};
    };
    auto write = [&](SceneObject* o, Parts p) {
        o->child(0)->setActive(p.body);
        o->child(1)->getComponent<MeshRenderer>()->setEnabled(p.backdrop);
        o->child(2)->getComponent<SpriteRenderer>()->setEnabled(p.plus);
        o->child(3)->getComponent<SpriteRenderer>()->setEnabled(p.minus);
    };
    const Parts allOn{true, true, true, true}, allOff{false, false, false, false};
    struct Case {
        Zustand state;
        std::optional<Parts> shown;  // none: left as it was
    };
    const std::vector<Case> cases = {
        {Zustand::unsichtbar, Parts{false, true, true, false}},
        {Zustand::platziert, Parts{true, true, false, true}},
        {Zustand::platziertgesperrt, std::nullopt},
        {Zustand::undefiniert, std::nullopt},
    };
    SceneObject* o = object("0_1");
    // The one cell on its own, and every cell in the full pass.
    for (bool full : {false, true}) {
        for (const auto& c : cases) {
            for (const Parts& start : {allOn, allOff}) {
                write(o, start);
                ASSERT_TRUE(grid().changeDielenzustandeinerDiele("0_1", c.state));
                if (full)
                    grid().UpdateDielen();
                else
                    ASSERT_TRUE(grid().UpdateDiele("0_1"));
                EXPECT_EQ(read(o), c.shown.value_or(start))
                    << "state " << static_cast<int>(c.state) << (full ? " in the full pass" : "");
            }
        }
    }
}

// The pass finds its objects by tag among the active ones, not through the
// cell list: a loose clone is re-textured and its frame scaled but it is not
// placed, a cell without a cell name keeps its place and frame, an inactive
// cell is left alone, and in carpet every name is logged in creation order.
TEST_F(GridPass, ObjectsOutsideTheListAndIrregularCells) {
    startEditor();
    DielenCollider* handler = object("x_x")->findChild("boundryBox")->getComponent<DielenCollider>();
    handler->CreateDiele("5_5");
    SceneObject* loose = object("5_5");
    ASSERT_NE(loose, nullptr);
    const glm::vec3 made{5 * 0.386f, 0, 5 * 2.7608f};
    MeshRenderer* looseQuad = quadRenderer("5_5", "2");
    object("1_0")->setName("01_0");
    SceneObject* renamed = object("01_0");
    SceneObject* off = object("-1_0");
    off->setActive(false);
    const glm::vec3 odd{3, 3, 3};
    for (SceneObject* o : {loose, renamed, off}) o->findChild("boundryBox")->transform().setLocalScale(odd);
    off->transform().setLocalPosition({9, 9, 9});
    renamed->transform().setLocalPosition({7, 7, 7});

    struct Case {
        const char* kategorie;
        glm::vec3 frame;
        MaterialPtr quad2;
        bool quad2On;
    };
    const std::vector<Case> cases = {
        {"1", {100, 100, 100}, grid().__2, true},
        {"19", {257.73196f, 38.88025f, 50}, grid().__1, false},
    };
    for (const auto& c : cases) {
        looseQuad->material = nullptr;
        looseQuad->setEnabled(!c.quad2On);
        std::size_t from = Log::nextSequence();
        pass(c.kategorie);
        const std::string in = std::string(" in ") + c.kategorie;
        EXPECT_EQ(looseQuad->material, c.quad2) << in;
        EXPECT_EQ(looseQuad->enabled(), c.quad2On) << in;
        expectNear(loose->transform().localPosition(), made, "loose clone" + in);
        expectNear(loose->findChild("boundryBox")->transform().localScale(), c.frame, "loose frame" + in);
        expectNear(renamed->transform().localPosition(), {7, 7, 7}, "renamed" + in);
        expectNear(renamed->findChild("boundryBox")->transform().localScale(), odd, "renamed frame" + in);
        expectNear(object("0_-1")->findChild("boundryBox")->transform().localScale(), c.frame, "0_-1 frame" + in);
        expectNear(off->transform().localPosition(), {9, 9, 9}, "inactive" + in);
        expectNear(off->findChild("boundryBox")->transform().localScale(), odd, "inactive frame" + in);
        // The last name read is the loose clone's, from its frame.
        EXPECT_EQ(grid().offset_row, 5) << in;
        EXPECT_EQ(grid().offset_col, 5) << in;

        std::vector<std::string> lines;
        for (const auto& line : Log::since(from))
            if (line.text.rfind("Textur", 0) != 0) lines.push_back(line.text);
        std::vector<std::string> expected{"UpdateDielen()"};
        if (std::string(c.kategorie) == "19")
            // Quad "1" of every laid body (the cells are empty, only the loose
            // clone shows its plank), then the cells, then their frames.
            expected = {"ROW: 5", "COL: 5", "x_x", "01_0", "0_1", "0_-1", "x_x", "01_0", "0_1", "0_-1", "5_5",
                        "UpdateDielen()"};
        EXPECT_EQ(lines, expected) << in;
    }
}

TEST_F(GridPass, AbsentNamesChangeNothing) {
    startEditor();
    auto before = names();
    std::size_t lines = Log::nextSequence();
    EXPECT_TRUE(grid().entferneDiele("7_7"));
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(grid().UpdateDiele("7_7"));
    EXPECT_FALSE(grid().changeDielenzustandeinerDiele("7_7", Zustand::platziert));
    auto logged = Log::since(lines);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.front().text, "UpdateDielen(7_7)");
    EXPECT_FALSE(grid().beinhaltetDiele("7_7"));
    EXPECT_FALSE(grid().beinhaltetDiele("0_0"));
    EXPECT_TRUE(grid().beinhaltetDiele("0_-1"));
}

TEST_F(GridPass, EntferneDieleDestroysTheObjectAtTheEndOfTheFrame) {
    startEditor();
    Ref<SceneObject> o = object("0_1");
    EXPECT_TRUE(grid().entferneDiele("0_1"));
    EXPECT_FALSE(grid().beinhaltetDiele("0_1"));
    EXPECT_TRUE(o);  // still there until the frame ends
    engine.step();
    EXPECT_FALSE(o);
}

// A restored layout can hold a name twice; a lookup answers the first cell
// of a name, also after cells before, between or after the twins go.
TEST_F(GridPass, LookupFindsTheFirstCellOfANameAfterAnyRemoval) {
    startEditor();
    const std::vector<std::string> layout{"5_0", "6_0", "5_0", "7_0", "6_0", "8_0", "7_0"};
    for (std::size_t at = 0; at < layout.size(); ++at) {
        SCOPED_TRACE("removed at " + std::to_string(at));
        Dielenliste cells(nullptr, nullptr, nullptr, nullptr, nullptr);
        for (const auto& n : layout) cells.append(n, Zustand::unsichtbar);
        ASSERT_EQ(cells.indexOf("7_0"), 3u);  // the index is in use before the removal
        cells.eraseAt(at);
        std::vector<std::string> rest = layout;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(at));
        for (const char* n : {"5_0", "6_0", "7_0", "8_0", "9_0"}) {
            auto first = std::find(rest.begin(), rest.end(), n);
            std::optional<std::size_t> expected;
            if (first != rest.end()) expected = static_cast<std::size_t>(first - rest.begin());
            EXPECT_EQ(cells.indexOf(n), expected) << n;
        }
    }
}

class GridTextures : public GridPass {};

TEST_F(GridTextures, EachMaterialGetsItsOwnPictureFile) {
    writeTextures(16, 64);
    startEditor();
    const std::array<MaterialPtr, 5> m{grid().__1, grid().__2, grid().__3, grid().__4o, grid().__4u};
    for (std::size_t i = 0; i < m.size(); ++i) {
        ASSERT_NE(m[i]->mainTexture, nullptr) << i;
        EXPECT_EQ(m[i]->mainTexture->width(), 16);
        EXPECT_EQ(m[i]->mainTexture->height(), 64);
        auto red = static_cast<int>(m[i]->mainTexture->pixel(8, 32) >> 24);
        EXPECT_NEAR(red, 40 * static_cast<int>(i + 1), 6) << "element " << Dielenliste::DielenElemente[i];
    }
}

TEST_F(GridTextures, MissingOrBrokenFileTakesTheFirstPictureWarnsOnceAndThePassGoesOn) {
    writeTextures();
    startEditor();
    TexturePtr old3 = grid().__3->mainTexture, old4o = grid().__4o->mainTexture, old1 = grid().__1->mainTexture;
    ASSERT_TRUE(old3 && old4o);

    writeTextures(8, 8);  // every file new ...
    std::filesystem::remove(textureFile("3"));                              // ... but one gone
    ASSERT_TRUE(DataFolder::writeFileAtomic(textureFile("4o"), "not a picture"));  // and one broken
    grid().Dielen.emplace_back("2_0", Zustand::unsichtbar);
    std::size_t from = Log::nextSequence();
    grid().UpdateDielen();

    EXPECT_NE(grid().__1->mainTexture, old1);
    EXPECT_EQ(grid().__1->mainTexture->width(), 8);
    // No piece of what the planks showed before, which may be another
    // covering's: the stand-in is this covering's first picture.
    EXPECT_EQ(grid().__3->mainTexture, grid().__1->mainTexture);
    EXPECT_EQ(grid().__4o->mainTexture, grid().__1->mainTexture);
    EXPECT_NE(grid().__2->mainTexture, grid().__1->mainTexture) << "a picture that loaded is its own";
    EXPECT_TRUE(grid().bilderFehlen);
    std::size_t naming3 = 0, naming4o = 0;
    // The pictures decode side by side, yet the log tells it in element
    // order, all before the pass's own line.
    std::vector<std::string> order;
    for (const auto& line : Log::since(from)) {
        if (line.text == "UpdateDielen()") order.push_back("pass");
        if (line.level != LogLevel::Warning) continue;
        naming3 += line.text.find(textureFile("3")) != std::string::npos;
        naming4o += line.text.find(textureFile("4o")) != std::string::npos;
        if (line.text.find(textureFile("3")) != std::string::npos) order.push_back("3");
        if (line.text.find(textureFile("4o")) != std::string::npos) order.push_back("4o");
    }
    EXPECT_EQ(naming3, 1u);
    EXPECT_EQ(naming4o, 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"3", "4o", "pass"}));
    expectNear(object("2_0")->transform().localPosition(), {0, 0, 5.5216f}, "pass went on");
}

// A covering chosen whose pictures never arrived: the planks show none of
// the covering before, and the editor says pictures are missing.
TEST_F(GridTextures, ACoveringWithoutPicturesShowsNoneOfThePreviousAndANote) {
    writeTextures();
    startEditor();
    SceneObject* note = scene().create("BilderHinweis");
    note->setActive(false);
    driver->BilderHinweis = note;
    engine.step();
    EXPECT_FALSE(note->activeSelf());
    for (const char* kategorie : {"1", "19"}) {
        SettingsProvider::GetInstance().aktKategorie = kategorie;
        SettingsProvider::GetInstance().aktTitle = "Nie geladen";
        driver->Changes = true;
        engine.step();
        EXPECT_TRUE(grid().bilderFehlen) << kategorie;
        EXPECT_EQ(grid().__1->mainTexture, nullptr) << kategorie;
        if (std::string(kategorie) == "1") {
            EXPECT_EQ(grid().__4u->mainTexture, nullptr);
        }
        EXPECT_TRUE(note->activeSelf()) << kategorie;
    }
    SettingsProvider::GetInstance().aktKategorie = "1";
    SettingsProvider::GetInstance().aktTitle = "Solvara Eiche Caucasus";
    driver->Changes = true;
    engine.step();
    EXPECT_FALSE(grid().bilderFehlen);
    EXPECT_NE(grid().__4u->mainTexture, nullptr);
    EXPECT_FALSE(note->activeSelf());
}

// Every pass asks for the pictures, but each file version decodes once: a
// tap, a mode change or a second pass costs no decode.
TEST_F(GridTextures, EachFileVersionDecodesOnce) {
    writeTextures();
    startEditor();
    const std::size_t first = grid().decodesStarted();
    EXPECT_EQ(first, 5u);
    TexturePtr three = grid().__3->mainTexture;
    grid().UpdateDielen();
    grid().UpdateDielen();
    EXPECT_EQ(grid().decodesStarted(), first);
    EXPECT_EQ(grid().__3->mainTexture, three);

    writeJpeg(textureFile("3"), 24, 24, {1, 2, 3});  // a new version of one file
    grid().UpdateDielen();
    EXPECT_EQ(grid().decodesStarted(), first + 1);
    EXPECT_EQ(grid().__3->mainTexture->width(), 24);

    // Another covering's pictures are not kept: back again, they decode anew.
    SettingsProvider::GetInstance().aktTitle = "Nie geladen";
    grid().UpdateDielen();
    SettingsProvider::GetInstance().aktTitle = "Solvara Eiche Caucasus";
    grid().UpdateDielen();
    EXPECT_EQ(grid().decodesStarted(), first + 6);
}

TEST_F(GridTextures, CarpetReadsOnlyTheFirstPicture) {
    startEditor();
    SettingsProvider::GetInstance().aktKategorie = "19";
    std::filesystem::create_directories(materialFolder());
    writeJpeg(textureFile("1"), 32, 32, {10, 200, 10});
    std::size_t from = Log::nextSequence();
    grid().UpdateDielen();
    ASSERT_NE(grid().__1->mainTexture, nullptr);
    EXPECT_EQ(grid().__1->mainTexture->width(), 32);
    // The other four files do not exist; a pass that tried them would say so.
    for (const auto& line : Log::since(from))
        for (const char* e : {"2", "3", "4o", "4u"})
            EXPECT_EQ(line.text.find(textureFile(e)), std::string::npos) << line.text;
}

TEST_F(GridTextures, TitleThatWouldLeaveTheFolderReadsNothing) {
    startEditor();
    SettingsProvider::GetInstance().aktTitle = "../../etc/passwd";
    std::size_t from = Log::nextSequence();
    grid().UpdateDielen();
    std::size_t refused = 0;
    for (const auto& line : Log::since(from)) refused += line.text.find("Textur nicht geladen") != std::string::npos;
    EXPECT_EQ(refused, 5u);
    for (const auto& m : {grid().__1, grid().__2, grid().__3, grid().__4o, grid().__4u}) EXPECT_EQ(m->mainTexture, nullptr);
    EXPECT_TRUE(Log::contains("UpdateDielen()"));
}

}  // namespace
}  // namespace korva::test
