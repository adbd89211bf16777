// The contract every board model of both families keeps, one suite over the
// family rows (sim/machines/board_families.h): each row's board alone on a
// machine, built by its machine kind and placed by its family's placement
// call.
//   - on the model itself: every register of its table reads its reset
//     value after a reset, read-write bits take a write and read-only bits
//     ignore one; a cause raised through the set register (or a vector's
//     software trigger) reads back in the cause register until a read
//     clears it, and the mask follows its set and clear registers (or its
//     one enable register);
//   - through the library's public calls, on the driver road and on the
//     driverless one: the NVM reads the model's words, a written word reads
//     back and reaches the model once the checksum is updated, which then
//     validates; a PHY register written over MDIO reads back; the adapter
//     resets and still reads its NVM;
//   - on the driver road, on a board with a frame path: random frames in
//     the family's loopback (MAC loopback; the switch's own on a switch
//     host interface) come back byte for byte (with their FCS behind them
//     where the receive control keeps it) with no DMA access refused, and
//     the good-frame statistics (a switch's queue 0 counters, a dump's
//     words where the library keeps the counters) count them.
// Where a family keeps its causes and counters, which loopback it takes
// and how function 0's model is reached are the row's; a row that offers
// less says so, and its check is skipped with the reason.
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

namespace contract_test {
namespace {

using sim::BoardFamilyRow;
using sim::BoardPlacement;

// The gigabit receive control register and its strip-CRC bit: a MAC that
// keeps the FCS (the chipset types whose MAC loopback turns the jumbo-frame
// workaround off, which clears the bit) hands the frame up with it.
constexpr uint32_t kGigabitRctl = 0x0100, kRctlStripCrc = 0x04000000;

static_assert(static_cast<int>(sim::BoardLoopback::Mac) == HUX_LOOPBACK_MODE_MAC);
static_assert(static_cast<int>(sim::BoardLoopback::Switch) == HUX_LOOPBACK_MODE_SWITCH);

// The good frames received and transmitted since the last statistics
// clear, where the row says its model counts them.
std::pair<UINT64, UINT64> GoodFrames(HUX_ADAPTER_HANDLE handle, const sim::BoardGoodFrames& at) {
    if (at.dump_bytes == 0) {
        UINT32 received = 0, transmitted = 0;
        EXPECT_EQ(HuxReadMacRegister32(handle, at.received, &received), 0u);
        EXPECT_EQ(HuxReadMacRegister32(handle, at.transmitted, &transmitted), 0u);
        return {received, transmitted};
    }
    std::vector<UINT64> totals(at.dump_bytes / sizeof(UINT64));
    EXPECT_LT(at.received, totals.size());
    EXPECT_LT(at.transmitted, totals.size());
    if (at.received >= totals.size() || at.transmitted >= totals.size())
        return {};
    EXPECT_EQ(HuxGetAdapterStatistics(handle, totals.data(), at.dump_bytes), 0u);
    return {totals[at.received], totals[at.transmitted]};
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
        std::string error;
        board = machine->add_board(Row().entry(), error);
        ASSERT_NE(board, nullptr) << error;
        ASSERT_NE(Row().model, nullptr);
        model = Row().model(*board);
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
    void LibraryChecks(HUX_ADAPTER_HANDLE handle, bool nvm) {
        if (nvm)
            CheckNvm(handle);
        CheckMdio(handle);
        EXPECT_EQ(HuxResetAdapter(handle), 0u);
        EXPECT_EQ(model.read(Row().reset_bit.offset) & Row().reset_bit.bit, 0u)
            << "the device reset did not clear itself";
        if (nvm && Row().offers.nvm) {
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
        const auto loopback = static_cast<HUX_LOOPBACK_MODE>(Row().loopback);
        settings.LoopbackMode = loopback;
        HUX_LINK_STATE state{};
        state.Size = sizeof(state);
        // Without a cable the link reset reports the link down; the MAC
        // loops all the same.
        const HUX_STATUS linked = HuxResetLink(handle, &settings, &state);
        EXPECT_TRUE(linked == 0u || linked == 0xC86A2008u) << std::hex << linked;
        EXPECT_EQ(state.LoopbackMode, loopback);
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
        const auto [received, transmitted] = GoodFrames(handle, Row().good_frames);
        EXPECT_EQ(received, kFrames);
        EXPECT_EQ(transmitted, kFrames);
    }

    std::unique_ptr<sim::Machine> machine;
    sim::Board* board = nullptr;
    sim::BoardModelView model;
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

// A cause raised while masked latches and a read clears it; the mask
// follows its set and clear registers (or the one enable register a family
// has instead), and an unmasked cause latches the same way.
TEST_P(BoardContract, InterruptCauseAndMask) {
    if (!Row().offers.interrupts)
        GTEST_SKIP() << Row().differences;
    ASSERT_NE(model.causes, nullptr);
    sim::MmioDevice& window = *model.causes;
    const sim::BoardCauses& at = Row().causes;
    auto read = [&window](uint32_t offset) { return static_cast<uint32_t>(window.read(offset, 4)); };
    auto write = [&window](uint32_t offset, uint32_t value) { window.write(offset, 4, value); };
    const bool set_and_clear = at.enable == 0;
    auto mask = [&] { return read(set_and_clear ? at.mask_set : at.enable); };
    auto unmask = [&](uint32_t bits) {
        if (set_and_clear)
            write(at.mask_set, bits);
        else
            write(at.enable, read(at.enable) | bits);
    };
    auto mask_off = [&](uint32_t bits) {
        if (set_and_clear)
            write(at.mask_clear, bits);
        else
            write(at.enable, read(at.enable) & ~bits);
    };
    const uint32_t kCause = at.raised;
    ASSERT_NE(kCause, 0u);
    mask_off(0xFFFFFFFF);
    (void)read(at.cause);
    EXPECT_EQ(mask() & kCause, 0u);
    // Raised while masked: it latches, and the read clears it.
    write(at.raise, at.raise_value);
    EXPECT_EQ(read(at.cause) & kCause, kCause);
    EXPECT_EQ(read(at.cause) & kCause, 0u);
    // The mask follows its registers.
    unmask(kCause);
    EXPECT_EQ(mask() & kCause, kCause);
    write(at.raise, at.raise_value);
    EXPECT_EQ(read(at.cause) & kCause, kCause);
    mask_off(kCause);
    EXPECT_EQ(mask() & kCause, 0u);
}

TEST_P(BoardContract, OnTheDriverRoad) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenFunction(Row().open_flags);
    ASSERT_NE(handle, nullptr);
    if (Row().offers.frame_path)
        CheckLoopback(handle);
    LibraryChecks(handle, true);
}

TEST_P(BoardContract, OnTheDriverlessRoad) {
    if (!Row().offers.driverless)
        GTEST_SKIP() << Row().differences;
    StartDriverless();
    // Without the driver there is no DMA memory: NVM and flash access only.
    HUX_ADAPTER_HANDLE handle = OpenFunction(hux_test::kToolFlags);
    ASSERT_NE(handle, nullptr);
    LibraryChecks(handle, Row().offers.driverless_nvm);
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
} // namespace contract_test
