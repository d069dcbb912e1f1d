// SPDX-License-Identifier: MIT
#include "action_guard.h"

#include <cstdio>
#include <exception>

namespace velmora {

bool ActionGuard::run(const std::function<void()>& action) const noexcept {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    } catch (...) {
        fail(QStringLiteral("The action stopped on an unexpected error."));
    }
    return false;
}

void ActionGuard::fail(const QString& message) const noexcept {
    const QByteArray text = message.toUtf8();
    std::fprintf(stderr, "Error: %s\n", text.constData());
    std::fflush(stderr);
    if (!report_)
        return;
    try {
        report_(message);
    } catch (...) {
        // The report is the last resort; a failure to show it must not end the program.
    }
}

} // namespace velmora
