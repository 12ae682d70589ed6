/*
 * Follows a covering from the served list to the laid floor: filtering by the tapped category,
 * building the cells, choosing one and marking favourites. Each test serves its own lists through
 * enterEditor and then taps a category, which sets aktKategorie and fills the grid. The results
 * are read from the scene, the log and the shared SettingsProvider, whose state a choice changes
 * at once, while the floor is retextured in the next engine step.
 */
#include "browser/EditorChooser.h"
#include "favourites/FavoriteButton.h"

#include "platform/ui/Color.h"

namespace korva::test {
namespace {

// One served list with the cells it should give. The label also becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct CoveringCase {
    std::string label;
    nlohmann::json coverings;
    std::string category;  // aktKategorie when the category is tapped
    std::vector<std::string> faults;
    std::vector<std::string> names;
    bool noCatalogue = false;  // no covering list at all, fresh or stored
};

// GoogleTest finds this overload by argument lookup and prints the label in place of the raw bytes
// of the struct.
void PrintTo(const CoveringCase& c, std::ostream* os) { *os << c.label; }

nlohmann::json fiveOf(const std::string& id) {
    nlohmann::json out = nlohmann::json::array();
    for (int i = 1; i <= 5; ++i) out.push_back(covering("Belag " + std::to_string(i), id));
    return out;
}

std::vector<CoveringCase> coveringCases() {
    return {
        {"exact_text_7_not_07",
         list({covering("Sieben", "7"), covering("Null Sieben", "07"), covering("Zahl Sieben", 7), covering("Siebzig", "70")}),
         "7", {}, {"Sieben", "Zahl Sieben"}},
        {"case_and_blanks_count", list({covering("A", " 7"), covering("B", "7 "), covering("C", "7")}), "7", {}, {"C"}},
        {"none_in_category", list({covering("Eiche", "1")}), "7", {}, {}},
        {"one", list({covering("Eiche", "7")}), "7", {}, {"Eiche"}},
        {"five_in_array_order", fiveOf("7"), "7", {}, {"Belag 1", "Belag 2", "Belag 3", "Belag 4", "Belag 5"}},
        {"same_name_twice", list({covering("Eiche", "7"), covering("Eiche", "7")}), "7", {}, {"Eiche", "Eiche"}},
        {"body_no_json", fiveOf("7"), "7", {"--fault", "garbage:/webservice/intern/#bodenbelag"}, {}, true},
    };
}

class CoveringGrid : public EditorChooser, public ::testing::WithParamInterface<CoveringCase> {};

// Which coverings become cells, in which order and where; how tall the
// scrolled list gets; and the log lines of the filter.
TEST_P(CoveringGrid, CoveringsOfTheCurrentCategoryInTwoColumns) {
    const CoveringCase& c = GetParam();
    enterEditor(list({category(c.category, "Gewählt")}), c.coverings, c.faults);
    if (HasFatalFailure()) return;
    chooseCategory("Gewählt");
    // Fatal on purpose, since the loop below relies on as many cells as names.
    ASSERT_EQ(coveringNames(), c.names);

    auto built = cells(coveringGrid());
    for (std::size_t i = 0; i < built.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        // Two cells share a row: cells 1 and 2 are in row 1, cell 3 in row 2. Cell 3 is odd, so it
        // is expected at x 0 and y -960.
        const int row = (n + 1) / 2;
        const float x = n % 2 == 1 ? 0.0f : 500.0f;
        expectAt(*built[i], {x, -480.0f * static_cast<float>(row)}, "cell " + std::to_string(n));
    }
    const int rows = static_cast<int>((c.names.size() + 1) / 2);
    // The first row is covered by the base height and each further row adds 650. Five coverings
    // make 3 rows and 1000 + 2 * 650 = 2300; with none, max keeps the term at 0 and the height at
    // 1000.
    const float expected = 1000.0f + 650.0f * static_cast<float>(std::max(rows - 1, 0));
    EXPECT_FLOAT_EQ(heightOf(*coveringGrid().parent()), expected);
    // The filter logs the category once as a warning for each covering it accepts, so the number
    // of lines equals the number of cells.
    EXPECT_EQ(countLog(c.category, LogLevel::Warning), c.names.size());
    EXPECT_EQ(logged("LISTE IST LEER!", LogLevel::Error), c.names.empty());
    SceneObject* note = coveringGrid().parent()->findChild(ShowBodenbelaege::kEmptyCategoryName);
    // The note may be absent as long as there are coverings; when there are none it must exist and
    // be active.
    EXPECT_EQ(note && note->activeSelf(), c.names.empty()) << "the panel says when a category has no coverings";
    if (note) {
        // An unreadable list and an empty category both leave the grid empty, but the text
        // differs: the first means that no catalogue is there at all.
        EXPECT_EQ(note->getComponent<Text>()->text(),
                  c.noCatalogue ? ShowKategorien::kNoCatalogue : "In dieser Kategorie gibt es noch keine Beläge.");
    }
    EXPECT_EQ(coverings_()->BodenbelaegeList.size(), c.names.size());
}

INSTANTIATE_TEST_SUITE_P(Lists, CoveringGrid, ::testing::ValuesIn(coveringCases()),
                         [](const auto& info) { return info.param.label; });

TEST_F(EditorChooser, RecordsCarryTheEntryFieldsReadByTheReadingRules) {
    nlohmann::json odd = covering("Text", "7");
    // The second entry bends three fields: an id sent as text is still read as 42, a time that is
    // no number becomes 0, and an absent description becomes an empty text.
    odd["bodenbelag_id"] = "42";
    odd["zeit"] = "kein Wert";
    odd.erase("bodenbelag_description");
    enterEditor(list({category("7", "Kork")}), list({covering("Zahl", "7", 900, 300, 17), odd}));
    if (HasFatalFailure()) return;
    chooseCategory("Kork");
    const auto& records = coverings_()->BodenbelaegeList;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].ID, 17);
    EXPECT_EQ(records[0].Titel, "Zahl");
    EXPECT_EQ(records[0].Beschreibung, "Beschreibung Zahl");
    EXPECT_EQ(records[0].Kategorie, 7);
    EXPECT_EQ(records[0].TimeStamp, 200);
    EXPECT_FALSE(records[0].favorite);
    EXPECT_EQ(records[1].ID, 42);
    EXPECT_EQ(records[1].Beschreibung, "");
    EXPECT_EQ(records[1].TimeStamp, 0);
}

TEST_F(EditorChooser, ASecondCategoryRemovesEveryCellOfTheFirst) {
    nlohmann::json coverings = fiveOf("1");
    coverings.push_back(covering("Velours", "19"));
    coverings.push_back(covering("Schlinge", "19"));
    enterEditor(list({category("1", "Laminat"), category("19", "Teppichboden"), category("4", "Fliesen")}), coverings);
    if (HasFatalFailure()) return;
    chooseCategory("Laminat");
    engine.step();
    ASSERT_EQ(coveringGrid().childCount(), 5u);
    // Drops the lines of the first category, so that the counts below belong to the change of
    // category alone.
    Log::clear();
    chooseCategory("Teppichboden");
    // Gone from the picture at once, from the scene at the end of the frame.
    EXPECT_EQ(coveringNames(), (std::vector<std::string>{"Velours", "Schlinge"}));
    EXPECT_EQ(countLog("GO zerstört!", LogLevel::Warning), 5u);
    EXPECT_TRUE(logged("5", LogLevel::Warning));
    engine.step();
    EXPECT_EQ(coveringGrid().childCount(), 2u);

    chooseCategory("Fliesen");
    engine.step();
    EXPECT_EQ(coveringGrid().childCount(), 0u);
    EXPECT_TRUE(logged("LISTE IST LEER!", LogLevel::Error));
    SceneObject* note = coveringGrid().parent()->findChild(ShowBodenbelaege::kEmptyCategoryName);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->activeSelf());
    chooseCategory("Laminat");
    // The same note object is switched on and off, so the pointer taken above still serves here.
    EXPECT_FALSE(note->activeSelf()) << "gone again with coverings on screen";
}

TEST_F(EditorChooser, ChoosingACoveringSetsTheStateClosesThePanelAndRetexturesNextFrame) {
    // Schlinge carries its category as a number and its sides the other way round from Velours, so
    // values taken from the wrong entry would show.
    enterEditor(list({category("19", "Teppichboden")}),
                list({covering("Velours", "19", 4000, 5000), covering("Schlinge", 19, 5000, 4000)}));
    if (HasFatalFailure()) return;
    chooseCategory("Teppichboden");
    engine.step();
    Log::clear();
    ASSERT_TRUE(click(*coveringGrid().findChild("Schlinge")));
    const auto& s = SettingsProvider::GetInstance();
    EXPECT_EQ(s.aktTitle, "Schlinge");
    EXPECT_EQ(s.aktKategorie, "19");
    EXPECT_EQ(s.aktX, 5000);
    EXPECT_EQ(s.aktY, 4000);
    EXPECT_EQ(find("InfoText").getComponent<Text>()->text(), "Ihr aktueller Bodenbelag ist:\nSchlinge");
    EXPECT_FALSE(belagPanel().activeSelf());
    // The choice only raises the Changes flag; the next step does the pass and lowers it again,
    // with a single Update() line in the log.
    EXPECT_TRUE(floor().Changes);
    engine.step();
    EXPECT_FALSE(floor().Changes);
    EXPECT_EQ(countLog("Update()", LogLevel::Info), 1u);
}

TEST_F(EditorChooser, ANameInNoEntryChangesNoStateButStillClosesAndRequestsAPass) {
    enterEditor(list({category("1", "Laminat")}), list({covering("Eiche", "1")}));
    if (HasFatalFailure()) return;
    chooseCategory("Laminat");
    // Called directly, because no cell bears this name: it differs from the entry "Eiche" in its
    // first letter's case. Title and sizes keep their former values, yet the panel closes and
    // Changes is raised.
    coverings_()->SelectBodenbelag("eiche");
    const auto& s = SettingsProvider::GetInstance();
    EXPECT_EQ(s.aktTitle, "Solvara Eiche Caucasus");
    EXPECT_EQ(s.aktKategorie, "1");
    EXPECT_EQ(s.aktX, 1286);
    EXPECT_EQ(s.aktY, 194);
    EXPECT_EQ(find("InfoText").getComponent<Text>()->text(), "Ihr aktueller Bodenbelag ist:\nSolvara Eiche Caucasus");
    EXPECT_FALSE(belagPanel().activeSelf());
    EXPECT_TRUE(floor().Changes);
}

// The star shows the membership when the cell is built and then toggles
// the favourite, which goes to the end of the list when added again.
TEST_F(EditorChooser, StarOfACoveringCell) {
    auto& s = SettingsProvider::GetInstance();
    s.SPFavoriten = {"Velours", "Andere"};
    // The count is stored beside the list, so both are set together, and before the cells are
    // built, because a star reads the membership at that moment.
    s.AnzahlFavoriten = 2;
    enterEditor(list({category("19", "Teppichboden")}), list({covering("Velours", "19"), covering("Schlinge", "19")}));
    if (HasFatalFailure()) return;
    chooseCategory("Teppichboden");
    SceneObject& velours = *coveringGrid().findChild("Velours");
    SceneObject& schlinge = *coveringGrid().findChild("Schlinge");
    EXPECT_EQ(starColour(velours), FavoriteButton::kFavouriteColour);
    EXPECT_EQ(starColour(schlinge), colors::white);

    ASSERT_TRUE(click(*starOf(velours)));
    EXPECT_EQ(starColour(velours), colors::white);
    EXPECT_EQ(s.SPFavoriten, (std::vector<std::string>{"Andere"}));
    ASSERT_TRUE(click(*starOf(velours)));
    EXPECT_EQ(starColour(velours), FavoriteButton::kFavouriteColour);
    EXPECT_EQ(s.SPFavoriten, (std::vector<std::string>{"Andere", "Velours"}));
    // The keys count from 0, so the second favourite, Velours after Andere, is stored under Fav_1.
    EXPECT_EQ(engine.services().prefs->getString("Fav_1"), "Velours");
    // The star's press does not choose the covering.
    EXPECT_EQ(s.aktTitle, "Solvara Eiche Caucasus");
    EXPECT_TRUE(belagPanel().activeSelf());
}

}  // namespace
}  // namespace korva::test
