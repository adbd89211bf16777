// What the families' diagnostic tests share: the first adapter of the
// machine listed and its node opened through the framework as the programs
// open adapters, a slot of the node's table as an address to compare with a
// routine, a parameter block for a short verified loopback run, the fields
// in which two parameter blocks differ, and the family's list of supported
// tests read into a room with a guard word behind it. A family's fixture
// brings its boards; these take a node.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "tests/support/library_location.h"

namespace hux_test {

// A routine's address, to compare with a slot of the node's table.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// Slot `slot` of the node's table (numbered from 0).
inline const void* Slot(BREV_ADAPTER_NODE* node, unsigned slot) {
    return reinterpret_cast<void* const*>(&node->DiagFunctions)[slot];
}

// A parameter block for a short verified loopback run: `frames` frames of
// `size` bytes each way, random diagnostic frames, every byte compared.
inline BREV_TXRX_PARAMETERS LoopbackBlock(UINT64 frames, UINT32 size = 256) {
    BREV_TXRX_PARAMETERS p{};
    p.PacketsToSend = frames;
    p.PacketsToReceive = frames;
    p.PacketSize = size;
    p.PacketFormat = 0xFF020001u;
    p.PacketVerifyPercentage = 100;
    p.VerifyReceiveData = TRUE;
    p.ClearStatsCounts = TRUE;
    return p;
}

// The names of the fields in which two parameter blocks differ, each
// followed by a space; empty when they are the same.
inline std::string BlockDifferences(const BREV_TXRX_PARAMETERS& a, const BREV_TXRX_PARAMETERS& b) {
    std::string out;
#define HUX_TEST_BLOCK_FIELD(f)                                                                                        \
    if (std::memcmp(&a.f, &b.f, sizeof(a.f)) != 0)                                                                     \
        out += #f " ";
    HUX_TEST_BLOCK_FIELD(PacketCountLimit)
    HUX_TEST_BLOCK_FIELD(PacketsToSend)
    HUX_TEST_BLOCK_FIELD(PacketsToReceive)
    HUX_TEST_BLOCK_FIELD(CustomDataDescriptor)
    HUX_TEST_BLOCK_FIELD(CustomContextDescriptor)
    HUX_TEST_BLOCK_FIELD(UseCustomDescriptors)
    HUX_TEST_BLOCK_FIELD(PacketSize)
    HUX_TEST_BLOCK_FIELD(MinRandomPacketSize)
    HUX_TEST_BLOCK_FIELD(MaxRandomPacketSize)
    HUX_TEST_BLOCK_FIELD(HwStatErrorThreshold)
    HUX_TEST_BLOCK_FIELD(PacketPacingMicrosecondValue)
    HUX_TEST_BLOCK_FIELD(TxQueueNumber)
    HUX_TEST_BLOCK_FIELD(RxQueueNumber)
    HUX_TEST_BLOCK_FIELD(TxFifoCfg)
    HUX_TEST_BLOCK_FIELD(RxFifoCfg)
    HUX_TEST_BLOCK_FIELD(ExpectedSourceAddress)
    HUX_TEST_BLOCK_FIELD(NumberOfDestinationAddresses)
    HUX_TEST_BLOCK_FIELD(DiagTestMaxMissingPackets)
    HUX_TEST_BLOCK_FIELD(EnableOffloads)
    HUX_TEST_BLOCK_FIELD(PacketFormat)
    HUX_TEST_BLOCK_FIELD(PacketVerifyPercentage)
    HUX_TEST_BLOCK_FIELD(BytesPerTransmit)
    HUX_TEST_BLOCK_FIELD(Threads)
    HUX_TEST_BLOCK_FIELD(TestComplexity)
    HUX_TEST_BLOCK_FIELD(ClearStatsCounts)
    HUX_TEST_BLOCK_FIELD(StopOnDescWbError)
    HUX_TEST_BLOCK_FIELD(IgnoreLinkStatus)
    HUX_TEST_BLOCK_FIELD(UseBrevHardwareStats)
    HUX_TEST_BLOCK_FIELD(ContinueAfterVerifyError)
    HUX_TEST_BLOCK_FIELD(ConfirmEveryTransmit)
    HUX_TEST_BLOCK_FIELD(DontResetAdapter)
    HUX_TEST_BLOCK_FIELD(DontStartAdapter)
    HUX_TEST_BLOCK_FIELD(ContinueOnMissingPacket)
    HUX_TEST_BLOCK_FIELD(AcceptBroadcastPackets)
    HUX_TEST_BLOCK_FIELD(CalculatePacketDataCrc)
    HUX_TEST_BLOCK_FIELD(GenerateRandomPacketData)
    HUX_TEST_BLOCK_FIELD(GenerateRandomPayloadData)
    HUX_TEST_BLOCK_FIELD(GenerateRandomPacketSize)
    HUX_TEST_BLOCK_FIELD(GenerateRandomPayloadSize)
    HUX_TEST_BLOCK_FIELD(SmartEchoDisabled)
    HUX_TEST_BLOCK_FIELD(TxPacketPacingDisabled)
    HUX_TEST_BLOCK_FIELD(StopOnHwStatError)
    HUX_TEST_BLOCK_FIELD(VlanStrippingEnabled)
    HUX_TEST_BLOCK_FIELD(VlanFilteringEnabled)
    HUX_TEST_BLOCK_FIELD(AddFabricTag)
    HUX_TEST_BLOCK_FIELD(EnableCustomProtocolInfo)
    HUX_TEST_BLOCK_FIELD(VerifyHwGeneratedCrc)
    HUX_TEST_BLOCK_FIELD(VerifyPacketDataCrc)
    HUX_TEST_BLOCK_FIELD(VerifyReceiveData)
    HUX_TEST_BLOCK_FIELD(RestrictToExpectedSource)
    HUX_TEST_BLOCK_FIELD(EnableThreadedTxrx)
    HUX_TEST_BLOCK_FIELD(DropBadPackets)
    HUX_TEST_BLOCK_FIELD(LineLoopback)
    HUX_TEST_BLOCK_FIELD(DisableK1)
#undef HUX_TEST_BLOCK_FIELD
    return out;
}

// The family's supported tests as its slot gives them: the slot's answer,
// the count it reports and the identifiers it wrote (no more than the room).
struct TestList {
    HUX_STATUS status = 0;
    UINT32 count = 0;
    std::vector<UINT32> tests;
};

// Reads the list into a room of `capacity` entries; a word behind the room
// must stay as it was.
inline TestList SupportedTests(BREV_ADAPTER_NODE* node, UINT32 capacity = 64) {
    TestList list;
    std::vector<UINT32> room(capacity + 1, 0xEEEEEEEEu);
    list.count = capacity;
    list.status = node->DiagFunctions.BrevFuncGetSupportedTests(node, &list.count, room.data());
    EXPECT_EQ(room[capacity], 0xEEEEEEEEu) << "written past the room";
    list.tests.assign(room.begin(), room.begin() + std::min(list.count, capacity));
    return list;
}

// Lists the machine's supported adapters into *list and opens node `index`
// with `flags` (the library already started), from the library's form of
// its location (library_location.h).
inline BREV_ADAPTER_NODE* OpenListedNode(BREV_ADAPTER_LIST* list, UINT32 flags, UINT32 index = 0) {
    EXPECT_EQ(BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, list), 0u);
    BREV_ADAPTER_NODE* node = BrevGetNthAdapter(*list, index);
    EXPECT_NE(node, nullptr);
    SignNodeLocation(node);
    if (node != nullptr) {
        EXPECT_EQ(BrevInitializeAdapter(flags, node), 0u);
    }
    return node;
}

} // namespace hux_test
