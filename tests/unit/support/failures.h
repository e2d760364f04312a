#pragma once
// Checks that an operation fails the way the failure handler is told of it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/failure.h"

namespace orbi::test {

// Success when `body` throws PlatformError of `kind` at `site`.
inline ::testing::AssertionResult failsWith(const std::function<void()>& body, Failure kind,
                                            FailureSite site) {
    try {
        body();
    } catch (const PlatformError& e) {
        if (e.kind == kind && e.site == site) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "failed with " << failureName(e.kind) << " at site "
                                             << static_cast<int>(e.site) << ": " << e.what();
    }
    return ::testing::AssertionFailure() << "no failure";
}

// The kind of the PlatformError that `body` throws, its text in *message when asked for. A
// body that throws nothing is a test failure of its own and gives Internal.
inline Failure failureOf(const std::function<void()>& body, std::string* message = nullptr) {
    try {
        body();
    } catch (const PlatformError& e) {
        if (message) *message = e.what();
        return e.kind;
    }
    ADD_FAILURE() << "no failure";
    return Failure::Internal;
}

}  // namespace orbi::test
