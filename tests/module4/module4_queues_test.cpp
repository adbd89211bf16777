// The queue-pair data path's start, reset and teardown through the
// firmware stand-in: the order the controller sees the queues created in,
// the ids and queue status of both ports, the records the library writes,
// what each fault of the stand-in answers (and that a start after a failed
// one builds the data path), and the bounded CEQ clear.
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "module4_fixture.h"

namespace module4_queues_test {
namespace {

using module4_test::kDataFlags;
using module4_test::Module4Test;

// The control entries' opcodes as the stand-in ran them.
constexpr uint32_t kCreateQp = 0, kDestroyQp = 2, kCreateCq = 3, kDestroyCq = 5, kCreateCeq = 22, kDestroyCeq = 24;
const std::vector<uint32_t> kStartOrder = {kCreateCq, kCreateCeq, kCreateCq, kCreateQp};
const std::vector<uint32_t> kTeardownOrder = {kDestroyQp, kDestroyCq, kDestroyCq, kDestroyCeq};

std::vector<uint32_t> Joined(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The doorbell writes (offset, value) of one function while its log ran,
// in order.
using Write = std::pair<uint32_t, uint32_t>;
std::vector<Write> Doorbells(const sim::ModelRegisterFile& direct) {
    std::vector<Write> writes;
    for (const auto& w : direct.write_log())
        if (w.offset == 0x40 || w.offset == 0x44)
            writes.emplace_back(w.offset, w.value);
    return writes;
}

template <typename T> T Record(const void* block) {
    T value{};
    std::memcpy(&value, block, sizeof value);
    return value;
}

TEST_F(Module4Test, StartBuildsBothPortsQueuesAndTheTeardownUndoesThem) {
    StartBoard();
    const size_t blocks_before = driver->live_allocations();
    // Without bit 31 the start builds nothing.
    HUX_ADAPTER_HANDLE tools = OpenPort(0);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(HuxStartAdapter(tools), 0u);
    EXPECT_TRUE(board->queues().control_log().empty());
    EXPECT_EQ(HuxReleaseAdapter(tools), 0u);

    HUX_ADAPTER_HANDLE ports[2] = {OpenPort(0, kDataFlags), OpenPort(1, kDataFlags)};
    ASSERT_NE(ports[0], nullptr);
    ASSERT_NE(ports[1], nullptr);
    UINT32 amount = 7;
    EXPECT_EQ(HuxGetTxResourceAllocationAmount(ports[0], &amount), 0xC86A2014u) << "before the first start";
    EXPECT_EQ(amount, 0u);
    board->indexed().log_writes(true);
    for (unsigned port = 0; port < 2; ++port) {
        SCOPED_TRACE(port);
        HUX_ADAPTER_HANDLE h = ports[port];
        const UINT32 nic = port == 0 ? 16 : 18;
        board->queues().clear_control_log();
        board->indexed().clear_write_log();
        board->registers(port).log_writes(true);
        ASSERT_EQ(HuxStartAdapter(h), 0u);
        EXPECT_EQ(h->AdapterInitialized, 1);
        EXPECT_EQ(board->queues().control_log(), kStartOrder);
        // The context address, high half first; the queue status.
        EXPECT_EQ(IndexedWrites(8 * port + 4), std::vector<uint32_t>{0u});
        ASSERT_EQ(IndexedWrites(8 * port).size(), 1u);
        EXPECT_EQ(board->indexed().get(8 * port + 0x40), 0xB00u);
        // Control entries on the port's own doorbell, the control CQ's 32
        // credits, a credit back per control completion, 30 receive
        // entries, then the NIC CQ's 66 credits.
        const Write control = {0x40, port | 0x1800000u}, back = {0x44, 0x20010000u | port};
        const std::vector<Write> doorbells = {control,
                                              {0x44, 0x20200000u | port},
                                              control,
                                              back,
                                              control,
                                              back,
                                              control,
                                              back,
                                              {0x40, 30u << 24 | nic},
                                              {0x44, 0x20420000u | nic}};
        EXPECT_EQ(Doorbells(board->registers(port)), doorbells);
        board->registers(port).log_writes(false);
        // No pre-queue script on a fresh start; the post-queue one ran.
        EXPECT_TRUE(IndexedWrites(0x5004).empty());
        EXPECT_EQ(IndexedWrites(0x6000), (std::vector<uint32_t>{0x44, 0x44}));

        // The stand-in's view: the ids, rings and cookies the library gave.
        const auto& cqs = board->queues().completion_queues();
        ASSERT_EQ(cqs.count(port), 1u);
        ASSERT_EQ(cqs.count(nic), 1u);
        EXPECT_EQ(cqs.at(port).entries, 32u);
        EXPECT_EQ(cqs.at(nic).entries, 66u);
        EXPECT_EQ(cqs.at(nic).ceq, port);
        ASSERT_EQ(board->queues().queue_pairs().count(nic), 1u);
        EXPECT_EQ(board->queues().queue_pairs().at(nic).receive_given, 30u);
        EXPECT_EQ(board->queues().event_queues().at(port).entries, 32u);

        // The records in host memory.
        HUX_MELLIS_INTERFACE* mellis = Interface(h);
        const auto cqp = Record<mellis_control_qp_context>(mellis->CqpContext);
        EXPECT_EQ(cqp.size_enable, 0x400u);
        EXPECT_EQ(cqp.sq_address, HuxGetPhysicalMemoryAddress(mellis->CqpBaseVirtual));
        const auto first_words = [&] {
            std::vector<uint32_t> words;
            for (unsigned i = 0; i < 4; ++i)
                words.push_back(Record<UINT32>(static_cast<UINT8*>(mellis->CqpBaseVirtual) + 64 * i));
            return words;
        }();
        EXPECT_EQ(first_words, (std::vector<uint32_t>{0x200403u, 0x4016u | port << 8, 0x420403u, 0x258000u}));
        EXPECT_EQ(mellis->Cqptail, 4u);
        MELLIS_SW_CEQ_CONTEXT* ceq = MellisCeqOf(h);
        EXPECT_EQ(Record<mellis_ceq_context>(ceq->CeqContext).ceq_sz_valid, 0x80000020u);
        EXPECT_EQ(ceq->Tail, 2u) << "the NIC CQ's and QP's event entries";
        MELLIS_SW_CQ_CONTEXT* nic_cq = MellisCqOf(h, 1);
        const auto cq_context = Record<mellis_cq_context>(nic_cq->CompletionCtx);
        EXPECT_EQ(cq_context.cq_bitmask, nic << 8 | 1);
        EXPECT_EQ(cq_context.cq_size, 66u);
        EXPECT_EQ(cq_context.cq_base, nic_cq->BasePhysical);
        // V: the context block's address, sign-extended, shifted right by one.
        const UINT64 ctx = static_cast<UINT64>(static_cast<INT64>(reinterpret_cast<intptr_t>(nic_cq->CompletionCtx)));
        EXPECT_EQ(cq_context.cq_context_value, ctx >> 1);
        EXPECT_EQ(cqs.at(nic).value, ctx >> 1);
        const auto qp_context = Record<mellis_nic_qp_context>(MellisQpOf(h)->QpContext);
        EXPECT_EQ(qp_context.size_enable, port << 12 | 0x500);
        EXPECT_EQ(board->queues().queue_pairs().at(nic).send_ring, qp_context.sq_address);
        EXPECT_EQ(board->queues().queue_pairs().at(nic).receive_ring, qp_context.rq_address);
        EXPECT_EQ(Interface(h)->NumberOfTxQueues, 1u);
        EXPECT_EQ(HuxGetTxResourceAllocationAmount(h, &amount), 0u);
        EXPECT_EQ(amount, 32u);
    }

    // A second start does nothing.
    board->queues().clear_control_log();
    EXPECT_EQ(HuxStartAdapter(ports[0]), 0u);
    EXPECT_TRUE(board->queues().control_log().empty());

    // A reset tears down in order and builds again, with no DMA block more
    // or less.
    const size_t blocks_started = driver->live_allocations();
    EXPECT_EQ(HuxResetAdapter(ports[0]), 0u);
    EXPECT_EQ(board->queues().control_log(), Joined(kTeardownOrder, kStartOrder));
    EXPECT_EQ(driver->live_allocations(), blocks_started);
    EXPECT_EQ(ports[0]->AdapterInitialized, 1);

    // The releases tear down what was built and free every DMA block.
    board->queues().clear_control_log();
    EXPECT_EQ(HuxReleaseAdapter(ports[0]), 0u);
    EXPECT_EQ(HuxReleaseAdapter(ports[1]), 0u);
    EXPECT_EQ(board->queues().control_log(), Joined(kTeardownOrder, kTeardownOrder));
    EXPECT_TRUE(board->queues().completion_queues().empty());
    EXPECT_TRUE(board->queues().queue_pairs().empty());
    EXPECT_TRUE(board->queues().event_queues().empty());
    EXPECT_EQ(board->indexed().get(0x40), 0x100u) << "the control queue pair stays known";
    EXPECT_EQ(driver->live_allocations(), blocks_before);
}

TEST_F(Module4Test, EachStandInFaultReachesItsCode) {
    HUX_ADAPTER_HANDLE h = StartOnePort();
    ASSERT_NE(h, nullptr);
    using Faults = sim::QueuePairBoard::Faults;
    struct Case {
        const char* name;
        void (*set)(Faults&);
        HUX_STATUS status;
        std::vector<uint32_t> ran; // the control entries of the failed start
    };
    const Case cases[] = {
        {"the control queue pair never reports", [](Faults& f) { f.status_bits_withheld = 0x100; }, 0xC86A0004u, {}},
        {"the control CQ never reports", [](Faults& f) { f.status_bits_withheld = 0x200; }, 0xC86A0004u, {kCreateCq}},
        {"the CEQ never reports: not needed", [](Faults& f) { f.status_bits_withheld = 0x800; }, 0u, kStartOrder},
        {"silence for the CEQ",
         [](Faults& f) { f.silent_opcodes = 1u << kCreateCeq; },
         0xC86A8001u,
         {kCreateCq, kCreateCeq}},
        {"an error code for the NIC CQ",
         [](Faults& f) { f.error_opcodes = 1u << kCreateCq; },
         0xC86A8001u,
         {kCreateCq, kCreateCeq, kCreateCq}},
        {"a wrong opcode for the QP", [](Faults& f) { f.misnamed_opcodes = 1u << kCreateQp; }, 0xC86A8001u,
         kStartOrder},
        {"an event entry for another CQ",
         [](Faults& f) { f.ceq_names_other_cq = true; },
         0xC86A8001u,
         {kCreateCq, kCreateCeq, kCreateCq}},
    };
    const size_t blocks_started = driver->live_allocations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(board->faults());
        board->queues().clear_control_log();
        // The reset tears the started data path down and starts again.
        EXPECT_EQ(HuxResetAdapter(h), c.status);
        EXPECT_EQ(board->queues().control_log(), Joined(kTeardownOrder, c.ran));
        EXPECT_EQ(h->AdapterInitialized, c.status == 0 ? 1 : 0);
        // Without the fault the next reset (a part-way start is not torn
        // down) builds the data path again from the control ring's first
        // entry.
        board->faults() = Faults{};
        board->queues().clear_control_log();
        EXPECT_EQ(HuxResetAdapter(h), 0u);
        EXPECT_EQ(board->queues().control_log(), c.status == 0 ? Joined(kTeardownOrder, kStartOrder) : kStartOrder);
        EXPECT_EQ(h->AdapterInitialized, 1);
        EXPECT_EQ(Interface(h)->Cqptail, 4u);
        EXPECT_EQ(driver->live_allocations(), blocks_started);
    }
}

TEST_F(Module4Test, AllocationFailuresEndTheStart) {
    sim::QueuePairBoardConfig config;
    config.functions = 1;
    StartBoard(config);
    HUX_ADAPTER_HANDLE h = OpenPort(0, kDataFlags);
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* name;
        int successes; // DMA allocations that succeed before every one fails
        HUX_STATUS status;
    };
    const Case cases[] = {
        {"the CEQ ring", 0, 0xC86A8001u},
        {"the transmit pool", 1, 0xC86A2013u},
        {"the receive buffers", 1 + 32, 0xC86A2013u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver->dma_successes_left = c.successes;
        EXPECT_EQ(HuxStartAdapter(h), c.status);
        driver->dma_successes_left = -1;
        EXPECT_EQ(h->AdapterInitialized, 0);
        EXPECT_TRUE(board->queues().control_log().empty()) << "no queue asked for";
    }
    // With memory again, the next start gets what is missing and builds
    // the data path.
    EXPECT_EQ(HuxStartAdapter(h), 0u);
    EXPECT_EQ(h->AdapterInitialized, 1);
    EXPECT_EQ(h->TxControl.Count, 32u);
    EXPECT_EQ(MellisQpOf(h)->RxNumBuffers, 32u);
    EXPECT_EQ(board->queues().control_log(), kStartOrder);
}

TEST_F(Module4Test, TheCeqClearTakesAtMostOneRing) {
    HUX_ADAPTER_HANDLE h = StartOnePort();
    ASSERT_NE(h, nullptr);
    MELLIS_SW_CEQ_CONTEXT* ceq = MellisCeqOf(h);
    // A controller that keeps the next entry valid, every millisecond.
    bool stuck = true;
    unsigned marks = 0;
    std::function<void()> mark = [&] {
        if (!stuck)
            return;
        ceq->BaseVirt[ceq->Tail].cq_context_high |= 0x80000000u;
        ++marks;
        host.schedule_at(host.now_ns() + 1000000, mark);
    };
    mark();
    const unsigned tail = ceq->Tail;
    const UINT64 start = NowUs();
    EXPECT_EQ(_HuxMellisClearAllCeqe(h), 0u);
    stuck = false;
    HuxDelayMilliseconds(2); // the last mark comes due and stops
    EXPECT_EQ(ceq->Tail, tail) << "32 entries taken, the ring round once";
    EXPECT_LT(NowUs() - start, 40000u);
    EXPECT_GE(marks, 32u);
}

} // namespace
} // namespace module4_queues_test
