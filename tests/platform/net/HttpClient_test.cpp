/*
 * Exercises the HTTP client against a real server on the local machine, from form encoding and
 * redirects to time limits and cancellation. A test registers its routes, starts the server,
 * issues requests and then calls poll() until they are done, because a request's outcome is read
 * only after that. Handlers run on the server's side while the test polls, and they leave what
 * they saw in variables captured by reference. An answer with an error status and a transfer that
 * failed are kept apart: the first has a status and a body, the second an error text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HttpClient.h"
#include "support/LocalHttpServer.h"

namespace korva {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;
using test::RefusingPort;

// Polls as the frame loop would until every request is done; false when the
// deadline passes first.
bool pollUntilDone(HttpClient& client, const std::vector<std::shared_ptr<HttpRequest>>& requests,
                   std::chrono::milliseconds deadline = 10s) {
    // Fixed once for the whole group, so several requests share one time budget. The steady clock
    // keeps changes of the system time out of it.
    auto until = std::chrono::steady_clock::now() + deadline;
    auto allDone = [&] {
        for (const auto& r : requests)
            if (!r->done()) return false;
        return true;
    };
    while (!allDone()) {
        // Checked before each poll, so a request that never ends makes the test fail instead of
        // hanging it.
        if (std::chrono::steady_clock::now() > until) return false;
        client.poll();
    }
    return true;
}

bool pollUntilDone(HttpClient& client, const std::shared_ptr<HttpRequest>& request,
                   std::chrono::milliseconds deadline = 10s) {
    // Wraps the request in a list of one, so that both overloads follow the same loop and
    // deadline.
    return pollUntilDone(client, std::vector{request}, deadline);
}

TEST(HttpClientForm, PostsFieldsInOrderFormEncoded) {
    LocalHttpServer server;
    // Filled by the handler and read only once the request is done, when the handler has already
    // run.
    std::string rawBody, contentType, expect;
    httplib::Params params;
    server.routes().Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        rawBody = req.body;
        contentType = req.get_header_value("Content-Type");
        expect = req.get_header_value("Expect");
        params = req.params;
        res.set_content("angekommen", "text/plain");
    });
    ASSERT_TRUE(server.start());

    HttpClient client;
    // Long enough that curl would otherwise ask for "100 Continue".
    std::string longValue(3000, 'l');
    HttpClient::FormFields fields = {
        {"request", "zeit"}, {"name", "Müller äöüß"}, {"zeichen", "a&b=c+d e/f?"}, {"leer", ""}, {"lang", longValue}};
    auto r = client.postForm(server.url("/form"), fields);
    ASSERT_TRUE(pollUntilDone(client, r));

    EXPECT_TRUE(r->ok()) << r->error();
    EXPECT_EQ(r->body(), "angekommen");
    // A space becomes "+" and every byte of a UTF-8 character its own escape, so "ü" gives %C3%BC.
    // In "a&b=c+d e/f?" the "&", "=" and "+" have to be escaped, or the server would split the
    // field or read the plus as a space. The empty field keeps its name and its "=".
    EXPECT_EQ(rawBody,
              "request=zeit&name=M%C3%BCller+%C3%A4%C3%B6%C3%BC%C3%9F&zeichen=a%26b%3Dc%2Bd+e%2Ff%3F&leer=&lang=" +
                  longValue);
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    // An absent header reads as empty here, so this checks that no Expect header was sent in spite
    // of the long body.
    EXPECT_EQ(expect, "");
    // The server decodes every field back to what was sent.
    for (const auto& [name, value] : fields) {
        auto it = params.find(name);
        ASSERT_NE(it, params.end()) << name;
        EXPECT_EQ(it->second, value) << name;
    }
}

TEST(HttpClientForm, PostWithoutFieldsIsStillAPost) {
    LocalHttpServer server;
    std::string method;
    server.routes().Post("/", [&](const httplib::Request& req, httplib::Response& res) {
        method = req.method;
        res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(server.start());
    HttpClient client;
    // The route exists for POST only, so a client that fell back to GET for an empty form would
    // not get an answer with ok() set.
    auto r = client.postForm(server.url("/"), {});
    ASSERT_TRUE(pollUntilDone(client, r));
    EXPECT_TRUE(r->ok()) << r->error();
    EXPECT_EQ(method, "POST");
}

TEST(HttpClientGet, DeliversTheBodyAsTextAndAsBytes) {
    LocalHttpServer server;
    // The length is given because the data contains zero bytes; without it the string would end
    // after the first two bytes.
    std::string picture("\xFF\xD8\x00\x01\x00\xFF\xD9", 7);
    server.routes().Get("/bild.jpg", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(picture, "image/jpeg");
    });
    ASSERT_TRUE(server.start());
    HttpClient client;
    auto r = client.get(server.url("/bild.jpg"));
    ASSERT_TRUE(pollUntilDone(client, r));
    EXPECT_TRUE(r->ok()) << r->error();
    EXPECT_EQ(r->status(), 200);
    EXPECT_EQ(r->body(), picture);
    ASSERT_EQ(r->bytes().size(), picture.size());
    // Bytes compare as unsigned values, so 0xFF stays 255 whatever the sign of char on the
    // platform.
    EXPECT_EQ(r->bytes()[0], 0xFF);
    EXPECT_EQ(r->bytes()[2], 0x00);
    EXPECT_EQ(r->bytes()[6], 0xD9);
    EXPECT_EQ(client.activeTransfers(), 0u);
}

TEST(HttpClientGet, ErrorStatusesStillDeliverTheirBodies) {
    LocalHttpServer server;
    // The status is taken from the path, so one route serves every code in the loop below.
    server.routes().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("Antwort " + std::string(req.matches[1]), "text/plain");
    });
    ASSERT_TRUE(server.start());
    HttpClient client;
    for (int status : {500, 503, 404, 400}) {
        SCOPED_TRACE(status);
        auto r = client.get(server.url("/status/" + std::to_string(status)));
        ASSERT_TRUE(pollUntilDone(client, r));
        EXPECT_EQ(r->status(), status);
        EXPECT_EQ(r->body(), "Antwort " + std::to_string(status));
        // A complete answer is not a transfer failure: the error text stays empty and only ok()
        // turns false. Callers that want the server's message can still read the body.
        EXPECT_EQ(r->error(), "");
        EXPECT_FALSE(r->ok());
    }
}

TEST(HttpClientFailure, RefusedConnectionEndsWithAnErrorAndNoAnswer) {
    RefusingPort port;
    ASSERT_GT(port.port(), 0);
    HttpClient client;
    auto r = client.get(port.url("/webservice/intern/"));
    ASSERT_TRUE(pollUntilDone(client, r, 5s));
    // Status 0 means that no answer arrived at all, which sets this case apart from an error
    // status sent by a server.
    EXPECT_EQ(r->status(), 0);
    EXPECT_NE(r->error(), "");
    EXPECT_EQ(r->body(), "");
    EXPECT_FALSE(r->ok());
    EXPECT_EQ(client.activeTransfers(), 0u);
}

TEST(HttpClientFailure, StalledAnswerIsAbandonedButATrickleIsNot) {
    LocalHttpServer server;
    server.routes().Get("/haengt", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the answer back until the server shuts down, for 20 s at most. That is far beyond
        // the client's stall limit, yet it does not delay the end of the test.
        server.waitUntilStopping(20s);
        res.set_content("zu spaet", "text/plain");
    });
    // A byte every 100 ms: slow, never silent for long.
    server.routes().Get("/tropft", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            // The offset counts the bytes sent so far, so the answer ends after eight single
            // bytes.
            if (offset >= 8) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(100ms);
            sink.write("x", 1);
            return true;
        });
    });
    ASSERT_TRUE(server.start());

    // Eight bytes at 100 ms each take about 0.8 s, twice the stall limit. The trickle can only
    // succeed if the limit measures silence and not the whole transfer.
    HttpClient client(HttpClient::Options{.connectTimeoutMs = 2000, .stallTimeoutMs = 400});
    auto started = std::chrono::steady_clock::now();
    auto stalled = client.get(server.url("/haengt"));
    auto trickle = client.get(server.url("/tropft"));
    ASSERT_TRUE(pollUntilDone(client, {stalled, trickle}, 8s));
    auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_NE(stalled->error().find("no data"), std::string::npos) << stalled->error();
    EXPECT_EQ(stalled->body(), "");
    EXPECT_FALSE(stalled->ok());
    EXPECT_GE(elapsed, 400ms);
    // The clock covers both transfers. The upper bound shows that the stalled one ended through
    // the client's limit and did not wait out the handler's 20 s.
    EXPECT_LT(elapsed, 5s);
    EXPECT_TRUE(trickle->ok()) << trickle->error();
    EXPECT_EQ(trickle->body(), "xxxxxxxx");
}

// A headless frame loop sleeps on its transfers instead of spinning: while
// the answer takes its time, the loop goes round a handful of times, not by
// the thousand.
TEST(HttpClientWait, WaitingForActivitySleepsUntilTheAnswerMoves) {
    LocalHttpServer server;
    server.routes().Get("/spaet", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(300ms);
        res.set_content("endlich", "text/plain");
    });
    ASSERT_TRUE(server.start());
    HttpClient client;
    auto r = client.get(server.url("/spaet"));
    // Counts how often the loop wakes. Each round waits first and polls afterwards, so a wait that
    // returned at once would show up as a very high count.
    int rounds = 0;
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!r->done() && std::chrono::steady_clock::now() < giveUp) {
        client.waitForActivity(1000);
        client.poll();
        ++rounds;
    }
    ASSERT_TRUE(r->done());
    EXPECT_TRUE(r->ok()) << r->error();
    EXPECT_EQ(r->body(), "endlich");
    // The bound is loose on purpose: connecting, headers and body may each wake the loop, but a
    // loop that spins for 300 ms would go far beyond 50.
    EXPECT_LT(rounds, 50) << "the loop spun instead of sleeping on the transfer";
    EXPECT_EQ(client.activeTransfers(), 0u);
}

TEST(HttpClientFailure, DroppedConnectionLeavesNoPartialBody) {
    LocalHttpServer server;
    server.routes().Get("/abbruch", [](const httplib::Request&, httplib::Response& res) {
        // Announces 10000 bytes, sends 1000 on the first call and breaks off on the second, when
        // the offset is 1000. The client can tell the body is incomplete only from the announced
        // length.
        res.set_content_provider(10000, "image/jpeg", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset > 0) return false;  // closes the connection mid-body
            std::string part(1000, 'j');
            sink.write(part.data(), part.size());
            return true;
        });
    });
    ASSERT_TRUE(server.start());
    HttpClient client;
    auto r = client.get(server.url("/abbruch"));
    ASSERT_TRUE(pollUntilDone(client, r));
    EXPECT_NE(r->error(), "");
    // The 1000 bytes that did arrive are discarded, so a caller cannot mistake a truncated picture
    // for a whole one.
    EXPECT_EQ(r->body(), "");
    EXPECT_FALSE(r->ok());
}

TEST(HttpClientFailure, BodyBeyondTheLimitIsAbandoned) {
    LocalHttpServer server;
    auto send = [](std::size_t n) {
        // Takes n by value, because the handler is called long after send has returned.
        return [n](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(n, 'b'), "text/plain"); };
    };
    server.routes().Get("/genau", send(1000));
    server.routes().Get("/gross", send(5000));
    // Without a length up front the limit has to hold while the bytes arrive.
    server.routes().Get("/gross-stueckweise", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            // Parts of 500 bytes go out until 5000 are sent. With a limit of 1000 the third part,
            // which would make 1500, is the first one too many.
            if (offset >= 5000) {
                sink.done();
                return true;
            }
            std::string part(500, 'c');
            sink.write(part.data(), part.size());
            return true;
        });
    });
    ASSERT_TRUE(server.start());

    HttpClient client(HttpClient::Options{.maxBodyBytes = 1000});
    auto exact = client.get(server.url("/genau"));
    auto big = client.get(server.url("/gross"));
    auto chunked = client.get(server.url("/gross-stueckweise"));
    ASSERT_TRUE(pollUntilDone(client, {exact, big, chunked}));
    // The limit is inclusive: a body of exactly 1000 bytes is accepted.
    EXPECT_TRUE(exact->ok()) << exact->error();
    EXPECT_EQ(exact->body().size(), 1000u);
    for (const auto& r : {big, chunked}) {
        SCOPED_TRACE(r->url());
        EXPECT_NE(r->error().find("larger than 1000"), std::string::npos) << r->error();
        // Nothing of an oversized body is kept, not even the part below the limit.
        EXPECT_EQ(r->body(), "");
    }
}

TEST(HttpClientSafety, OnlyHttpAndHttpsAreSpokenAlsoAfterRedirects) {
    LocalHttpServer server;
    server.routes().Get("/zu-datei", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    server.routes().Get("/weiter", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ziel"); });
    server.routes().Get("/ziel", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("Ziel", "text/plain");
    });
    ASSERT_TRUE(server.start());
    HttpClient client;

    // The ftp and dict addresses use the port of the running server, so a failure cannot be put
    // down to nobody listening there. The last address starts as plain http and leaves it only
    // through the redirect.
    std::string port = std::to_string(server.port());
    for (std::string url : {std::string("file:///etc/passwd"), "ftp://127.0.0.1:" + port + "/", "dict://127.0.0.1:" + port + "/",
                            server.url("/zu-datei")}) {
        SCOPED_TRACE(url);
        auto r = client.get(url);
        ASSERT_TRUE(pollUntilDone(client, r));
        EXPECT_NE(r->error(), "");
        EXPECT_EQ(r->body(), "");
        EXPECT_FALSE(r->ok());
    }
    // The counterpart to the refusals: a relative redirect that stays on http is followed, and the
    // body of its target is delivered.
    auto followed = client.get(server.url("/weiter"));
    ASSERT_TRUE(pollUntilDone(client, followed));
    EXPECT_TRUE(followed->ok()) << followed->error();
    EXPECT_EQ(followed->body(), "Ziel");
}

// /hop/N sends on to /hop/N-1; /hop/0 is the picture.
void addHops(LocalHttpServer& server, std::vector<std::string>& seen) {
    server.routes().Get(R"(/hop/(\d+))", [&seen](const httplib::Request& req, httplib::Response& res) {
        // Keeps every path asked for, which lets a test count requests the client does not report
        // itself.
        seen.push_back(req.path);
        int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.set_content("Bild", "image/jpeg");
            return;
        }
        res.set_redirect("/hop/" + std::to_string(n - 1));
    });
}

TEST(HttpClientRedirects, PicturesFollowAtMostFiveHops) {
    LocalHttpServer server;
    std::vector<std::string> seen;
    addHops(server, seen);
    ASSERT_TRUE(server.start());
    HttpClient client;

    // Five redirects mean six requests, /hop/5 down to /hop/0, and that is still within the limit.
    auto five = client.get(server.url("/hop/5"));
    ASSERT_TRUE(pollUntilDone(client, five));
    EXPECT_TRUE(five->ok()) << five->error();
    EXPECT_EQ(five->body(), "Bild");
    // The address first asked for is kept beside the one that finally answered.
    EXPECT_EQ(five->url(), server.url("/hop/5"));
    EXPECT_EQ(five->finalUrl(), server.url("/hop/0"));

    // Drops the six paths of the first run, so that the count below belongs to the second alone.
    seen.clear();
    auto six = client.get(server.url("/hop/6"));
    ASSERT_TRUE(pollUntilDone(client, six));
    EXPECT_FALSE(six->ok());
    EXPECT_NE(six->error().find("more than 5 redirects"), std::string::npos) << six->error();
    // The last answer received is the redirect sent by /hop/1, and its status stays readable
    // beside the error.
    EXPECT_EQ(six->status(), 302);
    EXPECT_EQ(six->body(), "");
    // The paths asked are /hop/6 down to /hop/1. The limit takes effect before the sixth redirect
    // is followed, so /hop/0 does not appear.
    EXPECT_EQ(seen.size(), 6u) << "the sixth redirect's target is never asked";
    EXPECT_EQ(client.activeTransfers(), 0u);
}

// The market's form carries the access data: a redirect must not take it
// anywhere, not even to the same server.
TEST(HttpClientRedirects, ARequestThatRefusesRedirectsEndsWithTheRedirectAsItsError) {
    LocalHttpServer server;
    std::vector<std::string> bodiesSeen;
    server.routes().Post("/markt", [](const httplib::Request&, httplib::Response& res) {
        // Status 307 asks the client to repeat the method and the body at the new address, so
        // following it would hand over the form's fields. With 302 a client may turn the request
        // into a GET, and the check would prove less.
        res.set_redirect("/falle", 307);
    });
    server.routes().Post("/falle", [&](const httplib::Request& req, httplib::Response& res) {
        // Any entry here means that a form reached the redirect's target.
        bodiesSeen.push_back(req.body);
        res.set_content("{}", "application/json");
    });
    ASSERT_TRUE(server.start());
    HttpClient client;

    auto refused = client.postForm(server.url("/markt"), {{"user", "u"}, {"password", "geheim"}},
                                   {.redirects = Redirects::Refuse});
    ASSERT_TRUE(pollUntilDone(client, refused));
    EXPECT_FALSE(refused->ok());
    EXPECT_EQ(refused->status(), 307);
    EXPECT_NE(refused->error().find("redirect not followed"), std::string::npos) << refused->error();
    EXPECT_EQ(refused->body(), "");
    // The error alone would not prove that nothing was sent; the empty list does.
    EXPECT_TRUE(bodiesSeen.empty());

    // The same answer followed, for contrast: 307 sends the form again.
    auto followed = client.postForm(server.url("/markt"), {{"user", "u"}});
    ASSERT_TRUE(pollUntilDone(client, followed));
    EXPECT_TRUE(followed->ok()) << followed->error();
    // Exactly one entry, from the second request, which also shows that the trap route works and
    // that the empty list above meant something.
    EXPECT_EQ(bodiesSeen, std::vector<std::string>{"user=u"});
}

TEST(HttpClientRedirects, NeverFromHttpsDownToHttpNorToOtherSchemes) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"http://a.example/x", "http://b.example/y", true},
        {"http://a.example/x", "https://b.example/y", true},
        {"https://a.example/x", "https://b.example/y", true},
        {"HTTPS://a.example/x", "Https://a.example/y", true},
        {"https://a.example/x", "http://a.example/x", false},
        {"https://a.example/x", "HTTP://a.example/x", false},
        {"http://a.example/x", "file:///etc/passwd", false},
        {"https://a.example/x", "ftp://a.example/x", false},
        {"http://a.example/x", "javascript:alert(1)", false},
        {"http://a.example/x", "", false},
    };
    // The function returns the reason for a refusal and an empty text for permission. It needs
    // neither a client nor a server, which is how https addresses can be covered here.
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::redirectRefusal(c.from, c.to).empty(), c.allowed) << c.from << " -> " << c.to;
}

TEST(HttpClientDeadline, ADrippingBodyIsGivenUpAtItsDeadlineWhileTheOthersGoOn) {
    LocalHttpServer server;
    // A byte every 100 ms: never silent long enough for the stall limit.
    auto drip = [&server](std::size_t bytes) {
        // The inner functions copy bytes, because they run after drip has returned; the server is
        // captured by reference.
        return [&server, bytes](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("image/jpeg", [&server, bytes](std::size_t offset, httplib::DataSink& sink) {
                // At ten bytes a second the endless body would take close to three hours, so the
                // provider also ends as soon as the server is stopping.
                if (offset >= bytes || server.stopping()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(100ms);
                // Passes on the result of the write, so the provider also ends when the client has
                // closed the connection.
                return sink.write("x", 1);
            });
        };
    };
    server.routes().Get("/endlos", drip(100'000));
    server.routes().Get("/langsam", drip(15));
    server.routes().Get("/schnell", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("da", "text/plain");
    });
    ASSERT_TRUE(server.start());

    // The stall limit is far above both the 100 ms gaps and the deadline, so only the deadline can
    // end the endless body.
    HttpClient client(HttpClient::Options{.stallTimeoutMs = 5000, .deadlineMs = 800});
    auto endless = client.get(server.url("/endlos"));
    // Its own, longer deadline: the 1.5 s it takes are allowed.
    auto slow = client.get(server.url("/langsam"), {.deadlineMs = 20'000});
    auto quick = client.get(server.url("/schnell"));
    // All three run side by side, so giving up the endless one at 800 ms happens while the slow
    // one is still receiving.
    ASSERT_TRUE(pollUntilDone(client, {endless, slow, quick}, 15s));

    EXPECT_FALSE(endless->ok());
    EXPECT_NE(endless->error().find("not done within 800 ms"), std::string::npos) << endless->error();
    EXPECT_EQ(endless->body(), "") << "no partial body from an abandoned transfer";
    // Fifteen bytes take about 1.5 s, past the client's 800 ms. This succeeds only because the
    // value given with the request replaces the client's default.
    EXPECT_TRUE(slow->ok()) << slow->error();
    EXPECT_EQ(slow->body(), std::string(15, 'x'));
    EXPECT_TRUE(quick->ok()) << quick->error();

    auto again = client.get(server.url("/schnell"));
    ASSERT_TRUE(pollUntilDone(client, again));
    EXPECT_TRUE(again->ok()) << "the client goes on after abandoning one";
}

TEST(HttpClientConnections, SequentialRequestsReuseOneConnection) {
    LocalHttpServer server;
    std::vector<int> clientPorts;
    server.routes().Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        // The client's own port number identifies the connection: a new connection would normally
        // come from a different port.
        clientPorts.push_back(req.remote_port);
        res.set_content("x", "text/plain");
    });
    server.routes().Post("/", [&](const httplib::Request& req, httplib::Response& res) {
        clientPorts.push_back(req.remote_port);
        res.set_content("y", "text/plain");
    });
    ASSERT_TRUE(server.start());
    HttpClient client;
    for (int i = 0; i < 4; ++i) {
        // Alternates GET and POST, so the connection must be reused across methods as well. Each
        // request is finished before the next begins, since two at the same time could not share
        // it.
        auto r = i % 2 ? client.postForm(server.url("/"), {{"request", "kategorie"}}) : client.get(server.url("/"));
        ASSERT_TRUE(pollUntilDone(client, r));
        ASSERT_TRUE(r->ok()) << r->error();
    }
    ASSERT_EQ(clientPorts.size(), 4u);
    for (int p : clientPorts) EXPECT_EQ(p, clientPorts[0]);
}

// Provides a server whose only route does not answer while a test runs, so a request to it stays
// open until the test cancels it, drops it or destroys the client.
class HttpClientCancel : public ::testing::Test {
protected:
    void SetUp() override {
        server.routes().Get("/haengt", [this](const httplib::Request&, httplib::Response& res) {
            // Returns once the server is stopping, so the open handlers do not hold up the end of
            // the test for the full 20 s.
            server.waitUntilStopping(20s);
            res.set_content("zu spaet", "text/plain");
        });
        ASSERT_TRUE(server.start());
    }
    LocalHttpServer server;
};

TEST_F(HttpClientCancel, CancelEndsTheTransfer) {
    HttpClient client;
    auto r = client.get(server.url("/haengt"));
    // A few rounds get the transfer under way, so that the cancel meets a running transfer and not
    // one that was only queued.
    for (int i = 0; i < 20; ++i) client.poll();
    ASSERT_FALSE(r->done());
    ASSERT_EQ(client.activeTransfers(), 1u);
    r->cancel();
    // Cancelling takes effect at once: the request is done and the transfer is gone from the count
    // without another poll.
    EXPECT_TRUE(r->done());
    EXPECT_EQ(r->error(), "cancelled");
    EXPECT_EQ(client.activeTransfers(), 0u);
    client.poll();  // nothing left that could touch the request
    // The reason stays as it was; a later poll does not overwrite it with a different error.
    EXPECT_EQ(r->error(), "cancelled");
}

TEST_F(HttpClientCancel, DroppingTheLastReferenceCancels) {
    HttpClient client;
    {
        auto r = client.get(server.url("/haengt"));
        auto other = client.get(server.url("/haengt"));
        for (int i = 0; i < 20; ++i) client.poll();
        EXPECT_EQ(client.activeTransfers(), 2u);
    }
    // Leaving the block released the last references, and both transfers ended without a call to
    // cancel. The client therefore must not hold an owning reference itself, or the count would
    // still be 2.
    EXPECT_EQ(client.activeTransfers(), 0u);
    client.poll();
}

TEST_F(HttpClientCancel, RequestsOutlivingTheClientEndAsFailed) {
    // Declared outside the block so that the request is still held when the client is destroyed.
    std::shared_ptr<HttpRequest> r;
    {
        HttpClient client;
        r = client.get(server.url("/haengt"));
        client.poll();
    }
    // Destroying the client finishes its open requests with an error, so code that waits for
    // done() does not wait forever.
    EXPECT_TRUE(r->done());
    EXPECT_NE(r->error(), "");
    r->cancel();  // the client is gone; must not reach for it
    EXPECT_FALSE(r->ok());
}

}  // namespace
}  // namespace korva
