// SPDX-License-Identifier: MIT
#include "live_script.h"

#include "request_path.h"

#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace http = boost::beast::http;
namespace {

// Kept short: every navigation carries it. The scroll position goes into sessionStorage just
// before the reload and is restored once the new page has loaded (images included), so the
// layout it is restored into is the final one. Close code 1008 is the server saying no to a
// channel over its cap; the script then stays quiet instead of knocking again.
constexpr std::string_view scriptHead = R"(<script>(()=>{const page=")";
constexpr std::string_view scriptMiddle = R"(",version=")";
constexpr std::string_view scriptTail = R"(",key="velmora-scroll:"+page;
try{const saved=sessionStorage.getItem(key);if(saved!==null){sessionStorage.removeItem(key);
const [x,y]=JSON.parse(saved);addEventListener("load",()=>scrollTo(x,y),{once:true});}}catch(e){}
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

// FNV-1a over the fields that change when a file is written over or replaced.
std::string versionOf(const struct stat& info) {
    const long long fields[] = {
        static_cast<long long>(info.st_dev),          static_cast<long long>(info.st_ino),
        static_cast<long long>(info.st_size),         static_cast<long long>(info.st_mtim.tv_sec),
        static_cast<long long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_ctim.tv_sec),
        static_cast<long long>(info.st_ctim.tv_nsec)};
    std::uint64_t hash = 14695981039346656037ull;
    for (const long long field : fields) {
        for (int shift = 0; shift < 64; shift += 8) {
            hash ^= static_cast<std::uint64_t>(field >> shift) & 0xff;
            hash *= 1099511628211ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

constexpr std::string_view missingVersion = "0000000000000000";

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

// Read by position, so a failure leaves the descriptor where streaming would start.
std::optional<std::string> readWhole(int fd, std::uint64_t size) {
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break; // cut short since it was opened: what is there is the page now
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return text;
}

// The page's text and the version it is served at; empty when the file cannot be read.
std::optional<std::pair<std::string, std::string>> pageAndVersion(ResponseBody::value_type& body,
                                                                  const std::string& file) {
    if (!body.isFile())
        return std::pair{body.text, fileVersion(file)};
    const int fd = body.file.native_handle();
    std::optional<std::string> text = readWhole(fd, body.fileSize);
    if (!text)
        return std::nullopt;
    return std::pair{std::move(*text), fileVersion(fd)};
}

} // namespace

std::string fileVersion(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::string(missingVersion);
    return versionOf(info);
}

std::string fileVersion(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::string(missingVersion);
    return versionOf(info);
}

std::string liveScript(std::string_view sitePath, std::string_view version) {
    std::string script;
    script.reserve(scriptHead.size() + scriptMiddle.size() + scriptTail.size() + 64);
    script.append(scriptHead).append(scriptSafePath(sitePath));
    script.append(scriptMiddle).append(version).append(scriptTail);
    return script;
}

void insertBeforeBodyEnd(std::string& html, std::string_view script) {
    constexpr std::string_view bodyEnd = "</body>";
    const auto sameLetter = [](char a, char b) {
        return equalsIgnoringAsciiCase(std::string_view(&a, 1), std::string_view(&b, 1));
    };
    const auto found =
        std::find_end(html.begin(), html.end(), bodyEnd.begin(), bodyEnd.end(), sameLetter);
    html.insert(static_cast<std::size_t>(found - html.begin()), script);
}

Response withLiveScript(const Request& request, Response response, const std::string& siteFolder) {
    if (response.result() != http::status::ok || !isDocumentNavigation(request))
        return response;
    const std::optional<std::string> path =
        siteFilePath(std::string_view(request.target().data(), request.target().size()));
    const std::optional<std::uint64_t> length = announcedLength(response);
    if (!path || !path->ends_with(".html") || !length || *length > liveScriptPageLimit)
        return response;
    if (request.method() == http::verb::head) {
        response.content_length(*length + liveScript(*path, missingVersion).size());
        return response;
    }
    auto page = pageAndVersion(response.body(), siteFolder + *path);
    if (!page)
        return response;
    insertBeforeBodyEnd(page->first, liveScript(*path, page->second));
    response.body() = {};
    response.body().text = std::move(page->first);
    response.content_length(response.body().text.size());
    return response;
}

} // namespace velmora
