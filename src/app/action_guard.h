// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

namespace velmora {

// Runs one user action (a path edit, the picker, "Generate Site", the server button).
// Qt's event loop cannot carry a C++ exception: one escaping a handler would end the
// program. The guard stops it at the edge of the action, writes it to standard error and
// hands its message to `report`, which shows it in the window's message bar. Work the
// action finished before the failure stays done.
class ActionGuard {
  public:
    using Report = std::function<void(const QString& message)>;

    explicit ActionGuard(Report report) : report_(std::move(report)) {}

    // Returns true when the action ran to its end.
    bool run(const std::function<void()>& action) const noexcept;

  private:
    void fail(const QString& message) const noexcept;

    Report report_;
};

} // namespace velmora
