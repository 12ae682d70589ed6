/*
 * Covers the category panel: the cells built from the served list, the switch to the covering
 * panel on a tap, the way back, and the notice shown when no catalogue exists. A tap writes the
 * category number to the shared SettingsProvider and fills the covering grid from it. Looking into
 * a category is therefore a provisional change, which has to be undone if no covering is chosen.
 * Tests that need lists to be late or refused build the editor scene themselves, since enterEditor
 * waits for loaded lists.
 */
#include "browser/FavoriteGridCell.h"
#include "browser/EditorChooser.h"
#include "catalogue/CatalogueStore.h"

namespace korva::test {
namespace {

// One served category list with the cells expected from it. The label ends up in the test's name
// and so must be unique and free of blanks and punctuation.
struct CategoryCase {
    std::string label;
    nlohmann::json list;
    std::vector<std::string> faults;
    // name and category number of each cell, in order
    std::vector<std::pair<std::string, std::string>> cells;
};

nlohmann::json manyCategories(int n) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 1; i <= n; ++i) list.push_back(category(std::to_string(i), "Kategorie " + std::to_string(i)));
    return list;
}

// Mirrors manyCategories: the same names and numbers in the same order, as expected cells.
std::vector<std::pair<std::string, std::string>> manyCells(int n) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 1; i <= n; ++i) out.push_back({"Kategorie " + std::to_string(i), std::to_string(i)});
    return out;
}

std::vector<CategoryCase> categoryCases() {
    // Numbers are kept as text, so 3 becomes "3" and "07" keeps its zero. An entry with an empty
    // name gets no cell and takes up no place: Parkett, third in the list, becomes the second
    // cell.
    return {
        {"plain", list({category("1", "Laminat"), category("19", "Teppichboden")}), {}, {{"Laminat", "1"}, {"Teppichboden", "19"}}},
        {"number_id", list({category(3, "Fliesen")}), {}, {{"Fliesen", "3"}}},
        {"leading_zero_kept", list({category("07", "Kork")}), {}, {{"Kork", "07"}}},
        {"empty_name_leaves_no_gap",
         list({category("1", "Laminat"), category("2", ""), category("3", "Parkett")}), {}, {{"Laminat", "1"}, {"Parkett", "3"}}},
        {"more_than_twenty", manyCategories(27), {}, manyCells(27)},
        {"empty_list", nlohmann::json::array(), {}, {}},
        {"body_no_json", list({category("1", "Laminat")}), {"--fault", "garbage:/webservice/intern/#kategorie"}, {}},
    };
}

// Lets GoogleTest name a failing case by its label.
void PrintTo(const CategoryCase& c, std::ostream* os) { *os << c.label; }

class CategoryGrid : public EditorChooser, public ::testing::WithParamInterface<CategoryCase> {};

// Cells, their names, category numbers, places and sizes, and the growth of
// the container, for each list the service may send.
TEST_P(CategoryGrid, OneCellPerNamedCategoryInOneColumn) {
    const CategoryCase& c = GetParam();
    enterEditor(c.list, nlohmann::json::array(), c.faults);
    if (HasFatalFailure()) return;
    auto built = cells(categoryGrid());
    // Stops here on a wrong count, because the loop indexes the expected cells by position.
    ASSERT_EQ(built.size(), c.cells.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
        SceneObject& cell = *built[i];
        EXPECT_EQ(cell.name(), c.cells[i].first);
        // The index starts at 0 but places count from 1, so the first cell lies at -500 and the
        // third at -1500.
        expectAt(cell, {0.0f, -500.0f * static_cast<float>(i + 1)}, cell.name());
        auto& rect = RectTransform::of(cell);
        EXPECT_EQ(rect.sizeDelta(), glm::vec2(1000.0f, 400.0f));
        EXPECT_EQ(rect.anchorMin(), glm::vec2(0.5f, 1.0f));
        SceneObject* captionObject = cell.findChild(FavoriteGridCell::kCaptionName);
        ASSERT_NE(captionObject, nullptr);
        auto* caption = captionObject->getComponent<Text>();
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), c.cells[i].first);
        EXPECT_EQ(caption->fontSize(), 60);
        EXPECT_EQ(RectTransform::of(*captionObject).anchoredPosition(), glm::vec2(0.0f, -350.0f));
        // On a light band under the caption, like the covering cells.
        SceneObject* band = cell.findChild(FavoriteGridCell::kCaptionBandName);
        ASSERT_NE(band, nullptr);
        // Siblings are drawn in order, so the band needs the lower index to stay behind the
        // caption.
        EXPECT_LT(band->siblingIndex(), captionObject->siblingIndex());
        EXPECT_FLOAT_EQ(RectTransform::of(*band).sizeDelta().y, 100.0f);

        // The tap in the previous round switched to the covering panel, so the category panel is
        // opened again before each tap.
        floor().SwitchToBodenbelaege();
        ASSERT_TRUE(click(cell));
        EXPECT_EQ(SettingsProvider::GetInstance().aktKategorie, c.cells[i].second) << cell.name();
    }
    // The scene starts the container at 300; every cell adds 500.
    EXPECT_FLOAT_EQ(heightOf(categoryGrid()), 300.0f + 500.0f * static_cast<float>(c.cells.size()));
    // Not an equality, because the controller's list may also hold entries without a name, which
    // get no cell.
    EXPECT_GE(controller()->Kategorien.size(), c.cells.size());
}

INSTANTIATE_TEST_SUITE_P(Lists, CategoryGrid, ::testing::ValuesIn(categoryCases()),
                         [](const auto& info) { return info.param.label; });

TEST_F(EditorChooser, TappingACategorySwitchesPanelsAndFillsTheCoveringGrid) {
    enterEditor(list({category("1", "Laminat"), category("19", "Teppichboden")}),
                list({covering("Eiche", "1"), covering("Velours", "19"), covering("Schlinge", "19")}));
    if (HasFatalFailure()) return;
    chooseCategory("Teppichboden");
    EXPECT_EQ(SettingsProvider::GetInstance().aktKategorie, "19");
    // The tap leaves two traces: a warning with the prefixed text and an info line with the bare
    // number.
    EXPECT_TRUE(logged("AKTUELLE KATEGORIE: 19", LogLevel::Warning));
    EXPECT_TRUE(logged("19", LogLevel::Info));
    EXPECT_FALSE(kategoriePanel().activeSelf());
    EXPECT_TRUE(belagPanel().activeSelf());
    EXPECT_EQ(coveringNames(), (std::vector<std::string>{"Velours", "Schlinge"}));
}

// A look into another category that ends without a choice leaves the laid
// covering whole: its category comes back, so the planks still find their
// pictures (and a laminate is not laid as carpet).
TEST_F(EditorChooser, BrowsingACategoryWithoutAChoiceKeepsTheLaidCoveringsCategory) {
    struct Case {
        const char* what;
        std::vector<std::string> browse;  // categories tapped, each left by the back control
        const char* chooseIn;             // then this category is tapped (nullptr: none)
        const char* choose;               // and this covering in it
        const char* title;
        const char* category;
    };
    // Two looks in a row must still lead back to the laid covering's category and not to the one
    // looked into before. In the last case the tap sets category 19, and the unknown name must
    // bring back 1 along with the title Eiche.
    const std::vector<Case> cases{
        {"one look, back", {"Teppichboden"}, nullptr, nullptr, "Eiche", "1"},
        {"two looks, back", {"Teppichboden", "Parkett"}, nullptr, nullptr, "Eiche", "1"},
        {"a look, then a choice elsewhere", {"Teppichboden"}, "Parkett", "Buche", "Buche", "2"},
        {"a name in no entry", {}, "Teppichboden", "gibt es nicht", "Eiche", "1"},
    };
    enterEditor(list({category("1", "Laminat"), category("2", "Parkett"), category("19", "Teppichboden")}),
                list({covering("Eiche", "1"), covering("Buche", "2"), covering("Velours", "19")}));
    if (HasFatalFailure()) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins by laying Eiche from category 1, so it does not depend on what the case
        // before it chose.
        chooseCategory("Laminat");
        engine.step();
        ASSERT_TRUE(click(*coveringGrid().findChild("Eiche")));
        for (const std::string& name : c.browse) {
            chooseCategory(name);
            // The order follows the panels: closing the coverings leads back to the categories,
            // and closing those leaves the chooser.
            coverings_()->closeBelaege();
            categories()->closeKategorie();
        }
        if (c.chooseIn) {
            chooseCategory(c.chooseIn);
            engine.step();
            // A name that has a cell is tapped as a user would; one without a cell is passed
            // straight to SelectBodenbelag, the only way to try an unknown name.
            if (SceneObject* cell = coveringGrid().findChild(c.choose))
                ASSERT_TRUE(click(*cell));
            else
                coverings_()->SelectBodenbelag(c.choose);
        }
        const auto& s = SettingsProvider::GetInstance();
        EXPECT_EQ(s.aktTitle, c.title);
        EXPECT_EQ(s.aktKategorie, c.category);
        // Lets the pass requested by the choice run before the next case starts.
        engine.step();
    }
    // The editor reloaded (as a long relocalisation does) while a category
    // is looked into.
    chooseCategory("Teppichboden");
    ASSERT_TRUE(engine.loadScene(EditorScene::kName));
    engine.step();
    EXPECT_EQ(SettingsProvider::GetInstance().aktTitle, "Eiche");
    EXPECT_EQ(SettingsProvider::GetInstance().aktKategorie, "1");
}

TEST_F(EditorChooser, CategoryPictureFromTheStoreElseAnInitialOnATile) {
    // Written before the editor is entered, because the cells look for their pictures when the
    // lists arrive. Only Laminat gets one; "parkett" has to fall back to its initial, raised to
    // "P".
    writePicture("Laminat", 120, 48);
    enterEditor(list({category("1", "Laminat"), category("2", "parkett")}), list({}));
    if (HasFatalFailure()) return;
    auto built = cells(categoryGrid());
    ASSERT_EQ(built.size(), 2u);
    auto* picture = built[0]->getComponent<Image>();
    ASSERT_NE(picture->sprite, nullptr);
    EXPECT_EQ(picture->sprite->texture->width(), 120);
    EXPECT_EQ(picture->sprite->texture->height(), 48);
    EXPECT_EQ(built[0]->findChild("Platzhalter"), nullptr);

    EXPECT_EQ(built[1]->getComponent<Image>()->sprite, nullptr);
    SceneObject* letter = built[1]->findChild("Platzhalter");
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->getComponent<Text>()->text(), "P");
}

TEST_F(EditorChooser, BeforeTheListsArriveTheCategoryPanelIsEmpty) {
    // Held until the service stops, so the lists cannot come during the test.
    serve(list({category("1", "Laminat")}), list({}), {"--fault", "hold:/webservice/intern/"});
    if (HasFatalFailure()) return;
    // The scene is set up by hand here: enterEditor would wait for lists that are being held back.
    EditorPanels::registerExtension();
    engine.registerScene(EditorScene::kName, EditorScene::build);
    ASSERT_TRUE(engine.loadScene(EditorScene::kName));
    engine.step();
    floor().SwitchToBodenbelaege();
    engine.step();
    // The panel itself must be open, otherwise an empty grid would prove nothing about what the
    // user sees.
    EXPECT_TRUE(kategoriePanel().activeInHierarchy());
    EXPECT_TRUE(cells(categoryGrid()).empty());
}

// Service stopped: with nothing stored both panels say that no catalogue is
// there yet; with stored lists they show those and no notice.
TEST_F(EditorChooser, WithoutAnyListThePanelsSayNoCatalogueIsLoaded) {
    struct Case {
        const char* what;
        bool stored;
    };
    for (const Case& c : {Case{"nothing stored", false}, Case{"lists stored", true}}) {
        SCOPED_TRACE(c.what);
        Log::clear();
        serve(list({}), list({}));
        if (HasFatalFailure()) return;
        service_.reset();  // refused from now on
        Preferences& prefs = *engine.services().prefs;
        // Both stored lists are removed in each round, so that only what the case itself writes
        // below can be found.
        for (const char* key : {CatalogueStore::kCategoryListText, CatalogueStore::kCoveringListText})
            prefs.deleteKey(key);
        if (c.stored) {
            // Stored as JSON text under the same keys the catalogue store uses, so the panels can
            // read it as a list kept from an earlier run.
            prefs.setString(CatalogueStore::kCategoryListText, list({category("1", "Laminat")}).dump());
            prefs.setString(CatalogueStore::kCoveringListText, list({covering("Eiche", "1")}).dump());
        }
        EditorPanels::registerExtension();
        engine.registerScene(EditorScene::kName, EditorScene::build);
        ASSERT_TRUE(engine.loadScene(EditorScene::kName));
        engine.step();
        // listsLoaded also becomes true when the service refuses and nothing is stored; it marks
        // the end of loading, not the presence of entries.
        ASSERT_TRUE(runUntil([&] { return coverings_()->listsLoaded(); }));
        engine.step();

        floor().SwitchToBodenbelaege();
        SceneObject* note = categoryGrid().parent()->findChild(ShowKategorien::kNoCatalogueName);
        // The notice may be absent when lists are stored. Without them it must be visible in the
        // open panel, which is why activeInHierarchy is asked and the panel opened first.
        EXPECT_EQ(note && note->activeInHierarchy(), !c.stored);
        if (note) {
            EXPECT_EQ(note->getComponent<Text>()->text(),
                      "Noch kein Katalog geladen. Bitte verbinden Sie sich mit dem Internet und versuchen Sie es "
                      "auf der Startseite erneut.");
        }
        EXPECT_EQ(cells(categoryGrid()).size(), c.stored ? 1u : 0u);

        // The covering panel, reached however, says the same.
        categories()->setKategorie("1");
        SceneObject* coveringNote = coveringGrid().parent()->findChild(ShowBodenbelaege::kEmptyCategoryName);
        EXPECT_EQ(coveringNote && coveringNote->activeInHierarchy(), !c.stored);
        if (coveringNote) {
            EXPECT_EQ(coveringNote->getComponent<Text>()->text(), ShowKategorien::kNoCatalogue);
        }
        EXPECT_EQ(coveringNames(), c.stored ? std::vector<std::string>{"Eiche"} : std::vector<std::string>{});
    }
}

TEST_F(EditorChooser, CloseControlsOfBothPanels) {
    enterEditor(list({category("1", "Laminat")}), list({covering("Eiche", "1")}));
    if (HasFatalFailure()) return;
    chooseCategory("Laminat");
    // The covering panel closes back to the category panel, and only closing that one leaves both
    // shut.
    coverings_()->closeBelaege();
    EXPECT_FALSE(belagPanel().activeSelf());
    EXPECT_TRUE(kategoriePanel().activeSelf());
    categories()->closeKategorie();
    EXPECT_FALSE(kategoriePanel().activeSelf());
}

TEST_F(EditorChooser, NotAvailableCellKeepsTheContainerSize) {
    enterEditor(list({category("1", "Laminat")}), list({}));
    if (HasFatalFailure()) return;
    // An ordinary cell makes the container 500 taller; the placeholder must not, so the height is
    // taken before it is added.
    const float before = heightOf(categoryGrid());
    categories()->CreateNotAvailable();
    SceneObject* cell = categoryGrid().children().back();
    // One category is already there, so the placeholder takes the second place, at -1000.
    expectAt(*cell, {4.25f, -1000.0f}, "placeholder cell");
    EXPECT_EQ(RectTransform::of(*cell).sizeDelta(), glm::vec2(1080.0f - 200.0f, 400.0f));
    auto* caption = cell->child(0)->getComponent<Text>();
    EXPECT_EQ(caption->text(), "Derzeit nicht verfügbar");
    // Without a Button the placeholder cannot be tapped, so it can choose no category.
    EXPECT_EQ(cell->getComponent<Button>(), nullptr);
    EXPECT_FLOAT_EQ(heightOf(categoryGrid()), before);
}

}  // namespace
}  // namespace korva::test
