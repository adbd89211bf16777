// The switch family's checks on its board: the register script over the
// queue blocks (a stuck bit named by its register), the MSI-X test of all
// 256 vectors (a vector that never sends, a masked vector that sends), the
// flash test of the bank pointers and the receive-checksum check.
#include "switch_diag_fixture.h"

namespace switch_diag_test {
namespace switch_checks_test {
namespace {

TEST_F(SwitchDiagTest, RegisterScriptOverTheQueueBlocks) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    UINT32 failing = 0xEEEEEEEEu;
    const uint64_t resets = Model().counters().pf_resets;
    EXPECT_EQ(_BrevPlimskTestAdapterRegisters(node, &failing, &stop), 0u);
    EXPECT_EQ(failing, 0xEEEEEEEEu);
    EXPECT_EQ(node->RegisterScript, nullptr) << "the script is freed";
    EXPECT_GT(Model().counters().pf_resets, resets) << "the test ends with an adapter reset";
    // The last queue's last register kept its 16 bits.
    EXPECT_EQ(Model().reg(0x800D + 64 * 255), 0x5555u);

    // A bit that stays set in queue 200's receive ring length.
    Model().faults().stuck_register = 0x4002 + 64 * 200;
    Model().faults().stuck_bits = 0x100;
    EXPECT_EQ(_BrevPlimskTestAdapterRegisters(node, &failing, &stop), 0xC86B8001u);
    EXPECT_EQ(failing, 0x4002u + 64 * 200);
    EXPECT_EQ(node->RegisterScript, nullptr);
}

TEST_F(SwitchDiagTest, MsixMessagesOfEveryVector) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    const uint32_t capability = Function().peek32(0xB0);
    const uint64_t before = Model().counters().msix_messages;
    EXPECT_EQ(_BrevPlimskTestMsiXInterrupts(node), 0u);
    EXPECT_EQ(Model().counters().msix_messages - before, 256u) << "one message per enabled vector";
    EXPECT_TRUE(Model().dma().refusals().empty());
    // MSI-X is left on; the identifier, next pointer and table size kept.
    EXPECT_EQ(Function().peek32(0xB0), capability | 0x80000000u);
    EXPECT_EQ(Model().reg(7), 0x55555555u);
    for (uint32_t v : {0u, 255u}) {
        EXPECT_EQ(Model().msix_block().entry(v, 0), 0u) << v;
        EXPECT_EQ(Model().msix_block().entry(v, 3), 1u) << v;
    }

    // A masked vector whose message still arrives passes.
    Model().faults().masked_sends = true;
    EXPECT_EQ(_BrevPlimskTestMsiXInterrupts(node), 0u);
    Model().faults().masked_sends = false;

    // A vector that never sends fails on it.
    Model().faults().silent_vector = 131;
    EXPECT_EQ(_BrevPlimskTestMsiXInterrupts(node), 0xC86B8002u);
    EXPECT_EQ(_BrevPlimskTestAdapterMsiXSingleInterrupt(node, 130, TRUE), 0u);
    EXPECT_EQ(_BrevPlimskTestAdapterMsiXSingleInterrupt(node, 131, TRUE), 0xC86B8002u);
}

TEST_F(SwitchDiagTest, FlashBankPointers) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    struct Case {
        const char* name;
        bool bank_b;
        bool bad_checksum;
        bool wrong_pointer;
        HUX_STATUS expected;
    };
    const Case cases[] = {
        {"bank A", false, false, false, 0},
        {"bank B", true, false, false, 0},
        {"bad base checksum", false, true, false, 0xC86B8015u},
        {"pointer of the other bank", false, false, true, 0xC86B8015u},
        {"bank B, pointer of bank A", true, false, true, 0xC86B8015u},
    };
    for (const Case& c : cases) {
        sim::SwitchNvmLayout layout;
        layout.bank_b_active = c.bank_b;
        layout.bad_base_checksum = c.bad_checksum;
        std::vector<uint8_t> image = sim::SwitchNvmImage(layout);
        if (c.wrong_pointer) {
            // The active pointer names the other bank; the base checksum is
            // made good again, so only the pointers are wrong.
            std::copy_n(image.begin() + (c.bank_b ? 21 : 25), 3, image.begin() + 1);
            const uint16_t sum = sim::SwitchNvmBaseChecksum(image);
            image[126] = static_cast<uint8_t>(sum);
            image[127] = static_cast<uint8_t>(sum >> 8);
        }
        LoadFlash(image);
        EXPECT_EQ(_BrevPlimskTestFlash(node), c.expected) << c.name;
    }
}

// The flash taken away after the checksums were found good: the pointers
// that follow cannot be read, and unread pointers are no proof of a good
// bank.
sim::SwitchSpiMaster* withdrawn_spi = nullptr;
HUX_STATUS ChecksumsGoodThenFlashWithdrawn(HUX_ADAPTER_HANDLE) {
    withdrawn_spi->faults().held_forever = true;
    return HUX_SUCCESS;
}

TEST_F(SwitchDiagTest, FlashPointersThatCannotBeReadFailTheTest) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    withdrawn_spi = board->spi.get();
    HUX_NDI_FUNCTION_TABLE& t = node->AdapterHandle->NdiFunctions;
    const HUX_VALIDATE_EEPROM_CHECKSUM checksums = t.HuxFuncValidateEepromChecksum;
    t.HuxFuncValidateEepromChecksum = ChecksumsGoodThenFlashWithdrawn;
    UINT8 byte = 0;
    EXPECT_EQ(_BrevPlimskTestFlash(node), 0xC86B8015u);
    EXPECT_NE(HuxReadFlash8(node->AdapterHandle, 11, &byte), 0u);
    // The checksums read again and the flash granted, the same flash passes.
    t.HuxFuncValidateEepromChecksum = checksums;
    board->spi->faults().held_forever = false;
    EXPECT_EQ(_BrevPlimskTestFlash(node), 0u);
}

TEST_F(SwitchDiagTest, ReceiveChecksumCheck) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    // IPv4 frames with good checksums, then with broken ones, through the
    // framework's receive-checksum test, which asks this family's check.
    BREV_TXRX_PARAMETERS p = Block(10);
    p.PacketFormat = 0xFF1F0001u;
    p.EnableOffloads = 0x10u;
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestRxChecksumOffload(node, &p, nullptr, &stop), 0u);
    // Every frame reported with a bad IPv4 checksum: the good one fails.
    Model().faults().writeback_status = 1u << 15;
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestRxChecksumOffload(node, &p, nullptr, &stop), 0x486B701Au);
}

} // namespace
} // namespace switch_checks_test
} // namespace switch_diag_test
