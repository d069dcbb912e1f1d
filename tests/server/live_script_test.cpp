// SPDX-License-Identifier: MIT
#include "file_version.h"
#include "live_script.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using testkit::bodyOf;
using testkit::patternedBytes;
using testkit::TempFolder;
using testkit::writeBytes;

// Where the script goes in each page of the fixture: the file holds the text without the mark.
constexpr char scriptMark = '@';

// Each path is both the request target and, without its leading slash, the file's place under the
// site folder. The two entries without a mark are for files that must be served as they are, so no
// case may expect a script in them.
const std::pair<std::string, std::string> pages[] = {
    {"/index.html", "<html><body><h1>Notes</h1>@</body></html>"},
    {"/pages/a.html", "<html>\n<body>\n<p>a</p>\n@</body>\n</html>\n"},
    {"/pages/no-end.html", "<p>no end tag</p>@"},
    // A "</body>" inside the page's own script does not end the page; the last one does.
    {"/pages/two.html", "<body><script>const s = \"</body>\";</script><p>two</p>@</BODY>\n"},
    {"/pages/empty.html", "@"},
    {"/notes.txt", "<body>text</body>"},
    {"/style.css", "body{}"},
};

// Gives an empty string for a path that is not in the table.
std::string markedText(const std::string& path) {
    for (const auto& [pagePath, text] : pages)
        if (pagePath == path)
            return text;
    return {};
}

// Works on its own copy, so the table keeps its marks. Every '@' goes, so a page's own text must
// not contain one.
std::string withoutMark(std::string text) {
    std::erase(text, scriptMark);
    return text;
}

class LiveScriptSite : public ::testing::Test {
  protected:
    void SetUp() override {
        // The leading slash has to go: joining a folder with an absolute path such as
        // "/pages/a.html" gives just that absolute path, and the page would be written outside the
        // temporary folder.
        for (const auto& [path, text] : pages)
            writeBytes(site / path.substr(1), withoutMark(text));
    }

    // An empty `dest` leaves the Sec-Fetch-Dest header out altogether instead of sending it empty.
    Request request(const std::string& target, http::verb method, const std::string& dest) {
        Request request{method, target, 11};
        request.set(http::field::host, "localhost:8060");
        if (!dest.empty())
            request.set("Sec-Fetch-Dest", dest);
        return request;
    }

    // Calls the two steps directly, with no socket or running server: the plain answer is made
    // first, then passed on with the same request, whose headers decide whether the script is
    // added.
    Response answer(const Request& request) {
        return withLiveScript(request, handleRequest(request, site.string()), site.string());
    }

    // The page's text with the script for its current version where the mark stands.
    std::string injected(const std::string& path) {
        std::string text = markedText(path);
        // The version is read from the disk here, so the file must not change between the answer
        // and this call, or the two scripts would differ.
        const std::string script = liveScript(path, fileVersion((site / path.substr(1)).string()));
        // `path` must be a table entry with a mark. Without one, find gives npos and replace
        // throws std::out_of_range.
        return text.replace(text.find(scriptMark), 1, script);
    }

    TempFolder root;
    // Initialized from `root`, so it must stay declared after it.
    fs::path site = root.path() / "site";
};

struct InjectionCase {
    std::string target;
    http::verb method;
    std::string secFetchDest; // empty: not sent
    std::string page;         // the file; empty for a missing one
    bool injected;
};

// GoogleTest prints a failing case through this operator.
std::ostream& operator<<(std::ostream& out, const InjectionCase& c) {
    return out << c.target << " dest=" << c.secFetchDest;
}

class Injection : public LiveScriptSite, public ::testing::WithParamInterface<InjectionCase> {};

// The HEAD answer announces exactly the length the GET answer has, script or not.
TEST_P(Injection, OnlyBrowserNavigationsToHtmlGetTheScript) {
    const InjectionCase& c = GetParam();
    Response response = answer(request(c.target, c.method, c.secFetchDest));
    const std::string body = bodyOf(response);
    // Comes first because a missing file has no table entry to compare with.
    if (c.page.empty()) {
        EXPECT_EQ(response.result(), http::status::not_found);
        EXPECT_EQ(body, "404 Not Found");
    } else if (c.injected) {
        EXPECT_EQ(body, injected(c.page));
    } else {
        EXPECT_EQ(body, withoutMark(markedText(c.page)));
    }
    // Compared with the bytes actually read from the body, so the header must count the script as
    // well as the file.
    EXPECT_EQ(response[http::field::content_length], std::to_string(body.size()));

    // HEAD takes the place of the row's own method, so the POST row is checked against it too.
    Response head = answer(request(c.target, http::verb::head, c.secFetchDest));
    EXPECT_EQ(head[http::field::content_length], std::to_string(body.size()));
    EXPECT_EQ(bodyOf(head), "");
}

// `page` names the file behind the target, and the script must carry that path: "/" expects
// "/index.html", and the row with "./" and a query expects plain "/pages/a.html". The header's
// value matches in either case but only as a whole, so "DOCUMENT" gets the script and "documents"
// does not.
INSTANTIATE_TEST_SUITE_P(
    Requests, Injection,
    ::testing::Values(
        InjectionCase{"/pages/a.html", http::verb::get, "document", "/pages/a.html", true},
        InjectionCase{"/", http::verb::get, "document", "/index.html", true},
        InjectionCase{"/pages/./a.html?x=</script>", http::verb::get, "document", "/pages/a.html",
                      true},
        InjectionCase{"/pages/a.html", http::verb::get, "DOCUMENT", "/pages/a.html", true},
        InjectionCase{"/pages/a.html", http::verb::post, "document", "/pages/a.html", true},
        InjectionCase{"/pages/no-end.html", http::verb::get, "document", "/pages/no-end.html",
                      true},
        InjectionCase{"/pages/two.html", http::verb::get, "document", "/pages/two.html", true},
        InjectionCase{"/pages/empty.html", http::verb::get, "document", "/pages/empty.html", true},
        // Plain clients, a script's fetch, frames and downloads get the file's own bytes.
        InjectionCase{"/pages/a.html", http::verb::get, "", "/pages/a.html", false},
        InjectionCase{"/pages/a.html", http::verb::get, "empty", "/pages/a.html", false},
        InjectionCase{"/pages/a.html", http::verb::get, "iframe", "/pages/a.html", false},
        InjectionCase{"/pages/a.html", http::verb::get, "script", "/pages/a.html", false},
        InjectionCase{"/pages/a.html", http::verb::get, "documents", "/pages/a.html", false},
        InjectionCase{"/", http::verb::get, "", "/index.html", false},
        InjectionCase{"/pages/empty.html", http::verb::get, "", "/pages/empty.html", false},
        InjectionCase{"/notes.txt", http::verb::get, "document", "/notes.txt", false},
        InjectionCase{"/style.css", http::verb::get, "document", "/style.css", false},
        InjectionCase{"/missing.html", http::verb::get, "document", "", false}));

// However large, a page is streamed from its file with the script spliced in, never held whole:
// the last "</body>" is found by reading backwards, here through many blocks from a tag near the
// start, across the size above which pages once went without the script.
TEST_F(LiveScriptSite, LargePagesAreStreamedWithTheScript) {
    const std::uint64_t fourMiB = 4 * 1024 * 1024;
    for (const std::uint64_t size : {fourMiB, fourMiB + 1, 6 * fourMiB + 7}) {
        // The opening "<body>x</BODY>" is 14 bytes long, so the page comes to exactly `size`
        // bytes.
        const std::string page = "<body>x</BODY>" + patternedBytes(size - 14);
        writeBytes(site / "big.html", page);
        Response response = answer(request("/big.html", http::verb::get, "document"));
        EXPECT_TRUE(response.body().isFile()) << size;
        std::string expected = page;
        // The expected text is built in memory by the whole-page function, after the file is
        // written, because each round's rewrite changes the version in the script.
        insertBeforeBodyEnd(expected,
                            liveScript("/big.html", fileVersion((site / "big.html").string())));
        const std::string body = bodyOf(response);
        // A plain comparison reports only the size on failure, where EXPECT_EQ would print
        // megabytes of page.
        EXPECT_TRUE(body == expected) << size;
        EXPECT_EQ(response[http::field::content_length], std::to_string(expected.size()));

        Response head = answer(request("/big.html", http::verb::head, "document"));
        EXPECT_EQ(head[http::field::content_length], std::to_string(expected.size()));
    }
}

struct SearchCase {
    std::string name;
    std::string page;
};

std::ostream& operator<<(std::ostream& out, const SearchCase& c) {
    return out << c.name;
}

// Each page runs with each block size and each read budget: 8 pages, 7 sizes and 3 budgets make
// 168 tests.
class BodyEndSearchPlace
    : public ::testing::TestWithParam<std::tuple<SearchCase, std::size_t, std::size_t>> {};

// Whatever the block size (the smallest is raised past the tag's length) and however little is
// read per call, the search finds the place insertBeforeBodyEnd uses.
TEST_P(BodyEndSearchPlace, IsWhereTheScriptGoesInTheWholePage) {
    const auto& [c, blockSize, budget] = GetParam();
    TempFolder root;
    const fs::path file = root.path() / "page.html";
    writeBytes(file, c.page);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    BodyEndSearch search(c.page.size(), blockSize);
    std::size_t calls = 0;
    // Each call must make progress even with a budget of 0. The limit grows with the page: for the
    // 5 bytes of "</bod", six unfinished calls are accepted and the seventh fails the test.
    while (!search.advance(fd, budget))
        ASSERT_LT(++calls, c.page.size() + 2) << "the search does not move";
    ::close(fd);
    // The cap at the page's size covers pages without a closing tag, where the script goes at the
    // end: 55 for "None". "LastOfTwo" expects 47, past the first tag's 7 bytes and the 40 that
    // follow.
    EXPECT_EQ(search.place(), std::min(lastBodyEnd(c.page), c.page.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BodyEndSearchPlace,
    ::testing::Combine(
        ::testing::Values(
            SearchCase{"AtTheEnd", "<p>a</p></body>"},
            SearchCase{"AtTheStart", "</body>" + std::string(100, 'x')},
            SearchCase{"AcrossBlocks", std::string(13, 'x') + "</bOdY>" + std::string(21, 'y')},
            SearchCase{"LastOfTwo", "</body>" + std::string(40, 'x') + "</BODY>x"},
            SearchCase{"OverlappingAlmostTags", "</body</body></bod" + std::string(30, '>')},
            SearchCase{"None", std::string(50, 'x') + "</bod"},
            SearchCase{"ShorterThanTheTag", "</bod"}, SearchCase{"Empty", ""}),
        ::testing::Values(1, 8, 9, 10, 13, 64, BodyEndSearch::defaultBlockSize),
        ::testing::Values(0, 1, 1 << 20)),
    [](const auto& info) {
        // GoogleTest needs unique names made of letters, digits and underscores, so all three
        // parameters go in, as in "Empty_block1_budget0".
        return std::get<0>(info.param).name + "_block" + std::to_string(std::get<1>(info.param)) +
               "_budget" + std::to_string(std::get<2>(info.param));
    });

TEST(LiveScript, PathCannotEndItsStringOrItsElement) {
    const std::string script = liveScript("/a\"</script><b>\\ é.html", "0123456789abcdef");
    // find gives the first match, so this proves both that the script ends with the closing tag
    // and a newline and that the path brought in no earlier one.
    EXPECT_EQ(script.find("</script>"), script.size() - std::string("</script>\n").size());
    // Quotes, angle brackets, the backslash, the space and both UTF-8 bytes of "é" are
    // percent-encoded, while slashes stay.
    EXPECT_NE(script.find(R"("/a%22%3C/script%3E%3Cb%3E%5C%20%C3%A9.html")"), std::string::npos);
    EXPECT_NE(script.find(R"("0123456789abcdef")"), std::string::npos);
    // A path that already holds "%20" must not be encoded again, which would turn it into "%2520"
    // and name another page.
    EXPECT_EQ(liveScript("/pages/a%20b.html", "v").find("%2520"), std::string::npos);
}

} // namespace
} // namespace velmora
