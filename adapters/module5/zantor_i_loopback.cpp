// Loopback modes of a 40-gigabit port: MAC loopback in the port's MAC
// registers with loopback allowed in the function's VSI, switch loopback
// through a VEB the module makes and deletes, the PHY and external
// loopbacks of the second copper PHY kind (device 0x1589), the FPGA's MAC
// loopback, the line loopback of the table, and the 25-gigabit PHY's PMA and
// PCS loopbacks (devices 0x158A and 0x158B).
#include "core/device_i_calls.h"
#include "core/huxstatus.h"
#include "module5.h"
#include "os/os_i.h"
#include "zantor_i.h"
#include "zantor_phy_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kMask = 0x1000;
constexpr UINT32 kLinkControl = 0x8C260;
constexpr UINT32 kMacControl = 0x1E2000;
constexpr UINT32 kMacControl40 = 0x1E3050;
constexpr UINT32 kMacStatus = 0x1E2420;
constexpr UINT32 kMacLoopback = 0x8000u;   // bit 15 of the MAC control
constexpr UINT32 kMacLoopback40 = 0x1u;    // bit 0 of the 40-gigabit MAC control
constexpr UINT16 kAllowLoopback = 0x4000u; // VSI switch_id bits
constexpr UINT16 kVebLoopback = 0x2000u;
constexpr UINT32 kLineControl = 0x1E24E0, kLineControl40 = 0x1E3550;

// The link control found before the first MAC-loopback enable: what
// disable puts back of it. One for the module, overwritten by each enable.
UINT32 LinkCtrl = 0;

// The port's offset in the per-port MAC registers: none while the flash is
// programmed or debug mode is on.
UINT32 PortOffset(HUX_ADAPTER_HANDLE Handle) {
    if (HuxGetFlashProgrammingMode(Handle) != 0 || _HuxZantorInterface(Handle)->IsDebugModeOn)
        return 0;
    // Ports sit 4 bytes apart: port 3 gives 12, so its MAC control is read at 0x1E200C and its
    // 40-gigabit one at 0x1E305C. Add this offset only to registers that are laid out per port.
    return 4u * _HuxZantorHw(Handle)->port;
}

// Drops the access status and hands back only a value, which is enough for reporting a mode.
// _HuxZantorSetLoopbackModeMac writes back what it reads, so it uses its own checked read instead.
UINT32 ReadAq(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)_HuxZantorReadMacRegister32Aq(Handle, Offset, &value);
    return value;
}

// This and IsKordane decide which PHY routines may be called. A device that matches neither gets
// no PHY, external or PCS loopback from _HuxZantorSetLoopbackMode.
bool IsLorimash(HUX_ADAPTER_HANDLE Handle) { return Handle->VendorInfo.Device == 0x1589; }
bool IsKordane(HUX_ADAPTER_HANDLE Handle) {
    return Handle->VendorInfo.Device == 0x158A || Handle->VendorInfo.Device == 0x158B;
}

// The VSI parameters read into the interface record.
bool ReadVsi(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    // The query looks the VSI up by this id, so it is set before each read. The record is shared:
    // _HuxZantorSetLoopbackOnSwitch edits the copy filled here and sends it back, so a fresh read
    // has to come before any edit.
    zantor->VsiCtx.seid = static_cast<UINT16>(zantor->VsiSeid);
    if (zantor_aq_get_vsi_params(&zantor->Shared, &zantor->VsiCtx) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: failed to get VSI parameters\n");
        return false;
    }
    return true;
}

// ---- the second copper PHY kind --------------------------------------------------------------

bool ReadPhy(HUX_ADAPTER_HANDLE Handle, const char* Name, UINT32 Page, UINT32 Register, UINT16* Value) {
    // Name is the calling routine, so a failure in the log shows which loopback step hit it. The
    // status itself ends here: callers see only true or false.
    const HUX_STATUS status = HuxReadPhyRegister16Ex(Handle, Page, Register, Value);
    if (status == 0)
        return true;
    HuxMaskedDebugPrint(kMask, "%s: HuxReadPhyRegister16Ex failed with error: 0x%x - %s\n", Name, status,
                        HuxGetStatusCodeDescription(status));
    return false;
}

bool WritePhy(HUX_ADAPTER_HANDLE Handle, const char* Name, UINT32 Page, UINT32 Register, UINT16 Value) {
    const HUX_STATUS status = HuxWritePhyRegister16Ex(Handle, Page, Register, Value);
    if (status == 0)
        return true;
    HuxMaskedDebugPrint(kMask, "%s: HuxWritePhyRegister16Ex failed with error: 0x%x - %s\n", Name, status,
                        HuxGetStatusCodeDescription(status));
    return false;
}

bool PhyDebugMode(HUX_ADAPTER_HANDLE Handle, const char* Name, BOOLEAN On) {
    // The same On value goes into both arguments, so the two settings are switched together in
    // either direction.
    const HUX_STATUS status = _HuxZantorSetPhyDebugMode(Handle, On, On);
    if (status == 0)
        return true;
    HuxMaskedDebugPrint(kMask, "%s: _HuxZantorSetPhyDebugMode failed with error: 0x%x - %s\n", Name, status,
                        HuxGetStatusCodeDescription(status));
    return false;
}

// Polls a loopback check up to `Checks` times, a second apart after each
// negative one.
bool WaitForCheck(HUX_ADAPTER_HANDLE Handle, BOOLEAN (*Check)(HUX_ADAPTER_HANDLE), UINT32 Checks) {
    // The wait also follows the last negative check, so a failing poll of 5 checks takes at least
    // 5 seconds and one of 10 at least 10.
    for (UINT32 i = 0; i < Checks; ++i) {
        if (Check(Handle))
            return true;
        HuxDelayMilliseconds(1000);
    }
    return false;
}

} // namespace

// Three conditions have to hold together, and they are tested in turn so that the log names the
// first one missing. A PHY read that fails also answers FALSE, so the caller cannot tell an
// unreadable PHY from a loopback that is off. It serves both as the check polled after an enable
// and as a source for _HuxZantorGetLoopbackMode.
BOOLEAN _HuxZantorIsPhyLoopbackLorimashEnabled(HUX_ADAPTER_HANDLE Handle) {
    static constexpr const char* kName = "_HuxZantorIsPhyLoopbackLorimashEnabled";
    UINT16 value = 0;
    if (!ReadPhy(Handle, kName, 4, 0xC444, &value))
        return FALSE;
    // This bit is part of the 0x0803 that the enable writes, and the 0 written by the disable
    // clears it.
    if ((value & 0x0800u) == 0) {
        HuxMaskedDebugPrint(kMask, "%s: 1st condition does not met\n", kName);
        return FALSE;
    }
    if (!ReadPhy(Handle, kName, 4, 0xE812, &value))
        return FALSE;
    // The whole word has to match, not single bits; the external loopback check asks for the same
    // value.
    if (value != 0x3310) {
        HuxMaskedDebugPrint(kMask, "%s: 2nd condition does not met\n", kName);
        return FALSE;
    }
    UINT32 status = 0;
    (void)HuxReadMacRegister32(Handle, kMacStatus + PortOffset(Handle), &status);
    // Either of bits 30 and 28 is enough here. With 0x10000000 read, the condition holds.
    if ((status & 0x50000000u) == 0) {
        HuxMaskedDebugPrint(kMask, "%s: 3rd condition does not met\n", kName);
        return FALSE;
    }
    HuxMaskedDebugPrint(kMask, "%s: INFO PHY loopback set\n", kName);
    return TRUE;
}

// Debug mode comes first, and the PHY is written only if that succeeded. The link control then
// gets a complete fixed value, not a change of single bits. Nothing is undone here on failure:
// _HuxZantorSetLoopbackMode calls the disable routine when this one answers FALSE.
BOOLEAN _HuxZantorEnablePhyLoopbackLorimash(HUX_ADAPTER_HANDLE Handle) {
    static constexpr const char* kName = "_HuxZantorEnablePhyLoopbackLorimash";
    if (!PhyDebugMode(Handle, kName, TRUE) || !WritePhy(Handle, kName, 4, 0xC444, 0x0803))
        return FALSE;
    (void)HuxWriteMacRegister32(Handle, kLinkControl + PortOffset(Handle), 0x80000404u);
    return WaitForCheck(Handle, _HuxZantorIsPhyLoopbackLorimashEnabled, 5) ? TRUE : FALSE;
}

// Goes back in the reverse order of the enable: the loopback register is cleared while debug mode
// is still on, and debug mode is left last. If the write fails, debug mode is not touched.
BOOLEAN _HuxZantorDisablePhyLoopbackLorimash(HUX_ADAPTER_HANDLE Handle) {
    static constexpr const char* kName = "_HuxZantorDisablePhyLoopbackLorimash";
    if (!WritePhy(Handle, kName, 4, 0xC444, 0) || !PhyDebugMode(Handle, kName, FALSE))
        return FALSE;
    return TRUE;
}

// Built like the PHY loopback check, with its own first and third conditions, and again a failed
// read counts as not enabled.
BOOLEAN _HuxZantorIsExternalLoopbackLorimashEnabled(HUX_ADAPTER_HANDLE Handle) {
    static constexpr const char* kName = "_HuxZantorIsExternalLoopbackLorimashEnabled";
    UINT16 value = 0;
    if (!ReadPhy(Handle, kName, 1, 0xE400, &value))
        return FALSE;
    if ((value & 0x8000u) == 0) {
        HuxMaskedDebugPrint(kMask, "%s: 1st condition does not met\n", kName);
        return FALSE;
    }
    if (!ReadPhy(Handle, kName, 4, 0xE812, &value))
        return FALSE;
    if (value != 0x3310) {
        HuxMaskedDebugPrint(kMask, "%s: 2nd condition does not met\n", kName);
        return FALSE;
    }
    if (!ReadPhy(Handle, kName, 7, 1, &value))
        return FALSE;
    // Both bits 2 and 5 are required, unlike the MAC status test of the PHY loopback. A value of
    // 0x04 fails and 0x24 or 0x2C passes.
    if ((value & 0x24u) != 0x24u) {
        HuxMaskedDebugPrint(kMask, "%s: 3rd condition does not met\n", kName);
        return FALSE;
    }
    HuxMaskedDebugPrint(kMask, "%s: INFO external loopback set\n", kName);
    return TRUE;
}

BOOLEAN _HuxZantorEnableExternalLoopbackLorimash(HUX_ADAPTER_HANDLE Handle) {
    static constexpr const char* kName = "_HuxZantorEnableExternalLoopbackLorimash";
    UINT16 value = 0;
    // The register is read first so that only bit 15 changes: 0x0040 becomes 0x8040. The chain
    // stops at the first step that fails, so a value that could not be read is never written back.
    if (!PhyDebugMode(Handle, kName, TRUE) || !ReadPhy(Handle, kName, 1, 0xE400, &value) ||
        !WritePhy(Handle, kName, 1, 0xE400, static_cast<UINT16>(value | 0x8000u)))
        return FALSE;
    (void)HuxWriteMacRegister32(Handle, kLinkControl + PortOffset(Handle), 0x80000404u);
    // Allows twice as many checks as the PHY loopback does before giving up.
    return WaitForCheck(Handle, _HuxZantorIsExternalLoopbackLorimashEnabled, 10) ? TRUE : FALSE;
}

BOOLEAN _HuxZantorDisableExternalLoopbackLorimash(HUX_ADAPTER_HANDLE Handle) {
    static constexpr const char* kName = "_HuxZantorDisableExternalLoopbackLorimash";
    UINT16 value = 0;
    // Clears only bit 15 and keeps the rest of the register, then leaves debug mode, so the steps
    // run opposite to the enable.
    if (!ReadPhy(Handle, kName, 1, 0xE400, &value) ||
        !WritePhy(Handle, kName, 1, 0xE400, static_cast<UINT16>(value & ~0x8000u)) ||
        !PhyDebugMode(Handle, kName, FALSE))
        return FALSE;
    return TRUE;
}

// ---- reading the mode -------------------------------------------------------------------------

HUX_STATUS _HuxZantorGetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE* Mode) {
    // The sources are asked in a fixed order: the link report, then the PHY registers of the two
    // known PHY kinds, then the VSI, and last the MAC register. The link report and the PHY checks
    // end the search at their first hit, while the VSI result can still be replaced by the MAC's.
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorGetLoopbackMode");
    if (Mode == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    *Mode = HUX_LOOPBACK_MODE_NONE;
    // An FPGA is judged by the MAC control register alone, so the only answers are MAC and none,
    // and no admin queue command is sent.
    if (hw->mac.is_fpga) {
        UINT32 control = 0;
        (void)HuxReadMacRegister32(Handle, kMacControl, &control);
        if ((control & kMacLoopback) != 0)
            *Mode = HUX_LOOPBACK_MODE_MAC;
        return HUX_SUCCESS;
    }
    // The link and VSI commands go on the tools queue when the adapter uses
    // it: held for the whole reading (a failed hold fails the first command).
    ZantorToolsAqHold hold(Handle);
    // Keeps a failed link command in mind while the search goes on. The mode can therefore be
    // filled in although the returned status is a failure, and _HuxZantorSetLoopbackMode then
    // refuses to act on it.
    HUX_STATUS answer = HUX_SUCCESS;
    if (zantor_aq_get_link_info(hw, TRUE, nullptr, nullptr) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: failed to get link info - HW status = %x\n",
                            static_cast<UINT32>(hw->aq.asq_last_status));
        answer = kAqCommandFailed;
    }
    // The link's own report comes first.
    switch (hw->phy.link_info.loopback) {
    case 2:
        *Mode = HUX_LOOPBACK_MODE_EXTERNAL;
        return answer;
    case 4:
        *Mode = HUX_LOOPBACK_MODE_MAC;
        return answer;
    case 1:
        *Mode = HUX_LOOPBACK_MODE_PHY;
        return answer;
    // Any other reported value settles nothing, and the search goes on with the registers.
    default:
        break;
    }
    if (IsLorimash(Handle)) {
        // External is asked before PHY. The two checks share the 0xE812 condition, so their first
        // and third conditions are what tells the modes apart.
        if (_HuxZantorIsExternalLoopbackLorimashEnabled(Handle)) {
            *Mode = HUX_LOOPBACK_MODE_EXTERNAL;
            return answer;
        }
        if (_HuxZantorIsPhyLoopbackLorimashEnabled(Handle)) {
            *Mode = HUX_LOOPBACK_MODE_PHY;
            return answer;
        }
    }
    // Bit 14 of the PCS register is tested before bit 0 of the PMA register, so PCS is reported if
    // both are set. PMA loopback is reported as the PHY mode, which is also the mode that switches
    // it on.
    if (IsKordane(Handle)) {
        UINT16 value = 0;
        HUX_STATUS status = HuxReadPhyRegister16Ex(Handle, 3, 0x2000, &value);
        // A PHY that cannot be read ends the search with the read's own status in place of the
        // link command's, and the mode stays none.
        if (status != 0)
            return status;
        if ((value & 0x4000u) != 0) {
            *Mode = HUX_LOOPBACK_MODE_PCS;
            return answer;
        }
        status = HuxReadPhyRegister16Ex(Handle, 1, 0, &value);
        if (status != 0)
            return status;
        if ((value & 0x1u) != 0) {
            HuxMaskedDebugPrint(kMask, "PMA loopback is set.\n");
            *Mode = HUX_LOOPBACK_MODE_PHY;
            return answer;
        }
    }
    // Without the VSI parameters the MAC register is not looked at either, and the mode stays
    // none.
    if (!ReadVsi(Handle))
        return answer;
    // There is no return here on purpose of the order: MAC loopback on the chipset MAC type also
    // sets this VEB bit, so the MAC test below has to run last and turn SWITCH into MAC.
    if ((zantor->VsiCtx.info.switch_id & kVebLoopback) != 0)
        *Mode = HUX_LOOPBACK_MODE_SWITCH;
    const UINT32 offset = PortOffset(Handle);
    const bool mac = zantor->Is40GbCapable ? (ReadAq(Handle, kMacControl40 + offset) & kMacLoopback40) != 0
                                           : (ReadAq(Handle, kMacControl + offset) & kMacLoopback) != 0;
    if (mac)
        *Mode = HUX_LOOPBACK_MODE_MAC;
    return answer;
}

// ---- the switch and the MAC --------------------------------------------------------------------

HUX_STATUS _HuxZantorSetLoopbackOnSwitch(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode, BOOLEAN Enable) {
    // Reads the VSI parameters, changes switch_id in that copy and sends it back. The tools queue
    // is held over all of it, so the read, the VEB command and the update belong to one hold. The
    // MAC mode uses this step too, because the VSI has to allow loopback before the MAC is turned
    // around.
    HuxMaskedDebugPrint(kMask, "Entering %s\n", "_HuxZantorSetLoopbackOnSwitch");
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    ZantorToolsAqHold hold(Handle);
    if (!ReadVsi(Handle))
        return kNotSupported;
    // A VEB is left out in one case only: MAC loopback on a MAC type other than the chipset one.
    // There the allow bit alone is set.
    const bool veb = Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET || Mode != HUX_LOOPBACK_MODE_MAC;
    zantor_aqc_vsi_properties_data& info = zantor->VsiCtx.info;
    HUX_STATUS answer = HUX_SUCCESS;
    if (Enable) {
        // Starts from no sections, so that the update carries only the one marked further down and
        // not whatever the read returned as valid.
        info.valid_sections = 0;
        if (veb) {
            // Forgets any earlier id first. If the creation fails, the id stays 0 and a later
            // disable finds no VEB to delete.
            zantor->VebCtx.seid = 0;
            HuxMaskedDebugPrint(kMask, "Create VEB\n");
            UINT16 seid = 0;
            if (zantor_aq_add_veb(hw, zantor->VsiCtx.uplink_seid, static_cast<UINT16>(zantor->VsiSeid), 1,
                                  static_cast<BOOLEAN>(hw->bus.func), &seid, FALSE, nullptr) != ZANTOR_SUCCESS) {
                HuxMaskedDebugPrint(kMask, "ERROR: Cannot create VEB - HwStatus=%x\n",
                                    static_cast<UINT32>(hw->aq.asq_last_status));
            } else {
                // The id is kept in the interface record because the disable is a separate call
                // and needs it to find the VEB again.
                zantor->VebCtx.seid = seid;
                info.switch_id |= kVebLoopback;
            }
        }
        info.valid_sections |= 1;
        info.switch_id |= kAllowLoopback;
        // This is the answer for a failed update further down. An enable that did not reach the
        // VSI is reported as kNotSupported, while the disable branch sets success and leaves a
        // failed update to the log.
        answer = kNotSupported;
    } else {
        if (veb) {
            HuxMaskedDebugPrint(kMask, "Disable VEB.\n");
            const UINT16 seid = zantor->VebCtx.seid;
            if (seid != 0) {
                UINT16 switch_id = 0, statistic = 0, used = 0, free = 0;
                BOOLEAN floating = FALSE;
                // The VEB is looked up before it is deleted. One that is no longer found draws
                // only a warning, its id is dropped and the VSI is still updated.
                if (zantor_aq_get_veb_parameters(hw, seid, &switch_id, &floating, &statistic, &used, &free, nullptr) !=
                    ZANTOR_SUCCESS) {
                    HuxMaskedDebugPrint(kMask, "WARNING: Cannot find specified VEB with SEID: 0x%X.\n", seid);
                } else if (zantor_aq_delete_element(hw, seid, nullptr) != ZANTOR_SUCCESS) {
                    HuxMaskedDebugPrint(kMask, "ERROR: Can't disable VEB with SEID: 0x%X.\n", seid);
                    // Returns with the id still recorded and the VSI not updated, so a repeated
                    // disable can try the deletion again.
                    return kNotSupported;
                }
                zantor->VebCtx.seid = 0;
            }
        }
        info.valid_sections |= 1;
        info.switch_id &= static_cast<UINT16>(~kVebLoopback);
        answer = HUX_SUCCESS;
    }
    if (zantor_aq_update_vsi_params(hw, &zantor->VsiCtx, nullptr) == ZANTOR_SUCCESS)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kMask, "ERROR: failed to update VSI parameters\n");
    return answer;
}

// The registers go through the firmware, which may refuse an access: the
// first access refused ends the step with FALSE (a read refused has no value
// to build the next write on), and the step asked again does it all anew.
BOOLEAN _HuxZantorSetLoopbackModeMac(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorSetLoopbackModeMac");
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    const UINT32 offset = PortOffset(Handle);
    const UINT32 port = zantor->Shared.port;
    // Register and bit are chosen as a pair: bit 0 of 0x1E3050 on 40-gigabit capable adapters, bit
    // 15 of 0x1E2000 on the others. The mode reading makes the same choice, and the two have to
    // stay in step.
    const UINT32 control = zantor->Is40GbCapable ? kMacControl40 + offset : kMacControl + offset;
    const UINT32 bit = zantor->Is40GbCapable ? kMacLoopback40 : kMacLoopback;
    auto read = [Handle](UINT32 Offset, UINT32* Value) {
        return _HuxZantorReadMacRegister32Aq(Handle, Offset, Value) == HUX_SUCCESS;
    };
    auto write = [Handle](UINT32 Offset, UINT32 Value) {
        return _HuxZantorWriteMacRegister32Aq(Handle, Offset, Value) == HUX_SUCCESS;
    };
    // The per-port enable beside the MAC: port 0 and 1 their own register,
    // ports 2 and 3 bits of a shared one.
    auto port_enable = [&](UINT32 Value, bool On) {
        // Ports 0 and 1 take Value as the whole register (7 on, 1 off) and ignore On. The other
        // ports do the opposite: they ignore Value and let On set or clear their bits.
        if (port == 0)
            return write(0x8E040, Value);
        if (port == 1)
            return write(0x8E044, Value);
        // The masks do not overlap, so one port's change leaves the other's bits alone. With 0x36
        // in the register, switching port 2 off leaves 0x30.
        const UINT32 bits = port == 2 ? 0x06u : 0x30u;
        UINT32 shared = 0;
        // The write to 0xA4038 comes before each access to the shared register, and if it is
        // refused the shared register is neither read nor written.
        return write(0xA4038, 0xF0009038u) && read(0xA403C, &shared) &&
               write(0xA403C, On ? shared | bits : shared & ~bits);
    };
    UINT32 link = 0, mac = 0;
    if (Enable) {
        if (!read(kLinkControl + offset, &link))
            return FALSE;
        // Saved before the register is changed. Through _HuxZantorSetLoopbackMode an adapter
        // already in MAC loopback does not get here, which keeps the forced value below from
        // replacing the saved one.
        LinkCtrl = link;
        // Clears bit 29 and bits 8 to 10, the ones the disable later takes from LinkCtrl, and sets
        // bit 30.
        link = (link & 0xDFFFF8FFu) | 0x40000000u;
        if (!read(control, &mac) || !write(control, mac | bit))
            return FALSE;
        const UINT32 word = zantor->Is40GbCapable ? 0x500u : 0x400u;
        // Adds the speed-dependent bits and clears bit 23. On a 40-gigabit adapter 0x20800700
        // becomes 0x40800000 in the step above and 0x40000500 here.
        if (!write(kLinkControl + offset, (link | word) & 0xFF7FFFFFu))
            return FALSE;
        return port_enable(7, true) ? TRUE : FALSE;
    }
    // The MAC loopback bit goes off before the link control is put back. The link control is read
    // again, so bits changed meanwhile are kept.
    if (!read(control, &mac) || !write(control, mac & ~bit) || !read(kLinkControl + offset, &link))
        return FALSE;
    // Drops bit 30 and takes only bit 29 and bits 8 to 10 from the saved value; all other bits
    // stay as just read. Following the example, 0x40000500 with 0x20800700 saved gives 0x20000700.
    if (!write(kLinkControl + offset, (link & 0x9FFFF8FFu) | (LinkCtrl & 0x20000000u) | (LinkCtrl & 0x700u)))
        return FALSE;
    return port_enable(1, false) ? TRUE : FALSE;
}

// Changes the one loopback bit in the register as read. _HuxZantorSetLoopbackMode comes here
// before it asks for the current mode, so a request for the mode already set simply writes the
// same bit again.
BOOLEAN _HuxZantorSetLoopbackModeFpga(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode) {
    UINT32 control = 0;
    (void)HuxReadMacRegister32(Handle, kMacControl, &control);
    if (Mode == HUX_LOOPBACK_MODE_MAC) {
        (void)HuxWriteMacRegister32(Handle, kMacControl, control | kMacLoopback);
        return TRUE;
    }
    if (Mode == HUX_LOOPBACK_MODE_NONE) {
        (void)HuxWriteMacRegister32(Handle, kMacControl, control & ~kMacLoopback);
        return TRUE;
    }
    HuxMaskedDebugPrint(kMask, "ERROR: Failed to set Loopback mode, only MAC loopback is supported on FPGA\n");
    return FALSE;
}

// ---- setting the mode --------------------------------------------------------------------------

BOOLEAN _HuxZantorSetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode) {
    // Works from the mode the hardware reports, not from a remembered one. Asking for the current
    // mode changes nothing; switching between two loopbacks goes through none; a request for none
    // undoes whatever the reading found.
    HuxMaskedDebugPrint(0x11000, "Entering %s\n", "_HuxZantorSetLoopbackMode");
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    if (zantor->Shared.mac.is_fpga)
        return _HuxZantorSetLoopbackModeFpga(Handle, Mode);
    HUX_LOOPBACK_MODE current = HUX_LOOPBACK_MODE_NONE;
    if (_HuxZantorGetLoopbackMode(Handle, &current) != 0) {
        HuxMaskedDebugPrint(kMask, "ERROR: Failed to get Loopback mode\n");
        return FALSE;
    }
    if (current == Mode)
        return TRUE;
    if (Mode != HUX_LOOPBACK_MODE_NONE) {
        // Calls itself to clear the old mode first. It goes one level deep, because a request for
        // none skips this branch. From SWITCH to MAC, the inner call deletes the VEB before the
        // MAC steps begin.
        if (current != HUX_LOOPBACK_MODE_NONE && !_HuxZantorSetLoopbackMode(Handle, HUX_LOOPBACK_MODE_NONE)) {
            HuxMaskedDebugPrint(kMask, "ERROR: Failed to reset Loopback mode to LPBK_NONE\n");
            return FALSE;
        }
        switch (Mode) {
        case HUX_LOOPBACK_MODE_MAC:
            if (_HuxZantorSetLoopbackOnSwitch(Handle, HUX_LOOPBACK_MODE_MAC, TRUE) != 0)
                return FALSE;
            return _HuxZantorSetLoopbackModeMac(Handle, TRUE);
        case HUX_LOOPBACK_MODE_PHY:
            if (IsKordane(Handle))
                return _HuxZantorKordaneSetPmaLoopback(Handle, TRUE);
            if (IsLorimash(Handle)) {
                // A failed enable may have left debug mode on and the register written, so the
                // disable routine runs before FALSE is returned.
                if (_HuxZantorEnablePhyLoopbackLorimash(Handle))
                    return TRUE;
                (void)_HuxZantorDisablePhyLoopbackLorimash(Handle);
            }
            return FALSE;
        case HUX_LOOPBACK_MODE_EXTERNAL:
            if (IsLorimash(Handle)) {
                if (_HuxZantorEnableExternalLoopbackLorimash(Handle))
                    return TRUE;
                (void)_HuxZantorDisableExternalLoopbackLorimash(Handle);
            }
            return FALSE;
        case HUX_LOOPBACK_MODE_SWITCH:
            if (_HuxZantorSetLoopbackOnSwitch(Handle, HUX_LOOPBACK_MODE_SWITCH, TRUE) != 0)
                return FALSE;
            // The flag follows the switch mode alone. MAC loopback does not set it, even where it
            // creates a VEB.
            zantor->IsVsiLbEnabled = TRUE;
            return TRUE;
        case HUX_LOOPBACK_MODE_PCS:
            return IsKordane(Handle) ? _HuxZantorKordaneSetPcsLoopback(Handle, TRUE) : FALSE;
        default:
            return FALSE;
        }
    }
    // Only a request for none gets here, and the current mode is some other one, so the teardown
    // is picked by what is active and not by what was asked for.
    switch (current) {
    case HUX_LOOPBACK_MODE_MAC:
        if (_HuxZantorSetLoopbackOnSwitch(Handle, HUX_LOOPBACK_MODE_MAC, FALSE) != 0)
            return FALSE;
        return _HuxZantorSetLoopbackModeMac(Handle, FALSE);
    case HUX_LOOPBACK_MODE_PHY:
        if (IsKordane(Handle))
            return _HuxZantorKordaneSetPmaLoopback(Handle, FALSE);
        return IsLorimash(Handle) ? _HuxZantorDisablePhyLoopbackLorimash(Handle) : FALSE;
    case HUX_LOOPBACK_MODE_EXTERNAL:
        return IsLorimash(Handle) ? _HuxZantorDisableExternalLoopbackLorimash(Handle) : FALSE;
    case HUX_LOOPBACK_MODE_SWITCH:
        (void)_HuxZantorSetLoopbackOnSwitch(Handle, HUX_LOOPBACK_MODE_SWITCH, FALSE);
        zantor->IsVsiLbEnabled = FALSE;
        return TRUE;
    case HUX_LOOPBACK_MODE_PCS:
        return IsKordane(Handle) ? _HuxZantorKordaneSetPcsLoopback(Handle, FALSE) : FALSE;
    default:
        return FALSE;
    }
}

// Changes both the plain and the 40-gigabit line control, whichever speed the adapter has, and
// keeps their other bits: 0x5 in the first becomes 0x7 when enabled. The return value is fixed and
// does not reflect the register accesses.
HUX_STATUS _HuxZantorSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, kLineControl, &value);
    (void)HuxWriteMacRegister32(Handle, kLineControl, Enable ? value | 0x2u : value & ~0x2u);
    (void)HuxReadMacRegister32(Handle, kLineControl40, &value);
    (void)HuxWriteMacRegister32(Handle, kLineControl40, Enable ? value | 0x1u : value & ~0x1u);
    return HUX_SUCCESS;
}
