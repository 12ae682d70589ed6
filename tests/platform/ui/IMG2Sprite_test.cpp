/*
 * Writes small encoded pictures and damaged files into a temporary folder and loads them through
 * IMG2Sprite, checking size, row order, sprite geometry and log output. A load without a picture
 * gives null; damaged content also leaves a warning, while a missing file leaves none. Large
 * pictures must come out reduced without changing their world size. Loading on a worker is
 * compared field by field with loading directly, and a separate test follows the loader lookup
 * across a scene switch.
 */
#include "platform/IMG2Sprite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/storage/ImageCodec.h"

using namespace korva;
namespace fs = std::filesystem;

namespace {

// A w x h picture whose top left pixel is red and the rest blue-ish.
DecodedImage picture(int w, int h, std::uint8_t alpha = 255) {
    // Four bytes per pixel in the order red, green, blue, alpha, rows from the top down, so index
    // 0 is the top left pixel.
    DecodedImage img{w, h, PixelBytes(static_cast<std::size_t>(w * h * 4), 0)};
    for (int i = 0; i < w * h; ++i) {
        std::uint8_t* p = img.rgba.data() + i * 4;
        p[0] = i == 0 ? 255 : 20;
        p[1] = 30;
        p[2] = i == 0 ? 0 : 200;
        p[3] = alpha;
    }
    return img;
}

// The stream is closed when the function returns, so the bytes are on file before a loader opens
// it.
void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

class IMG2SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("korva_img2sprite_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        auto jpeg = encodeJpeg(picture(48, 32), 75);
        auto png = encodePng(picture(5, 3, 128));
        // Both encoders can come back empty, and the lines below dereference their results.
        ASSERT_TRUE(jpeg && png);
        write(dir / "Eiche.jpg", *jpeg);
        write(dir / "Stern.png", *png);
        // The first half of a real file: it starts like a proper picture and then breaks off,
        // unlike the plain text and empty files below.
        write(dir / "halb.png", std::vector<std::uint8_t>(png->begin(), png->begin() + static_cast<long>(png->size() / 2)));
        write(dir / "halb.jpg", std::vector<std::uint8_t>(jpeg->begin(), jpeg->begin() + static_cast<long>(jpeg->size() / 2)));
        std::ofstream(dir / "notiz.jpg") << "das ist kein Bild";
        std::ofstream(dir / "leer.jpg");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) { return (dir / name).string(); }

    fs::path dir;
    IMG2Sprite loader;
};

TEST_F(IMG2SpriteTest, JpegAndPngKeepTheirOwnSize) {
    TexturePtr jpeg = loader.LoadTexture(path("Eiche.jpg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width(), 48);
    EXPECT_EQ(jpeg->height(), 32);

    TexturePtr png = loader.LoadTexture(path("Stern.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width(), 5);
    EXPECT_EQ(png->height(), 3);
    // The picture's top row is the texture's last row (rows bottom-up).
    EXPECT_EQ(png->pixel(0, 2), 0xFF1E0080u);
    // Pixels read as red, green, blue, alpha from the high byte down: 0x141EC880 is 20, 30, 200
    // with alpha 128. PNG is lossless, so exact values can be expected; for the JPEG just the size
    // is checked.
    EXPECT_EQ(png->pixel(0, 0), 0x141EC880u);
}

TEST_F(IMG2SpriteTest, SpriteCoversTheWholeTexturePivotLowerLeft) {
    SpritePtr sprite = loader.LoadNewSprite(path("Eiche.jpg"), 100);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->rect, glm::vec4(0, 0, 48, 32));
    EXPECT_EQ(sprite->pivot, glm::vec2(0, 0));
    EXPECT_EQ(sprite->pixelsPerUnit, 100.0f);
    EXPECT_EQ(sprite->texture->width(), 48);
    SpritePtr dense = loader.LoadNewSprite(path("Eiche.jpg"), 250);
    ASSERT_TRUE(dense);
    EXPECT_EQ(dense->pixelsPerUnit, 250.0f);
    EXPECT_NE(dense->texture, sprite->texture) << "nothing is cached: every call decodes anew";
}

// A small download can hold a huge picture: textures stop at 2048 on the
// long side, a picture with a display size is made about that large, and
// either way a sprite keeps the world size of the picture's own pixels.
TEST_F(IMG2SpriteTest, LargePicturesAreDecodedNoLargerThanTheyAreUsed) {
    auto big = encodeJpeg(picture(4096, 1024), 75);
    ASSERT_TRUE(big);
    write(dir / "Riesig.jpg", *big);

    TexturePtr texture = loader.LoadTexture(path("Riesig.jpg"));
    ASSERT_TRUE(texture);
    // The long side is halved from 4096 to 2048, and the short side follows from 1024 to 512.
    EXPECT_EQ(std::pair(texture->width(), texture->height()), std::pair(2048, 512));
    IMG2Sprite::PendingTexture pending = loader.LoadTextureAsync(path("Riesig.jpg"), {400.0f, 400.0f});
    TexturePtr cell = pending.take();
    ASSERT_TRUE(cell);
    // The picture covers the 400 x 400 display size instead of fitting inside it: 1024 shrinks to
    // 400, and by the same factor 4096 becomes 1600. Fitting inside would give 400 x 100 and look
    // coarse once cropped to fill.
    EXPECT_EQ(std::pair(cell->width(), cell->height()), std::pair(1600, 400));

    SpritePtr own = loader.LoadNewSprite(path("Eiche.jpg"), 100, {400.0f, 400.0f});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->rect, glm::vec4(0, 0, 48, 32)) << "a small picture is never blown up";
    EXPECT_EQ(own->pixelsPerUnit, 100.0f);

    SpritePtr sprite = loader.LoadNewSprite(path("Riesig.jpg"), 100, {1000.0f, 400.0f});
    ASSERT_TRUE(sprite);
    // The side that needs more pixels decides: a width of 1000 asks for a factor of about 0.24, a
    // height of 400 for about 0.39, so the larger one is used.
    EXPECT_EQ(sprite->rect, glm::vec4(0, 0, 1600, 400));
    // Pixels per unit shrink along with the picture: 100 * 1600 / 4096 = 39.0625, and 1600 /
    // 39.0625 = 40.96.
    EXPECT_FLOAT_EQ(sprite->rect.z / sprite->pixelsPerUnit, 40.96f) << "world size of 4096 pixels at 100 a unit";

    // A grid cell stretches its picture to the cell: no more pixels than the cell has.
    SpritePtr stretched = loader.LoadNewSprite(path("Riesig.jpg"), 100, {300.0f, 300.0f}, Aspect::Stretch);
    ASSERT_TRUE(stretched);
    // With Stretch each side is reduced by its own factor, so the 4:1 shape is given up. Pixels
    // per unit follow the width: 300 / 40.96 is about 7.32.
    EXPECT_EQ(stretched->rect, glm::vec4(0, 0, 300, 300));
    EXPECT_FLOAT_EQ(stretched->rect.z / stretched->pixelsPerUnit, 40.96f);
}

TEST_F(IMG2SpriteTest, NoPictureGivesNothing) {
    struct Case {
        const char* file;
        // Whether the log must name the file: true for files that exist but can't be decoded.
        bool warns;
    };
    const Case cases[] = {{"fehlt.jpg", false}, {"halb.png", true}, {"halb.jpg", true},
                          {"notiz.jpg", true},  {"leer.jpg", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each case, so a line left by an earlier file can't satisfy the check for
        // this one.
        Log::clear();
        EXPECT_FALSE(loader.LoadTexture(path(c.file)));
        EXPECT_FALSE(loader.LoadNewSprite(path(c.file), 100));
        EXPECT_EQ(Log::contains(c.file) && c.file[0] != 0, c.warns) << "a broken file is named in the log";
        EXPECT_EQ(Log::errorCount(), 0u) << "a missing or broken picture is no error of the app";
    }
    EXPECT_FALSE(loader.LoadTexture(dir.string())) << "a folder is no picture";
}

TEST_F(IMG2SpriteTest, RepeatedLoadsDoNotGrowTheTextureCount) {
    // Textures may already be alive elsewhere in the process, so the test compares with this count
    // and not with zero.
    std::size_t before = Texture::liveCount();
    for (int i = 0; i < 100; ++i) {
        // The sprite goes out of scope at the end of each round and must take its texture with it;
        // one stray reference would show up as growth.
        SpritePtr s = loader.LoadNewSprite(path(i % 2 ? "Eiche.jpg" : "Stern.png"), 100);
        ASSERT_TRUE(s);
    }
    EXPECT_EQ(Texture::liveCount(), before);
    SpritePtr kept = loader.LoadNewSprite(path("Eiche.jpg"), 100);
    EXPECT_EQ(Texture::liveCount(), before + 1);
    // Releasing the last sprite frees the texture at once, without a frame or a cleanup call.
    kept.reset();
    EXPECT_EQ(Texture::liveCount(), before);
}

// Needs an engine with scenes but no picture files, so it stands outside the fixture.
TEST(IMG2SpriteInstanceTest, FindsTheLoaderOfTheCurrentSceneAgainAfterASwitch) {
    Log::setSink(nullptr);
    Engine engine;
    EXPECT_EQ(IMG2Sprite::instance(), nullptr) << "the empty start scene has none";
    IMG2Sprite* first = nullptr;
    IMG2Sprite* second = nullptr;
    // The builder fills in the pointer when the scene is built, not when it is registered.
    engine.registerScene("A", [&](Scene& s) { first = s.create("Loader")->addComponent<IMG2Sprite>(); });
    engine.registerScene("B", [&](Scene& s) {
        s.create("Other");
        // The object has another name than in scene A and isn't the first one created, so the
        // lookup can't depend on either.
        second = s.create("ImageLoader")->addComponent<IMG2Sprite>();
    });
    engine.loadScene("A");
    engine.step();
    EXPECT_EQ(IMG2Sprite::instance(), first);
    // Asked twice in the same scene: a remembered answer must equal the one found first.
    EXPECT_EQ(IMG2Sprite::instance(), first);
    engine.loadScene("B");
    engine.step();
    EXPECT_EQ(IMG2Sprite::instance(), second) << "the remembered one went with scene A";
}

// Decoded on a worker, taken on this thread: the same texture and the same
// warnings as loading it here, for every kind of file, several at once.
TEST_F(IMG2SpriteTest, LoadingOnAWorkerGivesWhatLoadingHereGives) {
    // The checks at the end pick results by position: 0 and 1 are good pictures, 3 is plain text
    // and 5 does not exist.
    const std::vector<std::string> files{path("Eiche.jpg"), path("Stern.png"), path("halb.jpg"),
                                         path("notiz.jpg"), path("leer.jpg"),  path("fehlt.jpg")};
    struct Result {
        bool loaded;
        int width, height;
        std::uint32_t corner;
        std::vector<std::string> warnings;
    };
    // Copies what is compared into plain values, with zeros for a failed load, so failures can be
    // compared too. The corner comes from the last row, which is the top left of the picture. Only
    // warnings from the given log position on are collected.
    auto resultOf = [](TexturePtr texture, std::size_t from) {
        Result r{texture != nullptr, texture ? texture->width() : 0, texture ? texture->height() : 0,
                 texture ? texture->pixel(0, texture->height() - 1) : 0u, {}};
        for (const auto& line : Log::since(from))
            if (line.level == LogLevel::Warning) r.warnings.push_back(line.text);
        return r;
    };
    std::vector<Result> here;
    for (const auto& f : files) {
        std::size_t from = Log::nextSequence();
        here.push_back(resultOf(loader.LoadTexture(f), from));
    }
    std::vector<IMG2Sprite::PendingTexture> pending;
    // Every load is started before the first one is taken, so several decodes can be under way
    // together.
    for (const auto& f : files) pending.push_back(loader.LoadTextureAsync(f));
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The log position is read after the work was started but before take(). Warnings must
        // therefore be written by take() on this thread; one logged earlier by the worker could be
        // missed here and make the comparison fail.
        std::size_t from = Log::nextSequence();
        Result worker = resultOf(pending[i].take(), from);
        EXPECT_EQ(worker.loaded, here[i].loaded) << files[i];
        EXPECT_EQ(worker.width, here[i].width) << files[i];
        EXPECT_EQ(worker.height, here[i].height) << files[i];
        EXPECT_EQ(worker.corner, here[i].corner) << files[i];
        EXPECT_EQ(worker.warnings, here[i].warnings) << files[i];
    }
    // Equal results alone would also pass if both ways failed alike, so a few outcomes are pinned
    // down directly.
    EXPECT_TRUE(here[0].loaded && here[1].loaded);
    EXPECT_FALSE(here[3].warnings.empty());
    EXPECT_TRUE(here[5].warnings.empty());  // no file: nothing to say
}
