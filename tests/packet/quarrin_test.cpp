// Plain frames built on a node opened on the Quarrin board through module
// 0, the road of a real opening (the block is given to the node here: an
// opening for traffic needs the transmit and receive rings).
#include <cstring>

#include "packet/brevpacket.h"
#include "diag/brevapi.h"
#include "tests/module0/ombrel_fixture.h"

namespace {

class QuarrinFrames : public hux_test::GigabitMachineTest {};

TEST_F(QuarrinFrames, FramesFromANodeOnTheBoard) {
    AddQuarrin(2);
    StartWithDriver();
    BREV_ADAPTER_LIST list = nullptr;
    ASSERT_EQ(BrevGenerateAdapterList(3, FALSE, &list), 0u);
    BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(BrevInitializeAdapter(0x60000000, node), 0u);
    ASSERT_EQ(node->PacketInfo, nullptr);
    ASSERT_EQ(_BrevInitializePacketInfo(node), 0u);
    ASSERT_NE(node->PacketInfo, nullptr);
    EXPECT_EQ(BrevGetHeaderSize(node, 2), 48);

    BREV_TXRX_PARAMETERS* p = BrevAllocateTxrxParametersStructure(1);
    ASSERT_NE(p, nullptr);
    std::vector<UINT8> frame(BREV_FRAME_BUFFER_BYTES);
    p->PacketFormat = 0xFF080000;
    p->PacketSize = 64;
    ASSERT_EQ(_BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data()), 64);
    EXPECT_EQ(std::memcmp(&frame[6], node->PermanentNetAddress, 6), 0);
    EXPECT_EQ(node->PermanentNetAddress[1], 0x1B); // the board's address from its NVM
    EXPECT_EQ(node->PermanentNetAddress[2], 0x21);
    EXPECT_EQ(frame[24] << 8 | frame[25], 0xFB11);
    EXPECT_EQ(frame[40] << 8 | frame[41], 0xC894);
    p->PacketFormat = 0xFF020000;
    p->PacketSize = 60;
    ASSERT_EQ(_BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data()), 60);
    EXPECT_EQ(frame[43], 2); // the second frame of the node
    // No packet context slot on this board: the frames are built all the same.
    HUX_FREE(p);
    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
    EXPECT_EQ(node->PacketInfo, nullptr);
    BrevFreeAdapterList(&list);
}

} // namespace
