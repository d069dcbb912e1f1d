// SPDX-License-Identifier: MIT
#pragma once

#include "browser_opener.h"
#include "server_limits.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr unsigned short previewPort = 8060;
inline constexpr std::string_view previewUrl = "http://localhost:8060";

// Serves a generated site folder on 127.0.0.1 and opens it in the browser.
// Socket work runs on a thread of its own, so the caller's thread never waits on the network.
class WebServer {
  public:
    // Port 0 lets the system pick a free port; port() then tells which one was bound.
    explicit WebServer(unsigned short port = previewPort, BrowserOpener opener = openBrowser,
                       ServerLimits limits = {});
    // Closes every connection at once. Waits for the server threads to end for one
    // ServerLimits::stuckThreadLimit at most; one still stuck then is left running.
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds 127.0.0.1:port, logs "Web server started at http://localhost:<port>" and opens the
    // browser. Throws std::runtime_error when the folder is missing or does not answer within
    // the limits' siteAnswerLimit (a mount that stopped), the port cannot be bound, another
    // program listens on [::1]:port (where browsers look for localhost first) or this server
    // already runs.
    void startServer(const std::string& sitePath);

    // Closes the listening socket, logs "Web server stopped." and returns, without waiting for
    // any client: idle connections are closed, requests in flight finish on the server's thread
    // within the stop grace and their connections close after them. A new start may follow at
    // once. Never waits longer than ServerLimits::stuckThreadLimit, even for a server thread held
    // by a site folder whose file system stopped answering: that server's port is freed and the
    // server kept aside until it moves again. Does nothing when no server runs.
    void stopServer();

    // Tells the open pages that these files of the site (site paths such as "/pages/a.html",
    // "/index.html") were rewritten: a page showing one of them takes the new one, in place or by a
    // reload (live_script.h). Callable from any
    // thread; does nothing when no server runs.
    void announceChanges(std::vector<std::string> sitePaths);
    // Tells every open page whose file was rewritten since it was served, as above: after
    // Generate Site, which rewrites the whole site without saying what changed. Callable from
    // any thread; does nothing when no server runs.
    void announceEveryPage();

    bool isListening() const;
    // The bound port while listening, otherwise the port given to the constructor.
    unsigned short port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
