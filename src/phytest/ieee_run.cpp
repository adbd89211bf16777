// The run of an IEEE test mode: set-up by adapter, the hold with its
// traffic, the restore; and the presets of the gigabit and 10/100 modes.
#include <algorithm>
#include <cstring>

#include "diag/families/brevdiag_family.h"
#include "ieee_i.h"
#include "packet/brevpacket.h"

namespace {

// MAC types whose 10-gigabit port may sit behind a retimer or an
// integrated serdes.
constexpr UINT32 kRetimerMacTypes[] = {0x30005, 0x30006, 0x50003};
// Their PHYs that take the 10-gigabit set-up.
constexpr UINT32 kTengigPhyIds[] = {0x01540242, 0x01540252};
constexpr UINT16 kPlatformSerdesDevice = 0x15AA;
constexpr UINT16 kRetimerDeviceFirst = 0x37D0, kRetimerDeviceLast = 0x37D3;
constexpr UINT16 kRetimerStopRegister = 13, kRetimerStopValue = 0xDEAD;

constexpr UINT32 kSendAttempts = 20;

// Polls until *stop is exactly 1; other values, zero or not, keep it waiting. Steps of 1000 us and
// more are cut to whole milliseconds for the delay call, so 1000 polls once a millisecond.
void WaitForStop(const UINT32* stop, UINT32 step_us) {
    while (*stop != 1) {
        if (step_us >= 1000)
            HuxDelayMilliseconds(step_us / 1000);
        else
            HuxDelayMicroseconds(step_us);
    }
}

// One row of settings that _IeeeGenericPresets copies into the caller's record. The frame flag is
// separate because 0 is also a real type and pattern: mode 12 asks for 64 bytes with both at 0.
struct Preset {
    HUX_SPEED_DUPLEX speed;
    UINT32 size, type, pattern; // size 0: left as it is
    bool frame;                 // size, type and pattern given
    UINT32 options[4];          // 0: left
    UINT32 autoneg;             // 0: left
    UINT32 action;              // 0: left
};

// Modes 1 to 14; 15-19 and the rest below.
// clang-format off
constexpr Preset kPresets[14] = {
    {1, 1500, 0, 6,  true,  {1, 2, 2, 2}, 1, 3},
    {1, 512,  1, 1,  true,  {1, 2, 2, 2}, 1, 3},
    {1, 1500, 0, 5,  true,  {1, 2, 2, 2}, 1, 3},
    {1, 0,    0, 0,  false, {1, 2, 2, 2}, 1, 2},
    {1, 1500, 0, 1,  true,  {1, 2, 2, 2}, 1, 3},
    {1, 0,    0, 0,  false, {2, 2, 2, 2}, 1, 4},
    {1, 1500, 1, 1,  true,  {2, 2, 2, 2}, 1, 3},
    {1, 0,    0, 0,  false, {2, 2, 2, 2}, 2, 1},
    {1, 1500, 0, 11, true,  {1, 2, 2, 2}, 1, 3},
    {8, 512,  0, 10, true,  {1, 1, 1, 2}, 0, 3},
    {8, 0,    0, 0,  false, {1, 1, 1, 2}, 0, 2},
    {8, 64,   0, 0,  true,  {1, 1, 2, 1}, 0, 3},
    {8, 0,    0, 0,  false, {1, 2, 2, 2}, 0, 2},
    {8, 0,    0, 0,  false, {2, 2, 2, 2}, 0, 4},
};
// clang-format on

} // namespace

namespace ieee {

// Gives an empty string when the library has no name for the mode, so LinkModeIs can hand the
// result straight to strcmp.
const CHAR* LinkModeName(BREV_ADAPTER_NODE* node) {
    const CHAR* name = HuxGetLinkModeString(HuxGetLinkMode(Handle(node)));
    return name != nullptr ? name : "";
}

bool LinkModeIs(BREV_ADAPTER_NODE* node, const CHAR* name) { return std::strcmp(LinkModeName(node), name) == 0; }

} // namespace ieee

HUX_STATUS IeeeRunTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32* Stop) {
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(ieee::kEntryMask, "Entering IeeeRunTest\n");
    // Mode 0 is the stop itself: nothing to hold.
    if (Mode == 0)
        return IeeeStopTest(Node);
    // Zeroed because the set-up routines may leave fields alone; a packet size still 0 later means
    // that no frame was asked for.
    IEEE_TEST_PARAMETERS record{};
    (void)BrevClearAdapterStatistics(Node);
    // A failed set-up skips the traffic but not the hold below. Its status is dropped: the caller
    // gets the result of the restore.
    if (IeeeSetupTest(Node, Mode, &record) == HUX_SUCCESS)
        (void)IeeeTransmitReceive(Node, &record, Stop);
    // After a normal hold this returns at once, since IeeeTransmitReceive itself waits for the
    // stop. It does the waiting when the set-up failed.
    WaitForStop(Stop, 1);
    return IeeeStopTest(Node);
}

// The serdes variant of IeeeRunTest: it holds the signal without calling IeeeTransmitReceive, so
// an action left in the record starts no traffic. Unlike there, a failed set-up goes straight to
// the restore without waiting for Stop.
HUX_STATUS IeeeHssRunTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32 PatternWord0, UINT32 PatternWord1,
                          UINT32* Stop) {
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Mode == 0)
        return IeeeStopTest(Node);
    IEEE_TEST_PARAMETERS record{};
    // The words are used by serdes mode 46, where a zero word means that the register keeps what
    // it holds.
    record.CustomPattern[0] = PatternWord0;
    record.CustomPattern[1] = PatternWord1;
    if (IeeeSetupTest(Node, Mode, &record) == HUX_SUCCESS)
        WaitForStop(Stop, 1);
    return IeeeStopTest(Node);
}

// Picks the set-up routine in two stages: first by MAC type for the ports that may have a retimer,
// then by family for the others. The chosen routine fills Record, which IeeeTransmitReceive then
// reads, so set-up has to come first.
HUX_STATUS IeeeSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record) {
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(ieee::kEntryMask, "Entering IeeeSetupTest\n");
    HUX_STATUS location_status = HUX_SUCCESS;
    const UINT32 family = ieee::Family(Node, &location_status);
    const UINT32 mac_type = ieee::MacType(Node);
    const UINT32 phy_id = ieee::PhyId(Node);
    // Mode 0 only restores, and reports whether the adapter's family could be determined rather
    // than how the restore went.
    if (Mode == 0) {
        (void)IeeeStopTest(Node);
        return location_status;
    }
    // A MAC type in this list is settled inside the loop, and the family switch below is not
    // reached. The order matters: an answering retimer wins over the PHY identifier, and the
    // integrated serdes is what remains when neither matches.
    for (UINT32 retimer_mac : kRetimerMacTypes) {
        if (mac_type != retimer_mac)
            continue;
        UINT8 address = 0;
        if (_IeeeGetInPhiPhyAddress(Node, &address) == HUX_SUCCESS) {
            // Kept in the record so that the retimer's set-up has the address that was just found.
            Record->RetimerAddress = address;
            return _IeeeInPhiSetupTest(Node, Mode, Record);
        }
        for (UINT32 id : kTengigPhyIds)
            if (phy_id == id)
                return _IeeeQuorinSetupTest(Node, Mode, Record);
        return _IeeeOstrevanVabrishSetupTest(Node, Mode, Record);
    }
    switch (family) {
    case ieee::kFamilyGigabit:
        return _IeeeOmbrelSetupTest(Node, Mode, Record);
    case ieee::kFamilyFastEthernet:
        return _IeeeFennicSetupTest(Node, Mode, Record);
    case ieee::kFamilyTengig:
        return _IeeeQuorinSetupTest(Node, Mode, Record);
    default: {
        // The 40-gigabit family's set-up is its module's, through the family
        // door; a family with none: 0xC86A0003.
        const BREV_FAMILY_IEEE_TEST_MODES* modes = _BrevFamilyIeeeTestModes(family);
        return modes != nullptr ? modes->SetupTest(Node, Mode, Record) : HUX_NOT_IMPLEMENTED;
    }
    }
}

HUX_STATUS IeeeStopTest(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(ieee::kEntryMask, "Entering IeeeStopTest\n");
    HUX_ADAPTER_HANDLE handle = ieee::Handle(Node);
    // The node's device identifier; a node made from a plain location has
    // no device record, and then the adapter's own identity tells.
    UINT16 device = Node->HuxDevice.DeviceId;
    if (device == 0 && handle != nullptr)
        device = handle->VendorInfo.Device;
    // This device needs its serdes test bits cleared in addition to the family restore, so there
    // is no return here and the result is dropped.
    if (device == kPlatformSerdesDevice)
        (void)_IeeeOstrevanUniPhyDisableTestBits(Node);
    // For device identifiers 0x37D0 to 0x37D3 the restore is a single write to the retimer, and
    // the family switch is not reached. Without a retimer address the lookup's error is returned.
    if (device >= kRetimerDeviceFirst && device <= kRetimerDeviceLast) {
        UINT8 address = 0;
        const HUX_STATUS found = _IeeeGetInPhiPhyAddress(Node, &address);
        if (found != HUX_SUCCESS)
            return found;
        handle->FlashInfo.FlashWriteOwnership = TRUE;
        const HUX_STATUS status = HuxWriteI2CCombined(handle, kRetimerStopRegister, kRetimerStopValue, address);
        // The pause comes after a failed write too; the status returned is that of the write.
        HuxDelayMilliseconds(50);
        return status;
    }
    const UINT32 family = ieee::Family(Node);
    switch (family) {
    case ieee::kFamilyGigabit:
        return _IeeeOmbrelDisableTestBits(Node);
    case ieee::kFamilyFastEthernet:
        (void)HuxSetTransmitUnit(handle, TRUE);
        // The restore here is turning both units back on. Only the receive unit's status is
        // reported.
        return HuxSetReceiveUnit(handle, TRUE);
    case ieee::kFamilyTengig:
        return _IeeeQuorinDisableTestBits(Node);
    default: {
        // The 40-gigabit family's restore, as its set-up.
        const BREV_FAMILY_IEEE_TEST_MODES* modes = _BrevFamilyIeeeTestModes(family);
        return modes != nullptr ? modes->DisableTestBits(Node) : HUX_NOT_IMPLEMENTED;
    }
    }
}

// Carries out the action that set-up left in Record, then holds until Stop is 1. Failures do not
// shorten the hold: the status is returned only after the stop.
HUX_STATUS IeeeTransmitReceive(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record, UINT32* Stop) {
    if (Node == nullptr || Record == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(ieee::kEntryMask, "Entering IeeeTransmitReceive\n");
    HUX_ADAPTER_HANDLE handle = ieee::Handle(Node);
    HUX_STATUS status = HUX_SUCCESS;
    switch (Record->Action) {
    case IEEE_ACTION_SEND_FRAMES: {
        status = HuxSetTransmitUnit(handle, TRUE);
        // The frame builder may make a frame longer than asked (never shorter
        // than its headers) and writes into a buffer of its own frame size.
        const UINT32 bytes = std::max<UINT32>(Record->TestPacketSize, BREV_FRAME_BUFFER_BYTES);
        // A packet size of 0 allocates nothing and ends as an allocation failure. Otherwise the
        // buffer is at least BREV_FRAME_BUFFER_BYTES, so a request for 64 bytes still gets the
        // builder's full frame size.
        auto* frame = Record->TestPacketSize != 0 ? static_cast<UINT8*>(HUX_ALLOC(bytes)) : nullptr;
        if (frame == nullptr) {
            status = HUX_RESOURCE_ALLOCATION_FAILED;
            break;
        }
        static const UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        // The builder takes a 16-bit data length: longer caller data is cut
        // to the most it can take, not to its low bits.
        const auto build = [&] {
            // The builder's returned length replaces the requested size, since that is the length
            // to send. A rebuild therefore starts from the length of the previous frame.
            Record->TestPacketSize = _BrevBuildSimplePacket(
                Node, kBroadcast, Record->TestPacketType, Record->TestPacketPattern, Record->TestPacketSize,
                Record->TestData, static_cast<UINT16>(std::min<UINT32>(Record->TestDataLength, 0xFFFF)), frame);
        };
        build();
        // Stop is looked at only between rounds. A round makes up to 20 attempts with 100 us
        // before each, so a stop can go unnoticed for about 2 ms plus the time of the sends.
        while (*Stop != 1) {
            HuxDelayMicroseconds(100);
            for (UINT32 attempt = 0; attempt < kSendAttempts; ++attempt) {
                if (attempt != 0)
                    HuxDelayMicroseconds(100);
                // No flags: each frame is a whole packet.
                status = HuxTransmitData(handle, frame, Record->TestPacketSize, nullptr);
                // When all 20 attempts fail, the next round tries the same frame again. The status
                // finally returned is that of the last attempt made, not a summary of the run.
                if (status == HUX_SUCCESS)
                    break;
            }
            // The random pattern gets a new frame for every round.
            if (status == HUX_SUCCESS && Record->TestPacketPattern == 1)
                build();
        }
        HUX_FREE(frame);
        break;
    }
    case IEEE_ACTION_RECEIVER_ON:
        status = HuxSetReceiveUnit(handle, TRUE);
        break;
    case IEEE_ACTION_TRANSMITTER_ON:
        status = HuxSetTransmitUnit(handle, TRUE);
        break;
    default:
        break;
    }
    // Holds the actions that have no loop of their own, and also the failed allocation. After the
    // send loop Stop is already 1 and this returns at once.
    WaitForStop(Stop, 1000);
    return status;
}

void _IeeeGenericPresets(UINT32 Mode, IEEE_TEST_PARAMETERS* Record) {
    Record->TestMode = Mode;
    // These modes set only the speed; packet fields, options, AutoNeg and action stay as the
    // caller had them.
    if (Mode >= 15 && Mode <= 19) {
        Record->SpeedDuplex = HUX_SPEED_1000_FULL;
        return;
    }
    UINT32* options[4] = {&Record->PhyOption1, &Record->PhyOption2, &Record->PhyOption3, &Record->PhyOption4};
    // Modes outside the table get 2 in all four options and action 1; the speed is not touched.
    // This check also guards the table index below.
    if (Mode < 1 || Mode > 14) {
        for (UINT32* option : options)
            *option = 2;
        Record->Action = 1;
        return;
    }
    // Mode 10, for example, reads row 9: speed 8, a 512-byte frame of type 0 and pattern 10,
    // options 1, 1, 1, 2, AutoNeg left alone, action 3.
    const Preset& preset = kPresets[Mode - 1];
    Record->SpeedDuplex = preset.speed;
    if (preset.frame) {
        Record->TestPacketSize = preset.size;
        Record->TestPacketType = preset.type;
        Record->TestPacketPattern = preset.pattern;
    }
    for (int i = 0; i < 4; ++i)
        *options[i] = preset.options[i];
    if (preset.autoneg != 0)
        Record->AutoNeg = preset.autoneg;
    Record->Action = preset.action;
}

// Applies the presets, then forces the link to the preset speed. The statuses of the link calls
// are dropped, so once the pointers are valid the result is success.
HUX_STATUS _IeeeGenericSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record) {
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    _IeeeGenericPresets(Mode, Record);
    HUX_ADAPTER_HANDLE handle = ieee::Handle(Node);
    HUX_LINK_SETTINGS settings{};
    (void)HuxGetLinkSettings(handle, &settings);
    const HUX_SPEED_DUPLEX speed = Record->SpeedDuplex;
    // A speed outside this list keeps the settings just read from the adapter, and the link is
    // reset with those.
    if (speed == HUX_SPEED_10_HALF || speed == HUX_SPEED_10_FULL || speed == HUX_SPEED_100_HALF ||
        speed == HUX_SPEED_100_FULL || speed == HUX_SPEED_1000_FULL || speed == HUX_SPEED_10G_FULL) {
        settings.ForcedSpeedDuplex = speed;
        settings.AutoNegAdvertisedSpeedDuplex = speed;
        // Auto-negotiation stays on for the 1000 and 10G speeds, where advertising just the one
        // speed does the forcing; the 10 and 100 speeds turn it off.
        settings.AutoNegEnabled = speed == HUX_SPEED_1000_FULL || speed == HUX_SPEED_10G_FULL;
    }
    (void)ieee::Read(Node, 0);
    (void)HuxResetLink(handle, &settings, nullptr);
    // Gives the link a quarter of a second after the reset before the PHY is read again.
    HuxDelayMilliseconds(250);
    (void)ieee::Read(Node, 0);
    HuxMaskedDebugPrint(ieee::kSetupExitMask, "GenericSetupIeeeTest exit status is %x!\n", 0u);
    return HUX_SUCCESS;
}
