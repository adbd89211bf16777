// What the families' diagnostic tests share: the first adapter of the
// machine listed and its node opened through the framework as the programs
// open adapters, a slot of the node's table as an address to compare with a
// routine, a parameter block for a short verified loopback run, and the
// family's list of supported tests read into a room with a guard word
// behind it. A family's fixture brings its boards; these take a node.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"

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
// with `flags` (the library already started).
inline BREV_ADAPTER_NODE* OpenListedNode(BREV_ADAPTER_LIST* list, UINT32 flags, UINT32 index = 0) {
    EXPECT_EQ(BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, list), 0u);
    BREV_ADAPTER_NODE* node = BrevGetNthAdapter(*list, index);
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        EXPECT_EQ(BrevInitializeAdapter(flags, node), 0u);
    }
    return node;
}

} // namespace hux_test
