// The bad-argument rows every family's board is walked over: the public
// NVM, flash, register, PHY, statistics, MSI-X and PCI calls with offsets at
// and past each size, lengths that wrap, length 0 and NULL buffers. A
// family's test joins the tables that fit its board with rows of its own
// calls (bad_arguments_<family>_test.cpp) and walks them with
// ArgumentsTest::Walk, opened and then released.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/flash/huxflash.h"
#include "os/pci_i.h"
#include "os/pciexp_i.h"
#include "tests/arguments/arguments_fixture.h"

namespace hux_test::argument_rows {

using H = HUX_ADAPTER_HANDLE;

constexpr UINT32 kWrap = 0xFFFFFFFFu;
constexpr HUX_STATUS kFlashRangeBad = 0xC86A200Fu;
constexpr HUX_STATUS kEraseFailed = 0xC86A0004u;

// What the rows read into and write from: each buffer as large as the call
// may fill, so that the sanitizers see any word written past it.
struct Buffers {
    explicit Buffers(const AdapterSizes& sizes)
        : nvm(sizes.nvm_words + 1, 0xFFFF), words(sizes.nvm_words), flash(sizes.flash_bytes + 0x2000, 0xFF) {}
    std::vector<UINT16> nvm;   // the NVM as it is, one word more
    std::vector<UINT16> words; // room for the whole NVM
    std::vector<UINT16> sixteen = std::vector<UINT16>(16);
    std::vector<UINT16> two = std::vector<UINT16>(2, 0xFFFF);
    std::vector<UINT8> flash;
    std::vector<UINT8> one_byte = std::vector<UINT8>(1);
    UINT8 byte = 0;
    UINT16 word = 0;
    UINT32 dword = 0;
    UINT8 mac[6] = {};
};

// The read of a run that crosses the NVM's end: the gigabit module reads
// the words below the size and answers success; the caller knows the size
// (HuxGetEepromSize), and so how many words were filled.
constexpr const char* kRunCut = "the gigabit run read stops at the NVM's end: min(length, size - index) words";
// An image larger than the NVM: both modules write the NVM's size of it.
constexpr const char* kImageCut = "the image write takes the smaller of the image and the NVM size";
// An image into a buffer: the smaller of the two sizes is copied.
constexpr const char* kBufferCut = "the image-to-buffer copy takes the smaller of the image and buffer sizes";

inline std::vector<ArgumentRow> NvmRows(const AdapterSizes& s, Buffers& b) {
    const UINT32 n = s.nvm_words;
    return {
        {"ReadEeprom16 at the size", Answer::kRefused, [&, n](H h) { return HuxReadEeprom16(h, n, &b.word); }},
        {"ReadEeprom16 at 0xFFFFFFFF", Answer::kRefused, [&](H h) { return HuxReadEeprom16(h, kWrap, &b.word); }},
        {"ReadEeprom16 into NULL", Answer::kRefused, [](H h) { return HuxReadEeprom16(h, 0, nullptr); }, 1u},
        {"WriteEeprom16 at the size", Answer::kRefused, [n](H h) { return HuxWriteEeprom16(h, n, 0); }},
        {"WriteEeprom16 at 0xFFFFFFFF", Answer::kRefused, [](H h) { return HuxWriteEeprom16(h, kWrap, 0); }},
        {"ReadEepromBuffer16 of one word at the size", Answer::kRefused,
         [&, n](H h) { return HuxReadEepromBuffer16(h, n, 1, b.words.data()); }},
        {"ReadEepromBuffer16 of 0 words", Answer::kRefused,
         [&](H h) { return HuxReadEepromBuffer16(h, 0, 0, b.words.data()); }, 1u},
        {"ReadEepromBuffer16 into NULL", Answer::kRefused, [](H h) { return HuxReadEepromBuffer16(h, 0, 4, nullptr); },
         1u},
        {"WriteEepromBuffer16 of one word at the size", Answer::kRefused,
         [&, n](H h) { return HuxWriteEepromBuffer16(h, n, 1, b.nvm.data()); }},
        {"WriteEepromBuffer16 of size - index + 1 words from the last word", Answer::kRefused,
         [&, n](H h) { return HuxWriteEepromBuffer16(h, n - 1, 2, b.nvm.data() + n - 1); }},
        {"WriteEepromBuffer16 of 0 words", Answer::kRefused,
         [&](H h) { return HuxWriteEepromBuffer16(h, 0, 0, b.nvm.data()); }, 1u},
        {"WriteEepromBuffer16 from NULL", Answer::kRefused,
         [](H h) { return HuxWriteEepromBuffer16(h, 0, 4, nullptr); }, 1u},
        {"WriteEepromImage from NULL", Answer::kRefused,
         [n](H h) { return HuxWriteEepromImage(h, nullptr, n, TRUE, nullptr); }, 1u},
        {"WriteEepromImageToBuffer into NULL", Answer::kRefused,
         [&, n](H h) { return HuxWriteEepromImageToBuffer(h, b.nvm.data(), n, TRUE, nullptr, n); }},
        {"GetEepromSize into NULL", Answer::kRefused, [](H h) { return HuxGetEepromSize(h, nullptr); }, 1u},
        {"ReadMacAddressFromEeprom into NULL", Answer::kRefused,
         [](H h) { return HuxReadMacAddressFromEeprom(h, HUX_MAC_ADDRESS_LAN, nullptr); }, 1u},
        {"ReadPartNumber into NULL", Answer::kRefused, [](H h) { return HuxReadPartNumber(h, nullptr); }, 1u},
    };
}

// Runs that wrap or cross the NVM's end, images larger than the NVM, and
// images into a buffer: where the call's Part cuts them at the end, the row
// names the cut; everywhere else they are refused.
inline std::vector<ArgumentRow> JudgedRows(const AdapterSizes& s, Buffers& b, bool cuts_runs) {
    const UINT32 n = s.nvm_words;
    const Answer run = cuts_runs ? Answer::kCut : Answer::kRefused;
    const char* run_cut = cuts_runs ? kRunCut : nullptr;
    return {
        {"ReadEepromBuffer16 of size - index + 1 words from the last word", run,
         [&, n](H h) { return HuxReadEepromBuffer16(h, n - 1, 2, b.words.data()); }, std::nullopt, run_cut},
        {"ReadEepromBuffer16 of 0xFFFFFFFF words from 0x100", run,
         [&](H h) { return HuxReadEepromBuffer16(h, 0x100, kWrap, b.words.data()); }, std::nullopt, run_cut},
        {"WriteEepromBuffer16 of 0xFFFFFFFF words from 0x100", Answer::kRefused,
         [&](H h) { return HuxWriteEepromBuffer16(h, 0x100, kWrap, b.nvm.data() + 0x100); }},
        {"WriteEepromImage of one word more than the NVM", Answer::kCut,
         [&, n](H h) { return HuxWriteEepromImage(h, b.nvm.data(), n + 1, TRUE, b.nvm.data()); }, std::nullopt,
         kImageCut},
        {"WriteEepromImageToBuffer of the NVM into 16 words", Answer::kCut,
         [&, n](H h) {
             return HuxWriteEepromImageToBuffer(h, b.nvm.data(), n, TRUE, b.sixteen.data(),
                                                static_cast<UINT32>(b.sixteen.size()));
         },
         std::nullopt, kBufferCut},
        {"WriteEepromImageToBuffer of 2 words into the NVM's size", Answer::kCut,
         [&, n](H h) { return HuxWriteEepromImageToBuffer(h, b.two.data(), 2, FALSE, b.words.data(), n); },
         std::nullopt, kBufferCut},
    };
}

// A flash row that must be refused without any flash command, with the
// refusal's code where it is fixed.
inline ArgumentRow Silent(std::string name, std::optional<HUX_STATUS> code, std::function<HUX_STATUS(H)> call) {
    return ArgumentRow{std::move(name), Answer::kRefused, std::move(call), code, nullptr, true};
}

// Single flash accesses and image writes past the flash.
inline std::vector<ArgumentRow> FlashAccessRows(const AdapterSizes& s, Buffers& b) {
    const UINT32 f = s.flash_bytes;
    UINT8* image = b.flash.data();
    const std::nullopt_t any = std::nullopt;
    return {
        Silent("ReadFlash8 at the size", any, [&, f](H h) { return HuxReadFlash8(h, f, &b.byte); }),
        Silent("ReadFlash16 at the size - 1", any, [&, f](H h) { return HuxReadFlash16(h, f - 1, &b.word); }),
        Silent("ReadFlash32 at the size - 3", any, [&, f](H h) { return HuxReadFlash32(h, f - 3, &b.dword); }),
        Silent("ReadFlash32 at 0xFFFFFFFE", any, [&](H h) { return HuxReadFlash32(h, 0xFFFFFFFEu, &b.dword); }),
        Silent("ReadFlash8 into NULL", 1u, [](H h) { return HuxReadFlash8(h, 0, nullptr); }),
        Silent("WriteFlash8 at the size", any, [f](H h) { return HuxWriteFlash8(h, f, 0); }),
        Silent("WriteFlash16 at the size - 1", any, [f](H h) { return HuxWriteFlash16(h, f - 1, 0); }),
        Silent("WriteFlash32 at 0xFFFFFFFF", any, [](H h) { return HuxWriteFlash32(h, kWrap, 0); }),
        Silent("WriteFlashRegion of 0x2000 bytes at the size - 0x1000", any,
               [f, image](H h) { return HuxWriteFlashRegion(h, image, 0x2000, f - 0x1000, nullptr); }),
        Silent("WriteFlashRegion of 0x200 bytes at 0xFFFFFF00", any,
               [image](H h) { return HuxWriteFlashRegion(h, image, 0x200, 0xFFFFFF00u, nullptr); }),
        Silent("WriteFlashImage one byte larger than the flash", any,
               [f, image](H h) { return HuxWriteFlashImage(h, image, f + 1, nullptr); }),
        Silent("WriteFlashImage from NULL", 1u, [](H h) { return HuxWriteFlashImage(h, nullptr, 16, nullptr); }),
        Silent("ReadPhyFlash8 at 0xFFFFFFFF", any, [&](H h) { return HuxReadPhyFlash8(h, kWrap, &b.byte); }),
    };
}

// Verify and erase ranges that reach past the flash.
inline std::vector<ArgumentRow> FlashRangeRows(const AdapterSizes& s, Buffers& b) {
    const UINT32 f = s.flash_bytes;
    UINT8* image = b.flash.data();
    // Without a flash the answers differ by call; with one, every range past
    // its end is the flash range error.
    const std::optional<HUX_STATUS> range = f != 0 ? std::optional<HUX_STATUS>(kFlashRangeBad) : std::nullopt;
    return {
        Silent("VerifyFlash of 0x100 bytes at the size", range,
               [&, f, image](H h) { return HuxVerifyFlash(h, f, image, 0x100, &b.dword, nullptr); }),
        Silent("VerifyFlash of 0x100 bytes at the size - 0x80", range,
               [&, f, image](H h) { return HuxVerifyFlash(h, f - 0x80, image, 0x100, &b.dword, nullptr); }),
        Silent("VerifyFlash of 0x200 bytes at 0xFFFFFF00", range,
               [&, image](H h) { return HuxVerifyFlash(h, 0xFFFFFF00u, image, 0x200, &b.dword, nullptr); }),
        Silent("VerifyFlash of size - offset + 1 bytes at 0x100", range,
               [&, f, image](H h) { return HuxVerifyFlash(h, 0x100, image, f - 0x100 + 1, &b.dword, nullptr); }),
        Silent("VerifyFlash from NULL", 1u, [&](H h) { return HuxVerifyFlash(h, 0, nullptr, 4, &b.dword, nullptr); }),
        {"VerifyFlash of 0 bytes at the size", Answer::kReturns,
         [&, f, image](H h) { return HuxVerifyFlash(h, f, image, 0, &b.dword, nullptr); }},
        Silent("EraseFlashRegion of 0x100 bytes at the size", range,
               [f](H h) { return HuxEraseFlashRegion(h, f, 0x100); }),
        Silent("EraseFlashRegion of 0x100 bytes at the size - 0x80", range,
               [f](H h) { return HuxEraseFlashRegion(h, f - 0x80, 0x100); }),
        Silent("EraseFlashRegion of 0x200 bytes at 0xFFFFFF00", range,
               [](H h) { return HuxEraseFlashRegion(h, 0xFFFFFF00u, 0x200); }),
        Silent("EraseFlashRegion of size - offset + 1 bytes at 0x100", range,
               [f](H h) { return HuxEraseFlashRegion(h, 0x100, f - 0x100 + 1); }),
        Silent("EraseFlashRegion of 0xFFFFFFFF bytes at 0x1000", range,
               [](H h) { return HuxEraseFlashRegion(h, 0x1000, kWrap); }),
        Silent("EraseFlashSectorRange of 0x1000 bytes at the size", kFlashRangeBad,
               [f](H h) { return HuxEraseFlashSectorRange(h, f, 0x1000); }),
        Silent("EraseFlashSectorRange of 0x2000 bytes at 0xFFFFF000", kFlashRangeBad,
               [](H h) { return HuxEraseFlashSectorRange(h, 0xFFFFF000u, 0x2000); }),
        Silent("EraseFlashSectorRange of size - offset + 1 bytes at 0x1000", kFlashRangeBad,
               [f](H h) { return HuxEraseFlashSectorRange(h, 0x1000, f - 0x1000 + 1); }),
        Silent("EraseFlashSectorRange of 0 bytes", f != 0 ? std::optional<HUX_STATUS>(kEraseFailed) : std::nullopt,
               [](H h) { return HuxEraseFlashSectorRange(h, 0, 0); }),
    };
}

// The 32-bit register rows; `road` names the register path they go by
// (the memory window, or the I/O window when `ports`).
inline std::vector<ArgumentRow> RegisterRows(const AdapterSizes& s, Buffers& b, bool ports) {
    const UINT32 w = s.register_window;
    const std::string road = ports ? " through the I/O window" : "";
    // Each call on the I/O road switches the register path there and back.
    auto by_road = [ports](std::function<HUX_STATUS(H)> call) -> std::function<HUX_STATUS(H)> {
        if (!ports)
            return call;
        return [call](H h) {
            (void)HuxSetIoMode(h, HUX_IO_MODE_PORT, HUX_IO_MODE_MEMORY);
            const HUX_STATUS status = call(h);
            (void)HuxSetIoMode(h, HUX_IO_MODE_MEMORY, HUX_IO_MODE_MEMORY);
            return status;
        };
    };
    auto refused = [&](std::string name, std::function<HUX_STATUS(H)> call) {
        return ArgumentRow{name + road, Answer::kRefused, by_road(std::move(call))};
    };
    return {
        refused("ReadMacRegister32 at the window - 2",
                [&, w](H h) { return HuxReadMacRegister32(h, w - 2, &b.dword); }),
        refused("ReadMacRegister32 at the window - 1",
                [&, w](H h) { return HuxReadMacRegister32(h, w - 1, &b.dword); }),
        refused("ReadMacRegister32 at the window", [&, w](H h) { return HuxReadMacRegister32(h, w, &b.dword); }),
        refused("ReadMacRegister32 at 0xFFFFFFFE", [&](H h) { return HuxReadMacRegister32(h, 0xFFFFFFFEu, &b.dword); }),
        refused("ReadMacRegister32 into NULL", [](H h) { return HuxReadMacRegister32(h, 0, nullptr); }),
        refused("WriteMacRegister32 at the window - 2", [w](H h) { return HuxWriteMacRegister32(h, w - 2, 0); }),
        refused("WriteMacRegister32 at 0xFFFFFFFC", [](H h) { return HuxWriteMacRegister32(h, 0xFFFFFFFCu, 0); }),
        refused("ReadMacRegister16 at the window - 1", [&, w](H h) { return HuxReadMacRegister16(h, w - 1, &b.word); }),
        refused("ReadMacRegister8 at the window", [&, w](H h) { return HuxReadMacRegister8(h, w, &b.byte); }),
        refused("WriteMacRegister16 at the window - 1", [w](H h) { return HuxWriteMacRegister16(h, w - 1, 0); }),
        refused("WriteMacRegister8 at the window", [w](H h) { return HuxWriteMacRegister8(h, w, 0); }),
    };
}

// The flash through the gigabit I/O window: past the chip is refused.
inline std::vector<ArgumentRow> IoFlashRows(const AdapterSizes& s, Buffers& b) {
    const UINT32 f = s.flash_bytes;
    auto by_ports = [](std::function<HUX_STATUS(H)> call) {
        return [call](H h) {
            (void)HuxSetIoMode(h, HUX_IO_MODE_MEMORY, HUX_IO_MODE_PORT);
            const HUX_STATUS status = call(h);
            (void)HuxSetIoMode(h, HUX_IO_MODE_MEMORY, HUX_IO_MODE_MEMORY);
            return status;
        };
    };
    return {
        {"ReadFlash8 at the size through the I/O window", Answer::kRefused,
         by_ports([&, f](H h) { return HuxReadFlash8(h, f, &b.byte); }), 1u},
        {"ReadFlash32 at 0xFFF80000 through the I/O window (wraps to the registers)", Answer::kRefused,
         by_ports([&](H h) { return HuxReadFlash32(h, 0xFFF80000u, &b.dword); }), 1u},
        {"WriteFlash8 at 0xFFF80000 through the I/O window (wraps to the registers)", Answer::kRefused,
         by_ports([](H h) { return HuxWriteFlash8(h, 0xFFF80000u, 0); }), 1u},
    };
}

inline std::vector<ArgumentRow> OtherRows(const AdapterSizes& s, Buffers& b) {
    const UINT32 msix_dwords = s.msix_bytes / 4;
    return {
        {"ReadPhyRegister16 at 0xFFFFFFFF", Answer::kReturns,
         [&](H h) { return HuxReadPhyRegister16(h, kWrap, &b.word); }},
        {"ReadPhyRegister16 into NULL", Answer::kRefused, [](H h) { return HuxReadPhyRegister16(h, 1, nullptr); }, 1u},
        {"ReadPhyRegister16Ex on page 0xFFFFFFFF", Answer::kReturns,
         [&](H h) { return HuxReadPhyRegister16Ex(h, kWrap, kWrap, &b.word); }},
        {"ReadPhyRegister16Ex into NULL", Answer::kRefused,
         [](H h) { return HuxReadPhyRegister16Ex(h, 0, 1, nullptr); }, 1u},
        {"WritePhyRegister16 at 0xFFFFFFFF", Answer::kReturns, [](H h) { return HuxWritePhyRegister16(h, kWrap, 0); }},
        {"GetPhyVendor into NULL", Answer::kRefused, [](H h) { return HuxGetPhyVendor(h, nullptr); }, 1u},
        {"GetAdapterStatistics into NULL", Answer::kRefused,
         [](H h) { return HuxGetAdapterStatistics(h, nullptr, 4096); }},
        {"GetAdapterStatistics into one byte", Answer::kRefused,
         [&](H h) { return HuxGetAdapterStatistics(h, b.one_byte.data(), 1); }},
        {"GetAdapterStatistics of 0 bytes", Answer::kRefused,
         [&](H h) { return HuxGetAdapterStatistics(h, b.one_byte.data(), 0); }},
        {"ReadMsixMemory32 at the window", Answer::kRefused,
         [&, msix_dwords](H h) { return HuxReadMsixMemory32(h, msix_dwords, &b.dword); }},
        {"ReadMsixMemory32 at 0x40000000 (wraps times 4)", Answer::kRefused,
         [&](H h) { return HuxReadMsixMemory32(h, 0x40000000u, &b.dword); }},
        {"WriteMsixMemory32 at 0xFFFFFFFF", Answer::kRefused, [](H h) { return HuxWriteMsixMemory32(h, kWrap, 0); }},
    };
}

// Transmit amounts whose arrays pass a 32-bit size, for a board whose
// transmit resources are not yet allocated (a started board keeps its rings
// and answers success for any amount): 20 bytes a pool buffer on the 32-bit
// product make 0x0CCCCCCD buffers 0x100000004 bytes, and a descriptor count
// near 2^32 wraps when it is rounded up.
inline std::vector<ArgumentRow> AmountRows() {
    return {
        {"AllocateTransmitResources of 0x0CCCCCCD (its pool array wraps 32 bits)", Answer::kRefused,
         [](H h) { return HuxAllocateTransmitResources(h, 0x0CCCCCCDu, nullptr); }},
        {"AllocateTransmitResources of 0xFFFFFFF9 (wraps when rounded)", Answer::kRefused,
         [](H h) { return HuxAllocateTransmitResources(h, 0xFFFFFFF9u, nullptr); }},
    };
}

// Configuration space by the adapter's location (these take no handle).
inline std::vector<ArgumentRow> PciRows(HUX_DEVICE_LOCATION at, Buffers& b) {
    auto refused = [](std::string name, std::function<HUX_STATUS()> call) {
        return ArgumentRow{std::move(name), Answer::kRefused, [call](H) { return call(); }};
    };
    return {
        refused("ReadPciConfig32 at dword 64", [&, at] { return HuxReadPciConfig32(at, 64, &b.dword); }),
        refused("ReadPciConfig32 into NULL", [at] { return HuxReadPciConfig32(at, 0, nullptr); }),
        refused("ReadPciExConfig32 at dword 1024", [&, at] { return HuxReadPciExConfig32(at, 1024, &b.dword); }),
        refused("ReadPciExConfig32 at dword 0xFFFFFFFF", [&, at] { return HuxReadPciExConfig32(at, kWrap, &b.dword); }),
        refused("WritePciExConfig32 at dword 1024", [at] { return HuxWritePciExConfig32(at, 1024, 0); }),
        refused("ReadPciExConfigspace of 8 bytes at 4092",
                [&, at] { return HuxReadPciExConfigspace(at, 4092, 8, b.flash.data()); }),
        refused("ReadPciExConfigspace of 0xFFFFFFFF bytes at 1",
                [&, at] { return HuxReadPciExConfigspace(at, 1, kWrap, b.flash.data()); }),
        refused("ReadPciExConfigspace into NULL", [at] { return HuxReadPciExConfigspace(at, 0, 4, nullptr); }),
    };
}

template <typename... Tables> std::vector<ArgumentRow> Join(Tables... tables) {
    std::vector<ArgumentRow> rows;
    (rows.insert(rows.end(), tables.begin(), tables.end()), ...);
    return rows;
}

} // namespace hux_test::argument_rows
