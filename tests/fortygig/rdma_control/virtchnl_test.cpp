// The physical function's side of the virtual channel: what it answers a
// virtual function, one message at a time per function, and the answers a
// virtual function takes only from the request it waits on.
#include <cstring>

#include "rdma_fixture.h"

namespace virtchnl_test {
namespace {

using rdma_test::RdmaTest;

std::vector<std::vector<UINT8>> g_answers;
rumbel_status_code Capture(rumbel_sc_dev*, UINT32, UINT8* msg, UINT16 len) {
    g_answers.emplace_back(msg, msg + len);
    return RUMBEL_SUCCESS;
}

std::vector<UINT8> Request(UINT16 code, UINT64 cookie, UINT16 length = 17) {
    std::vector<UINT8> msg(length, 0);
    std::memcpy(msg.data(), &code, 2);
    std::memcpy(msg.data() + 4, &length, 2);
    std::memcpy(msg.data() + 8, &cookie, 8);
    return msg;
}

INT16 Status(const std::vector<UINT8>& answer) {
    INT16 status = 0;
    std::memcpy(&status, answer.data() + 10, 2);
    return status;
}

TEST_F(RdmaTest, ThePhysicalFunctionAnswersOneMessageAtATimePerFunction) {
    g_answers.clear();
    rumbel_device_init_info info = DeviceInfo();
    info.vchnl_send = Capture;
    ASSERT_EQ(rumbel_device_init(dev.get(), &info), RUMBEL_SUCCESS);
    auto receive = [this](std::vector<UINT8> msg, UINT32 vf = 2) {
        return dev->vchnl_if.vchnl_recv(dev.get(), vf, msg.data(), static_cast<UINT16>(msg.size()));
    };
    std::vector<UINT8> empty = Request(0, 1);
    EXPECT_EQ(dev->vchnl_if.vchnl_recv(dev.get(), 2, empty.data(), 0), RUMBEL_ERR_PARAM);
    EXPECT_EQ(receive(std::vector<UINT8>(8, 0)), RUMBEL_ERR_PARAM); // shorter than its header
    EXPECT_TRUE(g_answers.empty());

    // The version: 20 bytes with the cookie.
    ASSERT_EQ(receive(Request(RUMBEL_VCHNL_OP_GET_VER, 0xC00C1E)), RUMBEL_SUCCESS);
    ASSERT_EQ(g_answers.size(), 1u);
    EXPECT_EQ(g_answers[0].size(), 20u);
    UINT64 cookie = 0;
    std::memcpy(&cookie, g_answers[0].data(), 8);
    EXPECT_EQ(cookie, 0xC00C1Eu);

    // A new function gets a record; its HMC-function answer would come with
    // a command this library does not send, so its message stays open and
    // a second message is dropped.
    ASSERT_EQ(receive(Request(RUMBEL_VCHNL_OP_GET_HMC_FCN, 2)), RUMBEL_SUCCESS);
    ASSERT_NE(dev->vf_dev[0], nullptr);
    rumbel_vfdev* vf = dev->vf_dev[0];
    EXPECT_EQ(vf->vf_id, 2u);
    EXPECT_TRUE(vf->stats_initialized);
    EXPECT_EQ(vf->dev_pestat.hw_stat_offsets.stat_offset_32[0], 0x18600u);
    ASSERT_EQ(receive(Request(RUMBEL_VCHNL_OP_GET_STATS, 3, 296)), RUMBEL_SUCCESS);
    EXPECT_EQ(g_answers.size(), 1u);
    vf->msg_count = 0; // as the HMC-function answer would leave it

    // Statistics: 296 bytes, the counters after the header.
    engine().set_counter32(0, 0, 0x44, true);
    ASSERT_EQ(receive(Request(RUMBEL_VCHNL_OP_GET_STATS, 4, 296)), RUMBEL_SUCCESS);
    ASSERT_EQ(g_answers.size(), 2u);
    ASSERT_EQ(g_answers[1].size(), 296u);
    UINT64 first = 0;
    std::memcpy(&first, g_answers[1].data() + 16, 8);
    EXPECT_EQ(first, 0x44u);
    EXPECT_EQ(vf->msg_count, 0u);

    // An unknown operation: -46, and the function may send again.
    ASSERT_EQ(receive(Request(9, 5)), RUMBEL_SUCCESS);
    ASSERT_EQ(g_answers.size(), 3u);
    EXPECT_EQ(g_answers[2].size(), 17u);
    EXPECT_EQ(Status(g_answers[2]), RUMBEL_ERR_NOT_IMPLEMENTED);
    ASSERT_EQ(receive(Request(RUMBEL_VCHNL_OP_GET_HMC_FCN, 6)), RUMBEL_SUCCESS);
    EXPECT_EQ(g_answers.size(), 4u);
    EXPECT_EQ(g_answers[3].size(), 18u);

    // A range request goes to a worker that this library never starts.
    ASSERT_EQ(receive(Request(RUMBEL_VCHNL_OP_ADD_HMC_OBJ_RANGE, 7, 28)), RUMBEL_SUCCESS);
    EXPECT_EQ(g_answers.size(), 4u);
    EXPECT_EQ(vf->msg_count, 1u);

    // A virtual function's receiver takes no answer it is not waiting for.
    auto vf_dev = std::make_unique<rumbel_sc_dev>();
    std::vector<UINT8> stray = g_answers[0];
    EXPECT_EQ(rumbel_vchnl_recv_vf(vf_dev.get(), 0, stray.data(), static_cast<UINT16>(stray.size())), RUMBEL_SUCCESS);

    zantor_virt_mem block = vf->hmc_info_mem;
    (void)rumbel_free_virt_mem(rhw.get(), &block);
}

} // namespace
} // namespace virtchnl_test
