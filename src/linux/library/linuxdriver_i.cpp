// The connection to the kernel driver kelvadrv through its device node, and
// the reference the library holds on it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "hux_host.h"
#include "os/huxioctllib.h"
#include "os/os_i.h"

// Connecting opens the device node read-only, keeps the descriptor here and takes one reference;
// disconnecting drops one and tears the connection down only when the count reads zero. The value
// -1 stands for no open node.
INT32 Global_HuxDeviceFileDescriptor = -1;

namespace {
constexpr const char kDeviceNode[] = "/dev/hux";
constexpr const char kModuleName[] = "kelvadrv";
} // namespace

HUX_STATUS HuxConnectToDriver(void) {
    const int fd = hux::host().open(kDeviceNode, O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        Global_HuxDeviceFileDescriptor = -1;
        if (error == EBADF) {
            std::puts("Error, the device /dev/hux is not set up correctly. Perhaps the MAJOR");
            std::puts("used to mknod the device is not the same as in /proc/devices");
        }
        return HUX_OS_ACCESS_DENIED;
    }
    Global_HuxDeviceFileDescriptor = fd;
    (void)_HuxDriverIncrementReferenceCount();
    return HUX_SUCCESS;
}

HUX_STATUS HuxDisconnectFromDriver(void) {
    _HuxDriverDecrementReferenceCount();
    if (_HuxDriverGetReferenceCount() != 0)
        return HUX_SUCCESS;

    // The last user closes the node, removes it and unloads the module.
    if (hux::host().close(Global_HuxDeviceFileDescriptor) != 0) {
        HuxMaskedDebugPrint(0x200, "Close failed: %s\n", std::strerror(errno));
        return HUX_OS_INIT_FAILED;
    }
    // Reached only after a successful close. Each teardown step runs only if the one before it
    // succeeded, so a failed close leaves both the node and the module in place.
    Global_HuxDeviceFileDescriptor = -1;
    if (hux::host().unlink(kDeviceNode) != 0) {
        HuxMaskedDebugPrint(0x200, "Unlink failed: %s\n", std::strerror(errno));
        return HUX_OS_INIT_FAILED;
    }
    // O_NONBLOCK makes the call return at once instead of waiting until the module is unused;
    // O_TRUNC asks for a forced unload, which the kernel grants only if built for it.
    if (hux::host().delete_module(kModuleName, O_NONBLOCK | O_TRUNC) != 0) {
        HuxMaskedDebugPrint(0x200, "delete_module failed: %s\n", std::strerror(errno));
        return HUX_OS_INIT_FAILED;
    }
    return HUX_SUCCESS;
}
