#include "web_server.h"

#include "descriptor_limit.h"
#include "http_session.h"
#include "live_channel.h"
#include "log.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

// How long the accept loop rests when the process has run out of descriptors, so it does not
// spin while connections are being closed.
constexpr std::chrono::milliseconds acceptRetryDelay{50};

// Waiting connections closed when accept finds no descriptor left: one for the new connection,
// the others for the files it and its neighbours are about to open.
constexpr std::size_t descriptorRelief = 4;

bool isResourceShortage(const error_code& ec) {
    return ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
           ec == net::error::no_memory || ec.value() == ENFILE;
}

// A quarter of the shortest limit, so a deadline is enforced at most a quarter late.
std::chrono::milliseconds sweepInterval(const ServerLimits& limits) {
    const auto shortest =
        std::min({limits.idleTimeout, limits.requestTimeout, limits.writeTimeout});
    return std::clamp(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(1000));
}

// The preview address with the port actually bound (tests let the system pick one).
std::string serverUrl(unsigned short port) {
    const std::string_view host = previewUrl.substr(0, previewUrl.rfind(':') + 1);
    return std::string(host) + std::to_string(port);
}

void requireSiteDirectory(const std::string& sitePath) {
    std::error_code ec;
    if (!std::filesystem::is_directory(sitePath, ec))
        throw std::runtime_error("Site directory does not exist: " + sitePath);
}

// Programs this process starts (the browser opener, say) must not inherit the server's
// sockets: a copy of the listener would keep the port bound after the server stopped.
void keepFromChildProcesses(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// On BSD-derived systems such as macOS, SO_REUSEADDR lets a socket bind 127.0.0.1:port while
// another program listens on 0.0.0.0:port, quietly taking that program's loopback traffic. A
// second socket with the same option, bound to the wildcard address, collides only with an
// existing wildcard binding: exactly that program. Linux refuses the first bind already, and
// there the probe, made before listen(), does not disturb our own socket.
error_code wildcardListenerConflict(unsigned short port) {
    net::io_context scratch;
    tcp::acceptor probe(scratch);
    error_code ec;
    probe.open(tcp::v4(), ec);
    if (!ec)
        probe.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        probe.bind(tcp::endpoint(net::ip::address_v4::any(), port), ec);
    return ec == net::error::address_in_use ? ec : error_code{};
}

// Names the step that failed, so "open: Too many open files" is told apart from "bind:
// Address already in use".
[[noreturn]] void failToBind(const char* step, const std::string& address, unsigned short port,
                             const error_code& ec) {
    throw std::runtime_error("Failed to create server socket on " + address + ":" +
                             std::to_string(port) + ": " + step + ": " + ec.message());
}

// Browsers, and many other clients, try ::1 first for "localhost": a program listening on
// [::1]:port, or on [::]:port, would be sent the preview's traffic. A probe bound there (for IPv6
// only, so it cannot meet our own IPv4 socket) finds out. SO_REUSEADDR makes it collide with a
// listener alone, not with connections lingering from earlier. Without IPv6 nothing collides.
void requireFreeIpv6Loopback(unsigned short port) {
    net::io_context scratch;
    tcp::acceptor probe(scratch);
    error_code ec;
    probe.open(tcp::v6(), ec);
    if (ec)
        return;
    probe.set_option(net::ip::v6_only(true), ec);
    probe.set_option(net::socket_base::reuse_address(true), ec);
    probe.bind(tcp::endpoint(net::ip::address_v6::loopback(), port), ec);
    if (ec == net::error::address_in_use)
        failToBind("bind", "[::1]", port, ec);
}

// Listens on 127.0.0.1 only. SO_REUSEADDR lets a stopped server bind again while its old
// connections linger in TIME_WAIT; SO_REUSEPORT is never set, so a port another program
// listens on stays unavailable.
void bindLoopback(tcp::acceptor& acceptor, unsigned short port) {
    const tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
    error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (ec)
        failToBind("open", "127.0.0.1", port, ec);
    keepFromChildProcesses(acceptor.native_handle());
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        ec = wildcardListenerConflict(acceptor.local_endpoint().port());
    if (ec)
        failToBind("bind", "127.0.0.1", port, ec);
    requireFreeIpv6Loopback(acceptor.local_endpoint().port());
    acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        failToBind("listen", "127.0.0.1", port, ec);
}

// Each connection may hold a socket and the file it is sent; the other half of the descriptors
// stays for the rest of the application.
std::size_t connectionCap(const ServerLimits& limits) {
    return std::max<std::size_t>(1, std::min(limits.maxConnections, openFileLimit(SIZE_MAX) / 2));
}

// A browser that cannot be shown must not undo a server that is running.
void openWith(const BrowserOpener& opener, const std::string& url) {
    if (!opener)
        return;
    try {
        opener(url);
    } catch (const std::exception& error) {
        logLine(std::string("Could not open browser: ") + error.what());
    }
}

} // namespace

// One bound server: its listener, its sessions and the thread that runs them. After stop() it
// lives on, without a listener, until its last connection is gone.
class RunningServer {
  public:
    RunningServer(const std::string& siteFolder, const ServerLimits& limits, unsigned short port)
        : context_{siteFolder, limits, {}, 0, 0, false, {}}, live_(siteFolder),
          cap_(connectionCap(limits)) {
        context_.live = &live_;
        bindLoopback(acceptor_, port);
        port_ = acceptor_.local_endpoint().port();
        acceptNext();
        thread_ = std::thread([this] {
            io_.run();
            finished_ = true;
        });
    }

    // Closes every connection at once; never waits for a client.
    ~RunningServer() {
        net::post(io_, [this] { closeEverything(); });
        thread_.join();
    }

    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    unsigned short port() const { return port_; }

    // Returns once the listening socket is closed. Connections then wind down on the server's
    // thread: requests in flight get `grace` to finish.
    void stop(std::chrono::milliseconds grace) {
        std::promise<void> listenerClosed;
        net::post(io_, [this, grace, &listenerClosed] {
            beginStop(grace);
            listenerClosed.set_value();
        });
        listenerClosed.get_future().wait();
    }

    void announce(std::vector<std::string> sitePaths) {
        net::post(io_, [this, paths = std::move(sitePaths)] { live_.announce(paths); });
    }

    // True once the last connection is gone and the thread has nothing left to do.
    bool hasFinished() const { return finished_; }

  private:
    // A client is accepted only when it can be answered: below the cap, in place of a connection
    // that can make room, or with a 503. Otherwise it waits in the backlog, as does one accepted
    // meanwhile that finds no place (held until one comes).
    void acceptNext() {
        if (held_ && !admit(*held_))
            return retryAcceptLater();
        held_.reset();
        if (!canPlaceNewcomer())
            return retryAcceptLater();
        acceptor_.async_accept(
            [this](error_code ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
    }

    void onAccept(error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || context_.stopping)
            return;
        if (isResourceShortage(ec))
            return evict(descriptorRelief) > 0 ? acceptNext() : retryAcceptLater();
        if (!ec) {
            prepare(socket);
            if (!admit(socket))
                held_.emplace(std::move(socket));
        }
        acceptNext();
    }

    static void prepare(tcp::socket& socket) {
        keepFromChildProcesses(socket.native_handle());
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
    }

    bool canPlaceNewcomer() const {
        return context_.open < cap_ || context_.refusing < context_.limits.maxRefused ||
               evictionCandidate(HttpSession::Clock::now()) != nullptr;
    }

    // Starts a session on `socket`, serving or refusing; false, with the socket left as it was,
    // when neither is possible now.
    bool admit(tcp::socket& socket) {
        HttpSession::Admission admission = HttpSession::Admission::serve;
        if (context_.open >= cap_ && evict(1) == 0) {
            if (context_.refusing >= context_.limits.maxRefused)
                return false;
            admission = HttpSession::Admission::refuse;
        }
        std::make_shared<HttpSession>(std::move(socket), context_, admission)->start();
        if (!sweeping_)
            scheduleSweep();
        return true;
    }

    // The connection a newcomer may displace: one answered and idle before one closing after its
    // answer or silent beyond the grace, the oldest of either kind first.
    HttpSession* evictionCandidate(HttpSession::Clock::time_point now) const {
        HttpSession* later = nullptr;
        for (const auto& [id, session] : context_.sessions) {
            const HttpSession::Eviction eviction = session->eviction(now);
            if (eviction == HttpSession::Eviction::first)
                return session;
            if (eviction == HttpSession::Eviction::later && !later)
                later = session;
        }
        return later;
    }

    // Closing frees the descriptor at once; the session object goes a moment later.
    std::size_t evict(std::size_t count) {
        const auto now = HttpSession::Clock::now();
        std::size_t closed = 0;
        for (; closed < count; ++closed) {
            HttpSession* session = evictionCandidate(now);
            if (!session)
                break;
            session->forceClose();
        }
        return closed;
    }

    void retryAcceptLater() {
        retryTimer_.expires_after(acceptRetryDelay);
        retryTimer_.async_wait([this](error_code ec) {
            if (!ec && !context_.stopping)
                acceptNext();
        });
    }

    // One timer for all connections: every so often each session's deadline is compared with
    // the clock, which costs far less than arming a timer for every read and write. It runs
    // only while there are connections, so an unused server never wakes up.
    void scheduleSweep() {
        sweeping_ = true;
        sweepTimer_.expires_after(sweepInterval(context_.limits));
        sweepTimer_.async_wait([this](error_code ec) {
            sweeping_ = false;
            if (ec)
                return;
            closeExpiredSessions();
            if (!context_.sessions.empty())
                scheduleSweep();
        });
    }

    void closeExpiredSessions() {
        const auto now = HttpSession::Clock::now();
        for (HttpSession* session : sessionsSnapshot())
            session->closeIfExpired(now);
    }

    // Oldest first.
    std::vector<HttpSession*> sessionsSnapshot() const {
        std::vector<HttpSession*> sessions;
        sessions.reserve(context_.sessions.size());
        for (const auto& [id, session] : context_.sessions)
            sessions.push_back(session);
        return sessions;
    }

    // The sweep goes on while connections drain, so a client that stops reading is still cut
    // off by its own deadline before the grace ends.
    void beginStop(std::chrono::milliseconds grace) {
        context_.stopping = true;
        error_code ignored;
        acceptor_.close(ignored);
        held_.reset();
        retryTimer_.cancel();
        live_.closeAll();
        for (HttpSession* session : sessionsSnapshot())
            session->beginStop();
        if (context_.sessions.empty()) {
            sweepTimer_.cancel();
            return;
        }
        context_.onLastSessionGone = [this] {
            graceTimer_.cancel();
            sweepTimer_.cancel();
        };
        graceTimer_.expires_after(grace);
        graceTimer_.async_wait([this](error_code ec) {
            if (!ec)
                closeEverything();
        });
    }

    void closeEverything() {
        context_.stopping = true;
        error_code ignored;
        acceptor_.close(ignored);
        held_.reset();
        retryTimer_.cancel();
        graceTimer_.cancel();
        sweepTimer_.cancel();
        live_.closeAll();
        for (HttpSession* session : sessionsSnapshot())
            session->forceClose();
    }

    // Declared first so that it outlives everything that may still hold a session.
    ServerContext context_;
    // Before the loop, so the channels its handlers still hold can leave the registry.
    LiveChannels live_;
    std::size_t cap_;
    net::io_context io_{1};
    tcp::acceptor acceptor_{io_};
    // A client accepted while its place was being taken by another; served as soon as one frees.
    std::optional<tcp::socket> held_;
    net::steady_timer retryTimer_{io_};
    net::steady_timer graceTimer_{io_};
    net::steady_timer sweepTimer_{io_};
    unsigned short port_ = 0;
    bool sweeping_ = false;
    std::atomic<bool> finished_ = false;
    std::thread thread_;
};

struct WebServer::Impl {
    Impl(unsigned short port, BrowserOpener opener, ServerLimits limits)
        : port(port), opener(std::move(opener)), limits(limits) {}

    // Servers stopped with connections still winding down, kept until their thread ends.
    void releaseFinished() {
        std::erase_if(draining, [](const auto& old) { return old->hasFinished(); });
    }

    unsigned short port;
    BrowserOpener opener;
    ServerLimits limits;
    mutable std::mutex mutex;
    std::unique_ptr<RunningServer> server;
    std::vector<std::unique_ptr<RunningServer>> draining;
};

WebServer::WebServer(unsigned short port, BrowserOpener opener, ServerLimits limits)
    : impl_(std::make_unique<Impl>(port, std::move(opener), limits)) {}

// The application may end while a server runs: connections are closed at once, without the
// grace a user's stop gets, so exit never waits on a client.
WebServer::~WebServer() {
    std::lock_guard lock(impl_->mutex);
    impl_->server.reset();
    impl_->draining.clear();
}

void WebServer::startServer(const std::string& sitePath) {
    requireSiteDirectory(sitePath);
    std::string url;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->server)
            throw std::runtime_error("Web server is already running at " +
                                     serverUrl(impl_->server->port()));
        impl_->releaseFinished();
        impl_->server = std::make_unique<RunningServer>(sitePath, impl_->limits, impl_->port);
        url = serverUrl(impl_->server->port());
    }
    // Outside the lock: the opener is the caller's code and may ask this server questions.
    logLine("Web server started at " + url);
    openWith(impl_->opener, url);
}

void WebServer::stopServer() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->server)
        return;
    impl_->server->stop(impl_->limits.stopGrace);
    impl_->draining.push_back(std::move(impl_->server));
    impl_->releaseFinished();
    logLine("Web server stopped.");
}

void WebServer::announceChanges(std::vector<std::string> sitePaths) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->server)
        impl_->server->announce(std::move(sitePaths));
}

bool WebServer::isListening() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->server != nullptr;
}

unsigned short WebServer::port() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->server ? impl_->server->port() : impl_->port;
}

} // namespace velmora
