/*
 * Runs the floor editor scene frame by frame and checks when the floor is laid again and what it
 * then looks like. Tests open the editor with startEditor, change the mode, the covering or the
 * saved layout, raise driver->Changes where a pass is wanted, and call engine.step so the driver
 * can react. The result is read from the grid's list, the scene objects and the log, where lines
 * after a noted sequence number show how many passes a frame ran.
 */
#include "EditorFixture.h"

namespace korva::test {
namespace {

using FloorDriver = EditorFixture;

bool editPartsShown(SceneObject* o) {
    return o->child(1)->activeSelf() && o->child(2)->activeSelf() && o->child(3)->activeSelf();
}
bool editPartsHidden(SceneObject* o) {
    return !o->child(1)->activeSelf() && !o->child(2)->activeSelf() && !o->child(3)->activeSelf();
}

TEST_F(FloorDriver, StartLaysTheStartingPatchAndPassesOnce) {
    startEditor();
    // The list holds just the four slots round the centre; the centre plank is the object x_x,
    // which is in the scene but not in the list.
    EXPECT_EQ(names(), (std::vector<std::string>{"1_0", "0_1", "0_-1", "-1_0"}));
    for (const auto& [name, state] : states()) EXPECT_EQ(state, Zustand::unsichtbar) << name;
    EXPECT_EQ(countLog("Start()"), 1u);
    EXPECT_EQ(countLog("UpdateDielen()"), 1u);
    EXPECT_EQ(driver->Dielenfuerdebug, &grid().Dielen);
    EXPECT_EQ(driver->Dielenfuerdebug_namen, names());
    // A name is row_column: rows run along z in steps of 2.7608 and columns along x in steps of
    // 0.386, so 1_0 lies at z 2.7608 and 0_-1 at x -0.386.
    expectNear(object("1_0")->transform().localPosition(), {0, 0, 2.7608f}, "1_0");
    expectNear(object("0_-1")->transform().localPosition(), {-0.386f, 0, 0}, "0_-1");
    EXPECT_TRUE(object("x_x")->child(0)->activeSelf());
    EXPECT_FALSE(object("1_0")->child(0)->activeSelf());
    for (SceneObject* o : scene().findAllWithTag("DefaultDiele")) EXPECT_TRUE(editPartsHidden(o)) << o->name();
}

TEST_F(FloorDriver, ManyRequestsInAFrameGiveOnePass) {
    startEditor();
    for (int frame = 0; frame < 5; ++frame) {
        std::size_t from = Log::nextSequence();
        engine.step();
        EXPECT_TRUE(Log::since(from).empty()) << "quiet frame " << frame;
    }
    mode->aktState = State::EDIT;
    driver->Changes = true;
    driver->Changes = true;
    std::size_t from = Log::nextSequence();
    engine.step();
    std::size_t passes = 0, updates = 0;
    for (const auto& line : Log::since(from)) passes += line.text == "UpdateDielen()", updates += line.text == "Update()";
    // Changes is a flag and not a counter, so raising it twice before the frame still gives one
    // pass, which lowers it again.
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(updates, 1u);
    EXPECT_FALSE(driver->Changes);
    from = Log::nextSequence();
    engine.step();
    EXPECT_TRUE(Log::since(from).empty());
}

TEST_F(FloorDriver, EditPartsFollowTheModeOnTheNextFrame) {
    startEditor();
    editTap("1_0");  // a laid plank as well as empty slots
    // EDIT comes up twice so that the parts are also seen to return after PLACE has hidden them.
    const std::vector<std::pair<State, bool>> cases = {
        {State::EDIT, true}, {State::PLACE, false}, {State::EDIT, true}, {State::WATCH, false}, {State::DEFAULT, false}};
    for (const auto& [m, shown] : cases) {
        mode->aktState = m;
        driver->Changes = true;
        engine.step();
        for (SceneObject* o : scene().findAllWithTag("DefaultDiele"))
            EXPECT_TRUE(shown ? editPartsShown(o) : editPartsHidden(o)) << o->name() << " mode " << static_cast<int>(m);
    }
    // In edit mode the markers show the state: plus on slots, minus on planks.
    mode->aktState = State::EDIT;
    driver->Changes = true;
    engine.step();
    EXPECT_TRUE(object("1_0")->child(3)->getComponent<SpriteRenderer>()->enabled());
    EXPECT_FALSE(object("1_0")->child(2)->getComponent<SpriteRenderer>()->enabled());
    EXPECT_TRUE(object("2_0")->child(2)->getComponent<SpriteRenderer>()->enabled());
    EXPECT_FALSE(object("2_0")->child(3)->getComponent<SpriteRenderer>()->enabled());
}

TEST_F(FloorDriver, CarpetChoiceInPlaceReLaysNextFrameWithMarkersHidden) {
    startEditor();
    editTap("1_0");
    mode->aktState = State::PLACE;
    SettingsProvider::GetInstance().aktKategorie = "19";
    driver->Changes = true;
    engine.step();
    EXPECT_EQ(grid().lastMaterial, "Teppich");
    // The carpet's row step is 1.072 instead of 2.7608, so finding row 1 at z 1.072 shows that a
    // cell laid earlier was moved too.
    expectNear(object("1_0")->transform().localPosition(), {0, 0, 1.072f}, "1_0 carpet");
    for (SceneObject* o : scene().findAllWithTag("DefaultDiele")) EXPECT_TRUE(editPartsHidden(o)) << o->name();
}

TEST_F(FloorDriver, EveryEntryStartsFromTheStartingPatchWithTheLastCovering) {
    startEditor();
    editTap("1_0");
    editTap("2_0");
    // The title is set before the scene is loaded again because it has to outlive the scene, while
    // the two planks tapped above must not.
    SettingsProvider::GetInstance().aktTitle = "Nordholm Esche";
    ASSERT_TRUE(engine.loadScene("04_EditorScene"));
    engine.step();
    EXPECT_EQ(names(), (std::vector<std::string>{"1_0", "0_1", "0_-1", "-1_0"}));
    EXPECT_EQ(SettingsProvider::GetInstance().aktTitle, "Nordholm Esche");
    // Four slots and the centre make five, so no object of the earlier visit is left over.
    EXPECT_EQ(scene().findAllWithTag("DefaultDiele").size(), 5u);
}

TEST_F(FloorDriver, RestoresASavedLayoutBeforeTheStartingCells) {
    // Records are made where a template exists; only their names matter.
    engine.registerScene("prep", [this](Scene& s) {
        SceneObject* plane = PlankTemplate::createPlane(s);
        PlankTemplate::createTemplate(s, *plane, PlankTemplate::createMaterials());
    });
    ASSERT_TRUE(engine.loadScene("prep"));
    engine.step();
    auto& saved = SettingsProvider::GetInstance();
    saved.SPDielen.emplace_back("3_0");
    saved.SPDielen.emplace_back("4_0");
    saved.SPplatzierteDielen = {"3_0"};
    saved.SPunsichtbareDielen = {"4_0"};
    startEditor();
    // The saved cells come first, in their saved order, and the four starting cells follow. 3_0 is
    // a plank and 4_0 a slot because of the name lists they were put in above.
    EXPECT_EQ(names(), (std::vector<std::string>{"3_0", "4_0", "1_0", "0_1", "0_-1", "-1_0"}));
    EXPECT_EQ(states().at("3_0"), Zustand::platziert);
    EXPECT_EQ(states().at("4_0"), Zustand::unsichtbar);
    // A restored layout skips the Start() line that a fresh start logs once.
    EXPECT_EQ(countLog("Start()"), 0u);
    EXPECT_EQ(driver->Dielenfuerdebug_namen, names());
}

TEST_F(FloorDriver, CoveringButtonShowsTheCategoryPanel) {
    startEditor();
    SceneObject* panel = scene().create("Kategorie_Content");
    // The panel starts switched off, so finding it active is the button's doing.
    panel->setActive(false);
    driver->Kategorie_Content = panel;
    driver->SwitchToBodenbelaege();
    EXPECT_TRUE(panel->activeSelf());
}

}  // namespace
}  // namespace korva::test
