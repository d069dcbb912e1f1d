// SPDX-License-Identifier: MIT
#include "loopback_listener.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include <fcntl.h>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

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

// Names the step that failed, so "open: Too many open files" is told apart from "bind:
// Address already in use".
[[noreturn]] void failToBind(const char* step, const std::string& address, unsigned short port,
                             const error_code& ec) {
    throw std::runtime_error("Failed to create server socket on " + address + ":" +
                             std::to_string(port) + ": " + step + ": " + ec.message());
}

// Browsers, and many other clients, try ::1 first for "localhost": a program listening on
// [::1]:port, or on [::]:port, would be sent the preview's traffic. A probe bound there (for IPv6
// only, so it cannot meet our own IPv4 socket) finds out. SO_REUSEADDR makes it collide with a
// listener alone, not with connections lingering from earlier. Without IPv6 nothing collides.
void requireFreeIpv6Loopback(unsigned short port) {
    net::io_context scratch;
    tcp::acceptor probe(scratch);
    error_code ec;
    probe.open(tcp::v6(), ec);
    if (ec)
        return;
    probe.set_option(net::ip::v6_only(true), ec);
    probe.set_option(net::socket_base::reuse_address(true), ec);
    probe.bind(tcp::endpoint(net::ip::address_v6::loopback(), port), ec);
    if (ec == net::error::address_in_use)
        failToBind("bind", "[::1]", port, ec);
}

} // namespace

void keepFromChildProcesses(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Listens on 127.0.0.1 only. SO_REUSEADDR lets a stopped server bind again while its old
// connections linger in TIME_WAIT; SO_REUSEPORT is never set, so a port another program
// listens on stays unavailable.
void bindLoopback(tcp::acceptor& acceptor, unsigned short port) {
    const tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
    error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (ec)
        failToBind("open", "127.0.0.1", port, ec);
    keepFromChildProcesses(acceptor.native_handle());
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        ec = wildcardListenerConflict(acceptor.local_endpoint().port());
    if (ec)
        failToBind("bind", "127.0.0.1", port, ec);
    requireFreeIpv6Loopback(acceptor.local_endpoint().port());
    acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        failToBind("listen", "127.0.0.1", port, ec);
}

} // namespace velmora
