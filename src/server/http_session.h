// SPDX-License-Identifier: MIT
#pragma once

#include "crowd_memory.h"
#include "live_script.h"
#include "request_handler.h"
#include "server_limits.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class HttpSession;
class LiveChannels;

// What the sessions of one running server share. Touched only on the server's own thread.
struct ServerContext {
    std::string siteFolder;
    ServerLimits limits;
    // Every session by the order it was accepted in, so the oldest are found first.
    std::map<std::uint64_t, HttpSession*> sessions;
    std::uint64_t accepted = 0;
    // Sessions holding a place within the cap: open, and not yet closing after a 408 (closed ones
    // may wait a moment to be destroyed). Those accepted beyond the cap only to be refused hold
    // one of the `refusing` places instead, until their socket is closed.
    std::size_t open = 0;
    std::size_t refusing = 0;
    bool stopping = false;
    // Called when the last session ends after stopping began.
    std::function<void()> onLastSessionGone;
    // Closes a connection that frees its descriptor at once, if there is one; for a file that
    // could not be opened for want of descriptors.
    std::function<bool()> freeDescriptor;
    // Called when a connection that waited between requests starts receiving one: its deadline
    // is then the shorter request limit, which the sweep must not sleep past.
    std::function<void()> onRequestBegun;
    // Told the number of sessions whenever it changes.
    CrowdMemory memory;
    // Where channel requests are handed over; their connections then leave `sessions`.
    LiveChannels* live = nullptr;
};

// One client connection: reads requests one after another, answers each with handleRequest and
// keeps the connection open while the client asks for that.
//
// Reads and writes are non-blocking calls made when the socket is ready, and each wait carries a
// deadline that the server's sweep checks, so a request costs no timer system calls and an idle
// connection holds no buffer. That is why this loop is written here rather than taken from
// Beast's async_read/async_write with a timer per operation, as in its example server: with it,
// bench/serve/run.sh (wrk -t1 -c16, a 6 KB page) measured 38,000 to 48,000 requests a second
// against 30,600 to 37,300 for nginx with one worker (1.25x to 1.45x), about 1.4 KB per idle
// connection, and 6 us of user and 17 us of system time per request. A long answer is written in
// turns of bounded size, each followed by the other connections' turns, so a download never holds
// up a small page.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    using Clock = std::chrono::steady_clock;

    // A session within the cap serves the site; one beyond it reads its request and answers
    // "503 Service Unavailable" with Retry-After, so no client is left with an empty reply.
    enum class Admission { serve, refuse };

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
    // When the connection next needs the sweep: the deadline of one waiting between requests,
    // which stays put until a request begins (and `ServerContext::onRequestBegun` is called),
    // or never for one already closed; nothing for one at work, whose deadline moves with every
    // byte.
    std::optional<Clock::time_point> fixedDeadline() const;

  private:
    enum class Phase { idle, reading, writing, lingering, closed };

    void beginRequest();
    bool isSilent() const;
    void answerSilence();
    void releasePlace();
    void resumeWhenReady(boost::asio::socket_base::wait_type readiness,
                         void (HttpSession::*step)());
    void readAvailable();
    void parseBuffered();
    Response answerRequest() const;
    Response answerFromSite(const Request& request) const;
    void answerParseError(boost::system::error_code ec);
    void openLiveChannel();
    bool isHeadRequest() const;
    bool requestHasArrived() const;
    std::size_t& openCount();
    void respond(Response response);
    void placeInsert();
    void startWriting();
    void continueLater(void (HttpSession::*step)());
    void writeResponse();
    bool clientTookBytes();
    void afterResponse();
    void closeAfterResponse();
    void drainInput();
    void enterPhase(Phase phase, std::chrono::milliseconds limit);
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
    Phase phase_ = Phase::idle;
    Clock::time_point deadline_;
    std::size_t drained_ = 0;
    // What the system held unsent for the client when last looked at.
    std::size_t unsent_ = 0;
};

} // namespace velmora
