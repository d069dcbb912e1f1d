// SPDX-License-Identifier: MIT
// Raw bytes through Beast's request parser and handleRequest against a small site folder: a
// well-formed answer every time, and 200 only with the bytes of a file inside the site. A
// request with a Host field too many or missing is refused with 400 (403 when one is foreign).
#include "check.h"
#include "request_handler.h"
#include "site_fixture.h"

#include <boost/beast/http/parser.hpp>

using namespace velmora;
namespace http = boost::beast::http;

namespace {

// What the client would receive: the made-up text, or the file's bytes up to the announced size.
std::string bodyBytes(Response& response) {
    auto& body = response.body();
    if (!body.isFile())
        return body.text;
    std::string bytes(static_cast<std::size_t>(body.fileSize), '\0');
    boost::beast::error_code ec;
    const std::size_t read = body.file.read(bytes.data(), bytes.size(), ec);
    FUZZ_CHECK(!ec && read == bytes.size());
    return bytes;
}

// True when the bytes are one whole request, which `parser` then holds.
bool parseWhole(http::request_parser<DiscardedBody>& parser, const unsigned char* data,
                std::size_t size) {
    parser.header_limit(8 * 1024);
    parser.body_limit(64 * 1024);
    parser.eager(true);
    boost::beast::error_code ec;
    boost::asio::const_buffer rest(data, size);
    while (!ec && rest.size() > 0 && !parser.is_done())
        rest += parser.put(rest, ec);
    if ((!ec || ec == http::error::need_more) && !parser.is_done())
        parser.put_eof(ec = {});
    return !ec && parser.is_done();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    http::request_parser<DiscardedBody> parser;
    if (!parseWhole(parser, data, size))
        return 0;

    const Request& request = parser.get();
    Response response = handleRequest(request, fuzz::SiteFixture::get().realSite);
    const unsigned status = response.result_int();

    FUZZ_CHECK(status == 200 || status == 400 || status == 403 || status == 404 || status == 503);
    // HTTP/1.1 needs exactly one Host field, HTTP/1.0 at most one; a file is looked for only then.
    const std::size_t hosts = request.count(http::field::host);
    const bool oneHost = hosts == 1 || (hosts == 0 && request.version() < httpVersion11);
    FUZZ_CHECK(status != 400 || !oneHost);
    FUZZ_CHECK(status == 400 || status == 403 || oneHost);
    FUZZ_CHECK(status != 503 || response[http::field::retry_after] == retryAfterSeconds);
    FUZZ_CHECK(response.version() == request.version());
    FUZZ_CHECK(response[http::field::content_type] ==
               (status == 200 ? htmlContentType : plainContentType));
    const std::string body = bodyBytes(response);
    if (request.method() == http::verb::head) {
        FUZZ_CHECK(body.empty()); // the GET answer's length stays announced
        return 0;
    }
    FUZZ_CHECK(response[http::field::content_length] == std::to_string(body.size()));
    if (status == 200)
        FUZZ_CHECK(body == "INDEX" || body == "PAGE");
    else
        FUZZ_CHECK(body == std::to_string(status) + " " +
                               std::string(http::obsolete_reason(http::status(status))));
    return 0;
}
