#include "http_session.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace velmora {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;

// Room for a typical browser request in the first read; the parser grows the buffer when needed.
constexpr std::size_t firstReadSize = 2048;

bool isHttpParseError(beast::error_code ec) {
    return ec.category() == beast::http::make_error_code(http::error::bad_target).category();
}

} // namespace

HttpSession::HttpSession(net::ip::tcp::socket socket, ServerContext& context)
    : stream_(std::move(socket)), context_(context) {
    context_.sessions.insert(this);
}

HttpSession::~HttpSession() {
    context_.sessions.erase(this);
    if (context_.stopping && context_.sessions.empty() && context_.onLastSessionGone)
        context_.onLastSessionGone();
}

void HttpSession::start() {
    waitForRequest();
}

void HttpSession::beginStop() {
    if (idle_)
        forceClose();
}

void HttpSession::forceClose() {
    beast::error_code ignored;
    stream_.socket().shutdown(net::socket_base::shutdown_both, ignored);
    stream_.close();
}

// Between requests the connection costs only the small buffer; the request timeout starts
// with the first byte, so an idle client and a slow one are told apart.
void HttpSession::waitForRequest() {
    if (context_.stopping)
        return closeAfterResponse();
    if (buffer_.size() > 0)
        return readRequest();
    idle_ = true;
    stream_.expires_after(context_.limits.idleTimeout);
    stream_.async_read_some(
        buffer_.prepare(firstReadSize),
        beast::bind_front_handler(&HttpSession::onFirstBytes, shared_from_this()));
}

void HttpSession::onFirstBytes(beast::error_code ec, std::size_t bytes) {
    idle_ = false;
    if (ec)
        return forceClose();
    buffer_.commit(bytes);
    readRequest();
}

void HttpSession::readRequest() {
    parser_.emplace();
    parser_->header_limit(context_.limits.headerLimit);
    parser_->body_limit(context_.limits.bodyLimit);
    stream_.expires_after(context_.limits.requestTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
}

void HttpSession::onRead(beast::error_code ec, std::size_t) {
    if (ec)
        return answerReadError(ec);
    send(handleRequest(parser_->get(), context_.siteFolder));
}

// A request the parser refused is answered once, then the connection is closed: after a framing
// error nothing more on it can be trusted. Closed, reset or timed-out connections get no answer.
void HttpSession::answerReadError(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
        !isHttpParseError(ec))
        return forceClose();
    http::status status = http::status::bad_request;
    if (ec == http::error::header_limit)
        status = http::status::request_header_fields_too_large;
    else if (ec == http::error::body_limit)
        status = http::status::payload_too_large;
    send(plainResponse(status, 11, false));
}

void HttpSession::send(Response response) {
    response_ = std::move(response);
    if (context_.stopping)
        response_.keep_alive(false);
    stream_.expires_after(context_.limits.writeTimeout);
    http::async_write(stream_, response_,
                      beast::bind_front_handler(&HttpSession::onWrite, shared_from_this()));
}

void HttpSession::onWrite(beast::error_code ec, std::size_t) {
    if (ec)
        return forceClose();
    if (response_.need_eof())
        return closeAfterResponse();
    response_ = {};
    waitForRequest();
}

// Half-closes first, so the client reads the whole response before it sees the end.
void HttpSession::closeAfterResponse() {
    beast::error_code ignored;
    stream_.socket().shutdown(net::socket_base::shutdown_send, ignored);
    stream_.close();
}

} // namespace velmora
