#include "transfer/file_transfer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/exchange.h"
#include "platform/screen.h"
#include "link/protocol.h"
#include "link/reply_assembly.h"
#include "transfer/chunk_cut.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "records/abandon.h"
#include "records/hex.h"
#include "records/messages.h"
#include "records/parameter_memory.h"
#include "records/serial_formats.h"
#include "ui/exchange_events.h"

namespace orbi {

namespace {

constexpr std::uint32_t kChunk = 2048;      // largest block of one RECEIVE exchange
constexpr std::size_t kBinaryRecord = 128;  // TRANSMIT reads and sends BINARY files so
// How long an Escape during the stream waits for the programmer's answer once the line has
// carried the record on its way.
constexpr Duration kAnswerGrace = std::chrono::milliseconds(50);
constexpr char kPadding = '\xFF';
constexpr char kEndOfText = '\x1A';  // Ctrl-Z

template <class F>
auto onTransferFile(F&& body) {
    return atSite(FailureSite::TransferFile, std::forward<F>(body));
}

// Partial files beyond the first: "NAME.$01" to "NAME.$99".
constexpr int kMorePartialNames = 99;

// False for an empty file; a file that cannot be looked at counts as holding data, so it is
// kept.
bool holdsData(FileSystem& files, const std::string& name) {
    try {
        return files.openRead(name)->length() != 0;
    } catch (const PlatformError&) {
        return true;
    }
}

// Refuses a target a RECEIVE could not make or replace: only a regular file the user may
// write, or nothing, in a folder that takes a new file, is.
void requireReplaceable(FileSystem& files, const std::string& target) {
    const FileKind kind = files.kindOf(target);
    if (kind != FileKind::Absent && kind != FileKind::Regular)
        throw PlatformError(Failure::BadFileName, target + ": not a regular file");
    files.checkCanCreate(target);
}

// The file a RECEIVE into `target` writes into: partialFileName's, unless a file holding data
// stands there (kept from an earlier RECEIVE, which named it): then the first free one of
// NAME.$01 to NAME.$99, so that nothing kept is written over. An empty one holds nothing and
// counts as free (`remove_empty` removes it). Anything but a regular file in the place of the
// name taken is refused. Throws BadFileName when no name is free.
std::string choosePartialName(FileSystem& files, const std::string& target, bool remove_empty) {
    const std::string first = partialFileName(target);
    const std::string stem = first.substr(0, first.size() - 3);  // up to and with "."
    for (int n = 0; n <= kMorePartialNames; ++n) {
        const std::string name =
            n == 0 ? first : stem + "$" + std::to_string(n / 10) + std::to_string(n % 10);
        if (sameFileName(name, target)) continue;
        const FileKind kind = files.kindOf(name);
        if (kind == FileKind::Absent) return name;
        if (kind != FileKind::Regular)
            throw PlatformError(Failure::BadFileName, name + ": not a regular file");
        if (holdsData(files, name)) continue;
        if (remove_empty) files.remove(name);
        return name;
    }
    throw PlatformError(Failure::BadFileName, first + " and " + stem + "$01 to " + stem +
                                                  "$99 all hold data kept earlier");
}

// The file a RECEIVE writes into until it has succeeded; see partialFileName. It is made
// new, never through a link nor over anything there, and replaces the target only when the
// target is a regular file or nothing.
class PartialFile {
public:
    PartialFile(FileSystem& files, std::string target) : files_(files), target_(std::move(target)) {
        onTransferFile([&] {
            requireReplaceable(files_, target_);
            name_ = choosePartialName(files_, target_, true);
            out_ = files_.createNew(name_);
        });
    }
    ~PartialFile() {
        try {
            keep();
        } catch (...) {
            // Only on a way out that is reporting a failure of its own.
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& name() const { return name_; }
    // The bytes appended so far.
    long long written() const { return written_; }

    // The data goes to the disk chunk by chunk, so a transfer holds no more than one.
    void append(std::string_view data) {
        onTransferFile([&] {
            out_->write(data);
            out_->flush();
        });
        written_ += static_cast<long long>(data.size());
    }
    // Closes the file and puts it in the target's place.
    void commit() {
        onTransferFile([&] {
            out_->close();
            files_.rename(name_, target_);
        });
        done_ = true;
    }
    // After a failed transfer: closes the file and keeps it when it holds data, giving its
    // name; an empty one is removed. What reached the disk counts (a write that failed on a
    // full disk may have put part of its bytes there).
    std::optional<std::string> keep() {
        if (done_) return std::nullopt;
        done_ = true;
        try {
            out_->close();
        } catch (const PlatformError&) {
            // What reached the disk is kept; the failure that ended the transfer is reported.
        }
        if (!holdsData(files_, name_)) {
            files_.remove(name_);
            return std::nullopt;
        }
        kept_ = name_;
        return name_;
    }
    // The name of the file keep() kept; empty while none is.
    const std::string& kept() const { return kept_; }

private:
    FileSystem& files_;
    std::string target_;
    std::string name_;
    std::unique_ptr<OutputFile> out_;
    long long written_ = 0;
    bool done_ = false;
    std::string kept_;
};

// The name of what a failed RECEIVE kept, drawn at once: the way out may be the end of the
// program (a termination signal), whose last screen must show it.
void showKept(Exchange& x, const std::string& name) {
    if (name.empty()) return;
    x.screen.endLine();
    x.screen.write("** RECEIVED DATA KEPT IN  - " + name);
    x.screen.endLine();
    x.screen.flush();
}

// What an operator is told of a chunk that is not one: a text chunk without the framing of
// its format, or a BINARY chunk of another length than `chunk` (or without the prompt).
std::string badChunkWords(SerialFormat format, std::string_view reply, std::uint32_t chunk) {
    if (format != SerialFormat::Binary) {
        std::string name = formatName(format);
        name.erase(name.find_last_not_of(' ') + 1);
        return "CHUNK WITHOUT THE FRAMING OF " + name;
    }
    if (!endsWithTerminator(reply)) return "BINARY CHUNK WITHOUT THE PROGRAMMER'S PROMPT";
    const auto bytes = static_cast<std::uint32_t>(reply.size() - kTerminatorLength);
    return "BINARY CHUNK OF " + formatHex5(bytes) + " BYTES, " + formatHex5(chunk) + " ASKED FOR";
}

// A chunk without the framing of its format ends the RECEIVE with a message: the data kept
// so far is named, then the programmer's status when it has a message (a failure reply has
// had its status asked for already), else the failure handler's "ERROR" line with the words
// of badChunkWords.
[[noreturn]] void endBadChunk(Exchange& x, const Reply& reply, std::uint32_t chunk,
                              PartialFile& file) {
    if (x.screen.column() != 1) x.screen.endLine();
    showKept(x, file.keep().value_or(""));
    const ShownMessage status = reply.succeeded() ? queryProgrammerError(x) : reply.status;
    if (status) throw CommandAbandoned{status};
    // The handler writes its line on row 24: a blank row keeps what stood above it in view.
    x.screen.endLine();
    throw PlatformError(Failure::Other, badChunkWords(x.link.settings.format, reply.text, chunk),
                        FailureSite::SerialPort);
}

// How many characters the reply to "O" for `chunk` bytes will be, for the progress shown
// while it comes: a BINARY chunk is its bytes and the prompt; a text chunk is guessed from
// the chunk before it (`seen_characters` for `seen_bytes`), and the first from records of
// 16 bytes (45 characters each) and a little framing. Only the progress reads it.
std::uint64_t expectedCharacters(SerialFormat format, std::uint32_t chunk, std::uint64_t seen_bytes,
                                 std::uint64_t seen_characters) {
    if (format == SerialFormat::Binary) return chunk + kTerminatorLength;
    if (seen_bytes != 0) return chunk * seen_characters / seen_bytes;
    return chunk / 16 * 45 + 32;
}

// The chunks of a RECEIVE into `file`; done when all of them came whole.
StepEnd receiveChunks(Exchange& x, const RamBlock& block, PartialFile& file) {
    const SerialFormat format = x.link.settings.format;
    const Reply selected = sendCommand(x, protocol::formatLine(format));
    if (!selected.succeeded()) return stepEnd(selected);
    auto address = static_cast<std::uint32_t>(block.start_address);
    auto remaining = static_cast<std::uint32_t>(std::max(block.byte_count, 0));
    const std::uint32_t total = remaining;
    TransferProgress progress(x.events, "RECEIVE", total);
    std::uint64_t seen_bytes = 0;
    std::uint64_t seen_characters = 0;
    std::uint32_t chunk = std::min(kChunk, remaining);
    std::string end_record;
    for (;;) {
        // The records carry the RAM addresses: the start address is the chunk's own.
        const std::string at = formatHex5(address);
        const Reply lines =
            sendLines(x, {protocol::valueLine(at, protocol::Register::RamStart),
                          protocol::valueLine(at, protocol::Register::FileStart),
                          protocol::valueLine(formatHex5(chunk), protocol::Register::Length)});
        if (!lines.succeeded()) return stepEnd(lines);
        const ReplyOptions whole_chunk(ReplyMode::RawStream, outputBlockEnd(format, chunk));
        progress.expectPart(chunk, expectedCharacters(format, chunk, seen_bytes, seen_characters));
        const Reply reply = sendCommand(x, protocol::kOutputBlock, whole_chunk);
        const ChunkCut cut = cutChunk(format, reply.text, chunk);
        if (!cut.ok) endBadChunk(x, reply, chunk, file);
        file.append(cut.data);
        end_record.assign(cut.end_record);
        address += chunk;
        remaining -= chunk;
        seen_bytes = chunk;
        seen_characters = reply.text.size();
        progress.moved(total - remaining);
        if (remaining == 0) break;
        chunk = std::min(chunk, remaining);
    }
    file.append(end_record);
    return {true, {}};
}

// Opens the file of a TRANSMIT; nullptr for a missing or empty file.
std::unique_ptr<InputFile> openToTransmit(FileSystem& files, const std::string& name) {
    std::unique_ptr<InputFile> in;
    try {
        in = onTransferFile([&] { return files.openRead(name); });
    } catch (const PlatformError& e) {
        if (e.kind != Failure::FileNotFound) throw;
    }
    if (in && onTransferFile([&] { return in->length(); }) > 0) return in;
    return nullptr;
}

// The failure of a file to transmit that ends at byte `end` of the `length` it had when the
// transfer began.
PlatformError cutShort(std::uint64_t end, std::uint64_t length) {
    return PlatformError(Failure::EndOfFile, "the file ended at byte " + std::to_string(end) +
                                                 " of the " + std::to_string(length) +
                                                 " it held when the transfer began");
}

// At the end of a text file: one that another program has cut short since the transfer began
// (it had `length` bytes then) ends before the records it held, its end record among them,
// and fails the transfer (EndOfFile) instead of leaving the programmer waiting for them.
void failIfCutShort(InputFile& in, std::uint64_t length) {
    onTransferFile([&] {
        const std::uint64_t now = in.length();
        if (now < length) throw cutShort(now, length);
    });
}

// The lines of a text file without their line ends, up to a Ctrl-Z, while the programmer
// is silent; each when the one before has nearly left the PC.
// The progress shown is the share of the file read, in bytes of the block of `block` bytes;
// each line end is counted as two characters.
// `sent` grows as the bytes go out, so that it holds them whatever ends the stream.
void streamText(Exchange& x, InputFile& in, std::uint64_t block, TransferProgress& progress,
                long long& sent) {
    const std::uint64_t length = onTransferFile([&] { return in.length(); });
    std::uint64_t read = 0;
    while (waitForLine(x) == LineWait::Free) {
        checkEscape(x);
        std::optional<std::string> line = onTransferFile([&] { return in.readLine(); });
        if (!line) {
            failIfCutShort(in, length);
            break;
        }
        read = std::min(length, read + line->size() + 2);
        const std::size_t end = line->find(kEndOfText);
        if (end != std::string::npos) line->resize(end);
        if (!line->empty()) writeRaw(x, *line);
        sent += static_cast<long long>(line->size());
        if (end != std::string::npos) break;
        if (length != 0) progress.moved(block * read / length);
    }
}

// The next `count` bytes of a BINARY file, which begin at `at` of the `length` it had when the
// transfer began. A file that another program has cut short since then fails the transfer
// (EndOfFile): what it held is no longer what was measured, and the block would go out short.
std::string readBinaryRecord(InputFile& in, std::size_t count, std::uint64_t at,
                             std::uint64_t length) {
    return onTransferFile([&] {
        std::string record = in.read(count);
        if (record.size() < count) throw cutShort(at + record.size(), length);
        return record;
    });
}

// A BINARY file in records of 128 bytes while the programmer is silent, each when the one
// before has nearly left the PC; then the rest of the file and the padding up to `wanted`
// bytes, which go out in any case (paced in the same way). `sent` grows as the bytes go out.
void streamBinary(Exchange& x, InputFile& in, std::uint64_t wanted, TransferProgress& progress,
                  long long& sent) {
    const std::uint64_t length = onTransferFile([&] { return in.length(); });
    const std::uint64_t records = length / kBinaryRecord;
    const std::uint64_t rest = length % kBinaryRecord;
    bool answered = false;
    for (std::uint64_t i = 0; i < records; ++i) {
        answered = waitForLine(x) == LineWait::Answered;
        if (answered) break;
        checkEscape(x);
        const std::string record = readBinaryRecord(in, kBinaryRecord, i * kBinaryRecord, length);
        writeRaw(x, record);
        sent += static_cast<long long>(record.size());
        progress.moved(std::min(wanted, (i + 1) * kBinaryRecord));
    }
    if (rest != 0) {
        const std::string record = readBinaryRecord(in, rest, records * kBinaryRecord, length);
        if (waitForLine(x, !answered) == LineWait::Answered) answered = true;
        writeRaw(x, record);
        sent += static_cast<long long>(record.size());
    }
    for (std::uint64_t padded = length; padded < wanted;) {
        if (waitForLine(x, !answered) == LineWait::Answered) answered = true;
        checkEscape(x);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBinaryRecord, wanted - padded));
        writeRaw(x, std::string(n, kPadding));
        padded += n;
        sent += static_cast<long long>(n);
        progress.moved(padded);
    }
}

// Escape while the file streams (or in the pauses around it): the record on the line is the
// last, nothing more of the file and no padding is sent. A text stream is ended by a CR, and
// the console waits only for the line to carry it and briefly for the programmer's answer,
// which is dropped. A BINARY block ends only when the programmer has its length or gives up:
// nothing is sent into it (a CR would be one more byte of it), and the command ends once the
// block has ended (awaitBlockEnd), so that the next command's lines are not taken as data.
[[noreturn]] void leaveStream(Exchange& x) {
    const bool binary = x.link.settings.format == SerialFormat::Binary;
    if (!binary) {
        writeRaw(x, protocol::kLineEnd);
        dropStreamAnswer(x, kAnswerGrace);
    }
    x.events.interrupted();
    if (binary) awaitBlockEnd(x, protocol::kBinaryBlockGiveUp);
    x.events.interruptionEnded();
    throw CommandAbandoned{};
}

}  // namespace

std::string partialFileName(const std::string& target) {
    const std::size_t folder_end = target.rfind('/') + 1;  // 0 when there is none
    const std::size_t dot = target.rfind('.');
    const bool has_extension = dot != std::string::npos && dot >= folder_end;
    const std::string stem = has_extension ? target.substr(0, dot) : target;
    const std::string extension = has_extension ? target.substr(dot + 1) : std::string();
    return stem + (extension == "$$$" ? ".$$1" : ".$$$");
}

void checkReceiveTarget(FileSystem& files, const std::string& target) {
    onTransferFile([&] {
        requireReplaceable(files, target);
        files.checkCanCreate(choosePartialName(files, target, false));
    });
}

TransferEnd receiveFile(Exchange& x, const ParameterMemory& memory, const RamBlock& block,
                        FileSystem& files, TransferEnd* so_far) {
    TransferEnd own;
    TransferEnd& end = so_far ? *so_far : own;
    end = {};
    EscapeLeavesWaits leave(x.link);
    PartialFile file(files, memory.file_name);
    if (file.name() != partialFileName(memory.file_name)) {
        // The first partial name holds data an earlier RECEIVE kept, and it stays.
        x.screen.endLine();
        x.screen.write("** RECEIVED DATA GOES TO  - " + file.name());
        x.screen.endLine();
    }
    // What was received and kept, told before the way out goes on.
    const auto keep = [&] {
        showKept(x, file.keep().value_or(""));  // nothing when a bad chunk has shown it
        end.bytes = file.written();
        end.kept = file.kept();
    };
    try {
        const StepEnd chunks = receiveChunks(x, block, file);
        if (chunks.done) {
            file.commit();
            end = {true, file.written(), {}, {}};
            return end;
        }
        end.shown = chunks.shown;
    } catch (const EscapePressed&) {
        keep();
        endInterrupted(x, true);
    } catch (...) {
        keep();
        throw;
    }
    keep();
    return end;
}

TransferEnd transmitFile(Exchange& x, const ParameterMemory& memory, const RamBlock& block,
                         FileSystem& files, TransferEnd* so_far) {
    TransferEnd own;
    TransferEnd& end = so_far ? *so_far : own;
    end = {};
    std::unique_ptr<InputFile> in = openToTransmit(files, memory.file_name);
    if (!in) {
        end.shown = reportError(x.messages, x.screen, msg::kFileNotFound);
        return end;
    }
    EscapeLeavesWaits leave(x.link);
    try {
        const Reply lines =
            sendLines(x, {protocol::formatLine(x.link.settings.format),
                          protocol::valueLine(memory.ram_init, protocol::Register::RamStart),
                          protocol::valueLine(block.byte_count_hex, protocol::Register::Length),
                          protocol::valueLine(memory.init_adr, protocol::Register::FileStart)});
        if (!lines.succeeded()) {
            end.shown = lines.status;
            return end;
        }
    } catch (const EscapePressed&) {
        endInterrupted(x, true);
    }
    writeRaw(x, protocol::rawLine(protocol::kInputBlock));
    const auto total = static_cast<std::uint64_t>(std::max(block.byte_count, 0));
    TransferProgress progress(x.events, "TRANSMIT", total);
    try {
        pause(x);
        if (x.link.settings.format == SerialFormat::Binary)
            streamBinary(x, *in, total, progress, end.bytes);
        else streamText(x, *in, total, progress, end.bytes);
        progress.moved(total);
        pause(x);
    } catch (const EscapePressed&) {
        leaveStream(x);
    } catch (const PlatformError&) {
        // The file cannot be read on: the stream is ended and the failure goes to the
        // handler. A text stream ends at a CR; a BINARY block takes nothing more (a CR would
        // be one more byte of it), and the failure goes on once the programmer has ended the
        // block, so that the next command's lines are not taken as its data.
        if (x.link.settings.format == SerialFormat::Binary)
            awaitBlockEnd(x, protocol::kBinaryBlockGiveUp);
        else writeRaw(x, protocol::kLineEnd);
        throw;
    }
    writeRaw(x, protocol::kLineEnd);
    try {
        // A failure reply's status message fails the command.
        end.shown = readReply(x).status;
    } catch (const EscapePressed&) {
        endInterrupted(x, false);
    }
    end.done = true;
    return end;
}

}  // namespace orbi
