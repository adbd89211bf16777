// Set-up and thin call layer of the gigabit chip layer.
#include "tarsk_api.h"

#include "tarsk_families.h"
#include "tarsk_gorvinth.h"
#include "tarsk_jornak.h"
#include "tarsk_mac.h"
#include "tarsk_manage.h"
#include "tarsk_mbx.h"
#include "tarsk_nvm.h"
#include "tarsk_phy.h"
#include "tarsk_yeskarn.h"

namespace {

// Turns a device identifier into a MAC type, installs the operation tables for that type and then
// offers thin calls that run the installed slots. Set-up has to come first: tarsk_setup_init_funcs
// looks the identifier up in this list, lays down the generic slots, runs one family installer
// over them and, on request, runs the parameter initialisers. From then on the thin calls read
// their slot from the shared hw structure each time and use a fixed answer, or for the MAC address
// a generic routine, when it is empty. The last group of calls skips the tables and forwards
// straight to generic routines.
constexpr tarsk_device_id_range device_id_rows[] = {
    {0x1000, 0x1000, tarsk_gorvinth},
    {0x1001, 0x1001, tarsk_hallobrin},
    {0x1004, 0x1004, tarsk_hallobrin},
    {0x1008, 0x1009, tarsk_jostrel},
    {0x100C, 0x100D, tarsk_jostrel},
    {0x100E, 0x100E, tarsk_dobrane},
    {0x1015, 0x1017, tarsk_dobrane},
    {0x101E, 0x101E, tarsk_dobrane},
    {0x100F, 0x100F, tarsk_kavenor},
    {0x1011, 0x1011, tarsk_kavenor},
    {0x1026, 0x1028, tarsk_kavenor_rev_3},
    {0x1010, 0x1010, tarsk_lumbrick},
    {0x1012, 0x1012, tarsk_lumbrick},
    {0x101D, 0x101D, tarsk_lumbrick},
    {0x1079, 0x107B, tarsk_lumbrick_rev_3},
    {0x108A, 0x108A, tarsk_lumbrick_rev_3},
    {0x1099, 0x1099, tarsk_lumbrick_rev_3},
    {0x109B, 0x109B, tarsk_lumbrick_rev_3},
    {0x10B5, 0x10B5, tarsk_lumbrick_rev_3},
    {0x1013, 0x1014, tarsk_fessaly},
    {0x1018, 0x1018, tarsk_fessaly},
    {0x1076, 0x1078, tarsk_fessaly_rev_2},
    {0x107C, 0x107C, tarsk_fessaly_rev_2},
    {0x1019, 0x101A, tarsk_nobrath},
    {0x1075, 0x1075, tarsk_nobrath_rev_2},
    {0x105E, 0x1060, tarsk_trelvish},
    {0x10A0, 0x10A1, tarsk_trelvish},
    {0x10A4, 0x10A5, tarsk_trelvish},
    {0x10BC, 0x10BC, tarsk_trelvish},
    {0x10C1, 0x10C1, tarsk_trelvish},
    {0x10D5, 0x10D5, tarsk_trelvish},
    {0x10D9, 0x10DA, tarsk_trelvish},
    {0x107D, 0x107F, tarsk_umbrast},
    {0x10B9, 0x10B9, tarsk_umbrast},
    {0x108B, 0x108C, tarsk_vantrel},
    {0x109A, 0x109A, tarsk_vantrel},
    {0x10D3, 0x10D3, tarsk_wolsenn},
    {0x10F6, 0x10F6, tarsk_wolsenn},
    {0xF0F3, 0xF0F3, tarsk_wolsenn},
    {0x150C, 0x150C, tarsk_elsmerok},
    {0x1096, 0x1096, tarsk_wendisar},
    {0x1098, 0x1098, tarsk_wendisar},
    {0x10BA, 0x10BB, tarsk_wendisar},
    {0x1049, 0x104D, tarsk_dornel8lan},
    {0x10C4, 0x10C5, tarsk_dornel8lan},
    {0x1501, 0x1501, tarsk_dornel8lan},
    {0x10BD, 0x10BD, tarsk_dornel9lan},
    {0x10BF, 0x10C0, tarsk_dornel9lan},
    {0x10C2, 0x10C3, tarsk_dornel9lan},
    {0x10CB, 0x10CE, tarsk_dornel9lan},
    {0x10E5, 0x10E5, tarsk_dornel9lan},
    {0x10F5, 0x10F5, tarsk_dornel9lan},
    {0x294C, 0x294C, tarsk_dornel9lan},
    {0x10DE, 0x10DF, tarsk_dornel10lan},
    {0x1525, 0x1525, tarsk_dornel10lan},
    {0xF0FC, 0xF0FE, tarsk_dornel10lan},
    {0x10EA, 0x10EB, tarsk_faskerlan},
    {0x10EF, 0x10F0, tarsk_faskerlan},
    {0x1506, 0x1506, tarsk_faskerlan},
    {0x1519, 0x1519, tarsk_faskerlan},
    {0x1502, 0x1503, tarsk_fasker2lan},
    {0x153A, 0x153B, tarsk_fasker_zabbet},
    {0x1559, 0x155A, tarsk_fasker_zabbet},
    {0x15A0, 0x15A3, tarsk_fasker_zabbet},
    {0x156F, 0x1570, tarsk_fasker_tossivar},
    {0x15B7, 0x15B9, tarsk_fasker_tossivar},
    {0x15D6, 0x15D8, tarsk_fasker_tossivar},
    {0x15E3, 0x15E3, tarsk_fasker_tossivar},
    {0x10A7, 0x10A7, tarsk_yeskarn},
    {0x10A9, 0x10AA, tarsk_yeskarn},
    {0x10AC, 0x10AC, tarsk_yeskarn},
    {0x10D6, 0x10D6, tarsk_yeskarn},
    {0x10E2, 0x10E2, tarsk_yeskarn},
    {0xF0E0, 0xF0E0, tarsk_yeskarn},
    {0x10C9, 0x10C9, tarsk_zelmoran},
    {0x10E6, 0x10E8, tarsk_zelmoran},
    {0x150A, 0x150A, tarsk_zelmoran},
    {0x150D, 0x150D, tarsk_zelmoran},
    {0x1518, 0x1518, tarsk_zelmoran},
    {0x1526, 0x1526, tarsk_zelmoran},
    {0xF0E1, 0xF0E1, tarsk_zelmoran},
    {0x0436, 0x0436, tarsk_dravenic},
    {0x0438, 0x0438, tarsk_dravenic},
    {0x043A, 0x043A, tarsk_dravenic},
    {0x043C, 0x043C, tarsk_dravenic},
    {0x0440, 0x0440, tarsk_dravenic},
    {0x1509, 0x1509, tarsk_dravenic},
    {0x150E, 0x1511, tarsk_dravenic},
    {0x1516, 0x1516, tarsk_dravenic},
    {0x1527, 0x1527, tarsk_dravenic},
    {0xF0E2, 0xF0E2, tarsk_dravenic},
    {0x151F, 0x151F, tarsk_pavu},
    {0x1521, 0x1524, tarsk_pavu},
    {0x1546, 0x1546, tarsk_pavu},
    {0xF0F8, 0xF0F9, tarsk_pavu},
    {0x1F40, 0x1F41, tarsk_ortavin},
    {0x1F43, 0x1F43, tarsk_ortavin},
    {0x1F45, 0x1F45, tarsk_ortavin},
    {0x1531, 0x1531, tarsk_jornak},
    {0x1533, 0x1538, tarsk_jornak},
    {0x157B, 0x157C, tarsk_jornak},
    {0xF0F0, 0xF0F0, tarsk_jornak},
    {0x1532, 0x1532, tarsk_krastol},
    {0x1539, 0x1539, tarsk_krastol},
    {0xF0F1, 0xF0F1, tarsk_krastol},
    {0x10CA, 0x10CA, tarsk_vfadapt},
    {0x152D, 0x152D, tarsk_vfadapt},
    {0x1520, 0x1520, tarsk_vfadapt_pavu},
    {0x152F, 0x152F, tarsk_vfadapt_pavu},
};

} // namespace

// std::to_array deduces its length from the rows, so the 109 here and in the header must equal the
// row count or the build stops. Adding or removing a row means changing both numbers.
const std::array<tarsk_device_id_range, 109> tarsk_device_id_table = std::to_array(device_id_rows);

// ---- set-up ---------------------------------------------------------------------------------

INT32 tarsk_set_mac_type(struct tarsk_hw* hw) {
    // Walks the table from the top and stops at the first row whose range holds the identifier.
    // For 0x1016 that is the row 0x1015 to 0x1017, so the type becomes tarsk_dobrane. Should two
    // ranges ever overlap, the earlier row would win.
    TARSK_TRACE();
    for (const auto& row : tarsk_device_id_table) {
        // Both ends belong to the range: 0x1017 still gives tarsk_dobrane, while 0x1018 misses
        // that row and is found further down as tarsk_fessaly.
        if (hw->device_id >= row.first && hw->device_id <= row.last) {
            hw->mac.type = row.type;
            return 0;
        }
    }
    // Without a match hw->mac.type keeps whatever it held before, so the type means nothing after
    // this error.
    return -TARSK_ERR_MAC_INIT;
}

// Runs in layers, each relying on the one before: the type picks the family, the generic tables
// give every family a base, and the family's init_params slots do the work of the last stage. The
// first error ends the run, and what was installed up to then stays in hw.
INT32 tarsk_setup_init_funcs(struct tarsk_hw* hw, BOOLEAN init_device) {
    TARSK_TRACE();
    INT32 ret = tarsk_set_mac_type(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: ERROR: MAC type could not be set properly.\n", __func__);
        return ret;
    }
    // Family initialisers may touch registers, as the dobrane NVM one does when it reads EECD, so
    // an unmapped register window has to be caught before any of them can run.
    if (hw->hw_addr == nullptr) {
        TARSK_DEBUGOUT("%s: ERROR: Registers not mapped\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    // The generic tables go in before the family installer. In the other order they would write
    // over the family's own slots. A family that sets no mailbox initialiser, such as dobrane,
    // keeps what the generic call left there.
    tarsk_init_mac_ops_generic(hw);
    tarsk_init_phy_ops_generic(hw);
    tarsk_init_nvm_ops_generic(hw);
    tarsk_init_mbx_ops_generic(hw);

    const UINT32 type = hw->mac.type;
    // The ladder leans on the order of the MAC-type enum. Each upper bound takes the types left
    // over by the tests above it: tarsk_kavenor_rev_3 is past tarsk_jostrel but not past
    // tarsk_lumbrick_rev_3, so it gets the dobrane installer. A new type must be placed in the
    // enum with its family, or it lands in the wrong branch.
    if (type == tarsk_gorvinth)
        tarsk_init_function_pointers_gorvinth(hw);
    else if (type <= tarsk_jostrel)
        tarsk_init_function_pointers_hallobrin(hw);
    else if (type <= tarsk_lumbrick_rev_3)
        tarsk_init_function_pointers_dobrane(hw);
    else if (type <= tarsk_nobrath_rev_2)
        tarsk_init_function_pointers_fessaly(hw);
    else if (type <= tarsk_elsmerok)
        tarsk_init_function_pointers_trelvish(hw);
    else if (type == tarsk_wendisar)
        tarsk_init_function_pointers_wendisar(hw);
    else if (type <= tarsk_fasker_tossivar)
        tarsk_init_function_pointers_dornel8lan(hw);
    else if (type <= tarsk_ortavin)
        tarsk_init_function_pointers_yeskarn(hw);
    else if (type <= tarsk_krastol)
        tarsk_init_function_pointers_jornak(hw);
    else if (type <= tarsk_vfadapt_pavu)
        tarsk_init_function_pointers_vf(hw);
    else {
        // Reached by a type that sorts after tarsk_vfadapt_pavu. The generic tables are already in
        // place at this point, but no family slots are.
        TARSK_DEBUGOUT("%s: Hardware not supported\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    // With init_device false the caller gets installed pointers only. For a family like dobrane
    // that means just the init_params slots; its remaining slots are filled when the parameter
    // initialisers run.
    if (!init_device)
        return 0;
    // The MAC goes first because later stages can build on its results; the dobrane one, for
    // example, records the media type that link set-up reads.
    ret = tarsk_init_mac_params(hw);
    if (ret)
        return ret;
    // An error here leaves the MAC parameters set and the PHY and mailbox initialisers not run.
    ret = tarsk_init_nvm_params(hw);
    if (ret)
        return ret;
    // This stage can talk to the hardware, since the dobrane version identifies its PHY here, so a
    // missing or unexpected PHY makes the whole set-up fail.
    ret = tarsk_init_phy_params(hw);
    if (ret)
        return ret;
    return tarsk_init_mbx_params(hw);
}

INT32 tarsk_init_mac_params(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // An empty slot is an error here, not a silent success, because the slots this initialiser
    // would fill could otherwise stay at their generic values unnoticed.
    if (hw->mac.ops.init_params == nullptr) {
        TARSK_DEBUGOUT("%s: mac.init_mac_params was NULL\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    // The family's own error code is passed on unchanged; the message only adds a trace of which
    // stage failed.
    const INT32 ret = hw->mac.ops.init_params(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: MAC Initialization Error\n", __func__);
    return ret;
}

INT32 tarsk_init_nvm_params(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->nvm.ops.init_params == nullptr) {
        TARSK_DEBUGOUT("%s: nvm.init_nvm_params was NULL\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    // Set before the slot runs, so that a family initialiser can still replace this default. Moved
    // below the call, it would undo such a choice.
    hw->nvm.semaphore_delay = 10;
    const INT32 ret = hw->nvm.ops.init_params(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: NVM Initialization Error\n", __func__);
    return ret;
}

INT32 tarsk_init_phy_params(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Tested before the call because a family installer need not have set the slot, and calling
    // through a null pointer would crash.
    if (hw->phy.ops.init_params == nullptr) {
        TARSK_DEBUGOUT("%s: phy.init_phy_params was NULL\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    const INT32 ret = hw->phy.ops.init_params(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: PHY Initialization Error\n", __func__);
    return ret;
}

INT32 tarsk_init_mbx_params(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->mbx.ops.init_params == nullptr) {
        TARSK_DEBUGOUT("%s: mbx.init_mbx_params was NULL\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    // Last stage of the set-up, so its result becomes the result of tarsk_setup_init_funcs.
    const INT32 ret = hw->mbx.ops.init_params(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: Mailbox Initialization Error\n", __func__);
    return ret;
}

// ---- thin call layer --------------------------------------------------------------------------
//
// Each call runs one slot; an empty slot gives the answer named at the call.

namespace {

// The type of empty is worked out from the slot's return type and takes no part in deduction. A
// plain 0 or -TARSK_ERR_CONFIG is therefore converted to what the slot returns, and both arms of
// the conditional have one type. Slot and Args are deduced from the other arguments, which are
// passed by value, so output parameters have to be pointers.
template <typename Slot, typename... Args>
auto call_or(Slot slot, decltype(slot(std::declval<Args>()...)) empty, Args... args) {
    return slot == nullptr ? empty : slot(args...);
}

// Counterpart of call_or for slots whose result is not needed. An empty slot makes the call do
// nothing, and the caller gets no sign of it.
template <typename Slot, typename... Args> void call_void(Slot slot, Args... args) {
    if (slot != nullptr)
        slot(args...);
}

} // namespace

// The slot is read through hw before call_or can test it, so hw itself must not be null; only the
// slot may be. The same holds for the thin calls below.
INT32 tarsk_get_bus_info(struct tarsk_hw* hw) { return call_or(hw->mac.ops.get_bus_info, 0, hw); }
void tarsk_clear_vfta(struct tarsk_hw* hw) { call_void(hw->mac.ops.clear_vfta, hw); }
void tarsk_write_vfta(struct tarsk_hw* hw, UINT32 offset, UINT32 value) {
    call_void(hw->mac.ops.write_vfta, hw, offset, value);
}
// The list and its count go through unchecked, so mc_addr_count has to match what mc_addr_list
// holds.
void tarsk_update_mc_addr_list(struct tarsk_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count) {
    call_void(hw->mac.ops.update_mc_addr_list, hw, mc_addr_list, mc_addr_count);
}
// The link calls report a configuration error for an empty slot, since a 0 would read as a check
// that was really made.
INT32 tarsk_check_for_link(struct tarsk_hw* hw) { return call_or(hw->mac.ops.check_for_link, -TARSK_ERR_CONFIG, hw); }
// An empty slot gives FALSE, which a caller cannot tell from a check that ran and answered FALSE.
BOOLEAN tarsk_check_mng_mode(struct tarsk_hw* hw) {
    return call_or(hw->mac.ops.check_mng_mode, static_cast<BOOLEAN>(FALSE), hw);
}
// Reset and initialisation cannot be skipped quietly, so an empty slot is an error for both,
// unlike the LED calls below.
INT32 tarsk_reset_hw(struct tarsk_hw* hw) { return call_or(hw->mac.ops.reset_hw, -TARSK_ERR_CONFIG, hw); }
INT32 tarsk_init_hw(struct tarsk_hw* hw) { return call_or(hw->mac.ops.init_hw, -TARSK_ERR_CONFIG, hw); }
INT32 tarsk_setup_link(struct tarsk_hw* hw) { return call_or(hw->mac.ops.setup_link, -TARSK_ERR_CONFIG, hw); }
// With an empty slot neither speed nor duplex is written, so the result has to be tested before
// they are used.
INT32 tarsk_get_speed_and_duplex(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex) {
    return call_or(hw->mac.ops.get_link_up_info, -TARSK_ERR_CONFIG, hw, speed, duplex);
}
// The LED calls treat an empty slot as success: a chip without LED control then passes through the
// same sequence with nothing done.
INT32 tarsk_setup_led(struct tarsk_hw* hw) { return call_or(hw->mac.ops.setup_led, 0, hw); }
INT32 tarsk_cleanup_led(struct tarsk_hw* hw) { return call_or(hw->mac.ops.cleanup_led, 0, hw); }
INT32 tarsk_blink_led(struct tarsk_hw* hw) { return call_or(hw->mac.ops.blink_led, 0, hw); }
INT32 tarsk_id_led_init(struct tarsk_hw* hw) { return call_or(hw->mac.ops.id_led_init, 0, hw); }
INT32 tarsk_led_on(struct tarsk_hw* hw) { return call_or(hw->mac.ops.led_on, 0, hw); }
INT32 tarsk_led_off(struct tarsk_hw* hw) { return call_or(hw->mac.ops.led_off, 0, hw); }
void tarsk_config_collision_dist(struct tarsk_hw* hw) { call_void(hw->mac.ops.config_collision_dist, hw); }
// Returns int like the slot, and 0 when the slot is empty.
int tarsk_rar_set(struct tarsk_hw* hw, UINT8* addr, UINT32 index) {
    return call_or(hw->mac.ops.rar_set, 0, hw, addr, index);
}
INT32 tarsk_validate_mdi_setting(struct tarsk_hw* hw) { return call_or(hw->mac.ops.validate_mdi_setting, 0, hw); }
// If the slot is empty the buffer at addr keeps its old contents, and as nothing is returned the
// caller cannot see this.
void tarsk_get_mac_addr(struct tarsk_hw* hw, UINT8* addr) { call_void(hw->mac.ops.get_mac_addr, hw, addr); }
void tarsk_clear_hw_cntrs(struct tarsk_hw* hw) { call_void(hw->mac.ops.clear_hw_cntrs, hw); }
INT32 tarsk_set_obff_timer(struct tarsk_hw* hw, UINT32 interval) {
    return call_or(hw->mac.ops.set_obff_timer, 0, hw, interval);
}
// Sensor calls answer 0 when the slot is empty, so chips without such a slot need no special case
// in the caller.
INT32 tarsk_get_thermal_sensor_data(struct tarsk_hw* hw) { return call_or(hw->mac.ops.get_thermal_sensor_data, 0, hw); }
INT32 tarsk_init_thermal_sensor_thresh(struct tarsk_hw* hw) {
    return call_or(hw->mac.ops.init_thermal_sensor_thresh, 0, hw);
}
void tarsk_power_up_fiber_serdes_link(struct tarsk_hw* hw) { call_void(hw->mac.ops.power_up_serdes, hw); }
void tarsk_shutdown_fiber_serdes_link(struct tarsk_hw* hw) { call_void(hw->mac.ops.shutdown_serdes, hw); }
// The one slot here whose fallback is a routine and not a constant, which is why call_or is not
// used: it would need the fallback's result worked out before the slot is tested. Dobrane fills
// the slot to adjust the second port's address.
INT32 tarsk_read_mac_addr(struct tarsk_hw* hw) {
    if (hw->mac.ops.read_mac_addr != nullptr)
        return hw->mac.ops.read_mac_addr(hw);
    return tarsk_read_mac_addr_generic(hw);
}

INT32 tarsk_check_polarity(struct tarsk_hw* hw) { return call_or(hw->phy.ops.check_polarity, 0, hw); }
INT32 tarsk_check_reset_block(struct tarsk_hw* hw) { return call_or(hw->phy.ops.check_reset_block, 0, hw); }
// An empty acquire slot counts as acquired. Together with an empty release slot, the pair then has
// no effect and the code between them still runs.
INT32 tarsk_acquire_phy(struct tarsk_hw* hw) { return call_or(hw->phy.ops.acquire, 0, hw); }
INT32 tarsk_cfg_on_link_up(struct tarsk_hw* hw) { return call_or(hw->phy.ops.cfg_on_link_up, 0, hw); }
INT32 tarsk_get_cable_length(struct tarsk_hw* hw) { return call_or(hw->phy.ops.get_cable_length, 0, hw); }
INT32 tarsk_get_phy_info(struct tarsk_hw* hw) { return call_or(hw->phy.ops.get_info, 0, hw); }
INT32 tarsk_phy_hw_reset(struct tarsk_hw* hw) { return call_or(hw->phy.ops.reset, 0, hw); }
INT32 tarsk_phy_commit(struct tarsk_hw* hw) { return call_or(hw->phy.ops.commit, 0, hw); }
// With an empty slot this returns 0 and leaves *data alone, so where the slot may be empty the
// caller should give data a known value first.
INT32 tarsk_read_phy_reg(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return call_or(hw->phy.ops.read_reg, 0, hw, offset, data);
}
// As with the read, a 0 can mean that no slot was there to carry out the write.
INT32 tarsk_write_phy_reg(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    return call_or(hw->phy.ops.write_reg, 0, hw, offset, data);
}
// Has no result, so it can be called on error paths without hiding the error already held.
void tarsk_release_phy(struct tarsk_hw* hw) { call_void(hw->phy.ops.release, hw); }
INT32 tarsk_set_d0_lplu_state(struct tarsk_hw* hw, BOOLEAN active) {
    return call_or(hw->phy.ops.set_d0_lplu_state, 0, hw, active);
}
INT32 tarsk_set_d3_lplu_state(struct tarsk_hw* hw, BOOLEAN active) {
    return call_or(hw->phy.ops.set_d3_lplu_state, 0, hw, active);
}
// Link set-up comes after the power-up because it may program the PHY, and it runs even if the
// power-up slot is empty. Its result is dropped; a caller that has to know whether it worked must
// call tarsk_setup_link itself.
void tarsk_power_up_phy(struct tarsk_hw* hw) {
    call_void(hw->phy.ops.power_up, hw);
    (void)tarsk_setup_link(hw);
}
void tarsk_power_down_phy(struct tarsk_hw* hw) { call_void(hw->phy.ops.power_down, hw); }

// Without a slot nothing has been verified, so the answer is an error and not 0.
INT32 tarsk_validate_nvm_checksum(struct tarsk_hw* hw) { return call_or(hw->nvm.ops.validate, -TARSK_ERR_CONFIG, hw); }
INT32 tarsk_update_nvm_checksum(struct tarsk_hw* hw) { return call_or(hw->nvm.ops.update, -TARSK_ERR_CONFIG, hw); }
void tarsk_reload_nvm(struct tarsk_hw* hw) { call_void(hw->nvm.ops.reload, hw); }
// The error for an empty slot matters because data is then not filled. offset and words are passed
// on without a range check here.
INT32 tarsk_read_nvm(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    return call_or(hw->nvm.ops.read, -TARSK_ERR_CONFIG, hw, offset, words, data);
}
INT32 tarsk_write_nvm(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    // An empty write slot reports success and writes nothing.
    return call_or(hw->nvm.ops.write, 0, hw, offset, words, data);
}
// The protected-block calls report a configuration error for an empty slot, so a chip without this
// feature can be told apart from a call that succeeded.
INT32 tarsk_get_protected_block_size(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* block,
                                     UINT16* eeprom_buffer, UINT32 eeprom_size) {
    return call_or(hw->nvm.ops.get_protected_block_size, -TARSK_ERR_CONFIG, hw, block, eeprom_buffer, eeprom_size);
}
// blocks_size is a pointer here, so the slot can change the caller's count; the read and write
// calls below take it by value.
INT32 tarsk_get_protected_blocks(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks, UINT16* blocks_size,
                                 UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size) {
    return call_or(hw->nvm.ops.get_protected_blocks, -TARSK_ERR_CONFIG, hw, blocks, blocks_size, block_type_mask,
                   eeprom_buffer, eeprom_size);
}
INT32 tarsk_read_protected_blocks(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks, UINT16 blocks_size,
                                  UINT16* eeprom_buffer, UINT32 eeprom_size) {
    return call_or(hw->nvm.ops.read_protected_blocks, -TARSK_ERR_CONFIG, hw, blocks, blocks_size, eeprom_buffer,
                   eeprom_size);
}
INT32 tarsk_write_protected_blocks(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks, UINT16 blocks_size,
                                   UINT16* eeprom_buffer, UINT32 eeprom_size) {
    return call_or(hw->nvm.ops.write_protected_blocks, -TARSK_ERR_CONFIG, hw, blocks, blocks_size, eeprom_buffer,
                   eeprom_size);
}

// ---- fixed forwards -----------------------------------------------------------------------------

INT32 tarsk_write_8bit_ctrl_reg(struct tarsk_hw* hw, UINT32 reg, UINT32 offset, UINT8 data) {
    // From here on the operation tables play no part. A family that replaces a slot does not
    // change these calls, and different behaviour for one chip would need a slot of its own.
    return tarsk_write_8bit_ctrl_reg_generic(hw, reg, offset, data);
}
UINT32 tarsk_hash_mc_addr(struct tarsk_hw* hw, UINT8* mc_addr) { return tarsk_hash_mc_addr_generic(hw, mc_addr); }
INT32 tarsk_disable_pcie_master(struct tarsk_hw* hw) { return tarsk_disable_pcie_master_generic(hw); }
void tarsk_update_adaptive(struct tarsk_hw* hw) { tarsk_update_adaptive_generic(hw); }
void tarsk_reset_adaptive(struct tarsk_hw* hw) { tarsk_reset_adaptive_generic(hw); }
INT32 tarsk_force_mac_fc(struct tarsk_hw* hw) { return tarsk_force_mac_fc_generic(hw); }
INT32 tarsk_mng_enable_host_if(struct tarsk_hw* hw) { return tarsk_mng_enable_host_if_generic(hw); }
INT32 tarsk_mng_write_cmd_header(struct tarsk_hw* hw, struct tarsk_host_mng_command_header* hdr) {
    return tarsk_mng_write_cmd_header_generic(hw, hdr);
}
// The pointers, length and offset are handed on as they are; whatever limits apply are up to the
// generic routine.
INT32 tarsk_mng_host_if_write(struct tarsk_hw* hw, UINT8* buffer, UINT16 length, UINT16 offset, UINT8* sum) {
    return tarsk_mng_host_if_write_generic(hw, buffer, length, offset, sum);
}
INT32 tarsk_mng_write_dhcp_info(struct tarsk_hw* hw, UINT8* buffer, UINT16 length) {
    return tarsk_mng_write_dhcp_info_generic(hw, buffer, length);
}
BOOLEAN tarsk_enable_tx_pkt_filtering(struct tarsk_hw* hw) { return tarsk_enable_tx_pkt_filtering_generic(hw); }
INT32 tarsk_read_pba_num(struct tarsk_hw* hw, UINT32* pba_num) { return tarsk_read_pba_num_generic(hw, pba_num); }
INT32 tarsk_read_pba_length(struct tarsk_hw* hw, UINT32* pba_num_size) {
    return tarsk_read_pba_length_generic(hw, pba_num_size);
}
// pba_num_size is the capacity of the caller's buffer, passed by value, whereas
// tarsk_read_pba_length hands a size back through a pointer.
INT32 tarsk_read_pba_string(struct tarsk_hw* hw, UINT8* pba_num, UINT32 pba_num_size) {
    return tarsk_read_pba_string_generic(hw, pba_num, pba_num_size);
}
INT32 tarsk_write_zolfen_reg(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    return tarsk_write_zolfen_reg_generic(hw, offset, data);
}
INT32 tarsk_read_zolfen_reg(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return tarsk_read_zolfen_reg_generic(hw, offset, data);
}
INT32 tarsk_check_downshift(struct tarsk_hw* hw) { return tarsk_check_downshift_generic(hw); }
