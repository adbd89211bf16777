// Resource sets and memory regions on an engine brought up through module
// 5: two endpoints built and taken apart with the stand-in's tables
// following, a build that fails at the queue pair and its teardown, queues
// whose creation failed left unknown to the device record, the
// teardown of an empty set, the IP-table refusals, steering tags
// registered, refused and freed.
#include <cstring>

#include "engine_fixture.h"

namespace rdma_engine_test {
namespace {

// Status these tests expect when a well-formed call cannot be carried out: a command the engine
// refuses, a wait that runs out, a bad completion. Unusable arguments, such as a null pointer,
// give 1 instead, so the two values tell which stage turned the call down.
constexpr HUX_STATUS kFailed = 0xC86A8001u;

// Brings the engine up before each test and releases it afterwards. TearDown frees no resource set
// or region, so each test has to give back what it built and compare LiveDma() with up_blocks
// itself where that matters.
class ResourceTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(_HuxZantorInitializeProtocolEngine(handle, 0, TRUE), 0u);
        // Drops the commands of the bring-up, so Opcodes() and executed() show only what the test
        // sends. RefusedRequestsSendNothing relies on this, as it does not clear the record
        // itself.
        engine().clear_record();
        // Taken after the bring-up, so the engine's own blocks are part of the baseline and a test
        // returns to this count, not to zero.
        up_blocks = LiveDma();
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early with its fault still set. Clearing the faults first
        // keeps the release from running into it.
        board().faults() = {};
        EXPECT_EQ(_HuxZantorReleaseProtocolEngine(handle), 0u);
        EngineTest::TearDown();
    }

    // Endpoint n (1 or 2) of a loopback pair: ARP index, queue pair and
    // completion queue n, two addresses of one subnet, one port.
    HUX_PE_INIT_IWARP_RESOURCES_INFO Request(UINT8 n) {
        // The request only points at the address bytes, so they live in the fixture and outlast
        // this call. n must stay 1 or 2: it indexes mac, and 3 - n below has to name the other
        // endpoint.
        mac[n][5] = n;
        HUX_PE_INIT_IWARP_RESOURCES_INFO request{};
        request.SourceMacAddress = mac[n];
        request.ArpTableIndex = n;
        request.SourceIpv4Address = 0xC0A80A00u | n;
        // The peer's address: for n = 1 the source ends in 1 and the destination in 2, for n = 2
        // the other way round.
        request.DestinationIpv4Address = 0xC0A80A00u | (3u - n);
        request.SourcePort = 5001;
        request.DestinationPort = 5001;
        request.ProtectionDomainId = 1;
        request.QueuePairId = n;
        request.CompletionQueueId = n;
        return request;
    }

    // Indexed by n directly, without n - 1. The last byte is 0 until Request(n) writes n there,
    // which makes the two addresses differ.
    UINT8 mac[3][6] = {
        {0x00, 0x1B, 0x21, 0x44, 0x55, 0}, {0x00, 0x1B, 0x21, 0x44, 0x55, 0}, {0x00, 0x1B, 0x21, 0x44, 0x55, 0}};
    size_t up_blocks = 0;
};

TEST_F(ResourceTest, TwoEndpointsAreBuiltAndTakenApartWithTheEngineTables) {
    HUX_PE_IWARP_RESOURCES_INFO sets[2] = {};
    for (UINT8 n = 1; n <= 2; ++n) {
        HUX_PE_INIT_IWARP_RESOURCES_INFO request = Request(n);
        ASSERT_EQ(_HuxZantorInitializeIwarpResources(handle, &request, &sets[n - 1]), 0u) << int(n);
    }
    EXPECT_EQ(engine().arp_entries().size(), 2u);
    EXPECT_TRUE(engine().arp_entries().contains(1));
    EXPECT_TRUE(engine().arp_entries().contains(2));
    EXPECT_EQ(engine().local_addresses().size(), 2u);
    EXPECT_NE(sets[0].IpTableIndex, sets[1].IpTableIndex);
    // Both endpoints listen on the same port, so the set holds it once.
    EXPECT_EQ(engine().apbvt_ports(), (std::set<uint16_t>{5001}));
    ASSERT_EQ(engine().queue_pairs().size(), 2u);
    ASSERT_EQ(engine().completion_queues().size(), 2u);
    for (UINT8 n = 1; n <= 2; ++n) {
        const HUX_PE_IWARP_RESOURCES_INFO& set = sets[n - 1];
        EXPECT_EQ(engine().queue_pairs().at(n), set.QueuePair.hw_host_ctx_pa);
        EXPECT_EQ(engine().completion_queues().at(n).ring, set.CompletionQueue.cq_pa);
        EXPECT_EQ(set.DestinationIpv4Address, 0xC0A80A00u | (3u - n));
        EXPECT_EQ(set.DestinationPort, 5001);
        EXPECT_EQ(set.ProtectionDomain.pd_id, 1);
        EXPECT_EQ(std::memcmp(set.SourceMacAddress, mac[n], 6), 0);
        // The completion context names the set's queue pair.
        const UINT64 context = Get(set.QueuePair.hw_host_ctx, 21 * 8);
        // The context stores the address of the record inside the caller's set, so a set must stay
        // where it is while its queue pair exists. Copying or moving it would leave the engine
        // naming the old place.
        EXPECT_EQ(context, static_cast<UINT64>(reinterpret_cast<uintptr_t>(&set.QueuePair)));
        // The queue pair's id stands in its engine object, found through the
        // driver's own page table.
        const rumbel_hmc_obj_info& qps = dev()->hmc_info->hmc_obj[RUMBEL_HMC_IW_QP];
        // Objects lie one after another from the base, so object n starts n sizes in. The address
        // then splits three ways: bits 21 and up pick the segment, the next nine bits the 4 KB
        // page, the low twelve the offset. For example 0x203010 is segment 1, page 3, offset 0x10.
        const UINT64 fpm = qps.base + qps.size * n;
        const rumbel_hmc_pd_table& table = dev()->hmc_info->sd_table.sd_entry[fpm >> 21].u.pd_table;
        const rumbel_hmc_pd_entry& page = table.pd_entry[(fpm >> 12) % 512];
        // Has to stop the test here, since the copy below reads through the page's address.
        ASSERT_TRUE(page.valid);
        UINT32 id = 0;
        (void)HuxKtoUMemcpy(&id, static_cast<UINT8*>(page.bp.addr.va) + fpm % 4096, sizeof(id));
        EXPECT_EQ(id, n);
    }

    for (HUX_PE_IWARP_RESOURCES_INFO& set : sets)
        ASSERT_EQ(_HuxZantorFreeIwarpResources(handle, &set), 0u);
    EXPECT_TRUE(engine().arp_entries().empty());
    EXPECT_TRUE(engine().local_addresses().empty());
    EXPECT_TRUE(engine().apbvt_ports().empty());
    EXPECT_TRUE(engine().queue_pairs().empty());
    EXPECT_TRUE(engine().completion_queues().empty());
    for (const HUX_PE_IWARP_RESOURCES_INFO& set : sets) {
        // The teardown also clears the caller's records, which is what lets a second teardown see
        // an empty set.
        EXPECT_EQ(set.QueuePair.qp_uk.sq_base, nullptr);
        EXPECT_EQ(set.CompletionQueue.cq_uk.cq_base, nullptr);
        EXPECT_EQ(set.DestinationIpv4Address, 0u);
    }
    EXPECT_EQ(LiveDma(), up_blocks);
}

TEST_F(ResourceTest, ABuildThatFailsAtTheQueuePairIsTakenApartByItsTeardown) {
    WatchMessages();
    board().faults().pe_fail_opcode = 0x00;
    board().faults().pe_fail_major = 0x8009;
    HUX_PE_IWARP_RESOURCES_INFO set{};
    HUX_PE_INIT_IWARP_RESOURCES_INFO request = Request(1);
    EXPECT_EQ(_HuxZantorInitializeIwarpResources(handle, &request, &set), kFailed);
    EXPECT_TRUE(Printed("Failed to initialize Queue Pair\n"));
    // The set keeps what was built before the failure, because the teardown works from these
    // fields. The destination address is still 0, as the build stopped before filling it in.
    EXPECT_EQ(set.ArpTableIndex, 1);
    EXPECT_NE(set.SourceIpv4Address, 0u);
    EXPECT_EQ(set.SourcePort, 5001);
    EXPECT_NE(set.CompletionQueue.cq_uk.cq_base, nullptr);
    EXPECT_EQ(set.QueuePair.qp_uk.sq_base, nullptr); // its blocks went back
    EXPECT_EQ(set.DestinationIpv4Address, 0u);
    board().faults() = {};
    engine().clear_record();
    ASSERT_EQ(_HuxZantorFreeIwarpResources(handle, &set), 0u);
    // No command for the queue pair is among these, since it never came to exist. The last one,
    // 0x0F, is the ARP delete that the second teardown sends alone.
    EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0x05, 0x23, 0x0E, 0x0F}));
    EXPECT_TRUE(engine().arp_entries().empty());
    EXPECT_EQ(LiveDma(), up_blocks);
    // A second teardown of the now empty set sends only the ARP delete.
    engine().clear_record();
    ASSERT_EQ(_HuxZantorFreeIwarpResources(handle, &set), 0u);
    EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0x0F}));
}

TEST_F(ResourceTest, QueuesWhoseCreationFailedAreNoQueuesOfTheEngine) {
    // The queue pair's creation is refused: its record is not the engine's,
    // and a completion naming it is refused, not followed to its freed id
    // arrays.
    board().faults().pe_fail_opcode = 0x00;
    HUX_PE_IWARP_RESOURCES_INFO set{};
    HUX_PE_INIT_IWARP_RESOURCES_INFO request = Request(1);
    ASSERT_EQ(_HuxZantorInitializeIwarpResources(handle, &request, &set), kFailed);
    // The completion queue is created before the queue pair, so it is known to the device although
    // the build failed.
    EXPECT_TRUE(rumbel_dev_knows_cq(dev(), &set.CompletionQueue));
    ASSERT_FALSE(rumbel_dev_knows_qp(dev(), &set.QueuePair));
    const UINT64 cqe[4] = {0, static_cast<UINT64>(reinterpret_cast<uintptr_t>(&set.QueuePair)), 0,
                           1ull << 63 | 1ull << 62 | 3ull << 56 | 1ull << 32};
    // Placed by hand in slot 0, where the head of the unused ring stands, so the next poll reads
    // it. Its second word is the address of the refused queue pair's record.
    std::memcpy(set.CompletionQueue.cq_uk.cq_base, cqe, sizeof(cqe));
    rumbel_cq_poll_info info{};
    EXPECT_EQ(_HuxZantorGetWorkQueueCompletion(&set, &info), kFailed);
    // The refused entry is still consumed: the head moves from 0 to 1, so a bad completion cannot
    // block those behind it.
    EXPECT_EQ(set.CompletionQueue.cq_uk.cq_ring.head, 1u);
    board().faults() = {};
    ASSERT_EQ(_HuxZantorFreeIwarpResources(handle, &set), 0u);

    // The completion queue's creation is refused: no event leads to it.
    board().faults().pe_fail_opcode = 0x03;
    HUX_PE_IWARP_RESOURCES_INFO second{};
    request = Request(2);
    ASSERT_EQ(_HuxZantorInitializeIwarpResources(handle, &request, &second), kFailed);
    EXPECT_EQ(second.CompletionQueue.cq_uk.cq_base, nullptr);
    EXPECT_FALSE(rumbel_dev_knows_cq(dev(), &second.CompletionQueue));
    board().faults() = {};
    ASSERT_EQ(_HuxZantorFreeIwarpResources(handle, &second), 0u);
    EXPECT_EQ(LiveDma(), up_blocks);
}

TEST_F(ResourceTest, RefusedRequestsSendNothing) {
    HUX_PE_IWARP_RESOURCES_INFO set{};
    HUX_PE_INIT_IWARP_RESOURCES_INFO request = Request(1);
    EXPECT_EQ(_HuxZantorInitializeIwarpResources(handle, nullptr, &set), 1u);
    EXPECT_EQ(_HuxZantorInitializeIwarpResources(handle, &request, nullptr), 1u);
    EXPECT_EQ(_HuxZantorFreeIwarpResources(handle, nullptr), 1u);
    // Only the delete reads this as input. It names an entry that was not added in this test.
    UINT8 index = 64;
    EXPECT_EQ(_HuxZantorManagePeIpTable(handle, nullptr, 0, 0, 0, HUX_PE_IP_TABLE_ADD_ENTRY, nullptr), 1u);
    const UINT64 before = NowMs();
    EXPECT_EQ(_HuxZantorManagePeIpTable(handle, nullptr, 0, 0, 0, HUX_PE_IP_TABLE_DELETE_ENTRY, &index), kFailed);
    // A lower bound only, so a slow host cannot fail the test.
    EXPECT_GE(NowMs() - before, 900u); // the wait for an allocation ran out
    EXPECT_EQ(_HuxZantorManagePeIpTable(handle, mac[1], 0, 0, 0, HUX_PE_IP_TABLE_ADD_ENTRY, &index), kFailed);
    // Returns success although no command is sent and no entry appears, as the two checks below
    // show. The status alone does not prove that an entry exists.
    EXPECT_EQ(_HuxZantorManageQuadHashTable(handle, RUMBEL_QHASH_TYPE_TCP_SYN, 1, 0, 1, 2, 3, 4, TRUE), 0u);
    EXPECT_TRUE(engine().executed().empty());
    EXPECT_TRUE(engine().quad_hash().empty());

    // The default settings.
    rumbel_tcp_offload_info tcp;
    // The non-zero fill proves that the fields expected to be 0 below were written by the function
    // and not merely left alone.
    std::memset(&tcp, 0xA5, sizeof(tcp));
    _HuxZantorSetDefaultIwarpTcpOffloadInfo(&tcp);
    EXPECT_TRUE(tcp.ipv4 && tcp.no_nagle && tcp.drop_ooo_seg);
    EXPECT_EQ(tcp.ttl, 255);
    EXPECT_EQ(tcp.snd_mss, 1482u);
    EXPECT_EQ(tcp.cwnd, 1482u);
    EXPECT_EQ(tcp.rtt_var, 50u);
    EXPECT_EQ(tcp.rexmit_thresh, 50);
    EXPECT_EQ(tcp.dst_port, 0);
    EXPECT_EQ(tcp.dest_ip_addr3, 0u);
    rumbelarp_offload_info iwarp;
    std::memset(&iwarp, 0xA5, sizeof(iwarp));
    _HuxZantorSetDefaultIwarpOffloadInfo(&iwarp);
    EXPECT_EQ(iwarp.ord_size, 4);
    EXPECT_EQ(iwarp.iwarp_mode, 1);
    EXPECT_TRUE(iwarp.priv_mode_en && iwarp.rcv_no_mpa_crc && iwarp.bind_en);
    EXPECT_FALSE(iwarp.lsmm_present);
    EXPECT_EQ(iwarp.pd_id, 0);
    // Null is accepted by both functions; the test passes if they simply return.
    _HuxZantorSetDefaultIwarpOffloadInfo(nullptr);
    _HuxZantorSetDefaultIwarpTcpOffloadInfo(nullptr);
}

TEST_F(ResourceTest, SteeringTagsRegisterRefuseAndFree) {
    HUX_PE_IWARP_RESOURCES_INFO set{};
    HUX_PE_INIT_IWARP_RESOURCES_INFO request = Request(1);
    ASSERT_EQ(_HuxZantorInitializeIwarpResources(handle, &request, &set), 0u);
    // A second baseline, with the set in place, so that the blocks of the regions can be counted
    // apart from it.
    const size_t built = LiveDma();

    HUX_PE_MEMORY_REGION_WITH_STAG region{};
    ASSERT_EQ(_HuxZantorRegisterPeSteeringTag(handle, &set.ProtectionDomain, 3, 1024, 0, &region), 0u);
    EXPECT_NE(region.VirtualAddress, nullptr);
    EXPECT_EQ(region.Size, 1024u);
    EXPECT_EQ(region.STagId, 3u);
    EXPECT_EQ(region.ProtectionDomain, &set.ProtectionDomain);
    EXPECT_EQ(region.AddressType, RUMBEL_ADDR_TYPE_ZERO_BASED);
    ASSERT_TRUE(engine().stags().contains(3));
    const auto& stag = engine().stags().at(3);
    EXPECT_TRUE(stag.registered);
    EXPECT_EQ(stag.pd, 1);
    EXPECT_EQ(stag.length, 1024u);
    EXPECT_EQ(stag.key, 0);
    EXPECT_EQ(LiveDma(), built + 1);

    // A registration refused at the region leaves the caller's record as it
    // was and the tag allocated.
    HUX_PE_MEMORY_REGION_WITH_STAG untouched;
    std::memset(&untouched, 0x5A, sizeof(untouched));
    HUX_PE_MEMORY_REGION_WITH_STAG copy = untouched;
    // Allocating a tag and registering its memory are separate commands. Only the second is
    // refused here, so tag 4 exists unregistered, while the memory meant for it is given back and
    // the count stays at built + 1 for region 3.
    board().faults().pe_fail_opcode = 0x0A;
    board().faults().pe_fail_major = 0x8009;
    EXPECT_EQ(_HuxZantorRegisterPeSteeringTag(handle, &set.ProtectionDomain, 4, 1024, 0, &untouched), kFailed);
    board().faults() = {};
    EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof(copy)), 0);
    EXPECT_TRUE(engine().stags().contains(4));
    EXPECT_FALSE(engine().stags().at(4).registered);
    EXPECT_EQ(LiveDma(), built + 1);

    ASSERT_EQ(_HuxZantorFreePeSteeringTag(handle, &region), 0u);
    EXPECT_FALSE(engine().stags().contains(3));
    EXPECT_EQ(region.VirtualAddress, nullptr);
    EXPECT_EQ(region.ProtectionDomain, nullptr);
    EXPECT_EQ(LiveDma(), built);
    // A freed record, or none, is refused without a command.
    engine().clear_record();
    // The free above emptied the record, so freeing it twice is refused as a bad argument and
    // cannot reach a tag that was reused since.
    EXPECT_EQ(_HuxZantorFreePeSteeringTag(handle, &region), 1u);
    EXPECT_EQ(_HuxZantorFreePeSteeringTag(handle, nullptr), 1u);
    EXPECT_EQ(_HuxZantorRegisterPeSteeringTag(handle, nullptr, 5, 1024, 0, &region), 1u);
    EXPECT_EQ(_HuxZantorRegisterPeSteeringTag(handle, &set.ProtectionDomain, 5, 1024, 0, nullptr), 1u);
    EXPECT_TRUE(engine().executed().empty());
    // The set goes last because a region points at the protection domain inside it.
    ASSERT_EQ(_HuxZantorFreeIwarpResources(handle, &set), 0u);
}

} // namespace
} // namespace rdma_engine_test
