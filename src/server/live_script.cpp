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

// Kept short: every navigation carries it. When the channel says the page's file changed, the
// tab fetches the file (a fetch gets its own bytes, without this script) and puts the new body in
// place of the old: top-level children equal to the new ones are kept where they stand (a
// common start and end, then the rest matched by their markup), so scroll position, focus,
// selection, loaded images and a <details> the person opened stay; the title follows as text.
// Anything a fresh load would do differently is left to a reload: scripts, in the new page or
// in this one (theirs would not run again in place); any other change outside the body; a page
// over a MiB, where in place stops gaining on a reload (in Chromium a 1 MiB page changed
// throughout takes as long either way, while a change to one part stays several times quicker
// in place); a message that does not follow from the version this tab holds; any failure. The
// scroll position goes into sessionStorage just before a reload and is restored once the new page
// has loaded (images included), so the layout it is restored into is the final one. A slow image
// can hold that load for seconds while the page is already readable, so a person who scrolls,
// presses a key or grabs the scroll bar before it comes keeps the place they chose. <details> open
// or shut by the person compare equal, and are not taken from the file. Close code 1008 is the
// server saying no to a channel over its cap; the script then stays quiet instead of knocking
// again.
constexpr std::string_view scriptHead = R"(<script>(()=>{const page=")";
constexpr std::string_view scriptMiddle = R"(",version=")";
constexpr std::string_view scriptTail = R"(",key="velmora-scroll:"+page;
try{const saved=sessionStorage.getItem(key);if(saved!==null){sessionStorage.removeItem(key);
const [x,y]=JSON.parse(saved);let restore=true;const own={capture:true,passive:true,once:true};
for(const t of["wheel","touchmove","keydown","mousedown"])addEventListener(t,()=>{restore=false;},own);
addEventListener("load",()=>{if(restore)scrollTo(x,y);},{once:true});}}catch(e){}
let held=version,delay=250,reloading=false,chain=Promise.resolve();
const me=document.currentScript,inert=document.implementation.createHTMLDocument(),
reload=()=>{if(reloading)return;reloading=true;
try{sessionStorage.setItem(key,JSON.stringify([scrollX,scrollY]));}catch(e){}location.reload();},
bare=(n)=>{const w=inert.createElement("div");w.append(inert.importNode(n,true));
for(const d of w.querySelectorAll("details"))d.removeAttribute("open");return w;},
same=(a,b)=>a.isEqualNode(b)||bare(a).isEqualNode(bare(b)),
mark=(n)=>n.querySelector?.("details")||n.localName==="details"?bare(n).innerHTML:n.outerHTML??n.nodeType+n.nodeValue,
outside=(x)=>{const h=x.documentElement,c=inert.importNode(h,false);
for(const n of h.childNodes)c.append(inert.importNode(n,n!==x.body));
c.querySelector("title")?.remove();return x.compatMode+c.outerHTML;},
patch=(body,fresh)=>{const old=[...body.childNodes].filter((n)=>n!==me),now=[...fresh.childNodes];
let a=0,b=old.length,c=now.length;while(a<b&&a<c&&same(old[a],now[a]))a++;
while(b>a&&c>a&&same(old[b-1],now[c-1])){b--;c--;}
const spare=new Map();for(const n of old.slice(a,b).reverse()){const k=mark(n);
(spare.get(k)||spare.set(k,[]).get(k)).push(n);}
const want=[...old.slice(0,a),...now.slice(a,c).map((n)=>spare.get(mark(n))?.pop()||n),
...old.slice(b)],keep=new Set(want);for(const n of old)if(!keep.has(n))n.remove();
let at=body.firstChild;for(const n of want){if(at===me)at=me.nextSibling;
if(n===at)at=at.nextSibling;else body.insertBefore(n,at);}},
update=async()=>{if(reloading)return;const r=await fetch(page,{cache:"no-store"});
if(!r.ok||+r.headers.get("content-length")>1<<20)throw 0;
const d=new DOMParser().parseFromString(await r.text(),"text/html");
if(d.querySelector("script")||document.querySelectorAll("script").length>1||
outside(d)!==outside(document))throw 0;
if(document.title!==d.title)document.title=d.title;patch(document.body,d.body);};
const connect=()=>{const ws=new WebSocket((location.protocol==="https:"?"wss://":"ws://")+
location.host+"/.velmora/live"+page+"?v="+held);
ws.onopen=()=>{delay=250;};
ws.onmessage=(e)=>{const [word,from,to]=String(e.data).split(" ");if(word!=="changed"||reloading)return;
if(from!==held)return reload();held=to;chain=chain.then(update).catch(reload);};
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
