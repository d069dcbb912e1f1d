// SPDX-License-Identifier: MIT
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <memory>
#include <optional>
#include <ostream>
#include <semaphore>
#include <string>
#include <vector>

#include "file_version.h"
#include "folder_picker.h"
#include "folder_provider.h"
#include "foreign_listener.h"
#include "fuse_mirror.h"
#include "log.h"
#include "log_capture.h"
#include "save_styles.h"
#include "temp_folder.h"
#include "test_support.h"
#include "wait_limit.h"

namespace velmora {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace fs = std::filesystem;

// A provider on a port the system picks (or a given one), recording browser launches
// instead of starting a browser, with its log lines, notifications and messages captured.
class ProviderTest : public ::testing::Test {
  protected:
    explicit ProviderTest(unsigned short port = 0)
        : provider(port, [this](const std::string& url) { openedUrls.push_back(url); }) {}

    std::string folder(const std::string& name) {
        const std::string path = root.path().toStdString() + "/" + name;
        fs::create_directories(path);
        return path;
    }

    std::string notesFolder() {
        const std::string notes = folder("Notes");
        testkit::writeBytes(notes + "/a.md", "# A\n\nfirst note\n");
        testkit::writeBytes(notes + "/My Day.md", "a day\n");
        return notes;
    }

    // "Generate Site", then the window's event loop until the sequence has ended.
    void generate() {
        QSignalSpy ended(&provider, &FolderProvider::generatingChanged);
        provider.generateSite();
        ASSERT_TRUE(provider.isGenerating());
        ASSERT_TRUE(ended.count() == 2 || ended.wait(10000)) << "the sequence never ended";
        ASSERT_FALSE(provider.isGenerating());
    }

    QString lastMessage() const {
        return messages.isEmpty() ? QString() : messages.last().at(0).toString();
    }
    // A failure or a site gone, which a screen reader says at once.
    bool lastIsUrgent() const { return !messages.isEmpty() && messages.last().at(1).toBool(); }

    QTemporaryDir root;
    testkit::LogCapture log; // the generation and the live updates log from their own threads
    std::vector<std::string> openedUrls;
    FolderProvider provider;
    QSignalSpy changes{&provider, &FolderProvider::changed};
    QSignalSpy messages{&provider, &FolderProvider::messageRequested};
};

TEST_F(ProviderTest, StartsEmptyWithoutSiteOrServer) {
    EXPECT_EQ(provider.markdownFolder(), "");
    EXPECT_THAT(provider.markdownFiles(), IsEmpty());
    EXPECT_EQ(provider.siteFolder(), "");
    EXPECT_EQ(provider.siteName(), "");
    EXPECT_FALSE(provider.isSiteBuilt());
    EXPECT_FALSE(provider.isServerRunning());
}

TEST_F(ProviderTest, EditingThePathListsTheNotesAndNotifies) {
    const std::string notes = notesFolder();
    testkit::writeBytes(notes + "/b.MD", "");
    fs::create_directory(notes + "/e.md");

    provider.updateFolderData(QString::fromStdString(notes));

    EXPECT_EQ(provider.markdownFolder().toStdString(), notes);
    QStringList files = provider.markdownFiles();
    files.sort();
    EXPECT_EQ(files, QStringList({QString::fromStdString(notes + "/My Day.md"),
                                  QString::fromStdString(notes + "/a.md")}));
    // Once as the path is stored and once more as its notes are listed.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_THAT(log.lines(), AllOf(Contains("Update folder: " + notes),
                                   Contains("Current Folder Data markdown Folder: " + notes)));
}

// Paths that name no folder to list: the file list empties and the screen is told.
struct UnlistablePath {
    const char* name;
    // Makes the path inside the test's temporary folder.
    std::function<std::string(const std::string& root)> path;
    const char* logged;
};

void PrintTo(const UnlistablePath& path, std::ostream* out) {
    *out << path.name;
}

class UnlistablePathTest : public ProviderTest,
                           public ::testing::WithParamInterface<UnlistablePath> {};

TEST_P(UnlistablePathTest, EmptiesTheFileListAndNotifies) {
    provider.updateFolderData(QString::fromStdString(notesFolder()));
    ASSERT_EQ(provider.markdownFiles().size(), 2);
    changes.clear();

    const std::string path = GetParam().path(root.path().toStdString());
    provider.updateFolderData(QString::fromStdString(path));

    EXPECT_EQ(provider.markdownFolder().toStdString(), path);
    EXPECT_THAT(provider.markdownFiles(), IsEmpty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_THAT(log.lines(), Contains(GetParam().logged));
    EXPECT_EQ(messages.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnlistablePathTest,
    ::testing::Values(UnlistablePath{"Empty", [](const std::string&) { return std::string(); },
                                     "No folder selected for markdown files."},
                      UnlistablePath{"Missing",
                                     [](const std::string& root) { return root + "/nope"; },
                                     "Markdown folder does not exist."},
                      UnlistablePath{"PlainFile",
                                     [](const std::string& root) {
                                         const std::string file = root + "/plain.md";
                                         testkit::writeBytes(file, "text");
                                         return file;
                                     },
                                     "Markdown folder does not exist."}),
    [](const auto& info) { return std::string(info.param.name); });

// A path whose existence cannot be decided (a link that points at itself) fails the listing,
// even for root. The new path stays, the old list stays, nobody is told, and the message bar
// and standard error carry the reason.
TEST_F(ProviderTest, AListingFailureKeepsTheNewPathAndTheOldListSilently) {
    provider.updateFolderData(QString::fromStdString(notesFolder()));
    const QStringList before = provider.markdownFiles();
    const std::string loop = root.path().toStdString() + "/loop";
    fs::create_symlink(loop, loop);
    changes.clear();

    ::testing::internal::CaptureStderr();
    provider.updateFolderData(QString::fromStdString(loop));
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(provider.markdownFolder().toStdString(), loop);
    EXPECT_EQ(provider.markdownFiles(), before);
    EXPECT_EQ(changes.count(), 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr(loop));
    EXPECT_THAT(errors, HasSubstr(loop));
}

// The card must appear together with the outcome message: when the screen hears of the
// change, the site is already marked built, and the message follows.
TEST_F(ProviderTest, GeneratingNotifiesOnceTheSiteIsBuiltThenShowsTheCount) {
    const std::string notes = notesFolder();
    provider.updateFolderData(QString::fromStdString(notes));
    changes.clear();
    std::vector<std::string> events;
    QObject::connect(&provider, &FolderProvider::changed, [&] {
        events.push_back(provider.isSiteBuilt() ? "changed, built" : "changed, not built");
    });
    QObject::connect(&provider, &FolderProvider::messageRequested,
                     [&](const QString& text) { events.push_back(text.toStdString()); });

    generate();

    EXPECT_THAT(events, ElementsAre("changed, built", "Generated 2 URLs"));
    EXPECT_TRUE(provider.isSiteBuilt());
    EXPECT_EQ(provider.siteName(), "Notes");
    EXPECT_EQ(provider.siteFolder().toStdString(), notes + "/Notes site");
    EXPECT_TRUE(fs::exists(notes + "/Notes site/index.html"));
}

// A sequence that ends without a site: what the notes folder holds, how often the screen is
// told (once, when the site folder was recorded before the failure), and what the one
// message says. The site is never marked built.
struct UnbuiltSite {
    const char* name;
    // Written into the notes folder besides its two notes; nullptr leaves the folder empty.
    const char* strayFile;
    const char* strayBytes;
    int changes;
    bool siteFolderRecorded;
    std::function<::testing::Matcher<std::string>(const std::string& notes)> message;
};

void PrintTo(const UnbuiltSite& row, std::ostream* out) {
    *out << row.name;
}

class UnbuiltSiteTest : public ProviderTest, public ::testing::WithParamInterface<UnbuiltSite> {};

TEST_P(UnbuiltSiteTest, TellsWhatTheSequenceRecordedAndWhy) {
    const UnbuiltSite& row = GetParam();
    const std::string notes = row.strayFile ? notesFolder() : folder("Notes");
    if (row.strayFile)
        testkit::writeBytes(notes + "/" + row.strayFile, row.strayBytes);
    provider.updateFolderData(QString::fromStdString(notes));
    changes.clear();

    ::testing::internal::CaptureStderr();
    generate();
    ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(messages.count(), 1);
    EXPECT_THAT(lastMessage().toStdString(), row.message(notes));
    EXPECT_EQ(changes.count(), row.changes);
    EXPECT_FALSE(provider.isSiteBuilt());
    EXPECT_EQ(provider.siteFolder().toStdString(),
              row.siteFolderRecorded ? notes + "/Notes site" : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UnbuiltSiteTest,
    ::testing::Values(
        UnbuiltSite{"WithoutNotes", nullptr, nullptr, 0, false,
                    [](const std::string&) { return Eq("No markdown files to process."); }},
        // Fails before the site folder is recorded: nothing changes.
        UnbuiltSite{"AFileWhereTheSiteFolderGoes", "Notes site",
                    "a file where the site folder would go", 0, false,
                    [](const std::string& notes) { return HasSubstr(notes + "/Notes site"); }},
        // Fails after: the screen is told of the new folder, and no count is shown.
        UnbuiltSite{"ANoteThatIsNotUtf8", "bad.md", "caf\xe9\n", 1, true,
                    [](const std::string&) { return HasSubstr("bad.md"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProviderTest, TheServerButtonStartsAndStopsThePreview) {
    provider.updateFolderData(QString::fromStdString(notesFolder()));
    generate();
    changes.clear();

    provider.toggleServer();
    ASSERT_TRUE(provider.isServerRunning());
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_THAT(openedUrls[0], StartsWith("http://localhost:"));

    provider.toggleServer();
    EXPECT_FALSE(provider.isServerRunning());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_THAT(log.lines(), Contains("Web server stopped."));
}

TEST_F(ProviderTest, TheServerButtonWithoutASiteOnlySaysSo) {
    provider.toggleServer();

    EXPECT_EQ(lastMessage(), "No site folder to serve.");
    EXPECT_FALSE(lastIsUrgent());
    EXPECT_FALSE(provider.isServerRunning());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ProviderTest, AMissingSiteFolderKeepsThePreviewStopped) {
    provider.updateFolderData(QString::fromStdString(notesFolder()));
    generate();
    fs::remove_all(provider.siteFolder().toStdString());
    changes.clear();

    ::testing::internal::CaptureStderr();
    provider.toggleServer();
    ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(provider.isServerRunning());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_THAT(lastMessage().toStdString(), StartsWith("Site directory does not exist: "));
    EXPECT_TRUE(lastIsUrgent());
    EXPECT_THAT(openedUrls, IsEmpty());
}

// From Preview to Stop Server, a saved note reaches the served site by itself.
TEST_F(ProviderTest, WhilePreviewingASavedNoteIsRegenerated) {
    const std::string notes = notesFolder();
    provider.updateFolderData(QString::fromStdString(notes));
    generate();
    provider.toggleServer();
    ASSERT_TRUE(provider.isServerRunning());
    messages.clear();
    testkit::LogCapture liveLog; // the live update logs from its own thread, once it is done

    testkit::writeBytes(notes + "/a.md", "# A\n\nsaved while previewing\n");

    const std::string page = notes + "/Notes site/pages/a.html";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return testkit::readBytes(page).find("saved while previewing") != std::string::npos;
        },
        10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::ranges::any_of(liveLog.lines(), [](const std::string& line) {
                return line.find("/pages/a.html") != std::string::npos;
            });
        },
        testkit::patience))
        << "the rewrite was not logged";
    EXPECT_EQ(messages.count(), 0);
    provider.toggleServer();
    EXPECT_FALSE(provider.isServerRunning());
}

unsigned short portOf(const std::string& previewUrl) {
    return static_cast<unsigned short>(std::stoi(previewUrl.substr(previewUrl.rfind(':') + 1)));
}

// What the running preview answers for `target` now.
unsigned statusOf(const std::string& previewUrl, const std::string& target) {
    testkit::TestClient client(portOf(previewUrl));
    client.send("GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    return client.readResponse().result_int();
}

// A tab stays open on a page while a removal has stopped the preview following the notes, and
// its note changes meanwhile. Generate Site writes the page anew; nothing of the live side
// rewrites it after that, yet the tab shows the old text: it must hear of the change.
TEST_F(ProviderTest, AfterGenerateSiteTheTabsOfRewrittenPagesReload) {
    const std::string notes = notesFolder();
    provider.updateFolderData(QString::fromStdString(notes));
    generate();
    const std::string site = provider.siteFolder().toStdString();
    provider.toggleServer();
    ASSERT_TRUE(provider.isServerRunning());
    testkit::LiveClient tab(
        portOf(openedUrls.at(0)),
        testkit::channelTarget("/pages/a.html", fileVersion(site + "/pages/a.html")));
    ASSERT_TRUE(tab.accepted());
    messages.clear();
    fs::remove(site + "/pages/my-day.html");
    ASSERT_TRUE(messages.count() > 0 || messages.wait(10000)) << "the removal was not told";
    testkit::writeBytes(notes + "/a.md", "# A\n\nchanged while not followed\n");

    generate();

    EXPECT_TRUE(tab.next().message.starts_with("changed "));
    EXPECT_NE(testkit::readBytes(site + "/pages/a.html").find("changed while not followed"),
              std::string::npos);
}

// Runs a command as a person would in a terminal, while this thread's event loop serves the
// preview; its exit status and what it wrote to its error output.
std::pair<int, std::string> runCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {-1, "did not start"};
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
        return {-1, "did not end"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString()};
}

// Part of the previewed notes and site removed while the preview runs, with `notes` notes named
// "n0.md" and on: what the window then says, and what the server answers for the index and
// the first note's page, which must agree.
struct RemovalRow {
    const char* name;
    int notes;
    // Removes something of the notes folder or its site; returns what the person saw fail.
    std::function<std::string(const std::string& notes, const std::string& site)> remove;
    const char* told; // where the message says what is left; %1 the notes, %2 the site folder
    unsigned index;   // what GET / answers afterwards
    unsigned page;    // what GET /pages/n0.html answers
};

void PrintTo(const RemovalRow& row, std::ostream* out) {
    *out << row.name;
}

std::string rmRf(const std::string& path) {
    const auto [status, errors] = runCommand("rm", {"-rf", QString::fromStdString(path)});
    return status == 0 ? std::string() : "rm -rf: " + std::to_string(status) + ": " + errors;
}

class RemovalTest : public ProviderTest, public ::testing::WithParamInterface<RemovalRow> {};

// `rm -rf` of a previewed folder succeeds: every note it deletes asks for an update, which must
// not put a page, an index or a temporary file back into the site it is emptying. The window
// then says what is true, and the server serves on.
TEST_P(RemovalTest, TheRemovalSucceedsAndTheWindowSaysWhatIsLeft) {
    const RemovalRow& row = GetParam();
    const std::string notes = folder("Notes");
    for (int i = 0; i < row.notes; ++i)
        testkit::writeBytes(notes + "/n" + std::to_string(i) + ".md", "# Note\n\ntext\n");
    provider.updateFolderData(QString::fromStdString(notes));
    generate();
    const std::string site = provider.siteFolder().toStdString();
    provider.toggleServer();
    ASSERT_TRUE(provider.isServerRunning());
    ASSERT_EQ(statusOf(openedUrls.at(0), "/"), 200u);
    messages.clear();

    EXPECT_EQ(row.remove(notes, site), "");

    ASSERT_TRUE(messages.count() > 0 || messages.wait(10000)) << "nothing was told";
    const QString expected = QString::fromUtf8(row.told)
                                 .replace("%1", QString::fromStdString(notes))
                                 .replace("%2", QString::fromStdString(site));
    EXPECT_EQ(lastMessage().toStdString(), expected.toStdString());
    EXPECT_TRUE(lastIsUrgent());
    EXPECT_EQ(messages.count(), 1);
    EXPECT_TRUE(provider.isServerRunning());
    EXPECT_EQ(statusOf(openedUrls.at(0), "/"), row.index);
    EXPECT_EQ(statusOf(openedUrls.at(0), "/pages/n0.html"), row.page);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, RemovalTest,
    ::testing::Values(
        RemovalRow{"RmRfOfTheNotesFolder", 1000,
                   [](const std::string& notes, const std::string&) { return rmRf(notes); },
                   "%1 is gone, and its site with it: the preview has nothing to show until the "
                   "folder is back.",
                   404, 404},
        RemovalRow{"TheNotesFolderMoved", 3,
                   [](const std::string& notes, const std::string&) {
                       fs::rename(notes, notes + " moved");
                       return std::string();
                   },
                   "%1 is gone, and its site with it: the preview has nothing to show until the "
                   "folder is back.",
                   404, 404},
        RemovalRow{"RmRfOfTheSiteFolder", 300,
                   [](const std::string&, const std::string& site) { return rmRf(site); },
                   "The site %2 is gone: the preview has nothing to show until it is back or "
                   "generated again.",
                   404, 404},
        RemovalRow{
            "RmRfOfThePagesFolder", 300,
            [](const std::string&, const std::string& site) { return rmRf(site + "/pages"); },
            "The pages folder of %2 is gone: the preview shows only the index until a site "
            "is generated again.",
            200, 404},
        RemovalRow{"TheIndexDeleted", 3,
                   [](const std::string&, const std::string& site) {
                       fs::remove(site + "/index.html");
                       return std::string();
                   },
                   "The index of %2 is gone: the preview shows no front page until a site is "
                   "generated again.",
                   404, 200},
        RemovalRow{"APageDeleted", 3,
                   [](const std::string&, const std::string& site) {
                       fs::remove(site + "/pages/n0.html");
                       return std::string();
                   },
                   "Pages of %2 were deleted: the preview stopped following the notes until a "
                   "site is generated again.",
                   200, 404}),
    [](const auto& info) { return std::string(info.param.name); });

// Generate Site writes the notes listed when the folder was named, so a note added while the
// preview runs is not among them; the served index must list it again at once, and the live
// side must take the folder Generate wrote for the served one however its path is spelt.
struct GenerateRow {
    const char* name;
    const char* renamedAs;          // the path field's text after Preview, in place of "Notes"
    bool removeAListedNote = false; // so that Generate Site fails on it
};

void PrintTo(const GenerateRow& row, std::ostream* out) {
    *out << row.name;
}

class GenerateWhilePreviewingTest : public ProviderTest,
                                    public ::testing::WithParamInterface<GenerateRow> {};

TEST_P(GenerateWhilePreviewingTest, TheServedIndexListsEveryNoteInTheFolder) {
    const GenerateRow& row = GetParam();
    const std::string notes = notesFolder();
    provider.updateFolderData(QString::fromStdString(notes));
    generate();
    provider.toggleServer();
    ASSERT_TRUE(provider.isServerRunning());
    const std::string index = notes + "/Notes site/index.html";
    const auto listsTheNewNote = [&] {
        return testkit::readBytes(index).find("<h2>Added</h2>") != std::string::npos;
    };
    provider.updateFolderData(QString::fromStdString(notes + row.renamedAs));
    testkit::writeBytes(notes + "/Added.md", "added while previewing\n");
    ASSERT_TRUE(QTest::qWaitFor(listsTheNewNote, 10000)) << "the live site never listed it";
    if (row.removeAListedNote)
        fs::remove(notes + "/My Day.md");
    testkit::LogCapture liveLog; // the live update logs from its own thread

    generate();

    // Generate Site wrote the index without the new note (and, failing, with the removed one):
    // the live side rewrites it. The update that listed the note logs after its write, so its
    // line may land here too; only a line after Generate's own first one counts.
    const std::string regenerated = "Regenerated in " + notes + "/Notes site: ";
    const auto rewroteTheIndexAfterGenerate = [&] {
        const std::vector<std::string> lines = liveLog.lines();
        const auto generateBegan = std::ranges::find_if(lines, [](const std::string& line) {
            return line.starts_with("New folder created: ");
        });
        return std::any_of(generateBegan, lines.end(), [&](const std::string& line) {
            return line.starts_with(regenerated) && line.find("/index.html") != line.npos;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(rewroteTheIndexAfterGenerate, testkit::patience))
        << "the served index was not brought up to date";
    EXPECT_TRUE(listsTheNewNote()) << "the served index went backwards";
    if (row.removeAListedNote) {
        EXPECT_EQ(testkit::readBytes(index).find("My Day"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Spellings, GenerateWhilePreviewingTest,
                         ::testing::Values(GenerateRow{"TheSamePath", ""},
                                           GenerateRow{"ATrailingSlash", "/"},
                                           GenerateRow{"ADotSegment", "/."},
                                           GenerateRow{"AFailingGeneration", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the running preview serves for `target` now: its body, or "" when it is no page.
std::string bodyAt(const std::string& previewUrl, const std::string& target) {
    testkit::TestClient client(portOf(previewUrl));
    client.send("GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    const auto response = client.readResponse();
    return response.result_int() == 200 ? response.body() : std::string();
}

// Notes on a FUSE mount, as rclone, sshfs or the desktop's network folders give: bindfs mirrors
// a local store, and what is written in the store is what another machine or a sync client
// writes. The kernel raises no event for it on the mount; the preview must look.
class FuseNotesTest : public ProviderTest {
  protected:
    void SetUp() override {
        testkit::writeBytes(store + "/Notes/a.md", "# A\n\nfirst note\n");
        testkit::writeBytes(store + "/Notes/My Day.md", "a day\n");
        try {
            testkit::requireFuse();
            mirror.emplace(store, mount, root.path().toStdString() + "/bindfs.log");
        } catch (const testkit::Unavailable& reason) {
            GTEST_SKIP() << reason.what();
        }
        provider.updateFolderData(QString::fromStdString(notes));
        generate();
        provider.toggleServer();
        ASSERT_TRUE(provider.isServerRunning());
        const auto told = [&] { return lastMessage().contains("changes made elsewhere"); };
        ASSERT_TRUE(QTest::qWaitFor(told, testkit::patience)) << "never said how it follows";
        EXPECT_THAT(lastMessage().toStdString(),
                    ::testing::MatchesRegex(".*/Notes is on a FUSE file system \\(fuse[^)]*\\): "
                                            "changes made elsewhere show within [0-9]+ s\\."));
        EXPECT_FALSE(lastIsUrgent());
    }

    void TearDown() override {
        if (provider.isServerRunning())
            provider.toggleServer();
        if (mirror)
            mirror->release();
    }

    // Waits until the served page at `target` holds `text`.
    bool serves(const std::string& target, const std::string& text) {
        return QTest::qWaitFor(
            [&] { return bodyAt(openedUrls.at(0), target).find(text) != std::string::npos; },
            testkit::patience);
    }

    const std::string store = root.path().toStdString() + "/Store";
    const std::string mount = root.path().toStdString() + "/Mount";
    const std::string notes = mount + "/Notes";
    std::optional<testkit::FuseMirror> mirror;
};

TEST_F(FuseNotesTest, ChangesMadeOnTheFarSideReachThePageTheIndexAndTheTab) {
    const std::string site = notes + "/Notes site";
    testkit::LiveClient tab(
        portOf(openedUrls.at(0)),
        testkit::channelTarget("/pages/a.html", fileVersion(site + "/pages/a.html")));
    ASSERT_TRUE(tab.accepted());

    testkit::save(testkit::SaveStyle::RenameOver, store + "/Notes/a.md",
                  "# A\n\nwritten elsewhere\n");
    testkit::writeBytes(store + "/Notes/New.md", "a new note from elsewhere\n");

    EXPECT_TRUE(serves("/pages/a.html", "written elsewhere"));
    EXPECT_TRUE(tab.next().message.starts_with("changed "));
    EXPECT_TRUE(serves("/", "a new note from elsewhere"));
    testkit::save(testkit::SaveStyle::InPlace, store + "/Notes/My Day.md",
                  "a day, edited in place\n");
    EXPECT_TRUE(serves("/pages/my-day.html", "edited in place"));
}

TEST_F(FuseNotesTest, AFolderMovedAwayAndBackOnTheFarSideIsFollowedAgain) {
    fs::rename(store + "/Notes", store + "/Renamed");
    const auto toldGone = [&] { return lastMessage().contains("is gone"); };
    ASSERT_TRUE(QTest::qWaitFor(toldGone, testkit::patience));
    EXPECT_EQ(statusOf(openedUrls.at(0), "/"), 404u);

    fs::rename(store + "/Renamed", store + "/Notes");
    const auto toldBack = [&] { return lastMessage().contains("is back"); };
    ASSERT_TRUE(QTest::qWaitFor(toldBack, testkit::patience));
    testkit::save(testkit::SaveStyle::RenameOver, store + "/Notes/a.md",
                  "# A\n\nafter the return\n");

    EXPECT_TRUE(serves("/pages/a.html", "after the return"));
    EXPECT_TRUE(lastMessage().contains("is back")) << "how it follows was told again";
}

class TakenPortTest : public ProviderTest {
  protected:
    TakenPortTest() : ProviderTest(holder.port()) {}
    static inline testkit::ForeignListener holder;
};

TEST_F(TakenPortTest, ATakenPortKeepsThePreviewStoppedAndSaysWhy) {
    provider.updateFolderData(QString::fromStdString(notesFolder()));
    generate();
    changes.clear();
    messages.clear();

    ::testing::internal::CaptureStderr();
    provider.toggleServer();
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(provider.isServerRunning());
    EXPECT_EQ(changes.count(), 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_FALSE(lastMessage().isEmpty());
    EXPECT_THAT(errors, HasSubstr(lastMessage().toStdString()));
    EXPECT_THAT(openedUrls, IsEmpty());
}

TEST_F(ProviderTest, AcceptingThePickerSetsTheFolderAndSaysWhich) {
    const std::string notes = notesFolder();

    provider.acceptPickedFolder(QUrl::fromLocalFile(QString::fromStdString(notes)));

    EXPECT_EQ(provider.markdownFolder().toStdString(), notes);
    EXPECT_EQ(provider.markdownFiles().size(), 2);
    EXPECT_THAT(log.lines(), Contains("Selected Directory: " + notes));
    EXPECT_EQ(lastMessage().toStdString(), "Selected: " + notes);
    EXPECT_FALSE(lastIsUrgent());
}

TEST_F(ProviderTest, CancellingThePickerOnlyLogs) {
    provider.cancelPickedFolder();

    EXPECT_THAT(log.lines(), ElementsAre("No directory selected."));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(ProviderTest, APickedFolderOffThisComputerIsRefused) {
    ::testing::internal::CaptureStderr();
    provider.acceptPickedFolder(QUrl("https://example.com/Notes"));
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(provider.markdownFolder(), "");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr("https://example.com/Notes"));
    EXPECT_TRUE(lastIsUrgent());
}

TEST_F(ProviderTest, ThePickerOpensInTheDocumentsFolder) {
    const QUrl start = provider.rootDirectoryUrl();

    ASSERT_TRUE(start.isLocalFile());
    EXPECT_FALSE(start.toLocalFile().isEmpty());
    EXPECT_EQ(messages.count(), 0);
}

// Holds the sequence after its first page until the test lets it go, as a long run would be
// held by a slow disk.
class HeldGenerationTest : public ProviderTest {
  protected:
    HeldGenerationTest() {
        provider.setPageHook([this](std::size_t written, std::size_t) {
            if (written == 1) {
                firstPage.count_down();
                letGo.acquire();
            }
        });
    }
    ~HeldGenerationTest() override { release(); }

    void release() {
        if (!released.exchange(true))
            letGo.release();
    }

    std::string threeNotes() {
        const std::string notes = folder("Three");
        for (const char* name : {"a.md", "b.md", "c.md"})
            testkit::writeBytes(notes + "/" + name, "# Note\n\ntext\n");
        return notes;
    }

    std::latch firstPage{1};
    std::binary_semaphore letGo{0};
    std::atomic<bool> released = false;
};

// While a sequence runs the window's thread is free: the provider answers, says it is
// generating and counts pages, and a second "Generate Site" or the server button does
// nothing. The card and the count come together once it ends.
TEST_F(HeldGenerationTest, TheWindowStaysFreeAndOtherActionsWait) {
    provider.updateFolderData(QString::fromStdString(threeNotes()));
    changes.clear();
    QSignalSpy progress(&provider, &FolderProvider::progressChanged);
    QSignalSpy ended(&provider, &FolderProvider::generatingChanged);

    provider.generateSite();
    firstPage.wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider.pagesWritten() == 1; }, 5000));
    EXPECT_TRUE(provider.isGenerating());
    EXPECT_EQ(provider.pagesTotal(), 3);
    provider.generateSite();
    provider.toggleServer();
    FolderPicker picker;
    provider.openPicker(&picker);
    EXPECT_FALSE(provider.isServerRunning());
    EXPECT_FALSE(provider.isSiteBuilt());
    EXPECT_EQ(picker.dialog(), nullptr) << "the picker opened";
    EXPECT_TRUE(picker.currentFolder().isEmpty());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(messages.count(), 0);

    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !provider.isGenerating(); }, 10000));
    EXPECT_EQ(provider.pagesWritten(), 3);
    EXPECT_TRUE(provider.isSiteBuilt());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(lastMessage(), "Generated 3 URLs");
    EXPECT_FALSE(lastIsUrgent());
    EXPECT_EQ(messages.count(), 1) << "the second press ran nothing";
    EXPECT_THAT(openedUrls, IsEmpty());
}

// Closing the window mid-sequence: the provider goes only after the sequence wrote every
// page whole and the index, so the process exits with a complete site.
TEST_F(ProviderTest, EndingMidSequenceFinishesTheSiteFirst) {
    const std::string notes = folder("Many");
    for (int i = 0; i < 40; ++i)
        testkit::writeBytes(notes + "/n" + std::to_string(i) + ".md", "# N\n\ntext\n");
    std::latch firstPage{1};
    std::binary_semaphore letGo{0};
    auto ending = std::make_unique<FolderProvider>(0, [](const std::string&) {});
    ending->setPageHook([&](std::size_t written, std::size_t) {
        if (written == 1) {
            firstPage.count_down();
            letGo.acquire();
        }
    });
    ending->updateFolderData(QString::fromStdString(notes));

    ending->generateSite();
    firstPage.wait();
    letGo.release();
    ending.reset();

    for (int i = 0; i < 40; ++i) {
        const fs::path page = notes + "/Many site/pages/n" + std::to_string(i) + ".html";
        ASSERT_TRUE(fs::exists(page)) << page;
        std::ifstream in(page, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_THAT(text, ::testing::EndsWith("</html>\n        ")) << page;
    }
    EXPECT_TRUE(fs::exists(notes + "/Many site/index.html"));
    EXPECT_THAT(log.lines(), Contains(StartsWith("Generated URLs: [")));
}

} // namespace
} // namespace velmora
