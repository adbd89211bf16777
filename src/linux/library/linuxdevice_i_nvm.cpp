// NVM access through the network base driver's ethtool EEPROM requests, and
// the base driver's version text.
//
// Every request carries a block in the ethtool EEPROM layout (command,
// magic, offset, length, then the data), allocated zero-filled with room
// for the data and freed on every path. The magic is the PCI device id in
// its upper half, the access bits of the transaction state and the module
// number in its low byte.
#include "linuxdevice_i_nvm.h"

#include <cerrno>
#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/socket.h>

#include "core/device_i.h"
#include "core/huxbounds.h"
#include "hux_host.h"
#include "linuxdevice_i.h"
#include "os/os_i.h"

BOOLEAN Global_BaseDriverReadStarted = FALSE;
BOOLEAN Global_BaseDriverWriteStarted = FALSE;

namespace {

constexpr UINT32 kNvmMask = 0x80000;
constexpr UINT32 kInterfaceMask = 0x4000;
constexpr UINT32 kBlockSlack = 19; // header and three spare bytes
// The most bytes a request's block takes: what the request's 32-bit length
// and a 32-bit size hold.
constexpr UINT64 kMostBlockBytes = 0xFFFFFFFFu;
constexpr HUX_STATUS kReadFailed = 0xC86A2052u;
constexpr HUX_STATUS kWriteFailed = 0xC86A2051u;

// The bytes of the block for Length data bytes, in *Bytes; false when the
// block would pass a 32-bit size: its sum would wrap to a block of a few
// bytes, into which the header and the data would then be written.
bool BlockBytes(UINT32 Length, size_t* Bytes) {
    UINT64 end = 0;
    if (!_HuxCheckedEnd(Length, kBlockSlack, kMostBlockBytes, &end))
        return false;
    *Bytes = static_cast<size_t>(end);
    return true;
}

// The block of one request; freed when it goes out of scope.
class RequestBlock {
  public:
    explicit RequestBlock(size_t Bytes) : bytes_(static_cast<UINT8*>(HUX_ALLOC(Bytes))) {}
    ~RequestBlock() { HUX_FREE(bytes_); }
    RequestBlock(const RequestBlock&) = delete;
    RequestBlock& operator=(const RequestBlock&) = delete;
    bool ok() const { return bytes_ != nullptr; }
    void put(UINT32 at, UINT32 value) { std::memcpy(bytes_ + at, &value, sizeof(value)); }
    UINT8* data() { return bytes_ + HUX_ETHTOOL_EEPROM_HEADER; }
    void* raw() { return bytes_; }

  private:
    UINT8* bytes_;
};

// The interface name into a zeroed request: at most IFNAMSIZ - 1
// characters, so that it stays terminated.
void PutName(struct ifreq& Request, const CHAR* Name) {
    std::memcpy(Request.ifr_name, Name, strnlen(Name, IFNAMSIZ - 1));
}

HUX_OS_DEVICE_DETAILS* OsDetails(HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<HUX_OS_DEVICE_DETAILS*>(Adapter->OsDeviceDetails);
}

// Sends the block on the adapter's base-driver socket; 0, or the errno.
int Send(HUX_ADAPTER_STRUCTURE* Adapter, RequestBlock& Block) {
    struct ifreq request;
    std::memset(&request, 0, sizeof(request));
    const HUX_OS_DEVICE_DETAILS* os = OsDetails(Adapter);
    if (os != nullptr)
        PutName(request, os->InterfaceName);
    request.ifr_data = static_cast<char*>(Block.raw());
    errno = 0;
    if (hux::host().ioctl(Adapter->BaseDriverFileDescriptor, SIOCETHTOOL, &request) >= 0)
        return 0;
    return errno != 0 ? errno : EIO;
}

UINT32 Magic(const HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Module, INT32 Bits) {
    return static_cast<UINT32>(Adapter->VendorInfo.Device) << 16 | static_cast<UINT32>(Bits) | (Module & 0xFFu);
}

// The checks both directions make before the block exists: a record with a
// usable descriptor.
HUX_STATUS CheckDescriptor(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (Adapter == nullptr || Adapter->BaseDriverFileDescriptor < 0) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Invalid driver file descriptor.\n");
        return HUX_INVALID_DRIVER_HANDLE;
    }
    return HUX_SUCCESS;
}

} // namespace

INT32 _HuxOsIoctlAccessTypeTranslation(HUX_IOCTL_ACCESS_TYPE AccessType, BOOLEAN* Started) {
    if (Started == nullptr)
        return -1;
    const bool open = *Started == TRUE;
    switch (AccessType) {
    case HUX_IOCTL_START_TRANSACTION:
    case HUX_IOCTL_CONTINUE_TRANSACTION:
        // The first request of a transaction opens it; later ones continue.
        *Started = TRUE;
        return open ? HUX_IOCTL_BITS_CONTINUE : HUX_IOCTL_BITS_START;
    case HUX_IOCTL_STOP_TRANSACTION:
        // A stop without a transaction is a request of its own.
        *Started = FALSE;
        return open ? HUX_IOCTL_BITS_STOP : HUX_IOCTL_BITS_SINGLE;
    case HUX_IOCTL_SINGLE_TRANSACTION:
        if (open)
            return -1;
        return HUX_IOCTL_BITS_SINGLE;
    case HUX_IOCTL_UPDATE_CHECKSUM:
        *Started = FALSE;
        return HUX_IOCTL_BITS_CHECKSUM;
    case HUX_IOCTL_ERASE_MODULE:
        if (open)
            return -1;
        return HUX_IOCTL_BITS_ERASE;
    case HUX_IOCTL_EXECUTE_COMMAND:
        return HUX_IOCTL_BITS_COMMAND;
    default:
        return -1;
    }
}

HUX_STATUS _HuxLinuxIoctlResultToHuxErrorCode(INT32 Errno, HUX_STATUS Default) {
    switch (Errno) {
    case EPERM:
        return HUX_FLASH_REGION_PROTECTED;
    case ESRCH:
        return HUX_NOT_IMPLEMENTED;
    case EBADF:
    case ENOTTY:
        return HUX_INVALID_DRIVER_HANDLE;
    case EAGAIN:
    case EBUSY:
        return HUX_FLASH_BUSY;
    case ENOMEM:
        return HUX_NOT_ENOUGH_SPACE;
    case EACCES:
        return HUX_OS_ACCESS_DENIED;
    case EFAULT:
        return Default;
    case EINVAL:
        return HUX_INVALID_PARAMETER;
    default:
        return HUX_IO_DRIVER_CALL_FAILED;
    }
}

HUX_STATUS _HuxBaseDriverReadFlashEx(HUX_ADAPTER_HANDLE Handle, HUX_IOCTL_ACCESS_TYPE AccessType, UINT32 Module,
                                     UINT32 Offset, UINT8* Buffer, UINT32 Length) {
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    HUX_STATUS status = CheckDescriptor(adapter);
    if (status != 0)
        return status;
    size_t bytes = 0;
    if (!BlockBytes(Length, &bytes))
        return HUX_INVALID_PARAMETER;
    RequestBlock block(bytes);
    if (!block.ok()) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Can not allocate memory for IOCTL call structure.\n");
        return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    const INT32 bits = _HuxOsIoctlAccessTypeTranslation(AccessType, &Global_BaseDriverReadStarted);
    if (bits < 0) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Wrong IOCTL transaction type for current state.\n");
        return HUX_INVALID_PARAMETER;
    }
    block.put(0, HUX_ETHTOOL_GET_EEPROM);
    block.put(4, Magic(adapter, Module, bits));
    block.put(8, Offset);
    block.put(12, Length);
    // A failed request leaves the read flag as the translation set it, a
    // failed start included.
    const int error = Send(adapter, block);
    if (error != 0) {
        status = _HuxLinuxIoctlResultToHuxErrorCode(error, kReadFailed);
        HuxMaskedDebugPrint(kNvmMask,
                            "Error %d: Can not read from NVM via Base Driver, module %d, offset 0x%X, data length "
                            "%d.\n",
                            error, static_cast<int>(Module), Offset, static_cast<int>(Length));
        return status;
    }
    if (Buffer != nullptr)
        std::memcpy(Buffer, block.data(), Length);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxBaseDriverWriteFlash(HUX_ADAPTER_HANDLE Handle, HUX_IOCTL_ACCESS_TYPE AccessType, UINT32 Module,
                                    UINT32 Offset, const UINT8* Data, UINT32 Length) {
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    HUX_STATUS status = CheckDescriptor(adapter);
    if (status != 0)
        return status;
    size_t bytes = 0;
    if (!BlockBytes(Length, &bytes))
        return HUX_INVALID_PARAMETER;
    RequestBlock block(bytes);
    if (!block.ok()) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Can not allocate memory for IOCTL call structure.\n");
        return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    const INT32 bits = _HuxOsIoctlAccessTypeTranslation(AccessType, &Global_BaseDriverWriteStarted);
    if (bits < 0) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Wrong IOCTL transaction type for current state.\n");
        return HUX_INVALID_PARAMETER;
    }
    block.put(0, HUX_ETHTOOL_SET_EEPROM);
    block.put(4, Magic(adapter, Module, bits));
    block.put(8, Offset);
    // An erase sends no data, whatever the caller passed.
    if (Data != nullptr && AccessType != HUX_IOCTL_ERASE_MODULE)
        std::memcpy(block.data(), Data, Length);
    block.put(12, Length);
    const int error = Send(adapter, block);
    if (error != 0) {
        status = _HuxLinuxIoctlResultToHuxErrorCode(error, kWriteFailed);
        HuxMaskedDebugPrint(kNvmMask, "Error %d: Can not write to NVM via Base Driver.\n", error);
        // A start that did not get through opened nothing.
        if (static_cast<UINT32>(bits) == HUX_IOCTL_BITS_START)
            Global_BaseDriverWriteStarted = FALSE;
    }
    return status;
}

HUX_STATUS _HuxBaseDriverReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Module, UINT32 Offset, UINT8* Buffer,
                                   UINT32 Length) {
    return _HuxBaseDriverReadFlashEx(Handle, HUX_IOCTL_SINGLE_TRANSACTION, Module, Offset, Buffer, Length);
}

HUX_STATUS _HuxBaseDriverReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Word, UINT16* Value) {
    return _HuxBaseDriverReadFlashEx(Handle, HUX_IOCTL_SINGLE_TRANSACTION, 0, Word * 2, reinterpret_cast<UINT8*>(Value),
                                     sizeof(UINT16));
}

HUX_STATUS _HuxBaseDriverWriteEeprom16(HUX_ADAPTER_HANDLE Handle, HUX_IOCTL_ACCESS_TYPE AccessType, UINT32 Word,
                                       const UINT16* Value) {
    if (Value == nullptr)
        return _HuxBaseDriverWriteFlash(Handle, AccessType, 0, Word * 2, nullptr, 1);
    return _HuxBaseDriverWriteFlash(Handle, AccessType, 0, Word * 2, reinterpret_cast<const UINT8*>(Value),
                                    sizeof(UINT16));
}

HUX_STATUS _HuxBaseDriverSendCommand(HUX_ADAPTER_HANDLE Handle, const UINT8* Buffer, UINT32 Length) {
    return _HuxBaseDriverWriteFlash(Handle, HUX_IOCTL_EXECUTE_COMMAND, 0, 0, Buffer, Length);
}

HUX_STATUS _HuxBaseDriverReceiveWriteback(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 Length) {
    return _HuxBaseDriverReadFlashEx(Handle, HUX_IOCTL_EXECUTE_COMMAND, 0, 0, Buffer, Length);
}

HUX_STATUS _HuxBaseDriverEraseFlashModule(HUX_ADAPTER_HANDLE Handle, UINT32 Module, UINT32 Length) {
    return _HuxBaseDriverWriteFlash(Handle, HUX_IOCTL_ERASE_MODULE, Module, 0, nullptr, Length & 0xFFFFu);
}

HUX_STATUS HuxGetBaseDriverVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version, UINT32 Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Version == nullptr || Size == 0)
        return HUX_INVALID_PARAMETER;
    const HUX_OS_DEVICE_DETAILS* os = OsDetails(Handle);
    const CHAR* name = os != nullptr ? os->InterfaceName : "";
    struct ethtool_drvinfo info;
    std::memset(&info, 0, sizeof(info));
    info.cmd = ETHTOOL_GDRVINFO;
    struct ifreq request;
    std::memset(&request, 0, sizeof(request));
    PutName(request, name);
    request.ifr_data = reinterpret_cast<char*>(&info);
    // A socket of its own, closed again.
    const int socket = hux::host().socket(AF_INET, SOCK_DGRAM, 0);
    errno = 0;
    const int result = socket < 0 ? -1 : hux::host().ioctl(socket, SIOCETHTOOL, &request);
    const int error = errno;
    if (socket >= 0)
        (void)hux::host().close(socket);
    if (result < 0) {
        HuxMaskedDebugPrint(kInterfaceMask, "Interface info ioctl failed for %s (errno: %d - %s)\n", name, error,
                            std::strerror(error));
        return HUX_PCI_INVALID_SLOT;
    }
    char text[sizeof(info.version) + 1] = {};
    std::memcpy(text, info.version, sizeof(info.version));
    std::strncpy(Version, text, Size - 1);
    Version[Size - 1] = '\0';
    return HUX_SUCCESS;
}
