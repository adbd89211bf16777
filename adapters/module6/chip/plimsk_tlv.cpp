// The switch mailboxes' TLV messages: builders, readers, the attribute
// check and parse, the dispatch to a handler table, the tables of the
// wire vocabulary and the self-test message.
#include "plimsk_tlv.h"

#include <cstring>

#include "os/os_i.h"
#include "plimsk_api.h"

namespace plimsk_tlv {

// The length field sits in the top 12 bits, so the shift alone isolates it; no mask is needed to
// drop the id or the message flag.
UINT32 Length(UINT32 header) { return PLIMSK_TLV_LEN(header); }
// Rounds up to whole words: 6 gives 8, 4 stays 4, 0 stays 0. The builders, the parser and the
// nesting code all step by this amount, so both ends agree where the next attribute starts.
UINT32 Padded(UINT32 bytes) { return (bytes + 3u) & ~3u; }

// The word after the last attribute of a message or nested attribute:
// where the next attribute goes.
UINT32* End(UINT32* msg) { return msg + 1 + Padded(Length(*msg)) / 4u; }

// An attribute of `len` payload bytes keeps the message within the
// length field's 4095 bytes (a longer one would wrap the field).
bool Fits(const UINT32* msg, UINT32 len) { return Length(*msg) + 4u + Padded(len) <= PLIMSK_TLV_MAX_LEN; }

// Adds to the length in place and leaves id and flag alone. A carry out of bit 31 would be lost,
// so Fits must have passed first. It must also run after End, which works from the old length.
void Grow(UINT32* msg, UINT32 bytes) { *msg += bytes << PLIMSK_TLV_LEN_SHIFT; }

// An attribute header carries no message flag; plimsk_tlv_attr_validate refuses one that does.
// Attribute 1 with 4 bytes is 0x00400001.
UINT32 Header(UINT16 attr_id, UINT32 len) { return attr_id | len << PLIMSK_TLV_LEN_SHIFT; }

// ---- the self-test patterns ------------------------------------------------------------------
constexpr char kTestString[] = "plimsk";
// The builder and Compare share these patterns, so a change made at one end of the mailbox alone
// shows up as PLIMSK_TEST_MISMATCH.
constexpr UINT8 kTestMac[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
constexpr UINT16 kTestVlan = 0x0FED;
constexpr UINT32 kTestStruct[2] = {0x12345678u, 0x9ABCDEF0u};
constexpr UINT32 kTestStructBytes = sizeof(kTestStruct);
// Bounds both the text buffer in Compare and the string descriptor in plimsk_tlv_msg_test_attr, so
// what passes the check also fits the buffer.
constexpr UINT32 kTestStringMax = 80;

// Attributes 3-10: the value and its length.
struct Number {
    // Held as 64 bits whatever the width; Masked cuts it to `len` bytes when it is put and again
    // when it is compared.
    UINT64 value;
    UINT32 len;
};
// Entry k is attribute 3 + k, so order and widths must match plimsk_tlv_msg_test_attr. The first
// four are its unsigned kinds, the last four its signed ones.
constexpr Number kTestNumbers[] = {
    {0x87u, 1},
    {0x8765u, 2},
    {0x87654321u, 4},
    {0xFEDCBA9876543210ull, 8},
    {static_cast<UINT64>(-18), 1},
    {static_cast<UINT64>(-4660), 2},
    {0xFEDCA988u, 4},
    {0xEDCBA98765432110ull, 8},
};
constexpr int kFirstNumber = 3;

// Keeps the low `len` bytes: -18 in one byte becomes 0xEE, -4660 in two becomes 0xEDCC. Eight
// bytes are passed through because shifting a 64-bit one by 64 is undefined.
UINT64 Masked(UINT64 value, UINT32 len) { return len >= 8 ? value : value & ((1ull << (8u * len)) - 1u); }

// A value of 1, 2, 4 or 8 bytes through the reader, widened.
INT32 ReadNumber(const UINT32* attr, UINT32 len, UINT64* out) {
    // Each width reads into a variable of exactly that size, since the reader copies `len` bytes
    // in host order. The result is zero-extended even for signed attributes, which is why Compare
    // masks the expected value instead of sign-extending it.
    INT32 err = PLIMSK_ERR_PARAM;
    switch (len) {
    case 1: {
        UINT8 v = 0;
        err = plimsk_tlv_attr_get_value(attr, &v, len);
        *out = v;
        break;
    }
    case 2: {
        UINT16 v = 0;
        err = plimsk_tlv_attr_get_value(attr, &v, len);
        *out = v;
        break;
    }
    case 4: {
        UINT32 v = 0;
        err = plimsk_tlv_attr_get_value(attr, &v, len);
        *out = v;
        break;
    }
    default: {
        UINT64 v = 0;
        err = plimsk_tlv_attr_get_value(attr, &v, len);
        *out = v;
        break;
    }
    }
    return err;
}

// Every present attribute 1-11 against its pattern: 0, a reader's status,
// or -9 at the first difference.
INT32 Compare(UINT32** results) {
    // An absent attribute is skipped, so a test message with no attributes at all compares as a
    // success.
    if (results[1] != nullptr) {
        char text[kTestStringMax] = {};
        // The string reader copies as many bytes as the header says and knows nothing of the
        // buffer's size, so the length is bounded first.
        if (Length(*results[1]) > sizeof(text))
            return PLIMSK_ERR_PARAM;
        const INT32 err = plimsk_tlv_attr_get_null_string(results[1], text);
        if (err != 0)
            return err;
        // The length counts the terminating zero, 7 for the test string, and has to match as well
        // as the bytes.
        if (Length(*results[1]) != sizeof(kTestString) || std::memcmp(text, kTestString, sizeof(kTestString)) != 0)
            return PLIMSK_TEST_MISMATCH;
    }
    if (results[2] != nullptr) {
        UINT8 mac[6] = {};
        UINT16 vlan = 0;
        const INT32 err = plimsk_tlv_attr_get_mac_vlan(results[2], mac, &vlan);
        if (err != 0)
            return err;
        if (std::memcmp(mac, kTestMac, sizeof(mac)) != 0 || vlan != kTestVlan)
            return PLIMSK_TEST_MISMATCH;
    }
    for (int k = 0; k < static_cast<int>(sizeof(kTestNumbers) / sizeof(kTestNumbers[0])); ++k) {
        const UINT32* attr = results[kFirstNumber + k];
        if (attr == nullptr)
            continue;
        UINT64 value = 0;
        const INT32 err = ReadNumber(attr, kTestNumbers[k].len, &value);
        if (err != 0)
            return err;
        // Both sides are zero-extended here: attribute 7 reads as 0xEE and is compared with -18
        // masked to 0xEE.
        if (value != Masked(kTestNumbers[k].value, kTestNumbers[k].len))
            return PLIMSK_TEST_MISMATCH;
    }
    if (results[11] != nullptr) {
        UINT32 words[2] = {};
        const INT32 err = plimsk_tlv_attr_get_le_struct(results[11], words, kTestStructBytes);
        if (err != 0)
            return err;
        if (words[0] != kTestStruct[0] || words[1] != kTestStruct[1])
            return PLIMSK_TEST_MISMATCH;
    }
    return PLIMSK_SUCCESS;
}

} // namespace plimsk_tlv

// ---- builders -------------------------------------------------------------------------------

INT32 plimsk_tlv_msg_init(UINT32* msg, UINT32 msg_id) {
    // The header is written with length 0, so End points at the word right after it. Calling this
    // on a used buffer starts the message over; ids are cut to 16 bits.
    if (msg == nullptr)
        return PLIMSK_ERR_PARAM;
    *msg = (msg_id & PLIMSK_TLV_ID_MASK) | PLIMSK_TLV_MSG_FLAG;
    return PLIMSK_SUCCESS;
}

// Appends a header and one or two payload words. Everything is checked before the first write, and
// the message header grows last, so a refused call changes nothing.
INT32 plimsk_tlv_attr_put_value(UINT32* msg, UINT16 attr_id, INT64 value, UINT32 len) {
    using namespace plimsk_tlv;
    if (msg == nullptr || (len != 1 && len != 2 && len != 4 && len != 8) || !Fits(msg, len))
        return PLIMSK_ERR_PARAM;
    const UINT64 bits = Masked(static_cast<UINT64>(value), len);
    UINT32* attr = End(msg);
    // The low word goes first, the order in which plimsk_tlv_attr_get_value joins the halves
    // again. Values shorter than a word lie in its low bytes, with the rest zero from the mask.
    attr[1] = static_cast<UINT32>(bits);
    if (len == 8)
        attr[2] = static_cast<UINT32>(bits >> 32);
    attr[0] = Header(attr_id, len);
    Grow(msg, 4u + Padded(len));
    return PLIMSK_SUCCESS;
}

// A boolean has no payload: its presence means true, and false is expressed by leaving it out. The
// message grows by the header word alone.
INT32 plimsk_tlv_attr_put_bool(UINT32* msg, UINT16 attr_id) {
    using namespace plimsk_tlv;
    if (msg == nullptr || !Fits(msg, 0))
        return PLIMSK_ERR_PARAM;
    *End(msg) = Header(attr_id, 0);
    Grow(msg, 4u);
    return PLIMSK_SUCCESS;
}

INT32 plimsk_tlv_attr_put_mac_vlan(UINT32* msg, UINT16 attr_id, const UINT8* mac_addr, UINT16 vlan) {
    using namespace plimsk_tlv;
    if (msg == nullptr || mac_addr == nullptr || !Fits(msg, 6))
        return PLIMSK_ERR_PARAM;
    // The first address byte goes into the lowest byte of the first word. The test address and
    // VLAN give 0x78563412 and 0x0FEDBC9A.
    UINT32* attr = End(msg);
    attr[1] = static_cast<UINT32>(mac_addr[0]) | static_cast<UINT32>(mac_addr[1]) << 8 |
              static_cast<UINT32>(mac_addr[2]) << 16 | static_cast<UINT32>(mac_addr[3]) << 24;
    attr[2] =
        static_cast<UINT32>(mac_addr[4]) | static_cast<UINT32>(mac_addr[5]) << 8 | static_cast<UINT32>(vlan) << 16;
    // The VLAN travels in the two bytes that pad 6 up to 8, so the header does not count it; the
    // growth of 12 is one header word and two payload words.
    attr[0] = Header(attr_id, 6);
    Grow(msg, 12u);
    return PLIMSK_SUCCESS;
}

INT32 plimsk_tlv_attr_put_le_struct(UINT32* msg, UINT16 attr_id, const void* le_struct, UINT32 len) {
    using namespace plimsk_tlv;
    if (msg == nullptr || le_struct == nullptr || len == 0 || len % 4u != 0 || !Fits(msg, len))
        return PLIMSK_ERR_PARAM;
    UINT32* attr = End(msg);
    // The words are copied as they lie, with no byte swapping, so the caller supplies them in wire
    // order.
    std::memcpy(attr + 1, le_struct, len);
    attr[0] = Header(attr_id, len);
    Grow(msg, 4u + len);
    return PLIMSK_SUCCESS;
}

INT32 plimsk_tlv_attr_put_null_string(UINT32* msg, UINT16 attr_id, const char* string) {
    using namespace plimsk_tlv;
    if (msg == nullptr || string == nullptr)
        return PLIMSK_ERR_PARAM;
    // The bytes with the terminating zero; a string too long for any
    // message is not looked at past the limit.
    const UINT32 len = static_cast<UINT32>(strnlen(string, PLIMSK_TLV_MAX_LEN)) + 1u;
    if (!Fits(msg, len))
        return PLIMSK_ERR_PARAM;
    UINT32* attr = End(msg);
    for (UINT32 i = 0; i < Padded(len); i += 4) {
        UINT32 word = 0;
        // The bound stops one byte before `len`, so the terminating zero and the padding come from
        // `word` starting at 0. "plimsk" has length 7 and becomes 0x6D696C70 and 0x00006B73.
        for (UINT32 b = 0; b < 4 && i + b + 1 < len; ++b)
            word |= static_cast<UINT32>(static_cast<unsigned char>(string[i + b])) << (8u * b);
        attr[1 + i / 4] = word;
    }
    attr[0] = Header(attr_id, len);
    Grow(msg, 4u + Padded(len));
    return PLIMSK_SUCCESS;
}

UINT32* plimsk_tlv_attr_nest_start(UINT32* msg, UINT16 attr_id) {
    using namespace plimsk_tlv;
    if (msg == nullptr || !Fits(msg, 0))
        return nullptr;
    // Only the nested header is written; the outer length stays as it was. Until
    // plimsk_tlv_attr_nest_stop runs, nothing else may be appended to `msg`, because it would land
    // on this same word.
    UINT32* attr = End(msg);
    *attr = Header(attr_id, 0);
    return attr;
}

INT32 plimsk_tlv_attr_nest_stop(UINT32* msg) {
    using namespace plimsk_tlv;
    if (msg == nullptr)
        return PLIMSK_ERR_PARAM;
    // The outer message has not grown since the start call, so End still finds the nested header,
    // whose length now covers all that was built on it. Without a start before it, this would read
    // an unrelated word.
    const UINT32 len = Padded(Length(*End(msg)));
    if (len == 0)
        return PLIMSK_SUCCESS;
    // The nested builders checked only the nested length against the limit; this checks the sum
    // with the outer message. On failure the outer length is unchanged and the nested set is not
    // part of the message.
    if (!Fits(msg, len))
        return PLIMSK_ERR_PARAM;
    Grow(msg, 4u + len);
    return PLIMSK_SUCCESS;
}

// ---- readers --------------------------------------------------------------------------------

INT32 plimsk_tlv_attr_get_value(const UINT32* attr, void* value, UINT32 len) {
    if (attr == nullptr || value == nullptr || PLIMSK_TLV_LEN(*attr) != len)
        return PLIMSK_ERR_PARAM;
    // Copying through a typed local lets `value` point to a variable of the matching size without
    // any alignment demand.
    switch (len) {
    case 8: {
        const UINT64 v = static_cast<UINT64>(attr[1]) | static_cast<UINT64>(attr[2]) << 32;
        std::memcpy(value, &v, sizeof(v));
        break;
    }
    case 4: {
        const UINT32 v = attr[1];
        std::memcpy(value, &v, sizeof(v));
        break;
    }
    case 2: {
        const UINT16 v = static_cast<UINT16>(attr[1]);
        std::memcpy(value, &v, sizeof(v));
        break;
    }
    default: {
        const UINT8 v = static_cast<UINT8>(attr[1]);
        std::memcpy(value, &v, sizeof(v));
        break;
    }
    }
    return PLIMSK_SUCCESS;
}

// Undoes plimsk_tlv_attr_put_mac_vlan, taking the VLAN from the upper half of the second word,
// beyond the 6 bytes the header counts.
INT32 plimsk_tlv_attr_get_mac_vlan(const UINT32* attr, UINT8* mac_addr, UINT16* vlan) {
    if (attr == nullptr || mac_addr == nullptr || vlan == nullptr)
        return PLIMSK_ERR_PARAM;
    for (int i = 0; i < 4; ++i)
        mac_addr[i] = static_cast<UINT8>(attr[1] >> (8 * i));
    mac_addr[4] = static_cast<UINT8>(attr[2]);
    mac_addr[5] = static_cast<UINT8>(attr[2] >> 8);
    *vlan = static_cast<UINT16>(attr[2] >> 16);
    return PLIMSK_SUCCESS;
}

INT32 plimsk_tlv_attr_get_null_string(const UINT32* attr, char* string) {
    if (attr == nullptr || string == nullptr)
        return PLIMSK_ERR_PARAM;
    // The attribute's own length decides how much is written, terminating zero included, so the
    // caller must have checked that `string` has room for it.
    const UINT32 len = PLIMSK_TLV_LEN(*attr);
    for (UINT32 i = 0; i < len; ++i)
        string[i] = static_cast<char>(attr[1 + i / 4] >> (8u * (i % 4)));
    return PLIMSK_SUCCESS;
}

INT32 plimsk_tlv_attr_get_le_struct(const UINT32* attr, void* le_struct, UINT32 len) {
    if (attr == nullptr || le_struct == nullptr || PLIMSK_TLV_LEN(*attr) != len)
        return PLIMSK_ERR_PARAM;
    std::memcpy(le_struct, attr + 1, len);
    return PLIMSK_SUCCESS;
}

// ---- parsing and dispatch -------------------------------------------------------------------

INT32 plimsk_tlv_attr_validate(const UINT32* attr, const plimsk_tlv_attr* tlv_attr) {
    // A word with the message flag is the header of a message, not of an attribute.
    if (attr == nullptr || (*attr & PLIMSK_TLV_MSG_FLAG) != 0)
        return PLIMSK_ERR_PARAM;
    if (tlv_attr == nullptr)
        return PLIMSK_NOT_IMPLEMENTED;
    const UINT32 id = *attr & PLIMSK_TLV_ID_MASK;
    const UINT32 len = PLIMSK_TLV_LEN(*attr);
    // Needs the table sorted by id. It stops at the end entry at the latest, since that id is
    // 0xFFFFFFFF and a header's id is at most 0xFFFF.
    while (tlv_attr->id < id)
        ++tlv_attr;
    if (tlv_attr->id != id)
        return PLIMSK_NOT_IMPLEMENTED;
    switch (tlv_attr->type) {
    case PLIMSK_TLV_NULL_STRING:
        // The longest length first: the last byte is then inside what the
        // descriptor allows.
        if (len == 0 || len > tlv_attr->len)
            return PLIMSK_ERR_PARAM;
        // Picks out the last byte, which must be zero. With length 7 it is byte 6: the second
        // payload word shifted right by 16.
        if (static_cast<UINT8>(attr[1 + (len - 1) / 4] >> (8u * ((len - 1) % 4))) != 0)
            return PLIMSK_ERR_PARAM;
        return PLIMSK_SUCCESS;
    case PLIMSK_TLV_MAC_ADDR:
        return len == 6 ? PLIMSK_SUCCESS : PLIMSK_ERR_PARAM;
    case PLIMSK_TLV_BOOL:
        return len == 0 ? PLIMSK_SUCCESS : PLIMSK_ERR_PARAM;
    case PLIMSK_TLV_LE_STRUCT:
        return len % 4u == 0 && len == tlv_attr->len ? PLIMSK_SUCCESS : PLIMSK_ERR_PARAM;
    case PLIMSK_TLV_UNSIGNED:
    case PLIMSK_TLV_SIGNED:
        return len == tlv_attr->len ? PLIMSK_SUCCESS : PLIMSK_ERR_PARAM;
    // Only whole words are asked for; the descriptor's length is not used and the contents are not
    // looked at. A handler parses the nested set itself, as plimsk_tlv_msg_test does.
    case PLIMSK_TLV_NESTED:
        return len % 4u == 0 ? PLIMSK_SUCCESS : PLIMSK_ERR_PARAM;
    default:
        return PLIMSK_ERR_PARAM;
    }
}

INT32 plimsk_tlv_attr_parse(UINT32* attr, UINT32** results, const plimsk_tlv_attr* tlv_attr) {
    using namespace plimsk_tlv;
    if (attr == nullptr || results == nullptr)
        return PLIMSK_ERR_PARAM;
    // Handlers tell absent attributes by null, so every entry is cleared before the walk.
    for (int i = 0; i < PLIMSK_TLV_RESULTS; ++i)
        results[i] = nullptr;
    // Without a table the handler takes the message whole.
    if (tlv_attr == nullptr) {
        // Entry 0 is then the message header itself, not attribute 0; plimsk_tlv_msg_error reads
        // the id from it.
        results[0] = attr;
        return PLIMSK_SUCCESS;
    }
    // Offsets are in bytes from the header word, so the end is the length plus 4. The header may
    // be a message's or a nested attribute's; its flag is not checked here.
    const UINT32 end = 4u + Length(*attr);
    UINT32 offset = 4;
    while (offset < end) {
        UINT32* at = attr + offset / 4u;
        const UINT32 id = *at & PLIMSK_TLV_ID_MASK;
        // The id indexes `results`, so a larger one may not reach the store below. The walk ends
        // here and the entries found so far stay set.
        if (id >= PLIMSK_TLV_RESULTS)
            return PLIMSK_NOT_IMPLEMENTED;
        // An attribute must lie inside what holds it before its payload is
        // looked at: a peer's length could otherwise take the check and the
        // handler past the message.
        const UINT32 len = Length(*at);
        if (offset + 4u + len > end)
            return PLIMSK_ERR_PARAM;
        const INT32 err = plimsk_tlv_attr_validate(at, tlv_attr);
        // Only a negative status ends the walk. A positive one leaves the entry null and steps
        // over the attribute. When an id occurs twice, the later one replaces the earlier.
        if (err < 0)
            return err;
        if (err == PLIMSK_SUCCESS)
            results[id] = at;
        offset += 4u + Padded(len);
    }
    // The last attribute's padding must be counted in the container's length. A 6-byte attribute
    // in a message of length 10 passes the bound above at 14, but the step leads to 16 and the
    // message is refused.
    return offset == end ? PLIMSK_SUCCESS : PLIMSK_ERR_PARAM;
}

INT32 plimsk_tlv_msg_parse(plimsk_hw* hw, UINT32* msg, plimsk_mbx_info* mbx, const plimsk_msg_data* data) {
    if (msg == nullptr || data == nullptr || (*msg & PLIMSK_TLV_MSG_FLAG) == 0)
        return PLIMSK_ERR_PARAM;
    const UINT32 id = *msg & PLIMSK_TLV_ID_MASK;
    // Sorted order and the end entry bound this search as they do in plimsk_tlv_attr_validate.
    while (data->id < id)
        ++data;
    // An unknown id goes to the end entry's handler. In the VF table id 1 stops at entry 2, does
    // not match, and runs on to plimsk_tlv_msg_error.
    if (data->id != id)
        while (data->id != PLIMSK_TLV_TABLE_END)
            ++data;
    // The array lives on this stack frame and its entries point into `msg`, so a handler must copy
    // whatever it wants to keep.
    UINT32* results[PLIMSK_TLV_RESULTS];
    const INT32 err = plimsk_tlv_attr_parse(msg, results, data->attr);
    if (err < 0)
        return err;
    if (data->func == nullptr)
        return PLIMSK_ERR_PARAM;
    return data->func(hw, results, mbx);
}

INT32 plimsk_tlv_msg_error(plimsk_hw*, UINT32** results, plimsk_mbx_info*) {
    // Relies on the end entries having no attribute table, which makes entry 0 the message header.
    const UINT32 header = results != nullptr && results[0] != nullptr ? *results[0] : 0u;
    HuxMaskedDebugPrint(0x40, "%s: Unknown message ID %u", "plimsk_tlv_msg_error",
                        static_cast<unsigned>(header & PLIMSK_TLV_ID_MASK));
    return PLIMSK_NOT_IMPLEMENTED;
}

// ---- the self-test --------------------------------------------------------------------------

INT32 plimsk_tlv_msg_test_generate_data(UINT32* msg, UINT32 attr_flags) {
    using namespace plimsk_tlv;
    // The first failure is kept and blocks every later put, so the message holds the attributes up
    // to that point.
    INT32 err = PLIMSK_SUCCESS;
    if ((attr_flags & (1u << 1)) != 0 && err == 0)
        err = plimsk_tlv_attr_put_null_string(msg, 1, kTestString);
    if ((attr_flags & (1u << 2)) != 0 && err == 0)
        err = plimsk_tlv_attr_put_mac_vlan(msg, 2, kTestMac, kTestVlan);
    for (int k = 0; k < static_cast<int>(sizeof(kTestNumbers) / sizeof(kTestNumbers[0])); ++k)
        if ((attr_flags & (1u << (kFirstNumber + k))) != 0 && err == 0)
            err = plimsk_tlv_attr_put_value(msg, static_cast<UINT16>(kFirstNumber + k),
                                            static_cast<INT64>(kTestNumbers[k].value), kTestNumbers[k].len);
    if ((attr_flags & (1u << 11)) != 0 && err == 0)
        err = plimsk_tlv_attr_put_le_struct(msg, 11, kTestStruct, kTestStructBytes);
    return err;
}

INT32 plimsk_tlv_msg_test_create(UINT32* msg, UINT32 attr_flags) {
    INT32 err = plimsk_tlv_msg_init(msg, PLIMSK_TLV_MSG_ID_TEST);
    if (err == 0)
        err = plimsk_tlv_msg_test_generate_data(msg, attr_flags);
    // Bits 13-23 select nested attributes 1-11: flags 0x2002 put the string both outside and
    // inside. Flags 0x1000 select nothing, so the nested attribute stays empty and is not added.
    // The generator ignores bits above 11, so one level of nesting is built.
    if (err == 0 && attr_flags >= 0x1000u) {
        UINT32* nest = plimsk_tlv_attr_nest_start(msg, PLIMSK_TEST_ATTR_NESTED);
        err = nest == nullptr ? PLIMSK_ERR_PARAM : plimsk_tlv_msg_test_generate_data(nest, attr_flags >> 12);
        if (err == 0)
            err = plimsk_tlv_attr_nest_stop(msg);
    }
    return err;
}

INT32 plimsk_tlv_msg_test(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx) {
    using namespace plimsk_tlv;
    if (mbx == nullptr)
        return PLIMSK_ERR_PARAM;
    // The peer's answer to our test.
    if (results[PLIMSK_TEST_ATTR_RESULT] != nullptr)
        return plimsk_tlv_attr_get_value(results[PLIMSK_TEST_ATTR_RESULT], &mbx->test_result, 4);

    // A message carrying a result returned above without a reply, so two peers cannot go on
    // answering each other's answers.
    INT32 err = Compare(results);
    // Each nested set in turn, with the results of the level inside.
    UINT32* nested_results[PLIMSK_TLV_RESULTS];
    UINT32* nest = results[PLIMSK_TEST_ATTR_NESTED];
    // Each nested attribute lies inside the one before it, so the walk must end. `nest` points
    // into the message and therefore survives the parse clearing `nested_results`.
    while (err == 0 && nest != nullptr) {
        const INT32 parsed = plimsk_tlv_attr_parse(nest, nested_results, plimsk_tlv_msg_test_attr);
        if (parsed < 0) {
            // A set that does not parse is also reported to the peer: its status becomes the
            // result in the reply.
            err = parsed;
            break;
        }
        err = Compare(nested_results);
        nest = nested_results[PLIMSK_TEST_ATTR_NESTED];
    }

    // Three words hold the message header, the attribute header and the 4-byte result; a mismatch
    // of -9 goes out as 0xFFFFFFF7.
    UINT32 reply[3];
    (void)plimsk_tlv_msg_init(reply, PLIMSK_TLV_MSG_ID_TEST);
    (void)plimsk_tlv_attr_put_value(reply, PLIMSK_TEST_ATTR_RESULT, err, 4);
    if (mbx->ops.enqueue_tx == nullptr)
        return PLIMSK_ERR_PARAM;
    // The caller sees only whether the reply was queued; the outcome of the comparison travels in
    // the reply.
    return mbx->ops.enqueue_tx(hw, mbx, reply);
}

// ---- the wire vocabulary --------------------------------------------------------------------

const plimsk_tlv_attr plimsk_tlv_msg_test_attr[] = {
    {1, PLIMSK_TLV_NULL_STRING, plimsk_tlv::kTestStringMax},
    {2, PLIMSK_TLV_MAC_ADDR, 6},
    {3, PLIMSK_TLV_UNSIGNED, 1},
    {4, PLIMSK_TLV_UNSIGNED, 2},
    {5, PLIMSK_TLV_UNSIGNED, 4},
    {6, PLIMSK_TLV_UNSIGNED, 8},
    {7, PLIMSK_TLV_SIGNED, 1},
    {8, PLIMSK_TLV_SIGNED, 2},
    {9, PLIMSK_TLV_SIGNED, 4},
    {10, PLIMSK_TLV_SIGNED, 8},
    {11, PLIMSK_TLV_LE_STRUCT, 8},
    {12, PLIMSK_TLV_NESTED, 0},
    {13, PLIMSK_TLV_SIGNED, 4},
    {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0},
};

// Two descriptors share a row, but reading order is still ascending id, 0 to 4, as the forward
// search needs.
const plimsk_tlv_attr plimsk_mac_vlan_msg_attr[] = {
    {PLIMSK_MAC_VLAN_ATTR_VLAN, PLIMSK_TLV_UNSIGNED, 4},      {PLIMSK_MAC_VLAN_ATTR_SET, PLIMSK_TLV_BOOL, 0},
    {PLIMSK_MAC_VLAN_ATTR_UNICAST, PLIMSK_TLV_MAC_ADDR, 6},   {PLIMSK_MAC_VLAN_ATTR_DEFAULT, PLIMSK_TLV_MAC_ADDR, 6},
    {PLIMSK_MAC_VLAN_ATTR_MULTICAST, PLIMSK_TLV_MAC_ADDR, 6}, {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0},
};

const plimsk_tlv_attr plimsk_lport_state_msg_attr[] = {
    {PLIMSK_LPORT_STATE_ATTR_DISABLE, PLIMSK_TLV_BOOL, 0},
    {PLIMSK_LPORT_STATE_ATTR_XCAST_MODE, PLIMSK_TLV_UNSIGNED, 1},
    {PLIMSK_LPORT_STATE_ATTR_READY, PLIMSK_TLV_BOOL, 0},
    {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0},
};

const plimsk_tlv_attr plimsk_err_msg_attr[] = {
    {PLIMSK_SM_ATTR_ERROR, PLIMSK_TLV_LE_STRUCT, PLIMSK_SWAPI_ERROR_LEN},
    {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0},
};

// The status attribute is accepted here too, but the handler reads only the map. An answer without
// a map leaves a null entry, which the reader refuses, so the stored map stays unchanged.
const plimsk_tlv_attr plimsk_lport_map_msg_attr[] = {
    {PLIMSK_SM_ATTR_ERROR, PLIMSK_TLV_LE_STRUCT, PLIMSK_SWAPI_ERROR_LEN},
    {PLIMSK_SM_ATTR_LPORT_MAP, PLIMSK_TLV_UNSIGNED, 4},
    {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0},
};

// One word carries both values: the logical port in the low half and the VLAN in the high half, as
// plimsk_msg_update_pvid_pf splits them.
const plimsk_tlv_attr plimsk_update_pvid_msg_attr[] = {
    {PLIMSK_SM_ATTR_PVID, PLIMSK_TLV_UNSIGNED, 4},
    {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0},
};

// The MSIX entry has no attribute table, so its handler gets the whole message in entry 0. New
// entries must keep the ids ascending and stay before the end entry.
const plimsk_msg_data plimsk_iov_msg_data_pf[] = {
    {PLIMSK_TLV_MSG_ID_TEST, plimsk_tlv_msg_test_attr, plimsk_tlv_msg_test},
    {PLIMSK_VF_MSG_MSIX, nullptr, plimsk_iov_msg_msix_pf},
    {PLIMSK_VF_MSG_MAC_VLAN, plimsk_mac_vlan_msg_attr, plimsk_iov_msg_mac_vlan_pf},
    {PLIMSK_VF_MSG_LPORT_STATE, plimsk_lport_state_msg_attr, plimsk_iov_msg_lport_state_pf},
    {PLIMSK_TLV_TABLE_END, nullptr, plimsk_tlv_msg_error},
};

// Answers that carry only a table status share plimsk_msg_err_pf, which copies it into the chip
// record; the port map and PVID messages have handlers of their own.
const plimsk_msg_data plimsk_msg_data_pf[] = {
    {PLIMSK_SM_MSG_XCAST_MODE, plimsk_err_msg_attr, plimsk_msg_err_pf},
    {PLIMSK_SM_MSG_MAC_UPDATE, plimsk_err_msg_attr, plimsk_msg_err_pf},
    {PLIMSK_SM_MSG_LPORT_MAP, plimsk_lport_map_msg_attr, plimsk_msg_lport_map_pf},
    {PLIMSK_SM_MSG_PORT_ENABLE, plimsk_err_msg_attr, plimsk_msg_err_pf},
    {PLIMSK_SM_MSG_PORT_DISABLE, plimsk_err_msg_attr, plimsk_msg_err_pf},
    {PLIMSK_SM_MSG_PVID, plimsk_update_pvid_msg_attr, plimsk_msg_update_pvid_pf},
    {PLIMSK_TLV_TABLE_END, nullptr, plimsk_tlv_msg_error},
};

const plimsk_msg_data plimsk_msg_data_vf[] = {
    {PLIMSK_TLV_MSG_ID_TEST, plimsk_tlv_msg_test_attr, plimsk_tlv_msg_test},
    {PLIMSK_VF_MSG_MAC_VLAN, plimsk_mac_vlan_msg_attr, plimsk_msg_mac_vlan_vf},
    {PLIMSK_VF_MSG_LPORT_STATE, plimsk_lport_state_msg_attr, plimsk_msg_lport_state_vf},
    {PLIMSK_TLV_TABLE_END, nullptr, plimsk_tlv_msg_error},
};
