// SPDX-License-Identifier: MIT
#include "live_site.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

#include "errors.h"
#include "file_descriptor.h"
#include "file_io.h"
#include "file_releaser.h"
#include "folder_data.h"
#include "log.h"
#include "note_names.h"
#include "path_segments.h"
#include "render_ahead.h"
#include "site_lock.h"
#include "site_text.h"
#include "slug_census.h"
#include "text_ops.h"

namespace velmora {
namespace {

std::string parentOf(const std::string& path) {
    const std::string_view folder = folderPartOf(path);
    if (folder.empty())
        return ".";
    return folder == "/" ? "/" : std::string(folder.substr(0, folder.size() - 1));
}

// What is on disk as `name` in the open folder now, or nothing when no file is there to read.
std::optional<std::string> bytesOnDisk(int folder, const std::string& name,
                                       const std::string& path) {
    try {
        return readFileIn(folder, name, path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// The site's pages folder as it stands; the live side never makes one.
FileDescriptor openPagesFolder(int site, const std::string& path) {
    FileDescriptor pages(::openat(site, "pages", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (pages.get() < 0)
        throw fileErrorFromErrno(path, errno);
    return pages;
}

bool hasEntry(int folder, const char* name) {
    struct stat info{};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace

std::string LiveSite::notesFolderOf(const std::string& siteFolder) {
    return parentOf(siteFolder);
}

LiveSite::LiveSite(std::string siteFolder)
    : siteFolder_(std::move(siteFolder)), notesFolder_(parentOf(siteFolder_)),
      pagesFolder_(siteFolder_ + "/pages"), replaced_(std::make_unique<FileReleaser>(1)) {}

LiveSite::~LiveSite() = default;

std::string LiveSite::pathOf(const std::string& name) const {
    return notesFolder_ + "/" + name;
}

LiveUpdate LiveSite::update(const std::vector<std::string>& changedNames, bool everything,
                            std::stop_token stop, bool entriesChanged,
                            const PagesReady& pagesReady) {
    // Whatever fails from here, the lock's wait included, the next update looks at everything:
    // this one's reported names would otherwise be lost with it.
    const bool lastWasWhole = consistent_;
    consistent_ = false;
    const SiteLock lock(siteFolder_, stop);
    const FileDescriptor pages = openPagesFolder(lock.folder(), pagesFolder_);
    Pass pass = passIn(lock, pages, std::move(stop));
    const Folders folders{identityOfOpen(pass.site, siteFolder_),
                          identityOfOpen(pass.pages, pagesFolder_)};
    // An update that failed half way may have left records of pages it did not write, and
    // another site or pages folder in the place of the last holds files this one never saw.
    pass.full = everything || !lastWasWhole || folders != folders_;
    folders_ = folders;
    if (pass.full)
        forgetEverythingWritten(pass);
    else if (temporaryFilesUnchecked_)
        removeLeftovers(pass);
    temporaryFilesUnchecked_ = false;
    takeFolderStates(pass);
    ++updates_;
    if (pass.full || entriesChanged || !reuseListing(pass, changedNames))
        takeListing(pass, changedNames);
    pass.affected.merge(slugsToCompare_);
    slugsToCompare_.clear();
    renderCandidates(pass);
    writeMovedPages(pass);
    if (pagesReady && !pass.result.writtenPaths.empty())
        pagesReady(pass.result.writtenPaths);
    writeIndex(pass);
    listed_ = std::move(pass.names);
    listedNotes_ = std::move(pass.notes);
    consistent_ = true;
    logWritten(pass);
    return std::move(pass.result);
}

LiveSite::Pass LiveSite::passIn(const SiteLock& lock, const FileDescriptor& pages,
                                std::stop_token stop) {
    Pass pass;
    pass.site = lock.folder();
    pass.pages = pages.get();
    pass.stop = std::move(stop);
    return pass;
}

void LiveSite::logWritten(const Pass& pass) const {
    if (!pass.result.writtenPaths.empty())
        logLine("Regenerated in " + siteFolder_ + ": " + joined(pass.result.writtenPaths, ", "));
}

// A save during the warm-up must not wait for it: only the saved notes are read, and the index,
// which needs every entry, is left to the update that takes the warm-up over.
LiveUpdate LiveSite::updateDuringWarmUp(const std::vector<std::string>& changedNames,
                                        std::stop_token stop, SlugCensus* census) {
    consistent_ = false;
    const SiteLock lock(siteFolder_, stop);
    const FileDescriptor pages = openPagesFolder(lock.folder(), pagesFolder_);
    Pass pass = passIn(lock, pages, stop);
    takeFolderStates(pass);
    reportedDuringWarmUp_.insert(changedNames.begin(), changedNames.end());
    std::optional<std::vector<std::string>> owners =
        ownersByCensus(changedNames, census, std::move(stop));
    if (!owners)
        owners = ownersAmong(changedNames);
    for (std::string& name : *owners) {
        const auto [found, added] = notes_.try_emplace(name);
        if (added)
            found->second.slug = slugFor(name);
        pass.names.push_back(std::move(name));
        pass.notes.push_back(&found->second);
    }
    renderReported(pass);
    logWritten(pass);
    return std::move(pass.result);
}

// The listed notes among `changedNames` that own the page of their slug: the last of it in list
// order. Should that last one fail, the page passes to an earlier note once every note is known.
// One pass over the folder's names, with no string made for each: at a hundred thousand notes
// this is most of a save's way to its tab during the warm-up.
std::vector<std::string> LiveSite::ownersAmong(const std::vector<std::string>& changedNames) const {
    const std::unordered_set<std::string_view> changed(changedNames.begin(), changedNames.end());
    std::unordered_map<std::string, std::size_t> lastOfSlug; // the last place of each slug
    for (const std::string& name : changedNames)
        lastOfSlug.emplace(slugFor(name), 0);
    std::vector<std::pair<std::string, std::size_t>> listed; // the changed names, and places
    std::string slug;
    std::size_t place = 0;
    forEachMarkdownName(notesFolder_, [&](std::string_view name, bool) {
        if (changed.contains(name))
            listed.emplace_back(name, place);
        writeSlugFor(name, slug);
        if (const auto last = lastOfSlug.find(slug); last != lastOfSlug.end())
            last->second = place;
        ++place;
    });
    std::vector<std::string> owners;
    for (auto& [name, at] : listed) {
        if (lastOfSlug.at(slugFor(name)) == at)
            owners.push_back(std::move(name));
    }
    return owners;
}

// The census knows every name the folder held when the warm-up listed it and every name
// reported since, so a changed note alone with its slug in it owns its page if it is still there.
// Nothing when the census cannot tell: there was none, or two names share a slug.
std::optional<std::vector<std::string>>
LiveSite::ownersByCensus(const std::vector<std::string>& changedNames, SlugCensus* census,
                         std::stop_token stop) const {
    if (!census || !census->countIn(changedNames, std::move(stop)))
        return std::nullopt;
    std::vector<std::string> owners;
    for (const std::string& name : changedNames) {
        if (!census->isAloneInItsSlug(name))
            return std::nullopt;
        if (isMarkdownNameIn(notesFolder_, name))
            owners.push_back(name);
    }
    return owners;
}

// The notes of `pass`, one after the other: few, and each on the way to its tab.
void LiveSite::renderReported(Pass& pass) {
    for (std::size_t k = 0; k < pass.names.size(); ++k) {
        Note& note = *pass.notes[k];
        RenderedNote rendered;
        try {
            const std::string text = readNoteText(pathOf(pass.names[k]));
            const std::uint64_t hash = hashOfBytes(text);
            const auto page = pages_.find(note.slug);
            if (note.rendered && note.sourceHash == hash && page != pages_.end() &&
                page->second == hash)
                continue;
            rendered = renderNote(text, note.slug);
            rendered.sourceHash = hash;
        } catch (const std::exception&) {
            fail(pass, k, std::current_exception());
            continue;
        }
        keep(pass, k, rendered);
        writePage(pass, note.slug, rendered);
    }
}

// The records of the warm-up's notes, where no update during it made one, and the pages it saw
// as they should be; the others are compared again.
LiveUpdate LiveSite::adoptWarmUp(WarmState warm, const std::vector<std::string>& changedNames,
                                 std::stop_token stop) {
    takeWarmNotes(warm);
    std::vector<std::string> reported = changedNames;
    reported.insert(reported.end(), reportedDuringWarmUp_.begin(), reportedDuringWarmUp_.end());
    reportedDuringWarmUp_.clear();
    // Another site or pages folder than the one the warm-up compared pages in is looked at whole.
    consistent_ = warm.site && warm.pages;
    if (consistent_)
        folders_ = {*warm.site, *warm.pages};
    indexSeen_ = indexSeen_ || (consistent_ && warm.indexSeen);
    temporaryFilesUnchecked_ = true;
    return update(reported, false, std::move(stop), true);
}

void LiveSite::takeWarmNotes(WarmState& warm) {
    std::unordered_map<std::string, const WarmNote*> owners; // of each slug, as ownersOf
    for (WarmNote& seen : warm.notes) {
        if (!seen.rendered)
            continue;
        owners[seen.slug] = &seen;
        // A note that failed during the warm-up keeps, as its last good page and entry, what the
        // warm-up read before it broke.
        const auto [found, added] = notes_.try_emplace(seen.name);
        Note& note = found->second;
        if (!added && note.rendered)
            continue;
        note.slug = seen.slug;
        note.sourceHash = seen.sourceHash;
        note.entry = std::move(seen.entry);
        note.rendered = true;
    }
    for (const auto& [slug, owner] : owners) {
        if (pages_.contains(slug))
            continue; // written during the warm-up
        if (owner->pageMatches)
            pages_[slug] = owner->sourceHash;
        else
            slugsToCompare_.insert(slug);
    }
}

// What was written is checked against the disk again; leftovers of a killed writer go, which
// only the lock's holder may do.
void LiveSite::forgetEverythingWritten(const Pass& pass) {
    removeLeftovers(pass);
    pages_.clear();
    indexKnown_ = false;
}

void LiveSite::removeLeftovers(const Pass& pass) const {
    removeTemporaryFilesIn(pass.site, siteFolder_);
    removeTemporaryFilesIn(pass.pages, pagesFolder_);
}

// What a writer compares to know whether anyone else changed a folder: its change time, which
// every entry made or removed in it moves on (to the nanosecond once it has been looked at, on
// file systems with fine-grained timestamps), and its links, which a removed folder has none of.
LiveSite::FolderState LiveSite::stateOf(int folder) {
    struct stat info{};
    if (::fstat(folder, &info) != 0)
        return {0, true};
#ifdef __APPLE__
    const timespec changed = info.st_ctimespec;
#else
    const timespec changed = info.st_ctim;
#endif
    return {std::int64_t(changed.tv_sec) * 1'000'000'000 + changed.tv_nsec, info.st_nlink == 0};
}

// `rm -rf` of the notes or the site fails with "Directory not empty" when a writer adds an entry
// to a folder it is emptying; once anything of the site goes, nothing is added. The watcher tells
// of a removal a moment after it began; the folders themselves tell at once, since nobody but
// this update, which holds the writers' lock, changes them meanwhile.
void LiveSite::checkSiteStands(const Pass& pass) const {
    if (pass.stop.stop_requested())
        throw UpdateStopped(siteFolder_, "the update was stopped before writing");
    const FolderState site = stateOf(pass.site);
    const FolderState pages = stateOf(pass.pages);
    if (site.removed || pages.removed)
        throw UpdateStopped(siteFolder_, "the site is being removed");
    if (site != pass.siteState || pages != pass.pagesState)
        throw UpdateStopped(siteFolder_, "another program changed the site while it was written");
    if (indexSeen_ && !hasEntry(pass.site, "index.html"))
        throw UpdateStopped(siteFolder_, "the index was removed");
}

// What this update's own entries did to its folders, so that only another's change shows.
void LiveSite::takeFolderStates(Pass& pass) {
    pass.siteState = stateOf(pass.site);
    pass.pagesState = stateOf(pass.pages);
}

// The notes to read: new ones, reported ones, or all of them.
void LiveSite::takeListing(Pass& pass, const std::vector<std::string>& changedNames) {
    for (const std::string& name : changedNames) {
        if (const auto known = notes_.find(name); known != notes_.end())
            known->second.reported = updates_;
    }
    std::vector<std::string> links;
    std::optional<std::vector<std::string>> names =
        markdownNamesUnlike(notesFolder_, listed_, &links);
    links_ = std::move(links);
    // A save through a rename makes the same listing again, on most file systems in the same
    // order: its notes are the last listing's, with no lookup by name.
    const bool sameNames = !names;
    if (!pass.full && sameNames && reuseListing(pass, changedNames))
        return;
    pass.names = sameNames ? std::move(listed_) : std::move(*names);
    pass.listingChanged = !sameNames;
    pass.notes.reserve(pass.names.size());
    // Where each note stood in the last listing, looked at only when a listing of other notes,
    // or the same in another order, comes in on a partial update.
    const bool reordered = pass.listingChanged && !pass.full;
    std::vector<std::size_t> lastPlaces;
    if (reordered)
        lastPlaces.reserve(pass.names.size());
    for (std::size_t i = 0; i < pass.names.size(); ++i) {
        const auto [found, added] = notes_.try_emplace(pass.names[i]);
        Note& note = found->second;
        if (added)
            note.slug = slugFor(pass.names[i]);
        if (reordered)
            lastPlaces.push_back(added ? notListed : lastPlaceOf(note));
        note.listed = updates_;
        note.position = i;
        pass.notes.push_back(&note);
        if (pass.full || added || note.reported == updates_)
            pass.candidates.push_back(i);
    }
    if (reordered)
        markReorderedSlugs(pass, lastPlaces);
    forgetUnlisted(pass);
    addLinks(pass.candidates);
}

// Where `note` stood in the last listing, which the update taking a new one still holds.
std::size_t LiveSite::lastPlaceOf(const Note& note) const {
    const bool held = note.position < listedNotes_.size() && listedNotes_[note.position] == &note;
    return held ? note.position : notListed;
}

// A save by a new file moves its note in the listing where the file system lists in creation
// order (tmpfs, btrfs), and with it the page of a slug it shares, which the last note of the
// slug in list order owns whether or not anything was read. Of every two notes the listing now
// holds the other way round, one is marked: by a scan from the front (a note behind one that
// was listed after it) or from the back (a note ahead of one that was listed before it),
// whichever marks fewer, so that a note moved to either end marks itself alone. Notes the last
// listing lacked are marked too: a warm-up's were given their pages in its listing's order.
void LiveSite::markReorderedSlugs(Pass& pass, const std::vector<std::size_t>& lastPlaces) {
    std::vector<std::size_t> behind, ahead;
    std::size_t latest = 0;
    for (std::size_t i = 0; i < lastPlaces.size(); ++i) {
        if (lastPlaces[i] == notListed)
            pass.affected.insert(pass.notes[i]->slug);
        else if (lastPlaces[i] < latest)
            behind.push_back(i);
        else
            latest = lastPlaces[i];
    }
    std::size_t earliest = notListed;
    for (std::size_t i = lastPlaces.size(); i-- > 0;) {
        if (lastPlaces[i] == notListed)
            continue;
        if (lastPlaces[i] > earliest)
            ahead.push_back(i);
        else
            earliest = lastPlaces[i];
    }
    for (const std::size_t i : behind.size() <= ahead.size() ? behind : ahead)
        pass.affected.insert(pass.notes[i]->slug);
}

// A note that is a symbolic link changes when its target is written, which the watcher reports
// under the target's name, if at all: links are read with every update, and their hash tells
// whether anything changed.
void LiveSite::addLinks(std::vector<std::size_t>& candidates) const {
    for (const std::string& name : links_) {
        if (const auto known = notes_.find(name); known != notes_.end())
            candidates.push_back(known->second.position);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
}

// Writes in place leave the folder's entries as they were: the last listing is the one a fresh
// look would take, which at ten thousand notes saves most of an update. A reported note name it
// does not hold means the reports missed an entry, and the folder is listed after all. False,
// with `pass` untouched, then. Other names (an editor's temporary file renamed over the note,
// its backup) are never listed, so they change nothing of it.
bool LiveSite::reuseListing(Pass& pass, const std::vector<std::string>& changedNames) {
    // Only a note the last listing holds has a place in it: one the warm-up found, which this
    // writer has not listed yet, sends the update to list the folder.
    const auto heldByListing = [&](const std::string& name) {
        const auto known = notes_.find(name);
        return known != notes_.end() && lastPlaceOf(known->second) != notListed;
    };
    std::vector<std::size_t> candidates;
    for (const std::string& name : changedNames) {
        if (!isNoteName(name))
            continue;
        if (!heldByListing(name))
            return false;
        candidates.push_back(notes_.at(name).position);
    }
    if (!std::ranges::all_of(links_, heldByListing))
        return false;
    addLinks(candidates);
    pass.candidates = std::move(candidates);
    pass.names = std::move(listed_);
    pass.notes = std::move(listedNotes_);
    pass.listingChanged = false;
    for (Note* note : pass.notes)
        note->listed = updates_;
    return true;
}

// Notes no longer listed are forgotten; their pages stay, as Generate Site leaves them, unless
// an earlier note of the same slug now owns the page.
void LiveSite::forgetUnlisted(Pass& pass) {
    // The last listing's note pointers go before any note they point to: an update that fails
    // after this leaves no pointer to a forgotten note for a later one to reuse.
    listed_.clear();
    listedNotes_.clear();
    for (auto it = notes_.begin(); it != notes_.end();) {
        if (it->second.listed == updates_) {
            ++it;
            continue;
        }
        if (it->second.rendered)
            pass.affected.insert(it->second.slug);
        it = notes_.erase(it);
    }
}

// The note each slug's page is written from: the last rendered one in list order, or, with
// `countCandidates`, the last that is rendered or about to be read. Only `slugs`, when given.
std::unordered_map<std::string, std::size_t>
LiveSite::ownersOf(const Pass& pass, const std::unordered_set<std::string>* slugs,
                   bool countCandidates) const {
    std::vector<bool> reading(pass.names.size(), false);
    if (countCandidates) {
        for (const std::size_t i : pass.candidates)
            reading[i] = true;
    }
    std::unordered_map<std::string, std::size_t> owners;
    for (std::size_t i = 0; i < pass.names.size(); ++i) {
        const Note& note = *pass.notes[i];
        if ((note.rendered || reading[i]) && (!slugs || slugs->contains(note.slug)))
            owners[note.slug] = i;
    }
    return owners;
}

void LiveSite::renderCandidates(Pass& pass) {
    std::unordered_set<std::string> slugs;
    std::vector<std::optional<std::uint64_t>> knownHashes; // the workers read this, not notes_
    for (const std::size_t i : pass.candidates) {
        const Note& note = *pass.notes[i];
        slugs.insert(note.slug);
        const bool comparable = note.rendered && !pass.full;
        knownHashes.push_back(comparable ? std::optional(note.sourceHash) : std::nullopt);
    }
    const auto owners = ownersOf(pass, &slugs, true);
    const auto work = [&](std::size_t k) {
        const std::size_t i = pass.candidates[k];
        const std::string text = readNoteText(pathOf(pass.names[i]));
        const std::uint64_t hash = hashOfBytes(text);
        if (knownHashes[k] == hash)
            return RenderedNote{{}, {}, hash, true};
        RenderedNote note = renderNote(text, pass.notes[i]->slug);
        note.sourceHash = hash;
        return note;
    };
    const auto write = [&](std::size_t k, RenderedNote& rendered) {
        const std::size_t i = pass.candidates[k];
        if (rendered.unchanged)
            return;
        keep(pass, i, rendered);
        const std::string& slug = pass.notes[i]->slug;
        const auto page = pages_.find(slug);
        if (owners.at(slug) == i && (page == pages_.end() || page->second != rendered.sourceHash))
            writePage(pass, slug, rendered);
    };
    const auto failed = [&](std::size_t k, std::exception_ptr error) {
        fail(pass, pass.candidates[k], error);
    };
    forEachNoteInOrder(pass.candidates.size(), work, OnFailingNote::skip, write, failed);
}

void LiveSite::keep(Pass& pass, std::size_t index, const RenderedNote& rendered) {
    Note& note = *pass.notes[index];
    std::string entry = indexEntryFor(pass.names[index], rendered.excerpt);
    if (!note.rendered || entry != note.entry)
        pass.entriesChanged.push_back(index);
    note.sourceHash = rendered.sourceHash;
    note.entry = std::move(entry);
    note.rendered = true;
}

// A note never rendered leaves the page of its slug to an earlier note, if any.
void LiveSite::fail(Pass& pass, std::size_t index, const std::exception_ptr& error) {
    pass.result.failures.push_back({pathOf(pass.names[index]), messageOf(error)});
    if (!pass.notes[index]->rendered)
        pass.affected.insert(pass.notes[index]->slug);
}

// Pages whose owner changed without being read above (a later note of the same slug gone, moved
// ahead of it or failing for the first time), and after a full check every page not yet compared.
void LiveSite::writeMovedPages(Pass& pass) {
    if (!pass.full && pass.affected.empty())
        return;
    const auto owners = ownersOf(pass, pass.full ? nullptr : &pass.affected, false);
    for (const auto& [slug, i] : owners) {
        const auto page = pages_.find(slug);
        if (page != pages_.end() && page->second == pass.notes[i]->sourceHash)
            continue;
        try {
            const RenderedNote rendered = readAndRender(pathOf(pass.names[i]), slug);
            keep(pass, i, rendered);
            writePage(pass, slug, rendered);
        } catch (const std::exception& error) {
            pass.result.failures.push_back({pathOf(pass.names[i]), error.what()});
        }
    }
}

// A page not written by this object since the last full check is compared with the disk
// first: the first update rewrites only the pages that differ.
void LiveSite::writePage(Pass& pass, const std::string& slug, const RenderedNote& rendered) {
    const std::string path = pagesFolder_ + "/" + slug;
    const bool known = pages_.contains(slug);
    pages_.erase(slug);
    if (known || bytesOnDisk(pass.pages, slug, path) != rendered.page) {
        replaceFileIn(pass.pages, slug, path, rendered.page, replaced_.get(),
                      [&] { checkSiteStands(pass); });
        takeFolderStates(pass);
        pass.result.writtenPaths.push_back("/pages/" + slug);
    }
    pages_[slug] = rendered.sourceHash;
}

// The index text changes only with an entry or with the list of notes; otherwise it is not
// even assembled.
void LiveSite::writeIndex(Pass& pass) {
    if (indexKnown_ && pass.entriesChanged.empty() && !pass.listingChanged)
        return;
    const std::string name = "index.html";
    const std::string path = siteFolder_ + "/" + name;
    if (!spliceChangedEntries(pass)) {
        std::string text = assembleIndex(pass);
        if (!indexKnown_) {
            std::optional<std::string> onDisk = bytesOnDisk(pass.site, name, path);
            indexKnown_ = onDisk.has_value();
            indexSeen_ = indexSeen_ || indexKnown_;
            index_ = std::move(onDisk).value_or(std::string());
        }
        const bool unchanged = indexKnown_ && text == index_;
        index_ = std::move(text);
        if (unchanged)
            return;
    }
    // index_ is now the text wanted, which the disk holds only once the write succeeds.
    indexKnown_ = false;
    replaceFileIn(pass.site, name, path, index_, replaced_.get(), [&] { checkSiteStands(pass); });
    takeFolderStates(pass);
    indexKnown_ = true;
    indexSeen_ = true;
    pass.result.writtenPaths.push_back("/index.html");
}

std::string LiveSite::assembleIndex(const Pass& pass) {
    std::vector<std::string_view> entries;
    entries.reserve(pass.notes.size());
    for (const Note* note : pass.notes) {
        if (note->rendered)
            entries.push_back(note->entry);
    }
    const IndexPage page(siteTitleOf(siteFolder_), std::move(entries));
    const std::vector<std::size_t> offsets = page.entryOffsets();
    entrySpans_.assign(pass.notes.size(), EntrySpan{});
    for (std::size_t i = 0, entry = 0; i < pass.notes.size(); ++i) {
        if (pass.notes[i]->rendered)
            entrySpans_[i] = {offsets[entry++], pass.notes[i]->entry.size()};
    }
    return page.text();
}

// At a hundred thousand notes the index is some 35 MiB, and assembled anew it takes several
// times as long as its own write, most of it in touching fresh memory. When the notes and
// their order are those of the index last written and a few entries changed, each of which had
// one, those are replaced where they stand.
bool LiveSite::spliceChangedEntries(Pass& pass) {
    constexpr std::size_t mostReplaced = 16; // each moves the text behind it
    std::vector<std::size_t>& changed = pass.entriesChanged;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    if (!indexKnown_ || pass.listingChanged || entrySpans_.size() != pass.notes.size() ||
        changed.empty() || changed.size() > mostReplaced ||
        std::any_of(changed.begin(), changed.end(),
                    [&](std::size_t i) { return entrySpans_[i].at == std::string::npos; }))
        return false;
    // From the back, so that each replacement leaves the places of those before it as they were.
    for (auto i = changed.rbegin(); i != changed.rend(); ++i)
        index_.replace(entrySpans_[*i].at, entrySpans_[*i].size, pass.notes[*i]->entry);
    // Then each span moves by what the entries before it grew, a sum taken modulo 2^64 so that
    // entries that shrank subtract.
    std::size_t grown = 0;
    auto next = changed.begin();
    for (std::size_t i = changed.front(); i < entrySpans_.size(); ++i) {
        EntrySpan& span = entrySpans_[i];
        if (span.at == std::string::npos)
            continue;
        span.at += grown;
        if (next != changed.end() && *next == i) {
            grown += pass.notes[i]->entry.size() - span.size;
            span.size = pass.notes[i]->entry.size();
            ++next;
        }
    }
    return true;
}

} // namespace velmora
