/*
 * Checks how a cell name such as "2_-3" maps to a row and column and back, what scene object a
 * cell builds from its name, and which values the shared settings start with. The name tests call
 * static functions and need no scene. The construction tests start the editor first, because the
 * new object is compared with the plane found there by tag. The settings are one instance shared
 * by the whole process, so their test resets them before reading.
 */
#include "EditorFixture.h"

namespace korva::test {
namespace {

struct NameCase {
    const char* text;
    // Empty when the text must be refused.
    std::optional<CellPos> pos;
};

TEST(CellName, ParsesCanonicalNamesAndRefusesTheRest) {
    const std::vector<NameCase> cases = {
        {"0_0", CellPos{0, 0}},
        {"1_0", CellPos{1, 0}},
        {"-1_0", CellPos{-1, 0}},
        {"0_-1", CellPos{0, -1}},
        {"-2_3", CellPos{-2, 3}},
        {"2147483647_0", CellPos{2147483647, 0}},
        {"0_-2147483648", CellPos{0, -2147483647 - 1}},
        {"2147483648_0", std::nullopt},
        {"0_-2147483649", std::nullopt},
        {"", std::nullopt},
        {"_", std::nullopt},
        {"1_", std::nullopt},
        {"_1", std::nullopt},
        {"10", std::nullopt},
        {"x_x", std::nullopt},
        {"1_2_3", std::nullopt},
        {"1__2", std::nullopt},
        {"01_0", std::nullopt},
        {"-0_0", std::nullopt},
        {"+1_0", std::nullopt},
        {" 1_0", std::nullopt},
        {"1_0 ", std::nullopt},
        {"1.5_0", std::nullopt},
        {"a_1", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = Dieleneigenschaften::parseCellName(c.text);
        EXPECT_EQ(got, c.pos) << '"' << c.text << '"';
        if (got) {
            // Printing an accepted name must give back the same text, so each pair has one
            // spelling. "01_0" and "-0_0" are refused for that reason: they would come back as
            // "1_0" and "0_0".
            EXPECT_EQ(Dieleneigenschaften::cellName(*got), c.text) << "round trip of " << c.text;
        }
    }
}

TEST(CellName, NeighboursComeInTheOrderLROUAndStopAtTheIntegerRange) {
    // The row steps down, then up, then the column steps up, then down: from 1_-1 that gives rows
    // 0 and 2, then columns 0 and -2.
    auto n = Dieleneigenschaften::neighbourNames({1, -1});
    EXPECT_EQ(n[0], "0_-1");
    EXPECT_EQ(n[1], "2_-1");
    EXPECT_EQ(n[2], "1_0");
    EXPECT_EQ(n[3], "1_-2");

    // Row + 1 and column - 1 would overflow here. Those entries stay empty instead of wrapping,
    // and the others keep their index.
    auto edge = Dieleneigenschaften::neighbourNames({2147483647, -2147483647 - 1});
    EXPECT_EQ(edge[0], "2147483646_-2147483648");
    EXPECT_FALSE(edge[1].has_value());
    EXPECT_EQ(edge[2], "2147483647_-2147483647");
    EXPECT_FALSE(edge[3].has_value());
}

using CellConstruction = EditorFixture;

TEST_F(CellConstruction, CloneIsNamedTaggedAndPlacedUnderThePlaneAtTheMakingStep) {
    startEditor();
    SceneObject* plane = scene().findWithTag("DefaultPlane");
    Dieleneigenschaften made("2_-3");
    Dieleneigenschaften given("-1_4", Zustand::platziert);
    EXPECT_EQ(made.DielenzustandderDiele, Zustand::undefiniert);
    EXPECT_EQ(given.DielenzustandderDiele, Zustand::platziert);
    for (const auto* d : {&made, &given}) {
        SceneObject* o = d->Gameobjekt_Diele.get();
        // Ends the test on null, before the lines below dereference the object.
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->name(), d->Dielenname);
        EXPECT_EQ(o->tag(), "DefaultDiele");
        EXPECT_EQ(o->parent(), plane);
        EXPECT_EQ(o->childCount(), 5u);
        EXPECT_EQ(o->transform().localScale(), glm::vec3(1.0f));
        EXPECT_FALSE(d->istBoundry || d->istGesetzt || d->istFest);
    }
    // The column runs along x and the row along z: row 2, column -3 lands at x = -1.158, z =
    // 5.5216.
    expectNear(made.Gameobjekt_Diele->transform().localPosition(), {-3 * 0.386f, 0, 2 * 2.7608f}, "2_-3");
    expectNear(given.Gameobjekt_Diele->transform().localPosition(), {4 * 0.386f, 0, -2.7608f}, "-1_4");
}

TEST_F(CellConstruction, MalformedNameMakesNoObjectAndSaysSo) {
    startEditor();
    // Counted after the start, so only the constructor can change it.
    std::size_t before = scene().objectCount();
    Dieleneigenschaften bad("1_x");
    EXPECT_FALSE(bad.Gameobjekt_Diele);
    EXPECT_EQ(scene().objectCount(), before);
    EXPECT_GE(Log::errorCount(), 1u);
}

TEST(SettingsProviderState, StartsWithTheDefaultCoveringAndResetKeepsTheListObjects) {
    SettingsProvider::resetForTests();
    auto& s = SettingsProvider::GetInstance();
    EXPECT_EQ(&s, &SettingsProvider::GetInstance());
    EXPECT_EQ(s.aktKategorie, "1");
    EXPECT_EQ(s.aktTitle, "Solvara Eiche Caucasus");
    EXPECT_EQ(s.aktX, 1286);
    EXPECT_EQ(s.aktY, 194);
    EXPECT_FALSE(s.onStateChange);
    EXPECT_TRUE(s.moveState);
    EXPECT_TRUE(s.SPDielen.empty() && s.SPplatzierteDielen.empty() && s.SPunsichtbareDielen.empty());
    EXPECT_TRUE(s.SPFavoriten.empty());
    EXPECT_EQ(s.AnzahlFavoriten, 0);
    EXPECT_EQ(static_cast<int>(SettingsProvider::State::WATCH), 3);

    // The favourites grids hold on to the list itself.
    std::vector<std::string>* favourites = &s.SPFavoriten;
    // Dirties a list, a string and a flag so the reset has something to undo.
    s.SPFavoriten.push_back("Eiche");
    s.aktTitle = "Teppich Rot";
    s.moveState = false;
    SettingsProvider::resetForTests();
    // The list must be emptied in place; a replaced one would leave the pointer dangling.
    EXPECT_EQ(&SettingsProvider::GetInstance().SPFavoriten, favourites);
    EXPECT_TRUE(favourites->empty());
    EXPECT_EQ(s.aktTitle, "Solvara Eiche Caucasus");
    EXPECT_TRUE(s.moveState);
}

}  // namespace
}  // namespace korva::test
