#include "platform/linux/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "platform/linux/append_file.h"
#include "platform/linux/signals.h"
#include "tests/unit/support/failures.h"

namespace orbi {
namespace {

namespace fs = std::filesystem;
using test::failureOf;

// A new folder for each test keeps names from colliding, which matters because lookup ignores
// letter case.
struct PosixFiles : ::testing::Test {
    fs::path dir;
    std::unique_ptr<PosixFileSystem> files;
    void SetUp() override {
        char tmpl[] = "/tmp/orbi-files-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Relative names given to this object are looked up from the scratch folder, not from the
        // working directory.
        files = std::make_unique<PosixFileSystem>(dir.string());
    }
    void TearDown() override { fs::remove_all(dir); }
    // Makes the folders on the way and replaces old contents. The stream is a temporary that
    // closes at the end of the statement, so the bytes are in the file when the helper returns.
    void put(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(PosixFiles, LinesEndWithCrLfLfOrCr) {
    put("SETUP.TXT", "one\r\ntwo\nthree\rfour\r\n\r\nlast");
    auto in = files->openRead("SETUP.TXT");
    std::vector<std::string> lines;
    while (auto l = in->readLine()) lines.push_back(*l);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
    EXPECT_TRUE(in->atEnd());
    EXPECT_EQ(in->readLine(), std::nullopt);
}

TEST_F(PosixFiles, CrLfAcrossTheReadBuffer) {
    // A CR as the last byte of one 64 KiB read and its LF as the first of the next.
    std::string first(65535, 'x');
    // The 65535 letters put the CR at byte 65536. If its LF were not recognised as part of the
    // same end, an empty line would appear before "next".
    put("BIG.TXT", first + "\r\nnext\r\n");
    auto in = files->openRead("BIG.TXT");
    // The argument is exactly the line's length, and a line that long must still come back whole.
    EXPECT_EQ(in->readLine(first.size()), first);
    EXPECT_EQ(in->readLine(), "next");
    EXPECT_EQ(in->readLine(), std::nullopt);
}

TEST_F(PosixFiles, OpenFindsANameOfOtherLetterCase) {
    put("device.743", "data");
    put("sub/Prog.Hex", ":00000001FF\r\n");
    EXPECT_EQ(files->openRead("DEVICE.743")->read(100), "data");
    EXPECT_EQ(files->openRead("SUB/PROG.HEX")->readLine(), ":00000001FF");
    EXPECT_TRUE(files->exists("Device.743"));
    EXPECT_FALSE(files->exists("DEVICE.742"));
    EXPECT_FALSE(files->exists("SUB"));  // a folder is no file
    // An absolute path too, from the root of the disk.
    std::string typed = (dir / "SUB/PROG.HEX").string();
    for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(files->openRead(typed)->readLine(), ":00000001FF") << typed;
    EXPECT_EQ(files->kindOf("/DEV/NULL"), FileKind::Other);
}

// A new file in a folder of another letter case: the folders are found as they are, the new
// name is made as typed. For a name in the working folder, under it, and from the root.
TEST_F(PosixFiles, ANewFileGoesIntoTheFolderFoundInOtherCase) {
    fs::create_directories(dir / "sub/deeper");
    std::string absolute = dir.string() + "/SUB/DEEPER/NEW.HEX";
    for (char& c : absolute) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string typed;
        fs::path made;
    };
    const Case cases[] = {
        {"SUB/NEW.HEX", dir / "sub/NEW.HEX"},
        {"SUB/DEEPER/NEW.HEX", dir / "sub/deeper/NEW.HEX"},
        {absolute, dir / "sub/deeper/NEW.HEX"},
    };
    for (const Case& c : cases) {
        const std::string partial = c.typed.substr(0, c.typed.size() - 3) + "$$$";
        EXPECT_NO_THROW(files->checkCanCreate(c.typed)) << c.typed;
        EXPECT_EQ(files->kindOf(partial), FileKind::Absent) << c.typed;
        ASSERT_NO_THROW(files->createNew(partial)->write("x")) << c.typed;
        ASSERT_NO_THROW(files->rename(partial, c.typed)) << c.typed;
        EXPECT_TRUE(fs::is_regular_file(c.made)) << c.typed;
        EXPECT_EQ(files->openRead(c.typed)->read(10), "x") << c.typed;
        fs::remove(c.made);
    }
    // A folder that is not there under any case keeps the name as typed, and says so.
    EXPECT_EQ(failureOf([&] { files->checkCanCreate("NOWHERE/NEW.HEX"); }), Failure::FileNotFound);
}

// Two names differing only in case can exist side by side here, so the spelling typed has to
// decide before any search.
TEST_F(PosixFiles, ExactNameWinsOverOtherCase) {
    put("a.txt", "lower");
    put("A.TXT", "upper");
    EXPECT_EQ(files->openRead("A.TXT")->read(10), "upper");
    EXPECT_EQ(files->openRead("a.txt")->read(10), "lower");
}

TEST_F(PosixFiles, BinaryReadsAndLength) {
    std::string bytes;
    // All 256 byte values, NUL, CR and LF among them, must pass unchanged.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    put("IMAGE.BIN", bytes + bytes);
    auto in = files->openRead("IMAGE.BIN");
    EXPECT_EQ(in->length(), 512u);
    EXPECT_EQ(in->read(300), (bytes + bytes).substr(0, 300));
    // A read at the end gives what is left, here 212 of the 300 bytes asked for; the next gives an
    // empty string and no failure.
    EXPECT_EQ(in->read(300), (bytes + bytes).substr(300));
    EXPECT_EQ(in->read(300), "");
    EXPECT_TRUE(in->atEnd());
}

TEST_F(PosixFiles, CreateTruncatesAndReplacesOtherCase) {
    put("obformat.txt", "old contents, longer");
    {
        auto out = files->create("OBFORMAT.TXT");
        out->writeLine(" 2 ");
        out->close();
    }
    EXPECT_EQ(contents("obformat.txt"), " 2 \r\n");
    EXPECT_FALSE(fs::exists(dir / "OBFORMAT.TXT"));
    {
        auto out = files->create("NEW.BIN");
        out->write(std::string("\0\1\2", 3));
    }  // the destructor closes
    EXPECT_EQ(contents("NEW.BIN"), std::string("\0\1\2", 3));
}

TEST_F(PosixFiles, RenameReplacesTheTargetFoundAsOpenFindsIt) {
    put("dump.hex", "old");
    put("DUMP.$$$", "new");
    files->rename("DUMP.$$$", "DUMP.HEX");
    EXPECT_EQ(contents("dump.hex"), "new");
    EXPECT_FALSE(fs::exists(dir / "DUMP.HEX"));
    EXPECT_FALSE(fs::exists(dir / "DUMP.$$$"));
    put("B.$$$", "b");
    files->rename("B.$$$", "B.BIN");  // no target yet: made as typed
    EXPECT_EQ(contents("B.BIN"), "b");
    EXPECT_EQ(failureOf([&] { files->rename("NONE.$$$", "X.BIN"); }), Failure::FileNotFound);
}

TEST_F(PosixFiles, FlushWritesOutWhatIsHeld) {
    auto out = files->create("PART.BIN");
    out->write("abc");
    out->flush();
    EXPECT_EQ(contents("PART.BIN"), "abc");
    // Flushing leaves the file open, and later bytes follow those already out.
    out->write("d");
    out->close();
    EXPECT_EQ(contents("PART.BIN"), "abcd");
}

TEST_F(PosixFiles, RemoveAbsentIsFine) {
    put("x.hex", "1");
    files->remove("X.HEX");
    EXPECT_FALSE(fs::exists(dir / "x.hex"));
    // The name is gone by now; removing it again is no failure.
    EXPECT_NO_THROW(files->remove("X.HEX"));
}

TEST_F(PosixFiles, ListMatchesDosPatternsSortedRegularFilesOnly) {
    for (const char* n : {"B.HEX", "a.hex", "C.BIN", "README", "sub/D.HEX"}) put(n, "");
    fs::create_directory(dir / "FOLDER.HEX");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"*.HEX", {"B.HEX", "a.hex"}},
        {"", {"B.HEX", "C.BIN", "README", "a.hex"}},
        {"*.*", {"B.HEX", "C.BIN", "README", "a.hex"}},
        {"?.BIN", {"C.BIN"}},
        {"*.XYZ", {}},
        {"SUB/*.*", {"D.HEX"}},
        {"sub/", {"D.HEX"}},
    };
    for (const Case& c : cases) EXPECT_EQ(files->list(c.pattern), c.names) << c.pattern;
}

TEST_F(PosixFiles, FailureKinds) {
    struct Case {
        const char* what;
        std::function<void()> op;
        Failure kind;
    };
    put("FILE.TXT", "x");
    fs::create_directory(dir / "FOLDER");
    const Case cases[] = {
        {"missing file", [&] { files->openRead("NONE.TXT"); }, Failure::FileNotFound},
        {"missing folder", [&] { files->list("NOWHERE/*.*"); }, Failure::FileNotFound},
        {"file as folder", [&] { files->create("FILE.TXT/X"); }, Failure::BadFileName},
        {"folder as file", [&] { files->openRead("FOLDER"); }, Failure::BadFileName},
        {"NUL in name", [&] { files->openRead(std::string("A\0B", 3)); }, Failure::BadFileName},
        {"empty name", [&] { files->openRead(""); }, Failure::BadFileName},
        {"too long", [&] { files->create(std::string(300, 'N')); }, Failure::BadFileName},
        {"drive", [&] { files->openRead("A:PROG.HEX"); }, Failure::DiskNotReady},
        {"drive pattern", [&] { files->list("B:*.*"); }, Failure::DiskNotReady},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.op), c.kind) << c.what;
}

// Names that are no regular file are refused at once, before a read (or the opening itself)
// could wait for a writer or go on without end; creating over one is refused too.
TEST_F(PosixFiles, NoRegularFileIsRefusedAtOpen) {
    // A plain open of a FIFO for reading blocks until a writer appears, so a missing check would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "FIFO.TXT").c_str(), 0600), 0);
    // Reading this one would never reach an end.
    fs::create_symlink("/dev/zero", dir / "ZERO.TXT");
    fs::create_symlink("/dev/null", dir / "NULL.TXT");
    fs::create_directory(dir / "FOLDER.TXT");
    for (const char* name : {"FIFO.TXT", "ZERO.TXT", "NULL.TXT", "FOLDER.TXT"}) {
        EXPECT_EQ(failureOf([&] { files->openRead(name); }), Failure::BadFileName) << name;
        EXPECT_EQ(failureOf([&] { files->create(name); }), Failure::BadFileName) << name;
    }
    // The refused create must not have put a regular file in its place.
    EXPECT_TRUE(fs::is_fifo(dir / "FIFO.TXT"));
}

// What the console writes is made new or replaces a regular file of that name: never written
// through a link (one that leads nowhere included), never over a folder, a FIFO or a device,
// and a hard link's other name keeps its contents. The targets outside are scratch files.
TEST_F(PosixFiles, WritesStayWithinTheNameTyped) {
    put("out/TARGET.TXT", "outside");
    put("out/HARD.TXT", "shared");
    fs::create_symlink(dir / "out/TARGET.TXT", dir / "LINK");
    fs::create_symlink(dir / "out/NEW.TXT", dir / "DANGLING");
    fs::create_symlink("/dev/null", dir / "NULL");
    fs::create_hard_link(dir / "out/HARD.TXT", dir / "HARD");
    ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
    fs::create_directory(dir / "FOLDER");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    const std::string sock_path = (dir / "SOCKET").string();
    ASSERT_LT(sock_path.size(), sizeof at.sun_path);
    std::copy(sock_path.begin(), sock_path.end(), at.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ::close(sock);
    auto outsideIsAsItWas = [&] {
        EXPECT_EQ(contents("out/TARGET.TXT"), "outside");
        EXPECT_EQ(contents("out/HARD.TXT"), "shared");
        EXPECT_FALSE(fs::exists(dir / "out/NEW.TXT"));
    };
    struct Case {
        const char* name;
        FileKind kind;
    };
    const Case cases[] = {
        {"LINK", FileKind::Link},   {"DANGLING", FileKind::Link},   {"NULL", FileKind::Link},
        {"FIFO", FileKind::Other},  {"FOLDER", FileKind::Folder},   {"HARD", FileKind::Regular},
        {"NONE", FileKind::Absent}, {"/dev/null", FileKind::Other}, {"SOCKET", FileKind::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(files->kindOf(c.name), c.kind) << c.name;

    for (const char* name : {"LINK", "DANGLING", "NULL", "FIFO", "FOLDER", "SOCKET", "HARD"}) {
        EXPECT_EQ(failureOf([&] { files->createNew(name); }), Failure::BadFileName) << name;
        put("NEW.$$$", "new");
        if (std::string(name) != "HARD") {
            EXPECT_EQ(failureOf([&] { files->create(name); }), Failure::BadFileName) << name;
            EXPECT_EQ(failureOf([&] { files->rename("NEW.$$$", name); }), Failure::BadFileName)
                << name;
        }
        outsideIsAsItWas();
    }
    EXPECT_TRUE(fs::is_symlink(dir / "LINK"));
    EXPECT_TRUE(fs::is_symlink(dir / "DANGLING"));
    EXPECT_TRUE(fs::is_fifo(dir / "FIFO"));
    EXPECT_TRUE(fs::is_directory(dir / "FOLDER"));
    EXPECT_TRUE(fs::is_socket(dir / "SOCKET"));

    // A hard link is replaced as a name: the file it shared stays.
    files->rename("NEW.$$$", "HARD");
    EXPECT_EQ(contents("HARD"), "new");
    outsideIsAsItWas();

    // A new file once, and never over itself.
    files->createNew("MADE.$$$")->write("x");
    EXPECT_EQ(contents("MADE.$$$"), "x");
    EXPECT_EQ(failureOf([&] { files->createNew("made.$$$"); }), Failure::BadFileName);
    EXPECT_EQ(contents("MADE.$$$"), "x");
}

TEST_F(PosixFiles, CheckCanCreateMakesNothing) {
    put("FILE.TXT", "x");
    EXPECT_NO_THROW(files->checkCanCreate("NEW.HEX"));
    EXPECT_NO_THROW(files->checkCanCreate("FILE.TXT"));
    EXPECT_EQ(failureOf([&] { files->checkCanCreate("NOWHERE/X.HEX"); }), Failure::FileNotFound);
    EXPECT_EQ(failureOf([&] { files->checkCanCreate("FILE.TXT/X.HEX"); }), Failure::BadFileName);
    EXPECT_FALSE(fs::exists(dir / "NEW.HEX"));
    if (::geteuid() != 0) {  // root writes anywhere
        fs::create_directory(dir / "RO");
        ::chmod((dir / "RO").c_str(), 0555);
        EXPECT_EQ(failureOf([&] { files->checkCanCreate("RO/NEW.TXT"); }), Failure::WriteProtected);
        ::chmod((dir / "RO").c_str(), 0755);
    }
}

// A file that the user may not write is refused as one to replace, and is left as it is: by
// its mode where the user is not root, and by the immutable flag, which holds for root too
// (where the file system has it).
TEST_F(PosixFiles, CheckCanCreateRefusesAFileTheUserMayNotWrite) {
    put("ro.hex", "old");
    const std::string path = (dir / "ro.hex").string();
    bool tried = false;
    if (::geteuid() != 0) {
        ::chmod(path.c_str(), 0444);
        EXPECT_EQ(failureOf([&] { files->checkCanCreate("RO.HEX"); }), Failure::WriteProtected);
        ::chmod(path.c_str(), 0644);
        tried = true;
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        const int plain = flags;
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) {
            EXPECT_EQ(failureOf([&] { files->checkCanCreate("RO.HEX"); }), Failure::WriteProtected);
            ::ioctl(fd, FS_IOC_SETFLAGS, &plain);
            tried = true;
        }
    }
    ::close(fd);
    EXPECT_EQ(contents("ro.hex"), "old");
    EXPECT_NO_THROW(files->checkCanCreate("RO.HEX")) << "a file the user may write";
    if (!tried) GTEST_SKIP() << "run as root on a file system without the immutable flag";
}

// The file put in the place of another keeps the permissions of the one it replaces.
TEST_F(PosixFiles, RenameKeepsTheModeOfTheFileItReplaces) {
    for (const mode_t mode : {0600, 0640, 0444, 0755}) {
        fs::remove(dir / "dump.hex");
        put("dump.hex", "old");
        ::chmod((dir / "dump.hex").c_str(), mode);
        put("DUMP.$$$", "new");
        files->rename("DUMP.$$$", "DUMP.HEX");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "dump.hex").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(contents("dump.hex"), "new");
    }
}

// A file whose first line never ends (1 GiB of zeros, sparse) fails after the limit,
// without holding the file.
TEST_F(PosixFiles, AnEndlessLineFailsAfterTheLimit) {
    { std::ofstream(dir / "HUGE.TXT"); }
    // Growing the file this way writes no data, so the gigabyte takes hardly any disk space.
    fs::resize_file(dir / "HUGE.TXT", std::uintmax_t{1} << 30);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    auto in = files->openRead("HUGE.TXT");
    EXPECT_EQ(failureOf([&] { in->readLine(); }), Failure::LineTooLong);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // Linux gives ru_maxrss in kB and as a peak, so this allows 64 MiB of growth, far less than
    // the file's 1 GiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
}

// A termination signal ends the reading of a file between two reads of it.
TEST_F(PosixFiles, ATerminationSignalEndsTheReading) {
    // 200000 bytes need several 64 KiB reads, so reads are still to come after the first line has
    // been returned.
    put("LONG.TXT", std::string(200000, '\n'));
    // Must exist before the signal is raised; the default action of SIGTERM would end the test
    // program.
    TerminationSignals signals;
    auto in = files->openRead("LONG.TXT");
    EXPECT_EQ(in->readLine(), "");
    ::raise(SIGTERM);
    try {
        // Lines already in the buffer may still come back; the exception is due when the file has
        // to be read again.
        while (in->readLine()) {
        }
        ADD_FAILURE() << "read to the end";
    } catch (const TerminationRequested& t) {
        EXPECT_EQ(t.signal_number, SIGTERM);
    }
}

// A file that may not be read is a read failure of its own, not a write protection.
TEST_F(PosixFiles, UnreadableFile) {
    // Permission bits do not stop root, so the failure could not be provoked.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads anything";
    put("SECRET.TXT", "1");
    ::chmod((dir / "SECRET.TXT").c_str(), 0);
    EXPECT_EQ(failureOf([&] { files->openRead("SECRET.TXT"); }), Failure::AccessDenied);
    ::chmod((dir / "SECRET.TXT").c_str(), 0644);
}

TEST_F(PosixFiles, WriteProtectedFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    fs::create_directory(dir / "RO");
    ::chmod((dir / "RO").c_str(), 0555);
    EXPECT_EQ(failureOf([&] { files->create("RO/NEW.TXT"); }), Failure::WriteProtected);
    ::chmod((dir / "RO").c_str(), 0755);
}

// The append-only file of a trace: made when missing, written at the end, every write out at
// once; only a regular file is taken.
TEST_F(PosixFiles, AppendFileWritesEachWriteAtOnceAtTheEnd) {
    const std::string path = (dir / "trace.log").string();
    {
        auto file = openAppendFile(path);
        file->write("first\n");
        EXPECT_EQ(contents("trace.log"), "first\n");  // before any close
        file->close();
    }
    auto again = openAppendFile(path);
    again->write("second\n");
    EXPECT_EQ(contents("trace.log"), "first\nsecond\n");
}

// A write that the file size limit cuts short part of the way is cut back to where it began:
// the file ends with the last whole write. A file left ending inside a line gets a line end
// before the next write.
TEST_F(PosixFiles, AppendFileWritesWholeOrNothing) {
    put("results.log", "{\"a\":1}\n");
    Failure kind = Failure::Internal;
    {
        TerminationSignals signals;  // ignores SIGXFSZ while it lives
        auto file = openAppendFile((dir / "results.log").string());
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit small = before;
        small.rlim_cur = 24;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        file->write("{\"b\":2}\n");
        kind = failureOf([&] { file->write("{\"c\":\"a longer record\"}\n"); });
        ::setrlimit(RLIMIT_FSIZE, &before);
    }
    EXPECT_EQ(kind, Failure::DiskFull);
    EXPECT_EQ(contents("results.log"), "{\"a\":1}\n{\"b\":2}\n");

    put("torn.log", "{\"a\":1}\n{\"b\"");
    openAppendFile((dir / "torn.log").string())->write("{\"c\":3}\n");
    EXPECT_EQ(contents("torn.log"), "{\"a\":1}\n{\"b\"\n{\"c\":3}\n");
}

TEST_F(PosixFiles, AppendFileIsARegularFile) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink("/dev/null", dir / "null");
    // Unlike a link to a device, this one leads to a regular file, and it is refused all the same:
    // the name itself has to be the file.
    fs::create_symlink("folder/regular.log", dir / "link");
    fs::create_symlink("folder/none.log", dir / "dangling");
    std::ofstream(dir / "folder" / "regular.log") << "kept\n";
    for (const char* name : {"fifo", "folder", "null", "link", "dangling"})
        EXPECT_EQ(failureOf([&] { openAppendFile((dir / name).string()); }), Failure::BadFileName)
            << name;
    EXPECT_EQ(contents("folder/regular.log"), "kept\n");
    // Opening with creation through the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(dir / "folder" / "none.log"));
    EXPECT_EQ(failureOf([&] { openAppendFile((dir / "none" / "trace.log").string()); }),
              Failure::FileNotFound);
    EXPECT_EQ(failureOf([&] { openAppendFile(""); }), Failure::BadFileName);
}

// A write past the file size limit (EFBIG, with SIGXFSZ not acted upon) is a full disk.
TEST_F(PosixFiles, DiskFull) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 10;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto out = files->create("FULL.BIN");
    out->write(std::string(100, 'x'));
    const Failure kind = failureOf([&] { out->close(); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(kind, Failure::DiskFull);
}

// Under a file size limit a write fails as on a full disk, and the program lives on.
TEST_F(PosixFiles, AFileSizeLimitIsAFullDisk) {
    TerminationSignals signals;  // ignores SIGXFSZ while it lives
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Failure f = failureOf([&] {
        auto out = files->create("BIG.BIN");
        out->write(std::string(20000, 'x'));
        out->close();
    });
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(f, Failure::DiskFull);
}

}  // namespace
}  // namespace orbi
