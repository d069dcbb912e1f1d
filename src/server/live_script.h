// SPDX-License-Identifier: MIT
#pragma once

#include "request_handler.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Where a page's script opens its live channel: this path followed by the page's own site path,
// with the version it was served at as the query ("?v=<version>").
inline constexpr std::string_view liveChannelPath = "/.velmora/live";

// The script for the page at `sitePath` (as siteFilePath gives it) served at `version`: when the
// server says the page's file changed it takes the new page in place, or reloads when in place
// would not show what a fresh load shows, keeping the scroll position either way; it reconnects
// by itself, at the version it holds, when the channel is lost.
std::string liveScript(std::string_view sitePath, std::string_view version);

// Where the last "</body>" of `html` (in any case) begins, or npos when there is none.
std::size_t lastBodyEnd(std::string_view html);

// Puts `script` before the last "</body>" of `html` (in any case), or at its end when there is
// none.
void insertBeforeBodyEnd(std::string& html, std::string_view script);

// Finds where insertBeforeBodyEnd would put the script in a page file, without holding the page:
// blocks of `blockSize` bytes are read backwards from its end, each overlapping the one after it
// by the length of "</body>" so a tag across their border is seen whole. A file that cannot be
// read, or ends early, gets its end (sending it fails the same way).
class BodyEndSearch {
  public:
    static constexpr std::size_t defaultBlockSize = 16 * 1024;

    explicit BodyEndSearch(std::uint64_t fileSize, std::size_t blockSize = defaultBlockSize);

    // Reads on from where the last call stopped, at least one block and no more than about
    // `budget` bytes, so a large page is searched a little at a time; true once the place is
    // known.
    bool advance(int fd, std::size_t budget);
    std::uint64_t place() const { return *place_; }

  private:
    bool readBlock(int fd, std::uint64_t start, std::size_t length);

    std::uint64_t fileSize_;
    std::size_t blockSize_;
    std::uint64_t blockEnd_;
    std::optional<std::uint64_t> place_;
    std::unique_ptr<char[]> block_;
};

// Adds the live script to the answer when the request is a browser's navigation
// ("Sec-Fetch-Dest: document") to a file whose name ends ".html", whatever its size.
// Content-Length follows, for HEAD too. A page file is still streamed: the script is its body's
// insert, whose place a BodyEndSearch finds before the answer is sent. Every other answer is
// left exactly as it is, so other clients get the file's own bytes.
Response withLiveScript(const Request& request, Response response, const std::string& siteFolder);

} // namespace velmora
