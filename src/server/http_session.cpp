// SPDX-License-Identifier: MIT
#include "http_session.h"

#include "live_channel.h"
#include "live_script.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#ifdef __linux__
#include <linux/sockios.h>
#endif

namespace velmora {

namespace http = boost::beast::http;
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using error_code = boost::system::error_code;

// Room for a typical browser request in one read; the buffer grows when a request is larger.
constexpr std::size_t readSize = 2048;

// How much of an answer one connection writes before the others get their turn: a few chunks of
// a file, so no turn reads much from disk or holds the thread long.
constexpr std::size_t writeTurnBytes = 2 * ResponseBody::chunkSize;

// How many bytes a closing connection reads from the client, at most, while it waits for the
// client to finish (for `lingerTime`).
constexpr std::size_t lingerLimit = 1024 * 1024;

// Bytes written to the socket that its client has not taken yet; the largest value when the
// system does not tell, which makes every later count look like progress never came.
std::size_t unsentBytes(int fd) {
    int bytes = 0;
#if defined(__linux__)
    if (::ioctl(fd, SIOCOUTQ, &bytes) == 0)
        return static_cast<std::size_t>(bytes);
#elif defined(SO_NWRITE)
    socklen_t length = sizeof bytes;
    if (::getsockopt(fd, SOL_SOCKET, SO_NWRITE, &bytes, &length) == 0)
        return static_cast<std::size_t>(bytes);
#endif
    return std::numeric_limits<std::size_t>::max();
}

// How long ago the client connected, as the system tells it (on Linux, from the moment the
// connection was made, however long it then waited to be accepted, and whatever it sent
// meanwhile). The time since the last byte sent counts from the connection's birth as long as
// nothing was sent on it, which holds until the session answers. Elsewhere the count starts at
// accept.
HttpSession::Clock::duration timeSinceConnected(int fd) {
#ifdef __linux__
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0)
        return std::chrono::milliseconds(info.tcpi_last_data_sent);
#endif
    (void)fd;
    return {};
}

bool isHttpParseError(error_code ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category();
}

} // namespace

HttpSession::HttpSession(net::ip::tcp::socket socket, ServerContext& context, Admission admission)
    : socket_(std::move(socket)), context_(context),
      id_(context.connections.join(*this, admission)), admission_(admission),
      connectedAt_(Clock::now() - timeSinceConnected(socket_.native_handle())),
      clock_(context.limits, *context.sweep) {}

HttpSession::~HttpSession() {
    if (!clock_.isClosed()) // the server's loop ended with the connection open
        context_.connections.socketReleased();
    releasePlace();
    context_.connections.leave(id_);
}

void HttpSession::start() {
    error_code ec;
    socket_.non_blocking(true, ec);
    if (ec)
        return closeOrderly();
    // A refused newcomer is answered within the grace it had on arrival, whatever it sends
    // meanwhile: a client trickling its header a byte at a time cannot keep a refusal place.
    if (admission_ == Admission::refuse)
        clock_.holdTo(connectedAt_ + context_.limits.newcomerGrace);
    beginRequest();
}

void HttpSession::beginStop() {
    if (isWaiting())
        closeOrderly();
}

bool HttpSession::isWaiting() const {
    return clock_.phase() == SessionPhase::idle || clock_.phase() == SessionPhase::lingering;
}

// The system is asked whether a request has arrived only for a connection that could go: the
// question costs a call, and a crowd of connections is asked it for every newcomer.
HttpSession::Eviction HttpSession::eviction(Clock::time_point now) const {
    if (clock_.phase() == SessionPhase::lingering)
        return holdsPlace_ && admission_ == Admission::serve ? Eviction::later : Eviction::leaving;
    if (clock_.phase() != SessionPhase::idle || admission_ == Admission::refuse)
        return Eviction::never;
    if (!answered_ && now - connectedAt_ < context_.limits.newcomerGrace)
        return Eviction::never;
    if (requestHasArrived())
        return Eviction::never;
    return answered_ ? Eviction::first : Eviction::silent;
}

void HttpSession::makeRoom() {
    if (isSilent())
        return answerSilence();
    closeOrderly();
}

// Waiting for its first request and nothing of it received.
bool HttpSession::isSilent() const {
    return clock_.phase() == SessionPhase::idle && !answered_;
}

// A client that sent nothing in time still reads why its connection ends, even one that sends
// its request later: the answer is already there, and the lingering close reads that request so
// the system does not reset the connection over it. The place goes to the next client at once.
void HttpSession::answerSilence() {
    releasePlace();
    respond(plainResponseWithoutRequest(http::status::request_timeout, httpVersion11, false));
}

void HttpSession::releasePlace() {
    if (!holdsPlace_)
        return;
    holdsPlace_ = false;
    context_.connections.releasePlace(admission_);
}

// An idle connection whose next request the system holds but the session has not read yet.
bool HttpSession::requestHasArrived() const {
    error_code ec;
    return clock_.phase() == SessionPhase::idle && socket_.available(ec) > 0 && !ec;
}

void HttpSession::closeOrderly() {
    closeSocket(true);
}

// A client that took no bytes for the whole write limit is reset rather than closed: an orderly
// close would leave the system holding the unsent rest of the answer for as long as the client
// keeps its window shut.
void HttpSession::closeIfExpired(Clock::time_point now) {
    if (!clock_.hasExpired(now))
        return;
    if (clock_.phase() == SessionPhase::writing && clientTookBytes())
        return;
    if (isSilent())
        return answerSilence();
    if (isRefusalOverdue(now))
        return answerRefusal();
    closeSocket(clock_.phase() != SessionPhase::writing);
}

// A refused newcomer whose grace is over while its request is still on the way: it is told now,
// without waiting for the rest.
bool HttpSession::isRefusalOverdue(Clock::time_point now) const {
    return admission_ == Admission::refuse && clock_.phase() == SessionPhase::reading &&
           clock_.hasExpired(now);
}

// The refusal names the request's version once the parser has read it, HTTP/1.1 before that.
void HttpSession::answerRefusal() {
    const unsigned version = parser_->is_header_done() ? parser_->get().version() : httpVersion11;
    respond(plainResponseWithoutRequest(http::status::service_unavailable, version, false,
                                        isHeadRequest()));
}

void HttpSession::closeSocket(bool orderly) {
    if (clock_.isClosed())
        return;
    clock_.close();
    releasePlace();
    context_.connections.socketReleased();
    error_code ignored;
    if (orderly)
        socket_.shutdown(net::socket_base::shutdown_both, ignored);
    else
        socket_.set_option(net::socket_base::linger(true, 0), ignored);
    socket_.close(ignored);
}

// Bytes of a pipelined request may already wait in the buffer; otherwise the connection is idle
// and gives its buffer back until the client speaks again.
void HttpSession::beginRequest() {
    if (clock_.isClosed())
        return;
    if (context_.connections.isStopping())
        return closeAfterResponse();
    parser_.emplace();
    continueSent_ = 0;
    parser_->header_limit(context_.limits.headerLimit);
    parser_->body_limit(context_.limits.bodyLimit);
    if (buffer_.size() > 0) {
        clock_.enter(SessionPhase::reading);
        return parseBuffered();
    }
    clock_.enter(SessionPhase::idle);
    readAvailable();
}

// Waits until the socket is ready, then resumes with `step`, unless the wait failed or the
// connection was closed meanwhile.
void HttpSession::resumeWhenReady(net::socket_base::wait_type readiness,
                                  void (HttpSession::*step)()) {
    socket_.async_wait(readiness, [self = shared_from_this(), step](error_code ec) {
        if (ec || self->clock_.isClosed())
            return self->closeOrderly();
        ((*self).*step)();
    });
}

// Reads before waiting: a busy client's next request is often there already, and then no
// readiness wait is needed. A connection that turns out idle gives its buffer back meanwhile.
void HttpSession::readAvailable() {
    // Request bodies are dropped as they are parsed, so only a header or a chunk-size line
    // (whose extensions the parser does not limit) can make unparsed input pile up.
    const std::size_t cap = context_.limits.headerLimit + readSize;
    if (buffer_.size() >= cap)
        return answerParseError(http::error::buffer_overflow);
    error_code ec;
    const std::size_t bytes =
        socket_.read_some(buffer_.prepare(std::min(readSize, cap - buffer_.size())), ec);
    if (ec == net::error::would_block || ec == net::error::try_again) {
        // A newcomer that waited out its grace in the backlog, silent, is told so at once.
        if (isSilent() && clock_.hasExpired(Clock::now()))
            return answerSilence();
        if (buffer_.size() == 0)
            buffer_.shrink_to_fit();
        return resumeWhenReady(net::socket_base::wait_read, &HttpSession::readAvailable);
    }
    if (ec) // the end of input or a reset: no request left to answer
        return closeOrderly();
    buffer_.commit(bytes);
    if (clock_.phase() == SessionPhase::idle)
        clock_.enter(SessionPhase::reading);
    parseBuffered();
}

// The header is looked at once, as soon as it is whole and before any of the body is read.
void HttpSession::parseBuffered() {
    error_code ec;
    while (buffer_.size() > 0 && !parser_->is_done()) {
        const bool hadHeader = parser_->is_header_done();
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more)
            break;
        if (ec)
            return answerParseError(ec);
        if (!hadHeader && parser_->is_header_done())
            return headerArrived();
    }
    answerOrReadOn();
}

void HttpSession::answerOrReadOn() {
    if (!parser_->is_done()) {
        if (isRefusalOverdue(Clock::now()))
            return answerRefusal();
        return resumeWhenReady(net::socket_base::wait_read, &HttpSession::readAvailable);
    }
    const Request& request = parser_->get();
    if (admission_ == Admission::serve && isLiveChannelRequest(request))
        return openLiveChannel();
    respond(answerRequest());
}

// The header tells how the body ends; one that cannot say is answered and the connection closed
// before anything of the body is read, since whatever follows could be read as another request.
// A refused newcomer is answered here too: nothing of its body changes its answer. A client that
// waits for leave to send its body gets it now.
void HttpSession::headerArrived() {
    const Request& header = parser_->get();
    if (const std::optional<http::status> problem = framingProblem(header))
        return respond(
            plainResponseWithoutRequest(*problem, header.version(), false, isHeadRequest()));
    if (admission_ == Admission::refuse)
        return answerRefusal();
    if (!parser_->is_done() && expectsContinue(header))
        return writeContinue();
    parseBuffered();
}

// The interim answer is written like any other, a part at a time as the socket takes it; the
// request's own deadline covers it.
void HttpSession::writeContinue() {
    static constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    while (continueSent_ < interim.size()) {
        error_code ec;
        const std::string_view rest = interim.substr(continueSent_);
        continueSent_ += socket_.write_some(net::buffer(rest.data(), rest.size()), ec);
        if (ec == net::error::would_block || ec == net::error::try_again)
            return resumeWhenReady(net::socket_base::wait_write, &HttpSession::writeContinue);
        if (ec)
            return closeOrderly();
    }
    parseBuffered();
}

Response HttpSession::answerRequest() const {
    const Request& request = parser_->get();
    if (admission_ == Admission::refuse)
        return plainResponseWithoutRequest(http::status::service_unavailable, request.version(),
                                           false, request.method() == http::verb::head);
    return withLiveScript(request, answerFromSite(request), context_.siteFolder);
}

// The site's answer is a 503 only when the file could not be opened for want of descriptors:
// one is then taken from a connection that can give it up at once, and the file opened again,
// so a crowd of connections being closed does not turn into refusals for the newcomers.
Response HttpSession::answerFromSite(const Request& request) const {
    Response response = handleRequest(request, context_.siteFolder);
    if (response.result() == http::status::service_unavailable && context_.freeDescriptor &&
        context_.freeDescriptor())
        response = handleRequest(request, context_.siteFolder);
    return response;
}

// The parser knows the method once it has read the request line. Before that (a header too
// large for it, say) the method is the first token of the bytes it left unparsed.
bool HttpSession::isHeadRequest() const {
    const auto method = parser_->get().method_string();
    if (!method.empty())
        return method == "HEAD";
    const std::string_view unparsed(static_cast<const char*>(buffer_.data().data()),
                                    buffer_.size());
    return unparsed.starts_with("HEAD ");
}

// From here the connection belongs to the live channels: it is no longer one of the server's
// connections, so it neither counts against their cap nor is ever closed as idle.
void HttpSession::openLiveChannel() {
    if (!isOwnPageRequest(parser_->get()))
        return respond(plainResponseWithoutRequest(http::status::forbidden,
                                                   parser_->get().version(), false, false));
    clock_.close();
    releasePlace();
    context_.connections.socketReleased();
    context_.live->open(std::move(socket_), parser_->release());
}

// A request the parser refused is answered once, then the connection is closed: after a framing
// error nothing more on it can be trusted. It may have no version yet, so the answer is HTTP/1.1.
void HttpSession::answerParseError(error_code ec) {
    http::status status = http::status::bad_request;
    if (ec == http::error::header_limit)
        status = http::status::request_header_fields_too_large;
    else if (ec == http::error::body_limit)
        status = http::status::payload_too_large;
    else if (!isHttpParseError(ec))
        return closeOrderly();
    respond(plainResponseWithoutRequest(status, httpVersion11, false, isHeadRequest()));
}

void HttpSession::respond(Response response) {
    response_.emplace(std::move(response));
    if (context_.connections.isStopping())
        response_->keep_alive(false);
    clock_.enter(SessionPhase::writing);
    if (response_->body().awaitsInsertPlace())
        return placeInsert();
    startWriting();
}

// The page is searched a turn's worth at a time, like a long answer is written, so a large one
// holds up no other connection. Its client is not waiting on itself meanwhile.
void HttpSession::placeInsert() {
    ResponseBody::value_type& body = response_->body();
    if (!search_)
        search_.emplace(body.fileSize);
    clock_.renew();
    if (!search_->advance(body.file.native_handle(), writeTurnBytes))
        return continueLater(&HttpSession::placeInsert);
    body.insertAt = search_->place();
    search_.reset();
    startWriting();
}

void HttpSession::startWriting() {
    serializer_.emplace(*response_);
    writeResponse();
}

// Writes what the socket takes now, up to one turn's worth, and waits for room only when it is
// full. The write deadline counts from the last byte the client accepted, so a download that
// keeps moving is never cut off, however long it takes.
void HttpSession::writeResponse() {
    std::size_t written = 0;
    while (!serializer_->is_done()) {
        if (written >= writeTurnBytes)
            return continueLater(&HttpSession::writeResponse);
        error_code ec;
        const std::size_t bytes = http::write_some(socket_, *serializer_, ec);
        if (bytes > 0)
            clock_.renew();
        written += bytes;
        if (ec == net::error::would_block || ec == net::error::try_again) {
            unsent_ = unsentBytes(socket_.native_handle());
            return resumeWhenReady(net::socket_base::wait_write, &HttpSession::writeResponse);
        }
        if (ec) // the client went, or the file ended before its announced length
            return closeOrderly();
    }
    afterResponse();
}

// While the server waits for room, the client may still be taking what the system holds for it:
// that is progress too, and it renews the deadline.
bool HttpSession::clientTookBytes() {
    const std::size_t unsent = unsentBytes(socket_.native_handle());
    if (unsent >= unsent_)
        return false;
    unsent_ = unsent;
    clock_.renew();
    return true;
}

// Queues the rest of the work behind the work that is waiting now.
void HttpSession::continueLater(void (HttpSession::*step)()) {
    net::post(socket_.get_executor(), [self = shared_from_this(), step] {
        if (!self->clock_.isClosed())
            ((*self).*step)();
    });
}

// The next request is started from the loop rather than from here: a client that keeps its
// requests coming can then neither deepen the stack nor keep other connections waiting.
void HttpSession::afterResponse() {
    const bool keepAlive = !response_->need_eof();
    answered_ = true;
    serializer_.reset();
    response_.reset(); // an idle connection keeps no copy of the last file
    if (!keepAlive)
        return closeAfterResponse();
    net::post(socket_.get_executor(), [self = shared_from_this()] { self->beginRequest(); });
}

// Half-closes, then reads and drops what the client still sends until it closes too. Closing
// with unread input would make the system reset the connection, and a client could lose the
// response it has not read yet: a 413 for an upload in progress, say.
void HttpSession::closeAfterResponse() {
    if (clock_.isClosed() || clock_.phase() == SessionPhase::lingering)
        return;
    // A refusal's place goes to the next newcomer as soon as its answer is written, and the
    // hold on it ends: lingering only lets the client read the answer.
    if (admission_ == Admission::refuse) {
        releasePlace();
        clock_.holdTo(Clock::time_point::max());
    }
    error_code ignored;
    socket_.shutdown(net::socket_base::shutdown_send, ignored);
    buffer_.clear();
    buffer_.shrink_to_fit();
    drained_ = 0;
    clock_.enter(SessionPhase::lingering);
    drainInput();
}

void HttpSession::drainInput() {
    char scratch[4096];
    for (;;) {
        error_code ec;
        const std::size_t bytes = socket_.read_some(net::buffer(scratch), ec);
        const bool wouldBlock = ec == net::error::would_block || ec == net::error::try_again;
        if (wouldBlock && !context_.connections.isStopping()) {
            return resumeWhenReady(net::socket_base::wait_read, &HttpSession::drainInput);
        }
        drained_ += bytes;
        if (ec || drained_ > lingerLimit)
            return closeOrderly();
    }
}

} // namespace velmora
