// Helpers of the command wrappers: fields of a descriptor's 16 parameter
// bytes by byte offset, and the buffer flags. The layout is little-endian,
// as this library's hosts are.
#pragma once

#include <cstring>

#include "zantor_adminq_cmd.h"

inline void zantor_put8(zantor_aq_desc* desc, UINT32 at, UINT8 value) { desc->params.raw[at] = value; }
inline void zantor_put16(zantor_aq_desc* desc, UINT32 at, UINT16 value) {
    memcpy(desc->params.raw + at, &value, sizeof(value));
}
inline void zantor_put32(zantor_aq_desc* desc, UINT32 at, UINT32 value) {
    memcpy(desc->params.raw + at, &value, sizeof(value));
}
inline UINT8 zantor_get8(const zantor_aq_desc* desc, UINT32 at) { return desc->params.raw[at]; }
inline UINT16 zantor_get16(const zantor_aq_desc* desc, UINT32 at) {
    UINT16 value;
    memcpy(&value, desc->params.raw + at, sizeof(value));
    return value;
}
inline UINT32 zantor_get32(const zantor_aq_desc* desc, UINT32 at) {
    UINT32 value;
    memcpy(&value, desc->params.raw + at, sizeof(value));
    return value;
}

// A buffer for the firmware to fill (out) or to read (in); with `large`, the
// large-buffer flag above 512 bytes.
inline void zantor_flags_out(zantor_aq_desc* desc, UINT32 size, bool large = true) {
    desc->flags |= ZANTOR_AQ_FLAG_BUF;
    if (large && size > ZANTOR_AQ_LARGE_BUF)
        desc->flags |= ZANTOR_AQ_FLAG_LB;
}
inline void zantor_flags_in(zantor_aq_desc* desc, UINT32 size, bool large = true) {
    desc->flags |= ZANTOR_AQ_FLAG_BUF | ZANTOR_AQ_FLAG_RD;
    if (large && size > ZANTOR_AQ_LARGE_BUF)
        desc->flags |= ZANTOR_AQ_FLAG_LB;
}
