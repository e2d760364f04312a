#pragma once
// SELECT DEVICE: the operator types the programmer's device code, or picks a manufacturer and
// then a device type from two paged menus built from the device library file. The programmer
// is sent the code with "@"; when it accepts, current_device_code takes the code and the
// device's configuration is read again.

#include <string>

#include "records/messages.h"

namespace orbi {

class FileSystem;
struct Exchange;
struct InstalledSamples;

// The whole command: the device-code line, the C/T prompt on row 25 and the chosen dialog.
// The device library is closed, and quiet_messages cleared, on every way out. Done when no
// device was sent, or the last one sent was taken. The messages the dialogs show as they go
// on (a code too long, a device refused) are no outcome of the command; a device library
// that cannot be read is ("DEVICE.743 FILE ERROR"). Without DEVICE.743 in the working folder
// the copy installed among `samples` is read (none: no such copy).
StepEnd selectDevice(Exchange& x, FileSystem& files, InstalledSamples* samples = nullptr);

// Sends `code` and "@". On acceptance current_device_code becomes `code` and the device is
// queried again ("R"); true when both exchanges succeeded.
bool sendDeviceSelection(Exchange& x, const std::string& code);

}  // namespace orbi
