// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace velmora::testing {

// CommonMark's examples are compared after this normalisation, the one the suite's own runner
// applies (test/normalize.py of the CommonMark repository, with Python's html.parser under it),
// so that differences a browser ignores do not count: whitespace runs inside text collapse
// outside <pre>, whitespace around block tags goes, attributes are sorted, "<br />" is "<br>",
// and character references become the characters, except "<", ">", "&" and '"'. See NOTICE.
std::string normalizeHtml(std::string_view html);

} // namespace velmora::testing
