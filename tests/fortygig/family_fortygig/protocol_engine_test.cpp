// The 40-gigabit iWARP loopback test when its queue pairs' work requests
// complete flushed: a completion that reports an error is no transfer.
#include "family_fixture.h"

#include <memory>

#include "module5/zantor_iwarp.h"

namespace family_fortygig_test {
namespace protocol_engine_test {
namespace {

// Flushes queue pairs 1 and 2 at every step of the clock while it is on; it
// goes off with the test, though its next event may still be due.
struct Teardown {
    struct State {
        bool on = true;
        unsigned flushes = 0;
    };
    sim::SimHost* host;
    sim::FortygigProtocolEngine* engine;
    std::shared_ptr<State> state;
    void operator()() const {
        if (!state->on)
            return;
        for (uint32_t qp : {1u, 2u})
            state->flushes += engine->flush(qp) ? 1 : 0;
        host->schedule_at(host->now_ns() + 1000, *this);
    }
};

// The first send's doorbell is lost, and while the test waits for its
// completion both queue pairs are flushed, as a connection torn down would
// flush them (and again at every later wait): each request the test posts
// then completes, flushed, and none moves a byte.
TEST_F(ZantorFamilyTest, IwarpLoopbackWithFlushedCompletionsFails) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    const Teardown teardown{&host, &board->protocol_engine(), std::make_shared<Teardown::State>()};
    host.schedule_at(host.now_ns() + 1000, teardown);
    board->faults().pe_lost_doorbells = 1;
    const uint64_t moved = board->counters().pe_bytes_moved;
    EXPECT_EQ(BrevPreconfiguredIwarpLoopbackTest(node), 0xC86B6009u);
    teardown.state->on = false;
    EXPECT_GT(teardown.state->flushes, 0u);
    EXPECT_EQ(board->counters().pe_bytes_moved, moved);
    // What the test made is taken down again.
    EXPECT_FALSE(_HuxZantorProtocolEngineHasObjects(node->AdapterHandle));
}

} // namespace
} // namespace protocol_engine_test
} // namespace family_fortygig_test
