// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace velmora {

// One change of a line of text as a screen reader wants it told: at `position`, `removed` went
// and `inserted` came. A keystroke, a Backspace, a paste over a selection or a whole new path
// set by the picker all come out as one such edit.
struct TextEdit {
    qsizetype position = 0;
    QString removed;
    QString inserted;

    bool operator==(const TextEdit&) const = default;
};

// The edit that turns `before` into `after`: what lies between their common start and their
// common end. Where the start and the end could share characters ("aa" to "aaa"), the start
// keeps them, so an insertion is placed where the cursor that typed it stood.
TextEdit textEdit(const QString& before, const QString& after);

} // namespace velmora
