// The 40-gigabit family's tests of the controller's registers (mapped,
// through the admin queue's debug commands and in the outside PHY), its
// EEPROM test and the admin-queue loopback through the firmware's
// send-to-peer command.
#include "zantor_d.h"

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"

#include "zantor_adminq.h"
#include "zantor_common.h"
#include "zantor_diag.h"
#include "zantor_i.h"

namespace zantor_d_registers {
namespace {

// Runs hardware tests that each answer with a status code. The register test stops the adapter and
// then takes three routes in turn: the mapped registers, the admin queue if it is enabled, and the
// PHY; the first failure ends it. The EEPROM test works between acquiring and releasing the tools
// admin queue. The admin-queue test manages the queue itself, with a fresh bring-up and shutdown
// around each stage, and resets the adapter at the end.
constexpr UINT32 kProgress = 0x10000u;
constexpr UINT32 kErrors = 0x800000u;
constexpr HUX_STATUS kRegisterTestFailed = 0xC86B8001u;
constexpr HUX_STATUS kEepromTestFailed = 0xC86B8006u;
// Returned as it stands, while the register and EEPROM codes above go through _BrevMakeCode first.
constexpr HUX_STATUS kAdminQueueFailed = 0xC86A0A02u;
// The first two are complements of each other, and so are the last two, so each bit under a mask
// is written both as 0 and as 1.
constexpr UINT32 kPatterns[] = {0x5A5A5A5Au, 0xA5A5A5A5u, 0x00000000u, 0xFFFFFFFFu};
constexpr UINT16 kSendToPeer = 0x0803;
// The wait counts from 0 up to and including 80000 in steps of 100, which gives up to 801 looks at
// the event queue for one command.
constexpr UINT32 kEventWaitMs = 80000, kEventPollMs = 100;

// One PHY matrix row (the address word is device << 16 | register).
BREV_REGISTER_TEST_ROW PhyRow(UINT32 Device, UINT32 Register, UINT16 Expected, UINT16 Mask, UINT16 Write,
                              bool WriteFirst) {
    BREV_REGISTER_TEST_ROW row{};
    // Device 3, register 34 gives 0x00030022.
    row.Offset = Device << 16 | (Register & 0xFFFFu);
    row.Expected = Expected;
    row.Mask = Mask;
    // The PHY engine writes (mask AND write mask): the value goes there.
    row.WriteMask = Write;
    // With mask 0x001F and a Write of 0xAAAA the register is given 0x000A, so Expected must be the
    // value already masked.
    row.WriteValue = Write;
    row.WriteFirst = WriteFirst ? 1 : 0;
    return row;
}

// The element count of a register-list row for this function: the queue
// rows follow the transmit queue pairs, the interrupt rows the vectors but
// the first.
UINT32 ElementsOf(const zantor_hw* Hw, const zantor_diag_reg_test_info& Row) {
    const UINT32 queues = Hw->func_caps.num_tx_qp;
    const UINT32 vectors = Hw->func_caps.num_msix_vectors;
    // A capability of zero falls through to the row's own count.
    if (Row.offset == 0x104000 && queues != 0)
        return queues;
    const bool vector_row = Row.offset == 0x30000 || Row.offset == 0x30800 || Row.offset == 0x31000 ||
                            Row.offset == 0x3A000 || Row.offset == 0x3C000;
    // With 5 vectors an interrupt row has 4 elements; with a single vector it has 0, and the
    // caller's loop skips the row.
    if (vector_row && vectors != 0)
        return vectors - 1;
    return Row.elements;
}

} // namespace
} // namespace zantor_d_registers

HUX_STATUS _BrevZantorTestAdapterRegistersAq(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_registers;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    zantor_hw* hw = _HuxZantorHw(handle);
    HuxMaskedDebugPrint(local::kProgress, "Entering zantor register test via AQ command\n");
    HuxMaskedDebugPrint(local::kProgress, "Stopping the adapter\n");
    (void)HuxStopAdapter(handle);
    // The list ends at a zero offset or at its full size, whichever comes first.
    for (UINT32 r = 0; r < ZANTOR_DIAG_REG_LIST_ROWS && zantor_reg_list[r].offset != 0; ++r) {
        const zantor_diag_reg_test_info& row = zantor_reg_list[r];
        // Worked out apart from the shared list, so the list keeps its own counts for the next
        // run.
        const UINT32 elements = local::ElementsOf(hw, row);
        for (UINT32 e = 0; e < elements; ++e) {
            // A row at 0x30800 with a stride of 4 reaches 0x30808 for element 2.
            const UINT32 reg = row.offset + e * row.stride;
            UINT32 saved = 0;
            (void)HuxReadMacRegister32(handle, reg, &saved);
            const UINT32 address = reg + 4u * hw->port;
            for (UINT32 pattern : local::kPatterns) {
                UINT64 value = 0;
                // Bits outside the mask are written as 0: 0x5A5A5A5A under a mask of 0x0000FFFF
                // goes out as 0x00005A5A.
                const bool written =
                    zantor_aq_debug_write_register(hw, address, pattern & row.mask, nullptr) == ZANTOR_SUCCESS;
                // A failed write skips the read. The command returns 64 bits, of which the low 32
                // are compared, masked on both sides so that bits outside the mask cannot fail the
                // test.
                if (!written || zantor_aq_debug_read_register(hw, address, &value, nullptr) != ZANTOR_SUCCESS ||
                    (static_cast<UINT32>(value) & row.mask) != (pattern & row.mask)) {
                    (void)HuxWriteMacRegister32(handle, reg, saved);
                    return _BrevMakeCode(local::kRegisterTestFailed);
                }
            }
            (void)HuxWriteMacRegister32(handle, reg, saved);
        }
    }
    return HUX_SUCCESS;
}

// Chooses a row matrix by device id and hands it to the generic PHY engine while debug mode is on.
// Stop is only passed through to that engine.
HUX_STATUS _BrevZantorTestPhyRegisters(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    namespace local = zantor_d_registers;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(0x110000u, "Entering %s\n", "_BrevZantorTestPhyRegisters");
    // The first case fills all 13: one row for register 2, two for register 9, four for 34 and 35,
    // two for 0xD401 and four for 259 and 261. Another row there needs a larger array, as count is
    // not checked against the size.
    BREV_REGISTER_TEST_ROW rows[13];
    UINT32 count = 0;
    switch (_HuxHandleToStructurePtr(handle)->VendorInfo.Device) {
    case 0x1586:
    case 0x1589:
    case 0x37D2:
        // This row asks for no write first; it compares the register with a fixed value.
        rows[count++] = local::PhyRow(1, 2, 0x0154, 0xFFFF, 0, false);
        rows[count++] = local::PhyRow(1, 9, 0x000A, 0x001F, 0xAAAA, true);
        rows[count++] = local::PhyRow(1, 9, 0x0015, 0x001F, 0x5555, true);
        for (UINT32 reg : {34u, 35u}) {
            rows[count++] = local::PhyRow(3, reg, 0xAAAA, 0xFFFF, 0xAAAA, true);
            rows[count++] = local::PhyRow(3, reg, 0x5555, 0xFFFF, 0x5555, true);
        }
        // The mask leaves out bits 12, 14 and 15, so 0xAAAA is expected back as 0x2AAA and 0x5555
        // as 0x0555.
        rows[count++] = local::PhyRow(4, 0xD401, 0x2AAA, 0x2FFF, 0xAAAA, true);
        rows[count++] = local::PhyRow(4, 0xD401, 0x0555, 0x2FFF, 0x5555, true);
        for (UINT32 reg : {259u, 261u}) {
            rows[count++] = local::PhyRow(30, reg, 0xAAAA, 0xFFFF, 0xAAAA, true);
            rows[count++] = local::PhyRow(30, reg, 0x5555, 0xFFFF, 0x5555, true);
        }
        break;
    case 0x158A:
    case 0x158B:
        rows[count++] = local::PhyRow(1, 2, 0x002B, 0xFFFF, 0, false);
        break;
    // Other devices have no rows, so the test passes without running the matrix.
    default:
        (void)_HuxZantorSetPhyDebugMode(handle, FALSE, FALSE);
        return HUX_SUCCESS;
    }
    HUX_STATUS status = HUX_SUCCESS;
    // The matrix runs only once debug mode has been granted. Both branches then meet at the call
    // that turns it off again.
    if (_HuxZantorSetPhyDebugMode(handle, TRUE, TRUE) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "Can't disable link manageability for PHY registers test.\n");
        status = _BrevMakeCode(local::kRegisterTestFailed);
    } else {
        status = _BrevGenericTestPhyRegistersWithMatrix(Node, rows, count, Stop);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(local::kErrors, "PHY registers test failed.\n");
    }
    (void)_HuxZantorSetPhyDebugMode(handle, FALSE, FALSE);
    return status;
}

HUX_STATUS _BrevZantorTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop) {
    namespace local = zantor_d_registers;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(local::kProgress, "Entering zantor register test\n");
    HuxMaskedDebugPrint(local::kProgress, "Stopping the adapter\n");
    (void)HuxStopAdapter(handle);
    if (zantor_diag_reg_test(_HuxZantorHw(handle)) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "Registers test via mapped BAR failed.\n");
        return _BrevMakeCode(local::kRegisterTestFailed);
    }
    // With the admin queue disabled this route is passed over and does not count as a failure.
    if (_HuxZantorInterface(handle)->IsAqEnabled) {
        const HUX_STATUS status = _BrevZantorTestAdapterRegistersAq(Node);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(local::kErrors, "Registers test via AQ failed.\n");
            return status;
        }
    }
    const HUX_STATUS status = _BrevZantorTestPhyRegisters(Node, Stop);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "PHY registers test failed.\n");
        return status;
    }
    // Written only after the routes have passed; a failed run leaves the caller's value as it was.
    if (FailingRegister != nullptr)
        *FailingRegister = 0xFFFFFFFFu;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevZantorTestEeprom(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_registers;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(local::kProgress, "Entering %s\n", "_BrevZantorTestEeprom");
    (void)HuxStopAdapter(handle);
    // A refusal is returned unchanged, and without a release, because nothing was acquired.
    HUX_STATUS status = _HuxZantorAquireToolsAq(handle);
    if (status != HUX_SUCCESS)
        return status;
    // The result is kept in status instead of being returned here, so the release below runs for a
    // failed test too.
    if (zantor_diag_eeprom_test(_HuxZantorHw(handle)) != ZANTOR_SUCCESS)
        status = _BrevMakeCode(local::kEepromTestFailed);
    (void)_HuxZantorReleaseToolsAq(handle);
    return status;
}

// First reads the firmware version to show that the queue answers at all, then runs two loopback
// phases. A failure ends the remaining work but still passes through the shutdown and the final
// adapter reset.
HUX_STATUS _BrevZantorTestAdminQueue(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_registers;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    zantor_hw* hw = _HuxZantorHw(handle);
    HuxMaskedDebugPrint(local::kProgress, "Starting Admin Queue test");
    (void)HuxShutdownAdminQ(handle);
    (void)HuxInitializeAdminQ(handle, 2);
    UINT16 fw_major = 0, fw_minor = 0, api_major = 0, api_minor = 0;
    UINT32 fw_build = 0;
    const zantor_status_code version =
        zantor_aq_get_firmware_version(hw, &fw_major, &fw_minor, &fw_build, &api_major, &api_minor, nullptr);
    (void)HuxShutdownAdminQ(handle);
    HUX_STATUS status = HUX_SUCCESS;
    if (version != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(local::kErrors, "ERROR: Reading FW version failed");
        status = local::kAdminQueueFailed;
    }
    // Phase 1 sends 2 commands and phase 2 sends 4, so a full pass makes 6 round trips.
    for (UINT32 phase = 1; status == HUX_SUCCESS && phase <= 2; ++phase) {
        (void)HuxInitializeAdminQ(handle, 2);
        for (UINT32 n = 0; status == HUX_SUCCESS && n < 2 * phase; ++n) {
            zantor_aq_desc desc{};
            zantor_fill_default_direct_cmd_desc(&desc, local::kSendToPeer);
            desc.params.internal.param0 = 0;
            // The answer must carry the same number, which ties it to the phase that sent the
            // command.
            desc.params.internal.param1 = phase;
            if (zantor_asq_send_command(hw, &desc, nullptr, 0, nullptr) != ZANTOR_SUCCESS) {
                status = local::kAdminQueueFailed;
                // Leaves the command loop only; the queue is still shut down below.
                break;
            }
            // The peer's answer comes back as an event of the same opcode.
            status = local::kAdminQueueFailed;
            for (UINT32 waited = 0; waited <= local::kEventWaitMs; waited += local::kEventPollMs) {
                zantor_arq_event_info event{};
                UINT16 pending = 0;
                // An element with another opcode is dropped, and the wait goes on.
                if (zantor_clean_arq_element(hw, &event, &pending) == ZANTOR_SUCCESS &&
                    event.desc.opcode == local::kSendToPeer) {
                    // The first answer decides. A nonzero return value or another phase number
                    // keeps the failure, and the wait ends either way.
                    if (event.desc.retval == 0 && event.desc.params.internal.param1 == phase)
                        status = HUX_SUCCESS;
                    break;
                }
                HuxDelayMilliseconds(local::kEventPollMs);
            }
        }
        (void)HuxShutdownAdminQ(handle);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(local::kErrors, "ERROR: AQ Loopback phase %d test failed", phase);
    }
    (void)HuxResetAdapter(handle);
    return status;
}
