/*
 * Checks the fake serial port and the in-memory file system against the timing and failure kinds
 * that tests built on them depend on. The serial tests share one manual clock: the port hands
 * written bytes to a scripted peer, the peer queues timed answer bytes, and time passes only when
 * a test sleeps, waits or closes a port that still has bytes to carry. Expected times are
 * therefore exact and no real delay occurs. The file tests each fill a fresh file system and
 * compare its map of names and contents directly.
 */
#include "platform/fake/fakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <map>
#include <utility>

#include "platform/failure.h"
#include "tests/unit/support/failures.h"

namespace orbi {
namespace {

using std::chrono::milliseconds;
using test::failureOf;

// Answers each CR-ended line with "<line>>\r\n", one byte every millisecond starting 5 ms
// after the CR.
class EchoPeer final : public LinePeer {
public:
    void pcLineSettings(int b, TimePoint) override { baud = b; }
    // A line may arrive in pieces: what precedes the CR stays in line_ until a later call brings
    // the CR. Times count from the call that carries the CR, so "V\r" received at 0 ms queues V at
    // 5, > at 6, CR at 7 and LF at 8 ms.
    void receive(std::string_view bytes, TimePoint now) override {
        for (char c : bytes) {
            if (c != '\r') {
                line_ += c;
                continue;
            }
            TimePoint t = now + milliseconds(5);
            for (char r : line_ + ">\r\n") {
                out_.push_back({t, r});
                t += milliseconds(1);
            }
            line_.clear();
        }
    }
    // Hands over the bytes that are due, the one due exactly now included, and stops at the first
    // later one. Each byte is removed as it is taken, so it is delivered once.
    std::string transmit(TimePoint now) override {
        std::string s;
        while (!out_.empty() && out_.front().first <= now) {
            s += out_.front().second;
            out_.pop_front();
        }
        return s;
    }
    // No value means that nothing is queued, so a wait has no byte to move the clock to and runs
    // to its timeout.
    std::optional<TimePoint> nextByteTime() override {
        if (out_.empty()) return std::nullopt;
        return out_.front().first;
    }
    int baud = 0;

private:
    std::string line_;
    std::deque<std::pair<TimePoint, char>> out_;
};

struct FakeSerial : ::testing::Test {
    // The order of these members matters: the port is built from the clock and the peer, and t0 is
    // read before a test moves the clock.
    ManualClock clock;
    EchoPeer peer;
    FakeSerialPort port{clock, &peer};
    TimePoint t0 = clock.now();
};

TEST_F(FakeSerial, OpenTellsThePeerTheRateAndRecordsTheName) {
    port.open("com2:", "1200,N,8,,CS,DS");
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(peer.baud, 1200);
    EXPECT_EQ(port.baud(), 1200);
    ASSERT_EQ(port.opened.size(), 1u);
    // The name is recorded as typed, in lower case and with its colon, directly followed by the
    // settings.
    EXPECT_EQ(port.opened[0], "com2:1200,N,8,,CS,DS");
}

TEST_F(FakeSerial, UnavailableNamesMatchUpperCasedWithoutColon) {
    port.unavailable = {"COM1"};
    for (const char* name : {"COM1:", "com1:", "com1"}) {
        EXPECT_EQ(failureOf([&] { port.open(name, "9600,N,8,,CS,DS"); }),
                  Failure::SerialUnavailable)
            << name;
        EXPECT_FALSE(port.isOpen());
    }
    EXPECT_NO_THROW(port.open("COM2:", "9600,N,8,,CS,DS"));
}

TEST_F(FakeSerial, WaitingMovesVirtualTimeToTheNextByte) {
    port.open("COM1:", "9600,N,8,,CS,DS");
    port.write("V\r");
    EXPECT_EQ(port.written, "V\r");
    EXPECT_EQ(port.available(), 0u);
    EXPECT_TRUE(port.waitReadable(milliseconds(100)));
    EXPECT_EQ(clock.now() - t0, milliseconds(5));
    EXPECT_EQ(port.read(10), "V");
    EXPECT_TRUE(port.waitReadable(milliseconds(100)));
    EXPECT_EQ(clock.now() - t0, milliseconds(6));
    clock.sleepFor(milliseconds(10));
    // The clock is now at 16 ms, past the last byte at 8 ms, so the three bytes after V are
    // waiting together.
    EXPECT_EQ(port.available(), 3u);
    EXPECT_EQ(port.read(2), ">\r");
    EXPECT_EQ(port.read(10), "\n");
}

TEST_F(FakeSerial, WaitingWithNothingComingEndsAtTheTimeout) {
    port.open("COM1:", "9600,N,8,,CS,DS");
    EXPECT_FALSE(port.waitReadable(milliseconds(250)));
    EXPECT_EQ(clock.now() - t0, milliseconds(250));
    port.write("X\r");  // answer due at 255 ms
    EXPECT_FALSE(port.waitReadable(milliseconds(3)));
    EXPECT_EQ(clock.now() - t0, milliseconds(253));
    // The wait may last until 256 ms but ends at 255 ms, when the byte comes, not at its timeout.
    EXPECT_TRUE(port.waitReadable(milliseconds(3)));
    EXPECT_EQ(clock.now() - t0, milliseconds(255));
}

// A line that carries at its rate: the write is taken at once, the peer gets its bytes one
// character time apart (2400 baud: 4166 us), so the answer starts 5 ms after the CR has
// arrived; what is on its way is counted only by a port that reports it, and closing waits
// until the line has carried all.
TEST_F(FakeSerial, ALineThatCarriesAtItsRate) {
    // One character is ten bits, 10 / 2400 s, cut to 4166 us. The CR arrives after three of them,
    // at 12498 us, and the first answer byte comes at 17498 us.
    port.carries_at_rate = true;
    port.open("COM1:", "2400,N,8,,CS,DS");
    port.write("AB\r");
    EXPECT_EQ(port.onTheWay(), 3u);
    EXPECT_EQ(port.outputQueued(), 0u) << "as a pseudo-terminal";
    port.reports_queue = true;
    clock.sleepFor(std::chrono::microseconds(4166));
    EXPECT_EQ(port.outputQueued(), 2u);
    EXPECT_TRUE(port.waitReadable(milliseconds(100)));
    EXPECT_EQ(clock.now() - t0, std::chrono::microseconds(3 * 4166) + milliseconds(5));
    EXPECT_EQ(port.read(10), "A");
    port.write("CD\r");
    // Closing carries the three bytes of "CD\r" first, which moves the clock by another 12498 us
    // to 29996 us.
    port.close();
    EXPECT_EQ(port.onTheWay(), 0u);
    EXPECT_EQ(clock.now() - t0, std::chrono::microseconds(6 * 4166) + milliseconds(5));
}

TEST_F(FakeSerial, MoreThanCapacityWaitingOverflows) {
    port.capacity = 4;
    port.open("COM1:", "9600,N,8,,CS,DS");
    port.write("AB\r");  // "AB>\r\n": five bytes
    // At 8 ms four bytes have come, which just fits; the LF at 9 ms is the fifth and makes the
    // next call fail.
    clock.sleepFor(milliseconds(8));
    EXPECT_EQ(port.available(), 4u);
    clock.sleepFor(milliseconds(1));
    EXPECT_EQ(failureOf([&] { port.available(); }), Failure::SerialOverflow);
}

TEST_F(FakeSerial, BytesWaitingAtAReopeningStay) {
    port.open("COM1:", "9600,N,8,,CS,DS");
    port.write("A\r");
    clock.sleepFor(milliseconds(6));
    EXPECT_EQ(port.available(), 2u);
    port.close();
    // The last two answer bytes fall due at 7 and 8 ms, while the port is closed, and are still
    // read after the reopening at another rate.
    clock.sleepFor(milliseconds(20));
    port.open("COM1:", "2400,N,8,,CS,DS");
    EXPECT_EQ(port.read(10), "A>\r\n");
}

TEST(MemoryFiles, RenameReplacesTheTargetOfAnyCase) {
    MemoryFileSystem fs;
    fs.files["dump.hex"] = "old";
    fs.files["DUMP.$$$"] = "new";
    fs.rename("DUMP.$$$", "DUMP.HEX");
    // The entry keeps the spelling of the target that was there, takes the new contents, and the
    // source name is gone.
    EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"dump.hex", "new"}}));
    EXPECT_THROW(fs.rename("NONE", "X"), PlatformError);
}

// A failing disk reports the failure kind of the errno value a POSIX system gives.
TEST(MemoryFiles, AFailingDiskFailsWritesBeyondItsLimit) {
    struct Case {
        int err;
        Failure kind;
    };
    for (const Case& c :
         {Case{ENOSPC, Failure::DiskFull}, Case{EIO, Failure::MediaError},
          Case{EROFS, Failure::WriteProtected}, Case{EACCES, Failure::WriteProtected}}) {
        MemoryFileSystem fs;
        // The limit counts the bytes of the file: "abc" leaves room for one more, so "de" stores
        // its d and then fails.
        fs.write_limit = 4;
        fs.write_errno = c.err;
        auto out = fs.create("A.BIN");
        out->write("abc");
        EXPECT_EQ(failureOf([&] { out->write("de"); }), c.kind) << c.err;
        EXPECT_EQ(fs.files["A.BIN"], "abcd") << "what fits of the failing write is there";
    }
}

TEST(MemoryFiles, LinesCaseAndProtection) {
    MemoryFileSystem fs;
    fs.files["OBFORMAT.TXT"] = " 2 \r\nsecond\nthird\rlast";
    auto in = fs.openRead("obformat.txt");
    // The length counts raw bytes, line ends included: 5 + 7 + 6 + 4 = 22.
    EXPECT_EQ(in->length(), 22u);
    EXPECT_EQ(in->readLine(), " 2 ");
    EXPECT_EQ(in->readLine(), "second");
    EXPECT_EQ(in->readLine(), "third");
    EXPECT_EQ(in->readLine(), "last");
    EXPECT_TRUE(in->atEnd());
    EXPECT_EQ(in->readLine(), std::nullopt);

    EXPECT_EQ(failureOf([&] { fs.openRead("MISSING.TXT"); }), Failure::FileNotFound);

    auto out = fs.create("obformat.txt");  // replaces the file of another letter case
    out->writeLine(" 3 ");
    out->close();
    // Creating under another letter case reuses the existing entry and its spelling instead of
    // adding a second one.
    EXPECT_EQ(fs.files.size(), 1u);
    EXPECT_EQ(fs.files["OBFORMAT.TXT"], " 3 \r\n");

    fs.write_protected = {"PROT.BIN"};
    EXPECT_EQ(failureOf([&] { fs.create("prot.bin"); }), Failure::WriteProtected);

    // A file that cannot be read fails as POSIX files report the errno.
    fs.files["LOCKED.TXT"] = "1";
    // FOLDER has no entry in files, yet it fails with the kind for its errno and not as a missing
    // file. EACCES gives AccessDenied here, while for a failing write it gives WriteProtected.
    fs.unreadable = {{"LOCKED.TXT", EACCES}, {"FOLDER", EISDIR}};
    for (const auto& [name, kind] : {std::pair{"locked.txt", Failure::AccessDenied},
                                     std::pair{"FOLDER", Failure::BadFileName}})
        EXPECT_EQ(failureOf([&] { fs.openRead(name); }), kind) << name;

    fs.files["B.HEX"] = "";
    fs.files["A.HEX"] = "";
    fs.files["SUB/C.HEX"] = "";
    // A pattern without a folder does not reach into SUB; one with a folder matches in any letter
    // case and returns names without the folder.
    EXPECT_EQ(fs.list("*.HEX"), (std::vector<std::string>{"A.HEX", "B.HEX"}));
    EXPECT_EQ(fs.list("sub/*.hex"), (std::vector<std::string>{"C.HEX"}));
    EXPECT_TRUE(fs.exists("a.hex"));
    fs.remove("a.hex");
    // Removing a name that is already gone is no failure.
    fs.remove("a.hex");
    EXPECT_FALSE(fs.exists("A.HEX"));
}

}  // namespace
}  // namespace orbi
