#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr unsigned short previewPort = 8060;
inline constexpr std::string_view previewUrl = "http://localhost:8060";

// Asks the system to show `url`; must return at once.
using BrowserOpener = std::function<void(const std::string& url)>;

// The platform's opener (`open` on macOS, `xdg-open` elsewhere), started detached without a
// shell. Logs "Could not open browser: " and the reason when it cannot be started.
void openBrowser(const std::string& url);

// Serves a generated site folder on 127.0.0.1 and opens it in the browser.
// Socket work runs on a thread of its own, so the caller's thread never waits on the network.
class WebServer {
  public:
    explicit WebServer(unsigned short port = previewPort, BrowserOpener opener = openBrowser);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds 127.0.0.1:port, logs "Web server started at http://localhost:<port>" and opens the
    // browser. Throws std::runtime_error when the folder is missing or the port cannot be bound.
    void startServer(const std::string& sitePath);

    // Stops listening, lets requests in flight finish, closes idle connections and logs
    // "Web server stopped.". Does nothing when no server runs.
    void stopServer();

    bool isListening() const;
    unsigned short port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
