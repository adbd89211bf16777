// The 40-gigabit family's NVM and sensor tests: the shadow-RAM commit
// (each commit moves the shadow RAM into the other flash bank), the check
// of the registers the autoload module of a reset type loads, and the
// 25-gigabit PHY's temperature alarm.
#include "zantor_d.h"

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"

#include "zantor_i.h"
#include "zantor_phy_i.h"

namespace zantor_d_nvm {
namespace {

// Runs three hardware diagnostics that change the adapter and then read back what happened. The
// shadow-RAM test commits twice and follows the bank flag in flash; the alarm test lowers the
// PHY's threshold, watches the alarm bit and puts the threshold back; the autoload check resets
// the adapter, then walks the records of a module and compares them with the live registers. The
// helpers at the top do the single reads and leave the verdict to the tests. Nothing is kept
// between calls, but the register comparison only makes sense straight after a reset, before other
// code programs those registers.
constexpr UINT32 kProgress = 0x10000u;
constexpr UINT32 kErrors = 0x800000u;
constexpr UINT32 kFlashErrors = 0x100000u;
constexpr UINT32 kAlarmErrors = 0x180u;
constexpr HUX_STATUS kFlashTestFailed = 0xC86B8015u;
constexpr HUX_STATUS kAlarmTestFailed = 0xC86B8021u;
constexpr HUX_STATUS kAutoloadTestFailed = 0xC86B8032u;
// Indexes of the shadow-RAM words that hold a pointer to each module, not the modules' own
// positions.
constexpr UINT16 kGlobalResetModule = 59, kCoreResetModule = 60;
// The largest number of differing registers that still passes: 24 mismatches succeed, 25 fail.
constexpr UINT32 kMostMismatches = 24;
// Indexed by a code taken from a record. Type 2 records use the entry as the address step between
// registers, types 3 and 4 as a count of 32-bit values per element.
constexpr UINT32 kSkip[4] = {4, 32, 128, 0};
constexpr UINT16 kAlarmRegister = 0xF705;
constexpr UINT16 kAlarmBit = 0x40;

// The bank flag of flash word 0: set when bank 1 is not the valid one.
HUX_STATUS BankFlag(HUX_ADAPTER_HANDLE Handle, bool* Flag) {
    // Goes to the flash itself rather than through the shadow-RAM read used further down, since
    // only the flash shows which bank a commit left valid. Bits 6 and 7 decide: 0x40 gives false,
    // while 0x00, 0x80 and 0xC0 all give true. On failure the caller's flag is left untouched.
    UINT16 word = 0;
    const HUX_STATUS status = HuxReadFlash16(Handle, 0, &word);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kFlashErrors, "ERROR - failed to read first basic bank control word\n");
        return status;
    }
    *Flag = (word & 0xC0u) != 0x40u;
    return HUX_SUCCESS;
}

// A module may run past the shadow RAM's last word: the read there is
// refused rather than taken from the start of the shadow RAM.
HUX_STATUS Word(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value) {
    return HuxReadEeprom16(Handle, Index, Value);
}

HUX_STATUS Dword(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value) {
    // Joins two neighbouring words, the lower half first: 0x5678 followed by 0x1234 gives
    // 0x12345678. The output is written even when a read fails, with the missing half as zero, so
    // callers must look at the status before using it.
    UINT16 low = 0, high = 0;
    HUX_STATUS status = Word(Handle, Index, &low);
    if (status == HUX_SUCCESS)
        status = Word(Handle, Index + 1, &high);
    *Value = static_cast<UINT32>(low) | static_cast<UINT32>(high) << 16;
    return status;
}

// Whether a register holds the module's value; one that cannot be read
// (outside the register window) does not.
bool Holds(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Expected, UINT32* Value) {
    *Value = 0;
    // The value read goes back to the caller as well, so that a mismatch can be logged with what
    // the register really held.
    return HuxReadMacRegister32(Handle, Offset, Value) == HUX_SUCCESS && *Value == Expected;
}

// Alarm bit of the 25-gigabit PHY's temperature register: 1 set, 0 clear,
// -1 when the register cannot be read.
int AlarmBit(HUX_ADAPTER_HANDLE Handle) {
    // Reading can change what is read: the alarm test expects a first read to find the bit set and
    // the next one to find it clear. An extra call, even for logging, would therefore upset that
    // sequence.
    UINT16 value = 0;
    if (HuxReadPhyRegister16Ex(Handle, 31, kAlarmRegister, &value) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kAlarmErrors, "Can't read temperature configuration register.\n");
        return -1;
    }
    return (value & kAlarmBit) != 0 ? 1 : 0;
}

} // namespace
} // namespace zantor_d_nvm

HUX_STATUS _BrevZantorTestShadowRam(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_nvm;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const HUX_STATUS failure = _BrevMakeCode(local::kFlashTestFailed);
    HuxMaskedDebugPrint(local::kProgress, "Shadow RAM test: Verifying firmware status.");
    HUX_FIRMWARE_STATUS firmware = HUX_FIRMWARE_INVALID;
    // Both a failed query and any state other than valid stop the test here, before anything is
    // committed.
    if (HuxGetFirmwareStatus(handle, &firmware) != HUX_SUCCESS || firmware != HUX_FIRMWARE_VALID) {
        HuxMaskedDebugPrint(local::kErrors, "Shadow RAM test failed: Flash not present or not valid!\n");
        return failure;
    }
    bool first = false, flag = false;
    if (local::BankFlag(handle, &first) != HUX_SUCCESS)
        return failure;
    // Each commit writes the shadow RAM into the other bank and makes it
    // the valid one: two commits come back to the first bank.
    for (int commit = 1; commit <= 2; ++commit) {
        // This call performs the commit, so the test needs no change to the shadow RAM's contents.
        if (HuxUpdateEepromChecksum(handle) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(local::kErrors, "Shadow RAM test failed: Update SW XSum failed!\n");
            return failure;
        }
        if (local::BankFlag(handle, &flag) != HUX_SUCCESS)
            return failure;
        // The first commit must change the flag and the second must bring it back. With first =
        // false, commit 1 fails if the flag is still false, and commit 2 fails if it is still
        // true. The number of commits has to stay even for the test to end on the bank it started
        // from.
        if ((commit == 1) == (flag == first)) {
            HuxMaskedDebugPrint(local::kErrors, "Shadow RAM test failed: ShadowRAM commit failed!\n");
            return failure;
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _BrevZantorKordaneTemperatureThresholdTest(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_nvm;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const HUX_STATUS failure = _BrevMakeCode(local::kAlarmTestFailed);
    INT8 temperature = 0, threshold = 0;
    if (_HuxZantorKordaneGetPhyTemperature(handle, &temperature) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "Can't read PHYs temperature.\n");
        return failure;
    }
    // The present threshold is saved before it is changed; without it there would be nothing to
    // restore, so a failed read ends the test while the adapter is still unchanged.
    if (_HuxZantorKordaneGetPhyTemperatureThreshold(handle, &threshold) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "Can't read PHYs temperature threshold.\n");
        return failure;
    }
    // Ten below the reading forces the alarm without heating anything: at 55 the threshold becomes
    // 45.
    if (_HuxZantorKordaneSetPhyTemperatureThreshold(handle, temperature - 10) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "Can't write PHYs temperature threshold for test.\n");
        return failure;
    }
    // Gives the PHY time to compare its temperature with the new threshold before the alarm bit is
    // read.
    HuxDelayMilliseconds(500);
    // From here on the saved threshold goes back on every path: a threshold
    // left below the temperature keeps the adapter signalling an alarm.
    HUX_STATUS status = HUX_SUCCESS;
    const int latched = local::AlarmBit(handle);
    if (latched < 0) {
        status = failure;
    } else if (latched == 0) {
        HuxMaskedDebugPrint(local::kAlarmErrors, "Alarm bit is not set in control register, despite that Temperature "
                                                 "threshold is below curent temperature reading\n");
        status = failure;
    } else {
        // Second read with the low threshold still in place. It checks that the first read cleared
        // the bit, so nothing may read the register between the two.
        const int cleared = local::AlarmBit(handle);
        if (cleared < 0) {
            status = failure;
        } else if (cleared != 0) {
            HuxMaskedDebugPrint(local::kAlarmErrors, "Alarm bit is not cleared in control register, despite that it "
                                                     "was cleared and should be ceared on read\n");
            status = failure;
        }
    }
    // Comes before the verdict is returned, so a failed alarm check cannot skip it.
    if (_HuxZantorKordaneSetPhyTemperatureThreshold(handle, threshold) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "Can't restore PHYs temperature threshold.\n");
        return failure;
    }
    if (status != HUX_SUCCESS)
        return status;
    // Only a run that passed so far gets here. After another wait the bit must read clear under
    // the restored threshold, which completes the expected sequence of set, clear, clear.
    HuxDelayMilliseconds(500);
    const int after = local::AlarmBit(handle);
    if (after < 0)
        return failure;
    if (after != 0) {
        HuxMaskedDebugPrint(local::kAlarmErrors, "Alarm bit should go back to normal state, instead of that is "
                                                 "sillsignalize temperature alarm.\n");
        return failure;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _BrevZantorVerifyNvmAutoLoadModule(HUX_ADAPTER_HANDLE Adapter, UINT16 PointerWord) {
    namespace local = zantor_d_nvm;
    HuxMaskedDebugPrint(local::kProgress, "%s: for module offset 0x%X\n", "_BrevZantorVerifyNvmAutoLoadModule",
                        PointerWord);
    // Two steps lead to the records: the pointer word gives the module's start, and the word at
    // the start gives its length. Read errors are passed on unchanged, while a failed comparison
    // returns this test's own code.
    UINT16 start = 0, length = 0;
    HUX_STATUS status = local::Word(Adapter, PointerWord, &start);
    if (status == HUX_SUCCESS)
        status = local::Word(Adapter, start, &length);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "ERROR: auto load structure offset 0x%X. CSR: 0x%X != NVM: 0x%X\n",
                            PointerWord, 0u, 0u);
        return status;
    }
    // The last_ values serve only the closing message; the verdict rests on the count alone.
    UINT32 mismatches = 0, last_position = 0, last_register = 0, last_value = 0;
    UINT32 position = static_cast<UINT32>(start) + 1;
    // Records begin after the length word. A start of 0x100 and a length of 9 give positions 0x101
    // up to, but not including, 0x109. A length of 0 or 1 leaves nothing to walk and the module
    // passes.
    const UINT32 end = static_cast<UINT32>(start) + length;
    // Every branch moves the position on by at least 3 words, so the walk ends whatever the
    // records contain. Only the start of a record is held against the end; its values are read as
    // far as the element count says.
    while (position < end) {
        UINT32 a = 0;
        status = local::Dword(Adapter, position, &a);
        if (status != HUX_SUCCESS)
            return status;
        // The low 4 bits give the record type and the upper 28 the register address: 0x00012341 is
        // type 1 for register 0x1234.
        const UINT32 type = a & 0xFu;
        const UINT32 reg = a >> 4;
        if (type == 1) {
            UINT32 value = 0;
            status = local::Dword(Adapter, position + 2, &value);
            if (status != HUX_SUCCESS)
                return status;
            UINT32 csr = 0;
            if (!local::Holds(Adapter, reg, value, &csr)) {
                ++mismatches;
                last_position = position, last_register = csr, last_value = value;
            }
            // Two words of type and address plus two words of value.
            position += 4;
            continue;
        }
        UINT16 w = 0;
        status = local::Word(Adapter, position + 2, &w);
        if (status != HUX_SUCCESS)
            return status;
        // Bits 5 to 15 of the third word hold the element count; the bits below it hold the skip
        // code, whose place depends on the type.
        const UINT32 elements = w / 32u;
        if (type == 2) {
            // For w = 0x68 the count is 104 / 32 = 3 and the code is 13 & 3 = 1, a step of 32. The
            // record then covers reg, reg + 32 and reg + 64 and takes 3 + 3 * 2 = 9 words. Code 3
            // gives a step of 0, so every element is compared with the same register.
            const UINT32 step = local::kSkip[(w >> 3) & 3u];
            for (UINT32 i = 0; i < elements; ++i) {
                UINT32 value = 0;
                status = local::Dword(Adapter, position + 3 + 2 * i, &value);
                if (status != HUX_SUCCESS)
                    return status;
                const UINT32 address = reg + i * step;
                UINT32 csr = 0;
                if (!local::Holds(Adapter, address, value, &csr)) {
                    // Each element counts by itself, so one long record can use up the whole
                    // allowance.
                    ++mismatches;
                    last_position = position, last_register = csr, last_value = value;
                    HuxMaskedDebugPrint(local::kErrors,
                                        "ERROR: auto load (%d) structure offset 0x%X to reg 0x%X. CSR: 0x%X != NVM: "
                                        "0x%X\n",
                                        i, position, address, csr, value);
                }
            }
            position += 3 + elements * 2;
        } else if (type == 3 || type == 4) {
            // The skip table has four entries: a field naming any other
            // makes the module unreadable.
            const UINT32 field = w & 7u;
            if (field > 3) {
                HuxMaskedDebugPrint(local::kErrors, "ERROR: auto load structure offset 0x%X. CSR: 0x%X != NVM: 0x%X\n",
                                    position, 0u, static_cast<UINT32>(w));
                return _BrevMakeCode(local::kAutoloadTestFailed);
            }
            // These records are stepped over without comparing their values. For w = 0x41, with 2
            // elements and code 1, type 3 moves on 3 + 32 * 2 * 2 = 131 words and type 4 moves on
            // 3 + 34 * 2 * 2 = 139.
            const UINT32 words = type == 3 ? local::kSkip[field] : local::kSkip[field] + 2;
            position += 3 + words * elements * 2;
        } else {
            // Any other type, 0 included, is taken as a three-word header with no values.
            position += 3;
        }
    }
    // Judged only after the whole module has been walked, so the log shows each differing type 2
    // element before the test fails.
    if (mismatches > local::kMostMismatches) {
        HuxMaskedDebugPrint(local::kErrors, "ERROR: auto load structure offset 0x%X. CSR: 0x%X != NVM: 0x%X\n",
                            last_position, last_register, last_value);
        return _BrevMakeCode(local::kAutoloadTestFailed);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _BrevZantorVerifyNvmAutoLoad(HUX_ADAPTER_HANDLE Adapter, UINT32 ResetType) {
    namespace local = zantor_d_nvm;
    // Picks the module that belongs to the reset; other reset types are refused without touching
    // the adapter.
    if (ResetType == HUX_ZANTOR_RESET_GLOBR)
        return _BrevZantorVerifyNvmAutoLoadModule(Adapter, local::kGlobalResetModule);
    if (ResetType == HUX_ZANTOR_RESET_CORER)
        return _BrevZantorVerifyNvmAutoLoadModule(Adapter, local::kCoreResetModule);
    return HUX_INVALID_PARAMETER;
}

HUX_STATUS _BrevZantorTestResetAndCheckNvmAutoLoad(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_nvm;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(local::kProgress, "%s", "_BrevZantorTestResetAndCheckNvmAutoLoad");
    // The global reset makes the hardware load its registers again, so the comparison below sees
    // fresh values. If the reset fails, the registers prove nothing and the check is skipped.
    HUX_STATUS status = _HuxZantorResetAdapterEx(handle, HUX_ZANTOR_RESET_GLOBR);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "ERROR: Reset (0x%X) falied.\n",
                            static_cast<UINT32>(HUX_ZANTOR_RESET_GLOBR));
        return status;
    }
    status = _BrevZantorVerifyNvmAutoLoad(handle, HUX_ZANTOR_RESET_GLOBR);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(local::kErrors, "ERROR: Autoload verification failed.\n");
    return status;
}
