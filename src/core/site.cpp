// SPDX-License-Identifier: MIT
#include "site.h"

#include <memory>
#include <mutex>

#include "errors.h"
#include "excerpt.h"
#include "file_io.h"
#include "file_releaser.h"
#include "folder_entries.h"
#include "log.h"
#include "markdown.h"
#include "note_names.h"
#include "render_ahead.h"
#include "site_lock.h"
#include "site_text.h"
#include "text_ops.h"

namespace velmora {
namespace {

// Each waits on the disk, not on a CPU, so there are more of them than cores; four overlap
// enough of the waits to keep up with the converter on two cores.
constexpr std::size_t releaserThreads = 4;

// The files a page replaces are let go of on the releaser's threads. That keeps their blocks a
// moment longer, which a nearly full disk may miss: a page that fails is written once more
// after every replaced file is gone, so it fails only where it would have failed alone.
void writePage(const std::string& pagePath, std::string_view page, FileReleaser& replaced) {
    try {
        replaceFile(pagePath, page, &replaced);
    } catch (const FileError&) {
        replaced.releaseAll();
        replaceFile(pagePath, page, &replaced);
    }
}

// The texts of pages already written, handed back for the next notes to be rendered into. A
// page is made on a worker and let go of on the writing thread; freed there and made anew, its
// memory would cross between the two threads' heaps with every note. At most as many are in
// use as notes wait to be written, so few are ever kept.
class PageBuffers {
  public:
    std::string take() {
        std::lock_guard lock(mutex_);
        if (free_.empty())
            return {};
        std::string room = std::move(free_.back());
        free_.pop_back();
        return room;
    }

    // The page of an unusually long note is let go of: kept, it would hold its memory to the
    // end of the run for notes that need a fraction of it.
    void give(std::string page) {
        constexpr std::size_t largestKept = std::size_t{1} << 20;
        if (page.capacity() > largestKept)
            return;
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(page));
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> free_;
};

std::string pagesFolderOf(const std::string& sitePath) {
    return sitePath + "/pages";
}

// The excerpt of a note the pages step did not read: when the pages folder was missing, the
// index still lists every note.
std::string excerptOfNote(const std::string& file) {
    return excerptOf(renderMarkdown(readNoteText(file)));
}

// Makes the site and pages folders and takes the writers' lock. A run killed mid-write (a
// crash, SIGXFSZ) leaves its temporary files behind; the preview would list them and they
// would pile up with every such run. Only the lock's holder may remove them: another writer's
// are its files in the middle of being written.
std::unique_ptr<SiteLock> claimSiteFolder(const std::string& sitePath, std::stop_token stop) {
    ensureDirectory(sitePath);
    auto lock = std::make_unique<SiteLock>(sitePath, std::move(stop));
    ensureDirectory(pagesFolderOf(sitePath));
    removeTemporaryFiles(sitePath);
    removeTemporaryFiles(pagesFolderOf(sitePath));
    return lock;
}

std::vector<std::string> slugsOf(const std::vector<std::string>& files) {
    std::vector<std::string> slugs;
    slugs.reserve(files.size());
    for (const std::string& file : files)
        slugs.push_back(slugFor(file));
    return slugs;
}

// The work for the note at an index, its page rendered into `room`: the text of a page already
// written, whose memory serves again.
using PageWork = std::function<RenderedNote(std::size_t index, std::string room)>;

// The page of every note, written in list order on this thread as the workers make them ready
// from `work`; `progress` hears of each once it is written.
// False, with nothing written, when the pages folder is missing: the one step that reports
// this in the log instead of throwing. The folder was created a moment before, so only
// something outside Velmora can have removed it, and the sequence then still writes the
// index, as it always has.
bool writePages(const std::string& pagesPath, const std::vector<std::string>& slugs,
                const PageWork& work, const PagesWritten& progress) {
    if (!directoryExists(pagesPath)) {
        logLine("Pages directory does not exist.");
        return false;
    }
    // A first generation, or one after the pages were deleted, has no page to replace.
    const bool noPages = isEmptyFolder(pagesPath);
    FileReleaser replaced(noPages ? 0 : releaserThreads); // nothing to let go of otherwise
    PageBuffers buffers;
    const auto renderInto = [&](std::size_t i) { return work(i, buffers.take()); };
    forEachNoteInOrder(slugs.size(), renderInto, OnFailingNote::stop,
                       [&](std::size_t i, RenderedNote& note) {
                           const std::string pagePath = pagesPath + "/" + slugs[i];
                           if (noPages)
                               createFile(pagePath, note.page);
                           else
                               writePage(pagePath, note.page, replaced);
                           logLine("Created HTML file: " + pagePath);
                           buffers.give(std::move(note.page));
                           if (progress)
                               progress(i + 1, slugs.size());
                       });
    return true;
}

// Writes index.html from its entries as they are: joining the index first would copy all of
// it once more.
void writeIndexFile(const std::string& sitePath, std::span<const std::string> entries) {
    const IndexPage page(siteTitleOf(sitePath),
                         std::vector<std::string_view>(entries.begin(), entries.end()));
    const std::string indexPath = sitePath + "/index.html";
    replaceFile(indexPath, page.pieces());
    logLine("Created index.html file: " + indexPath);
}

using SiteFolderReady = std::function<void(const SiteFolder&)>;

// The sequence itself, its three steps under one hold of the site; failures are thrown, and
// work done before them stays.
GenerateOutcome generate(const FolderData& data, const SiteFolderReady& ready,
                         const PagesWritten& progress, std::stop_token stop) {
    if (data.markdownFiles.empty()) {
        logLine("No markdown files found.");
        return {"No markdown files to process.", false};
    }
    const std::vector<std::string> slugs = slugsOf(data.markdownFiles);
    const SiteFolder site = createSiteFolder(data.markdownFolder, std::move(stop));
    ready(site);
    logLine("New folder created: " + site.path());
    const std::vector<std::string> entries =
        createSlugFiles(site, data.markdownFiles, slugs, progress);
    createIndexFile(site, data.markdownFiles, entries);
    logLine("Generated URLs: [" + joined(slugs, ", ") + "]");
    return {"Generated " + std::to_string(slugs.size()) + " URLs", true};
}

} // namespace

SiteFolder::SiteFolder(std::string path, std::string name, std::unique_ptr<SiteLock> lock)
    : path_(std::move(path)), name_(std::move(name)), lock_(std::move(lock)) {}

SiteFolder::~SiteFolder() = default;

SiteFolder createSiteFolder(const std::string& markdownFolder, std::stop_token stop) {
    std::string name = folderNameOf(markdownFolder);
    std::string path = markdownFolder + "/" + name + " site";
    std::unique_ptr<SiteLock> lock = claimSiteFolder(path, std::move(stop));
    return SiteFolder(std::move(path), std::move(name), std::move(lock));
}

// Each note's index entry is made by the same work as its page, on every core, so that after
// the last page only the index is left to write.
std::vector<std::string> createSlugFiles(const SiteFolder& site,
                                         const std::vector<std::string>& files,
                                         const std::vector<std::string>& slugs,
                                         const PagesWritten& progress) {
    std::vector<std::string> entries(slugs.size());
    // Note i's work is the only one to touch entries[i]; this thread reads them only once
    // every note is handed over, which orders the two.
    const auto work = [&](std::size_t i, std::string room) {
        RenderedNote note = renderNote(readNoteText(files.at(i)), slugs[i], std::move(room));
        entries[i] = indexEntryFor(files[i], note.excerpt);
        std::string().swap(note.excerpt); // freed by the thread that made it, as the page is kept
        return note;
    };
    if (!writePages(pagesFolderOf(site.path()), slugs, work, progress))
        return {};
    return entries;
}

// Notes read again stay on this thread, one after the other, so the first that fails is the
// one named.
void createIndexFile(const SiteFolder& site, const std::vector<std::string>& files,
                     std::span<const std::string> entries) {
    if (entries.size() == files.size()) {
        writeIndexFile(site.path(), entries);
        return;
    }
    std::vector<std::string> made;
    made.reserve(files.size());
    for (const std::string& file : files)
        made.push_back(indexEntryFor(file, excerptOfNote(file)));
    writeIndexFile(site.path(), made);
}

GenerateOutcome generateSite(FolderData& data, const std::function<void()>& siteFolderChanged,
                             const PagesWritten& progress) {
    const auto record = [&](const SiteFolder& site) {
        data.siteFolder = site.path();
        data.siteName = site.name();
        if (siteFolderChanged)
            siteFolderChanged();
    };
    return generate(data, record, progress, {});
}

GenerateReport runGenerateSite(const FolderData& data, const PagesWritten& progress,
                               std::stop_token stop) {
    GenerateReport report;
    const auto record = [&](const SiteFolder& site) {
        report.siteFolder = site.path();
        report.siteName = site.name();
    };
    const auto count = [&](std::size_t written, std::size_t total) {
        report.pagesWritten = written;
        if (progress)
            progress(written, total);
    };
    try {
        const GenerateOutcome outcome = generate(data, record, count, std::move(stop));
        report.message = outcome.message;
        report.siteBuilt = outcome.siteBuilt;
    } catch (const std::exception& error) {
        report.error = error.what();
    }
    return report;
}

} // namespace velmora
