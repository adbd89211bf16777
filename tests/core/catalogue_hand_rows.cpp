// The catalogue rows of the public calls with logic of their own around
// their slot: log lines, fallbacks, guards that ask other slots first.
#include "catalogue_harness.h"

namespace hux_test::catalogue {
namespace {

// Status that the refused-call entries of the queue rows expect for a queue index past the end,
// and the value many rows carry in their third column. The constants are unsigned 64-bit with a u
// suffix, so the set top bit of the 32-bit code is widened with zeros. Sign extension would give
// 0xFFFFFFFFC86A2001 instead, which no longer equals this constant. Keep both the type and the
// suffix when adding another code.
constexpr uint64_t kInvalid = 0xC86A2001u;
// The usual value of the fourth column. It is not universal: the rows for HuxBlinkAdapterLed,
// HuxGetLanPort, HuxGetNoOfVmdqPoolsSupported, HuxGetMaxPacketSize, HuxSetCurrentTxQueue and
// HuxSetCurrentRxQueue hold 0 there, so check the individual call before copying this constant
// into a new row.
constexpr uint64_t kEmpty = 0xC86A0003u;
// Takes the place of kEmpty in the fourth column for four flash queries: chip id, size, info
// structure and chip id string. The flash calls that read, write, erase or verify do not use it.
constexpr uint64_t kNoFlash = 0xC86A200Du;
// Used by the HuxVerifyNvmModule row alone. Its neighbour HuxVerifyNvm, which takes a pointer to a
// module instead of a module value, keeps kEmpty.
constexpr uint64_t kWrongModule = 0xC86A201Fu;

// The row lambdas capture nothing, so whatever the call and its expected argument list both
// mention must live at namespace scope. Both name &g_u32, which gives them the same address to
// agree on. Many rows share this object and nothing here resets it between them, so a row may rely
// on its address but not on the number left in it.
UINT32 g_u32 = 0;
// Target of the 16-bit reads. The register rows choose offsets that fit the access width: 0x10
// divides by four for the 32-bit calls, 0x12 divides by two but not by four for the 16-bit calls,
// and 0x13 is odd for the 8-bit calls. Keep that pattern when changing an offset, so that a row
// meant to be accepted does not depend on a misaligned access.
UINT16 g_u16 = 0;
// Target of the 8-bit reads: the MAC register, PHY flash and PHY EEPROM rows. The value-writing
// counterparts cast their constants to UINT8 in the expected list, because a bare 0x7E would be an
// int and not the type the call takes.
UINT8 g_u8 = 0;
// Target for the BOOLEAN results. In the HuxReadOtp row it also serves as one half of a pair: the
// last two pointers are accepted when both are null, while &g_bool with a null partner, or a null
// with &g_u32, is refused with 1.
BOOLEAN g_bool = 0;
// An input as well as an address: the OTP calls receive it by pointer and its value decides the
// outcome. At 64 it equals the size OtpPresent reports, so HuxReadOtp accepts it as large enough,
// while HuxWriteOtp refuses the same 64 with 0xC86A0002. Nothing in this file restores the value,
// so a call that stored through the pointer would change what later calls see.
UINT32 g_otp_buffer_size = 64;
// The mirror image of g_otp_buffer_size. A length of 56 is accepted by HuxWriteOtp, but as a read
// buffer it is 8 bytes short of the 64 reported by OtpPresent, so HuxReadOtp must answer
// 0xC86A0002. The two variables therefore swap roles between the rows, and changing either number,
// or the size in OtpPresent, affects both.
UINT32 g_otp_write_size = 56;
// Length passed by pointer to HuxGetFlashChipIdString. Unlike the OTP sizes it is set again inside
// the row, just before the accepted call, so this initial value matters only to a call made
// earlier than that.
UINT32 g_name_size = 64;
// Only its address is used, as the second pointer of HuxGetMsiXCapabilities. That row nulls each
// of the five pointers in turn while leaving the other four valid, so every refusal can be put
// down to one argument.
HUX_PHYSICAL_ADDRESS g_physical = 0;
// Passed by address to HuxVerifyNvm and expected back as the same address. The initial enumerator
// just gives the object a valid value; the row makes no statement about what it holds afterwards.
HUX_FLASH_MODULES g_module = HUX_FLASH_MODULE_SHADOW_RAM;

// Short names for the harness buffers, to keep the rows readable. Within a call each pointer
// argument takes its own index: HuxReceiveDataAndDescriptor uses B(1), B32(2), B32(3) and B(4),
// for instance, so two swapped arguments show up as a mismatch. Reusing an index inside one call
// would hide such a swap.
UINT8* B(int i) { return Buffer(i); }
// Views the buffer as 16-bit words without moving it, so B16(1) and B(1) have the same address. It
// serves the EEPROM buffer and manageability CRC rows. The latter two share one slot and differ in
// a trailing flag the caller never passes: HuxValidateManageabilityCrcs expects FALSE there and
// HuxUpdateManageabilityCrcs expects TRUE.
UINT16* B16(int i) { return reinterpret_cast<UINT16*>(Buffer(i)); }
// The same address as B(i), typed for 32-bit counts and data. Rows that need a structure pointer
// cast B(1) at the call instead and list plain B(1) as the expected argument, which works because
// only the address has to agree.
UINT32* B32(int i) { return reinterpret_cast<UINT32*>(Buffer(i)); }

// Setup for the two MSI-X memory rows, whose calls ask for the window size before using their own
// slot. The size is in bytes while the calls take a 32-bit register index: index 0x3F covers bytes
// 0xFC to 0xFF and is accepted, and index 0x40 would start at 0x100 and is refused. The read row
// also tries 0x40000000, which times four is 0x100000000 and wraps to 0 in 32 bits, so a guard
// that multiplies in 32 bits would let it through.
void MsixWindow(H h) {
    // This slot returns the size directly, unlike the alternate RAM and OTP size slots, which
    // return a status and fill a pointer. Changing 0x100 means changing the 0x3F and 0x40 in both
    // rows, as they sit on either side of the limit.
    h->NdiFunctions.HuxFuncGetMsixMemorySize = [](H) -> UINT32 { return 0x100; };
}
// Setup for the alternate RAM rows. The size counts 32-bit entries, not bytes: index 15 is
// accepted and 16 refused. For ranges, 12 plus 4 ends exactly at 16 and passes, 12 plus 5 makes 17
// and fails, and a start of 16 fails even with a length of 1. The read row also tries start 1 with
// length 0xFFFFFFFF, whose 32-bit sum wraps to 0, so a guard that only compares the sum with 16
// would wrongly accept it.
void AltRam(H h) {
    // Fills a different slot from those the four alternate RAM rows exercise, so one setup serves
    // them all without occupying the slot under test.
    h->NdiFunctions.HuxFuncGetAltRamSize = [](H, UINT32* size) -> HUX_STATUS {
        *size = 16;
        return 0;
    };
}
// Setup for the HuxReadFlashModule row, where the call asks whether the module is supported first.
// Since the answer is yes for any module, the two refusals in that row can come only from the null
// buffer and the zero length. The slot then expects the five arguments unchanged.
void FlashModules(H h) {
    // Ignores the module it is asked about, so a row that wants to test an unsupported module
    // needs a setup of its own.
    h->NdiFunctions.HuxFuncIsFlashModuleSupported = [](H, HUX_FLASH_MODULES) -> BOOLEAN { return TRUE; };
}
// Setup for the flash rows that update, erase or write a shared image, giving them a flash record
// to look up beforehand. The refused calls in these rows are paired with 0 and not 1, among them
// the update with module value 29 and the shared image write with a null buffer. Two of the calls
// also add an argument: HuxUpdateFlashModule passes a 0 offset ahead of the buffer, and
// HuxWriteSharedFlashImage passes 0 ahead of the callback where the Ex form passes the caller's 3.
void FlashRecord(H h) {
    // The row for HuxGetFlashInfoStructure tests this very slot, so it takes no setup. Using
    // FlashRecord there would put this stub in the slot that row is about.
    h->NdiFunctions.HuxFuncGetFlashInfoStructure = [](H, HUX_FLASH_INFORMATION* info) -> HUX_STATUS {
        *info = {};
        // Set after the structure has been cleared, so the id survives and a caller sees a record
        // that differs from an empty one. Assigning it before the clearing would lose it.
        info->FlashId = 0x1F65;
        return 0;
    };
}
// Setup for the OTP rows whose guards consult other OTP slots first. It describes a part that is
// present, 64 bytes long, reads as zero and has nothing locked, so a refusal in these rows comes
// from the arguments. HuxWriteOtp32 shows this: offset 8 is accepted, while 6 is refused although
// it lies well inside the 64 bytes, because it is not a multiple of four.
void OtpPresent(H h) {
    // The answer goes through the pointer and the return value is a status, so both are needed:
    // TRUE for presence and 0 for success. The HuxIsOtpAvailable row runs without this setup,
    // since this is the slot it tests.
    h->NdiFunctions.HuxFuncIsOtpAvailable = [](H, BOOLEAN* available) -> HUX_STATUS {
        *available = TRUE;
        return 0;
    };
    // Size in bytes. For HuxReadOtp32 it makes 60 the last good offset, as 60 plus 4 is exactly
    // 64. Offset 61 is refused, being unaligned and also running to 65, and 64 starts past the
    // end.
    h->NdiFunctions.HuxFuncGetOtpSize = [](H, UINT32* size) -> HUX_STATUS {
        *size = 64;
        return 0;
    };
    // Gives zero for any offset, so a write guard that looks at the present contents first finds
    // no bits set, and the 0x0F written at offset 8 is accepted. HuxReadOtp32 tests this same
    // slot, which is why its row clears the stub again after calling this function.
    h->NdiFunctions.HuxFuncReadOtp32 = [](H, UINT32, UINT32* value) -> HUX_STATUS {
        *value = 0;
        return 0;
    };
    // Reports each offset as unlocked, which lets the writes at accepted offsets, and the
    // HuxSetOtpLockBit call at offset 8, get as far as their own slots.
    h->NdiFunctions.HuxFuncGetOtpLockBit = [](H, UINT32, BOOLEAN* locked) -> HUX_STATUS {
        *locked = FALSE;
        return 0;
    };
}
// A smaller setup for HuxGetOtpLockBit. OtpPresent would also fill the lock bit slot, which is the
// one that row tests, so only the size is given here. The lock bit is addressed by single byte: 63
// is accepted although it is unaligned, and 64 is refused. Compare HuxReadOtp32, where a whole
// 32-bit word has to fit and 60 is the last offset.
void OtpSizeOnly(H h) {
    // The same 64 as in OtpPresent. Keep the two equal, so that offsets mean the same in all the
    // OTP rows.
    h->NdiFunctions.HuxFuncGetOtpSize = [](H, UINT32* size) -> HUX_STATUS {
        *size = 64;
        return 0;
    };
}
// Setup for the PHY flash and PHY EEPROM rows. It writes the adapter's stored detection results
// and fills no slot. Single-byte access is bounded by the size, so 63 is accepted and 64 refused.
// Image reads need a buffer of at least the full size: 64 and 65 pass, 63 fails. Image writes may
// be shorter but not longer: 10 and 64 pass, 65 fails.
void PhyNvm(H h) {
    // Both parts need their detected flag along with a size, since the guards read stored state
    // here. The HuxGetPhyFlashInfo and HuxGetPhyEepromInfo rows skip this setup; their detection
    // slot is expected to receive the handle alone, without the caller's structure pointer.
    h->PhyInfo.FlashInfo.Detected = TRUE;
    h->PhyInfo.FlashInfo.Size = 64;
    // The EEPROM gets the same size as the flash, so the limits in both sets of rows can be read
    // against one number. A guard that looked at the wrong part's size would not be noticed,
    // because the two are equal.
    h->PhyInfo.EepromInfo.Detected = TRUE;
    h->PhyInfo.EepromInfo.Size = 64;
}
// Setup for the calls that take a queue index. With two queues, index 1 is the last good one and 2
// is the first refused. The refusal status differs by call: most expect kInvalid, but
// HuxGetReceiveResourceCountOnQueue and HuxTransmitPackets expect 1. The forms without an index,
// such as HuxTransmitData, expect an added 0 as the queue and run without this setup.
void TwoQueues(H h) {
    // Transmit and receive counts come from separate slots, and both are filled so that one setup
    // serves both directions. HuxGetRxControlStructureForQueue does not use it: its row passes
    // queue 3 with no setup and expects it to reach the slot.
    h->NdiFunctions.HuxFuncGetTxQueueCount = [](H) -> UINT32 { return 2; };
    h->NdiFunctions.HuxFuncGetRxQueueCount = [](H) -> UINT32 { return 2; };
}
// Setup for HuxLoadPackets, with a limit between the two packet sizes its row uses. A buffer of
// 3000 with packets of 1000 passes. Refused are 3001 with 1000, which leaves a remainder, and 500
// with 1000, where not even one packet fits. In 6000 with 3000 the division is exact, so only the
// limit of 2000 can refuse it. A limit of 3000 or more would leave that case without a reason to
// fail.
void BigFrames(H h) { h->MaxPacketSize = 2000; }
// Bits 0 and 1 are supported. HuxSetOffloadMode with 0x1 stays inside that mask and reaches its
// slot, while 0x4 has a bit outside it and is refused with 1.
void Offloads(H h) { h->OffloadInfo.SupportedOffload = 0x3; }

} // namespace

// Builds the table on the first call and returns the same vector each time, so the reference stays
// valid until static objects are destroyed. A row gives the call's name, its slot, two status
// values, the accepted call, the arguments the slot should receive, the refused calls with their
// results, and a setup function or nullptr. Brace initialisation is positional, so the order
// matters. HuxGetMaxPacketSize alone adds a final 0; its slot gets only the handle, not the
// caller's pointer.
const std::vector<Row>& HandWrittenRows() {
    // clang-format off
    static const std::vector<Row> rows = {
        // Registers
        {"HuxReadMacRegister32", SLOT(HuxFuncReadMacRegister32), 1, kEmpty,
         [](H h) { return W(HuxReadMacRegister32(h, 0x10, &g_u32)); },
         [](H h) { return Ws(h, 0x10u, &g_u32); },
         {{[](H h) { return W(HuxReadMacRegister32(h, 0x10, nullptr)); }, 1}}, nullptr},
        {"HuxReadMacRegister16", SLOT(HuxFuncReadMacRegister16), 1, kEmpty,
         [](H h) { return W(HuxReadMacRegister16(h, 0x12, &g_u16)); },
         [](H h) { return Ws(h, 0x12u, &g_u16); },
         {{[](H h) { return W(HuxReadMacRegister16(h, 0x12, nullptr)); }, 1}}, nullptr},
        {"HuxReadMacRegister8", SLOT(HuxFuncReadMacRegister8), 1, kEmpty,
         [](H h) { return W(HuxReadMacRegister8(h, 0x13, &g_u8)); },
         [](H h) { return Ws(h, 0x13u, &g_u8); },
         {{[](H h) { return W(HuxReadMacRegister8(h, 0x13, nullptr)); }, 1}}, nullptr},
        {"HuxWriteMacRegister32", SLOT(HuxFuncWriteMacRegister32), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteMacRegister32(h, 0x10, 0xA5A5A5A5u)); },
         [](H h) { return Ws(h, 0x10u, 0xA5A5A5A5u); }, {}, nullptr},
        {"HuxWriteMacRegister16", SLOT(HuxFuncWriteMacRegister16), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteMacRegister16(h, 0x12, static_cast<UINT16>(0xBEEF))); },
         [](H h) { return Ws(h, 0x12u, static_cast<UINT16>(0xBEEF)); }, {}, nullptr},
        {"HuxWriteMacRegister8", SLOT(HuxFuncWriteMacRegister8), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteMacRegister8(h, 0x13, static_cast<UINT8>(0x7E))); },
         [](H h) { return Ws(h, 0x13u, static_cast<UINT8>(0x7E)); }, {}, nullptr},
        {"HuxReadPhyRegister16", SLOT(HuxFuncReadPhyRegister16), kInvalid, kEmpty,
         [](H h) { return W(HuxReadPhyRegister16(h, 2, &g_u16)); },
         [](H h) { return Ws(h, 2u, &g_u16); },
         {{[](H h) { return W(HuxReadPhyRegister16(h, 2, nullptr)); }, 1}}, nullptr},
        {"HuxReadPhyRegister16Ex", SLOT(HuxFuncReadPhyRegister16Ex), kInvalid, kEmpty,
         [](H h) { return W(HuxReadPhyRegister16Ex(h, 3, 2, &g_u16)); },
         [](H h) { return Ws(h, 3u, 2u, &g_u16); },
         {{[](H h) { return W(HuxReadPhyRegister16Ex(h, 3, 2, nullptr)); }, 1}}, nullptr},
        {"HuxWritePhyRegister16", SLOT(HuxFuncWritePhyRegister16), kInvalid, kEmpty,
         [](H h) { return W(HuxWritePhyRegister16(h, 4, static_cast<UINT16>(0x1140))); },
         [](H h) { return Ws(h, 4u, static_cast<UINT16>(0x1140)); }, {}, nullptr},
        {"HuxWritePhyRegister16Ex", SLOT(HuxFuncWritePhyRegister16Ex), kInvalid, kEmpty,
         [](H h) { return W(HuxWritePhyRegister16Ex(h, 5, 4, static_cast<UINT16>(0x1140))); },
         [](H h) { return Ws(h, 5u, 4u, static_cast<UINT16>(0x1140)); }, {}, nullptr},
        {"HuxReadMphyRegister32", SLOT(HuxFuncReadMphyRegister32), kInvalid, kEmpty,
         [](H h) { return W(HuxReadMphyRegister32(h, 0x40, &g_u32)); },
         [](H h) { return Ws(h, 0x40u, &g_u32); },
         {{[](H h) { return W(HuxReadMphyRegister32(h, 0x40, nullptr)); }, 1}}, nullptr},
        {"HuxWriteMphyRegister32", SLOT(HuxFuncWriteMphyRegister32), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteMphyRegister32(h, 0x40, 0x1234, TRUE)); },
         [](H h) { return Ws(h, 0x40u, 0x1234u, static_cast<BOOLEAN>(TRUE)); }, {}, nullptr},
        {"HuxReadSideBandJessarilRegister32", SLOT(HuxFuncReadSideBandJessarilRegister32), kInvalid, kEmpty,
         [](H h) { return W(HuxReadSideBandJessarilRegister32(h, 0x50, 7, &g_u32)); },
         [](H h) { return Ws(h, 0x50u, 7u, &g_u32); },
         {{[](H h) { return W(HuxReadSideBandJessarilRegister32(h, 0x50, 7, nullptr)); }, 1}}, nullptr},
        {"HuxWriteSideBandJessarilRegister32", SLOT(HuxFuncWriteSideBandJessarilRegister32), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteSideBandJessarilRegister32(h, 0x50, 7, 9)); },
         [](H h) { return Ws(h, 0x50u, 7u, 9u); }, {}, nullptr},

        // Adapter control, LEDs, port and MSI
        {"HuxStartAdapter", SLOT(HuxFuncStartAdapter), kInvalid, kEmpty, [](H h) { return W(HuxStartAdapter(h)); },
         [](H h) { return Ws(h); }, {}, nullptr},
        {"HuxSetTransmitUnit", SLOT(HuxFuncSetTransmitUnit), kInvalid, kEmpty,
         [](H h) { return W(HuxSetTransmitUnit(h, TRUE)); },
         [](H h) { return Ws(h, static_cast<BOOLEAN>(TRUE)); }, {}, nullptr},
        {"HuxSetReceiveUnit", SLOT(HuxFuncSetReceiveUnit), kInvalid, kEmpty,
         [](H h) { return W(HuxSetReceiveUnit(h, FALSE)); },
         [](H h) { return Ws(h, static_cast<BOOLEAN>(FALSE)); }, {}, nullptr},
        {"HuxResetAdapter", SLOT(HuxFuncResetAdapter), kInvalid, kEmpty, [](H h) { return W(HuxResetAdapter(h)); },
         [](H h) { return Ws(h); }, {}, nullptr},
        {"HuxResetPhy", SLOT(HuxFuncResetPhy), kInvalid, kEmpty, [](H h) { return W(HuxResetPhy(h)); },
         [](H h) { return Ws(h); }, {}, nullptr},
        {"HuxResetLink", SLOT(HuxFuncResetLink), kInvalid, kEmpty,
         [](H h) { return W(HuxResetLink(h, reinterpret_cast<HUX_LINK_SETTINGS*>(B(1)), nullptr)); },
         [](H h) { return Ws(h, B(1), nullptr); }, {}, nullptr},
        {"HuxBlinkAdapterLed", SLOT(HuxFuncBlinkAdapterLed), 1, 0, [](H h) { return W(HuxBlinkAdapterLed(h, 2, 500)); },
         [](H h) { return Ws(h, 2u, 500u); }, {}, nullptr},
        {"HuxGetLanPort", SLOT(HuxFuncGetLanPort), 0, 0, [](H h) { return W(HuxGetLanPort(h)); },
         [](H h) { return Ws(h); }, {}, nullptr},
        {"HuxGetMsiCapabilities", SLOT(HuxFuncGetMsiCapabilities), kInvalid, kEmpty,
         [](H h) { return W(HuxGetMsiCapabilities(h, &g_u32, &g_bool)); },
         [](H h) { return Ws(h, &g_u32, &g_bool); },
         {{[](H h) { return W(HuxGetMsiCapabilities(h, nullptr, &g_bool)); }, 1},
          {[](H h) { return W(HuxGetMsiCapabilities(h, &g_u32, nullptr)); }, 1}},
         nullptr},
        {"HuxGetMsiXCapabilities", SLOT(HuxFuncGetMsiXCapabilities), 1, kEmpty,
         [](H h) { return W(HuxGetMsiXCapabilities(h, B32(1), &g_physical, B32(2), B32(3), &g_bool)); },
         [](H h) { return Ws(h, B32(1), &g_physical, B32(2), B32(3), &g_bool); },
         {{[](H h) { return W(HuxGetMsiXCapabilities(h, nullptr, &g_physical, B32(2), B32(3), &g_bool)); }, 1},
          {[](H h) { return W(HuxGetMsiXCapabilities(h, B32(1), nullptr, B32(2), B32(3), &g_bool)); }, 1},
          {[](H h) { return W(HuxGetMsiXCapabilities(h, B32(1), &g_physical, nullptr, B32(3), &g_bool)); }, 1},
          {[](H h) { return W(HuxGetMsiXCapabilities(h, B32(1), &g_physical, B32(2), nullptr, &g_bool)); }, 1},
          {[](H h) { return W(HuxGetMsiXCapabilities(h, B32(1), &g_physical, B32(2), B32(3), nullptr)); }, 1}},
         nullptr},
        {"HuxReadMsixMemory32", SLOT(HuxFuncReadMsixMemory32), kInvalid, kEmpty,
         [](H h) { return W(HuxReadMsixMemory32(h, 0x3F, &g_u32)); },
         [](H h) { return Ws(h, 0x3Fu, &g_u32); },
         {{[](H h) { return W(HuxReadMsixMemory32(h, 0x40, &g_u32)); }, 1},
          {[](H h) { return W(HuxReadMsixMemory32(h, 0x40000000, &g_u32)); }, 1},
          {[](H h) { return W(HuxReadMsixMemory32(h, 1, nullptr)); }, 1}},
         MsixWindow},
        {"HuxWriteMsixMemory32", SLOT(HuxFuncWriteMsixMemory32), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteMsixMemory32(h, 0x3F, 5)); },
         [](H h) { return Ws(h, 0x3Fu, 5u); },
         {{[](H h) { return W(HuxWriteMsixMemory32(h, 0x40, 5)); }, 1}}, MsixWindow},

        // EEPROM
        {"HuxReadEeprom16", SLOT(HuxFuncReadEeprom16), kInvalid, kEmpty,
         [](H h) { return W(HuxReadEeprom16(h, 0x2F, &g_u16)); },
         [](H h) { return Ws(h, 0x2Fu, &g_u16); },
         {{[](H h) { return W(HuxReadEeprom16(h, 0x2F, nullptr)); }, 1}}, nullptr},
        {"HuxWriteEeprom16", SLOT(HuxFuncWriteEeprom16), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteEeprom16(h, 0x30, static_cast<UINT16>(0xCAFE))); },
         [](H h) { return Ws(h, 0x30u, static_cast<UINT16>(0xCAFE)); }, {}, nullptr},
        {"HuxReadEepromBuffer16", SLOT(HuxFuncReadEepromBuffer16), kInvalid, kEmpty,
         [](H h) { return W(HuxReadEepromBuffer16(h, 0x10, 8, B16(1))); },
         [](H h) { return Ws(h, 0x10u, 8u, B16(1)); },
         {{[](H h) { return W(HuxReadEepromBuffer16(h, 0x10, 8, nullptr)); }, 1},
          {[](H h) { return W(HuxReadEepromBuffer16(h, 0x10, 0, B16(1))); }, 1}},
         nullptr},
        {"HuxWriteEepromBuffer16", SLOT(HuxFuncWriteEepromBuffer16), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteEepromBuffer16(h, 0x10, 8, B16(1))); },
         [](H h) { return Ws(h, 0x10u, 8u, B16(1)); },
         {{[](H h) { return W(HuxWriteEepromBuffer16(h, 0x10, 8, nullptr)); }, 1},
          {[](H h) { return W(HuxWriteEepromBuffer16(h, 0x10, 0, B16(1))); }, 1}},
         nullptr},
        {"HuxReadIpsomarId", SLOT(HuxFuncReadIpsomarId), kInvalid, kEmpty,
         [](H h) { return W(HuxReadIpsomarId(h, &g_u32)); }, [](H h) { return Ws(h, &g_u32); },
         {{[](H h) { return W(HuxReadIpsomarId(h, nullptr)); }, 1}}, nullptr},
        {"HuxWriteIpsomarId", SLOT(HuxFuncWriteIpsomarId), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteIpsomarId(h, 0x0BADCAFE)); }, [](H h) { return Ws(h, 0x0BADCAFEu); }, {}, nullptr},
        {"HuxEraseEepromImage", SLOT(HuxFuncEraseEepromImage), kInvalid, kEmpty,
         [](H h) { return W(HuxEraseEepromImage(h)); }, [](H h) { return Ws(h); }, {}, nullptr},
        {"HuxReadPartNumber", SLOT(HuxFuncReadPartNumber), kInvalid, kEmpty,
         [](H h) { return W(HuxReadPartNumber(h, &g_u32)); }, [](H h) { return Ws(h, &g_u32); },
         {{[](H h) { return W(HuxReadPartNumber(h, nullptr)); }, 1}}, nullptr},
        {"HuxReadMacAddressFromEeprom", SLOT(HuxFuncReadMacAddressFromEeprom), kInvalid, kEmpty,
         [](H h) { return W(HuxReadMacAddressFromEeprom(h, HUX_MAC_ADDRESS_LAN, B(1))); },
         [](H h) { return Ws(h, HUX_MAC_ADDRESS_LAN, B(1)); },
         {{[](H h) { return W(HuxReadMacAddressFromEeprom(h, HUX_MAC_ADDRESS_LAN, nullptr)); }, 1}}, nullptr},
        {"HuxWriteMacAddressToEeprom", SLOT(HuxFuncWriteMacAddressToEeprom), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteMacAddressToEeprom(h, HUX_MAC_ADDRESS_LAN, B(1))); },
         [](H h) { return Ws(h, HUX_MAC_ADDRESS_LAN, B(1)); },
         {{[](H h) { return W(HuxWriteMacAddressToEeprom(h, HUX_MAC_ADDRESS_LAN, nullptr)); }, 1}}, nullptr},
        {"HuxValidateManageabilityCrcs", SLOT(HuxFuncEvaluateManageabilityCrcs), kInvalid, kEmpty,
         [](H h) { return W(HuxValidateManageabilityCrcs(h, B16(1), 64)); },
         [](H h) { return Ws(h, B16(1), 64u, static_cast<BOOLEAN>(FALSE)); }, {}, nullptr},
        {"HuxUpdateManageabilityCrcs", SLOT(HuxFuncEvaluateManageabilityCrcs), kInvalid, kEmpty,
         [](H h) { return W(HuxUpdateManageabilityCrcs(h, B16(1), 64)); },
         [](H h) { return Ws(h, B16(1), 64u, static_cast<BOOLEAN>(TRUE)); }, {}, nullptr},
        {"HuxUpdateEepromChecksumAndCrc", SLOT(HuxFuncUpdateEepromChecksum), kInvalid, kEmpty,
         [](H h) { return W(HuxUpdateEepromChecksumAndCrc(h)); }, [](H h) { return Ws(h); }, {}, nullptr},

        // Flash
        {"HuxGetFlashChipId", SLOT(HuxFuncGetFlashChipId), kInvalid, kNoFlash,
         [](H h) { return W(HuxGetFlashChipId(h, &g_u16)); }, [](H h) { return Ws(h, &g_u16); },
         {{[](H h) { return W(HuxGetFlashChipId(h, nullptr)); }, 1}}, nullptr},
        {"HuxGetFlashSize", SLOT(HuxFuncGetFlashSize), kInvalid, kNoFlash,
         [](H h) { return W(HuxGetFlashSize(h, &g_u32)); }, [](H h) { return Ws(h, &g_u32); },
         {{[](H h) { return W(HuxGetFlashSize(h, nullptr)); }, 1}}, nullptr},
        {"HuxGetFlashInfoStructure", SLOT(HuxFuncGetFlashInfoStructure), kInvalid, kNoFlash,
         [](H h) { return W(HuxGetFlashInfoStructure(h, reinterpret_cast<HUX_FLASH_INFORMATION*>(B(1)))); },
         [](H h) { return Ws(h, B(1)); },
         {{[](H h) { return W(HuxGetFlashInfoStructure(h, nullptr)); }, 1}}, nullptr},
        {"HuxAcquireFlashOwnership", SLOT(HuxFuncAcquireFlashOwnership), kInvalid, kEmpty,
         [](H h) { return W(HuxAcquireFlashOwnership(h, TRUE)); },
         [](H h) { return Ws(h, static_cast<BOOLEAN>(TRUE)); }, {}, nullptr},
        {"HuxReadFlashModule", SLOT(HuxFuncReadFlashModule), kInvalid, kEmpty,
         [](H h) { return W(HuxReadFlashModule(h, HUX_FLASH_MODULE_OPTION_ROM, 0x10, B(1), 32)); },
         [](H h) { return Ws(h, HUX_FLASH_MODULE_OPTION_ROM, 0x10u, B(1), 32u); },
         {{[](H h) { return W(HuxReadFlashModule(h, HUX_FLASH_MODULE_OPTION_ROM, 0x10, nullptr, 32)); }, 1},
          {[](H h) { return W(HuxReadFlashModule(h, HUX_FLASH_MODULE_OPTION_ROM, 0x10, B(1), 0)); }, 1}},
         FlashModules},
        {"HuxUpdateFlashModule", SLOT(HuxFuncUpdateFlashModule), kInvalid, kEmpty,
         [](H h) { return W(HuxUpdateFlashModule(h, HUX_FLASH_MODULE_OPTION_ROM, B(1), 32)); },
         [](H h) { return Ws(h, HUX_FLASH_MODULE_OPTION_ROM, 0u, B(1), 32u); },
         {{[](H h) { return W(HuxUpdateFlashModule(h, HUX_FLASH_MODULE_OPTION_ROM, nullptr, 32)); }, 0},
          {[](H h) { return W(HuxUpdateFlashModule(h, HUX_FLASH_MODULE_OPTION_ROM, B(1), 0)); }, 0},
          {[](H h) { return W(HuxUpdateFlashModule(h, static_cast<HUX_FLASH_MODULES>(29), B(1), 32)); }, 0}},
         FlashRecord},
        {"HuxEraseFlashRegion", SLOT(HuxFuncEraseFlashRegion), kInvalid, kEmpty,
         [](H h) { return W(HuxEraseFlashRegion(h, 0x1000, 0x2000)); },
         [](H h) { return Ws(h, 0x1000u, 0x2000u); }, {}, FlashRecord},
        {"HuxWriteSharedFlashImageEx", SLOT(HuxFuncWriteSharedFlashImageEx), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteSharedFlashImageEx(h, B(1), 64, 3, ProgressCallback)); },
         [](H h) { return Ws(h, B(1), 64u, 3u, &ProgressCallback); },
         {{[](H h) { return W(HuxWriteSharedFlashImageEx(h, nullptr, 64, 3, nullptr)); }, 0}}, FlashRecord},
        {"HuxWriteSharedFlashImage", SLOT(HuxFuncWriteSharedFlashImageEx), kInvalid, kEmpty,
         [](H h) { return W(HuxWriteSharedFlashImage(h, B(1), 64, ProgressCallback)); },
         [](H h) { return Ws(h, B(1), 64u, 0u, &ProgressCallback); }, {}, FlashRecord},
        {"HuxVerifyNvm", SLOT(HuxFuncVerifyNvm), kInvalid, kEmpty,
         [](H h) { return W(HuxVerifyNvm(h, B(1), 64, &g_module, &g_u32, ProgressCallback)); },
         [](H h) { return Ws(h, B(1), 64u, &g_module, &g_u32, &ProgressCallback); },
         {{[](H h) { return W(HuxVerifyNvm(h, nullptr, 64, &g_module, &g_u32, ProgressCallback)); }, 1}}, nullptr},
        {"HuxVerifyNvmModule", SLOT(HuxFuncVerifyNvmModule), kInvalid, kWrongModule,
         [](H h) { return W(HuxVerifyNvmModule(h, B(1), 64, HUX_FLASH_MODULE_NVM, &g_u32, ProgressCallback)); },
         [](H h) { return Ws(h, B(1), 64u, HUX_FLASH_MODULE_NVM, &g_u32, &ProgressCallback); }, {}, nullptr},
        {"HuxGetFirmwareStatus", SLOT(HuxFuncGetFirmwareStatus), kInvalid, kEmpty,
         [](H h) { return W(HuxGetFirmwareStatus(h, reinterpret_cast<HUX_FIRMWARE_STATUS*>(B(1)))); },
         [](H h) { return Ws(h, B(1)); },
         {{[](H h) { return W(HuxGetFirmwareStatus(h, nullptr)); }, 1}}, nullptr},
        {"HuxGetFirmwareVersion", SLOT(HuxFuncGetFirmwareVersion), kInvalid, kEmpty,
         [](H h) { return W(HuxGetFirmwareVersion(h, reinterpret_cast<CHAR*>(B(1)))); },
         [](H h) { return Ws(h, B(1)); },
         {{[](H h) { return W(HuxGetFirmwareVersion(h, nullptr)); }, 1}}, nullptr},

        // Alternate RAM
        {"HuxReadAltRam32", SLOT(HuxFuncReadAltRam32), 1, kEmpty,
         [](H h) { return W(HuxReadAltRam32(h, 15, &g_u32)); }, [](H h) { return Ws(h, 15u, &g_u32); },
         {{[](H h) { return W(HuxReadAltRam32(h, 16, &g_u32)); }, 1}}, AltRam},
        {"HuxWriteAltRam32", SLOT(HuxFuncWriteAltRam32), 1, kEmpty,
         [](H h) { return W(HuxWriteAltRam32(h, 15, 7)); }, [](H h) { return Ws(h, 15u, 7u); },
         {{[](H h) { return W(HuxWriteAltRam32(h, 16, 7)); }, 1}}, AltRam},
        {"HuxReadAltRam", SLOT(HuxFuncReadAltRam), 1, kEmpty,
         [](H h) { return W(HuxReadAltRam(h, 12, 4, B32(1))); }, [](H h) { return Ws(h, 12u, 4u, B32(1)); },
         {{[](H h) { return W(HuxReadAltRam(h, 12, 4, nullptr)); }, 1},
          {[](H h) { return W(HuxReadAltRam(h, 16, 1, B32(1))); }, 1},
          {[](H h) { return W(HuxReadAltRam(h, 12, 5, B32(1))); }, 1},
          {[](H h) { return W(HuxReadAltRam(h, 1, 0xFFFFFFFF, B32(1))); }, 1}},
         AltRam},
        {"HuxWriteAltRam", SLOT(HuxFuncWriteAltRam), 1, kEmpty,
         [](H h) { return W(HuxWriteAltRam(h, 0, 16, B32(1))); }, [](H h) { return Ws(h, 0u, 16u, B32(1)); },
         {{[](H h) { return W(HuxWriteAltRam(h, 0, 16, nullptr)); }, 1},
          {[](H h) { return W(HuxWriteAltRam(h, 0, 17, B32(1))); }, 1}},
         AltRam},

        // One-time-programmable NVM
        {"HuxInitializeOtp", SLOT(HuxFuncInitializeOtp), 1, kEmpty, [](H h) { return W(HuxInitializeOtp(h)); },
         [](H h) { return Ws(h); }, {}, nullptr},
        {"HuxIsOtpAvailable", SLOT(HuxFuncIsOtpAvailable), 1, kEmpty,
         [](H h) { return W(HuxIsOtpAvailable(h, &g_bool)); }, [](H h) { return Ws(h, &g_bool); },
         {{[](H h) { return W(HuxIsOtpAvailable(h, nullptr)); }, 1}}, nullptr},
        {"HuxGetOtpSize", SLOT(HuxFuncGetOtpSize), 1, kEmpty, [](H h) { return W(HuxGetOtpSize(h, &g_u32)); },
         [](H h) { return Ws(h, &g_u32); }, {{[](H h) { return W(HuxGetOtpSize(h, nullptr)); }, 1}}, nullptr},
        {"HuxReadOtp32", SLOT(HuxFuncReadOtp32), 1, kEmpty, [](H h) { return W(HuxReadOtp32(h, 60, &g_u32)); },
         [](H h) { return Ws(h, 60u, &g_u32); },
         {{[](H h) { return W(HuxReadOtp32(h, 60, nullptr)); }, 1},
          {[](H h) { return W(HuxReadOtp32(h, 61, &g_u32)); }, 1},
          {[](H h) { return W(HuxReadOtp32(h, 64, &g_u32)); }, 1}},
         [](H h) {
             // Must come before the line that clears the read slot. In the opposite order this
             // call would fill the slot again and leave the zero-returning stub in the place the
             // row is about.
             OtpPresent(h);
             // Takes back one stub of the four, leaving presence, size and lock state for the
             // guards to consult. It saves a separate setup function that would differ by a single
             // slot.
             h->NdiFunctions.HuxFuncReadOtp32 = nullptr;
         }},
        {"HuxWriteOtp32", SLOT(HuxFuncWriteOtp32), 1, kEmpty, [](H h) { return W(HuxWriteOtp32(h, 8, 0x0F)); },
         [](H h) { return Ws(h, 8u, 0x0Fu); }, {{[](H h) { return W(HuxWriteOtp32(h, 6, 0x0F)); }, 1}},
         OtpPresent},
        {"HuxGetOtpLockBit", SLOT(HuxFuncGetOtpLockBit), 1, kEmpty,
         [](H h) { return W(HuxGetOtpLockBit(h, 63, &g_bool)); }, [](H h) { return Ws(h, 63u, &g_bool); },
         {{[](H h) { return W(HuxGetOtpLockBit(h, 63, nullptr)); }, 1},
          {[](H h) { return W(HuxGetOtpLockBit(h, 64, &g_bool)); }, 1}},
         OtpSizeOnly},
        {"HuxSetOtpLockBit", SLOT(HuxFuncSetOtpLockBit), 1, kEmpty, [](H h) { return W(HuxSetOtpLockBit(h, 8, TRUE)); },
         [](H h) { return Ws(h, 8u, static_cast<BOOLEAN>(TRUE)); }, {}, OtpPresent},
        {"HuxGetOtpProtectionStatus", SLOT(HuxFuncGetOtpProtectionStatus), 1, kEmpty,
         [](H h) { return W(HuxGetOtpProtectionStatus(h, &g_bool)); }, [](H h) { return Ws(h, &g_bool); },
         {{[](H h) { return W(HuxGetOtpProtectionStatus(h, nullptr)); }, 1}}, OtpPresent},
        {"HuxGetAvailableOtpSize", SLOT(HuxFuncGetAvailableOtpSize), 1, kEmpty,
         [](H h) { return W(HuxGetAvailableOtpSize(h, &g_u32)); }, [](H h) { return Ws(h, &g_u32); },
         {{[](H h) { return W(HuxGetAvailableOtpSize(h, nullptr)); }, 1}}, OtpPresent},
        {"HuxReadOtp", SLOT(HuxFuncReadOtp), 1, kEmpty,
         [](H h) { return W(HuxReadOtp(h, B(1), &g_otp_buffer_size, nullptr, nullptr)); },
         [](H h) { return Ws(h, B(1), &g_otp_buffer_size, nullptr, nullptr); },
         {{[](H h) { return W(HuxReadOtp(h, nullptr, &g_otp_buffer_size, nullptr, nullptr)); }, 1},
          {[](H h) { return W(HuxReadOtp(h, B(1), nullptr, nullptr, nullptr)); }, 1},
          {[](H h) { return W(HuxReadOtp(h, B(1), &g_otp_buffer_size, &g_bool, nullptr)); }, 1},
          {[](H h) { return W(HuxReadOtp(h, B(1), &g_otp_buffer_size, nullptr, &g_u32)); }, 1},
          {[](H h) { return W(HuxReadOtp(h, B(1), &g_otp_write_size, nullptr, nullptr)); }, 0xC86A0002u}},
         OtpPresent},
        {"HuxWriteOtp", SLOT(HuxFuncWriteOtp), 1, kEmpty,
         [](H h) { return W(HuxWriteOtp(h, B(1), &g_otp_write_size, nullptr, nullptr)); },
         [](H h) { return Ws(h, B(1), &g_otp_write_size, nullptr, nullptr); },
         {{[](H h) { return W(HuxWriteOtp(h, B(1), &g_otp_buffer_size, nullptr, nullptr)); }, 0xC86A0002u}},
         OtpPresent},

        // PHY flash and PHY EEPROM
        {"HuxGetPhyFlashInfo", SLOT(HuxFuncDetectPhyFlash), 1, kEmpty,
         [](H h) { return W(HuxGetPhyFlashInfo(h, reinterpret_cast<HUX_PHY_FLASH_INFO*>(B(1)))); },
         [](H h) { return Ws(h); }, {{[](H h) { return W(HuxGetPhyFlashInfo(h, nullptr)); }, 1}}, nullptr},
        {"HuxGetPhyEepromInfo", SLOT(HuxFuncDetectPhyEeprom), 1, kEmpty,
         [](H h) { return W(HuxGetPhyEepromInfo(h, reinterpret_cast<HUX_PHY_EEPROM_INFO*>(B(1)))); },
         [](H h) { return Ws(h); }, {{[](H h) { return W(HuxGetPhyEepromInfo(h, nullptr)); }, 1}}, nullptr},
        {"HuxReadPhyFlash8", SLOT(HuxFuncReadPhyFlash8), 1, kEmpty,
         [](H h) { return W(HuxReadPhyFlash8(h, 63, &g_u8)); }, [](H h) { return Ws(h, 63u, &g_u8); },
         {{[](H h) { return W(HuxReadPhyFlash8(h, 63, nullptr)); }, 1},
          {[](H h) { return W(HuxReadPhyFlash8(h, 64, &g_u8)); }, 1}},
         PhyNvm},
        {"HuxWritePhyFlash8", SLOT(HuxFuncWritePhyFlash8), 1, kEmpty,
         [](H h) { return W(HuxWritePhyFlash8(h, 63, 0x11)); },
         [](H h) { return Ws(h, 63u, static_cast<UINT8>(0x11)); },
         {{[](H h) { return W(HuxWritePhyFlash8(h, 64, 0x11)); }, 1}}, PhyNvm},
        {"HuxReadPhyEeprom8", SLOT(HuxFuncReadPhyEeprom8), 1, kEmpty,
         [](H h) { return W(HuxReadPhyEeprom8(h, 0, &g_u8)); }, [](H h) { return Ws(h, 0u, &g_u8); },
         {{[](H h) { return W(HuxReadPhyEeprom8(h, 0, nullptr)); }, 1},
          {[](H h) { return W(HuxReadPhyEeprom8(h, 64, &g_u8)); }, 1}},
         PhyNvm},
        {"HuxWritePhyEeprom8", SLOT(HuxFuncWritePhyEeprom8), 1, kEmpty,
         [](H h) { return W(HuxWritePhyEeprom8(h, 1, 0x22)); },
         [](H h) { return Ws(h, 1u, static_cast<UINT8>(0x22)); },
         {{[](H h) { return W(HuxWritePhyEeprom8(h, 100, 0x22)); }, 1}}, PhyNvm},
        {"HuxReadPhyFlashImage", SLOT(HuxFuncReadPhyFlashImage), 1, kEmpty,
         [](H h) { return W(HuxReadPhyFlashImage(h, B(1), 64, ProgressCallback)); },
         [](H h) { return Ws(h, B(1), 64u, &ProgressCallback); },
         {{[](H h) { return W(HuxReadPhyFlashImage(h, nullptr, 64, ProgressCallback)); }, 1},
          {[](H h) { return W(HuxReadPhyFlashImage(h, B(1), 63, ProgressCallback)); }, 1}},
         PhyNvm},
        {"HuxReadPhyEepromImage", SLOT(HuxFuncReadPhyEepromImage), 1, kEmpty,
         [](H h) { return W(HuxReadPhyEepromImage(h, B(1), 65, ProgressCallback)); },
         [](H h) { return Ws(h, B(1), 65u, &ProgressCallback); },
         {{[](H h) { return W(HuxReadPhyEepromImage(h, B(1), 63, ProgressCallback)); }, 1}}, PhyNvm},
        {"HuxWritePhyFlashImage", SLOT(HuxFuncWritePhyFlashImage), 1, kEmpty,
         [](H h) { return W(HuxWritePhyFlashImage(h, B(1), 64, TRUE, ProgressCallback)); },
         [](H h) { return Ws(h, B(1), 64u, static_cast<BOOLEAN>(TRUE), &ProgressCallback); },
         {{[](H h) { return W(HuxWritePhyFlashImage(h, B(1), 65, TRUE, ProgressCallback)); }, 1}}, PhyNvm},
        {"HuxWritePhyEepromImage", SLOT(HuxFuncWritePhyEepromImage), 1, kEmpty,
         [](H h) { return W(HuxWritePhyEepromImage(h, B(1), 10, FALSE, ProgressCallback)); },
         [](H h) { return Ws(h, B(1), 10u, static_cast<BOOLEAN>(FALSE), &ProgressCallback); },
         {{[](H h) { return W(HuxWritePhyEepromImage(h, B(1), 65, FALSE, ProgressCallback)); }, 1},
          {[](H h) { return W(HuxWritePhyEepromImage(h, nullptr, 10, FALSE, ProgressCallback)); }, 1}},
         PhyNvm},
        {"HuxAcquirePhyFlashOwnership", SLOT(HuxFuncAcquirePhyFlashOwnership), kInvalid, kEmpty,
         [](H h) { return W(HuxAcquirePhyFlashOwnership(h)); }, [](H h) { return Ws(h); }, {}, nullptr},

        // Transmit, receive and queues
        {"HuxTransmitDataOnQueue", SLOT(HuxFuncTransmitDataOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxTransmitDataOnQueue(h, 1, B(1), 60, B32(2))); },
         [](H h) { return Ws(h, 1u, B(1), 60u, B32(2)); },
         {{[](H h) { return W(HuxTransmitDataOnQueue(h, 2, B(1), 60, B32(2))); }, kInvalid}}, TwoQueues},
        {"HuxTransmitData", SLOT(HuxFuncTransmitDataOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxTransmitData(h, B(1), 60, B32(2))); },
         [](H h) { return Ws(h, 0u, B(1), 60u, B32(2)); }, {}, nullptr},
        {"HuxTransmitDataOnQueueAndConfirm", SLOT(HuxFuncTransmitDataOnQueueAndConfirm), kInvalid, kEmpty,
         [](H h) { return W(HuxTransmitDataOnQueueAndConfirm(h, 1, B(1), 60, 7, B32(2))); },
         [](H h) { return Ws(h, 1u, B(1), 60u, 7u, B32(2)); },
         {{[](H h) { return W(HuxTransmitDataOnQueueAndConfirm(h, 2, B(1), 60, 7, B32(2))); }, kInvalid}},
         TwoQueues},
        {"HuxTransmitDataAndConfirm", SLOT(HuxFuncTransmitDataOnQueueAndConfirm), kInvalid, kEmpty,
         [](H h) { return W(HuxTransmitDataAndConfirm(h, B(1), 60, 7, B32(2))); },
         [](H h) { return Ws(h, 0u, B(1), 60u, 7u, B32(2)); }, {}, nullptr},
        {"HuxTransmitDataAndDescOnQueueAndConfirm", SLOT(HuxFuncTransmitDataAndDescOnQueueAndConfirm), kInvalid,
         kEmpty, [](H h) { return W(HuxTransmitDataAndDescOnQueueAndConfirm(h, 1, B(1), 60, 7, B32(2), B(3))); },
         [](H h) { return Ws(h, 1u, B(1), 60u, 7u, B32(2), B(3)); },
         {{[](H h) { return W(HuxTransmitDataAndDescOnQueueAndConfirm(h, 2, B(1), 60, 7, B32(2), B(3))); },
           kInvalid}},
         TwoQueues},
        {"HuxTransmitDescriptorOnQueue", SLOT(HuxFuncTransmitDescriptorOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxTransmitDescriptorOnQueue(h, 1, B(3))); }, [](H h) { return Ws(h, 1u, B(3)); },
         {{[](H h) { return W(HuxTransmitDescriptorOnQueue(h, 2, B(3))); }, kInvalid}}, TwoQueues},
        {"HuxTransmitDescriptor", SLOT(HuxFuncTransmitDescriptorOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxTransmitDescriptor(h, B(3))); }, [](H h) { return Ws(h, 0u, B(3)); }, {}, nullptr},
        {"HuxTransmitDataAndDescriptorOnQueue", SLOT(HuxFuncTransmitDataAndDescriptorOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxTransmitDataAndDescriptorOnQueue(h, 1, B(1), 60, B32(2), B(3))); },
         [](H h) { return Ws(h, 1u, B(1), 60u, B32(2), B(3)); },
         {{[](H h) { return W(HuxTransmitDataAndDescriptorOnQueue(h, 2, B(1), 60, B32(2), B(3))); }, kInvalid}},
         TwoQueues},
        {"HuxTransmitDataAndDescriptor", SLOT(HuxFuncTransmitDataAndDescriptorOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxTransmitDataAndDescriptor(h, B(1), 60, B32(2), B(3))); },
         [](H h) { return Ws(h, 0u, B(1), 60u, B32(2), B(3)); }, {}, nullptr},
        {"HuxReceiveDataOnQueue", SLOT(HuxFuncReceiveDataOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxReceiveDataOnQueue(h, 1, B(1), B32(2), B32(3))); },
         [](H h) { return Ws(h, 1u, B(1), B32(2), B32(3)); },
         {{[](H h) { return W(HuxReceiveDataOnQueue(h, 2, B(1), B32(2), B32(3))); }, kInvalid}}, TwoQueues},
        {"HuxReceiveData", SLOT(HuxFuncReceiveDataOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxReceiveData(h, B(1), B32(2), B32(3))); },
         [](H h) { return Ws(h, 0u, B(1), B32(2), B32(3)); }, {}, nullptr},
        {"HuxReceiveDataAndDescriptorOnQueue", SLOT(HuxFuncReceiveDataAndDescriptorOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxReceiveDataAndDescriptorOnQueue(h, 1, B(1), B32(2), B32(3), B(4))); },
         [](H h) { return Ws(h, 1u, B(1), B32(2), B32(3), B(4)); },
         {{[](H h) { return W(HuxReceiveDataAndDescriptorOnQueue(h, 2, B(1), B32(2), B32(3), B(4))); }, kInvalid}},
         TwoQueues},
        {"HuxReceiveDataAndDescriptor", SLOT(HuxFuncReceiveDataAndDescriptorOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxReceiveDataAndDescriptor(h, B(1), B32(2), B32(3), B(4))); },
         [](H h) { return Ws(h, 0u, B(1), B32(2), B32(3), B(4)); }, {}, nullptr},
        {"HuxGetTransmitResourceCountOnQueue", SLOT(HuxFuncGetTransmitResourceCountOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxGetTransmitResourceCountOnQueue(h, 1, &g_u32)); },
         [](H h) { return Ws(h, 1u, &g_u32); },
         {{[](H h) { return W(HuxGetTransmitResourceCountOnQueue(h, 2, &g_u32)); }, kInvalid}}, TwoQueues},
        {"HuxGetTransmitResourceCount", SLOT(HuxFuncGetTransmitResourceCountOnQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxGetTransmitResourceCount(h, &g_u32)); }, [](H h) { return Ws(h, 0u, &g_u32); }, {},
         nullptr},
        {"HuxGetReceiveResourceCountOnQueue", SLOT(HuxFuncGetReceiveResourceCountOnQueue), 1, kEmpty,
         [](H h) { return W(HuxGetReceiveResourceCountOnQueue(h, 1, &g_u32)); },
         [](H h) { return Ws(h, 1u, &g_u32); },
         {{[](H h) { return W(HuxGetReceiveResourceCountOnQueue(h, 2, &g_u32)); }, 1},
          {[](H h) { return W(HuxGetReceiveResourceCountOnQueue(h, 1, nullptr)); }, 1}},
         TwoQueues},
        {"HuxGetReceiveResourceCount", SLOT(HuxFuncGetReceiveResourceCountOnQueue), 1, kEmpty,
         [](H h) { return W(HuxGetReceiveResourceCount(h, &g_u32)); }, [](H h) { return Ws(h, 0u, &g_u32); },
         {{[](H h) { return W(HuxGetReceiveResourceCount(h, nullptr)); }, 1}}, nullptr},
        {"HuxTransmitPackets", SLOT(HuxFuncTransmitPackets), 1, kEmpty,
         [](H h) { return W(HuxTransmitPackets(h, 1, B(1), 3000, 1000, &g_u32)); },
         [](H h) { return Ws(h, 1u, B(1), 3000u, 1000u, &g_u32); },
         {{[](H h) { return W(HuxTransmitPackets(h, 2, B(1), 3000, 1000, &g_u32)); }, 1},
          {[](H h) { return W(HuxTransmitPackets(h, 1, B(1), 3000, 1000, nullptr)); }, 1}},
         TwoQueues},
        {"HuxLoadPackets", SLOT(HuxFuncLoadPackets), 1, kEmpty,
         [](H h) { return W(HuxLoadPackets(h, 0, B(1), 3000, 1000, &g_u32)); },
         [](H h) { return Ws(h, 0u, B(1), 3000u, 1000u, &g_u32); },
         {{[](H h) { return W(HuxLoadPackets(h, 1, B(1), 3000, 1000, &g_u32)); }, 1},
          {[](H h) { return W(HuxLoadPackets(h, 0, nullptr, 3000, 1000, &g_u32)); }, 1},
          {[](H h) { return W(HuxLoadPackets(h, 0, B(1), 3000, 1000, nullptr)); }, 1},
          {[](H h) { return W(HuxLoadPackets(h, 0, B(1), 0, 1000, &g_u32)); }, 1},
          {[](H h) { return W(HuxLoadPackets(h, 0, B(1), 500, 1000, &g_u32)); }, 1},
          {[](H h) { return W(HuxLoadPackets(h, 0, B(1), 3000, 0, &g_u32)); }, 1},
          {[](H h) { return W(HuxLoadPackets(h, 0, B(1), 3001, 1000, &g_u32)); }, 1},
          {[](H h) { return W(HuxLoadPackets(h, 0, B(1), 6000, 3000, &g_u32)); }, 1}},
         BigFrames},
        {"HuxGetNoOfVmdqPoolsSupported", SLOT(HuxFuncGetNoOfVmdqPoolsSupported), 0, 0,
         [](H h) { return W(HuxGetNoOfVmdqPoolsSupported(h, B32(1), B32(2), &g_bool)); },
         [](H h) { return Ws(h, B32(1), B32(2), &g_bool); }, {}, nullptr},
        {"HuxGetMaxPacketSize", SLOT(HuxFuncCalculateMaxPacketSize), kInvalid, 0,
         [](H h) { return W(HuxGetMaxPacketSize(h, &g_u32)); }, [](H h) { return Ws(h); },
         {{[](H h) { return W(HuxGetMaxPacketSize(h, nullptr)); }, kInvalid}}, nullptr, 0},
        {"HuxSetCurrentTxQueue", SLOT(HuxFuncSetCurrentTxQueue), kInvalid, 0,
         [](H h) { return W(HuxSetCurrentTxQueue(h, 0)); }, [](H h) { return Ws(h, 0u); }, {}, nullptr},
        {"HuxSetCurrentRxQueue", SLOT(HuxFuncSetCurrentRxQueue), kInvalid, 0,
         [](H h) { return W(HuxSetCurrentRxQueue(h, 0)); }, [](H h) { return Ws(h, 0u); }, {}, nullptr},
        {"HuxGetTxControlStructureForQueue", SLOT(HuxFuncGetTxControlStructureForQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxGetTxControlStructureForQueue(h, 0, B(1))); }, [](H h) { return Ws(h, 0u, B(1)); },
         {{[](H h) { return W(HuxGetTxControlStructureForQueue(h, 0, nullptr)); }, 1}}, nullptr},
        {"HuxGetRxControlStructureForQueue", SLOT(HuxFuncGetRxControlStructureForQueue), kInvalid, kEmpty,
         [](H h) { return W(HuxGetRxControlStructureForQueue(h, 3, B(1))); }, [](H h) { return Ws(h, 3u, B(1)); },
         {{[](H h) { return W(HuxGetRxControlStructureForQueue(h, 3, nullptr)); }, 1}}, nullptr},

        // Offload parameters with a slot
        {"HuxSetOffloadMode", SLOT(HuxFuncSetOffloadMode), 1, kEmpty, [](H h) { return W(HuxSetOffloadMode(h, 0x1)); },
         [](H h) { return Ws(h, 0x1u); }, {{[](H h) { return W(HuxSetOffloadMode(h, 0x4)); }, 1}}, Offloads},
        {"HuxSetHwDceArbiterConfiguration", SLOT(HuxFuncSetHwDceArbiterConfiguration), 1, kEmpty,
         [](H h) { return W(HuxSetHwDceArbiterConfiguration(h, TRUE, &g_u32)); },
         [](H h) { return Ws(h, static_cast<BOOLEAN>(TRUE), &g_u32); },
         {{[](H h) { return W(HuxSetHwDceArbiterConfiguration(h, TRUE, nullptr)); }, 1}}, nullptr},
        {"HuxGetBosquilData", SLOT(HuxFuncGetBosquilData), 1, kEmpty,
         [](H h) { return W(HuxGetBosquilData(h, reinterpret_cast<HUX_BOSQUIL_DATA*>(B(1)))); },
         [](H h) { return Ws(h, B(1)); }, {{[](H h) { return W(HuxGetBosquilData(h, nullptr)); }, 1}}, nullptr},

        // Branding and names with a slot
        {"HuxGetFlashChipIdString", SLOT(HuxFuncGetFlashChipIdString), kInvalid, kNoFlash,
         [](H h) {
             // Restored on each accepted call because the length travels by pointer and may be
             // changed by whoever receives it. Without this, a shorter length left by one run
             // would become the buffer size of the next. The refused call below does not restore
             // it, as its null buffer is reason enough to fail.
             g_name_size = 64;
             // Passes the address of the shared length, not of a local, because the expected list
             // in the next lambda has to name the same object and cannot see anything declared in
             // this one.
             return W(HuxGetFlashChipIdString(h, reinterpret_cast<CHAR*>(B(1)), &g_name_size));
         },
         [](H h) { return Ws(h, B(1), &g_name_size); },
         {{[](H h) { return W(HuxGetFlashChipIdString(h, nullptr, &g_name_size)); }, 1}}, nullptr},
    };
    // clang-format on
    return rows;
}

} // namespace hux_test::catalogue
