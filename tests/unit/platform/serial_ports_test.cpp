// The serial devices as --list-ports finds them, in a device and a sysfs tree built in a
// scratch folder the way udev and the kernel lay them out.

#include "platform/linux/serial_ports.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orbi {
namespace {

namespace fs = std::filesystem;

class SerialPorts : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/serialportsXXXXXX";
        root = mkdtemp(tmpl);
        dev = root / "dev";
        sys = root / "sys";
        fs::create_directories(dev);
        fs::create_directories(sys / "class" / "tty");
    }
    void TearDown() override { fs::remove_all(root); }

    // A tty as sysfs shows it: class/tty/NAME a link to its folder below devices/; with a
    // `device` folder (a link to its parent device) bound to `driver` unless that is empty;
    // `type` the UART type file when not empty.
    void tty(const std::string& name, bool has_device, const std::string& driver = "",
             const std::string& type = "") {
        const fs::path parent = sys / "devices" / ("dev-of-" + name);
        const fs::path folder = parent / "tty" / name;
        fs::create_directories(folder);
        fs::create_directory_symlink(fs::relative(folder, sys / "class" / "tty"),
                                     sys / "class" / "tty" / name);
        if (has_device) {
            fs::create_directory_symlink("../..", folder / "device");
            if (!driver.empty()) {
                const fs::path drv = sys / "bus" / "some-bus" / "drivers" / driver;
                fs::create_directories(drv);
                fs::create_directory_symlink(fs::relative(drv, parent), parent / "driver");
            }
        }
        if (!type.empty()) std::ofstream(folder / "type") << type << "\n";
    }
    // A UART's tty as the serial core lays it out: its `device` a port of the core's own bus
    // (serial-base, driver "port"), below a controller of that bus (driver "ctrl"), below the
    // UART's own device bound to `driver` (none when empty).
    void uart(const std::string& name, const std::string& driver) {
        const fs::path uart = sys / "devices" / "platform" / ("uart-of-" + name);
        const fs::path ctrl = uart / (name + "-ctrl");
        const fs::path port = ctrl / (name + "-port");
        const fs::path folder = port / "tty" / name;
        fs::create_directories(folder);
        fs::create_directory_symlink(fs::relative(folder, sys / "class" / "tty"),
                                     sys / "class" / "tty" / name);
        fs::create_directory_symlink("../..", folder / "device");
        const fs::path base = sys / "bus" / "serial-base";
        fs::create_directories(base / "drivers" / "port");
        fs::create_directories(base / "drivers" / "ctrl");
        for (const auto& [device, drv] : {std::pair{port, "port"}, std::pair{ctrl, "ctrl"}}) {
            fs::create_directory_symlink(fs::relative(base, device), device / "subsystem");
            fs::create_directory_symlink(fs::relative(base / "drivers" / drv, device),
                                         device / "driver");
        }
        if (!driver.empty()) {
            const fs::path drv = sys / "bus" / "platform" / "drivers" / driver;
            fs::create_directories(drv);
            fs::create_directory_symlink(fs::relative(drv, uart), uart / "driver");
        }
        std::ofstream(folder / "type") << "4\n";
    }
    // A /dev/serial/by-id link to the tty NAME, as udev makes it.
    void byId(const std::string& id, const std::string& name) {
        fs::create_directories(dev / "serial" / "by-id");
        fs::create_symlink("../../" + name, dev / "serial" / "by-id" / id);
    }
    std::string listing() const {
        return serialPortListing(listSerialPorts(dev.string(), sys.string()));
    }

    fs::path root, dev, sys;
};

TEST_F(SerialPorts, ListsTheTtysWithADeviceByNameAndNumber) {
    tty("console", false);
    tty("tty0", false);
    tty("ptmx", false);
    tty("ttyS0", true, "serial", "4");
    tty("ttyS1", true, "serial8250", "0");  // a slot without a UART
    tty("ttyS10", true, "serial", "4");
    tty("ttyS2", true, "serial", "4");
    tty("ttyUSB0", true, "ftdi_sio");
    tty("ttyACM0", true, "cdc_acm");
    tty("ttyUSB1", true);  // a device no driver is bound to
    byId("usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "ttyUSB0");
    byId("usb-Arduino_Uno_7563-if00", "ttyACM0");
    byId("usb-Gone_Adapter-if00", "ttyUSB9");  // points at no tty the kernel has
    const std::string d = dev.string();
    EXPECT_EQ(listing(), d + "/serial/by-id/usb-Arduino_Uno_7563-if00 -> " + d +
                             "/ttyACM0 (cdc_acm)\n" + d + "/ttyS0 (serial)\n" + d +
                             "/ttyS2 (serial)\n" + d + "/ttyS10 (serial)\n" + d +
                             "/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0 -> " + d +
                             "/ttyUSB0 (ftdi_sio)\n" + d + "/ttyUSB1 (no driver)\n");
}

// The serial core's port and controller stand between the tty and the UART: the driver
// named is the UART's.
TEST_F(SerialPorts, AUartIsNamedByTheDriverOfTheUartNotOfTheSerialCore) {
    uart("ttyS0", "serial8250");
    uart("ttyS1", "serial");
    uart("ttyS2", "");
    const std::string d = dev.string();
    EXPECT_EQ(listing(),
              d + "/ttyS0 (serial8250)\n" + d + "/ttyS1 (serial)\n" + d + "/ttyS2 (no driver)\n");
}

TEST_F(SerialPorts, EntriesHoldTheirParts) {
    tty("ttyUSB0", true, "cp210x");
    byId("usb-Silicon_Labs_CP2102-if00-port0", "ttyUSB0");
    const auto ports = listSerialPorts(dev.string(), sys.string());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].device, (dev / "ttyUSB0").string());
    EXPECT_EQ(ports[0].by_id, (dev / "serial/by-id/usb-Silicon_Labs_CP2102-if00-port0").string());
    EXPECT_EQ(ports[0].driver, "cp210x");
}

TEST_F(SerialPorts, NoDeviceSaysSo) {
    tty("tty0", false);
    tty("ttyS0", true, "serial8250", "0");
    EXPECT_EQ(listing(), "no serial devices found\n");
    EXPECT_EQ(serialPortListing(
                  listSerialPorts((root / "none").string(), (root / "none").string())),
              "no serial devices found\n");
}

}  // namespace
}  // namespace orbi
