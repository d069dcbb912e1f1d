// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "foreign_listener.h"
#include "log_capture.h"
#include "request_handler.h"
#include "temp_folder.h"

namespace velmora::testkit {

using ClientResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Waits until `condition` holds, checking it every few milliseconds; false after `timeout`.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A blocking TCP client on 127.0.0.1 whose every wait gives up after a few seconds, so a server
// that fails to answer fails the test instead of hanging it.
class TestClient {
  public:
    // A small `receiveBuffer` (bytes; 0 keeps the system's) makes the server wait on this client
    // as on a slow one across the network.
    explicit TestClient(unsigned short port, int receiveBuffer = 0);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    void send(const std::string& bytes);
    // Reads one response; HEAD answers carry no body, so say when one is expected.
    ClientResponse readResponse(bool toHeadRequest = false);
    // Reads what arrives next, at most `max` bytes, after anything a readResponse left over;
    // empty at the end of input. Throws when nothing arrives within the wait.
    std::string receive(std::size_t max = 64 * 1024);
    // True when something arrives (or the connection ends) within the wait, or within `timeout`;
    // reads nothing.
    bool waitForInput();
    bool waitForInput(std::chrono::milliseconds timeout);
    // True when the server closes the connection (end of input or reset) within the wait.
    bool waitForClose();
    // True when the server resets the connection within the wait; reads nothing meanwhile, so
    // the server sees a client that has stopped reading.
    bool waitForReset();

  private:
    int fd_ = -1;
    std::string pending_;
};

// True when something accepts a TCP connection on 127.0.0.1:port.
bool canConnect(unsigned short port);

// Takes every free descriptor of this process, the server's included (they share the table),
// under a soft limit lowered for the purpose, so "too many open files" comes at once. Gives
// them back, and the limit, when it goes.
class DescriptorHog {
  public:
    DescriptorHog();
    ~DescriptorHog();
    DescriptorHog(const DescriptorHog&) = delete;
    DescriptorHog& operator=(const DescriptorHog&) = delete;

    // Takes every descriptor that is free now.
    void fill();
    // Gives `count` of them back.
    void release(std::size_t count);

  private:
    std::vector<int> held_;
    unsigned long long savedLimit_ = 0;
};

// A file of `size` bytes whose every byte depends on its position, so a byte lost, repeated or
// moved shows.
std::string patternedBytes(std::size_t size);

// The body as a client would get it: pulled through the writer the server serialises with.
// Throws with the writer's error, such as a file that ended early.
std::string bodyOf(Response& response);
std::string bodyOf(Response&& response);

// A page script's side of a live channel, with every wait bounded so a silent server fails the
// test.
class LiveClient {
  public:
    struct Event {
        std::string message;             // what arrived, when something did
        boost::system::error_code error; // what ended the channel otherwise
        unsigned short closeCode{};      // the server's close code, when it sent one
    };

    // Host "" stands for "localhost:<port>"; origin "-" for "http://" and the Host; "" sends none.
    LiveClient(unsigned short port, const std::string& target, std::string host = "",
               std::string origin = "-");

    bool accepted() const { return accepted_; }
    unsigned status() const { return handshake_.result_int(); }

    // The next message, or how the channel ended.
    Event next();
    void close();

  private:
    void runUntilDone();

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
    boost::beast::websocket::response_type handshake_;
    boost::beast::flat_buffer incoming_;
    bool accepted_ = false;
};

// The target a page served at `version` opens its live channel on.
std::string channelTarget(const std::string& page, const std::string& version);

} // namespace velmora::testkit
