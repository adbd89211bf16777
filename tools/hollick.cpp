// The first program's body: the VPD repair tool. It lists every adapter a
// hardware module supports, then looks for the four-port Quarrin board at
// PCI function 0, tests its VPD for the two known kinds of damage (a VPD
// that does not decode, or a serial number that holds the damage marker)
// and, on a damaged board, writes a freshly synthesised VPD image.
#include <cstdio>
#include <cstring>

#include "diag/brevapi.h"
#include "core/device_i.h"
#include "os/os_i.h"
#include "core/strings_i.h"
#include "vpd_synthesis.h"
#include "vpd_tamblin.h"

using namespace vpd_tamblin;

namespace {

// Passed to each BrevInitializeAdapter call in this file, so the listing and the repair bring an
// adapter up in the same mode.
constexpr UINT32 kInitFlags = 0x60000000;
constexpr UINT32 kSupportedDevices = 3;
// The dashes follow the row format in PrintAdapterInfo: two digits of index, four hex digits each
// for vendor and device, then twelve for the MAC.
constexpr const char* kRule = "-- ---- ---- ------------ ---------------";

void PrintBanner() {
    std::printf("\n");
    std::printf("tamblin %d.%d.%d\n", 1, 0, 2);
    std::printf("Copyright (C) 2009-%s The Hux developers. All rights reserved.\n", HuxGetCopyrightYear());
    std::printf("A tool to repair damaged Quarrin VPD.\n");
    std::printf("\n");
}

// Text must have room for 13 characters, twelve hex digits and the terminator; as a parameter it
// is only a pointer, so the compiler does not check this. The read's status is dropped, and the
// zeroed array keeps the formatter from seeing indeterminate bytes.
void ReadMacText(HUX_ADAPTER_HANDLE Handle, CHAR Text[13]) {
    UINT8 mac[6] = {};
    (void)HuxReadMacAddressFromEeprom(Handle, HUX_MAC_ADDRESS_LAN, mac);
    FormatMacText(mac, Text);
}

// All four PCI ids must match. The function test lets a multi-port board through once, at function
// 0, rather than once per port.
bool IsTarget(const HUX_ADAPTER_VENDOR_INFO& Info, const HUX_DEVICE_LOCATION& Location) {
    return Info.Vendor == kQuarrinVendorId && Info.Device == kQuarrinDeviceId &&
           Info.SubVendor == kQuarrinSubsystemVendorId && Info.SubDevice == kQuarrinSubsystemId &&
           Location.Pci.Function == 0;
}

// Tests one node's board for damage and repairs it. Answers whether the
// board was a candidate.
bool CheckAndRepair(BREV_ADAPTER_NODE* Node, VPD_IMAGE* Image, VPD_FIELD_VALUE* Value) {
    HUX_DEVICE_LOCATION* location = BrevGetDeviceLocationStruct(Node);
    // An adapter that fails to initialize is not released and does not count as a candidate; every
    // later exit releases the node.
    if (BrevInitializeAdapter(kInitFlags, Node) != 0) {
        std::fprintf(stderr, "Cannot initialize adapter.\n");
        return false;
    }
    HUX_ADAPTER_HANDLE handle = BrevGetAdapterHandle(Node);
    HUX_ADAPTER_VENDOR_INFO info = {};
    (void)HuxGetVendorInformation(handle, &info);
    // The null test must come first, because IsTarget takes the location by reference.
    if (location == nullptr || !IsTarget(info, *location)) {
        (void)BrevReleaseAdapter(Node);
        return false;
    }

    CHAR mac_text[13] = {};
    ReadMacText(handle, mac_text);
    std::printf("Candidate device found at %d/%d/0, MAC %s\n", static_cast<int>(location->Pci.Bus),
                static_cast<int>(location->Pci.Device), mac_text);

    bool damaged = false;
    std::printf("Checking for scenario #1... ");
    // Only the decoding error confirms this scenario. Any other code, such as 1 for a failed read
    // or 3 for no VPD, goes on to the serial number check.
    if ((LoadVPD(handle, Image) & 0xFFFFu) == hux_vpd::VPD_DECODING_ERROR) {
        damaged = true;
        std::printf("CONFIRMED!\n");
    } else {
        std::printf("not found.\n");
    }
    if (!damaged) {
        std::printf("Checking for scenario #2... ");
        // The record is shared by all boards, so an earlier board's serial number is cleared
        // before the search.
        std::memset(Value, 0, sizeof(*Value));
        Value->Kind = hux_vpd::VPD_FIELD_RO_KEYWORD;
        Value->Key[0] = 'S';
        Value->Key[1] = 'N';
        // A failed lookup leaves damaged false, so a board whose serial number cannot be found is
        // not rewritten.
        if (FindVPDField(Image, hux_vpd::VPD_FIELD_RO_KEYWORD, "SN", Value) != 0) {
            std::printf("Error looking for 'SN' field.\n");
        } else if (IsQuarrinDamageMarker(Value)) {
            damaged = true;
            std::printf("CONFIRMED!\n");
        } else {
            std::printf("not found.\n");
        }
    }

    if (!damaged) {
        std::printf("Device does not need fixing.\n");
    } else {
        // From here result carries the first failure: synthesis runs only on a created image, and
        // the save only when both steps returned 0.
        UINT16 result = CreateVPD(handle, hux_vpd::kDefaultPointerWord, 0, 256, Image);
        if (result != 0)
            std::printf("Could not create new VPD: code %d.\n", result & 0xFFFF);
        else
            result = SynthesizeQuarrinVPD(Image, Value, mac_text);
        if (result == 0) {
            std::printf("New VPD synthesized correctly.\n");
            std::printf("Saving new VPD... ");
            // The save runs while the argument is evaluated; its failure changes only the printed
            // word.
            std::printf("%s\n", SaveVPD(Image) == 0 ? "Saved!" : "Failed.");
        } else {
            std::printf("Failure code: %d\n", result & 0xFFFF);
        }
    }
    (void)BrevReleaseAdapter(Node);
    // True means the board matched, even if it was healthy or its repair failed.
    return true;
}

} // namespace

// Position counts from 0 but prints from 1. The node is released before printing, so
// CheckAndRepair can initialize it again later.
void PrintAdapterInfo(BREV_ADAPTER_LIST List, INT32 Position) {
    BREV_ADAPTER_NODE* node = BrevGetNthAdapter(List, static_cast<UINT32>(Position));
    if (node == nullptr)
        return;
    HUX_ADAPTER_VENDOR_INFO info = {};
    CHAR mac_text[13] = {};
    CHAR branding[100] = {};
    if (BrevInitializeAdapter(kInitFlags, node) != 0) {
        std::fprintf(stderr, "Cannot intialize adapter.\n");
        return;
    }
    HUX_ADAPTER_HANDLE handle = BrevGetAdapterHandle(node);
    HUX_DEVICE_LOCATION* location = BrevGetDeviceLocationStruct(node);
    UINT32 size = sizeof(branding);
    (void)HuxGetDeviceBrandingString(location, branding, &size);
    // Ends the text at index 99 at the latest, so %s stays inside the array whatever the branding
    // call wrote.
    branding[sizeof(branding) - 1] = 0;
    ReadMacText(handle, mac_text);
    (void)HuxGetVendorInformation(handle, &info);
    (void)BrevReleaseAdapter(node);
    std::printf("%2d %04X %04X %s %s\n", Position + 1, info.Vendor, info.Device, mac_text, branding);
}

// Works in two passes, listing every adapter before any board is checked or rewritten. It returns
// 0 on every path, so the outcome shows only in the printed text.
INT32 HuxMain(void) {
    PrintBanner();
    bool candidate = false;
    BREV_ADAPTER_LIST list = nullptr;
    UINT32 unused = 0;
    if (!HuxIsTargetOperatingSystem(&unused)) {
        std::fprintf(stderr, "This OS is not supported by this tool.\n");
    } else if (BrevGenerateAdapterList(kSupportedDevices, FALSE, &list) == 0) {
        const UINT32 count = BrevGetNumberOfAdaptersInList(list);
        std::printf("## Vend Dev  MAC          Branding-String\n");
        std::printf("%s\n", kRule);
        for (UINT32 i = 0; i < count; ++i)
            PrintAdapterInfo(list, static_cast<INT32>(i));
        std::printf("%s\n", kRule);
        std::printf("\n");

        // One image and one value record serve every board.
        static VPD_IMAGE image;
        // Static storage keeps the word and field tables off the stack, but one board's contents
        // remain when the next is checked.
        static VPD_FIELD_VALUE value;
        for (UINT32 i = 0; i < count; ++i) {
            BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, i);
            if (node == nullptr)
                continue;
            if (CheckAndRepair(node, &image, &value))
                candidate = true;
        }
    }
    // The list is still null when the operating system was refused.
    if (list != nullptr)
        (void)BrevFreeAdapterList(&list);
    if (!candidate)
        std::printf("\nNo Quarrin devices found!\n");
    std::fflush(stdout);
    return 0;
}
