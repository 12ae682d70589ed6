// The app handed a settings "file" that is none: a FIFO nobody writes to,
// a device that never ends, a huge file. It must refuse at once with what it
// was given, never wait or read without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/App.h"
#include "platform/engine/Log.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFile, AppRefusesAFifoADeviceAndAHugeFileAtOnce) {
    Log::setSink(nullptr);
    fs::path root = fs::temp_directory_path() / ("korva-reliability-settings-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    ASSERT_EQ(::mkfifo((root / "fifo.json").c_str(), 0600), 0);
    {
        std::ofstream huge(root / "huge.json");
        huge << "{}";
        huge << std::string(2 << 20, ' ');
    }
    struct Case {
        fs::path path;
        const char* what;
    };
    const Case cases[] = {
        {root / "fifo.json", "a FIFO, not a regular file"},
        {"/dev/zero", "a character device, not a regular file"},
        {root / "huge.json", "larger than 1 MiB (2097154 bytes)"},
    };
    for (const Case& c : cases) {
        AppOptions options;
        options.mode = RunMode::Headless;
        options.dataDir = root / "data";
        options.settingsFile = c.path;
        options.logFile = root / "korva.log";
        options.renderer = RendererKind::Null;
        App app(options);
        auto error = app.start();
        ASSERT_TRUE(error.has_value()) << c.path;
        EXPECT_EQ(*error, c.path.string() + ": cannot be read: " + c.what);
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace korva::test
