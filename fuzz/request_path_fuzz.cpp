// SPDX-License-Identifier: MIT
// normalizeRequestPath and isAllowedHost on any bytes. A normalised path starts with "/", has
// no "." or ".." segment and, joined to a real site folder, stays inside it. The Host check
// agrees with a regular expression of the localhost forms.
#include "check.h"
#include "request_handler.h"
#include "request_path.h"
#include "site_fixture.h"

#include <climits>
#include <cstdlib>
#include <regex>
#include <string>

using namespace velmora;

namespace {

bool hasDotSegment(std::string_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// Where the file system takes `path`, when something is there.
bool staysInside(const std::string& path, const std::string& folder) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return true;
    const std::string real = resolved;
    return real == folder || real.starts_with(folder + "/");
}

bool referenceAllowedHost(std::string_view host) {
    static const std::regex localhost("(localhost|127\\.0\\.0\\.1)(:[0-9]*)?", std::regex::icase);
    return std::regex_match(host.begin(), host.end(), localhost);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view target = fuzz::textOf(data, size);
    const auto& fixture = fuzz::SiteFixture::get();

    if (const std::optional<std::string> path = normalizeRequestPath(target)) {
        FUZZ_CHECK(path->starts_with('/'));
        FUZZ_CHECK(!hasDotSegment(*path));
        if (path->find('\0') == std::string::npos)
            FUZZ_CHECK(staysInside(fixture.site + *path, fixture.realSite));
        // Each escape is decoded once; only a path without escapes must stay as it is.
        if (path->find('%') == std::string::npos)
            FUZZ_CHECK(normalizeRequestPath(*path) == *path);
    } else {
        FUZZ_CHECK(!target.substr(0, target.find_first_of("?#")).starts_with('/'));
    }
    FUZZ_CHECK(isAllowedHost(target) == referenceAllowedHost(target));
    return 0;
}
