#include "request_handler.h"

#include "file_io.h"
#include "path_segments.h"
#include "text_ops.h"

#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace http = boost::beast::http;
namespace {

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes "%XX" only where XX names an unreserved character; every other escape, and any
// malformed one, is kept exactly as sent.
std::string decodeUnreserved(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            const int high = hexValue(path[i + 1]);
            const int low = hexValue(path[i + 2]);
            if (high >= 0 && low >= 0) {
                const char decoded = static_cast<char>(high * 16 + low);
                if (isUnreserved(decoded)) {
                    out += decoded;
                    i += 2;
                    continue;
                }
            }
        }
        out += path[i];
    }
    return out;
}

// Drops the last segment (and its "/") from the output buffer.
void popLastSegment(std::string& output) {
    const std::size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

// Dot-segment removal as RFC 3986 section 5.2.4 gives it, for an absolute path.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.remove_prefix(3);
            popLastSegment(output);
        } else if (input == "/..") {
            input = "/";
            popLastSegment(output);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const std::size_t next = input.find('/', 1);
            const std::size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

bool allDigits(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// HTTP/1.1 requires exactly one Host field; HTTP/1.0 clients may leave it out. Two fields
// could be read differently by whatever stands between the client and here.
bool hostFieldCountIsValid(const Request& request) {
    const std::size_t hosts = request.count(http::field::host);
    return hosts == 1 || (hosts == 0 && request.version() < 11);
}

bool hostHeadersAllowed(const Request& request) {
    auto [first, last] = request.equal_range(http::field::host);
    for (auto it = first; it != last; ++it) {
        if (!isAllowedHost(std::string_view(it->value().data(), it->value().size())))
            return false;
    }
    return true;
}

// A shortage passes once connections close: the client is told to come back, never that a file
// which exists is missing.
bool isShortOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// Opens `path` when it is a regular file (a link to one counts), with its size at this moment.
// The descriptor is checked rather than the name, so a file swapped or removed between look and
// read cannot slip through; O_NONBLOCK keeps a named pipe from stalling the server on open.
http::status openRegularFile(const std::string& path, boost::beast::file& file,
                             std::uint64_t& size) {
    if (path.find('\0') != std::string::npos)
        return http::status::not_found;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return isShortOfDescriptors(errno) ? http::status::service_unavailable
                                           : http::status::not_found;
    file.native_handle(fd); // owned from here on, closed with `file`
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return http::status::not_found;
    size = static_cast<std::uint64_t>(info.st_size);
    return http::status::ok;
}

// Files that report no size (those of /proc, say) are read up to one chunk, which also finds
// the ones that cannot be read at all. A real file of size zero reads as empty.
std::optional<std::string> readSizelessFile(boost::beast::file& file) {
    std::string text(ResponseBody::chunkSize, '\0');
    boost::beast::error_code ec;
    text.resize(file.read(text.data(), text.size(), ec));
    if (ec)
        return std::nullopt;
    return text;
}

bool isTemporaryFile(const std::string& path) {
    return isTemporaryFileName(fileNameOf(path));
}

Response plainAnswer(http::status status, const Request& request) {
    return plainResponse(status, request.version(), request.keep_alive(),
                         request.method() == http::verb::head);
}

Response fileAnswer(const Request& request, boost::beast::file file, std::uint64_t size) {
    Response response{http::status::ok, request.version()};
    response.set(http::field::content_type, htmlContentType);
    response.keep_alive(request.keep_alive());
    if (size == 0) {
        std::optional<std::string> text = readSizelessFile(file);
        if (!text)
            return plainAnswer(http::status::not_found, request);
        size = text->size();
        response.body().text = std::move(*text);
    } else {
        response.body().file = std::move(file);
        response.body().fileSize = size;
    }
    response.content_length(size);
    if (request.method() == http::verb::head)
        response.body() = {};
    return response;
}

} // namespace

std::optional<std::string> normalizeRequestPath(std::string_view target) {
    const std::size_t end = target.find_first_of("?#");
    const std::string_view path = target.substr(0, end);
    if (!path.starts_with('/'))
        return std::nullopt;
    return removeDotSegments(decodeUnreserved(path));
}

std::optional<std::string> siteFilePath(std::string_view target) {
    std::optional<std::string> path = normalizeRequestPath(target);
    if (path == "/")
        *path = "/index.html";
    return path;
}

bool isAllowedHost(std::string_view host) {
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
        if (!allDigits(host.substr(colon + 1)))
            return false;
        host = host.substr(0, colon);
    }
    return equalsIgnoringAsciiCase(host, "localhost") || host == "127.0.0.1";
}

// Not beast::iequals: in Boost 1.74 it reads one byte past the end when only the case of the
// last letter differs ("LOCALHOST", found by the request path fuzz target).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, asciiLower, asciiLower);
}

Response plainResponse(http::status status, unsigned version, bool keepAlive, bool toHead) {
    Response response{status, version};
    response.set(http::field::content_type, plainContentType);
    response.body().text = std::to_string(static_cast<unsigned>(status)) + " " +
                           std::string(http::obsolete_reason(status));
    // A client told the server is full frees its place by going, and comes back shortly.
    if (status == http::status::service_unavailable)
        response.set(http::field::retry_after, retryAfterSeconds);
    response.keep_alive(keepAlive && status != http::status::service_unavailable);
    response.prepare_payload();
    if (toHead)
        response.body().text.clear(); // the length of the GET answer stays announced
    return response;
}

Response handleRequest(const Request& request, const std::string& siteFolder) {
    if (!hostHeadersAllowed(request))
        return plainAnswer(http::status::forbidden, request);
    if (!hostFieldCountIsValid(request))
        return plainResponse(http::status::bad_request, request.version(), false,
                             request.method() == http::verb::head);
    const std::optional<std::string> path =
        siteFilePath(std::string_view(request.target().data(), request.target().size()));
    if (!path || isTemporaryFile(*path))
        return plainAnswer(http::status::not_found, request);

    boost::beast::file file;
    std::uint64_t size = 0;
    const http::status opened = openRegularFile(siteFolder + *path, file, size);
    if (opened != http::status::ok)
        return plainAnswer(opened, request);
    return fileAnswer(request, std::move(file), size);
}

} // namespace velmora
