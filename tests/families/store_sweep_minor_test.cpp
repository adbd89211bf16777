// The stores of the 100-megabit and first 10-gigabit boards written with
// their parts failing, on the roads the NVM sweep does not reach:
//   - the Microwire NVM with images that differ from the NVM in every word
//     (the NVM sweep's images change no word below its checksum position,
//     and these NVMs are 64 words: there a dropped write or a word left as
//     it is mostly meets a word that already holds the image), on a 64-word
//     and a 256-word 100-megabit part (the latter with the ASF CRC word the
//     checksum update recomputes) and the first 10-gigabit part;
//   - the parallel flash of both boards, written with HuxWriteFlashImage
//     (a chip erase, then the image byte by byte) and paired with
//     HuxVerifyFlash, which must find what a write answered as done left
//     different.
// Each row's board alone on a machine, opened once; each fault (a unit the
// part leaves as it is at many positions, the n-th write dropped, no write
// taken, busy for ever) is put on the part for one call, which starts from
// the other image whole, and taken off; after a failed call a sound write
// puts the other image back. The rules after every call are those of
// store_sweep.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/machine.h"
#include "tests/families/store_sweep.h"
#include "tests/support/bus_fixture.h"

namespace store_sweep_minor_test {
namespace {

using hux_test::store_sweep::CheckWrite;
using hux_test::store_sweep::FaultPositions;

// Only the first 256 bytes of a flash are written: the chip erase blanks
// the rest, which a fresh board holds blank already, and each byte costs a
// program command with its toggle-bit wait, so that a longer image would
// cost the sweep far more than its faults tell.
constexpr UINT32 kFlashImageBytes = 0x100;

struct Row {
    const char* name;
    nlohmann::json entry;
    bool flash; // the flash sweep; else the NVM sweep
};

class MinorStoreSweep : public hux_test::SimMachineTest, public ::testing::WithParamInterface<Row> {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
        nlohmann::json entry = GetParam().entry;
        entry["name"] = "board";
        entry["bus"] = 2;
        std::string error;
        board = machine->add_board(entry, error);
        ASSERT_NE(board, nullptr) << error;
        StartWithDriver();
        ASSERT_EQ(Open(board->functions().front(), &handle), 0u);
    }

    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Puts `faults` on the store for one call; a fault the part cannot
    // have is a failure of the row (every fault swept here is one it has).
    bool SetFaults(const sim::NvmFaultSettings& faults) {
        std::string refused;
        const bool taken =
            GetParam().flash ? board->set_flash_faults(faults, refused) : board->set_nvm_faults(faults, refused);
        EXPECT_TRUE(taken) << refused;
        return taken;
    }

    // One NVM image write under `faults`; answers whether the NVM holds the
    // image. An image whose checksum and CRC words the library is to
    // compute (`computed`) is only written.
    bool WriteNvm(std::vector<uint16_t> image, const sim::NvmFaultSettings& faults, const std::string& what,
                  bool computed = false) {
        SCOPED_TRACE(what);
        if (!SetFaults(faults))
            return false;
        const std::vector<uint16_t> before = *board->nvm();
        const HUX_STATUS status =
            HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, nullptr);
        EXPECT_TRUE(SetFaults({}));
        ++runs;
        if (computed) {
            EXPECT_EQ(status, 0u) << std::hex << status;
            return status == 0;
        }
        const bool holds = CheckWrite(before, *board->nvm(), image, 0, status);
        if (status == 0) {
            HUX_STATUS valid = HuxValidateEepromChecksum(handle);
            if (valid == HUX_NOT_IMPLEMENTED) {
                UINT16 checksum = 0;
                EXPECT_EQ(HuxCalculateEepromChecksum(handle, &checksum), 0u);
                valid = checksum == board->nvm()->back() ? 0u : 1u;
            }
            EXPECT_EQ(valid, 0u) << "success answered over an invalid checksum";
        }
        return holds && status == 0;
    }

    // One flash image write under `faults`; answers whether the flash
    // holds the image. A part busy for ever is put busy once the writer's
    // chip erase is done (through the erase slot): on a busy part that
    // erase waits ten times 100,000 toggle polls (bounded, and minutes of a
    // sanitized build's time), so the busy part is swept where the writer
    // programs the erased flash.
    bool WriteFlash(std::vector<uint8_t> image, const sim::NvmFaultSettings& faults, const std::string& what) {
        SCOPED_TRACE(what);
        sim::NvmFaultSettings now = faults;
        now.busy = false;
        if (!SetFaults(now))
            return false;
        const auto erase = handle->NdiFunctions.HuxFuncEraseFlashImage;
        if (faults.busy) {
            busy_after_erase = board;
            real_erase = erase;
            handle->NdiFunctions.HuxFuncEraseFlashImage = EraseThenBusy;
        }
        const std::vector<uint8_t> before = *board->flash_bytes();
        const HUX_STATUS status = HuxWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr);
        handle->NdiFunctions.HuxFuncEraseFlashImage = erase;
        busy_after_erase = nullptr;
        EXPECT_TRUE(SetFaults({}));
        ++runs;
        auto verified = [&] {
            UINT32 at = 0;
            return HuxVerifyFlash(handle, 0, image.data(), static_cast<UINT32>(image.size()), &at, nullptr) != 0;
        };
        const bool holds = CheckWrite<uint8_t>(before, *board->flash_bytes(), image, 0, status, verified, 0xFF);
        return holds && status == 0;
    }

    // The erase slot of a busy run: the erase, then the part busy for ever.
    static inline sim::Board* busy_after_erase = nullptr;
    static inline HUX_STATUS (*real_erase)(HUX_ADAPTER_HANDLE) = nullptr;
    static HUX_STATUS EraseThenBusy(HUX_ADAPTER_HANDLE Handle) {
        const HUX_STATUS status = real_erase(Handle);
        std::string refused;
        EXPECT_TRUE(busy_after_erase->set_flash_faults({.busy = true}, refused)) << refused;
        return status;
    }

    std::unique_ptr<sim::Machine> machine;
    sim::Board* board = nullptr;
    HUX_ADAPTER_HANDLE handle = nullptr;
    unsigned runs = 0;
};

// Every fault at its positions, alternating between two images that differ
// in every unit; after a success the other image is next.
template <typename Write>
void Sweep(uint32_t size, const std::vector<uint64_t>& dropped, Write&& write, unsigned& runs, const char* row) {
    bool toward_second = true;
    // Each fault run starts from the other image whole, so that every unit
    // it writes differs and each fault is met: the write fails, but for a
    // dropped write past the last one the store takes. After a failure a
    // sound write puts the other image back whole.
    auto once = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
        const bool written = write(toward_second, faults, what);
        EXPECT_TRUE(!written || faults.fail_write_after > size) << what << ": the fault was not met";
        if (written)
            toward_second = !toward_second;
        else
            EXPECT_TRUE(write(!toward_second, {}, "sound, after: " + what));
    };
    for (uint32_t u : FaultPositions(size)) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(u);
        once(faults, "unit " + std::to_string(u) + " keeps its value");
    }
    for (uint64_t n : dropped) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        once(faults, "write " + std::to_string(n) + " dropped");
    }
    once({.writes_fail = true}, "no write taken");
    once({.busy = true}, "busy for ever");
    // Sound again, the store takes the image.
    ASSERT_TRUE(write(toward_second, {}, "no fault after the faults"));
    std::printf("%s: %u runs\n", row, runs);
}

TEST_P(MinorStoreSweep, NoFailedWriteIsAnsweredAsWritten) {
    if (GetParam().flash) {
        ASSERT_NE(board->flash_bytes(), nullptr);
        std::vector<uint8_t> first(kFlashImageBytes), second(kFlashImageBytes);
        // No byte is 0xFF, which the writer skips as erased already: each
        // byte is one program.
        for (UINT32 i = 0; i < kFlashImageBytes; ++i) {
            first[i] = static_cast<uint8_t>((i * 7 + 1) % 0xFF);
            second[i] = static_cast<uint8_t>((first[i] + 1) % 0xFF);
        }
        // Without a fault each image is written exactly.
        ASSERT_TRUE(WriteFlash(first, {}, "no fault"));
        ASSERT_TRUE(WriteFlash(second, {}, "no fault, back"));
        Sweep(
            kFlashImageBytes, {1u, 2u, 3u, 17u, kFlashImageBytes / 2, kFlashImageBytes},
            [&](bool to_second, const sim::NvmFaultSettings& faults, const std::string& what) {
                return WriteFlash(to_second ? first : second, faults, what);
            },
            runs, GetParam().name);
        return;
    }
    const uint32_t size = static_cast<uint32_t>(board->nvm()->size());
    // Two images that differ from each other in every word; each is first
    // written without a fault, and then stands as the NVM holds it (with
    // the checksum and any CRC word the library computes).
    std::vector<uint16_t> first = *board->nvm(), second = *board->nvm();
    for (uint32_t w = 0; w < size; ++w) {
        first[w] = static_cast<uint16_t>(first[w] ^ 0x5AA5);
        second[w] = static_cast<uint16_t>(second[w] ^ 0xA55A);
    }
    ASSERT_TRUE(WriteNvm(first, {}, "no fault", true));
    first = *board->nvm();
    ASSERT_TRUE(WriteNvm(second, {}, "no fault, back", true));
    second = *board->nvm();
    ASSERT_TRUE(WriteNvm(first, {}, "no fault, again"));
    ASSERT_NE(first, second);
    Sweep(
        size, {1u, 2u, 3u, 17u, size / 2, size, size + 1},
        [&](bool to_second, const sim::NvmFaultSettings& faults, const std::string& what) {
            return WriteNvm(to_second ? second : first, faults, what);
        },
        runs, GetParam().name);
}

const Row kRows[] = {
    {"fennic_nvm_64", {{"kind", "fennic"}}, false},
    // An ASF-capable chipset part (device 1050): its 256-word NVM carries
    // the manageability CRC in word 0xF7.
    {"fennic_nvm_256_asf", {{"kind", "fennic"}, {"device_id", "1050"}, {"nvm_words", 256}}, false},
    {"sorvel_nvm", {{"kind", "sorvel"}}, false},
    {"fennic_flash", {{"kind", "fennic"}}, true},
    {"sorvel_flash", {{"kind", "sorvel"}}, true},
};

INSTANTIATE_TEST_SUITE_P(MinorBoards, MinorStoreSweep, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
} // namespace store_sweep_minor_test
