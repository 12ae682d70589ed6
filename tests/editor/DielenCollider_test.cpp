#include "EditorFixture.h"

#include <set>

namespace korva::test {
namespace {

class PlankEditing : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        startEditor();
    }
    using Layout = std::vector<std::pair<std::string, Zustand>>;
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
            ASSERT_NE(o, nullptr) << d.Dielenname;
            EXPECT_EQ(o->name(), d.Dielenname);
            auto pos = Dieleneigenschaften::parseCellName(d.Dielenname);
            ASSERT_TRUE(pos);
            expectNear(o->transform().localPosition(), {pos->col * 0.386f, 0, pos->row * 2.7608f}, d.Dielenname);
            EXPECT_EQ(o->child(0)->activeSelf(), d.DielenzustandderDiele == P) << d.Dielenname;
        }
        EXPECT_EQ(live, expected);
    }
};

TEST_F(PlankEditing, WorkedExampleStepByStep) {
    EXPECT_EQ(layout(), start_);

    editTap("1_0");
    EXPECT_EQ(layout(), (Layout{{"1_0", P}, {"0_1", E}, {"0_-1", E}, {"-1_0", E}, {"2_0", E}, {"1_1", E}, {"1_-1", E}}));
    expectSceneMatchesGrid();

    editTap("1_1");
    EXPECT_EQ(layout(), (Layout{{"1_0", P}, {"0_1", E}, {"0_-1", E}, {"-1_0", E}, {"2_0", E}, {"1_1", P}, {"1_-1", E},
                                {"2_1", E}, {"1_2", E}}));
    expectSceneMatchesGrid();

    editTap("1_0");
    EXPECT_EQ(layout(),
              (Layout{{"1_0", E}, {"0_1", E}, {"0_-1", E}, {"-1_0", E}, {"1_1", P}, {"2_1", E}, {"1_2", E}}));
    expectSceneMatchesGrid();

    editTap("1_1");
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
    EXPECT_TRUE(grid().beinhaltetDiele("-2_-2"));
    EXPECT_TRUE(grid().beinhaltetDiele("-1_-3"));
    expectSceneMatchesGrid();
    // Taking away 0_-2 keeps it as a slot: it still touches the plank 0_-1.
    editTap("0_-2");
    EXPECT_EQ(states().at("0_-2"), E);
    EXPECT_FALSE(grid().beinhaltetDiele("0_-3"));
    EXPECT_TRUE(grid().beinhaltetDiele("-1_-1"));  // touches the plank -1_-2
    expectSceneMatchesGrid();
}

TEST_F(PlankEditing, LockedOrUndefinedCellIsTakenAwayLikeAPlank) {
    editTap("1_0");
    for (Zustand odd : {Zustand::platziertgesperrt, Zustand::undefiniert}) {
        ASSERT_TRUE(grid().changeDielenzustandeinerDiele("0_1", odd));
        editTap("0_1");
        EXPECT_EQ(states().at("0_1"), E) << static_cast<int>(odd);
    }
}

TEST_F(PlankEditing, NeighbourTest) {
    DielenCollider* handler = object("x_x")->findChild("boundryBox")->getComponent<DielenCollider>();
    const std::vector<std::tuple<const char*, const char*, bool>> cases = {
        {"1_1", "0_1", true},  {"1_1", "2_1", true},   {"1_1", "1_2", true},  {"1_1", "1_0", true},
        {"1_1", "1_1", false}, {"1_1", "2_2", false},  {"0_-1", "0_0", true}, {"-1_0", "0_0", true},
        {"x_x", "0_0", false}, {"1_1", "01_1", false}, {"2147483647_0", "-2147483648_0", false},
    };
    for (const auto& [a, b, adjacent] : cases) {
        EXPECT_EQ(handler->CheckNeightboursdonothingelse(a, b), adjacent) << a << " " << b;
        if (Dieleneigenschaften::parseCellName(a) && Dieleneigenschaften::parseCellName(b)) {
            EXPECT_EQ(handler->CheckNeightboursdonothingelse(b, a), adjacent) << "symmetric " << a << " " << b;
        }
    }
}

// Seeded random taps from the starting patch keep the patch sound.
TEST_F(PlankEditing, RandomTapsKeepTheInvariants) {
    std::mt19937 random(20240611);
    const std::vector<std::string> centreNeighbours{"1_0", "0_1", "0_-1", "-1_0"};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> choices = names();
        choices.push_back("x_x");
        std::string target = choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
        editTap(target);

        auto s = states();
        ASSERT_EQ(s.size(), grid().Dielen.size()) << "duplicate names after tapping " << target;
        ASSERT_EQ(s.count("0_0"), 0u);
        for (const auto& n : centreNeighbours) ASSERT_TRUE(s.count(n)) << n << " gone after " << target;
        for (const auto& [name, state] : s) {
            auto pos = *Dieleneigenschaften::parseCellName(name);
            auto around = Dieleneigenschaften::neighbourNames(pos);
            if (state == P) {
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
    handler->CreateDiele("5_5");
    EXPECT_EQ(scene().findAllNamed("5_5").size(), 1u);
    EXPECT_EQ(object("5_5")->tag(), "Dielen");
    expectNear(object("5_5")->transform().localPosition(), {5 * 0.386f, 0, 5 * 2.7608f}, "5_5");
    handler->CreateDielenAfterChange("5_5");
    EXPECT_EQ(scene().findAllNamed("5_5").size(), 2u);
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(Log::contains("CreateDiele(string)"));
    EXPECT_TRUE(Log::contains("CreateDielenAfterChange(string)"));

    std::size_t from = Log::nextSequence();
    handler->DielenAusgabe();
    std::vector<std::string> listed;
    for (const auto& line : Log::since(from)) listed.push_back(line.text);
    EXPECT_EQ(listed, names());
}

}  // namespace
}  // namespace korva::test
