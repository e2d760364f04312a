#pragma once
// The serial devices of this machine, as orbi743 --list-ports prints them: the ttys the
// kernel has a device behind (UARTs, USB adapters), with their stable /dev/serial/by-id name
// where udev made one, and their driver. Read from the device and sysfs folders given, so a
// test can hand it a tree of its own.

#include <string>
#include <vector>

namespace orbi {

struct SerialPortEntry {
    std::string device;  // DEV_ROOT/ttyUSB0
    std::string by_id;   // DEV_ROOT/serial/by-id/usb-...-if00-port0; empty when none names it
    std::string driver;  // ftdi_sio, cp210x, cdc_acm, serial8250 ...; empty when none is bound
};

// The ttys of SYS_ROOT/class/tty that have a device; an 8250 slot that holds no UART (its
// "type" reads 0) is left out. In the order of their names, numbers by their value (ttyS2
// before ttyS10). Folders that cannot be read give an empty list, never a failure.
std::vector<SerialPortEntry> listSerialPorts(const std::string& dev_root,
                                             const std::string& sys_root);

// The printed list, one device a line: "BY-ID -> DEVICE (DRIVER)", or "DEVICE (DRIVER)" when
// no by-id name points at it; "no serial devices found" for an empty list.
std::string serialPortListing(const std::vector<SerialPortEntry>& ports);

}  // namespace orbi
