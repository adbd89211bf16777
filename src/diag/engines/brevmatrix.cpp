// The register matrices the family register tests describe their checks
// with, walked over MAC registers and over PHY registers, and the cable
// check of the outside copper PHYs with a time-domain reflectometer at
// device 30.
#include "brevengines.h"
#include "core/device_i.h"

namespace {

// This includes the progress bit: 0x900000 is 0x800000 plus the 0x100000 of kProgressMask.
constexpr UINT32 kFailureMask = 0x900000;
constexpr UINT32 kProgressMask = 0x100000;

HUX_STATUS Failure() { return _BrevMakeCode(BREV_REGISTER_TEST_FAILED); }

} // namespace

// Stop may be null here. The walk then gets a local word that holds 0, so BrevStopped has a real
// word to look at.
HUX_STATUS BrevTestAdapterRegistersWithMatrix(BREV_ADAPTER_NODE* Node, BREV_REGISTER_TEST_ROW* Rows, UINT32 RowCount,
                                              UINT32* Stop) {
    if (Node == nullptr || Rows == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 local_stop = 0;
    return _BrevGenericTestAdapterRegistersWithMatrix(Node, Rows, RowCount, Stop != nullptr ? Stop : &local_stop);
}

// Rows is both input and output: each judged row gets ValueRead and RowResult written back, so a
// caller can walk the same table again and only the rows that have not passed are read. A mismatch
// does not end the walk. With RowCount 0, or a stop before the first row, the answer is
// HUX_SUCCESS although no row was judged.
HUX_STATUS _BrevGenericTestAdapterRegistersWithMatrix(BREV_ADAPTER_NODE* Node, BREV_REGISTER_TEST_ROW* Rows,
                                                      UINT32 RowCount, UINT32* Stop) {
    HUX_STATUS result = HUX_SUCCESS;
    if (Node == nullptr || Rows == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    for (UINT32 i = 0; i < RowCount && !BrevStopped(Stop); ++i) {
        BREV_REGISTER_TEST_ROW& row = Rows[i];
        // The write comes before the check for an earlier pass, so a row that has already passed
        // still writes its register on each walk. Later rows may therefore rely on that write.
        if (row.WriteFirst == 1) {
            // A WriteValue of 0 means "write the mask". With WriteValue 0, Mask 0xFFFF and
            // WriteMask 0x00FF the register gets 0x000000FF.
            const UINT32 value = row.WriteValue != 0 ? row.WriteValue : row.Mask;
            (void)HuxWriteMacRegister32(handle, row.Offset, value & row.WriteMask);
            HuxDelayMicroseconds(row.DelayMicroseconds);
        }
        // A row that already passed is not judged again.
        if (row.RowResult != 0)
            continue;
        (void)HuxReadMacRegister32(handle, row.Offset, &row.ValueRead);
        // Expected is compared as it stands, so it must not have bits outside Mask or the row can
        // never pass. With Mask 0x0F a reading of 0x35 gives 5 and matches Expected 5.
        if ((row.ValueRead & row.Mask) == row.Expected) {
            row.RowResult = 1;
            continue;
        }
        row.RowResult = 0;
        HuxMaskedDebugPrint(kFailureMask,
                            "Offset 0x%08x not expected value. Expected/Masked = 0x%08x/0x%08x, Register = 0x%08x\n",
                            row.Offset, row.Expected, row.ValueRead & row.Mask, row.ValueRead);
        // Nothing sets result back to success, so one bad row decides the answer even if all later
        // rows pass.
        result = Failure();
    }
    return result;
}

// Unlike the MAC walk, this one judges every row again whatever its RowResult, and a register
// access that fails before the comparison ends the walk at once. A wrong value only marks the row
// and lets the walk go on. WriteValue is not used here.
HUX_STATUS _BrevGenericTestPhyRegistersWithMatrix(BREV_ADAPTER_NODE* Node, BREV_REGISTER_TEST_ROW* Rows,
                                                  UINT32 RowCount, UINT32* Stop) {
    HUX_STATUS result = HUX_SUCCESS;
    if (Node == nullptr || Rows == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    for (UINT32 i = 0; i < RowCount && !BrevStopped(Stop); ++i) {
        BREV_REGISTER_TEST_ROW& row = Rows[i];
        // Offset packs the device into the upper 16 bits and the register into the lower 16:
        // 0x001EC470 is device 30, register 0xC470.
        const UINT32 device = row.Offset >> 16;
        const UINT32 reg = row.Offset & 0xFFFF;
        const UINT16 mask = static_cast<UINT16>(row.Mask);
        UINT16 initial = 0;
        if (row.WriteFirst == 1) {
            // The old value has to be read before the test write, because the end of the row puts
            // it back.
            if (HuxReadPhyRegister16Ex(handle, device, reg, &initial) != 0) {
                HuxMaskedDebugPrint(kFailureMask, "Can't read PHY register %x.%04x initial value.\n", device, reg);
                row.RowResult = 0;
                return Failure();
            }
            row.ValueRead = initial;
            if (HuxWritePhyRegister16Ex(handle, device, reg, static_cast<UINT16>(mask & row.WriteMask)) != 0) {
                HuxMaskedDebugPrint(kFailureMask, "Can't write PHY register %x.%04x.\n", device, reg);
                row.RowResult = 0;
                return Failure();
            }
            HuxDelayMicroseconds(row.DelayMicroseconds);
        }
        UINT16 value = 0;
        if (HuxReadPhyRegister16Ex(handle, device, reg, &value) != 0) {
            HuxMaskedDebugPrint(kFailureMask, "Can't read PHY register %x.%04x.\n", device, reg);
            row.RowResult = 0;
            return Failure();
        }
        // A write-first row keeps the value from before the write in ValueRead. The value that was
        // judged appears only in the failure message.
        if (row.WriteFirst != 1)
            row.ValueRead = value;
        const UINT16 masked = static_cast<UINT16>(mask & value);
        if (masked == static_cast<UINT16>(row.Expected)) {
            row.RowResult = 1;
        } else {
            row.RowResult = 0;
            HuxMaskedDebugPrint(
                kFailureMask, "Offset %x.%04x not expected value. Expected/Masked = 0x%04x/0x%04x, Register = 0x%04x\n",
                device, reg, row.Expected & 0xFFFF, masked, value);
            result = Failure();
        }
        // The old value goes back whether or not the row matched. If that write fails, a row that
        // had just passed is turned into a failure.
        if (row.WriteFirst == 1 && HuxWritePhyRegister16Ex(handle, device, reg, initial) != 0) {
            HuxMaskedDebugPrint(kFailureMask, "Can't write PHY register %x.%04x initial value.\n", device, reg);
            row.RowResult = 0;
            result = Failure();
        }
    }
    return result;
}

// The return value says whether the measurement finished, and CableGood says how the cable did: a
// bad cable still returns 1. The adapter is reset first, so any running traffic is lost.
UINT32 _BrevAquantiaPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Distance0, UINT32* Distance1, UINT32* Distance2,
                                    UINT32* Distance3, UINT8* CableGood) {
    constexpr UINT32 kDevice = 30;
    constexpr UINT32 kControl = 0xC470;
    constexpr UINT16 kRunning = 0x0010;
    // 200 polls with 100 ms between them make the 20 seconds named in the timeout message.
    constexpr UINT32 kPolls = 200;
    if (Node == nullptr || Distance0 == nullptr || Distance1 == nullptr || Distance2 == nullptr ||
        Distance3 == nullptr || CableGood == nullptr)
        return 0;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    *CableGood = 0;
    (void)HuxResetAdapter(handle);
    HuxDelayMilliseconds(50);
    *Distance0 = *Distance1 = *Distance2 = *Distance3 = 0;
    (void)HuxWritePhyRegister16Ex(handle, kDevice, kControl, kRunning);
    HuxDelayMilliseconds(10);
    for (UINT32 poll = 0; poll < kPolls; ++poll) {
        UINT16 control = 0;
        (void)HuxReadPhyRegister16Ex(handle, kDevice, kControl, &control);
        // The bit written to start the measurement is also the busy sign. The result registers are
        // read only once it has cleared.
        if ((control & kRunning) != 0) {
            HuxDelayMilliseconds(100);
            continue;
        }
        // The worst reflection of pairs A to D, in metres, in the high bytes.
        UINT32* distances[4] = {Distance3, Distance2, Distance1, Distance0};
        // The order matches the reversed distances array: pair A at 0xC801 goes to Distance3 and
        // pair D at 0xC807 to Distance0. A reading of 0x0C05 gives 0x0C, so 12 metres.
        const UINT32 registers[4] = {0xC801, 0xC803, 0xC805, 0xC807};
        for (int pair = 0; pair < 4; ++pair) {
            UINT16 value = 0;
            (void)HuxReadPhyRegister16Ex(handle, kDevice, registers[pair], &value);
            *distances[pair] = value >> 8;
        }
        HuxMaskedDebugPrint(kProgressMask, "Distance for Pair A worst Reflection - %d meters\n", *Distance3);
        HuxMaskedDebugPrint(kProgressMask, "Distance for Pair B worst Reflection - %d meters\n", *Distance2);
        HuxMaskedDebugPrint(kProgressMask, "Distance for Pair C worst Reflection - %d meters\n", *Distance1);
        HuxMaskedDebugPrint(kProgressMask, "Distance for Pair D worst Reflection - %d meters\n", *Distance0);
        UINT16 status = 0;
        (void)HuxReadPhyRegister16Ex(handle, kDevice, 0xC800, &status);
        // The mask takes the lower three bits of each four-bit group, and one set bit is enough to
        // call the cable bad. 0x0010 fails, while 0x8888 passes because the top bit of each group
        // is ignored.
        if ((status & 0x7777) != 0)
            HuxMaskedDebugPrint(kProgressMask, "TDR results indicate bad cable\n");
        else
            *CableGood = 1;
        return 1;
    }
    // On a timeout the distances and CableGood keep the zeros they were given at the start.
    HuxMaskedDebugPrint(kFailureMask, "TDR function did not complete in 20 sec.\n");
    return 0;
}
