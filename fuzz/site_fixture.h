// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace velmora::fuzz {

// A small generated site in a fresh temporary folder, with files beside it that no request may
// reach: "secret.txt" next to the site folder and a sibling folder whose name starts like the
// site's. Every file outside the site holds the word OUTSIDE. Made once per process.
class SiteFixture {
  public:
    static const SiteFixture& get() {
        static const SiteFixture fixture;
        return fixture;
    }

    std::string site;     // as the server is given it
    std::string realSite; // with links resolved, to compare real paths against

  private:
    SiteFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX");
        root_ = ::mkdtemp(pattern.data());
        site = root_ + "/Notes site";
        std::filesystem::create_directories(site + "/pages");
        std::filesystem::create_directories(root_ + "/Notes site-other");
        write(site + "/index.html", "INDEX");
        write(site + "/pages/a.html", "PAGE");
        // A page write a crash left behind: never served, so a 200 body is INDEX or PAGE only.
        write(site + "/pages/.velmora-abcd1234.tmp", "TEMPORARY");
        write(root_ + "/secret.txt", "OUTSIDE");
        write(root_ + "/Notes site-other/a.html", "OUTSIDE");
        realSite = std::filesystem::canonical(site).string();
    }
    ~SiteFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    static void write(const std::string& path, const char* text) { std::ofstream(path) << text; }

    std::string root_;
};

} // namespace velmora::fuzz
