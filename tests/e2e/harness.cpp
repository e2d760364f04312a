#include "harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

extern char** environ;

namespace orbi::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int openPidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

int colourIndex(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2;   // an RGB colour: the program never asks for one
}

std::string trimRight(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// argv/envp storage built before fork(), so the child only calls exec.
struct ExecArgs {
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    char* const* get() {
        pointers.clear();
        for (auto& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

// In a child just forked, before its exec: standard output and error appended to `out`,
// standard input from /dev/null, and the working folder `dir` (else it ends with 126).
void setUpChild(const char* out, const char* dir) {
    int fd = open(out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
    }
    if (in >= 0) dup2(in, 0);
    if (chdir(dir) != 0) _exit(126);
}

ExecArgs environmentWith(const std::vector<std::pair<std::string, std::string>>& set,
                         const std::vector<std::string>& unset) {
    ExecArgs env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = std::find(unset.begin(), unset.end(), name) != unset.end();
        for (const auto& kv : set) drop = drop || kv.first == name;
        if (!drop) env.strings.push_back(entry);
    }
    for (const auto& kv : set) env.strings.push_back(kv.first + "=" + kv.second);
    return env;
}

}  // namespace

// ----------------------------------------------------------------------------------------
// Child

Child::~Child() {
    stop(milliseconds{500});
    if (pidfd_ >= 0) close(pidfd_);
}

void Child::adopt(pid_t pid) {
    if (pidfd_ >= 0) close(pidfd_);
    pid_ = pid;
    ended_ = false;
    status_ = 0;
    pidfd_ = openPidfd(pid);
}

bool Child::reap() {
    if (pid_ <= 0 || ended_) return ended_;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        ended_ = true;
        status_ = st;
    }
    return ended_;
}

std::string Child::describeStatus() const {
    if (!started()) return "not started";
    if (!ended_) return "running (pid " + std::to_string(pid_) + ")";
    if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
    return "ended, wait status " + std::to_string(status_);
}

void Child::stop(milliseconds grace) {
    if (!running()) return;
    if (reap()) return;
    kill(pid_, SIGTERM);
    auto until = Clock::now() + grace;
    while (!reap()) {
        auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left.count() <= 0 || pidfd_ < 0) break;
        pollfd p{pidfd_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    if (!reap()) {
        kill(pid_, SIGKILL);
        int st = 0;
        if (waitpid(pid_, &st, 0) == pid_) {
            ended_ = true;
            status_ = st;
        }
    }
}

// ----------------------------------------------------------------------------------------
// ScreenFrame

std::string ScreenFrame::text(int row, int column, int count) const {
    std::string out;
    if (row < 1 || row > rows) return out;
    for (int c = std::max(column, 1); c < column + count && c <= columns; ++c)
        out += cell(row, c).text;
    return out;
}

const std::string& ScreenFrame::rowText(int row) const {
    static const std::string none;
    if (row < 1 || row > rows) return none;
    return texts[static_cast<std::size_t>(row - 1)];
}

CellLook ScreenFrame::cell(int row, int column) const {
    if (row < 1 || row > rows || column < 1 || column > columns) return CellLook{" "};
    return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

std::string ScreenFrame::dump() const {
    std::ostringstream out;
    out << "    +" << std::string(static_cast<std::size_t>(columns), '-') << "+\n";
    for (std::size_t r = 0; r < texts.size(); ++r)
        out << std::setw(3) << r + 1 << " |" << texts[r] << "|\n";
    out << "    +" << std::string(static_cast<std::size_t>(columns), '-') << "+\n";
    out << "cursor at row " << cursor_row << ", column " << cursor_column
        << (alt_screen ? " (alternate screen)" : " (main screen)") << "\n";
    return out.str();
}

// ----------------------------------------------------------------------------------------
// SequenceWatch

bool SequenceWatch::feed(char c) {
    // The longest start of the sequence that ends the bytes seen, this one included.
    std::size_t k = std::min(matched_ + 1, sequence_.size());
    for (; k > 0; --k) {
        if (sequence_[k - 1] != c) continue;
        // sequence_[0, k-1) must end the bytes matched so far.
        if (sequence_.substr(0, k - 1) == sequence_.substr(matched_ + 1 - k, k - 1)) break;
    }
    matched_ = k;
    if (matched_ < sequence_.size()) return false;
    matched_ = 0;
    return true;
}

// ----------------------------------------------------------------------------------------
// VtScreen

VtScreen::VtScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks cb{};
        cb.settermprop = &VtScreen::setTermProp;
        cb.damage = &VtScreen::damage;
        return cb;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, &VtScreen::output, this);
    frame_ = liveFrame();
    changed_since_frame_ = false;
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::write(const char* bytes, std::size_t n) {
    if (n > 0) vterm_input_write(vt_, bytes, n);
}

void VtScreen::feed(const char* bytes, std::size_t n) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        // The rows of the alternate screen are kept at the moment the program leaves it: the
        // input is split before the last byte of the sequence that switches back.
        if (leave_.completedBy(c)) {
            write(bytes + from, i - from);
            from = i;
            if (alt_screen_) {
                last_alt_rows_.clear();
                for (int r = 1; r <= rows_; ++r) {
                    std::string row;
                    for (int col = 1; col <= columns_; ++col) row += liveCell(r, col).text;
                    last_alt_rows_.push_back(row);
                }
            }
        }
        leave_.feed(c);
        if (update_end_.feed(c)) {
            write(bytes + from, i + 1 - from);
            from = i + 1;
            frame_ = liveFrame();
            changed_since_frame_ = false;
        }
    }
    write(bytes + from, n - from);
    vterm_screen_flush_damage(screen_);
    // Only the cursor moved: the cells are those of the frame already.
    if (!changed_since_frame_) takeCursor(frame_);
}

void VtScreen::takeCursor(ScreenFrame& f) const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    f.cursor_row = pos.row + 1;
    f.cursor_column = pos.col + 1;
    f.alt_screen = alt_screen_;
}

void VtScreen::takeLive() {
    vterm_screen_flush_damage(screen_);
    frame_ = liveFrame();
    changed_since_frame_ = false;
}

void VtScreen::output(const char* s, std::size_t len, void* user) {
    auto* self = static_cast<VtScreen*>(user);
    while (len > 0 && self->master_ >= 0) {
        ssize_t w = ::write(self->master_, s, len);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        len -= static_cast<std::size_t>(w);
    }
}

int VtScreen::setTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<VtScreen*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = val->boolean != 0;
    return 1;
}

int VtScreen::damage(VTermRect, void* user) {
    static_cast<VtScreen*>(user)->changed_since_frame_ = true;
    return 1;
}

CellLook VtScreen::liveCell(int row, int column) const {
    CellLook look;
    look.text = " ";
    VTermScreenCell c{};
    VTermPos pos{row - 1, column - 1};
    if (!vterm_screen_get_cell(screen_, pos, &c)) return look;
    if (c.chars[0] != 0) look.text = utf8(c.chars[0]);
    look.fg = colourIndex(c.fg, true);
    look.bg = colourIndex(c.bg, false);
    look.reverse = c.attrs.reverse != 0;
    look.bold = c.attrs.bold != 0;
    return look;
}

ScreenFrame VtScreen::liveFrame() const {
    ScreenFrame f;
    f.rows = rows_;
    f.columns = columns_;
    f.cells.reserve(static_cast<std::size_t>(rows_ * columns_));
    for (int r = 1; r <= rows_; ++r) {
        std::string text;
        for (int c = 1; c <= columns_; ++c) {
            f.cells.push_back(liveCell(r, c));
            text += f.cells.back().text;
        }
        f.texts.push_back(std::move(text));
    }
    takeCursor(f);
    return f;
}

void VtScreen::unichar(char32_t c) { vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE); }
void VtScreen::key(VTermKey k) { vterm_keyboard_key(vt_, k, VTERM_MOD_NONE); }

void VtScreen::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
}

std::string VtScreen::dump() const {
    std::string out = frame_.dump();
    if (changed_since_frame_) {
        out += "--- the emulator's screen, with bytes of an update not finished yet ---\n";
        out += liveFrame().dump();
    }
    return out;
}

// ----------------------------------------------------------------------------------------
// StepOutput

StepOutput::Anchor StepOutput::anchor() const {
    const ScreenFrame& now = screen_.frame();
    const ScreenFrame& then = mark_.frame;
    const int typed = then.cursor_row;
    const int column = then.cursor_column;
    const std::string before = then.text(typed, 1, column - 1);   // left of the typing
    // Each number of rows scrolled is judged by the rows above the typed row at the mark,
    // where they would be now. It fits when they are all there and the typed row still
    // starts as it did; the fewest rows scrolled that fit are taken, so that the output is
    // taken to begin lower, never higher, than where it does. Failing that, it fits when at
    // most two of them were written over (a dialogue's result rows) and at least two others
    // are there; the most rows there win. A typed row whose start was written over belongs
    // to the output from its first column.
    constexpr int kWrittenOver = 2;
    Anchor best;
    int best_same = -1;
    for (int shift = 0; shift < typed; ++shift) {
        const int row = typed - shift;
        int same = 0;
        int changed = 0;
        for (int r = 1; r < row; ++r) {
            const std::string& was = then.rowText(r + shift);
            if (now.rowText(r) != was) {
                ++changed;
            } else if (was.find_first_not_of(' ') != std::string::npos) {
                ++same;
            }
        }
        if (changed == 0 && now.text(row, 1, column - 1) == before)
            return Anchor{true, row, column, shift};
        if (changed <= kWrittenOver && same >= 2 && same > best_same) {
            const bool kept = now.text(row, 1, column - 1) == before;
            best = Anchor{true, row, kept ? column : 1, shift};
            best_same = same;
        }
    }
    return best;
}

bool StepOutput::stoodAtTheMark(const Anchor& a, int row, int column,
                                const std::string& text) const {
    const ScreenFrame& then = mark_.frame;
    const int count = static_cast<int>(text.size());
    if (a.found) return then.text(row + a.shift, column, count) == text;
    // Scrolled away or written over: only what stood below the typed row can be left.
    for (int r = std::max(row, then.cursor_row + 1); r <= then.rows; ++r)
        if (then.text(r, column, count) == text) return true;
    return false;
}

bool StepOutput::rowStoodAtTheMark(
    const Anchor& a, int row, const std::function<bool(const std::string&)>& matches) const {
    const ScreenFrame& then = mark_.frame;
    if (a.found) return row + a.shift <= then.rows && matches(then.rowText(row + a.shift));
    for (int r = std::max(row, then.cursor_row + 1); r <= then.rows; ++r)
        if (matches(then.rowText(r))) return true;
    return false;
}

bool StepOutput::wholly(const Anchor& a, int row) const {
    return row > a.row || (row == a.row && a.column == 1);
}

int StepOutput::typedRow() const {
    const Anchor a = anchor();
    return a.found ? a.row : 0;
}

int StepOutput::findText(const std::string& text, int* column) const {
    const Anchor a = anchor();
    const ScreenFrame& now = screen_.frame();
    const int count = static_cast<int>(text.size());
    for (int r = a.row; r <= now.rows; ++r) {
        // Cell by cell, so that a column is a screen column even after non-ASCII glyphs.
        for (int c = r == a.row ? a.column : 1; c + count - 1 <= now.columns; ++c) {
            if (now.text(r, c, count) != text || stoodAtTheMark(a, r, c, text)) continue;
            if (column) *column = c;
            return r;
        }
    }
    return 0;
}

int StepOutput::findRow(const std::string& text) const {
    const Anchor a = anchor();
    const auto same = [&](const std::string& row) { return trimRight(row) == text; };
    for (int r = a.row; r <= screen_.rows(); ++r)
        if (wholly(a, r) && same(screen_.rowText(r)) && !rowStoodAtTheMark(a, r, same)) return r;
    return 0;
}

int StepOutput::countRows(const std::string& start) const {
    const Anchor a = anchor();
    const auto starts = [&](const std::string& row) { return row.rfind(start, 0) == 0; };
    int n = 0;
    for (int r = a.row; r <= screen_.rows(); ++r)
        if (wholly(a, r) && starts(screen_.rowText(r)) && !rowStoodAtTheMark(a, r, starts)) ++n;
    return n;
}

bool StepOutput::contains(const std::string& text) const {
    const Anchor a = anchor();
    const ScreenFrame& now = screen_.frame();
    std::string all = now.text(a.row, a.column, now.columns);
    for (int r = a.row + 1; r <= now.rows; ++r) all += now.rowText(r);
    if (all.find(text) == std::string::npos) return false;
    if (a.found) return true;
    std::string below;
    for (int r = mark_.frame.cursor_row + 1; r <= mark_.frame.rows; ++r)
        below += mark_.frame.rowText(r);
    return below.find(text) == std::string::npos;
}

bool StepOutput::promptShown() const {
    const Anchor a = anchor();
    const int r = screen_.cursorRow();
    // Only the prompt row itself needs to be new: the cursor is where the program stands.
    return screen_.cursorColumn() == 2 && trimRight(screen_.rowText(r)) == "*" &&
           (!a.found || r > a.row);
}

bool StepOutput::drawnAt(int row, int column, const std::string& text) const {
    if (screen_.text(row, column, static_cast<int>(text.size())) != text) return false;
    const int count = static_cast<int>(text.size());
    for (int r = row; r <= mark_.frame.rows; ++r)
        if (mark_.frame.text(r, column, count) == text) return false;
    return true;
}

std::string StepOutput::describe() const {
    const Anchor a = anchor();
    std::ostringstream out;
    out << "the step began at row " << mark_.frame.cursor_row << ", column "
        << mark_.frame.cursor_column << " (traffic entry " << mark_.traffic << "); ";
    if (a.found) {
        out << "its row is now row " << a.row << " (scrolled by " << a.shift
            << "), its output begins at column " << a.column;
    } else {
        out << "the rows above it are not on the screen any more (scrolled away or written "
               "over): the whole screen counts, less what stood below the typed row";
    }
    return out.str();
}

// ----------------------------------------------------------------------------------------
// Running commands

int runShell(const std::string& command, const fs::path& dir, const fs::path& log) {
    std::string dir_s = dir.string();
    std::string log_s = log.string();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setUpChild(log_s.c_str(), dir_s.c_str());
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// ----------------------------------------------------------------------------------------
// Fixture

void E2eTest::SetUp() {
    const char* bin = std::getenv("ORBI_BIN_DIR");
    const char* data = std::getenv("ORBI_DATA_DIR");
    ASSERT_TRUE(bin && data) << "ORBI_BIN_DIR and ORBI_DATA_DIR must be set";
    bin_dir_ = bin;
    data_dir_ = data;
    ASSERT_TRUE(fs::exists(data_dir_ / "DEVICE.743")) << "no sample files in " << data_dir_;

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    fs::path base = std::getenv("ORBI_E2E_SCRATCH") ? fs::path(std::getenv("ORBI_E2E_SCRATCH"))
                                                     : fs::temp_directory_path();
    fs::create_directories(base);
    std::string templ = (base / ("orbi-e2e-" + name + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr) << "mkdtemp " << templ << ": " << strerror(errno);
    scratch_ = templ;

    for (const auto& entry : fs::directory_iterator(data_dir_))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), scratch_ / entry.path().filename());

    // A terminfo entry like xterm-256color without REP, which libvterm 0.1.4 renders one
    // column short at the end of a row.
    int rc = runShell("infocmp -x xterm-256color | sed -e 's/^xterm-256color|/xterm-norep|/' "
                      "-e 's/\\brep=[^,]*, *//' > xterm-norep.src && "
                      "tic -x -o terminfo xterm-norep.src && "
                      "! infocmp -x -A terminfo xterm-norep | grep -q 'rep='",
                      scratch_, scratch_ / "tic.log");
    ASSERT_EQ(rc, 0) << "compiling the terminfo entry failed:\n" << readFile("tic.log");

    if (const char* stall = std::getenv("ORBI_E2E_STALL_MS"))
        stall_ = milliseconds{std::atoi(stall)};

    inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_fd_, 0);
    inotify_add_watch(inotify_fd_, scratch_.c_str(),
                      IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
}

void E2eTest::TearDown() {
    resumeAfterStall(true);
    console_.stop();
    simulator_.stop();
    if (master_fd_ >= 0) close(master_fd_);
    master_fd_ = -1;
    if (inotify_fd_ >= 0) close(inotify_fd_);
    inotify_fd_ = -1;
    if (scratch_.empty()) return;
    if (HasFailure() || std::getenv("ORBI_E2E_KEEP")) {
        std::cout << "[ scratch  ] kept " << scratch_.string() << std::endl;
    } else {
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }
}

std::string E2eTest::readFile(const std::string& name) const {
    std::ifstream in(scratch_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void E2eTest::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream out(scratch_ / name, std::ios::binary | std::ios::trunc);
    out << content;
}

// --- simulator ----------------------------------------------------------------------------

::testing::AssertionResult E2eTest::startSimulator(const SimulatorOptions& options) {
    fs::path exe = options.program.empty() ? bin_dir_ / "sim743" : options.program;
    if (!fs::exists(exe)) return ::testing::AssertionFailure() << exe << " is not built";
    sim_link_ = (scratch_ / options.link).string();
    sim_log_ = (scratch_ / "sim743.log").string();
    sim_control_ = (scratch_ / "sim743.ctl").string();

    ExecArgs argv;
    argv.strings = {exe.string(), "--link", sim_link_, "--log", sim_log_, "--control",
                    sim_control_};
    if (options.quick) argv.strings.insert(argv.strings.end(), {"--no-pace", "--think-ms", "1"});
    argv.strings.insert(argv.strings.end(), options.args.begin(), options.args.end());
    ExecArgs env = environmentWith({}, {});
    std::string out = (scratch_ / "sim743.out").string();
    std::string dir = scratch_.string();
    char* const* av = argv.get();
    char* const* ev = env.get();

    pid_t pid = fork();
    if (pid < 0) return ::testing::AssertionFailure() << "fork: " << strerror(errno);
    if (pid == 0) {
        setpgid(0, 0);
        setUpChild(out.c_str(), dir.c_str());
        execve(av[0], av, ev);
        _exit(127);
    }
    simulator_.adopt(pid);
    return waitFor([&] { return fs::exists(fs::symlink_status(sim_link_)); },
                   "the simulator's link " + sim_link_);
}

::testing::AssertionResult E2eTest::stopSimulator() {
    resumeAfterStall(true);
    simulator_.stop();
    if (!simulator_.ended()) return ::testing::AssertionFailure() << "sim743 did not end";
    return waitFor([&] { return !fs::exists(fs::symlink_status(sim_link_)); },
                   "the simulator's link to go");
}

std::filesystem::path E2eTest::simulatorSlave() const {
    std::error_code ec;
    return fs::read_symlink(sim_link_, ec);
}

::testing::AssertionResult E2eTest::control(const std::string& command) {
    if (sim_control_.empty()) return ::testing::AssertionFailure() << "no simulator started";
    // The simulator keeps a writer of its own on the FIFO, so this open never blocks.
    int fd = open(sim_control_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ::testing::AssertionFailure()
               << "opening the control FIFO " << sim_control_ << ": " << strerror(errno);
    std::size_t mark = traffic().size();
    std::string line = command + "\n";
    ssize_t w = write(fd, line.data(), line.size());
    close(fd);
    if (w != static_cast<ssize_t>(line.size()))
        return ::testing::AssertionFailure() << "writing to the control FIFO failed";
    // The simulator notes every control line it read in the traffic log.
    std::string note;
    auto r = waitFor(
        [&] {
            auto lines = traffic();
            for (std::size_t i = mark; i < lines.size(); ++i)
                if (lines[i].rfind("# control: ", 0) == 0) {
                    note = lines[i];
                    return true;
                }
            return false;
        },
        "the simulator to take the control line \"" + command + "\"");
    if (!r) return r;
    if (note != "# control: " + command)
        return ::testing::AssertionFailure() << "control line \"" << command << "\": " << note;
    return ::testing::AssertionSuccess();
}

std::vector<std::string> E2eTest::traffic() const {
    std::vector<std::string> lines;
    if (sim_log_.empty()) return lines;
    std::ifstream in(sim_log_);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::optional<std::size_t> E2eTest::findTraffic(const std::string& line, std::size_t from) const {
    auto lines = traffic();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return std::nullopt;
}

std::vector<std::string> E2eTest::exchanges(std::size_t from) const {
    std::vector<std::string> out;
    auto lines = traffic();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("# ", 0) != 0 && lines[i] != "#") out.push_back(lines[i]);
    return out;
}

::testing::AssertionResult E2eTest::waitForExchanges(const std::vector<std::string>& run) {
    return waitForExchanges(run, step_.traffic);
}

::testing::AssertionResult E2eTest::waitForExchanges(const std::vector<std::string>& run,
                                                     std::size_t from) {
    std::string what = "the exchanges";
    for (const auto& l : run) what += "\n  " + l;
    what += "\nin the traffic log from entry " + std::to_string(from);
    return waitFor(
        [&] {
            auto ex = exchanges(from);
            for (std::size_t i = 0; i + run.size() <= ex.size(); ++i)
                if (std::equal(run.begin(), run.end(), ex.begin() + static_cast<long>(i)))
                    return true;
            return false;
        },
        what);
}

// --- console ------------------------------------------------------------------------------

::testing::AssertionResult E2eTest::startConsole(const ConsoleOptions& options) {
    fs::path exe = options.program.empty() ? bin_dir_ / "orbi743" : options.program;
    if (!fs::exists(exe)) return ::testing::AssertionFailure() << exe << " is not built";
    std::string com1 = !options.com1.empty() ? options.com1
                       : !sim_link_.empty() ? sim_link_
                                            : (scratch_ / "NO-COM1").string();
    std::string com2 = !options.com2.empty() ? options.com2 : (scratch_ / "NO-COM2").string();

    std::vector<std::pair<std::string, std::string>> set = {
        {"TERM", "xterm-norep"}, {"TERMINFO", terminfoDir()}, {"ORBI_COM1", com1},
        {"ORBI_COM2", com2}};
    set.insert(set.end(), options.env.begin(), options.env.end());
    ExecArgs env = environmentWith(set, {"LINES", "COLUMNS", "TERMINFO_DIRS", "TERMCAP"});
    ExecArgs argv;
    argv.strings = {exe.string()};
    char* const* av = argv.get();
    char* const* ev = env.get();
    std::string dir = scratch_.string();

    vt_ = std::make_unique<VtScreen>(options.rows, options.columns);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options.rows);
    ws.ws_col = static_cast<unsigned short>(options.columns);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return ::testing::AssertionFailure() << "forkpty: " << strerror(errno);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(av[0], av, ev);
        _exit(127);
    }
    master_fd_ = master;
    master_done_ = false;
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    vt_->attach(master_fd_);
    console_.adopt(pid);
    // The start is the first step: an empty screen, the traffic so far.
    markStep();
    in_step_ = false;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult E2eTest::startBoth(const SimulatorOptions& sim,
                                              const ConsoleOptions& console) {
    auto s = startSimulator(sim);
    if (!s) return s;
    return startConsole(console);
}

::testing::AssertionResult E2eTest::startToPrompt(const SimulatorOptions& sim,
                                                  const ConsoleOptions& console) {
    if (!fs::exists(scratch_ / "OBFORMAT.TXT")) writeFile("OBFORMAT.TXT", " 1 \r\n");
    auto r = startBoth(sim, console);
    if (!r) return r;
    return waitForPrompt();
}

void E2eTest::signalConsole(int signal_number) {
    if (console_.running()) kill(console_.pid(), signal_number);
}

void E2eTest::resizeConsole(int rows, int columns) {
    vt_->resize(rows, columns);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (master_fd_ >= 0) ioctl(master_fd_, TIOCSWINSZ, &ws);
}

void E2eTest::markStep() {
    step_.frame = vt_->frame();
    step_.traffic = traffic().size();
}

void E2eTest::keyOfAStep() {
    if (in_step_) return;
    in_step_ = true;
    stallForTheStep();
    markStep();
}

void E2eTest::stallForTheStep() {
    if (stall_.count() <= 0) return;
    if (console_.running()) kill(console_.pid(), SIGSTOP);
    if (simulator_.running()) kill(simulator_.pid(), SIGSTOP);
    resume_at_ = Clock::now() + stall_;
}

void E2eTest::resumeAfterStall(bool now) {
    if (!resume_at_ || (!now && Clock::now() < *resume_at_)) return;
    resume_at_.reset();
    if (console_.running()) kill(console_.pid(), SIGCONT);
    if (simulator_.running()) kill(simulator_.pid(), SIGCONT);
}

void E2eTest::type(const std::string& text) {
    keyOfAStep();
    for (unsigned char c : text) {
        if (c == '\r' || c == '\n') {
            press(Key::Enter);
        } else {
            vt_->unichar(c);
        }
    }
    pumpOnce(milliseconds{0});
}

void E2eTest::press(Key key) {
    keyOfAStep();
    switch (key) {
        case Key::Enter: vt_->key(VTERM_KEY_ENTER); break;
        case Key::Esc: vt_->key(VTERM_KEY_ESCAPE); break;
        case Key::Backspace: vt_->key(VTERM_KEY_BACKSPACE); break;
        case Key::F1: vt_->key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1))); break;
        case Key::Up: vt_->key(VTERM_KEY_UP); break;
        case Key::Down: vt_->key(VTERM_KEY_DOWN); break;
        case Key::Left: vt_->key(VTERM_KEY_LEFT); break;
        case Key::Right: vt_->key(VTERM_KEY_RIGHT); break;
        case Key::Tab: vt_->key(VTERM_KEY_TAB); break;
    }
    pumpOnce(milliseconds{0});
}

void E2eTest::readMaster() {
    if (master_fd_ < 0 || master_done_) return;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master_fd_, buf, sizeof buf);
        if (n > 0) {
            vt_->feed(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // EIO (or 0): every slave is closed and the output is read to its end; what the
        // program left on the terminal is final, update or not.
        master_done_ = true;
        vt_->takeLive();
        return;
    }
}

void E2eTest::pumpOnce(milliseconds timeout) {
    std::vector<pollfd> fds;
    if (master_fd_ >= 0 && !master_done_) fds.push_back({master_fd_, POLLIN, 0});
    if (console_.pollFd() >= 0) fds.push_back({console_.pollFd(), POLLIN, 0});
    if (simulator_.pollFd() >= 0) fds.push_back({simulator_.pollFd(), POLLIN, 0});
    if (inotify_fd_ >= 0) fds.push_back({inotify_fd_, POLLIN, 0});
    if (resume_at_) {
        const auto left = std::chrono::ceil<milliseconds>(*resume_at_ - Clock::now());
        timeout = std::clamp(left, milliseconds{0}, timeout);
    }
    int r = fds.empty() ? 0 : poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    resumeAfterStall(false);
    if (r < 0) return;
    readMaster();
    console_.reap();
    simulator_.reap();
    if (inotify_fd_ >= 0) {
        char buf[4096];
        while (read(inotify_fd_, buf, sizeof buf) > 0) {
        }
    }
}

::testing::AssertionResult E2eTest::waitFor(const std::function<bool()>& predicate,
                                            const std::string& description,
                                            milliseconds deadline) {
    // Whatever is sent after a wait begins the next step.
    in_step_ = false;
    auto until = Clock::now() + deadline;
    for (;;) {
        readMaster();
        if (predicate()) return ::testing::AssertionSuccess();
        bool console_final = !console_.started() || (console_.ended() && master_done_);
        bool simulator_final = !simulator_.started() || simulator_.ended();
        if (console_final && simulator_final)
            return ::testing::AssertionFailure()
                   << "waiting for " << description << ": nothing can change any more\n"
                   << report();
        auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return ::testing::AssertionFailure()
                   << "waiting for " << description << ": not seen within "
                   << deadline.count() << " ms\n"
                   << report();
        pumpOnce(left);
    }
}

::testing::AssertionResult E2eTest::waitForOutput(const std::string& text) {
    return waitFor([&] { return output().findText(text) != 0; },
                   "\"" + text + "\" in the step's output");
}

::testing::AssertionResult E2eTest::waitForOutputThenPrompt(const std::string& text) {
    return waitFor(
        [&] {
            const StepOutput out = output();
            return out.findText(text) != 0 && out.promptShown();
        },
        "\"" + text + "\" in the step's output, then the prompt");
}

::testing::AssertionResult E2eTest::waitForDrawnText(int row, int column, const std::string& text) {
    return waitFor([&] { return output().drawnAt(row, column, text); },
                   "\"" + text + "\" drawn by the step at row " + std::to_string(row) +
                       ", column " + std::to_string(column));
}

::testing::AssertionResult E2eTest::waitForTypedLine(const std::string& text) {
    return waitFor(
        [&] {
            const int r = output().typedRow();
            return r != 0 && rowTrimmed(r) == text;
        },
        "the row the step typed on to read \"" + text + "\"");
}

::testing::AssertionResult E2eTest::waitForPrompt() {
    return waitFor([&] { return output().promptShown(); },
                   "the \"*\" prompt below the step's row (a row holding only \"*\", the "
                   "cursor after it)");
}

::testing::AssertionResult E2eTest::waitForTraffic(const std::string& line, std::size_t from,
                                                   std::size_t* at) {
    std::optional<std::size_t> found;
    auto r = waitFor(
        [&] {
            found = findTraffic(line, from);
            return found.has_value();
        },
        "\"" + line + "\" in the traffic log (from entry " + std::to_string(from) + ")");
    if (r && at) *at = *found;
    return r;
}

::testing::AssertionResult E2eTest::waitForEnd() {
    return waitFor([&] { return console_.ended() && master_done_; }, "the console to end");
}

::testing::AssertionResult E2eTest::waitForExit(int status) {
    auto r = waitForEnd();
    if (!r) return r;
    int st = console_.status();
    if (WIFEXITED(st) && WEXITSTATUS(st) == status) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the console " << console_.describeStatus()
                                         << ", expected exit status " << status << "\n"
                                         << report();
}

void E2eTest::settle(milliseconds quiet) {
    // Reads until the master stays silent for `quiet` (bounded by the deadline), once the
    // programs run again after a stall.
    while (resume_at_) pumpOnce(kDeadline);
    auto until = Clock::now() + kDeadline;
    while (master_fd_ >= 0 && !master_done_ && Clock::now() < until) {
        pollfd p{master_fd_, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(quiet.count()));
        if (r <= 0) break;
        readMaster();
    }
    console_.reap();
    simulator_.reap();
}

std::string E2eTest::rowTrimmed(int row) const { return trimRight(vt_->rowText(row)); }

bool E2eTest::inReverse(int row, int column, int count) const {
    for (int c = column; c < column + count; ++c) {
        CellLook l = vt_->cell(row, c);
        if (l.shownFg() != 0 || l.shownBg() != 7) return false;
    }
    return true;
}

bool E2eTest::inNormal(int row, int column, int count) const {
    for (int c = column; c < column + count; ++c) {
        CellLook l = vt_->cell(row, c);
        if (l.shownFg() != 7 || l.shownBg() != 0) return false;
    }
    return true;
}

::testing::AssertionResult E2eTest::nowhereOnScreen(const std::string& text) const {
    std::string all;
    for (int r = 1; r <= vt_->rows(); ++r) all += vt_->rowText(r);
    if (all.find(text) == std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" is on the screen\n" << report();
}

std::optional<termios> E2eTest::consoleTermios() const {
    termios t{};
    if (master_fd_ < 0 || tcgetattr(master_fd_, &t) != 0) return std::nullopt;
    return t;
}

std::string E2eTest::report() const {
    std::ostringstream out;
    if (vt_) {
        out << "--- screen ---\n" << vt_->dump();
        out << output().describe() << "\n";
    }
    out << "console: " << console_.describeStatus() << "\n";
    out << "simulator: " << simulator_.describeStatus() << "\n";
    if (!sim_log_.empty()) {
        out << "--- traffic log (" << sim_log_ << ") ---\n";
        for (const auto& l : traffic()) out << l << "\n";
        std::string so = readFile("sim743.out");
        if (!so.empty()) out << "--- sim743 output ---\n" << so;
    }
    out << "scratch folder: " << scratch_.string() << "\n";
    return out.str();
}

}  // namespace orbi::e2e
