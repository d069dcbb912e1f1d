// SPDX-License-Identifier: MIT
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "action_guard.h"
#include "errors.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;

// Checks that ActionGuard contains whatever an action throws, returning false and passing one
// message to the report callback. A parameterised test runs each Failure through the guard; two
// plain tests cover an action that finishes and a report that itself throws.
struct Failure {
    const char* name;
    std::function<void()> action;
    const char* shown;
};

// Prints the case name, as googletest has no readable form for a struct holding a std::function.
void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.name;
}

class ActionGuardTest : public ::testing::TestWithParam<Failure> {};

// Whatever an action throws, the guard stops it, reports a message and tells the caller.
TEST_P(ActionGuardTest, StopsTheFailureAndReportsIt) {
    QStringList reported;
    const ActionGuard guard([&](const QString& message) { reported.append(message); });

    ::testing::internal::CaptureStderr();
    const bool finished = guard.run(GetParam().action);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(finished);
    // Comparing whole lists also proves the message was reported exactly once. Decoding as UTF-8
    // keeps the accented letter intact.
    EXPECT_EQ(reported, QStringList{QString::fromUtf8(GetParam().shown)});
    EXPECT_THAT(errors, HasSubstr(GetParam().shown));
}

// The last case throws an int, which no std::exception handler catches and which carries no text,
// so a fixed message is expected.
INSTANTIATE_TEST_SUITE_P(
    Throws, ActionGuardTest,
    ::testing::Values(
        Failure{"FileError", [] { throw FileError("/notes/a.md", "Permission denied"); },
                "/notes/a.md: Permission denied"},
        Failure{"RuntimeError", [] { throw std::runtime_error("Port taken: caf\u00e9"); },
                "Port taken: caf\u00e9"},
        Failure{"NotAnException", [] { throw 42; }, "The action stopped on an unexpected error."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActionGuard, ReportsNothingWhenTheActionFinishes) {
    int reports = 0;
    const ActionGuard guard([&](const QString&) { ++reports; });

    EXPECT_TRUE(guard.run([] {}));
    EXPECT_EQ(reports, 0);
}

TEST(ActionGuard, AFailingReportDoesNotEscape) {
    const ActionGuard guard([](const QString&) { throw std::runtime_error("report broke"); });

    ::testing::internal::CaptureStderr();
    // An exception escaping from the report would fail this expectation. Standard error is
    // captured to keep the output out of the test log.
    EXPECT_FALSE(guard.run([] { throw std::runtime_error("action broke"); }));
    ::testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace velmora
