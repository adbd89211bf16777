// The 40-gigabit family's stores made to fail, each on its road (the rules
// of tests/families/store_sweep.h):
//   - the shadow RAM through the firmware's NVM update commands, the
//     updates refused, never answered, answered with an error or
//     completed with an error event (the words themselves are swept by
//     nvm_sweep_test.cpp);
//   - the shadow RAM's flash banks through the same updates, with the
//     chip's faults in the valid bank's rewrite and in the commit into the
//     other bank;
//   - a module of the flash through the firmware's module updates (its
//     staging area erased, the module sent in 4 KB updates, the staged copy
//     put in place), with the chip's faults, the NVM resource withheld and
//     the firmware's faults; paired with HuxVerifyFlash over the module;
//   - the flash of a blank NVM written directly (bytes through the EMP's
//     write register, the checksum's sector rewritten through the window),
//     with the chip's faults set through the machine file's flash fields;
//     paired with HuxVerifyFlash over the image.
// A fresh machine or board for every row; the runs of a row share it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/machine.h"
#include "machines/machine_fortygig.h"
#include "tests/families/store_sweep.h"
#include "tests/fortygig/fortygig_nvm/flash_fixture.h"
#include "tests/support/bus_fixture.h"

namespace store_sweep_fortygig_test {
namespace {

using hux_test::store_sweep::CheckWrite;
using hux_test::store_sweep::FaultPositions;
namespace rc = sim::admin_rc;

// ---- a machine board of the "fortygig" kind -----------------------------------------------

class MachineBoardSweep : public hux_test::store_sweep::MachineSweep {
  protected:
    // One function of the kind on bus 2, opened.
    HUX_ADAPTER_HANDLE Open(bool blank) {
        nlohmann::json entry = {{"kind", "fortygig"}, {"name", "board"}, {"bus", 2}, {"functions", 1}};
        if (blank)
            entry["blank_nvm"] = true;
        std::string error;
        board = static_cast<sim::FortygigMachineBoard*>(machine->add_board(entry, error));
        EXPECT_NE(board, nullptr) << error;
        if (board == nullptr)
            return nullptr;
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(SimMachineTest::Open(board->functions().front(), &handle), 0u);
        return handle;
    }
    sim::FortygigFirmware& Firmware() { return board->registers.front()->firmware(); }

    sim::FortygigMachineBoard* board = nullptr;
};

// ---- the shadow RAM through the firmware --------------------------------------------------

// A fault of the firmware's NVM update commands. One that stalls the admin
// queue (a command never answered) gets a board of its own; the others are
// cleared after their run.
struct FirmwareFault {
    const char* name;
    std::function<void(sim::FortygigFirmware&)> set;
    bool stalls = false;
};

void ClearFirmwareFaults(sim::FortygigFirmware& firmware) {
    firmware.clear_faults();
    firmware.settings().update_event_retval = 0;
    firmware.settings().erase_event_retval = 0;
}

const FirmwareFault kShadowRamFaults[] = {
    {"every update refused", [](sim::FortygigFirmware& f) { f.fault(0x0703).retval = rc::kEacces; }},
    {"three updates refused as busy", [](sim::FortygigFirmware& f) { f.fault(0x0703).busy = 3; }},
    {"every update refused as read-only", [](sim::FortygigFirmware& f) { f.fault(0x0703).retval = rc::kEperm; }},
    {"every update answered with an error", [](sim::FortygigFirmware& f) { f.fault(0x0703).retval = rc::kEio; }},
    {"every update completed by an error event",
     [](sim::FortygigFirmware& f) { f.settings().update_event_retval = rc::kEio; }},
    {"the NVM resource answered again and again", [](sim::FortygigFirmware& f) { f.fault(0x0008).again = 1000; }},
    {"an update never answered", [](sim::FortygigFirmware& f) { f.fault(0x0703).never = true; }, true},
};

class ShadowRamThroughTheFirmware : public MachineBoardSweep {
  protected:
    // Two images, each as the board holds it after a clean write (its
    // pointer words and checksum as the library leaves them).
    void Prepare(HUX_ADAPTER_HANDLE handle) {
        images[0] = *board->nvm();
        images[1] = images[0];
        for (uint32_t w : FaultPositions(static_cast<uint32_t>(images[1].size())))
            if (w > 0x3F && w != images[0][0x2F] && w != images[0][0x3E])
                images[1][w] = static_cast<uint16_t>(images[1][w] ^ 0x5AA5);
        for (int i : {1, 0}) {
            ASSERT_EQ(Write(handle, images[i]), 0u);
            images[i] = *board->nvm();
        }
        ASSERT_NE(images[0], images[1]);
    }
    static HUX_STATUS Write(HUX_ADAPTER_HANDLE handle, std::vector<uint16_t>& image) {
        return HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, nullptr);
    }
    // The image the board does not hold, written under the fault.
    void WriteWith(HUX_ADAPTER_HANDLE handle, const FirmwareFault& fault) {
        SCOPED_TRACE(fault.name);
        const std::vector<uint16_t> before = *board->nvm();
        std::vector<uint16_t> image = images[before == images[0] ? 1 : 0];
        fault.set(Firmware());
        const HUX_STATUS status = Write(handle, image);
        ClearFirmwareFaults(Firmware());
        CheckWrite(before, *board->nvm(), image, 0, status);
    }
    std::vector<uint16_t> images[2];
};

TEST_F(ShadowRamThroughTheFirmware, NoFailedUpdateIsAnsweredAsWritten) {
    HUX_ADAPTER_HANDLE handle = Open(false);
    ASSERT_NE(handle, nullptr);
    Prepare(handle);
    for (const FirmwareFault& fault : kShadowRamFaults)
        if (!fault.stalls)
            WriteWith(handle, fault);
    std::vector<uint16_t> image = images[*board->nvm() == images[0] ? 1 : 0];
    EXPECT_EQ(Write(handle, image), 0u);
    EXPECT_EQ(*board->nvm(), image) << "written after the faults";
}

TEST_F(ShadowRamThroughTheFirmware, AnUpdateNeverAnsweredIsAFailure) {
    HUX_ADAPTER_HANDLE handle = Open(false);
    ASSERT_NE(handle, nullptr);
    Prepare(handle);
    for (const FirmwareFault& fault : kShadowRamFaults)
        if (fault.stalls)
            WriteWith(handle, fault);
}

// ---- the shadow RAM's flash banks under the chip's faults ----------------------------------

constexpr uint32_t kBankBytes = 0x10000;

// A board with the builder's 8 MB flash behind its window, its shadow RAM
// loaded from bank 1. An image write sends the shadow RAM in updates, which
// the firmware carries into the valid bank sector by sector, and ends with
// the checksum's update, which (with the commit set) the firmware commits
// into the other bank. The store checked is the valid bank, byte by byte:
// what the board loads at its next power-up.
class ShadowRamOnTheChip : public fortygig_nvm_test::FlashBoardTest {
  protected:
    HUX_ADAPTER_HANDLE OpenFlashBoard(bool commit) {
        sim::FortygigBoardConfig config;
        config.flash_strap |= 0x8u | 7u << 6;
        AddFlashBoard(config, sim::BuildFortygigFlash());
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = OpenBoard();
        board->firmware().settings().commit_to_other_bank = commit;
        return handle;
    }
    uint32_t ValidBank() const {
        return (flash->bytes()[0] & 0xC0u) == 0x40u            ? 0
               : (flash->bytes()[kBankBytes] & 0xC0u) == 0x40u ? kBankBytes
                                                               : 2 * kBankBytes;
    }
    std::vector<uint8_t> Bank(uint32_t at) const {
        return {flash->bytes().begin() + at, flash->bytes().begin() + at + kBankBytes};
    }
    std::vector<uint8_t> Bank() const { return Bank(ValidBank()); }
    static std::vector<uint8_t> Bytes(const std::vector<uint16_t>& words) {
        std::vector<uint8_t> bytes(2 * words.size());
        for (size_t w = 0; w < words.size(); ++w) {
            bytes[2 * w] = static_cast<uint8_t>(words[w]);
            bytes[2 * w + 1] = static_cast<uint8_t>(words[w] >> 8);
        }
        return bytes;
    }
    static HUX_STATUS Write(HUX_ADAPTER_HANDLE handle, std::vector<uint16_t> image) {
        return HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, nullptr);
    }
    // Two images, each as the valid bank holds it after a clean write.
    void Prepare(HUX_ADAPTER_HANDLE handle) {
        images[0] = board->nvm();
        images[1] = images[0];
        for (uint32_t w : FaultPositions(static_cast<uint32_t>(images[1].size())))
            if (w > 0x3F && w != images[0][0x2F] && w != images[0][0x3E])
                images[1][w] = static_cast<uint16_t>(images[1][w] ^ 0x5AA5);
        for (int i : {1, 0}) {
            ASSERT_EQ(Write(handle, images[i]), 0u);
            images[i] = board->nvm();
            ASSERT_EQ(Bank(), Bytes(images[i])) << "the valid bank holds the image written";
        }
        ASSERT_NE(images[0], images[1]);
    }
    // The image the bank does not hold, written with the chip's faults as
    // `set` puts them; the flash outside the two banks never changes, nor
    // (without the commit) the bank that is not valid. Answers whether the
    // bank holds the image.
    bool WriteWith(HUX_ADAPTER_HANDLE handle, const std::function<void(sim::SpiFlash&)>& set, bool commit,
                   const std::string& what) {
        SCOPED_TRACE(what);
        const uint32_t valid_before = ValidBank();
        const std::vector<uint8_t> before = Bank(), whole = flash->bytes();
        const int next = before == Bytes(images[0]) ? 1 : 0;
        set(*flash);
        const HUX_STATUS status = Write(handle, images[next]);
        flash->write_faults() = {};
        flash->set_busy_forever(false);
        const std::vector<uint8_t>& after = flash->bytes();
        EXPECT_TRUE(std::equal(after.begin() + (commit ? 2 : 1) * kBankBytes, after.end(),
                               whole.begin() + (commit ? 2 : 1) * kBankBytes))
            << "a flash byte outside the banks changed";
        // A run that lost the valid bank's marker (its sector erased, the
        // marker's program dropped) is checked on that bank, which then
        // gets its marker back by hand, as a repair would.
        const uint32_t at = ValidBank() < 2 * kBankBytes ? ValidBank() : valid_before;
        const bool holds =
            CheckWrite<uint8_t>(before, Bank(at), Bytes(images[next]), 0, status, nullptr, uint8_t{0xFF});
        if (ValidBank() >= 2 * kBankBytes) {
            EXPECT_NE(status, 0u) << "success answered with no bank valid";
            flash->bytes()[at] = before[0];
        }
        return holds;
    }
    // The chip's faults during the image write: a byte of the valid bank or
    // of the other one that programs and erases leave as it is (the control
    // word's, the checksum's, a sector's first and last), the n-th program
    // dropped (the first sector's first byte, the second sector's, the
    // last sector's end; inside the commit: its first bytes, its middle),
    // no
    // write taken, busy for ever after the next program or erase; then the
    // board written with no fault.
    void Sweep(bool commit) {
        HUX_ADAPTER_HANDLE handle = OpenFlashBoard(commit);
        ASSERT_NE(handle, nullptr);
        Prepare(handle);
        // Without the commit the valid bank's bytes; with it the other
        // bank's, and one of the valid bank's that the commit passes by.
        const std::vector<uint32_t> kept = commit ? std::vector<uint32_t>{kBankBytes, kBankBytes + 0x2000, 0x8001}
                                                  : std::vector<uint32_t>{0, 2 * 0x3F, 0x8001, 0xFFFF};
        for (uint32_t k : kept) {
            const uint32_t at = ValidBank() ^ k;
            WriteWith(
                handle, [at](sim::SpiFlash& f) { f.write_faults().read_only_word = static_cast<int>(at); }, commit,
                "byte " + std::to_string(at) + " keeps its value");
        }
        const std::vector<uint64_t> dropped =
            commit ? std::vector<uint64_t>{1, 0x11001, 0x18000} : std::vector<uint64_t>{1, 0x1001, 0x10000};
        for (uint64_t n : dropped)
            WriteWith(
                handle, [n](sim::SpiFlash& f) { f.write_faults().fail_countdown = n; }, commit,
                "program " + std::to_string(n) + " dropped");
        WriteWith(
            handle, [](sim::SpiFlash& f) { f.write_faults().writes_fail = true; }, commit, "no write taken");
        WriteWith(
            handle, [](sim::SpiFlash& f) { f.set_busy_forever(true); }, commit, "busy for ever");
        EXPECT_TRUE(WriteWith(
            handle, [](sim::SpiFlash&) {}, commit, "no fault after the faults"));
    }
    std::vector<uint16_t> images[2];
};

TEST_F(ShadowRamOnTheChip, TheValidBanksFaultsAreAnswered) { Sweep(false); }

TEST_F(ShadowRamOnTheChip, TheCommitsFaultsAreAnswered) { Sweep(true); }

// ---- a module of the flash through the firmware ---------------------------------------------

constexpr uint32_t kModuleBytes = 0x2000; // the EMP global module
constexpr uint32_t kSecondFreeAreaWord = 70;
// A module has no checksum or pointer words: its first and last bytes,
// the flash's page edges and the updates' 4 KB edges, and a spread.
constexpr uint32_t kModulePositions[] = {0,      1,      0xFF,   0x100,  0x4D3,  0x9A7,  0xFFF,
                                         0x1000, 0x1001, 0x15B1, 0x1A2F, 0x1EEE, 0x1FFE, 0x1FFF};

class FlashThroughTheFirmware : public fortygig_nvm_test::FlashBoardTest {
  public:
    std::vector<uint8_t> Module() const {
        return {flash->bytes().begin() + module_at, flash->bytes().begin() + module_at + kModuleBytes};
    }

  protected:
    // The builder's 8 MB flash behind its window, the NVM programmed.
    HUX_ADAPTER_HANDLE OpenFlashBoard() {
        sim::FortygigBoardConfig config;
        config.flash_strap |= 0x8u | 7u << 6;
        AddFlashBoard(config, sim::BuildFortygigFlash());
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = OpenBoard();
        const std::vector<uint16_t>& words = board->nvm();
        module_at = static_cast<uint32_t>(words[9] & 0x7FFFu) * 4096;
        staging_at = static_cast<uint32_t>(words[kSecondFreeAreaWord] & 0x7FFFu) * 4096;
        staging_bytes = static_cast<uint32_t>(words[kSecondFreeAreaWord + 1]) * 4096;
        return handle;
    }
    static std::vector<uint8_t> Pattern(uint8_t seed) {
        std::vector<uint8_t> bytes(kModuleBytes);
        for (uint32_t i = 0; i < kModuleBytes; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
        return bytes;
    }
    // Writes `image` as the module and checks the call: the module holds the
    // image or its old bytes (or erased ones), the verify finds a success
    // that left a difference, and nothing outside the module and its
    // staging area changed. Answers whether the module holds the image.
    bool Update(HUX_ADAPTER_HANDLE handle, std::vector<uint8_t> image, const std::string& what) {
        SCOPED_TRACE(what);
        const std::vector<uint8_t> before = flash->bytes();
        const std::vector<uint8_t> module_before = Module();
        const HUX_STATUS status =
            HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, image.data(), static_cast<UINT32>(image.size()));
        flash->write_faults() = {};
        flash->set_busy_forever(false);
        board->nvm_store().grant_withheld = false;
        // Outside the module and its staging area nothing changed.
        const std::vector<uint8_t>& after = flash->bytes();
        const uint32_t first = std::min(module_at, staging_at), second = std::max(module_at, staging_at);
        const uint32_t first_end = first + (first == module_at ? kModuleBytes : staging_bytes);
        const uint32_t second_end = second + (second == module_at ? kModuleBytes : staging_bytes);
        auto same = [&](size_t from, size_t to) {
            return std::equal(after.begin() + from, after.begin() + to, before.begin() + from);
        };
        EXPECT_TRUE(same(0, first) && same(first_end, second) && same(second_end, after.size()))
            << "a flash byte outside the module and its staging area changed";
        return CheckWrite<uint8_t>(
            module_before, Module(), image, 0, status,
            [&] {
                UINT32 fail = 0;
                return HuxVerifyFlash(handle, module_at, image.data(), kModuleBytes, &fail, nullptr) != 0;
            },
            uint8_t{0xFF});
    }

    uint32_t module_at = 0, staging_at = 0, staging_bytes = 0;
};

// The chip's faults: a byte of the module or of its staging area that
// programs and erases leave as it is, the n-th program dropped (the
// staging copy's bytes first, then the copy into place), no write taken,
// busy for ever after the next program or erase; the NVM resource never
// granted. Each write alternates between two images; after a failure the
// same image is written again.
TEST_F(FlashThroughTheFirmware, TheChipsFaultsAreAnsweredOrFoundByTheVerify) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    ASSERT_GE(staging_bytes, kModuleBytes);
    const std::vector<uint8_t> images[2] = {Pattern(0x11), Pattern(0x8E)};
    int next = 0;
    auto write = [&](const std::string& what) {
        if (Update(handle, images[next], what))
            next ^= 1;
    };
    write("no fault");
    write("no fault, back");
    UINT32 fail = 0;
    ASSERT_EQ(
        HuxVerifyFlash(handle, module_at, const_cast<UINT8*>(images[next ^ 1].data()), kModuleBytes, &fail, nullptr),
        0u)
        << "the verify passes the module written";
    for (uint32_t p : kModulePositions) {
        flash->write_faults().read_only_word = static_cast<int>(module_at + p);
        write("module byte " + std::to_string(p) + " keeps its value");
    }
    for (uint32_t p : {0u, 0xFFFu, 0x1000u, kModuleBytes - 1}) {
        flash->write_faults().read_only_word = static_cast<int>(staging_at + p);
        write("staging byte " + std::to_string(p) + " keeps its value");
    }
    for (uint64_t n : {1u, 2u, 4096u, 4097u, kModuleBytes, kModuleBytes + 1, 2 * kModuleBytes}) {
        flash->write_faults().fail_countdown = n;
        write("program " + std::to_string(n) + " dropped");
    }
    flash->write_faults().writes_fail = true;
    write("no write taken");
    board->nvm_store().grant_withheld = true;
    write("NVM resource withheld");
    flash->set_busy_forever(true);
    write("busy for ever");
    write("no fault after the faults");
    EXPECT_EQ(Module(), images[next ^ 1]) << "the last image";
}

const FirmwareFault kModuleFaults[] = {
    {"the erase refused", [](sim::FortygigFirmware& f) { f.fault(0x0702).retval = rc::kEacces; }},
    {"the erase completed by an error event",
     [](sim::FortygigFirmware& f) { f.settings().erase_event_retval = rc::kEio; }},
    {"every update refused", [](sim::FortygigFirmware& f) { f.fault(0x0703).retval = rc::kEacces; }},
    {"every update answered with an error", [](sim::FortygigFirmware& f) { f.fault(0x0703).retval = rc::kEio; }},
    {"every update completed by an error event",
     [](sim::FortygigFirmware& f) { f.settings().update_event_retval = rc::kEio; }},
    {"the erase never answered", [](sim::FortygigFirmware& f) { f.fault(0x0702).never = true; }, true},
    {"an update never answered", [](sim::FortygigFirmware& f) { f.fault(0x0703).never = true; }, true},
};

// The firmware's faults on the module's erase and updates; each fault that
// stalls the queue on a board of its own.
TEST_F(FlashThroughTheFirmware, TheFirmwaresFaultsAreAnswered) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> images[2] = {Pattern(0x11), Pattern(0x8E)};
    int next = 0;
    for (const FirmwareFault& fault : kModuleFaults) {
        if (fault.stalls)
            continue;
        fault.set(board->firmware());
        const bool written = Update(handle, images[next], fault.name);
        ClearFirmwareFaults(board->firmware());
        if (written)
            next ^= 1;
    }
}

// A stalled queue fails the update, on a board of its own.
void NeverAnswered(FlashThroughTheFirmware& test, HUX_ADAPTER_HANDLE handle, sim::FortygigFirmware& firmware,
                   const std::string& name, std::vector<uint8_t>& image) {
    for (const FirmwareFault& fault : kModuleFaults)
        if (fault.stalls && name == fault.name) {
            SCOPED_TRACE(fault.name);
            fault.set(firmware);
            const std::vector<uint8_t> before = test.Module();
            const HUX_STATUS status =
                HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, image.data(), kModuleBytes);
            CheckWrite<uint8_t>(before, test.Module(), image, 0, status, nullptr, uint8_t{0xFF});
            EXPECT_NE(status, 0u);
        }
}

TEST_F(FlashThroughTheFirmware, AnEraseNeverAnsweredIsAFailure) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = Pattern(0x3C);
    NeverAnswered(*this, handle, board->firmware(), "the erase never answered", image);
}

TEST_F(FlashThroughTheFirmware, AnUpdateNeverAnsweredIsAFailure) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = Pattern(0x3C);
    NeverAnswered(*this, handle, board->firmware(), "an update never answered", image);
}

// ---- the flash of a blank NVM, written directly ---------------------------------------------

constexpr uint32_t kBlankFlashBytes = 0x200000;
// The swept images cover both basic banks (the rest of the flash stays
// erased): their faults at the first bytes, the banks' markers, the
// checksum, page and sector edges and a spread, at a cost where the verify
// of a success reads the whole image byte by byte.
constexpr uint32_t kSweptBytes = 0x20000;
constexpr uint32_t kSkipPreservation = 0x2, kSkipErase = 0x1;

class BlankFlashSweep : public MachineBoardSweep {
  protected:
    const std::vector<uint8_t>& Flash() { return *board->flash_bytes(); }

    // Writes `image` with `faults` on the flash chip (through the machine
    // file's fields) and checks the call; the verify is asked over the
    // image as the call left it. Answers whether the flash holds it.
    bool WriteWith(HUX_ADAPTER_HANDLE handle, const std::vector<uint8_t>& written, const sim::NvmFaultSettings& faults,
                   UINT32 flags, const std::string& what) {
        SCOPED_TRACE(what);
        std::string refused;
        EXPECT_TRUE(board->set_flash_faults(faults, refused)) << refused;
        const std::vector<uint8_t> before = Flash();
        std::vector<uint8_t> image = written;
        const HUX_STATUS status =
            HuxWriteFlashImageEx(handle, image.data(), static_cast<UINT32>(image.size()), flags, nullptr);
        EXPECT_TRUE(board->set_flash_faults({}, refused));
        ++runs;
        // Past the image's end the flash is compared whole; the image's bytes
        // by the sweep's rules.
        const size_t end = image.size();
        EXPECT_TRUE(std::equal(before.begin() + end, before.end(), Flash().begin() + end))
            << "a byte past the image changed (status " << std::hex << status << ")";
        const std::vector<uint8_t> before_image(before.begin(), before.begin() + end);
        const std::vector<uint8_t> after_image(Flash().begin(), Flash().begin() + end);
        return CheckWrite<uint8_t>(
            before_image, after_image, image, 0, status,
            [&] {
                UINT32 fail = 0;
                return HuxVerifyFlash(handle, 0, image.data(), static_cast<UINT32>(image.size()), &fail, nullptr) != 0;
            },
            uint8_t{0xFF});
    }

    // The board's shadow RAM alone in an otherwise erased flash of `size`
    // bytes, marked past the first bank at the fault positions with `mark`
    // (a byte no bank marker reads as valid).
    std::vector<uint8_t> Image(uint8_t mark, uint32_t size = kSweptBytes) {
        std::vector<uint16_t> ram(board->nvm()->begin(), board->nvm()->end());
        std::vector<std::pair<uint32_t, uint8_t>> marks;
        for (uint32_t p : FaultPositions(kSweptBytes))
            if (p >= 0x10000)
                marks.emplace_back(p, mark);
        std::vector<uint8_t> bytes = fortygig_nvm_test::SparseFlashOf(std::move(ram), kBlankFlashBytes, marks);
        bytes.resize(size);
        return bytes;
    }

    static uint32_t Programmed(const std::vector<uint8_t>& image) {
        return static_cast<uint32_t>(std::count_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; }));
    }

    // The whole flash written once with the swept image's bytes, and the
    // verify shown to pass it.
    void Prepare(HUX_ADAPTER_HANDLE handle) {
        std::vector<uint8_t> whole = Image(0x25, kBlankFlashBytes);
        ASSERT_TRUE(WriteWith(handle, whole, {}, kSkipPreservation, "the whole flash"));
        UINT32 fail = 0;
        ASSERT_EQ(HuxVerifyFlash(handle, 0, whole.data(), kSweptBytes, &fail, nullptr), 0u)
            << "the verify passes the image written";
    }

    unsigned runs = 0;
};

// Without preservation: the image is written byte by byte after a whole
// erase. Every fault position gets a byte the chip keeps; the n-th program
// is dropped; no write taken; the lines' grant withheld (the window does
// not need it); busy for ever after the next program (with the erase
// skipped: a chip stuck in its erase has the erase's 400 s poll run ten
// times).
TEST_F(BlankFlashSweep, EveryChipFaultIsAnsweredOrFoundByTheVerify) {
    HUX_ADAPTER_HANDLE handle = Open(true);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Flash().size(), kBlankFlashBytes);
    Prepare(handle);
    const std::vector<uint8_t> images[2] = {Image(0x9A), Image(0x25)};
    int next = 0;
    auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what, UINT32 flags = kSkipPreservation) {
        if (WriteWith(handle, images[next], faults, flags, what))
            next ^= 1;
    };
    write({}, "no fault");
    for (uint32_t p : FaultPositions(kSweptBytes)) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(p);
        write(faults, "byte " + std::to_string(p) + " keeps its value");
    }
    const uint32_t programmed = Programmed(images[0]);
    for (uint64_t n : {1u, 2u, 0x40u, 0x1000u, programmed / 2, programmed}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write(faults, "program " + std::to_string(n) + " dropped");
    }
    write({.writes_fail = true}, "no write taken");
    write({.grant_withheld = true}, "grant withheld");
    write({.busy = true}, "busy for ever", kSkipPreservation | kSkipErase);
    const int last = next;
    write({}, "no fault after the faults");
    EXPECT_TRUE(std::equal(images[last].begin(), images[last].end(), Flash().begin())) << "the last image";
    RecordProperty("runs", static_cast<int>(runs));
}

// With preservation over a programmed flash: the adapter's MAC addresses go
// into the image and the checksum's sector (sector 0, with the bank's
// valid marker in byte 0) is rewritten through the window after the image:
// a program dropped there leaves its byte erased, which the write cannot
// see and the verify finds. The two images differ only past the first bank,
// so the checksum and the sector stay the image's. A flash left with no
// valid bank refuses the next preserving write before it touches anything
// (the adapter's addresses cannot be found); a write without preservation
// puts it right, as a user would.
TEST_F(BlankFlashSweep, TheChecksumSectorsRewriteIsAnsweredOrFoundByTheVerify) {
    HUX_ADAPTER_HANDLE handle = Open(true);
    ASSERT_NE(handle, nullptr);
    Prepare(handle);
    const std::vector<uint8_t> images[2] = {Image(0x9A), Image(0x25)};
    int next = 0;
    auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
        if (WriteWith(handle, images[next], faults, 0, what)) {
            next ^= 1;
            return;
        }
        ASSERT_TRUE(WriteWith(handle, images[next], {}, kSkipPreservation, what + ", put right"));
        next ^= 1;
    };
    write({}, "no fault");
    const uint32_t programmed = Programmed(images[0]);
    for (uint32_t in_sector : {0u, 1u, 0x7Eu, 0x7Fu, 0xFFFu}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = programmed + 1 + in_sector;
        write(faults, "sector 0's byte " + std::to_string(in_sector) + " dropped in its rewrite");
    }
    for (uint32_t p : {0u, 0x7Eu}) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(p);
        write(faults, "byte " + std::to_string(p) + " keeps its value");
    }
    write({.writes_fail = true}, "no write taken");
    const int last = next;
    write({}, "no fault after the faults");
    EXPECT_TRUE(std::equal(images[last].begin(), images[last].end(), Flash().begin())) << "the last image";
}

} // namespace
} // namespace store_sweep_fortygig_test
