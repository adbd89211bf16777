// The 40-gigabit family's register test (mapped, through the admin queue's
// debug commands, the outside PHY), its interrupt tests, EEPROM test and
// the admin-queue loopback through the send-to-peer command.
#include "family_fixture.h"

#include "core/device_i.h"
#include "models/fortygig/fortygig_firmware.h"

namespace family_fortygig_test {
namespace registers_test {
namespace {

constexpr uint16_t kDebugWrite = 0xFF04, kDebugRead = 0xFF03, kSendToPeer = 0x0803;

size_t SentOf(sim::FortygigBoard& board, uint16_t opcode) {
    size_t n = 0;
    for (sim::AdminSet set : {sim::AdminSet::Pf, sim::AdminSet::Tools})
        for (const sim::AdminCommand& command : board.sent(set))
            n += command.opcode() == opcode ? 1 : 0;
    return n;
}

sim::FortygigBoardConfig Device(uint16_t id) {
    sim::FortygigBoardConfig config;
    config.device_id = id;
    return config;
}

TEST_F(ZantorFamilyTest, RegisterInterruptEepromAndAdminQueueTests) {
    BREV_ADAPTER_NODE* node = OpenNode(Device(0x1572));
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    ASSERT_TRUE(Interface(handle)->IsAqEnabled);
    zantor_hw* hw = HwOf(node);
    ASSERT_EQ(hw->func_caps.num_tx_qp, 64u);
    ASSERT_EQ(hw->func_caps.num_msix_vectors, 129u);

    // The admin-queue part writes each element four times: the queue row
    // follows the queue pairs, the five vector rows the vectors but one.
    UINT32 failing = 0;
    const size_t before = SentOf(*board, kDebugWrite);
    EXPECT_EQ(BrevTestAdapterRegisters(node, &failing, &stop), 0u);
    EXPECT_EQ(failing, 0xFFFFFFFFu);
    EXPECT_EQ(SentOf(*board, kDebugWrite) - before, 4u * (64 + 3 + 5 * 128 + 4));
    // 0x1572 has no PHY matrix: the PHY part only leaves debug mode.
    EXPECT_EQ(board->firmware().phy_debug(), 0);

    // A refused debug read fails the test with the register as it was.
    UINT32 saved = 0;
    ASSERT_EQ(HuxReadMacRegister32(handle, 0x104000, &saved), 0u);
    board->firmware().fault(kDebugRead).retval = 5;
    failing = 0;
    EXPECT_EQ(_BrevZantorTestAdapterRegisters(node, &failing, &stop), 0xC86B8001u);
    EXPECT_EQ(failing, 0u);
    UINT32 after = 0;
    ASSERT_EQ(HuxReadMacRegister32(handle, 0x104000, &after), 0u);
    EXPECT_EQ(after, saved);
    board->firmware().clear_faults();

    // Without the admin queue the debug-command part is skipped.
    Interface(handle)->IsAqEnabled = FALSE;
    const size_t skipped = SentOf(*board, kDebugWrite);
    EXPECT_EQ(_BrevZantorTestAdapterRegisters(node, &failing, &stop), 0u);
    EXPECT_EQ(SentOf(*board, kDebugWrite), skipped);
    Interface(handle)->IsAqEnabled = TRUE;

    // The EEPROM test: the NVM's checksum is good.
    EXPECT_EQ(BrevTestEeprom(node), 0u);
    // The board's function has no MSI capability: the MSI test answers
    // the interrupt failure and leaves no vector records.
    EXPECT_EQ(BrevTestAdapterInterrupt(node), 0xC86B8002u);
    EXPECT_EQ(node->InterruptTest.MsiLandingWord, nullptr);
    // The MSI-X walk answers "not supported" whatever it saw.
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestAdapterMsiXInterrupt(node), 0xC86A2026u);
    EXPECT_EQ(node->InterruptTest.MsixVectors, nullptr);

    // The peer answers each send with an event of the same opcode and
    // parameters.
    std::vector<uint32_t> phases;
    board->firmware().answer(kSendToPeer, [&](const sim::AdminCommand& command, sim::AdminReply& reply) {
        sim::AdminEvent event;
        event.opcode = kSendToPeer;
        std::copy(command.descriptor.begin() + 16, command.descriptor.begin() + 32, event.params.begin());
        phases.push_back(command.param32(4));
        reply.events.push_back(event);
    });
    EXPECT_EQ(_BrevZantorTestAdminQueue(node), 0u);
    EXPECT_EQ(phases, (std::vector<uint32_t>{1, 1, 2, 2, 2, 2}));

    // Silence: the first send waits 80 s of the clock, then 0xC86A0A02.
    board->firmware().answer(kSendToPeer, [&](const sim::AdminCommand&, sim::AdminReply&) {});
    const uint64_t start = host.now_ns();
    EXPECT_EQ(_BrevZantorTestAdminQueue(node), 0xC86A0A02u);
    EXPECT_GE(host.now_ns() - start, 80000ull * 1000000ull);
}

} // namespace
} // namespace registers_test
} // namespace family_fortygig_test

namespace family_fortygig_test {
namespace registers_test {
namespace {

// The first vector's software trigger with an MSI block: the message goes
// out and the causes clear on reading; each fault of the vector fails the
// test; the MSI-X walk puts the table back. Both tests give back every DMA
// block and the capability words they changed.
TEST_F(ZantorFamilyTest, MsiTriggerAndMsixTableRestore) {
    msi = true;
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    sim::PciFunction& function = bus->at(kBoard);
    const uint8_t at = function.capability_offset(0x05);
    ASSERT_NE(at, 0u);
    sim::FortygigInterruptsBlock& interrupts = board->interrupts();
    const uint32_t control = function.peek32(at), address = function.peek32(at + 4);

    EXPECT_EQ(BrevTestAdapterInterrupt(node), 0u);
    // After the first run (its reset sets up the adapter's own blocks)
    // every run gives back what it took.
    const size_t blocks = driver->live_allocations();
    EXPECT_EQ(BrevTestAdapterInterrupt(node), 0u);
    EXPECT_EQ(interrupts.messages().counters().msi_messages, 2u);
    EXPECT_EQ(function.peek32(at), control);
    EXPECT_EQ(function.peek32(at + 4), address);
    EXPECT_EQ(node->InterruptTest.MsiLandingWord, nullptr);
    EXPECT_EQ(driver->live_allocations(), blocks);

    // A dead vector (no cause latches, with or without its message lost)
    // fails as the other faults do.
    struct Case {
        const char* fault;
        sim::FortygigInterruptsBlock::Faults faults;
        bool message_lost;
    };
    const Case cases[] = {
        {"trigger stays", {.trigger_stays = true}, false},
        {"cause stays", {.cause_stays = true}, false},
        {"no cause latches", {.never_latch = true}, false},
        {"no cause latches, message lost", {.never_latch = true}, true},
    };
    for (const Case& c : cases) {
        interrupts.faults() = c.faults;
        interrupts.messages().faults().msi_lost = c.message_lost;
        EXPECT_EQ(BrevTestAdapterInterrupt(node), 0xC86B8002u) << c.fault;
        EXPECT_EQ(driver->live_allocations(), blocks) << c.fault;
    }
    interrupts.faults() = {};
    interrupts.messages().faults().msi_lost = false;

    // The MSI-X walk: the table as it was, its saved copy and the vector
    // records freed, and the walk's answer kept as "not supported".
    sim::MsixTable& table = *interrupts.msix_table();
    for (unsigned e = 0; e < table.entries(); ++e)
        for (unsigned d = 0; d < 4; ++d)
            table.set_word(e, d, 0x1000u * e + d + (d == 3 ? 0 : 0xA0000000u));
    std::vector<uint32_t> before;
    for (unsigned e = 0; e < table.entries(); ++e)
        for (unsigned d = 0; d < 4; ++d)
            before.push_back(table.word(e, d));
    const uint8_t msix = function.capability_offset(0x11);
    const uint32_t msix_control = function.peek32(msix);
    table.accesses().clear();
    // The walk resets the adapter and leaves it running: what a reset
    // leaves is the count to come back to.
    (void)HuxResetAdapter(node->AdapterHandle);
    const size_t running = driver->live_allocations();
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), 0xC86A2026u);
    EXPECT_FALSE(table.accesses().empty()) << "the walk never programmed the table";
    std::vector<uint32_t> after;
    for (unsigned e = 0; e < table.entries(); ++e)
        for (unsigned d = 0; d < 4; ++d)
            after.push_back(table.word(e, d));
    EXPECT_EQ(after, before);
    EXPECT_EQ(function.peek32(msix), msix_control);
    EXPECT_EQ(node->InterruptTest.MsixVectors, nullptr);
    EXPECT_EQ(driver->live_allocations(), running);
}

} // namespace
} // namespace registers_test
} // namespace family_fortygig_test
