// Raw bytes through Beast's request parser and handleRequest against a small site folder: a
// well-formed answer every time, and 200 only with the bytes of a file inside the site.
#include "check.h"
#include "request_handler.h"
#include "site_fixture.h"

#include <boost/beast/http/parser.hpp>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    http::request_parser<DiscardedBody> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(64 * 1024);
    parser.eager(true);
    boost::beast::error_code ec;
    boost::asio::const_buffer rest(data, size);
    while (!ec && rest.size() > 0 && !parser.is_done())
        rest += parser.put(rest, ec);
    if ((!ec || ec == http::error::need_more) && !parser.is_done())
        parser.put_eof(ec = {});
    if (ec || !parser.is_done())
        return 0;

    const Request& request = parser.get();
    const Response response = handleRequest(request, fuzz::SiteFixture::get().site);
    const unsigned status = response.result_int();
    const std::string& body = response.body();

    FUZZ_CHECK(status == 200 || status == 403 || status == 404);
    FUZZ_CHECK(response.version() == request.version());
    FUZZ_CHECK(response[http::field::content_type] ==
               (status == 200 ? htmlContentType : plainContentType));
    if (request.method() == http::verb::head) {
        FUZZ_CHECK(body.empty());
        return 0;
    }
    FUZZ_CHECK(response[http::field::content_length] == std::to_string(body.size()));
    if (status == 200)
        FUZZ_CHECK(body == "INDEX" || body == "PAGE");
    else
        FUZZ_CHECK(body == std::to_string(status) + (status == 403 ? " Forbidden" : " Not Found"));
    return 0;
}
