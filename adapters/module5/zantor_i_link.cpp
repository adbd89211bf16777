// The link of a 40-gigabit port: default and current link settings, the
// media type, the physical-layer types and link modes the PHY offers and
// the one it runs, link-mode selection, the speeds the link can take,
// link-change events, the link state (from firmware, or from the MAC status
// register where the firmware is not asked) and the link reset that applies
// settings through the PHY configuration.
#include <array>
#include <cstring>

#include "core/device_i_calls.h"
#include "core/huxstatus.h"
#include "module5.h"
#include "os/os_i.h"
#include "zantor_i.h"

using namespace hux_zantor;

namespace {

// Translates between the firmware's view of the link, made of speed bits, PHY-type bits and
// ability bits, and the HUX values callers use. Queries fill either a local abilities response or
// the link data in hw->phy, and the tables and helpers in the unnamed namespace turn those into
// modes, layers and speeds. _HuxZantorResetLink brings the parts together: it stores the requested
// settings in the handle, compares them with the capabilities, starts from the PHY's present
// abilities and sends back a configuration with the speeds and abilities changed.
// _HuxZantorGetLinkState goes the other way and has two sources, the firmware or the MAC status
// register.
constexpr UINT32 kLinkMask = 0x2000;
constexpr UINT32 kResetMask = 0x1000;
// Bit 30 is link up and bits 27 to 29 are a speed code, decoded in
// _HuxZantorGetLinkStateFromRegisters.
constexpr UINT32 kMacStatus = 0x1E2420;
constexpr UINT32 kFlowControlRefresh = 0x1E4640;
constexpr UINT32 kMacHostControl = 0x1E2400;

// Firmware link-speed bits.
constexpr UINT8 kFw100M = 0x02, kFw1G = 0x04, kFw10G = 0x08, kFw40G = 0x10, kFw20G = 0x20, kFw25G = 0x40;
// PHY abilities.
constexpr UINT8 kAbilityPauseTx = 0x01, kAbilityPauseRx = 0x02, kAbilityLinkEnabled = 0x08, kAbilityAutoNeg = 0x10,
                kAbilityAtomicLink = 0x20;

// One row of the link-mode table: the mode and its name, the PHY types of
// the current link that report it, the capability masks that each put it
// in the supported list once, and the PHY-type mask and extension that
// selecting it configures.
struct LinkModeRow {
    HUX_LINK_MODE mode;
    const char* name;
    // PHY-type numbers, not masks. The -1 filler has to be skipped before the comparison as
    // unsigned.
    std::array<INT32, 4> current; // -1: none
    // Each mask is tested on its own, so a PHY offering both bit 10 and bit 24 lists "CR4 40gb"
    // twice. Copper packs bits 17, 18, 19 and 22 into one mask, 0x4E0000, and is listed once.
    std::array<UINT32, 2> supported;
    // Tested against phy_type_ext, a separate field that carries the 25-gigabit types. Its bits 0
    // to 3 match the current types 31 to 34.
    UINT8 supported_ext;
    UINT32 set;
    UINT8 set_ext;
    // False keeps a row out of _HuxZantorSetLinkMode while it can still be listed as supported, as
    // with "1000BASE-KX".
    bool settable;
};

// The order of the rows is the order of the supported list, and lookups stop at the first match.
// "KX 1gb" has no supported mask, so it can be reported as current or selected but is never
// listed.
constexpr LinkModeRow kLinkModes[] = {
    {3, "SGMII", {0, -1, -1, -1}, {1u << 0, 0}, 0, 0x1, 0, true},
    {13, "KX 1gb", {1, -1, -1, -1}, {0, 0}, 0, 0x2, 0, true},
    {5, "1000BASE-KX", {-1, -1, -1, -1}, {1u << 1, 0}, 0, 0, 0, false},
    {12, "KX4 10gb No AN", {2, -1, -1, -1}, {1u << 2, 0}, 0, 0x4, 0, true},
    {17, "KR 10gb Serial No Backplane AN", {3, -1, -1, -1}, {1u << 3, 0}, 0, 0x8, 0, true},
    {28, "KR4 40gb Serial No Backplane AN", {4, -1, -1, -1}, {1u << 4, 0}, 0, 0x10, 0, true},
    {6, "XAUI 10gb No AN", {5, -1, -1, -1}, {1u << 5, 0}, 0, 0x20, 0, true},
    {18, "XFI 10gb Serial No Backplane AN", {6, -1, -1, -1}, {1u << 6, 0}, 0, 0x40, 0, true},
    {16, "SFI 10gb Serial No Backplane AN", {7, -1, -1, -1}, {1u << 7, 0}, 0, 0x80, 0, true},
    {29, "XLAUI", {8, -1, -1, -1}, {1u << 8, 0}, 0, 0x100, 0, true},
    {30, "XLPPI", {9, -1, -1, -1}, {1u << 9, 0}, 0, 0x200, 0, true},
    {32, "CR4 40gb", {10, 24, -1, -1}, {1u << 10, 1u << 24}, 0, 0x1000400, 0, true},
    {31, "CR1 10gb", {11, 23, -1, -1}, {1u << 11, 1u << 23}, 0, 0x800800, 0, true},
    {2, "Copper", {17, 18, 19, 22}, {0x4E0000, 0}, 0, 0x4E0000, 0, true},
    {35, "SR 10gb", {20, -1, -1, -1}, {1u << 20, 0}, 0, 0x100000, 0, true},
    {33, "LR 10gb", {21, -1, -1, -1}, {1u << 21, 0}, 0, 0x200000, 0, true},
    {36, "SR4 40gb", {25, -1, -1, -1}, {1u << 25, 0}, 0, 0x2000000, 0, true},
    {34, "LR4 40gb", {26, -1, -1, -1}, {1u << 26, 0}, 0, 0x4000000, 0, true},
    {27, "KR2 20gb Serial No Backplane AN", {30, -1, -1, -1}, {1u << 30, 0}, 0, 0x40000000, 0, true},
    {37, "KR 25gb", {31, -1, -1, -1}, {0, 0}, 0x1, 0, 0x1, true},
    {38, "CR 25gb", {32, -1, -1, -1}, {0, 0}, 0x2, 0, 0x2, true},
    {39, "SR 25gb", {33, -1, -1, -1}, {0, 0}, 0x4, 0, 0x4, true},
    {40, "LR 25gb", {34, -1, -1, -1}, {0, 0}, 0x8, 0, 0x8, true},
};

HUX_LINK_MODE UnknownMode() { return _HuxMakeLinkMode(0, "Unknown"); }

// Takes the number of one PHY type: 10 and 24 both give "CR4 40gb". A number no row holds gives
// the unknown mode.
HUX_LINK_MODE ModeOfPhyType(UINT32 PhyType) {
    for (const LinkModeRow& row : kLinkModes)
        for (INT32 type : row.current)
            if (type >= 0 && static_cast<UINT32>(type) == PhyType)
                return _HuxMakeLinkMode(row.mode, row.name);
    return UnknownMode();
}

// Physical-layer bits of the PHY-type mask's bits and of the extension's.
struct LayerBit {
    // A bit position, shifted into a mask when it is tested.
    UINT32 bit;
    HUX_PHYSICAL_LAYER_TYPE layer;
};
// Several bits may share a layer: 10 and 24 both map to 0x8000, and OR-ing them together reports
// it once.
constexpr LayerBit kLayerBits[] = {
    {0, 0x100000}, {1, 0x200},    {2, 0x80},     {3, 0x800},     {4, 0x4000},   {5, 0x1000},
    {6, 0x200000}, {7, 0x400000}, {8, 0x800000}, {9, 0x1000000}, {10, 0x8000},  {24, 0x8000},
    {11, 0x10000}, {23, 0x10000}, {17, 0x4},     {18, 0x2},      {19, 0x1},     {20, 0x40},
    {21, 0x10},    {22, 0x8},     {25, 0x20000}, {26, 0x40000},  {30, 0x80000},
};
// Indexed by the bit number in the extension, so bit 2 gives 0x8000000.
constexpr HUX_PHYSICAL_LAYER_TYPE kExtLayerBits[] = {0x2000000, 0x4000000, 0x8000000, 0x10000000};

// Expects a single speed bit. A combination such as 0x0C matches no case and gives
// HUX_SPEED_DUPLEX_NONE.
HUX_SPEED_DUPLEX SpeedOfFirmware(UINT8 Speed) {
    switch (Speed) {
    case kFw100M:
        return HUX_SPEED_100_FULL;
    case kFw1G:
        return HUX_SPEED_1000_FULL;
    case kFw10G:
        return HUX_SPEED_10G_FULL;
    case kFw40G:
        return HUX_SPEED_40G_FULL;
    case kFw20G:
        return HUX_SPEED_20G_FULL;
    case kFw25G:
        return HUX_SPEED_25G_FULL;
    default:
        return HUX_SPEED_DUPLEX_NONE;
    }
}

// The firmware speed bits of speed/duplex bits.
UINT8 FirmwareOfSpeeds(HUX_SPEED_DUPLEX Speeds) {
    // Several speeds may be combined: 1000 full with 10G full gives 0x04 | 0x08 = 0x0C. Speeds
    // without a test below, such as 2.5G, are dropped silently, and nothing recognised gives 0.
    UINT8 speed = 0;
    if ((Speeds & (HUX_SPEED_100_HALF | HUX_SPEED_100_FULL)) != 0)
        speed = kFw100M;
    if ((Speeds & HUX_SPEED_1000_FULL) != 0)
        speed |= kFw1G;
    if ((Speeds & HUX_SPEED_10G_FULL) != 0)
        speed |= kFw10G;
    if ((Speeds & HUX_SPEED_20G_FULL) != 0)
        speed |= kFw20G;
    if ((Speeds & HUX_SPEED_40G_FULL) != 0)
        speed |= kFw40G;
    if ((Speeds & HUX_SPEED_25G_FULL) != 0)
        speed |= kFw25G;
    return speed;
}

bool IsFpga(HUX_ADAPTER_HANDLE Handle) { return _HuxZantorHw(Handle)->mac.is_fpga != FALSE; }

// Reads the stored device capabilities and sends no command.
bool PartitioningEnabled(HUX_ADAPTER_HANDLE Handle) { return _HuxZantorHw(Handle)->dev_caps.npar_enable != 0; }

// The mask is the caller's, so the defaults and the reset log the same fields under their own
// debug classes.
void LogSettings(const HUX_LINK_SETTINGS* Settings, UINT32 Mask) {
    HuxMaskedDebugPrint(Mask, "  AutoNegEnabled: %d\n", static_cast<int>(Settings->AutoNegEnabled));
    HuxMaskedDebugPrint(Mask, "  AutoNegAdvertisedSpeedDuplex: 0x%X\n", Settings->AutoNegAdvertisedSpeedDuplex);
    HuxMaskedDebugPrint(Mask, "  AutoNegAdvertisedFlowControl: %d\n",
                        static_cast<int>(Settings->AutoNegAdvertisedFlowControl));
    HuxMaskedDebugPrint(Mask, "  ForcedSpeedDuplex: 0x%X\n", Settings->ForcedSpeedDuplex);
    HuxMaskedDebugPrint(Mask, "  LoopbackMode: %d\n", static_cast<int>(Settings->LoopbackMode));
    HuxMaskedDebugPrint(Mask, "  WaitForAutoNegToComplete: %d\n", static_cast<int>(Settings->WaitForAutoNegToComplete));
    HuxMaskedDebugPrint(Mask, "  AutoNegAdvertisedMode: %d\n", static_cast<int>(Settings->AutoNegAdvertisedMode));
}

// The PHY's abilities, the first ones it reported or the present ones.
zantor_status_code QueryAbilities(HUX_ADAPTER_HANDLE Handle, BOOLEAN Initial, zantor_aq_get_phy_abilities_resp* Out) {
    // Cleared first, so a field the command leaves alone reads as 0. No tools-queue hold is taken
    // here; that is up to the caller.
    std::memset(Out, 0, sizeof(*Out));
    return zantor_aq_get_phy_capabilities(_HuxZantorHw(Handle), FALSE, Initial, Out, nullptr);
}

} // namespace

// ---- settings ------------------------------------------------------------------------------------

HUX_STATUS _HuxZantorGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    // Answers from the copy in the handle, which _HuxZantorResetLink replaces; the hardware is not
    // asked.
    if (Settings == nullptr)
        return HUX_INVALID_PARAMETER;
    *Settings = Handle->LinkSettings;
    return HUX_SUCCESS;
}

// Only fills in the caller's structure; nothing is applied to the port. All fields get a value
// before the PHY is queried, so the structure is complete even when kAqCommandFailed comes back.
HUX_STATUS _HuxZantorSetDefaultLinkSettings(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings) {
    if (Settings == nullptr)
        return HUX_INVALID_PARAMETER;
    std::memset(Settings, 0, sizeof(*Settings));
    Settings->Size = sizeof(HUX_LINK_SETTINGS);
    Settings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    Settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    // Stays only on an FPGA. Elsewhere the capability query's result overwrites it.
    Settings->ForcedSpeedDuplex = HUX_SPEED_10G_FULL;
    Settings->AutoNegEnabled = TRUE;
    Settings->WaitForAutoNegToComplete = TRUE;
    HUX_STATUS status = HUX_SUCCESS;
    if (IsFpga(Adapter)) {
        Settings->AutoNegAdvertisedSpeedDuplex = HUX_SPEED_1000_FULL;
    } else {
        // Starts at 0 because the status of the capability call is ignored.
        HUX_SPEED_DUPLEX speeds = 0;
        (void)HuxGetLinkCapabilities(Adapter, &speeds);
        Settings->AutoNegAdvertisedSpeedDuplex = speeds;
        // This is the whole capability mask, so it can hold several speeds at once, not one forced
        // speed.
        Settings->ForcedSpeedDuplex = speeds;
        ZantorToolsAqHold hold(Adapter);
        zantor_aq_get_phy_abilities_resp abilities;
        // A refused hold skips the query. The abilities are looked at only in the branch below,
        // after the query has succeeded.
        if (hold.status() != 0 || QueryAbilities(Adapter, TRUE, &abilities) != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kLinkMask, "ERROR: Cannot get PHY abilities - AQ cmd failed 0x%X\n",
                                static_cast<UINT32>(_HuxZantorHw(Adapter)->aq.asq_last_status));
            status = kAqCommandFailed;
        } else if ((abilities.abilities & kAbilityAutoNeg) == 0) {
            // Auto-negotiation was set to TRUE above and is withdrawn only when the PHY answered
            // without ability bit 0x10.
            Settings->AutoNegEnabled = FALSE;
        }
    }
    HuxMaskedDebugPrint(kLinkMask, "_HuxZantorSetDefaultLinkSettings - link settings:\n");
    LogSettings(Settings, kLinkMask);
    return status;
}

// ---- media, physical layers and link modes ---------------------------------------------------

HUX_MEDIA_TYPE _HuxZantorGetMediaType(HUX_ADAPTER_HANDLE Handle) {
    // There is no status to return, so a refused hold and a failed query also come back as this
    // value.
    constexpr auto kUnknown = static_cast<HUX_MEDIA_TYPE>(0xFFFF);
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return kUnknown;
    zantor_hw* hw = _HuxZantorHw(Handle);
    // Asked for its side effect: media_type is read from hw->phy afterwards, so the query has to
    // come first.
    if (zantor_aq_get_link_info(hw, TRUE, nullptr, nullptr) != ZANTOR_SUCCESS)
        return kUnknown;
    switch (hw->phy.media_type) {
    // CX4 has no value of its own here and is reported as fiber.
    case ZANTOR_MEDIA_TYPE_FIBER:
    case ZANTOR_MEDIA_TYPE_CX4:
        HuxMaskedDebugPrint(kLinkMask, "Media type is fiber.\n");
        return static_cast<HUX_MEDIA_TYPE>(1);
    case ZANTOR_MEDIA_TYPE_BACKPLANE:
        HuxMaskedDebugPrint(kLinkMask, "Media type is backplane.\n");
        return static_cast<HUX_MEDIA_TYPE>(7);
    case ZANTOR_MEDIA_TYPE_DA:
        HuxMaskedDebugPrint(kLinkMask, "Media type is Direct Attach.\n");
        return static_cast<HUX_MEDIA_TYPE>(6);
    case ZANTOR_MEDIA_TYPE_BASET:
        HuxMaskedDebugPrint(kLinkMask, "Media type is copper.\n");
        return static_cast<HUX_MEDIA_TYPE>(0);
    default:
        // These two device ids count as copper when the shared code's media type matches none of
        // the cases above.
        if (Handle->VendorInfo.Device == 0x1586 || Handle->VendorInfo.Device == 0x1589) {
            HuxMaskedDebugPrint(kLinkMask, "Media type is copper.\n");
            return static_cast<HUX_MEDIA_TYPE>(0);
        }
        HuxMaskedDebugPrint(kLinkMask, "Media type unknown.\n");
        return kUnknown;
    }
}

// Builds the union of the layers the PHY offers. PHY types 10 and 20, for example, give 0x8000 |
// 0x40 = 0x8040. *Type is zeroed before the first query, so an error after that point leaves 0 in
// it.
HUX_STATUS _HuxZantorGetSupportedPhyLayerType(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_LAYER_TYPE* Type) {
    if (Type == nullptr)
        return HUX_INVALID_PARAMETER;
    *Type = 0;
    // Only an FPGA of the first MAC type is turned away; other FPGA adapters go on to the query.
    if (IsFpga(Handle) && Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_FIRST)
        return kNotImplemented;
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    zantor_aq_get_phy_abilities_resp abilities;
    if (QueryAbilities(Handle, TRUE, &abilities) != ZANTOR_SUCCESS)
        return kAqCommandFailed;
    for (const LayerBit& bit : kLayerBits)
        if ((abilities.phy_type & (1u << bit.bit)) != 0)
            *Type |= bit.layer;
    for (UINT32 bit = 0; bit < 4; ++bit)
        if ((abilities.phy_type_ext & (1u << bit)) != 0)
            *Type |= kExtLayerBits[bit];
    return HUX_SUCCESS;
}

HUX_LINK_MODE _HuxZantorGetLinkMode(HUX_ADAPTER_HANDLE Handle) {
    zantor_hw* hw = _HuxZantorHw(Handle);
    zantor_status_code chip = ZANTOR_SUCCESS;
    {
        // The inner scope ends the hold as soon as the query is answered; the table lookup needs
        // no queue.
        ZantorToolsAqHold hold(Handle);
        if (hold.status() != 0)
            return UnknownMode();
        chip = zantor_aq_get_link_info(hw, TRUE, nullptr, nullptr);
    }
    if (chip != ZANTOR_SUCCESS)
        return UnknownMode();
    return ModeOfPhyType(hw->phy.link_info.phy_type);
}

// *Count is only written, never read as a capacity, so Modes must be large enough. The table can
// produce at most 24 entries: 20 from the PHY-type masks and 4 from the extension.
HUX_STATUS _HuxZantorGetSupportedLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE* Modes, UINT32* Count) {
    if (Modes == nullptr || Count == nullptr)
        return HUX_INVALID_PARAMETER;
    zantor_aq_get_phy_abilities_resp abilities;
    zantor_status_code chip = ZANTOR_SUCCESS;
    {
        ZantorToolsAqHold hold(Handle);
        if (hold.status() != 0)
            return kAqCommandFailed;
        chip = QueryAbilities(Handle, TRUE, &abilities);
    }
    if (chip != ZANTOR_SUCCESS)
        return kAqCommandFailed;
    UINT32 count = 0;
    for (const LinkModeRow& row : kLinkModes) {
        // A zero mask never matches, so unused slots add nothing.
        for (UINT32 mask : row.supported)
            if ((abilities.phy_type & mask) != 0)
                Modes[count++] = _HuxMakeLinkMode(row.mode, row.name);
        if ((abilities.phy_type_ext & row.supported_ext) != 0)
            Modes[count++] = _HuxMakeLinkMode(row.mode, row.name);
    }
    *Count = count;
    return HUX_SUCCESS;
}

// Sent without the tools-queue bracket: it serves adapters taken from the
// network driver.
HUX_STATUS _HuxZantorSetLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE Mode) {
    UINT32 mask = 0;
    UINT8 ext = 0;
    // Mode 32, "CR4 40gb", yields the mask 0x1000400, which offers the PHY both of its types, bits
    // 10 and 24.
    for (const LinkModeRow& row : kLinkModes)
        if (row.settable && row.mode == Mode) {
            mask = row.set;
            ext = row.set_ext;
            break;
        }
    // A partitioned port is refused before anything is sent.
    if (PartitioningEnabled(Handle)) {
        HuxMaskedDebugPrint(0xFFFFFFFFu, "Speed & duplex settings are not available in current mode\n");
        return kInvalidConfiguration;
    }
    zantor_aq_get_phy_abilities_resp abilities;
    // Asks for the present abilities, not the initial ones, because they are carried over into the
    // new configuration.
    if (QueryAbilities(Handle, FALSE, &abilities) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kResetMask, "ERROR: Failed to get PHY capabilities\n");
        return kAqCommandFailed;
    }
    // The struct keyword is needed: a function of the same name hides the type. The braces zero
    // all fields, so whatever is not set below is sent as 0.
    struct zantor_aq_set_phy_config config {};
    config.phy_type = mask;
    config.phy_type_ext = ext;
    // Keeps the speeds last stored for the link, without the 1-gigabit bit: 0x0C becomes 0x08. No
    // fresh link query is made here.
    config.link_speed = static_cast<UINT8>(_HuxZantorHw(Handle)->phy.link_info.link_speed & ~kFw1G);
    config.abilities = static_cast<UINT8>(abilities.abilities | kAbilityAtomicLink);
    // The energy and low-power fields are handed back as they were read, since the zeroed
    // structure would otherwise change them.
    config.eee_capability = abilities.eee_capability;
    config.eeer = abilities.eeer_val;
    config.low_power_ctrl = abilities.d3_lpan;
    if (zantor_aq_set_phy_config(_HuxZantorHw(Handle), &config, nullptr) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kResetMask, "ERROR: AQ set link settings failed\n");
        return kAqCommandFailed;
    }
    return HUX_SUCCESS;
}

// ---- speeds, changes and state ----------------------------------------------------------------

HUX_STATUS _HuxZantorGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities) {
    if (Capabilities == nullptr)
        return HUX_INVALID_PARAMETER;
    // An FPGA gets a fixed answer, with no delay and no command.
    if (IsFpga(Handle)) {
        *Capabilities = HUX_SPEED_1000_FULL | HUX_SPEED_100_FULL;
        return HUX_SUCCESS;
    }
    // Waits before taking the hold, so the queue is not kept during this pause.
    HuxDelayMilliseconds(10);
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    zantor_hw* hw = _HuxZantorHw(Handle);
    zantor_aq_get_phy_abilities_resp abilities;
    // A PHY that is still coming up answers an I/O error: asked again after
    // growing pauses, five times in all.
    zantor_status_code chip = QueryAbilities(Handle, TRUE, &abilities);
    // The pauses are 100, 200, 400 and 800 ms, so a PHY that never comes up costs about 1.5
    // seconds, all of it with the hold in place.
    UINT32 pause_ms = 100;
    // Both the status code and the queue's last error must match. Any other failure ends the loop
    // at once and is reported below.
    for (UINT32 attempt = 1;
         attempt < 5 && chip == ZANTOR_ERR_UNKNOWN_PHY && hw->aq.asq_last_status == ZANTOR_AQ_RC_EIO; ++attempt) {
        HuxDelayMilliseconds(pause_ms);
        pause_ms *= 2;
        chip = QueryAbilities(Handle, TRUE, &abilities);
    }
    if (chip != ZANTOR_SUCCESS)
        return kAqCommandFailed;
    HUX_SPEED_DUPLEX speeds = 0;
    const UINT8 link = abilities.link_speed;
    if ((link & kFw100M) != 0)
        speeds = HUX_SPEED_100_FULL;
    // The first MAC type with a direct-attach cable does not offer 1 gigabit, even if the firmware
    // lists it. The media type is the stored one; no link query is made for it here.
    const bool direct_attach_first =
        Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_FIRST && hw->phy.media_type == ZANTOR_MEDIA_TYPE_DA;
    if ((link & kFw1G) != 0 && !direct_attach_first)
        speeds |= HUX_SPEED_1000_FULL;
    if ((link & kFw10G) != 0)
        speeds |= HUX_SPEED_10G_FULL;
    if ((link & kFw20G) != 0)
        speeds |= HUX_SPEED_20G_FULL;
    if ((link & kFw40G) != 0)
        speeds |= HUX_SPEED_40G_FULL;
    if ((link & kFw25G) != 0)
        speeds |= HUX_SPEED_25G_FULL;
    *Capabilities = speeds;
    return HUX_SUCCESS;
}

// Drains the receive queue and reports whether a link-status event was among the entries. Events
// are consumed as they are read, so a second call does not see them again and events of other
// kinds are dropped.
BOOLEAN _HuxZantorHasLinkChanged(HUX_ADAPTER_HANDLE Handle) {
    if (IsFpga(Handle))
        return FALSE;
    zantor_hw* hw = _HuxZantorHw(Handle);
    // Bounds the drain in case events keep arriving while it runs: with 16 entries at most 17 are
    // taken.
    const UINT32 limit = static_cast<UINT32>(hw->aq.num_arq_entries) + 1u;
    bool changed = false;
    for (UINT32 taken = 0; taken < limit; ++taken) {
        zantor_arq_event_info event{};
        UINT16 pending = 0;
        // A result other than success ends the drain, but a link event found earlier still counts.
        if (zantor_clean_arq_element(hw, &event, &pending) != ZANTOR_SUCCESS)
            break;
        if (event.desc.opcode == zantor_aqc_opc_get_link_status)
            changed = true;
        if (pending == 0)
            break;
    }
    return changed ? TRUE : FALSE;
}

HUX_STATUS _HuxZantorGetAutoNegAdvertisedMode(HUX_ADAPTER_HANDLE Handle, HUX_AUTONEG_MODE* Mode) {
    if (Mode == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT16 device = Handle->VendorInfo.Device;
    // Only these two devices have their registers read; others answer the default mode without
    // touching the PHY.
    if (device != 0x158A && device != 0x158B) {
        *Mode = HUX_AUTONEG_MODE_DEFAULT;
        return HUX_SUCCESS;
    }
    UINT16 control = 0, extended = 0;
    // When either read fails, *Mode is left as the caller set it. _HuxZantorGetLinkState relies on
    // that and presets the default.
    HUX_STATUS status = HuxReadPhyRegister16Ex(Handle, 7, 0x11, &control);
    if (status != 0)
        return status;
    status = HuxReadPhyRegister16Ex(Handle, 7, 0x8014, &extended);
    if (status != 0)
        return status;
    // Drops the low five bits of the first register and keeps bits 4, 5, 8 and 9 of the second, so
    // unrelated bits cannot upset the comparisons.
    control &= 0xFFE0;
    extended &= 0x330;
    // Has to come first: the last branch would otherwise report the full pattern as mixed. As
    // examples, 0x00A1 masks to 0xA0 and gives the default mode when extended is 0, and a control
    // of 0 with extended 0x300 gives the consortium mode.
    if (control == 0xFFE0 && extended == 0x330)
        *Mode = HUX_AUTONEG_MODE_FULL;
    else if (control == 0xA0)
        *Mode = extended != 0 ? HUX_AUTONEG_MODE_MIXED : HUX_AUTONEG_MODE_DEFAULT;
    else if (control == 0)
        *Mode = extended != 0 ? HUX_AUTONEG_MODE_CONSORTIUM : HUX_AUTONEG_MODE_NONE;
    else
        *Mode = extended != 0 ? HUX_AUTONEG_MODE_MIXED : HUX_AUTONEG_MODE_IEEE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetLinkStateFromRegisters(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State) {
    // The link and media fields are only ever set to TRUE here, so the caller must pass a cleared
    // State, as _HuxZantorGetLinkState does.
    UINT32 status = 0;
    (void)HuxReadMacRegister32(Handle, kMacStatus, &status);
    if ((status & 0x40000000u) != 0) {
        State->LinkEstablished = TRUE;
        State->MediaPresent = TRUE;
    }
    // Codes 2 to 4 mean different speeds on the chipset MAC. A status of 0x50000000 has bit 30 set
    // and speed code 2: link up at 10G, or at 2.5G on the chipset. The speed is filled in even
    // when the link is down.
    const bool chipset = Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET;
    switch ((status >> 27) & 0x7u) {
    case 0:
        State->LinkSpeedDuplex = HUX_SPEED_100_FULL;
        break;
    case 1:
        State->LinkSpeedDuplex = HUX_SPEED_1000_FULL;
        break;
    case 2:
        State->LinkSpeedDuplex = chipset ? HUX_SPEED_2500_FULL : HUX_SPEED_10G_FULL;
        break;
    case 3:
        State->LinkSpeedDuplex = chipset ? HUX_SPEED_5G_FULL : HUX_SPEED_40G_FULL;
        break;
    case 4:
        State->LinkSpeedDuplex = chipset ? HUX_SPEED_10G_FULL : HUX_SPEED_20G_FULL;
        break;
    default:
        State->LinkSpeedDuplex = HUX_SPEED_DUPLEX_NONE;
        break;
    }
    // Preset to none because the result of the loopback query is ignored.
    HUX_LOOPBACK_MODE loopback = HUX_LOOPBACK_MODE_NONE;
    (void)_HuxZantorGetLoopbackMode(Handle, &loopback);
    State->LoopbackMode = loopback;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State) {
    if (State == nullptr)
        return HUX_INVALID_PARAMETER;
    std::memset(State, 0, sizeof(*State));
    State->Size = sizeof(HUX_LINK_STATE);
    // The firmware is asked only on a real device taken over from the network driver; all others
    // read the MAC register.
    if (!IsFpga(Handle) && (Handle->InitFlags & kInitTakeFromDriver) != 0) {
        {
            // This hold ends at the closing brace, so it only establishes that the queue can be
            // had. _HuxZantorGetMediaType takes one of its own further down.
            ZantorToolsAqHold hold(Handle);
            if (hold.status() != 0) {
                // Clears Size too, so a refused hold leaves the structure all zero.
                std::memset(State, 0, sizeof(*State));
                return hold.status();
            }
        }
        zantor_hw* hw = _HuxZantorHw(Handle);
        // Set before zantor_get_link_status; the lines below then take media, speed and pause from
        // hw->phy.link_info.
        hw->phy.get_link_info = TRUE;
        BOOLEAN up = FALSE;
        (void)zantor_get_link_status(hw, &up);
        State->LinkEstablished = up;
        State->MediaPresent = (hw->phy.link_info.link_info & ZANTOR_AQ_MEDIA_AVAILABLE) != 0 ? TRUE : FALSE;
        HUX_LOOPBACK_MODE loopback = HUX_LOOPBACK_MODE_NONE;
        (void)_HuxZantorGetLoopbackMode(Handle, &loopback);
        State->LoopbackMode = loopback;
        // Failing to read the mode is logged and the default kept; the rest of the state is still
        // reported.
        HUX_AUTONEG_MODE mode = HUX_AUTONEG_MODE_DEFAULT;
        if (_HuxZantorGetAutoNegAdvertisedMode(Handle, &mode) != 0)
            HuxMaskedDebugPrint(kLinkMask, "Can't read AutoNegotiation mode.\n");
        State->AutoNegAdvertisedMode = mode;
        State->LinkSpeedDuplex = SpeedOfFirmware(static_cast<UINT8>(hw->phy.link_info.link_speed));
        State->MediaType = _HuxZantorGetMediaType(Handle);
        // Read after _HuxZantorGetMediaType, which queries the link again, so the pause bits come
        // from that later answer. Both bits are kept, and the comparison for both comes first to
        // tell full flow control from a single direction.
        const UINT8 pause = hw->phy.link_info.an_info & (ZANTOR_AQ_LINK_PAUSE_TX | ZANTOR_AQ_LINK_PAUSE_RX);
        if (pause == (ZANTOR_AQ_LINK_PAUSE_TX | ZANTOR_AQ_LINK_PAUSE_RX))
            State->LinkFlowControl = HUX_FLOW_CONTROL_FULL;
        else if (pause == ZANTOR_AQ_LINK_PAUSE_TX)
            State->LinkFlowControl = HUX_FLOW_CONTROL_TX_PAUSE;
        else if (pause == ZANTOR_AQ_LINK_PAUSE_RX)
            State->LinkFlowControl = HUX_FLOW_CONTROL_RX_PAUSE;
        else
            State->LinkFlowControl = HUX_FLOW_CONTROL_NONE;
    } else {
        (void)_HuxZantorGetLinkStateFromRegisters(Handle, State);
    }
    HuxMaskedDebugPrint(kLinkMask, "Link status: %s, speed: 0x%X, loopback: 0x%X\n",
                        State->LinkEstablished ? "UP" : "DOWN", State->LinkSpeedDuplex,
                        static_cast<UINT32>(State->LoopbackMode));
    return HUX_SUCCESS;
}

// ---- link reset ---------------------------------------------------------------------------------

HUX_STATUS _HuxZantorResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State) {
    static constexpr const char* kName = "_HuxZantorResetLink";
    HuxMaskedDebugPrint(0x11000, "Entering %s\n", kName);
    // Working copy, filled from the request or from the stored settings. It is freed at the single
    // exit, so failures below set status and done instead of returning.
    auto* settings = static_cast<HUX_LINK_SETTINGS*>(HUX_ALLOC(sizeof(HUX_LINK_SETTINGS)));
    if (settings == nullptr)
        return kNotEnoughSpace;
    HUX_STATUS status = HUX_SUCCESS;
    zantor_hw* hw = _HuxZantorHw(Handle);
    const bool partitioning = PartitioningEnabled(Handle);
    // On this FPGA the loopback mode is the only setting applied. Without a request the general
    // path below is taken instead.
    if (Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_FIRST && IsFpga(Handle) && !partitioning && Settings != nullptr) {
        if (!_HuxZantorSetLoopbackMode(Handle, Settings->LoopbackMode)) {
            HuxMaskedDebugPrint(kResetMask, "ERROR: Cannot set Loopback = 0x%X\n",
                                static_cast<UINT32>(Settings->LoopbackMode));
            status = kResetFailed;
        }
    } else {
        (void)_HuxZantorHasLinkChanged(Handle);
        // Sampled before anything changes, to know whether a loopback has to be ended first.
        HUX_LINK_STATE current{};
        (void)HuxGetLinkState(Handle, &current);
        // The request is taken as the adapter's settings before it is
        // looked at.
        if (Settings != nullptr) {
            // Kept even if the reset fails later, so a following _HuxZantorGetLinkSettings answers
            // with this request.
            Handle->LinkSettings = *Settings;
            *settings = *Settings;
            HuxMaskedDebugPrint(kResetMask, "HuxZantorResetLink - New specified settings:\n");
            LogSettings(settings, kResetMask);
        } else {
            (void)HuxGetLinkSettings(Handle, settings);
        }
        bool done = false;
        // Leaves loopback before the PHY is reconfigured, and only when it is on and the request
        // wants it off. The switch is attempted only after both comparisons hold.
        if (current.LoopbackMode != HUX_LOOPBACK_MODE_NONE && settings->LoopbackMode == HUX_LOOPBACK_MODE_NONE &&
            !_HuxZantorSetLoopbackMode(Handle, HUX_LOOPBACK_MODE_NONE)) {
            HuxMaskedDebugPrint(kResetMask, "ERROR: Failed to reset Loopback mode to non = 0x%X\n",
                                static_cast<UINT32>(settings->LoopbackMode));
            status = kResetFailed;
            done = true;
        }
        HUX_SPEED_DUPLEX capabilities = 0;
        zantor_aq_get_phy_abilities_resp abilities;
        if (!done) {
            // Overwrites status, which is still HUX_SUCCESS whenever done is false.
            status = HuxGetLinkCapabilities(Handle, &capabilities);
            if (status != 0) {
                HuxMaskedDebugPrint(kResetMask, "ERROR: Failed to get link capabilities\n");
                done = true;
            } else if (QueryAbilities(Handle, FALSE, &abilities) != ZANTOR_SUCCESS) {
                HuxMaskedDebugPrint(kResetMask, "ERROR: Failed to get PHY capabilities\n");
                status = kResetFailed;
                done = true;
            }
        }
        if (!done) {
            const UINT32 firmware = static_cast<UINT32>(hw->aq.fw_maj_ver) << 16 | hw->aq.fw_min_ver;
            // True from major version 4 on: 4.0 packs to 0x40000, while the highest 3.x packs to
            // 0x3FFFF.
            const bool newer = firmware > 0x3FFFFu;
            UINT8 ability = abilities.abilities;
            HUX_SPEED_DUPLEX speeds = 0;
            if (settings->AutoNegEnabled) {
                // Newer firmware gets the auto-negotiation and link-enable bits together; for
                // older firmware link-enable is cleared. Present abilities of 0x28 become 0x38 on
                // newer firmware and 0x30 on older.
                ability = newer ? static_cast<UINT8>(ability | (kAbilityAutoNeg | kAbilityLinkEnabled))
                                : static_cast<UINT8>((ability & 0xE7u) | kAbilityAutoNeg);
                HuxMaskedDebugPrint(kResetMask, "Autoneg link reset\n");
                speeds = settings->AutoNegAdvertisedSpeedDuplex;
                // An unsupported speed is only logged; the request still goes to the firmware
                // unchanged.
                if ((speeds & ~capabilities) != 0)
                    HuxMaskedDebugPrint(kResetMask, "AutoNeg an unsupported speed\n");
            } else {
                // The mask 0xE7 clears auto-negotiation and link-enable, and newer firmware gets
                // link-enable back: 0x38 becomes 0x28 there and 0x20 on older firmware.
                ability = newer ? static_cast<UINT8>((ability & 0xE7u) | kAbilityLinkEnabled)
                                : static_cast<UINT8>(ability & 0xE7u);
                HuxMaskedDebugPrint(kResetMask, "Forced link reset\n");
                speeds = settings->ForcedSpeedDuplex;
                if ((speeds & ~capabilities) != 0)
                    HuxMaskedDebugPrint(kResetMask, "Forcing an unsupported speed\n");
            }
            const HUX_FLOW_CONTROL flow = settings->AutoNegAdvertisedFlowControl;
            // Both registers are read before either is written, so the bits not concerned with
            // flow control are written back as they were.
            UINT32 refresh = 0, host = 0;
            (void)_HuxZantorReadMacRegister32Aq(Handle, kFlowControlRefresh, &refresh);
            (void)_HuxZantorReadMacRegister32Aq(Handle, kMacHostControl, &host);
            // With flow control on, bits 3 and 4 of the refresh register become 01, and in the
            // host register bit 2 is cleared and bit 3 set. With it off, both refresh bits are
            // cleared and the host register is written back unchanged.
            if (flow != HUX_FLOW_CONTROL_NONE) {
                (void)_HuxZantorWriteMacRegister32Aq(Handle, kFlowControlRefresh, (refresh & ~0x18u) | 0x08u);
                (void)_HuxZantorWriteMacRegister32Aq(Handle, kMacHostControl, (host & ~0x4u) | 0x08u);
                // Full flow control passes this test and the next, so both pause bits, 0x03, are
                // set.
                if (flow == HUX_FLOW_CONTROL_TX_PAUSE || flow == HUX_FLOW_CONTROL_FULL)
                    ability |= kAbilityPauseTx;
                if (flow == HUX_FLOW_CONTROL_RX_PAUSE || flow == HUX_FLOW_CONTROL_FULL)
                    ability |= kAbilityPauseRx;
            } else {
                (void)_HuxZantorWriteMacRegister32Aq(Handle, kFlowControlRefresh, refresh & ~0x18u);
                (void)_HuxZantorWriteMacRegister32Aq(Handle, kMacHostControl, host);
            }
            struct zantor_aq_set_phy_config config {};
            config.link_speed = FirmwareOfSpeeds(speeds);
            // The PHY types go back as the PHY reported them, so a reset changes speeds and
            // abilities but does not select a link mode.
            config.phy_type = abilities.phy_type;
            config.phy_type_ext = abilities.phy_type_ext;
            config.eee_capability = abilities.eee_capability;
            config.eeer = abilities.eeer_val;
            config.low_power_ctrl = abilities.d3_lpan;
            bool apply_loopback = true;
            // No configuration is sent for a partitioned port, yet a requested loopback is still
            // tried below, and its failure replaces this status.
            if (partitioning) {
                HuxMaskedDebugPrint(kResetMask, "Speed & duplex settings are not available in current mode\n");
                status = kInvalidConfiguration;
            } else {
                config.abilities = static_cast<UINT8>(ability | kAbilityAtomicLink);
                if (zantor_aq_set_phy_config(hw, &config, nullptr) != ZANTOR_SUCCESS) {
                    HuxMaskedDebugPrint(kResetMask, "ERROR: AQ set link settings failed\n");
                    status = kResetFailed;
                    // Loopback is not attempted on a port whose configuration was refused.
                    apply_loopback = false;
                }
            }
            // Comes after the configuration, so the loopback is set on the port as just
            // configured.
            if (apply_loopback && settings->LoopbackMode != HUX_LOOPBACK_MODE_NONE &&
                !_HuxZantorSetLoopbackMode(Handle, settings->LoopbackMode)) {
                HuxMaskedDebugPrint(kResetMask, "ERROR: Failed to set Loopback mode = 0x%X\n",
                                    static_cast<UINT32>(settings->LoopbackMode));
                status = kAqCommandFailed;
            }
        }
    }
    // Reported after both success and failure, so the caller sees the state the port ended up in.
    if (State != nullptr)
        (void)HuxGetLinkState(Handle, State);
    HUX_FREE(settings);
    return status;
}
