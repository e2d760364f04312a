#pragma once
// RECEIVE and TRANSMIT: files between the disk and the programmer's user RAM in the serial
// format in force (INTEL-HEX, MOTOROLA or BINARY). The programmer encodes and decodes the
// records; this side only cuts the framing off each chunk it receives and moves text and
// bytes as they are.
//
// Escape leaves every wait of a transfer. What the programmer still sends is read and
// dropped until the line is quiet (drainLine: a line says so while it goes on; a further
// Escape stops waiting, and the next command waits for the quiet line instead),
// "*** INTERRUPTED ***" is shown and the command ends at the prompt: RECEIVE after showing
// the programmer's status (asked for only on a quiet line), TRANSMIT during its setup lines
// after showing it too, and during the programmer's answer to the end of the stream at once.
// Escape while the file is streamed (or in the pauses around the stream) sends nothing more
// of the file and no padding. A text stream is ended by a CR, and the command ends once the
// line has carried the record on its way and a moment more for the programmer's answer
// (within that record's wire time and 0.2 s at every rate). A BINARY block is ended by the
// programmer alone (its length, or its give-up time of silence): nothing more is sent, and
// the command ends once the programmer has ended it (awaitBlockEnd; a further Escape or
// Ctrl-C leaves that wait, and the next line waits for a quiet line).

#include <string>

#include "records/messages.h"

namespace orbi {

class FileSystem;
struct Exchange;
struct ParameterMemory;
struct RamBlock;

// How a RECEIVE or TRANSMIT that returned ended: done or not, the bytes moved, and the
// message reported on the way (a refused line's status, a missing file's), if any.
struct TransferEnd {
    bool done = false;
    long long bytes = 0;
    std::string kept;  // RECEIVE: the file that keeps the data of one that failed, if any
    ShownMessage shown;
};

// RECEIVE of byte_count bytes from ram_init into the file `file_name`, in chunks of at most
// 2048 bytes. The data goes into a file beside the target (partialFileName) that takes the
// target's place only when every chunk has come: a RECEIVE that fails or is left leaves an
// existing target as it was, and keeps the data received so far in that file, whose name
// is shown ("** RECEIVED DATA KEPT IN  - NAME.$$$"; an empty one is removed). A chunk
// without the framing of its format, or a BINARY chunk of another length than asked for,
// fails the transfer with a message: the programmer's status when it has one
// (CommandAbandoned), else PlatformError(Other), the failure handler's "ERROR" line. A RECEIVE of 0
// bytes fetches one empty block: the file holds the end record alone (text formats) or nothing
// (BINARY). Returns whether every chunk came and the bytes that went into the file. The partial
// file is made new (never through a link, nor over anything standing there) and replaces the target
// only when the target is a regular file the user may write, or nothing (refused before anything is
// sent, as by checkReceiveTarget); a replaced file's permissions stay (FileSystem::rename). A
// partial name that holds data kept earlier is left as it is and the next free one (NAME.$01 ...)
// is taken and shown ("** RECEIVED DATA GOES TO  - NAME.$01"). `so_far`, when given, holds what the
// transfer has come to when a failure, an abandonment or a termination leaves it by an exception
// (the bytes in the file, the file kept), as it holds what it returns.
TransferEnd receiveFile(Exchange& x, const ParameterMemory& memory, const RamBlock& block,
                        FileSystem& files, TransferEnd* so_far = nullptr);

// Refuses, before anything of a RECEIVE is sent, a target that RECEIVE could not make or
// replace: one that is a folder, a link, a device, a FIFO or a socket, or whose partial name
// is taken by such a thing (BadFileName), a file the user may not write (WriteProtected), and
// one in a folder that is missing or takes no new file (the failure making it would meet).
// Makes and removes nothing. Throws PlatformError at
// the transfer file's site.
void checkReceiveTarget(FileSystem& files, const std::string& target);

// TRANSMIT of the file `file_name` into the RAM at ram_init (byte_count bytes, start address
// init_adr). A missing or empty file is message 9 and nothing is sent. Text files are sent
// line by line without their line ends (CR LF, LF, CR, and a last line without one are all
// taken; a Ctrl-Z ends the text); BINARY files in records of 128 bytes, padded with 0xFF up
// to byte_count. The stream is paced by the line: each record (line, 128 bytes, piece of
// padding) is written when the one before has nearly left the PC (waitForLine), so no more
// than one is on its way, and the streaming stops as soon as the programmer sends anything:
// the lines after an answered end record are not sent.
// Done once the stream has been answered, whatever the answer (a failure answer shows the
// programmer's message); the bytes are those of the stream (text without its line ends, or
// records and padding). `so_far` as for receiveFile: the bytes streamed when left by an
// exception.
TransferEnd transmitFile(Exchange& x, const ParameterMemory& memory, const RamBlock& block,
                         FileSystem& files, TransferEnd* so_far = nullptr);

// The file beside `target` that holds the data of a RECEIVE until it has all come: the
// target's name with the extension "$$$" ("DUMP.HEX" gives "DUMP.$$$", "IMAGE" gives
// "IMAGE.$$$"; a target that has that extension already gives "$$1").
std::string partialFileName(const std::string& target);

}  // namespace orbi
