// SPDX-License-Identifier: MIT
#include "slug_census.h"

#include <algorithm>
#include <cstddef>

#include "note_names.h"
#include "render_ahead.h"

namespace velmora {

SlugCensus::Entry SlugCensus::entryOf(std::string_view name, std::string& slug) {
    writeSlugFor(name, slug);
    return {hashOfBytes(slug), hashOfBytes(name)};
}

// The new entries are sorted apart and merged in: a checkout during the warm-up may report
// thousands of names, and inserting each into a hundred thousand would move them all each time.
void SlugCensus::addTo(std::vector<Entry>& entries, const std::vector<std::string>& names) {
    const auto known = static_cast<std::ptrdiff_t>(entries.size());
    entries.reserve(entries.size() + names.size());
    std::string slug;
    for (const std::string& name : names)
        entries.push_back(entryOf(name, slug));
    std::sort(entries.begin() + known, entries.end());
    std::inplace_merge(entries.begin(), entries.begin() + known, entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
}

// Slugs are made outside the lock: at a hundred thousand names that takes a while, and an update
// waiting for the census is woken only once it is whole.
void SlugCensus::take(const std::vector<std::string>& names) {
    std::vector<Entry> entries;
    addTo(entries, names);
    {
        const std::lock_guard lock(mutex_);
        entries_ = std::move(entries);
        listed_ = true;
    }
    taken_.notify_all();
}

void SlugCensus::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    taken_.notify_all();
}

bool SlugCensus::countIn(const std::vector<std::string>& names, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!taken_.wait(lock, stop, [this] { return listed_ || closed_; }) || !listed_)
        return false;
    addTo(entries_, names);
    return true;
}

bool SlugCensus::isAloneInItsSlug(std::string_view name) const {
    std::string slug;
    const Entry asked = entryOf(name, slug);
    const auto [first, last] =
        std::equal_range(entries_.begin(), entries_.end(), asked,
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
    return std::all_of(first, last, [&](const Entry& entry) { return entry == asked; });
}

} // namespace velmora
