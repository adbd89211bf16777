// The queue-pair family's control queue and completion queues as the
// library reads what the controller writes into them: the event queue's
// entries (valid bit and the value naming a completion queue), the control
// completions (valid bit, control bit, opcode, error) and the data path's
// completions (valid bit, send bit, error, length). Port 1 of the board is
// opened with the data path and started once; each input starts from empty
// rings and is a list of steps: an entry written where the controller
// would write it, or one of the module's readers run (a control
// completion, a send completion, a receive, the event queue's clear). The
// readers must stay inside the rings, end, and a receive must not answer
// more bytes than the caller's buffer and the frame size allow.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/device_i.h"
#include "fuzz_boards.h"
#include "mellis_i.h"
#include "layouts/mellis_queue_records.h"

namespace queue_pair_queues_fuzz {

constexpr const char* kName = "queue_pair_queues";
constexpr int kMaxSteps = 40;
constexpr UINT32 kPort = 1;

using Bytes = std::vector<uint8_t>;

enum Step : uint8_t {
    kEvent = 0,    // an event-queue entry: index, 8 bytes
    kNamedEvent,   // an event-queue entry naming a queue: index, which queue, valid or not
    kControlEntry, // a control completion: index, 32 bytes
    kNicEntry,     // a data-path completion: index, 16 bytes
    kCheckControl, // the control completion check: opcode, skip the event queue
    kCheckSend,    // the send completion wait
    kReceive,      // a receive, into a buffer of the size given
    kClearEvents,  // the event queue's clear
    kSteps
};

struct Port {
    HUX_ADAPTER_HANDLE handle = nullptr;
    MELLIS_SW_CEQ_CONTEXT* ceq = nullptr;
    MELLIS_SW_CQ_CONTEXT* cq[2] = {};
    MELLIS_SW_QP_CONTEXT* qp = nullptr;
    MELLIS_SW_QP_CONTEXT saved{};
};

Port& Get() {
    static Port* port = [] {
        auto* p = new Port();
        p->handle = fuzz_boards::Machine::Get().open(fuzz_boards::kQueuePair, kPort, 0xE0000000u);
        if (HuxStartAdapter(p->handle) != 0)
            device_fuzz::Fail(kName, "the data path does not start");
        p->ceq = MellisCeqOf(p->handle);
        p->cq[0] = MellisCqOf(p->handle, 0);
        p->cq[1] = MellisCqOf(p->handle, 1);
        p->qp = MellisQpOf(p->handle);
        if (p->ceq == nullptr || p->ceq->BaseVirt == nullptr || p->cq[0] == nullptr || p->cq[0]->BaseVirt == nullptr ||
            p->cq[1] == nullptr || p->cq[1]->BaseVirt == nullptr || p->qp == nullptr)
            device_fuzz::Fail(kName, "the started data path has no queues");
        p->saved = *p->qp;
        return p;
    }();
    return *port;
}

constexpr UINT32 kControlBytes = 32, kNicBytes = 16;

void CheckState(const Port& port) {
    if (port.ceq->Tail >= port.ceq->Size)
        device_fuzz::Fail(kName, "the event queue's tail outside its ring");
    for (const MELLIS_SW_CQ_CONTEXT* cq : port.cq)
        if (cq->Tail >= cq->Size)
            device_fuzz::Fail(kName, "a completion queue's tail outside its ring");
    if (port.qp->HeadUnackedSqWqe >= hux_mellis::kRingEntries)
        device_fuzz::Fail(kName, "the oldest send entry outside the send ring");
}

int RunOneInput(const uint8_t* data, size_t size) {
    Port& port = Get();
    HUX_ADAPTER_HANDLE handle = port.handle;
    // Empty rings, every tail at 0, the send ring's books as the start left them.
    std::memset(port.ceq->BaseVirt, 0, port.ceq->Size * sizeof(mellis_ceq_entry));
    port.ceq->Tail = 0;
    std::memset(port.cq[0]->BaseVirt, 0, port.cq[0]->Size * kControlBytes);
    std::memset(port.cq[1]->BaseVirt, 0, port.cq[1]->Size * kNicBytes);
    port.cq[0]->Tail = port.cq[1]->Tail = 0;
    port.qp->UnackedSqWqes = port.saved.UnackedSqWqes;
    port.qp->HeadUnackedSqWqe = port.saved.HeadUnackedSqWqe;
    port.qp->RQ.Tail = port.saved.RQ.Tail;

    fuzz_boards::Reader in(data, size);
    bool waited = false;
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        switch (in.byte() % kSteps) {
        case kEvent: {
            const UINT32 index = in.byte() % port.ceq->Size;
            port.ceq->BaseVirt[index].cq_context_low = in.word();
            port.ceq->BaseVirt[index].cq_context_high = in.word();
            break;
        }
        case kNamedEvent: {
            const UINT32 index = in.byte() % port.ceq->Size;
            const uint8_t how = in.byte();
            const UINT64 value = _HuxMellisCompletionContextValue(port.cq[how & 1]->CompletionCtx);
            port.ceq->BaseVirt[index].cq_context_low = static_cast<UINT32>(value);
            port.ceq->BaseVirt[index].cq_context_high =
                static_cast<UINT32>(value >> 32) | ((how & 2) != 0 ? hux_mellis::kCeqValid : 0u);
            break;
        }
        case kControlEntry: {
            UINT8* at = port.cq[0]->BaseVirt + (in.byte() % port.cq[0]->Size) * kControlBytes;
            for (UINT32 i = 0; i < kControlBytes; ++i)
                at[i] = in.byte();
            break;
        }
        case kNicEntry: {
            UINT8* at = port.cq[1]->BaseVirt + (in.byte() % port.cq[1]->Size) * kNicBytes;
            for (UINT32 i = 0; i < kNicBytes; ++i)
                at[i] = in.byte();
            break;
        }
        case kCheckControl: {
            const UINT32 opcode = in.byte() & 0x3Fu;
            UINT64 context = 0;
            (void)_HuxMellisCheckCompletionForControlWqe(handle, kPort, opcode, (in.byte() & 1) != 0 ? TRUE : FALSE,
                                                         &context);
            break;
        }
        case kCheckSend:
            // One wait an input: a wait that finds nothing polls the ring
            // 10,000 times, which would make most of a run's cost.
            if (!waited)
                (void)_HuxMellisCheckCompletionForNICWqe(handle, MellisNicQueueId(handle), TRUE);
            waited = true;
            break;
        case kReceive: {
            std::vector<UINT8> buffer(1 + in.half() % 4096);
            UINT32 length = static_cast<UINT32>(buffer.size());
            if (_HuxMellisReceiveDataOnQueue(handle, 0, buffer.data(), &length, nullptr) == 0 &&
                (length > buffer.size() || length > handle->MaxPacketSize))
                device_fuzz::Fail(kName, "a receive answers more bytes than its buffer takes");
            break;
        }
        default:
            (void)_HuxMellisClearAllCeqe(handle);
            break;
        }
        CheckState(port);
    }
    return 0;
}

// ---- seeds ------------------------------------------------------------------------------------

class Input {
  public:
    Input& step(Step s, std::initializer_list<uint8_t> bytes = {}) {
        bytes_.push_back(s);
        bytes_.insert(bytes_.end(), bytes);
        return *this;
    }
    Input& control(uint8_t index, UINT32 word, UINT32 error = 0) {
        step(kControlEntry, {index});
        for (int i = 0; i < 6; ++i)
            put(0);
        put(error);
        put(word);
        return *this;
    }
    Input& nic(uint8_t index, UINT32 word) {
        step(kNicEntry, {index});
        for (int i = 0; i < 3; ++i)
            put(0);
        put(word);
        return *this;
    }
    Bytes done() const { return bytes_; }

  private:
    void put(UINT32 w) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    Bytes bytes_;
};

std::vector<Bytes> Seeds() {
    using namespace hux_mellis;
    std::vector<Bytes> seeds;
    // A control completion as the controller writes it, with its event;
    // the same for another opcode, with an error, without the control bit.
    seeds.push_back(
        Input().step(kNamedEvent, {0, 2}).control(0, kCqeValid | kCqeControl | 3).step(kCheckControl, {3, 0}).done());
    seeds.push_back(Input().control(0, kCqeValid | kCqeControl | 22).step(kCheckControl, {22, 1}).done());
    seeds.push_back(Input()
                        .step(kNamedEvent, {0, 3})
                        .control(0, kCqeValid | kCqeControl | 3, 7)
                        .step(kCheckControl, {3, 0})
                        .control(0, kCqeValid | 3)
                        .step(kCheckControl, {3, 1})
                        .done());
    // Send completions: found at the end of the ring, with an error, an
    // event naming the other queue; receives with lengths past the frame.
    seeds.push_back(Input().step(kNamedEvent, {0, 3}).nic(65, kCqeValid | kNicCqeSend).step(kCheckSend).done());
    seeds.push_back(
        Input().step(kNamedEvent, {0, 2}).nic(3, kCqeValid | kNicCqeSend | 0x10000).step(kCheckSend).done());
    seeds.push_back(Input().nic(0, kCqeValid | 60).step(kReceive, {0x40, 0}).done());
    seeds.push_back(Input().nic(65, kCqeValid | 0xFFFF).step(kReceive, {0xFF, 0x0F}).done());
    seeds.push_back(Input()
                        .nic(1, kCqeValid | kNicCqeSend)
                        .nic(2, kCqeValid | 0x400)
                        .step(kReceive, {0x10, 0})
                        .step(kReceive, {0x10, 0})
                        .done());
    // An event queue full of valid entries, then the clear.
    Input full;
    for (uint8_t i = 0; i < 32; ++i)
        full.step(kNamedEvent, {i, 3});
    seeds.push_back(full.step(kClearEvents).done());
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(queue_pair_queues, RunOneInput, Seeds, "queue contents");

} // namespace queue_pair_queues_fuzz
