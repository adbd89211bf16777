// MAC-type selection, the shared-code set-up, the generic fill and the
// dispatchers of the 10-gigabit chip layer.
#include "quorin_api.h"

#include <array>

#include "quorin_common.h"
#include "quorin_nvm.h"
#include "quorin_osdep.h"
#include "quorin_regs.h"
#include "quorin_sem.h"

// ---- register-offset tables ---------------------------------------------------------

// clang-format off
const UINT32 quorin_mvals_base[QUORIN_MVALS_COUNT] = {
    0x10010, 0x1001C, 0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148,
    0x1,     0x2,     0x4,     0x1000000, 0x2000000, 0x4000000, 0x11088, 0x1108C,
    0x1,     0x2,     0x4,     0x8,     0,       0,       0,       0x28,
};
// Each table is indexed by the same slot numbers, so a row may only change in place. Against
// quorin_mvals_base only slots 8 to 13 differ: each value there sits one bit higher, for example
// 0x1 becomes 0x2 in slot 8 and 0x4000000 becomes 0x8000000 in slot 13.
const UINT32 quorin_mvals_Pendrow[QUORIN_MVALS_COUNT] = {
    0x10010, 0x1001C, 0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148,
    0x2,     0x4,     0x8,     0x2000000, 0x4000000, 0x8000000, 0x11088, 0x1108C,
    0x1,     0x2,     0x4,     0x8,     0,       0,       0,       0x28,
};
// Slots 0 to 13 equal the Pendrow table. From slot 14 on every value differs: slots 14 and 15 move
// to 0x11508 and 0x11510, slots 20 to 22, which are 0 in the two tables above, get real values,
// and slot 23 goes from 0x28 to 0x15F5C.
const UINT32 quorin_mvals_Rastovel[QUORIN_MVALS_COUNT] = {
    0x10010, 0x1001C, 0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148,
    0x2,     0x4,     0x8,     0x2000000, 0x4000000, 0x8000000, 0x11508, 0x11510,
    0x4000,  0x200,   0x1000,  0x400,   0x800,   0x100,   0x2000,  0x15F5C,
};
// Holds the same values as quorin_mvals_Rastovel, slot for slot, but is a separate array. A change
// to one does not reach the other, so decide for both when editing either.
const UINT32 quorin_mvals_RastovelEM_x[QUORIN_MVALS_COUNT] = {
    0x10010, 0x1001C, 0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148,
    0x2,     0x4,     0x8,     0x2000000, 0x4000000, 0x8000000, 0x11508, 0x11510,
    0x4000,  0x200,   0x1000,  0x400,   0x800,   0x100,   0x2000,  0x15F5C,
};
// Differs from the RastovelEM_x table only in slots 0 to 7, whose offsets all move into the
// 0x15Fxx range; slot 0, for example, goes from 0x10010 to 0x15FF8. Code that hard-codes one of
// those offsets instead of asking the table would hit the wrong register on this type.
const UINT32 quorin_mvals_RastovelEM_a[QUORIN_MVALS_COUNT] = {
    0x15FF8, 0x15F68, 0x15F64, 0x15F6C, 0x15FEC, 0x15F70, 0x15F78, 0x15F74,
    0x2,     0x4,     0x8,     0x2000000, 0x4000000, 0x8000000, 0x11508, 0x11510,
    0x4000,  0x200,   0x1000,  0x400,   0x800,   0x100,   0x2000,  0x15F5C,
};
// clang-format on

// ---- device-id map ------------------------------------------------------------------

namespace {

using Row = quorin_device_map_row;
// Short names for the tables keep two map rows on a line. The arrays have static storage, so their
// addresses are constant expressions and the map below can be built at compile time.
constexpr const UINT32* kBase = quorin_mvals_base;
constexpr const UINT32* kPen = quorin_mvals_Pendrow;
constexpr const UINT32* kRas = quorin_mvals_Rastovel;
constexpr const UINT32* kEmx = quorin_mvals_RastovelEM_x;
constexpr const UINT32* kEma = quorin_mvals_RastovelEM_a;

// The size must follow the rows by hand: 12 + 20 + 2 + 5 + 2 + 4 + 7 + 14 + 6 = 72. One row too
// many fails to compile, but a size that is too large compiles and pads the end with zeroed rows,
// whose device id is 0 and whose mvals pointer is null. Virtual-function ids use the table of
// their family, for example 0x1515 uses kPen like 0x1528.
constexpr std::array<Row, 72> kDeviceMap = {{
    {0x10B6, quorin_mac_gesmaroEB, kBase},      {0x10C6, quorin_mac_gesmaroEB, kBase},
    {0x10C7, quorin_mac_gesmaroEB, kBase},      {0x10C8, quorin_mac_gesmaroEB, kBase},
    {0x10DB, quorin_mac_gesmaroEB, kBase},      {0x10DD, quorin_mac_gesmaroEB, kBase},
    {0x10E1, quorin_mac_gesmaroEB, kBase},      {0x10EC, quorin_mac_gesmaroEB, kBase},
    {0x10F1, quorin_mac_gesmaroEB, kBase},      {0x10F4, quorin_mac_gesmaroEB, kBase},
    {0x1508, quorin_mac_gesmaroEB, kBase},      {0x150B, quorin_mac_gesmaroEB, kBase},

    {0x10D8, quorin_mac_halbrineEB, kBase},     {0x10F7, quorin_mac_halbrineEB, kBase},
    {0x10F8, quorin_mac_halbrineEB, kBase},     {0x10F9, quorin_mac_halbrineEB, kBase},
    {0x10FA, quorin_mac_halbrineEB, kBase},     {0x10FB, quorin_mac_halbrineEB, kBase},
    {0x10FC, quorin_mac_halbrineEB, kBase},     {0x1507, quorin_mac_halbrineEB, kBase},
    {0x1514, quorin_mac_halbrineEB, kBase},     {0x1517, quorin_mac_halbrineEB, kBase},
    {0x151C, quorin_mac_halbrineEB, kBase},     {0x1529, quorin_mac_halbrineEB, kBase},
    {0x152A, quorin_mac_halbrineEB, kBase},     {0x154A, quorin_mac_halbrineEB, kBase},
    {0x154D, quorin_mac_halbrineEB, kBase},     {0x154F, quorin_mac_halbrineEB, kBase},
    {0x1557, quorin_mac_halbrineEB, kBase},     {0x1558, quorin_mac_halbrineEB, kBase},
    {0x155D, quorin_mac_halbrineEB, kBase},     {0xF0C4, quorin_mac_halbrineEB, kBase},

    {0x10ED, quorin_mac_halbrine_vf, kBase},    {0x152E, quorin_mac_halbrine_vf, kBase},

    {0x1512, quorin_mac_Pendrow, kPen},         {0x1528, quorin_mac_Pendrow, kPen},
    {0x155C, quorin_mac_Pendrow, kPen},         {0x1560, quorin_mac_Pendrow, kPen},
    {0xF0C2, quorin_mac_Pendrow, kPen},

    {0x1515, quorin_mac_Pendrow_vf, kPen},      {0x1530, quorin_mac_Pendrow_vf, kPen},

    {0x1562, quorin_mac_Rastovel, kRas},        {0x1563, quorin_mac_Rastovel, kRas},
    {0x15D1, quorin_mac_Rastovel, kRas},        {0xF0C6, quorin_mac_Rastovel, kRas},

    {0x15A7, quorin_mac_RastovelEM_x, kEmx},    {0x15AA, quorin_mac_RastovelEM_x, kEmx},
    {0x15AB, quorin_mac_RastovelEM_x, kEmx},    {0x15AC, quorin_mac_RastovelEM_x, kEmx},
    {0x15AD, quorin_mac_RastovelEM_x, kEmx},    {0x15AE, quorin_mac_RastovelEM_x, kEmx},
    {0xF0C7, quorin_mac_RastovelEM_x, kEmx},

    {0x1306, quorin_mac_RastovelEM_a, kEma},    {0x1307, quorin_mac_RastovelEM_a, kEma},
    {0x15C2, quorin_mac_RastovelEM_a, kEma},    {0x15C3, quorin_mac_RastovelEM_a, kEma},
    {0x15C4, quorin_mac_RastovelEM_a, kEma},    {0x15C6, quorin_mac_RastovelEM_a, kEma},
    {0x15C7, quorin_mac_RastovelEM_a, kEma},    {0x15C8, quorin_mac_RastovelEM_a, kEma},
    {0x15CA, quorin_mac_RastovelEM_a, kEma},    {0x15CC, quorin_mac_RastovelEM_a, kEma},
    {0x15CE, quorin_mac_RastovelEM_a, kEma},    {0x15E4, quorin_mac_RastovelEM_a, kEma},
    {0x15E5, quorin_mac_RastovelEM_a, kEma},    {0xF0C9, quorin_mac_RastovelEM_a, kEma},

    {0x1564, quorin_mac_Rastovel_vf, kRas},     {0x1565, quorin_mac_Rastovel_vf, kRas},
    {0x15A8, quorin_mac_RastovelEM_x_vf, kEmx}, {0x15A9, quorin_mac_RastovelEM_x_vf, kEmx},
    {0x15B4, quorin_mac_RastovelEM_a_vf, kEma}, {0x15C5, quorin_mac_RastovelEM_a_vf, kEma},
}};

// Device ids are only unique within one vendor, so this is compared before the map is searched.
constexpr UINT16 kVendorId = 0x8086;

} // namespace

// Lends out the file's own constant map. The pointer stays valid for the life of the program, the
// rows are read-only, and the caller must not free them.
const quorin_device_map_row* quorin_device_map(UINT32* rows) {
    // The row count is optional; a caller that only wants the pointer may pass null.
    if (rows != nullptr)
        *rows = static_cast<UINT32>(kDeviceMap.size());
    return kDeviceMap.data();
}

// Turns the PCI ids already stored in hw into hw->mac.type and hw->mvals, so vendor_id and
// device_id must be filled first. A foreign vendor returns at once and leaves both fields
// untouched; an unlisted device of the right vendor gets the base table but keeps the old
// mac.type.
INT32 quorin_set_mac_type(quorin_hw* hw) {
    QUORIN_TRACE();
    if (hw->vendor_id != kVendorId) {
        QUORIN_DEBUG("%s: Unsupported vendor id: %x\n", __func__, hw->vendor_id);
        return QUORIN_ERR_DEVICE_NOT_SUPPORTED;
    }
    // Set before the search so that hw->mvals points at a usable table even when no row matches. A
    // matching row overwrites it.
    hw->mvals = quorin_mvals_base;
    INT32 status = QUORIN_ERR_DEVICE_NOT_SUPPORTED;
    // The first matching row wins, so a second row with the same device id would have no effect.
    // Device 0x1563, for example, stops at its row and yields quorin_mac_Rastovel with the
    // quorin_mvals_Rastovel table.
    for (const Row& row : kDeviceMap) {
        if (row.device_id == hw->device_id) {
            hw->mac.type = row.type;
            hw->mvals = row.mvals;
            status = QUORIN_SUCCESS;
            break;
        }
    }
    if (status != QUORIN_SUCCESS)
        QUORIN_DEBUG("%s: Unsupported device id: %x\n", __func__, hw->device_id);
    // Printed for success and failure alike. After a miss the type shown is the value the record
    // held before the call, not a result of the search.
    QUORIN_DEBUG("%s: quorin_set_mac_type found mac: %d, returns: %d\n", __func__, static_cast<int>(hw->mac.type),
                 static_cast<int>(status));
    return status;
}

INT32 quorin_init_shared_code(quorin_hw* hw) {
    QUORIN_TRACE();
    (void)quorin_set_mac_type(hw);
    INT32 status;
    // The choice hangs on hw->mac.type alone, since the status of the lookup above is dropped. The
    // lookup has to come first because it also selects the register table that the fill routines
    // read through. A new MAC type needs a case here as well as rows in the map.
    switch (hw->mac.type) {
    case quorin_mac_gesmaroEB:
        status = quorin_init_ops_gesmaro(hw);
        break;
    case quorin_mac_halbrineEB:
        status = quorin_init_ops_halbrine(hw);
        break;
    case quorin_mac_Pendrow:
        status = quorin_init_ops_Pendrow(hw);
        break;
    case quorin_mac_Rastovel:
        status = quorin_init_ops_Rastovel(hw);
        break;
    case quorin_mac_RastovelEM_x:
        status = quorin_init_ops_RastovelEM_x(hw);
        break;
    case quorin_mac_RastovelEM_a:
        status = quorin_init_ops_RastovelEM_a(hw);
        break;
    // All five virtual-function types share one fill routine, which can still tell them apart by
    // hw->mac.type.
    case quorin_mac_halbrine_vf:
    case quorin_mac_Pendrow_vf:
    case quorin_mac_Rastovel_vf:
    case quorin_mac_RastovelEM_x_vf:
    case quorin_mac_RastovelEM_a_vf:
        status = quorin_init_ops_vf(hw);
        break;
    // No operation slot is filled on this path; the caller sees only the error status.
    default:
        status = QUORIN_ERR_DEVICE_NOT_SUPPORTED;
        break;
    }
    // Stored after the switch, so it replaces any value a fill routine put there, and it is stored
    // on the unsupported path too.
    hw->mac.max_link_up_time = 90;
    return status;
}

// Fills the NVM and MAC slots with the common routines. It needs hw->mvals to be set, because the
// register offset for the first read is looked up there. PHY and link slots are not touched, and
// neither are MAC slots it does not name, such as get_san_mac_addr; those keep what the record
// held, so the record should start out zeroed for the dispatchers' null tests to mean anything.
INT32 quorin_init_ops_generic(quorin_hw* hw) {
    // The NVM control register is read before anything else: its present
    // bit decides the read path.
    const UINT32 eec = quorin_rd32(hw, quorin_mval(hw, QUORIN_MV_NVM_CONTROL));
    QUORIN_TRACE();

    quorin_eeprom_operations& ee = hw->eeprom.ops;
    ee.init_params = quorin_init_eeprom_params_generic;
    // The single-word and the buffer read are switched together, so both use the same access
    // method. With the present bit set they go through the EERD routines.
    if (eec & QUORIN_EEC_PRES) {
        ee.read = quorin_read_eerd_generic;
        ee.read_buffer = quorin_read_eerd_buffer_generic;
    } else {
        // Without the present bit both reads fall back to the bit-bang routines.
        ee.read = quorin_read_eeprom_bit_bang_generic;
        ee.read_buffer = quorin_read_eeprom_buffer_bit_bang_generic;
    }
    // Unlike the reads, the writes and everything below them do not depend on the present bit.
    ee.write = quorin_write_eeprom_generic;
    ee.write_buffer = quorin_write_eeprom_buffer_bit_bang_generic;
    ee.validate_checksum = quorin_validate_eeprom_checksum_generic;
    ee.update_checksum = quorin_update_eeprom_checksum_generic;
    // This slot has no dispatcher in this file, so code that wants the bare checksum calls the
    // slot itself.
    ee.calc_checksum = quorin_calc_eeprom_checksum_generic;
    ee.get_protected_block_size = quorin_get_protected_block_size_generic;
    ee.read_protected_blocks = quorin_read_protected_blocks_generic;
    ee.write_protected_blocks = quorin_write_protected_blocks_generic;

    quorin_mac_operations& mac = hw->mac.ops;
    mac.init_hw = quorin_init_hw_generic;
    // The null entries are real assignments: they wipe anything stored earlier. Chip-specific
    // routines must therefore be installed after this function has run, or they are lost. Until
    // then quorin_reset_hw answers QUORIN_NOT_IMPLEMENTED.
    mac.reset_hw = nullptr;
    mac.start_hw = quorin_start_hw_generic;
    mac.clear_hw_cntrs = quorin_clear_hw_cntrs_generic;
    // While these two are null their dispatchers answer quorin_media_type_unknown and 0 instead of
    // a status code.
    mac.get_media_type = nullptr;
    mac.get_supported_physical_layer = nullptr;
    mac.get_mac_addr = quorin_get_mac_addr_generic;
    mac.stop_adapter = quorin_stop_adapter_generic;
    mac.get_bus_info = quorin_get_bus_info_generic;
    mac.set_lan_id = quorin_set_lan_id_multi_port_pcie;
    mac.enable_rx_dma = quorin_enable_rx_dma_generic;
    // Acquire and release belong together; an override should replace both, so that what one takes
    // the other gives back.
    mac.acquire_swfw_sync = quorin_acquire_swfw_sync;
    mac.release_swfw_sync = quorin_release_swfw_sync;
    // These two slots have no dispatcher below, so callers use them directly and get no null
    // check.
    mac.prot_autoc_read = prot_autoc_read_generic;
    mac.prot_autoc_write = prot_autoc_write_generic;
    // With these three null, the link dispatchers return QUORIN_NOT_IMPLEMENTED and leave the
    // caller's speed and link outputs unwritten.
    mac.setup_link = nullptr;
    mac.check_link = nullptr;
    mac.get_link_capabilities = nullptr;
    mac.led_on = quorin_led_on_generic;
    mac.led_off = quorin_led_off_generic;
    mac.blink_led_start = quorin_blink_led_start_generic;
    mac.blink_led_stop = quorin_blink_led_stop_generic;
    mac.set_rar = quorin_set_rar_generic;
    mac.clear_rar = quorin_clear_rar_generic;
    mac.insert_mac_addr = nullptr;
    mac.set_vmdq = nullptr;
    mac.clear_vmdq = nullptr;
    mac.init_rx_addrs = quorin_init_rx_addrs_generic;
    mac.update_uc_addr_list = quorin_update_uc_addr_list_generic;
    mac.update_mc_addr_list = quorin_update_mc_addr_list_generic;
    mac.enable_mc = quorin_enable_mc_generic;
    mac.disable_mc = quorin_disable_mc_generic;
    // The VLAN filter slots and init_uta_tables have no common routine here and stay unavailable
    // until chip-specific code sets them.
    mac.clear_vfta = nullptr;
    mac.set_vfta = nullptr;
    mac.set_vlvf = nullptr;
    mac.init_uta_tables = nullptr;
    mac.fc_enable = quorin_fc_enable_generic;
    mac.setup_fc = quorin_setup_fc_generic;
    mac.fc_autoneg = quorin_fc_autoneg;
    mac.disable_rx = quorin_disable_rx_generic;
    mac.enable_rx = quorin_enable_rx_generic;
    mac.dmac_update_tcs = nullptr;
    mac.dmac_config_tcs = nullptr;
    mac.dmac_config = nullptr;
    // There is no failing path: the register value read at the top only steers the choice of read
    // routines.
    return QUORIN_SUCCESS;
}

// ---- dispatchers ------------------------------------------------------------------------

namespace {

// Calls the slot with the arguments, or answers `empty` when it is unset.
template <typename Fn, typename R, typename... Args> R call_or(Fn slot, R empty, quorin_hw* hw, Args... args) {
    // The return type R comes from `empty`, not from the slot, so the type of that argument
    // matters: quorin_media_type_unknown makes the dispatcher yield the enum, and UINT32{0} is
    // spelled out because a plain 0 would make R an int. Only the slot is tested; hw and the other
    // arguments are passed on as they came.
    return slot != nullptr ? slot(hw, args...) : empty;
}
// For slots without a result. The caller cannot tell a skipped call from one that ran.
template <typename Fn, typename... Args> void call_if(Fn slot, quorin_hw* hw, Args... args) {
    if (slot != nullptr)
        slot(hw, args...);
}

// The fixed type makes call_or deduce INT32 for every status dispatcher, whatever type the macro
// itself has.
constexpr INT32 kNI = QUORIN_NOT_IMPLEMENTED;

} // namespace

// The dispatchers from here on read their slot at call time, so a slot replaced later takes effect
// on the next call. They dereference hw without a test, so it must not be null.
INT32 quorin_init_hw(quorin_hw* hw) { return call_or(hw->mac.ops.init_hw, kNI, hw); }
INT32 quorin_reset_hw(quorin_hw* hw) { return call_or(hw->mac.ops.reset_hw, kNI, hw); }
INT32 quorin_start_hw(quorin_hw* hw) { return call_or(hw->mac.ops.start_hw, kNI, hw); }
INT32 quorin_clear_hw_cntrs(quorin_hw* hw) { return call_or(hw->mac.ops.clear_hw_cntrs, kNI, hw); }
void quorin_enable_relaxed_ordering(quorin_hw* hw) { call_if(hw->mac.ops.enable_relaxed_ordering, hw); }
quorin_media_type quorin_get_media_type(quorin_hw* hw) {
    return call_or(hw->mac.ops.get_media_type, quorin_media_type_unknown, hw);
}
UINT32 quorin_get_supported_physical_layer(quorin_hw* hw) {
    return call_or(hw->mac.ops.get_supported_physical_layer, UINT32{0}, hw);
}
// When the slot is unset nothing is written to mac_addr, so check the status before using the
// buffer. The same holds for the other dispatchers with output pointers.
INT32 quorin_get_mac_addr(quorin_hw* hw, UINT8* mac_addr) {
    return call_or(hw->mac.ops.get_mac_addr, kNI, hw, mac_addr);
}
INT32 quorin_get_san_mac_addr(quorin_hw* hw, UINT8* san_mac_addr) {
    return call_or(hw->mac.ops.get_san_mac_addr, kNI, hw, san_mac_addr);
}
INT32 quorin_set_san_mac_addr(quorin_hw* hw, UINT8* san_mac_addr) {
    return call_or(hw->mac.ops.set_san_mac_addr, kNI, hw, san_mac_addr);
}
INT32 quorin_get_device_caps(quorin_hw* hw, UINT16* device_caps) {
    return call_or(hw->mac.ops.get_device_caps, kNI, hw, device_caps);
}
INT32 quorin_get_wwn_prefix(quorin_hw* hw, UINT16* wwnn_prefix, UINT16* wwpn_prefix) {
    return call_or(hw->mac.ops.get_wwn_prefix, kNI, hw, wwnn_prefix, wwpn_prefix);
}
INT32 quorin_get_fcoe_boot_status(quorin_hw* hw, UINT16* bs) {
    return call_or(hw->mac.ops.get_fcoe_boot_status, kNI, hw, bs);
}
INT32 quorin_stop_adapter(quorin_hw* hw) { return call_or(hw->mac.ops.stop_adapter, kNI, hw); }
INT32 quorin_get_bus_info(quorin_hw* hw) { return call_or(hw->mac.ops.get_bus_info, kNI, hw); }
INT32 quorin_read_analog_reg8(quorin_hw* hw, UINT32 reg, UINT8* val) {
    return call_or(hw->mac.ops.read_analog_reg8, kNI, hw, reg, val);
}
INT32 quorin_write_analog_reg8(quorin_hw* hw, UINT32 reg, UINT8 val) {
    return call_or(hw->mac.ops.write_analog_reg8, kNI, hw, reg, val);
}
INT32 quorin_enable_rx_dma(quorin_hw* hw, UINT32 regval) { return call_or(hw->mac.ops.enable_rx_dma, kNI, hw, regval); }
INT32 quorin_disable_sec_rx_path(quorin_hw* hw) { return call_or(hw->mac.ops.disable_sec_rx_path, kNI, hw); }
INT32 quorin_enable_sec_rx_path(quorin_hw* hw) { return call_or(hw->mac.ops.enable_sec_rx_path, kNI, hw); }
// An unset slot gives QUORIN_NOT_IMPLEMENTED, not success. Treat every result other than
// QUORIN_SUCCESS as "not acquired" and do not release in that case.
INT32 quorin_acquire_swfw_semaphore(quorin_hw* hw, UINT32 mask) {
    return call_or(hw->mac.ops.acquire_swfw_sync, kNI, hw, mask);
}
// Pass the same mask that was acquired. There is no status, so a release with an unset slot goes
// unnoticed.
void quorin_release_swfw_semaphore(quorin_hw* hw, UINT32 mask) { call_if(hw->mac.ops.release_swfw_sync, hw, mask); }
void quorin_init_swfw_semaphore(quorin_hw* hw) { call_if(hw->mac.ops.init_swfw_sync, hw); }
void quorin_disable_tx_laser(quorin_hw* hw) { call_if(hw->mac.ops.disable_tx_laser, hw); }
void quorin_enable_tx_laser(quorin_hw* hw) { call_if(hw->mac.ops.enable_tx_laser, hw); }
void quorin_flap_tx_laser(quorin_hw* hw) { call_if(hw->mac.ops.flap_tx_laser, hw); }
// Three link set-up slots exist side by side: this one, setup_mac_link just below, and the PHY's
// own setup_link behind quorin_setup_phy_link. Setting one does not make the others available.
INT32 quorin_setup_link(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    return call_or(hw->mac.ops.setup_link, kNI, hw, speed, autoneg_wait_to_complete);
}
INT32 quorin_setup_mac_link(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    return call_or(hw->mac.ops.setup_mac_link, kNI, hw, speed, autoneg_wait_to_complete);
}
// speed and link_up keep their old contents if the slot is unset, so a caller that ignores the
// status would act on stale values.
INT32 quorin_check_link(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up, BOOLEAN link_up_wait_to_complete) {
    return call_or(hw->mac.ops.check_link, kNI, hw, speed, link_up, link_up_wait_to_complete);
}
INT32 quorin_get_link_capabilities(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg) {
    return call_or(hw->mac.ops.get_link_capabilities, kNI, hw, speed, autoneg);
}
void quorin_set_rate_select_speed(quorin_hw* hw, quorin_link_speed speed) {
    call_if(hw->mac.ops.set_rate_select_speed, hw, speed);
}
INT32 quorin_led_on(quorin_hw* hw, UINT32 index) { return call_or(hw->mac.ops.led_on, kNI, hw, index); }
INT32 quorin_led_off(quorin_hw* hw, UINT32 index) { return call_or(hw->mac.ops.led_off, kNI, hw, index); }
INT32 quorin_blink_led_start(quorin_hw* hw, UINT32 index) {
    return call_or(hw->mac.ops.blink_led_start, kNI, hw, index);
}
INT32 quorin_blink_led_stop(quorin_hw* hw, UINT32 index) { return call_or(hw->mac.ops.blink_led_stop, kNI, hw, index); }
// The index is not range-checked here. quorin_get_num_rx_addrs gives the number of entries
// recorded for the MAC.
INT32 quorin_set_rar(quorin_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr) {
    return call_or(hw->mac.ops.set_rar, kNI, hw, index, addr, vmdq, enable_addr);
}
INT32 quorin_clear_rar(quorin_hw* hw, UINT32 index) { return call_or(hw->mac.ops.clear_rar, kNI, hw, index); }
INT32 quorin_insert_mac_addr(quorin_hw* hw, UINT8* addr, UINT32 vmdq) {
    return call_or(hw->mac.ops.insert_mac_addr, kNI, hw, addr, vmdq);
}
INT32 quorin_set_vmdq(quorin_hw* hw, UINT32 rar, UINT32 vmdq) {
    return call_or(hw->mac.ops.set_vmdq, kNI, hw, rar, vmdq);
}
INT32 quorin_set_vmdq_san_mac(quorin_hw* hw, UINT32 vmdq) {
    return call_or(hw->mac.ops.set_vmdq_san_mac, kNI, hw, vmdq);
}
INT32 quorin_clear_vmdq(quorin_hw* hw, UINT32 rar, UINT32 vmdq) {
    return call_or(hw->mac.ops.clear_vmdq, kNI, hw, rar, vmdq);
}
INT32 quorin_init_rx_addrs(quorin_hw* hw) { return call_or(hw->mac.ops.init_rx_addrs, kNI, hw); }
// The unicast update shares the iterator type quorin_mc_addr_itr with the multicast one below, so
// one walker function can serve both lists.
INT32 quorin_update_uc_addr_list(quorin_hw* hw, UINT8* addr_list, UINT32 addr_count, quorin_mc_addr_itr func) {
    return call_or(hw->mac.ops.update_uc_addr_list, kNI, hw, addr_list, addr_count, func);
}
INT32 quorin_update_mc_addr_list(quorin_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count, quorin_mc_addr_itr func,
                                 BOOLEAN clear) {
    return call_or(hw->mac.ops.update_mc_addr_list, kNI, hw, mc_addr_list, mc_addr_count, func, clear);
}
INT32 quorin_enable_mc(quorin_hw* hw) { return call_or(hw->mac.ops.enable_mc, kNI, hw); }
INT32 quorin_disable_mc(quorin_hw* hw) { return call_or(hw->mac.ops.disable_mc, kNI, hw); }
INT32 quorin_clear_vfta(quorin_hw* hw) { return call_or(hw->mac.ops.clear_vfta, kNI, hw); }
INT32 quorin_set_vfta(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN vlvf_bypass) {
    return call_or(hw->mac.ops.set_vfta, kNI, hw, vlan, vind, vlan_on, vlvf_bypass);
}
// Here vfta_delta is a pointer and vfta a plain value, and both sit between vlan_on and
// vlvf_bypass, unlike in quorin_set_vfta. Keep the order when adding a caller.
INT32 quorin_set_vlvf(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, UINT32* vfta_delta, UINT32 vfta,
                      BOOLEAN vlvf_bypass) {
    return call_or(hw->mac.ops.set_vlvf, kNI, hw, vlan, vind, vlan_on, vfta_delta, vfta, vlvf_bypass);
}
INT32 quorin_init_uta_tables(quorin_hw* hw) { return call_or(hw->mac.ops.init_uta_tables, kNI, hw); }
INT32 quorin_fc_enable(quorin_hw* hw) { return call_or(hw->mac.ops.fc_enable, kNI, hw); }
INT32 quorin_setup_fc(quorin_hw* hw) { return call_or(hw->mac.ops.setup_fc, kNI, hw); }
// Four arguments of the same type follow each other, so a swapped pair still compiles; the order
// is maj, min, build, ver.
INT32 quorin_set_fw_drv_ver(quorin_hw* hw, UINT8 maj, UINT8 min, UINT8 build, UINT8 ver) {
    return call_or(hw->mac.ops.set_fw_drv_ver, kNI, hw, maj, min, build, ver);
}
INT32 quorin_get_thermal_sensor_data(quorin_hw* hw) { return call_or(hw->mac.ops.get_thermal_sensor_data, kNI, hw); }
INT32 quorin_init_thermal_sensor_thresh(quorin_hw* hw) {
    return call_or(hw->mac.ops.init_thermal_sensor_thresh, kNI, hw);
}
INT32 quorin_bypass_rw(quorin_hw* hw, UINT32 cmd, UINT32* status) {
    return call_or(hw->mac.ops.bypass_rw, kNI, hw, cmd, status);
}
// call_or cannot be used because it would pass hw as the first argument, hence the test by hand.
// An unset slot gives 0xFF, which differs from both TRUE and FALSE but counts as true in a plain
// condition.
BOOLEAN quorin_bypass_valid_rd(quorin_hw* hw, UINT32 in_reg, UINT32 out_reg) {
    // This slot takes no record.
    if (hw->mac.ops.bypass_valid_rd == nullptr)
        return 0xFF;
    return hw->mac.ops.bypass_valid_rd(in_reg, out_reg);
}
INT32 quorin_bypass_set(quorin_hw* hw, UINT32 cmd, UINT32 event, UINT32 action) {
    return call_or(hw->mac.ops.bypass_set, kNI, hw, cmd, event, action);
}
INT32 quorin_bypass_rd_eep(quorin_hw* hw, UINT32 addr, UINT8* value) {
    return call_or(hw->mac.ops.bypass_rd_eep, kNI, hw, addr, value);
}
// map stays as the caller left it when the slot is unset, and no status tells so; give it sensible
// contents beforehand.
void quorin_dcb_get_rtrup2tc(quorin_hw* hw, UINT8* map) { call_if(hw->mac.ops.get_rtrup2tc, hw, map); }
void quorin_disable_rx(quorin_hw* hw) { call_if(hw->mac.ops.disable_rx, hw); }
void quorin_enable_rx(quorin_hw* hw) { call_if(hw->mac.ops.enable_rx, hw); }
void quorin_set_source_address_pruning(quorin_hw* hw, BOOLEAN enable, UINT32 pool) {
    call_if(hw->mac.ops.set_source_address_pruning, hw, enable, pool);
}
void quorin_set_ethertype_anti_spoofing(quorin_hw* hw, BOOLEAN enable, int vf) {
    call_if(hw->mac.ops.set_ethertype_anti_spoofing, hw, enable, vf);
}
INT32 quorin_dmac_update_tcs(quorin_hw* hw) { return call_or(hw->mac.ops.dmac_update_tcs, kNI, hw); }
INT32 quorin_dmac_config_tcs(quorin_hw* hw) { return call_or(hw->mac.ops.dmac_config_tcs, kNI, hw); }
INT32 quorin_dmac_config(quorin_hw* hw) { return call_or(hw->mac.ops.dmac_config, kNI, hw); }
INT32 quorin_setup_eee(quorin_hw* hw, BOOLEAN enable_eee) {
    return call_or(hw->mac.ops.setup_eee, kNI, hw, enable_eee);
}
INT32 quorin_read_jessaril_sb_reg(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32* phy_data) {
    return call_or(hw->mac.ops.read_jessaril_sb_reg, kNI, hw, reg_addr, device_type, phy_data);
}
INT32 quorin_write_jessaril_sb_reg(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32 phy_data) {
    return call_or(hw->mac.ops.write_jessaril_sb_reg, kNI, hw, reg_addr, device_type, phy_data);
}
void quorin_disable_mdd(quorin_hw* hw) { call_if(hw->mac.ops.disable_mdd, hw); }
void quorin_enable_mdd(quorin_hw* hw) { call_if(hw->mac.ops.enable_mdd, hw); }
// The bitmap is not cleared here. With an unset slot it keeps its old value, so start it at 0
// before the call.
void quorin_mdd_event(quorin_hw* hw, UINT32* vf_bitmap) { call_if(hw->mac.ops.mdd_event, hw, vf_bitmap); }
void quorin_restore_mdd_vf(quorin_hw* hw, UINT32 vf) { call_if(hw->mac.ops.restore_mdd_vf, hw, vf); }

// These three getters have no slot behind them and touch no register; they return whatever the
// record holds, which is meaningful only once the MAC fields have been filled.
UINT32 quorin_get_num_of_tx_queues(quorin_hw* hw) { return hw->mac.max_tx_queues; }
UINT32 quorin_get_num_of_rx_queues(quorin_hw* hw) { return hw->mac.max_rx_queues; }
UINT32 quorin_get_num_rx_addrs(quorin_hw* hw) { return hw->mac.num_rar_entries; }

// ---- PHY ------------------------------------------------------------------------------

INT32 quorin_identify_phy(quorin_hw* hw) {
    // A PHY that is already known is not probed again, so repeated calls cost nothing and report
    // success even if the identify slot is unset.
    if (hw->phy.type != quorin_phy_unknown)
        return QUORIN_SUCCESS;
    return call_or(hw->phy.ops.identify, kNI, hw);
}
INT32 quorin_reset_phy(quorin_hw* hw) {
    // The && runs the identification only when the type is unknown. Any failure there, including
    // QUORIN_NOT_IMPLEMENTED from an unset identify slot, is folded into QUORIN_ERR_PHY, and the
    // reset slot is not called.
    if (hw->phy.type == quorin_phy_unknown && quorin_identify_phy(hw) != QUORIN_SUCCESS)
        return QUORIN_ERR_PHY;
    return call_or(hw->phy.ops.reset, kNI, hw);
}
INT32 quorin_read_phy_reg(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data) {
    // The test is on the id, not the type. Since quorin_identify_phy returns early for a known
    // type, an id of 0 with a type already set leads to no probe. The result is ignored on purpose
    // of control flow: the register read goes ahead either way and its own status is returned.
    if (hw->phy.id == 0)
        (void)quorin_identify_phy(hw);
    return call_or(hw->phy.ops.read_reg, kNI, hw, reg_addr, device_type, phy_data);
}
INT32 quorin_write_phy_reg(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data) {
    // Same lazy identification as in quorin_read_phy_reg, so whichever register access comes first
    // triggers it.
    if (hw->phy.id == 0)
        (void)quorin_identify_phy(hw);
    return call_or(hw->phy.ops.write_reg, kNI, hw, reg_addr, device_type, phy_data);
}
INT32 quorin_setup_phy_link(quorin_hw* hw) { return call_or(hw->phy.ops.setup_link, kNI, hw); }
// The only dispatcher that answers QUORIN_SUCCESS for an unset slot: a device without internal
// link set-up counts as having nothing to do. Using kNI here would turn that into an error for
// callers.
INT32 quorin_setup_internal_phy(quorin_hw* hw) { return call_or(hw->phy.ops.setup_internal_link, QUORIN_SUCCESS, hw); }
INT32 quorin_setup_phy_link_speed(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    return call_or(hw->phy.ops.setup_link_speed, kNI, hw, speed, autoneg_wait_to_complete);
}
INT32 quorin_check_phy_link(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up) {
    return call_or(hw->phy.ops.check_link, kNI, hw, speed, link_up);
}
INT32 quorin_get_phy_firmware_version(quorin_hw* hw, UINT16* firmware_version) {
    return call_or(hw->phy.ops.get_firmware_version, kNI, hw, firmware_version);
}
// byte_offset comes before dev_addr and both are UINT8, so swapping them compiles without a
// warning.
INT32 quorin_read_i2c_byte(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
    return call_or(hw->phy.ops.read_i2c_byte, kNI, hw, byte_offset, dev_addr, data);
}
INT32 quorin_write_i2c_byte(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
    return call_or(hw->phy.ops.write_i2c_byte, kNI, hw, byte_offset, dev_addr, data);
}
INT32 quorin_read_i2c_eeprom(quorin_hw* hw, UINT8 byte_offset, UINT8* eeprom_data) {
    return call_or(hw->phy.ops.read_i2c_eeprom, kNI, hw, byte_offset, eeprom_data);
}
INT32 quorin_write_i2c_eeprom(quorin_hw* hw, UINT8 byte_offset, UINT8 eeprom_data) {
    return call_or(hw->phy.ops.write_i2c_eeprom, kNI, hw, byte_offset, eeprom_data);
}
INT32 quorin_set_phy_power(quorin_hw* hw, BOOLEAN on) { return call_or(hw->phy.ops.set_phy_power, kNI, hw, on); }
INT32 quorin_enter_lplu(quorin_hw* hw) { return call_or(hw->phy.ops.enter_lplu, kNI, hw); }
INT32 quorin_handle_lasi(quorin_hw* hw) { return call_or(hw->phy.ops.handle_lasi, kNI, hw); }
// The unlocked variants are separate slots with the same arguments. No lock is taken in this file
// for either kind; any difference lies in the routine installed in the slot.
INT32 quorin_read_i2c_byte_unlocked(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
    return call_or(hw->phy.ops.read_i2c_byte_unlocked, kNI, hw, byte_offset, dev_addr, data);
}
INT32 quorin_write_i2c_byte_unlocked(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
    return call_or(hw->phy.ops.write_i2c_byte_unlocked, kNI, hw, byte_offset, dev_addr, data);
}

// ---- external link device --------------------------------------------------------

INT32 quorin_read_link(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val) {
    // Goes through hw->link.ops, a third operation table next to those for MAC and PHY. Nothing in
    // quorin_init_ops_generic fills it, so these four calls depend on other set-up code.
    return call_or(hw->link.ops.read_link, kNI, hw, addr, reg, val);
}
INT32 quorin_read_link_unlocked(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val) {
    return call_or(hw->link.ops.read_link_unlocked, kNI, hw, addr, reg, val);
}
INT32 quorin_write_link(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val) {
    return call_or(hw->link.ops.write_link, kNI, hw, addr, reg, val);
}
INT32 quorin_write_link_unlocked(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val) {
    return call_or(hw->link.ops.write_link_unlocked, kNI, hw, addr, reg, val);
}

// ---- NVM ---------------------------------------------------------------------------------

INT32 quorin_init_eeprom_params(quorin_hw* hw) { return call_or(hw->eeprom.ops.init_params, kNI, hw); }
INT32 quorin_read_eeprom(quorin_hw* hw, UINT16 offset, UINT16* data) {
    return call_or(hw->eeprom.ops.read, kNI, hw, offset, data);
}
// words counts 16-bit units, not bytes: reading 4 words needs a buffer of 8 bytes.
INT32 quorin_read_eeprom_buffer(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    return call_or(hw->eeprom.ops.read_buffer, kNI, hw, offset, words, data);
}
INT32 quorin_write_eeprom(quorin_hw* hw, UINT16 offset, UINT16 data) {
    return call_or(hw->eeprom.ops.write, kNI, hw, offset, data);
}
INT32 quorin_write_eeprom_buffer(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    return call_or(hw->eeprom.ops.write_buffer, kNI, hw, offset, words, data);
}
INT32 quorin_validate_eeprom_checksum(quorin_hw* hw, UINT16* checksum_val) {
    return call_or(hw->eeprom.ops.validate_checksum, kNI, hw, checksum_val);
}
INT32 quorin_update_eeprom_checksum(quorin_hw* hw) { return call_or(hw->eeprom.ops.update_checksum, kNI, hw); }
INT32 quorin_get_protected_block_size(quorin_hw* hw, quorin_eeprom_protected_block* block, UINT16* eeprom_buffer,
                                      UINT32 eeprom_buffer_size) {
    return call_or(hw->eeprom.ops.get_protected_block_size, kNI, hw, block, eeprom_buffer, eeprom_buffer_size);
}
// blocks_number is a pointer here, while the read and write calls below take the count by value.
INT32 quorin_get_protected_blocks(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16* blocks_number,
                                  UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    return call_or(hw->eeprom.ops.get_protected_blocks, kNI, hw, blocks, blocks_number, block_type_mask, eeprom_buffer,
                   eeprom_buffer_size);
}
// Takes an array of block records and its length; neither the length nor eeprom_buffer_size is
// checked before the slot is called.
INT32 quorin_read_protected_blocks(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                   UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    return call_or(hw->eeprom.ops.read_protected_blocks, kNI, hw, blocks, blocks_number, eeprom_buffer,
                   eeprom_buffer_size);
}
INT32 quorin_write_protected_blocks(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                    UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    return call_or(hw->eeprom.ops.write_protected_blocks, kNI, hw, blocks, blocks_number, eeprom_buffer,
                   eeprom_buffer_size);
}
// Calls the generic routine directly instead of a slot, as does the string version below.
// Chip-specific code therefore cannot override them, and they do not return QUORIN_NOT_IMPLEMENTED
// for want of a slot.
INT32 quorin_read_pba_num(quorin_hw* hw, UINT32* pba_num) { return quorin_read_pba_num_generic(hw, pba_num); }
INT32 quorin_read_pba_string(quorin_hw* hw, UINT8* pba_num, UINT32 pba_num_size) {
    return quorin_read_pba_string_generic(hw, pba_num, pba_num_size);
}
