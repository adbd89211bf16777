// The TLV messages that cross the switch host interface's mailboxes: the
// header word, the builders the chip layer composes messages with, the
// checked readers its handlers use, the parser that checks a received
// message against a per-message attribute table and hands it to its
// handler, the handler tables of the PF, its VFs and the switch manager's
// answers, and the built-in self-test message (id 0).
//
// A header word (message or attribute): id in bits 0-15, the message flag
// in bit 16, the length in bytes of what follows in bits 20-31. A message
// is its header and its attributes; an attribute is its header and its
// payload, padded to whole words.
#pragma once

#include "plimsk_type.h"

#define PLIMSK_TLV_ID_MASK 0xFFFFu
#define PLIMSK_TLV_MSG_FLAG 0x10000u
#define PLIMSK_TLV_LEN_SHIFT 20
#define PLIMSK_TLV_MAX_LEN 4095u
#define PLIMSK_TLV_RESULTS 32
#define PLIMSK_TLV_TABLE_END 0xFFFFFFFFu

// The length field of a header word, and the words the payload takes.
#define PLIMSK_TLV_LEN(header) ((header) >> PLIMSK_TLV_LEN_SHIFT)
#define PLIMSK_TLV_PAYLOAD_WORDS(header) ((PLIMSK_TLV_LEN(header) + 3u) / 4u)

enum plimsk_tlv_type : UINT32 {
    PLIMSK_TLV_NULL_STRING = 0,
    PLIMSK_TLV_MAC_ADDR = 1,
    PLIMSK_TLV_BOOL = 2,
    PLIMSK_TLV_UNSIGNED = 3,
    PLIMSK_TLV_SIGNED = 4,
    PLIMSK_TLV_LE_STRUCT = 5,
    PLIMSK_TLV_NESTED = 6,
    PLIMSK_TLV_MAX_TYPE = 7
};

// An attribute descriptor: the exact length for unsigned, signed and
// structure kinds, the longest for a null string. Tables are sorted by id
// and end with id PLIMSK_TLV_TABLE_END.
struct plimsk_tlv_attr {
    UINT32 id;
    plimsk_tlv_type type;
    UINT16 len;
};

// A handler gets the chip record, the 32 attribute pointers (entry k the
// header of attribute k, or null) and the mailbox the message came on.
using plimsk_msg_handler = INT32 (*)(plimsk_hw*, UINT32**, plimsk_mbx_info*);

// A handler entry. Tables are sorted by id and end with the entry of id
// PLIMSK_TLV_TABLE_END, whose handler takes every id the table lacks.
struct plimsk_msg_data {
    UINT32 id;
    const plimsk_tlv_attr* attr;
    plimsk_msg_handler func;
};

// ---- builders: -2 for a null message or a bad length, and for anything
// that would make the message longer than 4095 bytes; the message is then
// left as it was ----------------------------------------------------------------------------
INT32 plimsk_tlv_msg_init(UINT32* msg, UINT32 msg_id);
INT32 plimsk_tlv_attr_put_value(UINT32* msg, UINT16 attr_id, INT64 value, UINT32 len);
INT32 plimsk_tlv_attr_put_bool(UINT32* msg, UINT16 attr_id);
// The address and the VLAN in the upper half of the second payload word;
// the header says 6 bytes, the message grows by 12.
INT32 plimsk_tlv_attr_put_mac_vlan(UINT32* msg, UINT16 attr_id, const UINT8* mac_addr, UINT16 vlan);
INT32 plimsk_tlv_attr_put_le_struct(UINT32* msg, UINT16 attr_id, const void* le_struct, UINT32 len);
INT32 plimsk_tlv_attr_put_null_string(UINT32* msg, UINT16 attr_id, const char* string);
// A nested attribute: start appends its header (length 0) and hands it
// back, to be built on as if it were a message; stop adds it to the
// message (an empty one adds nothing). Start answers null for a null
// message or one with no room for the header.
UINT32* plimsk_tlv_attr_nest_start(UINT32* msg, UINT16 attr_id);
INT32 plimsk_tlv_attr_nest_stop(UINT32* msg);

// ---- readers: -2 for null arguments or a length other than the one asked for
INT32 plimsk_tlv_attr_get_value(const UINT32* attr, void* value, UINT32 len);
INT32 plimsk_tlv_attr_get_mac_vlan(const UINT32* attr, UINT8* mac_addr, UINT16* vlan);
INT32 plimsk_tlv_attr_get_null_string(const UINT32* attr, char* string);
INT32 plimsk_tlv_attr_get_le_struct(const UINT32* attr, void* le_struct, UINT32 len);

// ---- parsing and dispatch -----------------------------------------------------------------
// 0 valid, -2 invalid, PLIMSK_NOT_IMPLEMENTED when the id is not in the table.
INT32 plimsk_tlv_attr_validate(const UINT32* attr, const plimsk_tlv_attr* tlv_attr);
INT32 plimsk_tlv_attr_parse(UINT32* attr, UINT32** results, const plimsk_tlv_attr* tlv_attr);
INT32 plimsk_tlv_msg_parse(plimsk_hw* hw, UINT32* msg, plimsk_mbx_info* mbx, const plimsk_msg_data* data);
INT32 plimsk_tlv_msg_error(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);

// ---- the self-test (message 0) ------------------------------------------------------------
// Attributes 1-11 carry fixed patterns, 12 nests a second set, 13 carries
// a result; a mismatch is -9.
#define PLIMSK_TLV_MSG_ID_TEST 0u
#define PLIMSK_TEST_ATTR_NESTED 12
#define PLIMSK_TEST_ATTR_RESULT 13
#define PLIMSK_TEST_MISMATCH (-9)

// Bit k (1-11) of the flags puts attribute k with its pattern; flags of
// 4096 and more add a nested attribute 12 holding those of flags >> 12.
INT32 plimsk_tlv_msg_test_generate_data(UINT32* msg, UINT32 attr_flags);
INT32 plimsk_tlv_msg_test_create(UINT32* msg, UINT32 attr_flags);
INT32 plimsk_tlv_msg_test(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);

// ---- the wire vocabulary --------------------------------------------------------------------
extern const plimsk_tlv_attr plimsk_tlv_msg_test_attr[];
extern const plimsk_tlv_attr plimsk_mac_vlan_msg_attr[];
extern const plimsk_tlv_attr plimsk_lport_state_msg_attr[];
extern const plimsk_tlv_attr plimsk_err_msg_attr[];
extern const plimsk_tlv_attr plimsk_lport_map_msg_attr[];
extern const plimsk_tlv_attr plimsk_update_pvid_msg_attr[];

// Received by a PF on a VF's mailbox, by a PF from the switch manager, and
// by a VF from its PF.
extern const plimsk_msg_data plimsk_iov_msg_data_pf[];
extern const plimsk_msg_data plimsk_msg_data_pf[];
extern const plimsk_msg_data plimsk_msg_data_vf[];

// Message ids between a PF and its VFs (0 is the self-test).
#define PLIMSK_VF_MSG_MSIX 1u
#define PLIMSK_VF_MSG_MAC_VLAN 2u
#define PLIMSK_VF_MSG_LPORT_STATE 3u
// Message ids between a PF and the switch manager.
#define PLIMSK_SM_MSG_XCAST_MODE 0x1u
#define PLIMSK_SM_MSG_MAC_UPDATE 0x2u
#define PLIMSK_SM_MSG_LPORT_MAP 0x100u
#define PLIMSK_SM_MSG_PORT_ENABLE 0x200u
#define PLIMSK_SM_MSG_PORT_DISABLE 0x201u
#define PLIMSK_SM_MSG_PVID 0x400u

// Attributes of the PF-VF messages 2 and 3.
#define PLIMSK_MAC_VLAN_ATTR_VLAN 0
#define PLIMSK_MAC_VLAN_ATTR_SET 1
#define PLIMSK_MAC_VLAN_ATTR_UNICAST 2
#define PLIMSK_MAC_VLAN_ATTR_DEFAULT 3
#define PLIMSK_MAC_VLAN_ATTR_MULTICAST 4
#define PLIMSK_LPORT_STATE_ATTR_DISABLE 0
#define PLIMSK_LPORT_STATE_ATTR_XCAST_MODE 1
#define PLIMSK_LPORT_STATE_ATTR_READY 2
// Attributes of the switch manager's messages.
#define PLIMSK_SM_ATTR_ERROR 0
#define PLIMSK_SM_ATTR_LPORT_MAP 1
#define PLIMSK_SM_ATTR_XCAST_MODE 2
#define PLIMSK_SM_ATTR_MAC_UPDATE 3
#define PLIMSK_SM_ATTR_PORT 12
#define PLIMSK_SM_ATTR_PVID 13

// The switch manager's table status (attribute 0 of its answers), and the
// forwarding update a PF sends in message 2 (attribute 3), as their words
// lie on the wire.
#define PLIMSK_SWAPI_ERROR_LEN 28u
#define PLIMSK_MAC_UPDATE_LEN 12u
struct plimsk_swapi_error {
    UINT32 status;
    plimsk_swapi_table_info mac;
    plimsk_swapi_table_info nexthop;
    plimsk_swapi_table_info ffu;
};
struct plimsk_mac_update {
    UINT32 mac_lower;
    UINT16 mac_upper;
    UINT16 vlan;
    UINT16 glort;
    UINT8 flags;
    UINT8 action;
};
