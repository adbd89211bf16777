// The gigabit family's short feature routines: the SCTP CRC check's cases,
// the IPv4 receive-checksum check on frames the Quarrin board receives,
// the board's SCTP receive check, the 5-tuple filter arrays and the jornak
// DMA-coalescing test.
#include <cstring>
#include <vector>

#include "family_fixture.h"
#include "models/wire/frame.h"
#include "module0/ombrel_i.h"

namespace {

using family_gigabit2::FamilyTest;
using family_gigabit2::kTxRx;

// Bit 31 is clear here, while the nothing-received status 0xC86B7014 has it set, so the tests
// compare whole status values.
constexpr HUX_STATUS kFailedValidation = 0x486B701Au;

// Frames are built by Ipv4Frame and injected with Receive straight into function 0's data path, so
// a board must have been opened first. OpenReceiving prepares the Quarrin to take them.
class ChecksTest : public FamilyTest {
  protected:
    // A broadcast IPv4 frame (with its FCS) of `protocol` with a correct
    // header checksum unless `bad_header`.
    static std::vector<uint8_t> Ipv4Frame(uint8_t protocol, bool bad_header, size_t payload = 46) {
        // 14 bytes of Ethernet header, 20 of IPv4 header, then the payload: 80 bytes by default.
        // The FCS is not included here; Receive appends it.
        std::vector<uint8_t> f(14 + 20 + payload, 0);
        std::memset(f.data(), 0xFF, 6);
        const uint8_t source[6] = {0x00, 0xAA, 0x00, 0x02, 0x34, 0x12};
        std::memcpy(f.data() + 6, source, 6);
        // EtherType 0x0800; its low byte f[13] stays zero from the fill.
        f[12] = 0x08;
        // Version 4 and a header of five dwords, which is the 20 bytes used in the sizes.
        f[14] = 0x45;
        // The IPv4 total length leaves out the Ethernet header and goes in high byte first: a
        // payload of 46 gives 66, stored as 00 42.
        const size_t total = 20 + payload;
        f[16] = static_cast<uint8_t>(total >> 8);
        f[17] = static_cast<uint8_t>(total);
        f[22] = 64;
        f[23] = protocol;
        for (size_t i = 0; i < 4; ++i) {
            f[26 + i] = static_cast<uint8_t>(10 + i);
            f[30 + i] = static_cast<uint8_t>(20 + i);
        }
        (void)sim::frame::insert_ipv4_checksum(f);
        // This must follow the checksum insertion, which would otherwise cover the damage. Byte 24
        // is the checksum's high byte, and an XOR with a nonzero value is certain to change it.
        if (bad_header)
            f[24] ^= 0x5A;
        return f;
    }

    // Opens the Quarrin for transmit and receive with broadcast frames
    // accepted and the receive checksums on.
    BREV_ADAPTER_NODE* OpenReceiving() {
        // The register bits are set after the start and the receive unit switch, so they are the
        // last settings made. 0x0100 is read first to keep the bits already there.
        BREV_ADAPTER_NODE* node = OpenQuarrin(kTxRx);
        if (node == nullptr)
            return nullptr;
        HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
        EXPECT_EQ(HuxStartAdapter(handle), 0u);
        EXPECT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);
        UINT32 rctl = 0;
        (void)HuxReadMacRegister32(handle, 0x0100, &rctl);
        (void)HuxWriteMacRegister32(handle, 0x0100, rctl | 0x8002u);
        (void)HuxWriteMacRegister32(handle, 0x5000, 0x300u);
        return node;
    }

    // The frame is taken by value, so the appended FCS does not reach the caller's copy.
    void Receive(std::vector<uint8_t> frame) {
        sim::frame::append_fcs(frame);
        Function0().data_path().receive_frame(frame);
    }
};

TEST_F(ChecksTest, TheSctpCheckCases) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->DiagFunctions.BrevFuncSctpOffloadCheck, nullptr);
    // The zero fill matters: apart from bytes 42-45 the frame is empty. Offset 42 is 14 + 20 + 8,
    // the checksum field of an SCTP header behind Ethernet and IPv4.
    UINT8 frame[64] = {};
    // The CRC as it arrived: bytes 42-45, most significant first.
    frame[42] = 0x12;
    frame[43] = 0x34;
    frame[44] = 0x56;
    frame[45] = 0x78;
    struct Case {
        HUX_OFFLOAD_CAPABILITIES enabled;
        UINT32 packet_type, status, expected;
        UINT32 corrupted;
        HUX_STATUS result;
    };
    // With exactly 0x200000 enabled, the expected CRC is compared with the frame's bytes. Adding
    // 0x1 lets the same wrong 0x12345679 pass, because the receive rules then apply: packet type
    // 0x400 and status 0x20 must be present, and 0x20000000 must agree with the corrupted
    // argument.
    const Case cases[] = {
        {0, 0x000, 0x20, 0, 0, kFailedValidation},                       // not recognised
        {0x200000, 0x400, 0x00, 0x12345678, 0, 0},                       // transmit CRC as expected
        {0x200000, 0x400, 0x00, 0x12345679, 0, kFailedValidation},       // ... another CRC
        {0x200000, 0x400, 0x20000000, 0x12345678, 0, kFailedValidation}, // ... flagged bad
        {0x200000 | 0x1, 0x400, 0x20, 0x12345679, 0, 0},                 // more offloads: the receive path
        {0, 0x400, 0x00, 0, 0, kFailedValidation},                       // receive check not done
        {0, 0x400, 0x20, 0, 0, 0},                                       // good frame, no error
        {0, 0x400, 0x20 | 0x20000000, 0, 0, kFailedValidation},          // good frame flagged
        {0, 0x400, 0x20 | 0x20000000, 0, 1, 0},                          // corrupted frame flagged
        {0, 0x400, 0x20, 0, 1, kFailedValidation},                       // corrupted frame not flagged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.enabled << " " << c.packet_type << " " << c.status);
        // Written directly into the adapter's state for each case, so no row depends on the one
        // before.
        node->AdapterHandle->OffloadInfo.EnabledOffload = c.enabled;
        EXPECT_EQ(node->DiagFunctions.BrevFuncSctpOffloadCheck(node, c.packet_type, 0, c.status, 0, c.expected, frame,
                                                               c.corrupted),
                  c.result);
    }
}

TEST_F(ChecksTest, TheSctpCheckFailsBelowMacType64) {
    BREV_ADAPTER_NODE* node =
        OpenBoard({{"kind", "gigabit"}, {"name", "yeskarn"}, {"bus", 2}, {"device_id", "10A7"}, {"functions", 1}});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncSctpOffloadCheck, nullptr);
    UINT8 frame[64] = {};
    // The slot is empty on this type, so the routine is called directly, with the packet type,
    // status and CRC arguments of the good-frame row above.
    EXPECT_EQ(_BrevOmbrelValidateSctpTxRxOffload(node, 0x400, 0, 0x20, 0, 0, frame, 0), kFailedValidation);
}

TEST_F(ChecksTest, AnIpv4HeaderChecksumGoodAndBad) {
    BREV_ADAPTER_NODE* node = OpenReceiving();
    ASSERT_NE(node, nullptr);
    BREV_TXRX_PARAMETERS parameters = {};
    parameters.AcceptBroadcastPackets = TRUE;
    // 7 is neither TRUE nor FALSE, so it shows whether the routine wrote the result.
    UINT8 good = 7;
    // One frame is injected before each check that should find one. Both are used up by the time
    // of the third call, which therefore reports nothing received.
    Receive(Ipv4Frame(17, false));
    EXPECT_EQ(node->DiagFunctions.BrevFuncReceiveAndCheckIpv4Checksum(node, &parameters, nullptr, &good), 0u);
    EXPECT_EQ(good, TRUE);
    // A bad header checksum is a flag, not a failure.
    Receive(Ipv4Frame(17, true));
    EXPECT_EQ(node->DiagFunctions.BrevFuncReceiveAndCheckIpv4Checksum(node, &parameters, nullptr, &good), 0u);
    EXPECT_EQ(good, FALSE);
    // Nothing received.
    good = 7;
    EXPECT_EQ(node->DiagFunctions.BrevFuncReceiveAndCheckIpv4Checksum(node, &parameters, nullptr, &good), 0xC86B7014u);
    EXPECT_EQ(good, 7);
    // The checksum not computed.
    (void)HuxWriteMacRegister32(node->AdapterHandle, 0x5000, 0);
    // The frame itself is good; with 0x5000 cleared the check fails and leaves the result at 7.
    Receive(Ipv4Frame(17, false));
    EXPECT_EQ(node->DiagFunctions.BrevFuncReceiveAndCheckIpv4Checksum(node, &parameters, nullptr, &good),
              kFailedValidation);
    EXPECT_EQ(good, 7);
}

TEST_F(ChecksTest, TheTupleArraysForEightFiltersAndNoQueues) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->DiagFunctions.BrevFuncConfigureTupleFilters, nullptr);
    ASSERT_EQ(HuxGetFilterCount(node->AdapterHandle, HUX_HW_FILTER_TYPE_TUPLE), 8u);
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(node->AdapterHandle);
    // Saved because the loop overrides the count in the live interface; it is put back after the
    // loop, which uses no ASSERT that could skip that.
    const UINT32 queues = module->NumberOfRxQueues;
    // Zero queues is the edge case: a plain j % queues would divide by zero, and queue 0 is
    // expected instead. Four queues give 0, 1, 2, 3, 0, 1, 2, 3.
    for (UINT32 rx_queues : {0u, 4u}) {
        SCOPED_TRACE(rx_queues);
        module->NumberOfRxQueues = rx_queues;
        HUX_5TUPLE_FILTER_INFO filters[8] = {};
        for (UINT32 j = 0; j < 8; ++j)
            filters[j].RxQueue = static_cast<UINT8>(40 + j); // what the caller left
        HUX_5TUPLE_INFO info = {};
        info.FilterInfo = filters;
        (void)node->DiagFunctions.BrevFuncConfigureTupleFilters(node, &info, 0);
        EXPECT_EQ(info.PacketType.ProtocolMask, 7u);
        EXPECT_EQ(info.DeleteAll, TRUE);
        // Priority and mask repeat after seven filters, so filter 7 has priority 1 and mask 16
        // like filter 0.
        const UINT8 masks[7] = {16, 8, 8, 16, 16, 16, 0};
        const UINT8 protocols[8] = {0, 1, 2, 0, 1, 1, 0, 0};
        for (UINT32 j = 0; j < 8; ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(filters[j].Priority, j % 7 + 1);
            EXPECT_EQ(filters[j].Mask, masks[j % 7]);
            EXPECT_EQ(filters[j].SourceIpaddress, j + 1);
            EXPECT_EQ(filters[j].DestIpaddress, j + 257);
            EXPECT_EQ(filters[j].DestPort, j + 1);
            EXPECT_EQ(filters[j].ProtocolType, protocols[j]);
            EXPECT_EQ(filters[j].RxQueue, rx_queues == 0 ? 0u : j % rx_queues);
            EXPECT_EQ(filters[j].QueueEnable, TRUE);
        }
        // Priorities 1-3 (filters 0-2, and 7) gave their protocol's default
        // queue the value the caller left.
        EXPECT_EQ(info.DefaultQueue[0], 47u);
        EXPECT_EQ(info.DefaultQueue[1], 41u);
        EXPECT_EQ(info.DefaultQueue[2], 42u);
    }
    module->NumberOfRxQueues = queues;
}

TEST_F(ChecksTest, TheBoardChecksTheSctpCrcOnReceive) {
    BREV_ADAPTER_NODE* node = OpenReceiving();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    ASSERT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    (void)HuxSetReceiveUnit(handle, TRUE);
    UINT32 rctl = 0;
    (void)HuxReadMacRegister32(handle, 0x0100, &rctl);
    (void)HuxWriteMacRegister32(handle, 0x0100, rctl | 0x8002u);
    (void)HuxWriteMacRegister32(handle, 0x5000, 0x300u);
    // An SCTP packet: common header and one chunk, its CRC32c carried
    // least significant byte first.
    std::vector<uint8_t> f = Ipv4Frame(132, false, 28);
    // CRC32c over the SCTP part only, from byte 34 to the end, taken while the checksum field at
    // 42-45 is still zero, as SCTP requires. The polynomial is in reflected form, hence the right
    // shifts.
    const uint32_t crc = [&] {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 34; i < f.size(); ++i) {
            c ^= f[i];
            for (int b = 0; b < 8; ++b)
                c = (c & 1u) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        }
        return ~c;
    }();
    for (size_t i = 0; i < 4; ++i)
        f[42 + i] = static_cast<uint8_t>(crc >> (8 * i));
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt);
        std::vector<uint8_t> sent = f;
        // Byte 50 lies in the chunk, outside the IPv4 header. The FCS is appended after the flip
        // and matches the changed bytes, so only the SCTP CRC is wrong.
        if (corrupt)
            sent[50] ^= 1;
        Receive(sent);
        UINT8 buffer[2048] = {};
        UINT32 length = sizeof(buffer);
        UINT32 flags = 0;
        UINT32 descriptor[4] = {};
        ASSERT_EQ(HuxReceiveDataAndDescriptorOnQueue(handle, 0, buffer, &length, &flags, descriptor), 0u);
        // Shifted by 4, the first dword gives the packet type 0x400 that the SCTP check routine
        // takes; dword 2 holds its status bits.
        EXPECT_EQ((descriptor[0] >> 4) & 0x400u, 0x400u);
        EXPECT_EQ(descriptor[2] & 0x20u, 0x20u);
        EXPECT_EQ(descriptor[2] & 0x20000000u, corrupt ? 0x20000000u : 0u);
    }
}

// The transmit engine the coalescing test reaches (slot 2): records the
// parameter block it was given.
BREV_TXRX_PARAMETERS g_transmitted;
// The block is copied because it belongs to the caller. Returning 0 without sending lets the
// coalescing test carry on as if the frames had gone out.
HUX_STATUS RecordTransmit(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS* Parameters, UINT8*, UINT16, UINT8*, UINT32*) {
    g_transmitted = *Parameters;
    return 0;
}

TEST_F(ChecksTest, CoalescingIsSwitchedOnAndLeftOn) {
    BREV_ADAPTER_NODE* node = OpenBoard({{"kind", "ondie"}, {"name", "jornak"}, {"bus", 2}}, kTxRx);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->DiagFunctions.BrevFuncTestDmac, nullptr);
    node->DiagFunctions.BrevFuncTransmit = RecordTransmit;
    // The jornak's registers are reached through the machine's first board, not through Function0,
    // which needs a GigabitServerBoard.
    sim::GigabitBoard& jornak = *static_cast<sim::OnDieMachineBoard*>(machine->boards().front().get())->parts.board;
    jornak.registers().set(0x2508, 0x00000010);
    unsigned status_reads = 0;
    // The hook only counts; it hands the value back unchanged.
    jornak.registers().on_read(0x3F1C, [&status_reads](uint32_t, uint32_t value) {
        ++status_reads;
        return value;
    });
    EXPECT_EQ(BrevTestDmac(node), 0u);
    // Bit 31 is added, the old 0x10 is kept, and the setting remains after the test.
    EXPECT_EQ(jornak.registers().get(0x2508), 0x80000010u);
    // The coalescing status is read before and after the frames.
    EXPECT_EQ(status_reads, 2u);
    // 100 frames paced by the old control value's low 14 bits, shifted by 6.
    EXPECT_EQ(g_transmitted.PacketsToSend, 100u);
    // 0x10 shifted left by 6 is 1,024.
    EXPECT_EQ(g_transmitted.PacketPacingMicrosecondValue, 0x10u << 6);
    EXPECT_EQ(g_transmitted.PacketFormat, 0xFF010000u);
    EXPECT_EQ(g_transmitted.IgnoreLinkStatus, TRUE);
    EXPECT_EQ(g_transmitted.DontResetAdapter, TRUE);
    EXPECT_EQ(g_transmitted.DontStartAdapter, TRUE);
}

} // namespace
