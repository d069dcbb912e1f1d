#include "live_site.h"

#include <optional>

#include "errors.h"
#include "file_io.h"
#include "folder_data.h"
#include "log.h"
#include "note_names.h"
#include "path_segments.h"
#include "render_ahead.h"
#include "site_lock.h"
#include "site_text.h"
#include "text_ops.h"

namespace velmora {
namespace {

std::string parentOf(const std::string& path) {
    const std::string_view folder = folderPartOf(path);
    if (folder.empty())
        return ".";
    return folder == "/" ? "/" : std::string(folder.substr(0, folder.size() - 1));
}

std::vector<std::string> noteNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& path : listMarkdownFiles(folder))
        names.emplace_back(fileNameOf(path));
    return names;
}

// What is on disk at `path` now, or nothing when no file is there to read.
std::optional<std::string> bytesOnDisk(const std::string& path) {
    try {
        return readFile(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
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

LiveSite::LiveSite(std::string siteFolder)
    : siteFolder_(std::move(siteFolder)), notesFolder_(parentOf(siteFolder_)),
      pagesFolder_(siteFolder_ + "/pages") {}

std::string LiveSite::pathOf(const std::string& name) const {
    return notesFolder_ + "/" + name;
}

LiveUpdate LiveSite::update(const std::vector<std::string>& changedNames, bool everything,
                            std::stop_token stop) {
    const SiteLock lock(siteFolder_, std::move(stop));
    ensureDirectory(pagesFolder_);
    if (everything || !checked_)
        forgetEverythingWritten();
    const Names names = noteNamesIn(notesFolder_);
    const Names candidates = candidatesOf(names, changedNames, everything || !checked_);
    LiveUpdate result;
    renderChanged(candidates, ownersOf(names, candidates), result);
    writeMissingPages(names, result);
    writeIndex(names, result);
    checked_ = true;
    if (!result.writtenPaths.empty())
        logLine("Regenerated in " + siteFolder_ + ": " + joined(result.writtenPaths, ", "));
    return result;
}

// What was written is checked against the disk again; leftovers of a killed writer go, which
// only the lock's holder may do.
void LiveSite::forgetEverythingWritten() {
    removeTemporaryFiles(siteFolder_);
    removeTemporaryFiles(pagesFolder_);
    pages_.clear();
    indexKnown_ = false;
}

// The notes to read: new ones, reported ones, or all of them; notes no longer listed are
// forgotten (their pages stay, as Generate Site leaves them).
LiveSite::Names LiveSite::candidatesOf(const Names& names,
                                       const std::vector<std::string>& changedNames,
                                       bool everything) const {
    const std::unordered_set<std::string> changed(changedNames.begin(), changedNames.end());
    Names candidates;
    for (const std::string& name : names) {
        if (everything || changed.contains(name) || !notes_.contains(name))
            candidates.push_back(name);
    }
    return candidates;
}

// The note each slug's page is written from: the last in list order, counting the notes about
// to be read as if they will render.
std::unordered_map<std::string, std::string> LiveSite::ownersOf(const Names& names,
                                                                const Names& candidates) const {
    const std::unordered_set<std::string> reading(candidates.begin(), candidates.end());
    std::unordered_map<std::string, std::string> owners;
    for (const std::string& name : names) {
        const auto known = notes_.find(name);
        if (reading.contains(name))
            owners[slugFor(name)] = name;
        else if (known != notes_.end() && known->second.rendered)
            owners[known->second.slug] = name;
    }
    return owners;
}

void LiveSite::renderChanged(const Names& candidates,
                             const std::unordered_map<std::string, std::string>& owners,
                             LiveUpdate& update) {
    // The workers read this copy, never notes_, which the writing thread changes meanwhile.
    std::vector<std::optional<std::uint64_t>> knownHashes;
    for (const std::string& name : candidates) {
        const auto known = notes_.find(name);
        const bool rendered = known != notes_.end() && known->second.rendered;
        knownHashes.push_back(rendered ? std::optional(known->second.sourceHash) : std::nullopt);
    }
    const auto work = [&](std::size_t i) {
        const std::string text = readUtf8File(pathOf(candidates[i]));
        const std::uint64_t hash = hashOfBytes(text);
        if (knownHashes[i] == hash)
            return RenderedNote{{}, {}, hash, true};
        return renderNote(text, slugFor(candidates[i]));
    };
    const auto write = [&](std::size_t i, RenderedNote& rendered) {
        const std::string& name = candidates[i];
        if (!rendered.unchanged)
            keep(name, rendered);
        const std::string& slug = notes_.at(name).slug;
        const auto owner = owners.find(slug);
        const auto page = pages_.find(slug);
        if (!rendered.unchanged && owner != owners.end() && owner->second == name &&
            (page == pages_.end() || page->second != rendered.sourceHash))
            writePage(slug, rendered, update);
    };
    const auto failed = [&](std::size_t i, std::exception_ptr error) {
        fail(candidates[i], error, update);
    };
    forEachNoteInOrder(candidates.size(), work, OnFailingNote::skip, write, failed);
}

void LiveSite::keep(const std::string& name, const RenderedNote& rendered) {
    Note& note = notes_[name];
    note.slug = slugFor(name);
    note.sourceHash = rendered.sourceHash;
    note.entry = indexEntryFor(name, rendered.excerpt);
    note.rendered = true;
}

void LiveSite::fail(const std::string& name, const std::exception_ptr& error, LiveUpdate& update) {
    update.failures.push_back({pathOf(name), messageOf(error)});
    Note& note = notes_[name];
    if (!note.rendered)
        note.slug = slugFor(name);
}

// Pages whose owner changed without being read above: a later note of the same slug gone or
// failing for the first time, or an owner whose page was never checked.
void LiveSite::writeMissingPages(const Names& names, LiveUpdate& update) {
    std::unordered_map<std::string, const std::string*> owners;
    for (const std::string& name : names) {
        const Note& note = notes_.at(name);
        if (note.rendered)
            owners[note.slug] = &name;
    }
    for (const auto& [slug, name] : owners) {
        const auto page = pages_.find(slug);
        if (page != pages_.end() && page->second == notes_.at(*name).sourceHash)
            continue;
        try {
            const RenderedNote rendered = readAndRender(pathOf(*name), slug);
            keep(*name, rendered);
            writePage(slug, rendered, update);
        } catch (const std::exception& error) {
            update.failures.push_back({pathOf(*name), error.what()});
        }
    }
}

// A page not written by this object since the last full check is compared with the disk
// first: the first update rewrites only the pages that differ.
void LiveSite::writePage(const std::string& slug, const RenderedNote& rendered,
                         LiveUpdate& update) {
    const std::string path = pagesFolder_ + "/" + slug;
    const bool checked = pages_.contains(slug);
    pages_.erase(slug);
    if (checked || bytesOnDisk(path) != rendered.page) {
        replaceFile(path, rendered.page);
        update.writtenPaths.push_back("/pages/" + slug);
    }
    pages_[slug] = rendered.sourceHash;
}

void LiveSite::writeIndex(const Names& names, LiveUpdate& update) {
    std::vector<std::string> entries;
    entries.reserve(names.size());
    for (const std::string& name : names) {
        const Note& note = notes_.at(name);
        if (note.rendered)
            entries.push_back(note.entry);
    }
    std::string text = indexPageForSite(siteFolder_, joined(entries, "\n"));
    const std::string path = siteFolder_ + "/index.html";
    if (!indexKnown_) {
        std::optional<std::string> onDisk = bytesOnDisk(path);
        indexKnown_ = onDisk.has_value();
        index_ = std::move(onDisk).value_or(std::string());
    }
    if (indexKnown_ && text == index_)
        return;
    replaceFile(path, text);
    index_ = std::move(text);
    indexKnown_ = true;
    update.writtenPaths.push_back("/index.html");
}

} // namespace velmora
