// The on-die-NVM gigabit controller's flash, written by HuxWriteFlashImage
// while the chip fails: a byte it leaves as it is, the n-th program
// dropped, no program or erase taken, the chip busy for ever, the lines'
// grant withheld (the machine file's flash fields, through
// set_flash_faults). The image is the flash's first 16 KB (the write erases
// 4 KB sectors); the rest of the 2 MB chip must stay as it was. The family
// pairs its image write with HuxVerifyFlash: a write that answers success
// over a chip that differs from the image must leave a difference the
// verify finds.
//
// The NVM words' commit (the flash update the checksum update starts) is
// the chip's erase of the other 4 KB bank and its programs there, so the
// chip's faults meet it too: an NVM image written by HuxWriteEepromImage
// while the chip leaves a byte of the bank it commits into as it is, drops
// the n-th program of the commit, takes no program or erase, or stays busy
// for ever. The NVM is what the part loads at its next start: the bank the
// load takes (the first with the valid signature). A write that answers
// success must leave the image there, and a failed one no byte past the
// image changed and none neither its old value, the image's nor erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "machines/machine.h"
#include "machines/machine_chipset.h"
#include "tests/families/store_sweep.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/nvm_checksum.h"

namespace store_sweep_ondie_test {
namespace {

using hux_test::store_sweep::CheckWrite;

class OnDieFlashSweep : public hux_test::store_sweep::MachineSweep {};

TEST_F(OnDieFlashSweep, NoFailedFlashWriteGoesUnfound) {
    std::string error;
    auto* board = static_cast<sim::OnDieMachineBoard*>(
        machine->add_board({{"kind", "ondie"}, {"name", "board"}, {"bus", 2}, {"device_id", "1533"}}, error));
    ASSERT_NE(board, nullptr) << error;
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(board->functions().front(), &handle), 0u);
    ASSERT_NE(board->flash_bytes(), nullptr);
    const std::vector<uint8_t>& flash = *board->flash_bytes();
    constexpr uint32_t kImage = 0x4000;
    std::vector<uint8_t> images[2] = {std::vector<uint8_t>(kImage), std::vector<uint8_t>(kImage)};
    for (uint32_t i = 0; i < kImage; ++i) {
        images[0][i] = static_cast<uint8_t>(i * 11 + (i >> 10));
        images[1][i] = static_cast<uint8_t>(~images[0][i]);
    }

    int next = 0;
    unsigned runs = 0;
    auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
        SCOPED_TRACE(what);
        std::string refused;
        ASSERT_TRUE(board->set_flash_faults(faults, refused)) << refused;
        std::vector<uint8_t> image = images[next];
        const std::vector<uint8_t> before = flash;
        const HUX_STATUS status = HuxWriteFlashImage(handle, image.data(), kImage, nullptr);
        ASSERT_TRUE(board->set_flash_faults({}, refused));
        ++runs;
        const auto changed = std::mismatch(before.begin() + kImage, before.end(), flash.begin() + kImage);
        EXPECT_TRUE(changed.first == before.end()) << "byte 0x" << std::hex << (changed.first - before.begin())
                                                   << ", past the image, changed (status " << status << ")";
        auto verified = [&] {
            UINT32 failed = 0;
            return HuxVerifyFlash(handle, 0, image.data(), kImage, &failed, nullptr) != 0;
        };
        const std::vector<uint8_t> before_image(before.begin(), before.begin() + kImage);
        const std::vector<uint8_t> after_image(flash.begin(), flash.begin() + kImage);
        if (CheckWrite<uint8_t>(before_image, after_image, image, 0, status, verified, uint8_t{0xFF}))
            next ^= 1;
    };

    write({}, "no fault");
    EXPECT_TRUE(std::equal(images[0].begin(), images[0].end(), flash.begin())) << "the image is in the flash";
    for (uint32_t at : {0u, 0x1000u, kImage - 1}) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(at);
        write(faults, "byte " + std::to_string(at) + " keeps its value");
    }
    for (uint64_t n : {1u, 129u}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write(faults, "program " + std::to_string(n) + " dropped");
    }
    write({.writes_fail = true}, "no program or erase taken");
    write({.grant_withheld = true}, "the lines' grant withheld");
    write({.busy = true}, "busy for ever");
    write({}, "no fault after the faults");
    EXPECT_TRUE(std::equal(images[next ^ 1].begin(), images[next ^ 1].end(), flash.begin()))
        << "the last image is in the flash";
    std::printf("runs %u\n", runs);
}

TEST_F(OnDieFlashSweep, NoFailedCommitGoesUnfound) {
    std::string error;
    auto* board = static_cast<sim::OnDieMachineBoard*>(
        machine->add_board({{"kind", "ondie"}, {"name", "board"}, {"bus", 2}, {"device_id", "1533"}}, error));
    ASSERT_NE(board, nullptr) << error;
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(board->functions().front(), &handle), 0u);
    ASSERT_NE(board->flash_bytes(), nullptr);
    const std::vector<uint8_t>& flash = *board->flash_bytes();
    sim::OnDieNvm& nvm = *board->parts.board->ondie().nvm();
    constexpr uint32_t kBank = sim::OnDieNvm::kBankBytes;
    // The image: the NVM's first 512 words (the pointer words, the
    // checksum, the first sections), 1 KB of the 4 KB bank.
    constexpr uint32_t kWords = 0x200, kBytes = 2 * kWords;
    auto loaded = [&] {
        const auto first = flash.begin() + static_cast<std::ptrdiff_t>(nvm.loaded_bank() * kBank);
        return std::vector<uint8_t>(first, first + kBank);
    };
    auto words_of = [](const std::vector<uint8_t>& bytes) {
        std::vector<uint16_t> words(kWords);
        for (uint32_t w = 0; w < kWords; ++w)
            words[w] = static_cast<uint16_t>(bytes[2 * w] | bytes[2 * w + 1] << 8);
        return words;
    };
    auto bytes_of = [](const std::vector<uint8_t>& bank) {
        return std::vector<uint8_t>(bank.begin(), bank.begin() + kBytes);
    };

    unsigned runs = 0;
    // Writes `words` with `faults` on the chip; the fault's byte, when it
    // has one, is an offset into the bank the commit goes into.
    // An image whose checksum the library is to compute (`computed`) is
    // only written.
    auto write = [&](std::vector<uint16_t> words, sim::NvmFaultSettings faults, const std::string& what,
                     bool computed = false) {
        SCOPED_TRACE(what);
        const uint32_t target = (nvm.active_bank() ^ 1u) * kBank;
        if (faults.read_only_word >= 0)
            faults.read_only_word += static_cast<int>(target);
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
            EXPECT_EQ(hux_test::ValidateNvmChecksum(handle), 0u) << "success answered over an invalid checksum";
        }
        return holds && status == 0;
    };

    // Two images: the factory one, and one with a free word below the
    // checksum and every word past the pointer words' sections changed.
    std::vector<uint16_t> factory = words_of(loaded());
    std::vector<uint16_t> changed = factory;
    std::set<uint32_t> structure;
    for (uint32_t w = 0; w <= 0x41; ++w) {
        structure.insert(w);
        structure.insert(factory[w]);
    }
    changed[0x3E] = static_cast<uint16_t>(changed[0x3E] ^ 0x00FF);
    for (uint32_t w = 0x42; w < kWords; ++w)
        if (structure.count(w) == 0)
            changed[w] = static_cast<uint16_t>(changed[w] ^ 0x5AA5);
    // Without a fault each is committed, with the checksum the library
    // computes; the images are then as the bank holds them.
    ASSERT_TRUE(write(changed, {}, "no fault", true));
    changed = words_of(loaded());
    ASSERT_TRUE(write(factory, {}, "no fault, back", true));
    factory = words_of(loaded());
    ASSERT_NE(factory, changed);
    ASSERT_TRUE(write(changed, {}, "no fault, again"));
    ASSERT_TRUE(write(factory, {}, "no fault, and back"));
    EXPECT_EQ(bytes_of(loaded()), bytes_of(std::vector<uint8_t>(flash.begin() + nvm.active_bank() * kBank,
                                                                flash.begin() + (nvm.active_bank() + 1) * kBank)))
        << "the bank the controller reports is the one a load takes";

    // After a failed commit a sound one follows: the controller takes the
    // bank it reports for the committed one either way, so a commit that
    // did not take leaves the next one aimed at the bank the part loads
    // from, and a second failure there could leave no bank valid.
    bool toward_changed = true;
    auto once = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
        if (!write(toward_changed ? changed : factory, faults, what)) {
            EXPECT_TRUE(write(toward_changed ? changed : factory, {}, "sound, after: " + what));
        }
        toward_changed = !toward_changed;
    };
    // The bank's first byte, the signature word's low byte, the
    // checksum's, a byte inside and the image's last byte.
    for (uint32_t at : {0u, 0x24u, 0x7Eu, 0x213u, kBytes - 1}) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(at);
        once(faults, "byte " + std::to_string(at) + " of the bank keeps its value");
    }
    // The commit's programs: the bank's bytes in order, then the old
    // bank's signature (program 4097).
    for (uint64_t n : {1u, 2u, 0x213u, kBytes, kBank + 1}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        once(faults, "program " + std::to_string(n) + " of the commit dropped");
    }
    {
        // The committed bank's signature byte left as it was (invalid): the commit still takes the old bank's, so the
        // part is left with no valid bank, and the write must say it failed.
        SCOPED_TRACE("the committed bank's signature keeps its value");
        // After a sound commit the bank the next one goes into carries the
        // signature that commit took away.
        once({}, "no fault, before the signature kept");
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>((nvm.active_bank() ^ 1u) * kBank + 0x25);
        std::string refused;
        ASSERT_TRUE(board->set_flash_faults(faults, refused)) << refused;
        std::vector<uint16_t> words = toward_changed ? changed : factory;
        const HUX_STATUS status = HuxWriteEepromImage(handle, words.data(), kWords, TRUE, nullptr);
        ASSERT_TRUE(board->set_flash_faults({}, refused));
        ++runs;
        EXPECT_NE(status, 0u) << "success answered over a bank without its signature";
        once({}, "no fault, after the signature kept");
    }
    once({.writes_fail = true}, "no program or erase taken");
    once({.busy = true}, "busy for ever");
    once({}, "no fault after the faults");
    EXPECT_EQ(words_of(loaded()), toward_changed ? factory : changed) << "the last image is the NVM";
    std::printf("commit runs %u\n", runs);
}

} // namespace
} // namespace store_sweep_ondie_test
