// The switch host interface's chip layer: the hardware record the module
// layer keeps one of per adapter, its MAC, bus and SR-IOV parts, the two
// operation tables and the statistics records. The chip layer answers
// signed statuses of its own (PLIMSK_*), which the module layer converts.
#pragma once

#include "types/hux_types.h"

// ---- statuses ----------------------------------------------------------------------------
#define PLIMSK_SUCCESS 0
#define PLIMSK_ERR_PARAM (-2)
#define PLIMSK_ERR_NO_RESOURCES (-3)
#define PLIMSK_ERR_REQUESTS_PENDING (-4)
#define PLIMSK_ERR_RESET_REQUESTED (-5)
#define PLIMSK_ERR_DMA_PENDING (-6)
#define PLIMSK_ERR_RESET_FAILED (-7)
#define PLIMSK_ERR_INVALID_MAC_ADDR (-8)
#define PLIMSK_NOT_IMPLEMENTED 0x7FFFFFFF

// ---- registers (BAR0 register numbers: dword indexes) -----------------------------------
#define PLIMSK_CTRL 0x0u
#define PLIMSK_CTRL_EXT 0x1u
#define PLIMSK_DGLORTMAP(n) (0x30u + (n))
#define PLIMSK_DGLORTDEC(n) (0x38u + (n))
#define PLIMSK_SM_MAC_LOW 0x28u
#define PLIMSK_SM_MAC_HIGH 0x29u
#define PLIMSK_DMA_CTRL 0x20C3u
#define PLIMSK_DMA_CTRL_RESET 0x20000000u
#define PLIMSK_DMA_CTRL_PENDING 0x88u
#define PLIMSK_DMA_CTRL2 0x20C4u
#define PLIMSK_IP 0x13000u
#define PLIMSK_IP_RESET_DONE 0x100u
#define PLIMSK_FPGA_VER 0x1886Au
#define PLIMSK_GMBX 0x18842u
#define PLIMSK_TDBAL(q) (0x8000u + 64u * (q))
#define PLIMSK_TDBAH(q) (0x8001u + 64u * (q))
#define PLIMSK_TDLEN(q) (0x8002u + 64u * (q))
#define PLIMSK_TPH_TXCTRL(q) (0x8003u + 64u * (q))
#define PLIMSK_TXDCTL(q) (0x8006u + 64u * (q))
#define PLIMSK_TXDCTL_ENABLE 0x4000u
#define PLIMSK_TXQCTL(q) (0x8007u + 64u * (q))
#define PLIMSK_TQDLOC(q) (0x800Cu + 64u * (q))
#define PLIMSK_RDBAL(q) (0x4000u + 64u * (q))
#define PLIMSK_RDBAH(q) (0x4001u + 64u * (q))
#define PLIMSK_TPH_RXCTRL(q) (0x4003u + 64u * (q))
#define PLIMSK_RXQCTL(q) (0x4006u + 64u * (q))
#define PLIMSK_RXQCTL_ENABLE 0x1u
#define PLIMSK_ITR2(n) (0x12802u + 2u * (n))
#define PLIMSK_ITR_BASE 0x12800u
#define PLIMSK_INT_CTRL 0x12000u
#define PLIMSK_INT_MAP 0x12A00u

// PCI Express configuration words (byte offsets).
#define PLIMSK_PCIE_DEVICE_CAPS 0x74u
#define PLIMSK_PCIE_DEVICE_CONTROL 0x78u
#define PLIMSK_PCIE_LINK_CAPS 0x7Cu
#define PLIMSK_PCIE_LINK_STATUS 0x82u
#define PLIMSK_PCIE_MSIX_CONTROL 0xB2u
#define PLIMSK_PCIE_ARI 0x190u

enum plimsk_mac_type : UINT32 { plimsk_mac_unknown = 0, plimsk_mac_pf = 1, plimsk_mac_vf = 2 };
enum plimsk_bus_speed : UINT32 {
    plimsk_bus_speed_unknown = 0,
    plimsk_bus_speed_2500 = 2500,
    plimsk_bus_speed_5000 = 5000,
    plimsk_bus_speed_8000 = 8000,
    plimsk_bus_speed_reserved = 8001
};
enum plimsk_bus_width : UINT32 {
    plimsk_bus_width_unknown = 0,
    plimsk_bus_width_pcie_x1 = 1,
    plimsk_bus_width_pcie_x2 = 2,
    plimsk_bus_width_pcie_x4 = 4,
    plimsk_bus_width_pcie_x8 = 8,
    plimsk_bus_width_reserved = 9
};
enum plimsk_bus_payload : UINT32 {
    plimsk_bus_payload_unknown = 0,
    plimsk_bus_payload_128 = 1,
    plimsk_bus_payload_256 = 2,
    plimsk_bus_payload_512 = 3,
    plimsk_bus_payload_reserved = 4
};

struct plimsk_hw;

struct plimsk_hw_stat {
    UINT64 count;
    UINT32 base_l;
    UINT32 base_h;
};
struct plimsk_hw_stats_q {
    plimsk_hw_stat tx_bytes;
    plimsk_hw_stat tx_packets;
    plimsk_hw_stat rx_bytes;
    plimsk_hw_stat rx_packets;
    plimsk_hw_stat rx_drops;
};
#define PLIMSK_MAX_QUEUES 128u
struct plimsk_hw_stats {
    plimsk_hw_stat timeout;
    plimsk_hw_stat ur;
    plimsk_hw_stat ca;
    plimsk_hw_stat um;
    plimsk_hw_stat xec;
    plimsk_hw_stat vlan_drop;
    plimsk_hw_stat loopback_drop;
    plimsk_hw_stat nodesc_drop;
    plimsk_hw_stats_q q[PLIMSK_MAX_QUEUES];
};

// The fault record of get_fault.
struct plimsk_fault {
    UINT64 address;
    UINT32 specinfo;
    UINT8 type;
    UINT8 func;
};

// A DGLORT decoder entry's configuration (configure_dglort_map).
struct plimsk_dglort_cfg {
    UINT16 glort;
    UINT16 queue_b;
    UINT8 vsi_b;
    UINT8 idx;
    UINT8 rss_l;
    UINT8 pc_l;
    UINT8 vsi_l;
    UINT8 queue_l;
    UINT8 shared_l;
    UINT8 inner_rss;
};

struct plimsk_mac_ops {
    INT32 (*reset_hw)(plimsk_hw*);
    INT32 (*init_hw)(plimsk_hw*);
    INT32 (*start_hw)(plimsk_hw*);
    INT32 (*stop_hw)(plimsk_hw*);
    INT32 (*get_bus_info)(plimsk_hw*);
    INT32 (*get_host_state)(plimsk_hw*, BOOLEAN*);
    INT32 (*request_lport_map)(plimsk_hw*);
    BOOLEAN (*is_slot_appropriate)(plimsk_hw*);
    INT32 (*update_vlan)(plimsk_hw*, UINT32, UINT8, BOOLEAN);
    INT32 (*read_mac_addr)(plimsk_hw*);
    INT32 (*update_uc_addr)(plimsk_hw*, UINT16, const UINT8*, UINT16, BOOLEAN, UINT8);
    INT32 (*update_mc_addr)(plimsk_hw*, UINT16, const UINT8*, UINT16, BOOLEAN);
    INT32 (*update_xcast_mode)(plimsk_hw*, UINT16, UINT8);
    void (*update_int_moderator)(plimsk_hw*);
    INT32 (*update_lport_state)(plimsk_hw*, UINT16, UINT16, BOOLEAN);
    void (*update_hw_stats)(plimsk_hw*, plimsk_hw_stats*);
    void (*rebind_hw_stats)(plimsk_hw*, plimsk_hw_stats*);
    INT32 (*configure_dglort_map)(plimsk_hw*, plimsk_dglort_cfg*);
    void (*set_dma_mask)(plimsk_hw*, UINT64);
    INT32 (*get_fault)(plimsk_hw*, int, plimsk_fault*);
};

struct plimsk_vf_info;
struct plimsk_iov_ops {
    INT32 (*assign_resources)(plimsk_hw*, UINT16, UINT16);
    INT32 (*configure_tc)(plimsk_hw*, UINT16, int);
    INT32 (*assign_int_moderator)(plimsk_hw*, UINT16);
    INT32 (*assign_default_mac_vlan)(plimsk_hw*, plimsk_vf_info*);
    INT32 (*reset_resources)(plimsk_hw*, plimsk_vf_info*);
    INT32 (*set_lport)(plimsk_hw*, plimsk_vf_info*, UINT16, UINT8);
    void (*reset_lport)(plimsk_hw*, plimsk_vf_info*);
    void (*update_stats)(plimsk_hw*, plimsk_hw_stats_q*, UINT16);
};

struct plimsk_mac_info {
    plimsk_mac_ops ops;
    plimsk_mac_type type;
    UINT8 addr[6];
    UINT8 perm_addr[6];
    UINT16 default_vid;
    UINT16 max_msix_vectors;
    UINT16 max_queues;
    BOOLEAN vlan_override;
    BOOLEAN get_host_state;
    BOOLEAN tx_ready;
    UINT32 dglort_map;
    UINT8 itr_scale;
    UINT64 reset_while_pending;
};

struct plimsk_bus_info {
    plimsk_bus_speed speed;
    plimsk_bus_width width;
    plimsk_bus_payload payload;
};

struct plimsk_iov_info {
    plimsk_iov_ops ops;
    UINT16 total_vfs;
    UINT16 num_vfs;
    UINT16 num_pools;
};

// ---- the mailbox ---------------------------------------------------------------------------
// One per link: a PF's to the switch manager and to each of its VFs, a VF's
// to its PF. Outgoing TLV messages queue in the transmit FIFO, incoming
// words collect in the receive FIFO; both live in the record's own buffer.
enum plimsk_mbx_state : UINT32 {
    PLIMSK_STATE_CLOSED = 0,
    PLIMSK_STATE_CONNECT = 1,
    PLIMSK_STATE_OPEN = 2,
    PLIMSK_STATE_DISCONNECT = 3
};

// head and tail are free-running counters; the buffer index of counter c
// is c & (size - 1), size a power of two.
struct plimsk_mbx_fifo {
    UINT32* buffer;
    UINT16 head;
    UINT16 tail;
    UINT16 size;
};

struct plimsk_mbx_info;
struct plimsk_msg_data;
struct plimsk_mbx_ops {
    INT32 (*connect)(plimsk_hw*, plimsk_mbx_info*);
    void (*disconnect)(plimsk_hw*, plimsk_mbx_info*);
    BOOLEAN (*rx_ready)(plimsk_mbx_info*);
    BOOLEAN (*tx_ready)(plimsk_mbx_info*, UINT16);
    BOOLEAN (*tx_complete)(plimsk_mbx_info*);
    INT32 (*enqueue_tx)(plimsk_hw*, plimsk_mbx_info*, const UINT32*);
    INT32 (*process)(plimsk_hw*, plimsk_mbx_info*);
    INT32 (*register_handlers)(plimsk_mbx_info*, const plimsk_msg_data*);
};

#define PLIMSK_MBX_TX_BUFFER_SIZE 512u
#define PLIMSK_MBX_RX_BUFFER_SIZE 128u
#define PLIMSK_MBX_BUFFER_SIZE (PLIMSK_MBX_TX_BUFFER_SIZE + PLIMSK_MBX_RX_BUFFER_SIZE)

struct plimsk_mbx_info {
    plimsk_mbx_ops ops;
    const plimsk_msg_data* msg_data;
    plimsk_mbx_fifo rx;
    plimsk_mbx_fifo tx;
    UINT32 timeout;    // enqueue retries (0: do not wait)
    UINT32 usec_delay; // between enqueue retries
    UINT32 mbx_reg;    // control register
    UINT32 mbmem_reg;  // first register of this side's write window
    UINT32 mbx_lock;   // control bits written with the next header
    UINT32 mbx_hdr;    // the header just read or to send; 0: none pending
    UINT16 max_size;   // largest message in words
    UINT16 mbmem_len;  // words per window
    UINT16 tail;       // index after this side's last data word written
    UINT16 tail_len;   // data words in the window the peer has not acknowledged
    UINT16 pulled;     // words at the transmit head the peer has read
    UINT16 head;       // index after the last peer word read
    UINT16 head_len;   // data words read in this exchange
    UINT16 pushed;     // received words past the receive tail, not yet a whole message
    UINT16 local;      // PF-VF: CRC of this side's acknowledged data; switch manager: this side's version
    UINT16 remote;     // PF-VF: CRC of the peer's data read; switch manager: the peer's version
    plimsk_mbx_state state;
    INT32 test_result; // the peer's answer to a self-test
    UINT64 tx_busy;
    UINT64 tx_dropped;
    UINT64 tx_messages;
    UINT64 tx_dwords;
    UINT64 tx_mbmem_pulled;
    UINT64 rx_messages;
    UINT64 rx_dwords;
    UINT64 rx_mbmem_pushed;
    UINT64 rx_parse_err;
    UINT32 buffer[PLIMSK_MBX_BUFFER_SIZE];
};

struct plimsk_swapi_table_info {
    UINT32 used;
    UINT32 avail;
};
struct plimsk_swapi_info {
    UINT32 status;
    plimsk_swapi_table_info mac;
    plimsk_swapi_table_info nexthop;
    plimsk_swapi_table_info ffu;
};

struct plimsk_hw {
    UINT8* hw_addr;
    void* back;
    plimsk_mac_info mac;
    plimsk_bus_info bus;
    plimsk_bus_info bus_caps;
    plimsk_iov_info iov;
    plimsk_mbx_info mbx;
    plimsk_swapi_info swapi;
    UINT16 device_id;
    UINT16 vendor_id;
    UINT16 subsystem_device_id;
    UINT16 subsystem_vendor_id;
    UINT8 revision_id;
    BOOLEAN fpga;
};

// The VF record of the SR-IOV operations. The mailbox comes first: a
// handler of the VF's messages is handed the mailbox and finds the record
// from it.
struct plimsk_vf_info {
    plimsk_mbx_info mbx;
    UINT16 rate;
    UINT16 glort;
    UINT16 sw_vid;
    UINT16 pf_vid;
    UINT8 mac[6];
    UINT8 vsi;
    UINT8 vf_idx;
    UINT8 vf_flags;
    BOOLEAN trusted;
};
