// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace velmora::testkit {

// A listening TCP socket of another program's kind (plain, no address reuse), so that a
// preview started on its port finds the port taken.
class ForeignListener {
  public:
    // `address` "127.0.0.1", "0.0.0.0", "::1" or "::" (IPv6 only); port 0 takes any free port.
    // Throws on failure, as where the system has no IPv6.
    ForeignListener(const std::string& address, unsigned short port);
    // Any free port on 127.0.0.1.
    ForeignListener() : ForeignListener("127.0.0.1", 0) {}
    ~ForeignListener();
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    unsigned short port() const { return port_; }

  private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

} // namespace velmora::testkit
