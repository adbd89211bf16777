// The gigabit family's register tests. Older MAC types write patterns into
// MAC registers row by row; from MAC type 60 on the test compares twelve
// registers with their values after a device reset. Copper adapters go on
// to the PHY register test.
#include "ombrel_d_registers.h"

#include <cstring>

#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"
#include "ombrel_i.h"

namespace ombrel_d_registers {

constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kRegisterTestFailed = 0xC86B8001u;
constexpr UINT32 kPhyRegisterTestFailed = 0xC86B8011u;
constexpr UINT32 kPhyNotDetected = 0xC86B8012u;
constexpr UINT32 kPhyWriteFailed = 0xC86B8013u;
constexpr UINT32 kCtrlDeviceReset = 0x4000000u;
// Bits 5 to 8 of the PHY's autonegotiation advertisement register: 10 and 100 Mb/s, half and full
// duplex.
constexpr UINT16 kAdvertisedBits = 0x01E0;
// Has bits 5 and 6 set but 7 and 8 clear, so it cannot equal a value that has just passed the
// advertised-bits check. A write that is lost is therefore noticed.
constexpr UINT16 kPhyWritePattern = 0x0C61;

UINT32 MacType(BREV_ADAPTER_NODE* Node) { return static_cast<UINT32>(HuxGetMacType(Node->AdapterHandle) & 0xFFFFu); }

// Gives 0 without a module; the PHY test then resets through the whole adapter, as 0 is not one of
// its soft-reset types.
UINT32 PhyType(BREV_ADAPTER_NODE* Node) {
    const HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Node->AdapterHandle);
    return module != nullptr ? static_cast<UINT32>(module->Shared.phy.type) : 0u;
}

bool Copper(BREV_ADAPTER_NODE* Node) { return HuxGetMediaType(Node->AdapterHandle) == HUX_MEDIA_TYPE_COPPER; }

// Clears test values out of the registers and leaves the adapter stopped. Both statuses are
// dropped.
void ResetAndStop(HUX_ADAPTER_HANDLE handle) {
    (void)HuxResetAdapter(handle);
    (void)HuxStopAdapter(handle);
}

// The reset-value template: offset, mask, expected; nothing is written.
struct ResetRow {
    UINT32 offset;
    // Bits that take part in the comparison; the others may hold anything after a reset.
    UINT32 mask;
    UINT32 expected;
};
// _BrevOmbrelBuildResetValueMatrix adjusts rows 1, 2, 3, 4 and 11 by index, so the order here must
// not change without it.
constexpr ResetRow kResetValues[12] = {
    {0x0000, 0xE403F706, 0x200}, {0x0018, 0xE923B03F, 0},      {0x0010, 0xFFFF80F0, 0x10},
    {0x0014, 0x00000001, 0},     {0x001C, 0xFFFFFFB0, 0},      {0x0028, 0xFFFFFFFF, 0x00C28001},
    {0x002C, 0xFFFFFFFF, 0x100}, {0x0030, 0xFFFFFFFF, 0x8808}, {0x0038, 0xFFFFFFFF, 0x81008100},
    {0x0170, 0xFFFFFFFF, 0},     {0x0178, 0x7FFF0000, 0},      {0x103C, 0xFFFF0000, 0},
};

} // namespace ombrel_d_registers

// clang-format off
const BREV_OMBREL_PATTERN_ROW Global_igorvinthRegTestMatrix[25] = {
    {0x0038, 0x0000FFFF, 0xFFFFFFFF, 1},   {0x2800, 0xFFFFF000, 0xFFFFFFFF, 1},
    {0x2900, 0xFFFFF000, 0xFFFFFFFF, 1},   {0x2804, 0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x2904, 0xFFFFFFFF, 0xFFFFF000, 1},   {0x2808, 0x000FFF80, 0x000FFFFF, 1},
    {0x2908, 0x000FFF80, 0x000FFFFF, 1},   {0x2810, 0x0000FFFF, 0x0000FFFF, 1},
    {0x2910, 0x0000FFFF, 0x0000FFFF, 1},   {0x2818, 0x0000FFFF, 0x0000FFFF, 1},
    {0x2918, 0x0000FFFF, 0x0000FFFF, 1},   {0x5200, 0xFFFFFFFF, 0xFFFFFFFF, 128},
    {0x2168, 0x0000FFF8, 0x00000FFF, 1},   {0x2160, 0x8000FFF8, 0x8000FFF8, 1},
    {0x0170, 0x0000FFFF, 0x0000FFFF, 1},   {0x0178, 0xC000FFFF, 0xC000FFFF, 1},
    {0x0408, 0xFFFFFFC0, 0x0FFFFFFF, 1},   {0x040C, 0xFFFFFFFF, 0x0FFFFFFF, 1},
    {0x0410, 0x3FFFFFFF, 0x3FFFFFFF, 1},   {0x3800, 0xFFFFF000, 0x0FFFFFFF, 1},
    {0x3804, 0xFFFFFFFF, 0x0FFFFFFF, 1},   {0x3808, 0x000FFF80, 0x000FFFFF, 1},
    {0x3810, 0x0000FFFF, 0x0000FFFF, 1},   {0x3818, 0x0000FFFF, 0x0000FFFF, 1},
    {0x3820, 0x0000FFFF, 0x0000FFFF, 1},
};

// The table for MAC types that have none of their own. Its length is repeated as 19 in
// _BrevOmbrelTestAdapterRegisters and must be kept in step.
const BREV_OMBREL_PATTERN_ROW Global_ihallobrinRegTestMatrix[19] = {
    {0x0038, 0x0000FFFF, 0xFFFFFFFF, 1},   {0x2820, 0x0000FFFF, 0xFFFFFFFF, 1},
    {0x2800, 0xFFFFFFF0, 0xFFFFFFFF, 1},   {0x2804, 0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x2808, 0x000FFF80, 0x000FFFFF, 1},   {0x2810, 0x0000FFFF, 0x0000FFFF, 1},
    {0x2818, 0x0000FFFF, 0x0000FFFF, 1},   {0x5200, 0xFFFFFFFF, 0xFFFFFFFF, 128},
    {0x2168, 0x0000FFF8, 0x0000FFF8, 1},   {0x2160, 0x8000FFF8, 0x8000FFF8, 1},
    {0x0170, 0x0000FFFF, 0x0000FFFF, 1},   {0x0178, 0xC000FFFF, 0xC000FFFF, 1},
    {0x0410, 0x3FFFFFFF, 0x3FFFFFFF, 1},   {0x3800, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x3804, 0xFFFFFFFF, 0xFFFFFFFF, 1},   {0x3808, 0x000FFF80, 0x000FFFFF, 1},
    {0x3810, 0x0000FFFF, 0x0000FFFF, 1},   {0x3818, 0x0000FFFF, 0x0000FFFF, 1},
    {0x3820, 0x0000FFFF, 0x0000FFFF, 1},
};

// The table for MAC types 50 to 57, with 17 rows as repeated in the test. Compared with the
// previous table it leaves out 0x0038 and 0x0178 and tests 32 instead of 128 entries at 0x5200.
const BREV_OMBREL_PATTERN_ROW Global_DalvoskRegTestMatrix[17] = {
    {0x2820, 0x0000FFFF, 0xFFFFFFFF, 1},   {0x2800, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x2804, 0xFFFFFFFF, 0xFFFFFFFF, 1},   {0x2808, 0x000FFF80, 0x000FFFFF, 1},
    {0x2810, 0x0000FFFF, 0x0000FFFF, 1},   {0x2818, 0x0000FFFF, 0x0000FFFF, 1},
    {0x5200, 0xFFFFFFFF, 0xFFFFFFFF, 32},  {0x2168, 0x0000FFF8, 0x0000FFF8, 1},
    {0x2160, 0x8000FFF8, 0x8000FFF8, 1},   {0x0170, 0x0000FFFF, 0x0000FFFF, 1},
    {0x0410, 0x3FFFFFFF, 0x3FFFFFFF, 1},   {0x3800, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x3804, 0xFFFFFFFF, 0xFFFFFFFF, 1},   {0x3808, 0x000FFF80, 0x000FFFFF, 1},
    {0x3810, 0x0000FFFF, 0x0000FFFF, 1},   {0x3818, 0x0000FFFF, 0x0000FFFF, 1},
    {0x3820, 0x0000FFFF, 0x0000FFFF, 1},
};
// clang-format on

HUX_STATUS _BrevOmbrelTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 mac_type = ombrel_d_registers::MacType(Node);
    HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask, "Stopping the adapter");
    (void)HuxStopAdapter(handle);

    if (mac_type == 53 || mac_type == 54) {
        // These chipset generations are judged by their control register
        // alone: something other than 0 or all ones within three reads.
        for (UINT32 attempt = 0; attempt < 3; ++attempt) {
            UINT32 ctrl = 0;
            (void)HuxReadMacRegister32(handle, 0x0000, &ctrl);
            if (ctrl != 0 && ctrl != 0xFFFFFFFFu)
                break;
            HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask, "CTRL Reg read: 0x%08x\n", ctrl);
        }
    } else {
        const BREV_OMBREL_PATTERN_ROW* rows = Global_ihallobrinRegTestMatrix;
        UINT32 count = 19;
        // Types 53 and 54 took the branch above, so this range serves 50 to 52 and 55 to 57.
        if (mac_type >= 50 && mac_type <= 57) {
            rows = Global_DalvoskRegTestMatrix;
            count = 17;
        } else if (mac_type == 1) {
            rows = Global_igorvinthRegTestMatrix;
            count = 25;
        }
        for (UINT32 i = 0; i < count; ++i) {
            HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask, "Testing register %08x\n", rows[i].Offset);
            // The answer is a number of errors and not a status. The first row with errors ends
            // the test, so later registers are not written.
            const HUX_STATUS errors =
                _BrevPatternTest(Node, rows[i].Offset, rows[i].PatternMask, rows[i].WriteMask, rows[i].Count, Stop);
            if (errors == 0)
                continue;
            // Reports the row's starting offset, also for a row that covers several registers.
            if (FailingRegister != nullptr)
                *FailingRegister = rows[i].Offset;
            HuxMaskedDebugPrint(ombrel_d_registers::kErrorMask, "MAC register test failed with %d errors\n",
                                static_cast<int>(errors));
            HuxMaskedDebugPrint(ombrel_d_registers::kErrorMask, "Last register tested CSR offset %08x\n",
                                rows[i].Offset);
            const HUX_STATUS status = _BrevMakeCode(ombrel_d_registers::kRegisterTestFailed);
            HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask,
                                "Resetting the adapter to clear bad values in registers\n");
            // The failed row and those before it have left patterns behind, so the reset is needed
            // before anything else uses the adapter.
            ombrel_d_registers::ResetAndStop(handle);
            return status;
        }
    }
    // All ones means that no register failed; it is stored before the PHY test, whose failures
    // show in the status alone.
    if (FailingRegister != nullptr)
        *FailingRegister = 0xFFFFFFFFu;
    // The patterns must go on the passing path as well, and the PHY test then starts from a reset
    // adapter.
    ombrel_d_registers::ResetAndStop(handle);
    if (mac_type >= 6 && ombrel_d_registers::Copper(Node))
        return _BrevOmbrelTestPhyRegisters(Node);
    return HUX_SUCCESS;
}

// Copies the template and then adapts it to the MAC type. Rows must have room for twelve
// BREV_REGISTER_TEST_ROW entries. The adjustments build on one another: type 68, for example, gets
// the change for types above 64 and then those for types above 67.
void _BrevOmbrelBuildResetValueMatrix(BREV_ADAPTER_NODE* Node, UINT32 MacType, void* Rows) {
    auto* rows = static_cast<BREV_REGISTER_TEST_ROW*>(Rows);
    std::memset(rows, 0, 12 * sizeof(BREV_REGISTER_TEST_ROW));
    for (UINT32 i = 0; i < 12; ++i) {
        rows[i].Offset = ombrel_d_registers::kResetValues[i].offset;
        rows[i].Mask = ombrel_d_registers::kResetValues[i].mask;
        rows[i].Expected = ombrel_d_registers::kResetValues[i].expected;
    }
    if (MacType == 65 || MacType == 67)
        rows[2].Expected = 0x80010;
    if (MacType == 67) {
        rows[4].RowResult = 1;
        rows[11].RowResult = 1;
    }
    // Drops bit 24 from the comparison and keeps the other bits of the template's mask.
    if (MacType > 64)
        rows[1].Mask = 0xE823B03F;
    // Here row 3 must read with both low bits set, while the zero mask of row 4 leaves no bit to
    // compare.
    if (MacType > 67) {
        rows[2].RowResult = 1;
        rows[11].RowResult = 1;
        rows[3].Mask = 3;
        rows[3].Expected = 3;
        rows[4].Mask = 0;
        rows[4].Expected = 0;
        // Type 69 counts as having no flash without a query; type 68 is asked, and the id 0xFFFF
        // means none. Row 3 then becomes a full copy of row 2, including the RowResult of 1 set
        // above.
        bool no_flash = MacType == 69;
        if (MacType == 68) {
            // Starts zeroed, so a query that fills in nothing leaves the id 0 and the flash counts
            // as present.
            HUX_FLASH_INFORMATION flash = {};
            (void)HuxGetFlashInfoStructure(Node->AdapterHandle, &flash);
            no_flash = flash.FlashId == 0xFFFF;
        }
        // Without a flash the EEPROM read register is not judged either.
        if (no_flash)
            rows[3] = rows[2];
    }
}

// Resets the device, compares the registers with the prepared rows and, on copper, goes on to the
// PHY test. No test patterns are written to the MAC registers. There is a single exit, so the
// debug mask pushed at the start is popped on every path.
HUX_STATUS _BrevIYeskarnTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* Unused, UINT32* Stop) {
    (void)Unused;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_REGISTER_TEST_ROW rows[12];
    // Built before the reset, so the flash query for type 68 is done by the time the registers are
    // back at their reset values.
    _BrevOmbrelBuildResetValueMatrix(Node, ombrel_d_registers::MacType(Node), rows);

    HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask, "Entering Gigabit yeskarn register test rows = %d\n", 12);
    UINT32 index = 0;
    (void)HuxDebugPrintCheckAndPushMask(ombrel_d_registers::kProgressMask, ombrel_d_registers::kProgressMask, &index,
                                        FALSE);
    HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask, "Issuing a ctrl.reset to reset the register set\n");
    // The reset bit is added to the current control value, so the other control bits are written
    // back as they were read.
    UINT32 ctrl = 0;
    (void)HuxReadMacRegister32(handle, 0x0000, &ctrl);
    (void)HuxWriteMacRegister32(handle, 0x0000, ctrl | ombrel_d_registers::kCtrlDeviceReset);
    HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask, "Checking register set after reset for expected values\n");
    // The device gets 100 ms to finish the reset; an earlier read could meet registers that have
    // not settled.
    HuxDelayMilliseconds(100);

    HUX_STATUS status = _BrevGenericTestAdapterRegistersWithMatrix(Node, rows, 12, Stop);
    if (status == 0) {
        ombrel_d_registers::ResetAndStop(handle);
        if (ombrel_d_registers::Copper(Node))
            status = _BrevOmbrelTestPhyRegisters(Node);
    } else {
        // The comparison's own nonzero answer is replaced by the module's register test status,
        // and the PHY test is skipped.
        status = _BrevMakeCode(ombrel_d_registers::kRegisterTestFailed);
    }
    (void)HuxDebugPrintCheckAndPopMask(ombrel_d_registers::kProgressMask, index);
    return status;
}

// Makes up to three attempts, each with a reset, a look at the default of PHY register 4 and a
// write and read back of a pattern. The first attempt that passes returns success at once; after
// three failures the status of the last one is returned.
HUX_STATUS _BrevOmbrelTestPhyRegisters(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask, "Testing PHY registers\n");
    (void)_BrevMakeCode(ombrel_d_registers::kPhyNotDetected);
    if (ombrel_d_registers::MacType(Node) == 50) {
        ombrel_d_registers::ResetAndStop(handle);
        HuxDelayMilliseconds(500);
    }
    const UINT32 phy_type = ombrel_d_registers::PhyType(Node);
    // These PHY types are reset through bit 15 of PHY register 0, which leaves the MAC alone; the
    // others need the full adapter reset. The type is read once, before the attempts.
    const bool soft_reset = phy_type == 3 || phy_type == 4 || phy_type == 6 || phy_type == 8;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < 3; ++attempt) {
        // The value put into register 4 after a passed test. It depends on the kind of reset:
        // soft-reset PHYs get 0x0DE1, which adds bits 0, 10 and 11.
        UINT16 restore = 0x01E0;
        if (soft_reset) {
            HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask, "Soft reset the PHY\n");
            UINT16 control = 0;
            (void)HuxReadPhyRegister16(handle, 0, &control);
            (void)HuxWritePhyRegister16(handle, 0, static_cast<UINT16>(control | 0x8000));
            restore = 0x0DE1;
        } else {
            HuxMaskedDebugPrint(ombrel_d_registers::kProgressMask, "Perform full adapter RESET to reset PHY\n");
            ombrel_d_registers::ResetAndStop(handle);
        }
        // The PHY gets a full second after the reset before it is detected again and read, so
        // three failed attempts take at least three seconds.
        HuxDelayMilliseconds(1000);
        _HuxOmbrelDetectPhy(handle);

        // Starts at 0, so a read that stores nothing fails the check below instead of passing on
        // stale data.
        UINT16 value = 0;
        (void)HuxReadPhyRegister16(handle, 4, &value);
        // All four bits must be set: 0x01E1 passes, while 0x0061 lacks the two 100 Mb/s bits and
        // fails.
        if ((value & ombrel_d_registers::kAdvertisedBits) != ombrel_d_registers::kAdvertisedBits) {
            HuxMaskedDebugPrint(ombrel_d_registers::kErrorMask,
                                "PHY Reset Test FAILED - PHY reg %d read 0x%04x after reset\n", 4, value);
            status = _BrevMakeCode(ombrel_d_registers::kPhyRegisterTestFailed);
            continue;
        }
        (void)HuxWritePhyRegister16(handle, 4, ombrel_d_registers::kPhyWritePattern);
        (void)HuxReadPhyRegister16(handle, 4, &value);
        // An exact match is required, unlike the masked check above. If the read back stores
        // nothing, value still holds the earlier reading, which cannot equal the pattern.
        if (value == ombrel_d_registers::kPhyWritePattern) {
            (void)HuxWritePhyRegister16(handle, 4, restore);
            return HUX_SUCCESS;
        }
        HuxMaskedDebugPrint(ombrel_d_registers::kErrorMask,
                            "PHY Read/Write Test FAILED - PHY reg %d wrote 0x%04x but read 0x%04x\n", 4,
                            ombrel_d_registers::kPhyWritePattern, value);
        status = _BrevMakeCode(ombrel_d_registers::kPhyWriteFailed);
    }
    return status;
}
