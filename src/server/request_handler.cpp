#include "request_handler.h"

#include "file_descriptor.h"

#include <boost/beast/http/field.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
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

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool allDigits(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool hostHeadersAllowed(const Request& request) {
    auto [first, last] = request.equal_range(http::field::host);
    for (auto it = first; it != last; ++it) {
        if (!isAllowedHost(std::string_view(it->value().data(), it->value().size())))
            return false;
    }
    return true;
}

// Reads `fd` into `out`: the size the file had when opened, or, for files that report no size
// (such as those of /proc), up to their end. False on any read error.
bool readAll(int fd, std::size_t size, std::string& out) {
    out.resize(size > 0 ? size : 4096);
    std::size_t filled = 0;
    for (;;) {
        if (filled == out.size()) {
            if (size > 0)
                break;
            out.resize(out.size() * 2);
        }
        const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    return true;
}

// Opens `path` and reads it when it is a regular file (a link to one counts). The descriptor is
// checked rather than the name, so a file swapped or removed between look and read cannot slip
// through; O_NONBLOCK keeps a named pipe from stalling the server on open.
std::optional<std::string> readRegularFile(const std::string& path, bool wantBody,
                                           std::uint64_t& size) {
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string body;
    if (!readAll(file.get(), static_cast<std::size_t>(info.st_size), body))
        return std::nullopt;
    size = body.size();
    if (!wantBody)
        body.clear();
    return body;
}

Response notFound(const Request& request) {
    Response response =
        plainResponse(http::status::not_found, request.version(), request.keep_alive());
    if (request.method() == http::verb::head)
        response.body().clear();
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

bool isAllowedHost(std::string_view host) {
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
        if (!allDigits(host.substr(colon + 1)))
            return false;
        host = host.substr(0, colon);
    }
    return equalsIgnoringCase(host, "localhost") || host == "127.0.0.1";
}

Response plainResponse(http::status status, unsigned version, bool keepAlive) {
    Response response{status, version};
    response.set(http::field::content_type, plainContentType);
    response.body() = std::to_string(static_cast<unsigned>(status)) + " " +
                      std::string(http::obsolete_reason(status));
    response.keep_alive(keepAlive);
    response.prepare_payload();
    return response;
}

Response handleRequest(const Request& request, const std::string& siteFolder) {
    if (!hostHeadersAllowed(request)) {
        Response response =
            plainResponse(http::status::forbidden, request.version(), request.keep_alive());
        if (request.method() == http::verb::head)
            response.body().clear();
        return response;
    }
    std::optional<std::string> path =
        normalizeRequestPath(std::string_view(request.target().data(), request.target().size()));
    if (!path)
        return notFound(request);
    if (*path == "/")
        *path = "/index.html";

    const bool isHead = request.method() == http::verb::head;
    std::uint64_t size = 0;
    std::optional<std::string> body = readRegularFile(siteFolder + *path, !isHead, size);
    if (!body)
        return notFound(request);

    Response response{http::status::ok, request.version()};
    response.set(http::field::content_type, htmlContentType);
    response.keep_alive(request.keep_alive());
    response.body() = std::move(*body);
    response.content_length(size);
    return response;
}

} // namespace velmora
