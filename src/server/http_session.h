// SPDX-License-Identifier: MIT
#pragma once

#include "connection_table.h"
#include "live_script.h"
#include "request_handler.h"
#include "server_limits.h"
#include "timeouts.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class LiveChannels;

// What the sessions of one running server share. Touched only on the server's own thread.
struct ServerContext {
    // The site folder's real path, resolved when the server started (siteRealPath).
    std::string siteFolder;
    ServerLimits limits;
    ConnectionTable connections;
    // Holds the sessions to their deadlines; set before the first session is made.
    DeadlineSweep* sweep = nullptr;
    // Closes a connection that frees its descriptor at once, if there is one; for a file that
    // could not be opened for want of descriptors.
    std::function<bool()> freeDescriptor;
    // Where channel requests are handed over; their connections then leave `connections`.
    LiveChannels* live = nullptr;
};

// One client connection: reads requests one after another, answers each with handleRequest and
// keeps the connection open while the client asks for that.
//
// Reads and writes are non-blocking calls made when the socket is ready, and each wait carries a
// deadline that the server's sweep checks (timeouts.h), so a request costs no timer system calls
// and an idle connection holds no buffer. That is why this loop is written here rather than taken
// from Beast's async_read/async_write with a timer per operation, as in its example server: with
// it, bench/serve/run.sh (wrk -t1 -c16, a 6 KB page) measured 38,000 to 48,000 requests a second
// against 30,600 to 37,300 for nginx with one worker (1.25x to 1.45x), about 1.4 KB per idle
// connection, and 6 us of user and 17 us of system time per request. A long answer is written in
// turns of bounded size, each followed by the other connections' turns, so a download never holds
// up a small page.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    using Clock = SessionClock::Clock;

    // What closing the connection for a newcomer means: `leaving` for one that has given its
    // place up already and only waits for its client to go (after a 408 or a 503), whose closing
    // frees a descriptor but no place; `first` for one answered at least once and now idle;
    // `later` for one closing after its answer; `silent` for one that has sent nothing since
    // longer than the newcomer grace (counted from when its client connected, however long it
    // then waited to be accepted), which is answered 408 first; `never` for one whose request may
    // be on its way or is being answered, and for those waiting to be refused.
    enum class Eviction { leaving, first, later, silent, never };

    HttpSession(boost::asio::ip::tcp::socket socket, ServerContext& context,
                Admission admission = Admission::serve);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void start();
    // True while the connection waits for a request (a new one that sent nothing yet, or
    // between requests) or for its client to go: closing it then loses no work.
    bool isWaiting() const;
    Eviction eviction(Clock::time_point now) const;
    // Gives up the connection for a newcomer: one that never sent a request is answered
    // "408 Request Timeout" and then closed as after any answer (its place is free at once),
    // any other is closed now.
    void makeRoom();
    // Closes the connection at once when it waits between requests; otherwise the request
    // being handled is answered and the connection closed after it.
    void beginStop();
    // Closes the connection now with an orderly shutdown of both directions, never a reset
    // (closeIfExpired resets a client that stopped reading).
    void closeOrderly();
    // Closes the connection when its current wait has outlasted its limit; one that never sent
    // a request is answered 408 first.
    void closeIfExpired(Clock::time_point now);
    // The connection's phase and deadline.
    const SessionClock& clock() const { return clock_; }

  private:
    void beginRequest();
    bool isSilent() const;
    void answerSilence();
    void releasePlace();
    void resumeWhenReady(boost::asio::socket_base::wait_type readiness,
                         void (HttpSession::*step)());
    void readAvailable();
    void parseBuffered();
    void answerOrReadOn();
    void headerArrived();
    void writeContinue();
    bool isRefusalOverdue(Clock::time_point now) const;
    void answerRefusal();
    Response answerRequest() const;
    Response answerFromSite(const Request& request) const;
    void answerParseError(boost::system::error_code ec);
    void openLiveChannel();
    bool isHeadRequest() const;
    bool requestHasArrived() const;
    void respond(Response response);
    void placeInsert();
    void startWriting();
    void continueLater(void (HttpSession::*step)());
    void writeResponse();
    bool clientTookBytes();
    void afterResponse();
    void closeAfterResponse();
    void drainInput();
    // An orderly close sends the end of the stream; otherwise the connection is reset.
    void closeSocket(bool orderly);

    boost::asio::ip::tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<DiscardedBody>> parser_;
    std::optional<Response> response_;
    std::optional<boost::beast::http::response_serializer<ResponseBody>> serializer_;
    // Only while a navigation's page is searched for the live script's place.
    std::optional<BodyEndSearch> search_;
    ServerContext& context_;
    std::uint64_t id_;
    Admission admission_;
    Clock::time_point connectedAt_;
    bool holdsPlace_ = true;
    bool answered_ = false;
    SessionClock clock_;
    std::size_t drained_ = 0;
    // How much of "100 Continue" went out for the request being read.
    std::size_t continueSent_ = 0;
    // What the system held unsent for the client when last looked at.
    std::size_t unsent_ = 0;
};

} // namespace velmora
