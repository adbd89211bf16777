// The switch mailboxes as the library's side processes them: the peer's
// header and data words, exchange after exchange, on the PF's link to the
// switch manager, on the PF's link to its VF 3 and on the VF's link to its
// PF. The input's first byte picks the link and the second whether this
// side has messages queued to send; then come rounds, each the peer's
// header word, the window word its data starts at, a count and that many
// data words, written into the peer's window before one `process`. Every
// input ends with a disconnect. After each step the mailbox's record must
// hold: indexes in the index space, FIFOs within their sizes, the words in
// flight within the window.
#include <cstring>
#include <vector>

#include "fuzz_boards.h"
#include "machines/machine_switch.h"
#include "plimsk_i.h"
#include "plimsk_mbx.h"
#include "plimsk_tlv.h"

namespace switch_mailbox_fuzz {

constexpr const char* kName = "switch_mailbox";
constexpr unsigned kVf = 3;
constexpr int kMaxRounds = 24;

using Bytes = std::vector<uint8_t>;

enum Link : uint8_t { kPfToManager = 0, kPfToVf = 1, kVfToPf = 2 };

struct Sides {
    plimsk_hw* pf = nullptr;
    plimsk_hw* vf = nullptr;
    plimsk_vf_info record{};
    sim::SwitchMailbox* model = nullptr;
};

Sides& Get() {
    static Sides* sides = [] {
        auto* s = new Sides();
        fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
        s->pf = _HuxPlimskHw(machine.open(fuzz_boards::kSwitch, 0));
        s->vf = _HuxPlimskHw(machine.open(fuzz_boards::kSwitch, 1));
        s->pf->iov.num_vfs = 4;
        s->pf->iov.num_pools = 4;
        s->record.vf_idx = kVf;
        s->record.vf_flags = 0x18;
        s->model = &machine.board_as<sim::SwitchMachineBoard>(fuzz_boards::kSwitch).registers.at(0)->mailbox();
        s->model->manager().faults().silent = true; // the input is the only peer
        return s;
    }();
    return *sides;
}

void Check(const plimsk_mbx_info& mbx) {
    const unsigned last = 2u * mbx.mbmem_len - 2u;
    if (mbx.head < 1 || mbx.head > last || mbx.tail < 1 || mbx.tail > last)
        device_fuzz::Fail(kName, "an index outside the index space");
    if (mbx.tail_len >= mbx.mbmem_len || mbx.head_len >= mbx.mbmem_len)
        device_fuzz::Fail(kName, "more words in flight than the window holds");
    if (plimsk_fifo_used(&mbx.rx) > mbx.rx.size || plimsk_fifo_used(&mbx.tx) > mbx.tx.size)
        device_fuzz::Fail(kName, "a FIFO holding more than its size");
    if (static_cast<UINT32>(mbx.pushed) + plimsk_fifo_used(&mbx.rx) > mbx.rx.size)
        device_fuzz::Fail(kName, "received words past the receive FIFO");
    if (mbx.pulled > plimsk_fifo_used(&mbx.tx))
        device_fuzz::Fail(kName, "more words taken than were queued");
    if (mbx.state > PLIMSK_STATE_DISCONNECT)
        device_fuzz::Fail(kName, "an unknown state");
}

int RunOneInput(const uint8_t* data, size_t size) {
    fuzz_boards::Reader in(data, size);
    const uint8_t link = in.byte() % 3;
    const uint8_t queued = in.byte();
    Sides& sides = Get();
    sim::SwitchMailbox& model = *sides.model;
    model.reset();
    model.manager().faults().silent = true;

    plimsk_hw* hw = nullptr;
    plimsk_mbx_info* mbx = nullptr;
    INT32 err = 0;
    switch (link) {
    case kPfToManager:
        hw = sides.pf;
        mbx = &hw->mbx;
        err = plimsk_sm_mbx_init(hw, mbx, plimsk_msg_data_pf);
        break;
    case kPfToVf:
        hw = sides.pf;
        mbx = &sides.record.mbx;
        err = plimsk_pfvf_mbx_init(hw, mbx, plimsk_iov_msg_data_pf, kVf);
        break;
    default:
        hw = sides.vf;
        mbx = &hw->mbx;
        err = plimsk_pfvf_mbx_init(hw, mbx, plimsk_msg_data_vf, 0);
        break;
    }
    if (err != 0)
        device_fuzz::Fail(kName, "the mailbox does not set up");
    if (mbx->ops.connect(hw, mbx) != 0)
        device_fuzz::Fail(kName, "the mailbox does not connect");
    // No enqueue waits for the peer: an input is a fixed number of rounds.
    mbx->timeout = 0;
    for (unsigned i = 0; i < (queued & 7u); ++i) {
        UINT32 msg[64] = {};
        (void)plimsk_tlv_msg_test_create(msg, 0x2FFEu >> (i & 3u));
        (void)mbx->ops.enqueue_tx(hw, mbx, msg);
    }
    Check(*mbx);

    const unsigned window = mbx->mbmem_len; // data words 1 .. window - 1
    for (int round = 0; round < kMaxRounds && !in.empty(); ++round) {
        const UINT32 header = in.word();
        unsigned at = in.half() % (window - 1) + 1;
        const unsigned count = in.byte();
        // The peer's window: word 0 its header, then its data words.
        auto put = [&](unsigned word, UINT32 value) {
            switch (link) {
            case kPfToManager:
                model.sm_read_word(word) = value;
                break;
            case kPfToVf:
                model.vf_word(kVf, 8 + word) = value; // the VF writes words 8-15
                break;
            default:
                model.vf_word(kVf, word) = value; // the PF writes words 0-7
                break;
            }
        };
        put(0, header);
        for (unsigned i = 0; i < count; ++i) {
            put(at, in.word());
            at = at + 1 < window ? at + 1 : 1;
        }
        (void)mbx->ops.process(hw, mbx);
        Check(*mbx);
        // Whatever the peer sent, the receiving side's dispatch has taken
        // every whole message.
        if (plimsk_fifo_used(&mbx->rx) != 0 && mbx->rx.head != 0)
            device_fuzz::Fail(kName, "the receive FIFO does not start over after a dispatch");
    }
    mbx->ops.disconnect(hw, mbx);
    Check(*mbx);
    if (mbx->state != PLIMSK_STATE_CLOSED || !plimsk_fifo_empty(&mbx->tx))
        device_fuzz::Fail(kName, "a disconnect leaves the link open or messages queued");
    return 0;
}

// ---- seeds -------------------------------------------------------------------------------------

class Input {
  public:
    Input(Link link, uint8_t queued) : bytes_{link, queued} {}
    Input& round(UINT32 header, uint16_t at = 1, const std::vector<UINT32>& words = {}) {
        put(header);
        bytes_.push_back(static_cast<uint8_t>(at - 1));
        bytes_.push_back(static_cast<uint8_t>((at - 1) >> 8));
        bytes_.push_back(static_cast<uint8_t>(words.size()));
        for (UINT32 w : words)
            put(w);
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

// Switch-manager headers: tail, version, head, error.
UINT32 Sm(unsigned tail, unsigned version, unsigned head, unsigned error = 0) {
    return (tail & 0xFFFu) | version << 12 | (head & 0xFFFu) << 16 | error << 28;
}
// PF-VF headers: type, tail, head, the upper half.
UINT32 PfVf(unsigned type, unsigned tail, unsigned head, unsigned upper) {
    return type | tail << 4 | head << 8 | upper << 16;
}
// The CRC-16 a data header carries over `words` and its own lower half.
UINT32 DataHeader(unsigned tail, unsigned head, UINT16 seed, const std::vector<UINT32>& words) {
    UINT16 crc = seed;
    if (!words.empty())
        crc = plimsk_crc_16b(words.data(), crc, static_cast<UINT8>(2 * words.size()));
    const UINT32 low = PfVf(PLIMSK_HDR_DATA, tail, head, 0);
    crc = plimsk_crc_16b(&low, crc, 1);
    return low | static_cast<UINT32>(crc) << 16;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    const std::vector<UINT32> status(7, 0);
    const std::vector<UINT32> map =
        sim::SwitchTlvWriter(PLIMSK_SM_MSG_LPORT_MAP).words(0, status).value(1, 0xFF000100u).done();
    const unsigned n = static_cast<unsigned>(map.size());
    // The switch manager's handshake, then the port map in one piece, in
    // two pieces, past the window's end, and with the faults its stand-in
    // can show: an error field, another version, a head or tail out of
    // range, a reset in the middle.
    seeds.push_back(Input(kPfToManager, 1).round(Sm(1, 0, 1)).round(Sm(1, 1, 1)).round(Sm(1 + n, 1, 1), 1, map).done());
    std::vector<UINT32> first(map.begin(), map.begin() + 4), rest(map.begin() + 4, map.end());
    seeds.push_back(Input(kPfToManager, 0)
                        .round(Sm(1, 0, 1))
                        .round(Sm(1, 1, 1))
                        .round(Sm(5, 1, 1), 1, first)
                        .round(Sm(1 + n, 1, 1), 5, rest)
                        .done());
    seeds.push_back(
        Input(kPfToManager, 2).round(Sm(1, 0, 1)).round(Sm(1, 1, 1)).round(Sm((508 + n) % 511, 1, 1), 508, map).done());
    seeds.push_back(Input(kPfToManager, 3)
                        .round(Sm(1, 0, 1))
                        .round(Sm(1, 1, 1))
                        .round(Sm(1, 1, 1, 1))
                        .round(Sm(1, 2, 1))
                        .round(Sm(600, 1, 1))
                        .round(Sm(1, 1, 0))
                        .round(Sm(1, 0, 1))
                        .done());
    // A message whose length claims more than the receive FIFO takes.
    seeds.push_back(Input(kPfToManager, 0)
                        .round(Sm(1, 0, 1))
                        .round(Sm(1, 1, 1))
                        .round(Sm(9, 1, 1), 1, {PLIMSK_SM_MSG_PVID | PLIMSK_TLV_MSG_FLAG | 4000u << 20, 13 | 4u << 20})
                        .done());
    // The PF-VF link from either side: the connect (largest message 127),
    // data with its CRC, a disconnect, an error, a bad CRC.
    UINT32 test[64] = {};
    (void)plimsk_tlv_msg_test_create(test, 0x1Eu);
    const std::vector<UINT32> msg(test, test + 1 + PLIMSK_TLV_PAYLOAD_WORDS(test[0]));
    const std::vector<UINT32> piece(msg.begin(), msg.begin() + std::min<size_t>(msg.size(), 7));
    for (Link link : {kPfToVf, kVfToPf}) {
        seeds.push_back(Input(link, 1)
                            .round(PfVf(PLIMSK_HDR_CONNECT, 0, 1, 127))
                            .round(DataHeader(static_cast<unsigned>(1 + piece.size()), 1, 0xFFFF, piece), 1, piece)
                            .round(PfVf(PLIMSK_HDR_DISCONNECT, 1, 1, 0))
                            .done());
        seeds.push_back(Input(link, 2)
                            .round(PfVf(PLIMSK_HDR_CONNECT, 0, 1, 127))
                            .round(PfVf(PLIMSK_HDR_DATA, 3, 1, 0x1234), 1, {1, 2})
                            .round(PfVf(PLIMSK_HDR_ERROR, 0, 1, 0xFE01))
                            .round(PfVf(7, 1, 1, 0))
                            .done());
    }
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(switch_mailbox, RunOneInput, Seeds, "exchanges");

} // namespace switch_mailbox_fuzz
