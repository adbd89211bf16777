// Bad arguments on an opened queue-pair board (module 4: a 4 KB register
// window, a 1024-word NVM, a 1 MB SPI flash behind the flash command
// register): the common rows that fit it, and the family's own calls that
// take an offset, a length or a buffer (the flash image read, the chip
// name, the MAC address, the statistics, the indexed registers, the link
// calls, and, on a port opened with its data path, the transmit, load,
// send and receive calls and the queue selections). Then the same rows on
// the released handle. Every call returns; none answers success for a
// range past the end or a bad buffer unless its row names the reason; a
// refused flash range sends the chip no command.
#include <gtest/gtest.h>

#include <vector>

#include "machines/machine_mellis.h"
#include "tests/arguments/common_rows.h"

namespace bad_arguments_queue_pair_test {
namespace {

using namespace hux_test::argument_rows;
using hux_test::AdapterSizes;
using hux_test::Answer;
using hux_test::ArgumentRow;

constexpr UINT32 kDataFlags = 0x80000000u | hux_test::kToolFlags;
constexpr UINT32 kWindow = 0x1000;
constexpr UINT32 kStatisticsBytes = 152;
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kInvalidMacRegister = 0xC86A2006u;

// The indexed space is reached through an index register: any 32-bit
// register number is written there and the data register read, so the
// call reads no memory past anything; the family's indexed calls pass no
// status on.
constexpr const char* kIndexed =
    "the indexed calls write any register number to the index register and always answer 0";
// The 10-gigabit PHY's clause-45 frames take any register number in their
// 16-bit field: the call comes back with what the PHY answers.
constexpr const char* kPhy = "a clause-45 frame carries any register number";

class BadArgumentsQueuePairTest : public hux_test::ArgumentsTest {
  protected:
    sim::MellisBoard* AddMellis() {
        return static_cast<sim::MellisBoard*>(
            AddBoard({{"kind", "mellis"}, {"name", "mellis"}, {"bus", 6}, {"functions", 1}}));
    }
};

// The family's own calls on a port opened as the tools open it.
std::vector<ArgumentRow> FamilyRows(const AdapterSizes& s, Buffers& b) {
    const UINT32 f = s.flash_bytes;
    return {
        Silent("ReadFlashImage into a buffer one byte short", kNotEnoughSpace,
               [&, f](H h) {
                   UINT32 size = f - 1;
                   return HuxReadFlashImage(h, b.flash.data(), &size, nullptr);
               }),
        Silent("ReadFlashImage into NULL", kNotEnoughSpace,
               [f](H h) {
                   UINT32 size = f;
                   return HuxReadFlashImage(h, nullptr, &size, nullptr);
               }),
        Silent("ReadFlashImage with a NULL size", std::nullopt,
               [&](H h) { return HuxReadFlashImage(h, b.flash.data(), nullptr, nullptr); }),
        {"GetFlashChipIdString into 15 characters", Answer::kRefused,
         [&](H h) {
             UINT32 length = 15;
             return HuxGetFlashChipIdString(h, reinterpret_cast<CHAR*>(b.flash.data()), &length);
         },
         kNotEnoughSpace},
        {"GetFlashChipIdString into NULL", Answer::kRefused,
         [](H h) {
             UINT32 length = 64;
             return HuxGetFlashChipIdString(h, nullptr, &length);
         }},
        {"GetFlashChipIdString with a NULL length", Answer::kRefused,
         [&](H h) { return HuxGetFlashChipIdString(h, reinterpret_cast<CHAR*>(b.flash.data()), nullptr); }},
        {"ReadAdapterMacAddress into NULL", Answer::kRefused, [](H h) { return HuxReadAdapterMacAddress(h, nullptr); }},
        {"WriteMacAddressToEeprom from NULL", Answer::kRefused,
         [](H h) { return HuxWriteMacAddressToEeprom(h, HUX_MAC_ADDRESS_LAN, nullptr); }},
        {"GetAdapterStatistics into 151 bytes", Answer::kRefused,
         [&](H h) { return HuxGetAdapterStatistics(h, b.flash.data(), kStatisticsBytes - 1); }, kNotEnoughSpace},
        {"ReadMacRegister32 at 4093", Answer::kRefused,
         [&](H h) { return HuxReadMacRegister32(h, kWindow - 3, &b.dword); }, kInvalidMacRegister},
        {"WriteMacRegister32 at 0xFFFFFFFF", Answer::kRefused, [](H h) { return HuxWriteMacRegister32(h, kWrap, 0); },
         kInvalidMacRegister},
        {"ReadIndexedMacRegister32 at 0xFFFFFFFF", Answer::kCut,
         [&](H h) { return HuxReadIndexedMacRegister32(h, kWrap, &b.dword); }, std::nullopt, kIndexed},
        {"ReadIndexedMacRegister32 into NULL", Answer::kRefused,
         [](H h) { return HuxReadIndexedMacRegister32(h, 0, nullptr); }, 1u},
        {"ReadPhyRegister16Ex of register 0xFFFFFFFF on device 1", Answer::kReturns,
         [&](H h) { return HuxReadPhyRegister16Ex(h, 1, kWrap, &b.word); }, std::nullopt, kPhy},
        {"GetLinkState into NULL", Answer::kRefused, [](H h) { return HuxGetLinkState(h, nullptr); }},
        {"GetLinkSettings into NULL", Answer::kRefused, [](H h) { return HuxGetLinkSettings(h, nullptr); }},
        {"GetLinkCapabilities into NULL", Answer::kRefused, [](H h) { return HuxGetLinkCapabilities(h, nullptr); }},
        {"GetPhyId into NULL", Answer::kRefused, [](H h) { return HuxGetPhyId(h, nullptr); }},
        {"GetTxResourceAllocationAmount into NULL", Answer::kRefused,
         [](H h) { return HuxGetTxResourceAllocationAmount(h, nullptr); }},
    };
}

// The transmit and receive calls, on a port whose data path is started;
// `pool` is the bytes of one transmit pool buffer.
std::vector<ArgumentRow> DataPathRows(Buffers& b, UINT32 pool) {
    UINT8* frame = b.flash.data();
    return {
        {"TransmitDataOnQueue of one byte more than a pool buffer", Answer::kRefused,
         [frame, pool](H h) { return HuxTransmitDataOnQueue(h, 0, frame, pool + 1, nullptr); }},
        {"TransmitDataOnQueue of 0x10001 bytes (the entry's 16-bit length)", Answer::kRefused,
         [frame](H h) { return HuxTransmitDataOnQueue(h, 0, frame, 0x10001, nullptr); }},
        {"TransmitDataOnQueue of 0xFFFFFFFF bytes", Answer::kRefused,
         [frame](H h) { return HuxTransmitDataOnQueue(h, 0, frame, kWrap, nullptr); }},
        {"TransmitDataOnQueue from NULL", Answer::kRefused,
         [](H h) { return HuxTransmitDataOnQueue(h, 0, nullptr, 60, nullptr); }},
        {"TransmitDataOnQueueAndConfirm of 0x10001 bytes", Answer::kRefused,
         [frame](H h) { return HuxTransmitDataOnQueueAndConfirm(h, 0, frame, 0x10001, 10, nullptr); }},
        {"LoadPackets of packets larger than the caller's buffer", Answer::kRefused,
         [frame](H h) {
             UINT32 count = 4;
             return HuxLoadPackets(h, 0, frame, 60, 61, &count);
         }},
        {"LoadPackets of packets larger than a pool buffer", Answer::kRefused,
         [&b, frame, pool](H h) {
             UINT32 count = 4;
             return HuxLoadPackets(h, 0, frame, static_cast<UINT32>(b.flash.size()), pool + 1, &count);
         }},
        {"LoadPackets of 0xFFFFFFFF-byte packets", Answer::kRefused,
         [frame](H h) {
             UINT32 count = 4;
             return HuxLoadPackets(h, 0, frame, kWrap, kWrap, &count);
         }},
        {"LoadPackets from NULL", Answer::kRefused,
         [](H h) {
             UINT32 count = 4;
             return HuxLoadPackets(h, 0, nullptr, 60, 60, &count);
         }},
        {"LoadPackets with a NULL count", Answer::kRefused,
         [frame](H h) { return HuxLoadPackets(h, 0, frame, 60, 60, nullptr); }},
        {"TransmitPackets of 0xFFFFFFFF-byte packets", Answer::kRefused,
         [frame](H h) {
             UINT32 count = 4;
             return HuxTransmitPackets(h, 0, frame, kWrap, kWrap, &count);
         }},
        {"TransmitPackets with a NULL count", Answer::kRefused,
         [](H h) { return HuxTransmitPackets(h, 0, nullptr, 60, 60, nullptr); }},
        // Nothing has arrived: each receive answers the missing completion.
        {"ReceiveDataOnQueue into NULL", Answer::kRefused,
         [](H h) {
             UINT32 length = 1514;
             return HuxReceiveDataOnQueue(h, 0, nullptr, &length, nullptr);
         }},
        {"ReceiveDataOnQueue with a NULL length", Answer::kRefused,
         [frame](H h) { return HuxReceiveDataOnQueue(h, 0, frame, nullptr, nullptr); }},
        {"GetReceiveResourceCountOnQueue into NULL", Answer::kRefused,
         [](H h) { return HuxGetReceiveResourceCountOnQueue(h, 0, nullptr); }},
        {"SetCurrentTxQueue 1 (one queue)", Answer::kRefused, [](H h) { return HuxSetCurrentTxQueue(h, 1); }, 1u},
        {"SetCurrentTxQueue 0xFFFFFFFF", Answer::kRefused, [](H h) { return HuxSetCurrentTxQueue(h, kWrap); }, 1u},
        {"SetCurrentRxQueue 1 (one queue)", Answer::kRefused, [](H h) { return HuxSetCurrentRxQueue(h, 1); },
         0xC86A2001u},
    };
}

TEST_F(BadArgumentsQueuePairTest, QueuePairAnswersEveryBadArgument) {
    sim::MellisBoard* board = AddMellis();
    ASSERT_NE(board, nullptr);
    HUX_ADAPTER_HANDLE handle = StartAndOpen(6);
    ASSERT_NE(handle, nullptr);
    AdapterSizes sizes = SizesOf(handle);
    sizes.register_window = kWindow;
    ASSERT_EQ(sizes.nvm_words, 1024u);
    ASSERT_EQ(sizes.flash_bytes, board->flash_bytes()->size());
    Buffers buffers(sizes);
    for (UINT32 w = 0; w < sizes.nvm_words; ++w)
        ASSERT_EQ(HuxReadEeprom16(handle, w, &buffers.nvm[w]), 0u);
    const std::vector<uint8_t> flash_before = *board->flash_bytes();
    sim::SpiFlash* flash = &board->chip->flash();

    std::vector<ArgumentRow> rows =
        Join(NvmRows(sizes, buffers), JudgedRows(sizes, buffers, false), FlashAccessRows(sizes, buffers),
             FlashRangeRows(sizes, buffers), RegisterRows(sizes, buffers, false), OtherRows(sizes, buffers),
             AmountRows(), FamilyRows(sizes, buffers));
    // The family fills no erase-region slot: those calls answer "Not
    // Implemented" (before any flash command) where a flash with the slot
    // answers the range error.
    for (ArgumentRow& row : rows)
        if (row.name.rfind("EraseFlashRegion ", 0) == 0)
            row.code = HUX_NOT_IMPLEMENTED;
    Walk(rows, handle, flash);
    Walk(PciRows(handle->DeviceLocation, buffers), handle, nullptr);
    EXPECT_EQ(*board->flash_bytes(), flash_before) << "no refused call changed the flash";

    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    Walk(rows, handle, flash, true);
}

TEST_F(BadArgumentsQueuePairTest, QueuePairDataPathAnswersEveryBadArgument) {
    ASSERT_NE(AddMellis(), nullptr);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(hux_test::OpenScanned(hux_test::ScanLocations(), sim::PciAddress::at(6, 0, 0), &handle, kDataFlags), 0u);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    const UINT32 pool = handle->TxControl.Size;
    ASSERT_NE(pool, 0u);
    const AdapterSizes sizes = SizesOf(handle);
    Buffers buffers(sizes);

    const std::vector<ArgumentRow> rows = DataPathRows(buffers, pool);
    Walk(rows, handle, nullptr);
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    Walk(rows, handle, nullptr, true);
}

} // namespace
} // namespace bad_arguments_queue_pair_test
