/*
 * Drives the editor from an empty floor to a saved picture and judges the result by its pixels.
 * Wood pictures are written into a temporary data folder before the app starts headless on it. A
 * first script waits for the floor and taps to place a patch; a second one, which needs that
 * patch, pinches it larger, lays planks, locks it and takes the screenshot. The size of the patch
 * is checked after each script, and the picture is then scanned for plank colours and for remains
 * of the toolbar.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/App.h"
#include "app/ArCommands.h"
#include "editor/ProductPlacement.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/input/Input.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "shell/SettingsProvider.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;

// Oak-coloured boards with grain, so the laid planks are unmistakable in
// the picture.
void writeWood(const fs::path& path, int width, int height, int seed) {
    // Pixels are four bytes each, row by row from the top, so a board of 1286 by 194 takes 997936
    // bytes.
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The grain runs from 0 to 1 in stripes along the board, about 30 rows apart. The
            // inner sine bends them by up to 3 radians, and the seed shifts that bend so that no
            // two parts look the same.
            float grain = 0.5f + 0.5f * std::sin(static_cast<float>(y) * 0.21f + std::sin(static_cast<float>(x) * 0.013f + seed) * 3.0f);
            std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            // Red lies between 150 and 190, green between 98 and 128, blue between 52 and 70. Even
            // the darkest grain keeps red 98 and green 46 above blue, well clear of the margins of
            // 50 and 20 in the wood count below, so change both together.
            image.rgba[i] = static_cast<std::uint8_t>(150 + 40 * grain);
            image.rgba[i + 1] = static_cast<std::uint8_t>(98 + 30 * grain);
            image.rgba[i + 2] = static_cast<std::uint8_t>(52 + 18 * grain);
            image.rgba[i + 3] = 255;
        }
    auto jpeg = encodeJpeg(image, 75);
    // A failed ASSERT leaves only this helper, which must return void for that; the calling test
    // goes on.
    ASSERT_TRUE(jpeg);
    ASSERT_TRUE(DataFolder::writeFileAtomic(path.string(), *jpeg));
}

// The whole editor story through the app and its scenario runner: the floor
// is found, a tap places the patch, six fingers switch pinch scaling on and
// a spread makes it full size, planks are laid, the patch is locked and a
// screenshot taken.
TEST(EditorArStoryTest, FloorFoundTapPlaceEditLockScreenshot) {
    Log::setSink(nullptr);
    // The scripts wait for log texts, so the log starts empty and holds no matching line from an
    // earlier test.
    Log::clear();
    SettingsProvider::resetForTests();
    fs::path dir = fs::temp_directory_path() / ("korva_editor_ar_story_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::path material = dir / "data" / "KORVA_Pictures" / "Material";
    fs::create_directories(material);
    int seed = 0;
    // The size passed on matches the 1286x194 in the file name, and the seeds run from 1 to 5, one
    // per part.
    for (const char* part : {"_1", "_2", "_3", "_4o", "_4u"})
        writeWood(material / ("1286x194_1_Solvara Eiche Caucasus" + std::string(part) + ".jpg"), 1286, 194, ++seed);

    AppOptions options;
    options.mode = RunMode::Headless;
    options.dataDir = dir / "data";
    // The tap and touch positions in the scripts and the size expected of the screenshot all
    // belong to this window size.
    options.size = glm::ivec2{540, 960};
    options.startScene = "04_EditorScene";
    ::setenv("MESA_SHADER_CACHE_DIR", (dir / "mesa").c_str(), 0);
    // The Mesa cache folder is set before this point because the driver reads it when it starts.
    // The 0 in that call lets a value from outside win.
    App app(options);
    auto error = app.start();
    ASSERT_FALSE(error) << *error;
    // The plain runner is extended first because both scripts contain "ar camera" lines.
    ScenarioRunner runner = ArCommands::withArCommands(app.makeRunner(), app.engine());
    const std::string script = R"SCRIPT(
until log "PlaneManager.OnTargetStatusChanged(TRACKED, NORMAL)" timeout 20
ar camera 0.4 1.4 0 -8 -32
frames 2
tap 300 560
frames 3
expect log "HIER KLICK"
)SCRIPT";
    // The fingers start 60 pixels apart (390 to 450) and end 80 apart (380 to 460), so the patch
    // must grow to 80/60, about 1.333. The frames between the steps give the app time to handle
    // one input before the next arrives.
    const std::string script2 = R"SCRIPT(
# Pinching sizes the patch from the start, without the six-finger switch.
touch down 0 200 390
touch down 1 200 450
frames 1
touch move 0 200 380
touch move 1 200 460
frames 1
touch up 0 200 380
touch up 1 200 460
frames 2
ar camera -0.3 2.5 -0.4 0 -50
frames 2
press Erweitern
frames 2
press 0_1
frames 2
press 0_-1
frames 2
press 0_2
frames 2
press -1_0
frames 2
press Hacken
frames 2
press Sperren
frames 2
expect text Instructions "WATCH"
press Screenshot
until log "gespeichert..." timeout 10
seconds 1.2
expect active Screenshot true
)SCRIPT";
    ScenarioOutcome outcome = runner.run(script);
    // Each failed step is reported by itself before the exit code stops the test, because the
    // second script makes no sense without a placed patch.
    for (const auto& f : outcome.failures) ADD_FAILURE() << f;
    ASSERT_EQ(outcome.exitCode(), 0);
    SceneObject* patch = app.engine().scene().findWithTag("DefaultPlane");
    ASSERT_NE(patch, nullptr);
    // The starting size for the pinch: the factor checked after the second script is measured from
    // 1.
    EXPECT_FLOAT_EQ(patch->transform().localScale().x, 1.0f);
    outcome = runner.run(script2);
    for (const auto& f : outcome.failures) ADD_FAILURE() << f;
    ASSERT_EQ(outcome.exitCode(), 0);
    // Looked up again because many frames of editing have passed, and the earlier pointer is not
    // assumed to have survived them.
    patch = app.engine().scene().findWithTag("DefaultPlane");
    ASSERT_NE(patch, nullptr);
    EXPECT_NEAR(patch->transform().localScale().x, 80.0f / 60.0f, 1e-3f);

    auto pictures = DataFolder::listFiles((dir / "data" / "Screenshots").string());
    ASSERT_EQ(pictures.size(), 1u);
    auto bytes = DataFolder::readFile((dir / "data" / "Screenshots" / pictures[0]).string());
    ASSERT_TRUE(bytes);
    auto image = decodeImage(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 540);
    EXPECT_EQ(image->height, 960);
    // Laid planks: a good share of the picture is oak brown, which neither
    // the grey floor nor the white walls are; and the toolbar's white band
    // at the bottom is not in it.
    std::size_t wood = 0, bottomWhite = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * 540 + static_cast<std::size_t>(x)) * 4];
            // Grey and white have nearly equal channels and fail both margins. The darkest plank
            // colour, 150/98/52, passes with 150 over 102 and 98 over 72.
            if (p[0] > p[2] + 50 && p[1] > p[2] + 20) ++wood;
            // Covers the lowest 59 rows, 901 to 959. A single near-white pixel there fails the
            // test.
            if (y > 900 && p[0] > 240 && p[1] > 240 && p[2] > 240) ++bottomWhite;
        }
    // The limit is 518400 / 50 = 10368 pixels.
    EXPECT_GT(wood, 540u * 960u / 50) << "less than 2 % of the picture is plank";
    if (const char* keep = std::getenv("KORVA_KEEP_SCREENSHOT"))
        fs::copy_file(dir / "data" / "Screenshots" / pictures[0], keep, fs::copy_options::overwrite_existing);
    EXPECT_EQ(bottomWhite, 0u) << "the toolbar shows in the picture";
    if (const char* keep = std::getenv("KORVA_KEEP_SCREENSHOT"))
        fs::copy_file(dir / "data" / "Screenshots" / pictures[0], keep, fs::copy_options::overwrite_existing);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace korva::test
