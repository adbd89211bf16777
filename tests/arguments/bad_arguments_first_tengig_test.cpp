// Bad arguments at the public calls on an opened and started first
// 10-gigabit board (a 64-word Microwire NVM, a 128 KB parallel flash, a
// 128 KB register window in memory and in I/O space): the common rows that
// fit the board, then rows for the family's own calls that take an offset,
// a length or a buffer (the packet-buffer FIFO, the statistics buffer,
// frames and descriptors sent and received, preloaded and bulk frames, the
// ring records), and at the end every row on the released handle. Every
// call returns; none answers success for a bad argument unless its row
// names the cut that the call keeps; a refused flash range writes nothing
// to the flash window.
#include <gtest/gtest.h>

#include <vector>

#include "machines/machine_sorvel.h"
#include "module2/sorvel_i.h"
#include "tests/arguments/common_rows.h"

// Its own namespace: the program's sources are compiled in batches.
namespace bad_arguments_first_tengig_test {
namespace {

using namespace hux_test::argument_rows;
using hux_test::AdapterSizes;
using hux_test::Answer;
using hux_test::ArgumentRow;

constexpr UINT32 kFullFlags = 0xE0000000; // transmit and receive, NVM and flash
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr UINT32 kDataDescriptor = 0x00100000u; // command word type bits: a descriptor that carries data

// The cuts the family's Parts keep.
constexpr const char* kReceivedCut = "a received frame fills min(frame, length) bytes of the caller's buffer";
constexpr const char* kTakenWithoutCopy = "without a buffer or with a length of 0 (or none) the frame is given "
                                          "back and nothing is copied";
constexpr const char* kCountCut = "the packet count becomes the smaller of the count asked and the free descriptors";

// What the family's rows read into and write from, each as large as the
// call may fill.
struct FamilyBuffers {
    std::vector<UINT8> frame = std::vector<UINT8>(2048);
    std::vector<UINT8> sixteen = std::vector<UINT8>(16);
    // The two statistics blocks' sizes, and room for the larger one more.
    UINT32 statistics_bytes = sizeof(HUX_PLADD_INTERFACE::Statistics);
    UINT32 totals_bytes = sizeof(HUX_PLADD_INTERFACE::StatisticsTotals);
    std::vector<UINT8> statistics = std::vector<UINT8>(sizeof(HUX_PLADD_INTERFACE::Statistics) + 1);
    HUX_GENERIC_DESCRIPTOR descriptor{};
    UINT32 count = 0;
    UINT32 length = 0;
    UINT32 flags = 0;
    UINT32 start = 0;
};

// A 100-byte frame to the board's own address, sent in MAC loopback, so
// that the receive rows find one waiting.
HUX_STATUS SendOne(H h) {
    std::vector<UINT8> frame(100, 0x5A);
    (void)HuxReadAdapterMacAddress(h, frame.data());
    return HuxTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 100, 100, nullptr);
}

std::vector<ArgumentRow> FamilyRows(HUX_ADAPTER_HANDLE handle, FamilyBuffers& f, Buffers& b) {
    const std::nullopt_t any = std::nullopt;
    const UINT32 fifo_dwords = HuxGetFifoSize(handle) / 4;
    const UINT32 largest = handle->MaxPacketSize;
    // A receive row: one frame is sent first, then `receive` takes it.
    auto received = [](std::function<HUX_STATUS(H)> receive) {
        return [receive](H h) {
            const HUX_STATUS sent = SendOne(h);
            return sent != 0 ? sent : receive(h);
        };
    };
    auto statistics = [&f](UINT32 bytes) {
        return [&f, bytes](H h) { return HuxGetAdapterStatistics(h, f.statistics.data(), bytes); };
    };
    return {
        // The packet-buffer FIFO.
        {"ReadFifo32 at the FIFO's end", Answer::kRefused,
         [&, fifo_dwords](H h) { return HuxReadFifo32(h, fifo_dwords, &b.dword); }, 1u},
        {"ReadFifo32 at 0x40000000 (wraps times 4)", Answer::kRefused,
         [&](H h) { return HuxReadFifo32(h, 0x40000000u, &b.dword); }, 1u},
        {"ReadFifo32 at 0xFFFFFFFF", Answer::kRefused, [&](H h) { return HuxReadFifo32(h, kWrap, &b.dword); }, 1u},
        {"ReadFifo32 into NULL", Answer::kRefused, [](H h) { return HuxReadFifo32(h, 0, nullptr); }, 1u},
        {"WriteFifo32 at the FIFO's end", Answer::kRefused,
         [fifo_dwords](H h) { return HuxWriteFifo32(h, fifo_dwords, 0); }},
        {"GetFifoRange into NULL", Answer::kRefused,
         [&](H h) { return HuxGetFifoRange(h, HUX_FIFO_TYPE_RX, &f.start, nullptr); }, 1u},
        // The statistics buffer: only the two blocks' sizes are taken.
        {"GetAdapterStatistics into one byte less than the totals", Answer::kRefused, statistics(f.totals_bytes - 1),
         kNotEnoughSpace},
        {"GetAdapterStatistics into one byte more than the totals", Answer::kRefused, statistics(f.totals_bytes + 1),
         kNotEnoughSpace},
        {"GetAdapterStatistics into one byte less than the registers' block", Answer::kRefused,
         statistics(f.statistics_bytes - 1), kNotEnoughSpace},
        {"GetAdapterStatistics into one byte more than the registers' block", Answer::kRefused,
         statistics(f.statistics_bytes + 1), kNotEnoughSpace},
        // Frames and descriptors sent.
        {"TransmitDataOnQueue of 60 bytes from NULL", Answer::kRefused,
         [](H h) { return HuxTransmitDataOnQueue(h, 0, nullptr, 60, nullptr); }, 1u},
        {"TransmitDataOnQueue on queue 1", Answer::kRefused,
         [&](H h) { return HuxTransmitDataOnQueue(h, 1, f.frame.data(), 60, nullptr); }},
        {"TransmitDataOnQueue on queue 0xFFFFFFFF", Answer::kRefused,
         [&](H h) { return HuxTransmitDataOnQueue(h, kWrap, f.frame.data(), 60, nullptr); }},
        {"TransmitDataOnQueue of one byte more than the buffer", Answer::kRefused,
         [&, largest](H h) { return HuxTransmitDataOnQueue(h, 0, b.flash.data(), largest + 1, nullptr); }, 1u},
        {"TransmitDataOnQueue of 0xFFFFFFFF bytes", Answer::kRefused,
         [&](H h) { return HuxTransmitDataOnQueue(h, 0, b.flash.data(), kWrap, nullptr); }, 1u},
        {"TransmitDataOnQueueAndConfirm of 60 bytes from NULL", Answer::kRefused,
         [](H h) { return HuxTransmitDataOnQueueAndConfirm(h, 0, nullptr, 60, 100, nullptr); }, 1u},
        {"TransmitDataOnQueueAndConfirm of 0xFFFFFFFF bytes", Answer::kRefused,
         [&](H h) { return HuxTransmitDataOnQueueAndConfirm(h, 0, b.flash.data(), kWrap, 100, nullptr); }, 1u},
        {"TransmitDescriptorOnQueue of NULL", Answer::kRefused,
         [](H h) { return HuxTransmitDescriptorOnQueue(h, 0, nullptr); }, 1u},
        {"TransmitDataAndDescriptorOnQueue with no descriptor", Answer::kRefused,
         [&](H h) { return HuxTransmitDataAndDescriptorOnQueue(h, 0, f.frame.data(), 60, nullptr, nullptr); }, 1u},
        {"TransmitDataAndDescriptorOnQueue of 60 bytes from NULL", Answer::kRefused,
         [&](H h) {
             f.descriptor = {};
             f.descriptor.HighPart = kDataDescriptor;
             return HuxTransmitDataAndDescriptorOnQueue(h, 0, nullptr, 60, nullptr, &f.descriptor);
         },
         1u},
        {"TransmitDataAndDescriptorOnQueue of one byte more than the buffer", Answer::kRefused,
         [&, largest](H h) {
             f.descriptor = {};
             f.descriptor.HighPart = kDataDescriptor;
             return HuxTransmitDataAndDescriptorOnQueue(h, 0, b.flash.data(), largest + 1, nullptr, &f.descriptor);
         },
         1u},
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
        {"ReceiveDataAndDescriptorOnQueue of a 100-byte frame into 16 bytes", Answer::kCut, received([&](H h) {
             f.length = static_cast<UINT32>(f.sixteen.size());
             return HuxReceiveDataAndDescriptorOnQueue(h, 0, f.sixteen.data(), &f.length, &f.flags, &f.descriptor);
         }),
         any, kReceivedCut},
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
        {"LoadPackets of packets one byte past the buffer", Answer::kRefused,
         [&, largest](H h) {
             f.count = 4;
             return HuxLoadPackets(h, 0, b.flash.data(), static_cast<UINT32>(b.flash.size()), largest + 1, &f.count);
         },
         1u},
        {"LoadPackets of 0xFFFFFFFF packets", Answer::kCut,
         [&](H h) {
             f.count = kWrap;
             const HUX_STATUS status = HuxLoadPackets(h, 0, f.frame.data(), 60, 60, &f.count);
             UINT32 ring = 0;
             (void)HuxGetTxResourceAllocationAmount(h, &ring);
             if (status == 0) {
                 EXPECT_LE(f.count, ring) << "no more than the free descriptors";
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
        // The ring records and counts.
        {"GetTxControlStructure into NULL", Answer::kRefused, [](H h) { return HuxGetTxControlStructure(h, nullptr); },
         1u},
        {"GetRxControlStructure into NULL", Answer::kRefused, [](H h) { return HuxGetRxControlStructure(h, nullptr); },
         1u},
        {"GetTransmitResourceCountOnQueue into NULL", Answer::kRefused,
         [](H h) { return HuxGetTransmitResourceCountOnQueue(h, 0, nullptr); }},
        {"GetReceiveResourceCountOnQueue into NULL", Answer::kRefused,
         [](H h) { return HuxGetReceiveResourceCountOnQueue(h, 0, nullptr); }, 1u},
        {"GetTxResourceAllocationAmount into NULL", Answer::kRefused,
         [](H h) { return HuxGetTxResourceAllocationAmount(h, nullptr); }},
        // The station address and the NVM version.
        {"ReadAdapterMacAddress into NULL", Answer::kRefused, [](H h) { return HuxReadAdapterMacAddress(h, nullptr); }},
        {"GetEepromVersion into NULL", Answer::kRefused, [](H h) { return HuxGetEepromVersion(h, nullptr); }},
    };
}

class BadArgumentsFirstTengigTest : public hux_test::ArgumentsTest {};

TEST_F(BadArgumentsFirstTengigTest, AnOpenedBoardAnswersEveryBadArgument) {
    auto* board = static_cast<sim::SorvelMachineBoard*>(AddBoard({{"kind", "sorvel"}, {"name", "sorvel"}, {"bus", 3}}));
    ASSERT_NE(board, nullptr);
    sim::ParallelFlash* flash = board->model->flash();
    ASSERT_NE(flash, nullptr);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(hux_test::OpenScanned(hux_test::ScanLocations(), sim::PciAddress::at(3, 0, 0), &handle, kFullFlags), 0u);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    ASSERT_EQ(HuxSetTransmitUnit(handle, TRUE), 0u);
    ASSERT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);
    const AdapterSizes sizes = SizesOf(handle);
    ASSERT_EQ(sizes.flash_bytes, flash->bytes().size());
    Buffers buffers(sizes);
    // The family reads its NVM a word at a time (it fills no run read).
    for (UINT32 w = 0; w < sizes.nvm_words; ++w)
        ASSERT_EQ(HuxReadEeprom16(handle, w, &buffers.nvm[w]), 0u);
    const std::vector<uint8_t> flash_before = flash->bytes();
    FamilyBuffers family;

    // The receive rows' frames come back through the MAC (no cable: the
    // link reset tells of no link).
    HUX_LINK_SETTINGS settings = handle->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    (void)HuxResetLink(handle, &settings, nullptr);

    std::vector<ArgumentRow> ranges = FlashRangeRows(sizes, buffers);
    // The family fills no region erase: those rows answer that the call is
    // not there, before any flash command.
    for (ArgumentRow& row : ranges)
        if (row.name.rfind("EraseFlashRegion", 0) == 0)
            row.code = HUX_NOT_IMPLEMENTED;
    const std::vector<ArgumentRow> rows =
        Join(NvmRows(sizes, buffers), JudgedRows(sizes, buffers, false), FlashAccessRows(sizes, buffers), ranges,
             RegisterRows(sizes, buffers, false), OtherRows(sizes, buffers), RegisterRows(sizes, buffers, true),
             FamilyRows(handle, family, buffers));
    WalkParallelFlash(rows, handle, *flash);
    Walk(PciRows(handle->DeviceLocation, buffers), handle, nullptr);
    EXPECT_EQ(flash->bytes(), flash_before) << "no refused call changed the flash";

    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    WalkParallelFlash(rows, handle, *flash, true);
}

} // namespace
} // namespace bad_arguments_first_tengig_test
