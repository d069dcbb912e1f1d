#pragma once

#include <string>
#include <string_view>

namespace velmora::apptest {

// Holds a listening TCP socket on 127.0.0.1, so that a preview started on its port finds the
// port taken, as when another program uses it.
class PortHolder {
  public:
    PortHolder();
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    unsigned short port() const { return port_; }

  private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

// Writes `bytes` to a new or truncated file; throws std::runtime_error naming the file.
void writeFile(const std::string& path, std::string_view bytes);

} // namespace velmora::apptest
