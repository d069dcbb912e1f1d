#include "web_server.h"

#include "http_session.h"
#include "log.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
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

std::string serverUrl(unsigned short port) {
    return "http://localhost:" + std::to_string(port);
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

// Listens on 127.0.0.1 only. SO_REUSEADDR lets a stopped server bind again while its old
// connections linger in TIME_WAIT; SO_REUSEPORT is never set, so a port another program
// listens on stays unavailable.
void bindLoopback(tcp::acceptor& acceptor, unsigned short port) {
    const tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
    error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        keepFromChildProcesses(acceptor.native_handle());
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        ec = wildcardListenerConflict(acceptor.local_endpoint().port());
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("Failed to create server socket on 127.0.0.1:" +
                                 std::to_string(port) + ": " + ec.message());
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

// One bound server: its listener, its sessions and the thread that runs them.
class RunningServer {
  public:
    RunningServer(const std::string& siteFolder, const ServerLimits& limits, unsigned short port)
        : context_{siteFolder, limits, {}, false, {}} {
        bindLoopback(acceptor_, port);
        port_ = acceptor_.local_endpoint().port();
        acceptNext();
        thread_ = std::thread([this] { io_.run(); });
    }

    ~RunningServer() {
        if (thread_.joinable())
            stop(std::chrono::milliseconds::zero());
    }

    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    unsigned short port() const { return port_; }

    // Returns once every connection is closed and the server's thread has ended.
    void stop(std::chrono::milliseconds grace) {
        net::post(io_, [this, grace] { beginStop(grace); });
        thread_.join();
    }

  private:
    void acceptNext() {
        acceptor_.async_accept(
            [this](error_code ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
    }

    void onAccept(error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || context_.stopping)
            return;
        if (isResourceShortage(ec))
            return retryAcceptLater();
        if (!ec) {
            keepFromChildProcesses(socket.native_handle());
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(std::move(socket), context_)->start();
            if (!sweeping_)
                scheduleSweep();
        }
        acceptNext();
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
            if (ec || context_.stopping)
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

    std::vector<HttpSession*> sessionsSnapshot() const {
        return {context_.sessions.begin(), context_.sessions.end()};
    }

    void beginStop(std::chrono::milliseconds grace) {
        context_.stopping = true;
        error_code ignored;
        acceptor_.close(ignored);
        retryTimer_.cancel();
        sweepTimer_.cancel();
        for (HttpSession* session : sessionsSnapshot())
            grace.count() > 0 ? session->beginStop() : session->forceClose();
        if (context_.sessions.empty())
            return;
        context_.onLastSessionGone = [this] { graceTimer_.cancel(); };
        graceTimer_.expires_after(grace);
        graceTimer_.async_wait([this](error_code ec) {
            if (!ec)
                closeRemainingSessions();
        });
    }

    void closeRemainingSessions() {
        for (HttpSession* session : sessionsSnapshot())
            session->forceClose();
    }

    // Declared first so that it outlives everything that may still hold a session.
    ServerContext context_;
    net::io_context io_{1};
    tcp::acceptor acceptor_{io_};
    net::steady_timer retryTimer_{io_};
    net::steady_timer graceTimer_{io_};
    net::steady_timer sweepTimer_{io_};
    unsigned short port_ = 0;
    bool sweeping_ = false;
    std::thread thread_;
};

struct WebServer::Impl {
    Impl(unsigned short port, BrowserOpener opener, ServerLimits limits)
        : port(port), opener(std::move(opener)), limits(limits) {}

    unsigned short port;
    BrowserOpener opener;
    ServerLimits limits;
    mutable std::mutex mutex;
    std::unique_ptr<RunningServer> server;
};

WebServer::WebServer(unsigned short port, BrowserOpener opener, ServerLimits limits)
    : impl_(std::make_unique<Impl>(port, std::move(opener), limits)) {}

// The application may end while a server runs: connections are closed at once, without the
// grace a user's stop gets, so exit never waits on a client.
WebServer::~WebServer() {
    std::lock_guard lock(impl_->mutex);
    impl_->server.reset();
}

void WebServer::startServer(const std::string& sitePath) {
    requireSiteDirectory(sitePath);
    std::string url;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->server)
            throw std::runtime_error("Web server is already running at " +
                                     serverUrl(impl_->server->port()));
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
    impl_->server.reset();
    logLine("Web server stopped.");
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
