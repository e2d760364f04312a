/*
 * Checks on real pipe descriptors that UniqueFd closes what it owns exactly when ownership ends:
 * at scope exit, on assignment, but not after a move or release.
 */
#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace orbi {
namespace {

// F_GETFD changes nothing and fails on a closed number. A reused number would read as open, so the
// tests open nothing between closing and asking.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Holds plain numbers and closes nothing; if pipe() fails they stay -1 and ASSERT_GE stops the
// test.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
};

TEST(UniqueFd, ClosesWhatItHoldsWhenItGoes) {
    Pipe p;
    ASSERT_GE(p.read_end, 0);
    {
        UniqueFd r(p.read_end);
        UniqueFd w(p.write_end);
    }
    EXPECT_FALSE(isOpen(p.read_end));
    EXPECT_FALSE(isOpen(p.write_end));
}

TEST(UniqueFd, AMoveHandsTheDescriptorOnAndAnAssignmentClosesTheOldOne) {
    Pipe p;
    ASSERT_GE(p.read_end, 0);
    UniqueFd a(p.read_end);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.open());
    EXPECT_EQ(b.get(), p.read_end);
    UniqueFd c(p.write_end);
    c = std::move(b);
    EXPECT_FALSE(isOpen(p.write_end)) << "the descriptor c held before";
    EXPECT_TRUE(isOpen(p.read_end));
    c = UniqueFd();
    EXPECT_FALSE(isOpen(p.read_end));
}

TEST(UniqueFd, ReleaseGivesTheDescriptorUpOpen) {
    Pipe p;
    ASSERT_GE(p.read_end, 0);
    int kept = -1;
    {
        UniqueFd r(p.read_end);
        kept = r.release();
        EXPECT_FALSE(r.open());
    }
    EXPECT_EQ(kept, p.read_end);
    EXPECT_TRUE(isOpen(kept));
    ::close(kept);
    ::close(p.write_end);
}

}  // namespace
}  // namespace orbi
