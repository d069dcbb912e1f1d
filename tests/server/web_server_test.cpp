#include "test_support.h"
#include "web_server.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using namespace std::chrono_literals;
using test::canConnect;
using test::ClientResponse;
using test::ForeignListener;
using test::LogCapture;
using test::TempDir;
using test::TestClient;
using test::waitUntil;
using test::writeFile;

std::string get(const std::string& target, const std::string& extraHeaders = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "\r\n";
}

// Small size limits and a short stop grace; timeouts long enough that a busy machine never
// closes a connection a test still uses. Tests of the timeouts shorten them.
ServerLimits testLimits() {
    ServerLimits limits;
    limits.idleTimeout = 10s;
    limits.requestTimeout = 10s;
    limits.writeTimeout = 10s;
    limits.stopGrace = 300ms;
    limits.headerLimit = 4096;
    limits.bodyLimit = 64 * 1024;
    return limits;
}

class ServerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        writeFile(site / "index.html", "<p>index</p>");
        writeFile(site / "pages" / "hello-world.html", "<p>hello</p>");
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
    TempDir root;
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
    writeFile(root.path() / "file", "not a folder");
    EXPECT_THROW(server->startServer((root.path() / "file").string()), std::runtime_error);
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(openedUrls.empty());
    EXPECT_TRUE(log.lines().empty());
}

class PortTaken : public ServerFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(PortTaken, StartFailsWithTheSystemsReason) {
    ForeignListener other(GetParam(), 0);
    server = makeServer(other.port());
    try {
        server->startServer(site.string());
        FAIL() << "bound a port another program listens on";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("127.0.0.1:" + std::to_string(other.port())), std::string::npos)
            << message;
        EXPECT_NE(message.find("in use"), std::string::npos) << message;
    }
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(openedUrls.empty());
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Addresses, PortTaken, ::testing::Values("127.0.0.1", "0.0.0.0"));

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
    writeFile(site / "index.html", "<p>regenerated</p>");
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
        const ClientResponse response = client.readResponse();
        EXPECT_EQ(response.result(), GetParam().status);
        EXPECT_FALSE(response.keep_alive());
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
                       http::status::payload_too_large}),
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

TEST_F(ServerFixture, StopLetsARequestInFlightFinish) {
    ServerLimits limits = testLimits();
    limits.requestTimeout = 10s;
    limits.stopGrace = 10s;
    start(limits);
    const unsigned short bound = port();
    TestClient busy(bound);
    busy.send("GET /pages/hello-world.html HTTP/1.1\r\nHost: loc");
    TestClient idle(bound);
    idle.send(get("/"));
    EXPECT_EQ(idle.readResponse().result(), http::status::ok);

    auto stopped = std::async(std::launch::async, [this] { server->stopServer(); });
    ASSERT_TRUE(waitUntil([&] { return !canConnect(bound); }));
    EXPECT_TRUE(idle.waitForClose());
    EXPECT_EQ(stopped.wait_for(0s), std::future_status::timeout);

    busy.send("alhost\r\n\r\n");
    const ClientResponse response = busy.readResponse();
    EXPECT_EQ(response.body(), "<p>hello</p>");
    EXPECT_FALSE(response.keep_alive());
    EXPECT_TRUE(busy.waitForClose());
    ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(log.lines().back(), "Web server stopped.");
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

} // namespace
} // namespace velmora
