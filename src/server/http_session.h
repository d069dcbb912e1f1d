#pragma once

#include "request_handler.h"
#include "web_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace velmora {

class HttpSession;

// What the sessions of one running server share. Touched only on the server's own thread.
struct ServerContext {
    std::string siteFolder;
    ServerLimits limits;
    std::unordered_set<HttpSession*> sessions;
    bool stopping = false;
    // Called when the last session ends after stopping began.
    std::function<void()> onLastSessionGone;
};

// One client connection: reads requests one after another, answers each with handleRequest and
// keeps the connection open while the client asks for that.
//
// Reads and writes are non-blocking calls made when the socket is ready, and each wait carries a
// deadline that the server's sweep checks, so a request costs no timer system calls and an idle
// connection holds no buffer.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    using Clock = std::chrono::steady_clock;

    HttpSession(boost::asio::ip::tcp::socket socket, ServerContext& context);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void start();
    // Closes the connection at once when it waits between requests; otherwise the request
    // being handled is answered and the connection closed after it.
    void beginStop();
    void forceClose();
    // Closes the connection when its current wait has outlasted its limit.
    void closeIfExpired(Clock::time_point now);

  private:
    enum class Phase { idle, reading, writing, lingering, closed };

    void beginRequest();
    void resumeWhenReady(boost::asio::socket_base::wait_type readiness,
                         void (HttpSession::*step)());
    void readAvailable();
    void parseBuffered();
    void answerParseError(boost::system::error_code ec);
    void respond(Response response);
    void writeResponse();
    void afterResponse();
    void closeAfterResponse();
    void drainInput();
    void enterPhase(Phase phase, std::chrono::milliseconds limit);

    boost::asio::ip::tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<DiscardedBody>> parser_;
    std::optional<Response> response_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
    ServerContext& context_;
    Phase phase_ = Phase::idle;
    Clock::time_point deadline_;
    std::size_t drained_ = 0;
};

} // namespace velmora
