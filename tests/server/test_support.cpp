// SPDX-License-Identifier: MIT
#include "test_support.h"

#include "live_script.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velmora::testkit {

namespace http = boost::beast::http;
namespace {

// A whole number of seconds, because the client's constructor divides it by 1000 for timeval and
// leaves the microseconds at zero: 5000 gives 5 s, but 1500 would give only 1 s.
constexpr int waitMilliseconds = 5000;

sockaddr_in loopbackAddress(const std::string& address, unsigned short port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    return addr;
}

// Reads errno, so call it directly after the failing call, before another call can overwrite the
// reason.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it runs at least once even with a zero timeout,
    // and one that comes true during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TestClient::TestClient(unsigned short port, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        fail("socket");
    // Set before connecting, so the window the client announces is small from the start.
    if (receiveBuffer > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in addr = loopbackAddress("127.0.0.1", port);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        fail("connect to port " + std::to_string(port));
    // Once these expire, a blocked recv or send returns -1: send, receive and readResponse turn
    // that into an exception, waitForClose into false.
    timeval timeout{waitMilliseconds / 1000, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

TestClient::~TestClient() {
    if (fd_ >= 0)
        ::close(fd_);
}

void TestClient::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The kernel may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL,
        // writing to a connection the server has closed would raise SIGPIPE and end the whole test
        // process instead of throwing.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0)
            fail("send");
        sent += static_cast<std::size_t>(n);
    }
}

// Parses what pending_ holds before reading the socket, and leaves there whatever follows the
// response, so pipelined answers come out one per call, in order.
ClientResponse TestClient::readResponse(bool toHeadRequest) {
    boost::beast::http::response_parser<boost::beast::http::string_body> parser;
    // An answer to HEAD may announce a Content-Length of 12 and send no body; without the skip the
    // parser would take the next response's first 12 bytes for it.
    parser.skip(toHeadRequest);
    parser.eager(true);
    parser.body_limit(boost::none); // large files are compared whole
    char chunk[16384];
    for (;;) {
        boost::beast::error_code ec;
        while (!pending_.empty() && !parser.is_done()) {
            const std::size_t used =
                parser.put(boost::asio::buffer(pending_.data(), pending_.size()), ec);
            pending_.erase(0, used);
            // Not a failure: the header is still incomplete. The unconsumed bytes stay in
            // pending_, and the next recv appends to them.
            if (ec == boost::beast::http::error::need_more)
                break;
            if (ec)
                throw std::runtime_error("unreadable response: " + ec.message());
        }
        if (parser.is_done())
            return parser.release();
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0)
            fail("no response in time");
        if (n == 0) {
            // A body with neither a length nor chunking ends with the connection, and this
            // completes it; any other unfinished response is an error.
            parser.put_eof(ec);
            if (ec || !parser.is_done())
                throw std::runtime_error("connection closed before a whole response");
            return parser.release();
        }
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string TestClient::receive(std::size_t max) {
    // Leftovers are returned without touching the socket, so the result may be shorter than max
    // though more has arrived.
    if (!pending_.empty()) {
        std::string head = pending_.substr(0, max);
        pending_.erase(0, head.size());
        return head;
    }
    std::string chunk(max, '\0');
    const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (n < 0 && errno == ECONNRESET)
        return {};
    if (n < 0)
        fail("nothing received in time");
    chunk.resize(static_cast<std::size_t>(n));
    return chunk;
}

// Discards what arrives and ignores pending_. The timeout applies to each recv, so arriving data
// starts the wait anew.
bool TestClient::waitForClose() {
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n < 0)
            return false; // timed out with the connection still open
    }
}

bool TestClient::waitForInput() {
    return waitForInput(std::chrono::milliseconds(waitMilliseconds));
}

bool TestClient::waitForInput(std::chrono::milliseconds timeout) {
    pollfd entry{fd_, POLLIN, 0};
    // The connection's end counts as input too; poll returns 0 on a timeout.
    return !pending_.empty() || ::poll(&entry, 1, static_cast<int>(timeout.count())) == 1;
}

bool TestClient::waitForReset() {
    pollfd entry{fd_, 0, 0}; // errors and hang-ups are reported whatever is asked for
    // With no POLLIN requested, unread data does not end the wait. Nor does an orderly close by
    // the server alone, since POLLHUP needs both directions shut down.
    return ::poll(&entry, 1, waitMilliseconds) == 1 && (entry.revents & (POLLERR | POLLHUP));
}

bool canConnect(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = loopbackAddress("127.0.0.1", port);
    // The system completes the handshake for a listening socket, so this can be true before the
    // server calls accept.
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return connected;
}

DescriptorHog::DescriptorHog() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        fail("getrlimit");
    savedLimit_ = limit.rlim_cur;
    // Bounds how many files fill must open: a soft limit of 1048576 drops to 4096, while 1024
    // stays. The hard limit is untouched, so the destructor may raise the soft one again without
    // privileges.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 4096);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        fail("setrlimit");
    fill();
}

DescriptorHog::~DescriptorHog() {
    release(held_.size());
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(savedLimit_);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

void DescriptorHog::fill() {
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        held_.push_back(fd);
    }
    // EMFILE, this process's own limit, is the expected end; any other reason means the table is
    // not known to be full.
    if (errno != EMFILE)
        fail("taking descriptors");
}

void DescriptorHog::release(std::size_t count) {
    // Asking for more than is held just empties the list.
    for (; count > 0 && !held_.empty(); --count) {
        ::close(held_.back());
        held_.pop_back();
    }
}

std::string patternedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // Must not be zero, which the shifts and xors would keep at zero for good. The fixed start
    // gives the same bytes on every run.
    std::uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

// A navigation's page is searched for the live script's place first, as the server does.
std::string bodyOf(Response& response) {
    ResponseBody::value_type& value = response.body();
    if (value.awaitsInsertPlace()) {
        // Each advance call handles a bounded step and returns true when the search is over; only
        // then is the place read.
        BodyEndSearch search(value.fileSize);
        while (!search.advance(value.file.native_handle(), ResponseBody::chunkSize)) {
        }
        value.insertAt = search.place();
    }
    ResponseBody::writer writer(response.base(), value);
    boost::beast::error_code ec;
    writer.init(ec);
    std::string body;
    while (!ec) {
        // An empty result marks the end of the body. The bytes are copied before the next get,
        // which may reuse the buffer.
        const auto next = writer.get(ec);
        if (!next)
            break;
        body.append(static_cast<const char*>(next->first.data()), next->first.size());
    }
    if (ec)
        throw boost::system::system_error(ec);
    return body;
}

std::string bodyOf(Response&& response) {
    // A named parameter is an lvalue, so this calls the other overload, not itself.
    return bodyOf(response);
}

LiveClient::LiveClient(unsigned short port, const std::string& target, std::string host,
                       std::string origin) {
    namespace websocket = boost::beast::websocket;
    if (host.empty())
        host = "localhost:" + std::to_string(port);
    if (origin == "-")
        origin = "http://" + host;
    ws_.next_layer().connect({boost::asio::ip::address_v4::loopback(), port});
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
        if (!origin.empty())
            req.set(http::field::origin, origin);
    }));
    // Stays timed_out unless the handshake's handler runs, so a silent server leaves accepted_
    // false, just as a refusal does.
    boost::system::error_code ec = boost::asio::error::timed_out;
    ws_.async_handshake(handshake_, host, target,
                        [&](boost::system::error_code result) { ec = result; });
    runUntilDone();
    accepted_ = !ec;
}

LiveClient::Event LiveClient::next() {
    Event event;
    bool done = false;
    ws_.async_read(incoming_, [&](boost::system::error_code ec, std::size_t) {
        event.error = ec;
        done = true;
    });
    runUntilDone();
    // Tells a wait that ran out from a read that ended with an error, which is returned as an
    // event.
    if (!done)
        throw std::runtime_error("nothing from the live channel in time");
    if (!event.error)
        event.message = boost::beast::buffers_to_string(incoming_.data());
    else
        event.closeCode = ws_.reason().code;
    // Otherwise the next read would append its message to this one.
    incoming_.clear();
    return event;
}

void LiveClient::close() {
    // The result is ignored, so closing a channel that has already ended does not fail the test.
    ws_.async_close(boost::beast::websocket::close_code::normal, [](boost::system::error_code) {});
    runUntilDone();
}

void LiveClient::runUntilDone() {
    // A context that has run out of work stays stopped, and without the restart each later run
    // would return at once. The run ends early when no work is left.
    io_.restart();
    io_.run_for(std::chrono::milliseconds(waitMilliseconds));
}

std::string channelTarget(const std::string& page, const std::string& version) {
    // Nothing is escaped here: page "/a.html" and version "7" give the channel path followed by
    // "/a.html?v=7".
    return std::string(liveChannelPath) + page + "?v=" + version;
}

} // namespace velmora::testkit
