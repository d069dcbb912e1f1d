// SPDX-License-Identifier: MIT
#include "live_script.h"

#include "file_version.h"
#include "request_path.h"
#include "text_ops.h"

#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <unistd.h>

namespace velmora {

namespace http = boost::beast::http;
namespace {

// Kept short: every navigation carries it. The scroll position goes into sessionStorage just
// before the reload and is restored once the new page has loaded (images included), so the
// layout it is restored into is the final one. A slow image can hold that load for seconds
// while the page is already readable, so a person who scrolls, presses a key or grabs the
// scroll bar before it comes keeps the place they chose. Close code 1008 is the server saying
// no to a channel over its cap; the script then stays quiet instead of knocking again.
constexpr std::string_view scriptHead = R"(<script>(()=>{const page=")";
constexpr std::string_view scriptMiddle = R"(",version=")";
constexpr std::string_view scriptTail = R"(",key="velmora-scroll:"+page;
try{const saved=sessionStorage.getItem(key);if(saved!==null){sessionStorage.removeItem(key);
const [x,y]=JSON.parse(saved);let restore=true;const own={capture:true,passive:true,once:true};
for(const t of["wheel","touchmove","keydown","mousedown"])addEventListener(t,()=>{restore=false;},own);
addEventListener("load",()=>{if(restore)scrollTo(x,y);},{once:true});}}catch(e){}
let delay=250,reloading=false;
const connect=()=>{const ws=new WebSocket((location.protocol==="https:"?"wss://":"ws://")+
location.host+"/.velmora/live"+page+"?v="+version);
ws.onopen=()=>{delay=250;};
ws.onmessage=(e)=>{if(e.data!=="reload"||reloading)return;reloading=true;
try{sessionStorage.setItem(key,JSON.stringify([scrollX,scrollY]));}catch(e){}location.reload();};
ws.onclose=(e)=>{if(reloading||e.code===1008)return;setTimeout(connect,delay);
delay=Math.min(delay*2,5000);};};
connect();})();</script>
)";

// Bytes a browser never leaves unescaped in a path stay out of the script's string literal as
// %XX, so the path cannot end the string or the script element; every path a browser asks for
// reads back the same.
bool isScriptSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~/%!$'()*+,;=:@").find(static_cast<char>(c)) !=
               std::string_view::npos;
}

std::string scriptSafePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        if (isScriptSafe(static_cast<unsigned char>(c))) {
            out += c;
            continue;
        }
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
        out += escape;
    }
    return out;
}

constexpr std::string_view bodyEnd = "</body>";

bool isDocumentNavigation(const Request& request) {
    const auto dest = request.find("Sec-Fetch-Dest");
    return dest != request.end() &&
           equalsIgnoringAsciiCase(std::string_view(dest->value().data(), dest->value().size()),
                                   "document");
}

// The length announced for the answer: for HEAD that of the GET answer, whose body is absent.
std::optional<std::uint64_t> announcedLength(const Response& response) {
    const auto field = response.find(http::field::content_length);
    if (field == response.end())
        return std::nullopt;
    std::uint64_t length = 0;
    const char* end = field->value().data() + field->value().size();
    if (std::from_chars(field->value().data(), end, length).ptr != end)
        return std::nullopt;
    return length;
}

} // namespace

std::string liveScript(std::string_view sitePath, std::string_view version) {
    std::string script;
    script.reserve(scriptHead.size() + scriptMiddle.size() + scriptTail.size() + 64);
    script.append(scriptHead).append(scriptSafePath(sitePath));
    script.append(scriptMiddle).append(version).append(scriptTail);
    return script;
}

std::size_t lastBodyEnd(std::string_view html) {
    const auto sameLetter = [](char a, char b) { return asciiLower(a) == asciiLower(b); };
    const auto found =
        std::find_end(html.begin(), html.end(), bodyEnd.begin(), bodyEnd.end(), sameLetter);
    return found == html.end() ? std::string_view::npos
                               : static_cast<std::size_t>(found - html.begin());
}

void insertBeforeBodyEnd(std::string& html, std::string_view script) {
    html.insert(std::min(lastBodyEnd(html), html.size()), script);
}

// A block must reach past the overlap, or the search would not move.
BodyEndSearch::BodyEndSearch(std::uint64_t fileSize, std::size_t blockSize)
    : fileSize_(fileSize), blockSize_(std::max(blockSize, bodyEnd.size() + 1)),
      blockEnd_(fileSize) {}

bool BodyEndSearch::advance(int fd, std::size_t budget) {
    std::size_t read = 0;
    while (!place_ && (read == 0 || read < budget)) {
        const std::uint64_t start = blockEnd_ > blockSize_ ? blockEnd_ - blockSize_ : 0;
        const auto length = static_cast<std::size_t>(blockEnd_ - start);
        if (!readBlock(fd, start, length)) {
            place_ = fileSize_;
            break;
        }
        read += length;
        const std::size_t found = lastBodyEnd(std::string_view(block_.get(), length));
        if (found != std::string_view::npos)
            place_ = start + found;
        else if (start == 0)
            place_ = fileSize_;
        blockEnd_ = start + bodyEnd.size();
    }
    if (place_)
        block_.reset();
    return place_.has_value();
}

// Read by position, so the descriptor stays where sending the file starts.
bool BodyEndSearch::readBlock(int fd, std::uint64_t start, std::size_t length) {
    if (!block_)
        block_ = std::make_unique_for_overwrite<char[]>(blockSize_);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd, block_.get() + done, length - done, static_cast<off_t>(start + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // unreadable, or cut short since it was opened
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A page file gets the script as its body's insert, placed once the page has been searched; a
// page read whole already (one whose file reports no size) gets it in its text.
Response withLiveScript(const Request& request, Response response, const std::string& siteFolder) {
    if (response.result() != http::status::ok || !isDocumentNavigation(request))
        return response;
    const std::optional<std::string> path =
        siteFilePath(std::string_view(request.target().data(), request.target().size()));
    const std::optional<std::uint64_t> length = announcedLength(response);
    if (!path || !path->ends_with(".html") || !length)
        return response;
    if (request.method() == http::verb::head) {
        response.content_length(*length + liveScript(*path, missingFileVersion).size());
        return response;
    }
    ResponseBody::value_type& body = response.body();
    if (body.isFile()) {
        body.insert = liveScript(*path, fileVersion(body.file.native_handle()));
        body.insertAt.reset();
    } else {
        insertBeforeBodyEnd(body.text, liveScript(*path, fileVersion(siteFolder + *path)));
    }
    response.content_length(ResponseBody::size(body));
    return response;
}

} // namespace velmora
