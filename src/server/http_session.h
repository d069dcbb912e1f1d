#pragma once

#include "web_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "request_handler.h"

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
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(boost::asio::ip::tcp::socket socket, ServerContext& context);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void start();
    // Closes the connection at once when it waits between requests; otherwise the request
    // being handled is answered and the connection closed after it.
    void beginStop();
    void forceClose();

  private:
    void waitForRequest();
    void onFirstBytes(boost::beast::error_code ec, std::size_t bytes);
    void readRequest();
    void onRead(boost::beast::error_code ec, std::size_t bytes);
    void answerReadError(boost::beast::error_code ec);
    void send(Response response);
    void onWrite(boost::beast::error_code ec, std::size_t bytes);
    void closeAfterResponse();

    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<DiscardedBody>> parser_;
    Response response_;
    ServerContext& context_;
    bool idle_ = false;
};

} // namespace velmora
