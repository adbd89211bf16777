// The newest family's stores written whole while they fail (the rules are
// store_sweep.h's): the shadow RAM by the firmware's NVM updates
// (HuxWriteEepromImage; the sweep of every family's NVM covers its first
// 512 words, this one the piece edges and the last words), a flash module
// by the firmware's erase and updates (HuxUpdateFlashModule), and in debug
// mode the whole flash through the SPI flash controller (HuxWriteFlashImage,
// paired with HuxVerifyFlash). The faults are the machine board's
// (set_nvm_faults, set_flash_faults: a byte the part keeps, the n-th
// program lost, nothing taken, the NVM lock held elsewhere, the flash busy
// for ever) and the firmware's own (an update refused, answered with an
// error, never answered, never confirmed). Each road runs on one board,
// fault after fault, writing the image the store does not hold; a fault
// that stops the admin queue gets a board of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/machine.h"
#include "machines/machine_newest.h"
#include "tests/families/store_sweep.h"
#include "models/newest/newest_board.h"
#include "tests/support/bus_fixture.h"

namespace store_sweep_newest_test {
namespace {

using hux_test::store_sweep::CheckWrite;
using hux_test::store_sweep::FaultPositions;

constexpr uint16_t kNvmUpdate = 0x0703, kNvmErase = 0x0702;
constexpr uint16_t kEio = 5, kEacces = 10;
// The NVM module of the board's image: 16 KB at 0x40000 (shadow-RAM words
// 66 and 67).
constexpr uint32_t kModuleStart = 0x40000, kModuleBytes = 0x4000;
// A flash that holds it (and the option ROM below it), small enough to be
// copied after every run.
constexpr uint32_t kModuleFlash = 0x80000;

class NewestStoreSweep : public hux_test::store_sweep::MachineSweep {
  protected:
    // A board alone on the machine, opened with the programs' flags.
    HUX_ADAPTER_HANDLE OpenBoard(nlohmann::json entry) {
        entry["kind"] = "newest";
        entry["name"] = "board";
        entry["bus"] = 2;
        std::string error;
        board = static_cast<sim::NewestMachineBoard*>(machine->add_board(entry, error));
        EXPECT_NE(board, nullptr) << error;
        if (board == nullptr)
            return nullptr;
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(board->functions().front(), &handle), 0u);
        return handle;
    }

    sim::NewestFirmware& Firmware() { return board->model->firmware(); }
    std::vector<uint16_t> Words() { return *board->nvm(); }
    std::vector<uint8_t> Bytes() { return *board->flash_bytes(); }

    // One fault's run: the faults set, the write made, the faults cleared,
    // the store checked. Answers whether the store holds the image.
    template <typename Unit>
    bool Run(const std::string& what, const std::function<void()>& set, const std::function<HUX_STATUS()>& write,
             const std::function<std::vector<Unit>()>& store, const std::vector<Unit>& image, size_t start,
             const std::function<bool()>& verified = nullptr, std::optional<Unit> erased = std::nullopt) {
        SCOPED_TRACE(what);
        const std::vector<Unit> before = store();
        set();
        const HUX_STATUS status = write();
        std::string none;
        EXPECT_TRUE(board->set_flash_faults({}, none));
        Firmware().clear_faults();
        Firmware().set_erase_event_retval(0);
        ++runs;
        return CheckWrite(before, store(), image, start, status, verified, erased);
    }

    // Sets `faults` on the board's part through the machine board.
    std::function<void()> Faults(const sim::NvmFaultSettings& faults, bool nvm) {
        return [this, faults, nvm] {
            std::string refused;
            EXPECT_TRUE(nvm ? board->set_nvm_faults(faults, refused) : board->set_flash_faults(faults, refused))
                << refused;
        };
    }
    std::function<void()> UpdateAnswers(uint16_t retval) {
        return [this, retval] { Firmware().fault(kNvmUpdate).retval = retval; };
    }

    sim::NewestMachineBoard* board = nullptr;
    unsigned runs = 0;
};

// Two images of a store that differ at every unit but `keep` of them at
// the start (the bank's control byte and the shadow RAM's structure words).
template <typename Unit> std::vector<Unit> Changed(const std::vector<Unit>& from, size_t keep, Unit mask) {
    std::vector<Unit> changed = from;
    for (size_t u = keep; u < changed.size(); ++u)
        changed[u] = static_cast<Unit>(changed[u] ^ mask);
    return changed;
}

TEST_F(NewestStoreSweep, TheShadowRamByTheFirmwaresUpdates) {
    HUX_ADAPTER_HANDLE handle = OpenBoard(nlohmann::json::object());
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t> images[2] = {Words(), {}};
    const uint32_t words = static_cast<uint32_t>(images[0].size());
    images[1] = Changed<uint16_t>(images[0], 0x50, 0x5AA5);
    // The checksum word each image takes from the library.
    for (std::vector<uint16_t>& image : images) {
        std::vector<uint8_t> bytes(2 * image.size());
        for (size_t w = 0; w < image.size(); ++w) {
            bytes[2 * w] = static_cast<uint8_t>(image[w]);
            bytes[2 * w + 1] = static_cast<uint8_t>(image[w] >> 8);
        }
        image[63] = sim::NewestShadowChecksum(bytes, words);
    }
    int at = 0; // the image the store holds
    // The image written is the one the store does not hold (at the unit
    // the fault is put at, when there is one).
    auto write = [&](const std::string& what, const std::function<void()>& set,
                     std::optional<size_t> unit = std::nullopt) {
        const int target = unit ? (Words()[*unit] == images[1][*unit] ? 0 : 1) : 1 - at;
        std::vector<uint16_t>& image = images[target];
        const bool done = Run<uint16_t>(
            what, set, [&] { return HuxWriteEepromImage(handle, image.data(), words, TRUE, nullptr); },
            [this] { return Words(); }, image, 0);
        if (done)
            at = target;
        return done;
    };
    ASSERT_TRUE(write("no fault", [] {}));
    ASSERT_TRUE(write("no fault, back", [] {}));
    // A word the part keeps (its low byte), at the piece edges, the
    // checksum and the last words.
    for (uint32_t w : {0x50u, 63u, 2047u, 2048u, 4096u, words - 1}) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(w);
        write("word " + std::to_string(w) + " keeps its value", Faults(faults, true), w);
    }
    for (uint64_t n : {1u, 16u, 17u, 257u}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write("program " + std::to_string(n) + " lost", Faults(faults, true));
    }
    write("no write taken", Faults({.writes_fail = true}, true));
    write("the NVM lock held elsewhere", Faults({.grant_withheld = true}, true));
    write("busy for ever", Faults({.busy = true}, true));
    write("the update refused", UpdateAnswers(kEacces));
    write("the update answered with an error", UpdateAnswers(kEio));
    write("the update never confirmed", [this] { Firmware().fault(kNvmUpdate).no_event = true; });
    EXPECT_TRUE(write("no fault after the faults", [] {}));
    RecordProperty("runs", static_cast<int>(runs));
}

TEST_F(NewestStoreSweep, AFlashModuleByTheFirmwaresEraseAndUpdates) {
    HUX_ADAPTER_HANDLE handle = OpenBoard({{"flash_size", kModuleFlash}});
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashModuleSize(handle, HUX_FLASH_MODULE_NVM, &size), 0u);
    ASSERT_EQ(size, kModuleBytes);
    const std::vector<uint8_t> flash = Bytes();
    std::vector<uint8_t> images[2] = {
        std::vector<uint8_t>(flash.begin() + kModuleStart, flash.begin() + kModuleStart + kModuleBytes), {}};
    images[1] = Changed<uint8_t>(images[0], 0, 0x5A);
    int at = 0;
    auto module = [this] {
        const std::vector<uint8_t> all = Bytes();
        return std::vector<uint8_t>(all.begin() + kModuleStart, all.begin() + kModuleStart + kModuleBytes);
    };
    auto write = [&](const std::string& what, const std::function<void()>& set,
                     std::optional<size_t> unit = std::nullopt) {
        const int target = unit ? (module()[*unit] == images[1][*unit] ? 0 : 1) : 1 - at;
        std::vector<uint8_t>& image = images[target];
        const std::vector<uint8_t> outside_before = Bytes();
        const bool done = Run<uint8_t>(
            what, set, [&] { return HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_NVM, image.data(), kModuleBytes); },
            module, image, 0, nullptr, 0xFF);
        // Nothing outside the module changed.
        const std::vector<uint8_t> after = Bytes();
        for (uint32_t b = 0; b < after.size(); ++b)
            if ((b < kModuleStart || b >= kModuleStart + kModuleBytes) && after[b] != outside_before[b]) {
                ADD_FAILURE() << what << ": flash byte " << b << ", outside the module, changed";
                break;
            }
        if (done)
            at = target;
        return done;
    };
    ASSERT_TRUE(write("no fault", [] {}));
    ASSERT_TRUE(write("no fault, back", [] {}));
    for (uint32_t b : FaultPositions(kModuleBytes)) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(kModuleStart + b);
        write("module byte " + std::to_string(b) + " keeps its value", Faults(faults, false), b);
    }
    for (uint64_t n : {1u, 2u, 16u, 17u, 64u}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write("program " + std::to_string(n) + " lost", Faults(faults, false));
    }
    write("no write taken", Faults({.writes_fail = true}, false));
    write("the NVM lock held elsewhere", Faults({.grant_withheld = true}, false));
    write("busy for ever", Faults({.busy = true}, false));
    write("the update refused", UpdateAnswers(kEacces));
    write("the update answered with an error", UpdateAnswers(kEio));
    write("the update never confirmed", [this] { Firmware().fault(kNvmUpdate).no_event = true; });
    write("the erase answered with an error", [this] { Firmware().set_erase_event_retval(kEio); });
    write("the erase refused", [this] { Firmware().fault(kNvmErase).retval = kEacces; });
    EXPECT_TRUE(write("no fault after the faults", [] {}));
    RecordProperty("runs", static_cast<int>(runs));
}

// An update the firmware never answers stops the admin queue at its slot:
// one board for each store it writes.
TEST_F(NewestStoreSweep, AnUpdateNeverAnswered) {
    HUX_ADAPTER_HANDLE handle = OpenBoard(nlohmann::json::object());
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t> image = Changed<uint16_t>(Words(), 0x50, 0x5AA5);
    EXPECT_FALSE(Run<uint16_t>(
        "the shadow RAM's update never answered", [this] { Firmware().fault(kNvmUpdate).never = true; },
        [&] { return HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, nullptr); },
        [this] { return Words(); }, image, 0));
}

TEST_F(NewestStoreSweep, AModuleUpdateNeverAnswered) {
    HUX_ADAPTER_HANDLE handle = OpenBoard({{"flash_size", kModuleFlash}});
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> flash = Bytes();
    std::vector<uint8_t> image = Changed<uint8_t>(
        std::vector<uint8_t>(flash.begin() + kModuleStart, flash.begin() + kModuleStart + kModuleBytes), 0, 0x5A);
    auto module = [this] {
        const std::vector<uint8_t> all = Bytes();
        return std::vector<uint8_t>(all.begin() + kModuleStart, all.begin() + kModuleStart + kModuleBytes);
    };
    EXPECT_FALSE(Run<uint8_t>(
        "the module's update never answered", [this] { Firmware().fault(kNvmUpdate).never = true; },
        [&] { return HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_NVM, image.data(), kModuleBytes); }, module, image,
        0, nullptr, 0xFF));
}

// Debug mode: the whole flash through the SPI flash controller, which
// cannot tell whether the part took a program; the write's success is
// checked by the verify it is paired with.
TEST_F(NewestStoreSweep, TheWholeFlashThroughTheSpiController) {
    HUX_ADAPTER_HANDLE handle = OpenBoard({{"debug_mode", true}, {"flash_size", 0x20000}});
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashSize(handle, &size), 0u);
    ASSERT_EQ(size, 0x20000u);
    // The images are mostly erased bytes, which the write passes over: the
    // first 0x200 bytes, a dword every 0x100 bytes and the last dword.
    std::vector<uint8_t> images[2] = {std::vector<uint8_t>(size, 0xFF), std::vector<uint8_t>(size, 0xFF)};
    for (uint32_t b = 0; b < size; ++b)
        if (b < 0x200 || b % 0x100 < 4 || b >= size - 4) {
            images[0][b] = static_cast<uint8_t>(b * 7 + 1);
            images[1][b] = static_cast<uint8_t>(images[0][b] ^ 0x5A);
        }
    int at = 0;
    auto write = [&](const std::string& what, const std::function<void()>& set,
                     std::optional<size_t> unit = std::nullopt) {
        const int target = unit ? (Bytes()[*unit] == images[1][*unit] ? 0 : 1) : 1 - at;
        std::vector<uint8_t>& image = images[target];
        auto verified = [&] {
            UINT32 failed = 0;
            return HuxVerifyFlash(handle, 0, image.data(), size, &failed, nullptr) == 0xC86A2010u;
        };
        const bool done = Run<uint8_t>(
            what, set, [&] { return HuxWriteFlashImage(handle, image.data(), size, nullptr); },
            [this] { return Bytes(); }, image, 0, verified, 0xFF);
        if (done)
            at = target;
        return done;
    };
    ASSERT_TRUE(write("no fault", [] {}));
    ASSERT_TRUE(write("no fault, back", [] {}));
    for (uint32_t b : {0u, 0x3Fu, 0xFFu, 0x100u, 0x1FFu, 0x1000u, 0x1003u, size - 1}) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(b);
        write("byte " + std::to_string(b) + " keeps its value", Faults(faults, false), b);
    }
    for (uint64_t n : {1u, 2u, 128u, 300u}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write("program " + std::to_string(n) + " lost", Faults(faults, false));
    }
    write("no write taken", Faults({.writes_fail = true}, false));
    write("busy for ever", Faults({.busy = true}, false));
    EXPECT_TRUE(write("no fault after the faults", [] {}));
    RecordProperty("runs", static_cast<int>(runs));
}

} // namespace
} // namespace store_sweep_newest_test
