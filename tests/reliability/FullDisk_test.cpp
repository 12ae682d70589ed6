// The first load on a disk that fills up while it runs (a file-size limit
// on this process stands in for a full disk), then gets room again: the
// favourites stored before are still there, the store is never set aside,
// and the next start works on the same file.
#include <gtest/gtest.h>

#include <filesystem>

#include "StandIn.h"
#include "platform/engine/Log.h"
#include "support/FileSizeLimit.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;

TEST(FullDisk, FavouritesOutliveAFullDiskDuringTheFirstLoad) {
    Log::setSink(nullptr);
    const fs::path data = fs::temp_directory_path() / ("korva-reliability-fulldisk-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    const std::string store = (data / "preferences.sqlite").string();
    {
        auto prefs = Preferences::open(store);
        ASSERT_TRUE(prefs->writeBatch({PrefWrite::setInt("Fav_Anzahl", 2), PrefWrite::setString("Fav_0", "Eiche Eins"),
                                       PrefWrite::setString("Fav_1", "Velours Grau")}));
    }
    SmallCatalogue catalogue;
    auto server = startServer(catalogue);
    ASSERT_NE(server, nullptr);
    {
        AppStart app(data, server->baseUrl());
        {
            // Room for the pictures, not for the store's journal of the whole load.
            FileSizeLimit limit(24 * 1024);
            ASSERT_TRUE(limit.active());
            app.start();
            app.runUntil([&] { return app.prefs().cannotSave() || app.scene() == "03_Home"; }, 30);
            ASSERT_TRUE(app.prefs().cannotSave()) << "no write of the load failed: the limit was too generous";
            app.runUntil([&] { return app.scene() == "03_Home"; }, 30);
        }
        EXPECT_EQ(app.prefs().getString("Fav_0"), "Eiche Eins");
        EXPECT_TRUE(app.prefs().takeNotice());
    }

    // Room again: the same file opens and holds the favourites.
    auto prefs = Preferences::open(store);
    EXPECT_FALSE(prefs->inMemory());
    EXPECT_TRUE(prefs->setAsidePath().empty());
    EXPECT_EQ(prefs->getInt("Fav_Anzahl"), 2);
    EXPECT_EQ(prefs->getString("Fav_0"), "Eiche Eins");
    EXPECT_EQ(prefs->getString("Fav_1"), "Velours Grau");
    prefs.reset();
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_EQ(entry.path().filename().string().find(".broken"), std::string::npos) << entry.path();

    // And the next start loads what the full disk cut short.
    {
        AppStart app(data, server->baseUrl());
        app.start();
        ASSERT_TRUE(app.runUntil([&] { return app.scene() == "03_Home" || app.panelShown(); }, 30));
        if (app.panelShown()) {
            ASSERT_TRUE(app.press("Checkbox_Ja"));
            ASSERT_TRUE(app.runUntil([&] { return app.scene() == "03_Home"; }, 30));
        }
        EXPECT_FALSE(app.prefs().cannotSave());
        EXPECT_GT(app.prefs().getInt("LetzteAktualisierung"), 0);
        EXPECT_EQ(app.prefs().getInt("Fav_Anzahl"), 2);
        EXPECT_EQ(app.prefs().getString("Fav_1"), "Velours Grau");
    }
    server->stop();
    fs::remove_all(data);
}

}  // namespace
}  // namespace korva::test
