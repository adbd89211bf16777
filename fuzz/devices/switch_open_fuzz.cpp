// The switch's open, its link to the switch manager, start, stop and
// release over what the flash, the mailbox and the manager answer: the
// start of the flash (the base configuration the open's flash information
// reads, its module pointers and sizes) comes from the input, and so do
// the manager's ways of answering (a reset, the error field, another
// version, a head or tail of its choosing, a few words at a time, the port
// map) and the TLV messages it sends on its own. A PF that opened sets up
// its switch-manager mailbox, connects, asks for its host state round
// after round (the mailbox processed, the port map requested and its
// answer taken), disconnects, starts, stops and is released; the VF opens,
// starts, stops and is released. The open answers an error or a working
// adapter (its registers read); the link ends closed with nothing queued;
// the release answers success and leaves nothing of the open behind.
//
// Input: function and flags, the manager's faults (flags, version, head,
// tail, words per answer), its port map, a message of its own (a count and
// the words), then flash bytes.
#include <algorithm>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "fuzz_boards.h"
#include "machines/machine_switch.h"
#include "models/switch/switch_nvm.h"
#include "open_road.h"
#include "plimsk_i.h"
#include "plimsk_mbx.h"

namespace switch_open_fuzz {

constexpr const char* kName = "switch_open";
constexpr UINT32 kOpenFlags[] = {0x60000000u, 0xE0000000u, 0x80000000u, 0x40000000u};
// Flash bytes an input may cover (every byte crosses the SPI model bit by
// bit).
constexpr size_t kMaxFlash = 0x400;
constexpr unsigned kMaxWords = 64, kRounds = 12;

using Bytes = std::vector<uint8_t>;

struct Board {
    sim::SwitchSpiMaster* spi = nullptr;
    std::vector<uint8_t>* flash = nullptr;
    Bytes sound;
    sim::SwitchMailbox* mailbox = nullptr;
    HUX_DEVICE_LOCATION locations[2] = {};
};

Board& Get() {
    static Board* board = [] {
        auto* b = new Board();
        fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
        auto& model = machine.board_as<sim::SwitchMachineBoard>(fuzz_boards::kSwitch);
        b->spi = model.spi.get();
        b->flash = &b->spi->bytes();
        b->sound = *b->flash;
        b->mailbox = &model.registers.at(0)->mailbox();
        for (unsigned f = 0; f < 2; ++f)
            b->locations[f] = machine.location(fuzz_boards::kSwitch, f);
        return b;
    }();
    return *board;
}

struct Manager {
    uint8_t faults = 0;
    uint8_t version = 0xFF;
    uint16_t head = 0xFFFF, tail = 0xFFFF;
    uint8_t words_per_answer = 0;
    uint32_t port_map = 0xFF000100u;
    std::vector<uint32_t> message;
};

// The PF's link to the switch manager, brought up as a driver brings it up:
// connect, then host-state rounds, then a disconnect.
void Link(plimsk_hw* hw) {
    plimsk_mbx_info* mbx = &hw->mbx;
    if (plimsk_sm_mbx_init(hw, mbx, plimsk_msg_data_pf) != 0)
        device_fuzz::Fail(kName, "the mailbox does not set up");
    if (mbx->ops.connect(hw, mbx) != 0)
        device_fuzz::Fail(kName, "the mailbox does not connect");
    for (unsigned round = 0; round < kRounds; ++round) {
        BOOLEAN ready = FALSE;
        if (hw->mac.ops.get_host_state != nullptr)
            (void)hw->mac.ops.get_host_state(hw, &ready);
        if (ready)
            break;
    }
    mbx->ops.disconnect(hw, mbx);
    if (mbx->state != PLIMSK_STATE_CLOSED || !plimsk_fifo_empty(&mbx->tx))
        device_fuzz::Fail(kName, "a disconnect leaves the link open or messages queued");
}

int RunOneInput(const uint8_t* data, size_t size) {
    Board& board = Get();
    fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
    fuzz_boards::Reader in(data, size);
    const uint8_t first = in.byte();
    const unsigned function = first & 1u;
    const UINT32 flags = kOpenFlags[(first >> 1) % std::size(kOpenFlags)];
    Manager m;
    m.faults = in.byte();
    m.version = in.byte();
    m.head = in.half();
    m.tail = in.half();
    m.words_per_answer = in.byte();
    m.port_map = in.word();
    const unsigned words = in.byte() % (kMaxWords + 1);
    for (unsigned i = 0; i < words && !in.empty(); ++i)
        m.message.push_back(in.word());
    std::vector<uint8_t>& flash = *board.flash;
    std::copy(board.sound.begin(), board.sound.end(), flash.begin());
    for (size_t i = 0; i < kMaxFlash && !in.empty() && i < flash.size(); ++i)
        flash[i] = in.byte();
    board.spi->clear_transfers();

    sim::SwitchManager& manager = board.mailbox->manager();
    board.mailbox->reset();
    sim::SwitchManager::Faults& faults = manager.faults();
    faults = {};
    faults.silent = (m.faults & 0x01) != 0;
    faults.reset_next = (m.faults & 0x02) != 0;
    faults.error_next = (m.faults & 0x04) != 0;
    faults.version_next = m.version == 0xFF ? -1 : m.version % 16;
    faults.head_next = m.head == 0xFFFF ? -1 : m.head % 0x1000;
    faults.tail_next = m.tail == 0xFFFF ? -1 : m.tail % 0x1000;
    faults.words_per_answer = m.words_per_answer % 16;
    manager.set_port_map(m.port_map);
    if (!m.message.empty())
        manager.send(m.message);

    device_fuzz_road::OpenStartRelease(kName, machine.host(), machine.driver(), board.locations[function], flags, 0,
                                       [function](HUX_ADAPTER_HANDLE handle) {
                                           if (function == 0)
                                               Link(_HuxPlimskHw(handle));
                                       });
    std::copy(board.sound.begin(), board.sound.end(), flash.begin());
    board.mailbox->reset();
    manager.faults() = {};
    manager.set_port_map(0xFF000100u);
    return 0;
}

// ---- seeds -------------------------------------------------------------------------------------

struct SeedInput {
    uint8_t first = 0, faults = 0, version = 0xFF;
    uint16_t head = 0xFFFF, tail = 0xFFFF;
    uint8_t words_per_answer = 0;
    uint32_t port_map = 0xFF000100u;
    std::vector<uint32_t> message{};
    Bytes flash{};

    Bytes done() const {
        Bytes bytes{first, faults, version};
        auto half = [&](uint16_t v) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto word = [&](uint32_t v) {
            half(static_cast<uint16_t>(v));
            half(static_cast<uint16_t>(v >> 16));
        };
        half(head);
        half(tail);
        bytes.push_back(words_per_answer);
        word(port_map);
        bytes.push_back(static_cast<uint8_t>(message.size()));
        for (uint32_t w : message)
            word(w);
        bytes.insert(bytes.end(), flash.begin(), flash.end());
        return bytes;
    }
};

std::vector<Bytes> Seeds() {
    const Bytes sound = [] {
        Bytes flash = sim::SwitchNvmImage(sim::SwitchNvmLayout{});
        flash.resize(std::min(flash.size(), kMaxFlash));
        return flash;
    }();
    std::vector<Bytes> seeds;
    // The board's own flash and a manager answering its own way, on the PF
    // and the VF under every set of open flags.
    for (uint8_t first = 0; first < 2 * std::size(kOpenFlags); ++first)
        seeds.push_back(SeedInput{.first = first, .flash = sound}.done());
    // The manager's faults: silent, a reset, the error field, another
    // version, a head and a tail out of range, a word at a time; a port map
    // of its own; messages it should not send (a PVID update, an unknown
    // id, one whose length runs past its words).
    seeds.push_back(SeedInput{.first = 2, .faults = 1}.done());
    seeds.push_back(SeedInput{.first = 2, .faults = 2}.done());
    seeds.push_back(SeedInput{.first = 2, .faults = 4}.done());
    seeds.push_back(SeedInput{.first = 2, .version = 3}.done());
    seeds.push_back(SeedInput{.first = 2, .head = 0xFFF, .tail = 0}.done());
    seeds.push_back(SeedInput{.first = 2, .words_per_answer = 1}.done());
    seeds.push_back(SeedInput{.first = 2, .port_map = 0xFFFF0000u}.done());
    seeds.push_back(SeedInput{.first = 2, .message = sim::SwitchTlvWriter(0x400).value(0, 0x00010002u).done()}.done());
    seeds.push_back(SeedInput{.first = 2, .message = sim::SwitchTlvWriter(0x7FF).flag(9).done()}.done());
    seeds.push_back(SeedInput{.first = 2, .message = sim::SwitchTlvWriter(0x100).value(1, 0).claim(400).done()}.done());
    // The flash erased, and a base configuration whose sizes claim all.
    seeds.push_back(SeedInput{.first = 2, .flash = Bytes(kMaxFlash, 0xFF)}.done());
    seeds.push_back(SeedInput{.first = 2, .flash = Bytes(kMaxFlash, 0x00)}.done());
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(switch_open, RunOneInput, Seeds, "answers");

} // namespace switch_open_fuzz
