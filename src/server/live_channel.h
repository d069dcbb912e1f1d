// SPDX-License-Identifier: MIT
#pragma once

#include "request_handler.h"

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora {

// Open live channels at most. One more is accepted and closed at once with the policy code
// (1008), which the page script takes as final, so a tab over the cap does not knock again.
inline constexpr std::size_t maxLiveChannels = 64;

// True for a WebSocket upgrade asking for a live channel. Any other request for the channel's
// path, an event-stream request included, is a page request like every other.
bool isLiveChannelRequest(const Request& request);

// True when the request comes from a page of the preview itself: one allowed Host, and an Origin
// that is exactly "http://" and that Host. A page of any other site, or of another program on
// this machine, may open a WebSocket to the preview but is refused here.
bool isOwnPageRequest(const Request& request);

class LiveChannel;

// The live channels of one running server: WebSocket connections over which the pages' scripts
// hear each new version of their page. They live outside the server's connection table: they are
// never closed as idle, never count against its cap and never keep its deadline sweep awake, so an
// idle preview with tabs open costs no CPU. Their sockets are in the server's descriptor budget
// all the same (server_limits.cpp), at most `maxLiveChannels` open and as many turned away.
// Touched only on the server's own thread.
class LiveChannels {
  public:
    explicit LiveChannels(std::string siteFolder);
    LiveChannels(const LiveChannels&) = delete;
    LiveChannels& operator=(const LiveChannels&) = delete;

    // Takes over the connection a channel request arrived on and answers the handshake.
    void open(boost::asio::ip::tcp::socket socket, Request request);
    // Tells every channel whose page is among `sitePaths` (site paths such as "/pages/a.html"),
    // and whose page's file has a version its tab was not told of, that version.
    void announce(const std::vector<std::string>& sitePaths);
    // Tells every channel whose page's file has a version its tab was not told of, that version.
    void announceEveryPage();
    // Ends every channel at once, and turns away any that is asked for later; the pages' scripts
    // knock again, at the next server.
    void closeAll();

  private:
    friend class LiveChannel;

    template <class Among> void tellChanged(const Among& among);

    std::string siteFolder_;
    std::map<std::uint64_t, LiveChannel*> channels_;
    std::uint64_t opened_ = 0;
    // Channels being turned away: also bounded, so a flood of them costs little.
    std::size_t refusing_ = 0;
    bool closing_ = false;
};

} // namespace velmora
