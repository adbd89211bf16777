// The memory tests: the NVM checksum test, the FIFO pattern test over the
// adapter's packet-buffer memory, and the register-block pattern test the
// family register tests use. The five patterns are 0x5A5A5A5A, 0xA5A5A5A5, a
// random dword drawn when its turn comes, 0 and 0xFFFFFFFF.
#include <cstdlib>

#include "brevfeatures.h"
#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "diag/brevdiag_internal.h"

namespace {

using brev::kErrorMask;
using brev::kProgressMask;

constexpr UINT32 kPatternCount = 5;
// Must stay the index that Pattern answers with its random argument, since the tests draw a new
// value at this index.
constexpr UINT32 kRandomPattern = 2;
// 50 passes over five patterns use each pattern ten times, with ten different draws for the random
// one.
constexpr UINT32 kRegisterPasses = 50;
constexpr HUX_STATUS kEepromTestFailed = 0xC86B8006u;
constexpr HUX_STATUS kEepromUnconfigured = 0x486B7019u;
constexpr HUX_STATUS kFifoTestFailed = 0xC86B8009u;

// Each half is a generator value scaled to 0-65534.
UINT32 RandomDword() {
    // The widening to 64 bits has to come before the multiplication, whose product does not fit in
    // 32 bits. A generator value of 0x40000000 gives 32767.
    const UINT64 high = static_cast<UINT64>(rand()) * 65535u / 0x80000000ull;
    const UINT64 low = static_cast<UINT64>(rand()) * 65535u / 0x80000000ull;
    return static_cast<UINT32>(high << 16 | low);
}

// The random value is passed in and not drawn here, so every cell of a pass is written and
// compared with the same value. Index 4 falls to the default.
UINT32 Pattern(UINT32 index, UINT32& random) {
    switch (index) {
    case 0:
        return 0x5A5A5A5Au;
    case 1:
        return 0xA5A5A5A5u;
    case kRandomPattern:
        return random;
    case 3:
        return 0;
    default:
        return 0xFFFFFFFFu;
    }
}

} // namespace

// Stops the adapter and does not start it again. The size word is looked at only once the checksum
// is right, so the "unconfigured" code means an image whose checksum matched.
HUX_STATUS _BrevGenericTestEeprom(BREV_ADAPTER_NODE* Node, UINT32 ChecksumWord) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxStopAdapter(handle);
    UINT16 stored = 0;
    UINT16 computed = 0;
    const HUX_STATUS read = HuxReadEeprom16(handle, ChecksumWord, &stored);
    const HUX_STATUS calculated = HuxCalculateEepromChecksum(handle, &computed);
    // A word that cannot be read or a checksum that cannot be computed
    // proves nothing good about the image.
    if (read != HUX_SUCCESS || calculated != HUX_SUCCESS || stored != computed)
        return _BrevMakeCode(kEepromTestFailed);
    const HUX_STATUS size_word = HuxVerifyEepromSizeWord(handle);
    // A controller without a size word check passes on its checksum alone.
    if (size_word == HUX_SUCCESS || size_word == HUX_NOT_IMPLEMENTED)
        return HUX_SUCCESS;
    return _BrevMakeCode(kEepromUnconfigured);
}

HUX_STATUS _BrevGenericTestFifo(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 bytes = HuxGetFifoSize(Node->AdapterHandle);
    HuxMaskedDebugPrint(kProgressMask, "Entering generic FIFO test.\n");
    (void)HuxStopAdapter(Node->AdapterHandle);
    // The size is in bytes and the test counts dwords: 0x8000 bytes make 0x2000 dwords.
    return _BrevFifoPatternTest(Node, bytes / 4, Stop);
}

// Overwrites the FIFO, so the adapter should be stopped first, as _BrevGenericTestFifo does. Stop
// is looked at only between patterns, so a pattern that has begun runs to its end or to its first
// bad dword.
HUX_STATUS _BrevFifoPatternTest(BREV_ADAPTER_NODE* Node, UINT32 Dwords, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const HUX_MAC_TYPE mac_type = HuxGetMacType(handle);
    if (mac_type == 0x37 || mac_type == 0x39) {
        // These controllers check the FIFO's ECC: a pattern would trip it.
        const HUX_STATUS ecc = _HuxConfigureEcc(handle, FALSE);
        // If the ECC setting cannot be changed, no pattern is written and that status is the
        // answer.
        if (ecc != HUX_SUCCESS)
            return ecc;
    }
    _BrevSeedRandomNumberGenerator();
    HUX_STATUS result = HUX_SUCCESS;
    UINT32 random = 0;
    for (UINT32 p = 0; p < kPatternCount && !BrevStopped(Stop); ++p) {
        if (p == kRandomPattern)
            random = RandomDword();
        const UINT32 pattern = Pattern(p, random);
        HuxMaskedDebugPrint(kProgressMask, "Running pattern test with pattern 0x%08x\n", pattern);
        for (UINT32 i = 0; i < Dwords; ++i) {
            UINT32 value = 0;
            (void)HuxWriteFifo32(handle, i, pattern);
            (void)HuxReadFifo32(handle, i, &value);
            // A mismatch is read a second time without a new write. A wrong read that does not
            // repeat is forgiven, while a wrong stored value fails.
            if (value == pattern)
                continue;
            HuxMaskedDebugPrint(kProgressMask,
                                "_BrevFifoPatternTest: DWORD %d ReadValue 0x%08x but expected 0x%08x. Rereading..\n", i,
                                value, pattern);
            (void)HuxReadFifo32(handle, i, &value);
            if (value == pattern)
                continue;
            HuxMaskedDebugPrint(kErrorMask,
                                "_BrevFifoPatternTest: DWORD %d ReadValue 0x%08x but expected 0x%08x. Failing..\n", i,
                                value, pattern);
            // The break leaves only this pattern. The remaining patterns still run, and the
            // failure stays in result.
            result = _BrevMakeCode(kFifoTestFailed);
            break;
        }
    }
    return result;
}

// Returns the error count of the first pass that had errors, or 0. A null Node or an early stop
// gives 0 as well, so 0 alone does not prove that all passes ran.
UINT32 _BrevPatternTest(BREV_ADAPTER_NODE* Node, UINT32 FirstOffset, UINT32 CompareMask, UINT32 ValueMask, UINT32 Count,
                        UINT32* Stop) {
    if (Node == nullptr)
        return 0;
    _BrevSeedRandomNumberGenerator();
    UINT32 random = 0;
    for (UINT32 pass = 0; pass < kRegisterPasses && !BrevStopped(Stop); ++pass) {
        // Pass 7 gives index 2 and so draws a new random value.
        const UINT32 index = pass % kPatternCount;
        if (index == kRandomPattern)
            random = RandomDword();
        const UINT32 pattern = Pattern(index, random);
        HuxMaskedDebugPrint(kProgressMask, "Running pattern test with pattern 0x%08x\n", pattern);
        // ValueMask limits what is written: with 0xFFFF the pattern 0x5A5A5A5A becomes 0x00005A5A.
        // The step of 4 moves from one 32-bit register to the next.
        const UINT32 errors = _BrevBlockMemoryTest(Node, FirstOffset, pattern & ValueMask, CompareMask, Count, 4, Stop);
        if (errors != 0) {
            HuxMaskedDebugPrint(kErrorMask, "Error count at %d, quitting test\n", errors);
            return errors;
        }
    }
    return 0;
}

// Writes Value to Count registers, Step bytes apart, and reads each one back before the next. A
// mismatch is counted and the walk goes on. The old contents are not saved, so the registers keep
// the last pattern.
UINT32 _BrevBlockMemoryTest(BREV_ADAPTER_NODE* Node, UINT32 FirstOffset, UINT32 Value, UINT32 CompareMask, UINT32 Count,
                            UINT32 Step, UINT32* Stop) {
    if (Node == nullptr || Count == 0 || BrevStopped(Stop))
        return 0;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // The reading itself is not masked, so bits outside CompareMask must read as 0. With Value
    // 0xFFFFFFFF and CompareMask 0x000FFFFF only a reading of exactly 0x000FFFFF passes.
    const UINT32 expected = Value & CompareMask;
    UINT32 errors = 0;
    UINT32 offset = FirstOffset;
    for (UINT32 i = 0; i < Count && !BrevStopped(Stop); ++i, offset += Step) {
        UINT32 read = 0;
        (void)HuxWriteMacRegister32(handle, offset, Value);
        (void)HuxReadMacRegister32(handle, offset, &read);
        if (read == expected)
            continue;
        HuxMaskedDebugPrint(kErrorMask, "_BrevBlockMemoryTest:\n");
        HuxMaskedDebugPrint(kErrorMask, "Error occurred at address: %lX\n", static_cast<unsigned long>(offset));
        HuxMaskedDebugPrint(kErrorMask, "Index:  %d\n", i);
        HuxMaskedDebugPrint(kErrorMask, "StartValue:  %lX\n", static_cast<unsigned long>(Value));
        HuxMaskedDebugPrint(kErrorMask, "PatternMask: %lX\n", static_cast<unsigned long>(CompareMask));
        HuxMaskedDebugPrint(kErrorMask, "ReadValue:   %lX\n", static_cast<unsigned long>(read));
        HuxMaskedDebugPrint(kErrorMask, "(StartValue & PatternMask): %lX\n", static_cast<unsigned long>(expected));
        ++errors;
    }
    return errors;
}
