#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/HttpClient.h"
#include "support/LocalHttpServer.h"

namespace korva {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;

// Starts `count` downloads from routines when it starts and counts its own
// frames, so a test can see the frame loop going on while they run.
class Downloader : public Component {
public:
    Downloader(HttpClient& client, std::string baseUrl, int count)
        : client_(client), baseUrl_(std::move(baseUrl)), count_(count) {}

    void Start() override {
        for (int i = 0; i < count_; ++i) startRoutine(fetch(i));
    }
    void Update() override { ++updates; }

    std::map<int, std::string> bodies;
    std::map<int, std::uint64_t> finishedInFrame;
    int updates = 0;

private:
    Routine fetch(int i) {
        auto request = client_.get(baseUrl_ + std::to_string(i));
        co_await request->wait();
        bodies[i] = request->body();
        finishedInFrame[i] = engine().clock().frameCount();
    }

    HttpClient& client_;
    std::string baseUrl_;
    int count_;
};

// Holds every request until `expected` are in at once (or a timeout), then
// answers each with whether they all met: only transfers that really run at
// the same time can fill it.
class Meeting {
public:
    explicit Meeting(int expected) : expected_(expected) {}
    bool arriveAndWait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        ++arrived_;
        all_.notify_all();
        return all_.wait_for(lock, timeout, [this] { return arrived_ >= expected_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable all_;
    int expected_;
    int arrived_ = 0;
};

TEST(HttpClientInFrames, TwentyTransfersRunAtOnceWhileFramesGoOn) {
    constexpr int kCount = 20;
    LocalHttpServer server;
    Meeting meeting(kCount);
    server.routes().Get(R"(/bild/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        bool together = meeting.arriveAndWait(5s);
        res.set_content(std::string(together ? "zusammen " : "allein ") + std::string(req.matches[1]), "text/plain");
    });
    ASSERT_TRUE(server.start());

    Engine engine;
    HttpClient client;
    engine.addSystem(&client);
    Downloader* downloader = nullptr;
    engine.registerScene("netz", [&](Scene& s) {
        downloader = s.create("Downloader")->addComponent<Downloader>(client, server.url("/bild/"), kCount);
    });
    ASSERT_TRUE(engine.loadScene("netz"));

    int frames = 0;
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while ((!downloader || downloader->bodies.size() < kCount) && std::chrono::steady_clock::now() < deadline) {
        engine.step();
        ++frames;
    }

    ASSERT_EQ(downloader->bodies.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(downloader->bodies[i], "zusammen " + std::to_string(i));
    EXPECT_EQ(client.activeTransfers(), 0u);
    // Every frame ran its per-frame step while the transfers were under way,
    // and the first transfer finished only after many frames had passed.
    EXPECT_EQ(downloader->updates, frames);
    EXPECT_GT(downloader->finishedInFrame[0], 2u);
    engine.removeSystem(&client);
}

TEST(HttpClientInFrames, LeavingTheSceneCancelsItsTransfers) {
    LocalHttpServer server;
    std::atomic<int> arrived{0};
    server.routes().Get(R"(/haengt/(\d+))", [&](const httplib::Request&, httplib::Response& res) {
        ++arrived;
        server.waitUntilStopping(20s);
        res.set_content("zu spaet", "text/plain");
    });
    ASSERT_TRUE(server.start());

    Engine engine;
    HttpClient client;
    engine.addSystem(&client);
    Downloader* downloader = nullptr;
    engine.registerScene("netz", [&](Scene& s) {
        downloader = s.create("Downloader")->addComponent<Downloader>(client, server.url("/haengt/"), 3);
    });
    engine.registerScene("leer", [](Scene&) {});
    ASSERT_TRUE(engine.loadScene("netz"));

    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (arrived < 3 && std::chrono::steady_clock::now() < deadline) engine.step();
    ASSERT_EQ(arrived, 3);
    ASSERT_EQ(client.activeTransfers(), 3u);

    ASSERT_TRUE(engine.loadScene("leer"));
    engine.step();
    EXPECT_EQ(client.activeTransfers(), 0u);
    for (int i = 0; i < 5; ++i) engine.step();  // the parked waits of the gone routines do no harm
    EXPECT_EQ(client.activeTransfers(), 0u);
    engine.removeSystem(&client);
}

}  // namespace
}  // namespace korva
