/*
 * Simulates the set programmer as a state machine driven by bytes and by the times the caller
 * passes in; it reads no clock itself. Received bytes go through processByte, which collects a
 * command line, a setup record or a data stream according to mode_; a complete line is run by
 * execute and answered by reply. Replies are cut into timed chunks in out_, and resolveDue moves
 * the bytes that have fallen due to ready_, from which transmit takes them. free_at_, the time the
 * last queued byte goes out, keeps input and output in order. Each command leaves its errors in
 * status_, which the "F" command reads back.
 */
#include "simulator/programmer.h"

#include <algorithm>
#include <cstring>

#include "platform/serial_port.h"

namespace orbi {

namespace {

using std::chrono::microseconds;

// Status word bits (bit k is the console's message 11 + k).
constexpr std::uint32_t kDaOrFam = 1u << 3;
// Set by a text stream whose record fails its checksum; "F" then reads 00000800.
constexpr std::uint32_t kPortChecksum = 1u << 11;
// Set by a malformed record, a CR in the middle of a record, or a BINARY stream that stops before
// its length is reached.
constexpr std::uint32_t kPortData = 1u << 12;
constexpr std::uint32_t kNotProgrammable = 1u << 16;
constexpr std::uint32_t kDeviceMismatch = 1u << 17;
constexpr std::uint32_t kCannotProgram = 1u << 18;
constexpr std::uint32_t kNotErased = 1u << 19;
// Covers an empty socket, a device of another type with the same data width, a device code the
// table lacks, and an erase or EEPROM test on a type that is not an EEPROM.
constexpr std::uint32_t kDeviceError = 1u << 23;
constexpr std::uint32_t kParameters = 1u << 27;
constexpr std::uint32_t kIncorrectDa = 1u << 29;

// Also closes replies that carry data: the data comes first and this terminator is appended.
constexpr const char* kOk = ">\r\n";
constexpr std::size_t kLogCut = 4096;

struct RateCode {
    int baud;
    int code;
};
// Searched in both directions, by baudCode and baudOfCode. No entry has rate or code 0, so 0 can
// stand for "not found" in either direction.
constexpr RateCode kRates[] = {{110, 0x02},  {300, 0x05},  {600, 0x06}, {1200, 0x07},
                               {2400, 0x09}, {4800, 0x0B}, {9600, 0x0D}};

// The serial formats: the code of positions 3-4 of the setup record, and the letter of the
// command that selects the format (with "A").
struct FormatCode {
    StreamFormat format;
    const char* record_code;
    char letter;
};
constexpr FormatCode kFormats[] = {{StreamFormat::IntelHex, "00", 'D'},
                                   {StreamFormat::Motorola, "01", 'C'},
                                   {StreamFormat::Binary, "03", '1'}};

// The format a setup record holds; nullopt for a code of none.
std::optional<StreamFormat> formatOfRecord(const std::string& record) {
    // The offset counts from 0, so 2 is position 3 of the record.
    for (const auto& f : kFormats)
        if (record.compare(2, 2, f.record_code) == 0) return f.format;
    return std::nullopt;
}

// The bytes of a device of type `t`, and its erased value; a code the table does not know
// holds 2 KB of a device erased to FF.
std::size_t deviceBytes(const SimDeviceType* t) {
    // A type of 1024 words at 16 bits, for example, holds 2048 bytes.
    return t ? std::size_t{t->words} * static_cast<std::size_t>(t->width / 8) : 0x800;
}
std::uint8_t erasedOf(const SimDeviceType* t) { return !t || t->erased_ff ? 0xFF : 0x00; }

// True when `ram` can be programmed over `dev`, n bytes: no bit has to go back to the erased
// state (an EEPROM takes anything).
bool programmable(const SimDeviceType& d, const std::uint8_t* dev, const std::uint8_t* ram,
                  std::size_t n) {
    if (d.eeprom) return true;
    // With erased ones, programming can only clear bits. Over a device byte F0, 30 fits because F0
    // & 30 is 30, while 0F does not because F0 & 0F is 00. With erased zeros the test is mirrored
    // with OR.
    for (std::size_t i = 0; i < n; ++i)
        if (d.erased_ff ? (dev[i] & ram[i]) != ram[i] : (dev[i] | ram[i]) != ram[i]) return false;
    return true;
}

// An empty text is rejected explicitly, since all_of would accept it.
bool allHex(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return hexValue(c) >= 0; });
}

// Expects text that allHex has accepted, at most eight digits; further digits would push the first
// ones out of the 32 bits.
std::uint32_t hexNumber(std::string_view s) {
    std::uint32_t v = 0;
    for (char c : s) v = (v << 4) | static_cast<std::uint32_t>(hexValue(c));
    return v;
}

// The sum is kept modulo 65536: 2048 bytes of FF add up to 7F800 and give F800.
std::uint16_t checksum(const std::uint8_t* p, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += p[i];
    return static_cast<std::uint16_t>(sum & 0xFFFFu);
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

// The backslash is doubled so that a real backslash followed by "r" differs from an escaped CR.
// The cast to unsigned char gives hexByte the right value for bytes from 80 up.
std::string escapeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c >= 0x20 && c < 0x7F) out += ch;
        else out += "\\x" + hexByte(c);
    }
    return out;
}

std::string formatEntry(const TrafficEntry& e) {
    const char* mark = e.kind == TrafficEntry::Kind::Received ? "> "
                       : e.kind == TrafficEntry::Kind::Sent   ? "< "
                                                              : "# ";
    // The cut counts raw bytes, before escaping: an entry of 5000 bytes shows 4096 and reports 904
    // more.
    if (e.bytes.size() <= kLogCut) return mark + escapeBytes(e.bytes);
    return mark + escapeBytes(std::string_view(e.bytes).substr(0, kLogCut)) + " ... (" +
           std::to_string(e.bytes.size() - kLogCut) + " more bytes)";
}

// Each byte depends on the low byte of its address and on the socket: socket 1 starts A4, A5. The
// pattern repeats every 256 bytes, and two sockets differ at every address, so a mixed-up socket
// shows in a comparison.
std::vector<std::uint8_t> sampleDeviceData(std::size_t bytes, int socket) {
    std::vector<std::uint8_t> d(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        d[i] = static_cast<std::uint8_t>((i & 0xFFu) ^ 0xA5u ^ static_cast<unsigned>(socket));
    return d;
}

int baudCode(int baud) {
    for (const auto& r : kRates)
        if (r.baud == baud) return r.code;
    return 0;
}

int baudOfCode(int code) {
    for (const auto& r : kRates)
        if (r.code == code) return r.baud;
    return 0;
}

// Yields 32 fields, 64 characters, the length takeRecord demands; code elsewhere reads fields at
// fixed offsets, so none may be added or dropped. At 1200 baud the record begins 000007, and an
// unsupported rate is entered as 0D, the code of 9600.
std::string factorySetupRecord(int baud) {
    // Field k (1-based) at positions 2k-1, 2k. Item 3 (positions 25-26) holds choice + 1;
    // item 15 (positions 43-44) at its second choice: all sockets share one RAM block.
    // The fields stand two characters each, as the record holds them.
    // clang-format off
    std::string r = "0000" + hexByte(static_cast<std::uint8_t>(baudCode(baud) ? baudCode(baud) : 0x0D)) +
                    "020003" "00" "00" "01" "00" "00" "00" "01" "00" "00" "00" "00" "00" "00" "00"
                    "00" "01" "11" "13" "02" "03" "00" "00" "00" "00" "00" "00";
    // clang-format on
    return r;
}

// The other members are initialised from config_ because the argument has been moved from, so
// config_ must be declared ahead of them. An unsupported rate becomes 9600.
SimulatedProgrammer::SimulatedProgrammer(SimulatorConfig config)
    : config_(std::move(config)), device_code_(config_.device_code),
      mask_(config_.socket_mask & 0xFu), own_baud_(baudCode(config_.baud) ? config_.baud : 9600),
      think_(config_.think_time), pacing_(config_.pacing) {
    // The lower bound keeps RAM from being empty, which the top address of "M" and the modulo in
    // listing rely on; the upper bound keeps addresses within five hex digits.
    config_.ram_size = std::clamp<std::uint32_t>(config_.ram_size, 1024, 0x100000);
    ram_.assign(config_.ram_size, 0xFF);
    for (int s = 0; s < 4; ++s) {
        const auto& st = config_.sockets[static_cast<std::size_t>(s)];
        if (!st.device_code.empty()) putDevice(s + 1, st.device_code, st.blank);
    }
    record_ = factorySetupRecord(own_baud_);
    // A configured record of the wrong length or with other characters is passed over and the
    // factory record stays. In an accepted one the rate field is overwritten, so that the record
    // agrees with the rate the line really runs at.
    if (config_.setup_record.size() == 64 && allHex(config_.setup_record)) {
        record_ = upper(config_.setup_record);
        record_.replace(4, 2, hexByte(static_cast<std::uint8_t>(baudCode(own_baud_))));
    }
    format_ = formatOfRecord(record_).value_or(StreamFormat::IntelHex);
    // Gives "g" a record to recall before "h" has ever been used.
    saved_record_ = record_;
}

// ---- run-time control ----

void SimulatedProgrammer::setSilent(bool on) {
    silent_ = on;
    // Going silent drops unsent chunks and leaves any open stream or record. Bytes already moved
    // to ready_ can still be fetched by transmit.
    if (on) {
        out_.clear();
        out_bytes_ = 0;
        mode_ = Mode::Command;
        line_.clear();
    }
    addLog(TrafficEntry::Kind::Note, on ? "silent on" : "silent off", free_at_);
}

// Stays armed until answerArmedFailure uses it; a second call replaces the first status.
void SimulatedProgrammer::failNext(std::uint32_t status) { fail_next_ = status; }

void SimulatedProgrammer::mismatchNextVerify(int socket) {
    // Bit 0 is socket 1, so socket 3 sets 4. Several sockets can be armed before one verify.
    if (socket >= 1 && socket <= 4) verify_mismatch_ |= 1u << (socket - 1);
}
// An empty `line` matches any reply; otherwise the fault waits until that command is being
// answered.
void SimulatedProgrammer::faultNext(ReplyFault fault, std::string line) {
    fault_next_ = fault;
    fault_line_ = std::move(line);
}

void SimulatedProgrammer::sendStrayPrompt(TimePoint now) {
    // Starting no earlier than free_at_ puts the prompt behind everything already queued.
    queueOut(std::max(now, free_at_), kOk, "stray prompt delivered");
    addLog(TrafficEntry::Kind::Note, "stray prompt", now);
}

void SimulatedProgrammer::setPieces(bool on, Duration gap) {
    pieces_ = on;
    piece_gap_ = gap;
}

// Queued and due output is lost, and receive ignores input until reconnect. RAM, sockets,
// registers and the setup record are kept.
void SimulatedProgrammer::hangUp() {
    hung_up_ = true;
    out_.clear();
    out_bytes_ = 0;
    ready_.clear();
    addLog(TrafficEntry::Kind::Note, "hang up", free_at_);
}

void SimulatedProgrammer::reconnect() {
    hung_up_ = false;
    // A half-received line, record or stream from before the hang-up is abandoned, so the first
    // byte afterwards starts a new command.
    mode_ = Mode::Command;
    line_.clear();
    line_overflow_ = false;
    addLog(TrafficEntry::Kind::Note, "reconnect", free_at_);
}

// Changes the programmer's side of the line alone: pc_baud_ stays, so replies are lost until the
// PC follows. A rate without a code is ignored. The record is updated too, so that "j" reports the
// new rate.
void SimulatedProgrammer::setBaud(int baud) {
    if (!baudCode(baud)) return;
    own_baud_ = baud;
    baud_after_reply_ = 0;
    record_.replace(4, 2, hexByte(static_cast<std::uint8_t>(baudCode(baud))));
    out_.clear();
    out_bytes_ = 0;
    addLog(TrafficEntry::Kind::Note, "programmer at " + std::to_string(baud) + " baud", free_at_);
}

void SimulatedProgrammer::setThinkTime(Duration d) { think_ = std::max(Duration{0}, d); }
void SimulatedProgrammer::setPacing(bool on) { pacing_ = on; }

void SimulatedProgrammer::putDevice(int socket, const std::string& code, bool blank) {
    if (socket < 1 || socket > 4) return;
    // No data is the erased device: putDeviceData pads with the erased value.
    putDeviceData(socket, code,
                  blank ? std::vector<std::uint8_t>{}
                        : sampleDeviceData(deviceBytes(findSimDevice(code)), socket));
}

// Replaces whatever the socket held. The data is padded or cut to the size of the type, and
// deviceOperation depends on this when it computes pointers into it without checking the vector's
// length.
void SimulatedProgrammer::putDeviceData(int socket, const std::string& code,
                                        std::vector<std::uint8_t> data) {
    if (socket < 1 || socket > 4) return;
    const SimDeviceType* t = findSimDevice(code);
    data.resize(deviceBytes(t), erasedOf(t));
    sockets_[static_cast<std::size_t>(socket - 1)] = Socket{code, std::move(data)};
}

void SimulatedProgrammer::loadRamPattern(std::uint32_t seed) {
    for (std::size_t a = 0; a < ram_.size(); ++a)
        ram_[a] = ramPatternByte(static_cast<std::uint32_t>(a), seed);
}

bool SimulatedProgrammer::selectDevice(const std::string& code) {
    if (!findSimDevice(code)) return false;
    device_code_ = code;
    return true;
}

void SimulatedProgrammer::removeDevice(int socket) {
    if (socket < 1 || socket > 4) return;
    sockets_[static_cast<std::size_t>(socket - 1)] = Socket{};
}

// The pointer shows the live contents, which later commands change. An empty code is what marks a
// socket as empty.
const std::vector<std::uint8_t>* SimulatedProgrammer::socketData(int socket) const {
    if (socket < 1 || socket > 4) return nullptr;
    const Socket& s = sockets_[static_cast<std::size_t>(socket - 1)];
    return s.code.empty() ? nullptr : &s.data;
}

std::string SimulatedProgrammer::logText() const {
    std::string out;
    for (const auto& e : log_) out += formatEntry(e) + "\n";
    return out;
}

void SimulatedProgrammer::addLog(TrafficEntry::Kind kind, std::string bytes, TimePoint at) {
    log_.push_back(TrafficEntry{kind, std::move(bytes), at});
    // The sink gets the entry before old ones are trimmed, so it sees every entry however small
    // the limit is.
    if (sink_) sink_(log_.back());
    while (log_.size() > std::max<std::size_t>(config_.log_limit, 1)) log_.pop_front();
}

// ---- the line ----

void SimulatedProgrammer::pcLineSettings(int baud, TimePoint now) {
    // Bytes due before the change are settled first, so they are judged by the rate the PC had
    // when they went out.
    resolveDue(now);
    if (baud != pc_baud_)
        addLog(TrafficEntry::Kind::Note, "PC line at " + std::to_string(baud) + " baud", now);
    pc_baud_ = baud;
}

void SimulatedProgrammer::receive(std::string_view bytes, TimePoint now) {
    if (hung_up_) return;
    for (char c : bytes) {
        // Bounds the queued replies when the PC writes without reading. The rest of this call's
        // bytes is dropped, and one note covers the whole overrun until a byte is accepted again.
        if (out_bytes_ > kMaxPending) {
            if (!overrun_noted_)
                addLog(TrafficEntry::Kind::Note, "input overrun: bytes dropped", now);
            overrun_noted_ = true;
            return;
        }
        overrun_noted_ = false;
        // Each byte is handled once the reply before it has gone out.
        processByte(c, std::max(now, free_at_));
    }
}

std::string SimulatedProgrammer::transmit(TimePoint now) {
    // Also lets an idle BINARY stream end, so the caller has to come back at nextByteTime even
    // when the PC has sent nothing.
    resolveDue(now);
    std::string out;
    out.swap(ready_);
    return out;
}

std::optional<TimePoint> SimulatedProgrammer::nextByteTime() {
    // Bytes already due take precedence and report when the first of them fell due, which may lie
    // in the past.
    if (!ready_.empty()) return ready_at_;
    std::optional<TimePoint> next;
    if (!out_.empty()) next = out_.front().dueOf(out_.front().pos);
    // A BINARY stream that stops ends by itself; its reply is scheduled at that moment.
    if (mode_ == Mode::StreamBinary && !hung_up_) {
        const TimePoint idle_end = stream_byte_at_ + kStreamIdle;
        if (!next || idle_end < *next) next = idle_end;
    }
    return next;
}

// A paced byte is due when its last bit is through, hence i + 1: at 1200 baud, with 10 bits a
// character, the third byte is due 25 ms after the start. Unpaced, the whole chunk is due at once.
TimePoint SimulatedProgrammer::OutChunk::dueOf(std::size_t i) const {
    if (!paced) return start;
    return start + charactersTime(i + 1, baud);
}

// The counterpart of dueOf: how many bytes are through by `now`. The first test keeps a negative
// duration from charactersBy.
std::size_t SimulatedProgrammer::OutChunk::dueBy(TimePoint now) const {
    if (now < start) return 0;
    if (!paced) return bytes.size();
    return std::min(bytes.size(), charactersBy(now - start, baud));
}

void SimulatedProgrammer::resolveDue(TimePoint now) {
    // The stream is ended at the moment its idle time ran out rather than at `now`, so the timing
    // of the reply does not depend on how often the caller looks.
    if (mode_ == Mode::StreamBinary && now >= stream_byte_at_ + kStreamIdle) {
        stream_bits_ |= kPortData;
        endStream(stream_byte_at_ + kStreamIdle, false);
    }
    while (!out_.empty()) {
        OutChunk& c = out_.front();
        const std::size_t due_count = c.dueBy(now);
        if (due_count <= c.pos) break;
        // A pc_baud_ of 0 means no rate has been reported yet, and everything is heard. Otherwise
        // bytes sent at another rate than the PC's are lost.
        const bool heard = pc_baud_ == 0 || pc_baud_ == c.baud;
        if (heard) {
            // Set just for the first byte put into an empty ready_, since nextByteTime reports the
            // oldest waiting byte.
            if (ready_.empty()) ready_at_ = c.dueOf(c.pos);
            ready_.append(c.bytes, c.pos, due_count - c.pos);
            dropping_ = false;
        } else if (!dropping_) {
            // One note stands for a whole run of lost bytes; the next byte heard re-arms it.
            dropping_ = true;
            addLog(TrafficEntry::Kind::Note,
                   "reply lost: PC line at " + std::to_string(pc_baud_) + " baud, programmer at " +
                       std::to_string(c.baud),
                   c.dueOf(c.pos));
        }
        out_bytes_ -= due_count - c.pos;
        c.pos = due_count;
        // A partly sent chunk stays at the front with pos marking its first unsent byte.
        if (c.pos < c.bytes.size()) break;
        if (!c.done_note.empty()) addLog(TrafficEntry::Kind::Note, c.done_note, c.dueOf(c.pos - 1));
        out_.pop_front();
    }
}

// Every answer passes through here: an armed fault is applied, the text is logged and then queued
// to start after the thinking and working time.
void SimulatedProgrammer::reply(std::string text, TimePoint t, Duration work) {
    std::optional<ReplyFault> fault;
    // answering_ is empty for a reply made outside handleLine, such as one ending a stream in
    // progress, so a fault bound to a command does not touch it.
    if (fault_line_.empty() || fault_line_ == answering_) {
        fault.swap(fault_next_);
        fault_line_.clear();
    }
    // Two characters leave ">\r" of a plain acknowledgement, so its LF is missing.
    if (fault == ReplyFault::Short) text = text.substr(0, 2);
    if (fault == ReplyFault::Malformed) text = "#%&/>\r\n";
    if (fault == ReplyFault::Late) work += kLateBy;
    // Logged after the fault is applied, so the log shows the bytes sent, at the time of answering
    // and not of delivery.
    addLog(TrafficEntry::Kind::Sent, text, t);
    TimePoint start = t + think_ + work;
    std::vector<std::size_t> cuts;
    // The final CR LF becomes a piece of its own, and a longer text is halved as well: 10
    // characters go out as 5, 3 and 2, while 6 go out as 4 and 2.
    if (pieces_ && text.size() >= 3) {
        if (text.size() > 6) cuts.push_back(text.size() / 2);
        cuts.push_back(text.size() - 2);
    }
    cuts.push_back(text.size());
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // The gap runs from the last byte of one piece to the start of the next.
        start = queueOut(start, text.substr(from, cut - from)) + piece_gap_;
        from = cut;
    }
    if (fault == ReplyFault::Late && !out_.empty()) out_.back().done_note = "late reply delivered";
    if (fault == ReplyFault::StrayPrompt) sendStrayPrompt(free_at_ + kStrayGap);
    // The switch comes after queueing because queueOut stamps each chunk with own_baud_: the
    // acknowledgement of a rate change still goes out at the old rate.
    if (baud_after_reply_) {
        own_baud_ = baud_after_reply_;
        baud_after_reply_ = 0;
        addLog(TrafficEntry::Kind::Note, "programmer at " + std::to_string(own_baud_) + " baud",
               free_at_);
    }
}

// Pacing and rate are fixed in the chunk here, so later changes do not alter output already
// queued. An empty text adds no chunk and its note is dropped, but free_at_ still moves to
// `start`.
TimePoint SimulatedProgrammer::queueOut(TimePoint start, std::string bytes, std::string done_note) {
    OutChunk c{start, pacing_, own_baud_, std::move(bytes), 0, std::move(done_note)};
    free_at_ = c.bytes.empty() ? start : c.dueOf(c.bytes.size() - 1);
    out_bytes_ += c.bytes.size();
    if (!c.bytes.empty()) out_.push_back(std::move(c));
    return free_at_;
}

void SimulatedProgrammer::processByte(char c, TimePoint t) {
    switch (mode_) {
    case Mode::StreamText:
    case Mode::StreamBinary: streamByte(c, t); return;
    // After a stream that ended by length or by its end record, the rest up to the CR is
    // discarded, so that it is not run as a command. The count covers every dropped character,
    // while line_ holds no more than kMaxLine of them for the note.
    case Mode::Drain:
        if (c == '\r') {
            mode_ = Mode::Command;
            if (drained_ > 0)
                addLog(TrafficEntry::Kind::Note,
                       "dropped after stream (" + std::to_string(drained_) +
                           " characters): " + line_,
                       t);
            line_.clear();
            drained_ = 0;
            return;
        }
        ++drained_;
        if (line_.size() < kMaxLine) line_.push_back(c);
        return;
    case Mode::Command:
    case Mode::Record: break;
    }
    // Skips the LF of a CR LF pair, which arrives when line_ has just been emptied.
    if (c == '\n' && line_.empty() && !line_overflow_) return;
    if (c != '\r') {
        if (line_.size() < kMaxLine) line_.push_back(c);
        else line_overflow_ = true;
        return;
    }
    std::string line;
    line.swap(line_);
    const bool overflow = line_overflow_;
    line_overflow_ = false;
    // An overlong line is refused whole, even where a record was expected. A silent programmer
    // still returns to Command mode but sends nothing.
    if (overflow) {
        addLog(TrafficEntry::Kind::Received, line + " ... (line too long)", t);
        mode_ = Mode::Command;
        if (!silent_) {
            status_ = kParameters;
            reply("?\r\n", t);
        }
        return;
    }
    if (line.empty()) return;
    addLog(TrafficEntry::Kind::Received, line, t);
    // Checked after logging, so the log shows what a silent programmer was sent. Since handleLine
    // is skipped, even "k" and "I" have no effect then.
    if (silent_) return;
    answering_ = line;
    handleLine(line, t);
    answering_.clear();
}

void SimulatedProgrammer::handleLine(const std::string& line, TimePoint t) {
    if (mode_ == Mode::Record) {
        mode_ = Mode::Command;
        // An armed failure uses up the record line: the record is not taken and the old one stays.
        if (answerArmedFailure(t)) return;
        status_ = 0;
        reply(takeRecord(line), t);
        return;
    }
    if (line == "k") {
        // The record follows as the next line; "k" itself has no reply unless the programmer
        // is one that answers every line.
        mode_ = Mode::Record;
        if (answer_announcement_) reply(kOk, t);
        return;
    }
    // "F" is let through so that the status of an earlier command can still be read, and the armed
    // failure is kept for the command after it.
    if (line != "F" && answerArmedFailure(t)) return;
    // No reply yet: endStream answers when the stream is over. Errors are gathered in stream_bits_
    // meanwhile.
    if (line == "I") {
        status_ = 0;
        stream_bits_ = 0;
        stream_count_ = 0;
        stream_log_.clear();
        if (format_ == StreamFormat::Binary) {
            mode_ = Mode::StreamBinary;
            // The idle time starts with the command itself, so a BINARY stream that sends nothing
            // ends as well.
            stream_byte_at_ = t;
            if (length_ == 0) endStream(t, true);
        } else {
            mode_ = Mode::StreamText;
            decoder_.emplace(format_);
        }
        return;
    }
    Duration work{0};
    std::string text = execute(line, work);
    reply(std::move(text), t, work);
    // A note that a late reply or stray prompt has already put on the last chunk is left in place.
    if (line == "O" && !out_.empty() && out_.back().done_note.empty())
        out_.back().done_note = "output delivered";
}

// Answers in place of the command, which is then not run; the armed status is used once.
bool SimulatedProgrammer::answerArmedFailure(TimePoint t) {
    if (!fail_next_) return false;
    status_ = *fail_next_;
    fail_next_.reset();
    reply("F\r\n", t);
    return true;
}

// Answers "?" where fail answers "F". Both add to status_, so bits set earlier in the same command
// survive.
std::string SimulatedProgrammer::refuse(std::uint32_t bits) {
    status_ |= bits;
    return "?\r\n";
}

std::string SimulatedProgrammer::fail(std::uint32_t bits) {
    status_ |= bits;
    return "F\r\n";
}

std::string SimulatedProgrammer::execute(const std::string& line, Duration& work) {
    // Returns before the status is cleared, so "F" can be repeated; every other command that gets
    // here starts from 0.
    if (line == "F") return hexText(status_, 8) + kOk;
    status_ = 0;
    if (line.size() == 1) {
        switch (line[0]) {
        case 'H': return kOk;
        case 'G': return (config_.version + "    ").substr(0, 4) + kOk;
        case '[': return " " + (device_code_ + "    ").substr(0, 4) + kOk;
        case 'u': return hexByte(static_cast<std::uint8_t>(mask_)) + kOk;
        case 'j': return record_ + kOk;
        case 'M': {
            const std::uint32_t top = static_cast<std::uint32_t>(ram_.size() - 1);
            // 64 KB of RAM gives FFFF and 128 KB gives 1FFFF.
            return hexText(top, top < 0x10000 ? 4 : 5) + kOk;
        }
        case 'R': {
            const SimDeviceType* d = selected();
            if (!d) return refuse(kDaOrFam);
            std::string top = hexText(d->words - 1, 8);
            // Strips leading zeros but keeps one digit: 2048 words give 7FF, a single word gives
            // 0.
            top.erase(0, std::min(top.find_first_not_of('0'), top.size() - 1));
            return top + "/" + std::to_string(d->width) + "/" + (d->erased_ff ? "1" : "0") + kOk;
        }
        case 'h': saved_record_ = record_; return kOk;
        case 'g':
        case 'i': {
            const std::string rate = record_.substr(4, 2);
            // "g" recalls the record kept by "h", "i" builds the factory one; both then take over
            // the format from the result.
            record_ = line[0] == 'g' ? saved_record_ : factorySetupRecord(own_baud_);
            // The line rate changes only through a record after "k".
            record_.replace(4, 2, rate);
            format_ = formatOfRecord(record_).value_or(StreamFormat::IntelHex);
            return kOk;
        }
        case 'B':
        case 'P':
        case 'V':
        case 'L':
        case 's':
        case 'T':
        case 'x':
        case 'y': return deviceOperation(line[0], work);
        case 'S':
        case '^':
        case 'c':
        case 'd':
        case '\\':
        case '>':
        case '?': return ramOperation(line[0], work);
        case 'O': return outputBlock(work);
        case 'l': return listing();
        default: return refuse(kParameters);
        }
    }
    if (line.size() == 2 && line[1] == ']' && line[0] >= '0' && line[0] <= '8') {
        // The digit packs a mode item and its choice: "5]" gives 5 / 3 = 1 and 5 % 3 = 2, the
        // short listing of item 18.
        const int n = line[0] - '0';
        modes_[static_cast<std::size_t>(n / 3)] = n % 3;
        return kOk;
    }
    for (const auto& f : kFormats) {
        if (line.size() == 2 && line[0] == f.letter && line[1] == 'A') {
            format_ = f.format;
            // The record is kept in step, so "j" shows a format selected by its command.
            record_.replace(2, 2, f.record_code);
            return kOk;
        }
    }
    // One-character lines have all returned above, so `head` holds at least one character here.
    const char suffix = line.back();
    const std::string head = line.substr(0, line.size() - 1);
    if (suffix == '@') {
        if (!findSimDevice(head)) return refuse(kDeviceError);
        device_code_ = head;
        return kOk;
    }
    if (suffix == '<' || suffix == ';' || suffix == ':' || suffix == 'W' || suffix == '=')
        return registerCommand(head, suffix);
    return refuse(kParameters);
}

std::string SimulatedProgrammer::registerCommand(const std::string& digits, char suffix) {
    // Eight digits are the most that fit in 32 bits. A refused value leaves its register as it
    // was.
    if (!allHex(digits) || digits.size() > 8) return refuse(kParameters);
    const std::uint32_t v = hexNumber(digits);
    switch (suffix) {
    case '<':
        if (v >= ram_.size()) return refuse(kParameters);
        ram_start_ = v;
        break;
    case ';':
        // The length may exceed the RAM fitted; outputBlock and the block commands that need it
        // check the range themselves.
        if (v > 0x100000u) return refuse(kParameters);
        length_ = v;
        break;
    // Taken unchecked, because its meaning varies: a word address in the device, the upper limit
    // for "d", or the destination for "\".
    case ':': device_start_ = v; break;
    case 'W': file_start_ = v; break;
    default:  // '='
        // One bit per socket, so 5 selects sockets 1 and 3, and selecting none is refused.
        if (v == 0 || v > 0xF) return refuse(kParameters);
        mask_ = v;
        break;
    }
    return kOk;
}

const SimDeviceType* SimulatedProgrammer::selected() const { return findSimDevice(device_code_); }

int SimulatedProgrammer::bytesPerWord() const {
    const SimDeviceType* d = selected();
    return d && d->width == 16 ? 2 : 1;
}

std::uint8_t SimulatedProgrammer::erasedByte() const { return erasedOf(selected()); }

bool SimulatedProgrammer::separateBlocks() const { return record_.substr(42, 2) == "00"; }

Duration SimulatedProgrammer::workFor(std::uint64_t bytes) const {
    // Scales the time per 1024 bytes and rounds down; the product is formed in 64 bits.
    return Duration{static_cast<Duration::rep>(
        static_cast<std::uint64_t>(config_.time_per_kbyte.count()) * bytes / 1024)};
}

// Runs one operation over each selected socket and succeeds if at least one of them passes. The
// reply holds a mask of the sockets that passed and one checksum for each.
std::string SimulatedProgrammer::deviceOperation(char op, Duration& work) {
    const SimDeviceType* d = selected();
    if (!d) return fail(kDaOrFam);
    // The erase and EEPROM test commands ignore the start and length registers and cover the
    // device from its first word.
    const bool whole = op == 'x' || op == 'y';
    if (whole && !d->eeprom) return fail(kDeviceError);
    const std::size_t bpw = static_cast<std::size_t>(bytesPerWord());
    std::uint64_t first = whole ? 0 : device_start_;
    std::uint64_t words = whole ? d->words : length_;
    // With 800 (hex) words and a start of 700, a length of 0 becomes 100 words.
    if (words == 0 && first < d->words) words = d->words - first;  // 0: to the end of the device
    if (first + words > d->words) return refuse(kParameters);
    const std::size_t n = static_cast<std::size_t>(words) * bpw;  // bytes of each device
    const std::size_t dev_off = static_cast<std::size_t>(first) * bpw;
    const bool uses_ram = op == 'P' || op == 'V' || op == 'L' || op == 'T';
    if (uses_ram) {
        // With separate blocks, room for all four is required whatever the mask, because socket
        // k's block lies k * n bytes in: blocks of 400 (hex) bytes need 1000 from the start.
        const std::uint64_t span = std::uint64_t{ram_start_} + n * (separateBlocks() ? 4 : 1);
        if (span > ram_.size()) return refuse(kParameters);
    }
    const std::uint8_t erased = erasedByte();
    unsigned ok_mask = 0;
    std::string sums;
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (!(mask_ & (1u << k))) continue;
        Socket& s = sockets_[k];
        // A socket that cannot take part adds its bit and is passed over, so the remaining ones
        // are still worked on.
        if (s.code.empty()) {
            bits |= kDeviceError;
            continue;
        }
        if (s.code != device_code_) {
            const SimDeviceType* held = findSimDevice(s.code);
            // A type of another data width is told apart from a merely different type; a code the
            // table does not know counts as the latter.
            bits |= held && held->width != d->width ? kIncorrectDa : kDeviceError;
            continue;
        }
        std::uint8_t* dev = s.data.data() + dev_off;
        std::uint8_t* ram = ram_.data() + ram_start_ + (separateBlocks() ? k * n : 0);
        bool ok = true;
        switch (op) {
        case 'B':
            ok = std::all_of(dev, dev + n, [erased](std::uint8_t b) { return b == erased; });
            if (!ok) bits |= kNotErased;
            break;
        case 'P':
            // The whole block is tested before anything is written, so a refused device keeps its
            // data.
            ok = programmable(*d, dev, ram, n);
            if (ok) std::memcpy(dev, ram, n);
            else bits |= kCannotProgram;
            break;
        case 'V':
            // An armed mismatch fails the socket even though its data is equal.
            ok = std::memcmp(dev, ram, n) == 0 && !(verify_mismatch_ & (1u << k));
            if (!ok) bits |= kDeviceMismatch;
            break;
        // When the sockets share one block, each load overwrites the one before it, and the last
        // socket loaded remains in RAM.
        case 'L': std::memcpy(ram, dev, n); break;
        case 'T':
            ok = programmable(*d, dev, ram, n);
            if (!ok) bits |= kNotProgrammable;
            break;
        case 'x':
        case 'y': std::fill(dev, dev + n, erased); break;
        default:  // 's'
            break;
        }
        if (!ok) continue;
        ok_mask |= 1u << k;
        // Sums follow in rising socket order, so the reader pairs them with the mask bits from bit
        // 0 up. The work time adds up over the sockets.
        sums += hexText(checksum(dev, n), 4) + " ";
        work += workFor(n);
    }
    // Disarms all sockets, including those this verify did not select.
    if (op == 'V') verify_mismatch_ = 0;
    status_ |= bits;
    // With some sockets passing, the others' errors are found only through the mask and "F". The
    // fallback bit serves a configured mask of 0, where no socket was tried.
    if (ok_mask == 0) return fail(bits ? bits : kDeviceError);
    return hexByte(static_cast<std::uint8_t>(ok_mask)) + " " + sums + kOk;
}

std::string SimulatedProgrammer::ramOperation(char op, Duration& work) {
    // The length register counts words of the selected device, so a 16-bit type doubles it to
    // bytes.
    const std::uint64_t n = std::uint64_t{length_} * static_cast<std::uint64_t>(bytesPerWord());
    const std::uint64_t a = ram_start_;
    const std::uint64_t size = ram_.size();
    work = workFor(n);
    switch (op) {
    case 'S': {
        unsigned sum = 0;
        for (std::uint64_t i = 0; i < n; ++i) sum += ramAt(a + i);
        return " " + hexText(sum & 0xFFFFu, 4) + kOk;
    }
    case '^':
        for (std::uint64_t i = 0; i < n; ++i) ramAt(a + i) = erasedByte();
        return kOk;
    case 'c':
        for (std::uint64_t i = 0; i < n; ++i)
            ramAt(a + i) = static_cast<std::uint8_t>(~ramAt(a + i));
        return kOk;
    default: break;
    }
    std::uint8_t* base = ram_.data();
    // The commands below work through raw pointers and need the block to lie wholly within RAM;
    // those above went through ramAt byte by byte.
    if (a + n > size) return refuse(kParameters);
    if (op == 'd') {
        // Removes the block and closes the gap up to the upper limit; the freed end is erased.
        const std::uint64_t limit = device_start_;
        if (limit < a + n || limit > size) return refuse(kParameters);
        // In hex, a start of 100, a length of 10 and a limit of 200 move 110-1FF down to 100 and
        // erase 1F0-1FF. The ranges can overlap, hence memmove.
        std::memmove(base + a, base + a + n, static_cast<std::size_t>(limit - a - n));
        std::fill(base + limit - n, base + limit, erasedByte());
        return kOk;
    }
    if (op == '\\') {
        const std::uint64_t to = device_start_;
        if (to + n > size) return refuse(kParameters);
        std::memmove(base + to, base + a, static_cast<std::size_t>(n));
        return kOk;
    }
    // Split ("?"): the even-address bytes of the block to its first half, the odd ones to its
    // second half. Shuffle (">"): the reverse. An odd last byte stays in place.
    const std::size_t half = static_cast<std::size_t>(n / 2);
    // Works from a copy, since rearranging in place would overwrite bytes not yet read. Split
    // turns 00 01 02 03 into 00 02 01 03, and shuffle turns that back.
    std::vector<std::uint8_t> block(base + a, base + a + n);
    for (std::size_t i = 0; i < half; ++i) {
        if (op == '?') {
            base[a + i] = block[2 * i];
            base[a + half + i] = block[2 * i + 1];
        } else {
            base[a + 2 * i] = block[i];
            base[a + 2 * i + 1] = block[half + i];
        }
    }
    return kOk;
}

std::string SimulatedProgrammer::outputBlock(Duration& work) {
    // Here the length counts bytes, whatever the width of the selected device.
    if (std::uint64_t{ram_start_} + length_ > ram_.size()) return refuse(kParameters);
    const std::vector<std::uint8_t> data(ram_.begin() + ram_start_,
                                         ram_.begin() + ram_start_ + length_);
    work = workFor(length_);
    switch (format_) {
    // The records are addressed from the file start register, independently of where the block
    // lies in RAM.
    case StreamFormat::IntelHex: return "\r\n" + encodeIntelHex(data, file_start_) + kOk;
    case StreamFormat::Motorola: return "\r\n" + encodeMotorola(data, file_start_) + kOk;
    case StreamFormat::Binary: break;
    }
    // Raw bytes go out with no length or escape; the data may itself contain the terminator, so
    // the PC has to count.
    return std::string(data.begin(), data.end()) + kOk;
}

std::string SimulatedProgrammer::listing() {
    // Display modes of setup item 18: 0 hex, 1 hex and characters (160 bytes, 16 per line),
    // 2 hex and characters (40 bytes, 8 per line). Every line ends with a blank before CR LF,
    // so no line can end like a reply terminator.
    const int mode = modes_[1];
    const std::size_t count = mode == 2 ? 40 : 160;
    const std::size_t per_line = mode == 2 ? 8 : 16;
    std::string out;
    for (std::size_t line = 0; line < count / per_line; ++line) {
        // Line addresses wrap to the start of RAM, so a listing near the top still has its full
        // number of lines.
        const std::uint64_t at = (std::uint64_t{ram_start_} + line * per_line) % ram_.size();
        out += hexText(static_cast<std::uint32_t>(at), 5) + "  ";
        std::string chars;
        for (std::size_t i = 0; i < per_line; ++i) {
            const std::uint8_t b = ramAt(at + i);
            out += hexByte(b) + " ";
            chars.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.');
        }
        if (mode != 0) out += " " + chars + " ";
        out += "\r\n";
    }
    return out + kOk;
}

std::string SimulatedProgrammer::takeRecord(const std::string& line) {
    // A refused record changes nothing.
    if (line.size() != 64 || !allHex(line)) return refuse(kParameters);
    record_ = upper(line);
    // An unknown format code is stored in the record, but the working format stays.
    if (const auto format = formatOfRecord(record_)) format_ = *format;
    const int rate = baudOfCode(static_cast<int>(hexNumber(record_.substr(4, 2))));
    // Just noted here; reply makes the switch after the acknowledgement has been queued at the old
    // rate.
    if (rate && rate != own_baud_) baud_after_reply_ = rate;
    return kOk;
}

// ---- streams ----

void SimulatedProgrammer::streamByte(char c, TimePoint t) {
    // One byte more than the cut is kept, so endStream can tell a stream of exactly that length
    // from a longer one.
    if (stream_log_.size() < kLogCut + 1) stream_log_.push_back(c);
    if (mode_ == Mode::StreamBinary) {
        stream_byte_at_ = t;
        const std::uint64_t at = std::uint64_t{ram_start_} + stream_count_;
        // Bytes beyond the end of RAM are not stored but still counted, so the stream ends at its
        // proper length.
        if (at < ram_.size()) ram_[at] = static_cast<std::uint8_t>(c);
        if (++stream_count_ >= length_) endStream(t, true);
        return;
    }
    // A CR ends a text stream at once, even without an end record; inside a record it also counts
    // as a data error. Nothing is left to drain, as the CR was the terminator.
    if (c == '\r') {
        if (decoder_->inRecord()) stream_bits_ |= kPortData;
        endStream(t, false);
        return;
    }
    // A bad record does not stop the stream: its bit is remembered, later records are still
    // stored, and the failure is reported at the end.
    switch (decoder_->feed(c)) {
    case RecordDecoder::Step::More: return;
    case RecordDecoder::Step::BadChecksum: stream_bits_ |= kPortChecksum; return;
    case RecordDecoder::Step::Malformed: stream_bits_ |= kPortData; return;
    case RecordDecoder::Step::Record: break;
    }
    const DecodedRecord& r = decoder_->record();
    if (r.kind == DecodedRecord::Kind::End) {
        endStream(t, true);
        return;
    }
    if (r.kind != DecodedRecord::Kind::Data) return;
    // With a file start of 100 and a record at FE (hex), the first two bytes have offsets -2 and
    // -1 and are dropped, and the third goes to the RAM start. The offset is signed for this
    // reason.
    for (std::size_t i = 0; i < r.data.size(); ++i) {
        // Data outside the window [file start, + length) is not taken.
        const std::int64_t off = static_cast<std::int64_t>(r.address) +
                                 static_cast<std::int64_t>(i) -
                                 static_cast<std::int64_t>(file_start_);
        if (off < 0 || off >= static_cast<std::int64_t>(length_)) continue;
        const std::uint64_t at = std::uint64_t{ram_start_} + static_cast<std::uint64_t>(off);
        if (at < ram_.size()) ram_[at] = r.data[i];
    }
}

// With `drain` set, what follows is discarded up to a CR; without it the next byte begins a
// command. The decoder is destroyed here, so a caller must not use its record afterwards.
void SimulatedProgrammer::endStream(TimePoint t, bool drain) {
    mode_ = drain ? Mode::Drain : Mode::Command;
    line_.clear();
    drained_ = 0;
    decoder_.reset();
    std::string logged = stream_log_;
    if (logged.size() > kLogCut) logged = logged.substr(0, kLogCut) + "...";
    if (!logged.empty()) addLog(TrafficEntry::Kind::Received, logged, t);
    stream_log_.clear();
    status_ = stream_bits_;
    // stream_count_ grows in BINARY streams alone, so a text stream is answered after the thinking
    // time without any working time.
    reply(stream_bits_ ? "F\r\n" : kOk, t, workFor(stream_count_));
}

}  // namespace orbi
