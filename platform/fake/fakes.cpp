/*
 * Plays the keyboard, the file system, the serial port and the program starter in memory for
 * tests. File names are checked and then looked up in one map, which open output files also write
 * to. On the serial side write queues bytes in outbox_, carry hands them to peer_ as their time
 * comes, and pull then collects the answer in inbox_ for available, read and waitReadable. The
 * port waits by moving clock_ forward, and a wait that nothing could end throws std::logic_error
 * rather than hang.
 */
#include "platform/fake/fakes.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/failure.h"

namespace orbi {

// When the script is used up, a wait with a limit gives nothing at once, without moving a clock.
// An endless wait throws std::logic_error, which a handler of PlatformError does not take for a
// device failure.
std::optional<std::uint8_t> ScriptedKeys::readByte(Millis timeout) {
    if (pos_ < script_.size()) return static_cast<std::uint8_t>(script_[pos_++]);
    if (timeout == kForever)
        throw std::logic_error("the keyboard script ran out while the program waits for a key");
    return std::nullopt;
}

namespace {

std::string upperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The lines of a text held in memory, ended by CR LF, LF or CR.
class MemoryInputFile final : public InputFile {
public:
    // `readable`: how much of the file its reads reach (another program cut it short after
    // it was opened); its length stays what it was.
    explicit MemoryInputFile(std::string data, std::size_t readable = std::string::npos)
        : length_(data.size()), data_(data.substr(0, readable)) {}

    std::optional<std::string> nextLine(std::size_t limit) override {
        if (pos_ >= data_.size()) return std::nullopt;
        auto end = data_.find_first_of("\r\n", pos_);
        const std::size_t run = (end == std::string::npos ? data_.size() : end) - pos_;
        if (run > limit) lineTooLong(limit);
        std::string line = data_.substr(pos_, run);
        if (end == std::string::npos) {
            pos_ = data_.size();
            return line;
        }
        pos_ = end + 1;
        // CR LF is one line end: for A, CR, LF, B the CR is at 1, so pos_ becomes 2 and then 3, at
        // the B.
        if (data_[end] == '\r' && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        return line;
    }
    std::string read(std::size_t count) override {
        std::string out = data_.substr(pos_, count);
        pos_ += out.size();
        return out;
    }
    bool atEnd() override { return pos_ >= data_.size(); }
    // A file cut short is looked at as the file system would tell it: its old length while
    // the reads have not reached the cut (what they get was read ahead before the cut), its
    // new one once they have.
    std::uint64_t length() override { return pos_ < data_.size() ? length_ : data_.size(); }

private:
    std::uint64_t length_;
    std::string data_;
    std::size_t pos_ = 0;
};

// Writes go straight into the file system's map, so a test sees partial output too.
class MemoryOutputFile final : public OutputFile {
public:
    MemoryOutputFile(MemoryFileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {}
    void write(std::string_view bytes) override {
        if (closed_) throw PlatformError(Failure::Internal, "write to closed file " + name_);
        // write_limit holds for the whole file system. With a limit of 10 and 7 bytes written, 5
        // more store 3 and then throw, like a disk that fills up. The inner min keeps the
        // subtraction from wrapping when the limit has been set below bytes_written.
        const std::size_t room = fs_.write_limit - std::min(fs_.write_limit, fs_.bytes_written);
        const std::size_t n = std::min(room, bytes.size());
        fs_.bytes_written += n;
        fs_.files[name_].append(bytes.substr(0, n));
        if (n < bytes.size())
            throw PlatformError(fileFailureFromErrno(fs_.write_errno), name_ + ": cannot write");
    }
    void flush() override {}
    void close() override { closed_ = true; }

private:
    MemoryFileSystem& fs_;
    std::string name_;
    bool closed_ = false;
};

// The file a lookup of `name` (checked) finds, by the rules of findFileName.
std::map<std::string, std::string>::iterator findFile(std::map<std::string, std::string>& files,
                                                      const std::string& name) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    const auto found = findFileName(names, name);
    return found ? files.find(*found) : files.end();
}

}  // namespace

void MemoryFileSystem::refuseOther(const std::string& name) const {
    for (const auto& [other, kind] : others)
        if (sameFileName(other, name))
            throw PlatformError(Failure::BadFileName, name + ": not a regular file");
}

std::unique_ptr<InputFile> MemoryFileSystem::openRead(const std::string& name) {
    const std::string checked = checkedFileName(name);
    // The unreadable list is asked before the map, so a name in it fails with its errno even when
    // files has no such entry.
    for (const auto& [unreadable_name, err] : unreadable)
        if (sameFileName(unreadable_name, checked))
            throw PlatformError(fileReadFailureFromErrno(err), name + ": cannot be read");
    refuseOther(checked);
    auto it = findFile(files, checked);
    if (it == files.end()) throw PlatformError(Failure::FileNotFound, name + ": file not found");
    // The cut is found by the exact stored name. The reader gets its own copy of the data, so
    // later writes do not change what it reads.
    const auto cut = cut_short.find(it->first);
    return std::make_unique<MemoryInputFile>(it->second, cut == cut_short.end() ? std::string::npos
                                                                                : cut->second);
}

std::unique_ptr<OutputFile> MemoryFileSystem::create(const std::string& name) {
    const std::string checked = checkedFileName(name);
    refuseOther(checked);
    auto it = findFile(files, checked);
    const std::string actual = it == files.end() ? checked : it->first;
    for (const auto& p : write_protected)
        if (sameFileName(p, actual))
            throw PlatformError(Failure::WriteProtected, actual + ": disk write-protected");
    // Overwriting needs no new folder entry, so a read-only folder refuses only names that do not
    // exist yet. The clearing comes after the refusals: a refused create leaves the old contents.
    if (it == files.end()) checkCanCreate(checked);
    files[actual].clear();
    return std::make_unique<MemoryOutputFile>(*this, actual);
}

std::unique_ptr<OutputFile> MemoryFileSystem::createNew(const std::string& name) {
    const std::string checked = checkedFileName(name);
    refuseOther(checked);
    if (findFile(files, checked) != files.end())
        throw PlatformError(Failure::BadFileName, name + ": it is there already");
    checkCanCreate(checked);
    files[checked];
    return std::make_unique<MemoryOutputFile>(*this, checked);
}

void MemoryFileSystem::checkCanCreate(const std::string& name) {
    const std::string checked = checkedFileName(name);
    const std::string folder = splitFolder(checked).folder;
    for (const auto& f : read_only_folders)
        if (sameFileName(f, folder))
            throw PlatformError(Failure::WriteProtected, name + ": the folder takes no new file");
    for (const auto& p : write_protected)
        if (sameFileName(p, checked))
            throw PlatformError(Failure::WriteProtected, name + ": disk write-protected");
}

void MemoryFileSystem::remove(const std::string& name) {
    if (auto it = findFile(files, checkedFileName(name)); it != files.end()) files.erase(it);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    const std::string checked_to = checkedFileName(to);
    refuseOther(checked_to);
    auto source = findFile(files, checkedFileName(from));
    if (source == files.end())
        throw PlatformError(Failure::FileNotFound, from + ": file not found");
    std::string data = std::move(source->second);
    // The source goes before the target is looked up; otherwise two names that match the same
    // entry would find the source itself and keep its old spelling. An existing target is replaced
    // under its stored name.
    files.erase(source);
    auto target = findFile(files, checked_to);
    files[target == files.end() ? checked_to : target->first] = std::move(data);
}

bool MemoryFileSystem::exists(const std::string& name) {
    try {
        return findFile(files, checkedFileName(name)) != files.end();
    } catch (const PlatformError&) {
        // A name the check refuses counts as absent here, whereas kindOf lets the exception
        // through.
        return false;
    }
}

FileKind MemoryFileSystem::kindOf(const std::string& name) {
    const std::string checked = checkedFileName(name);
    for (const auto& [other, kind] : others)
        if (sameFileName(other, checked)) return kind;
    return findFile(files, checked) != files.end() ? FileKind::Regular : FileKind::Absent;
}

std::vector<std::string> MemoryFileSystem::list(const std::string& pattern) {
    // Names may hold a folder part ("SUB/A.HEX"); a pattern lists its own folder only.
    const FolderAndName want = splitFolder(checkedFilePattern(pattern));
    std::vector<std::string> out;
    for (const auto& f : files) {
        const FolderAndName have = splitFolder(f.first);
        if (sameFileName(have.folder, want.folder) && matchesDosPattern(want.name, have.name))
            out.push_back(have.name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void FakeSerialPort::open(const std::string& name, const std::string& options) {
    // Closing first lets bytes still on the way go out at the old rate, before baud_ changes.
    close();
    std::string key = upperCase(name);
    // COM1: becomes COM1, so unavailable must hold upper-case names without the colon. opened gets
    // the name as given, for refused attempts too.
    if (!key.empty() && key.back() == ':') key.pop_back();
    opened.push_back(name + options);
    if (unavailable.count(key))
        throw PlatformError(Failure::SerialUnavailable, name + ": device unavailable",
                            FailureSite::SerialPort);
    baud_ = parsePortOptions(options).baud;
    open_ = true;
    if (peer_) peer_->pcLineSettings(baud_, clock_.now());
}

void FakeSerialPort::close() {
    if (open_ && onTheWay() > 0) {
        // out_next_ is when the first waiting byte arrives, so the last comes one character time
        // later for each byte after it: 3 bytes at 1 ms with out_next_ at 10 ms end at 12 ms.
        clock_.advanceTo(out_next_ + characterTime() * static_cast<Duration::rep>(onTheWay() - 1));
        carry();
    }
    open_ = false;
}

Duration FakeSerialPort::characterTime() const {
    // A positive carrying_baud replaces the opened rate for the timing of outgoing bytes only; the
    // peer is still told baud_.
    return orbi::characterTime(carrying_baud > 0 ? carrying_baud : baud_);
}

void FakeSerialPort::carry() {
    const TimePoint now = clock_.now();
    while (onTheWay() > 0 && out_next_ <= now) {
        // The peer is given the moment the byte arrived, not the present, so bytes delivered late
        // in one go keep their spacing. Position and time move on before the call.
        const TimePoint at = out_next_;
        const char byte = outbox_[out_pos_++];
        out_next_ += characterTime();
        if (peer_) peer_->receive(std::string_view(&byte, 1), at);
    }
    if (onTheWay() == 0) {
        outbox_.clear();
        out_pos_ = 0;
    }
}

void FakeSerialPort::pull() {
    // Outgoing bytes are delivered first so that the peer's answer to them can be in this same
    // transmit.
    carry();
    if (!peer_) return;
    inbox_ += peer_->transmit(clock_.now());
    if (inbox_.size() > capacity) {
        inbox_.clear();
        throw PlatformError(Failure::SerialOverflow, "receive buffer overflow",
                            FailureSite::SerialPort);
    }
}

std::size_t FakeSerialPort::available() {
    pull();
    return inbox_.size();
}

std::string FakeSerialPort::read(std::size_t max) {
    pull();
    std::string out = inbox_.substr(0, max);
    inbox_.erase(0, out.size());
    return out;
}

void FakeSerialPort::write(std::string_view bytes) {
    if (!open_)
        throw PlatformError(Failure::SerialIoError, "write to a closed port",
                            FailureSite::SerialPort);
    written.append(bytes);
    if (bytes.empty()) return;
    if (!carries_at_rate) {
        if (peer_) peer_->receive(bytes, clock_.now());
        return;
    }
    // Bytes already due must leave the queue before the test below; otherwise a line that has gone
    // idle would look busy and the new bytes would get times in the past.
    carry();
    // A line that is free starts on the first byte now.
    if (onTheWay() == 0) out_next_ = clock_.now() + characterTime();
    outbox_.append(bytes);
}

std::size_t FakeSerialPort::outputQueued() {
    carry();
    return reports_queue ? onTheWay() : 0;
}

bool FakeSerialPort::waitReadable(Duration timeout) {
    pull();
    if (!inbox_.empty()) return true;
    // A negative timeout means no limit; deadline is then only the present moment.
    const bool forever = timeout < Duration::zero();
    const TimePoint deadline = clock_.now() + (forever ? Duration::zero() : timeout);
    // Each turn jumps the clock to the next event, the peer's promise or an outgoing byte's
    // arrival, whichever is first. With a 50 ms limit, a byte that arrives at 1 ms and an answer
    // then promised for 6 ms, the clock goes to 1, then to 6, and the wait returns true. An event
    // exactly on the deadline still counts.
    for (;;) {
        // pull() has just looked at the present: a byte the peer promised by now and did not
        // deliver would hold the wait here for ever, so such a promise counts for nothing.
        const std::optional<TimePoint> promised = peer_ ? peer_->nextByteTime() : std::nullopt;
        const bool broken = promised.has_value() && *promised <= clock_.now();
        bool coming = promised.has_value() && !broken;
        TimePoint next = coming ? *promised : deadline;
        // The next byte the peer takes may make it answer.
        if (onTheWay() > 0 && (!coming || out_next_ < next)) {
            next = out_next_;
            coming = true;
        }
        if (forever && !coming)
            throw std::logic_error(broken
                                       ? "the far end of the line promises a byte it never sends"
                                       : "waiting without limit on a line where nothing will come");
        if (!coming || (!forever && next > deadline)) {
            clock_.advanceTo(deadline);
            pull();
            return !inbox_.empty();
        }
        clock_.advanceTo(next);
        pull();
        if (!inbox_.empty()) return true;
    }
}

void FakeProgramStarter::replaceWith(const std::string& name,
                                     const std::vector<std::string>& args) {
    started.push_back(name);
    arguments.push_back(args);
    // The attempt is recorded above even when it fails, and a missing name fails whatever outcome
    // says.
    if (missing.count(name)) throw PlatformError(Failure::FileNotFound, "cannot start " + name);
    switch (outcome) {
    // A real replacement never returns to its caller; the exception hands control back to the test
    // instead.
    case Outcome::Replaced: throw ProgramReplaced{name};
    case Outcome::Refused: throw PlatformError(refusal, "cannot start " + name);
    case Outcome::Returns: return;
    }
}

}  // namespace orbi
