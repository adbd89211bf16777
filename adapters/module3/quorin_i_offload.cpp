// Receive-side scaling and the data-centre-bridging arbiters of the
// 10-gigabit family: the RSS geometry, the redirection table, the hash key
// and the hash-field selection; and the arbiter set-up that spreads eight
// user priorities over eight packet buffers.
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_i_offload {

constexpr UINT32 kRedirection = 0x05C00;
// This base is used with the full register number, not one restarted at 0: register 32, the first
// in the upper part, is at 0x0EE00 + 0x80 = 0x0EE80.
constexpr UINT32 kRedirectionHigh = 0x0EE00;
constexpr UINT32 kRssKey = 0x05C80;
constexpr UINT32 kMultipleQueues = 0x05818;
constexpr UINT32 kRxChecksumControl = 0x05000;
constexpr UINT32 kRssHashFields = 0x338000;
constexpr UINT32 kRxChecksumRss = 0x2000;
constexpr UINT32 kRssQueues = 16;
constexpr UINT32 kRedirectionEntries = 128;

constexpr UINT32 kRxUserPriorityMap = 0x03020;
constexpr UINT32 kTxUserPriorityMap = 0x0C800;
constexpr UINT32 kRxDescriptorFetch = 0x02430;
constexpr UINT32 kTxDescriptorControl = 0x08120;
constexpr UINT32 kFlowControlConfig = 0x03D00;
constexpr UINT32 kFirstGenerationArbiter = 0x050A0;
constexpr UINT32 kUserPriorities = 8;

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// Clears before it sets, so a bit named in both masks ends up set. The read and the write are
// separate accesses, and a change made between them is overwritten.
void Modify(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Clear, UINT32 Set) {
    Write(Handle, Offset, (Read(Handle, Offset) & ~Clear) | Set);
}

} // namespace quorin_i_offload

// ---- receive-side scaling ----------------------------------------------------------------

HUX_STATUS _HuxQuorinGetRssHwSpecs(HUX_ADAPTER_HANDLE Handle, UINT32* QueueCount, UINT32* RdTableEntries) {
    *QueueCount = 0;
    // The first generation reports zero queues and leaves RdTableEntries unwritten, so callers
    // have to initialise it.
    if (Handle->HuxMacType <= kMacGesmaro)
        return HUX_SUCCESS;
    UINT32 queues = quorin_i_offload::kRssQueues;
    if (Handle->RssInfo.VmdqEnabled) {
        const UINT32 per_pool = Handle->RssInfo.NoOfRssQueuesPerPool;
        // With pools, the count is per pool and only 2 and 4 are accepted. A value of 0 keeps the
        // full 16 queues; anything else is an error that reports the table size but zero queues.
        if (per_pool == 2 || per_pool == 4) {
            queues = per_pool;
        } else if (per_pool != 0) {
            *RdTableEntries = quorin_i_offload::kRedirectionEntries;
            return HUX_INVALID_PARAMETER;
        }
    }
    *QueueCount = queues;
    *RdTableEntries = quorin_i_offload::kRedirectionEntries;
    return HUX_SUCCESS;
}

// Entry e of the table gets queue e mod Q in its low four bits. Without
// RSS queues (the first generation, or an unsupported pool geometry) every
// entry names queue 0.
HUX_STATUS _HuxQuorinSetupRssRedirectionTable(HUX_ADAPTER_HANDLE Handle) {
    // Each register holds four entries, so this is 128 entries on the earlier types and 512 from
    // kMacRastovel on.
    const UINT32 registers = Handle->HuxMacType < kMacRastovel ? 32 : 128;
    UINT32 queues = 0;
    UINT32 entries = 0;
    (void)_HuxGetRssHwSpecs(Handle, &queues, &entries);
    for (UINT32 i = 0; i < registers; ++i) {
        UINT32 value = 0;
        for (UINT32 j = 0; j < 4; ++j) {
            // The test for 0 avoids a division by zero. Register 1 holds entries 4 to 7: with 16
            // queues it becomes 0x07060504, and with 4 queues it wraps to 0x03020100.
            const UINT32 queue = queues == 0 ? 0 : ((4 * i + j) % queues) & 0xF;
            value |= queue << (8 * j);
        }
        quorin_i_offload::Write(
            Handle, i < 32 ? quorin_i_offload::kRedirection + 4 * i : quorin_i_offload::kRedirectionHigh + 4 * i,
            value);
    }
    return HUX_SUCCESS;
}

// The inverse of the table set-up for one entry: the mask turns the entry number into the byte
// offset of its register, and the low two bits pick the byte. Entry 6 is read at 0x05C04, bits
// 16-19.
UINT32 _HuxQuorinGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    const UINT32 value = quorin_i_offload::Read(Handle, quorin_i_offload::kRedirection + (Index & 0x7C));
    return (value >> (8 * (Index & 3))) & 0xF;
}

// Enabling fills the redirection table before the queue mode is written, so received packets are
// not spread by stale entries. The hash key follows, and the checksum control bit comes last.
HUX_STATUS _HuxQuorinSetupRss(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!Enable) {
        // Writes the whole register to 0, so a pool mode set there goes away together with RSS.
        quorin_i_offload::Write(Handle, quorin_i_offload::kMultipleQueues, 0);
        quorin_i_offload::Modify(Handle, quorin_i_offload::kRxChecksumControl, quorin_i_offload::kRxChecksumRss, 0);
        return HUX_SUCCESS;
    }
    (void)_HuxQuorinSetupRssRedirectionTable(Handle);
    HuxDelayMilliseconds(100);
    // The current mode decides what is written back: a pool mode in the low half must not have bit
    // 0 forced on, as 0xA would turn into 0xB.
    UINT32 mode = quorin_i_offload::Read(Handle, quorin_i_offload::kMultipleQueues);
    // A pool mode (0xA, 0xB) stays; otherwise RSS itself is switched on.
    if ((mode & 0xFFFF) != 0xA && (mode & 0xFFFF) != 0xB)
        mode |= 0x1;
    quorin_i_offload::Write(Handle, quorin_i_offload::kMultipleQueues, mode | quorin_i_offload::kRssHashFields);
    // The key is 40 bytes, written as ten words with the lowest byte first, so HuxRssRandomKey
    // must hold at least that many.
    for (UINT32 r = 0; r < 10; ++r) {
        const UINT8* bytes = HuxRssRandomKey + 4 * r;
        quorin_i_offload::Write(Handle, quorin_i_offload::kRssKey + 4 * r,
                                static_cast<UINT32>(bytes[0]) | static_cast<UINT32>(bytes[1]) << 8 |
                                    static_cast<UINT32>(bytes[2]) << 16 | static_cast<UINT32>(bytes[3]) << 24);
    }
    quorin_i_offload::Modify(Handle, quorin_i_offload::kRxChecksumControl, 0, quorin_i_offload::kRxChecksumRss);
    return HUX_SUCCESS;
}

// ---- data-centre-bridging arbiters ----------------------------------------------------------

HUX_STATUS _HuxQuorinHalbrineSetHwDcbArbiterConfiguration(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable,
                                                          UINT32* NumberOfUserPriorities) {
    *NumberOfUserPriorities = quorin_i_offload::kUserPriorities;
    // Going back to a single buffer also drops the priority maps and the receive resources, and
    // makes queue 0 current in both directions. The output above still reports eight priorities in
    // this case.
    if (!Enable) {
        (void)_HuxQuorinSetNumberOfTxPB(Handle, QUORIN_TX_SINGLE_FIFO);
        (void)_HuxQuorinSetNumberOfRxPB(Handle, QUORIN_RX_SINGLE_FIFO);
        quorin_i_offload::Modify(Handle, quorin_i_offload::kRxDescriptorFetch, 0, 0x40);
        quorin_i_offload::Write(Handle, quorin_i_offload::kRxUserPriorityMap, 0);
        quorin_i_offload::Write(Handle, quorin_i_offload::kTxUserPriorityMap, 0);
        (void)HuxFreeReceiveResources(Handle);
        (void)HuxSetCurrentTxQueue(Handle, 0);
        (void)HuxSetCurrentRxQueue(Handle, 0);
        return HUX_SUCCESS;
    }
    (void)_HuxQuorinSetNumberOfTxPB(Handle, QUORIN_TX_8_FIFO);
    (void)_HuxQuorinSetNumberOfRxPB(Handle, QUORIN_RX_8_FIFO);
    // Bit 0x40 is clear while the eight buffers are in use and is set again by the disabling path.
    quorin_i_offload::Modify(Handle, quorin_i_offload::kRxDescriptorFetch, 0x40, 0);
    quorin_i_offload::Modify(Handle, quorin_i_offload::kMultipleQueues, 0, 0x2);
    quorin_i_offload::Modify(Handle, quorin_i_offload::kTxDescriptorControl, 0, 0xD);
    (void)HuxSetTxDescriptorType(Handle, HUX_DESC_LEGACY);
    (void)HuxSetRxDescriptorType(Handle, HUX_DESC_ADVANCED);
    HUX_STATUS status = HUX_SUCCESS;
    UINT32 map = 0;
    for (UINT32 i = 0; i < quorin_i_offload::kUserPriorities; ++i) {
        // Transmit queues are not shared out evenly: priorities 0 to 7 start at queues 0, 32, 64,
        // 80, 96, 104, 112 and 120, so the low priorities own wider ranges. The receive side uses
        // an even step of 16.
        const UINT32 tx = i < 2 ? 32 * i : i < 4 ? 16 * i + 32 : 64 + 8 * i;
        (void)HuxSetCurrentTxQueue(Handle, tx);
        status = HuxSetCurrentRxQueue(Handle, 16 * i);
        // Three bits for each priority, mapping priority i to buffer i. After all eight rounds the
        // map is 0xFAC688.
        map |= i << (3 * i);
    }
    // Both directions get the same map, so a priority uses the same buffer number for sending and
    // receiving.
    quorin_i_offload::Write(Handle, quorin_i_offload::kRxUserPriorityMap, map);
    quorin_i_offload::Write(Handle, quorin_i_offload::kTxUserPriorityMap, map);
    return status;
}

HUX_STATUS _HuxQuorinGesmaroSetHwDcbArbiterConfiguration(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable,
                                                         UINT32* NumberOfUserPriorities) {
    *NumberOfUserPriorities = quorin_i_offload::kUserPriorities;
    if (!Enable) {
        (void)_HuxQuorinSetNumberOfTxPB(Handle, QUORIN_TX_SINGLE_FIFO);
        (void)_HuxQuorinSetNumberOfRxPB(Handle, QUORIN_RX_SINGLE_FIFO);
        // The two changes here are the exact reverse of those on the enabling path: 0x40 is set
        // and the arbiter's top bit cleared.
        quorin_i_offload::Modify(Handle, quorin_i_offload::kFlowControlConfig, 0, 0x40);
        quorin_i_offload::Modify(Handle, quorin_i_offload::kFirstGenerationArbiter, 0x80000000u, 0);
        (void)HuxFreeReceiveResources(Handle);
        (void)HuxSetCurrentTxQueue(Handle, 0);
        (void)HuxSetCurrentRxQueue(Handle, 0);
        return HUX_SUCCESS;
    }
    (void)_HuxQuorinSetNumberOfTxPB(Handle, QUORIN_TX_8_FIFO);
    (void)_HuxQuorinSetNumberOfRxPB(Handle, QUORIN_RX_8_FIFO);
    quorin_i_offload::Modify(Handle, quorin_i_offload::kFlowControlConfig, 0x40, 0);
    quorin_i_offload::Modify(Handle, quorin_i_offload::kFirstGenerationArbiter, 0, 0x80000000u);
    (void)HuxSetTxDescriptorType(Handle, HUX_DESC_LEGACY);
    (void)HuxSetRxDescriptorType(Handle, HUX_DESC_ADVANCED);
    HUX_STATUS status = HUX_SUCCESS;
    // The steps are even in both directions on this generation: transmit queues 0, 4, up to 28 and
    // receive queues 0, 8, up to 56. No priority map is written here.
    for (UINT32 i = 0; i < quorin_i_offload::kUserPriorities; ++i) {
        (void)HuxSetCurrentTxQueue(Handle, 4 * i);
        status = HuxSetCurrentRxQueue(Handle, 8 * i);
    }
    return status;
}
