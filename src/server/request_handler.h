// SPDX-License-Identifier: MIT
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include "response_body.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A request body type that counts bytes and drops them: the preview never needs a body, but a
// keep-alive connection must still read past one. The parser's body limit bounds how much.
struct DiscardedBody {
    struct value_type {};

    class reader {
      public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type&) {}
        void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& ec) { ec = {}; }
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
            ec = {};
            return boost::asio::buffer_size(buffers);
        }
        void finish(boost::beast::error_code& ec) { ec = {}; }
    };
};

using Request = boost::beast::http::request<DiscardedBody>;
using Response = boost::beast::http::response<ResponseBody>;

// HTTP/1.1 as Beast numbers versions (major times ten plus minor).
inline constexpr unsigned httpVersion11 = 11;

inline constexpr char htmlContentType[] = "text/html; charset=utf-8";
inline constexpr char plainContentType[] = "text/plain; charset=utf-8";

// True for a Host header value naming this machine the way the preview address does:
// "localhost" or "127.0.0.1", in any case, with or without a port. Anything else may be a
// foreign page whose host name was pointed at 127.0.0.1 (DNS rebinding).
bool isAllowedHost(std::string_view host);

// `siteFolder` with every link resolved, as handleRequest needs it. Throws std::runtime_error
// naming the folder when it cannot be resolved (it is gone, say).
std::string siteRealPath(const std::string& siteFolder);

// Answers one request from the files under `siteFolder`, a real path (siteRealPath). An HTTP/1.1
// request without a Host field, or any with more than one, gets "400 Bad Request" and the
// connection is closed; one naming another host gets "403 Forbidden". Files are opened fresh for
// each request: a regular file gives 200 with the HTML content type and the file, open, as its body
// (sent in chunks as the client takes them); anything else, the generator's temporary files and a
// file whose real path, once links are resolved, lies outside the site folder, "404 Not Found".
// When the process has no descriptor left to open the file, the answer is "503 Service
// Unavailable" and the connection is closed after it, never a 404 for a file that exists.
// Every method is answered; HEAD gets the headers of the GET answer without its body. The file
// is not read for HEAD, except one whose size reads as 0 (those of /proc, say): that one is read
// as for GET, since only its bytes tell the length the GET answer announces.
Response handleRequest(const Request& request, const std::string& siteFolder);

// What a request's header says against reading its body, checked before any of the body is read:
// "400 Bad Request" when Transfer-Encoding does not end in chunked or names it twice (the body's
// end cannot be known, and what follows could be read as a request of its own), "501 Not
// Implemented" for a coding this server does not know; nothing when the framing is sound. Beast
// 1.74 to 1.91 read a message whose last coding is not chunked as one without a body.
std::optional<boost::beast::http::status> framingProblem(const Request& header);

// True for an HTTP/1.1 request that waits for "100 Continue" before it sends its body (an
// HTTP/1.0 client's expectation is ignored, as it cannot know the interim answer).
bool expectsContinue(const Request& header);

// What a 503 asks the client to wait before it tries again, in seconds.
inline constexpr char retryAfterSeconds[] = "1";

// Plain-text answers for requests that never reach the file mapping: "404 Not Found" and the
// like, built from the HTTP version, keep-alive and HEAD given here rather than from a request
// (one the parser refused has none to give, and a refusal that closes the connection does not
// keep it alive as asked). A 503 carries Retry-After and closes the connection. An answer to HEAD
// (`toHead`) announces the length of that text but carries none of it.
Response plainResponseWithoutRequest(boost::beast::http::status status, unsigned version,
                                     bool keepAlive, bool toHead = false);

} // namespace velmora
