// The 40-gigabit family's IEEE test modes (zantor_ieee.cpp): the serdes
// patterns and jitter patterns through the serdes register file, the forced
// link modes that go with them, the attached PHY's test modes, and the
// restore. The test-mode run (src/phytest/ieee_run.cpp) reaches the set-up,
// the restore and the PHY manage switch through the family door
// (src/diag/families/brevmodule5.cpp).
#pragma once

#include "diag/brevapi.h"

HUX_STATUS _IeeeZantorSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record);
HUX_STATUS _IeeeZantorDisableTestBits(BREV_ADAPTER_NODE* Node);
// Forces a port's serdes into a link mode by its name ("Unknown": nothing,
// 0; a mode without a serdes setting: 0xC86A0003 once the PHY debug mode
// is on); answers the status of the link-mode register write.
HUX_STATUS _IeeeZantorForceLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE LinkMode, UINT32 Port);
// A field (bits High..Low) of a serdes register. A read is tried up to 10
// times until the address register still names the register after the data
// came; never so: 0xC86A0004. A narrower field's write keeps the other bits
// (a register that cannot be read is left as it is).
HUX_STATUS _IeeeZantorReadParlondi(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 High, UINT32 Low, UINT32* Value);
HUX_STATUS _IeeeZantorWriteParlondi(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 High, UINT32 Low, UINT32 Value);
// Flag 0 hands the PHY to the library (PHY debug mode on), else back to the
// firmware.
HUX_STATUS _IeeeZantorSetPhyManage(HUX_ADAPTER_HANDLE Handle, UINT32 Flag);
