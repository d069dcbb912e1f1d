// SPDX-License-Identifier: MIT
#pragma once

#include "http_session.h"
#include "live_channel.h"
#include "server_limits.h"
#include "slot_blocks.h"
#include "timeouts.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

// One bound server: its listener, its sessions and the thread that runs them. After stop() it
// lives on, without a listener, until its last connection is gone.
//
// The thread opens and reads the site's files itself, so a site folder on a file system that
// stopped answering can hold it in one call for as long as the mount hangs. Nothing the window
// or the application's exit does waits on it longer than `ServerLimits::stuckThreadLimit`.
class RunningServer {
  public:
    // Binds 127.0.0.1:port (see bindLoopback for what it throws) and starts serving
    // `siteFolder`, a real path (siteRealPath), on a thread of its own.
    RunningServer(const std::string& siteFolder, const ServerLimits& limits, unsigned short port);
    // Closes every connection at once; never waits for a client. Joins the thread: for a server
    // whose thread may be stuck, see closeEverythingSoon and abandon.
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    unsigned short port() const { return port_; }

    // Returns once the listening socket is closed. Connections then wind down on the server's
    // thread: requests in flight get `grace` to finish. A thread that does not take the stop up
    // within the stuck-thread limit is taken for stuck: the port is freed from here, and the
    // thread winds down by itself whenever it moves again.
    void stop(std::chrono::milliseconds grace);

    // Has the server's thread close every connection at once, without waiting for it.
    void closeEverythingSoon();
    // True once the thread has ended; waits for that until `deadline` at most.
    bool finishesBy(std::chrono::steady_clock::time_point deadline) const;
    // For the application's exit only: frees the port of a server whose thread does not end, and
    // leaves the thread running and the server alive for good rather than wait on it.
    static void abandon(std::unique_ptr<RunningServer> server);

    // Hands the changed site paths to the live channels, on the server's thread.
    void announce(std::vector<std::string> sitePaths);
    // Has every live channel look at its page, on the server's thread.
    void announceEveryPage();

    // True once the last connection is gone and the thread has nothing left to do.
    bool hasFinished() const;

  private:
    void acceptNext();
    void onAccept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);
    static void prepare(boost::asio::ip::tcp::socket& socket);
    bool canPlaceNewcomer() const;
    bool admit(boost::asio::ip::tcp::socket& socket);
    std::shared_ptr<HttpSession> makeSession(boost::asio::ip::tcp::socket& socket,
                                             Admission admission);
    // What closing connections is for: a place within the cap, a descriptor soon (a silent
    // connection gives its own up once its client has read the 408), or one at once.
    enum class Room { place, descriptor, descriptorNow };
    static std::optional<int> evictionCost(HttpSession::Eviction kind, Room room);
    HttpSession* evictionCandidate(HttpSession::Clock::time_point now, Room room) const;
    std::size_t evict(std::size_t count, Room room);
    void retryAcceptLater();
    void beginStop(std::chrono::milliseconds grace);
    void closeEverything();
    void closeListener();
    void releaseListener();

    // Declared first so that it outlives everything that may still hold a session.
    ServerContext context_;
    // Before the loop, so the channels its handlers still hold can leave the registry.
    LiveChannels live_;
    // Where the sessions live (SlotBlocks says why). Before the loop, which may still hold
    // sessions when it is destroyed.
    SlotBlocks sessionSlots_{sizeof(HttpSession)};
    boost::asio::io_context io_{1};
    boost::asio::ip::tcp::acceptor acceptor_{io_};
    // A client accepted while its place was being taken by another; served as soon as one frees.
    std::optional<boost::asio::ip::tcp::socket> held_;
    boost::asio::steady_timer retryTimer_{io_};
    boost::asio::steady_timer graceTimer_{io_};
    DeadlineSweep sweep_{io_, context_.limits, context_.connections};
    unsigned short port_ = 0;
    // The listening descriptor, read from other threads by releaseListener; set before the
    // thread starts and never changed.
    int listenerDescriptor_ = -1;
    // Orders the thread's own close of the listener with a release from another thread.
    std::mutex listenerMutex_;
    bool listenerOpen_ = false; // guarded by listenerMutex_
    std::atomic<bool> listenerReleased_ = false;
    std::promise<void> threadEnded_;
    std::future<void> ended_ = threadEnded_.get_future();
    std::thread thread_;
};

} // namespace velmora
