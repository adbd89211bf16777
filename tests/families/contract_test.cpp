// The contract every board model of both families keeps, one suite over the
// family rows (sim/machines/board_families.h): each row's board alone on a
// machine, built by its machine kind and placed by its family's placement
// call.
//   - on the model itself: every register of its table reads its reset
//     value after a reset, read-write bits take a write and read-only bits
//     ignore one; a cause set through the set register reads back in the
//     cause register until a read clears it, and the mask follows its set
//     and clear registers;
//   - through the library's public calls, on the driver road and on the
//     driverless one: the NVM reads the model's words, a written word reads
//     back and reaches the model once the checksum is updated, which then
//     validates; a PHY register written over MDIO reads back; the adapter
//     resets and still reads its NVM;
//   - on the driver road, on a board with a frame path: random frames in
//     the family's loopback (MAC loopback; the switch's own on a switch
//     host interface) come back byte for byte (with their FCS behind them
//     where the receive control keeps it) with no DMA access refused, and
//     the good-frame statistics (a switch's queue 0 counters) count them.
// A row that offers less says so, and its check is skipped with the reason.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/board_families.h"
#include "machines/machine.h"
#include "machines/machine_chipset.h"
#include "machines/machine_dunmarrow.h"
#include "machines/machine_fortygig.h"
#include "machines/machine_fennic.h"
#include "machines/machine_gigabit.h"
#include "machines/machine_newest.h"
#include "machines/machine_sorvel.h"
#include "machines/machine_legacy_gigabit.h"
#include "machines/machine_mellis.h"
#include "machines/machine_switch.h"
#include "machines/machine_tengig.h"
#include "models/wire/frame.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/frames.h"
#include "tests/support/nvm_checksum.h"

namespace {

using sim::BoardFamilyRow;
using sim::BoardPlacement;

// Where a model keeps its interrupt cause, cause-set, mask-set and
// mask-clear registers.
struct CauseRegisters {
    uint32_t cause, set, mask_set, mask_clear;
};
constexpr CauseRegisters kGigabitCauses = {0x00C0, 0x00C8, 0x00D0, 0x00D8};
constexpr CauseRegisters kTengigCauses = {0x00800, 0x00808, 0x00880, 0x00888};
constexpr CauseRegisters kSorvelCauses = {0x0080, 0x0088, 0x0090, 0x0098};
// The device reset bit of CTRL (offset 0) on every board.
constexpr uint32_t kCtrlDeviceReset = 0x04000000;
// The good-frame counters, received and transmitted.
constexpr uint32_t kGoodReceived = 0x4074, kGoodTransmitted = 0x4080;
// A switch host interface counts per queue (register numbers).
constexpr uint32_t kSwitchReceivedOnQueue0 = 0x400A, kSwitchTransmittedOnQueue0 = 0x8009;
// The gigabit receive control register and its strip-CRC bit: a MAC that
// keeps the FCS (the chipset types whose MAC loopback turns the jumbo-frame
// workaround off, which clears the bit) hands the frame up with it.
constexpr uint32_t kGigabitRctl = 0x0100, kRctlStripCrc = 0x04000000;
constexpr UINT32 kOpenFlags = 0xE0000000; // transmit and receive, NVM and flash access

// The good frames received and transmitted since the last statistics
// clear, from the counters the row's model keeps.
using GoodFrames = std::function<std::pair<UINT32, UINT32>(HUX_ADAPTER_HANDLE)>;

// Counters in two registers, received and transmitted.
GoodFrames GoodFramesAt(uint32_t received_register, uint32_t transmitted_register) {
    return [=](HUX_ADAPTER_HANDLE handle) {
        UINT32 received = 0, transmitted = 0;
        EXPECT_EQ(HuxReadMacRegister32(handle, received_register, &received), 0u);
        EXPECT_EQ(HuxReadMacRegister32(handle, transmitted_register, &transmitted), 0u);
        return std::pair<UINT32, UINT32>{received, transmitted};
    };
}

// A family that dumps its counters into memory: the module's 64-bit totals,
// good frames transmitted first and received tenth.
std::pair<UINT32, UINT32> GoodFramesByDump(HUX_ADAPTER_HANDLE handle) {
    std::array<UINT64, 23> totals{};
    EXPECT_EQ(HuxGetAdapterStatistics(handle, totals.data(), sizeof(totals)), 0u);
    return {static_cast<UINT32>(totals[9]), static_cast<UINT32>(totals[0])};
}

// Function 0's model as the checks reach it: its register table and
// reset, its register window, the model holding its interrupt causes and
// its DMA port and rings (a chipset function's frame path holds those;
// a board that runs no ring engine has none).
struct Model {
    sim::ModelRegisterFile* table = nullptr;
    std::function<void()> reset;
    std::function<uint32_t(uint32_t)> read;
    std::function<void(uint32_t, uint32_t)> write;
    sim::MmioDevice* causes = nullptr;
    CauseRegisters cause_registers = kGigabitCauses;
    sim::DmaPort* dma = nullptr;
    sim::RingEngine* rings = nullptr;
    // The loopback the frame check asks for and the counters of the good
    // frames it received and transmitted.
    HUX_LOOPBACK_MODE loopback = HUX_LOOPBACK_MODE_MAC;
    GoodFrames good_frames = GoodFramesAt(kGoodReceived, kGoodTransmitted);
};

template <typename T> void ViewTable(Model& model, T* board) {
    model.table = &board->registers();
    model.reset = [board] { board->reset(); };
    model.read = [board](uint32_t offset) { return static_cast<uint32_t>(board->read(offset, 4)); };
    model.write = [board](uint32_t offset, uint32_t value) { board->write(offset, 4, value); };
    model.causes = board;
}

Model ModelOf(sim::Board& board, BoardPlacement placement) {
    Model model;
    switch (placement) {
    case BoardPlacement::GigabitServer: {
        sim::GigabitBoard* function = static_cast<sim::GigabitServerBoard&>(board).registers.front().get();
        ViewTable(model, function);
        model.dma = &function->dma();
        model.rings = &function->ring();
        break;
    }
    case BoardPlacement::GigabitOnDie: {
        sim::GigabitBoard* function = static_cast<sim::OnDieMachineBoard&>(board).parts.board.get();
        ViewTable(model, function);
        model.dma = &function->dma();
        model.rings = &function->ring();
        break;
    }
    case BoardPlacement::GigabitLegacy: {
        sim::LegacyGigabitBoard* function = static_cast<sim::LegacyGigabitCard&>(board).registers.front().get();
        ViewTable(model, function);
        model.dma = &function->data_path().dma();
        model.rings = &function->data_path().ring();
        break;
    }
    case BoardPlacement::GigabitChipset: {
        auto& chipset = static_cast<sim::ChipsetMachineBoard&>(board);
        ViewTable(model, chipset.registers.get());
        if (chipset.frames != nullptr) {
            model.causes = chipset.frames.get();
            model.dma = &chipset.frames->dma();
            model.rings = &chipset.frames->ring();
        }
        break;
    }
    case BoardPlacement::Tengig: {
        auto* dunmarrow = dynamic_cast<sim::DunmarrowBoard*>(&board);
        sim::TengigBoard* function = dunmarrow != nullptr
                                         ? dunmarrow->registers.front().get()
                                         : static_cast<sim::TengigGenerationBoard&>(board).registers.front().get();
        ViewTable(model, function);
        model.cause_registers = kTengigCauses;
        model.dma = &function->dma();
        model.rings = &function->rings();
        break;
    }
    case BoardPlacement::Switch: {
        sim::SwitchBoard* function = static_cast<sim::SwitchMachineBoard&>(board).registers.front().get();
        ViewTable(model, function);
        model.dma = &function->dma();
        model.rings = &function->rings();
        model.loopback = HUX_LOOPBACK_MODE_SWITCH;
        model.good_frames = GoodFramesAt(kSwitchReceivedOnQueue0, kSwitchTransmittedOnQueue0);
        break;
    }
    case BoardPlacement::QueuePair: {
        // Function 0's direct window; its frames use no ring engine.
        sim::QueuePairBoard* chip = static_cast<sim::MellisBoard&>(board).chip.get();
        model.table = &chip->registers(0);
        model.reset = [chip] { chip->reset(); };
        model.read = [chip](uint32_t offset) { return static_cast<uint32_t>(chip->read(offset, 4)); };
        model.write = [chip](uint32_t offset, uint32_t value) { chip->write(offset, 4, value); };
        model.causes = chip->window(0).get();
        model.dma = &chip->dma(0);
        break;
    }
    case BoardPlacement::Fortygig: {
        sim::FortygigBoard* function = static_cast<sim::FortygigMachineBoard&>(board).registers.front().get();
        ViewTable(model, function);
        model.dma = &function->dma();
        model.rings = &function->queues().rings();
        break;
    }
    case BoardPlacement::Fennic: {
        sim::FennicBoard* function = static_cast<sim::FennicMachineBoard&>(board).model.get();
        ViewTable(model, function);
        model.dma = &function->dma();
        model.good_frames = GoodFramesByDump;
        break;
    }
    case BoardPlacement::Sorvel: {
        sim::SorvelBoard* function = static_cast<sim::SorvelMachineBoard&>(board).model.get();
        ViewTable(model, function);
        model.cause_registers = kSorvelCauses;
        model.dma = &function->dma();
        model.rings = &function->rings();
        model.good_frames = GoodFramesAt(0x2000, 0x2100); // received, transmitted
        break;
    }
    case BoardPlacement::Newest: {
        sim::NewestBoard* function = static_cast<sim::NewestMachineBoard&>(board).model.get();
        ViewTable(model, function);
        model.dma = &function->dma();
        break;
    }
    }
    return model;
}

// A seed of the row's own, the same on every run.
uint32_t SeedOf(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    return hash;
}

class BoardContract : public hux_test::SimMachineTest, public ::testing::WithParamInterface<const BoardFamilyRow*> {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
        nlohmann::json entry = Row().configuration;
        entry["kind"] = std::string(Row().kind);
        entry["name"] = "board";
        entry["bus"] = 2;
        entry["device"] = 0;
        std::string error;
        board = machine->add_board(entry, error);
        ASSERT_NE(board, nullptr) << error;
        model = ModelOf(*board, Row().placement);
    }

    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }
    const BoardFamilyRow& Row() const { return *GetParam(); }
    sim::PciAddress Address() const { return board->functions().front(); }

    HUX_ADAPTER_HANDLE OpenFunction(UINT32 flags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(Address(), &handle, flags), 0u);
        return handle;
    }

    // The checks both roads make through the library.
    void LibraryChecks(HUX_ADAPTER_HANDLE handle) {
        CheckNvm(handle);
        CheckMdio(handle);
        EXPECT_EQ(HuxResetAdapter(handle), 0u);
        EXPECT_EQ(model.read(0) & kCtrlDeviceReset, 0u) << "the device reset did not clear itself";
        if (Row().offers.nvm) {
            UINT16 word = 0;
            EXPECT_EQ(HuxReadEeprom16(handle, 0, &word), 0u);
            EXPECT_EQ(word, (*board->nvm())[0]) << "after the reset";
        }
    }

    void CheckNvm(HUX_ADAPTER_HANDLE handle) {
        if (!Row().offers.nvm)
            return;
        SCOPED_TRACE("NVM");
        std::vector<uint16_t>& words = *board->nvm();
        const UINT32 count = static_cast<UINT32>(words.size() < 0x40 ? words.size() : 0x40);
        for (UINT32 w = 0; w < count; ++w) {
            UINT16 value = 0;
            ASSERT_EQ(HuxReadEeprom16(handle, w, &value), 0u) << w;
            EXPECT_EQ(value, words[w]) << "word " << w;
        }
        if (!Row().offers.nvm_writes)
            return;
        // A word below the checksum, its low byte inverted.
        constexpr UINT32 kWord = 0x3E;
        UINT16 before = 0;
        ASSERT_EQ(HuxReadEeprom16(handle, kWord, &before), 0u);
        const UINT16 written = static_cast<UINT16>(before ^ 0x00FF);
        ASSERT_EQ(HuxWriteEeprom16(handle, kWord, written), 0u);
        UINT16 after = 0;
        EXPECT_EQ(HuxReadEeprom16(handle, kWord, &after), 0u);
        EXPECT_EQ(after, written);
        EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0u);
        EXPECT_EQ(hux_test::ValidateNvmChecksum(handle), 0u);
        EXPECT_EQ((*board->nvm())[kWord], written) << "the model's NVM";
    }

    void CheckMdio(HUX_ADAPTER_HANDLE handle) {
        if (!Row().offers.phy)
            return;
        SCOPED_TRACE("MDIO");
        // The autonegotiation advertisement, one ability bit turned over.
        constexpr HUX_REGISTER kAdvertisement = 4;
        UINT16 before = 0;
        ASSERT_EQ(HuxReadPhyRegister16(handle, kAdvertisement, &before), 0u);
        const UINT16 written = static_cast<UINT16>(before ^ 0x0020);
        ASSERT_EQ(HuxWritePhyRegister16(handle, kAdvertisement, written), 0u);
        UINT16 after = 0;
        EXPECT_EQ(HuxReadPhyRegister16(handle, kAdvertisement, &after), 0u);
        EXPECT_EQ(after, written);
        EXPECT_EQ(HuxWritePhyRegister16(handle, kAdvertisement, before), 0u);
    }

    // Random frames to the adapter's own address in the family's loopback.
    void CheckLoopback(HUX_ADAPTER_HANDLE handle) {
        SCOPED_TRACE("loopback");
        ASSERT_EQ(HuxStartAdapter(handle), 0u);
        hux_test::EnableTransmitAndReceive(handle);
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = model.loopback;
        HUX_LINK_STATE state{};
        state.Size = sizeof(state);
        // Without a cable the link reset reports the link down; the MAC
        // loops all the same.
        const HUX_STATUS linked = HuxResetLink(handle, &settings, &state);
        EXPECT_TRUE(linked == 0u || linked == 0xC86A2008u) << std::hex << linked;
        EXPECT_EQ(state.LoopbackMode, model.loopback);
        ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
        std::array<uint8_t, 6> station{};
        ASSERT_EQ(HuxReadAdapterMacAddress(handle, station.data()), 0u);

        std::mt19937 random(SeedOf(Row().name));
        constexpr unsigned kFrames = 4;
        for (unsigned i = 0; i < kFrames; ++i) {
            const size_t length = std::uniform_int_distribution<size_t>(60, 1514)(random);
            std::vector<uint8_t> frame = hux_test::TestFrame(length, station);
            for (size_t b = 14; b < length; ++b)
                frame[b] = static_cast<uint8_t>(random());
            SCOPED_TRACE(length);
            std::vector<uint8_t> sent = frame;
            ASSERT_EQ(
                HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), static_cast<UINT32>(length), 1000, nullptr),
                0u);
            const hux_test::ReceivedFrame received = hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data);
            ASSERT_EQ(received.status, 0u);
            if (Row().family == "gigabit") {
                UINT32 rctl = 0;
                ASSERT_EQ(HuxReadMacRegister32(handle, kGigabitRctl, &rctl), 0u);
                if ((rctl & kRctlStripCrc) == 0)
                    sim::frame::append_fcs(frame);
            }
            EXPECT_EQ(received.bytes, frame);
        }
        ASSERT_NE(model.dma, nullptr);
        EXPECT_TRUE(model.dma->refusals().empty());
        if (model.rings != nullptr) {
            EXPECT_EQ(model.rings->counters().refusals, 0u);
        }
        const auto [received, transmitted] = model.good_frames(handle);
        EXPECT_EQ(received, kFrames);
        EXPECT_EQ(transmitted, kFrames);
    }

    std::unique_ptr<sim::Machine> machine;
    sim::Board* board = nullptr;
    Model model;
};

// Each register of the table on the one placed model: scribbled over, it
// reads after a reset what it read after the reset before; its read-only
// bits ignore a write and its read-write bits take one. Each register is put
// back after its own checks, so no check sees another's write.
TEST_P(BoardContract, RegisterTableFollowsItsRows) {
    sim::ModelRegisterFile& regs = *model.table;
    std::set<uint32_t> offsets;
    for (const sim::RegisterSpec& row : regs.table())
        for (uint32_t i = 0; i < row.count; ++i)
            offsets.insert(row.offset + i * row.stride);
    for (uint32_t offset : Row().unmended)
        offsets.erase(offset);
    ASSERT_FALSE(offsets.empty());
    model.reset();
    std::map<uint32_t, uint32_t> after_reset;
    for (uint32_t offset : offsets)
        after_reset[offset] = regs.get(offset);
    for (uint32_t offset : offsets) {
        const sim::RegisterRule* found = regs.rule(offset);
        ASSERT_NE(found, nullptr);
        const sim::RegisterRule rule = *found;
        SCOPED_TRACE(std::string(rule.first_row->name) + " at " + std::to_string(offset));
        const uint32_t checked = ~rule.driven;
        const uint32_t reset = after_reset[offset];
        if (const uint32_t bits = rule.read_only & checked; bits != 0) {
            // Read-only bits may show the model's state: they read the same
            // after the write as before it.
            const uint32_t before = model.read(offset);
            model.write(offset, reset ^ bits);
            EXPECT_EQ(model.read(offset) & bits, before & bits) << "read-only bits took a write";
        }
        if (const uint32_t bits = rule.read_write() & checked; bits != 0) {
            model.write(offset, reset ^ bits);
            EXPECT_EQ(model.read(offset) & bits, (reset ^ bits) & bits) << "read-write bits lost a write";
        }
        regs.set(offset, ~reset);
        model.reset();
        EXPECT_EQ(regs.get(offset) & checked, reset & checked) << "the reset left a scribble";
    }
}

TEST_P(BoardContract, InterruptCauseAndMask) {
    if (!Row().offers.interrupts)
        GTEST_SKIP() << Row().differences;
    sim::MmioDevice& window = *model.causes;
    const CauseRegisters& at = model.cause_registers;
    auto read = [&window](uint32_t offset) { return static_cast<uint32_t>(window.read(offset, 4)); };
    auto write = [&window](uint32_t offset, uint32_t value) { window.write(offset, 4, value); };
    constexpr uint32_t kCause = 0x1;
    write(at.mask_clear, 0xFFFFFFFF);
    (void)read(at.cause);
    EXPECT_EQ(read(at.mask_set) & kCause, 0u);
    // Set while masked: it latches, and the read clears it.
    write(at.set, kCause);
    EXPECT_EQ(read(at.cause) & kCause, kCause);
    EXPECT_EQ(read(at.cause) & kCause, 0u);
    // The mask follows its set and clear registers.
    write(at.mask_set, kCause);
    EXPECT_EQ(read(at.mask_set) & kCause, kCause);
    write(at.set, kCause);
    EXPECT_EQ(read(at.cause) & kCause, kCause);
    write(at.mask_clear, kCause);
    EXPECT_EQ(read(at.mask_set) & kCause, 0u);
}

TEST_P(BoardContract, OnTheDriverRoad) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenFunction(kOpenFlags);
    ASSERT_NE(handle, nullptr);
    if (Row().offers.frame_path)
        CheckLoopback(handle);
    LibraryChecks(handle);
}

TEST_P(BoardContract, OnTheDriverlessRoad) {
    if (!Row().offers.driverless)
        GTEST_SKIP() << Row().differences;
    StartDriverless();
    // Without the driver there is no DMA memory: NVM and flash access only.
    HUX_ADAPTER_HANDLE handle = OpenFunction(hux_test::kToolFlags);
    ASSERT_NE(handle, nullptr);
    LibraryChecks(handle);
}

std::vector<const BoardFamilyRow*> Rows() {
    std::vector<const BoardFamilyRow*> rows;
    for (const BoardFamilyRow& row : sim::board_family_rows())
        rows.push_back(&row);
    return rows;
}

std::string RowName(const ::testing::TestParamInfo<const BoardFamilyRow*>& info) {
    std::string name = info.param->name;
    for (char& c : name)
        if (c == '/' || c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryBoard, BoardContract, ::testing::ValuesIn(Rows()), RowName);

} // namespace
