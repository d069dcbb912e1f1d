// SPDX-License-Identifier: MIT
#include "text_edit.h"

#include <algorithm>

namespace velmora {

TextEdit textEdit(const QString& before, const QString& after) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < shorter && before[start] == after[start])
        ++start;
    // A character outside the Basic Multilingual Plane is two UTF-16 units: never split one.
    if (start > 0 && before[start - 1].isHighSurrogate())
        --start;
    qsizetype end = 0;
    while (end < shorter - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    if (end > 0 && before[before.size() - end].isLowSurrogate())
        --end;
    return {start, before.mid(start, before.size() - start - end),
            after.mid(start, after.size() - start - end)};
}

} // namespace velmora
