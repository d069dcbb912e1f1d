// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "log_capture.h"
#include "markdown.h"
#include "site.h"
#include "site_text.h"
#include "temp_folder.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using testkit::LogCapture;
using testkit::namesIn;
using testkit::readBytes;
using testkit::TempFolder;
using testkit::writeBytes;

// Runs the generator on small notes folders inside a temporary folder and compares pages, index,
// log lines and error texts with exact expected values. The helpers spell out the expected HTML
// themselves, so a changed byte in the generator's output shows as a difference. The fixture makes
// the folder, addNote fills both the disk and the file list, generateSite works from that list,
// and the test then looks at the disk and at what the run left in the shared FolderData. A few
// tests call createSiteFolder, createSlugFiles or createIndexFile directly to reach a single step.
const std::string pageHead =
    "        <!DOCTYPE html>\n"
    "        <html>\n"
    "        <head>\n"
    "          <meta charset=\"UTF-8\">\n"
    "          <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
    "          <link rel=\"stylesheet\" href=\"https://cdn.simplecss.org/simple.min.css\">\n"
    "          <title>";
const std::string pageBodyStart = "</title>\n"
                                  "        </head>\n"
                                  "        <body>\n"
                                  "          <a href=\"/\" style=\"margin-top: 20px;\">Home</a>\n"
                                  "          ";
const std::string pageEnd = "\n"
                            "          <a href=\"/\" style=\"margin-top: 20px;\">Home</a>\n"
                            "        </body>\n"
                            "        </html>\n"
                            "        ";

// The title is the slug without ".html", so "My Day.md" has the title "my-day". A converted body
// brings its own final line feed and pageEnd starts with another, which leaves a blank line before
// the closing Home link.
std::string expectedPage(const std::string& title, const std::string& body) {
    return pageHead + title + pageBodyStart + body + pageEnd;
}

// Heading and excerpt go in exactly as given, so a caller passes them already escaped. The heading
// is the note's file name without ".md", unlike a page's title, which comes from the slug.
std::string expectedEntry(const std::string& heading, const std::string& excerpt,
                          const std::string& slug) {
    return "    <h2>" + heading + "</h2>\n    <p>" + excerpt + "</p>\n    <a href=\"/pages/" +
           slug + "\">Read more</a>\n    <br>\n    <br>\n    <hr>\n    ";
}

// The title appears twice, in the title element and in the h1. Several entries must come already
// joined by a line feed, with none after the last, since this adds its own.
std::string expectedIndex(const std::string& title, const std::string& entries) {
    return "    <!DOCTYPE html>\n"
           "    <html>\n"
           "    <head>\n"
           "      <meta charset=\"UTF-8\">\n"
           "      <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
           "      <link rel=\"stylesheet\" href=\"https://cdn.simplecss.org/simple.min.css\">\n"
           "      <title>" +
           title + "</title>\n    </head>\n    <body>\n      <h1>" + title + "</h1>\n      " +
           entries + "\n    </body>\n    </html>\n    ";
}

// A notes folder named "Notes" inside a temporary folder, with the file list set in the
// order each test wants, as the listing would have left it.
class SiteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(notes.c_str(), 0755), 0);
        data.markdownFolder = notes;
    }

    // Appends to the list in call order without sorting, and that order is what the tests expect
    // for pages, index entries and log lines. The returned path is the one error messages start
    // with.
    std::string addNote(const std::string& name, const std::string& text) {
        const std::string path = notes + "/" + name;
        writeBytes(path, text);
        data.markdownFiles.push_back(path);
        return path;
    }

    std::string site() const { return notes + "/Notes site"; }
    // Built from the fixture's own folder, so tests that point data.markdownFolder at another
    // folder spell out their paths instead.
    std::string page(const std::string& slug) const { return site() + "/pages/" + slug; }

    // The order of these members matters: notes is initialised from root, so root must be declared
    // first. It is also destroyed after the others.
    TempFolder root;
    std::string notes = root / "Notes";
    FolderData data;
    LogCapture log;
};

TEST_F(SiteTest, WritesTheWholeSiteByteForByte) {
    addNote("a.md", "Hello *world*\n");
    addNote("My Day.md", "# Day\n\nWent out & about.\n");
    // Counts calls of the second argument's callback: one run makes one call, however many pages
    // it writes.
    int changes = 0;

    const GenerateOutcome outcome = generateSite(data, [&] { ++changes; });

    EXPECT_EQ(outcome.message, "Generated 2 URLs");
    EXPECT_TRUE(outcome.siteBuilt);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(data.siteFolder, site());
    EXPECT_EQ(data.siteName, "Notes");
    EXPECT_EQ(readBytes(page("a.html")), expectedPage("a", "<p>Hello <em>world</em></p>\n"));
    EXPECT_EQ(readBytes(page("my-day.html")),
              expectedPage("my-day", "<h1>Day</h1>\n<p>Went out &amp; about.</p>\n"));
    EXPECT_EQ(readBytes(site() + "/index.html"),
              expectedIndex("Notes", expectedEntry("a", "Hello world", "a.html") + "\n" +
                                         expectedEntry("My Day", "Day Went out &amp; about.",
                                                       "my-day.html")));
    // The log must hold these lines and no others: the folder first, each page in list order, the
    // index after the last page, and the URLs at the end.
    EXPECT_THAT(log.lines(),
                ElementsAre("New folder created: " + site(), "Created HTML file: " + page("a.html"),
                            "Created HTML file: " + page("my-day.html"),
                            "Created index.html file: " + site() + "/index.html",
                            "Generated URLs: [a.html, my-day.html]"));
    EXPECT_THAT(namesIn(site() + "/pages"), ElementsAre("a.html", "my-day.html"));
}

// An empty list ends the run before a site folder is chosen or made, so siteFolder stays empty and
// the only trace is the log line.
TEST_F(SiteTest, WithoutNotesCreatesNothing) {
    const GenerateOutcome outcome = generateSite(data);
    EXPECT_EQ(outcome.message, "No markdown files to process.");
    EXPECT_FALSE(outcome.siteBuilt);
    EXPECT_THAT(log.lines(), ElementsAre("No markdown files found."));
    EXPECT_FALSE(std::filesystem::exists(site()));
    EXPECT_EQ(data.siteFolder, "");
}

TEST_F(SiteTest, AnEmptyNoteGivesAnEmptyBodyAndExcerpt) {
    addNote("empty.md", "");
    generateSite(data);
    // An empty note still has a body of one line feed. With the one that starts pageEnd, the page
    // shows the indent, two line feeds and then the closing link, as the next check spells out.
    EXPECT_EQ(readBytes(page("empty.html")), expectedPage("empty", "\n"));
    EXPECT_THAT(readBytes(page("empty.html")),
                ::testing::HasSubstr("Home</a>\n          \n\n          <a href"));
    EXPECT_THAT(readBytes(site() + "/index.html"),
                ::testing::HasSubstr("</h2>\n    <p></p>\n    <a href=\"/pages/empty.html\">"));
}

// Both names give the slug "my-notes.html". Pages are written in list order, so the second note's
// page replaces the first, while the index keeps two entries with the same link and the message
// counts both notes.
TEST_F(SiteTest, CollidingSlugsKeepTheLaterNoteAndListBoth) {
    addNote("My Notes.md", "first");
    addNote("my-notes.md", "second");
    EXPECT_EQ(generateSite(data).message, "Generated 2 URLs");
    EXPECT_EQ(readBytes(page("my-notes.html")), expectedPage("my-notes", "<p>second</p>\n"));
    EXPECT_EQ(readBytes(site() + "/index.html"),
              expectedIndex("Notes", expectedEntry("My Notes", "first", "my-notes.html") + "\n" +
                                         expectedEntry("my-notes", "second", "my-notes.html")));
}

TEST_F(SiteTest, GeneratingAgainReplacesPagesWholeAndKeepsStaleOnes) {
    addNote("a.md", "short");
    ASSERT_NO_THROW(generateSite(data));
    // Far longer than the new page, so a rewrite in place that did not shorten the file would
    // leave a tail of "#" behind.
    writeBytes(page("a.html"), std::string(10000, '#'));
    // No listed note has this slug. A run leaves such a page alone, so pages of deleted notes stay
    // until something else removes them.
    writeBytes(page("gone.html"), "from a note deleted since");

    EXPECT_EQ(generateSite(data).message, "Generated 1 URLs");
    EXPECT_EQ(readBytes(page("a.html")), expectedPage("a", "<p>short</p>\n"));
    EXPECT_EQ(readBytes(page("gone.html")), "from a note deleted since");
}

// The page and the index are both turned into links to a file outside the site. Opening them for
// writing would follow the links and overwrite that file; the run must put a new regular file in
// the link's place.
TEST_F(SiteTest, ALinkAtAPageIsReplacedNotWrittenThrough) {
    addNote("a.md", "new text");
    const std::string outside = root / "outside.txt";
    writeBytes(outside, "must stay");
    ASSERT_NO_THROW(generateSite(data));
    ASSERT_EQ(::unlink(page("a.html").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), page("a.html").c_str()), 0);
    ASSERT_EQ(::unlink((site() + "/index.html").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (site() + "/index.html").c_str()), 0);

    generateSite(data);

    EXPECT_EQ(readBytes(outside), "must stay");
    // is_symlink looks at the entry itself without following it, so this tells a replaced link
    // from one that was written through.
    EXPECT_FALSE(std::filesystem::is_symlink(page("a.html")));
    EXPECT_FALSE(std::filesystem::is_symlink(site() + "/index.html"));
    EXPECT_EQ(readBytes(page("a.html")), expectedPage("a", "<p>new text</p>\n"));
}

// The site folder is the given folder, a slash and the name: "Notes/" gives "Notes//Notes site".
// The path is kept as joined, and since the system treats repeated slashes as one, page() still
// finds the file with a single slash.
TEST_F(SiteTest, ATrailingSlashDoublesTheJoiningSlash) {
    data.markdownFolder = notes + "/";
    addNote("a.md", "x");
    generateSite(data);
    EXPECT_EQ(data.siteFolder, notes + "//Notes site");
    EXPECT_EQ(data.siteName, "Notes");
    EXPECT_TRUE(std::filesystem::is_regular_file(page("a.html")));
}

// "Notes/.." is the temporary folder itself, so the site takes that folder's name and lands beside
// "Notes", not in it. Only the name is resolved: siteFolder keeps the ".." segment as it was
// given.
TEST_F(SiteTest, AParentSegmentNamesTheParentFolder) {
    data.markdownFolder = notes + "/..";
    addNote("a.md", "x");
    const std::string parentName = std::filesystem::path(root.path()).filename().string();
    generateSite(data);
    EXPECT_EQ(data.siteName, parentName);
    EXPECT_EQ(data.siteFolder, notes + "/../" + parentName + " site");
    EXPECT_TRUE(std::filesystem::is_regular_file(root / (parentName + " site/pages/a.html")));
    EXPECT_THAT(readBytes(root / (parentName + " site/index.html")),
                ::testing::HasSubstr("<h1>" + parentName + "</h1>"));
}

TEST_F(SiteTest, TheRootFolderFailsBeforeAnythingIsWritten) {
    data.markdownFolder = "/";
    // Without a note in the list the run would end early with its "No markdown files" message and
    // never reach the name of the root folder.
    addNote("a.md", "x");
    int changes = 0;
    EXPECT_THROW(generateSite(data, [&] { ++changes; }), std::invalid_argument);
    // The exception comes before the callback and before siteFolder is set, so a caller sees no
    // sign of a site that was never started.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(data.siteFolder, "");
    EXPECT_FALSE(std::filesystem::exists("/ site"));
}

TEST_F(SiteTest, AnInvalidNoteStopsTheRunAndNamesTheFile) {
    addNote("good.md", "fine");
    // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one. "broken " takes seven columns,
    // so the error points at column 8, where the sequence starts.
    const std::string bad = addNote("bad.md", "broken \xC3\x28 text");
    addNote("later.md", "never reached");
    // The older index is put there first to show that a failed run does not touch it: the index is
    // written only after all the pages.
    ASSERT_EQ(::mkdir(site().c_str(), 0755), 0);
    writeBytes(site() + "/index.html", "older index");

    try {
        generateSite(data);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so the checks after the try block do not run on a site that should not exist.
        FAIL() << "expected a FileError";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), bad + ": not valid UTF-8 at line 1, column 8");
    }
    EXPECT_EQ(readBytes(page("good.html")), expectedPage("good", "<p>fine</p>\n"));
    EXPECT_FALSE(std::filesystem::exists(page("later.html")));
    EXPECT_EQ(readBytes(site() + "/index.html"), "older index");
    // siteFolder is set once the site folder is chosen, so it stays set when a later note fails,
    // unlike in the root folder's case.
    EXPECT_EQ(data.siteFolder, site());
    EXPECT_THAT(namesIn(site() + "/pages"), ElementsAre("good.html"));
}

TEST_F(SiteTest, ANoteTooLargeToConvertStopsTheRunAndNamesTheFile) {
    addNote("good.md", "fine");
    // One byte over the limit, the smallest size that must be refused. The error names the limit
    // as 32 MiB, so a change of the constant needs a change of that text too.
    const std::string large = addNote("large.md", std::string(largestConvertibleNote + 1, '>'));
    try {
        generateSite(data);
        FAIL() << "expected a FileError";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  large + ": larger than 32 MiB, more than a page can be made from");
    }
    EXPECT_EQ(readBytes(page("good.html")), expectedPage("good", "<p>fine</p>\n"));
    EXPECT_FALSE(std::filesystem::exists(page("large.html")));
}

TEST_F(SiteTest, AByteOrderMarkIsDroppedFromPageAndExcerpt) {
    // The three bytes EF BB BF are the UTF-8 byte order mark. Left in, they would stand before the
    // "#", and the line would no longer begin as a heading.
    addNote("bom.md", "\xEF\xBB\xBF# Title\n\nText");
    generateSite(data);
    EXPECT_EQ(readBytes(page("bom.html")), expectedPage("bom", "<h1>Title</h1>\n<p>Text</p>\n"));
    EXPECT_THAT(readBytes(site() + "/index.html"),
                ::testing::HasSubstr(expectedEntry("bom", "Title Text", "bom.html")));
}

TEST_F(SiteTest, TemporaryFilesOfAnInterruptedRunAreRemoved) {
    addNote("a.md", "x");
    ASSERT_NO_THROW(generateSite(data));
    // Leftovers are told by the exact shape of their names. These two have eight characters
    // between the dash and ".tmp" and are removed, one from each folder the run writes to;
    // "notmine" has seven, so that file stays.
    writeBytes(page(".velmora-q1w2e3r4.tmp"), "half a page");
    writeBytes(site() + "/.velmora-z9y8x7w6.tmp", "half an index");
    writeBytes(page(".velmora-notmine.tmp"), "someone else's");

    generateSite(data);

    EXPECT_THAT(namesIn(site() + "/pages"), ElementsAre(".velmora-notmine.tmp", "a.html"));
    EXPECT_THAT(namesIn(site()), ElementsAre("index.html", "pages"));
}

TEST_F(SiteTest, ManyNotesAreWrittenInOrderUpToTheFirstFailure) {
    // Note 70 holds the single byte 0xFF, which is not valid anywhere in UTF-8. The list runs in
    // number order, so n0 to n69 come before the failure and n71 to n99 after it.
    for (int i = 0; i < 100; ++i)
        addNote("n" + std::to_string(i) + ".md", i == 70 ? "\xFF" : "note " + std::to_string(i));
    EXPECT_THROW(generateSite(data), FileError);
    for (int i = 0; i < 100; ++i) {
        const std::string path = page("n" + std::to_string(i) + ".html");
        if (i < 70)
            EXPECT_EQ(readBytes(path), expectedPage("n" + std::to_string(i),
                                                    "<p>note " + std::to_string(i) + "</p>\n"));
        else
            EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    // 1 + 70 = 71: no line for the failing note, the index or the URLs.
    EXPECT_EQ(log.lines().size(), 71u); // the folder, then one line per page written
    EXPECT_EQ(log.lines().back(), "Created HTML file: " + page("n69.html"));
}

TEST_F(SiteTest, ANoteGoneSinceTheListingNamesTheFile) {
    const std::string gone = addNote("gone.md", "x");
    ASSERT_EQ(::unlink(gone.c_str()), 0);
    EXPECT_THAT([&] { generateSite(data); },
                ::testing::ThrowsMessage<FileError>(gone + ": No such file or directory"));
}

TEST_F(SiteTest, APipeInANotesPlaceFailsInsteadOfBlocking) {
    const std::string pipe = notes + "/pipe.md";
    // Opening a pipe for reading normally waits until some process opens it for writing. None does
    // here, so a generator that simply opened the path would hang instead of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    data.markdownFiles.push_back(pipe);
    EXPECT_THAT([&] { generateSite(data); },
                ::testing::ThrowsMessage<FileError>(pipe + ": not a regular file"));
}

TEST_F(SiteTest, NamesAreEscapedButExcerptsAreNot) {
    addNote("a<b & c.md", "x &amp; <i>y</i>");
    // The note moves to a folder whose name needs escaping too. addNote has already listed the old
    // path, so both the folder and the list are set again.
    const std::string other = root / "R&D";
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    std::filesystem::rename(notes + "/a<b & c.md", other + "/a<b & c.md");
    data.markdownFolder = other;
    data.markdownFiles = {other + "/a<b & c.md"};

    generateSite(data);

    // The heading and the title are plain names and get escaped once. The excerpt is already HTML,
    // with its tags removed, and escaping it again would turn "&amp;" into "&amp;amp;". In the
    // slug "<" and "&" are dropped and each space becomes a hyphen, which gives "ab--c.html".
    EXPECT_EQ(readBytes(other + "/R&D site/index.html"),
              expectedIndex("R&amp;D", expectedEntry("a&lt;b &amp; c", "x &amp; y", "ab--c.html")));
}

// A draft that opens a comment or a tag it never closes leaves a "<" in its excerpt; the index
// still shows every note after it, and all other entries keep their bytes.
TEST_F(SiteTest, AnUnclosedCommentOrTagCannotHideLaterEntries) {
    addNote("draft.md", "<!--\nthis is a draft\n");
    addNote("code.md", "<script\nlet x = 1;\n");
    addNote("after.md", "Still *listed* & linked");

    generateSite(data);

    // Only the stray "<" changes to "&lt;"; the "&amp;" of the third entry is not escaped twice.
    // The line feeds inside the drafts become spaces in the excerpt.
    EXPECT_EQ(readBytes(site() + "/index.html"),
              expectedIndex("Notes",
                            expectedEntry("draft", "&lt;!-- this is a draft", "draft.html") + "\n" +
                                expectedEntry("code", "&lt;script let x = 1;", "code.html") + "\n" +
                                expectedEntry("after", "Still listed &amp; linked", "after.html")));
    // The page itself keeps the unclosed comment as written; the escaping applies to the excerpt
    // in the index.
    EXPECT_EQ(readBytes(page("draft.html")), expectedPage("draft", "<!--\nthis is a draft\n"));
}

// Linux names are bytes: a Latin-1 folder and note still make a site, whose index shows the
// bytes that are not UTF-8 as U+FFFD while the note is read and its page named as before.
TEST_F(SiteTest, NamesThatAreNotUtf8ShowAsReplacementCharacters) {
    const std::string folder = root / "Caf\xe9";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeBytes(folder + "/caf\xe9 menu.md", "Soup");
    // The literal is split before the last "e" because a hex escape takes in every hex digit that
    // follows: "\xA9e" would be read as one escape.
    writeBytes(folder + "/Cr\xC3\xA8me.md", "Br\xC3\xBBl\xC3\xA9"
                                            "e");
    data.markdownFolder = folder;
    data.markdownFiles = {folder + "/caf\xe9 menu.md", folder + "/Cr\xC3\xA8me.md"};

    EXPECT_EQ(generateSite(data).message, "Generated 2 URLs");

    const std::string site = folder + "/Caf\xe9 site";
    // siteName keeps the raw byte, since it also names the folder on disk. Only the index text
    // gets EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(data.siteName, "Caf\xe9");
    EXPECT_EQ(readBytes(site + "/index.html"),
              expectedIndex("Caf\xEF\xBF\xBD",
                            expectedEntry("caf\xEF\xBF\xBD menu", "Soup", "caf-menu.html") + "\n" +
                                expectedEntry("Cr\xC3\xA8me",
                                              "Br\xC3\xBBl\xC3\xA9"
                                              "e",
                                              "crme.html")));
    EXPECT_EQ(readBytes(site + "/pages/caf-menu.html"), expectedPage("caf-menu", "<p>Soup</p>\n"));
}

// The site folder is "My site plans site". Taking " site" out at both places leaves "My plans", so
// a word of the folder's own name goes as well as the added ending.
TEST_F(SiteTest, TheIndexTitleDropsEverySiteWord) {
    const std::string plans = root / "My site plans";
    ASSERT_EQ(::mkdir(plans.c_str(), 0755), 0);
    data.markdownFolder = plans;
    data.markdownFiles = {};
    writeBytes(plans + "/n.md", "n");
    data.markdownFiles.push_back(plans + "/n.md");
    generateSite(data);
    EXPECT_THAT(readBytes(plans + "/My site plans site/index.html"),
                ::testing::HasSubstr("<title>My plans</title>"));
}

TEST_F(SiteTest, WithoutAPagesFolderNoPageIsWritten) {
    const std::string note = addNote("a.md", "x");
    const SiteFolder held = createSiteFolder(notes);
    // remove returns true only if it deleted something and fails on a folder with content, so this
    // also shows that createSiteFolder had made an empty pages folder.
    ASSERT_TRUE(std::filesystem::remove(site() + "/pages"));
    EXPECT_TRUE(createSlugFiles(held, data.markdownFiles, {"a.html"}).empty());
    // The missing folder is logged, not thrown, and the empty result tells the caller that no page
    // was made. It is the only line because createSiteFolder itself logs nothing.
    EXPECT_THAT(log.lines(), ElementsAre("Pages directory does not exist."));
    EXPECT_THAT(namesIn(site()), ElementsAre());
}

// The pages folder is taken away by something else once the site folder is claimed: the run
// writes no page but still lists every note in the index and names every URL, with the slugs
// the pages would have had.
TEST_F(SiteTest, APagesFolderRemovedDuringTheRunStillGivesTheIndexAndEveryUrl) {
    addNote("a.md", "Hello *world*\n");
    addNote("My Day.md", "# Day\n");

    // The callback serves as a hook into the middle of the run: it is called after the pages
    // folder exists and before the first page is written.
    const GenerateOutcome outcome =
        generateSite(data, [&] { std::filesystem::remove_all(site() + "/pages"); });

    EXPECT_EQ(outcome.message, "Generated 2 URLs");
    EXPECT_EQ(readBytes(site() + "/index.html"),
              expectedIndex("Notes", expectedEntry("a", "Hello world", "a.html") + "\n" +
                                         expectedEntry("My Day", "Day", "my-day.html")));
    EXPECT_THAT(log.lines(),
                ElementsAre("New folder created: " + site(), "Pages directory does not exist.",
                            "Created index.html file: " + site() + "/index.html",
                            "Generated URLs: [a.html, my-day.html]"));
    EXPECT_THAT(namesIn(site()), ElementsAre("index.html"));
}

TEST_F(SiteTest, TheIndexIsTheSameWhetherExcerptsAreKeptOrRecomputed) {
    addNote("a.md", "Some *text* with a [link](https://example.org) & more\n\n- one\n- two");
    addNote("b.md", std::string(300, 'w'));
    generateSite(data);
    const std::string fromGeneration = readBytes(site() + "/index.html");
    // Called without entries, createIndexFile has to work out the excerpts from the notes, while
    // generateSite can use those it kept from making the pages. Both ways must give the same
    // bytes. The temporary site folder object lives until the call returns.
    createIndexFile(createSiteFolder(notes), data.markdownFiles);
    EXPECT_EQ(readBytes(site() + "/index.html"), fromGeneration);
}

// The entries of thousands of notes are written as they are, in pieces, without being joined
// first: the page must be the one their plain join makes, in list order, a line feed between
// each two.
TEST_F(SiteTest, AnIndexOfThousandsOfNotesKeepsTheirOrder) {
    std::vector<std::string> files;
    std::vector<std::string> made;
    std::string entries;
    for (int i = 0; i < 2500; ++i) {
        // These notes are never written to disk, so the index can come only from the entries
        // passed in. In list order "note 2" stands before "note 10", which sorting by name would
        // reverse.
        files.push_back(notes + "/note " + std::to_string(i) + ".md");
        made.push_back(indexEntryFor(files.back(), "excerpt " + std::to_string(i)));
        if (i > 0)
            entries += '\n';
        entries += made.back();
    }
    createIndexFile(createSiteFolder(notes), files, made);
    // The whole join goes in as a single piece here, against 2500 separate ones above, so the two
    // agree only if the line feeds between pieces are right.
    EXPECT_EQ(readBytes(site() + "/index.html"), IndexPage(siteTitleOf(site()), {entries}).text());
}

// Each report comes once its page is whole on disk, in order, counting up to the total; a
// failing note stops the reports at the pages written before it.
TEST_F(SiteTest, ProgressCountsPagesOnceTheyAreWritten) {
    addNote("a.md", "first");
    addNote("b.md", "second");
    addNote("c.md", "third");
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    std::vector<bool> pageWasWhole;
    const std::vector<std::string> pages = {"a.html", "b.html", "c.html"};

    generateSite(data, {}, [&](std::size_t written, std::size_t total) {
        reports.emplace_back(written, total);
        // Reads the page from inside the report, at the moment it is made. The count starts at 1,
        // so report 1 belongs to pages[0], and the page's last bytes being there shows it was
        // complete.
        pageWasWhole.push_back(
            readBytes(page(pages.at(written - 1))).ends_with("</html>\n        "));
    });

    EXPECT_THAT(reports, ElementsAre(std::pair<std::size_t, std::size_t>{1, 3},
                                     std::pair<std::size_t, std::size_t>{2, 3},
                                     std::pair<std::size_t, std::size_t>{3, 3}));
    EXPECT_THAT(pageWasWhole, ElementsAre(true, true, true));
}

TEST_F(SiteTest, ProgressStopsAtTheNoteThatFails) {
    addNote("a.md", "first");
    // 0xE9 announces a three-byte sequence but the text ends there, so this note is not valid
    // UTF-8.
    addNote("b.md", "caf\xe9");
    addNote("c.md", "third");
    std::vector<std::size_t> written;

    EXPECT_THROW(
        generateSite(data, {}, [&](std::size_t count, std::size_t) { written.push_back(count); }),
        FileError);

    // The report for a.html is the only one: neither the failing second note nor the valid third
    // one is counted.
    EXPECT_THAT(written, ElementsAre(1u));
}

} // namespace
} // namespace velmora
