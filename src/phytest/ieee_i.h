// What the test-mode handlers share: the adapter's identity and short forms
// of the PHY and MAC register accesses they make. Register access results
// are not looked at between steps; each handler answers the status of the
// step its description names.
#pragma once

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "diag/brevdiag.h"
#include "ieee.h"
#include "os/os_i.h"

namespace ieee {

constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kSetupExitMask = 0x8000;

// Device families (the hardware module's number).
constexpr UINT32 kFamilyGigabit = 0;
constexpr UINT32 kFamilyFastEthernet = 1;
constexpr UINT32 kFamilyTengig = 3;

inline HUX_ADAPTER_HANDLE Handle(BREV_ADAPTER_NODE* node) { return node->AdapterHandle; }

inline UINT32 PhyId(BREV_ADAPTER_NODE* node) {
    UINT32 id = 0;
    (void)HuxGetPhyId(Handle(node), &id);
    return id;
}
// The vendor is the identifier's high half.
inline UINT32 Vendor(UINT32 phy_id) { return phy_id >> 16; }
inline UINT32 MacType(BREV_ADAPTER_NODE* node) { return static_cast<UINT32>(HuxGetMacType(Handle(node))); }
// The device family of the adapter's location; `status` gets the location
// read's.
inline UINT32 Family(BREV_ADAPTER_NODE* node, HUX_STATUS* status = nullptr) {
    HUX_DEVICE_LOCATION location{};
    const HUX_STATUS read = HuxGetAdapterLocation(Handle(node), &location);
    if (status != nullptr)
        *status = read;
    return HuxGetDeviceFamily(&location);
}
// The port: the function bits of the location.
inline UINT32 Port(BREV_ADAPTER_NODE* node) { return node->DeviceLocation.Pci.Function; }

// Clause-22 registers.
inline UINT16 Read(BREV_ADAPTER_NODE* node, UINT32 reg) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16(Handle(node), reg, &value);
    return value;
}
inline HUX_STATUS Write(BREV_ADAPTER_NODE* node, UINT32 reg, UINT16 value) {
    return HuxWritePhyRegister16(Handle(node), reg, value);
}
// Registers by page (or MMD device).
inline UINT16 ReadEx(BREV_ADAPTER_NODE* node, UINT32 page, UINT32 reg) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16Ex(Handle(node), page, reg, &value);
    return value;
}
inline HUX_STATUS WriteEx(BREV_ADAPTER_NODE* node, UINT32 page, UINT32 reg, UINT16 value) {
    return HuxWritePhyRegister16Ex(Handle(node), page, reg, value);
}
inline UINT32 ReadMac(BREV_ADAPTER_NODE* node, UINT32 offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle(node), offset, &value);
    return value;
}
inline HUX_STATUS WriteMac(BREV_ADAPTER_NODE* node, UINT32 offset, UINT32 value) {
    return HuxWriteMacRegister32(Handle(node), offset, value);
}

// The name of the adapter's present link mode ("" when it has none).
const CHAR* LinkModeName(BREV_ADAPTER_NODE* node);
bool LinkModeIs(BREV_ADAPTER_NODE* node, const CHAR* name);

// The 1000BASE-T test-mode field (bits 15:13 of the 1000BASE-T control
// value) for modes 15 to 19.
inline UINT16 GigabitTestField(UINT32 mode) { return static_cast<UINT16>(mode >= 16 ? (mode - 15) << 13 : 0); }

} // namespace ieee
