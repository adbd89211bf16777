// The trelvish family: parameters, the software/firmware semaphore and the
// MDIO ownership bit, NVM acquisition, the NVM word fix-ups, writes through
// EEWR or SPI, the checksum update with its on-board flash commit, the
// checksum fix of a flash NVM, LEDs, manageability mode, the locally
// administered address, the VLAN table, counters, low-power link-up, link
// set-up, the SerDes link state machine, reset and initialisation.
#include "tarsk_trelvish.h"

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_manage.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

namespace tarsk_trelvish_file {

// EECD bits of this family.
constexpr UINT32 kEecdFlashMode = 0x00018000u;   // bits 16:15 = 11b: on-board NVM flash
// Setting this bit starts a flash commit. wait_flash_update treats the bit reading back as zero as
// the end of the commit, so it serves as both the command and the busy flag.
constexpr UINT32 kEecdFlashUpdate = 0x00080000u; // bit 19
constexpr UINT32 kEecdFlashAccess = 0x00100000u; // bit 20
constexpr UINT32 kCtrlExtNvmReload = 0x00002000u;
// Register used as a marker shared by the two ports of the first pair. The bit below records that
// one port has already cleared SMBI.
constexpr UINT32 kSwsm2 = 0x5B58;
constexpr UINT32 kSwsm2Cleared = 0x2u;
constexpr UINT32 kExtcnfMdioOwner = 0x20u;
constexpr UINT32 kPhyCtrlD0Lplu = 0x2u;
constexpr UINT32 kPhyCtrlD3Lplu = 0x4u;
constexpr UINT32 kFlop = 0x103C;
constexpr UINT32 kTxcwAutoneg = 0x80000000u;
constexpr UINT32 kRxcwInvalid = 0x08000000u;
constexpr UINT32 kRxcwConfig = 0x20000000u;
constexpr UINT32 kRxcwSynchronised = 0x40000000u;
constexpr UINT32 kTxdctl0 = 0x3828;
constexpr UINT32 kTxdctl1 = 0x3928;
constexpr UINT32 kTarc0 = 0x3840;
constexpr UINT32 kTarc1 = 0x3940;
// At 1 ms a poll this bounds one wait at about 2 seconds. tarsk_update_nvm_checksum_trelvish waits
// twice, so a flash that never finishes can hold its caller for about 4 seconds.
constexpr UINT32 kFlashCommitPolls = 2000;

UINT32 type_of(const struct tarsk_hw* hw) { return hw->mac.type; }
// The pair whose NVM is written over SPI and whose two ports share the SWSM2 marker.
bool first_pair(const struct tarsk_hw* hw) { return type_of(hw) == tarsk_trelvish || type_of(hw) == tarsk_umbrast; }
bool last_pair(const struct tarsk_hw* hw) { return type_of(hw) == tarsk_wolsenn || type_of(hw) == tarsk_elsmerok; }
// A range test, so it relies on the MAC type enumeration keeping tarsk_vantrel up to
// tarsk_elsmerok contiguous. A type inserted between them would silently take on the EEWR, flash
// and VLAN handling of this group.
bool on_board_types(const struct tarsk_hw* hw) { return type_of(hw) >= tarsk_vantrel && type_of(hw) <= tarsk_elsmerok; }
// Holds only after tarsk_init_nvm_params_trelvish has set the NVM type. The checksum and reset
// paths branch on it.
bool flash_nvm(const struct tarsk_hw* hw) { return hw->nvm.type == tarsk_nvm_flash_hw; }

// A plain read-modify-write: nothing locks it and nothing flushes the write. Callers that need the
// bit to reach the device before a delay or a second write add tarsk_write_flush themselves.
void set_bits(struct tarsk_hw* hw, UINT32 reg, UINT32 bits) {
    tarsk_write_reg(hw, reg, tarsk_read_reg(hw, reg) | bits);
}
void clear_bits(struct tarsk_hw* hw, UINT32 reg, UINT32 bits) {
    tarsk_write_reg(hw, reg, tarsk_read_reg(hw, reg) & ~bits);
}

// Waits, 1 ms a poll, for the flash update bit to clear.
INT32 wait_flash_update(struct tarsk_hw* hw) {
    // The bit is read before the first sleep, so an idle flash costs one register read and no
    // delay.
    for (UINT32 i = 0; i < kFlashCommitPolls; ++i) {
        if ((tarsk_read_reg(hw, TARSK_EECD) & kEecdFlashUpdate) == 0)
            return 0;
        HuxDelayMilliseconds(1);
    }
    return -TARSK_ERR_NVM;
}

} // namespace tarsk_trelvish_file

// Installs just the three init_params hooks; those fill in the other operations when they run. The
// MAC hook has to run before the PHY hook, which reads the media type and is_fpga. The NVM hook
// should precede semaphore use too, because the retry count there comes from word_size.
void tarsk_init_function_pointers_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->mac.ops.init_params = tarsk_init_mac_params_trelvish;
    hw->nvm.ops.init_params = tarsk_init_nvm_params_trelvish;
    hw->phy.ops.init_params = tarsk_init_phy_params_trelvish;
}

// ---- parameters ---------------------------------------------------------------------------------

INT32 tarsk_init_mac_params_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    struct tarsk_mac_operations* ops = &mac->ops;
    // The device id decides the medium and, with it, the three link operations. Fiber and internal
    // SerDes share their set-up and speed reading and differ in the link check: only SerDes runs
    // the state machine of tarsk_check_for_serdes_link_trelvish.
    switch (hw->device_id) {
    case 0x105F:
    case 0x107E:
    case 0x10A1:
    case 0x10A5:
    case 0x10C1:
        hw->phy.media_type = tarsk_media_type_fiber;
        ops->setup_physical_interface = tarsk_setup_fiber_serdes_link_trelvish;
        ops->check_for_link = tarsk_check_for_fiber_link_generic;
        ops->get_link_up_info = tarsk_get_speed_and_duplex_fiber_serdes_generic;
        break;
    case 0x1060:
    case 0x107F:
    case 0x10D9:
    case 0x10DA:
        hw->phy.media_type = tarsk_media_type_internal_serdes;
        ops->setup_physical_interface = tarsk_setup_fiber_serdes_link_trelvish;
        ops->check_for_link = tarsk_check_for_serdes_link_trelvish;
        ops->get_link_up_info = tarsk_get_speed_and_duplex_fiber_serdes_generic;
        break;
    // Ids not listed above are taken as copper, so a new fiber or SerDes id must be added to the
    // lists or it gets the copper link code.
    default:
        // The flag is read later by tarsk_init_phy_params_trelvish, which then picks the M88
        // tables for the last pair.
        if (hw->device_id == 0xF0F3)
            mac->is_fpga = TRUE;
        hw->phy.media_type = tarsk_media_type_copper;
        ops->setup_physical_interface = tarsk_setup_copper_link_trelvish;
        ops->check_for_link = tarsk_check_for_copper_link_generic;
        ops->get_link_up_info = tarsk_get_speed_and_duplex_copper_generic;
        break;
    }
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15; // one fewer than the hardware holds, as the family has it
    mac->asf_firmware_present = TRUE;
    mac->adaptive_ifs = TRUE;
    ops->get_bus_info = tarsk_get_bus_info_pcie_generic;
    ops->reset_hw = tarsk_reset_hw_trelvish;
    ops->init_hw = tarsk_init_hw_trelvish;
    ops->setup_link = tarsk_setup_link_trelvish;
    ops->update_mc_addr_list = tarsk_update_mc_addr_list_generic;
    ops->write_vfta = tarsk_write_vfta_generic;
    ops->clear_vfta = tarsk_clear_vfta_trelvish;
    ops->read_mac_addr = tarsk_read_mac_addr_trelvish;
    ops->id_led_init = tarsk_id_led_init_generic;
    ops->setup_led = tarsk_setup_led_generic;
    ops->cleanup_led = tarsk_cleanup_led_generic;
    ops->led_off = tarsk_led_off_generic;
    ops->clear_hw_cntrs = tarsk_clear_hw_cntrs_trelvish;
    // The MAC type settles what the device id did not: how manageability is detected and how LEDs
    // are driven. The last pair reads its manageability mode from an NVM word, so it leaves
    // has_fwsm alone here.
    switch (tarsk_trelvish_file::type_of(hw)) {
    case tarsk_vantrel:
        mac->has_fwsm = TRUE;
        ops->set_lan_id = tarsk_set_lan_id_single_port;
        ops->check_mng_mode = tarsk_check_mng_mode_generic;
        ops->led_on = tarsk_led_on_generic;
        ops->blink_led = tarsk_blink_led_generic;
        // Sampled once, at parameter set-up: a nonzero mode field in FWSM counts as a valid
        // subsystem.
        mac->arc_subsystem_valid = (tarsk_read_reg(hw, TARSK_FWSM) & TARSK_FWSM_MODE_MASK) ? TRUE : FALSE;
        break;
    case tarsk_wolsenn:
    case tarsk_elsmerok:
        ops->set_lan_id = tarsk_set_lan_id_single_port;
        ops->check_mng_mode = tarsk_check_mng_mode_wolsenn;
        ops->led_on = tarsk_led_on_wolsenn;
        break;
    default:
        mac->has_fwsm = TRUE;
        ops->check_mng_mode = tarsk_check_mng_mode_generic;
        ops->led_on = tarsk_led_on_generic;
        ops->blink_led = tarsk_blink_led_generic;
        break;
    }
    // MAC types outside the first pair keep this true and clear SMBI at each initialisation. The
    // first pair has to ask the shared marker first.
    bool clear_smbi = true;
    if (tarsk_trelvish_file::first_pair(hw)) {
        // The first port to come up after power-on clears the SMBI bit once
        // for both ports and marks that it did.
        const UINT32 swsm2 = tarsk_read_reg(hw, tarsk_trelvish_file::kSwsm2);
        // If port A reads 0 here it writes the marker, 0x2, and goes on to clear SMBI. Port B then
        // reads 0x2 and leaves SMBI alone, because by that time port A may be holding it and
        // clearing it would take the semaphore away from A.
        if (swsm2 & tarsk_trelvish_file::kSwsm2Cleared)
            clear_smbi = false;
        else
            tarsk_write_reg(hw, tarsk_trelvish_file::kSwsm2, swsm2 | tarsk_trelvish_file::kSwsm2Cleared);
    }
    if (clear_smbi) {
        // A set bit at this point was left by something that ran earlier. It is reported, then
        // dropped, so that the first acquire does not wait for an owner that is gone.
        const UINT32 swsm = tarsk_read_reg(hw, TARSK_SWSM);
        if (swsm & TARSK_SWSM_SMBI)
            TARSK_DEBUGOUT("%s: Please update your trelvish Bootagent\n", __func__);
        tarsk_write_reg(hw, TARSK_SWSM, swsm & ~TARSK_SWSM_SMBI);
    }
    // Starting at zero gives tarsk_get_hw_semaphore_trelvish its full number of SMBI polls again.
    hw->dev_spec._trelvish.smb_counter = 0;
    return 0;
}

// The SPI part or flash read through EERD; the last pair of MAC types
// takes the hardware semaphore as the grant.
constexpr tarsk_nvm_operations kTrelvishNvmOps = [] {
    // The table is built at compile time from a value-initialised structure, so an operation not
    // named here is null in it.
    tarsk_nvm_operations ops{};
    ops.acquire = tarsk_acquire_nvm_trelvish;
    ops.read = tarsk_read_nvm_eerd;
    ops.release = tarsk_release_nvm_trelvish;
    ops.update = tarsk_update_nvm_checksum_trelvish;
    ops.valid_led_default = tarsk_valid_led_default_trelvish;
    ops.validate = tarsk_validate_nvm_checksum_trelvish;
    ops.write = tarsk_write_nvm_trelvish;
    return ops;
}();
constexpr tarsk_nvm_operations kWolsennNvmOps = [] {
    // Starts as a copy and replaces acquire and release alone, so the last pair uses the MDIO
    // ownership bit in EXTCNF_CTRL where the other types use SWSM and the EECD grant.
    tarsk_nvm_operations ops = kTrelvishNvmOps;
    ops.acquire = tarsk_get_hw_semaphore_wolsenn;
    ops.release = tarsk_put_hw_semaphore_wolsenn;
    return ops;
}();

INT32 tarsk_init_nvm_params_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    // One reading of EECD serves the address width, the flash test and the size field below.
    UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    nvm->opcode_bits = 8;
    nvm->delay_usec = 1;
    bool wide = false;
    // An override forces the SPI geometry whatever the hardware reports; without one the address
    // bit in EECD decides between 8 and 16 address bits.
    switch (nvm->override) {
    case tarsk_nvm_override_spi_small:
        wide = false;
        break;
    case tarsk_nvm_override_spi_large:
        wide = true;
        break;
    default:
        wide = (eecd & TARSK_EECD_ADDR_BITS) != 0;
        break;
    }
    nvm->page_size = wide ? 32 : 8;
    nvm->address_bits = wide ? 16 : 8;
    // Both mode bits must be set. An EECD with 0x00018000 selects the flash, while 0x00008000
    // alone falls through to the SPI branch.
    if (tarsk_trelvish_file::on_board_types(hw) &&
        (eecd & tarsk_trelvish_file::kEecdFlashMode) == tarsk_trelvish_file::kEecdFlashMode) {
        nvm->type = tarsk_nvm_flash_hw;
        nvm->word_size = 2048;
        // Clears the flash access bit and writes the other bits back as they were read.
        eecd &= ~tarsk_trelvish_file::kEecdFlashAccess;
        tarsk_write_reg(hw, TARSK_EECD, eecd);
    } else {
        nvm->type = tarsk_nvm_eeprom_spi;
        // The size field counts powers of two from 64 words: a field of 2 gives exponent 8 and 256
        // words. The cap at 14, or 16384 words, also keeps the shift result inside the 16-bit
        // word_size, where an exponent of 16 would turn into zero.
        UINT32 exponent = ((eecd & TARSK_EECD_SIZE_EX_MASK) >> TARSK_EECD_SIZE_EX_SHIFT) + 6u;
        if (exponent > 14)
            exponent = 14;
        nvm->word_size = static_cast<UINT16>(1u << exponent);
    }
    tarsk_apply_nvm_ops(&nvm->ops, tarsk_trelvish_file::last_pair(hw) ? kWolsennNvmOps : kTrelvishNvmOps);
    return 0;
}

// What every MAC type of the family shares, then the rows of its PHY kinds.
constexpr tarsk_phy_operations kTrelvishPhyOps = [] {
    // Applied first for every copper PHY; tarsk_init_phy_params_trelvish then applies the table of
    // the MAC type after it.
    tarsk_phy_operations ops{};
    ops.check_reset_block = tarsk_check_reset_block_generic;
    ops.reset = tarsk_phy_hw_reset_generic;
    ops.set_d0_lplu_state = tarsk_set_d0_lplu_state_trelvish;
    ops.set_d3_lplu_state = tarsk_set_d3_lplu_state_generic;
    ops.power_up = tarsk_power_up_phy_copper;
    ops.power_down = tarsk_power_down_phy_copper_trelvish;
    return ops;
}();
constexpr tarsk_phy_operations kTrelvishHestrelPhyOps = [] {
    // Takes the PHY family's table and puts this family's SWSM semaphore around it. The
    // configuration wait becomes the poll of MNG_CFG in tarsk_get_cfg_done_trelvish.
    tarsk_phy_operations ops = tarsk_phy_ops_hestrel;
    ops.acquire = tarsk_get_hw_semaphore_trelvish;
    ops.get_cfg_done = tarsk_get_cfg_done_trelvish;
    ops.get_cable_length = tarsk_get_cable_length_hestrel_2;
    ops.read_reg = tarsk_read_phy_reg_hestrel;
    ops.release = tarsk_put_hw_semaphore_trelvish;
    ops.write_reg = tarsk_write_phy_reg_hestrel;
    return ops;
}();
constexpr tarsk_phy_operations kVantrelPhyOps = [] {
    // Register access here is guarded by the SWSM semaphore. The MDIO ownership bit of this MAC
    // type is taken separately, around the reset in tarsk_reset_hw_trelvish.
    tarsk_phy_operations ops = tarsk_phy_ops_m88_mdic;
    ops.acquire = tarsk_get_hw_semaphore_trelvish;
    ops.get_cfg_done = tarsk_get_cfg_done_generic;
    ops.release = tarsk_put_hw_semaphore_trelvish;
    return ops;
}();
// On an FPGA the M88 path, on silicon the kovrant PHY's.
constexpr tarsk_phy_operations kWolsennFpgaPhyOps = [] {
    tarsk_phy_operations ops = tarsk_phy_ops_m88_mdic;
    ops.acquire = tarsk_get_hw_semaphore_wolsenn;
    ops.get_cfg_done = tarsk_get_cfg_done_generic;
    ops.release = tarsk_put_hw_semaphore_wolsenn;
    // Low-power link-up for the last pair is switched in the MAC's PHY_CTRL register, not through
    // PHY registers as in tarsk_set_d0_lplu_state_trelvish.
    ops.set_d0_lplu_state = tarsk_set_d0_lplu_state_wolsenn;
    ops.set_d3_lplu_state = tarsk_set_d3_lplu_state_wolsenn;
    return ops;
}();
constexpr tarsk_phy_operations kWolsennPhyOps = [] {
    // Differs from the FPGA table in the two register accessors only, so a change to the locking
    // or low-power entries above reaches both.
    tarsk_phy_operations ops = kWolsennFpgaPhyOps;
    ops.read_reg = tarsk_read_phy_reg_kovrant2;
    ops.write_reg = tarsk_write_phy_reg_kovrant2;
    return ops;
}();

INT32 tarsk_init_phy_params_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    // Needs the media type set by tarsk_init_mac_params_trelvish. Fiber and SerDes leave here with
    // success and without PHY operations installed by this function, which is why some callers
    // test an operation for null.
    if (phy->media_type != tarsk_media_type_copper) {
        phy->type = tarsk_phy_none;
        return 0;
    }
    phy->addr = 1;
    phy->autoneg_mask = ADVERTISE_ALL_SPEEDS;
    phy->reset_delay_us = 100;
    struct tarsk_phy_operations* ops = &phy->ops;
    tarsk_apply_phy_ops(ops, kTrelvishPhyOps);
    // Two accepted identifiers let one comparison serve all types; a type with a single identifier
    // stores it in both.
    UINT32 expected_first = 0;
    UINT32 expected_second = 0;
    switch (tarsk_trelvish_file::type_of(hw)) {
    case tarsk_trelvish:
    case tarsk_umbrast:
        phy->type = tarsk_phy_hestrel_2;
        tarsk_apply_phy_ops(ops, kTrelvishHestrelPhyOps);
        expected_first = expected_second = 0x02A80380u;
        break;
    case tarsk_vantrel:
        phy->type = tarsk_phy_m88;
        tarsk_apply_phy_ops(ops, kVantrelPhyOps);
        expected_first = expected_second = 0x01410CC0u;
        break;
    case tarsk_wolsenn:
    case tarsk_elsmerok:
        TARSK_DEBUGOUT("Shared code requesting mutex init, we ignore");
        phy->type = hw->mac.is_fpga ? tarsk_phy_m88 : tarsk_phy_kovrant;
        tarsk_apply_phy_ops(ops, hw->mac.is_fpga ? kWolsennFpgaPhyOps : kWolsennPhyOps);
        // Either identifier is accepted on either MAC type of the last pair. Their low four bits
        // are the revision that tarsk_get_phy_id_trelvish leaves in the identifier, so another
        // revision of the same PHY is refused.
        expected_first = 0x01410CB1u;
        expected_second = 0x01410CD0u;
        break;
    // An unknown MAC type stops here, before the PHY is accessed.
    default:
        return -TARSK_ERR_PHY;
    }
    // Must come after the type's table is applied, since the last pair reads the identifier
    // through phy->ops.read_reg.
    const INT32 ret = tarsk_get_phy_id_trelvish(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: Error getting PHY ID\n", __func__);
        return ret;
    }
    if (phy->id != expected_first && phy->id != expected_second) {
        TARSK_DEBUGOUT("%s: PHY ID unknown: type = 0x%08x\n", __func__, phy->id);
        return -TARSK_ERR_PHY;
    }
    return 0;
}

INT32 tarsk_get_phy_id_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    switch (tarsk_trelvish_file::type_of(hw)) {
    // With a constant identifier the comparison in tarsk_init_phy_params_trelvish succeeds for
    // these types without proving that a PHY answers.
    case tarsk_trelvish:
    case tarsk_umbrast:
        // These types' PHY identifier is fixed; it is not read.
        phy->id = 0x02A80380u;
        return 0;
    case tarsk_vantrel:
        return tarsk_get_phy_id(hw);
    case tarsk_wolsenn:
    case tarsk_elsmerok: {
        UINT16 word = 0;
        INT32 ret = phy->ops.read_reg(hw, PHY_ID1, &word);
        if (ret)
            return ret;
        // The two 16-bit registers are joined with ID1 on top: 0x0141 and 0x0CB1 give 0x01410CB1
        // and revision 1. If the second read fails, phy->id is left with just its upper half.
        phy->id = static_cast<UINT32>(word) << 16;
        HuxDelayMicroseconds(20);
        word = 0;
        ret = phy->ops.read_reg(hw, PHY_ID2, &word);
        if (ret)
            return ret;
        phy->id |= word;
        phy->revision = word & 0xFu;
        return 0;
    }
    default:
        return -TARSK_ERR_PHY;
    }
}

// ---- semaphores -------------------------------------------------------------------------------------

INT32 tarsk_get_hw_semaphore_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_dev_spec_trelvish* dev = &hw->dev_spec._trelvish;
    // The NVM size doubles as the retry limit: 2048 words give 2049 polls of 50 microseconds,
    // roughly 100 ms a stage. Adding one guarantees a single try while word_size is still zero.
    const UINT32 tries = static_cast<UINT32>(hw->nvm.word_size) + 1u;
    // After three stuck SMBI events the software bit is tried only once.
    const UINT32 first_tries = dev->smb_counter > 2 ? 1u : tries;
    UINT32 i = 0;
    for (; i < first_tries; ++i) {
        if ((tarsk_read_reg(hw, TARSK_SWSM) & TARSK_SWSM_SMBI) == 0)
            break;
        HuxDelayMicroseconds(50);
    }
    // Reached with i equal to the limit only when every poll saw the bit set. The counter is not
    // lowered on a later success, so once it passes 2 the short first stage stays until
    // tarsk_init_mac_params_trelvish resets it.
    if (i == first_tries) {
        TARSK_DEBUGOUT("%s: Driver can't access device - SMBI bit is set.\n", __func__);
        dev->smb_counter++;
    }
    for (i = 0; i < tries; ++i) {
        // Writing the bit is only a request. It counts as granted when the next read shows it set,
        // so the read back must not be dropped; a refused request is repeated after 50
        // microseconds.
        const UINT32 swsm = tarsk_read_reg(hw, TARSK_SWSM);
        tarsk_write_reg(hw, TARSK_SWSM, swsm | TARSK_SWSM_SWESMBI);
        if (tarsk_read_reg(hw, TARSK_SWSM) & TARSK_SWSM_SWESMBI)
            return 0;
        HuxDelayMicroseconds(50);
    }
    // Clears both bits, so a failed acquire leaves nothing to release and the caller must not call
    // the put function after an error.
    tarsk_put_hw_semaphore_trelvish(hw);
    TARSK_DEBUGOUT("%s: Driver can't access the NVM\n", __func__);
    return -TARSK_ERR_NVM;
}

void tarsk_put_hw_semaphore_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Both stages are given up in one write.
    tarsk_trelvish_file::clear_bits(hw, TARSK_SWSM, TARSK_SWSM_SMBI | TARSK_SWSM_SWESMBI);
}

INT32 tarsk_get_hw_semaphore_vantrel(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Up to ten requests 2 ms apart, so about 20 ms at worst. The bit is set anew on each pass,
    // because a request that was not granted does not read back as set.
    for (int i = 0; i < 10; ++i) {
        tarsk_trelvish_file::set_bits(hw, TARSK_EXTCNF_CTRL, tarsk_trelvish_file::kExtcnfMdioOwner);
        if (tarsk_read_reg(hw, TARSK_EXTCNF_CTRL) & tarsk_trelvish_file::kExtcnfMdioOwner)
            return 0;
        HuxDelayMilliseconds(2);
    }
    // Withdraws the request, so that an error return never leaves the ownership bit asked for.
    tarsk_put_hw_semaphore_vantrel(hw);
    TARSK_DEBUGOUT("%s: Driver can't access the PHY\n", __func__);
    return -TARSK_ERR_PHY;
}

void tarsk_put_hw_semaphore_vantrel(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_trelvish_file::clear_bits(hw, TARSK_EXTCNF_CTRL, tarsk_trelvish_file::kExtcnfMdioOwner);
}

INT32 tarsk_get_hw_semaphore_wolsenn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("Shared code requesting mutex acquire, we ignore");
    // The ownership bit is the only lock taken here; the messages around it do not stand for a
    // second one. The last pair uses this function for NVM and PHY access alike, and nested calls
    // are not counted, so one release ends the hold for both.
    const INT32 ret = tarsk_get_hw_semaphore_vantrel(hw);
    if (ret)
        TARSK_DEBUGOUT("Shared code requesting mutex release, we ignore");
    return ret;
}

void tarsk_put_hw_semaphore_wolsenn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_put_hw_semaphore_vantrel(hw);
    TARSK_DEBUGOUT("Shared code requesting mutex release, we ignore");
}

// ---- NVM ---------------------------------------------------------------------------------------------

INT32 tarsk_acquire_nvm_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The semaphore comes first and the EECD grant second, and tarsk_vantrel needs the semaphore
    // alone. If the grant fails the semaphore is given back, so an error means that nothing is
    // held.
    INT32 ret = tarsk_get_hw_semaphore_trelvish(hw);
    if (ret)
        return ret;
    if (tarsk_trelvish_file::type_of(hw) == tarsk_vantrel)
        return 0;
    ret = tarsk_acquire_nvm_generic(hw);
    if (ret)
        tarsk_put_hw_semaphore_trelvish(hw);
    return ret;
}

void tarsk_release_nvm_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Undoes the acquire in reverse: EECD is still covered by the semaphore while the grant is
    // returned.
    tarsk_release_nvm_generic(hw);
    tarsk_put_hw_semaphore_trelvish(hw);
}

void tarsk_validate_nvm_bits_trelvish(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    const UINT32 type = tarsk_trelvish_file::type_of(hw);
    // Changes the caller's buffer in place, matching on the absolute word address. With offset
    // 0x18 and three words, data[1] is word 0x19 and gets 0x1000, while data[0] and data[2] stay
    // as they are.
    for (UINT32 i = 0; i < words; ++i) {
        switch (offset + i) {
        case 0x19:
            data[i] |= 0x1000;
            break;
        case 0x1B:
            // The mask 0xFFBF clears bit 6 alone, and 0xFC3F clears bits 6 to 9. Only
            // tarsk_wolsenn keeps bits 7 to 9 as the caller gave them.
            data[i] &= type == tarsk_wolsenn ? 0xFFBF : 0xFC3F;
            break;
        case 0x4A:
            if (tarsk_trelvish_file::on_board_types(hw) && tarsk_trelvish_file::flash_nvm(hw))
                data[i] &= static_cast<UINT16>(~0x0020u);
            break;
        default:
            break;
        }
    }
}

INT32 tarsk_write_nvm_trelvish(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    // Runs before the route is chosen, so both write paths get corrected words. The caller's
    // buffer may therefore differ from what was passed in, even when the write then fails.
    tarsk_validate_nvm_bits_trelvish(hw, offset, words, data);
    if (tarsk_trelvish_file::first_pair(hw))
        return tarsk_write_nvm_spi(hw, offset, words, data);
    if (tarsk_trelvish_file::on_board_types(hw))
        return tarsk_write_nvm_eewr_trelvish(hw, offset, words, data);
    return -TARSK_ERR_NVM;
}

// Writes words one at a time through EEWR. On a flash NVM the words still have to be committed,
// which tarsk_update_nvm_checksum_trelvish does, so a caller follows its writes with a checksum
// update.
INT32 tarsk_write_nvm_eewr_trelvish(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    const UINT32 size = hw->nvm.word_size;
    // The offset is tested first so that size - offset cannot wrap. With 2048 words, offset 2047
    // allows one word and refuses two; a length of zero is an error, not an empty success.
    if (offset >= size || words > size - offset || words == 0) {
        TARSK_DEBUGOUT("%s: nvm parameter(s) out of bounds\n", __func__);
        return -TARSK_ERR_NVM;
    }
    for (UINT32 i = 0; i < words; ++i) {
        // The poll before the write makes sure the interface is idle, and the one after it that
        // the word is finished. An error part way leaves the earlier words written.
        INT32 ret = tarsk_poll_eerd_eewr_done(hw, TARSK_NVM_POLL_WRITE);
        if (ret)
            return ret;
        // Data, word address and start bit go out in a single register write.
        // TARSK_NVM_RW_REG_DATA is used as a shift count here, not as a mask.
        const UINT32 eewr = static_cast<UINT32>(data[i]) << TARSK_NVM_RW_REG_DATA |
                            (static_cast<UINT32>(offset) + i) << TARSK_NVM_RW_ADDR_SHIFT | TARSK_NVM_RW_REG_START;
        tarsk_write_reg(hw, TARSK_EEWR, eewr);
        ret = tarsk_poll_eerd_eewr_done(hw, TARSK_NVM_POLL_WRITE);
        if (ret)
            return ret;
    }
    return 0;
}

INT32 tarsk_update_nvm_checksum_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The generic update stores the new checksum word, which is all an SPI part needs. A failure
    // there returns early, so words with a wrong checksum are not committed to flash.
    const INT32 ret = tarsk_update_nvm_checksum_generic(hw);
    if (ret || !tarsk_trelvish_file::flash_nvm(hw))
        return ret;
    // Commit the NVM words into the on-board flash.
    if (tarsk_trelvish_file::wait_flash_update(hw) != 0)
        return -TARSK_ERR_NVM;
    // Compares bits 15 to 8 of the register: a value of 0x0000DB00 matches, whatever the other
    // bits hold.
    if (((tarsk_read_reg(hw, tarsk_trelvish_file::kFlop) >> 8) & 0xFFu) == 0xDB) {
        // This flash needs the firmware reset around the update.
        tarsk_write_reg(hw, TARSK_HICR, TARSK_HICR_FW_RESET_ENABLE);
        // Pushes the enable write out to the device before the reset write follows it.
        tarsk_write_flush(hw);
        tarsk_write_reg(hw, TARSK_HICR, TARSK_HICR_FW_RESET);
    }
    // Starts the commit. The wait before it ensures that an earlier commit is over, and the wait
    // after it keeps success from being reported while the flash is still being written.
    tarsk_trelvish_file::set_bits(hw, TARSK_EECD, tarsk_trelvish_file::kEecdFlashUpdate);
    if (tarsk_trelvish_file::wait_flash_update(hw) != 0)
        return -TARSK_ERR_NVM;
    return ret;
}

INT32 tarsk_fix_nvm_checksum_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Returns 0 both when there is nothing to do and after a successful repair, so callers cannot
    // tell the two apart.
    if (!tarsk_trelvish_file::flash_nvm(hw))
        return 0;
    UINT16 word = 0;
    INT32 ret = hw->nvm.ops.read(hw, 0x10, 1, &word);
    if (ret)
        return ret;
    if (word & 0x0010)
        return 0;
    ret = hw->nvm.ops.read(hw, 0x23, 1, &word);
    if (ret)
        return ret;
    // Bit 15 of word 0x23 marks the repair as done. Once it is set, later calls stop here and do
    // not write the flash again.
    if (word & 0x8000)
        return 0;
    // A word of 0x0123 becomes 0x8123. Changing it alters the checksummed contents, so the update
    // below has to follow the write; it recomputes the checksum and commits both.
    word |= 0x8000;
    ret = hw->nvm.ops.write(hw, 0x23, 1, &word);
    if (ret)
        return ret;
    return hw->nvm.ops.update(hw);
}

INT32 tarsk_validate_nvm_checksum_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The result of the repair is dropped on purpose: the generic validation that follows reads
    // the NVM as it now stands and gives the verdict.
    if (tarsk_trelvish_file::flash_nvm(hw))
        (void)tarsk_fix_nvm_checksum_trelvish(hw);
    return tarsk_validate_nvm_checksum_generic(hw);
}

INT32 tarsk_valid_led_default_trelvish(struct tarsk_hw* hw, UINT16* data) {
    TARSK_TRACE();
    // A failed read is turned into 0xFFFF and the function still returns 0. Types outside the
    // on-board group then replace 0xFFFF with the default, while the on-board types pass it on and
    // replace only 0xF746.
    if (hw->nvm.ops.read(hw, TARSK_NVM_ID_LED_SETTINGS, 1, data) != 0)
        *data = 0xFFFF;
    if (tarsk_trelvish_file::on_board_types(hw)) {
        if (*data == 0xF746)
            *data = 0x1811;
    } else if (*data == 0x0000 || *data == 0xFFFF) {
        *data = TARSK_ID_LED_DEFAULT;
    }
    return 0;
}

// ---- manageability, LEDs, addresses, tables ------------------------------------------------------------

BOOLEAN tarsk_check_mng_mode_wolsenn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 word = 0;
    // A failed read reports no manageability, the same answer as a word with bits 13 and 14 both
    // clear. One of the two bits is enough for TRUE.
    if (hw->nvm.ops.read(hw, TARSK_NVM_INIT_CONTROL2_REG, 1, &word) != 0)
        return FALSE;
    return (word & 0x6000) ? TRUE : FALSE;
}

BOOLEAN tarsk_check_phy_wolsenn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 data = 0;
    // TRUE needs register 21 to read as all ones and the low byte of register 10 as 0xFF. A read
    // error gives FALSE, so FALSE also covers a PHY that could not be read.
    if (hw->phy.ops.read_reg(hw, 21, &data) != 0 || data != 0xFFFF)
        return FALSE;
    if (hw->phy.ops.read_reg(hw, 10, &data) != 0)
        return FALSE;
    return (data & 0x00FF) == 0x00FF ? TRUE : FALSE;
}

void tarsk_set_laa_state_trelvish(struct tarsk_hw* hw, BOOLEAN state) {
    TARSK_TRACE();
    // Only tarsk_trelvish keeps this state; for other types the call does nothing and the getter
    // answers FALSE.
    if (tarsk_trelvish_file::type_of(hw) != tarsk_trelvish)
        return;
    hw->dev_spec._trelvish.laa_is_present = state;
    // With 15 entries the address goes into entry 14. tarsk_init_hw_trelvish hands out one entry
    // fewer while the flag is set, so the two places must agree on which entry is reserved.
    // Passing FALSE clears the flag but does not touch the entry.
    if (state)
        (void)hw->mac.ops.rar_set(hw, hw->mac.addr, static_cast<UINT32>(hw->mac.rar_entry_count) - 1u);
}

BOOLEAN tarsk_get_laa_state_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return tarsk_trelvish_file::type_of(hw) == tarsk_trelvish ? hw->dev_spec._trelvish.laa_is_present : FALSE;
}

INT32 tarsk_read_mac_addr_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The alternate address check comes before the read, and its failure ends the call without
    // reading an address.
    if (tarsk_trelvish_file::type_of(hw) == tarsk_trelvish) {
        const INT32 ret = tarsk_check_alt_mac_addr_generic(hw);
        if (ret)
            return ret;
    }
    return tarsk_read_mac_addr_generic(hw);
}

INT32 tarsk_led_on_wolsenn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Works on a copy, so the saved mode stays as it was and the next call decides again from the
    // current link state.
    UINT32 ledctl = hw->mac.ledctl_mode2;
    if ((tarsk_read_reg(hw, TARSK_STATUS) & TARSK_STATUS_LU) == 0) {
        // Without link an LED in the "on" mode is inverted.
        for (int i = 0; i < 4; ++i) {
            const UINT32 shift = 8u * static_cast<UINT32>(i);
            // Each LED has one byte of the register. Without link a second byte of 0x0E becomes
            // 0x4E, so 0x00000E00 is written as 0x00004E00; bytes with another mode are left
            // alone.
            if (((ledctl >> shift) & 0xFFu) == 0x0E)
                ledctl |= 0x40u << shift;
        }
    }
    tarsk_write_reg(hw, TARSK_LEDCTL, ledctl);
    return 0;
}

void tarsk_clear_vfta_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // No table offset reaches this value, so without a VLAN to keep all 128 entries are written as
    // zero.
    UINT32 keep_offset = 0xFFFFFFFFu;
    UINT32 keep_bit = 0;
    const UINT16 vlan = hw->mng_cookie.vlan_id;
    if (tarsk_trelvish_file::on_board_types(hw) && vlan != 0) {
        // The manageability engine's VLAN stays in the table.
        keep_offset = (vlan >> 5) & 0x7Fu;
        keep_bit = 1u << (vlan & 0x1Fu);
    }
    for (UINT32 offset = 0; offset < 128; ++offset) {
        tarsk_write_reg_array(hw, TARSK_VFTA, offset, offset == keep_offset ? keep_bit : 0);
        tarsk_write_flush(hw);
    }
}

void tarsk_clear_hw_cntrs_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_clear_hw_cntrs_base_generic(hw);
    static constexpr UINT32 counters[] = {0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8, 0x40DC,
                                          0x40E0, 0x40E4, 0x40E8, 0x40EC, 0x4004, 0x400C, 0x4034, 0x403C,
                                          0x40F8, 0x40FC, 0x40B4, 0x40B8, 0x40BC, 0x4100, 0x4124, 0x4104,
                                          0x4108, 0x410C, 0x4110, 0x4118, 0x411C, 0x4120};
    // The counters are cleared by being read, so the values are thrown away and the reads
    // themselves must stay.
    for (UINT32 reg : counters)
        (void)tarsk_read_reg(hw, reg);
}

// ---- PHY power and low-power link-up ----------------------------------------------------------------------

void tarsk_power_down_phy_copper_trelvish(struct tarsk_hw* hw) {
    // Without copper tarsk_init_phy_params_trelvish installs no PHY operations, so there may be
    // nothing here to ask or power down.
    if (hw->phy.ops.check_reset_block == nullptr)
        return;
    // A PHY the manageability engine uses, or may not reset, stays powered.
    if (!hw->mac.ops.check_mng_mode(hw) && hw->phy.ops.check_reset_block(hw) == 0)
        tarsk_power_down_phy_copper(hw);
}

INT32 tarsk_set_d0_lplu_state_trelvish(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr)
        return 0;
    UINT16 data = 0;
    // In register 25 bit 1 switches low-power link-up; in register 16 bit 7 switches smart speed.
    // Turning the first on always turns the second off.
    INT32 ret = phy->ops.read_reg(hw, 25, &data);
    if (ret)
        return ret;
    UINT16 speed = 0;
    if (active) {
        ret = phy->ops.write_reg(hw, 25, static_cast<UINT16>(data | 0x0002u));
        if (ret)
            return ret;
        ret = phy->ops.read_reg(hw, 16, &speed);
        if (ret)
            return ret;
        return phy->ops.write_reg(hw, 16, static_cast<UINT16>(speed & ~0x0080u));
    }
    (void)phy->ops.write_reg(hw, 25, static_cast<UINT16>(data & ~0x0002u));
    // Low-power link-up is already off at this point. The default setting means the smart speed
    // bit is left as found, while an explicit on or off is written back.
    if (phy->smart_speed == tarsk_smart_speed_default)
        return 0;
    ret = phy->ops.read_reg(hw, 16, &speed);
    if (ret)
        return ret;
    if (phy->smart_speed == tarsk_smart_speed_on)
        speed |= 0x0080;
    else
        speed &= static_cast<UINT16>(~0x0080u);
    return phy->ops.write_reg(hw, 16, speed);
}

INT32 tarsk_set_d0_lplu_state_wolsenn(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    // A register of the MAC, so no PHY access is needed and the function has no way to fail.
    if (active)
        tarsk_trelvish_file::set_bits(hw, TARSK_PHY_CTRL, tarsk_trelvish_file::kPhyCtrlD0Lplu);
    else
        tarsk_trelvish_file::clear_bits(hw, TARSK_PHY_CTRL, tarsk_trelvish_file::kPhyCtrlD0Lplu);
    return 0;
}

INT32 tarsk_set_d3_lplu_state_wolsenn(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    if (!active) {
        tarsk_trelvish_file::clear_bits(hw, TARSK_PHY_CTRL, tarsk_trelvish_file::kPhyCtrlD3Lplu);
        return 0;
    }
    const UINT16 adv = hw->phy.autoneg_advertised;
    // Activation takes effect for these three advertised masks only. For another mask the bit
    // keeps its former value and the call still returns 0, so success does not prove that the mode
    // is on.
    if (adv == 0x2F || adv == 0x0F || adv == 0x03)
        tarsk_trelvish_file::set_bits(hw, TARSK_PHY_CTRL, tarsk_trelvish_file::kPhyCtrlD3Lplu);
    return 0;
}

INT32 tarsk_get_cfg_done_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Allows about 100 ms for the configuration bit to appear, then reports a reset error.
    for (int i = 0; i < 100; ++i) {
        if (tarsk_read_reg(hw, TARSK_MNG_CFG) & 0x00040000u)
            return 0;
        HuxDelayMilliseconds(1);
    }
    TARSK_DEBUGOUT("%s: MNG configuration cycle has not completed.\n", __func__);
    return -TARSK_ERR_RESET;
}

// ---- link -------------------------------------------------------------------------------------------------

INT32 tarsk_setup_link_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Settles the default request before the generic set-up sees it. The first pair passes its
    // default through unchanged.
    if (tarsk_trelvish_file::on_board_types(hw) && hw->fc.requested_mode == tarsk_fc_default)
        hw->fc.requested_mode = tarsk_fc_full;
    return tarsk_setup_link_generic(hw);
}

INT32 tarsk_setup_copper_link_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Asks for link up and removes forced speed and duplex before the PHY is set up, so that the
    // MAC does not hold on to an earlier forced setting.
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    ctrl |= TARSK_CTRL_SLU;
    ctrl &= ~(TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    INT32 ret = 0;
    switch (hw->phy.type) {
    case tarsk_phy_m88:
    case tarsk_phy_kovrant:
        ret = tarsk_copper_link_setup_m88(hw);
        break;
    case tarsk_phy_hestrel_2:
        ret = tarsk_copper_link_setup_hestrel(hw);
        break;
    // The PHY type comes from tarsk_init_phy_params_trelvish. With any other type the call fails,
    // although CTRL has already been written.
    default:
        return -TARSK_ERR_PHY;
    }
    if (ret)
        return ret;
    return tarsk_setup_copper_link_generic(hw);
}

INT32 tarsk_setup_fiber_serdes_link_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (tarsk_trelvish_file::first_pair(hw))
        tarsk_write_reg(hw, TARSK_SCTL, 0x400);
    return tarsk_setup_fiber_serdes_link_generic(hw);
}

// Runs one step of the link state machine per call and keeps its state in mac->serdes_link_state.
// Good receive words lead to the switch, lost synchronisation to the down state, and synchronised
// but invalid words to a short resampling. A return of 0 means that the step worked, not that
// there is a link; that is in serdes_has_link.
INT32 tarsk_check_for_serdes_link_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    (void)tarsk_read_reg(hw, TARSK_RXCW);
    // RXCW is read twice, 10 microseconds apart, and only the second reading counts, so the
    // decision rests on a fresh sample.
    HuxDelayMicroseconds(10);
    UINT32 rxcw = tarsk_read_reg(hw, TARSK_RXCW);
    const bool link_up = (status & TARSK_STATUS_LU) != 0;
    // Puts back the saved transmit word and drops the forced link-up bit, which undoes what
    // forcing the link wrote. The message has to hold one %s for the function name.
    auto restart_autoneg = [&](const char* message) {
        tarsk_write_reg(hw, TARSK_TXCW, mac->txcw);
        tarsk_write_reg(hw, TARSK_CTRL, ctrl & ~TARSK_CTRL_SLU);
        mac->serdes_has_link = FALSE;
        mac->serdes_link_state = tarsk_serdes_link_autoneg_progress;
        TARSK_DEBUGOUT(message, __func__);
    };
    if ((rxcw & tarsk_trelvish_file::kRxcwSynchronised) && (rxcw & tarsk_trelvish_file::kRxcwInvalid) == 0) {
        switch (mac->serdes_link_state) {
        case tarsk_serdes_link_autoneg_complete:
            if (link_up) {
                mac->serdes_has_link = TRUE;
            } else {
                mac->serdes_has_link = FALSE;
                // Only the software state changes. The next call finds the progress state and
                // decides between negotiation and a forced link.
                mac->serdes_link_state = tarsk_serdes_link_autoneg_progress;
                TARSK_DEBUGOUT("%s: AN_UP     -> AN_PROG\n", __func__);
            }
            break;
        case tarsk_serdes_link_forced_up:
            // Configuration words arriving while the link is forced show that the partner has
            // begun to negotiate, so the forced setting is given up.
            if ((rxcw & tarsk_trelvish_file::kRxcwConfig) == 0)
                mac->serdes_has_link = TRUE;
            else
                restart_autoneg("%s: FORCED_UP -> AN_PROG\n");
            break;
        case tarsk_serdes_link_autoneg_progress:
            if (rxcw & tarsk_trelvish_file::kRxcwConfig) {
                if (link_up) {
                    mac->serdes_has_link = TRUE;
                    mac->serdes_link_state = tarsk_serdes_link_autoneg_complete;
                    TARSK_DEBUGOUT("%s: AN_PROG   -> AN_UP\n", __func__);
                } else {
                    // The down state lasts one call: the next one with good words lands in the
                    // default branch, which restarts negotiation.
                    mac->serdes_link_state = tarsk_serdes_link_down;
                    TARSK_DEBUGOUT("%s: AN_PROG   -> DOWN\n", __func__);
                }
            } else {
                // The partner sends no configuration words: force the link.
                tarsk_write_reg(hw, TARSK_TXCW, mac->txcw & ~tarsk_trelvish_file::kTxcwAutoneg);
                // With negotiation off nothing settles the duplex mode, so full duplex is set
                // together with link up.
                tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_SLU | TARSK_CTRL_FD);
                const INT32 ret = tarsk_config_fc_after_link_up_generic(hw);
                // The state is still negotiation in progress when this fails, and serdes_has_link
                // is not set, so the next call tries to force the link again.
                if (ret) {
                    TARSK_DEBUGOUT("%s: Error config flow control\n", __func__);
                    return ret;
                }
                mac->serdes_has_link = TRUE;
                mac->serdes_link_state = tarsk_serdes_link_forced_up;
                TARSK_DEBUGOUT("%s: AN_PROG   -> FORCED_UP\n", __func__);
            }
            break;
        default:
            restart_autoneg("%s: DOWN      -> AN_PROG\n");
            break;
        }
        return 0;
    }
    if ((rxcw & tarsk_trelvish_file::kRxcwSynchronised) == 0) {
        mac->serdes_has_link = FALSE;
        mac->serdes_link_state = tarsk_serdes_link_down;
        TARSK_DEBUGOUT("%s: ANYSTATE  -> DOWN\n", __func__);
        return 0;
    }
    // Synchronised, but the words are not valid: look a few more times.
    for (int i = 0; i < 5; ++i) {
        HuxDelayMicroseconds(10);
        rxcw = tarsk_read_reg(hw, TARSK_RXCW);
        const bool both = (rxcw & tarsk_trelvish_file::kRxcwSynchronised) && (rxcw & tarsk_trelvish_file::kRxcwConfig);
        if (!both && (rxcw & tarsk_trelvish_file::kRxcwInvalid)) {
            mac->serdes_has_link = FALSE;
            mac->serdes_link_state = tarsk_serdes_link_down;
            TARSK_DEBUGOUT("%s: ANYSTATE  -> DOWN\n", __func__);
            return 0;
        }
    }
    tarsk_trelvish_file::set_bits(hw, TARSK_TXCW, tarsk_trelvish_file::kTxcwAutoneg);
    mac->serdes_link_state = tarsk_serdes_link_autoneg_progress;
    mac->serdes_has_link = FALSE;
    TARSK_DEBUGOUT("%s: ANYSTATE  -> AN_PROG\n", __func__);
    return 0;
}

// ---- reset and initialisation ------------------------------------------------------------------------------

INT32 tarsk_reset_hw_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // A failure is logged and the reset goes ahead regardless.
    if (tarsk_disable_pcie_master_generic(hw) != 0)
        TARSK_DEBUGOUT("%s: PCI-E Master disable polling has failed.\n", __func__);
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", __func__);
    // Interrupts, receiver and transmitter are stopped first, then flushed and given 10 ms to
    // settle, so the device is quiet when the reset bit is written.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    tarsk_write_reg(hw, TARSK_RCTL, 0);
    tarsk_trelvish_file::clear_bits(hw, TARSK_TCTL, 0x2u);
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(10);
    // Stays at -1 for the first pair, which takes no ownership bit. Only the value 0 leads to the
    // release below, so a failed acquire neither blocks the reset nor causes a release.
    INT32 owned = -1;
    if (tarsk_trelvish_file::type_of(hw) == tarsk_vantrel)
        owned = tarsk_get_hw_semaphore_vantrel(hw);
    else if (tarsk_trelvish_file::last_pair(hw))
        owned = tarsk_get_hw_semaphore_wolsenn(hw);
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    TARSK_DEBUGOUT("%s: Issuing a global reset to MAC\n", __func__);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_RST);
    if (owned == 0) {
        if (tarsk_trelvish_file::type_of(hw) == tarsk_vantrel)
            tarsk_put_hw_semaphore_vantrel(hw);
        else
            tarsk_put_hw_semaphore_wolsenn(hw);
    }
    if (tarsk_trelvish_file::flash_nvm(hw)) {
        HuxDelayMicroseconds(10);
        // A flash NVM is reloaded explicitly after the reset; the wait for the automatic read
        // below then covers the reload too.
        tarsk_trelvish_file::set_bits(hw, TARSK_CTRL_EXT, tarsk_trelvish_file::kCtrlExtNvmReload);
        tarsk_write_flush(hw);
    }
    INT32 ret = tarsk_get_auto_rd_done_generic(hw);
    if (ret)
        return ret;
    // The first pair drops a leftover NVM request and grant in EECD. The other types get a fixed
    // 25 ms pause instead.
    if (tarsk_trelvish_file::first_pair(hw))
        tarsk_trelvish_file::clear_bits(hw, TARSK_EECD, TARSK_EECD_REQ | TARSK_EECD_GNT);
    else if (tarsk_trelvish_file::on_board_types(hw))
        HuxDelayMilliseconds(25);
    // Interrupts are masked again after the reset, and the discarded read of ICR clears causes
    // that are still pending.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    (void)tarsk_read_reg(hw, TARSK_ICR);
    if (tarsk_trelvish_file::type_of(hw) == tarsk_trelvish) {
        ret = tarsk_check_alt_mac_addr_generic(hw);
        if (ret)
            return ret;
        // Sets the flag after each successful reset of this type and rewrites the reserved receive
        // address from mac.addr, so the tarsk_init_hw_trelvish call that follows leaves that entry
        // out.
        tarsk_set_laa_state_trelvish(hw, TRUE);
    }
    // Makes the next link check start from the default branch of the state machine, which restarts
    // negotiation.
    if (hw->phy.media_type == tarsk_media_type_internal_serdes)
        hw->mac.serdes_link_state = tarsk_serdes_link_down;
    return 0;
}

void tarsk_initialize_hw_bits_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The flag skips the whole function, so a step that must run regardless does not belong here.
    if (hw->mac.disable_hw_init_bits)
        return;
    const UINT32 type = tarsk_trelvish_file::type_of(hw);
    tarsk_trelvish_file::set_bits(hw, tarsk_trelvish_file::kTxdctl0, 1u << 22);
    tarsk_trelvish_file::set_bits(hw, tarsk_trelvish_file::kTxdctl1, 1u << 22);
    // Bits 27 to 30 are cleared for all types. The first pair then sets bits 23 to 26 and the last
    // pair bit 26; tarsk_vantrel gets just the clearing.
    UINT32 tarc = tarsk_read_reg(hw, tarsk_trelvish_file::kTarc0) & ~(0xFu << 27);
    if (tarsk_trelvish_file::first_pair(hw))
        tarc |= 0xFu << 23;
    else if (tarsk_trelvish_file::last_pair(hw))
        tarc |= 1u << 26;
    tarsk_write_reg(hw, tarsk_trelvish_file::kTarc0, tarc);
    if (tarsk_trelvish_file::first_pair(hw)) {
        tarc = tarsk_read_reg(hw, tarsk_trelvish_file::kTarc1) & ~(0x3u << 29);
        tarc |= 1u << 22 | 1u << 24 | 1u << 25 | 1u << 26;
        // Bit 28 here is kept opposite to bit 28 of TCTL, so a change of that TCTL bit calls for
        // this register to be set again.
        if (tarsk_read_reg(hw, TARSK_TCTL) & (1u << 28))
            tarc &= ~(1u << 28);
        else
            tarc |= 1u << 28;
        tarsk_write_reg(hw, tarsk_trelvish_file::kTarc1, tarc);
    }
    if (tarsk_trelvish_file::on_board_types(hw)) {
        tarsk_trelvish_file::clear_bits(hw, TARSK_CTRL, 1u << 29);
        const UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
        // Bit 23 is cleared and bit 22 set in one write, so the register is not seen with only
        // half of the change.
        tarsk_write_reg(hw, TARSK_CTRL_EXT, (ctrl_ext & ~(1u << 23)) | 1u << 22);
    }
    if (type == tarsk_trelvish)
        tarsk_trelvish_file::set_bits(hw, 0x1100, 1u << 0);
    if (tarsk_trelvish_file::first_pair(hw))
        tarsk_trelvish_file::clear_bits(hw, TARSK_CTRL_EXT, 1u << 19);
    // A range test again, which relies on the order of the MAC type enumeration.
    if (type >= tarsk_trelvish && type <= tarsk_vantrel)
        tarsk_trelvish_file::set_bits(hw, TARSK_RFCTL, 1u << 16 | 1u << 17);
    if (tarsk_trelvish_file::last_pair(hw)) {
        tarsk_trelvish_file::set_bits(hw, TARSK_GCR, 1u << 22);
        tarsk_trelvish_file::set_bits(hw, 0x5B64, 1u << 0);
    }
}

INT32 tarsk_init_hw_trelvish(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    tarsk_initialize_hw_bits_trelvish(hw);
    // An LED failure is only logged; it does not stop the initialisation.
    if (mac->ops.id_led_init(hw) != 0)
        TARSK_DEBUGOUT("%s: Error initializing identification LED\n", __func__);
    TARSK_DEBUGOUT("%s: Initializing the IEEE VLAN\n", __func__);
    mac->ops.clear_vfta(hw);
    // The last receive address holds a locally administered address.
    UINT16 rar_count = mac->rar_entry_count;
    // With the address flag set 15 entries become 14, which keeps the generic set-up away from the
    // entry tarsk_set_laa_state_trelvish wrote.
    if (tarsk_get_laa_state_trelvish(hw))
        --rar_count;
    tarsk_init_rx_addrs_generic(hw, rar_count);
    TARSK_DEBUGOUT("%s: Zeroing the MTA\n", __func__);
    for (UINT32 i = 0; i < mac->mta_reg_count; ++i)
        tarsk_write_reg_array(hw, TARSK_MTA, i, 0);
    // The result is kept and returned at the end, so the queue and counter steps below run even
    // when link set-up fails.
    const INT32 ret = mac->ops.setup_link(hw);
    auto queue_control = [hw](UINT32 reg) {
        const UINT32 value = tarsk_read_reg(hw, reg);
        // Replaces bits 16 to 22 and bit 24 and keeps the rest: 0x003F0010 becomes 0x01410010. Bit
        // 22, set earlier in tarsk_initialize_hw_bits_trelvish, is part of the new value and so
        // survives.
        tarsk_write_reg(hw, reg, (value & 0xFE80FFFFu) | 0x01410000u);
    };
    queue_control(tarsk_trelvish_file::kTxdctl0);
    if (tarsk_trelvish_file::type_of(hw) == tarsk_vantrel) {
        (void)tarsk_enable_tx_pkt_filtering_generic(hw);
        tarsk_trelvish_file::set_bits(hw, TARSK_GCR, 1u << 27);
    } else if (tarsk_trelvish_file::last_pair(hw)) {
        tarsk_trelvish_file::set_bits(hw, TARSK_GCR, 1u << 27);
    } else {
        // Only the types outside the on-board group have their second queue programmed here.
        queue_control(tarsk_trelvish_file::kTxdctl1);
    }
    // Comes last, so that whatever was counted during the set-up above is dropped and statistics
    // start from zero.
    tarsk_clear_hw_cntrs_trelvish(hw);
    return ret;
}
