// The PHY of a chipset-integrated LAN function, on the MAC's management
// bus at two addresses:
//   - address 1: register 31 selects the page (value >> 5); pages 768 and
//     above live here (page 768 is selected as page 0 on the kinds whose
//     page 0 is at address 2: bentrovy, abrosk, culvesh, lustrom), and page
//     800 (the host wake-up registers) is reached through register 17
//     (address) and 18 (data) while bit 2 of page 769 register 17 is set;
//   - address 2: register 22 selects the page (value); on page 0 the EMI
//     space is behind registers 16 (address) and 17 (data), or 29 and 30 on
//     the bentrovy kind, whose register 17 is its status.
// Registers 0-15 are the same on every page and at both addresses. Register
// 0's reset bit clears itself. The PHY answers its kind's identifier in
// registers 2 and 3, and shows the link, speed and duplex in register 1
// and in its kind's status register (17 on the bentrovy, hestrel, jorvin
// and kovrant kinds, 26 on the abrosk, culvesh and lustrom kinds).
//
// On demand the PHY is unreachable until the LAN's PHY power control is
// toggled (every access fails), or answers only all ones until slow
// management-bus mode (page 769 register 16 bit 10) is set.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "models/parts/cable_test_port.h"
#include "models/parts/mdio_phy.h"

namespace sim {

class ChipsetPhy : public MdioTarget, public CableTestPort {
  public:
    enum class Kind { Hestrel3, Jorvin, Kovrant, Bentrovy, Abrosk, Culvesh, Lustrom };
    struct KindRow {
        Kind kind;
        const char* name;
        uint32_t id; // registers 2 and 3, revision bits clear
        uint32_t status_register;
    };
    static const std::array<KindRow, 7> kKinds;
    static const KindRow& row(Kind kind);

    struct Link {
        bool up = false;
        unsigned speed = 1000; // 10, 100 or 1000
        bool full_duplex = true;
    };
    struct Access {
        bool write;
        uint32_t address;
        uint32_t page;
        uint32_t reg;
        uint16_t value;
    };

    explicit ChipsetPhy(Kind kind, uint32_t revision = 0);

    Kind kind() const { return kind_; }
    uint32_t id() const { return row(kind_).id | (revision_ & 0xFu); }

    // ---- the bus: false when nothing answers ---------------------------------------------------
    bool read(uint32_t address, uint32_t reg, uint16_t& value) override;
    bool write(uint32_t address, uint32_t reg, uint16_t value) override;

    // ---- link, power, reset ----------------------------------------------------------------------
    void set_link(bool up, unsigned speed = 1000, bool full_duplex = true) { link_ = {up, speed, full_duplex}; }
    const Link& link() const { return link_; }
    void set_needs_lanphypc(bool on) { needs_lanphypc_ = on; }
    void set_needs_slow_mdio(bool on) { needs_slow_mdio_ = on; }
    void lanphypc_toggled() { needs_lanphypc_ = false; }
    // Reads of one register fail (writes still land).
    void fail_reads(uint32_t page, uint32_t reg) { failing_.insert(page << 8 | (reg & 0xFFu)); }
    bool slow_mdio() const { return (get(769, 16) & 0x0400u) != 0; }
    // A hardware reset: the page registers go back to 0.
    void reset();
    uint64_t resets() const { return resets_; }

    // ---- set-up and checks (no log entry) -------------------------------------------------------------
    uint16_t get(uint32_t page, uint32_t reg) const;
    void set(uint32_t page, uint32_t reg, uint16_t value);
    uint16_t emi(uint16_t address) const;
    void set_emi(uint16_t address, uint16_t value) { emi_[address] = value; }
    uint32_t page1() const { return page1_; }

    const std::vector<Access>& log() const { return log_; }
    void clear_log() { log_.clear(); }

    // ---- the PHY's own behaviour (its cable test) ---------------------------------------------
    // As on `MdioPhy`: a read hook gets what the bus would see and answers
    // what it sees, a write hook gets what was written and answers what the
    // PHY takes; both get the page the access reaches.
    void add_read_hook(MdioPhy::Hook hook) { read_hooks_.push_back(std::move(hook)); }
    void add_write_hook(MdioPhy::Hook hook) { write_hooks_.push_back(std::move(hook)); }
    // The address the page-0 window (16/17, or 29/30) last took.
    uint16_t emi_address() const { return emi_address_; }
    // The writes to one register, in order.
    std::vector<uint16_t> writes_to(uint32_t page, uint32_t reg) const;

    // ---- what a cable test reaches (models/parts/cable_test_port.h) -----------------------------
    uint16_t cable_test_register(uint32_t page, uint32_t reg) const override { return get(page, reg); }
    uint16_t cable_test_window_address() const override { return emi_address(); }
    // The EMI window is always there.
    void open_cable_test_window() override {}
    void add_cable_test_hooks(Hook read, Hook write) override {
        add_read_hook(std::move(read));
        add_write_hook(std::move(write));
    }
    // A clause-22 PHY: nothing to hook.
    void set_cable_test_mmd_hooks(MmdReadHook, MmdWriteHook) override {}

  private:
    uint16_t computed(uint32_t page, uint32_t reg) const;
    // The page a register of an address is kept in.
    uint32_t page_of(uint32_t address, uint32_t reg) const;
    bool split_page_zero() const { return kind_ >= Kind::Bentrovy; }
    bool emi_registers(uint32_t reg, bool& is_address) const;

    Kind kind_;
    uint32_t revision_;
    Link link_;
    bool needs_lanphypc_ = false;
    bool needs_slow_mdio_ = false;
    uint32_t page1_ = 0;
    uint32_t page2_ = 0;
    uint16_t emi_address_ = 0;
    uint16_t wakeup_address_ = 0;
    std::map<uint32_t, uint16_t> regs_; // page << 8 | register
    std::map<uint16_t, uint16_t> emi_;
    std::set<uint32_t> failing_;
    std::vector<Access> log_;
    uint64_t resets_ = 0;
    std::vector<MdioPhy::Hook> read_hooks_;
    std::vector<MdioPhy::Hook> write_hooks_;
};

} // namespace sim
