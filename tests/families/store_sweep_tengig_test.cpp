// The 10-gigabit boards' whole flash chips (third generation: the Pendrow
// layout; fourth: the Rastovel layout), written whole by HuxWriteFlashImage
// on each road the module programs by while the chip fails: a byte it
// leaves as it is, the n-th program dropped, no program or erase taken, the
// chip busy for ever, the ownership and the lines' grant withheld (the
// machine file's flash fields, through set_flash_faults). Roads: the third
// generation through the window, falling back on the serial lines when the
// window does not take a byte; the fourth generation's open flash over the
// serial lines, and its blank flash through the window.
//
// The family pairs its image write with HuxVerifyFlash: a write that
// answers success over a chip that differs from the image must leave a
// difference the verify finds. The third generation's verify passes over
// the shadow-RAM banks (the first 8 KB), so there the write itself must
// answer the failure. Between two images the flash is left as each failure
// left it. Images end on an erase sector's end: the write erases whole
// sectors.
//
// The third generation's NVM words live in a shadow RAM whose commit (the
// flash update the checksum update starts) is the controller's erase of
// the other 4 KB bank of the chip and its programs there, so the chip's
// faults meet it too: an NVM image written by HuxWriteEepromImage while
// the chip leaves a byte of the bank it commits into as it is, drops the
// n-th program of the commit, takes no program or erase, or stays busy for
// ever. The NVM is what the part loads at its next start: the bank EEC
// names the valid one. A write that answers success must leave the image
// there, and a failed one no byte past the image changed and none neither
// its old value, the image's nor erased. The fourth generation's commit is
// the firmware's command into the other 16 KB bank, swept with a chip that
// stays busy for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "machines/machine.h"
#include "machines/machine_tengig.h"
#include "models/tengig/tengig_flash_image.h"
#include "tests/families/store_sweep.h"
#include "tests/support/bus_fixture.h"

namespace store_sweep_tengig_test {
namespace {

using hux_test::store_sweep::CheckWrite;

class TengigFlashSweep : public hux_test::store_sweep::MachineSweep {
  protected:
    // A board of `device_id` with its flash and the entry's other fields,
    // opened with the driver, or driverless with no /dev/mem (the window
    // cannot be mapped: the flash is reached over the serial lines).
    HUX_ADAPTER_HANDLE Open(const char* device_id, nlohmann::json fields, bool driverless = false) {
        nlohmann::json entry = {
            {"kind", "tengig"}, {"name", "board"}, {"bus", 2}, {"device_id", device_id}, {"flash", true}};
        entry.update(fields);
        std::string error;
        board = static_cast<sim::TengigGenerationBoard*>(machine->add_board(entry, error));
        EXPECT_NE(board, nullptr) << error;
        if (board == nullptr)
            return nullptr;
        if (driverless) {
            host.remove("/dev/mem");
            StartDriverless();
        } else {
            StartWithDriver();
        }
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(SimMachineTest::Open(board->functions().front(), &handle), 0u);
        return handle;
    }

    const std::vector<uint8_t>& Flash() { return *board->flash_bytes(); }

    // An image of the board's layout with other contents (the board's own
    // address, so that the open flash's preservation changes nothing).
    std::vector<uint8_t> LayoutImage(uint8_t seed) {
        sim::TengigFlashImageOptions options;
        options.mac = board->config.mac;
        options.seed = seed;
        return sim::BuildTengigFlashImage(board->layout, board->config.device_id, options);
    }

    // Writes `image` with `faults`, checks the call by the sweep's rules
    // over the bytes from `checked` on (the verify asked over them too) and
    // the rest of the flash unchanged. Answers whether the flash holds the
    // image.
    bool WriteWith(HUX_ADAPTER_HANDLE handle, const std::vector<uint8_t>& written, const sim::NvmFaultSettings& faults,
                   const std::string& what) {
        SCOPED_TRACE(what);
        std::string refused;
        EXPECT_TRUE(board->set_flash_faults(faults, refused)) << refused;
        const std::vector<uint8_t> before = Flash();
        std::vector<uint8_t> image = written;
        const HUX_STATUS status = HuxWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr);
        EXPECT_TRUE(board->set_flash_faults({}, refused));
        ++runs;
        const size_t end = image.size();
        const auto changed = std::mismatch(before.begin() + end, before.end(), Flash().begin() + end);
        EXPECT_TRUE(changed.first == before.end()) << "byte 0x" << std::hex << (changed.first - before.begin())
                                                   << ", past the image, changed (status " << status << ")";
        const std::vector<uint8_t> before_image(before.begin(), before.begin() + end);
        const std::vector<uint8_t> after_image(Flash().begin(), Flash().begin() + end);
        return CheckWrite<uint8_t>(
            before_image, after_image, image, 0, status,
            [&] {
                UINT32 fail = 0;
                return HuxVerifyFlash(handle, 0, image.data() + verify_from,
                                      static_cast<UINT32>(image.size() - verify_from), &fail, nullptr) != 0;
            },
            uint8_t{0xFF});
    }

    // The sweep of one road: a clean write exact, then each fault.
    void Sweep(HUX_ADAPTER_HANDLE handle, const std::vector<uint8_t> (&images)[2],
               const std::vector<uint32_t>& positions) {
        int next = 0;
        auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
            if (WriteWith(handle, images[next], faults, what))
                next ^= 1;
        };
        write({}, "no fault");
        EXPECT_TRUE(std::equal(images[0].begin(), images[0].end(), Flash().begin())) << "the image is in the flash";
        for (uint32_t at : positions) {
            sim::NvmFaultSettings faults;
            faults.read_only_word = static_cast<int>(at);
            write(faults, "byte " + std::to_string(at) + " keeps its value");
        }
        for (uint64_t n : {1u, 2u, 129u}) {
            sim::NvmFaultSettings faults;
            faults.fail_write_after = n;
            write(faults, "program " + std::to_string(n) + " dropped");
        }
        write({.writes_fail = true}, "no program or erase taken");
        write({.grant_withheld = true}, "the ownership and the lines' grant withheld");
        write({.busy = true}, "busy for ever");
        write({}, "no fault after the faults");
        EXPECT_TRUE(std::equal(images[next ^ 1].begin(), images[next ^ 1].end(), Flash().begin()))
            << "the last image is in the flash";
    }

    sim::TengigGenerationBoard* board = nullptr;
    size_t verify_from = 0;
    unsigned runs = 0;
};

// Two images of `size` bytes that differ in every byte.
void Patterned(std::vector<uint8_t> (&images)[2], uint32_t size) {
    for (auto& image : images)
        image.assign(size, 0);
    for (uint32_t i = 0; i < size; ++i) {
        images[0][i] = static_cast<uint8_t>(i * 11 + (i >> 10));
        images[1][i] = static_cast<uint8_t>(~images[0][i]);
    }
}

// The third generation's image write through the window: each byte written,
// read back and tried again, the whole image over the serial lines when the
// window does not take it; the sectors erased over the serial lines. The
// verify passes over the two shadow-RAM banks (the first 8 KB).
TEST_F(TengigFlashSweep, ThirdGenerationThroughTheWindow) {
    HUX_ADAPTER_HANDLE handle = Open("1528", nlohmann::json::object());
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->FlashInfo.MappedFlashAddress, nullptr);
    std::vector<uint8_t> images[2];
    Patterned(images, 0x4000);
    verify_from = 8192;
    Sweep(handle, images, {0u, 0xFFu, 0x1000u, 0x1FFFu, 0x2000u, 0x3FFFu});
    std::printf("runs %u\n", runs);
}

// The fourth generation's open flash (valid firmware): bytes over the
// serial lines; the board's own address kept in the image's shadow RAM.
TEST_F(TengigFlashSweep, FourthGenerationOpenOverTheLines) {
    HUX_ADAPTER_HANDLE handle = Open("1563", {{"flash_units", 2}});
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxGetFlashProgrammingMode(handle), HUX_UNPROTECTED_FLASH_MODE);
    std::vector<uint8_t> images[2] = {LayoutImage(3), LayoutImage(5)};
    ASSERT_EQ(images[0].size(), Flash().size());
    Sweep(handle, images, {0x3Fu * 2, 0xFFFFu});
    std::printf("runs %u\n", runs);
}

// The fourth generation's blank flash (firmware invalid): through the
// window, as the third generation's.
TEST_F(TengigFlashSweep, FourthGenerationBlankThroughTheWindow) {
    HUX_ADAPTER_HANDLE handle = Open("1563", {{"flash_units", 2}, {"firmware_valid", false}});
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxGetFlashProgrammingMode(handle), HUX_BLANK_FLASH_MODE);
    std::vector<uint8_t> images[2];
    Patterned(images, static_cast<uint32_t>(Flash().size()));
    Sweep(handle, images, {0u, 0x1000u, 0x8000u, 0xFFFFu});
    std::printf("runs %u\n", runs);
}

// The shadow-RAM commit under the chip's faults: 512-word NVM images by
// HuxWriteEepromImage, checked over the bank the part loads (the one EEC
// names valid). Three images take turns, so that the bank a commit goes
// into never holds the image already.
class TengigCommitSweep : public TengigFlashSweep {
  protected:
    // `busy_only`: only the chip that stays busy for ever among the faults
    // (the fourth generation's commit is the firmware's, which answers
    // for what the chip kept).
    void CommitSweep(HUX_ADAPTER_HANDLE handle, bool busy_only) {
        sim::TengigShadowRam& shadow = board->registers.front()->shadow_ram();
        const uint32_t bank_bytes = 2 * static_cast<uint32_t>(board->nvm()->size());
        // The image: the NVM's first 512 words (the pointer words, the
        // checksum, the first sections), the bank's first 1 KB.
        constexpr uint32_t kWords = 0x200, kBytes = 2 * kWords;
        auto loaded = [&] {
            const auto first = Flash().begin() + static_cast<std::ptrdiff_t>(shadow.valid_bank() * bank_bytes);
            return std::vector<uint8_t>(first, first + bank_bytes);
        };
        auto words_of = [](const std::vector<uint8_t>& bytes) {
            std::vector<uint16_t> words(kWords);
            for (uint32_t w = 0; w < kWords; ++w)
                words[w] = static_cast<uint16_t>(bytes[2 * w] | bytes[2 * w + 1] << 8);
            return words;
        };
        // Writes `words` with `faults` on the chip (the fault's byte, when it
        // has one, an offset into the bank the commit goes into) and checks
        // the run; answers whether the loaded bank holds the image.
        // `computed`: the library computes the image's checksum, and the run
        // is only to answer success.
        auto write = [&](std::vector<uint16_t> words, sim::NvmFaultSettings faults, const std::string& what,
                         bool computed = false) {
            SCOPED_TRACE(what);
            if (faults.read_only_word >= 0)
                faults.read_only_word += static_cast<int>((shadow.valid_bank() ^ 1u) * bank_bytes);
            std::string refused;
            EXPECT_TRUE(board->set_flash_faults(faults, refused)) << refused;
            const std::vector<uint8_t> before = loaded();
            const HUX_STATUS status = HuxWriteEepromImage(handle, words.data(), kWords, TRUE, nullptr);
            EXPECT_TRUE(board->set_flash_faults({}, refused));
            ++runs;
            if (computed) {
                EXPECT_EQ(status, 0u) << std::hex << status;
                return status == 0;
            }
            std::vector<uint8_t> image(kBytes);
            for (uint32_t w = 0; w < kWords; ++w) {
                image[2 * w] = static_cast<uint8_t>(words[w]);
                image[2 * w + 1] = static_cast<uint8_t>(words[w] >> 8);
            }
            const bool holds = CheckWrite<uint8_t>(before, loaded(), image, 0, status, nullptr, uint8_t{0xFF});
            if (status == 0) {
                EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u) << "success answered over an invalid checksum";
            }
            return holds && status == 0;
        };

        // Three images: the factory one, and two with every word past the
        // pointer words that no pointer word names changed, each its own way.
        std::vector<uint16_t> images[3];
        images[0] = words_of(loaded());
        std::set<uint32_t> structure;
        for (uint32_t w = 0; w <= 0x41; ++w) {
            structure.insert(w);
            structure.insert(images[0][w]);
        }
        for (uint16_t pattern : {uint16_t{0x5AA5}, uint16_t{0xC33C}}) {
            std::vector<uint16_t>& changed = images[pattern == 0x5AA5 ? 1 : 2];
            changed = images[0];
            for (uint32_t w = 0x42; w < kWords; ++w)
                if (structure.count(w) == 0)
                    changed[w] = static_cast<uint16_t>(changed[w] ^ pattern);
        }
        // Without a fault each is committed, with the checksum the library
        // computes; the images are then as the bank holds them.
        for (int i : {1, 2, 0}) {
            ASSERT_TRUE(write(images[i], {}, "no fault, image " + std::to_string(i), true));
            images[i] = words_of(loaded());
        }
        for (int i : {1, 2, 0})
            ASSERT_TRUE(write(images[i], {}, "no fault, image " + std::to_string(i) + " again"));

        // After a failed commit a sound one of the same image follows: the
        // controller takes the bank for the valid one whatever the chip kept.
        int next = 1;
        auto once = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
            if (!write(images[next], faults, what)) {
                EXPECT_TRUE(write(images[next], {}, "sound, after: " + what));
            }
            next = (next + 1) % 3;
        };
        // Bytes of changed words: the first, one inside, the image's last.
        for (uint32_t at : busy_only ? std::vector<uint32_t>{} : std::vector<uint32_t>{0x84u, 0x213u, kBytes - 1}) {
            ASSERT_EQ(structure.count(at / 2), 0u);
            sim::NvmFaultSettings faults;
            faults.read_only_word = static_cast<int>(at);
            once(faults, "byte " + std::to_string(at) + " of the bank keeps its value");
        }
        // The commit's programs: the bank's bytes in order.
        for (uint64_t n : busy_only ? std::vector<uint64_t>{} : std::vector<uint64_t>{1u, 0x85u, 0x214u, kBytes}) {
            sim::NvmFaultSettings faults;
            faults.fail_write_after = n;
            once(faults, "program " + std::to_string(n) + " of the commit dropped");
        }
        if (!busy_only) {
            once({.writes_fail = true}, "no program or erase taken");
        }
        once({.busy = true}, "busy for ever");
        once({}, "no fault after the faults");
        EXPECT_EQ(words_of(loaded()), images[(next + 2) % 3]) << "the last image is the NVM";
        std::printf("commit runs %u\n", runs);
    }
};

// The third generation: the controller's commit (EEC bit 23) into the
// other 4 KB bank, under each of the chip's faults.
TEST_F(TengigCommitSweep, ThirdGenerationCommit) {
    HUX_ADAPTER_HANDLE handle = Open("1528", nlohmann::json::object());
    ASSERT_NE(handle, nullptr);
    CommitSweep(handle, false);
}

// The fourth generation: the firmware's commit command into the other
// 16 KB bank; a chip that stays busy has the command refused.
TEST_F(TengigCommitSweep, FourthGenerationCommitOnABusyChip) {
    HUX_ADAPTER_HANDLE handle = Open("1563", {{"flash_units", 2}});
    ASSERT_NE(handle, nullptr);
    CommitSweep(handle, true);
}

// ---- the fourth generation's protected flash, through the firmware ----------------------------

// A fault of the firmware's flash road: the board's (the firmware's
// commands answered with an error or never answered, the update refused,
// the firmware's restart never seen, the register semaphore never granted)
// or the chip's under it (set_flash_faults).
struct ProtectedFault {
    std::string name;
    std::function<void(sim::TengigBoard::Faults&)> board;
    sim::NvmFaultSettings chip;
};

class TengigProtectedFlashSweep : public TengigFlashSweep {
  protected:
    // The PHY firmware's version, from two bytes of its module, goes into
    // an NVM word (which the checksum word covers).
    static constexpr size_t kPhyVersionWord = 25, kChecksumWord = 63;
    static constexpr uint32_t kPhyVersionByte = 1534;
    struct Area {
        uint32_t offset;
        uint32_t size;
    };
    // The modules a whole image carries to the firmware, each into its own
    // area: the option ROM, the PHY firmware, the management firmware.
    std::vector<Area> Modules() const {
        const sim::TengigFlashLayout& l = board->layout;
        return {{l.option_rom, l.option_rom_size}, {l.phy, l.module_size}, {l.emp, l.module_size}};
    }
    sim::TengigBoard::Faults& BoardFaults() { return board->registers.front()->faults(); }

    // Writes `image` under `fault` and checks the run: the NVM's words as
    // they were (the image's shadow RAM is not the whole image write's); no
    // byte outside the modules' areas, the free area and the shadow RAM's
    // banks changed; in a module's area each byte is the old one, the
    // image's or erased; in the free area the old byte, erased or a byte of
    // one of the modules at its place; an answer of success means every
    // module is in its area, or the verify over the area finds the
    // difference. Answers whether every module is in its area.
    bool WriteProtected(HUX_ADAPTER_HANDLE handle, const std::vector<uint8_t>& written, const ProtectedFault& fault) {
        SCOPED_TRACE(fault.name);
        std::string refused;
        EXPECT_TRUE(board->set_flash_faults(fault.chip, refused)) << refused;
        const sim::TengigBoard::Faults clean = BoardFaults();
        if (fault.board)
            fault.board(BoardFaults());
        const sim::TengigFlashLayout& l = board->layout;
        const std::vector<uint8_t> before = Flash();
        const std::vector<uint16_t> nvm = *board->nvm();
        std::vector<uint8_t> image = written;
        const HUX_STATUS status = HuxWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr);
        BoardFaults() = clean;
        EXPECT_TRUE(board->set_flash_faults({}, refused));
        ++runs;
        const std::vector<uint8_t>& after = Flash();
        const std::vector<uint16_t>& words = *board->nvm();
        const auto phy_version =
            static_cast<uint16_t>(written[l.phy + kPhyVersionByte] << 8 | written[l.phy + kPhyVersionByte + 1]);
        for (size_t w = 0; w < nvm.size() && w < words.size(); ++w) {
            if (words[w] == nvm[w] || w == kChecksumWord || (w == kPhyVersionWord && words[w] == phy_version))
                continue;
            ADD_FAILURE() << "NVM word " << w << " changed from " << std::hex << nvm[w] << " to " << words[w]
                          << " (status " << status << ")";
            break;
        }
        EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u) << "the NVM's checksum (status " << std::hex << status << ")";
        const std::vector<Area> modules = Modules();
        auto module_of = [&](uint32_t at) -> const Area* {
            for (const Area& area : modules)
                if (at >= area.offset && at < area.offset + area.size)
                    return &area;
            return nullptr;
        };
        const uint32_t banks = l.emp; // the shadow RAM's two banks lie below the first module
        for (uint32_t at = banks; at < after.size(); ++at) {
            if (after[at] == before[at] || after[at] == 0xFF)
                continue;
            if (const Area* area = module_of(at); area != nullptr) {
                if (after[at] == written[at])
                    continue;
                ADD_FAILURE() << "byte 0x" << std::hex << at << " of a module's area holds " << +after[at]
                              << ", neither its old " << +before[at] << " nor the image's " << +written[at]
                              << " (status " << status << ")";
                break;
            }
            if (at >= l.free_area && at < l.free_area + l.module_size) {
                const uint32_t in = at - l.free_area;
                if (std::any_of(modules.begin(), modules.end(), [&](const Area& area) {
                        return in < area.size && after[at] == written[area.offset + in];
                    }))
                    continue;
                ADD_FAILURE() << "byte 0x" << std::hex << at << " of the free area holds " << +after[at]
                              << ", no module's byte there (status " << status << ")";
                break;
            }
            ADD_FAILURE() << "byte 0x" << std::hex << at << ", outside the modules, changed (status " << status << ")";
            break;
        }
        bool whole = true;
        for (const Area& area : modules) {
            const auto first = written.begin() + area.offset;
            if (std::equal(first, first + area.size, after.begin() + area.offset))
                continue;
            whole = false;
            if (status == 0) {
                UINT32 fail = 0;
                EXPECT_NE(HuxVerifyFlash(handle, area.offset, image.data() + area.offset, area.size, &fail, nullptr),
                          0u)
                    << "success answered with the module at 0x" << std::hex << area.offset
                    << " not the image's, and the verify found no difference";
            }
        }
        return whole;
    }
};

// The fourth generation's protected flash (FLA bit 6): the image's modules
// written one by one into the free area by the firmware's write commands
// (its sectors erased by the firmware's erase commands), then authenticated
// and adopted into their areas by the firmware's module update, the
// management firmware restarted. Faults: the firmware's write, erase,
// update and restart, and the chip's in the free area (first byte, a byte
// inside a sector, the last byte, the option ROM's header), in the modules'
// areas (the firmware's copy) and in each phase's programs.
TEST_F(TengigProtectedFlashSweep, FourthGenerationThroughTheFirmware) {
    HUX_ADAPTER_HANDLE handle = Open("1563", {{"flash_units", 2}, {"protected", true}});
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxGetFlashProgrammingMode(handle), HUX_PROTECTED_FLASH_MODE);
    const std::vector<uint8_t> images[2] = {LayoutImage(3), LayoutImage(5)};
    ASSERT_EQ(images[0].size(), Flash().size());
    const sim::TengigFlashLayout& l = board->layout;
    const uint32_t size = l.module_size;
    using sim::TengigFirmware;
    auto status = [](uint8_t command) {
        return [command](sim::TengigBoard::Faults& f) { f.generations.firmware.status[command] = 0x02; };
    };
    auto silent = [](uint8_t command) {
        return [command](sim::TengigBoard::Faults& f) { f.generations.firmware.no_status.insert(command); };
    };
    std::vector<ProtectedFault> faults = {
        {"no fault", nullptr, {}},
        {"the writes answered with an error", status(TengigFirmware::kFlashWrite), {}},
        {"the erases answered with an error", status(TengigFirmware::kFlashErase), {}},
        {"the update refused", status(TengigFirmware::kModuleUpdate), {}},
        {"the apply answered with an error", status(TengigFirmware::kApplyUpdate), {}},
        {"the writes never answered", silent(TengigFirmware::kFlashWrite), {}},
        {"the erases never answered", silent(TengigFirmware::kFlashErase), {}},
        {"the update never answered", silent(TengigFirmware::kModuleUpdate), {}},
        {"the firmware's restart never seen",
         [](sim::TengigBoard::Faults& f) { f.generations.firmware.apply_reads = TengigFirmware::kNever; },
         {}},
    };
    for (uint32_t at : {l.free_area, l.free_area + 0x1003, l.free_area + size - 1,
                        l.free_area + size - sim::kModuleHeaderFromEnd + sim::kHeaderModuleId, l.emp, l.phy + 0x1003,
                        l.option_rom + size - 1}) {
        sim::NvmFaultSettings chip;
        chip.read_only_word = static_cast<int>(at);
        char what[48];
        std::snprintf(what, sizeof what, "byte 0x%X keeps its value", at);
        faults.push_back({what, nullptr, chip});
    }
    // Each module is staged (`size` programs) and then copied into its
    // area (`size` more): the first staged byte, the first copied byte, a
    // staged byte of the second module, the last copied byte of the last.
    for (uint64_t n : {uint64_t{1}, uint64_t{size} + 1, uint64_t{2} * size + 0x1003, uint64_t{6} * size}) {
        sim::NvmFaultSettings chip;
        chip.fail_write_after = n;
        faults.push_back({"program " + std::to_string(n) + " dropped", nullptr, chip});
    }
    faults.push_back({"no program or erase taken", nullptr, {.writes_fail = true}});
    // The ownership: the NVM bit of the software/firmware semaphore, under
    // the register semaphore, which this generation takes without SWESMBI;
    // never granted, no firmware command can be sent either.
    faults.push_back({"the flash ownership withheld",
                      [](sim::TengigBoard::Faults& f) { f.smbi_stuck = true; },
                      {.grant_withheld = true}});
    faults.push_back({"busy for ever", nullptr, {.busy = true}});
    faults.push_back({"no fault after the faults", nullptr, {}});

    int next = 0;
    for (const ProtectedFault& fault : faults)
        if (WriteProtected(handle, images[next], fault))
            next ^= 1;
    for (const Area& area : Modules())
        EXPECT_TRUE(std::equal(images[next ^ 1].begin() + area.offset,
                               images[next ^ 1].begin() + area.offset + area.size, Flash().begin() + area.offset))
            << "the last image's module at 0x" << std::hex << area.offset << " is in its area";
    std::printf("runs %u\n", runs);
}

} // namespace
} // namespace store_sweep_tengig_test
