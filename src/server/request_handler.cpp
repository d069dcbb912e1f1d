// SPDX-License-Identifier: MIT
#include "request_handler.h"

#include "file_io.h"
#include "path_segments.h"
#include "request_path.h"
#include "text_ops.h"

#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#elif defined(__APPLE__)
#include <sys/param.h>
#endif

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

// `path` lies in `folder` or below it (both real paths).
bool isInside(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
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

// Opens `path` for reading without following any link, where the system can: on Linux 5.6 and
// later through openat2, which glibc 2.36 does not wrap. A site as the generator writes it holds
// no links, so this one call is all most requests cost, no more than a plain open. Nothing tells
// whether the kernel has the call but the call itself (ENOSYS); it is asked once.
std::optional<int> openWithoutLinks(const std::string& path, int flags) {
#if defined(__linux__) && defined(SYS_openat2)
    static std::atomic<bool> unavailable = false;
    if (!unavailable.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags);
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno == ENOSYS)
            unavailable.store(true, std::memory_order_relaxed);
        // A link on the way (ELOOP), an unusable kernel (ENOSYS), a race it would not settle
        // (EAGAIN): the file is opened through its links and its real path looked at.
        if (errno != ELOOP && errno != ENOSYS && errno != EAGAIN)
            return -1;
    }
#else
    (void)path;
    (void)flags;
#endif
    return std::nullopt;
}

// The real path of what `fd` refers to, links resolved, as the system tells it; empty when it
// cannot (Linux without /proc mounted, say).
std::string realPathOf(int fd) {
#if defined(__APPLE__)
    char path[MAXPATHLEN];
    if (::fcntl(fd, F_GETPATH, path) == 0)
        return path;
#elif defined(__linux__)
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path)
        return std::string(path, static_cast<std::size_t>(length));
#endif
    (void)fd;
    return {};
}

// A name that leads through links: it is looked up first without opening what it names (O_PATH
// opens neither a device nor a FIFO, wherever the links lead), and opened only when its real
// path lies inside the site. Reopening through /proc opens the very file that was looked at, so
// a link swapped meanwhile cannot slip another in.
int openThroughLinks(const std::string& siteFolder, const std::string& path, int flags) {
#if defined(__linux__)
    const int found = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (found < 0)
        return -1;
    const std::string real = realPathOf(found);
    int fd = -1;
    errno = ENOENT;
    if (isInside(real, siteFolder))
        fd = ::open(("/proc/self/fd/" + std::to_string(found)).c_str(), flags);
    const int openError = errno;
    ::close(found);
    errno = openError;
    return fd;
#else
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0 && !isInside(realPathOf(fd), siteFolder)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
#endif
}

// Opens the site's file at `path` when it is a regular file, with its size at this moment. A link
// is followed only to a file whose real path is inside the site folder: anything else is
// answered as absent, since a site can come from elsewhere (a cloned folder of notes with its
// site) and every user of this machine can reach the port. The descriptor is checked rather than
// the name, so a file swapped or removed between look and read cannot slip through; O_NONBLOCK
// keeps a named pipe from stalling the server on open.
OpenedFile openRegularFile(const std::string& siteFolder, const std::string& sitePath) {
    OpenedFile opened;
    const std::string path = siteFolder + sitePath;
    if (path.find('\0') != std::string::npos)
        return opened;
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    const std::optional<int> direct = openWithoutLinks(path, flags);
    const int fd = direct ? *direct : openThroughLinks(siteFolder, path, flags);
    if (fd < 0) {
        if (isShortOfDescriptors(errno))
            opened.status = http::status::service_unavailable;
        return opened;
    }
    opened.file.native_handle(fd); // owned from here on, closed with `opened.file`
    struct stat info{};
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

std::string siteRealPath(const std::string& siteFolder) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(siteFolder, ec);
    if (ec)
        throw std::runtime_error("Cannot resolve the site folder " + siteFolder + ": " +
                                 ec.message());
    return real.string();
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

    OpenedFile opened = openRegularFile(siteFolder, *path);
    if (opened.status != http::status::ok)
        return plainResponseTo(request, opened.status);
    return fileAnswer(request, std::move(opened.file), opened.size);
}

} // namespace velmora
