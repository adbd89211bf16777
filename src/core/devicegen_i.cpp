// Generic routines of the core: the NVM-module verification that the
// verify-module call falls back to, the paged PHY access, the EEPROM image
// copy, MSI-X table access, MAC address arithmetic, the TSO and IPsec
// defaults and the exchange of descriptors with DMA memory.
#include <cstring>

#include "device_i.h"
#include "device_i_dispatch.h"

namespace {

constexpr UINT32 kVerifyMask = 0x80000;
constexpr const char* kVerifyName = "_HuxGenericVerifyNvmModule";

// Compares a module read from flash with its copy in the image and reports
// progress at every tenth of the module.
HUX_STATUS CompareModule(const UINT8* Flash, const UINT8* Image, UINT32 Size, HUX_FLASH_MODULES Module,
                         UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    // Progress is due at each multiple of a tenth, rounded down. With Size 100 the callback gets
    // 1, 11, 21 and so on up to 91; with Size 105 there is one more call, at offset 100. A module
    // under 10 bytes has a tenth of 0 and reports nothing, and testing tenth first keeps the
    // modulo below from dividing by zero.
    const UINT32 tenth = Size / 10;
    for (UINT32 offset = 0; offset < Size; ++offset) {
        if (tenth != 0 && offset % tenth == 0 && DisplayPercent != nullptr)
            DisplayPercent(static_cast<UINT32>((static_cast<UINT64>(offset) + 1) * 100 / Size));
        // The first difference ends the comparison. FailOffset counts from the start of the
        // module, not of the flash or of the combined image.
        if (Flash[offset] != Image[offset]) {
            *FailOffset = offset;
            HuxMaskedDebugPrint(kVerifyMask, "%s: Error 0x%X - module %d verification failed on offset 0x%X\n",
                                kVerifyName, HUX_FLASH_IMAGE_BAD, static_cast<int>(Module), offset);
            return HUX_FLASH_IMAGE_BAD;
        }
    }
    return HUX_SUCCESS;
}

} // namespace

// Each step supplies what the next one uses: the module's size in flash, its place and size in
// Buffer, then the flash copy to compare. FailOffset is required, but it gets a value for a
// mismatch alone, so a caller must not read it after the other failures. DisplayPercent may be
// null.
HUX_STATUS _HuxGenericVerifyNvmModule(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize,
                                      HUX_FLASH_MODULES Module, UINT32* FailOffset,
                                      HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (Handle == nullptr || Buffer == nullptr || BufferSize == 0 || FailOffset == nullptr) {
        HuxMaskedDebugPrint(kVerifyMask, "%s: Error: Invalid parameter\n", kVerifyName);
        return HUX_INVALID_PARAMETER;
    }
    if (HuxIsFlashModuleSupported(Handle, Module) == FALSE) {
        HuxMaskedDebugPrint(kVerifyMask, "%s: Error: Module %d is not supported\n", kVerifyName,
                            static_cast<int>(Module));
        return HUX_WRONG_MODULE_FOR_DEVICE;
    }
    UINT32 flash_size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &flash_size);
    if (status != 0) {
        HuxMaskedDebugPrint(kVerifyMask, "%s: Error: Unable to get module size\n", kVerifyName);
        return status;
    }
    UINT8* image_module = nullptr;
    UINT32 image_size = 0;
    status = HuxGetModuleFromComboImage(Handle, Module, Buffer, BufferSize, &image_module, &image_size);
    // An empty region differs from the failures below in its message only; the caller gets the
    // status unchanged in both cases.
    if (status == HUX_FLASH_REGION_EMPTY) {
        HuxMaskedDebugPrint(kVerifyMask, "%s: Error 0x%X - Empty module %d pointer\n", kVerifyName, status,
                            static_cast<int>(Module));
        return status;
    }
    if (status != 0) {
        HuxMaskedDebugPrint(kVerifyMask, "%s: Error 0x%X - Problem getting module %d from combo image\n", kVerifyName,
                            status, static_cast<int>(Module));
        return status;
    }
    // CompareModule walks both buffers with a single length, so equal sizes are what keeps it
    // inside the image's module. With 4096 bytes in flash and 4000 in the file, the call ends here
    // instead of comparing the shorter part.
    if (flash_size != image_size) {
        HuxMaskedDebugPrint(kVerifyMask,
                            "%s: Error: Mismatch between sizes of module %d in flash (%d bytes) and file (%d "
                            "bytes)\n",
                            kVerifyName, static_cast<int>(Module), static_cast<int>(flash_size),
                            static_cast<int>(image_size));
        return HUX_EEPROM_SIZE_INCORRECT;
    }
    auto* from_flash = static_cast<UINT8*>(HUX_ALLOC(flash_size));
    if (from_flash == nullptr) {
        HuxMaskedDebugPrint(kVerifyMask, "%s: Error: Unable to allocate ModuleBufferFromFlash memory\n", kVerifyName);
        return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    // Offset 0 with the full size fetches the whole module in one call. The comparison runs only
    // after a successful read, and both outcomes pass through the release of the buffer below.
    status = HuxReadFlashModule(Handle, Module, 0, from_flash, flash_size);
    if (status != 0) {
        HuxMaskedDebugPrint(kVerifyMask, "%s: Error 0x%X - read module %d failed\n", kVerifyName, status,
                            static_cast<int>(Module));
    } else {
        status = CompareModule(from_flash, image_module, flash_size, Module, FailOffset, DisplayPercent);
    }
    HUX_FREE(from_flash);
    return status;
}

// The page sits above the five register bits: page 2 with register 0x1F gives 2 << 5 | 0x1F =
// 0x5F. The mask keeps higher bits of Register out of the page, and the 16-bit result has room for
// pages up to 0x7FF.
HUX_STATUS _HuxGenericReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register,
                                          UINT16* Value) {
    const auto paged = static_cast<UINT16>(Page << 5 | (Register & 0x1F));
    return HuxReadPhyRegister16(Handle, paged, Value);
}

// The number must be built exactly as in the read, or reading, changing and writing back a
// register would touch two different ones. Page 3 with register 4 gives 0x64.
HUX_STATUS _HuxGenericWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Data) {
    const auto paged = static_cast<UINT16>(Page << 5 | (Register & 0x1F));
    return HuxWritePhyRegister16(Handle, paged, Data);
}

HUX_STATUS _HuxGenericWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                               BOOLEAN WriteMacAddress, UINT16* EepromImageData,
                                               UINT32 EepromImageDataSize) {
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    if (ImageToWrite == nullptr || EepromImageData == nullptr)
        return HUX_EEPROM_IMAGE_BAD;
    // Both sizes count 16-bit words, and the smaller one bounds the copy: a 64-word image and a
    // 32-word buffer end it after word 31. With a count of 3 or less and no MAC address asked for,
    // the loop copies nothing.
    const UINT32 count = ImageToWriteSize < EepromImageDataSize ? ImageToWriteSize : EepromImageDataSize;
    BOOLEAN updated = FALSE;
    (void)HuxUpdateEepromSizeWord(Handle, ImageToWrite, ImageToWriteSize, &updated);
    // Words 0 to 2 hold the MAC address and are kept unless asked for.
    for (UINT32 word = WriteMacAddress ? 0u : 3u; word < count; ++word)
        EepromImageData[word] = ImageToWrite[word];
    return HUX_SUCCESS;
}

// The index counts dwords, not table entries. An MSI-X entry has four dwords, so the vector
// control of entry 2 is index 2 * 4 + 3 = 11, at byte 44. The index is not compared with the
// table's size, so the caller has to stay inside the table.
HUX_STATUS _HuxGenericReadMsixMemory32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32* Value) {
    if (Handle == nullptr || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // Without a base address the sum would be a small number near zero instead of a place in the
    // table.
    if (Handle->MsixAddress == nullptr)
        return HUX_FEATURE_NOT_ENABLED_IN_HW;
    *Value = HuxReadRegister32(Handle->MsixAddress + 4 * static_cast<UINTN>(DwordIndex));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxGenericWriteMsixMemory32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 Value) {
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Handle->MsixAddress == nullptr)
        return HUX_FEATURE_NOT_ENABLED_IN_HW;
    (void)HuxWriteRegister32(Handle->MsixAddress + 4 * static_cast<UINTN>(DwordIndex), Value);
    return HUX_SUCCESS;
}

// No carry leaves the third byte: 0xF0 with N 0x20 gives 0x10, and its neighbours stay as they
// were. Different N from 0 to 254 therefore give different addresses for one base, and N of 0
// gives a plain copy.
HUX_STATUS _HuxComputeMacAddress(const UINT8* Base, UINT32 N, UINT8* Out) {
    if (N > 254 || Out == nullptr || Base == nullptr)
        return HUX_INVALID_PARAMETER;
    std::memcpy(Out, Base, 6);
    Out[2] = static_cast<UINT8>(Base[2] + N);
    return HUX_SUCCESS;
}

void _HuxStrUpper(CHAR* Text) {
    if (Text == nullptr)
        return;
    // The test covers the plain letter range alone, so the result does not depend on the locale,
    // and digits, signs and accented characters stay as they are.
    for (; *Text != '\0'; ++Text)
        if (*Text >= 'a' && *Text <= 'z')
            *Text = static_cast<CHAR>(*Text - 'a' + 'A');
}

HUX_STATUS _HuxGetPacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* Info) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Info == nullptr)
        return HUX_INVALID_PARAMETER;
    *Info = Handle->PacketContextInfo;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSetupTsoDefaults(HUX_ADAPTER_HANDLE Handle) {
    constexpr UINT32 kDefaultMss = 560;
    // Only the first member is named; the language sets any others to zero.
    HUX_TSO_INFO info = {kDefaultMss};
    return HuxSetTsoParams(Handle, &info);
}

namespace {

// The test association the IPsec defaults install.
constexpr UINT32 kTestKey[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
constexpr UINT32 kTestSalt = 0x5A5AA5A5;

} // namespace

HUX_STATUS _HuxSetupIpSecDefaults(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 count = HuxGetIpSecMaxSecurityAssociations(Handle);
    // Room for the first association even when the adapter reports none.
    const UINT32 entries = count == 0 ? 1 : count;
    auto* table = static_cast<HUX_IPSEC_SA_INFO*>(HUX_ALLOC(entries * sizeof(HUX_IPSEC_SA_INFO)));
    if (table == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    HUX_IPSEC_SA_INFO& first = table[0];
    // The length follows the Key field, so kTestKey, 16 bytes long, must never become shorter than
    // that field.
    std::memcpy(first.Key, kTestKey, sizeof(first.Key));
    first.Salt = kTestSalt;
    first.IpAddress[0] = 0xFFFFFFFF;
    first.SpiValue = 1;
    first.ProtocolType = 0;
    HUX_IPSEC_INFO info = {};
    info.SaInfo = table;
    // Only entry 0 has been filled, so the count is 1 even when the table has room for more.
    info.NoOfSaToInit = 1;
    info.EnableTxIpSec = TRUE;
    info.EnableRxIpSec = TRUE;
    const HUX_STATUS status = HuxSetIpSecParams(Handle, &info);
    HUX_FREE(table);
    return status;
}

// Selects an association and reads it back: Out receives data, and the association itself is not
// changed. When the adapter has no SaInfo table the selection is still stored and the call
// succeeds, but Out stays untouched.
HUX_STATUS _HuxSetCurrentIpSecSa(HUX_ADAPTER_HANDLE Handle, UINT8 Index, HUX_IPSEC_SA_INFO* Out) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The bound is strict: with 8 associations, indexes 0 to 7 pass. With a maximum of 0 every
    // index is refused.
    if (Out == nullptr || Index >= HuxGetIpSecMaxSecurityAssociations(Handle))
        return HUX_INVALID_PARAMETER;
    Handle->IpSecInfo.CurrentSa = Index;
    if (Handle->IpSecInfo.SaInfo != nullptr)
        *Out = Handle->IpSecInfo.SaInfo[Index];
    return HUX_SUCCESS;
}

// An invalid handle answers 0, which is also the index of the first association, so the result
// alone does not tell the two apart. Out is optional.
UINT8 _HuxGetCurrentIpSecSa(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_SA_INFO* Out) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    const UINT8 index = Handle->IpSecInfo.CurrentSa;
    if (Out != nullptr && Handle->IpSecInfo.SaInfo != nullptr && index < HuxGetIpSecMaxSecurityAssociations(Handle))
        *Out = Handle->IpSecInfo.SaInfo[index];
    return index;
}

HUX_STATUS _HuxLoadFirmware(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT32 Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Data == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncLoadFirmware, HUX_NOT_IMPLEMENTED, Handle, Data, Size);
    if (status == 0)
        HuxMaskedDebugPrint(0x10000, "Firmware loaded successfully.");
    else
        HuxMaskedDebugPrint(0x810000, "Firmware load failed with status code %d: %s", static_cast<int>(status),
                            hux::StatusText(status));
    return status;
}

// ---- descriptors ------------------------------------------------------------------------------------

namespace {

// Fetch, return and debug print all take their length from here, so they agree for a given type:
// type 3 gives 16 bytes and type 4 gives 32.
UINT32 DescriptorBytes(UINT32 Type) {
    return Type < 4 ? HUX_GENERIC_DESCRIPTOR_BYTES : HUX_GENERIC_LONG_DESCRIPTOR_BYTES;
}

// Whether DMA memory is mapped into the process: the start-up's decision.
// Asking the mapping probe again here would open the mapping device (and
// run its shell check) and answer yes under MAP_USER_MODE=0, handing out a
// driver address as a pointer.
bool MappedIntoProcess() { return Global_CanMapUserSpace == 1 && Global_DevMemFilePtr > 0; }

} // namespace

// Callers must work through the returned pointer, which is either Address or Buffer, and hand it
// to _HuxReturnGenericDescriptor with the same Type and Direct when they have changed it.
void* _HuxFetchGenericDescriptor(void* Address, void* Buffer, UINT32 Type, BOOLEAN Direct) {
    if (Direct == TRUE && MappedIntoProcess())
        return Address;
    (void)HuxKtoUMemcpy(Buffer, Address, DescriptorBytes(Type));
    return Buffer;
}

// A descriptor used in place already has its changes in DMA memory, so only a copy has to be
// written back. A Direct value that differs from the fetch could skip that write and lose the
// changes.
void _HuxReturnGenericDescriptor(void* Address, void* Descriptor, UINT32 Type, BOOLEAN Direct) {
    if (Direct == TRUE && MappedIntoProcess())
        return;
    (void)HuxUtoKMemcpy(Address, Descriptor, DescriptorBytes(Type));
}

void* _HuxSwapGenericDescriptor(void* Descriptor) { return Descriptor; }

void _HuxDebugPrintDescriptor(void* Descriptor, UINT32 Type) {
    constexpr UINT32 kDescriptorMask = 0x20;
    // The mask is tested before the copy, so the descriptor is not read at all while this output
    // is off.
    if (Descriptor == nullptr || !_HuxDebugMaskActive(kDescriptorMask))
        return;
    // Eight dwords hold the longest descriptor of 32 bytes, and copying makes the prints
    // independent of the descriptor's alignment.
    UINT32 dwords[8] = {};
    std::memcpy(dwords, Descriptor, DescriptorBytes(Type));
    if (Type < 4) {
        HuxMaskedDebugPrint(kDescriptorMask, " LowPart.LowDword:\t%08X LowPart.HighDword:\t%08X\n", dwords[0],
                            dwords[1]);
        HuxMaskedDebugPrint(kDescriptorMask, " HighPart.LowDword:\t%08X HighPart.HighDword:\t%08X\n", dwords[2],
                            dwords[3]);
        return;
    }
    HuxMaskedDebugPrint(kDescriptorMask, " PartOne.LowDword:\t%08X LowPart.HighDword:\t%08X\n", dwords[0], dwords[1]);
    HuxMaskedDebugPrint(kDescriptorMask, " PartTwo.LowDword:\t%08X HighPart.HighDword:\t%08X\n", dwords[2], dwords[3]);
    HuxMaskedDebugPrint(kDescriptorMask, " PartThree.LowDword:\t%08X PartThree.HighDword:\t%08X\n", dwords[4],
                        dwords[5]);
    HuxMaskedDebugPrint(kDescriptorMask, " PartFour.LowDword:\t%08X PartFour.HighDword:\t%08X\n", dwords[6], dwords[7]);
}
