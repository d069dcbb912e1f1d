// SPDX-License-Identifier: MIT
#include "request_handler.h"

#include "file_io.h"
#include "path_segments.h"
#include "request_path.h"
#include "text_ops.h"

#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora {

namespace http = boost::beast::http;
namespace {

bool allDigits(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// HTTP/1.1 requires exactly one Host field; HTTP/1.0 clients may leave it out. Two fields
// could be read differently by whatever stands between the client and here.
bool hostFieldCountIsValid(const Request& request) {
    const std::size_t hosts = request.count(http::field::host);
    return hosts == 1 || (hosts == 0 && request.version() < httpVersion11);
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

// A file opened for an answer: `ok` with the open file and its size at that moment, or the
// status that answers the request instead.
struct OpenedFile {
    http::status status = http::status::not_found;
    boost::beast::file file;
    std::uint64_t size = 0;
};

// Opens `path` when it is a regular file (a link to one counts), with its size at this moment.
// The descriptor is checked rather than the name, so a file swapped or removed between look and
// read cannot slip through; O_NONBLOCK keeps a named pipe from stalling the server on open.
OpenedFile openRegularFile(const std::string& path) {
    OpenedFile opened;
    if (path.find('\0') != std::string::npos)
        return opened;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (isShortOfDescriptors(errno))
            opened.status = http::status::service_unavailable;
        return opened;
    }
    opened.file.native_handle(fd); // owned from here on, closed with `opened.file`
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return opened;
    opened.status = http::status::ok;
    opened.size = static_cast<std::uint64_t>(info.st_size);
    return opened;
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

// The plain answer as the request asks for it: its version, its keep-alive, HEAD or not.
Response plainResponseTo(const Request& request, http::status status) {
    return plainResponseWithoutRequest(status, request.version(), request.keep_alive(),
                                       request.method() == http::verb::head);
}

// A file that reports no size is read for HEAD as well: only its bytes tell the length that the
// GET answer announces, and HEAD announces the same.
Response fileAnswer(const Request& request, boost::beast::file file, std::uint64_t size) {
    Response response{http::status::ok, request.version()};
    response.set(http::field::content_type, htmlContentType);
    response.keep_alive(request.keep_alive());
    if (size == 0) {
        std::optional<std::string> text = readSizelessFile(file);
        if (!text)
            return plainResponseTo(request, http::status::not_found);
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

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The transfer codings of every Transfer-Encoding field, in order, without their parameters.
std::vector<std::string_view> transferCodings(const Request& header) {
    std::vector<std::string_view> codings;
    auto [first, last] = header.equal_range(http::field::transfer_encoding);
    for (auto field = first; field != last; ++field) {
        std::string_view list(field->value().data(), field->value().size());
        while (!list.empty()) {
            const std::size_t comma = std::min(list.find(','), list.size());
            const std::string_view element = list.substr(0, comma);
            const std::string_view coding = trimmed(element.substr(0, element.find(';')));
            if (!coding.empty())
                codings.push_back(coding);
            list.remove_prefix(std::min(comma + 1, list.size()));
        }
    }
    return codings;
}

// The codings HTTP registers whose framing is chunked's: the body is dropped unread, so their
// content never needs decoding.
bool isKnownCoding(std::string_view coding) {
    for (std::string_view known : {"gzip", "x-gzip", "deflate", "compress", "x-compress"}) {
        if (equalsIgnoringAsciiCase(coding, known))
            return true;
    }
    return false;
}

} // namespace

std::optional<http::status> framingProblem(const Request& header) {
    if (header.count(http::field::transfer_encoding) == 0)
        return std::nullopt;
    const std::vector<std::string_view> codings = transferCodings(header);
    const auto isChunked = [](std::string_view coding) {
        return equalsIgnoringAsciiCase(coding, "chunked");
    };
    if (codings.empty() || !isChunked(codings.back()) ||
        std::count_if(codings.begin(), codings.end(), isChunked) > 1)
        return http::status::bad_request;
    if (!std::all_of(codings.begin(), codings.end() - 1, isKnownCoding))
        return http::status::not_implemented;
    return std::nullopt;
}

bool expectsContinue(const Request& header) {
    const auto expect = header.find(http::field::expect);
    return header.version() >= httpVersion11 && expect != header.end() &&
           equalsIgnoringAsciiCase(std::string_view(expect->value().data(), expect->value().size()),
                                   "100-continue");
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

Response plainResponseWithoutRequest(http::status status, unsigned version, bool keepAlive,
                                     bool toHead) {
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
        return plainResponseTo(request, http::status::forbidden);
    if (!hostFieldCountIsValid(request))
        return plainResponseWithoutRequest(http::status::bad_request, request.version(), false,
                                           request.method() == http::verb::head);
    const std::optional<std::string> path =
        siteFilePath(std::string_view(request.target().data(), request.target().size()));
    if (!path || isTemporaryFile(*path))
        return plainResponseTo(request, http::status::not_found);

    OpenedFile opened = openRegularFile(siteFolder + *path);
    if (opened.status != http::status::ok)
        return plainResponseTo(request, opened.status);
    return fileAnswer(request, std::move(opened.file), opened.size);
}

} // namespace velmora
