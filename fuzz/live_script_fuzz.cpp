// SPDX-License-Identifier: MIT
// The live script and its place in a page: a path, up to the first NUL byte of the input, goes
// into the script, and the script goes into the rest of the input as a page. The path never ends
// the script's string or element, and the page keeps every byte of its own, in order, with the
// script whole before its last "</body>" (in any case) or at its end. The page is also sent as
// the server streams it, from a file searched backwards in blocks of a size taken from the
// input's last bytes, a little per call: the streamed answer is the page with its script.
#include "check.h"
#include "live_script.h"
#include "text_ops.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace velmora;

namespace {

constexpr std::string_view version = "0123456789abcdef";

// Where the script must go: before the last "</body>" in any case, or at the end.
std::size_t expectedPlace(const std::string& page) {
    for (std::size_t at = page.size(); at >= 7; --at) {
        if (equalsIgnoringAsciiCase(std::string_view(page).substr(at - 7, 7), "</body>"))
            return at - 7;
    }
    return page.size();
}

// The path as the script's string literal holds it: between its quotes, nothing that could close
// the string or the element, nothing but printable ASCII.
void checkScript(const std::string& script) {
    const std::string_view end = "</script>\n";
    FUZZ_CHECK(script.ends_with(end));
    FUZZ_CHECK(script.find("</script") == script.size() - end.size());
    const std::string_view head = "<script>(()=>{const page=\"";
    FUZZ_CHECK(script.starts_with(head));
    const std::size_t close = script.find("\",version=\"", head.size());
    FUZZ_CHECK(close != std::string::npos);
    const std::string_view literal =
        std::string_view(script).substr(head.size(), close - head.size());
    FUZZ_CHECK(std::ranges::all_of(literal, [](char c) {
        return c > ' ' && c < 127 && c != '"' && c != '\\' && c != '<' && c != '>';
    }));
}

// An open file holding `page`, owned by the body from then on.
void openPageFile(ResponseBody::value_type& body, const std::string& page) {
    std::FILE* file = std::tmpfile();
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(page.data(), 1, page.size(), file) == page.size());
    FUZZ_CHECK(std::fflush(file) == 0);
    const int fd = ::dup(::fileno(file));
    std::fclose(file);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0); // the copy shares the offset the writing moved
    body.file.native_handle(fd);
    body.fileSize = page.size();
}

std::string streamed(const std::string& page, const std::string& script, std::size_t blockSize,
                     std::size_t budget) {
    Response response;
    ResponseBody::value_type& body = response.body();
    openPageFile(body, page);
    body.insert = script;
    BodyEndSearch search(page.size(), blockSize);
    std::size_t calls = 0;
    while (!search.advance(body.file.native_handle(), budget))
        FUZZ_CHECK(++calls <= page.size() + 1);
    FUZZ_CHECK(search.place() == expectedPlace(page));
    body.insertAt = search.place();

    ResponseBody::writer writer(response.base(), body);
    boost::beast::error_code ec;
    writer.init(ec);
    FUZZ_CHECK(!ec);
    std::string sent;
    while (const auto next = writer.get(ec))
        sent.append(static_cast<const char*>(next->first.data()), next->first.size());
    FUZZ_CHECK(!ec);
    return sent;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::size_t blockSize = provider.ConsumeIntegralInRange<std::size_t>(1, 600);
    const std::size_t budget = provider.ConsumeIntegralInRange<std::size_t>(0, 2000);
    const std::string input = provider.ConsumeRemainingBytesAsString();
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string script = liveScript(std::string_view(input).substr(0, split), version);
    checkScript(script);

    const std::string page(input.substr(std::min(split + 1, input.size())));
    std::string withScript = page;
    insertBeforeBodyEnd(withScript, script);
    const std::size_t place = expectedPlace(page);
    FUZZ_CHECK(withScript.size() == page.size() + script.size());
    FUZZ_CHECK(withScript.compare(0, place, page, 0, place) == 0);
    FUZZ_CHECK(withScript.compare(place, script.size(), script) == 0);
    FUZZ_CHECK(withScript.compare(place + script.size(), std::string::npos, page, place) == 0);
    FUZZ_CHECK(streamed(page, script, blockSize, budget) == withScript);
    return 0;
}
