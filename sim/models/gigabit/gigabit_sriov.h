// The virtual functions of an SR-IOV gigabit board (the physical function
// of device 0x10C9 with up to eight VFs, device 0x10CA): the SR-IOV
// capability and the VF functions on the bus (pci/sriov.h), each VF's
// register window, the PF/VF mailbox pair (models/parts/vf_mailbox.h) and
// the PF's registers for its VFs, the switching of VF frames, and stand-ins
// for the PF and VF ends of the mailbox.
//
// PF registers: the message memory of VF v at 0x0800 + 64v, its mailbox
// control at 0x0C00 + 4v, the mailbox events at 0x0C80 and the reset events
// at 0x0C88 (both written back with 1s to clear), the per-VF receive and
// transmit enables at 0x0C8C and 0x0C90, and the window onto VF v's
// configuration space at 0x5B88 (bit 31 | v << 16 | dword << 2) and 0x5B8C.
//
// A VF window (16 KB): CTRL bit 26 resets the VF; STATUS mirrors the PF's
// link; the message memory at 0x0800 and the mailbox control at 0x0C40;
// queues 0 and 1 (receive 0x2800/0x2900, transmit 0x3800/0x3900) on the
// ring engine with advanced descriptors; the free-running counters 0x0F10
// (good packets received), 0x0F14 (transmitted), 0x0F18 and 0x0F34 (their
// octets) and 0x0F3C (multicast received). Offsets outside the VF register
// map read 0 and ignore writes.
//
// Switching: a VF's frame goes out when the PF enables the VF's transmit
// (0x0C90 bit v) and its own transmit (TCTL bit 1), by the PF's wire or its
// loopback. With pool classification on (MRQC bits 2:0 = 3) a received
// frame whose receive-address entry has pool bit v goes to VF v while
// 0x0C8C bit v is set and its queue 0 runs; otherwise the PF takes it.
//
// The PF stand-in (on unless a test drives the PF through the library)
// takes every VF message and keeps it: a reset (type 1) is answered
// 0x80000001 with receive-address entry v's address, and the VF's later
// replies carry clear-to-send (0x20000000); types 2 to 6 are acknowledged,
// a MAC address (type 2) refused (0x40000002) when it is zero or multicast
// or when asked to. The VF stand-in posts messages as VF v and keeps and
// acknowledges the PF's messages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "models/parts/dma_port.h"
#include "models/parts/register_file.h"
#include "models/parts/ring_engine.h"
#include "models/parts/vf_mailbox.h"
#include "pci/sriov.h"

namespace sim {

class GigabitBoard;
class GigabitSriov;

class GigabitVfWindow : public MmioDevice {
  public:
    static constexpr uint32_t kCtrl = 0x0000, kStatus = 0x0008, kMessage = 0x0800, kMailbox = 0x0C40;
    static constexpr uint32_t kGoodReceived = 0x0F10, kGoodTransmitted = 0x0F14, kOctetsReceived = 0x0F18;
    static constexpr uint32_t kOctetsTransmitted = 0x0F34, kMulticastReceived = 0x0F3C;
    static constexpr uint32_t kCtrlReset = 0x04000000, kQueueEnable = 0x02000000;
    static constexpr unsigned kQueues = 2;
    static constexpr uint32_t rx_queue(unsigned q, uint32_t reg) { return 0x2800 + 0x100 * q + reg; }
    static constexpr uint32_t tx_queue(unsigned q, uint32_t reg) { return 0x3800 + 0x100 * q + reg; }

    // clang-format off
    static constexpr RegisterSpec kRegisterTable[] = {
        // name              offset               access                  reset  bits        driven
        {"CTRL",             kCtrl,               Access::ReadWrite},
        {"CTRL.RST",         kCtrl,               Access::SelfClearing,   0,     kCtrlReset},
        {"STATUS",           kStatus,             Access::ReadOnly,       0,     0xFFFFFFFF, true},
        {"VMBMEM",           kMessage,            Access::ReadWrite,      0,     0xFFFFFFFF, true, 16},
        {"V2PMAILBOX",       kMailbox,            Access::ReadWrite,      0,     0xFFFFFFFF, true},
        // The counters run free; a test may preset them.
        {"VFGPRC",           kGoodReceived,       Access::ReadWrite},
        {"VFGPTC",           kGoodTransmitted,    Access::ReadWrite},
        {"VFGORC",           kOctetsReceived,     Access::ReadWrite},
        {"VFGOTC",           kOctetsTransmitted,  Access::ReadWrite},
        {"VFMPRC",           kMulticastReceived,  Access::ReadWrite},
    };
    // clang-format on

    GigabitVfWindow(GigabitSriov& owner, unsigned vf);
    ~GigabitVfWindow() override;

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    unsigned vf() const { return vf_; }
    ModelRegisterFile& registers() { return regs_; }
    uint32_t get(uint32_t offset) const { return regs_.get(offset); }
    void set(uint32_t offset, uint32_t value) { regs_.set(offset, value); }
    RingEngine& ring() { return *rings_; }
    DmaPort& dma() { return dma_; }
    void reset();

    // A received frame (FCS as the PF's receive control leaves it) for queue 0.
    bool receiving() const;
    bool deliver(std::span<const uint8_t> frame);
    uint64_t frames_sent() const { return frames_sent_; }
    uint64_t frames_received() const { return frames_received_; }

  private:
    static bool accepted(uint32_t offset);
    uint32_t read32(uint32_t offset);
    void write32(uint32_t offset, uint32_t value);
    void transmit_queue(unsigned q);

    GigabitSriov& owner_;
    unsigned vf_;
    ModelRegisterFile regs_{kRegisterTable};
    DmaPort dma_;
    std::unique_ptr<DescriptorCodec> codec_;
    std::unique_ptr<RingEngine> rings_;
    uint64_t frames_sent_ = 0;
    uint64_t frames_received_ = 0;
};

class GigabitSriov {
  public:
    static constexpr uint32_t kPfMessage = 0x0800, kPfMailbox = 0x0C00, kPfEvents = 0x0C80;
    static constexpr uint32_t kPfResetEvents = 0x0C88, kPfRxEnable = 0x0C8C, kPfTxEnable = 0x0C90;
    static constexpr uint32_t kVfConfigAddress = 0x5B88, kVfConfigData = 0x5B8C;
    static constexpr uint16_t kVfDeviceId = 0x10CA;
    static constexpr unsigned kMaxVfs = 8;

    struct Message {
        unsigned vf;
        std::array<uint32_t, VfMailbox::kWords> words;
    };
    struct StandIns {
        bool pf = true;              // the PF stand-in answers the VFs
        bool refuse_address = false; // ... and refuses every MAC address
    };

    // The firmware placed the VF BARs at vf_bars: VF BAR 0 (the VF
    // registers, 16 KB each), then VF BAR 3 (the MSI-X tables, 16 KB
    // each); 0 leaves them unplaced.
    GigabitSriov(GigabitBoard& pf, PciBus& bus, PciFunction& function, unsigned total_vfs, uint64_t vf_bars = 0);
    ~GigabitSriov();
    GigabitSriov(const GigabitSriov&) = delete;
    GigabitSriov& operator=(const GigabitSriov&) = delete;

    GigabitBoard& pf() { return pf_; }
    PciFunction& function() { return function_; }
    SriovCapability& capability() { return *capability_; }
    VfMailbox& mailbox() { return mailbox_; }
    StandIns& stand_ins() { return stand_ins_; }
    unsigned total_vfs() const { return total_; }
    // VF v's window while the VFs are enabled (nullptr otherwise).
    GigabitVfWindow* vf(unsigned v);

    // What the stand-ins kept: the VFs' messages to the PF and the PF's to
    // the VFs.
    const std::vector<Message>& pf_received() const { return pf_received_; }
    const std::vector<Message>& vf_received() const { return vf_received_; }
    // The VF stand-in posts a message as VF v.
    void post_from_vf(unsigned v, const std::vector<uint32_t>& words);

    // ---- the PF board's side ------------------------------------------------------------------
    bool pf_read(uint32_t offset, uint32_t& value);
    bool pf_write(uint32_t offset, uint32_t value);
    // A received frame that pool classification gives to a VF; false when
    // the PF keeps it.
    bool deliver(std::span<const uint8_t> frame, int entry);
    // A VF's frame, when the PF lets it out.
    void send(unsigned v, std::vector<uint8_t> frame);
    bool transmit_allowed(unsigned v) const;
    // The VF's reset (CTRL bit 26).
    void vf_reset(unsigned v);

  private:
    bool answer(unsigned v);

    GigabitBoard& pf_;
    PciFunction& function_;
    unsigned total_;
    VfMailbox mailbox_;
    StandIns stand_ins_;
    std::unique_ptr<SriovCapability> capability_;
    std::vector<bool> served_; // the VF's reset was answered: later replies carry clear-to-send
    std::vector<Message> pf_received_;
    std::vector<Message> vf_received_;
};

} // namespace sim
