// Bad arguments at the public calls on an opened board of the newest family
// (its shadow RAM as the EEPROM, its flash through the firmware's NVM
// commands), on the same board with its flash window open behind BAR0, and
// in debug mode (the flash through the SPI flash controller): the common
// NVM, flash, register, PHY, statistics and PCI rows, and the family's own
// calls that take an offset, a length or a buffer (flash-module reads,
// updates, sizes and offsets, combined images, NVM verification, the
// whole-flash read, shared image writes, the control queue's send and
// receive); then the same calls on the released handle. Every call returns;
// none answers success for a range past the end unless its row names why
// the call keeps that answer; a refused range sends the flash no command and
// the firmware no NVM command.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/device_i_calls.h"
#include "machines/machine_newest.h"
#include "tests/arguments/common_rows.h"

namespace bad_arguments_newest_test {
namespace {

using namespace hux_test::argument_rows;
using hux_test::AdapterSizes;
using hux_test::Answer;
using hux_test::ArgumentRow;

constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kModuleNotSupported = 0xC86A201Fu;
constexpr HUX_STATUS kFlashImageBad = 0xC86A2010u;
constexpr HUX_STATUS kAqSendFailed = 0xC86A0A03u;
constexpr HUX_STATUS kNoReceivePending = 0xC86A2023u;
// The board's NVM module: 16 KB (shadow-RAM word 67); the shadow RAM's
// module is 64 KB.
constexpr UINT32 kNvmModuleBytes = 0x4000, kShadowModuleBytes = 0x10000;

// A module read at or past the module's end reads nothing and answers 0:
// the caller has the module's size from HuxGetFlashModuleSize.
constexpr const char* kModuleReadPast =
    "a module read whose offset is at or past the module's size reads nothing and answers 0";
// The core answers 0 for these and writes nothing.
constexpr const char* kUpdateKept = "a module update with a NULL buffer, a size of 0 or a module above 28 writes "
                                    "nothing and answers 0";
constexpr const char* kSharedKept = "a shared image write without an image writes nothing and answers 0";
// The shadow RAM's module size is fixed, not read from an image.
constexpr const char* kFixedSize = "the shadow RAM's module size (64 KB) does not come from the image";
// Without the flash window and out of debug mode the library knows no
// flash size: the whole-flash read of a flash of size 0 reads nothing.
constexpr const char* kNoFlashSize = "the whole-flash read of a flash whose size is 0 reads nothing and answers 0";

// What the family's own rows read into: a combined image that is too short,
// one whose module pointer lies past its end, a descriptor and a receive
// buffer as large as the receive may fill.
struct FamilyBuffers {
    std::vector<UINT8> module = std::vector<UINT8>(kShadowModuleBytes + 0x100, 0xFF);
    std::vector<UINT8> short_image = std::vector<UINT8>(2 * 67 + 1, 0x00);
    std::vector<UINT8> far_pointer = std::vector<UINT8>(0x1000, 0xFF);
    std::array<UINT8, 32> desc{};
    std::vector<UINT8> received = std::vector<UINT8>(4096, 0);
    UINT8* start = nullptr;
    UINT32 size = 0;
    UINT8 pointer = 0;
    UINT32 pending = 0;
    HUX_FLASH_MODULES failed_module = HUX_FLASH_MODULE_SHADOW_RAM;
    FamilyBuffers() {
        short_image[0] = 0x40; // a valid bank, too short for its words 66-69
        far_pointer[0] = 0x40;
        far_pointer[2 * 66] = 0x10; // the NVM module at 0x10000 (4 KB sectors), past the image
        far_pointer[2 * 66 + 1] = 0x80;
    }
};

std::vector<ArgumentRow> FamilyRows(Buffers& b, FamilyBuffers& f, bool modules) {
    constexpr auto kNvm = HUX_FLASH_MODULE_NVM;
    constexpr auto kShadow = HUX_FLASH_MODULE_SHADOW_RAM;
    std::vector<ArgumentRow> rows = {
        // A run whose end wraps in 32 bits, which cut to 16 bits would be
        // words 0-15.
        Silent("ReadEepromBuffer16 of 0x10010 words from 0xFFFF0000", 1u,
               [&](H h) { return HuxReadEepromBuffer16(h, 0xFFFF0000u, 0x10010, b.words.data()); }),
        // The control queue: a buffer the descriptor's 16-bit length cannot
        // describe, one larger than the queue's 4 KB buffers, a descriptor
        // of the wrong size or none.
        Silent("SendAdminQCmd with a 0x10001-byte buffer", kAqSendFailed,
               [&](H h) { return HuxSendAdminQCmd(h, f.desc.data(), 32, b.flash.data(), 0x10001, FALSE); }),
        Silent("SendAdminQCmd with a 4097-byte buffer", kAqSendFailed,
               [&](H h) { return HuxSendAdminQCmd(h, f.desc.data(), 32, b.flash.data(), 4097, FALSE); }),
        Silent("SendAdminQCmd with a 0xFFFFFFFF-byte buffer", kAqSendFailed,
               [&](H h) { return HuxSendAdminQCmd(h, f.desc.data(), 32, b.flash.data(), kWrap, FALSE); }),
        Silent("SendAdminQCmd with a 31-byte descriptor", 1u,
               [&](H h) { return HuxSendAdminQCmd(h, f.desc.data(), 31, nullptr, 0, FALSE); }),
        Silent("SendAdminQCmd without a descriptor", std::nullopt,
               [&](H h) { return HuxSendAdminQCmd(h, nullptr, 32, nullptr, 0, FALSE); }),
        Silent("ReceiveAdminQCmd into 0xFFFFFFFF bytes (no event)", kNoReceivePending,
               [&](H h) { return HuxReceiveAdminQCmd(h, f.desc.data(), 32, f.received.data(), kWrap, &f.pending); }),
        Silent("ReceiveAdminQCmd into a 31-byte descriptor", 1u,
               [&](H h) { return HuxReceiveAdminQCmd(h, f.desc.data(), 31, f.received.data(), 16, &f.pending); }),
        Silent("ReceiveAdminQCmd without a descriptor", std::nullopt,
               [&](H h) { return HuxReceiveAdminQCmd(h, nullptr, 32, f.received.data(), 16, &f.pending); }),
        Silent("ReadFlashImage into NULL", kNotEnoughSpace,
               [&](H h) {
                   UINT32 size = kWrap;
                   return HuxReadFlashImage(h, nullptr, &size, nullptr);
               }),
        Silent("ReadFlashImage of a NULL size", std::nullopt,
               [&](H h) { return HuxReadFlashImage(h, b.flash.data(), nullptr, nullptr); }),
    };
    if (!modules)
        return rows;
    std::vector<ArgumentRow> module_rows = {
        Silent("ReadFlashModule of module size - offset + 1 bytes at 0x100", 1u,
               [&](H h) { return HuxReadFlashModule(h, kNvm, 0x100, f.module.data(), kNvmModuleBytes - 0x100 + 1); }),
        Silent("ReadFlashModule of 0xFFFFFFFF bytes at 0", 1u,
               [&](H h) { return HuxReadFlashModule(h, kNvm, 0, f.module.data(), kWrap); }),
        Silent("ReadFlashModule of 0x20 bytes at 0xFFF0 of the shadow RAM's module", 1u,
               [&](H h) { return HuxReadFlashModule(h, kShadow, 0xFFF0, f.module.data(), 0x20); }),
        Silent("ReadFlashModule into NULL", 1u, [](H h) { return HuxReadFlashModule(h, kNvm, 0, nullptr, 16); }),
        Silent("ReadFlashModule of 0 bytes", 1u,
               [&](H h) { return HuxReadFlashModule(h, kNvm, 0, f.module.data(), 0); }),
        Silent("ReadFlashModule of a module the family lacks", kModuleNotSupported,
               [&](H h) { return HuxReadFlashModule(h, HUX_FLASH_MODULE_MANAGEABILITY, 0, f.module.data(), 16); }),
        {"ReadFlashModule at the module's size", Answer::kCut,
         [&](H h) { return HuxReadFlashModule(h, kNvm, kNvmModuleBytes, f.module.data(), 16); }, std::nullopt,
         kModuleReadPast, true},
        {"ReadFlashModule of 0x200 bytes at 0xFFFFFF00", Answer::kCut,
         [&](H h) { return HuxReadFlashModule(h, kNvm, 0xFFFFFF00u, f.module.data(), 0x200); }, std::nullopt,
         kModuleReadPast, true},
        Silent("UpdateFlashModule of the module's size + 1 bytes", kFlashImageBad,
               [&](H h) { return HuxUpdateFlashModule(h, kNvm, f.module.data(), kNvmModuleBytes + 1); }),
        Silent("UpdateFlashModule of 0xFFFFFFFF bytes", kFlashImageBad,
               [&](H h) { return HuxUpdateFlashModule(h, kNvm, f.module.data(), kWrap); }),
        Silent("UpdateFlashModule of the shadow RAM's module", 1u,
               [&](H h) { return HuxUpdateFlashModule(h, kShadow, f.module.data(), 16); }),
        {"UpdateFlashModule from NULL", Answer::kCut, [](H h) { return HuxUpdateFlashModule(h, kNvm, nullptr, 16); },
         std::nullopt, kUpdateKept, true},
        {"UpdateFlashModule of 0 bytes", Answer::kCut,
         [&](H h) { return HuxUpdateFlashModule(h, kNvm, f.module.data(), 0); }, std::nullopt, kUpdateKept, true},
        {"UpdateFlashModule of module 29", Answer::kCut,
         [&](H h) { return HuxUpdateFlashModule(h, static_cast<HUX_FLASH_MODULES>(29), f.module.data(), 16); },
         std::nullopt, kUpdateKept, true},
        Silent("GetFlashModuleSize into NULL", 1u, [](H h) { return HuxGetFlashModuleSize(h, kNvm, nullptr); }),
        Silent("GetFlashModuleSize of a module the family lacks", 1u,
               [&](H h) { return HuxGetFlashModuleSize(h, HUX_FLASH_MODULE_MANAGEABILITY, &f.size); }),
        Silent("GetFlashModuleSizeFromBuffer of an image too short for word 67", 1u,
               [&](H h) {
                   return HuxGetFlashModuleSizeFromBuffer(h, kNvm, f.short_image.data(),
                                                          static_cast<UINT32>(f.short_image.size()), &f.size);
               }),
        Silent("GetFlashModuleSizeFromBuffer from NULL", std::nullopt,
               [&](H h) { return HuxGetFlashModuleSizeFromBuffer(h, kNvm, nullptr, 0x10000, &f.size); }),
        {"GetFlashModuleSizeFromBuffer of the shadow RAM from NULL", Answer::kCut,
         [&](H h) { return HuxGetFlashModuleSizeFromBuffer(h, kShadow, nullptr, 0, &f.size); }, std::nullopt,
         kFixedSize, true},
        Silent("GetFlashModuleSizeFromBuffer into NULL", std::nullopt,
               [&](H h) {
                   return HuxGetFlashModuleSizeFromBuffer(h, kNvm, f.far_pointer.data(),
                                                          static_cast<UINT32>(f.far_pointer.size()), nullptr);
               }),
        Silent("GetFlashModuleOffset into NULL", 1u, [](H h) { return HuxGetFlashModuleOffset(h, kNvm, nullptr); }),
        Silent("GetFlashModulePointerOffset into NULL", 1u,
               [](H h) { return HuxGetFlashModulePointerOffset(h, kNvm, nullptr); }),
        Silent("GetFlashModulePointerOffset of the shadow RAM", 1u,
               [&](H h) { return HuxGetFlashModulePointerOffset(h, kShadow, &f.pointer); }),
        Silent("GetModuleFromComboImage of an image too short for its pointer", 1u,
               [&](H h) {
                   return HuxGetModuleFromComboImage(h, kNvm, f.short_image.data(),
                                                     static_cast<UINT32>(f.short_image.size()), &f.start, &f.size);
               }),
        Silent("GetModuleFromComboImage whose module lies past the image", 1u,
               [&](H h) {
                   return HuxGetModuleFromComboImage(h, kNvm, f.far_pointer.data(),
                                                     static_cast<UINT32>(f.far_pointer.size()), &f.start, &f.size);
               }),
        Silent("GetModuleFromComboImage of 0 bytes", std::nullopt,
               [&](H h) { return HuxGetModuleFromComboImage(h, kNvm, f.far_pointer.data(), 0, &f.start, &f.size); }),
        Silent("GetModuleFromComboImage from NULL", std::nullopt,
               [&](H h) { return HuxGetModuleFromComboImage(h, kNvm, nullptr, 0x10000, &f.start, &f.size); }),
        Silent("VerifyNvm of an image too short for its modules", std::nullopt,
               [&](H h) {
                   return HuxVerifyNvm(h, f.far_pointer.data(), static_cast<UINT32>(f.far_pointer.size()),
                                       &f.failed_module, &b.dword, nullptr);
               }),
        Silent("VerifyNvm from NULL", 1u,
               [&](H h) { return HuxVerifyNvm(h, nullptr, 0x10000, &f.failed_module, &b.dword, nullptr); }),
        Silent("VerifyNvmModule of an image too short for the module", std::nullopt,
               [&](H h) {
                   return HuxVerifyNvmModule(h, f.far_pointer.data(), static_cast<UINT32>(f.far_pointer.size()), kNvm,
                                             &b.dword, nullptr);
               }),
        Silent("WriteSharedFlashImage of an image (not supported)", 1u,
               [&](H h) { return HuxWriteSharedFlashImage(h, b.flash.data(), 0x1000, nullptr); }),
        {"WriteSharedFlashImage from NULL", Answer::kCut,
         [](H h) { return HuxWriteSharedFlashImage(h, nullptr, 0x1000, nullptr); }, std::nullopt, kSharedKept, true},
    };
    rows.insert(rows.end(), module_rows.begin(), module_rows.end());
    return rows;
}

// Rows of the common tables whose call this family leaves to an empty slot
// (the image-to-buffer write, the flash region erase): "Not Implemented".
void NotOffered(std::vector<ArgumentRow>& rows, const std::string& call) {
    for (ArgumentRow& row : rows)
        if (row.name.rfind(call + " ", 0) == 0) {
            row.answer = Answer::kRefused;
            row.code = kNotImplemented;
            row.cut = nullptr;
        }
}

class BadArgumentsNewestTest : public hux_test::ArgumentsTest {
  protected:
    // Opens the board, walks the rows opened and released, and checks that
    // no refused call changed the flash or sent the firmware an NVM erase
    // or update.
    void WalkBoard(nlohmann::json entry, bool debug) {
        entry["kind"] = "newest";
        entry["name"] = "newest";
        entry["bus"] = 2;
        auto* board = static_cast<sim::NewestMachineBoard*>(AddBoard(entry));
        ASSERT_NE(board, nullptr);
        HUX_ADAPTER_HANDLE handle = StartAndOpen(2);
        ASSERT_NE(handle, nullptr);
        // In debug mode the first size query probes the flash by reads.
        UINT32 flash_size = 0;
        (void)HuxGetFlashSize(handle, &flash_size);
        AdapterSizes sizes = SizesOf(handle);
        // The rows measure the flash at the part's end: out of debug mode
        // the library knows no flash size (or only the window's), and the
        // firmware refuses what lies past the part.
        sizes.flash_bytes = static_cast<UINT32>(board->flash_bytes()->size());
        sizes.register_window = 0x800000;
        Buffers buffers(sizes);
        FamilyBuffers family;
        ASSERT_EQ(HuxReadEepromBuffer16(handle, 0, sizes.nvm_words, buffers.nvm.data()), 0u);
        const std::vector<uint8_t> flash_before = *board->flash_bytes();
        const size_t erases = board->model->firmware().erases().size();

        std::vector<ArgumentRow> rows =
            Join(NvmRows(sizes, buffers), JudgedRows(sizes, buffers, false), FlashAccessRows(sizes, buffers),
                 RegisterRows(sizes, buffers, false), OtherRows(sizes, buffers), FamilyRows(buffers, family, true));
        if (debug) {
            // The direct-SPI image write is paired with the core's verify.
            const std::vector<ArgumentRow> ranges = FlashRangeRows(sizes, buffers);
            rows.insert(rows.end(), ranges.begin(), ranges.end());
        } else {
            rows.push_back(Silent("VerifyFlash without a verify of the family's", kNotImplemented, [&](H h) {
                return HuxVerifyFlash(h, 0, buffers.flash.data(), 0x100, &buffers.dword, nullptr);
            }));
        }
        if (handle->FlashInfo.UsableFlashSize == 0)
            rows.push_back({"ReadFlashImage with no flash size known", Answer::kCut,
                            [&](H h) {
                                UINT32 size = 16;
                                return HuxReadFlashImage(h, buffers.flash.data(), &size, nullptr);
                            },
                            std::nullopt, kNoFlashSize, true});
        NotOffered(rows, "WriteEepromImageToBuffer");
        NotOffered(rows, "EraseFlashRegion");
        Walk(rows, handle, &board->model->flash());
        Walk(PciRows(handle->DeviceLocation, buffers), handle, nullptr);
        EXPECT_EQ(*board->flash_bytes(), flash_before) << "no refused call changed the flash";
        EXPECT_EQ(board->model->firmware().erases().size(), erases) << "no refused call erased a module";

        ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
        Walk(rows, handle, &board->model->flash(), true);
    }
};

TEST_F(BadArgumentsNewestTest, TheOpenedBoardAnswersEveryBadArgument) { WalkBoard(nlohmann::json::object(), false); }

TEST_F(BadArgumentsNewestTest, TheBoardWithItsFlashWindowOpenAnswersEveryBadArgument) {
    WalkBoard({{"flash_exposed", true}}, false);
}

TEST_F(BadArgumentsNewestTest, TheBoardInDebugModeAnswersEveryBadArgument) {
    WalkBoard({{"debug_mode", true}, {"flash_size", 0x20000}}, true);
}

} // namespace
} // namespace bad_arguments_newest_test
