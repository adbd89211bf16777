// The common road of the public adapter calls: after the handle and the
// arguments are checked, the call goes to one slot of the adapter's operation
// table; a slot the module left empty gives the call's empty-slot answer.
#pragma once

#include <type_traits>

#include "types/hux_adapter.h"
#include "huxstatus.h"

namespace hux {

// Calls the slot with the arguments unchanged, or answers `empty` when the
// module left the slot empty. The answer has the slot's own result type, so
// a BOOLEAN slot answers in 8 bits.
template <typename R, typename... P, typename... A>
inline R CallSlot(R (*slot)(P...), std::type_identity_t<R> empty, A... args) {
    return slot == nullptr ? empty : slot(args...);
}

// The same for slots without a result.
template <typename... P, typename... A> inline void CallSlotVoid(void (*slot)(P...), A... args) {
    if (slot != nullptr)
        slot(args...);
}

// True when the slot answers something other than "Not Implemented"; the
// answer is stored in `status`. Calls with a generic fallback run it when
// the slot is empty or answers 0xC86A0003.
template <typename... P, typename... A>
inline bool SlotAnswered(HUX_STATUS (*slot)(P...), HUX_STATUS& status, A... args) {
    status = slot == nullptr ? HUX_NOT_IMPLEMENTED : slot(args...);
    return status != HUX_NOT_IMPLEMENTED;
}

} // namespace hux

namespace hux {

// The text of a status for the log; an unregistered code prints as empty.
inline const char* StatusText(HUX_STATUS status) {
    const char* text = HuxGetStatusCodeDescription(status);
    return text != nullptr ? text : "";
}

} // namespace hux
