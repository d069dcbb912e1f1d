// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The request target's path as the site sees it: the query dropped, escapes of unreserved
// characters decoded and dot segments removed, so no result can climb above "/". Other escapes
// stay as they were sent (a request for "/a%20b.html" names a file called "a%20b.html").
// Empty when the target does not begin with "/" (asterisk form, absolute form).
std::optional<std::string> normalizeRequestPath(std::string_view target);

// The file under the site folder that a request target names: the normalised path, with "/"
// standing for "/index.html". Empty when the target names no file.
std::optional<std::string> siteFilePath(std::string_view target);

} // namespace velmora
