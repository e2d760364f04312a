#pragma once
// The DOS serial ports on a Linux tty. "COM1:" and "COM2:" (any letter case, with or without
// the colon) name the devices of SerialDevices; the terminal the program runs on is refused
// as a port; the port is opened non-blocking, locked against other programs with flock and held in
// exclusive mode (TIOCEXCL), and set raw at the rate of the option text with 8 data bits, no
// parity, 1 stop bit, no flow control and the modem lines ignored. The settings the device had
// before are put back when the port is closed.

#include <termios.h>

#include <optional>
#include <string>

#include "platform/failure.h"
#include "platform/serial_port.h"

namespace orbi {

// The devices behind the DOS port names.
struct SerialDevices {
    std::string com1 = "/dev/ttyS0";
    std::string com2 = "/dev/ttyS1";
    // How the user names another device for each port, as the program that opens it takes
    // it ("--port (or ORBI_COM1)"): a refusal of the device adds "; name the device to use
    // with ..." and the text. Empty: the refusal says only what is wrong.
    std::string com1_naming = {};
    std::string com2_naming = {};
};

class LinuxSerialPort final : public SerialPort {
public:
    explicit LinuxSerialPort(SerialDevices devices);
    ~LinuxSerialPort() override;
    LinuxSerialPort(const LinuxSerialPort&) = delete;
    LinuxSerialPort& operator=(const LinuxSerialPort&) = delete;

    // Opening the device that is open already only applies the new settings, so the bytes
    // waiting in it stay (the start of the next reply, as after a DOS reopening).
    void open(const std::string& name, const std::string& options) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    std::size_t available() override;
    std::string read(std::size_t max) override;
    void write(std::string_view bytes) override;
    // TIOCOUTQ: what the driver holds (a pseudo-terminal reports 0).
    std::size_t outputQueued() override;
    bool waitReadable(Duration timeout) override;

    // The device path a DOS port name maps to; nullopt for a name that is no port.
    std::optional<std::string> devicePath(const std::string& name) const;
    // Throws what open(name) throws for a name that is no port or a device that does not
    // exist, without opening anything: a start refused so makes no file first.
    void checkPresent(const std::string& name) const;

private:
    // "; `advice` NAMING" with the naming of the port's device, or nothing without one.
    std::string namingAdvice(const std::string& name, const char* advice) const;
    // The refusal of a port's device that does not exist.
    [[noreturn]] void failMissing(const std::string& name, const std::string& path) const;
    [[noreturn]] void fail(Failure kind, const std::string& what) const;
    void ioFailure(int err, const char* what) const;
    void apply(const PortOptions& o);
    void hungUpCheck() const;

    SerialDevices devices_;
    int fd_ = -1;
    std::string device_;  // path of the open device
    termios original_{};  // the device's settings before the first opening
    int baud_ = 9600;
};

}  // namespace orbi
