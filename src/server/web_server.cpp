// SPDX-License-Identifier: MIT
#include "web_server.h"

#include "log.h"
#include "request_handler.h"
#include "running_server.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace velmora {
namespace {

// The preview address with the port actually bound (tests let the system pick one).
std::string serverUrl(unsigned short port) {
    const std::string_view host = previewUrl.substr(0, previewUrl.rfind(':') + 1);
    return std::string(host) + std::to_string(port);
}

void requireSiteDirectory(const std::string& sitePath) {
    std::error_code ec;
    if (!std::filesystem::is_directory(sitePath, ec))
        throw std::runtime_error("Site directory does not exist: " + sitePath);
}

// The site folder's real path, once it is known to be a folder. Asked on a thread of its own,
// detached: a folder on a mount that has stopped answering holds that thread, never the caller
// for longer than `limit`.
std::string answeringSiteFolder(const std::string& sitePath, std::chrono::milliseconds limit) {
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answered = answer->get_future();
    std::thread([answer, sitePath] {
        try {
            requireSiteDirectory(sitePath);
            answer->set_value(siteRealPath(sitePath));
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
    }).detach();
    if (answered.wait_for(limit) != std::future_status::ready)
        throw std::runtime_error("Site directory does not answer: " + sitePath +
                                 " (its file system may have stopped responding)");
    return answered.get();
}

// A browser that cannot be shown must not undo a server that is running.
void openWith(const BrowserOpener& opener, const std::string& url) {
    if (!opener)
        return;
    try {
        opener(url);
    } catch (const std::exception& error) {
        logLine(std::string("Could not open browser: ") + error.what());
    }
}

} // namespace

struct WebServer::Impl {
    Impl(unsigned short port, BrowserOpener opener, ServerLimits limits)
        : port(port), opener(std::move(opener)), limits(limits) {}

    // Servers stopped with connections still winding down, kept until their thread ends.
    void releaseFinished() {
        std::erase_if(draining, [](const auto& old) { return old->hasFinished(); });
    }

    // Every server is told to close everything at once, then all get one stuck-thread limit
    // together to end; a thread still busy after it is waiting on a file system that stopped
    // answering, and exit does not wait for it.
    void closeAll() {
        std::vector<std::unique_ptr<RunningServer>> servers = std::move(draining);
        if (server)
            servers.push_back(std::move(server));
        for (const auto& each : servers)
            each->closeEverythingSoon();
        const auto deadline = std::chrono::steady_clock::now() + limits.stuckThreadLimit;
        for (auto& each : servers) {
            if (!each->finishesBy(deadline))
                RunningServer::abandon(std::move(each));
        }
    }

    unsigned short port;
    BrowserOpener opener;
    ServerLimits limits;
    mutable std::mutex mutex;
    std::unique_ptr<RunningServer> server;
    std::vector<std::unique_ptr<RunningServer>> draining;
};

WebServer::WebServer(unsigned short port, BrowserOpener opener, ServerLimits limits)
    : impl_(std::make_unique<Impl>(port, std::move(opener), limits)) {}

// The application may end while a server runs: connections are closed at once, without the
// grace a user's stop gets, so exit never waits on a client, nor on a stuck server thread.
WebServer::~WebServer() {
    std::lock_guard lock(impl_->mutex);
    impl_->closeAll();
}

void WebServer::startServer(const std::string& sitePath) {
    const std::string siteFolder = answeringSiteFolder(sitePath, impl_->limits.siteAnswerLimit);
    std::string url;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->server)
            throw std::runtime_error("Web server is already running at " +
                                     serverUrl(impl_->server->port()));
        impl_->releaseFinished();
        impl_->server = std::make_unique<RunningServer>(siteFolder, impl_->limits, impl_->port);
        url = serverUrl(impl_->server->port());
    }
    // Outside the lock: the opener is the caller's code and may ask this server questions.
    logLine("Web server started at " + url);
    openWith(impl_->opener, url);
}

void WebServer::stopServer() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->server)
        return;
    impl_->server->stop(impl_->limits.stopGrace);
    impl_->draining.push_back(std::move(impl_->server));
    impl_->releaseFinished();
    logLine("Web server stopped.");
}

void WebServer::announceChanges(std::vector<std::string> sitePaths) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->server)
        impl_->server->announce(std::move(sitePaths));
}

void WebServer::announceEveryPage() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->server)
        impl_->server->announceEveryPage();
}

bool WebServer::isListening() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->server != nullptr;
}

unsigned short WebServer::port() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->server ? impl_->server->port() : impl_->port;
}

} // namespace velmora
