// The firmware stand-in's peer: what a message to the peer (0x0803) gets
// back.
#include <algorithm>

#include "fortygig_firmware.h"

namespace sim {

void FortygigFirmware::peer_message(const AdminCommand& command, AdminReply& reply) {
    ++peer_.messages;
    if (peer_.silent)
        return;
    AdminEvent event;
    event.opcode = 0x0803;
    event.retval = peer_.retval;
    if ((peer_.retval & 0xFFu) != 0)
        event.flags |= kAdminFlagError;
    if (peer_.params)
        event.params = *peer_.params;
    else
        std::copy_n(command.descriptor.begin() + admin_field::kParams, event.params.size(), event.params.begin());
    event.data = command.buffer;
    reply.events.push_back(std::move(event));
}

} // namespace sim
