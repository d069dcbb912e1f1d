// SPDX-License-Identifier: MIT
#include "file_version.h"
#include "live_channel.h"
#include "live_script.h"
#include "test_support.h"
#include "web_server.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;
using testkit::channelTarget;
using testkit::ClientResponse;
using testkit::LiveClient;
using testkit::LogCapture;
using testkit::TempFolder;
using testkit::TestClient;
using testkit::writeBytes;

constexpr char staleVersion[] = "0123456789abcdef";

// What a tab holding version `from` hears when its page's file is at `to`.
std::string changed(const std::string& from, const std::string& to) {
    return "changed " + from + " " + to;
}

class LiveFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(site / "index.html", "<body>index</body>");
        writeBytes(site / "pages" / "hello-world.html", "<body>hello</body>");
        writeBytes(site / "pages" / "other.html", "<body>other</body>");
    }

    void start(ServerLimits limits = {}) {
        limits.stopGrace = 300ms;
        server = std::make_unique<WebServer>(0, nullptr, limits);
        server->startServer(site.string());
    }

    unsigned short port() const { return server->port(); }

    std::string versionOf(const std::string& page) const {
        return fileVersion((site / page.substr(1)).string());
    }

    // A channel for `page` as the page's script opens it, served at `version` (current: "").
    std::unique_ptr<LiveClient> channel(const std::string& page, std::string version = "") {
        if (version.empty())
            version = versionOf(page);
        auto client = std::make_unique<LiveClient>(port(), channelTarget(page, version));
        EXPECT_TRUE(client->accepted()) << page;
        return client;
    }

    // Written beside the page and renamed over it, as the generator does.
    void rewrite(const std::string& page, const std::string& text) {
        const fs::path file = site / page.substr(1);
        writeBytes(file.string() + ".new", text);
        fs::rename(file.string() + ".new", file);
    }

    ClientResponse getPage(const std::string& target) {
        TestClient client(port());
        client.send("GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        return client.readResponse();
    }

    LogCapture log;
    TempFolder root;
    fs::path site = root.path() / "Notes site";
    std::unique_ptr<WebServer> server;
};

struct PlainRequest {
    std::string name;
    std::string headers;
};

std::ostream& operator<<(std::ostream& out, const PlainRequest& r) {
    return out << r.name;
}

class ReservedPath : public LiveFixture, public ::testing::WithParamInterface<PlainRequest> {};

// Only a WebSocket upgrade opens a channel; a file placed at the path by hand is served as any.
TEST_P(ReservedPath, WithoutAnUpgradeMapsToTheSiteFolder) {
    start();
    const std::string request = "GET " + std::string(liveChannelPath) +
                                " HTTP/1.1\r\nHost: localhost\r\n" + GetParam().headers + "\r\n";
    TestClient client(port());
    client.send(request);
    EXPECT_EQ(client.readResponse().result(), http::status::not_found);

    writeBytes(site / liveChannelPath.substr(1), "placed by hand");
    client.send(request);
    const ClientResponse placed = client.readResponse();
    EXPECT_EQ(placed.result(), http::status::ok);
    EXPECT_EQ(placed.body(), "placed by hand");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ReservedPath,
    ::testing::Values(PlainRequest{"Plain", ""},
                      PlainRequest{"EventStream", "Accept: text/event-stream\r\n"},
                      PlainRequest{"UpgradeWithoutConnection",
                                   "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"},
                      PlainRequest{"BrowserNavigation", "Sec-Fetch-Dest: document\r\n"},
                      PlainRequest{"OtherUpgrade", "Connection: Upgrade\r\nUpgrade: h2c\r\n"}));

struct Handshake {
    std::string host;   // "{port}" stands for the server's port
    std::string origin; // "" sends none
    bool accepted;
};

std::ostream& operator<<(std::ostream& out, const Handshake& h) {
    return out << h.host << " from " << h.origin;
}

std::string withPort(std::string text, unsigned short port) {
    const std::size_t at = text.find("{port}");
    return at == std::string::npos ? text : text.replace(at, 6, std::to_string(port));
}

class ChannelOrigin : public LiveFixture, public ::testing::WithParamInterface<Handshake> {};

TEST_P(ChannelOrigin, OnlyThePreviewsOwnPagesOpenAChannel) {
    start();
    const Handshake& h = GetParam();
    LiveClient client(port(), channelTarget("/index.html", staleVersion), withPort(h.host, port()),
                      withPort(h.origin, port()));
    EXPECT_EQ(client.accepted(), h.accepted);
    if (h.accepted) {
        // Served at an old version: told of the current one.
        EXPECT_EQ(client.next().message, changed(staleVersion, versionOf("/index.html")));
    } else {
        EXPECT_EQ(client.status(), 403u);
        EXPECT_EQ(getPage("/").body(), "<body>index</body>");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Origins, ChannelOrigin,
    ::testing::Values(Handshake{"localhost:{port}", "http://localhost:{port}", true},
                      Handshake{"127.0.0.1:{port}", "http://127.0.0.1:{port}", true},
                      Handshake{"LOCALHOST:{port}", "http://localhost:{port}", true},
                      Handshake{"evil.example:{port}", "http://evil.example:{port}", false},
                      Handshake{"localhost:{port}", "http://evil.example", false},
                      Handshake{"localhost:{port}", "http://localhost:9", false},
                      Handshake{"localhost:{port}", "http://127.0.0.1:{port}", false},
                      Handshake{"localhost:{port}", "https://localhost:{port}", false},
                      Handshake{"localhost:{port}", "null", false},
                      Handshake{"localhost:{port}", "", false}));

// Stopping is the witness for the tabs that must stay quiet: channels end in the order the
// server's thread takes the work, so a message sent before the stop would arrive first.
TEST_F(LiveFixture, AChangeReachesTheTabsOfItsPageOnly) {
    start();
    auto hello = channel("/pages/hello-world.html");
    auto helloAgain = channel("/pages/hello-world.html");
    auto index = channel("/index.html");
    auto other = channel("/pages/other.html");

    const std::string served = versionOf("/pages/hello-world.html");
    rewrite("/pages/hello-world.html", "<body>hello again</body>");
    server->announceChanges({"/pages/./hello-world.html", "/pages/other.html", "/gone.html"});
    const std::string now = versionOf("/pages/hello-world.html");
    EXPECT_EQ(hello->next().message, changed(served, now));
    EXPECT_EQ(helloAgain->next().message, changed(served, now));

    server->stopServer();
    for (LiveClient* quiet : {index.get(), other.get()}) {
        const LiveClient::Event event = quiet->next();
        EXPECT_EQ(event.message, "");
        EXPECT_TRUE(event.error);
    }
}

// After Generate Site nothing says which files changed: every tab looks at its own page, and
// only those whose file was replaced since they were served hear of it.
TEST_F(LiveFixture, EveryPageAnnouncedTellsTheTabsOfRewrittenPagesOnly) {
    start();
    auto hello = channel("/pages/hello-world.html");
    auto index = channel("/index.html");
    auto other = channel("/pages/other.html");

    const std::string helloServed = versionOf("/pages/hello-world.html");
    const std::string indexServed = versionOf("/index.html");
    rewrite("/pages/hello-world.html", "<body>hello again</body>");
    rewrite("/index.html", "<body>index again</body>");
    server->announceEveryPage();
    EXPECT_EQ(hello->next().message, changed(helloServed, versionOf("/pages/hello-world.html")));
    EXPECT_EQ(index->next().message, changed(indexServed, versionOf("/index.html")));

    server->stopServer();
    const LiveClient::Event event = other->next();
    EXPECT_EQ(event.message, "");
    EXPECT_TRUE(event.error);
}

struct SaveRounds {
    std::string name;
    std::vector<int> saves; // rewrites of the page before each announcement
    bool everyPage;         // announced as after Generate Site, not by path
};

std::ostream& operator<<(std::ostream& out, const SaveRounds& r) {
    return out << r.name;
}

// Reads the messages of `tab` until one tells of version `last`, each following on from the one
// before it, starting at `held`; how many came.
std::size_t chainUpTo(LiveClient& tab, std::string held, const std::string& last) {
    std::size_t messages = 0;
    while (held != last) {
        const std::string message = tab.next().message;
        const std::string expected = changed(held, "");
        if (!message.starts_with(expected))
            throw std::runtime_error("\"" + message + "\" does not follow on from " + held);
        held = message.substr(expected.size());
        ++messages;
    }
    return messages;
}

class RepeatedChanges : public LiveFixture, public ::testing::WithParamInterface<SaveRounds> {};

// A channel carries as many changes as come, each naming the version the tab holds and the one
// after it, so the tab can tell a message it missed; an announcement that finds no new version
// sends nothing. An announcement is taken on the server's thread, so one that found nothing may
// still see the next round's first save: a round's saves come as one message or as a few, never
// more than were made. Stopping is the witness that nothing else came.
TEST_P(RepeatedChanges, EachMessageFollowsOnFromTheOneBefore) {
    start();
    const std::string page = "/pages/hello-world.html";
    auto tab = channel(page);
    std::string held = versionOf(page);
    int written = 0;
    for (const int saves : GetParam().saves) {
        for (int i = 0; i < saves; ++i)
            rewrite(page, "<body>save " + std::to_string(++written) + "</body>");
        if (GetParam().everyPage)
            server->announceEveryPage();
        else
            server->announceChanges({page});
        if (saves == 0)
            continue;
        const std::string now = versionOf(page);
        const std::size_t messages = chainUpTo(*tab, held, now);
        EXPECT_GE(messages, 1u);
        EXPECT_LE(messages, static_cast<std::size_t>(saves));
        held = now;
    }
    server->stopServer();
    const LiveClient::Event end = tab->next();
    EXPECT_EQ(end.message, "");
    EXPECT_TRUE(end.error);
}

INSTANTIATE_TEST_SUITE_P(Rounds, RepeatedChanges,
                         ::testing::Values(SaveRounds{"OneSave", {1}, false},
                                           SaveRounds{"SavesAnnouncedApart", {1, 1, 1}, false},
                                           SaveRounds{"TwoSavesOneAnnouncement", {2}, false},
                                           SaveRounds{"AnnouncedWithoutASave", {1, 0, 0, 1}, false},
                                           SaveRounds{"NothingSaved", {0, 0}, false},
                                           SaveRounds{"EveryPageAnnounced", {1, 0, 2}, true}),
                         [](const auto& info) { return info.param.name; });

// Saves announced faster than the tab reads collapse into fewer messages, never more: whatever
// arrives is one chain from the served version to the last, and a tab that comes back at that
// last version hears nothing.
TEST_F(LiveFixture, ChangesAnnouncedInABurstArriveAsOneChain) {
    start();
    const std::string page = "/pages/other.html";
    auto tab = channel(page);
    const std::string held = versionOf(page);
    for (int i = 0; i < 20; ++i) {
        rewrite(page, "<body>burst " + std::to_string(i) + "</body>");
        server->announceChanges({page});
    }
    const std::string last = versionOf(page);
    EXPECT_LE(chainUpTo(*tab, held, last), 20u);
    auto back = channel(page, last);
    server->stopServer();
    for (LiveClient* quiet : {tab.get(), back.get()}) {
        const LiveClient::Event end = quiet->next();
        EXPECT_EQ(end.message, "");
        EXPECT_TRUE(end.error);
    }
}

TEST_F(LiveFixture, AChannelCatchesUpOnAChangeItMissedAcrossARestart) {
    start();
    EXPECT_EQ(channel("/", staleVersion)->next().message,
              changed(staleVersion, versionOf("/index.html")));
    const std::string served = versionOf("/pages/hello-world.html");
    auto current = channel("/pages/hello-world.html", served);

    server->stopServer();
    EXPECT_TRUE(current->next().error);
    rewrite("/pages/hello-world.html", "<body>changed while stopped</body>");
    server->announceChanges({"/pages/hello-world.html"}); // not listening: ignored
    server->startServer(site.string());
    EXPECT_EQ(channel("/pages/hello-world.html", served)->next().message,
              changed(served, versionOf("/pages/hello-world.html")));
}

TEST_F(LiveFixture, OneChannelOverTheCapIsClosedForGoodUntilOneLeaves) {
    start();
    std::vector<std::unique_ptr<LiveClient>> open;
    for (std::size_t i = 0; i < maxLiveChannels; ++i)
        open.push_back(channel("/index.html"));

    auto extra = channel("/index.html", staleVersion);
    const LiveClient::Event refused = extra->next();
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(refused.closeCode, static_cast<unsigned short>(websocket::close_code::policy_error));
    EXPECT_EQ(getPage("/pages/other.html").body(), "<body>other</body>");

    open.front()->close();
    // The server notices the closed channel on its own thread; a stale version makes an admitted
    // channel answer at once, so each try ends with a reload or a refusal.
    const bool admitted = testkit::waitUntil([&] {
        return channel("/index.html", staleVersion)->next().message.starts_with("changed ");
    });
    EXPECT_TRUE(admitted);
}

// With room for two connections and a short idle limit, channels stay open past the limit and
// leave both places to the pages.
TEST_F(LiveFixture, ChannelsTakeNoPlaceOfPagesAndNeverExpireAsIdle) {
    start({.idleTimeout = 200ms, .maxConnections = 2});
    std::vector<std::unique_ptr<LiveClient>> channels;
    for (int i = 0; i < 3; ++i)
        channels.push_back(channel("/pages/other.html"));

    TestClient idle(port());
    idle.send("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(idle.readResponse().result(), http::status::ok);
    EXPECT_TRUE(idle.waitForClose());
    TestClient first(port());
    TestClient second(port());
    for (TestClient* client : {&first, &second}) {
        client->send("GET /index.html HTTP/1.1\r\nHost: localhost\r\n\r\n");
        EXPECT_EQ(client->readResponse().body(), "<body>index</body>");
    }

    const std::string served = versionOf("/pages/other.html");
    rewrite("/pages/other.html", "<body>other, changed</body>");
    server->announceChanges({"/pages/other.html"});
    for (const auto& client : channels)
        EXPECT_EQ(client->next().message, changed(served, versionOf("/pages/other.html")));
}

TEST_F(LiveFixture, StopEndsEveryChannelAtOnce) {
    start();
    auto first = channel("/index.html");
    auto second = channel("/pages/hello-world.html");
    server->stopServer();
    EXPECT_TRUE(first->next().error);
    EXPECT_TRUE(second->next().error);
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(log.lines().back(), "Web server stopped.");
}

TEST(LiveChannelRequest, IsAWebSocketUpgradeAtTheChannelsPath) {
    const std::pair<std::string, bool> targets[] = {
        {"/.velmora/live", true},
        {"/.velmora/live/pages/a.html?v=1", true},
        {"/.velmora/./live/index.html", true},
        {"/.velmora/livex", false},
        {"/.velmora/live/../../index.html", false},
        {"/.velmora", false},
        {"/pages/a.html", false},
    };
    for (const auto& [target, expected] : targets) {
        Request request{http::verb::get, target, 11};
        request.set(http::field::host, "localhost");
        request.set(http::field::connection, "Upgrade");
        request.set(http::field::upgrade, "websocket");
        request.set(http::field::sec_websocket_version, "13");
        request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        EXPECT_EQ(isLiveChannelRequest(request), expected) << target;
    }
}

} // namespace
} // namespace velmora
