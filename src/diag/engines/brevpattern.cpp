// The pattern write and read-back check of a block of MAC registers that the
// families' register matrices are made of.
#include <cstdlib>

#include "brevengines.h"
#include "core/device_i.h"

namespace {

constexpr UINT32 kFailureMask = 0x900000;
constexpr UINT32 kRounds = 50;

bool Stopped(const UINT32* stop) { return stop != nullptr && *stop == 1; }

UINT32 RandomDword() {
    return (static_cast<UINT32>(std::rand()) & 0xFFFFu) << 16 | (static_cast<UINT32>(std::rand()) & 0xFFFFu);
}

} // namespace

HUX_STATUS _BrevPatternTest(BREV_ADAPTER_NODE* Node, UINT32 Offset, UINT32 PatternMask, UINT32 WriteMask, UINT32 Count,
                            UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    for (UINT32 round = 0; round < kRounds && !Stopped(Stop); ++round) {
        UINT32 pattern = 0;
        switch (round % 5) {
        case 0:
            pattern = 0x5A5A5A5Au;
            break;
        case 1:
            pattern = 0xA5A5A5A5u;
            break;
        case 2:
            pattern = RandomDword();
            break;
        case 3:
            pattern = 0;
            break;
        default:
            pattern = 0xFFFFFFFFu;
            break;
        }
        const UINT32 written = pattern & WriteMask;
        const UINT32 expected = written & PatternMask;
        UINT32 errors = 0;
        for (UINT32 i = 0; i < Count; ++i) {
            const UINT32 reg = Offset + 4 * i;
            (void)HuxWriteMacRegister32(handle, reg, written);
            UINT32 value = 0;
            (void)HuxReadMacRegister32(handle, reg, &value);
            if (value != expected) {
                HuxMaskedDebugPrint(kFailureMask, "Register 0x%05x wrote 0x%08x, expected 0x%08x, read 0x%08x\n", reg,
                                    written, expected, value);
                ++errors;
            }
        }
        if (errors != 0)
            return errors;
    }
    return HUX_SUCCESS;
}
