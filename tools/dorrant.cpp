// The second program's body: the VPD byte-order repair tool. It lists every
// adapter a hardware module supports, picks the Dunmarrow Flat boards by
// their PCI identity (function 0 only), and when a board's VPD image is
// stored with the two bytes of every word exchanged, saves it back in the
// normal byte order.
#include <cstdio>

#include "diag/brevapi.h"
#include "core/device_i.h"
#include "os/os_i.h"
#include "vpd_dorrant.h"

namespace {

constexpr UINT32 kInitFlags = 0x60000000; // NVM and flash access, no traffic
constexpr UINT16 kVendor = 0x8086;
constexpr UINT16 kDevice = 0x10F8;
constexpr UINT16 kSubVendor = 0x103C;
constexpr UINT16 kSubDevice = 0x18D0;
constexpr UINT8 kIdentifierStringTag = 0x82;

struct MacText {
    char Text[13];
};

MacText FormatMac(const UINT8 (&Mac)[6]) {
    MacText text{};
    std::snprintf(text.Text, sizeof(text.Text), "%02X%02X%02X%02X%02X%02X", Mac[0], Mac[1], Mac[2], Mac[3], Mac[4],
                  Mac[5]);
    return text;
}

UINT32 FunctionOf(const HUX_DEVICE_LOCATION* Location) { return (Location->Bytes[1] >> 5) & 0x7; }
UINT32 DeviceOf(const HUX_DEVICE_LOCATION* Location) { return Location->Bytes[1] & 0x1F; }

bool IsDunmarrowFlat(const HUX_ADAPTER_VENDOR_INFO& Info, const HUX_DEVICE_LOCATION* Location) {
    return Info.Vendor == kVendor && Info.Device == kDevice && Info.SubVendor == kSubVendor &&
           Info.SubDevice == kSubDevice && FunctionOf(Location) == 0;
}

// Puts the two bytes of every image word the other way round.
void SwapImageWords(vpd_dorrant::VPD_IMAGE& Image) {
    for (UINT16& word : Image.Words)
        word = static_cast<UINT16>((word << 8) | (word >> 8));
}

// Loads the candidate's VPD and, when its first word carries the
// identifier-string tag in its high byte, writes it back in normal order.
void RepairCandidate(HUX_ADAPTER_HANDLE Handle, vpd_dorrant::VPD_IMAGE& Image) {
    const UINT16 loaded = vpd_dorrant::LoadVPD(Handle, &Image);
    if (loaded == hux_vpd::VPD_DECODING_ERROR)
        std::printf("Could not read the VPD from EEPROM!\n");
    else
        std::printf("not found.\n");

    std::printf("Checking for Big Endian format...\n");
    bool fix = false;
    const UINT16 first = Image.Words[0];
    if ((first >> 8) == kIdentifierStringTag) {
        std::printf("Found Big Endian format VPD, fixing image.\n");
        fix = true;
    } else if ((first & 0xFF) == kIdentifierStringTag) {
        std::printf("Little Endian format VPD, no problem.\n");
    }

    if (!fix) {
        std::printf("Device does not need fixing.\n");
        return;
    }
    // The load read the fields through the byte-reversed view; with the
    // words swapped in place the same fields read in normal order, and the
    // save writes them that way.
    SwapImageWords(Image);
    Image.ByteReversed = FALSE;
    if (loaded != hux_vpd::VPD_SUCCESS) {
        std::printf("Failure code: %d\n", static_cast<int>(loaded));
        return;
    }
    std::printf("Converted from Big Endian to Little Endian format.\n");
    std::printf("Saving new VPD... ");
    std::fflush(stdout);
    if (vpd_dorrant::SaveVPD(&Image) == hux_vpd::VPD_SUCCESS)
        std::printf("Saved!\n");
    else
        std::printf("Failed.\n");
}

} // namespace

void PrintAdapterInfo(BREV_ADAPTER_LIST List, INT32 Index) {
    BREV_ADAPTER_NODE* node = BrevGetNthAdapter(List, static_cast<UINT32>(Index));
    if (node == nullptr)
        return;
    HUX_ADAPTER_VENDOR_INFO info{};
    UINT8 mac[6] = {};
    CHAR branding[100] = {};
    if (BrevInitializeAdapter(kInitFlags, node) != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot intialize adapter.\n");
        return;
    }
    HUX_ADAPTER_HANDLE handle = BrevGetAdapterHandle(node);
    HUX_DEVICE_LOCATION* location = BrevGetDeviceLocationStruct(node);
    UINT32 size = sizeof(branding);
    (void)HuxGetDeviceBrandingString(location, branding, &size);
    (void)HuxReadAdapterMacAddress(handle, mac);
    (void)HuxGetVendorInformation(handle, &info);
    (void)BrevReleaseAdapter(node);
    std::printf("%2d %04X %04X %s %s\n", Index + 1, info.Vendor, info.Device, FormatMac(mac).Text, branding);
}

INT32 HuxMain(void) {
    std::printf("\n");
    std::printf("dorrant %d.%d.%d\n", 1, 0, 2);
    std::printf("Copyright (C) 2009-%s The Hux developers. All rights reserved.\n", HuxGetCopyrightYear());
    std::printf("A tool to correct Dunmarrow Flat Big Endian VPD.\n");
    std::printf("\n");

    BREV_ADAPTER_LIST list = nullptr;
    bool found = false;
    UINT32 target = 0;
    if (!HuxIsTargetOperatingSystem(&target)) {
        std::fflush(stdout);
        std::fprintf(stderr, "This OS is not supported by this tool.\n");
    } else if (BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list) == 0) {
        const UINT32 count = BrevGetNumberOfAdaptersInList(list);
        std::printf("## Vend Dev  MAC          Branding-String\n");
        std::printf("-- ---- ---- ------------ ---------------\n");
        for (UINT32 i = 0; i < count; ++i)
            PrintAdapterInfo(list, static_cast<INT32>(i));
        std::printf("-- ---- ---- ------------ ---------------\n");
        std::printf("\n");

        vpd_dorrant::VPD_IMAGE image;
        for (UINT32 i = 0; i < count; ++i) {
            BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, i);
            if (node == nullptr)
                continue;
            HUX_DEVICE_LOCATION* location = BrevGetDeviceLocationStruct(node);
            if (BrevInitializeAdapter(kInitFlags, node) != 0) {
                std::fflush(stdout);
                std::fprintf(stderr, "Cannot initialize adapter.\n");
                continue;
            }
            HUX_ADAPTER_HANDLE handle = BrevGetAdapterHandle(node);
            HUX_ADAPTER_VENDOR_INFO info{};
            (void)HuxGetVendorInformation(handle, &info);
            if (IsDunmarrowFlat(info, location)) {
                found = true;
                UINT8 mac[6] = {};
                (void)HuxReadAdapterMacAddress(handle, mac);
                std::printf("Candidate device found at %d/%d/0, MAC %s\n", static_cast<int>(location->Bytes[0]),
                            static_cast<int>(DeviceOf(location)), FormatMac(mac).Text);
                RepairCandidate(handle, image);
            }
            (void)BrevReleaseAdapter(node);
        }
    }
    if (list != nullptr)
        (void)BrevFreeAdapterList(&list);
    if (!found)
        std::printf("\nNo Dunmarrow Flat devices found!\n");
    std::fflush(stdout);
    return 0;
}
