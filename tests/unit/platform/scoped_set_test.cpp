/*
 * Checks that ScopedSet gives a variable a new value for the length of a scope and puts the
 * earlier one back at its end, also when guards are nested or an exception leaves the scope.
 */
#include "platform/scoped_set.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orbi {
namespace {

TEST(ScopedSet, HoldsTheValueForItsLifeAndPutsTheEarlierOneBack) {
    bool flag = false;
    {
        ScopedSet set(flag, true);
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);
}

TEST(ScopedSet, NestedGuardsPutBackWhatEachFound) {
    int depth = 0;
    {
        ScopedSet outer(depth, depth + 1);
        {
            // The outer guard has kept 0 and this one keeps 1, so depth goes 0, 1, 2 and back
            // through 1 to 0.
            ScopedSet inner(depth, depth + 1);
            EXPECT_EQ(depth, 2);
        }
        EXPECT_EQ(depth, 1);
        // A guard that sets what is set already leaves it set when it goes.
        bool quiet = true;
        { ScopedSet again(quiet, true); }
        EXPECT_TRUE(quiet);
    }
    EXPECT_EQ(depth, 0);
}

TEST(ScopedSet, AnExceptionLeavingTheScopePutsTheValueBack) {
    std::string mode = "text";
    EXPECT_THROW(
        {
            ScopedSet set(mode, std::string("binary"));
            EXPECT_EQ(mode, "binary");
            throw std::runtime_error("abandoned");
        },
        std::runtime_error);
    EXPECT_EQ(mode, "text");
}

}  // namespace
}  // namespace orbi
