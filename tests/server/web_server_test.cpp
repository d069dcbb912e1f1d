// SPDX-License-Identifier: MIT
#include "file_version.h"
#include "live_script.h"
#include "response_body.h"
#include "test_support.h"
#include "web_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using namespace std::chrono_literals;
using testkit::canConnect;
using testkit::ClientResponse;
using testkit::DescriptorHog;
using testkit::ForeignListener;
using testkit::LogCapture;
using testkit::patternedBytes;
using testkit::TempFolder;
using testkit::TestClient;
using testkit::waitUntil;
using testkit::writeBytes;

std::string get(const std::string& target, const std::string& extraHeaders = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "\r\n";
}

// Small size limits and a short stop grace; timeouts long enough that a busy machine never
// closes a connection a test still uses. Tests of the timeouts shorten them.
ServerLimits testLimits() {
    return {.idleTimeout = 10s,
            .requestTimeout = 10s,
            .writeTimeout = 10s,
            .stopGrace = 300ms,
            .headerLimit = 4096,
            .bodyLimit = 64 * 1024};
}

class ServerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(site / "index.html", "<p>index</p>");
        writeBytes(site / "pages" / "hello-world.html", "<p>hello</p>");
    }

    std::unique_ptr<WebServer> makeServer(unsigned short port = 0,
                                          ServerLimits limits = testLimits()) {
        return std::make_unique<WebServer>(
            port,
            [this](const std::string& url) {
                openedUrls.push_back(url);
                openedAfterBind.push_back(canConnect(server ? server->port() : 0));
            },
            limits);
    }

    void start(ServerLimits limits = testLimits()) {
        server = makeServer(0, limits);
        server->startServer(site.string());
    }

    unsigned short port() const { return server->port(); }

    LogCapture log;
    TempFolder root;
    fs::path site = root.path() / "Notes site";
    std::unique_ptr<WebServer> server;
    std::vector<std::string> openedUrls;
    std::vector<bool> openedAfterBind;
};

TEST_F(ServerFixture, StartListensLogsAndOpensTheBrowserAfterBinding) {
    start();
    ASSERT_TRUE(server->isListening());
    ASSERT_NE(port(), 0);
    const std::string url = "http://localhost:" + std::to_string(port());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Web server started at " + url});
    EXPECT_EQ(openedUrls, std::vector<std::string>{url});
    EXPECT_EQ(openedAfterBind, std::vector<bool>{true});

    TestClient client(port());
    client.send(get("/"));
    const ClientResponse response = client.readResponse();
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(response.body(), "<p>index</p>");
    EXPECT_EQ(response[http::field::content_type], "text/html; charset=utf-8");
}

TEST_F(ServerFixture, StopClosesTheListenerAndLogs) {
    start();
    const unsigned short bound = port();
    server->stopServer();
    EXPECT_FALSE(server->isListening());
    EXPECT_FALSE(canConnect(bound));
    EXPECT_EQ(log.lines().back(), "Web server stopped.");
    server->stopServer(); // nothing runs: no second line
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(ServerFixture, StopWithoutStartDoesNothing) {
    server = makeServer();
    server->stopServer();
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ServerFixture, MissingSiteFolderFailsBeforeBinding) {
    server = makeServer();
    const std::string missing = (root.path() / "nowhere").string();
    try {
        server->startServer(missing);
        FAIL() << "startServer accepted a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Site directory does not exist: " + missing);
    }
    writeBytes(root.path() / "file", "not a folder");
    EXPECT_THROW(server->startServer((root.path() / "file").string()), std::runtime_error);
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(openedUrls.empty());
    EXPECT_TRUE(log.lines().empty());
}

struct Squatter {
    std::string listensOn;
    std::string named; // the address the error must name
};

std::ostream& operator<<(std::ostream& out, const Squatter& s) {
    return out << s.listensOn;
}

class PortTaken : public ServerFixture, public ::testing::WithParamInterface<Squatter> {};

// Clients of "localhost" may reach 127.0.0.1 or ::1 (browsers try ::1 first): a program on
// either must make the start fail, before the browser is sent to it.
TEST_P(PortTaken, StartFailsWithTheSystemsReason) {
    std::unique_ptr<ForeignListener> other;
    try {
        other = std::make_unique<ForeignListener>(GetParam().listensOn, 0);
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no such address here: " << error.what();
    }
    server = makeServer(other->port());
    try {
        server->startServer(site.string());
        FAIL() << "bound a port another program listens on";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("Failed to create server socket on " + GetParam().named + ":" +
                                    std::to_string(other->port()) + ": bind: ",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("in use"), std::string::npos) << message;
    }
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(openedUrls.empty());
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Addresses, PortTaken,
                         ::testing::Values(Squatter{"127.0.0.1", "127.0.0.1"},
                                           Squatter{"0.0.0.0", "127.0.0.1"},
                                           Squatter{"::1", "[::1]"}, Squatter{"::", "[::1]"}));

TEST_F(ServerFixture, StartTwiceFailsAndKeepsServing) {
    start();
    EXPECT_THROW(server->startServer(site.string()), std::runtime_error);
    EXPECT_TRUE(server->isListening());
    TestClient client(port());
    client.send(get("/"));
    EXPECT_EQ(client.readResponse().result(), http::status::ok);
}

TEST_F(ServerFixture, RestartsOnTheSamePortAtOnceAfterServing) {
    start();
    const unsigned short bound = port();
    {
        // The server closes these first, which leaves its side of them in TIME_WAIT.
        TestClient client(bound);
        client.send(get("/", "Connection: close\r\n"));
        EXPECT_EQ(client.readResponse().result(), http::status::ok);
        EXPECT_TRUE(client.waitForClose());
    }
    TestClient idle(bound);
    idle.send(get("/"));
    EXPECT_EQ(idle.readResponse().result(), http::status::ok);
    server->stopServer();
    EXPECT_TRUE(idle.waitForClose());

    server = makeServer(bound);
    ASSERT_NO_THROW(server->startServer(site.string()));
    TestClient again(bound);
    again.send(get("/pages/hello-world.html"));
    EXPECT_EQ(again.readResponse().body(), "<p>hello</p>");
}

TEST_F(ServerFixture, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
    start();
    TestClient client(port());
    client.send(get("/"));
    EXPECT_EQ(client.readResponse().body(), "<p>index</p>");
    client.send(get("/pages/hello-world.html") + get("/missing") + get("/"));
    EXPECT_EQ(client.readResponse().body(), "<p>hello</p>");
    EXPECT_EQ(client.readResponse().body(), "404 Not Found");
    EXPECT_EQ(client.readResponse().body(), "<p>index</p>");
}

TEST_F(ServerFixture, HeadAnswerHasNoBodyAndTheConnectionStaysUsable) {
    start();
    TestClient client(port());
    client.send("HEAD /pages/hello-world.html HTTP/1.1\r\nHost: localhost\r\n\r\n" + get("/"));
    const ClientResponse head = client.readResponse(true);
    EXPECT_EQ(head.result(), http::status::ok);
    EXPECT_EQ(head[http::field::content_length], "12");
    // Any stray body bytes would be read as the start of this response.
    EXPECT_EQ(client.readResponse().body(), "<p>index</p>");
}

TEST_F(ServerFixture, ForeignHostGetsForbidden) {
    start();
    TestClient client(port());
    client.send("GET / HTTP/1.1\r\nHost: rebound.example:" + std::to_string(port()) + "\r\n\r\n");
    const ClientResponse response = client.readResponse();
    EXPECT_EQ(response.result(), http::status::forbidden);
    EXPECT_EQ(response.body(), "403 Forbidden");
}

TEST_F(ServerFixture, SiteRegeneratedWhileRunningIsServedNew) {
    start();
    TestClient client(port());
    client.send(get("/"));
    EXPECT_EQ(client.readResponse().body(), "<p>index</p>");
    writeBytes(site / "index.html", "<p>regenerated</p>");
    client.send(get("/"));
    EXPECT_EQ(client.readResponse().body(), "<p>regenerated</p>");
}

TEST_F(ServerFixture, VanishedFileGetsNotFoundAndTheConnectionGoesOn) {
    start();
    fs::create_symlink(site / "removed.html", site / "page.html");
    TestClient client(port());
    client.send(get("/page.html") + get("/"));
    EXPECT_EQ(client.readResponse().result(), http::status::not_found);
    EXPECT_EQ(client.readResponse().body(), "<p>index</p>");
}

struct RefusedRequest {
    std::string name;
    std::string bytes;
    http::status status;
    bool head = false; // the answer then carries no body, whatever the status
};

std::ostream& operator<<(std::ostream& out, const RefusedRequest& r) {
    return out << r.name;
}

class Refused : public ServerFixture, public ::testing::WithParamInterface<RefusedRequest> {};

TEST_P(Refused, IsAnsweredOnceThenClosedAndTheServerKeepsServing) {
    start();
    {
        TestClient client(port());
        client.send(GetParam().bytes);
        const ClientResponse response = client.readResponse(GetParam().head);
        EXPECT_EQ(response.result(), GetParam().status);
        EXPECT_FALSE(response.keep_alive());
        EXPECT_EQ(client.receive(), "") << "bytes after the answer";
        EXPECT_TRUE(client.waitForClose());
    }
    TestClient next(port());
    next.send(get("/"));
    EXPECT_EQ(next.readResponse().result(), http::status::ok);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Refused,
    ::testing::Values(
        RefusedRequest{"Garbage", "GARBAGE\r\n\r\n", http::status::bad_request},
        RefusedRequest{"NoVersion", "GET /\r\n\r\n", http::status::bad_request},
        RefusedRequest{"BadVersion", "GET / HTTP/x.y\r\n\r\n", http::status::bad_request},
        RefusedRequest{"ControlInTarget", std::string("GET /a\x01 HTTP/1.1\r\n\r\n"),
                       http::status::bad_request},
        RefusedRequest{"BadContentLength", get("/", "Content-Length: abc\r\n"),
                       http::status::bad_request},
        RefusedRequest{"TwoContentLengths", get("/", "Content-Length: 1\r\nContent-Length: 2\r\n"),
                       http::status::bad_request},
        RefusedRequest{"BadChunk", get("/", "Transfer-Encoding: chunked\r\n") + "zz\r\n",
                       http::status::bad_request},
        RefusedRequest{"EndlessChunkExtension",
                       get("/", "Transfer-Encoding: chunked\r\n") + "1;" +
                           std::string(64 * 1024, 'e'),
                       http::status::bad_request},
        RefusedRequest{"HeaderWithoutColon", get("/", "NoColonHere\r\n"),
                       http::status::bad_request},
        RefusedRequest{"HugeHeader", get("/", "X-Big: " + std::string(8000, 'a') + "\r\n"),
                       http::status::request_header_fields_too_large},
        RefusedRequest{"HugeTarget", get("/" + std::string(8000, 'a')),
                       http::status::request_header_fields_too_large},
        RefusedRequest{"DeclaredBodyTooLarge", get("/", "Content-Length: 100000000\r\n"),
                       http::status::payload_too_large},
        RefusedRequest{"UploadTooLargeStillBeingSent",
                       "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10000000\r\n\r\n" +
                           std::string(300 * 1024, 'u'),
                       http::status::payload_too_large},
        RefusedRequest{"ChunkedBodyTooLarge",
                       get("/", "Transfer-Encoding: chunked\r\n") + "10000\r\n" +
                           std::string(0x10000, 'b') + "\r\n10000\r\n" + std::string(0x10000, 'b') +
                           "\r\n",
                       http::status::payload_too_large},
        // HTTP/1.1 asks for exactly one Host field (HTTP/1.0 clients may send none).
        RefusedRequest{"NoHostField", "GET / HTTP/1.1\r\n\r\n", http::status::bad_request},
        RefusedRequest{"TwoHostFields", get("/", "Host: localhost\r\n"), http::status::bad_request},
        RefusedRequest{"HeadWithoutHostField", "HEAD / HTTP/1.1\r\n\r\n", http::status::bad_request,
                       true},
        // The parser stops before the request line; HEAD is told by its first word.
        RefusedRequest{"HeadWithHugeHeader",
                       "HEAD / HTTP/1.1\r\nHost: localhost\r\nX-Big: " + std::string(8000, 'a') +
                           "\r\n\r\n",
                       http::status::request_header_fields_too_large, true},
        RefusedRequest{"HeadWithHugeTarget",
                       "HEAD /" + std::string(8000, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n",
                       http::status::request_header_fields_too_large, true},
        RefusedRequest{"HeadWithBrokenHeader",
                       "HEAD / HTTP/1.1\r\nHost: localhost\r\nNoColonHere\r\n\r\n",
                       http::status::bad_request, true},
        RefusedRequest{"HeadWithDeclaredBodyTooLarge",
                       "HEAD / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000000\r\n\r\n",
                       http::status::payload_too_large, true}),
    [](const auto& info) { return info.param.name; });

// A request whose framing cannot be trusted is answered before its body is read, and closed:
// what follows it, a smuggled request here, is never answered.
struct FramingCase {
    std::string name;
    std::string transferEncoding;
    std::string contentLength; // "" for none
    http::status status;
};

std::ostream& operator<<(std::ostream& out, const FramingCase& c) {
    return out << c.name;
}

class Framing : public ServerFixture, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(Framing, IsRefusedBeforeTheBodyAndNothingAfterItIsAnswered) {
    const FramingCase& c = GetParam();
    start();
    TestClient client(port());
    std::string header =
        "POST / HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: " + c.transferEncoding + "\r\n";
    if (!c.contentLength.empty())
        header += "Content-Length: " + c.contentLength + "\r\n";
    client.send(header + "\r\n" + get("/smuggled"));
    const ClientResponse response = client.readResponse();
    EXPECT_EQ(response.result(), c.status);
    EXPECT_FALSE(response.keep_alive());
    EXPECT_EQ(client.receive(), "") << "an answer to what followed the header";
    EXPECT_TRUE(client.waitForClose());
}

INSTANTIATE_TEST_SUITE_P(
    Codings, Framing,
    ::testing::Values(
        FramingCase{"ChunkedThenIdentity", "chunked, identity", "", http::status::bad_request},
        FramingCase{"LookalikeOfChunked", "xchunked", "", http::status::bad_request},
        FramingCase{"IdentityAlone", "identity", "", http::status::bad_request},
        FramingCase{"IdentityWithLength", "identity", "5", http::status::bad_request},
        FramingCase{"GzipLast", "chunked, gzip", "", http::status::bad_request},
        FramingCase{"ChunkedTwice", "chunked, chunked", "", http::status::bad_request},
        FramingCase{"EmptyCoding", " ", "", http::status::bad_request},
        FramingCase{"UnknownBeforeChunked", "rot13, chunked", "", http::status::not_implemented},
        FramingCase{"UnknownWithParameters", "x-custom;q=1, chunked", "",
                    http::status::not_implemented}),
    [](const auto& info) { return info.param.name; });

// A client that expects "100 Continue" waits for it before it sends its body; one whose request
// is answered without its body (too large, say) gets the final answer instead.
struct ContinueCase {
    std::string name;
    std::string header; // the request's header, with Expect, without the blank line
    std::string body;   // sent once the interim answer (or none) came
    bool interim;       // "100 Continue" comes first
    http::status status;
};

std::ostream& operator<<(std::ostream& out, const ContinueCase& c) {
    return out << c.name;
}

class ExpectContinue : public ServerFixture, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(ExpectContinue, IsToldToSendItsBodyOrGivenTheAnswer) {
    const ContinueCase& c = GetParam();
    start();
    TestClient client(port());
    client.send(c.header + "\r\n");
    constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    if (c.interim) {
        std::string received;
        while (received.size() < interim.size()) {
            const std::string more = client.receive(interim.size() - received.size());
            ASSERT_FALSE(more.empty()) << "closed after " << received;
            received += more;
        }
        EXPECT_EQ(received, interim);
        client.send(c.body);
    }
    const ClientResponse response = client.readResponse();
    EXPECT_EQ(response.result(), c.status);
    if (response.result() == http::status::ok) {
        client.send(get("/pages/hello-world.html")); // the connection goes on
        EXPECT_EQ(client.readResponse().body(), "<p>hello</p>");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ExpectContinue,
    ::testing::Values(ContinueCase{"WithLength",
                                   "POST / HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\n"
                                   "Content-Length: 5\r\n",
                                   "hello", true, http::status::ok},
                      ContinueCase{"Chunked",
                                   "PUT / HTTP/1.1\r\nHost: localhost\r\nExpect: 100-Continue\r\n"
                                   "Transfer-Encoding: chunked\r\n",
                                   "5\r\nhello\r\n0\r\n\r\n", true, http::status::ok},
                      ContinueCase{"WithoutBody",
                                   "POST / HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\n"
                                   "Content-Length: 0\r\n",
                                   "", false, http::status::ok},
                      ContinueCase{"BodyTooLarge",
                                   "POST / HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\n"
                                   "Content-Length: 100000000\r\n",
                                   "", false, http::status::payload_too_large},
                      ContinueCase{"BadFraming",
                                   "POST / HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\n"
                                   "Transfer-Encoding: identity\r\n",
                                   "", false, http::status::bad_request}),
    [](const auto& info) { return info.param.name; });

// A client may go on sending its upload for a moment after the server refused it; if the
// server closed outright, the system would answer that with a reset instead of an orderly end.
TEST_F(ServerFixture, RefusedUploadEndsWithAnOrderlyClose) {
    start();
    TestClient client(port());
    client.send("POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10000000\r\n\r\n" +
                std::string(100 * 1024, 'u'));
    EXPECT_EQ(client.readResponse().result(), http::status::payload_too_large);
    for (int i = 0; i < 8; ++i)
        ASSERT_NO_THROW(client.send(std::string(64 * 1024, 'u')));
}

TEST_F(ServerFixture, BodiesWithinTheLimitAreSkippedAndTheConnectionGoesOn) {
    start();
    TestClient client(port());
    const std::string body(60 * 1024, 'x');
    client.send("POST /index.html HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(client.readResponse().body(), "<p>index</p>");
    client.send("PUT /pages/hello-world.html HTTP/1.1\r\nHost: localhost\r\n"
                "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" +
                get("/missing"));
    EXPECT_EQ(client.readResponse().body(), "<p>hello</p>");
    EXPECT_EQ(client.readResponse().result(), http::status::not_found);
}

ServerLimits shortTimeouts() {
    ServerLimits limits = testLimits();
    limits.idleTimeout = 300ms;
    limits.requestTimeout = 300ms;
    return limits;
}

TEST_F(ServerFixture, IdleConnectionIsClosedAfterTheTimeout) {
    start(shortTimeouts());
    TestClient silent(port());
    EXPECT_TRUE(silent.waitForClose());
    TestClient afterOneRequest(port());
    afterOneRequest.send(get("/"));
    EXPECT_EQ(afterOneRequest.readResponse().result(), http::status::ok);
    EXPECT_TRUE(afterOneRequest.waitForClose());
}

TEST_F(ServerFixture, SlowRequestIsCutOffAfterTheTimeout) {
    start(shortTimeouts());
    TestClient slow(port());
    slow.send("GET / HTTP/1.1\r\nHost: local");
    EXPECT_TRUE(slow.waitForClose());
}

// Waiting connections let the sweep sleep until their far idle deadline; a request that then
// begins must still be held to its own, much shorter, limit. The first slow client's cut-off
// shows that the sweep has run with only the waiting connection left, and so gone to sleep.
TEST_F(ServerFixture, SlowRequestAfterALongIdleWaitIsCutOffAtTheRequestTimeout) {
    ServerLimits limits = testLimits();
    limits.idleTimeout = 600s;
    limits.requestTimeout = 300ms;
    start(limits);
    TestClient waiting(port());
    waiting.send(get("/"));
    ASSERT_EQ(waiting.readResponse().result(), http::status::ok);
    TestClient firstSlow(port());
    firstSlow.send("GET / HTTP/1.1\r\nHost: local");
    ASSERT_TRUE(firstSlow.waitForClose());
    waiting.send("GET / HTTP/1.1\r\nHost: local");
    EXPECT_TRUE(waiting.waitForClose());
}

TEST_F(ServerFixture, HundredsOfIdleAndSlowClientsDoNotBlockAnother) {
    ServerLimits limits = testLimits();
    limits.idleTimeout = 60s;
    limits.requestTimeout = 60s;
    start(limits);
    std::vector<std::unique_ptr<TestClient>> crowd;
    for (int i = 0; i < 300; ++i) {
        crowd.push_back(std::make_unique<TestClient>(port()));
        if (i % 2 == 0)
            crowd.back()->send("GET / HTTP/1.1\r\nHost: loc"); // never finished
    }
    TestClient client(port());
    client.send(get("/pages/hello-world.html"));
    EXPECT_EQ(client.readResponse().body(), "<p>hello</p>");
    server->stopServer(); // the slow ones are cut off after the grace, the idle ones at once
    EXPECT_TRUE(crowd.front()->waitForClose());
    EXPECT_TRUE(crowd.back()->waitForClose());
}

// Stop returns as soon as the listener is closed, however long a client takes: the request in
// flight is still answered by the old server, while a new one already serves on the same port.
TEST_F(ServerFixture, StopReturnsAtOnceAndARequestInFlightStillFinishes) {
    ServerLimits limits = testLimits();
    limits.requestTimeout = 60s;
    limits.stopGrace = 60s;
    start(limits);
    const unsigned short bound = port();
    server = makeServer(bound, limits); // a fixed port, to start again on
    server->startServer(site.string());
    TestClient busy(bound);
    busy.send("GET /pages/hello-world.html HTTP/1.1\r\nHost: loc");
    TestClient idle(bound); // accepted after `busy`, so its answer shows `busy` was accepted
    idle.send(get("/"));
    EXPECT_EQ(idle.readResponse().result(), http::status::ok);

    auto stopped = std::async(std::launch::async, [this] { server->stopServer(); });
    ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready) << "stop waited for a client";
    EXPECT_FALSE(server->isListening());
    EXPECT_FALSE(canConnect(bound));
    EXPECT_EQ(log.lines().back(), "Web server stopped.");
    EXPECT_TRUE(idle.waitForClose());

    ASSERT_NO_THROW(server->startServer(site.string()));
    TestClient fresh(bound);
    fresh.send(get("/"));
    EXPECT_EQ(fresh.readResponse().body(), "<p>index</p>");

    busy.send("alhost\r\n\r\n");
    const ClientResponse response = busy.readResponse();
    EXPECT_EQ(response.body(), "<p>hello</p>");
    EXPECT_FALSE(response.keep_alive());
    EXPECT_TRUE(busy.waitForClose());
}

TEST_F(ServerFixture, StopEndsAClientThatNeverFinishesAfterTheGrace) {
    ServerLimits limits = testLimits();
    limits.requestTimeout = 60s;
    start(limits);
    TestClient stuck(port());
    stuck.send("GET / HTTP/1.1\r\n");
    server->stopServer();
    EXPECT_TRUE(stuck.waitForClose());
    EXPECT_EQ(log.lines().back(), "Web server stopped.");
}

TEST_F(ServerFixture, DestroyingARunningServerClosesEverything) {
    ServerLimits limits = testLimits();
    limits.idleTimeout = 60s;
    limits.requestTimeout = 60s;
    limits.stopGrace = 60s;
    start(limits);
    const unsigned short bound = port();
    TestClient idle(bound);
    idle.send(get("/"));
    EXPECT_EQ(idle.readResponse().result(), http::status::ok);
    TestClient stuck(bound);
    stuck.send("GET / HTTP/1.1\r\n");
    server.reset();
    EXPECT_TRUE(idle.waitForClose());
    EXPECT_TRUE(stuck.waitForClose());
    EXPECT_FALSE(canConnect(bound));
}

TEST_F(ServerFixture, OpenerThatThrowsIsLoggedAndTheServerRuns) {
    server = std::make_unique<WebServer>(
        0, [](const std::string&) -> void { throw std::runtime_error("no browser here"); },
        testLimits());
    server->startServer(site.string());
    EXPECT_TRUE(server->isListening());
    EXPECT_EQ(log.lines().back(), "Could not open browser: no browser here");
}

std::string requestFor(const std::string& target, const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// Many chunks, and more than the sockets between server and client hold.
constexpr std::size_t largeSize = 24 * 1024 * 1024 + 123;

TEST_F(ServerFixture, LargeFileArrivesWholeAndByteExactThenTheConnectionGoesOn) {
    const std::string bytes = patternedBytes(largeSize);
    writeBytes(site / "large.html", bytes);
    start();
    TestClient client(port());
    client.send(get("/large.html") + get("/"));
    const ClientResponse response = client.readResponse();
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(response[http::field::content_length], std::to_string(largeSize));
    EXPECT_TRUE(response.body() == bytes) << "the body differs from the file";
    EXPECT_EQ(client.readResponse().body(), "<p>index</p>");
}

// A sparse file far larger than memory: reading it whole, even for HEAD, would end the process.
TEST_F(ServerFixture, FileLargerThanMemoryIsAnnouncedAndStreamed) {
    const std::uint64_t huge = 64ull << 30;
    writeBytes(site / "huge.html", "");
    fs::resize_file(site / "huge.html", huge);
    start();
    TestClient head(port());
    head.send(requestFor("/huge.html", "HEAD") + get("/"));
    EXPECT_EQ(head.readResponse(true)[http::field::content_length], std::to_string(huge));
    EXPECT_EQ(head.readResponse().body(), "<p>index</p>");

    TestClient download(port());
    download.send(get("/huge.html"));
    std::size_t received = 0;
    while (received < 4 * ResponseBody::chunkSize)
        received += download.receive().size();
    TestClient other(port());
    other.send(get("/"));
    EXPECT_EQ(other.readResponse().body(), "<p>index</p>");
}

// The length is announced at open; when the file is cut short meanwhile the connection closes,
// short of that length, rather than being padded or left waiting.
TEST_F(ServerFixture, FileCutShortWhileSentClosesTheConnection) {
    writeBytes(site / "shrinking.html", patternedBytes(largeSize));
    start();
    TestClient client(port(), 64 * 1024);
    client.send(get("/shrinking.html"));
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        const std::string more = client.receive();
        ASSERT_FALSE(more.empty()) << "closed before the headers";
        head += more;
    }
    ASSERT_NE(head.find("Content-Length: " + std::to_string(largeSize)), std::string::npos);
    std::size_t body = head.size() - head.find("\r\n\r\n") - 4;
    while (body < 1024 * 1024)
        body += client.receive().size();
    fs::resize_file(site / "shrinking.html", 1024 * 1024);
    for (std::string more = client.receive(); !more.empty(); more = client.receive())
        body += more.size();
    EXPECT_LT(body, largeSize);
}

// The write deadline measures a client that accepts nothing, not the length of a download.
TEST_F(ServerFixture, SteadyDownloadOutlastsTheWriteTimeout) {
    writeBytes(site / "large.html", patternedBytes(largeSize));
    ServerLimits limits = testLimits();
    limits.writeTimeout = 500ms;
    start(limits);
    TestClient client(port(), 64 * 1024);
    client.send(get("/large.html", "Connection: close\r\n"));
    const auto began = std::chrono::steady_clock::now();
    std::string head = client.receive(1024);
    const std::size_t headerEnd = head.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    std::size_t body = head.size() - headerEnd - 4;
    std::size_t sincePause = 0;
    for (std::string more = client.receive(); !more.empty(); more = client.receive()) {
        body += more.size();
        sincePause += more.size();
        // The client's own reading speed (about 20 MB/s), not a wait for the server.
        if (sincePause >= 256 * 1024) {
            std::this_thread::sleep_for(10ms);
            sincePause = 0;
        }
    }
    EXPECT_EQ(body, largeSize);
    EXPECT_GT(std::chrono::steady_clock::now() - began, limits.writeTimeout);
}

TEST_F(ServerFixture, ClientThatStopsReadingIsResetByTheWriteTimeout) {
    writeBytes(site / "large.html", patternedBytes(largeSize));
    ServerLimits limits = testLimits();
    limits.writeTimeout = 300ms;
    start(limits);
    TestClient stalled(port(), 64 * 1024);
    stalled.send(get("/large.html"));
    EXPECT_FALSE(stalled.receive().empty());
    EXPECT_TRUE(stalled.waitForReset());
    TestClient other(port());
    other.send(get("/"));
    EXPECT_EQ(other.readResponse().body(), "<p>index</p>");
}

TEST_F(ServerFixture, SmallPageIsAnsweredWhileOthersDownloadLargeFiles) {
    writeBytes(site / "large.html", patternedBytes(largeSize));
    start();
    std::vector<std::unique_ptr<TestClient>> downloads;
    for (int i = 0; i < 4; ++i) {
        downloads.push_back(std::make_unique<TestClient>(port()));
        downloads.back()->send(get("/large.html"));
    }
    TestClient probe(port());
    probe.send(get("/pages/hello-world.html"));
    EXPECT_EQ(probe.readResponse().body(), "<p>hello</p>");
    for (auto& download : downloads)
        EXPECT_EQ(download->readResponse().body().size(), largeSize);
}

// A browser's navigation of a page larger than the sockets between server and client hold, read
// slowly: the page is streamed with the live script before its last "</body>", and a small page
// is answered while it is still on its way.
TEST_F(ServerFixture, SlowNavigationOfALargePageGetsTheScriptWhileOthersAreServed) {
    const std::string page = "<html><body>" + patternedBytes(largeSize) + "</body></html>\n";
    writeBytes(site / "large.html", page);
    std::string expected = page;
    insertBeforeBodyEnd(expected,
                        liveScript("/large.html", fileVersion((site / "large.html").string())));
    start();
    TestClient reader(port(), 64 * 1024);
    reader.send(get("/large.html", "Sec-Fetch-Dest: document\r\n"));
    std::string received = reader.receive();
    ASSERT_FALSE(received.empty());

    TestClient other(port());
    other.send(get("/pages/hello-world.html"));
    EXPECT_EQ(other.readResponse().body(), "<p>hello</p>");

    const std::size_t headerEnd = received.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_NE(received.find("Content-Length: " + std::to_string(expected.size())),
              std::string::npos);
    std::string body = received.substr(headerEnd + 4);
    while (body.size() < expected.size()) {
        const std::string more = reader.receive();
        ASSERT_FALSE(more.empty()) << "closed after " << body.size() << " bytes";
        body += more;
    }
    EXPECT_TRUE(body == expected) << "the body differs from the page with its script";
}

// At the cap a new client is still served: connections waiting for a request make room, oldest
// first, while one in the middle of its request is left alone.
TEST_F(ServerFixture, CapClosesWaitingConnectionsOldestFirst) {
    ServerLimits limits = testLimits();
    limits.maxConnections = 4;
    limits.newcomerGrace = 0ms; // the silent ones count as having waited long enough
    start(limits);
    TestClient busy(port());
    busy.send("GET /pages/hello-world.html HTTP/1.1\r\nHost: loc");
    TestClient keptAlive(port());
    keptAlive.send(get("/"));
    EXPECT_EQ(keptAlive.readResponse().result(), http::status::ok);
    TestClient silent(port());
    TestClient silentToo(port());
    // Reaching the cap closes nothing; only a newcomer does.
    keptAlive.send(get("/"));
    EXPECT_EQ(keptAlive.readResponse().result(), http::status::ok);

    TestClient first(port());
    first.send(get("/", "Connection: close\r\n")); // not left idle, so it makes no room
    EXPECT_EQ(first.readResponse().body(), "<p>index</p>");
    EXPECT_TRUE(keptAlive.waitForClose());
    TestClient second(port());
    second.send(get("/"));
    EXPECT_EQ(second.readResponse().body(), "<p>index</p>");
    EXPECT_TRUE(silent.waitForClose());

    busy.send("alhost\r\n\r\n");
    EXPECT_EQ(busy.readResponse().body(), "<p>hello</p>");
}

ServerLimits smallCap(std::size_t connections, std::size_t refused) {
    ServerLimits limits = testLimits();
    limits.maxConnections = connections;
    limits.maxRefused = refused;
    limits.newcomerGrace = 60s; // no silent connection ever makes room
    return limits;
}

// Clients that all connect first and send afterwards: a connection accepted a moment ago may
// have its request on the way, so it is never closed for the next one. Every client is
// answered, with the page or with a 503 that tells it when to come back.
TEST_F(ServerFixture, ABurstBeyondTheCapIsAnsweredNeverLeftWithAnEmptyReply) {
    start(smallCap(4, 64));
    std::vector<std::unique_ptr<TestClient>> burst;
    for (int i = 0; i < 12; ++i)
        burst.push_back(std::make_unique<TestClient>(port()));
    for (auto& client : burst)
        client->send(get("/"));
    std::size_t served = 0;
    for (auto& client : burst) {
        const ClientResponse response = client->readResponse();
        if (response.result() == http::status::ok) {
            ++served;
            EXPECT_EQ(response.body(), "<p>index</p>");
            continue;
        }
        ASSERT_EQ(response.result(), http::status::service_unavailable);
        EXPECT_EQ(response.body(), "503 Service Unavailable");
        EXPECT_EQ(response[http::field::retry_after], "1");
        EXPECT_FALSE(response.keep_alive());
        EXPECT_TRUE(client->waitForClose());
    }
    EXPECT_GE(served, 4u); // those within the cap
}

// A newcomer that finds every place taken by connections within their grace is refused once
// its request is read; HEAD gets the refusal without a body. The connections it found are left
// alone and served when they speak.
TEST_F(ServerFixture, AtTheCapFreshConnectionsKeepTheirPlaceAndNewcomersGet503) {
    start(smallCap(2, 4));
    TestClient first(port());
    TestClient second(port());
    TestClient newcomer(port());
    newcomer.send(get("/"));
    const ClientResponse refused = newcomer.readResponse();
    EXPECT_EQ(refused.result(), http::status::service_unavailable);
    EXPECT_EQ(refused[http::field::retry_after], "1");
    EXPECT_TRUE(newcomer.waitForClose());

    TestClient asking(port());
    asking.send("HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const ClientResponse head = asking.readResponse(true);
    EXPECT_EQ(head.result(), http::status::service_unavailable);
    EXPECT_EQ(head[http::field::content_length], "23");
    EXPECT_EQ(asking.receive(), "") << "a body after the answer to HEAD";

    for (TestClient* client : {&first, &second}) {
        client->send(get("/pages/hello-world.html"));
        EXPECT_EQ(client->readResponse().body(), "<p>hello</p>");
    }
}

// Once the refusals are all in use, further clients wait in the backlog, unanswered but not
// cut off, and are served when a place frees. The holder's answer shows it has the one place,
// and its unfinished second request keeps it. The refused client, accepted before the waiting
// one (the backlog is first come, first served), holds the one refusal while its request is
// unfinished, within its grace; its 503 at the end shows it had it.
TEST_F(ServerFixture, BeyondTheRefusalsNewcomersWaitForAPlace) {
    start(smallCap(1, 1));
    auto holder = std::make_unique<TestClient>(port());
    holder->send(get("/") + "GET / HTTP/1.1\r\nHost: loc");
    EXPECT_EQ(holder->readResponse().result(), http::status::ok);
    TestClient refusedOne(port());
    refusedOne.send("GET / HTTP/1.1\r\nHost: loc");
    TestClient waiting(port());
    waiting.send(get("/pages/hello-world.html"));
    EXPECT_FALSE(waiting.waitForInput(200ms)) << "answered while every place was held";
    holder.reset(); // its place frees: the waiting client is accepted and served, not refused
    const ClientResponse response = waiting.readResponse();
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(response.body(), "<p>hello</p>");
    refusedOne.send("alhost\r\n\r\n");
    EXPECT_EQ(refusedOne.readResponse().result(), http::status::service_unavailable);
}

// The server's own sockets on `port`: the listener and its side of every connection (the
// clients' ends, in this same process, have ports of their own).
std::size_t serverSockets(unsigned short port) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd = std::stoi(entry.path().filename().string());
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            ++count;
    }
    return count;
}

// Refused clients that read their 503 and stay connected keep the server's side lingering for
// them; more of them than the budget allows close the oldest first, so the sockets the server
// holds stay within socketCap however many come.
TEST_F(ServerFixture, RefusalsLingeringForTheirClientsStayWithinTheSocketBudget) {
    const ServerLimits limits = smallCap(2, 2);
    start(limits);
    TestClient busy(port());
    busy.send("GET / HTTP/1.1\r\nHost: loc");
    TestClient busyToo(port());
    busyToo.send("GET / HTTP/1.1\r\nHost: loc");
    std::vector<std::unique_ptr<TestClient>> refused;
    for (int i = 0; i < 12; ++i) {
        refused.push_back(std::make_unique<TestClient>(port()));
        refused.back()->send(get("/"));
        ASSERT_EQ(refused.back()->readResponse().result(), http::status::service_unavailable);
    }
    EXPECT_LE(serverSockets(port()), 1 + socketCap(limits));
    busy.send("alhost\r\n\r\n");
    EXPECT_EQ(busy.readResponse().body(), "<p>index</p>");
}

// How the first refused client gets its answer: at once for a whole request, when its grace
// ends for an unfinished one (503) or for silence (408, whose place is given up as soon as the
// silence is answered, before the answer is written).
struct LingeringRefusal {
    std::string name;
    std::string sent;
    http::status status;
};

std::ostream& operator<<(std::ostream& out, const LingeringRefusal& r) {
    return out << r.name;
}

class AnsweredRefusal : public ServerFixture,
                        public ::testing::WithParamInterface<LingeringRefusal> {};

// One place, held by a request in progress, and one refusal. The refused client reads its
// answer and stays connected without closing, so the server's side lingers for it; its refusal
// place is free all the same, and the next newcomer is refused at once rather than left in the
// backlog until that lingering ends. The server's sockets tell the order: the lingering one is
// still open when the newcomer has its 503.
TEST_P(AnsweredRefusal, LeavesItsPlaceToTheNextNewcomerWhileItLingers) {
    ServerLimits limits = smallCap(1, 1);
    limits.newcomerGrace = 300ms;
    limits.idleTimeout = 60s;
    limits.requestTimeout = 60s;
    start(limits);
    TestClient holder(port());
    holder.send("GET / HTTP/1.1\r\nHost: loc");
    TestClient lingering(port());
    lingering.send(GetParam().sent);
    const ClientResponse first = lingering.readResponse();
    ASSERT_EQ(first.result(), GetParam().status);
    EXPECT_FALSE(first.keep_alive());

    TestClient newcomer(port());
    newcomer.send(get("/"));
    const ClientResponse refused = newcomer.readResponse();
    const std::size_t listenerHolderLingeringNewcomer = 4;
    EXPECT_EQ(serverSockets(port()), listenerHolderLingeringNewcomer)
        << "the newcomer was refused only once the lingering connection had closed";
    EXPECT_EQ(refused.result(), http::status::service_unavailable);
    EXPECT_EQ(refused[http::field::retry_after], "1");
    EXPECT_FALSE(refused.keep_alive());

    holder.send("alhost\r\n\r\n");
    EXPECT_EQ(holder.readResponse().body(), "<p>index</p>");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AnsweredRefusal,
    ::testing::Values(LingeringRefusal{"WholeRequest", get("/"), http::status::service_unavailable},
                      LingeringRefusal{"HeaderUnfinished", "GET / HTTP/1.1\r\nHost: loc",
                                       http::status::service_unavailable},
                      LingeringRefusal{"Silent", "", http::status::request_timeout}),
    [](const auto& info) { return info.param.name; });

// What a newcomer refused for want of a place sends, and how.
struct NewcomerCase {
    std::string name;
    std::string sent;     // at once
    std::string sentLate; // after its answer has come: the rest of a header finished late
    bool trickled;        // `sent` a byte at a time, each after a pause, until an answer comes
    http::status status;
};

std::ostream& operator<<(std::ostream& out, const NewcomerCase& c) {
    return out << c.name;
}

class RefusedNewcomer : public ServerFixture, public ::testing::WithParamInterface<NewcomerCase> {};

// The one place is held by a request in progress, which is never closed for a newcomer. A
// newcomer then keeps the grace it had on arrival, whatever it sends: when the grace ends it is
// answered, 408 if it sent nothing and 503 otherwise, told the connection closes, and closed.
// Its request limit is a minute and the client waits five seconds at most, so a deadline that
// a byte could put off would leave it without an answer.
TEST_P(RefusedNewcomer, IsAnsweredWhenItsGraceEndsWhateverItSends) {
    const NewcomerCase& c = GetParam();
    ServerLimits limits = smallCap(1, 4);
    limits.newcomerGrace = 300ms;
    limits.idleTimeout = 60s;
    limits.requestTimeout = 60s;
    start(limits);
    TestClient holder(port());
    holder.send("GET / HTTP/1.1\r\nHost: loc");

    TestClient newcomer(port());
    if (c.trickled) {
        bool answered = false;
        for (std::size_t sent = 0; sent < c.sent.size() && !answered; ++sent) {
            newcomer.send(c.sent.substr(sent, 1));
            answered = newcomer.waitForInput(1s);
        }
        ASSERT_TRUE(answered) << "still unanswered after the whole header";
    } else {
        newcomer.send(c.sent);
    }
    if (!c.sentLate.empty()) {
        ASSERT_TRUE(newcomer.waitForInput());
        newcomer.send(c.sentLate);
    }
    const ClientResponse response = newcomer.readResponse();
    EXPECT_EQ(response.result(), c.status);
    EXPECT_FALSE(response.keep_alive());
    EXPECT_EQ(response[http::field::connection], "close");
    EXPECT_TRUE(newcomer.waitForClose());

    holder.send("alhost\r\n\r\n");
    EXPECT_EQ(holder.readResponse().body(), "<p>index</p>");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedNewcomer,
    ::testing::Values(NewcomerCase{"WholeRequest", get("/"), "", false,
                                   http::status::service_unavailable},
                      NewcomerCase{"Silent", "", "", false, http::status::request_timeout},
                      NewcomerCase{"HeaderFinishedLate", "GET / HTTP/1.1\r\nHost: localhost\r\n",
                                   "\r\n", false, http::status::service_unavailable},
                      NewcomerCase{"HeaderTrickled",
                                   "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " +
                                       std::string(64, 'z') + "\r\n\r\n",
                                   "", true, http::status::service_unavailable}),
    [](const auto& info) { return info.param.name; });

// Four places and two refusals, a short grace, and an idle limit far beyond it: a connection
// that sends nothing goes only to make room.
ServerLimits shortGrace(std::chrono::milliseconds grace) {
    ServerLimits limits = smallCap(4, 2);
    limits.newcomerGrace = grace;
    limits.idleTimeout = 60s;
    return limits;
}

// Clients that connect, in this order, and send nothing yet.
std::vector<std::unique_ptr<TestClient>> connectAll(unsigned short port, int count) {
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < count; ++i)
        clients.push_back(std::make_unique<TestClient>(port));
    return clients;
}

void expectRequestTimeout(const ClientResponse& response) {
    EXPECT_EQ(response.result(), http::status::request_timeout);
    EXPECT_EQ(response.body(), "408 Request Timeout");
    EXPECT_FALSE(response.keep_alive());
}

struct SilentCrowd {
    std::string name;
    bool outOfDescriptors;
    // Which of the silent clients (the first four have the places, the next two wait to be
    // refused) are answered 408 and closed while the newcomer is served. Out of descriptors the
    // newcomer waits for the grace to end, and then whether the refusals' 408 or its retried
    // accept comes first decides which of the places' holders are closed for it, the oldest
    // always among them.
    std::vector<std::size_t> timedOut;
    // Whether the others keep their places: out of descriptors, more of them may be told 408.
    bool othersKeepTheirPlaces;
};

std::ostream& operator<<(std::ostream& out, const SilentCrowd& c) {
    return out << c.name;
}

class SilentConnections : public ServerFixture,
                          public ::testing::WithParamInterface<SilentCrowd> {};

// Connections that sent nothing within the grace give their places to a newcomer, and those
// waiting to be refused do not hold their refusal longer than that either: each is told 408
// before its close, never left with an empty reply, and reads it even when it sends its request
// afterwards. Out of descriptors, those already told are closed to free theirs.
TEST_P(SilentConnections, MakeRoomForANewcomerAndAreAnswered408) {
    const SilentCrowd& crowd = GetParam();
    start(shortGrace(300ms));
    {
        // Read once with descriptors to spare: the sanitizers' first look at a type may need one.
        TestClient before(port());
        before.send(get("/", "Connection: close\r\n"));
        EXPECT_EQ(before.readResponse().result(), http::status::ok);
        EXPECT_TRUE(before.waitForClose());
    }
    const std::vector<std::unique_ptr<TestClient>> silent = connectAll(port(), 6);
    std::optional<DescriptorHog> hog;
    if (crowd.outOfDescriptors) {
        hog.emplace();
        hog->release(1); // for the newcomer's own end
    }
    TestClient newcomer(port());
    newcomer.send(get("/pages/hello-world.html"));
    const ClientResponse response = newcomer.readResponse();
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(response.body(), "<p>hello</p>");
    hog.reset();

    for (std::size_t index = 0; index < silent.size(); ++index) {
        TestClient& client = *silent[index];
        const bool mustTimeOut = std::ranges::count(crowd.timedOut, index) > 0;
        if (mustTimeOut) {
            EXPECT_TRUE(client.waitForInput()) << index; // told without having to ask
        }
        client.send(get("/"));
        const ClientResponse answer = client.readResponse();
        if (mustTimeOut ||
            (!crowd.othersKeepTheirPlaces && answer.result() == http::status::request_timeout)) {
            expectRequestTimeout(answer);
            EXPECT_TRUE(client.waitForClose()) << index;
        } else {
            EXPECT_EQ(answer.body(), "<p>index</p>") << index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, SilentConnections,
                         ::testing::Values(SilentCrowd{"Enough", false, {0, 4, 5}, true},
                                           SilentCrowd{"Exhausted", true, {0, 4, 5}, false}),
                         [](const auto& info) { return info.param.name; });

// Clients that connect all at once, far beyond the cap, and send only after the grace: each is
// answered, with the page, a 503 or the 408 of a connection closed for its silence.
TEST_F(ServerFixture, ClientsThatWaitBeforeSendingAreEachAnswered) {
    start(shortGrace(200ms));
    const std::vector<std::unique_ptr<TestClient>> burst = connectAll(port(), 16);
    // The first to be told 408 shows the grace is over and newcomers are taking places.
    EXPECT_TRUE(burst.front()->waitForInput());
    for (auto& client : burst)
        client->send(get("/"));
    std::map<unsigned, int> statuses;
    for (auto& client : burst) {
        const ClientResponse response = client->readResponse();
        ++statuses[response.result_int()];
        EXPECT_TRUE(response.result() == http::status::ok ||
                    response.result() == http::status::service_unavailable ||
                    response.result() == http::status::request_timeout)
            << response.result_int();
    }
    EXPECT_GT(statuses[200], 0);
    EXPECT_GT(statuses[408], 0);
}

// Answered connections now idle make room before any other, oldest first, however new they are.
TEST_F(ServerFixture, AtTheCapIdleAnsweredConnectionsMakeRoomOldestFirst) {
    start(smallCap(3, 4));
    TestClient fresh(port());
    TestClient older(port());
    older.send(get("/"));
    EXPECT_EQ(older.readResponse().result(), http::status::ok);
    TestClient newer(port());
    newer.send(get("/"));
    EXPECT_EQ(newer.readResponse().result(), http::status::ok);

    TestClient newcomer(port());
    newcomer.send(get("/pages/hello-world.html"));
    EXPECT_EQ(newcomer.readResponse().body(), "<p>hello</p>");
    EXPECT_TRUE(older.waitForClose());
    newer.send(get("/"));
    EXPECT_EQ(newer.readResponse().body(), "<p>index</p>");
    fresh.send(get("/"));
    EXPECT_EQ(fresh.readResponse().body(), "<p>index</p>");
}

// The server closes an answer's file just after its last byte is sent, so a client may hold
// the answer a moment before the descriptor is free. A file-less answer that follows on the same
// connection shows the file is closed: the descriptors counted next are all there are.
void letTheLastFileClose(TestClient& client) {
    client.send(get("/missing"));
    EXPECT_EQ(client.readResponse().result(), http::status::not_found);
}

// Out of descriptors, accepting closes the oldest waiting connections to make room, so a new
// client is served at once rather than left in the backlog.
TEST_F(ServerFixture, OutOfDescriptorsANewClientIsServedInPlaceOfWaitingOnes) {
    start();
    std::vector<std::unique_ptr<TestClient>> waiting;
    for (int i = 0; i < 6; ++i) {
        waiting.push_back(std::make_unique<TestClient>(port()));
        waiting.back()->send(get("/"));
        EXPECT_EQ(waiting.back()->readResponse().result(), http::status::ok);
    }
    letTheLastFileClose(*waiting.back());
    {
        DescriptorHog hog;
        hog.release(1);
        TestClient newcomer(port()); // takes the one free descriptor, on this side
        newcomer.send(get("/pages/hello-world.html"));
        EXPECT_EQ(newcomer.readResponse().body(), "<p>hello</p>");
        EXPECT_TRUE(waiting.front()->waitForClose());
        waiting.back()->send(get("/"));
        EXPECT_EQ(waiting.back()->readResponse().body(), "<p>index</p>");
    }
    TestClient later(port());
    later.send(get("/"));
    EXPECT_EQ(later.readResponse().body(), "<p>index</p>");
}

// Out of descriptors a file that exists cannot be opened: that is a 503, never a 404, and the
// connection closes to give its descriptor back. Serving resumes once descriptors are free.
TEST_F(ServerFixture, OutOfDescriptorsAnExistingFileGetsServiceUnavailable) {
    start();
    TestClient asking(port());
    asking.send(get("/"));
    EXPECT_EQ(asking.readResponse().result(), http::status::ok);
    letTheLastFileClose(asking);
    {
        DescriptorHog hog;
        asking.send(get("/pages/hello-world.html"));
        const ClientResponse refused = asking.readResponse();
        EXPECT_EQ(refused.result(), http::status::service_unavailable);
        EXPECT_EQ(refused.body(), "503 Service Unavailable");
        EXPECT_EQ(refused[http::field::content_type], "text/plain; charset=utf-8");
        EXPECT_FALSE(refused.keep_alive());
        EXPECT_TRUE(asking.waitForClose());
    }
    TestClient later(port());
    later.send(get("/pages/hello-world.html"));
    EXPECT_EQ(later.readResponse().body(), "<p>hello</p>");
}

} // namespace
} // namespace velmora
