// SPDX-License-Identifier: MIT
#include "request_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora {

namespace http = boost::beast::http;
namespace {

namespace fs = std::filesystem;
using testkit::bodyOf;
using testkit::DescriptorHog;
using testkit::patternedBytes;
using testkit::TempFolder;
using testkit::writeBytes;

const std::string indexHtml = "<html>index</html>";
const std::string helloHtml = "<html>hello</html>";
const std::string siteNotes = "notes inside the site";
const std::string secret = "SECRET outside the site";

// A site folder inside a scratch folder that also holds files the server must never reach.
class SiteFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(site / "index.html", indexHtml);
        writeBytes(site / "pages" / "hello-world.html", helloHtml);
        writeBytes(site / "notes.txt", siteNotes);
        writeBytes(site / "style.css", "body{}");
        writeBytes(site / "a%20b.html", "literal percent name");
        writeBytes(root.path() / "x", secret);
        writeBytes(root.path() / "notes.txt", secret);
        writeBytes(root.path() / "site-secret" / "x", secret);
        writeBytes(site / ".velmora-abcd1234.tmp", "half-written page");
        writeBytes(site / "pages" / ".velmora-0a1b2c3d.tmp", "half-written page");
        writeBytes(site / ".velmora-notes.html", "a page of its own");
    }

    Response get(const std::string& target, http::verb method = http::verb::get) {
        return getFrom(site.string(), target, method);
    }

    static Response getFrom(const std::string& folder, const std::string& target,
                            http::verb method = http::verb::get) {
        Request request{method, target, 11};
        request.set(http::field::host, "localhost:8060");
        return handleRequest(request, folder);
    }

    TempFolder root;
    // A real path, as the server resolves its site folder's at start.
    fs::path site = fs::canonical(root.path()) / "site";
};

struct MappingCase {
    std::string target;
    http::verb method;
    std::string expectedBody; // empty: a 404 is expected
};

std::ostream& operator<<(std::ostream& out, const MappingCase& c) {
    return out << c.target;
}

class RequestMapping : public SiteFixture, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(RequestMapping, AnswersFromTheSiteFolderOnly) {
    const MappingCase& c = GetParam();
    Response response = get(c.target, c.method);
    if (c.expectedBody.empty()) {
        EXPECT_EQ(response.result(), http::status::not_found);
        EXPECT_EQ(bodyOf(response), "404 Not Found");
        EXPECT_EQ(response[http::field::content_type], plainContentType);
    } else {
        EXPECT_EQ(response.result(), http::status::ok);
        EXPECT_EQ(bodyOf(response), c.expectedBody);
        EXPECT_EQ(response[http::field::content_type], htmlContentType);
        EXPECT_EQ(response[http::field::content_length], std::to_string(c.expectedBody.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RequestMapping,
    ::testing::Values(MappingCase{"/", http::verb::get, indexHtml},
                      MappingCase{"/index.html", http::verb::get, indexHtml},
                      MappingCase{"/index.html?x=1&y=/../x", http::verb::get, indexHtml},
                      MappingCase{"/?q", http::verb::get, indexHtml},
                      MappingCase{"/pages/hello-world.html", http::verb::get, helloHtml},
                      MappingCase{"/%70ages/hello%2Dworld.html", http::verb::get, helloHtml},
                      MappingCase{"/pages/./hello-world.html", http::verb::get, helloHtml},
                      MappingCase{"/style.css", http::verb::get, "body{}"},
                      MappingCase{"/a%20b.html", http::verb::get, "literal percent name"},
                      MappingCase{"/index.html", http::verb::post, indexHtml},
                      MappingCase{"/index.html", http::verb::delete_, indexHtml},
                      MappingCase{"/index.html", http::verb::options, indexHtml},
                      // Dot segments are removed, so these land inside the site.
                      MappingCase{"/../../notes.txt", http::verb::get, siteNotes},
                      MappingCase{"/pages/../../notes.txt", http::verb::get, siteNotes},
                      MappingCase{"/%2e%2e/notes.txt", http::verb::get, siteNotes},
                      MappingCase{"/pages/", http::verb::get, ""},
                      MappingCase{"/pages", http::verb::get, ""},
                      MappingCase{"/missing.html", http::verb::get, ""},
                      MappingCase{"/a b.html", http::verb::get, ""},
                      MappingCase{"index.html", http::verb::get, ""},
                      MappingCase{"*", http::verb::options, ""},
                      MappingCase{"http://localhost:8060/index.html", http::verb::get, ""},
                      // The generator's temporary files are half-written pages, never served.
                      MappingCase{"/.velmora-abcd1234.tmp", http::verb::get, ""},
                      MappingCase{"/.velmora-abcd1234.tmp", http::verb::post, ""},
                      MappingCase{"/pages/.velmora-0a1b2c3d.tmp", http::verb::get, ""},
                      MappingCase{"/%2Evelmora-abcd1234.tmp", http::verb::get, ""},
                      MappingCase{"/pages/../.velmora-abcd1234.tmp?x=1", http::verb::get, ""},
                      MappingCase{"/.velmora-notes.html", http::verb::get, "a page of its own"}));

// Every one of these would reach a file outside the site if decoding or dot removal went wrong.
class HostileTarget : public SiteFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(HostileTarget, NeverLeavesTheSiteFolder) {
    Response response = get(GetParam());
    EXPECT_EQ(response.result(), http::status::not_found);
    EXPECT_EQ(bodyOf(response), "404 Not Found");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, HostileTarget,
    ::testing::Values("/../x", "/../../x", "/%2e%2e/x", "/%2E%2E/x", "/%2E%2E%2Fx", "/..%2fx",
                      "/..%2F..%2Fx", "/pages/../../x", "/.%2e/x", "/%2e./x", "/%00", "/x%00.html",
                      "/%c0%ae%c0%ae/x", "/%c0%ae%c0%ae%c0%afx", "/..\\x", "/..%5cx", "/..\\..\\x",
                      "//../x", "/./../x", "/../site-secret/x",
                      "/" + std::string(5000, 'a') + "/../../x", "/" + std::string(5000, 'a'), "*",
                      "http://localhost/../x", "../x", "%2e%2e/x", ""));

// The header's value is checked where it lies, with nothing after it: the sanitizer build
// catches a compare that reads past its end (Boost 1.74's beast::iequals does, when only the
// case of the last letter differs; the request path fuzz target found it with "LOCALHOST").
bool isAllowedInExactBuffer(std::string_view host) {
    const auto copy = std::make_unique<char[]>(host.size());
    std::copy(host.begin(), host.end(), copy.get());
    return isAllowedHost(std::string_view(copy.get(), host.size()));
}

TEST(IsAllowedHost, AcceptsOnlyThisMachinesPreviewNames) {
    for (const char* host : {"localhost", "LOCALHOST", "localhosT", "LocalHost:8060",
                             "localhost:8060", "127.0.0.1", "127.0.0.1:8060", "localhost:"})
        EXPECT_TRUE(isAllowedInExactBuffer(host)) << host;
    for (const char* host :
         {"", "evil.com", "evil.com:8060", "localhost.evil.com", "evil.localhost.com:8060",
          "localhost:80x", "127.0.0.2", "127.0.0.1.evil.com", "0x7f.0.0.1", "[::1]:8060",
          "localhost:8060:8060", "localhost@evil.com", "localhosu"})
        EXPECT_FALSE(isAllowedInExactBuffer(host)) << host;
}

TEST_F(SiteFixture, ForeignHostIsForbidden) {
    Request request{http::verb::get, "/index.html", 11};
    request.set(http::field::host, "attacker.example:8060");
    Response response = handleRequest(request, site.string());
    EXPECT_EQ(response.result(), http::status::forbidden);
    EXPECT_EQ(bodyOf(response), "403 Forbidden");
    EXPECT_EQ(response[http::field::content_type], plainContentType);
}

TEST_F(SiteFixture, SecondHostHeaderNamingAnotherHostIsForbidden) {
    Request request{http::verb::get, "/index.html", 11};
    request.insert(http::field::host, "localhost:8060");
    request.insert(http::field::host, "attacker.example");
    EXPECT_EQ(handleRequest(request, site.string()).result(), http::status::forbidden);
}

struct HostFieldCase {
    std::string name;
    unsigned version;
    std::vector<std::string> hosts;
    http::verb method;
    http::status status;
};

std::ostream& operator<<(std::ostream& out, const HostFieldCase& c) {
    return out << c.name;
}

class HostFieldCount : public SiteFixture, public ::testing::WithParamInterface<HostFieldCase> {};

// HTTP/1.1 requires one Host field, and two could be read differently by whatever stands in
// between: both get 400 before any file is looked at, and the connection closes after it.
TEST_P(HostFieldCount, IsCheckedBeforeTheFileMapping) {
    const HostFieldCase& c = GetParam();
    Request request{c.method, "/index.html", c.version};
    for (const std::string& host : c.hosts)
        request.insert(http::field::host, host);
    Response response = handleRequest(request, site.string());
    EXPECT_EQ(response.result(), c.status);
    if (c.status == http::status::ok)
        return;
    const std::string text = "400 Bad Request";
    EXPECT_EQ(bodyOf(response), c.method == http::verb::head ? "" : text);
    EXPECT_EQ(response[http::field::content_length], std::to_string(text.size()));
    EXPECT_EQ(response[http::field::content_type], plainContentType);
    EXPECT_FALSE(response.keep_alive());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HostFieldCount,
    ::testing::Values(
        HostFieldCase{"OneHost", 11, {"localhost:8060"}, http::verb::get, http::status::ok},
        HostFieldCase{"HttpOneZeroWithoutHost", 10, {}, http::verb::get, http::status::ok},
        HostFieldCase{
            "HttpOneZeroWithOneHost", 10, {"127.0.0.1"}, http::verb::get, http::status::ok},
        HostFieldCase{"NoHost", 11, {}, http::verb::get, http::status::bad_request},
        HostFieldCase{"NoHostToHead", 11, {}, http::verb::head, http::status::bad_request},
        HostFieldCase{"TwoEqualHosts",
                      11,
                      {"localhost", "localhost"},
                      http::verb::get,
                      http::status::bad_request},
        HostFieldCase{"TwoHostsToHead",
                      11,
                      {"localhost", "127.0.0.1"},
                      http::verb::head,
                      http::status::bad_request},
        HostFieldCase{"TwoHostsInHttpOneZero",
                      10,
                      {"localhost", "localhost"},
                      http::verb::get,
                      http::status::bad_request}),
    [](const auto& info) { return info.param.name; });

TEST_F(SiteFixture, RequestWithoutHostIsServed) {
    const Request request{http::verb::get, "/", 10};
    Response response = handleRequest(request, site.string());
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(bodyOf(response), indexHtml);
}

TEST_F(SiteFixture, HeadCarriesTheHeadersOfGetWithoutBody) {
    Response found = get("/pages/hello-world.html", http::verb::head);
    EXPECT_EQ(found.result(), http::status::ok);
    EXPECT_FALSE(found.body().isFile()); // the file is neither read nor kept open
    EXPECT_EQ(bodyOf(found), "");
    EXPECT_EQ(found[http::field::content_length], std::to_string(helloHtml.size()));
    EXPECT_EQ(found[http::field::content_type], htmlContentType);

    Response missing = get("/missing", http::verb::head);
    EXPECT_EQ(missing.result(), http::status::not_found);
    EXPECT_EQ(bodyOf(missing), "");
    EXPECT_EQ(missing[http::field::content_length], "13");
}

TEST_F(SiteFixture, KeepAliveFollowsTheRequest) {
    EXPECT_TRUE(get("/").keep_alive());
    Request closing{http::verb::get, "/", 11};
    closing.set(http::field::connection, "close");
    EXPECT_FALSE(handleRequest(closing, site.string()).keep_alive());
    EXPECT_FALSE(handleRequest(Request{http::verb::get, "/", 10}, site.string()).keep_alive());
}

TEST_F(SiteFixture, FilesAreReadFreshOnEveryRequest) {
    EXPECT_EQ(bodyOf(get("/index.html")), indexHtml);
    writeBytes(site / "index.html", "regenerated");
    EXPECT_EQ(bodyOf(get("/index.html")), "regenerated");
    fs::remove(site / "index.html");
    EXPECT_EQ(get("/index.html").result(), http::status::not_found);
    writeBytes(site / "pages" / "new.html", "new page");
    EXPECT_EQ(bodyOf(get("/pages/new.html")), "new page");
}

TEST_F(SiteFixture, LinkToARegularFileIsServed) {
    fs::create_symlink(site / "pages" / "hello-world.html", site / "link.html");
    EXPECT_EQ(bodyOf(get("/link.html")), helloHtml);
}

// Links are followed as far as their real path stays inside the site: a link out of it, to a
// file, from a page's place, or to a folder, is as absent as a missing file, wherever it points.
struct LinkCase {
    std::string name;
    std::string link;   // where the link is made, under the site
    std::string target; // what it points to: "{site}" and "{root}" stand for those folders
    std::string request;
    std::string expectedBody; // empty: a 404 is expected
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c) {
    return out << c.name;
}

class Links : public SiteFixture, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Links, AreFollowedOnlyWithinTheSite) {
    const LinkCase& c = GetParam();
    std::string target = c.target;
    for (const auto& [name, folder] : {std::pair{"{site}", site}, std::pair{"{root}", root.path()}})
        if (const std::size_t at = target.find(name); at != std::string::npos)
            target.replace(at, std::string(name).size(), folder.string());
    fs::create_directories((site / c.link).parent_path());
    fs::create_symlink(target, site / c.link);
    Response response = get(c.request);
    if (c.expectedBody.empty()) {
        EXPECT_EQ(response.result(), http::status::not_found);
        EXPECT_EQ(bodyOf(response), "404 Not Found");
    } else {
        EXPECT_EQ(response.result(), http::status::ok);
        EXPECT_EQ(bodyOf(response), c.expectedBody);
    }
    EXPECT_EQ(get(c.request, http::verb::head).result(), response.result());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Links,
    ::testing::Values(
        LinkCase{"FileOutside", "passwd", "{root}/x", "/passwd", ""},
        LinkCase{"SystemFile", "passwd.html", "/etc/passwd", "/passwd.html", ""},
        LinkCase{"PageOutside", "pages/passwd.html", "/etc/passwd", "/pages/passwd.html", ""},
        LinkCase{"RelativeOutside", "pages/up.html", "../../x", "/pages/up.html", ""},
        LinkCase{"FolderOutside", "etc", "/etc", "/etc/passwd", ""},
        LinkCase{"SiblingWithTheSitesName", "secret", "{root}/site-secret", "/secret/x", ""},
        LinkCase{"SiteFolderItself", "self.html", "{site}", "/self.html", ""},
        LinkCase{"RelativeInside", "pages/index-link.html", "../index.html",
                 "/pages/index-link.html", indexHtml},
        LinkCase{"AbsoluteInside", "pages/notes.html", "{site}/notes.txt", "/pages/notes.html",
                 siteNotes},
        LinkCase{"FolderInside", "more", "pages", "/more/hello-world.html", helloHtml},
        LinkCase{"AbsoluteFolderInside", "also", "{site}/pages", "/also/hello-world.html",
                 helloHtml},
        LinkCase{"OutAndBackIn", "round.html", "{root}/site/index.html", "/round.html", indexHtml}),
    [](const auto& info) { return info.param.name; });

TEST_F(SiteFixture, FilesThatVanishOrCannotBeReadGetNotFound) {
    // A link whose file is gone: the name exists, the file does not.
    fs::create_symlink(site / "gone.html", site / "dangling.html");
    EXPECT_EQ(get("/dangling.html").result(), http::status::not_found);
    // A named pipe would block a plain open until a writer appears.
    ASSERT_EQ(::mkfifo((site / "pipe.html").c_str(), 0600), 0);
    EXPECT_EQ(get("/pipe.html").result(), http::status::not_found);
#ifdef __linux__
    // Opens as a regular file but every read from its start fails. It lies in the folder of this
    // process's files, served as a site of its own: a link from the site to it is refused.
    EXPECT_EQ(getFrom(siteRealPath("/proc/self"), "/mem").result(), http::status::not_found);
#endif
    EXPECT_EQ(bodyOf(get("/")), indexHtml);
}

TEST_F(SiteFixture, EmptyFileIsServedEmpty) {
    writeBytes(site / "empty.html", "");
    Response response = get("/empty.html");
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(bodyOf(response), "");
    EXPECT_EQ(response[http::field::content_length], "0");
}

#ifdef __linux__
// Files that report no size are read up to one chunk instead of being streamed. Those of /proc
// are, and a link to one from the site is refused now, so the folder of this process's files is
// served as a site: /stat then lies inside it, reached without a link.
TEST_F(SiteFixture, FileThatReportsNoSizeIsServedAsRead) {
    const std::string procSite = siteRealPath("/proc/self");
    ASSERT_EQ(fs::file_size(procSite + "/stat"), 0u) << "the file reports a size";
    Response response = getFrom(procSite, "/stat");
    EXPECT_EQ(response.result(), http::status::ok);
    const std::string body = bodyOf(response);
    EXPECT_FALSE(body.empty());
    EXPECT_EQ(response[http::field::content_length], std::to_string(body.size()));
}
#endif

// Around the chunk size the writer reads files in: a byte lost or repeated at a chunk's edge.
class FileSizes : public SiteFixture, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(FileSizes, FileIsSentFromItsDescriptorWholeAndByteExact) {
    const std::string bytes = patternedBytes(GetParam());
    writeBytes(site / "large.html", bytes);
    Response response = get("/large.html");
    ASSERT_EQ(response.result(), http::status::ok);
    EXPECT_TRUE(response.body().isFile()); // not copied into memory
    EXPECT_EQ(response[http::field::content_length], std::to_string(bytes.size()));
    EXPECT_TRUE(bodyOf(response) == bytes);
}

INSTANTIATE_TEST_SUITE_P(Bytes, FileSizes,
                         ::testing::Values(1, ResponseBody::chunkSize - 1, ResponseBody::chunkSize,
                                           ResponseBody::chunkSize + 1,
                                           3 * ResponseBody::chunkSize + 17));

// The length is announced when the file is opened; a file cut short afterwards must fail the
// answer (the session then closes the connection), not be padded or wait for bytes to come.
TEST_F(SiteFixture, FileCutShortWhileSentFailsTheBody) {
    writeBytes(site / "shrinking.html", patternedBytes(4 * ResponseBody::chunkSize));
    Response response = get("/shrinking.html");
    ASSERT_EQ(response[http::field::content_length], std::to_string(4 * ResponseBody::chunkSize));
    fs::resize_file(site / "shrinking.html", ResponseBody::chunkSize + 10);
    try {
        bodyOf(response);
        FAIL() << "a body shorter than its announced length was sent as whole";
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), http::error::short_read);
    }
}

// A sparse file far larger than memory: HEAD announces it, GET begins it, neither reads it whole.
TEST_F(SiteFixture, FileLargerThanMemoryIsAnnouncedAndOpenedOnly) {
    const std::uint64_t huge = 64ull << 30;
    writeBytes(site / "huge.html", "");
    fs::resize_file(site / "huge.html", huge);
    Response head = get("/huge.html", http::verb::head);
    EXPECT_EQ(head[http::field::content_length], std::to_string(huge));
    EXPECT_FALSE(head.body().isFile());
    Response body = get("/huge.html");
    EXPECT_EQ(body[http::field::content_length], std::to_string(huge));
    EXPECT_TRUE(body.body().isFile());
    EXPECT_EQ(ResponseBody::size(body.body()), huge);
}

// Out of descriptors the file cannot be opened; that must not read as "no such file".
TEST_F(SiteFixture, NoDescriptorLeftGetsServiceUnavailableAndCloses) {
    Response response = [&] {
        DescriptorHog hog;
        return get("/index.html");
    }();
    EXPECT_EQ(response.result(), http::status::service_unavailable);
    EXPECT_EQ(bodyOf(response), "503 Service Unavailable");
    EXPECT_EQ(response[http::field::content_type], plainContentType);
    EXPECT_EQ(response[http::field::retry_after], "1");
    EXPECT_FALSE(response.keep_alive());
    EXPECT_EQ(bodyOf(get("/index.html")), indexHtml); // and served again once one is free
}

} // namespace
} // namespace velmora
