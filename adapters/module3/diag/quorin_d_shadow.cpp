// The 10-gigabit tests of the NVM machinery, the sensors and the mailbox:
// the shadow-RAM commit (which writes the flash twice and restores
// nothing), the NVM autoload check of the embedded variant, the fan and
// hardware-alarm checks and the physical-to-virtual-function mailbox.
#include "quorin_d.h"

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"

#include "quorin_api.h"
#include "quorin_i.h"
#include "quorin_mbx.h"
#include "quorin_pendrow.h"
#include "quorin_phy.h"

namespace quorin_d_shadow {

// Checks separate pieces of the hardware by reading registers or calling the chip layer, and turns
// what it finds into diagnostic status codes. The tests keep no state between them; small helpers
// give them the chip record behind a node, a register's value and the active flash bank. The alarm
// check chooses by PHY type and device id, and hands the fan case on. Failures pass through
// _BrevMakeCode, while the not-implemented code goes back as it is.
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kFlashTestFailed = 0xC86B8015u;
constexpr HUX_STATUS kRegisterTestFailed = 0xC86B8001u;
constexpr HUX_STATUS kFanFailed = 0xC86B8018u;
constexpr HUX_STATUS kOverheated = 0xC86B8019u;
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
constexpr UINT32 kFlashBank = 0x2000000u; // NVM control register bit 25
constexpr UINT32 kPinRegister = 0x20;
constexpr UINT32 kFanDevice = 0x10C8;
constexpr UINT32 kOverTemperatureDevice = 0x151C;
constexpr UINT32 kMailboxWord = 0xDEADBEEFu;

// The pointer leads into the adapter's interface structure, so callers must not free it or keep it
// beyond the adapter's life. Node must not be null.
quorin_hw* HwOf(BREV_ADAPTER_NODE* Node) { return &_HuxQuorinInterface(Node->AdapterHandle)->Shared; }

// The read's status is dropped; starting from 0 keeps the result defined even if nothing is
// stored.
UINT32 ReadRegister(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

// Answers 0 or 0x2000000, not 0 or 1, so results are meant to be compared with each other. The
// register's offset comes from the chip record's table because it depends on the MAC.
UINT32 FlashBank(BREV_ADAPTER_NODE* Node) {
    return ReadRegister(Node->AdapterHandle, HwOf(Node)->mvals[QUORIN_MV_NVM_CONTROL]) & kFlashBank;
}

} // namespace quorin_d_shadow

// Commits twice because each commit is expected to switch banks: a bank bit of 0 should read
// 0x2000000 after the first and 0 again after the second. A bank that does not move is only logged
// as a warning; the status depends on the firmware check, the poll and the two commits.
HUX_STATUS _BrevPendrowTestShadowRam(BREV_ADAPTER_NODE* Node) {
    quorin_hw* hw = quorin_d_shadow::HwOf(Node);
    // The comparison relies on MAC codes rising with the generation. Lower codes skip the firmware
    // check, while for the rest a failed query or a state other than valid ends the test before
    // any commit.
    if (HuxGetMacType(Node->AdapterHandle) >= hux_quorin::kMacRastovel) {
        HuxMaskedDebugPrint(quorin_d_shadow::kProgress, "Shadow RAM test: Verifying firmware status.");
        HUX_FIRMWARE_STATUS firmware = HUX_FIRMWARE_INVALID;
        if (HuxGetFirmwareStatus(Node->AdapterHandle, &firmware) != HUX_SUCCESS || firmware != HUX_FIRMWARE_VALID) {
            HuxMaskedDebugPrint(quorin_d_shadow::kErrors, "Shadow RAM test failed: Flash not present or not valid!\n");
            return _BrevMakeCode(quorin_d_shadow::kFlashTestFailed);
        }
    }
    // An earlier commit must have finished before the bank is sampled, or its late switch would
    // upset the comparisons below.
    if (quorin_poll_flash_update_done_Pendrow(hw) != QUORIN_SUCCESS) {
        HuxMaskedDebugPrint(quorin_d_shadow::kErrors, "Shadow RAM test failed: Previous ShadowRAM commit failed!\n");
        return _BrevMakeCode(quorin_d_shadow::kFlashTestFailed);
    }
    const UINT32 bank_before = quorin_d_shadow::FlashBank(Node);
    HuxMaskedDebugPrint(quorin_d_shadow::kProgress, "Shadow RAM test: Commiting Shadow RAM for the first time.\n");
    if (quorin_update_flash_Pendrow(hw) != QUORIN_SUCCESS) {
        HuxMaskedDebugPrint(quorin_d_shadow::kErrors, "Shadow RAM test failed: First Shadow RAM commit failed!\n");
        return _BrevMakeCode(quorin_d_shadow::kFlashTestFailed);
    }
    if (quorin_d_shadow::FlashBank(Node) == bank_before)
        HuxMaskedDebugPrint(quorin_d_shadow::kProgress,
                            "Shadow RAM test warning: Shadow RAM bank haven't changed for first commit!\n");
    HuxMaskedDebugPrint(quorin_d_shadow::kProgress, "Shadow RAM test: Commiting Shadow RAM for the second time.\n");
    if (quorin_update_flash_Pendrow(hw) != QUORIN_SUCCESS) {
        HuxMaskedDebugPrint(quorin_d_shadow::kErrors, "Shadow RAM test failed: Second Shadow RAM commit failed!\n");
        return _BrevMakeCode(quorin_d_shadow::kFlashTestFailed);
    }
    // Compared with the bank from before the first commit, not the one after it, so here equality
    // is the expected outcome.
    if (quorin_d_shadow::FlashBank(Node) != bank_before)
        HuxMaskedDebugPrint(quorin_d_shadow::kProgress,
                            "Shadow RAM test warning: Shadow RAM bank haven't changed for second commit!\n");
    return HUX_SUCCESS;
}

HUX_STATUS _BrevRastovelemVerifyNvmAutoload(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    (void)Stop;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (HuxGetMacType(handle) != hux_quorin::kMacSembrik)
        return _BrevMakeCode(BREV_TEST_NOT_SUPPORTED);
    const UINT32 fwsm = quorin_d_shadow::ReadRegister(handle, quorin_d_shadow::HwOf(Node)->mvals[QUORIN_MV_FW_MODE]);
    // Bit 15 must be set and bits 6, 19 to 24, 26 and 27 clear; the rest are ignored. 0x00008005
    // masks to 0x8000 and passes, 0x00088000 stays 0x88000 and fails.
    if ((fwsm & 0x0DF88040u) != 0x8000u) {
        HuxMaskedDebugPrint(quorin_d_shadow::kErrors, "FWSM register autoload failed! Read: 0x%08x!\n", fwsm);
        return _BrevMakeCode(quorin_d_shadow::kRegisterTestFailed);
    }
    const UINT32 restarts = quorin_d_shadow::ReadRegister(handle, 0x15F40);
    // Exactly one is accepted: a count of 0 fails just as 2 does.
    if (restarts != 1) {
        HuxMaskedDebugPrint(quorin_d_shadow::kErrors,
                            "FWRESETCNT register autoload failed! Expected 1, Read: 0x%08x!\n", restarts);
        return _BrevMakeCode(quorin_d_shadow::kRegisterTestFailed);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinTestFanFailure(BREV_ADAPTER_NODE* Node) {
    const quorin_hw* hw = quorin_d_shadow::HwOf(Node);
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (hw->phy.type != quorin_phy_tn || hw->device_id != quorin_d_shadow::kFanDevice)
        return quorin_d_shadow::kNotImplemented;
    UINT32 pins = quorin_d_shadow::ReadRegister(handle, quorin_d_shadow::kPinRegister);
    // Bit 9 is cleared first if it was set, and the pins are read again, so the verdict on bit 1
    // rests on the state after the write. With 0x202 read at first, 0x002 is written and the
    // second read decides. Bit 9 is not set again afterwards.
    if ((pins & 0x200u) != 0) {
        (void)HuxWriteMacRegister32(handle, quorin_d_shadow::kPinRegister, pins & ~0x200u);
        pins = quorin_d_shadow::ReadRegister(handle, quorin_d_shadow::kPinRegister);
    }
    return (pins & 0x2u) != 0 ? _BrevMakeCode(quorin_d_shadow::kFanFailed) : HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinCheckHwAlarm(BREV_ADAPTER_NODE* Node) {
    quorin_hw* hw = quorin_d_shadow::HwOf(Node);
    if (hw->phy.type == quorin_phy_tn) {
        if (hw->device_id == quorin_d_shadow::kFanDevice)
            return BrevTestFanFailure(Node);
        // Any result other than QUORIN_SUCCESS from the chip layer is reported as overheating.
        if (hw->device_id == quorin_d_shadow::kOverTemperatureDevice)
            return quorin_tn_check_overtemp(hw) == QUORIN_SUCCESS ? HUX_SUCCESS
                                                                  : _BrevMakeCode(quorin_d_shadow::kOverheated);
        return quorin_d_shadow::kNotImplemented;
    }
    if (hw->phy.type == quorin_phy_aq) {
        BOOLEAN overheated = FALSE;
        // The flag counts only if the query itself succeeded.
        if (HuxCheckOverheating(Node->AdapterHandle, &overheated) == HUX_SUCCESS && overheated)
            return _BrevMakeCode(quorin_d_shadow::kOverheated);
        return quorin_d_shadow::kNotImplemented;
    }
    return quorin_d_shadow::kNotImplemented;
}

// Writes one word to mailbox 0 and reads one back through the same chip record. The statuses of
// both calls are dropped, so the verdict rests on the word alone.
HUX_STATUS _BrevQuorinTestIovMailbox(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Second, UINT32 Value) {
    (void)Second;
    (void)Value;
    quorin_hw* hw = quorin_d_shadow::HwOf(Node);
    // The gigabit family's name is what this family prints too.
    HuxMaskedDebugPrint(quorin_d_shadow::kProgress, "\n_BrevOmbrelTestIovMailbox Testing VF Mailbox\n");
    HUX_VIRTUAL_MAIL_MSG message{};
    // The number and size set here do not steer the transfer; the literal 1 and 0 in the mailbox
    // calls do, so a change has to be made there too.
    message.VfNumber = 0;
    message.MsgSize = 1;
    message.MsgData[0] = quorin_d_shadow::kMailboxWord;
    HuxMaskedDebugPrint(quorin_d_shadow::kProgress, " Sending message 0xDEADBEEF from PF to VF0\n");
    (void)quorin_write_mbx(hw, message.MsgData, 1, 0);
    HuxMaskedDebugPrint(quorin_d_shadow::kProgress, " Receiving message on VF\n");
    // Zeroed so that a read that delivers nothing fails the comparison and is printed as
    // 0x00000000.
    HUX_VIRTUAL_MAIL_MSG received{};
    (void)quorin_read_mbx(hw, received.MsgData, 1, 0);
    if (received.MsgData[0] == quorin_d_shadow::kMailboxWord) {
        HuxMaskedDebugPrint(quorin_d_shadow::kProgress, " Mail sent successfully\n");
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(quorin_d_shadow::kErrors,
                        " Message was not correct. Received nothing or 0x%08x instead of 0xDEADBEEF\n",
                        received.MsgData[0]);
    return _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
}
