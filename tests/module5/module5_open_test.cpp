// Opening and releasing 40-gigabit adapters through the core on the
// simulated machine: the tools admin queue brought up and parked, the
// capability lists, the switch configuration on an adapter's own queue, the
// failed openings and what a release leaves.
#include <algorithm>
#include <string>

#include "module5_fixture.h"
#include "os/os_i.h"

namespace module5_open_test {
namespace {

using hux_test::kToolFlags;
using module5_test::Module5MachineTest;
using module5_test::OverridingWindow;

constexpr uint32_t kToolsRegisters[] = {0x80240u, 0x80340u, 0x80440u, 0x802C0u, 0x803C0u, 0x804C0u};

size_t UsedDmaRows() {
    size_t used = 0;
    for (const HUX_LINUX_DMA_ROW& row : Global_LinuxDmaPciMemoryTable)
        used += row.Used != 0;
    return used;
}

std::vector<uint16_t> Opcodes(sim::FortygigBoard& board, sim::AdminSet set) {
    std::vector<uint16_t> opcodes;
    for (const sim::AdminCommand& command : board.sent(set))
        opcodes.push_back(command.opcode());
    return opcodes;
}

bool Has(const std::vector<uint16_t>& opcodes, uint16_t opcode) {
    return std::find(opcodes.begin(), opcodes.end(), opcode) != opcodes.end();
}

std::string Log(sim::SimHost& host) {
    std::string all = host.file_content("/var/log/kelvadrv.log");
    for (const auto& line : host.syslog_lines())
        all += line;
    return all;
}

TEST_F(Module5MachineTest, ToolFlagsOpenOnTheParkedToolsQueueAndReleaseLeavesNothing) {
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard);
    StartWithDriver();
    const int windows_before = host.mapped_windows();
    const size_t dma_before = UsedDmaRows();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->HuxMacType, 0x50001u);
    EXPECT_EQ(handle->InitFlags, kToolFlags);
    EXPECT_FALSE(handle->IsSocDevice);
    EXPECT_EQ(static_cast<UINT64>(handle->HardwarePhysicalAddress), 0xE0000000ull);
    EXPECT_NE(handle->RegisterSet, nullptr);
    EXPECT_EQ(static_cast<UINT64>(handle->MsixPhysicalAddress), 0xE0800000ull);
    EXPECT_NE(handle->MsixAddress, nullptr);

    HUX_ZANTOR_INTERFACE* zantor = Interface(handle);
    ASSERT_EQ(static_cast<void*>(&zantor->Shared), handle->AdapterInterface);
    const zantor_hw& hw = zantor->Shared;
    EXPECT_EQ(hw.back, handle);
    EXPECT_EQ(hw.hw_addr, handle->RegisterSet);
    EXPECT_TRUE(hw.adapter_stopped);
    EXPECT_TRUE(hw.aq_dbg_ena);
    EXPECT_EQ(hw.debug_mask, 0xFFFFFFFFu);
    EXPECT_EQ(hw.aq.num_asq_entries, 32);
    EXPECT_EQ(hw.aq.arq_buf_size, 4096);
    EXPECT_NE(zantor->PeShared, nullptr);
    // The tools queue is up and parked: nobody holds it.
    EXPECT_TRUE(zantor->IsAqEnabled);
    EXPECT_TRUE(zantor->IsFwEnabled);
    EXPECT_EQ(zantor->ToolsAqReferenceCounter, 0);
    for (uint32_t reg : kToolsRegisters)
        EXPECT_EQ(board->reg(reg), 0u) << std::hex << reg;
    // Both capability lists were read on it; the switch configuration is
    // not read on the tools queue, and no transmit/receive work exists.
    const std::vector<uint16_t> tools = Opcodes(*board, sim::AdminSet::Tools);
    EXPECT_TRUE(Has(tools, 0x000B));
    EXPECT_TRUE(Has(tools, 0x000A));
    EXPECT_FALSE(Has(tools, 0x0200));
    EXPECT_TRUE(board->sent(sim::AdminSet::Pf).empty());
    EXPECT_NE(hw.func_caps.num_tx_qp, 0u);
    EXPECT_EQ(zantor->TxControl, nullptr);
    EXPECT_EQ(zantor->SwitchConfig, nullptr);
    EXPECT_EQ(zantor->NumberOfTxQueues, 0u);

    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(host.mapped_windows(), windows_before);
    EXPECT_EQ(UsedDmaRows(), dma_before);
    EXPECT_EQ(OpenCount(), 0u);
    for (uint32_t reg : kToolsRegisters)
        EXPECT_EQ(board->reg(reg), 0u) << std::hex << reg;
}

// Either NVM or flash access gives both; taking the device from the
// network driver keeps the function's own admin queue, on which the switch
// configuration is read.
TEST_F(Module5MachineTest, OwnQueueReadsTheSwitchConfiguration) {
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard);
    StartWithDriver();
    const size_t dma_before = UsedDmaRows();
    HUX_ADAPTER_HANDLE handle = OpenBoard(0x30000000);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->InitFlags, 0x70000000u);
    HUX_ZANTOR_INTERFACE* zantor = Interface(handle);
    EXPECT_FALSE(zantor->Shared.aq_dbg_ena);
    EXPECT_TRUE(zantor->IsAqEnabled);
    EXPECT_TRUE(board->sent(sim::AdminSet::Tools).empty());
    const std::vector<uint16_t> own = Opcodes(*board, sim::AdminSet::Pf);
    EXPECT_TRUE(Has(own, 0x000B));
    EXPECT_TRUE(Has(own, 0x0200));
    EXPECT_TRUE(Has(own, 0x0212)); // the VSI's parameters
    ASSERT_NE(zantor->SwitchConfig, nullptr);
    const sim::FortygigFirmware& firmware = board->firmware();
    UINT32 mac = 0, pf = 0, vsi = 0;
    for (const auto& [seid, element] : firmware.elements()) {
        if (element.type == 1)
            mac = seid;
        else if (element.type == 2)
            pf = seid;
        else if (element.type == 19)
            vsi = seid;
    }
    EXPECT_NE(vsi, 0u);
    EXPECT_EQ(zantor->MacSeid, mac);
    EXPECT_EQ(zantor->PfSeid, pf);
    EXPECT_EQ(zantor->VsiSeid, vsi);
    EXPECT_EQ(zantor->VsiCtx.seid, vsi);
    EXPECT_NE(zantor->VsiCtx.info.qs_handle[0], 0u);
    EXPECT_FALSE(zantor->IsVebEnabled);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(UsedDmaRows(), dma_before);
    // The own queue is down after the release.
    EXPECT_EQ(board->reg(0x80200) & 0x80000000u, 0u);
}

// A queue-allocation register whose last queue lies below its first, on a
// function whose capabilities give no queue counts, allocates no queue:
// the adapter opens without its transmit/receive set-up, as without the
// valid bit (counted as it stands, the range wraps to some four billion
// queues and their control arrays).
TEST_F(Module5MachineTest, QueueRangeEndingBelowItsStartAllocatesNoQueue) {
    sim::FortygigBoardConfig config;
    config.queue_allocation = 0x80000000u | 2u << 16 | 5u;
    auto& caps = config.firmware.function_capabilities;
    caps.erase(std::remove_if(caps.begin(), caps.end(), [](const auto& c) { return c.id == 0x41 || c.id == 0x42; }),
               caps.end());
    AddBoard(kBoard, config);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(0xE0000000u);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->InitFlags & 0x80000000u, 0u);
    EXPECT_EQ(HuxGetTxQueueCount(handle), 0u);
    EXPECT_EQ(Interface(handle)->TxControl, nullptr);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// The function capabilities' queue-pair counts size the transmit and
// receive control arrays (56 and 52 bytes a queue) and name the queues the
// start programs. A count beyond the queues the function's allocation
// register gives it (here 64) is refused as a failed capability discovery,
// and the release of the kept handle leaves no window, DMA block or memory
// behind. Taken as they stand, 0x4924925 transmit queues (or 0x4EC4EC5
// receive queues) wrap the array's size to a few bytes on the 32-bit
// product, the opening answers 0 and its release frees past the array; a
// count of 100,000 opens with queues the function does not own.
TEST_F(Module5MachineTest, CapabilityQueueCountsBeyondTheFunctionsQueuesAreRefused) {
    struct Case {
        uint32_t tx, rx;
        HUX_STATUS status;
    };
    const Case cases[] = {
        {0x4924925u, 64, 0xC86A2002u}, {100000, 64, 0xC86A2002u}, {65, 64, 0xC86A2002u}, {64, 0x4EC4EC5u, 0xC86A2002u},
        {64, 100000, 0xC86A2002u},     {64, 65, 0xC86A2002u},     {64, 64, 0u},          {16, 8, 0u},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        sim::FortygigBoardConfig config;
        for (sim::FortygigCapability& cap : config.firmware.function_capabilities) {
            if (cap.id == 0x42)
                cap.number = cases[i].tx;
            if (cap.id == 0x41)
                cap.number = cases[i].rx;
        }
        AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), config);
    }
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "tx " << c.tx << " rx " << c.rx);
        const int windows_before = host.mapped_windows();
        const size_t dma_before = UsedDmaRows();
        HUX_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handle, 0xF0000000u), c.status);
        ASSERT_NE(handle, nullptr);
        if (c.status == 0) {
            EXPECT_EQ(HuxGetTxQueueCount(handle), c.tx);
            EXPECT_EQ(HuxGetRxQueueCount(handle), c.rx);
            EXPECT_EQ(HuxStartAdapter(handle), 0u);
            EXPECT_EQ(HuxStopAdapter(handle), 0u);
        } else {
            EXPECT_EQ(handle->AdapterInterface, nullptr);
        }
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        EXPECT_EQ(host.mapped_windows(), windows_before);
        EXPECT_EQ(UsedDmaRows(), dma_before);
    }
}

// The queue interrupts' vector is the function's vector count (0xBE494
// bits 2-12) less its port. A count not above the port names no vector of
// the table: the start then programs neither the queues' interrupt chain
// nor any vector's registers, and still starts (taken as it stands the
// index wraps, or is 0, and the vector writes land on registers below or
// beside the table).
TEST_F(Module5MachineTest, QueueInterruptVectorStaysInsideTheVectorTable) {
    struct Case {
        uint32_t vectors;
        uint8_t port;
        UINT32 index;
    };
    const Case cases[] = {{129, 1, 128}, {5, 0, 5}, {0, 1, 0}, {2, 2, 0}, {1, 3, 0}};
    std::vector<std::shared_ptr<sim::FortygigBoard>> placed;
    for (size_t i = 0; i < std::size(cases); ++i) {
        sim::FortygigBoardConfig config;
        config.interrupt_allocation = cases[i].vectors << 2;
        config.port = cases[i].port;
        config.port_disabled = {false, false, false, false};
        placed.push_back(AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), config));
    }
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "vectors " << c.vectors << " port " << int{c.port});
        HUX_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handle, 0xF0000000u), 0u);
        EXPECT_EQ(Interface(handle)->MsixIndex, c.index);
        sim::ModelRegisterFile& registers = placed[i]->registers();
        registers.clear_write_log();
        registers.log_writes(true);
        EXPECT_EQ(HuxStartAdapter(handle), 0u);
        registers.log_writes(false);
        std::vector<sim::ModelRegisterFile::LoggedWrite> vector_writes;
        std::vector<sim::ModelRegisterFile::LoggedWrite> chain_writes;
        for (const auto& write : registers.write_log()) {
            if (write.offset >= 0x34000 && write.offset < 0x36000)
                vector_writes.push_back(write);
            if (write.offset >= 0x3A000 && write.offset < 0x3C000)
                chain_writes.push_back(write);
        }
        if (c.index == 0) {
            EXPECT_TRUE(vector_writes.empty());
            EXPECT_TRUE(chain_writes.empty());
        } else {
            const std::vector<sim::ModelRegisterFile::LoggedWrite> expected = {{0x347FC + 4 * c.index, 3},
                                                                               {0x34FFC + 4 * c.index, 0}};
            EXPECT_EQ(vector_writes, expected);
            ASSERT_EQ(chain_writes.size(), HuxGetRxQueueCount(handle));
            const UINT32 next = chain_writes.size() > 1 ? 1u : 0x7FFu;
            EXPECT_EQ(chain_writes[0].value, c.index | 0x40001800u | next << 16);
        }
        EXPECT_EQ(registers.values_written(0x3F800), std::vector<uint32_t>{4u});
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

// Someone else holds the tools queue: the adapter still opens, without
// admin queue, and leaves the holder's registers alone.
TEST_F(Module5MachineTest, BusyToolsQueueStillOpens) {
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard);
    board->set_reg(0x80240, 0x80000020u);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(Interface(handle)->IsAqEnabled);
    EXPECT_TRUE(board->sent(sim::AdminSet::Tools).empty());
    EXPECT_EQ(board->reg(0x80240), 0x80000020u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(board->reg(0x80240), 0x80000020u);
}

// The firmware's admin-interface version is printed with what it means.
TEST_F(Module5MachineTest, ApiVersionTexts) {
    struct Case {
        uint16_t major, minor;
        const char* text; // nullptr: nothing beyond the version line
    };
    const Case cases[] = {
        {1, 4, "detected an older version of the NVM image than expected"},
        {1, 5, nullptr},
        {1, 6, "detected a newer version of the NVM image than expected"},
        {2, 0, "stopped because the NVM image is newer than expected"},
    };
    std::vector<std::shared_ptr<sim::FortygigBoard>> placed;
    for (size_t i = 0; i < std::size(cases); ++i)
        placed.push_back(AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        placed[i]->firmware().versions().api_major = cases[i].major;
        placed[i]->firmware().versions().api_minor = cases[i].minor;
    }
    StartWithDriver();
    // The version line is the unmasked debug print's.
    (void)HuxEnableDebugPrint(0x1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const size_t before = Log(host).size();
        HUX_ADAPTER_HANDLE handle = nullptr;
        const HUX_STATUS status = Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handle);
        const std::string printed = Log(host).substr(before);
        const std::string line = "Detected AQ API version: " + std::to_string(cases[i].major) + "." +
                                 std::to_string(cases[i].minor) + ", SW supported version: 1.5.";
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
        for (const Case& other : cases) {
            if (other.text != nullptr) {
                EXPECT_EQ(printed.find(other.text) != std::string::npos, other.text == cases[i].text) << printed;
            }
        }
        // A firmware interface of major version 2 is refused by the chip
        // layer: the opening fails with the version status.
        EXPECT_EQ(status, cases[i].major >= 2 ? 0xC86A0A05u : 0u);
        if (handle != nullptr) {
            EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        }
    }
    (void)HuxEnableDebugPrint(0);
}

// A failed opening frees the interface record and clears the adapter's
// pointer to it, empties both tables, unmaps the windows and takes the admin
// queue down again; calls on the kept handle answer failures.
TEST_F(Module5MachineTest, FailedOpeningLeavesNothingBehind) {
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard);
    board->firmware().fault(0x000A).retval = 5; // the function capabilities: EIO
    StartWithDriver();
    const int windows_before = host.mapped_windows();
    const size_t dma_before = UsedDmaRows();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kBoard, &handle), 0xC86A2002u);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->AdapterInterface, nullptr);
    EXPECT_EQ(handle->RegisterSet, nullptr);
    EXPECT_EQ(handle->MsixAddress, nullptr);
    EXPECT_EQ(host.mapped_windows(), windows_before);
    EXPECT_EQ(UsedDmaRows(), dma_before);
    const auto* slots = reinterpret_cast<const void* const*>(&handle->NdiFunctions);
    EXPECT_TRUE(std::all_of(slots, slots + HUX_NDI_FUNCTION_COUNT, [](const void* slot) { return slot == nullptr; }));
    const auto* private_slots = reinterpret_cast<const void* const*>(&handle->Private->PrivateFunctions);
    EXPECT_TRUE(std::all_of(private_slots, private_slots + HUX_NDI_PRIVATE_FUNCTION_COUNT,
                            [](const void* slot) { return slot == nullptr; }));
    for (uint32_t reg : kToolsRegisters)
        EXPECT_EQ(board->reg(reg), 0u) << std::hex << reg;
    UINT32 value = 0;
    EXPECT_EQ(HuxReadMacRegister32(handle, 0xB8188, &value), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(HuxStartAdapter(handle), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A register window whose status register reads all ones is dropped; the
// registers are reached through configuration dwords 38 and 39 instead.
TEST_F(Module5MachineTest, UnreadableWindowFallsBackToConfigurationSpace) {
    std::shared_ptr<sim::FortygigBoard> board = MakeBoard();
    auto window = std::make_shared<OverridingWindow>(board);
    window->fixed[0xB8188] = 0xFFFFFFFFu;
    Place(kBoard, board, window);
    board->set_reg(0x1C0AB4, 0x00010001u);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->RegisterSet, nullptr);
    EXPECT_EQ(handle->InitFlags, kToolFlags | 0x2u);
    EXPECT_EQ(handle->PciCsrIoInfo.PciIoAddrOffset, 38u);
    EXPECT_EQ(handle->PciCsrIoInfo.PciIoDataOffset, 39u);
    EXPECT_EQ(handle->PciCsrIoInfo.PciIoAddrEnMask, 0x80000000u);
    EXPECT_NE(handle->NdiFunctions.HuxFuncIsPciCsrSupported, nullptr);
    // The admin queue came up through the configuration window.
    EXPECT_TRUE(Interface(handle)->IsAqEnabled);
    UINT32 value = 0;
    ASSERT_EQ(HuxReadMacRegister32(handle, 0x1C0AB4, &value), 0u);
    EXPECT_EQ(value, 0x00010001u);
    ASSERT_EQ(HuxWriteMacRegister32(handle, 0x1C0AB4, 0x00020002u), 0u);
    EXPECT_EQ(board->reg(0x1C0AB4), 0x00020002u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// Without an answer through configuration space either, the opening fails.
TEST_F(Module5MachineTest, NoConfigurationWindowAnswerFailsTheOpening) {
    std::shared_ptr<sim::FortygigBoard> board = MakeBoard();
    auto window = std::make_shared<OverridingWindow>(board);
    window->fixed[0xB8188] = 0xFFFFFFFFu;
    Place(kBoard, board, window);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(kBoard, &handle), 0xC86A2002u);
    EXPECT_EQ(handle->AdapterInterface, nullptr);
}

} // namespace
} // namespace module5_open_test
