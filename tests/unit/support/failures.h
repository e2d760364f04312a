#pragma once
// Checks that an operation fails the way the failure handler is told of it.

#include <gtest/gtest.h>

#include <functional>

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

}  // namespace orbi::test
