// SPDX-License-Identifier: MIT
#include "live_channel.h"

#include "file_version.h"
#include "live_script.h"
#include "request_path.h"
#include "text_ops.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// What a channel tells its tab: "changed <from> <to>", the version the tab holds and the one its
// page's file has now, 16 hex digits each. The tab fetches the page itself, so a message stays
// this small however large the page, and a tab that holds another version than <from> knows it
// missed one.
constexpr std::string_view changedWord = "changed";

// A page's script never sends anything; a client that does, beyond this, loses its channel.
constexpr std::size_t incomingLimit = 1024;

// For the opening and closing handshakes only. An open channel has no timeout and no pings: on
// the loopback interface a tab that goes away is seen at once, and an idle channel never wakes
// the server.
constexpr std::chrono::seconds handshakeTimeout{5};

std::string_view text(boost::beast::string_view value) {
    return {value.data(), value.size()};
}

std::string_view targetOf(const Request& request) {
    return text(request.target());
}

// The page a channel request names after the channel's path, as the page's request named it.
std::string channelPage(const Request& request) {
    std::string path = normalizeRequestPath(targetOf(request)).value_or("/");
    path.erase(0, std::min(path.size(), liveChannelPath.size()));
    return siteFilePath(path.empty() ? "/" : path).value_or("/index.html");
}

// The version the page was served at, from the query's "v" parameter; empty when not given.
std::string servedVersion(std::string_view target) {
    const std::size_t query = target.find('?');
    if (query == std::string_view::npos)
        return {};
    std::string_view rest = target.substr(query + 1);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('&'), rest.size());
        if (rest.substr(0, end).starts_with("v="))
            return std::string(rest.substr(2, end - 2));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return {};
}

} // namespace

// One page's channel. It tells its tab each new version of the page's file, one message on the
// wire at a time: versions that come while one is being sent collapse into the latest, so a
// channel holds one message and one version whatever a client does, and each message follows on
// from the one before it.
class LiveChannel : public std::enable_shared_from_this<LiveChannel> {
  public:
    LiveChannel(tcp::socket socket, LiveChannels& registry, Request request, bool admitted)
        : ws_(std::move(socket)), registry_(registry), request_(std::move(request)),
          page_(channelPage(request_)), told_(servedVersion(targetOf(request_))), latest_(told_),
          admitted_(admitted), id_(++registry.opened_) {
        registry_.channels_.emplace(id_, this);
        if (!admitted_)
            ++registry_.refusing_;
    }

    ~LiveChannel() {
        registry_.channels_.erase(id_);
        if (!admitted_)
            --registry_.refusing_;
    }

    LiveChannel(const LiveChannel&) = delete;
    LiveChannel& operator=(const LiveChannel&) = delete;

    const std::string& page() const { return page_; }
    bool admitted() const { return admitted_; }

    void start() {
        ws_.set_option(websocket::stream_base::timeout{handshakeTimeout,
                                                       websocket::stream_base::none(), false});
        ws_.read_message_max(incomingLimit);
        ws_.async_accept(request_,
                         [self = shared_from_this()](error_code ec) { self->onAccepted(ec); });
    }

    // The page's file is at `version` now. Told before the handshake is done, or while another
    // message is on its way, the tab hears of it after that.
    void tell(std::string version) {
        latest_ = std::move(version);
        sendLatest();
    }

    // Closing the socket ends the operations still waiting on it, and with the last of them
    // the channel.
    void close() {
        if (closed_)
            return;
        closed_ = true;
        error_code ignored;
        ws_.next_layer().shutdown(net::socket_base::shutdown_both, ignored);
        ws_.next_layer().close(ignored);
    }

  private:
    // A page that changed while it had no channel (between its load and this moment, or while
    // the server was stopped) is told now. A channel that names no version has nothing to
    // compare.
    void onAccepted(error_code ec) {
        if (ec || closed_)
            return close();
        accepted_ = true;
        if (!admitted_)
            return refuse();
        if (!told_.empty())
            latest_ = fileVersion(registry_.siteFolder_ + page_);
        sendLatest();
        readNext();
    }

    void sendLatest() {
        if (!accepted_ || !admitted_ || writing_ || closed_ || latest_ == told_)
            return;
        outgoing_ = std::string(changedWord) + ' ' + told_ + ' ' + latest_;
        told_ = latest_;
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(outgoing_),
                        [self = shared_from_this()](error_code ec, std::size_t) {
                            self->writing_ = false;
                            if (ec)
                                return self->close();
                            self->sendLatest();
                        });
    }

    void refuse() {
        ws_.async_close(websocket::close_reason(websocket::close_code::policy_error,
                                                "too many live pages open"),
                        [self = shared_from_this()](error_code) { self->close(); });
    }

    // Reading is how a closed tab is noticed; what a client sends is dropped.
    void readNext() {
        ws_.async_read(incoming_, [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->close();
            self->incoming_.clear();
            self->readNext();
        });
    }

    websocket::stream<tcp::socket> ws_;
    LiveChannels& registry_;
    Request request_;
    boost::beast::flat_buffer incoming_;
    std::string page_;
    // The version the tab holds once what was sent reaches it, and the newest the file has had.
    std::string told_;
    std::string latest_;
    std::string outgoing_;
    bool admitted_;
    std::uint64_t id_;
    bool accepted_ = false;
    bool writing_ = false;
    bool closed_ = false;
};

bool isLiveChannelRequest(const Request& request) {
    if (!websocket::is_upgrade(request))
        return false;
    const std::optional<std::string> path = normalizeRequestPath(targetOf(request));
    return path && path->starts_with(liveChannelPath) &&
           (path->size() == liveChannelPath.size() || (*path)[liveChannelPath.size()] == '/');
}

bool isOwnPageRequest(const Request& request) {
    if (request.count(http::field::host) != 1 || request.count(http::field::origin) != 1)
        return false;
    constexpr std::string_view scheme = "http://";
    const std::string_view host = text(request[http::field::host]);
    const std::string_view origin = text(request[http::field::origin]);
    return isAllowedHost(host) && origin.starts_with(scheme) &&
           equalsIgnoringAsciiCase(origin.substr(scheme.size()), host);
}

LiveChannels::LiveChannels(std::string siteFolder) : siteFolder_(std::move(siteFolder)) {}

void LiveChannels::open(tcp::socket socket, Request request) {
    const bool admitted = !closing_ && channels_.size() - refusing_ < maxLiveChannels;
    if (!admitted && (closing_ || refusing_ >= maxLiveChannels)) {
        error_code ignored;
        socket.close(ignored);
        return;
    }
    std::make_shared<LiveChannel>(std::move(socket), *this, std::move(request), admitted)->start();
}

void LiveChannels::announce(const std::vector<std::string>& sitePaths) {
    std::unordered_set<std::string> changed;
    for (const std::string& path : sitePaths) {
        if (std::optional<std::string> file = siteFilePath(path))
            changed.insert(std::move(*file));
    }
    tellChanged([&](const std::string& page) { return changed.contains(page); });
}

void LiveChannels::announceEveryPage() {
    tellChanged([](const std::string&) { return true; });
}

// `among` tells whether a channel's page may have changed; its file's version tells whether it
// did, and a channel that already told its tab of that version stays quiet.
template <class Among> void LiveChannels::tellChanged(const Among& among) {
    // Many tabs may show one page: its file is looked at once.
    std::unordered_map<std::string, std::string> versions;
    for (const auto& [id, channel] : channels_) {
        if (!channel->admitted() || !among(channel->page()))
            continue;
        auto [entry, fresh] = versions.try_emplace(channel->page());
        if (fresh)
            entry->second = fileVersion(siteFolder_ + channel->page());
        channel->tell(entry->second);
    }
}

void LiveChannels::closeAll() {
    closing_ = true;
    for (const auto& [id, channel] : channels_)
        channel->close();
}

} // namespace velmora
