// Bad arguments at the 40-gigabit board's own calls outside its NVM and
// flash: the admin queue's send and receive, the alternate RAM, the
// registers, the PHY and I2C calls, the part number and firmware texts,
// statistics, the queue calls of a board opened for traffic, the VF
// mailbox and the descriptor-cache read. Offsets at and past each size,
// lengths that wrap or that the admin descriptor cannot describe, length 0,
// NULL buffers, and at the end the same calls on the released handle.
#include <gtest/gtest.h>

#include <vector>

#include "core/device_i.h"
#include "core/device_priv_i.h"
#include "tests/arguments/common_rows.h"

// Its own namespace: the program's sources are compiled in batches.
namespace bad_arguments_fortygig_admin_test {
namespace {

using namespace hux_test::argument_rows;
using hux_test::AdapterSizes;
using hux_test::Answer;
using hux_test::ArgumentRow;

// A byte count, unlike the dword and word counts below it. The last 32-bit register that fits
// starts at 0x3FFFFC.
constexpr UINT32 kRegisterWindow = 0x400000;
// The MSI-X calls take a dword index, so the window's 0x8000 bytes become 0x2000 entries. Index
// 0x1FFF is the last inside and 0x2000 the first outside. An index of 0x40000000 times 4 is 0 in
// 32 bits, so a check made on the byte offset after such a product would let it through.
constexpr UINT32 kMsixDwords = 0x8000 / 4;
// Counted in 32-bit words, so the last valid index is 2047 and the constant itself is the first
// index out of range.
constexpr UINT32 kAltRamWords = 2048;
constexpr UINT32 kTxRxFlags = 0xE0000000u; // NVM and flash access, and traffic
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;

// What the rows read into and send from.
struct AdminBuffers {
    // Holds exactly the 32 bytes that the valid calls state. The row that states 33 claims one
    // byte more than is here, so its refusal has to come before the descriptor is copied.
    std::vector<UINT8> descriptor = std::vector<UINT8>(32);
    // Large enough to back each stated length up to 0x10001, so a call that wrongly accepts one
    // still reads memory the test owns. Only the 0xFFFFFFFF row states more than this vector has.
    std::vector<UINT8> big = std::vector<UINT8>(0x10001);
    std::vector<UINT8> page = std::vector<UINT8>(4096);
    // One word longer than the RAM. The rows with wrapping counts state far more than this, so
    // those calls must refuse before they copy.
    std::vector<UINT32> alt = std::vector<UINT32>(kAltRamWords + 1);
    std::vector<UINT8> statistics = std::vector<UINT8>(0x2000);
    std::vector<UINT8> control = std::vector<UINT8>(256);
    // Shared by the queue rows and the mailbox rows. The mailbox row of 0xFFFF bytes states more
    // than these 4096, so it relies on the length being refused before the message is read.
    std::vector<UINT8> message = std::vector<UINT8>(4096);
    CHAR text[64] = {};
    // A place for results that no row looks at afterwards; the walk judges the returned status
    // alone.
    UINT32 dword = 0;
    UINT16 word = 0;
    UINT8 byte = 0;
};

// A get-version descriptor: a command the firmware answers, with or
// without a buffer.
void FillGetVersion(std::vector<UINT8>& descriptor) {
    // Clears what an earlier row may have left, since the send and receive rows share this one
    // descriptor and the calls get a writable pointer to it. The bytes not set below therefore
    // stay 0.
    std::fill(descriptor.begin(), descriptor.end(), 0);
    descriptor[0] = 0x00;
    // The fields are little-endian: 0x2000 is stored as 0x00 in byte 0 and 0x20 in byte 1.
    descriptor[1] = 0x20; // flags 0x2000
    // The opcode's high byte, byte 3, is still 0 from the fill, which makes the whole field
    // 0x0001.
    descriptor[2] = 0x01; // opcode 0x0001
}

// The rows keep a reference to `b` and raw pointers taken from its vectors while the table is
// built. The buffers must outlive the rows, and none of the vectors may be resized in between.
std::vector<ArgumentRow> AdminQueueRows(AdminBuffers& b) {
    // Builds the call of one send row. The buffer, size and descriptor size are captured by value
    // because they are gone once `send` returns. For example, send(nullptr, 0, 31) yields a call
    // that passes a 31-byte descriptor with no buffer, leaving the descriptor size as its only
    // fault.
    auto send = [&b](UINT8* buffer, UINT32 size, UINT32 desc_size = 32) {
        return [&b, buffer, size, desc_size](H h) {
            // Filled when the row runs, not when the table is built, because the same row runs a
            // second time on the released handle and other rows use the descriptor in between.
            FillGetVersion(b.descriptor);
            return HuxSendAdminQCmd(h, b.descriptor.data(), desc_size, buffer, size, FALSE);
        };
    };
    // A buffer and its size must agree: NULL with 16 bytes and a real buffer with 0 bytes are both
    // refused with code 1, while NULL with 0 is the plain command without a buffer. Of the
    // oversized lengths, 0x10001 would become 1 and 0x10000 would become 0 if cut to 16 bits, so
    // the check has to be made on the full 32-bit value. Rows without a code accept any status but
    // 0.
    return {
        {"SendAdminQCmd with a 0x10001-byte buffer (the descriptor's length holds 16 bits)", Answer::kRefused,
         send(b.big.data(), 0x10001)},
        {"SendAdminQCmd with a 0x10000-byte buffer", Answer::kRefused, send(b.big.data(), 0x10000)},
        {"SendAdminQCmd with a buffer one byte larger than the ring's", Answer::kRefused, send(b.big.data(), 4097)},
        {"SendAdminQCmd with a 0xFFFFFFFF-byte buffer", Answer::kRefused, send(b.big.data(), kWrap)},
        {"SendAdminQCmd with a 31-byte descriptor", Answer::kRefused, send(nullptr, 0, 31), 1u},
        {"SendAdminQCmd with a 33-byte descriptor", Answer::kRefused, send(nullptr, 0, 33), 1u},
        {"SendAdminQCmd with a NULL descriptor", Answer::kRefused,
         [&](H h) { return HuxSendAdminQCmd(h, nullptr, 32, nullptr, 0, FALSE); }, 1u},
        {"SendAdminQCmd with a NULL buffer of 16 bytes", Answer::kRefused, send(nullptr, 16), 1u},
        {"SendAdminQCmd with a buffer of 0 bytes", Answer::kRefused, send(b.page.data(), 0), 1u},
        {"ReceiveAdminQCmd with a 31-byte descriptor", Answer::kRefused,
         [&](H h) { return HuxReceiveAdminQCmd(h, b.descriptor.data(), 31, nullptr, 0, nullptr); }, 1u},
        {"ReceiveAdminQCmd with a NULL descriptor", Answer::kRefused,
         [&](H h) { return HuxReceiveAdminQCmd(h, nullptr, 32, nullptr, 0, nullptr); }, 1u},
        {"ReceiveAdminQCmd into a NULL buffer of 16 bytes", Answer::kRefused,
         [&](H h) { return HuxReceiveAdminQCmd(h, b.descriptor.data(), 32, nullptr, 16, nullptr); }, 1u},
        // Nothing is pending on an idle board: the receive answers so, and
        // copies no more than its 4096-byte message buffer into the caller's.
        {"ReceiveAdminQCmd into a buffer stated as 0xFFFFFFFF bytes", Answer::kRefused,
         [&](H h) { return HuxReceiveAdminQCmd(h, b.descriptor.data(), 32, b.page.data(), kWrap, nullptr); }},
        {"InitializeAdminQ of 0 entries", Answer::kRefused, [](H h) { return HuxInitializeAdminQ(h, 0); }},
    };
}

// Each call is tried with an index outside the RAM, a range that starts inside and ends outside,
// or a NULL buffer. The closures use `b` after this function has returned, so the buffers must
// outlive the rows.
std::vector<ArgumentRow> AltRamRows(AdminBuffers& b) {
    // Being constexpr, `n` can be used in the lambdas without a capture, so no row holds a
    // reference to a local that has ended.
    constexpr UINT32 n = kAltRamWords;
    // Two words from index 2047 end at 2049, one past the size. The other ranges only look small
    // when the sum or product wraps in 32 bits: 0x10 + 0xFFFFFFFF gives 0xF, 0xFFFFFFFF + 2 gives
    // 1, and 0x40000001 words times 4 gives 4 bytes. A check on the wrapped result would accept
    // all three.
    return {
        {"ReadAltRam32 at the size", Answer::kRefused, [&](H h) { return HuxReadAltRam32(h, n, &b.dword); }},
        {"ReadAltRam32 at 0xFFFFFFFF", Answer::kRefused, [&](H h) { return HuxReadAltRam32(h, kWrap, &b.dword); }},
        {"ReadAltRam32 into NULL", Answer::kRefused, [](H h) { return HuxReadAltRam32(h, 0, nullptr); }},
        {"WriteAltRam32 at the size", Answer::kRefused, [](H h) { return HuxWriteAltRam32(h, n, 0); }},
        {"ReadAltRam of 2 words from the last word", Answer::kRefused,
         [&](H h) { return HuxReadAltRam(h, n - 1, 2, b.alt.data()); }},
        {"ReadAltRam of 0xFFFFFFFF words from 0x10", Answer::kRefused,
         [&](H h) { return HuxReadAltRam(h, 0x10, kWrap, b.alt.data()); }},
        {"ReadAltRam of 2 words at 0xFFFFFFFF", Answer::kRefused,
         [&](H h) { return HuxReadAltRam(h, kWrap, 2, b.alt.data()); }},
        {"ReadAltRam into NULL", Answer::kRefused, [](H h) { return HuxReadAltRam(h, 0, 4, nullptr); }},
        {"WriteAltRam of 2 words from the last word", Answer::kRefused,
         [&](H h) { return HuxWriteAltRam(h, n - 1, 2, b.alt.data()); }},
        {"WriteAltRam of 0x40000001 words from 0 (wraps times 4)", Answer::kRefused,
         [&](H h) { return HuxWriteAltRam(h, 0, 0x40000001u, b.alt.data()); }},
        {"WriteAltRam from NULL", Answer::kRefused, [](H h) { return HuxWriteAltRam(h, 0, 4, nullptr); }},
    };
}

// Most rows pass NULL where a result should go and keep the other arguments ordinary. The two
// kReturns rows accept any answer on the open handle, but the walk over the released handle
// demands a refusal from them as well.
std::vector<ArgumentRow> DeviceRows(AdminBuffers& b) {
    return {
        {"ReadPartNumberString into NULL", Answer::kRefused,
         [&](H h) {
             // The true size of the text buffer, so that the NULL pointer is the only fault. It is
             // a local set on each run because the call gets its address and could change it.
             UINT32 size = sizeof(b.text);
             return HuxReadPartNumberString(h, nullptr, &size);
         }},
        {"ReadPartNumberString with a NULL size", Answer::kRefused,
         [&](H h) { return HuxReadPartNumberString(h, b.text, nullptr); }},
        {"ReadPartNumberString into 1 byte", Answer::kRefused,
         [&](H h) {
             // States 1 although the buffer has 64 bytes: the call has to go by the stated size,
             // and an overrun would still land inside `b.text`.
             UINT32 size = 1;
             return HuxReadPartNumberString(h, b.text, &size);
         }},
        {"ReadPartNumberString into 0 bytes", Answer::kRefused,
         [&](H h) {
             // A size of 0 with a valid pointer, which leaves no room even for a terminator.
             UINT32 size = 0;
             return HuxReadPartNumberString(h, b.text, &size);
         }},
        {"GetFirmwareVersion into NULL", Answer::kRefused, [](H h) { return HuxGetFirmwareVersion(h, nullptr); }},
        {"GetAdapterStatistics into 1 byte less than the record", Answer::kRefused,
         [&](H h) { return HuxGetAdapterStatistics(h, b.statistics.data(), 8); }},
        {"ReadSideBandJessarilRegister32 into NULL", Answer::kRefused,
         [](H h) { return HuxReadSideBandJessarilRegister32(h, 0, 0, nullptr); }},
        {"GetPhyId into NULL", Answer::kRefused, [](H h) { return HuxGetPhyId(h, nullptr); }},
        {"SetPhyAddress of an address the board has not", Answer::kRefused,
         [](H h) { return HuxSetPhyAddress(h, 0xFFFFFFFFu); }},
        {"ReadI2CEeprom8 into NULL", Answer::kRefused, [](H h) { return HuxReadI2CEeprom8(h, 0, nullptr); }},
        {"ReadI2CByte into NULL", Answer::kRefused, [](H h) { return HuxReadI2CByte(h, 0, 0xA0, nullptr); }},
        {"ReadI2CCombined into NULL", Answer::kRefused, [](H h) { return HuxReadI2CCombined(h, 0, nullptr, 0xA0); }},
        {"ReadI2CByteByMdioPort into NULL", Answer::kRefused,
         [](H h) { return HuxReadI2CByteByMdioPort(h, 0, 0xA0, 0, nullptr); }},
        {"ReadI2CByteByMdioPort on port 0xFF", Answer::kReturns,
         [&](H h) { return HuxReadI2CByteByMdioPort(h, 0, 0xA0, 0xFF, &b.byte); }},
        {"ReadPhyIdNvm8 at 0xFFFFFFFF", Answer::kRefused, [&](H h) { return HuxReadPhyIdNvm8(h, kWrap, &b.byte); }},
        {"ReadPhyIdNvm8 into NULL", Answer::kRefused, [](H h) { return HuxReadPhyIdNvm8(h, 0, nullptr); }},
        {"AddUdpTunnel with a NULL index", Answer::kReturns, [](H h) { return HuxAddUdpTunnel(h, 4789, 0, nullptr); }},
        {"ReadThermalData into NULL", Answer::kRefused, [](H h) { return HuxReadThermalData(h, nullptr); }},
        {"ReadMsixMemory32 into NULL", Answer::kRefused, [](H h) { return HuxReadMsixMemory32(h, 0, nullptr); }},
        // The MSI-X window is 32 KB: 0x2000 dwords.
        {"ReadMsixMemory32 at dword 0x2000 (the window's end)", Answer::kRefused,
         [&](H h) { return HuxReadMsixMemory32(h, kMsixDwords, &b.dword); }},
        {"ReadMsixMemory32 at dword 0x40000000 (wraps times 4 on 32 bits)", Answer::kRefused,
         [&](H h) { return HuxReadMsixMemory32(h, 0x40000000u, &b.dword); }},
        {"ReadMsixMemory32 at dword 0xFFFFFFFF", Answer::kRefused,
         [&](H h) { return HuxReadMsixMemory32(h, kWrap, &b.dword); }},
        {"WriteMsixMemory32 at dword 0x2000 (the window's end)", Answer::kRefused,
         [](H h) { return HuxWriteMsixMemory32(h, kMsixDwords, 0x5A5A5A5Au); }},
        {"WriteMsixMemory32 at dword 0xFFFFFFFF", Answer::kRefused,
         [](H h) { return HuxWriteMsixMemory32(h, kWrap, 0x5A5A5A5Au); }},
    };
}

// The 32-bit register at the window's size minus 2 reaches 2 bytes past
// it, and a register past 0x3FFFFF is none of the window's.
std::vector<ArgumentRow> WindowRows(AdminBuffers& b) {
    // A 4-byte access at w - 2 covers 0x3FFFFE to 0x400001, and one at w - 1 ends a byte later
    // still. The offsets near the top of the range test the sum: 0xFFFFFFFE + 4 is 2 and
    // 0xFFFFFFFD + 4 is 1 in 32 bits, so comparing offset + 4 with the window would accept them.
    constexpr UINT32 w = kRegisterWindow;
    return {
        {"ReadMacRegister32 at the window - 2", Answer::kRefused,
         [&](H h) { return HuxReadMacRegister32(h, w - 2, &b.dword); }},
        {"ReadMacRegister32 at the window - 1", Answer::kRefused,
         [&](H h) { return HuxReadMacRegister32(h, w - 1, &b.dword); }},
        {"ReadMacRegister32 at 0xFFFFFFFE", Answer::kRefused,
         [&](H h) { return HuxReadMacRegister32(h, 0xFFFFFFFEu, &b.dword); }},
        {"WriteMacRegister32 at the window - 2", Answer::kRefused,
         [](H h) { return HuxWriteMacRegister32(h, w - 2, 0); }},
        {"WriteMacRegister32 at 0xFFFFFFFD", Answer::kRefused,
         [](H h) { return HuxWriteMacRegister32(h, 0xFFFFFFFDu, 0); }},
    };
}

// The queue calls of a board opened for traffic: a queue number at and
// past the board's count.
std::vector<ArgumentRow> QueueRows(UINT32 queues, AdminBuffers& b) {
    // Queues are numbered from 0, so the count is the first number out of range: with 4 queues, 0
    // to 3 exist and 4 does not. The rows capture this value by copy, as the parameter is gone
    // when they run.
    const UINT32 q = queues;
    // The rows for bad lengths and NULL buffers name queue 0, which exists, so the queue number
    // cannot be the cause of their refusal. HuxIsQueueEnabled returns a truth value and not a
    // status, so its row translates it: "enabled" becomes success, which fails the row, and "not
    // enabled" becomes a refusal.
    return {
        {"SetCurrentTxQueue at the count", Answer::kRefused, [q](H h) { return HuxSetCurrentTxQueue(h, q); }},
        {"SetCurrentRxQueue at 0xFFFFFFFF", Answer::kRefused, [](H h) { return HuxSetCurrentRxQueue(h, kWrap); }},
        {"GetTxControlStructureForQueue at the count", Answer::kRefused,
         [&, q](H h) { return HuxGetTxControlStructureForQueue(h, q, b.control.data()); }},
        {"GetRxControlStructureForQueue at 0xFFFFFFFF", Answer::kRefused,
         [&](H h) { return HuxGetRxControlStructureForQueue(h, kWrap, b.control.data()); }},
        {"GetTxControlStructureForQueue into NULL", Answer::kRefused,
         [](H h) { return HuxGetTxControlStructureForQueue(h, 0, nullptr); }},
        {"GetTransmitResourceCountOnQueue at the count", Answer::kRefused,
         [&, q](H h) { return HuxGetTransmitResourceCountOnQueue(h, q, &b.dword); }},
        {"GetReceiveResourceCountOnQueue at 0xFFFFFFFF", Answer::kRefused,
         [&](H h) { return HuxGetReceiveResourceCountOnQueue(h, kWrap, &b.dword); }},
        {"TransmitDataOnQueue at the count", Answer::kRefused,
         [&, q](H h) { return HuxTransmitDataOnQueue(h, q, b.message.data(), 64, nullptr); }},
        {"TransmitDataOnQueue of 0xFFFFFFFF bytes", Answer::kRefused,
         [&](H h) { return HuxTransmitDataOnQueue(h, 0, b.message.data(), kWrap, nullptr); }},
        {"TransmitDataOnQueue from NULL", Answer::kRefused,
         [](H h) { return HuxTransmitDataOnQueue(h, 0, nullptr, 64, nullptr); }},
        {"ReceiveDataOnQueue at the count", Answer::kRefused,
         [&, q](H h) {
             // Starts at the buffer's real size on every run, since the call takes its address.
             // Only the queue number is wrong.
             UINT32 length = static_cast<UINT32>(b.message.size());
             return HuxReceiveDataOnQueue(h, q, b.message.data(), &length, nullptr);
         }},
        {"DisableRxQueue at the count", Answer::kRefused, [q](H h) { return HuxDisableRxQueue(h, q); }},
        {"ReleaseReceiveResourcesPerQueue at 0xFFFFFFFF", Answer::kRefused,
         [](H h) { return HuxReleaseReceiveResourcesPerQueue(h, kWrap); }},
        {"MoveAndSetupRxResourcesToQueue to the count", Answer::kRefused,
         [q](H h) { return HuxMoveAndSetupRxResourcesToQueue(h, q, 0); }},
        {"EnableQueue at the count", Answer::kRefused,
         [q](H h) { return _HuxEnableQueue(h, q, static_cast<HUX_QUEUE_TYPE>(1)); }},
        {"DisableQueue at 0xFFFFFFFF", Answer::kRefused,
         [](H h) { return _HuxDisableQueue(h, kWrap, static_cast<HUX_QUEUE_TYPE>(0)); }},
        // Four times 0x40000000 wraps to the enable register of queue 0.
        {"DisableQueue at 0x40000000 (wraps to queue 0 times 4)", Answer::kRefused,
         [](H h) { return _HuxDisableQueue(h, 0x40000000u, static_cast<HUX_QUEUE_TYPE>(1)); }},
        {"EnableQueue at 0x40000000 (wraps to queue 0 times 4)", Answer::kRefused,
         [](H h) { return _HuxEnableQueue(h, 0x40000000u, static_cast<HUX_QUEUE_TYPE>(1)); }},
        {"IsQueueEnabled at 0x40000000 (wraps to queue 0 times 4) answers not enabled", Answer::kRefused,
         [](H h) { return HuxIsQueueEnabled(h, 0x40000000u, TRUE) ? HUX_SUCCESS : HUX_INVALID_PARAMETER; }},
    };
}

// VF 0x10000 cut to 16 bits is VF 0, so without a check on the full number the message would go to
// a VF that was never named.
std::vector<ArgumentRow> MailboxRows(AdminBuffers& b) {
    return {
        {"VfSendMessageToVf to VF 0x10000 (the command's VF number holds 16 bits)", Answer::kRefused,
         [&](H h) { return _HuxVfSendMessageToVf(h, 0x10000u, b.message.data(), 16); }},
        {"VfSendMessageToVf from NULL", Answer::kRefused, [](H h) { return _HuxVfSendMessageToVf(h, 0, nullptr, 16); }},
        {"VfSendMessageToVf of 0xFFFF bytes", Answer::kRefused,
         [&](H h) { return _HuxVfSendMessageToVf(h, 0, b.message.data(), 0xFFFF); }},
        // The VF register arrays hold 256 VFs: VF 256's send ring is VF 0's
        // receive ring.
        {"VfInitializeAdapter of VF 256 (past the VF register arrays)", Answer::kRefused,
         [](H h) {
             // Starts as NULL and is not kept: the row expects a refusal, so there is no VF handle
             // to release afterwards.
             HUX_VF_ADAPTER_HANDLE vf = nullptr;
             return _HuxVfInitializeAdapter(h, 256, &vf, 1);
         }},
        {"VfReceiveMessageFromVf into NULL", Answer::kRefused,
         [](H h) {
             // A plausible length, so that the missing message buffer is the only fault.
             UINT16 length = 16;
             return _HuxVfReceiveMessageFromVf(h, nullptr, &length);
         }},
    };
}

// The descriptor-cache read answers 0 for a NULL value and for a bad
// handle, as the core's calls of numeric result do; the board serves no
// descriptor cache, so a good call answers "Not Implemented".
constexpr const char* kCacheKept =
    "the descriptor-cache read answers 0 for an invalid handle or a NULL value, and touches nothing";

// Kept apart from the other tables because those are walked again on the released handle, where
// every row must answer nonzero, and this call answers 0 there. The expected code shows that the
// refusal comes from the absent service and not from the offset.
std::vector<ArgumentRow> CacheRows(AdminBuffers& b) {
    return {
        {"ReadDescriptorCache32 at 0xFFFFFFFF", Answer::kRefused,
         [&](H h) { return HuxReadDescriptorCache32(h, kWrap, &b.dword); }, kNotImplemented},
    };
}

// The nullopt fills the place of the fixed code so that the reason lands in `cut`, which the walk
// requires of each kCut row. Such a row passes only with status 0.
std::vector<ArgumentRow> KeptCacheRows() {
    return {
        {"ReadDescriptorCache32 into NULL", Answer::kCut, [](H h) { return HuxReadDescriptorCache32(h, 0, nullptr); },
         std::nullopt, kCacheKept},
    };
}

class BadArgumentsFortygigAdminTest : public hux_test::ArgumentsTest {
  protected:
    // Uses EXPECT and not ASSERT because googletest's ASSERT macros need a function returning
    // void. After a failure it runs on and may return NULL, which is why both tests check the
    // handle before using it.
    HUX_ADAPTER_HANDLE OpenFortygig(UINT32 flags) {
        // The board must be on the bus before the scan below can find it, and the bus number here
        // must match the address that is opened.
        sim::Board* board = AddBoard({{"kind", "fortygig"}, {"name", "fortygig"}, {"bus", 6}, {"functions", 1}});
        EXPECT_NE(board, nullptr);
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(hux_test::OpenScanned(hux_test::ScanLocations(), sim::PciAddress::at(6, 0, 0), &handle, flags), 0u);
        return handle;
    }
};

TEST_F(BadArgumentsFortygigAdminTest, FortygigAnswersEveryBadArgumentOfItsOwnCalls) {
    HUX_ADAPTER_HANDLE handle = OpenFortygig(hux_test::kToolFlags);
    ASSERT_NE(handle, nullptr);
    // Declared ahead of the tables that point into it, and alive until the last walk has finished.
    AdminBuffers buffers;
    const std::vector<ArgumentRow> rows = Join(AdminQueueRows(buffers), AltRamRows(buffers), DeviceRows(buffers),
                                               WindowRows(buffers), MailboxRows(buffers));
    // No flash part is passed, so the walk checks statuses only and counts no flash commands.
    Walk(rows, handle, nullptr);
    Walk(CacheRows(buffers), handle, nullptr);
    Walk(KeptCacheRows(), handle, nullptr);

    // From here on the handle is only a value to pass to the calls; the test itself must not read
    // through it.
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    // With the released flag, a row's own code and answer kind are ignored and any nonzero status
    // passes.
    Walk(rows, handle, nullptr, true);
    // The kept answer of the descriptor-cache read holds on the released
    // handle too.
    std::vector<ArgumentRow> kept = KeptCacheRows();
    // A valid result pointer this time, so the 0 can only be owed to the handle.
    kept.push_back({"ReadDescriptorCache32 on the released handle", Answer::kCut,
                    [&](H h) { return HuxReadDescriptorCache32(h, 0, &buffers.dword); }, std::nullopt, kCacheKept});
    // Walked without the released flag although the handle is released, because that flag would
    // demand a nonzero status and these rows expect 0.
    Walk(kept, handle, nullptr);
}

TEST_F(BadArgumentsFortygigAdminTest, FortygigOpenedForTrafficAnswersEveryBadQueue) {
    // Opened with traffic enabled, unlike the first test, because the queue rows need a board that
    // has queues.
    HUX_ADAPTER_HANDLE handle = OpenFortygig(kTxRxFlags);
    ASSERT_NE(handle, nullptr);
    // Read from the open board, so the rows follow its real count, and saved before the release so
    // the second walk can use the same numbers.
    const UINT32 queues = HuxGetTxQueueCount(handle);
    ASSERT_GT(queues, 0u);
    // One count serves both directions in the rows, which is right only while the two are equal.
    ASSERT_EQ(HuxGetRxQueueCount(handle), queues);
    // Queue 0 runs: a number that reaches its registers by a wrap must not.
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    // Without a running queue 0, the HuxIsQueueEnabled row would prove nothing: a number that
    // wrapped to queue 0 would also answer "not enabled" and pass.
    ASSERT_TRUE(HuxIsQueueEnabled(handle, 0, TRUE));
    AdminBuffers buffers;
    const std::vector<ArgumentRow> rows = QueueRows(queues, buffers);
    Walk(rows, handle, nullptr);

    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    Walk(rows, handle, nullptr, true);
}

} // namespace
} // namespace bad_arguments_fortygig_admin_test
