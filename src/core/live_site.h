// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "file_io.h"
#include "live_warm_up.h"

namespace velmora {

class FileDescriptor;
class FileReleaser;
class SiteLock;
class SlugCensus;
struct RenderedNote;

// Thrown when an update stops before it adds an entry to the site: the preview ended, or the
// site folder, its pages folder or its index are being removed, which a new entry would stop.
class UpdateStopped : public std::runtime_error {
  public:
    UpdateStopped(const std::string& siteFolder, const std::string& why)
        : std::runtime_error(siteFolder + ": " + why) {}
};

struct NoteFailure {
    std::string file; // the note's path
    std::string message;
};

struct LiveUpdate {
    // Site-relative URL paths rewritten by this update, e.g. "/pages/a.html", "/index.html";
    // every one already renamed into place.
    std::vector<std::string> writtenPaths;
    // Notes that failed in this update; they keep their last good page and index entry.
    std::vector<NoteFailure> failures;
};

// The live state of one served site: what each note was last rendered from and what each
// page and the index were last written from, so that an update redoes only what a change
// needs. Not thread-safe: one update at a time (the caller serialises).
class LiveSite {
  public:
    explicit LiveSite(std::string siteFolder); // the notes folder is the site folder's parent
    ~LiveSite();
    LiveSite(const LiveSite&) = delete;
    LiveSite& operator=(const LiveSite&) = delete;

    // The folder whose notes the site follows, as every update lists it: the site folder's
    // parent.
    const std::string& notesFolder() const { return notesFolder_; }
    static std::string notesFolderOf(const std::string& siteFolder);

    // Brings the site on disk to exactly what Generate Site would write for the folder's notes
    // now, from a fresh listing, doing only the work the change needs. `changedNames` are the
    // file names reported changed since the last call; `everything` re-checks every note and
    // every file of the site (the first call does anyway, and so does the call after one that
    // failed, or that finds another site or pages folder than the last). `entriesChanged` false
    // says every reported change was a write in place: no entry of the folder was made, renamed
    // or removed since the last call, so its listing is the last one and is not taken again. A
    // note that fails keeps its last good page and entry (a note never rendered has none). Logs
    // one line naming what it wrote, when it wrote something.
    //
    // Holds the site writers' lock (SiteLock) throughout and writes only into the site and pages
    // folders it found: it never creates either. Before every entry it would add to them it
    // checks that `stop` was not requested, that neither folder was removed and that the index
    // it saw is still there, and throws UpdateStopped otherwise: a site being removed gets no new
    // entry. `stop` also ends a wait for the lock with LockWaitStopped. Throws FileError when the
    // notes folder or the site cannot be read or written; a failed update leaves no temporary
    // file.
    //
    // `pagesReady`, when given, hears of the pages the update rewrote once they are all in place
    // and before the index is assembled and written: at a hundred thousand notes the index takes
    // most of an update, and a tab showing a page need not wait for it. They are the first paths
    // of the update's writtenPaths.
    using PagesReady = std::function<void(const std::vector<std::string>& sitePaths)>;
    LiveUpdate update(const std::vector<std::string>& changedNames, bool everything,
                      std::stop_token stop = {}, bool entriesChanged = true,
                      const PagesReady& pagesReady = {});

    // While a warm-up (warmUpLiveState) reads every note, brings the pages of the named notes
    // up to date, and nothing else: their own pages, where the listing makes them the owners of
    // their slugs, written as update would write them. The index waits for the warm-up, since
    // the entries of the other notes are not known yet. Throws as update does.
    //
    // `census`, when given, holds the warm-up's listing, and every name reported since is passed
    // here by every call during the warm-up: a note alone with its slug in it owns its page with
    // no listing made. The census is waited for until the warm-up closes it.
    LiveUpdate updateDuringWarmUp(const std::vector<std::string>& changedNames,
                                  std::stop_token stop = {}, SlugCensus* census = nullptr);

    // Takes over what a warm-up found, then brings the site up to date as update does, from a
    // fresh listing: the notes named here or in an update during the warm-up are read again,
    // and what an update during the warm-up wrote stands over what the warm-up saw. Throws as
    // update does; the next update then looks at everything.
    LiveUpdate adoptWarmUp(WarmState warm, const std::vector<std::string>& changedNames,
                           std::stop_token stop = {});

  private:
    // The place of a note that no listing this writer took holds: one the warm-up found.
    static constexpr std::size_t notListed = std::size_t(-1);
    struct Note {
        std::string slug;
        std::uint64_t sourceHash = 0;
        std::string entry;                // its index entry, once rendered
        bool rendered = false;            // false for a note that has failed every time so far
        std::uint64_t listed = 0;         // the last update whose listing held it
        std::size_t position = notListed; // its place in that listing
        std::uint64_t reported = 0;       // the last update told it changed
    };
    // A folder as this writer last saw it: when it last changed, and whether it was removed.
    struct FolderState {
        std::int64_t changed = 0;
        bool removed = false;
        bool operator==(const FolderState&) const = default;
    };
    static FolderState stateOf(int folder);

    // One update's view: the listing, each name's note, and what the update found.
    struct Pass {
        std::vector<std::string> names;
        std::vector<Note*> notes;                 // notes[i] is the note of names[i]
        std::vector<std::size_t> candidates;      // indexes of the notes to read
        std::unordered_set<std::string> affected; // slugs whose owner may have changed
        bool full = false;
        bool listingChanged = true; // the listing differs from the last one
        // The indexes, into notes, of the notes whose index entry was made or changed.
        std::vector<std::size_t> entriesChanged;
        LiveUpdate result;
        int site = -1;  // the site folder, locked
        int pages = -1; // its pages folder
        std::stop_token stop;
        FolderState siteState; // as this update left them last
        FolderState pagesState;
    };
    // Where a listed note's entry stands in the index text, if it has one.
    struct EntrySpan {
        std::size_t at = std::string::npos;
        std::size_t size = 0;
    };
    // The folders an update wrote into, as they were found.
    struct Folders {
        FileIdentity site;
        FileIdentity pages;
        bool operator==(const Folders&) const = default;
    };

    static Pass passIn(const SiteLock& lock, const FileDescriptor& pages, std::stop_token stop);
    void forgetEverythingWritten(const Pass& pass);
    void removeLeftovers(const Pass& pass) const;
    void takeWarmNotes(WarmState& warm);
    std::vector<std::string> ownersAmong(const std::vector<std::string>& changedNames) const;
    std::optional<std::vector<std::string>>
    ownersByCensus(const std::vector<std::string>& changedNames, SlugCensus* census,
                   std::stop_token stop) const;
    void renderReported(Pass& pass);
    void logWritten(const Pass& pass) const;
    void takeListing(Pass& pass, const std::vector<std::string>& changedNames);
    std::size_t lastPlaceOf(const Note& note) const;
    static void markReorderedSlugs(Pass& pass, const std::vector<std::size_t>& lastPlaces);
    void addLinks(std::vector<std::size_t>& candidates) const;
    bool reuseListing(Pass& pass, const std::vector<std::string>& changedNames);
    void forgetUnlisted(Pass& pass);
    std::unordered_map<std::string, std::size_t>
    ownersOf(const Pass& pass, const std::unordered_set<std::string>* slugs,
             bool countCandidates) const;
    void renderCandidates(Pass& pass);
    void keep(Pass& pass, std::size_t index, const RenderedNote& rendered);
    void fail(Pass& pass, std::size_t index, const std::exception_ptr& error);
    void writeMovedPages(Pass& pass);
    void writePage(Pass& pass, const std::string& slug, const RenderedNote& rendered);
    void writeIndex(Pass& pass);
    std::string assembleIndex(const Pass& pass);
    bool spliceChangedEntries(Pass& pass);
    void checkSiteStands(const Pass& pass) const;
    static void takeFolderStates(Pass& pass);
    std::string pathOf(const std::string& name) const;

    const std::string siteFolder_;
    const std::string notesFolder_;
    const std::string pagesFolder_;
    std::unordered_map<std::string, Note> notes_;          // by file name
    std::unordered_map<std::string, std::uint64_t> pages_; // slug: hash of its note's bytes
    std::vector<std::string> listed_;                      // the last listing, in order
    std::vector<Note*> listedNotes_;                       // the note of each of its names
    std::vector<std::string> links_;                       // its names that are links
    std::string index_;                 // the index text last on disk, when indexKnown_
    std::vector<EntrySpan> entrySpans_; // of the last listing's notes in index_, as assembled
    bool indexKnown_ = false;
    bool indexSeen_ = false; // an index stood in the site once: it goes only if removed
    Folders folders_;
    std::uint64_t updates_ = 0;
    bool consistent_ = false; // the last update ran to its end, so the records match the disk
    // Names reported to updates during a warm-up, read again when it is taken over, and the
    // slugs whose pages that update must compare with the disk.
    std::unordered_set<std::string> reportedDuringWarmUp_;
    std::unordered_set<std::string> slugsToCompare_;
    bool temporaryFilesUnchecked_ = false;
    // The files an update replaces are let go of after it returns, off the path to the reload.
    std::unique_ptr<FileReleaser> replaced_;
};

} // namespace velmora
