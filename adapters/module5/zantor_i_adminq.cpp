// The module's admin queue above the chip layer's rings: the five table
// operations with the chip layer's status values turned into the library's,
// the sharing of the firmware's tools queue (a count of holders and an
// ownership test on the queue's base registers), and the road of a command
// through the network base driver when the library runs without its own
// driver.
#include <cstring>

#include "linux/library/linuxdevice_i_nvm.h"
#include "zantor_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kAqMask = 0x200;
constexpr UINT32 kBaseDriverMask = 0x40;
constexpr UINT32 kReceiveBuffer = 4096;
// Bounds one WhileBusy call: 4000 tries with a 5 ms pause after each busy answer give about 20
// seconds of waiting, plus the time the requests themselves take.
constexpr UINT32 kBaseDriverTries = 4000;
constexpr UINT32 kBaseDriverRetryMs = 5;
constexpr UINT32 kDriverStatusModule = 15;
constexpr HUX_STATUS kReadProcessActive = 0x086A2046u;
constexpr HUX_STATUS kWriteProcessActive = 0x086A2047u;
constexpr HUX_STATUS kUnexpectedDriverStatus = 0xC86A2052u;
constexpr HUX_STATUS kIoFailure = 0xC86A8002u;

// These chip results get a library status of their own. A chip failure outside them falls to the
// general status of the routine that met it, such as kAqSendFailed when sending.
constexpr zantor_status_code kChipTimeout = static_cast<zantor_status_code>(-54);
constexpr zantor_status_code kChipFirmwareError = static_cast<zantor_status_code>(-53);
constexpr zantor_status_code kChipApiVersion = static_cast<zantor_status_code>(-65);
constexpr zantor_status_code kChipNoWork = static_cast<zantor_status_code>(-57);

// Tells Acquire and Release to leave the queue registers alone: both return success without
// touching the rings while the library is driverless and holds an open base driver descriptor.
bool BaseDriverOpen(const HUX_ADAPTER_STRUCTURE* Adapter) {
    return HuxIsDriverlessMode() && Adapter->BaseDriverFileDescriptor >= 0;
}

// The tools send ring's base registers hold this adapter's send ring.
bool ToolsQueueIsOurs(zantor_hw* hw) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high word of 0x1 and a low word of 0x2000 give 0x100002000.
    const UINT64 base =
        static_cast<UINT64>(zantor_rd32(hw, ZANTOR_GL_ATQBAH)) << 32 | zantor_rd32(hw, ZANTOR_GL_ATQBAL);
    return base == hw->aq.asq.desc_buf.pa;
}

// Parks the queue: lengths, tails and heads of both rings 0, the rings'
// memory kept for the next resume.
void ParkQueue(zantor_hw* hw) {
    // Writing 0 to a length register also clears its enable bit. That cleared bit in the send ring
    // is what Acquire reads as a queue nobody holds, so parking doubles as the signal that hands
    // the queue on.
    zantor_wr32(hw, hw->aq.arq.len, 0);
    zantor_wr32(hw, hw->aq.arq.tail, 0);
    zantor_wr32(hw, hw->aq.arq.head, 0);
    zantor_wr32(hw, hw->aq.asq.len, 0);
    zantor_wr32(hw, hw->aq.asq.tail, 0);
    zantor_wr32(hw, hw->aq.asq.head, 0);
}

// The base driver's answers repeated while it is busy.
template <typename Request> HUX_STATUS WhileBusy(Request request) {
    // Starting from busy makes the loop ask at least once. An answer other than busy, success or
    // failure, ends it at once; if each try is busy, the caller gets kBaseDriverBusy back and must
    // handle it.
    HUX_STATUS status = kBaseDriverBusy;
    for (UINT32 i = 0; i < kBaseDriverTries && status == kBaseDriverBusy; ++i) {
        status = request();
        if (status == kBaseDriverBusy)
            HuxDelayMilliseconds(kBaseDriverRetryMs);
    }
    return status;
}

} // namespace

HUX_STATUS _HuxZantorInitializeAdminQ(HUX_ADAPTER_HANDLE Handle, UINT32 QueueSize) {
    HuxMaskedDebugPrint(0x10200, "Entering %s\n", "_HuxZantorInitializeAdminQ");
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    if (zantor->IsAqEnabled) {
        HuxMaskedDebugPrint(kAqMask, "ERROR: Failed to initialize AQ - AQ is already running\n");
        return kAqAlreadyRunning;
    }
    // With the top four bits of InitFlags clear, or in driverless mode, the queue is refused
    // before a register is touched.
    if ((Handle->InitFlags & 0xF0000000u) == 0 || HuxIsDriverlessMode()) {
        HuxMaskedDebugPrint(kAqMask, "ERROR: Failed to initialize AQ - adapter is in ZERO init or Driver Less mode\n");
        return kAqInitFailed;
    }
    // A set enable bit means somebody is already running the shared tools queue. The test comes
    // before zantor_init_adminq so that a running queue is left as it is.
    if (hw->aq_dbg_ena && (zantor_rd32(hw, ZANTOR_GL_ATQLEN) & ZANTOR_AQ_LEN_ENABLE) != 0) {
        HuxMaskedDebugPrint(kAqMask, "ERROR: Failed to initialize Tools AQ - AQ is in use\n");
        return kToolsAqBusy;
    }
    // The rings count their slots in 16 bits: a size they cannot have is
    // refused, not cut to another.
    if (QueueSize > 0xFFFFu) {
        HuxMaskedDebugPrint(kAqMask, "ERROR: Failed to initialize Admin Queue (HW status: 0x%x)\n",
                            static_cast<UINT32>(ZANTOR_ERR_CONFIG));
        return kAqInitFailed;
    }
    // Both rings get the same size. The counts stay in the shared structure, and Acquire reads
    // num_arq_entries back when it has to initialize the queue itself.
    hw->aq.num_arq_entries = static_cast<UINT16>(QueueSize);
    hw->aq.num_asq_entries = static_cast<UINT16>(QueueSize);
    const zantor_status_code chip = zantor_init_adminq(hw);
    if (chip != ZANTOR_SUCCESS) {
        zantor_wr32(hw, ZANTOR_GL_ATQLEN, 0);
        zantor_wr32(hw, ZANTOR_GL_ARQLEN, 0);
        HuxMaskedDebugPrint(kAqMask, "ERROR: Failed to initialize Admin Queue (HW status: 0x%x)\n",
                            static_cast<UINT32>(chip));
        return chip == kChipApiVersion ? kAqApiVersion : kAqInitFailed;
    }
    HuxMaskedDebugPrint(kAqMask, "Admin Queue initialized successfully\n");
    // IsAqEnabled has to be set before the release below, because Release turns away at once while
    // it is FALSE and would not reach the parking.
    zantor->IsAqEnabled = TRUE;
    zantor->IsFwEnabled = TRUE;
    // The tools queue is shared: it is parked until a routine takes it.
    if (hw->aq_dbg_ena)
        (void)_HuxZantorReleaseToolsAq(Handle);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorShutdownAdminQ(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    if (zantor->ToolsAqReferenceCounter > 0) {
        // Forcing the count to 1 lets a single release drop the last hold however many are open.
        // With three holders, a plain release would go from 3 to 2 and return with the rings still
        // running.
        zantor->ToolsAqReferenceCounter = 1;
        (void)_HuxZantorReleaseToolsAq(Handle);
    }
    // A queue that is not running counts as stopped, so a repeated shutdown succeeds. If the chip
    // layer fails below, IsAqEnabled stays TRUE and a later call tries again.
    if (!zantor->IsAqEnabled)
        return HUX_SUCCESS;
    if (zantor_shutdown_adminq(&zantor->Shared) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kAqMask, "Failed to stop Admin Queue\n");
        return kAqCommandFailed;
    }
    zantor->IsAqEnabled = FALSE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorSendAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                   UINT32 BufferSize, BOOLEAN Postpone) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    const bool tools = hw->aq_dbg_ena != FALSE;
    HUX_STATUS acquired = HUX_SUCCESS;
    UINT32 length = 0;
    // The tools queue is taken before its length is read, because taking it may resume a parked
    // queue and so change the enable bit tested below. Without the tools queue, the function's own
    // length register is read and no hold is taken.
    if (tools) {
        acquired = _HuxZantorAquireToolsAq(Handle);
        length = zantor_rd32(hw, ZANTOR_GL_ATQLEN);
    } else {
        length = zantor_rd32(hw, ZANTOR_PF_ATQLEN);
    }
    HUX_STATUS answer = HUX_SUCCESS;
    // The parameters are judged only after the acquire, so that every outcome runs through the one
    // release at the end. A bad descriptor is reported ahead of a failed acquire.
    if (DescSize != sizeof(zantor_aq_desc) || Desc == nullptr) {
        answer = HUX_INVALID_PARAMETER;
    } else if (acquired != 0) {
        answer = acquired;
    } else if (!zantor->IsAqEnabled || (length & ZANTOR_AQ_LEN_ENABLE) == 0) {
        answer = kFeatureNotEnabled;
    } else {
        // The descriptor is used in place, not copied, so what the chip layer writes into it,
        // retval included, lands in the caller's bytes.
        auto* desc = reinterpret_cast<zantor_aq_desc*>(Desc);
        zantor_asq_cmd_details details{};
        if (Postpone == 1) {
            // The completion routine rides in the descriptor's low cookie
            // word (a 64-bit build, whose addresses do not fit there, keeps
            // the upper half in the high word); the send-queue cleaning runs
            // it.
            details.async = TRUE;
            details.postpone = TRUE;
            // On a 64-bit build, a high word of 0x7F and a low word of 0x1000 join to the address
            // 0x7F00001000. The shift is done in 64 bits so that it stays valid on a 32-bit build,
            // where this branch is still compiled.
            uintptr_t routine = desc->cookie_low;
            if constexpr (sizeof(uintptr_t) > sizeof(UINT32))
                routine |= static_cast<uintptr_t>(static_cast<UINT64>(desc->cookie_high) << 32);
            details.callback = reinterpret_cast<zantor_asq_callback>(routine);
        }
        // The descriptor's data length holds 16 bits: a larger buffer is
        // refused as one larger than the ring's buffers, not cut and sent.
        const zantor_status_code chip =
            BufferSize > 0xFFFFu ? ZANTOR_ERR_INVALID_SIZE
                                 : zantor_asq_send_command(hw, desc, Buffer, static_cast<UINT16>(BufferSize), &details);
        if (chip == kChipTimeout) {
            HuxMaskedDebugPrint(kAqMask, "ERROR: Send Admin Queue timeout\n");
            answer = kAqTimeout;
        } else if (chip == kChipFirmwareError) {
            HuxMaskedDebugPrint(kAqMask, "ERROR: Admin Queue command failed (AQ retval: 0x%X)\n", desc->retval);
            answer = kAqCommandFailed;
        } else if (chip != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kAqMask, "ERROR: Send Admin Queue command failed (HW error 0x%X)\n",
                                static_cast<UINT32>(chip));
            answer = kAqSendFailed;
        }
    }
    // This also runs after a failed acquire. When another owner's ring is in the base registers,
    // Release turns away at its ownership test and leaves the count as it was.
    if (tools)
        (void)_HuxZantorReleaseToolsAq(Handle);
    return answer;
}

// Cleans finished commands off the send ring, which is also when postponed completion routines
// run. The number cleaned is dropped; the status tells only whether the tools queue could be
// taken.
HUX_STATUS _HuxZantorClearSendAdminQ(HUX_ADAPTER_HANDLE Handle) {
    zantor_hw* hw = _HuxZantorHw(Handle);
    if (!hw->aq_dbg_ena) {
        (void)zantor_clean_asq(hw);
        return HUX_SUCCESS;
    }
    const HUX_STATUS acquired = _HuxZantorAquireToolsAq(Handle);
    if (acquired == 0)
        (void)zantor_clean_asq(hw);
    (void)_HuxZantorReleaseToolsAq(Handle);
    return acquired;
}

HUX_STATUS _HuxZantorReceiveAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                      UINT32 BufferSize, UINT32* Pending) {
    if (DescSize != sizeof(zantor_aq_desc) || Desc == nullptr)
        return HUX_INVALID_PARAMETER;
    zantor_hw* hw = _HuxZantorHw(Handle);
    // Allocated before the queue is taken, so a failed allocation leaves no hold to give back.
    // From here on each way out has to free it.
    auto* message = static_cast<UINT8*>(HUX_ALLOC(kReceiveBuffer));
    if (message == nullptr)
        return kAllocationFailed;
    const bool tools = hw->aq_dbg_ena != FALSE;
    if (tools) {
        const HUX_STATUS acquired = _HuxZantorAquireToolsAq(Handle);
        if (acquired != 0) {
            HUX_FREE(message);
            return acquired;
        }
    }
    zantor_arq_event_info event{};
    event.buf_len = static_cast<UINT16>(kReceiveBuffer);
    event.msg_buf = message;
    UINT16 pending = 0;
    const zantor_status_code chip = zantor_clean_arq_element(hw, &event, &pending);
    // The descriptor, the buffer and the pending count are written whatever the chip layer
    // answered, so a caller has to check the status before using them.
    std::memcpy(Desc, &event.desc, sizeof(event.desc));
    // The copy is cut to the smaller of the two sizes: a 512-byte buffer gets 512 bytes, an
    // 8192-byte one gets 4096. The message's own length plays no part here.
    if (Buffer != nullptr && BufferSize != 0)
        std::memcpy(Buffer, message, BufferSize < kReceiveBuffer ? BufferSize : kReceiveBuffer);
    if (Pending != nullptr)
        *Pending = pending;
    HUX_STATUS answer = HUX_SUCCESS;
    // An empty receive ring has its own status, so a polling caller can tell nothing to read from
    // a real failure.
    if (chip == kChipNoWork)
        answer = kNoReceivePending;
    else if (chip != ZANTOR_SUCCESS)
        answer = kAqCommandFailed;
    if (tools)
        (void)_HuxZantorReleaseToolsAq(Handle);
    HUX_FREE(message);
    return answer;
}

// Takes one hold on the tools queue. A parked queue is resumed, one already running on this
// adapter's ring is shared, and one running on another ring is refused. The holder count belongs
// to the adapter, while the base registers settle ownership between users of the queue. Each
// success that raises the count needs its own Release.
HUX_STATUS _HuxZantorAquireToolsAq(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    HUX_STATUS answer = HUX_SUCCESS;
    if (!BaseDriverOpen(Handle) && hw->aq_dbg_ena) {
        answer = kResourceUnavailable;
        // The answer for a running queue whose base registers do not match. It turns to success
        // only if this very call has initialized the queue.
        HUX_STATUS fresh = kResourceUnavailable;
        if (!zantor->IsAqEnabled) {
            if (HuxInitializeAdminQ(Handle, hw->aq.num_arq_entries) != 0)
                return kResourceUnavailable;
            fresh = HUX_SUCCESS;
        }
        if ((zantor_rd32(hw, ZANTOR_GL_ATQLEN) & ZANTOR_AQ_LEN_ENABLE) == 0) {
            // Nobody holds the queue: its rings are programmed again and the
            // firmware told whose it is.
            zantor_resume_aq(hw);
            // A failure here is only logged; the queue counts as taken all the same.
            if (zantor_aq_set_pf_context(hw, hw->pf_id, nullptr) != ZANTOR_SUCCESS)
                HuxMaskedDebugPrint(0x40, "ERROR: Failed to set PF context for TOOLS AQ\n");
            answer = HUX_SUCCESS;
        } else {
            answer = ToolsQueueIsOurs(hw) ? HUX_SUCCESS : fresh;
        }
    }
    if (answer == 0 && hw->aq_dbg_ena)
        ++zantor->ToolsAqReferenceCounter;
    return answer;
}

HUX_STATUS _HuxZantorReleaseToolsAq(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    if (BaseDriverOpen(Handle))
        return HUX_SUCCESS;
    if (!zantor->IsAqEnabled || !hw->aq_dbg_ena)
        return kResourceUnavailable;
    // Both tests come before the decrement, so a release on a queue that is parked or runs on
    // another ring leaves the count unchanged.
    const UINT32 length = zantor_rd32(hw, hw->aq.asq.len);
    if (!ToolsQueueIsOurs(hw) || (length & ZANTOR_AQ_LEN_ENABLE) == 0)
        return kResourceUnavailable;
    // With two holders the first release goes from 2 to 1 and leaves the rings running; the second
    // reaches 0 and parks them.
    if (--zantor->ToolsAqReferenceCounter > 0)
        return HUX_SUCCESS;
    zantor->ToolsAqReferenceCounter = 0;
    ParkQueue(hw);
    return HUX_SUCCESS;
}

// ---- the base driver's road ------------------------------------------------------------------

HUX_STATUS _HuxZantorBaseDriverGetDriverStatus(HUX_ADAPTER_HANDLE Handle) {
    UINT8 status = 0;
    const HUX_STATUS read = WhileBusy([&] {
        return _HuxBaseDriverReadFlashEx(Handle, HUX_IOCTL_EXECUTE_COMMAND, kDriverStatusModule, 0, &status, 1);
    });
    // A read that stays busy through all the tries also ends here as kIoFailure. So
    // kBaseDriverBusy from this routine means the driver answered with 3 or 4, and the readiness
    // wait can poll on it.
    if (read != 0) {
        HuxMaskedDebugPrint(0x80000, "Reading driver status failed with error 0x%X.\n", read);
        return kIoFailure;
    }
    switch (status) {
    case 0:
        return HUX_SUCCESS;
    case 1:
        return kReadProcessActive;
    case 2:
        return kWriteProcessActive;
    case 3:
    case 4:
        return kBaseDriverBusy;
    default:
        HuxMaskedDebugPrint(0x80000, "Unexpected status returned from driver.\n");
        return kUnexpectedDriverStatus;
    }
}

// Polls until the driver is ready; WaitingTime is in milliseconds, Grid in microseconds. The
// callers' 4000 and 20000 give a limit of 4,000,000 microseconds, so 200 pauses and up to 201
// status reads. Only the pauses are counted, not the time the reads take.
HUX_STATUS _HuxZantorBaseDriverWaitForDriverReadiness(HUX_ADAPTER_HANDLE Handle, UINT32 WaitingTime, UINT32 Grid) {
    const UINT64 limit = static_cast<UINT64>(WaitingTime) * 1000u;
    // Arguments that leave no room for a single pause ask for no wait: success is returned without
    // reading the driver's status.
    if (Grid == 0 || WaitingTime == 0 || limit < Grid)
        return HUX_SUCCESS;
    UINT64 waited = 0;
    for (;;) {
        const HUX_STATUS status = _HuxZantorBaseDriverGetDriverStatus(Handle);
        HuxMaskedDebugPrint(0x80000, "Returned status from driver 0x%X.\n", status);
        // An active read or write process counts as ready for the next request.
        if (status == kReadProcessActive || status == kWriteProcessActive)
            return HUX_SUCCESS;
        // Only busy and unexpected answers are polled again. Status byte 0 leaves here as success,
        // and a failed read leaves as kIoFailure without waiting out the limit.
        if (status != kBaseDriverBusy && status != kUnexpectedDriverStatus)
            return status;
        if (waited >= limit)
            return kTimeout;
        HuxDelayMicroseconds(Grid);
        waited += Grid;
    }
}

HUX_STATUS _HuxZantorBaseDriverExecuteAqCommand(HUX_ADAPTER_HANDLE Handle, zantor_aq_desc* Desc, void* Data,
                                                UINT16* DataLength, BOOLEAN WaitForDriver) {
    // A null DataLength means a command without data, and Data is then ignored.
    const UINT32 size = DataLength != nullptr ? *DataLength : 0;
    if (Desc == nullptr || (size != 0 && Data == nullptr))
        return HUX_INVALID_PARAMETER;
    Desc->datalen = static_cast<UINT16>(size);
    // The base driver takes one block, the descriptor followed directly by the data. The same
    // block later receives the answer in the same layout.
    const UINT32 total = sizeof(zantor_aq_desc) + size;
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(total));
    if (buffer == nullptr) {
        HuxMaskedDebugPrint(kBaseDriverMask, "Error - Can't allocate memory for AQ descriptor buffer for "
                                             "communication with Base Driver.\n");
        return kAllocationFailed;
    }
    std::memcpy(buffer, Desc, sizeof(zantor_aq_desc));
    if (size != 0)
        std::memcpy(buffer + sizeof(zantor_aq_desc), Data, size);

    HUX_STATUS status = _HuxZantorBaseDriverWaitForDriverReadiness(Handle, 4000, 20000);
    if (status != 0) {
        HuxMaskedDebugPrint(kBaseDriverMask, "Error - previous operation was not completed.\n");
        HUX_FREE(buffer);
        return status;
    }
    HuxMaskedDebugPrint(kBaseDriverMask, "Send AQ command 0x%04X via Base Driver, data length: 0x%d.\n", Desc->opcode,
                        static_cast<int>(size));
    const HUX_STATUS sent = WhileBusy([&] { return _HuxBaseDriverSendCommand(Handle, buffer, total); });
    // A failed send does not return here: the write-back is still read, and the send's status wins
    // over the later one at the end.
    if (sent != 0)
        HuxMaskedDebugPrint(kBaseDriverMask, "Error - Can't execute AQ command via Base Driver.\n");
    status = HUX_SUCCESS;
    // The loop runs once; it exists so that each break reaches the single free below.
    do {
        if (WaitForDriver) {
            status = _HuxZantorBaseDriverWaitForDriverReadiness(Handle, 4000, 20000);
            if (status != 0) {
                HuxMaskedDebugPrint(kBaseDriverMask, "Error - previous operation was not completed.\n");
                break;
            }
        }
        // The answer is read twice. This first read fetches only the descriptor, to learn how much
        // data came back and size the second read.
        zantor_aq_desc writeback{};
        status = WhileBusy([&] {
            return _HuxBaseDriverReceiveWriteback(Handle, reinterpret_cast<UINT8*>(&writeback), sizeof(writeback));
        });
        if (status != 0) {
            HuxMaskedDebugPrint(kBaseDriverMask, "Error - Can't read write-back AQ descriptor via Base Driver.\n");
            break;
        }
        *Desc = writeback;
        HuxMaskedDebugPrint(kBaseDriverMask,
                            "Get AQ command 0x%04X writeback-descriptor via Base Driver, data length: 0x%d.\n",
                            writeback.opcode, static_cast<int>(writeback.datalen));
        // Keeps the second read inside the buffer. With 512 bytes of room, an answer of 100 reads
        // the descriptor and 100 bytes, while one of 1024 reads the descriptor and 512.
        const UINT32 length = writeback.datalen < size ? sizeof(zantor_aq_desc) + writeback.datalen : total;
        status = WhileBusy([&] { return _HuxBaseDriverReceiveWriteback(Handle, buffer, length); });
        if (status != 0) {
            HuxMaskedDebugPrint(kBaseDriverMask,
                                "Error - Can't read write-back AQ descriptor with data via Base Driver.\n");
            break;
        }
        std::memcpy(Desc, buffer, sizeof(zantor_aq_desc));
        if (DataLength != nullptr)
            *DataLength = Desc->datalen;
        // A command the firmware refused does not leave the loop, so the caller still gets the
        // descriptor, the length and any data along with the failure.
        if (Desc->retval != 0)
            status = kAqCommandFailed;
        // DataLength reports the firmware's count, while the copy stops at the caller's room: an
        // answer of 1024 into 512 bytes reports 1024 and copies 512.
        const UINT32 copied = Desc->datalen < size ? Desc->datalen : size;
        if (copied != 0)
            std::memcpy(Data, buffer + sizeof(zantor_aq_desc), copied);
    } while (false);
    HUX_FREE(buffer);
    return sent != 0 ? sent : status;
}

namespace {

// The chip layer's driverless seam: every command goes to the base driver.
HUX_STATUS BaseDriverCommand(zantor_hw* hw, zantor_aq_desc* desc, void* buff, UINT16 buff_size) {
    // Relies on hw->back holding the adapter, as the cast from a void pointer checks nothing. The
    // answer's length goes to a local and is dropped; the chip layer can read it from the
    // descriptor's datalen.
    auto* adapter = static_cast<HUX_ADAPTER_STRUCTURE*>(hw->back);
    UINT16 length = buff_size;
    return _HuxZantorBaseDriverExecuteAqCommand(adapter, desc, buff, &length, TRUE);
}

} // namespace

// From this call on, the chip layer can hand its commands to BaseDriverCommand, whose parameters
// must therefore keep the form the hook expects.
void _HuxZantorInstallBaseDriverRoad() { (void)zantor_set_base_driver_aq_command(BaseDriverCommand); }
