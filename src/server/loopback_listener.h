// SPDX-License-Identifier: MIT
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace velmora {

// Opens `acceptor` listening on 127.0.0.1:port (port 0 lets the system pick one). Throws
// std::runtime_error naming the address and the step that failed ("open", "bind", "listen")
// when the port cannot be had, and when another program already listens on the wildcard
// address or on [::1] at that port, where it would take the preview's traffic.
void bindLoopback(boost::asio::ip::tcp::acceptor& acceptor, unsigned short port);

// Programs this process starts (the browser opener, say) must not inherit the server's
// sockets: a copy of the listener would keep the port bound after the server stopped.
void keepFromChildProcesses(int fd);

} // namespace velmora
