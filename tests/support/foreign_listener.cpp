#include "foreign_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("test listener: " + what + ": " + std::strerror(errno));
}

} // namespace

ForeignListener::ForeignListener(const std::string& address, unsigned short port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        fail("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        fail("address " + address);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 16) != 0) {
        ::close(fd_);
        fail("bind and listen on " + address);
    }
    socklen_t length = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
}

ForeignListener::~ForeignListener() {
    ::close(fd_);
}

} // namespace velmora::testing
