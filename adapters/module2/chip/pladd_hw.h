// The first 10-gigabit family's chip layer: the device record (the first
// member of the module's interface record) and the routines of hardware
// initialisation, link, loopback, PHY registers through the MDIO command
// register, the LED and the counters. Answers are BOOLEAN or raw values;
// the module turns them into status codes.
#pragma once

#include "types/hux_adapter.h"

enum pladd_mac_type : UINT32 { pladd_mac_unknown = 0, pladd_farrinog = 1, pladd_num_macs = 2 };
enum pladd_phy_type : UINT32 {
    pladd_phy_type_unknown = 0,
    pladd_phy_type_zemblor = 1,
    pladd_phy_type_abvarin = 2,
    pladd_phy_type_brolvetta = 3,
    pladd_phy_type_crelvonta = 4,
};
enum pladd_fc_type : UINT32 {
    pladd_fc_none = 0,
    pladd_fc_rx_pause = 1,
    pladd_fc_tx_pause = 2,
    pladd_fc_full = 3,
    pladd_fc_default = 255,
};
enum pladd_bus_type : UINT32 { pladd_bus_type_unknown = 0, pladd_bus_type_pci = 1, pladd_bus_type_pcix = 2 };
enum pladd_bus_speed : UINT32 {
    pladd_bus_speed_unknown = 0,
    pladd_bus_speed_33 = 1,
    pladd_bus_speed_66 = 2,
    pladd_bus_speed_100 = 3,
    pladd_bus_speed_133 = 4,
    pladd_bus_speed_reserved = 5,
};
enum pladd_bus_width : UINT32 { pladd_bus_width_unknown = 0, pladd_bus_width_32 = 1, pladd_bus_width_64 = 2 };
enum pladd_lbm_type : UINT32 { pladd_lbm_none = 0, pladd_lbm_mac = 1, pladd_lbm_count = 2, pladd_lbm_invalid = 255 };

struct pladd_fc {
    UINT32 high_water;
    UINT32 low_water;
    UINT16 pause_time;
    BOOLEAN send_xon;
    pladd_fc_type type;
};

struct pladd_bus {
    pladd_bus_speed speed;
    pladd_bus_width width;
    pladd_bus_type type;
};

struct pladd_hw {
    UINT8* hw_addr;
    HUX_ADAPTER_STRUCTURE* back;
    struct pladd_fc fc;
    struct pladd_bus bus;
    UINT32 phy_id;
    UINT32 phy_addr;
    pladd_mac_type mac_type;
    pladd_phy_type phy_type;
    UINT32 max_frame_size;
    UINT32 mc_filter_type;
    UINT32 num_mc_addrs;
    UINT8 curr_mac_addr[6];
    UINT32 num_tx_desc;
    UINT32 num_rx_desc;
    UINT32 rx_buffer_size;
    BOOLEAN link_up;
    BOOLEAN adapter_stopped;
    UINT16 device_id;
    UINT16 vendor_id;
    UINT8 revision_id;
    UINT16 subsystem_vendor_id;
    UINT16 subsystem_id;
    UINT32 bar0;
    UINT32 bar1;
    UINT32 bar2;
    UINT32 bar3;
    UINT16 pci_cmd_word;
    UINT16 eeprom[64];
    UINT32 io_base;
    UINT32 lastLFC;
    UINT32 lastRFC;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(pladd_hw) == 256);
#endif

// The chip layer's debug lines, and the mask the module pushes around its
// calls.
#define PLADD_DEBUG_MASK 0x40u

// Registers of the chip layer (byte offsets).
#define PLADD_CTRL 0x0000u
#define PLADD_CTRL1 0x0008u
#define PLADD_STATUS 0x0010u
#define PLADD_EEC 0x0018u
#define PLADD_ICR 0x0080u
#define PLADD_FCRTL 0x0108u
#define PLADD_FCRTH 0x0110u
#define PLADD_RAL(i) (0x0180u + 8u * (i))
#define PLADD_RAH(i) (0x0184u + 8u * (i))
#define PLADD_MTA(i) (0x0200u + 4u * (i))
#define PLADD_VFTA(i) (0x0400u + 4u * (i))
#define PLADD_PAP 0x0640u
#define PLADD_XPCSS 0x0720u
#define PLADD_MDIO_COMMAND 0x0758u
#define PLADD_MDIO_DATA 0x0760u
#define PLADD_MAC_LOOPBACK 0x4050u

#define PLADD_CTRL_LINK_RESET 0x00000008u
#define PLADD_CTRL_MAC_LOOPBACK 0x00000020u
#define PLADD_CTRL_FC_NONE 0x00000080u
#define PLADD_CTRL_LED_OFF 0x00040000u
#define PLADD_CTRL_RX_PAUSE 0x08000000u
#define PLADD_CTRL_TX_PAUSE 0x10000000u
#define PLADD_STATUS_LINK_UP 0x00000002u
#define PLADD_XPCSS_ALIGNED 0x00001000u

BOOLEAN pladd_init_hw(struct pladd_hw* hw);
UINT32 pladd_mac_reset(struct pladd_hw* hw);
void pladd_init_rx_addrs(struct pladd_hw* hw);
void pladd_rar_set(struct pladd_hw* hw, const UINT8* address, UINT32 index);
void pladd_clear_vfta(struct pladd_hw* hw);
BOOLEAN pladd_setup_fc(struct pladd_hw* hw);
void pladd_check_for_link(struct pladd_hw* hw);
BOOLEAN pladd_link_reset(struct pladd_hw* hw);
void pladd_led_on(struct pladd_hw* hw);
void pladd_led_off(struct pladd_hw* hw);
BOOLEAN pladd_set_loopback_mode(struct pladd_hw* hw, pladd_lbm_type mode);
BOOLEAN pladd_set_mac_loopback(struct pladd_hw* hw);
UINT16 pladd_read_phy_reg(struct pladd_hw* hw, UINT32 reg, UINT32 phy_addr, UINT32 device_type);
void pladd_write_phy_reg(struct pladd_hw* hw, UINT32 reg, UINT32 phy_addr, UINT32 device_type, UINT16 data);
// The same two accesses, answering whether both cycles of the frame pair
// finished (the read's data stored only then).
BOOLEAN pladd_read_phy_reg_done(struct pladd_hw* hw, UINT32 reg, UINT32 phy_addr, UINT32 device_type, UINT16* data);
BOOLEAN pladd_write_phy_reg_done(struct pladd_hw* hw, UINT32 reg, UINT32 phy_addr, UINT32 device_type, UINT16 data);
BOOLEAN mac_addr_valid(const UINT8* address);
void pladd_clear_hw_cntrs(struct pladd_hw* hw);

// The 60 statistics registers in order (their index is the Statistics
// entry's).
#define PLADD_STATISTICS_REGISTERS 60u
UINT32 pladd_statistics_register(UINT32 index);
