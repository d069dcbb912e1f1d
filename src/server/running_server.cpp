// SPDX-License-Identifier: MIT
#include "running_server.h"

#include "crowd_memory.h"
#include "loopback_listener.h"

#include <boost/asio/post.hpp>

#include <cerrno>
#include <future>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

// How long the accept loop rests when the process has run out of descriptors, so it does not
// spin while connections are being closed.
constexpr std::chrono::milliseconds acceptRetryDelay{50};

// Connections closed when accept finds no descriptor left: one for the new connection, the
// others for the files it and its neighbours are about to open.
constexpr std::size_t descriptorRelief = 4;

constexpr int unsentLimit = 128 * 1024;

bool isResourceShortage(const error_code& ec) {
    return ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
           ec == net::error::no_memory || ec.value() == ENFILE;
}

} // namespace

RunningServer::RunningServer(const std::string& siteFolder, const ServerLimits& limits,
                             unsigned short port)
    : context_{.siteFolder = siteFolder,
               .limits = limits,
               .connections =
                   ConnectionTable(connectionCap(limits), limits.maxRefused, socketCap(limits))},
      live_(context_.siteFolder) {
    context_.live = &live_;
    context_.sweep = &sweep_;
    context_.freeDescriptor = [this] { return evict(1, Room::descriptorNow) > 0; };
    // Posted, so it runs once the leaving session's buffers are freed, not before.
    context_.connections.whenCrowdGone([this] { net::post(io_, returnFreeMemory); });
    bindLoopback(acceptor_, port);
    port_ = acceptor_.local_endpoint().port();
    listenerDescriptor_ = acceptor_.native_handle();
    listenerOpen_ = true;
    acceptNext();
    thread_ = std::thread([this] {
        io_.run();
        threadEnded_.set_value();
    });
}

RunningServer::~RunningServer() {
    closeEverythingSoon();
    thread_.join();
}

// The promise is shared with the posted stop: a stuck thread may run it long after this returns.
void RunningServer::stop(std::chrono::milliseconds grace) {
    auto listenerClosed = std::make_shared<std::promise<void>>();
    std::future<void> closed = listenerClosed->get_future();
    net::post(io_, [this, grace, listenerClosed] {
        beginStop(grace);
        listenerClosed->set_value();
    });
    if (closed.wait_for(context_.limits.stuckThreadLimit) != std::future_status::ready)
        releaseListener();
}

void RunningServer::closeEverythingSoon() {
    net::post(io_, [this] { closeEverything(); });
}

bool RunningServer::finishesBy(std::chrono::steady_clock::time_point deadline) const {
    return ended_.wait_until(deadline) == std::future_status::ready;
}

bool RunningServer::hasFinished() const {
    return ended_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Only at the application's exit: the thread may wake at any time and use the server, so it is
// never freed. Kept in a list, reachable, so a leak checker does not report it; the process is
// ending and takes both with it.
void RunningServer::abandon(std::unique_ptr<RunningServer> server) {
    static std::mutex mutex;
    static auto* abandoned = new std::vector<std::unique_ptr<RunningServer>>;
    server->releaseListener();
    server->thread_.detach();
    std::lock_guard lock(mutex);
    abandoned->push_back(std::move(server));
}

void RunningServer::announce(std::vector<std::string> sitePaths) {
    net::post(io_, [this, paths = std::move(sitePaths)] { live_.announce(paths); });
}

void RunningServer::announceEveryPage() {
    net::post(io_, [this] { live_.announceEveryPage(); });
}

// A client is accepted only when it can be answered: below the cap, in place of a connection
// that can make room, or with a 503. Otherwise it waits in the backlog, as does one accepted
// meanwhile that finds no place (held until one comes).
void RunningServer::acceptNext() {
    if (held_ && !admit(*held_))
        return retryAcceptLater();
    held_.reset();
    if (!canPlaceNewcomer())
        return retryAcceptLater();
    acceptor_.async_accept(
        [this](error_code ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
}

void RunningServer::onAccept(error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || context_.connections.isStopping() ||
        listenerReleased_)
        return;
    if (isResourceShortage(ec))
        return evict(descriptorRelief, Room::descriptor) > 0 ? acceptNext() : retryAcceptLater();
    if (!ec) {
        prepare(socket);
        if (!admit(socket))
            held_.emplace(std::move(socket));
    }
    acceptNext();
}

// A client that stops reading is sent no more than `unsentLimit` beyond what its network has
// taken. Without it the system lets the bytes queued for one connection grow to megabytes, and a
// crowd of clients that read nothing would have the server copy whole pages into the system's
// buffers, keeping every other client waiting meanwhile. Bytes on their way are not counted, so
// a download that moves is as fast as before.
void RunningServer::prepare(tcp::socket& socket) {
    keepFromChildProcesses(socket.native_handle());
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
#ifdef TCP_NOTSENT_LOWAT
    const int limit = unsentLimit;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit);
#endif
}

bool RunningServer::canPlaceNewcomer() const {
    const auto now = HttpSession::Clock::now();
    if (!context_.connections.hasSocketRoom() &&
        evictionCandidate(now, Room::descriptorNow) == nullptr)
        return false;
    return !context_.connections.isFull() || context_.connections.canRefuse() ||
           evictionCandidate(now, Room::place) != nullptr;
}

// Starts a session on `socket`, serving or refusing; false, with the socket left as it was,
// when neither is possible now. The sockets stay within their budget (socketCap): one that
// waits for its client to read a 503 or 408 goes first, then one answered and idle.
bool RunningServer::admit(tcp::socket& socket) {
    if (!context_.connections.hasSocketRoom() && evict(1, Room::descriptorNow) == 0)
        return false;
    Admission admission = Admission::serve;
    if (context_.connections.isFull() && evict(1, Room::place) == 0) {
        if (!context_.connections.canRefuse())
            return false;
        admission = Admission::refuse;
    }
    makeSession(socket, admission)->start();
    sweep_.ensure();
    return true;
}

// In a slot of `sessionSlots_` rather than the allocator's heap.
std::shared_ptr<HttpSession> RunningServer::makeSession(tcp::socket& socket, Admission admission) {
    void* slot = sessionSlots_.take();
    HttpSession* session = nullptr;
    try {
        session = new (slot) HttpSession(std::move(socket), context_, admission);
    } catch (...) {
        sessionSlots_.give(slot);
        throw;
    }
    // The shared count is made apart; should that fail, the deleter still runs.
    return std::shared_ptr<HttpSession>(session, [this](HttpSession* ended) {
        ended->~HttpSession();
        sessionSlots_.give(ended);
    });
}

// What closing a connection of this kind costs when `room` is wanted, or nothing when it would
// not help: one that has given its place up already frees a descriptor but no place, and a
// silent one keeps its descriptor until its client has read the 408.
std::optional<int> RunningServer::evictionCost(HttpSession::Eviction kind, Room room) {
    using Eviction = HttpSession::Eviction;
    switch (kind) {
    case Eviction::leaving:
        return room == Room::place ? std::nullopt : std::optional(0);
    case Eviction::first:
        return 1;
    case Eviction::later:
        return 2;
    case Eviction::silent:
        return room == Room::descriptorNow ? std::nullopt : std::optional(2);
    case Eviction::never:
        break;
    }
    return std::nullopt;
}

// The connection to close for `room`: the cheapest kind first, and the oldest of that kind.
HttpSession* RunningServer::evictionCandidate(HttpSession::Clock::time_point now, Room room) const {
    const int cheapest = room == Room::place ? 1 : 0;
    HttpSession* chosen = nullptr;
    int chosenCost = std::numeric_limits<int>::max();
    for (const auto& [id, session] : context_.connections.oldestFirst()) {
        const std::optional<int> cost = evictionCost(session->eviction(now), room);
        if (!cost || *cost >= chosenCost)
            continue;
        chosen = session;
        chosenCost = *cost;
        if (chosenCost == cheapest)
            break;
    }
    return chosen;
}

// A place is free at once; a descriptor too, except where a silent connection is answered 408
// first: it keeps its descriptor while it lingers for its client, and is the first closed when
// one is missing meanwhile. The session object goes a moment later.
std::size_t RunningServer::evict(std::size_t count, Room room) {
    const auto now = HttpSession::Clock::now();
    std::size_t evicted = 0;
    for (; evicted < count; ++evicted) {
        HttpSession* session = evictionCandidate(now, room);
        if (!session)
            break;
        session->makeRoom();
    }
    return evicted;
}

void RunningServer::retryAcceptLater() {
    retryTimer_.expires_after(acceptRetryDelay);
    retryTimer_.async_wait([this](error_code ec) {
        if (!ec && !context_.connections.isStopping())
            acceptNext();
    });
}

// The sweep goes on while connections drain, so a client that stops reading is still cut off by
// its own deadline before the grace ends.
void RunningServer::beginStop(std::chrono::milliseconds grace) {
    context_.connections.beginStopping();
    closeListener();
    held_.reset();
    retryTimer_.cancel();
    live_.closeAll();
    for (HttpSession* session : context_.connections.snapshot())
        session->beginStop();
    if (context_.connections.isEmpty()) {
        sweep_.cancel();
        return;
    }
    context_.connections.whenEmptied([this] {
        graceTimer_.cancel();
        sweep_.cancel();
    });
    graceTimer_.expires_after(grace);
    graceTimer_.async_wait([this](error_code ec) {
        if (!ec)
            closeEverything();
    });
}

void RunningServer::closeEverything() {
    context_.connections.beginStopping();
    closeListener();
    held_.reset();
    retryTimer_.cancel();
    graceTimer_.cancel();
    sweep_.cancel();
    live_.closeAll();
    for (HttpSession* session : context_.connections.snapshot())
        session->closeOrderly();
}

// On the server's thread. Under the mutex, so a release never meets a descriptor number this has
// given back already.
void RunningServer::closeListener() {
    std::lock_guard lock(listenerMutex_);
    error_code ignored;
    acceptor_.close(ignored);
    listenerOpen_ = false;
}

// Frees the port of a server whose thread is stuck, from another thread, while the acceptor
// stays the stuck thread's. Closing the descriptor here would be unsound: its number could be
// handed to the next file anyone opens, and the thread's own close later would close that file.
// Instead dup2 puts an unbound socket in its place in one step: the number stays open and the
// acceptor's, so whatever the thread later does with it (an accept, which fails and is not
// retried once `listenerReleased_` is set, the reactor's deregistration, the close) acts on the
// placeholder alone. The listening socket loses its only reference (children never inherit it),
// so the system closes it, frees the port and drops it from the reactor's epoll set. Without a
// descriptor to spare, a shutdown at least stops the listening where the system allows it, as
// Linux does.
void RunningServer::releaseListener() {
    std::lock_guard lock(listenerMutex_);
    if (!listenerOpen_ || listenerReleased_)
        return;
    listenerReleased_ = true;
    const int placeholder = ::socket(AF_INET, SOCK_STREAM, 0);
    if (placeholder < 0) {
        ::shutdown(listenerDescriptor_, SHUT_RDWR);
        return;
    }
    ::dup2(placeholder, listenerDescriptor_);
    keepFromChildProcesses(listenerDescriptor_);
    ::close(placeholder);
}

} // namespace velmora
