// The lookup's form carries the market password: whatever redirect the
// service answers with, the form goes nowhere else.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "MarketFixture.h"
#include "support/LocalHttpServer.h"

namespace korva::test {
namespace {

class MarketRedirectTest : public MarketFixture {
protected:
    void SetUp() override {
        server.routes().Post("/markt", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_redirect(server.url("/anderswo"), status);
        });
        auto elsewhere = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                seenElsewhere.push_back(req.method + " " + req.body);
            }
            res.set_content(R"({"marktname": "Falle", "distance": "1"})", "application/json");
        };
        server.routes().Post("/anderswo", elsewhere);
        server.routes().Get("/anderswo", elsewhere);
        ASSERT_TRUE(server.start());
        device.setLocation(52.52, 13.405);
    }
    // The handlers use the members below, which go before the server does.
    ~MarketRedirectTest() override { server.stop(); }

    LocalHttpServer server;
    std::mutex mutex;
    std::vector<std::string> seenElsewhere;
    int status = 302;
};

TEST_F(MarketRedirectTest, NoRedirectIsFollowedAndTheLookupSaysItFailed) {
    for (int code : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(code);
        status = code;
        Log::clear();
        startScene(server.url("/markt"), "kunde", "streng-geheim");
        press();
        ASSERT_TRUE(settle());
        EXPECT_EQ(note->text(), GeoWebService::kUnreachable);
        EXPECT_EQ(name->text(), "") << "the redirect's target answered nothing we show";
        EXPECT_TRUE(logged("Marktsuche fehlgeschlagen"));
        EXPECT_FALSE(logged("streng-geheim"));
        std::lock_guard lock(mutex);
        EXPECT_TRUE(seenElsewhere.empty()) << seenElsewhere.front();
    }
}

}  // namespace
}  // namespace korva::test
