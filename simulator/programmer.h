#pragma once
// The simulated model 743 set programmer: user RAM, four sockets, a device table, a setup
// record, and the line protocol of the real machine, as pure code over bytes and a clock.
// It is the far end of a serial line (LinePeer): FakeSerialPort drives it in virtual time in
// tests, and sim743 drives it on a pseudo-terminal in real time.
//
// Line protocol. Every command line ends with CR (an LF before a line is skipped; a CR alone
// is ignored). Replies end with ">" CR LF (success), "?" CR LF (refused: unknown command, bad
// parameter) or "F" CR LF (an operation failed); "F" then answers the status word of the last
// command as 8 hex digits and ">" CR LF. Every command except "F" clears the status word.
// Replies of the commands, with their content in the positions the console reads:
//   "H" ">"                      "G" version, 4 characters         "[" " " + 4-digit code
//   "u" mask, 2 hex digits       "j" setup record, 64 hex digits   "M" RAM top, 4 or 5 hex digits
//   "R" top/width/flag, e.g. "7FFF/8/1" (flag 1: erased words read FF)
//   "S" " " + 4 hex digits of the RAM checksum
//   device operations: success mask (2 hex digits), " ", then per successful socket 4 hex
//   digits of its checksum and " "; all replies then end with the terminator.
// Checksums are the 16-bit sum of the bytes concerned.
// Registers: value + "<" RAM start, ";" length, ":" device start (also the upper limit of a
// delete and the destination of a move), "W" file start address; 1 to 8 hex digits.
// Lengths are in device words for the operations (a 16-bit device moves 2 bytes per word)
// and in bytes for the streams "O", "I" and the listing "l".
// Streams: "O" answers the block [RAM start, + length) in the format in force (CR LF, the
// records, the end record, ">" CR LF; or the raw bytes and ">" CR LF); the log notes
// "output delivered" once its last byte has gone out. "I" takes records
// (no line ends needed between them) until the end record or a CR, or exactly `length` raw
// bytes, and answers then; input up to the next CR after a stream that ended by itself is
// taken as the end of the stream and dropped (noted in the log with its count of characters
// and its first 256). A BINARY stream that brings no byte for
// kStreamIdle ends there with "F" (status bit 12, port data), as a receiver gives up on a
// sender that stopped.
// Line rates: the PC side's rate is told through pcLineSettings; a reply is delivered only
// while the PC side runs at the programmer's own rate (bytes due at another rate are lost).
// A setup record taken after "k" whose positions 5-6 hold another valid rate code moves the
// programmer to that rate once the reply to the record has gone out.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/line_peer.h"
#include "simulator/device_table.h"
#include "simulator/records.h"

namespace orbi {

// What a socket holds at start (or after putDevice).
struct SocketStart {
    std::string device_code;  // empty: the socket is empty
    bool blank = true;        // all words erased, else the sample content of sampleDeviceData
};

struct SimulatorConfig {
    std::uint32_t ram_size = 128 * 1024;                 // bytes; 1 KB to 1 MB
    std::array<SocketStart, 4> sockets{};                // socket 1 first
    std::string device_code = "110C";                    // selected device type ("" for none)
    unsigned socket_mask = 0xF;                          // bit 0 = socket 1
    std::string version = "2140";                        // answered by "G", 4 characters
    int baud = 9600;                                     // own line rate: 110 ... 9600
    Duration think_time = std::chrono::milliseconds(3);  // before each reply
    bool pacing = true;                                  // 10 bits per character at the own rate
    Duration time_per_kbyte = std::chrono::microseconds(200);  // operations, per KB handled
    std::string setup_record;       // 64 hex digits; empty: the factory record
    std::size_t log_limit = 20000;  // traffic log entries kept (oldest dropped)
};

// One entry of the traffic log.
struct TrafficEntry {
    enum class Kind { Received, Sent, Note };
    Kind kind;
    std::string bytes;  // a line without its CR, a whole reply, a stream, or a note text
    TimePoint at;       // when the line was complete / the reply was due to start
};

// Bytes as printable text: "\r", "\n", "\\", "\xHH" for other bytes outside 0x20-0x7E.
std::string escapeBytes(std::string_view bytes);
// One line of the log's text form: "> H", "< >\r\n", "# note". Long data is cut after 4096
// bytes with " ... (N more bytes)".
std::string formatEntry(const TrafficEntry& e);

// The sample content of a non-blank device: byte i is (i mod 256) XOR 0xA5 XOR socket
// (socket 1 to 4), `bytes` long.
std::vector<std::uint8_t> sampleDeviceData(std::size_t bytes, int socket);

// The byte at `address` of the RAM pattern `seed` (loadRamPattern): the top byte of
// (address + 1) x 0x9E3779B1 + seed x 0x85EBCA6B, modulo 2^32. Every byte value occurs, and
// the sequence holds prompt-like runs (">" CR LF) only by chance.
inline std::uint8_t ramPatternByte(std::uint32_t address, std::uint32_t seed) {
    const std::uint32_t v = (address + 1u) * 0x9E3779B1u + seed * 0x85EBCA6Bu;
    return static_cast<std::uint8_t>(v >> 24);
}

// The factory setup record (64 hex digits) for a programmer at `baud`.
std::string factorySetupRecord(int baud);
// Record code of positions 5-6 for a rate (0x0D for 9600), 0 for none; and back (0 for none).
int baudCode(int baud);
int baudOfCode(int code);

enum class ReplyFault {
    Short,        // only the first 2 characters of the reply (it never completes)
    Malformed,    // the reply's content replaced by "#%&/" and the success terminator
    StrayPrompt,  // the reply is followed, kStrayGap after its end, by a stray ">" CR LF
    Late,         // the reply begins kLateBy later than it would: after the three probes
                  // of a connection check at 9600 baud have timed out
};
constexpr Duration kStrayGap = std::chrono::milliseconds(50);
constexpr Duration kLateBy = std::chrono::milliseconds(1000);

class SimulatedProgrammer final : public LinePeer {
public:
    explicit SimulatedProgrammer(SimulatorConfig config = {});

    // LinePeer
    void pcLineSettings(int baud, TimePoint now) override;
    void receive(std::string_view bytes, TimePoint now) override;
    std::string transmit(TimePoint now) override;
    std::optional<TimePoint> nextByteTime() override;

    // Run-time control. Each takes effect for the lines processed after it; setSilent,
    // hangUp and setBaud also drop a reply not yet delivered.
    void setSilent(bool on);              // lines are logged, not acted on
    void failNext(std::uint32_t status);  // next command fails with this status word
    // The next VERIFY finds the device in `socket` (1 to 4) differing from the RAM.
    void mismatchNextVerify(int socket);
    // The next reply is faulty as `fault` says; with a `line`, the next reply to that line
    // (as it arrives, without its CR).
    void faultNext(ReplyFault fault, std::string line = {});
    // Sends a stray ">" CR LF at `now`, answering no line (a programmer that prompts again by
    // itself).
    void sendStrayPrompt(TimePoint now);
    // Answer the raw "k" that announces a setup record with ">" CR LF (a programmer that
    // answers every line); the record that follows is answered as always.
    void setAnswerAnnouncement(bool on) { answer_announcement_ = on; }
    void setPieces(bool on, Duration gap = std::chrono::milliseconds(20));  // replies in 3 pieces
    void hangUp();  // drops all traffic until reconnect()
    void reconnect();
    void setBaud(int baud);  // own line rate; 0 or an unknown rate is ignored
    void setThinkTime(Duration d);
    void setPacing(bool on);
    // Socket 1..4: a device of `code` (need not be in the table), blank or with the sample
    // content; or given content (cut or padded with the erased value to the device size).
    void putDevice(int socket, const std::string& code, bool blank);
    void putDeviceData(int socket, const std::string& code, std::vector<std::uint8_t> data);
    void removeDevice(int socket);
    // Selects a device type from the programmer's own side (as at its keypad); false for a
    // code the device table does not know.
    bool selectDevice(const std::string& code);
    // Fills the whole user RAM with the pattern `seed` (ramPatternByte).
    void loadRamPattern(std::uint32_t seed);

    // Inspection.
    std::vector<std::uint8_t>& ram() { return ram_; }
    const std::vector<std::uint8_t>& ram() const { return ram_; }
    // Content of socket 1..4, or nullptr when empty.
    const std::vector<std::uint8_t>* socketData(int socket) const;
    int baud() const { return own_baud_; }
    bool pacing() const { return pacing_; }
    std::uint32_t statusWord() const { return status_; }
    const std::string& setupRecord() const { return record_; }
    const std::string& deviceCode() const { return device_code_; }
    unsigned socketMask() const { return mask_; }
    StreamFormat format() const { return format_; }
    int displayMode() const { return modes_[1]; }  // 0..2: "3]" ... "5]"
    bool hungUp() const { return hung_up_; }

    const std::deque<TrafficEntry>& log() const { return log_; }
    std::string logText() const;  // formatEntry of every entry, one per line
    // Called with every new entry (sim743 writes them to its log file).
    void setLogSink(std::function<void(const TrafficEntry&)> sink) { sink_ = std::move(sink); }

    // Limits that keep any byte sequence bounded.
    static constexpr std::size_t kMaxLine = 256;         // longer lines are refused whole
    static constexpr std::size_t kMaxPending = 1 << 23;  // reply bytes not yet delivered; input
                                                         // beyond this is dropped
    static constexpr Duration kStreamIdle = std::chrono::seconds(3);

private:
    struct Socket {
        std::string code;                // empty: no device
        std::vector<std::uint8_t> data;  // words x bytes per word
    };
    // A run of reply bytes: byte i is due at start + (i + 1) character times (at start when
    // not paced), sent at the rate `baud`. Each due time is reckoned from the start, not
    // from the byte before, so a long run keeps its rate exactly (a character time in whole
    // microseconds would be up to 1 us short each).
    struct OutChunk {
        TimePoint start;
        bool paced;
        int baud;
        std::string bytes;
        std::size_t pos = 0;    // bytes before this are delivered or lost
        std::string done_note;  // noted in the log when the last byte has gone
        TimePoint dueOf(std::size_t i) const;
        // Bytes due by `now`.
        std::size_t dueBy(TimePoint now) const;
    };
    enum class Mode { Command, Record, StreamText, StreamBinary, Drain };

    void processByte(char c, TimePoint t);
    void handleLine(const std::string& line, TimePoint t);
    std::string execute(const std::string& line, Duration& work);
    // The failure armed by failNext, answered in place of the line at `t`; false when none
    // is armed.
    bool answerArmedFailure(TimePoint t);
    void streamByte(char c, TimePoint t);
    void endStream(TimePoint t, bool drain);
    void reply(std::string text, TimePoint t, Duration work = Duration{0});
    // Queues `bytes` to go out from `start` at the own rate (paced or not) and returns when
    // the last of them is due, which free_at_ then holds; `done_note` is logged once they
    // have gone.
    TimePoint queueOut(TimePoint start, std::string bytes, std::string done_note = {});
    void resolveDue(TimePoint now);
    void addLog(TrafficEntry::Kind kind, std::string bytes, TimePoint at);

    // Command groups; each returns the reply.
    std::string registerCommand(const std::string& digits, char suffix);
    std::string deviceOperation(char op, Duration& work);
    std::string ramOperation(char op, Duration& work);
    std::string outputBlock(Duration& work);
    std::string listing();
    std::string takeRecord(const std::string& line);
    std::string refuse(std::uint32_t bits);
    std::string fail(std::uint32_t bits);

    const SimDeviceType* selected() const;
    int bytesPerWord() const;
    std::uint8_t erasedByte() const;
    bool separateBlocks() const;  // setup item 15 at its first choice
    std::uint8_t& ramAt(std::uint64_t address) { return ram_[address % ram_.size()]; }
    Duration workFor(std::uint64_t bytes) const;

    SimulatorConfig config_;
    std::vector<std::uint8_t> ram_;
    std::array<Socket, 4> sockets_;
    std::string device_code_;
    unsigned mask_;
    std::string record_;
    std::string saved_record_;
    StreamFormat format_ = StreamFormat::IntelHex;
    std::array<int, 3> modes_{0, 0, 0};  // items 17, 18, 19
    std::uint32_t ram_start_ = 0, length_ = 0, device_start_ = 0, file_start_ = 0;
    std::uint32_t status_ = 0;

    int own_baud_;
    int pc_baud_ = 0;
    Duration think_;
    bool pacing_;
    bool silent_ = false;
    bool hung_up_ = false;
    bool pieces_ = false;
    Duration piece_gap_{20000};
    std::optional<std::uint32_t> fail_next_;
    unsigned verify_mismatch_ = 0;  // sockets the next VERIFY finds differing
    std::optional<ReplyFault> fault_next_;
    std::string fault_line_;  // fault_next_ waits for the reply to this line
    std::string answering_;   // the line being answered ("" for other replies)
    bool answer_announcement_ = false;
    int baud_after_reply_ = 0;

    // Input side.
    Mode mode_ = Mode::Command;
    std::string line_;
    std::size_t drained_ = 0;  // characters dropped after a stream (Mode::Drain)
    bool line_overflow_ = false;
    bool overrun_noted_ = false;
    TimePoint free_at_{};  // when the last scheduled reply has gone out
    std::optional<RecordDecoder> decoder_;
    std::string stream_log_;
    std::uint32_t stream_count_ = 0;  // binary bytes taken
    TimePoint stream_byte_at_{};      // when the last byte of a stream came
    std::uint32_t stream_bits_ = 0;   // status bits found in the stream

    // Output side.
    std::deque<OutChunk> out_;
    std::size_t out_bytes_ = 0;  // bytes in out_ (for the cap)
    std::string ready_;          // delivered, not yet taken by transmit()
    TimePoint ready_at_{};
    bool dropping_ = false;

    std::deque<TrafficEntry> log_;
    std::function<void(const TrafficEntry&)> sink_;
};

}  // namespace orbi
