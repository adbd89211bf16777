// The 10-gigabit EEPROM test: the checksum, the size word and signature, the
// presence bit of the NVM control register and, on an emulated EEPROM (the
// shadow RAM of the firmware-managed parts), a write test on word 48 that
// restores the word and the checksum afterwards.
#include "quorin_d.h"

#include "diag/brevstatus.h"

#include "quorin_api.h"
#include "quorin_i.h"

namespace quorin_d_eeprom {

// Goes from reading to writing: the checksum first, then the size word, signature and presence
// bit, then the information record that tells which kind of part is fitted. A bad checksum returns
// at once, while a failure in the middle group is held in a status until the record has been
// fetched. Only an emulated part with no failure held goes on to the write test. That test sends a
// marker value and then the saved word through one shared helper, which writes, updates the
// checksum and reads back.
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kEepromTestFailed = 0xC86B8006u;
constexpr HUX_STATUS kEepromUnconfigured = 0x486B7019u;
constexpr UINT32 kEepromPresent = 0x100u; // NVM control register bit 8
constexpr UINT32 kTestWord = 48;
constexpr UINT16 kTestValue = 0xDEAD;

// The register offset comes from the table in the adapter's shared hardware state, not from a
// constant here. Value starts at 0, so a read that leaves it untouched looks like a clear presence
// bit.
UINT32 NvmControl(HUX_ADAPTER_HANDLE Handle) {
    const quorin_hw* hw = &_HuxQuorinInterface(Handle)->Shared;
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, hw->mvals[QUORIN_MV_NVM_CONTROL], &value);
    return value;
}

// Writes a value into the test word, updates the checksum and reads it back.
UINT16 WriteAndReadBack(HUX_ADAPTER_HANDLE Handle, UINT16 Value) {
    UINT16 read = 0;
    (void)HuxWriteEeprom16(Handle, kTestWord, Value);
    (void)HuxUpdateEepromChecksum(Handle);
    // Gives the write and the checksum update 100 ms before the read; the write test calls this
    // helper twice, so it waits about 200 ms in all.
    HuxDelayMilliseconds(100);
    (void)HuxReadEeprom16(Handle, kTestWord, &read);
    return read;
}

} // namespace quorin_d_eeprom

HUX_STATUS _BrevQuorinTestEepromWrite(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HUX_STATUS status = HUX_SUCCESS;
    HuxMaskedDebugPrint(0x110000u, "Entering _BrevQuorinTestEepromWrite to test EEPROM writes for MONDRIE\n");
    // The original word has to be read before the first write, since this local is the only copy
    // the restore step has.
    UINT16 saved = 0;
    (void)HuxReadEeprom16(handle, quorin_d_eeprom::kTestWord, &saved);
    UINT16 read = quorin_d_eeprom::WriteAndReadBack(handle, quorin_d_eeprom::kTestValue);
    if (read != quorin_d_eeprom::kTestValue) {
        HuxMaskedDebugPrint(quorin_d_eeprom::kErrors, "Eeprom write test failed. Wrote 0x%04x and read 0x%04x\n",
                            quorin_d_eeprom::kTestValue, read);
        // The failure is recorded but not returned, because the EEPROM may already hold the test
        // value and the restore below must still run.
        status = _BrevMakeCode(quorin_d_eeprom::kEepromTestFailed);
    }
    // The restore goes through the same helper, so the checksum is recomputed over the original
    // word; writing the word alone would leave a checksum that covers 0xDEAD.
    read = quorin_d_eeprom::WriteAndReadBack(handle, saved);
    if (read != saved) {
        HuxMaskedDebugPrint(quorin_d_eeprom::kErrors,
                            "Eeprom write test failed. Wrote 0x%04x and read 0x%04x. Eeprom PXE word 0x%04x may be "
                            "corrupted.\n",
                            saved, read, quorin_d_eeprom::kTestWord);
        return _BrevMakeCode(quorin_d_eeprom::kEepromTestFailed);
    }
    return status;
}

HUX_STATUS _BrevQuorinTestEeprom(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    UINT32 size = 0;
    (void)HuxGetEepromSize(handle, &size);
    HuxMaskedDebugPrint(quorin_d_eeprom::kProgress, "Verifying EEPROM Checksum\n");
    // The result is kept while the manageability CRC call runs, so that call is made for a bad
    // checksum too; its own result does not affect the test.
    const BOOLEAN checksum_good = _HuxQuorinVerifyEepromChecksum(handle);
    (void)HuxValidateManageabilityCrcs(handle, nullptr, 0);
    if (!checksum_good)
        return _BrevMakeCode(quorin_d_eeprom::kEepromTestFailed);
    HuxMaskedDebugPrint(quorin_d_eeprom::kProgress, "EEPROM Checksum check passed\n");
    HuxMaskedDebugPrint(quorin_d_eeprom::kProgress, "Validating EEPROM size word and signature where applicable\n");

    HUX_STATUS status = HUX_SUCCESS;
    const HUX_STATUS size_word = HuxVerifyEepromSizeWord(handle);
    // This one status is let through together with success, so such a part still has its signature
    // and presence bit checked.
    if (size_word != HUX_SUCCESS && size_word != 0xC86A0003u) {
        HuxMaskedDebugPrint(quorin_d_eeprom::kErrors, "EEPROM configuration check failed (size word failed)\n");
        status = _BrevMakeCode(quorin_d_eeprom::kEepromUnconfigured);
    } else {
        UINT16 word0 = 0;
        (void)HuxReadEeprom16(handle, 0, &word0);
        // Bits 7:6 of word 0 must read 01. For example 0x0040 passes, while 0x00C0 and an all-ones
        // word 0xFFFF both give 0xC0 after the mask and fail.
        if ((word0 & 0xC0) != 0x40) {
            HuxMaskedDebugPrint(quorin_d_eeprom::kErrors,
                                "EEPROM configuration check failed (word 0x0A had invalid siguature bits 15:14)\n");
            status = _BrevMakeCode(quorin_d_eeprom::kEepromUnconfigured);
        } else if ((quorin_d_eeprom::NvmControl(handle) & quorin_d_eeprom::kEepromPresent) == 0) {
            HuxMaskedDebugPrint(quorin_d_eeprom::kErrors,
                                "Hardware does not believe EEPROM is present/valid in EEC bit 8.\n");
            HuxMaskedDebugPrint(quorin_d_eeprom::kErrors,
                                "Delaying and rereading the EEC register again in case other port is in "
                                "EEPROM autoload.\n");
            // A clear bit gets one second chance after 100 microseconds, and only a second clear
            // reading fails the test.
            HuxDelayMicroseconds(100);
            if ((quorin_d_eeprom::NvmControl(handle) & quorin_d_eeprom::kEepromPresent) == 0) {
                HuxMaskedDebugPrint(quorin_d_eeprom::kErrors,
                                    "Hardware does not believe EEPROM is present/valid in EEC bit 8. Failing test\n");
                status = _BrevMakeCode(quorin_d_eeprom::kEepromTestFailed);
            }
        }
    }

    const HUX_EEPROM_INFORMATION* info = HuxGetEepromInfo(handle);
    // A missing record returns the test-failed code even when an unconfigured status is already
    // held, so this check takes precedence over the one after it.
    if (info == nullptr) {
        HuxMaskedDebugPrint(quorin_d_eeprom::kErrors, "Failed to read EEPROM info\n");
        return _BrevMakeCode(quorin_d_eeprom::kEepromTestFailed);
    }
    // Must stay ahead of the write test, so that an EEPROM which failed a check above is not
    // written to.
    if (status != HUX_SUCCESS)
        return status;
    if (info->Type == HUX_EEPROM_EMULATED)
        return _BrevQuorinTestEepromWrite(Node);
    return HUX_SUCCESS;
}
