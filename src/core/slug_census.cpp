// SPDX-License-Identifier: MIT
#include "slug_census.h"

#include <algorithm>

#include "note_names.h"
#include "render_ahead.h"

namespace velmora {

SlugCensus::Entry SlugCensus::entryOf(std::string_view name, std::string& slug) {
    writeSlugFor(name, slug);
    return {hashOfBytes(slug), hashOfBytes(name)};
}

// Slugs are made outside the lock: at a hundred thousand names that takes a while, and an update
// waiting for the census is woken only once it is whole.
void SlugCensus::take(const std::vector<std::string>& names) {
    std::vector<Entry> entries;
    entries.reserve(names.size());
    std::string slug;
    for (const std::string& name : names)
        entries.push_back(entryOf(name, slug));
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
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
    std::string slug;
    for (const std::string& name : names) {
        const Entry entry = entryOf(name, slug);
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), entry);
        if (at == entries_.end() || *at != entry)
            entries_.insert(at, entry);
    }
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
