// SPDX-License-Identifier: MIT
#pragma once

#include "request_handler.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Where a page's script opens its live channel: this path followed by the page's own site path,
// with the version it was served at as the query ("?v=<version>").
inline constexpr std::string_view liveChannelPath = "/.velmora/live";

// Pages larger than this are sent as they are, streamed, without the script: adding it means
// holding the whole page in memory for the answer.
inline constexpr std::uint64_t liveScriptPageLimit = 4 * 1024 * 1024;

// One version of a file as 16 hex digits, from its identity, size and times: a file renamed into
// place or written over gets a new one. A missing file has a version of its own.
std::string fileVersion(int fd);
std::string fileVersion(const std::string& path);

// The script for the page at `sitePath` (as siteFilePath gives it) served at `version`: it
// reloads the page when the server says it changed, keeps the scroll position across that
// reload, and reconnects by itself when the channel is lost.
std::string liveScript(std::string_view sitePath, std::string_view version);

// Puts `script` before the last "</body>" of `html` (in any case), or at its end when there is
// none.
void insertBeforeBodyEnd(std::string& html, std::string_view script);

// Adds the live script to the answer when the request is a browser's navigation
// ("Sec-Fetch-Dest: document") to a file whose name ends ".html", no larger than
// liveScriptPageLimit. Content-Length follows, for HEAD too. Every other answer is left exactly
// as it is, so other clients get the file's own bytes.
Response withLiveScript(const Request& request, Response response, const std::string& siteFolder);

} // namespace velmora
