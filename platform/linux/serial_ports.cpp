#include "platform/linux/serial_ports.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>

namespace orbi {

namespace fs = std::filesystem;

namespace {

// The last part of where the symbolic link `link` points; empty when it is none.
std::string linkTargetName(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return "";
    return target.filename().string();
}

// An 8250 port the kernel reserves without a UART behind it reads "0" in its "type".
bool emptyUartSlot(const fs::path& tty) {
    std::ifstream in(tty / "type");
    int type = -1;
    return in >> type && type == 0;
}

// The driver the kernel binds to the device behind a tty: the `driver` of its `device`. The
// serial core puts devices of its own (its "serial-base" bus: a port, and the controller above
// it, bound to the drivers "port" and "ctrl") between a UART's tty and the UART; the driver
// named is that of the first device above them (serial8250, or "serial" for one found by
// PnP). Empty when none is bound.
std::string boundDriver(const fs::path& tty) {
    std::error_code ec;
    fs::path device = fs::canonical(tty / "device", ec);
    if (ec) return "";
    while (linkTargetName(device / "subsystem") == "serial-base" && device.has_parent_path() &&
           device.parent_path() != device)
        device = device.parent_path();
    return linkTargetName(device / "driver");
}

// "ttyS10" as ("ttyS", 10, ""): names sort by their text, then by their number's value.
std::tuple<std::string, unsigned long, std::string> sortKey(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == name.size() || name.size() - digits > 9) return {name, 0, name};
    return {name.substr(0, digits), std::stoul(name.substr(digits)), name};
}

}  // namespace

std::vector<SerialPortEntry> listSerialPorts(const std::string& dev_root,
                                             const std::string& sys_root) {
    // The by-id names, by the tty they point at; the first in name order where two do.
    std::map<std::string, std::string> by_id;
    std::error_code ec;
    std::vector<fs::path> id_links;
    for (fs::directory_iterator it(fs::path(dev_root) / "serial" / "by-id", ec), end;
         !ec && it != end; it.increment(ec))
        id_links.push_back(it->path());
    std::sort(id_links.begin(), id_links.end());
    for (const fs::path& link : id_links) {
        const std::string tty = linkTargetName(link);
        if (!tty.empty()) by_id.emplace(tty, link.string());
    }

    std::vector<std::string> names;
    ec.clear();
    for (fs::directory_iterator it(fs::path(sys_root) / "class" / "tty", ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path tty = it->path();
        std::error_code e;
        // Virtual terminals, ptys and the console have no device.
        if (!fs::exists(tty / "device", e) || emptyUartSlot(tty)) continue;
        names.push_back(tty.filename().string());
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return sortKey(a) < sortKey(b); });

    std::vector<SerialPortEntry> ports;
    for (const std::string& name : names) {
        SerialPortEntry entry;
        entry.device = (fs::path(dev_root) / name).string();
        if (auto it = by_id.find(name); it != by_id.end()) entry.by_id = it->second;
        entry.driver = boundDriver(fs::path(sys_root) / "class" / "tty" / name);
        ports.push_back(std::move(entry));
    }
    return ports;
}

std::string serialPortListing(const std::vector<SerialPortEntry>& ports) {
    if (ports.empty()) return "no serial devices found\n";
    std::string text;
    for (const SerialPortEntry& p : ports) {
        if (!p.by_id.empty()) text += p.by_id + " -> ";
        text += p.device + " (" + (p.driver.empty() ? "no driver" : p.driver) + ")\n";
    }
    return text;
}

}  // namespace orbi
