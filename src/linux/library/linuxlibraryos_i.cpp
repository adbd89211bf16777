// Library start and stop on a Linux host: the machine and privilege checks,
// the connection to the kernel driver (loading it and creating its node when
// needed), the driverless fallback, and the decision whether device memory is
// mapped into the process.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <vector>

#include "hux_host.h"
#include "os/huxioctllib.h"
#include "os/os_i.h"

// Start-up checks the machine and the user, tries ever stronger ways to reach the driver, clears
// the library's tables and then picks a descriptor for mapping device memory. The variables here
// carry the outcome to the rest of the library. The mapping decision reads the driverless flag, so
// it has to follow the connection attempts. Exit goes the other way: the mapping descriptor is
// given up first, then the driver reference if one was taken, then the debug file.
UINT8 Global_VorlDriverLessMode = 0;
UINT8 Global_CanMapUserSpace = 0;
// A value above 0 counts as an open mapping descriptor and 0 stands for none, unlike the -1 that
// marks a closed driver node.
INT32 Global_DevMemFilePtr = 0;
const char HuxDriverVersion[8] = "1.1.5.6";

namespace {

constexpr const char kDeviceNode[] = "/dev/hux";
constexpr const char kProcDevices[] = "/proc/devices";
constexpr size_t kProcLineBuffer = 320;

// Reads a whole file through the host; nullopt when it cannot be opened.
std::optional<std::string> read_whole_file(const char* path) {
    const int fd = hux::host().open(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char chunk[512];
    // Files under /proc report a size of 0, so the content is gathered in chunks until read
    // returns nothing more. A read error other than EINTR also ends the loop, and what was read so
    // far is returned.
    for (;;) {
        const ssize_t got = hux::host().read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        content.append(chunk, static_cast<size_t>(got));
    }
    (void)hux::host().close(fd);
    return content;
}

// Looks through /proc/devices as a line reader with a 320-byte buffer would
// (at most 319 characters a line) for the first line naming " hux", and
// reads its major number.
std::optional<int> find_driver_major() {
    const std::optional<std::string> content = read_whole_file(kProcDevices);
    if (!content)
        return std::nullopt;
    size_t position = 0;
    while (position < content->size()) {
        size_t end = content->find('\n', position);
        end = end == std::string::npos ? content->size() : end + 1;
        // An overlong line is cut and its rest is treated as the next line: 400 characters,
        // newline included, give pieces of 319 and 81.
        if (end - position > kProcLineBuffer - 1)
            end = position + kProcLineBuffer - 1;
        const std::string line = content->substr(position, end - position);
        position = end;
        // The leading space ties the match to the start of a name: "253 hux" matches and yields
        // 253, "253 myhux" does not.
        if (line.find(" hux") != std::string::npos) {
            int major = 0;
            if (std::sscanf(line.c_str(), "%d", &major) == 1)
                return major;
            // The first matching line decides; without a number at its start the search ends here.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The exit status is dropped because the callers judge success by what follows, a new connection
// attempt or another look at /proc/devices.
void run_command(const char* command) { (void)hux::host().system(command); }

void make_node(int major) {
    char command[64];
    std::snprintf(command, sizeof(command), "mknod /dev/hux c %d 0", major);
    run_command(command);
}

void load_module() {
    struct utsname names;
    std::memset(&names, 0, sizeof(names));
    (void)hux::host().uname(&names);
    char command[512];
    // On 2.4 releases insmod finds a module by its bare name; on the others it is given the full
    // path of the file.
    if (std::strncmp(names.release, "2.4", 3) == 0) {
        std::snprintf(command, sizeof(command), "%s %s 2> /dev/null", "insmod -f -k -s", "kelvadrv");
    } else {
        char path[320];
        if (std::strcmp(names.nodename, "VUNT") == 0)
            std::snprintf(path, sizeof(path), "/lib/modules/%s/kernel/drivers/net/kelvadrv/kelvadrv.ko", names.release);
        else
            std::snprintf(path, sizeof(path), "/lib/modules/%s/kernel/drivers/net/kelvadrv.ko", names.release);
        std::snprintf(command, sizeof(command), "%s %s 2> /dev/null", "insmod", path);
    }
    run_command(command);
}

// Only a probe: unlike HuxConnectToDriver it takes no driver reference and keeps no descriptor.
bool node_can_be_opened() {
    const int fd = hux::host().open(kDeviceNode, O_RDONLY);
    if (fd < 0)
        return false;
    (void)hux::host().close(fd);
    return true;
}

// Major and minor number and the dot after them must agree; the rest of the
// version may differ.
bool driver_version_matches(const char* answer) {
    int dots = 0;
    for (size_t i = 0; i < 32; ++i) {
        // Positions past the 8-byte array read as NUL, so the loop never indexes beyond it.
        const char expected = i < sizeof(HuxDriverVersion) ? HuxDriverVersion[i] : '\0';
        if (answer[i] != expected)
            return false;
        if (expected == '\0')
            return true;
        if (expected == '.' && ++dots == 2)
            return true;
    }
    return true;
}

HUX_STATUS check_driver() {
    HuxMaskedDebugPrint(0x200, "Trying to get driver version\n");
    // One byte more than the 32 the comparison can look at, and zeroed, so that a short answer is
    // terminated for the comparison and the debug print.
    char version[33];
    std::memset(version, 0, sizeof(version));
    if (HuxGetDriverVersion(version) != 0) {
        std::puts("Could not get Hux driver version , reinstall driver");
        HuxMaskedDebugPrint(0x200, "Ioctl driver version failed\n");
        return HUX_IOCTL_FAILED;
    }
    if (!driver_version_matches(version)) {
        std::puts("Driver version do not match, please reinstall driver");
        HuxMaskedDebugPrint(0x200, "Ioctl driver version succeeded version %s\n", version);
        return HUX_IOCTL_FAILED;
    }
    UINT32 domain = 0;
    const HUX_STATUS status = HuxGetOsRunDomain(&domain);
    if (status != 0) {
        std::puts("Could not get kernel run domain info, reinstall driver");
        HuxMaskedDebugPrint(0x200, "Ioctl run domain failed\n");
        return status;
    }
    if (domain == HUX_RUN_DOMAIN_UNPRIVILEGED_GUEST) {
        std::puts("Unprivileged XEN guests (DomU) are not supported.");
        HuxMaskedDebugPrint(0x200, "Ioctl run domain succeeded: ");
        HuxMaskedDebugPrint(0x200, "DomU\n");
        return HUX_OS_INCORRECT_OS;
    }
    return HUX_SUCCESS;
}

// Connects, loading the module and creating the node as needed. Answers the
// start-up result: 0 when connected (or driverless), else the refusal of the
// driver checks that follow a connection made by loading or node creation.
HUX_STATUS connect_or_fall_back() {
    // This connection and the one right after load_module are accepted without check_driver; the
    // two later attempts run it.
    if (HuxConnectToDriver() == 0)
        return HUX_SUCCESS;

    load_module();
    if (HuxConnectToDriver() == 0)
        return HUX_SUCCESS;

    std::optional<int> major;
    if (!node_can_be_opened()) {
        major = find_driver_major();
        if (major)
            make_node(*major);
    }
    if (HuxConnectToDriver() == 0)
        return check_driver();

    run_command("modprobe kelvadrv 2> /dev/null");
    const std::optional<int> again = find_driver_major();
    // A major number found after modprobe replaces the earlier one; if none is found now, the
    // earlier one is still used.
    if (again)
        major = again;
    if (major)
        make_node(*major);
    const HUX_STATUS status = HuxConnectToDriver();
    if (status == 0)
        return check_driver();

    HuxMaskedDebugPrint(0x200, "Could not connect to the HUX Driver code: %x\n", status);
    HuxMaskedDebugPrint(0x200, "VORL Driverless mode\n");
    // The fallback is reported as success. This flag is what later sends the mapping decision
    // straight to /dev/mem and makes HuxExitOs skip the disconnect.
    Global_VorlDriverLessMode = 1;
    return HUX_SUCCESS;
}

// Forgets the rows without releasing what they refer to, so it belongs before anything is mapped
// or allocated.
void clear_library_tables() {
    std::memset(Global_HuxAdapters, 0, sizeof(Global_HuxAdapters));
    std::memset(&Global_TimerObjects, 0, sizeof(Global_TimerObjects));
    std::memset(Global_LinuxMemoryMapTable, 0, sizeof(Global_LinuxMemoryMapTable));
    std::memset(Global_LinuxNonPagedMemoryTable, 0, sizeof(Global_LinuxNonPagedMemoryTable));
    std::memset(Global_LinuxDmaPciMemoryTable, 0, sizeof(Global_LinuxDmaPciMemoryTable));
    std::memset(Global_SubstDeviceTable, 0, sizeof(Global_SubstDeviceTable));
    std::memset(Global_PciExpConfigStore, 0, sizeof(Global_PciExpConfigStore));
}

bool release_is_old_xen(const char* release) {
    if (std::strstr(release, "xen") == nullptr && std::strstr(release, "Xen") == nullptr &&
        std::strstr(release, "XEN") == nullptr)
        return false;
    int major = 0, minor = 0, patch = 0, extra = 0;
    (void)std::sscanf(release, "%d.%d.%d.%d", &major, &minor, &patch, &extra);
    // "3.15.0-xen" counts as old and "3.16.2-xen" does not. A release that does not begin with a
    // number leaves the zeros in place and counts as old.
    return major <= 2 || (major == 3 && minor <= 15);
}

} // namespace

BOOLEAN HuxIsTargetOperatingSystem(UINT32* Out) {
    if (Out != nullptr)
        *Out = 4;
    struct utsname names;
    std::memset(&names, 0, sizeof(names));
    (void)hux::host().uname(&names);
    // The list names the refused machines, so any other name passes, as does the empty one left
    // when uname fails.
    for (const char* refused : {"x86_64", "ia64", "ppc64", "ppc"})
        if (std::strcmp(names.machine, refused) == 0)
            return FALSE;
    return TRUE;
}

// Tests the real user id, not the effective one, so a set-user-ID program started by an ordinary
// user is refused.
HUX_STATUS HuxCheckSecurity(void) { return hux::host().getuid() == 0 ? HUX_SUCCESS : HUX_OS_ACCESS_DENIED; }

BOOLEAN _HuxIsDriverlessModeOs(void) { return Global_VorlDriverLessMode; }

// Undo mappings before calling this: afterwards HuxUnmapAddress takes the ioctl route and no
// longer searches the map table.
HUX_STATUS HuxDisableMapMemoryToUserSpace(void) {
    if (Global_DevMemFilePtr > 0)
        (void)hux::host().close(Global_DevMemFilePtr);
    Global_DevMemFilePtr = 0;
    Global_CanMapUserSpace = 0;
    return HUX_SUCCESS;
}

BOOLEAN HuxCanMapMemoryToUserSpace(void) {
    if (Global_DevMemFilePtr > 0)
        return TRUE;
    if (!Global_VorlDriverLessMode) {
        struct utsname names;
        std::memset(&names, 0, sizeof(names));
        (void)hux::host().uname(&names);
        if (release_is_old_xen(names.release)) {
            HuxMaskedDebugPrint(0x200, "Memory mapping not supported - Xen with VORL driver\n");
            return FALSE;
        }
        // An active IOMMU keeps the driver's physical addresses from meaning
        // the same to the device and to a process mapping.
        const int found = hux::host().system("dmesg | grep \"DMAR: IOMMU enabled\" > /dev/null 2>&1");
        // 0 means grep found the line. A command that could not be started gives -1 and is treated
        // like an active IOMMU, since its absence was not shown.
        if (found == 0 || found == -1 || found == 127) {
            HuxMaskedDebugPrint(0x200, "Memory mapping not supported - IOMMU with VORL driver\n");
            return FALSE;
        }
        const int fd = hux::host().open(kDeviceNode, O_RDWR);
        // If the node cannot be opened for writing, control falls through to /dev/mem; if it opens
        // but the trial mapping fails, the answer is FALSE without trying /dev/mem.
        if (fd > 0) {
            void* probe = hux::host().mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (probe == MAP_FAILED) {
                HuxMaskedDebugPrint(0x800000, "Error opening and mapping /dev/hux\n");
                (void)hux::host().close(fd);
                return FALSE;
            }
            HuxMaskedDebugPrint(0x200, "Memory mapping supported - /dev/hux\n");
            (void)hux::host().munmap(probe, 1);
            // Stays open, because HuxMmapAddress makes its later mappings through this descriptor.
            Global_DevMemFilePtr = fd;
            return TRUE;
        }
    }
    const int fd = hux::host().open("/dev/mem", O_RDWR);
    if (fd < 0) {
        HuxMaskedDebugPrint(0x800000, "Error opening /dev/mem\n");
        return FALSE;
    }
    HuxMaskedDebugPrint(0x200, "Memory mapping supported - /dev/mem\n");
    Global_DevMemFilePtr = fd;
    return TRUE;
}

HUX_STATUS HuxInitializeOs(void) {
    UINT32 mask = 0;
    if (_HuxCheckSystemVariableForDebugMask(&mask)) {
        (void)HuxEnableDebugPrint(mask);
        HuxMaskedDebugPrint(0x4000, "Debug print enabled by system variable\n");
    }

    if (!HuxIsTargetOperatingSystem(nullptr)) {
        std::puts("Attempt to Load on Incorrect OS");
        HuxMaskedDebugPrint(0x200, "Attempt to Load on Incorrect OS\n");
        return HUX_OS_INCORRECT_OS;
    }

    HUX_STATUS result = HuxCheckSecurity();
    if (result != 0) {
        std::puts("Insufficient security to access the HUX APIs");
        HuxMaskedDebugPrint(0x200, "Insufficient security to access the HUX APIs\n");
    } else {
        result = connect_or_fall_back();
    }

    // Also runs after a failed privilege check, as does the mapping decision below; the refusal is
    // kept in result and returned at the end.
    clear_library_tables();

    // Makes HuxCanMapMemoryToUserSpace decide afresh instead of answering from a stored
    // descriptor.
    Global_DevMemFilePtr = 0;
    const char* map_mode = hux::host().getenv("MAP_USER_MODE");
    // Only the exact text "0" turns mapping off; an unset variable or any other value leaves the
    // decision to the probe.
    if (map_mode != nullptr && std::strcmp(map_mode, "0") == 0)
        Global_CanMapUserSpace = 0;
    else
        Global_CanMapUserSpace = HuxCanMapMemoryToUserSpace() ? 1 : 0;
    return result;
}

HUX_STATUS HuxExitOs(void) {
    // Comes before the disconnect because the mapping descriptor may be the driver node itself,
    // and an open one keeps the module in use.
    if (Global_CanMapUserSpace == 1)
        (void)HuxDisableMapMemoryToUserSpace();
    HUX_STATUS result = HUX_SUCCESS;
    // In driverless mode no reference was taken, so there is none to drop.
    if (!Global_VorlDriverLessMode)
        result = HuxDisconnectFromDriver();
    if (HuxIsDebugFileOpen())
        (void)HuxDebugPrintCloseFile();
    return result;
}
