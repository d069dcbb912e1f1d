// SPDX-License-Identifier: MIT
#include "foreign_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::testkit {
namespace {

// Opens a plain TCP listener on one literal address and records the port it holds. The constructor
// fills an IPv4 or IPv6 socket address, binds and listens, then reads the bound address back.
// Nothing here accepts connections, and the destructor frees the port by closing the descriptor.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("test listener: " + what + ": " + std::strerror(errno));
}

} // namespace

ForeignListener::ForeignListener(const std::string& address, unsigned short port) {
    sockaddr_storage addr{};
    socklen_t length = 0;
    const bool v6 = address.find(':') != std::string::npos;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        length = sizeof *in6;
        if (::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) != 1)
            fail("address " + address);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&addr);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        length = sizeof *in4;
        if (::inet_pton(AF_INET, address.c_str(), &in4->sin_addr) != 1)
            fail("address " + address);
    }
    // Either branch has set the family through its own view of the shared storage. Close-on-exec
    // keeps child processes from holding the port open.
    fd_ = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        fail("socket for " + address);
    // An IPv6 listener that also took IPv4 would be refused for 127.0.0.1 already.
    const int v6Only = 1;
    if (v6)
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
    // The destructor does not run for a constructor that throws, so the descriptor is closed here.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), length) != 0 ||
        ::listen(fd_, 16) != 0) {
        ::close(fd_);
        fail("bind and listen on " + address);
    }
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    // With port 0 only the address read back tells which port the kernel chose.
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

ForeignListener::~ForeignListener() {
    ::close(fd_);
}

} // namespace velmora::testkit
