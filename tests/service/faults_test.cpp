/*
 * Breaks the service on purpose and checks what arrives at the other end. A rule is written as a
 * kind, an optional "@N", a path prefix and an optional "#" qualifier; the tests hand rules to the
 * server at its start or add them while it runs, then send requests. Where an HTTP client would
 * report only a failed transfer, a raw socket exchange shows the bytes, the closing and the
 * timeout separately. The hang and hold tests send from a second thread, since the answer waits
 * for something the test itself must do.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

#include "ServiceFixture.h"
#include "tools/service/FaultRule.h"

namespace korva::service::testing {
namespace {

using namespace std::chrono_literals;

// Bad text is recorded as a failure and gives a default rule, so the caller gets a value either
// way.
FaultRule rule(const char* text) {
    auto r = FaultRule::parse(text);
    EXPECT_TRUE(r) << text;
    return r.value_or(FaultRule{});
}

// What parseReply found in a raw answer. A contentLength of -1 means that the header was not
// there.
struct HttpHead {
    int status = 0;
    long contentLength = -1;
    std::string body;
};

// Gives nothing until the blank line after the headers has arrived. The body is whatever came in,
// which may be shorter than the announced length; the truncate test depends on that difference.
std::optional<HttpHead> parseReply(const std::string& bytes) {
    auto end = bytes.find("\r\n\r\n");
    if (end == std::string::npos || !bytes.starts_with("HTTP/1.1 ")) return std::nullopt;
    HttpHead head;
    // "HTTP/1.1 " is nine characters long, so the three from index 9 are the status: "HTTP/1.1 200
    // OK" gives 200.
    head.status = std::stoi(bytes.substr(9, 3));
    std::string headers = bytes.substr(0, end);
    auto cl = headers.find("Content-Length: ");
    // The name with its colon and space is 16 characters long, and std::stol stops at the end of
    // the line. Only the part before the blank line is searched, so text in the body cannot match.
    if (cl != std::string::npos) head.contentLength = std::stol(headers.substr(cl + 16));
    head.body = bytes.substr(end + 4);
    return head;
}

class Faults : public ServiceFixture {
protected:
    // Replaces the fixture's own set-up so that each test can choose its faults first. A test must
    // call start or startServer before it uses server_.
    void SetUp() override {}
    void start(std::vector<FaultRule> faults) {
        ServerOptions options;
        options.faults = std::move(faults);
        // Four pieces with 150 ms before each make about 600 ms, which the time limit in the slow
        // test is based on.
        options.slowPieces = 4;
        options.slowPause = 150ms;
        startServer(options);
    }
    // Sends the time request over a raw socket. A short wait turns a missing answer into timedOut
    // instead of holding up the test.
    RawReply zeit(std::chrono::milliseconds wait = 5s) {
        return rawExchange(server_->port(), rawPost("/webservice/intern/", "request=zeit"), wait);
    }
};

TEST(FaultRule, ParsesKindPrefixAndQualifier) {
    struct Case {
        const char* text;
        bool valid;
        FaultKind kind;
        const char* prefix;
        const char* qualifier;
    };
    // The refused rows show the limits: the count after "@" must be digits and nothing else, a "#"
    // needs something behind it, the kind must be known, and the prefix must start with a slash
    // after a colon. Their null pointers are never read, as the loop moves on first.
    const Case cases[] = {
        {"status500:/webservice/intern/", true, FaultKind::Status500, "/webservice/intern/", nullptr},
        {"hang:/webservice/intern/#zeit", true, FaultKind::Hang, "/webservice/intern/", "zeit"},
        {"drop:/bilder/", true, FaultKind::Drop, "/bilder/", nullptr},
        {"slow:/", true, FaultKind::Slow, "/", nullptr},
        {"truncate:/markt", true, FaultKind::Truncate, "/markt", nullptr},
        {"hold:/webservice/intern/#zeit", true, FaultKind::Hold, "/webservice/intern/", "zeit"},
        {"hang@12:/bilder/", true, FaultKind::Hang, "/bilder/", nullptr},
        {"status500@3:/webservice/intern/#zeit", true, FaultKind::Status500, "/webservice/intern/", "zeit"},
        {"hang@:/bilder/", false, {}, nullptr, nullptr},
        {"hang@-1:/bilder/", false, {}, nullptr, nullptr},
        {"hang@2x:/bilder/", false, {}, nullptr, nullptr},
        {"garbage:/maps#", false, {}, nullptr, nullptr},
        {"explode:/bilder/", false, {}, nullptr, nullptr},
        {"drop:bilder/", false, {}, nullptr, nullptr},
        {"drop:", false, {}, nullptr, nullptr},
        {"drop/bilder/", false, {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        auto r = FaultRule::parse(c.text);
        ASSERT_EQ(r.has_value(), c.valid) << c.text;
        if (!r) continue;
        EXPECT_EQ(r->kind, c.kind) << c.text;
        EXPECT_EQ(r->prefix, c.prefix) << c.text;
        EXPECT_EQ(r->qualifier.has_value(), c.qualifier != nullptr) << c.text;
        if (c.qualifier) {
            EXPECT_EQ(*r->qualifier, c.qualifier);
        }
        // This is also the only check of the count, which has no column of its own in the table.
        EXPECT_EQ(r->text(), c.text) << "written back as read";
    }
}

TEST_F(Faults, Status500AnswersWithABody) {
    start({rule("status500:/webservice/intern/")});
    auto res = postForm("/webservice/intern/", {{"request", "kategorie"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_FALSE(res->body.empty());
}

TEST_F(Faults, GarbageIsStatus200WithBytesThatAreNoList) {
    start({rule("garbage:/webservice/intern/")});
    auto res = postForm("/webservice/intern/", {{"request", "kategorie"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_GE(res->body.size(), 256u);
    // The status looks healthy, so only the content gives the fault away. Bytes that cannot be
    // parsed give a discarded value here, which is no array.
    EXPECT_FALSE(nlohmann::json::parse(res->body, nullptr, false).is_array());
}

TEST_F(Faults, TruncateAnnouncesMoreThanItSendsThenCloses) {
    start({rule("truncate:/webservice/intern/")});
    // Read raw, because the comparison needs both the announced length and the part that really
    // arrived.
    RawReply reply = rawExchange(server_->port(), rawPost("/webservice/intern/", "request=bodenbelag"), 5s);
    EXPECT_TRUE(reply.closedByPeer);
    auto head = parseReply(reply.bytes);
    ASSERT_TRUE(head) << reply.bytes.substr(0, 200);
    EXPECT_EQ(head->status, 200);
    // An announced 9000 with 4500 bytes received would pass; equal numbers would mean that nothing
    // was cut off.
    EXPECT_GT(head->contentLength, static_cast<long>(head->body.size()));
    EXPECT_FALSE(head->body.empty()) << "part of the real list arrives";
    EXPECT_TRUE(head->body.starts_with("[{")) << head->body.substr(0, 40);

    auto res = postForm("/webservice/intern/", {{"request", "bodenbelag"}});
    EXPECT_FALSE(res) << "the client sees a failed transfer";
}

TEST_F(Faults, SlowDeliversTheWholeAnswerInPiecesOverTime) {
    start({});
    // Recorded before the rule is added, so that the slow answer can be compared with an
    // undisturbed one.
    std::string healthy = catalogueBody("zeit");
    server_->addFault(rule("slow:/webservice/intern/"));
    auto begin = std::chrono::steady_clock::now();
    std::string slow = catalogueBody("zeit");
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(slow, healthy);
    // The pauses add up to 600 ms; the limit lies 100 ms lower.
    EXPECT_GE(took, 500ms) << "four pieces, each after a 150 ms pause";
}

TEST_F(Faults, DropClosesWithoutAnyAnswer) {
    start({rule("drop:/webservice/intern/")});
    RawReply reply = zeit();
    EXPECT_TRUE(reply.closedByPeer);
    EXPECT_EQ(reply.bytes, "");
}

TEST_F(Faults, HangSendsNothingUntilTheServerStops) {
    start({rule("hang:/webservice/intern/")});
    // The wait runs out while the connection is still open, which sets a hang apart from a drop.
    RawReply waited = zeit(400ms);
    EXPECT_TRUE(waited.timedOut);
    EXPECT_EQ(waited.bytes, "");

    auto pending = std::async(std::launch::async, [this] { return zeit(10s); });
    // The request must be in the server before it stops, or this would only
    // test a refused connection.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pending.wait_for(50ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
        auto lines = logLines();
        if (std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.find("held until") != std::string::npos; }) >= 1)
            break;
    }
    auto stopBegin = std::chrono::steady_clock::now();
    stopServer();
    EXPECT_LT(std::chrono::steady_clock::now() - stopBegin, 5s) << "a hanging answer does not hold up the stop";
    // get() would block without limit, so the test first makes sure within five seconds that the
    // result is there.
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    RawReply reply = pending.get();
    EXPECT_TRUE(reply.closedByPeer);
    EXPECT_EQ(reply.bytes, "");
}

// A hold keeps the answer until the faults are cleared, then sends it whole;
// a stop instead closes the connection, as a hang does.
TEST_F(Faults, HoldAnswersOnlyOnceTheFaultsAreCleared) {
    start({});
    std::string healthy = catalogueBody("zeit");
    // Clearing has to be the first round, since a stopped server could not serve another. It also
    // removes the rule, so the second round starts with a single one again.
    for (bool clear : {true, false}) {
        server_->addFault(rule("hold:/webservice/intern/#zeit"));
        // The ten seconds are longer than the five allowed for the reply below, so a result in
        // time comes from the server and not from this exchange giving up.
        auto pending = std::async(std::launch::async, [this] { return zeit(10s); });
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (server_->held() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        ASSERT_EQ(server_->held(), 1u) << "the request never reached the hold";
        // Checks that the request is really waiting; otherwise an immediate answer would look like
        // one set free by clearing.
        EXPECT_EQ(pending.wait_for(200ms), std::future_status::timeout) << "answered while held";
        if (clear)
            server_->clearFaults();
        else
            server_->stop();
        ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
        RawReply reply = pending.get();
        // The count must fall back to zero on both ways out, by clearing and by stopping.
        EXPECT_EQ(server_->held(), 0u);
        if (clear) {
            auto head = parseReply(reply.bytes);
            ASSERT_TRUE(head) << reply.bytes.substr(0, 200);
            EXPECT_EQ(head->status, 200);
            EXPECT_EQ(head->body, healthy);
        } else {
            EXPECT_TRUE(reply.closedByPeer);
            EXPECT_EQ(reply.bytes, "");
        }
    }
}

// "@N" lets exactly the first N matching requests through, whatever else
// the service is asked in between.
TEST_F(Faults, AfterCountLetsTheFirstRequestsThrough) {
    std::vector<std::string> arrived;
    std::mutex mutex;
    ServerOptions options;
    options.faults = {rule("status500@2:/webservice/intern/#zeit")};
    options.onRequest = [&](const std::string& method, const std::string& path) {
        // Requests are served on the server's threads, so the list is locked here and again when
        // the test reads it.
        std::lock_guard lock(mutex);
        arrived.push_back(method + " " + path);
    };
    startServer(options);
    std::vector<int> statuses;
    for (const char* request : {"zeit", "kategorie", "zeit", "zeit", "kategorie", "zeit"}) {
        auto res = postForm("/webservice/intern/", {{"request", request}});
        ASSERT_TRUE(res) << request;
        statuses.push_back(res->status);
    }
    // The first two "zeit" requests pass and the third and fourth fail. The two "kategorie"
    // requests do not match the qualifier, so they neither fail nor use up the count.
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 500, 200, 500}));
    std::lock_guard lock(mutex);
    EXPECT_EQ(arrived, std::vector<std::string>(6, "POST /webservice/intern/")) << "each request counted as it came";
}

TEST_F(Faults, QualifierBreaksOnlyThatExchange) {
    // Both rules share one prefix and differ only in the qualifier, so the "kategorie" request in
    // between has to pass untouched.
    start({rule("status500:/webservice/intern/#zeit"), rule("drop:/webservice/intern/#probe")});
    auto broken = postForm("/webservice/intern/", {{"request", "zeit"}});
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 500);
    auto healthy = postForm("/webservice/intern/", {{"request", "kategorie"}});
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 200);
    RawReply probe = rawExchange(server_->port(), rawGet("/webservice/intern/"), 5s);
    EXPECT_TRUE(probe.closedByPeer);
    EXPECT_EQ(probe.bytes, "") << "the probe qualifier names the GET without a request field";
}

TEST_F(Faults, AdminSetsAndClearsFaultsAtRunTimeAndStaysHealthy) {
    start({});
    // The prefix "/" matches every path, so the page below fails although the rule does not name
    // it.
    auto add = postForm("/admin/fault", {{"kind", "status500"}, {"prefix", "/"}});
    ASSERT_TRUE(add);
    EXPECT_EQ(add->status, 200);
    auto page = client().Get("/agb");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 500);

    // An unknown kind is refused with 400, as FaultRule::parse refuses it in written rules.
    auto bad = postForm("/admin/fault", {{"kind", "melt"}, {"prefix", "/"}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);

    auto clear = postForm("/admin/clear-faults", {});
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->status, 200) << "a fault on / leaves the admin exchanges alone";
    page = client().Get("/agb");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST_F(Faults, PicturesCanBeBrokenByPrefix) {
    start({rule("truncate:/bilder/texturen/")});
    // The photo lies in a neighbouring folder outside the prefix and must arrive whole.
    auto photo = client().Get("/bilder/bodenbelaege/solvara-eiche-caucasus.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->status, 200);
    auto texture = client().Get("/bilder/texturen/solvara-eiche-caucasus_1.jpg");
    EXPECT_FALSE(texture);
}

TEST_F(Faults, FaultIsNamedInTheRequestLog) {
    start({rule("status500:/agb")});
    ASSERT_TRUE(client().Get("/agb"));
    // A log line can appear shortly after its answer, so the test waits for it instead of reading
    // the log at once.
    auto lines = waitForLogLines(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "GET /agb 500 (fault status500:/agb)");
}

}  // namespace
}  // namespace korva::service::testing
