// The system's network base driver and the device's interface: the
// interface-name lookup (sysfs "net" directory, or the ethtool bus
// information of every interface), interfaces brought up and down with the
// interface-flag requests, the PCI driver unbound and bound again through its
// sysfs files, and the device enabled or disabled through sysfs.
//
// Nothing here runs a shell: names found in sysfs or given by the caller only
// ever become file paths under fixed sysfs directories or interface-request
// fields, never command text.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <string_view>
#include <sys/socket.h>
#include <vector>

#include "types/hux_adapter.h"
#include "hux_host.h"
#include "linuxdevice_i.h"
#include "os/os_i.h"
#include "os/pci_i.h"

namespace {

constexpr const char kPciDevices[] = "/sys/bus/pci/devices";
constexpr const char kPciDrivers[] = "/sys/bus/pci/drivers";
constexpr const char kClassNet[] = "/sys/class/net";
// Selects the bits of a location's first word that must agree for two locations to count as the
// same device; bits 16 to 23 are cleared on both sides and so never decide a match.
constexpr UINT32 kSlotMask = 0xFF00FFFFu;
constexpr int kFallbackInterfaces = 128;

// Folds a null adapter and an adapter without an OS record into one null result, so callers test a
// single pointer before they touch the adapter.
HUX_OS_DEVICE_DETAILS* os_details(HUX_ADAPTER_STRUCTURE* adapter) {
    return adapter == nullptr ? nullptr : static_cast<HUX_OS_DEVICE_DETAILS*>(adapter->OsDeviceDetails);
}

void location_text(const HUX_DEVICE_LOCATION& location, char* text, size_t size) {
    _HuxFormatPciLocationText(&location, text, size);
}

// Skips "." and ".." along with dot files when a directory is walked. The empty test must come
// first, since it guards the look at the first character.
bool hidden(const std::string& name) { return name.empty() || name[0] == '.'; }

// Interface names are at most IFNAMSIZ - 1 characters; longer texts are cut.
void copy_interface_name(CHAR* out, const char* name) {
    // strncpy writes no terminator when the name fills the count, so the last byte is set by hand.
    // The output must have room for all 16 bytes even for a short name, because strncpy pads the
    // rest with zeros.
    std::strncpy(out, name, HUX_OS_INTERFACE_NAME_BYTES - 1);
    out[HUX_OS_INTERFACE_NAME_BYTES - 1] = '\0';
}

// Owns a datagram socket for the length of a scope. No traffic goes through it: the interface
// requests merely need a socket descriptor to be issued on. The constructor can fail, so callers
// check ok() before using fd().
class Socket {
  public:
    Socket() : fd_(hux::host().socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            (void)hux::host().close(fd_);
    }
    // A copy would hold the same descriptor and close it a second time, perhaps after the number
    // had been reused for something else.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Clears the whole request, so it has to run before flags or a data pointer are stored in it. The
// clearing also supplies the terminator, as at most IFNAMSIZ - 1 characters are copied.
void prepare_request(struct ifreq& request, const CHAR* name) {
    std::memset(&request, 0, sizeof(request));
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
}

// Writes a short text into a sysfs attribute; true when all of it went in.
bool write_attribute(const char* path, std::string_view text) {
    const int fd = hux::host().open(path, O_WRONLY);
    if (fd < 0)
        return false;
    // The value goes out in a single write, because a sysfs attribute handles each write as a
    // complete value; sending the rest of a short write separately would be read as a new one. An
    // error returns -1, which cannot equal the text size.
    const ssize_t put = hux::host().write(fd, text.data(), text.size());
    (void)hux::host().close(fd);
    return put == static_cast<ssize_t>(text.size());
}

// Probes by opening and closing only. Nothing is written, so the attribute keeps its value while
// existence and permission are checked.
bool can_read_and_write(const char* path) {
    const int fd = hux::host().open(path, O_RDWR);
    if (fd < 0)
        return false;
    (void)hux::host().close(fd);
    return true;
}

bool path_opens(const char* path) {
    const int fd = hux::host().open(path, O_RDONLY);
    if (fd < 0)
        return false;
    (void)hux::host().close(fd);
    return true;
}

// Reads the current flags, changes the up state and writes them back, so unrelated flags survive.
// For example, 0x1043 taken down becomes 0x1042, and 0x1002 brought up becomes 0x1043. If no
// socket can be opened, the interface is left as it is and success is returned.
HUX_STATUS set_interface_flags(const CHAR* name, bool up, const char* failed_query_line) {
    Socket socket;
    if (!socket.ok())
        return HUX_SUCCESS;
    struct ifreq request;
    prepare_request(request, name);
    int result;
    if (hux::host().ioctl(socket.fd(), SIOCGIFFLAGS, &request) < 0) {
        // The flags could not be read: set them outright.
        HuxMaskedDebugPrint(0x4000, "%s", failed_query_line);
        // The request is rebuilt so that the name is intact and nothing from the failed query
        // remains. With no known flags to preserve, down then writes 0 and up writes only the two
        // bits.
        prepare_request(request, name);
        request.ifr_flags = static_cast<short>(up ? (IFF_UP | IFF_RUNNING) : 0);
    } else if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
    }
    result = hux::host().ioctl(socket.fd(), SIOCSIFFLAGS, &request);
    return result < 0 ? HUX_IOCTL_FAILED : HUX_SUCCESS;
}

// Writes 1 or 0 to the device's sysfs enable attribute, but leaves the device alone when a system
// driver is detected. Each path returns success, so the debug output is the only place where the
// outcomes differ.
HUX_STATUS sysfs_enable(const HUX_DEVICE_LOCATION& location, bool enable) {
    char text[16];
    location_text(location, text, sizeof(text));
    char directory[64];
    std::snprintf(directory, sizeof(directory), "%s/%s", kPciDevices, text);
    std::vector<hux::DirEntry> entries;
    if (hux::host().list_directory(directory, entries) == 0) {
        for (const hux::DirEntry& entry : entries) {
            // rfind with position 0 can match only at the start of the name, which makes this a
            // prefix test. If the directory cannot be listed, the loop is skipped and the
            // attribute is still tried.
            if (entry.name.rfind("driver", 0) == 0) {
                HuxMaskedDebugPrint(0x200, enable ? "Detected system driver - skipping device "
                                                    "enabling through sysfs\n"
                                                  : "Detected system driver - skipping device "
                                                    "disabling through sysfs\n");
                return HUX_SUCCESS;
            }
        }
    }
    char path[80];
    std::snprintf(path, sizeof(path), "%s/enable", directory);
    // The attribute is looked for under two names, "enable" first and then "enabled". Whichever
    // opens for reading and writing stays in path for the write below.
    if (!can_read_and_write(path)) {
        std::snprintf(path, sizeof(path), "%s/enabled", directory);
        if (!can_read_and_write(path)) {
            HuxMaskedDebugPrint(0x200, enable ? "Could not enable device through sysfs\n"
                                              : "Could not disable device through sysfs\n");
            return HUX_SUCCESS;
        }
    }
    HuxMaskedDebugPrint(0x200, enable ? "Enabling device through sysfs\n" : "Disabling device through sysfs\n");
    (void)write_attribute(path, enable ? "1" : "0");
    return HUX_SUCCESS;
}

} // namespace

// ---- interface names --------------------------------------------------------------------

UINT64 _HuxLinuxAsciiToHex(const CHAR* Text, UINT32 Length) {
    UINT64 value = 0;
    if (Text == nullptr)
        return 0;
    for (UINT32 i = 0; i < Length && i < 16 && Text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        UINT32 digit = 0;
        if (std::isdigit(c))
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        value = value << 4 | digit;
    }
    return value;
}

// Asks the interface's driver for its bus information through ethtool and parses that text into a
// location. Socket is an open descriptor that stays the caller's to close. Nothing is written to
// Location when the request fails.
HUX_STATUS _HuxGetDeviceFromName(const CHAR* InterfaceName, INT32 Socket, HUX_DEVICE_LOCATION* Location) {
    if (InterfaceName == nullptr || Location == nullptr)
        return HUX_INVALID_PARAMETER;
    struct ethtool_drvinfo info;
    std::memset(&info, 0, sizeof(info));
    info.cmd = ETHTOOL_GDRVINFO;
    struct ifreq request;
    prepare_request(request, InterfaceName);
    // The data pointer shares a union with the other request fields, so it is set after the
    // request has been cleared. The kernel fills info through it, so info must outlive the call.
    request.ifr_data = reinterpret_cast<char*>(&info);
    if (hux::host().ioctl(Socket, SIOCETHTOOL, &request) < 0) {
        HuxMaskedDebugPrint(0x4000, "Interface info ioctl failed for %s\n", InterfaceName);
        return HUX_PCI_INVALID_SLOT;
    }
    // One byte longer than the kernel's field and zeroed, so the text is terminated even if the
    // field is full.
    char bus_info[sizeof(info.bus_info) + 1] = {};
    std::memcpy(bus_info, info.bus_info, sizeof(info.bus_info));
    HuxMaskedDebugPrint(0x400, "BDF string %s\n", bus_info);

    // "segment:bus:device.function", or "bus:device.function".
    const char* text = bus_info;
    // A colon at index 4 marks a four-digit segment. "0000:3b:00.1" has one there, so parsing goes
    // on at "3b:00.1"; the short form "3b:00.1" has '0' at that index. In the short form
    // Pci.Segment is not written, so the caller should have set it beforehand.
    if (bus_info[4] == ':') {
        const UINT64 segment = _HuxLinuxAsciiToHex(text, 4);
        Location->Pci.Segment = static_cast<UINT32>(segment & 0xFF);
        HuxMaskedDebugPrint(0x400, "Segment this for the device to be uped for driver %d\n", static_cast<int>(segment));
        text += 5;
    }
    const char* colon = std::strchr(text, ':');
    // The dot is searched for from the colon onwards, so the device digits are those between the
    // two. In "3b:00.1" the colon is at 2 and the dot at 5, giving lengths 2 and 2: bus 0x3b,
    // device 0, function 1.
    const char* dot = colon != nullptr ? std::strchr(colon, '.') : nullptr;
    const UINT32 bus_length = colon != nullptr ? static_cast<UINT32>(colon - text) : 2u;
    const UINT64 bus = _HuxLinuxAsciiToHex(text, bus_length);
    HuxMaskedDebugPrint(0x400, "Bus this for the device to be uped for driver %d\n", static_cast<int>(bus));
    UINT64 device = 0, function = 0;
    if (colon != nullptr) {
        const UINT32 device_length =
            dot != nullptr ? static_cast<UINT32>(dot - colon - 1) : static_cast<UINT32>(std::strlen(colon + 1));
        device = _HuxLinuxAsciiToHex(colon + 1, device_length);
        if (dot != nullptr)
            function = _HuxLinuxAsciiToHex(dot + 1, 1);
    }
    // The masks keep each number within its PCI width: 8 bits of bus, 5 of device and 3 of
    // function.
    Location->Pci.Bus = static_cast<UINT32>(bus & 0xFF);
    Location->Pci.Device = static_cast<UINT32>(device & 0x1F);
    Location->Pci.Function = static_cast<UINT32>(function & 0x7);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxCompareDevicesAndGetName(HUX_DEVICE_LOCATION Location, const CHAR* InterfaceName, INT32 Socket,
                                        CHAR* Name) {
    HUX_DEVICE_LOCATION found;
    // Parts that the bus text does not supply, such as the segment in the short form, must compare
    // as zero rather than as stack contents.
    std::memset(&found, 0, sizeof(found));
    if (_HuxGetDeviceFromName(InterfaceName, Socket, &found) != 0)
        return 0xC86A2050u;
    // A different device and a missing Name buffer give the same code as a failed query, so the
    // scan simply moves on to its next candidate. Name is written only on a match.
    if ((found.Words[0] & kSlotMask) != (Location.Words[0] & kSlotMask) || Name == nullptr)
        return 0xC86A2050u;
    copy_interface_name(Name, InterfaceName);
    return HUX_SUCCESS;
}

// Tries three sources in turn: the device's own "net" directory, then the bus information of each
// interface in the class directory, then eth0 to eth127. A later source is used only if the
// earlier directory could not be listed. Name starts out empty and stays so when nothing matches.
HUX_STATUS _HuxScanDevicesForMatchingLocation(HUX_DEVICE_LOCATION Location, CHAR* Name) {
    if (Name == nullptr)
        return HUX_INVALID_PARAMETER;
    Name[0] = '\0';
    HUX_STATUS answer = 0xC86A2050u;
    char text[16];
    location_text(Location, text, sizeof(text));
    char path[64];
    std::snprintf(path, sizeof(path), "%s/%s/net", kPciDevices, text);
    std::vector<hux::DirEntry> entries;
    if (hux::host().list_directory(path, entries) == 0) {
        bool first = true;
        for (const hux::DirEntry& entry : entries) {
            if (hidden(entry.name))
                continue;
            if (!first)
                HuxMaskedDebugPrint(0x4000,
                                    "There was more than one name for interface %s. Current name "
                                    "%s\n",
                                    text, entry.name.c_str());
            // Each further name overwrites the one before, so with several interfaces on one
            // device the last one listed is returned.
            copy_interface_name(Name, entry.name.c_str());
            answer = HUX_SUCCESS;
            first = false;
        }
        // A readable directory settles the question even when it is empty: the device then has no
        // interface and the slower queries are not made.
        return answer;
    }

    Socket socket;
    if (!socket.ok())
        return answer;
    if (hux::host().list_directory(kClassNet, entries) == 0) {
        for (const hux::DirEntry& entry : entries) {
            if (hidden(entry.name))
                continue;
            if (_HuxCompareDevicesAndGetName(Location, entry.name.c_str(), socket.fd(), Name) == 0)
                return HUX_SUCCESS;
        }
        return answer;
    }
    for (int index = 0; index < kFallbackInterfaces; ++index) {
        char candidate[HUX_OS_INTERFACE_NAME_BYTES];
        std::snprintf(candidate, sizeof(candidate), "eth%d", index);
        if (_HuxCompareDevicesAndGetName(Location, candidate, socket.fd(), Name) == 0)
            return HUX_SUCCESS;
    }
    return answer;
}

HUX_STATUS HuxGetDeviceConnectionName(HUX_DEVICE_LOCATION* Location, CHAR* Name, UINT32* Size) {
    if (Location == nullptr || Name == nullptr || Size == nullptr || *Size == 0)
        return HUX_INVALID_PARAMETER;
    // The scan needs a full-size name buffer, which the caller's may not be. Going through a local
    // one also leaves Name untouched on failure.
    CHAR found[HUX_OS_INTERFACE_NAME_BYTES];
    const HUX_STATUS status = _HuxScanDevicesForMatchingLocation(*Location, found);
    if (status != 0)
        return status;
    const UINT32 length = static_cast<UINT32>(std::strlen(found));
    // The buffer must hold the name and its terminator.
    if (*Size < length + 1) {
        *Size = length + 1;
        return HUX_NOT_ENOUGH_SPACE;
    }
    std::memcpy(Name, found, length + 1);
    HuxMaskedDebugPrint(0x4000, "ConnectionName: %s\n", Name);
    return HUX_SUCCESS;
}

// ---- interfaces up and down ---------------------------------------------------------------

BOOLEAN _HuxIsLinuxDriverUp(const CHAR* InterfaceName) {
    if (InterfaceName == nullptr)
        return FALSE;
    Socket socket;
    if (!socket.ok())
        return FALSE;
    struct ifreq request;
    prepare_request(request, InterfaceName);
    if (hux::host().ioctl(socket.fd(), SIOCGIFFLAGS, &request) < 0) {
        HuxMaskedDebugPrint(0x4000, "_HuxIsLinuxDriverUp the status query ioctl failed, the driver "
                                    "is present assume its up\n");
        return TRUE;
    }
    if ((request.ifr_flags & IFF_UP) != 0) {
        HuxMaskedDebugPrint(0x4000, "_HuxIsLinuxDriverUp returning Drive is up\n");
        return TRUE;
    }
    HuxMaskedDebugPrint(0x4000, "_HuxIsLinuxDriverUp returning Drive is down\n");
    return FALSE;
}

HUX_STATUS _HuxUpLinuxDriver(const CHAR* InterfaceName) {
    if (InterfaceName == nullptr)
        return HUX_INVALID_PARAMETER;
    return set_interface_flags(InterfaceName, true,
                               "_HuxUplinuxdriver the status query ioctl failed, up using system "
                               "commnad\n");
}

HUX_STATUS _HuxDownLinuxDriver(const CHAR* InterfaceName) {
    if (InterfaceName == nullptr)
        return HUX_INVALID_PARAMETER;
    return set_interface_flags(InterfaceName, false,
                               "_HuxDownlinuxdriver the status query ioctl failed, down using "
                               "system commnad\n");
}

// Takes the device's interface down and records that in Detached, which _HuxReloadDeviceDriverOs
// requires. A device without an interface, or with one already down, is a success that leaves
// Detached at 0, so a reload will not raise an interface this call did not touch.
HUX_STATUS _HuxUnloadDeviceDriverOs(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    if (os == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS found = _HuxScanDevicesForMatchingLocation(Adapter->DeviceLocation, os->InterfaceName);
    os->Detached = 0;
    if (found != 0) {
        HuxMaskedDebugPrint(0x4000, "No Device Driver loaded for this device\n");
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(0x4000, "Matching name found %s\n", os->InterfaceName);
    if (!_HuxIsLinuxDriverUp(os->InterfaceName))
        return HUX_SUCCESS;
    const HUX_STATUS status = _HuxDownLinuxDriver(os->InterfaceName);
    os->Detached = 1;
    return status;
}

// Counterpart of _HuxUnloadDeviceDriverOs, refused unless Detached is 1. The name is looked up
// again rather than taken from the record. When that lookup fails, Detached stays 1 and the call
// can be repeated.
HUX_STATUS _HuxReloadDeviceDriverOs(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    if (os == nullptr || os->Detached != 1)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS found = _HuxScanDevicesForMatchingLocation(Adapter->DeviceLocation, os->InterfaceName);
    // Only the low byte of a status is handed back, here and at the end: 0xC86A2050 becomes 0x50.
    // Callers cannot compare the result with the full code.
    if (found != 0)
        return found & 0xFFu;
    (void)_HuxUpLinuxDriver(os->InterfaceName);
    (void)_HuxDownLinuxDriver(os->InterfaceName);
    // The interface goes up, down and up again; the results of the first two steps are dropped and
    // this last one decides the status.
    const HUX_STATUS status = _HuxUpLinuxDriver(os->InterfaceName);
    os->Detached = 0;
    return status & 0xFFu;
}

// ---- the PCI driver: find, unbind, bind --------------------------------------------------

HUX_STATUS _HuxFindLinuxDriver(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    if (os == nullptr)
        return HUX_NOT_IMPLEMENTED;
    char text[16];
    location_text(Adapter->DeviceLocation, text, sizeof(text));
    std::vector<hux::DirEntry> drivers;
    if (hux::host().list_directory(kPciDrivers, drivers) != 0)
        return HUX_NOT_IMPLEMENTED;
    for (const hux::DirEntry& driver : drivers) {
        if (hidden(driver.name) || driver.kind == hux::DirEntryKind::Regular)
            continue;
        // Ensures that the copy below fits: 258 characters and the terminator take 259 of the 260
        // bytes.
        if (driver.name.size() > HUX_OS_DRIVER_NAME_MAX)
            continue;
        const std::string directory = std::string(kPciDrivers) + "/" + driver.name;
        std::vector<hux::DirEntry> entries;
        if (hux::host().list_directory(directory.c_str(), entries) != 0)
            continue;
        for (const hux::DirEntry& entry : entries) {
            if (entry.name == text) {
                std::memcpy(os->DriverName, driver.name.c_str(), driver.name.size() + 1);
                return HUX_SUCCESS;
            }
        }
    }
    return HUX_NOT_IMPLEMENTED;
}

// Writes the device's address to the driver's unbind file and then waits for the link to go.
// DriverName is kept, since the later bind needs it. Detached is shared with the interface down
// and up calls, so the two pairs should not be interleaved on one adapter.
HUX_STATUS _HuxUnbindLinuxDriver(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    if (os == nullptr || os->DriverName[0] == '\0')
        return HUX_NOT_IMPLEMENTED;
    char text[16];
    location_text(Adapter->DeviceLocation, text, sizeof(text));
    os->Detached = 0;
    const std::string unbind = std::string(kPciDrivers) + "/" + os->DriverName + "/unbind";
    HUX_STATUS status = HUX_NOT_IMPLEMENTED;
    if (write_attribute(unbind.c_str(), text)) {
        os->Detached = 1;
        status = HUX_SUCCESS;
    }
    // The driver lets go of the device asynchronously: wait (bounded) until
    // its link to the device is gone.
    const std::string link =
        std::string("/sys/module/") + os->DriverName + "/drivers/pci:" + os->DriverName + "/" + text;
    UINT32 waited = 0;
    // Polls every 10 ms up to 5000 ms, so at most 500 delays. A path that does not open ends the
    // wait at once. Running out of time is logged but leaves the status of the unbind write
    // unchanged.
    while (path_opens(link.c_str())) {
        if (waited >= HUX_UNBIND_WAIT_MS) {
            HuxMaskedDebugPrint(0x4000, "%s Device %s still linked to %s after %u ms\n", "_HuxUnbindLinuxDriver", text,
                                os->DriverName, waited);
            break;
        }
        HuxDelayMilliseconds(HUX_UNBIND_POLL_MS);
        waited += HUX_UNBIND_POLL_MS;
    }
    HuxDelayMilliseconds(100);
    HuxMaskedDebugPrint(0x4000, "%s Device %s unbind - %s\n", "_HuxUnbindLinuxDriver", text,
                        status == 0 ? "success" : "failed");
    return status;
}

// Gives the device back to the driver named in DriverName, but only if Detached shows that it was
// released. A failed write leaves Detached at 1, so the bind can be tried again; a second call
// after a success returns HUX_NOT_IMPLEMENTED.
HUX_STATUS _HuxBindLinuxDriver(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    if (os == nullptr)
        return HUX_NOT_IMPLEMENTED;
    char text[16];
    location_text(Adapter->DeviceLocation, text, sizeof(text));
    if (os->DriverName[0] != '\0' && os->Detached == 1) {
        const std::string bind = std::string(kPciDrivers) + "/" + os->DriverName + "/bind";
        if (write_attribute(bind.c_str(), text)) {
            os->Detached = 0;
            HuxMaskedDebugPrint(0x4000, "%s Device %s unbind - %s\n", "_HuxBindLinuxDriver", text, "success");
            return HUX_SUCCESS;
        }
    }
    HuxMaskedDebugPrint(0x4000, "%s Device %s unbind - %s\n", "_HuxBindLinuxDriver", text, "failed");
    return HUX_NOT_IMPLEMENTED;
}

// ---- enabling through sysfs -------------------------------------------------------------

HUX_STATUS _HuxOsPciDeviceEnableSysfs(HUX_DEVICE_LOCATION Location) { return sysfs_enable(Location, true); }

HUX_STATUS _HuxOsPciDeviceDisableSysfs(HUX_DEVICE_LOCATION Location) { return sysfs_enable(Location, false); }
