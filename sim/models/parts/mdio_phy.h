// A PHY on a management (MDIO) bus, and the bus the boards reach their
// PHYs through.
//
// The PHY holds 16-bit registers in spaces: the page of a paged clause-22
// PHY, or the MMD device of a clause-45 one. Clause 22: 32 registers, paged
// through one page-select register when the PHY kind has one; the reset bit
// (15) of an unpaged control register 0 clears itself. Clause 45: an
// address cycle names the register of a device, a read or write cycle then
// moves its data; the reset bit of a device's register 0 clears itself
// unless the board keeps it stuck.
//
// The bus finds PHYs by address (0-31) and keeps the clause-45 register
// addresses per bus address, so an address cycle sent before a PHY is
// attached still counts for it. Nobody at an address reads all ones. A
// device that answers clause-22 cycles at addresses of its own choosing (a
// PHY reached at two addresses with a page register at each) is a target
// the bus hands every clause-22 cycle to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "cable_test_port.h"

namespace sim {

class MdioPhy : public CableTestPort {
  public:
    enum class Paging {
        None,       // 32 flat registers
        Register22, // register 22 holds the page number
        Register31, // register 31 holds the page number shifted up by 5
        // Register 30 reaches the register that register 29 names (the
        // older M88 PHYs' indirect registers); the rest is flat.
        Register29Indirect,
        // Register 22 holds the page of registers 0-29, register 29 the page
        // of registers 30 and 31 (the ggsovrant PHY).
        Register22And29,
    };
    struct Access {
        bool write;
        uint32_t page; // clause 22: the page; clause 45: the MMD device
        uint32_t reg;
        uint16_t value;
        uint64_t time_ns = 0; // on the attached clock (0 without one)
    };

    // A clause-22 PHY answering `id` in registers 2 and 3. Registers below
    // `shared_below` are on every page.
    explicit MdioPhy(uint32_t id = 0, Paging paging = Paging::None, uint32_t shared_below = 0);
    // A clause-45 PHY with its registers, keyed (device << 16) | register.
    static std::shared_ptr<MdioPhy> clause45(std::map<uint32_t, uint16_t> registers = {});

    // ---- clause 22 ----------------------------------------------------------------
    uint16_t read(uint32_t reg);
    void write(uint32_t reg, uint16_t value);
    uint32_t page() const { return page_; }
    // The page of registers 30 and 31 (Register22And29), or the register
    // that register 30 reaches (Register29Indirect).
    uint32_t upper_page() const { return upper_page_; }

    // Clause-45 registers of a clause-22 PHY through its MMD access
    // registers: 13 names the device (bits 4:0) and the function (bits 15:14,
    // 0 the address, else the data), 14 takes the address or moves the data.
    void set_mmd_access(bool on) { mmd_access_ = on; }

    // ---- clause 45 (register `reg` of MMD `device`) --------------------------------------
    uint16_t read_mmd(uint32_t device, uint32_t reg);
    void write_mmd(uint32_t device, uint32_t reg, uint16_t value, bool reset_completes = true);

    // ---- set-up and checks (no log entry) ---------------------------------------------------
    // Clause 22: a register on a page (shared registers ignore the page).
    uint16_t get(uint32_t page, uint32_t reg) const;
    void set(uint32_t page, uint32_t reg, uint16_t value);
    // Clause 45.
    uint16_t get_mmd(uint32_t device, uint32_t reg) const;
    void set_mmd(uint32_t device, uint32_t reg, uint16_t value);

    // ---- a board's say over clause-22 registers --------------------------------------------
    // A read hook gets what a register holds and answers what the bus sees
    // (live status bits); a write hook gets what was written and answers
    // what the register keeps (bits that clear themselves).
    using Hook = std::function<uint16_t(uint32_t page, uint32_t reg, uint16_t value)>;
    void on_read(Hook hook) { c22_read_hook_ = std::move(hook); }
    void on_write(Hook hook) { c22_write_hook_ = std::move(hook); }
    // Hooks of the PHY's own behaviour (its cable test, its test signals):
    // they run after the board's, in the order they were added.
    void add_read_hook(Hook hook) { extra_read_hooks_.push_back(std::move(hook)); }
    void add_write_hook(Hook hook) { extra_write_hooks_.push_back(std::move(hook)); }

    // ---- the LSI PHYs' window ------------------------------------------------------------------
    // Page-0 register 16 takes an address, register 17 then moves the data
    // there (the window's words, unset ones 0).
    void set_lsi_window(bool on) { lsi_window_ = on; }
    uint16_t window(uint16_t address) const;
    // The address register 16 last took (what register 17 moves).
    uint16_t window_address() const { return window_address_; }
    void set_window(uint16_t address, uint16_t value) { window_[address] = value; }
    struct WindowWrite {
        uint16_t address;
        uint16_t value;
    };
    const std::vector<WindowWrite>& window_writes() const { return window_writes_; }

    // ---- the test mode a PHY is in -----------------------------------------------------------
    // The 1000BASE-T test mode (register 9 bits 15:13), the 10GBASE-T PMA
    // test mode (MMD 1 register 132 bits 15:13) and the vendor register's
    // 1000BASE-T field (MMD 29 register 0xC501 bits 15:13).
    uint16_t gigabit_test_mode() const { return static_cast<uint16_t>(get(0, 9) >> 13); }
    uint16_t pma_test_mode() const { return static_cast<uint16_t>(get_mmd(1, 132) >> 13); }
    uint16_t vendor_test_mode() const { return static_cast<uint16_t>(get_mmd(29, 0xC501) >> 13); }

    // ---- virtual time ----------------------------------------------------------------------------
    // Stamps the log's entries; cable tests that run for a while read it.
    void attach_clock(std::function<uint64_t()> now_ns) { clock_ = std::move(now_ns); }
    uint64_t now_ns() const { return clock_ ? clock_() : 0; }

    // ---- register kinds and a PHY's own side effects (clause 45) -------------------------
    // A register that clears when read (alarm flags).
    void clear_on_read_mmd(uint32_t device, uint32_t reg) { clear_on_read_.insert(key(device, reg)); }
    // Bits that read 0 once after they fell (a latched-low link bit): the
    // first read after a drop tells of it, the next the present state.
    void latch_low_mmd(uint32_t device, uint32_t reg, uint16_t bits) { latch_low_[key(device, reg)] = bits; }
    // Hooks: after a write cycle stored its value, and on a read cycle (the
    // hook answers what the PHY drives).
    using WriteHook = std::function<void(uint32_t device, uint32_t reg, uint16_t value)>;
    using ReadHook = std::function<uint16_t(uint32_t device, uint32_t reg, uint16_t value)>;
    void on_write_mmd(WriteHook hook) { write_hook_ = std::move(hook); }
    void on_read_mmd(ReadHook hook) { read_hook_ = std::move(hook); }

    // ---- observation --------------------------------------------------------------------------
    const std::vector<Access>& log() const { return log_; }
    void clear_log() { log_.clear(); }

    // ---- what a cable test reaches (cable_test_port.h) -----------------------------------------
    uint16_t cable_test_register(uint32_t page, uint32_t reg) const override { return get(page, reg); }
    uint16_t cable_test_window_address() const override { return window_address(); }
    void open_cable_test_window() override { set_lsi_window(true); }
    void add_cable_test_hooks(Hook read, Hook write) override {
        add_read_hook(std::move(read));
        add_write_hook(std::move(write));
    }
    void set_cable_test_mmd_hooks(MmdReadHook read, MmdWriteHook write) override {
        on_write_mmd(std::move(write));
        on_read_mmd(std::move(read));
    }

  private:
    bool paged(uint32_t reg) const;
    uint32_t page_of(uint32_t reg) const;
    uint32_t key(uint32_t space, uint32_t reg) const { return space << 16 | (reg & 0xFFFFu); }
    uint16_t stored(uint32_t key) const;

    Paging paging_;
    uint32_t shared_below_;
    bool mmd_access_ = false;
    uint16_t mmd_control_ = 0;
    std::map<uint32_t, uint16_t> mmd_register_; // per device
    uint32_t page_ = 0;
    uint32_t upper_page_ = 0;
    std::map<uint32_t, uint16_t> regs_;
    std::vector<Access> log_;
    Hook c22_read_hook_;
    Hook c22_write_hook_;
    std::set<uint32_t> clear_on_read_;
    std::map<uint32_t, uint16_t> latch_low_;
    std::map<uint32_t, uint16_t> latched_; // bits that fell since the last read
    WriteHook write_hook_;
    ReadHook read_hook_;
    std::vector<Hook> extra_read_hooks_;
    std::vector<Hook> extra_write_hooks_;
    bool lsi_window_ = false;
    uint16_t window_address_ = 0;
    std::map<uint16_t, uint16_t> window_;
    std::vector<WindowWrite> window_writes_;
    std::function<uint64_t()> clock_;
};

class MdioTarget {
  public:
    virtual ~MdioTarget() = default;
    // Clause 22: false when nothing answers (a read's value is then what
    // the target left in it, all ones unless it says otherwise).
    virtual bool read(uint32_t address, uint32_t reg, uint16_t& value) = 0;
    virtual bool write(uint32_t address, uint32_t reg, uint16_t value) = 0;
};

class MdioBus {
  public:
    // Every clause-22 cycle goes to `target` (which outlives the bus's use)
    // instead of the attached PHYs.
    void attach_target(MdioTarget* target) { target_ = target; }
    void attach(uint32_t address, std::shared_ptr<MdioPhy> phy) { phys_[address & 0x1Fu] = std::move(phy); }
    MdioPhy* phy(uint32_t address);
    const MdioPhy* phy(uint32_t address) const;

    // Clause 22: false when nobody answers at the address.
    bool read(uint32_t address, uint32_t reg, uint16_t& value);
    bool write(uint32_t address, uint32_t reg, uint16_t value);

    // Clause 45 cycles.
    void address_cycle(uint32_t address, uint32_t device, uint16_t reg);
    uint16_t read_cycle(uint32_t address, uint32_t device);
    void write_cycle(uint32_t address, uint32_t device, uint16_t value, bool reset_completes);

    // Read cycles seen at an address, answered or not.
    uint64_t reads(uint32_t address) const;

  private:
    MdioTarget* target_ = nullptr;
    std::map<uint32_t, std::shared_ptr<MdioPhy>> phys_;
    std::map<uint32_t, std::map<uint32_t, uint16_t>> mmd_address_; // per bus address, per device
    std::map<uint32_t, uint64_t> reads_;
};

} // namespace sim
