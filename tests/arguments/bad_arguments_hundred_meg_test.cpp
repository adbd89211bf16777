// Bad arguments at the public calls on an opened and started 100-megabit
// board (a Microwire NVM, a 128 KB parallel flash, a 32-byte register
// window in memory and in I/O space): the common rows that fit the board,
// then rows for the family's own calls that take an offset, a length or a
// buffer (the configuration byte map, the statistics buffer, frames sent
// and received, preloaded and bulk frames, the ring records and ring
// counts), and at the end every row on the released handle. Every call
// returns; none answers success for a bad argument unless its row names
// the cut that the call keeps; a refused flash range writes nothing to the
// flash window.
#include <gtest/gtest.h>

#include <vector>

#include "machines/machine_fennic.h"
#include "module1/fennic_i.h"
#include "tests/arguments/common_rows.h"

// Its own namespace: the program's sources are compiled in batches.
namespace bad_arguments_hundred_meg_test {
namespace {

using namespace hux_test::argument_rows;
using hux_test::AdapterSizes;
using hux_test::Answer;
using hux_test::ArgumentRow;

constexpr UINT32 kFullFlags = 0xE0000000; // transmit and receive, NVM and flash
constexpr UINT32 kByteMapBytes = sizeof(PELK_CONFIGURE);
constexpr HUX_STATUS kHandleInvalid = 0xC86A2001u;
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;
// More command blocks or descriptors than 4 KB blocks with 32-bit DMA
// addresses can number.
constexpr UINT32 kRingPastAddresses = 0x00100001u;

// The cuts the family's Parts keep.
constexpr const char* kClipped = "a frame longer than 1518 bytes is sent clipped to 1518 (the command path "
                                 "ignores the clipped answer)";
constexpr const char* kReceivedCut = "a received frame fills min(frame, length) bytes of the caller's buffer";
constexpr const char* kTakenWithoutCopy = "without a buffer or with a length of 0 (or none) the frame is taken "
                                          "and nothing is copied";
constexpr const char* kCountCut = "the packet count becomes the smaller of the count asked and the free blocks";

// What the family's rows read into and write from, each as large as the
// call may fill.
struct FamilyBuffers {
    std::vector<UINT8> byte_map = std::vector<UINT8>(kByteMapBytes);
    std::vector<UINT8> statistics = std::vector<UINT8>(sizeof(PELK_STATISTICS));
    std::vector<UINT8> frame = std::vector<UINT8>(2048);
    std::vector<UINT8> sixteen = std::vector<UINT8>(16);
    std::vector<UINT8> tx_record = std::vector<UINT8>(sizeof(PELK_CB));
    std::vector<UINT8> rx_record = std::vector<UINT8>(sizeof(PELK_RX));
    UINT32 size = 0;
    UINT32 count = 0;
    UINT32 length = 0;
    UINT32 flags = 0;
};

// A 100-byte frame to the board's own address, sent in MAC loopback, so
// that the receive rows find one waiting.
HUX_STATUS SendOne(H h) {
    std::vector<UINT8> frame(100, 0x5A);
    (void)HuxReadAdapterMacAddress(h, frame.data());
    const HUX_STATUS sent = HuxTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 100, 100, nullptr);
    UINT32 free = 0;
    (void)HuxGetTransmitResourceCount(h, &free);
    return sent;
}

std::vector<ArgumentRow> FamilyRows(FamilyBuffers& f, Buffers& b) {
    const std::nullopt_t any = std::nullopt;
    // A receive row: one frame is sent first, then `receive` takes it.
    auto received = [](std::function<HUX_STATUS(H)> receive) {
        return [receive](H h) {
            const HUX_STATUS sent = SendOne(h);
            return sent != 0 ? sent : receive(h);
        };
    };
    return {
        // The configuration byte map.
        {"GetConfigurationByteMap with no size", Answer::kRefused,
         [&](H h) { return HuxGetConfigurationByteMap(h, f.byte_map.data(), nullptr); }, 1u},
        {"GetConfigurationByteMap into 31 bytes", Answer::kRefused,
         [&](H h) {
             f.size = kByteMapBytes - 1;
             const HUX_STATUS status = HuxGetConfigurationByteMap(h, f.byte_map.data(), &f.size);
             if (status == kNotEnoughSpace) {
                 EXPECT_EQ(f.size, kByteMapBytes) << "the size the map needs";
             }
             return status;
         },
         kNotEnoughSpace},
        {"GetConfigurationByteMap into 0 bytes", Answer::kRefused,
         [&](H h) {
             f.size = 0;
             return HuxGetConfigurationByteMap(h, f.byte_map.data(), &f.size);
         },
         kNotEnoughSpace},
        {"GetConfigurationByteMap into NULL", Answer::kRefused,
         [&](H h) {
             f.size = kByteMapBytes;
             return HuxGetConfigurationByteMap(h, nullptr, &f.size);
         },
         kHandleInvalid},
        {"SetConfigurationByteMap with no size", Answer::kRefused,
         [&](H h) { return HuxSetConfigurationByteMap(h, f.byte_map.data(), nullptr); }, 1u},
        {"SetConfigurationByteMap from 31 bytes", Answer::kRefused,
         [&](H h) {
             f.size = kByteMapBytes - 1;
             return HuxSetConfigurationByteMap(h, f.byte_map.data(), &f.size);
         },
         kNotEnoughSpace},
        {"SetConfigurationByteMap from NULL", Answer::kRefused,
         [&](H h) {
             f.size = kByteMapBytes;
             return HuxSetConfigurationByteMap(h, nullptr, &f.size);
         },
         kHandleInvalid},
        // The statistics buffer.
        {"GetAdapterStatistics into one byte less than the counters", Answer::kRefused,
         [&](H h) {
             return HuxGetAdapterStatistics(h, f.statistics.data(), static_cast<UINT32>(f.statistics.size() - 1));
         },
         kNotEnoughSpace},
        // Frames sent.
        {"TransmitDataOnQueue of 60 bytes from NULL", Answer::kRefused,
         [](H h) { return HuxTransmitDataOnQueue(h, 0, nullptr, 60, nullptr); }, 1u},
        {"TransmitDataOnQueue on queue 1", Answer::kRefused,
         [&](H h) { return HuxTransmitDataOnQueue(h, 1, f.frame.data(), 60, nullptr); }},
        {"TransmitDataOnQueue on queue 0xFFFFFFFF", Answer::kRefused,
         [&](H h) { return HuxTransmitDataOnQueue(h, kWrap, f.frame.data(), 60, nullptr); }},
        {"TransmitDataOnQueue of 0xFFFFFFFF bytes", Answer::kCut,
         [&](H h) { return HuxTransmitDataOnQueue(h, 0, f.frame.data(), kWrap, nullptr); }, any, kClipped},
        {"TransmitDataOnQueueAndConfirm of 60 bytes from NULL", Answer::kRefused,
         [](H h) { return HuxTransmitDataOnQueueAndConfirm(h, 0, nullptr, 60, 100, nullptr); }, 1u},
        {"TransmitDataOnQueueAndConfirm on queue 1", Answer::kRefused,
         [&](H h) { return HuxTransmitDataOnQueueAndConfirm(h, 1, f.frame.data(), 60, 100, nullptr); }},
        // Frames received.
        {"ReceiveDataOnQueue on queue 1", Answer::kRefused,
         [&](H h) {
             f.length = static_cast<UINT32>(f.frame.size());
             return HuxReceiveDataOnQueue(h, 1, f.frame.data(), &f.length, &f.flags);
         }},
        {"ReceiveDataOnQueue of a 100-byte frame into 16 bytes", Answer::kCut, received([&](H h) {
             f.length = static_cast<UINT32>(f.sixteen.size());
             const HUX_STATUS status = HuxReceiveDataOnQueue(h, 0, f.sixteen.data(), &f.length, &f.flags);
             if (status == 0) {
                 EXPECT_EQ(f.length, 16u) << "the length stays the buffer's";
             }
             return status;
         }),
         any, kReceivedCut},
        {"ReceiveDataOnQueue of a frame into NULL", Answer::kCut, received([&](H h) {
             f.length = static_cast<UINT32>(f.frame.size());
             return HuxReceiveDataOnQueue(h, 0, nullptr, &f.length, &f.flags);
         }),
         any, kTakenWithoutCopy},
        {"ReceiveDataOnQueue of a frame with no length", Answer::kCut,
         received([&](H h) { return HuxReceiveDataOnQueue(h, 0, f.frame.data(), nullptr, &f.flags); }), any,
         kTakenWithoutCopy},
        {"ReceiveDataOnQueue of a frame into 0 bytes", Answer::kCut, received([&](H h) {
             f.length = 0;
             return HuxReceiveDataOnQueue(h, 0, f.frame.data(), &f.length, &f.flags);
         }),
         any, kTakenWithoutCopy},
        // Preloaded and bulk frames.
        {"LoadPackets from NULL", Answer::kRefused,
         [&](H h) {
             f.count = 4;
             return HuxLoadPackets(h, 0, nullptr, 240, 60, &f.count);
         },
         1u},
        {"LoadPackets with no count", Answer::kRefused,
         [&](H h) { return HuxLoadPackets(h, 0, f.frame.data(), 240, 60, nullptr); }, 1u},
        {"LoadPackets of 100-byte packets from 60 bytes", Answer::kRefused,
         [&](H h) {
             f.count = 4;
             return HuxLoadPackets(h, 0, f.frame.data(), 60, 100, &f.count);
         },
         1u},
        {"LoadPackets of 0xFFFFFFFF-byte packets", Answer::kRefused,
         [&](H h) {
             f.count = 4;
             return HuxLoadPackets(h, 0, b.flash.data(), static_cast<UINT32>(b.flash.size()), kWrap, &f.count);
         },
         1u},
        {"LoadPackets of packets past the largest frame", Answer::kRefused,
         [&](H h) {
             f.count = 4;
             return HuxLoadPackets(h, 0, b.flash.data(), static_cast<UINT32>(b.flash.size()), 2048, &f.count);
         },
         1u},
        {"LoadPackets of 0xFFFFFFFF packets", Answer::kCut,
         [&](H h) {
             f.count = kWrap;
             const HUX_STATUS status = HuxLoadPackets(h, 0, f.frame.data(), 60, 60, &f.count);
             if (status == 0) {
                 EXPECT_LT(f.count, 64u) << "no more than the free blocks";
             }
             return status;
         },
         any, kCountCut},
        {"TransmitPackets with no count", Answer::kRefused,
         [&](H h) { return HuxTransmitPackets(h, 0, f.frame.data(), 240, 60, nullptr); }, 1u},
        {"TransmitPackets of 100-byte packets from 60 bytes", Answer::kRefused,
         [&](H h) {
             f.count = 4;
             return HuxTransmitPackets(h, 0, f.frame.data(), 60, 100, &f.count);
         },
         1u},
        {"TransmitPackets on queue 1", Answer::kRefused,
         [&](H h) {
             f.count = 4;
             return HuxTransmitPackets(h, 1, f.frame.data(), 240, 60, &f.count);
         }},
        // The ring records and ring counts.
        {"GetTxControlStructure into NULL", Answer::kRefused, [](H h) { return HuxGetTxControlStructure(h, nullptr); },
         1u},
        {"GetRxControlStructure into NULL", Answer::kRefused, [](H h) { return HuxGetRxControlStructure(h, nullptr); },
         1u},
        {"GetTransmitResourceCountOnQueue into NULL", Answer::kRefused,
         [](H h) { return HuxGetTransmitResourceCountOnQueue(h, 0, nullptr); }, 1u},
        {"GetReceiveResourceCountOnQueue into NULL", Answer::kRefused,
         [](H h) { return HuxGetReceiveResourceCountOnQueue(h, 0, nullptr); }, 1u},
        {"GetTxResourceAllocationAmount into NULL", Answer::kRefused,
         [](H h) { return HuxGetTxResourceAllocationAmount(h, nullptr); }},
        {"AllocateTransmitResources of more blocks than 32-bit addresses number", Answer::kRefused,
         [](H h) { return HuxAllocateTransmitResources(h, kRingPastAddresses, nullptr); }, kAllocationFailed},
        {"AllocateReceiveResources of more descriptors than 32-bit addresses number", Answer::kRefused,
         [](H h) { return HuxAllocateReceiveResources(h, kRingPastAddresses, nullptr); }, kAllocationFailed},
        // The station address and the NVM version.
        {"ReadAdapterMacAddress into NULL", Answer::kRefused, [](H h) { return HuxReadAdapterMacAddress(h, nullptr); }},
        {"GetEepromVersion into NULL", Answer::kRefused, [](H h) { return HuxGetEepromVersion(h, nullptr); }},
    };
}

class BadArgumentsHundredMegTest : public hux_test::ArgumentsTest {};

TEST_F(BadArgumentsHundredMegTest, AnOpenedBoardAnswersEveryBadArgument) {
    auto* board = static_cast<sim::FennicMachineBoard*>(AddBoard({{"kind", "fennic"}, {"name", "fennic"}, {"bus", 3}}));
    ASSERT_NE(board, nullptr);
    sim::ParallelFlash* flash = board->model->flash();
    ASSERT_NE(flash, nullptr);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(hux_test::OpenScanned(hux_test::ScanLocations(), sim::PciAddress::at(3, 0, 0), &handle, kFullFlags), 0u);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    AdapterSizes sizes = SizesOf(handle);
    sizes.register_window = 32;
    ASSERT_EQ(sizes.flash_bytes, flash->bytes().size());
    Buffers buffers(sizes);
    // The family reads its NVM a word at a time (it fills no run read).
    for (UINT32 w = 0; w < sizes.nvm_words; ++w)
        ASSERT_EQ(HuxReadEeprom16(handle, w, &buffers.nvm[w]), 0u);
    const std::vector<uint8_t> flash_before = flash->bytes();
    FamilyBuffers family;

    // The receive rows' frames come back through the MAC.
    HUX_LINK_SETTINGS settings = handle->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    HUX_LINK_STATE state{};
    state.Size = sizeof(state);
    (void)HuxResetLink(handle, &settings, &state);
    ASSERT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);

    std::vector<ArgumentRow> ranges = FlashRangeRows(sizes, buffers);
    // The family fills no region erase: those rows answer that the call is
    // not there, before any flash command.
    for (ArgumentRow& row : ranges)
        if (row.name.rfind("EraseFlashRegion", 0) == 0)
            row.code = HUX_NOT_IMPLEMENTED;
    const std::vector<ArgumentRow> rows =
        Join(NvmRows(sizes, buffers), JudgedRows(sizes, buffers, false), FlashAccessRows(sizes, buffers), ranges,
             RegisterRows(sizes, buffers, false), OtherRows(sizes, buffers), AmountRows(),
             RegisterRows(sizes, buffers, true), FamilyRows(family, buffers));
    WalkParallelFlash(rows, handle, *flash);
    Walk(PciRows(handle->DeviceLocation, buffers), handle, nullptr);
    EXPECT_EQ(flash->bytes(), flash_before) << "no refused call changed the flash";

    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    WalkParallelFlash(rows, handle, *flash, true);
}

} // namespace
} // namespace bad_arguments_hundred_meg_test
