#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "foreign_listener.h"
#include "log_capture.h"

namespace velmora::test {

using ClientResponse = boost::beast::http::response<boost::beast::http::string_body>;

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& content);

// Waits until `condition` holds, checking it every few milliseconds; false after `timeout`.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A blocking TCP client on 127.0.0.1 whose every wait gives up after a few seconds, so a server
// that fails to answer fails the test instead of hanging it.
class TestClient {
  public:
    explicit TestClient(unsigned short port);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    void send(const std::string& bytes);
    // Reads one response; HEAD answers carry no body, so say when one is expected.
    ClientResponse readResponse(bool toHeadRequest = false);
    // True when the server closes the connection (end of input or reset) within the wait.
    bool waitForClose();

  private:
    int fd_ = -1;
    std::string pending_;
};

// True when something accepts a TCP connection on 127.0.0.1:port.
bool canConnect(unsigned short port);

using testing::ForeignListener;

using testing::LogCapture;

} // namespace velmora::test
