// The firmware stand-in of the 40-gigabit board: what the controller's
// firmware answers on the admin queue (models/parts/admin_queue_block.h), with the
// state it keeps between commands and the faults a test asks for.
//
// Each command's answer goes into its own slot: the descriptor comes back
// with flags done and complete (0x0003, plus error 0x0004 when the return
// code's low byte is not 0), the return code, the results in the
// parameters, `datalen` where the command reports a size, and any data in
// the buffer the driver attached. Opcodes it does not know answer ENOSYS.
//
// Before its own answer a command meets the faults set for its opcode: it
// is never answered, answered only after some virtual time, answered with
// a given return code (a code with only its high byte set is firmware
// detail: the command still runs), refused with EBUSY or EAGAIN a number of
// times, or a test's own answer takes its place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/parts/admin_queue_block.h"
#include "fortygig_vf_mailbox.h"

namespace sim {

class FortygigBoard;

// Firmware return codes.
namespace admin_rc {
constexpr uint16_t kOk = 0, kEperm = 1, kEnoent = 2, kEsrch = 3, kEio = 5, kEagain = 8, kEnomem = 9, kEacces = 10,
                   kEbusy = 12, kEexist = 13, kEinval = 14, kEnospc = 16, kEnosys = 17;
}

// One capability element of the lists the firmware reports (0x000A for
// the function, 0x000B for the device).
struct FortygigCapability {
    uint16_t id = 0;
    uint8_t major_rev = 0, minor_rev = 0;
    uint32_t number = 0, logical_id = 0, phys_id = 0;
};

// What the PHY reports to 0x0600 (the current configuration follows
// 0x0601).
struct FortygigPhyAbilities {
    uint32_t phy_type = 1u << 24 | 1u << 25; // 40GBASE-CR4 and -SR4
    uint8_t link_speed = 0x10;               // 40 Gb/s
    uint8_t abilities = 0x18;                // link and auto-negotiation enabled, no pause
    uint16_t eee_capability = 0;
    uint32_t eeer_val = 0;
    uint8_t d3_lpan = 0;
    uint8_t phy_type_ext = 0, mod_type_ext = 0, ext_comp_code = 0;
    std::array<uint8_t, 4> phy_id{};
    std::array<uint8_t, 3> module_type = {0x11, 0x00, 0x00};
    std::vector<std::array<uint8_t, 32>> qualified_modules;
};

// The link as 0x0607 reports it.
struct FortygigLink {
    uint8_t phy_type = 24;     // 40GBASE-CR4
    uint8_t link_speed = 0x10; // 40 Gb/s
    uint8_t link_info = 0x41;  // up, media available
    uint8_t an_info = 0x01;    // auto-negotiation complete
    uint8_t ext_info = 0;
    uint8_t loopback = 0;
    uint16_t max_frame_size = 9728;
    uint8_t config = 0x04; // CRC on
    bool operator==(const FortygigLink&) const = default;
};

// What a board's firmware knows about it.
struct FortygigFirmwareSettings {
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x40, 0x00, 0x00};
    // 0x0107's validity flags: LAN 0x10, SAN 0x20, port 0x40, WoL 0x80.
    uint16_t mac_flags = 0x10 | 0x40 | 0x80;
    std::vector<FortygigCapability> function_capabilities = {
        {.id = 0x01, .number = 0},                                // switch mode
        {.id = 0x05, .number = 0x3},                              // valid functions
        {.id = 0x12, .number = 1},                                // SR-IOV
        {.id = 0x13, .number = 32, .logical_id = 0},              // VFs
        {.id = 0x17, .number = 384},                              // VSIs
        {.id = 0x40, .number = 512, .logical_id = 7},             // RSS
        {.id = 0x41, .number = 64, .phys_id = 0},                 // receive queues
        {.id = 0x42, .number = 64, .phys_id = 0},                 // transmit queues
        {.id = 0x43, .number = 129},                              // MSI-X vectors
        {.id = 0x44, .number = 5},                                // VF vectors
        {.id = 0x45, .number = 8192, .logical_id = 512},          // flow director
        {.id = 0x63, .number = 1, .logical_id = 0, .phys_id = 0}, // MDIO port 0
    };
    std::vector<FortygigCapability> device_capabilities = {
        {.id = 0x01, .number = 0},    {.id = 0x05, .number = 0x3},  {.id = 0x17, .number = 384},
        {.id = 0x41, .number = 1536}, {.id = 0x42, .number = 1536}, {.id = 0x43, .number = 512},
    };
    FortygigPhyAbilities phy;
    FortygigLink link;
    uint64_t local_advertisement = 0x0000000C01E0ull;
    uint64_t partner_advertisement = 0x0000000C01E0ull;
    // How long the NVM resource is granted (0x0008 answers it).
    uint32_t nvm_read_timeout_ms = 3000, nvm_write_timeout_ms = 180000;
    // NVM commands need the resource held by their queue (else EACCES).
    bool nvm_needs_resource = true;
    // Module updates (fortygig_firmware_flash.cpp): the return value of the
    // erase's completion event, the reset the whole-NVM update's closing
    // event names (its flags byte), and whether the OEM post-update step
    // exists (else ESRCH).
    uint16_t erase_event_retval = 0;
    // The return value of every update's completion event (0x0703, the
    // shadow RAM's and the modules'); a nonzero one (the event flagged as an
    // error) reports an update the firmware did not carry out, and nothing
    // of it is written.
    uint16_t update_event_retval = 0;
    uint8_t nvm_update_reset = 4;
    // With this set, a shadow-RAM write that ends an update (command flags
    // bit 0) commits the shadow RAM into the other flash bank and makes
    // that bank the valid one; without it the valid bank stays where it
    // was (as if the commit did not flip).
    bool commit_to_other_bank = false;
    bool oem_post_update = true;
    // The LLDP agent's remote MIB and the CEE configuration 0x0A07 reports.
    std::vector<uint8_t> remote_mib;
    std::vector<uint8_t> cee_config = std::vector<uint8_t>(32, 0);
};

class FortygigFirmware {
  public:
    struct Versions {
        uint16_t fw_major = 4, fw_minor = 53;
        uint32_t fw_build = 0x0000B7A5;
        uint16_t api_major = 1, api_minor = 5;
    };
    // What a test asks of one opcode's commands.
    struct OpcodeFault {
        bool never = false;               // never answered: the ring stalls at the slot
        uint32_t delay_ms = 0;            // answered this long after receipt (virtual time)
        std::optional<uint16_t> retval{}; // answered with this code (low byte 0: the command still runs)
        unsigned busy = 0;                // the next n commands refused with EBUSY
        unsigned again = 0;               // the next n commands refused with EAGAIN
    };
    // A test's own answer: the reply starts as the default completion (the
    // descriptor sent, flags done and complete, return code 0).
    using Handler = std::function<void(const AdminCommand& command, AdminReply& reply)>;

    FortygigFirmware(FortygigBoard& board, const FortygigFirmwareSettings& settings);

    // Executes one command (the admin queue's firmware).
    void execute(const AdminCommand& command, AdminReply& reply);
    // Power-on state: versions and settings stay, what commands set is
    // forgotten.
    void reset();

    // ---- settings -------------------------------------------------------------------------
    Versions& versions() { return versions_; }
    FortygigFirmwareSettings& settings() { return settings_; }
    OpcodeFault& fault(uint16_t opcode) { return faults_[opcode]; }
    void clear_faults() { faults_.clear(); }
    // A test's own answer to an opcode in place of the stand-in's; an empty
    // handler gives the opcode back to the stand-in.
    void answer(uint16_t opcode, Handler handler) {
        if (handler)
            handlers_[opcode] = std::move(handler);
        else
            handlers_.erase(opcode);
    }
    // No command is answered (a board whose NVM is blank runs no firmware).
    void set_silent(bool silent) { silent_ = silent; }
    // An unrelated event (opcode `opcode`) is posted before every answer.
    void interleave_events(bool on, uint16_t opcode = 0x1001) {
        interleave_ = on;
        interleave_opcode_ = opcode;
    }

    // ---- the peer ----------------------------------------------------------------------------
    // A message to the peer (0x0803) comes back as an event of the same
    // opcode, return value 0 and the parameters sent
    // (fortygig_firmware_peer.cpp); a test may silence the peer or have it
    // answer other parameters or another return value.
    struct Peer {
        bool silent = false;
        std::optional<std::array<uint8_t, 16>> params{};
        uint16_t retval = 0;
        uint64_t messages = 0; // messages taken
    };
    Peer& peer() { return peer_; }
    // The admin rings of VFs 0-2 and the relay of messages over them
    // (fortygig_vf_mailbox.h; the board mounts the block).
    FortygigVfMailboxes& vf_mailboxes() { return vf_mailboxes_; }

    // ---- module updates -------------------------------------------------------------------------
    // The EMP reset the last chunk of an EMP image update asks for, due at
    // this virtual time (none: no reset pending).
    std::optional<uint64_t> emp_reset_due() const { return emp_reset_due_; }
    // The EMP restarted: the NVM resource is free again.
    void emp_reset();
    // Module updates taken, by the pointer word sent (the last chunk's put
    // the staged copy in place).
    const std::vector<uint8_t>& modules_updated() const { return modules_updated_; }

    // ---- the NVM resource ------------------------------------------------------------------------
    enum class Holder : uint8_t { None, Pf, Tools, Other };
    // Another user of the device holds the NVM for `ms` more milliseconds.
    void hold_nvm(uint32_t ms, uint8_t access = 2);
    // The holder now (a hold past its time-out is over).
    Holder nvm_holder();
    uint8_t nvm_access() const { return nvm_access_; }

    // ---- the link ------------------------------------------------------------------------------
    // The board's link changes: a link-status event goes out while
    // link-status events are on (and link changes are not masked).
    void set_link(const FortygigLink& link);
    // The firmware's own link: what it reports while the port has a signal.
    const FortygigLink& link() const { return link_; }
    // The link as the host sees it (0x0607, its events, the MAC status):
    // up only while the firmware's link is up and the port has a signal, a
    // loopback plug or a partner on its wire, or a loop of its own (MAC or
    // PHY loopback, or a loopback mode the firmware set). An unplugged port
    // has no link.
    FortygigLink reported_link() const;
    // Follows the port's signal (the board calls it as the host touches it):
    // a signal that comes or goes while the firmware's link is up sends a
    // link-status event, as a link change does.
    void follow_signal();
    bool link_events_on() const { return lse_set_.has_value(); }
    const FortygigPhyAbilities& phy() const { return phy_; }
    uint64_t link_restarts() const { return link_restarts_; }

    // ---- state kept ----------------------------------------------------------------------------
    struct DriverVersion {
        std::array<uint8_t, 4> version{}; // major, minor, build, subbuild
        std::string text;
    };
    const std::optional<DriverVersion>& driver_version() const { return driver_version_; }
    // Queue shutdowns, with the driver-unloading flag of each.
    const std::vector<bool>& shutdowns() const { return shutdowns_; }
    std::optional<uint8_t> pf_context() const { return pf_context_; }
    const std::array<uint8_t, 6>& mac() const { return mac_; }
    bool pxe_mode() const { return pxe_mode_; }
    uint32_t alternate_ram(uint32_t dword) const { return alternate_[dword % kAlternateDwords]; }
    void set_alternate_ram(uint32_t dword, uint32_t value) { alternate_[dword % kAlternateDwords] = value; }
    std::map<uint32_t, uint16_t>& nvm_config() { return nvm_config_; }
    // Records of the bandwidth and DCB commands (0x0301-0x041D), by opcode
    // and the seid in their first parameter word: the last parameters and
    // buffer sent.
    struct Record {
        std::array<uint8_t, 16> params{};
        std::vector<uint8_t> buffer;
    };
    const Record* record(uint16_t opcode, uint16_t seid = 0) const;
    const std::vector<uint8_t>& local_mib() const { return local_mib_; }
    bool lldp_running() const { return lldp_running_; }
    bool dcbx_running() const { return dcbx_running_; }
    bool mib_change_events() const { return mib_change_events_; }
    uint8_t ignored_pfc() const { return ignored_pfc_; }
    bool port_tx_suspended() const { return port_tx_suspended_; }
    uint8_t oem_mode() const { return oem_mode_; }
    uint8_t phy_debug() const { return phy_debug_; }
    uint16_t event_mask() const { return event_mask_; }
    uint64_t local_advertisement() const { return local_advertisement_; }
    // The RSS key and the function's lookup table 0x0B02/0x0B03 set for a
    // VSI id (nullptr: none set).
    const std::vector<uint8_t>* rss_key(uint16_t vsi) const {
        const auto found = rss_keys_.find(vsi);
        return found == rss_keys_.end() ? nullptr : &found->second;
    }
    const std::vector<uint8_t>* rss_lut(uint16_t vsi) const {
        const auto found = rss_luts_.find({vsi, true});
        return found == rss_luts_.end() ? nullptr : &found->second;
    }

    static constexpr uint32_t kAlternateDwords = 2048;

  private:
    void dispatch(const AdminCommand& command, AdminReply& reply);
    void general(const AdminCommand& command, AdminReply& reply);
    void resource(const AdminCommand& command, AdminReply& reply);
    void capabilities(const AdminCommand& command, AdminReply& reply);
    void addresses(const AdminCommand& command, AdminReply& reply);
    void nvm(const AdminCommand& command, AdminReply& reply);
    void alternate(const AdminCommand& command, AdminReply& reply);
    void registers(const AdminCommand& command, AdminReply& reply);
    void bandwidth(const AdminCommand& command, AdminReply& reply);
    void link_command(const AdminCommand& command, AdminReply& reply);
    void lldp(const AdminCommand& command, AdminReply& reply);
    void tunnels(const AdminCommand& command, AdminReply& reply);
    void switch_command(const AdminCommand& command, AdminReply& reply);
    bool nvm_access_allowed(const AdminCommand& command, bool write);
    void module_update(const AdminCommand& command, AdminReply& reply);
    void module_erase(const AdminCommand& command, AdminReply& reply);
    void link_event(AdminSet set);
    void peer_message(const AdminCommand& command, AdminReply& reply);
    std::array<uint8_t, 16> link_params(bool lse) const;
    bool port_signal() const;

    FortygigBoard& board_;
    FortygigFirmwareSettings settings_;
    Versions versions_;
    std::map<uint16_t, OpcodeFault> faults_;
    std::map<uint16_t, Handler> handlers_;
    bool silent_ = false;
    Peer peer_;
    FortygigVfMailboxes vf_mailboxes_{board_};
    bool interleave_ = false;
    uint16_t interleave_opcode_ = 0x1001;

    std::optional<DriverVersion> driver_version_;
    std::vector<bool> shutdowns_;
    std::optional<uint8_t> pf_context_;
    // The NVM resource.
    Holder nvm_holder_ = Holder::None;
    uint8_t nvm_access_ = 0;
    uint64_t nvm_until_ns_ = 0;
    // Module updates: the bytes staged in each free area (by its pointer
    // word) since its erase.
    std::map<uint8_t, uint32_t> staged_;
    std::optional<uint64_t> emp_reset_due_;
    std::vector<uint8_t> modules_updated_;
    // Addresses and modes.
    std::array<uint8_t, 6> mac_{};
    uint16_t mac_flags_ = 0;
    bool pxe_mode_ = true;
    std::map<uint32_t, uint16_t> nvm_config_;
    std::array<uint32_t, kAlternateDwords> alternate_{};
    bool alternate_changed_ = false;
    uint8_t oem_mode_ = 0;
    // PHY and link.
    FortygigPhyAbilities phy_;
    FortygigLink link_;
    std::optional<AdminSet> lse_set_;
    bool signal_ = false; // the port's signal when the link was last reported
    uint16_t event_mask_ = 0;
    uint64_t local_advertisement_ = 0;
    uint64_t link_restarts_ = 0;
    uint8_t phy_debug_ = 0;
    // Bandwidth and DCB.
    std::map<std::pair<uint16_t, uint16_t>, Record> records_;
    uint8_t ignored_pfc_ = 0;
    bool port_tx_suspended_ = false;
    // LLDP.
    std::vector<uint8_t> local_mib_;
    bool lldp_running_ = true;
    bool dcbx_running_ = true;
    bool mib_change_events_ = true;
    // Tunnels and RSS.
    struct Tunnel {
        uint16_t port = 0;
        uint8_t protocol = 0;
    };
    std::array<std::optional<Tunnel>, 16> tunnels_{};
    std::map<uint16_t, std::vector<uint8_t>> rss_keys_;
    std::map<std::pair<uint16_t, bool>, std::vector<uint8_t>> rss_luts_;

  public:
    // ---- the switch ---------------------------------------------------------------------------
    // Elements by seid: the MAC (2), the PF (16) and the main VSI (512) from
    // the start, and what the commands add.
    static constexpr uint8_t kMacElement = 1, kPfElement = 2, kPvElement = 16, kVebElement = 17, kVsiElement = 19;
    static constexpr uint16_t kMacSeid = 2, kPfSeid = 16, kMainVsiSeid = 512;
    // The main VSI's number and its queue-set handle (the transmit
    // contexts' ready list).
    static constexpr uint16_t kMainVsiNumber = 0, kMainQsHandle = 0x0010;
    static constexpr uint16_t kVsiLimit = 384, kVebLimit = 16, kMirrorRuleLimit = 16, kTagLimit = 64;
    struct Element {
        uint8_t type = 0;
        uint16_t seid = 0, uplink = 0, downlink = 0;
        uint8_t connection_type = 1;
        uint16_t scheduler_id = 0, element_info = 0;
        // A VSI.
        uint16_t vsi_number = 0, flags = 0;
        uint8_t vf_id = 0;
        std::array<uint8_t, 128> properties{};
        uint16_t promiscuous = 0;
        std::map<uint16_t, uint16_t> vlan_promiscuous; // VLAN id to flags
        std::vector<std::array<uint8_t, 16>> macvlans; // add elements as sent
        std::vector<uint16_t> vlans;
        std::vector<std::pair<uint16_t, uint16_t>> tags; // tag, queue
        // A VEB or a port virtualizer.
        uint16_t veb_flags = 0;
        uint8_t enabled_tcs = 0;
        uint16_t statistic_index = 0;
    };
    const std::map<uint16_t, Element>& elements() const { return elements_; }
    const Element* element(uint16_t seid) const {
        const auto found = elements_.find(seid);
        return found == elements_.end() ? nullptr : &found->second;
    }
    struct ControlFilter {
        std::array<uint8_t, 6> mac{};
        uint16_t etype = 0, flags = 0, seid = 0, queue = 0;
    };
    const std::vector<ControlFilter>& control_filters() const { return control_filters_; }
    // Cloud filters as sent, with the seid they were added to.
    const std::vector<std::pair<uint16_t, std::array<uint8_t, 64>>>& cloud_filters() const { return cloud_filters_; }
    struct MirrorRule {
        uint16_t id = 0, seid = 0, type = 0, destination = 0;
        std::vector<uint16_t> entries;
    };
    const std::map<uint16_t, MirrorRule>& mirror_rules() const { return mirror_rules_; }
    // Multicast E-tags by port virtualizer.
    const std::vector<std::pair<uint16_t, uint16_t>>& etags() const { return etags_; }
    uint16_t switch_flags() const { return switch_flags_; }
    uint16_t port_flags() const { return port_flags_; }
    uint16_t bad_frame_vsi() const { return bad_frame_vsi_; }

  private:
    void reset_switch();
    uint16_t vsi_count() const;
    uint16_t veb_count() const;
    Element* find(uint16_t seid) {
        const auto found = elements_.find(seid);
        return found == elements_.end() ? nullptr : &found->second;
    }
    void switch_config(const AdminCommand& command, AdminReply& reply);
    void vsi_command(const AdminCommand& command, AdminReply& reply);
    void filter_command(const AdminCommand& command, AdminReply& reply);
    void tag_command(const AdminCommand& command, AdminReply& reply);

    std::map<uint16_t, Element> elements_;
    uint16_t next_vsi_seid_ = kMainVsiSeid + 1, next_veb_seid_ = 160, next_pv_seid_ = 192, next_vsi_number_ = 1;
    std::map<uint16_t, std::pair<uint16_t, uint16_t>> statistics_; // index to seid, VLAN
    uint16_t next_statistic_ = 1;
    uint16_t switch_flags_ = 0, port_flags_ = 0, bad_frame_vsi_ = 0;
    std::vector<ControlFilter> control_filters_;
    std::vector<std::pair<uint16_t, std::array<uint8_t, 64>>> cloud_filters_;
    std::map<uint16_t, MirrorRule> mirror_rules_;
    uint16_t next_mirror_rule_ = 1;
    std::vector<std::pair<uint16_t, uint16_t>> etags_;
};

} // namespace sim
