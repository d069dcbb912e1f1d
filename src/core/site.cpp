// SPDX-License-Identifier: MIT
#include "site.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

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
#include "worker_pool.h"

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
    return excerptOf(renderMarkdown(readUtf8File(file)));
}

struct SiteFolder {
    std::string path;
    std::string name;
};

SiteFolder siteFolderFor(const std::string& markdownFolder) {
    const std::string name = folderNameOf(markdownFolder);
    return {markdownFolder + "/" + name + " site", name};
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

// The index entries of `count` notes, made side by side in up to `threads` consecutive runs; a
// run is never shorter than a thread is worth starting for.
std::vector<std::string> entriesInParallel(std::size_t count,
                                           const std::function<std::string(std::size_t)>& entryOf,
                                           std::size_t threads) {
    constexpr std::size_t shortestRun = 1000;
    const std::size_t runs = std::clamp<std::size_t>(count / shortestRun, 1, threads);
    std::vector<std::string> entries(count);
    std::vector<std::exception_ptr> errors(runs);
    const auto make = [&](std::size_t k) {
        try {
            for (std::size_t i = k * count / runs; i < (k + 1) * count / runs; ++i)
                entries[i] = entryOf(i);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < runs; ++k)
            helpers.emplace_back(make, k);
        make(0);
    }
    for (const std::exception_ptr& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    return entries;
}

// The work for the note at an index, its page rendered into `room`: the text of a page already
// written, whose memory serves again.
using PageWork = std::function<RenderedNote(std::size_t index, std::string room)>;

// The page of every note, written in list order on this thread as the workers make them ready
// from `work`; `keep`, when given, has each note once its page is written, then `progress`
// hears of it.
// False, with nothing written, when the pages folder is missing: the one step that reports
// this in the log instead of throwing. The folder was created a moment before, so only
// something outside Velmora can have removed it, and the sequence then still writes the
// index, as it always has.
bool writePages(const std::string& pagesPath, const std::vector<std::string>& slugs,
                const PageWork& work, const std::function<void(std::size_t, RenderedNote&)>& keep,
                const PagesWritten& progress) {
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
                           if (keep)
                               keep(i, note);
                           buffers.give(std::move(note.page));
                           if (progress)
                               progress(i + 1, slugs.size());
                       });
    return true;
}

// Writes index.html from its entries as they are: the index text is the one part of a run that
// grows with the number of notes, and joining it first would copy all of it once more.
void writeIndexFile(const std::string& sitePath, const std::vector<std::string>& entries) {
    std::string start;
    appendIndexStart(start, sitePath);
    std::string end;
    appendIndexEnd(end);
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * entries.size() + 2);
    pieces.push_back(start);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            pieces.push_back("\n");
        pieces.push_back(entries[i]);
    }
    pieces.push_back(end);
    const std::string indexPath = sitePath + "/index.html";
    replaceFile(indexPath, pieces);
    logLine("Created index.html file: " + indexPath);
}

// The pages and index of a site. Each note's slug and index entry are made by the same work as
// its page, on every core, so that after the last page only the index is left to write.
std::vector<std::string> createPagesAndIndex(const std::vector<std::string>& files,
                                             const std::string& sitePath,
                                             const PagesWritten& progress) {
    std::vector<std::string> slugs(files.size());
    std::vector<std::string> entries(files.size());
    // Note i's work is the only one to touch slugs[i] and entries[i]; this thread reads them
    // once the note is handed over, which orders the two.
    const auto work = [&](std::size_t i, std::string room) {
        slugs[i] = slugFor(files[i]);
        RenderedNote note = renderNote(readUtf8File(files[i]), slugs[i], std::move(room));
        entries[i] = indexEntryFor(files[i], note.excerpt);
        std::string().swap(note.excerpt); // freed by the thread that made it, as the page is kept
        return note;
    };
    if (writePages(pagesFolderOf(sitePath), slugs, work, {}, progress)) {
        writeIndexFile(sitePath, entries);
        return slugs;
    }
    createIndexFile(files, sitePath);
    return slugsOf(files);
}

using SiteFolderReady = std::function<void(const SiteFolder&)>;

// The sequence itself; failures are thrown, and work done before them stays.
GenerateOutcome generate(const FolderData& data, const SiteFolderReady& ready,
                         const PagesWritten& progress, std::stop_token stop) {
    if (data.markdownFiles.empty()) {
        logLine("No markdown files found.");
        return {"No markdown files to process.", false};
    }
    const SiteFolder site = siteFolderFor(data.markdownFolder);
    const std::unique_ptr<SiteLock> lock = claimSiteFolder(site.path, std::move(stop));
    ready(site);
    logLine("New folder created: " + site.path);
    const std::vector<std::string> slugs =
        createPagesAndIndex(data.markdownFiles, site.path, progress);
    logLine("Generated URLs: [" + joined(slugs, ", ") + "]");
    return {"Generated " + std::to_string(slugs.size()) + " URLs", true};
}

} // namespace

std::string createSiteFolder(FolderData& data, const std::function<void()>& changed) {
    const SiteFolder site = siteFolderFor(data.markdownFolder);
    claimSiteFolder(site.path, {});
    data.siteFolder = site.path;
    data.siteName = site.name;
    if (changed)
        changed();
    return site.path;
}

std::vector<std::string> createSlugFiles(const std::vector<std::string>& files,
                                         const std::vector<std::string>& slugs,
                                         const std::string& sitePath,
                                         const PagesWritten& progress) {
    std::vector<std::string> excerpts;
    excerpts.reserve(slugs.size());
    const auto work = [&](std::size_t i, std::string room) {
        return renderNote(readUtf8File(files.at(i)), slugs[i], std::move(room));
    };
    const auto keep = [&](std::size_t, RenderedNote& note) {
        excerpts.push_back(std::move(note.excerpt));
    };
    writePages(pagesFolderOf(sitePath), slugs, work, keep, progress);
    return excerpts;
}

void createIndexFile(const std::vector<std::string>& files, const std::string& sitePath,
                     std::span<const std::string> excerpts) {
    const bool haveExcerpts = excerpts.size() == files.size();
    const auto entryOf = [&](std::size_t i) {
        return indexEntryFor(files[i], haveExcerpts ? excerpts[i] : excerptOfNote(files[i]));
    };
    // The entries are made on every core when the excerpts are at hand; notes read again stay
    // on this thread, one after the other, so the first that fails is the one named.
    writeIndexFile(sitePath,
                   entriesInParallel(files.size(), entryOf, haveExcerpts ? usableCpuCount() : 1));
}

GenerateOutcome generateSite(FolderData& data, const std::function<void()>& siteFolderChanged,
                             const PagesWritten& progress) {
    const auto record = [&](const SiteFolder& site) {
        data.siteFolder = site.path;
        data.siteName = site.name;
        if (siteFolderChanged)
            siteFolderChanged();
    };
    return generate(data, record, progress, {});
}

GenerateReport runGenerateSite(const FolderData& data, const PagesWritten& progress,
                               std::stop_token stop) {
    GenerateReport report;
    const auto record = [&](const SiteFolder& site) {
        report.siteFolder = site.path;
        report.siteName = site.name;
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
