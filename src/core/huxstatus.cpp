// The process-wide table of status codes and their texts. The first 137 rows
// are filled before the program starts; the rest are registered at run time.
#include "huxstatus.h"

// Builds 32-bit status values from severity, facility and code parts, and turns a status back into
// readable text. One fixed-size array backs both directions: the list below fills its front at
// compile time, and HuxMakeCode appends a row the first time it builds a non-zero value that the
// array does not hold yet. HuxGetStatusCodeDescription then searches the same array by value, so a
// run-time code has a text only after a HuxMakeCode call has registered it. The statuses 0 and 1
// are answered outside the array. Rows are filled from the front without gaps, and the lookup
// depends on that.
#define HUX_PREFILLED_CODES                                                                                            \
    X(0xC86A0002u, "Not enough space")                                                                                 \
    X(0xC86A0003u, "Not Implemented")                                                                                  \
    X(0xC86A0004u, "Timeout Error")                                                                                    \
    X(0xC86A0005u, "Feature not enabled in HW")                                                                        \
    X(0xC86A0006u, "Configuration failed")                                                                             \
    X(0xC86A0007u, "Feature is not supported in current mode")                                                         \
    X(0xC86A0008u, "Status not set")                                                                                   \
    X(0xC86A0A00u, "Admin Queue initialization failed")                                                                \
    X(0xC86A0A01u, "Admin Queue is already initialized")                                                               \
    X(0xC86A0A02u, "Admin Queue command failed")                                                                       \
    X(0xC86A0A03u, "Send Admin Queue command failed")                                                                  \
    X(0xC86A0A04u, "Admin Queue command timeout")                                                                      \
    X(0xC86A0A05u, "Admin Queue API version is not supported by this software")                                        \
    X(0xC86A0AD0u, "Tools Admin Queue initialization failed. Queue may be in use")                                     \
    X(0xC86A8001u, "Initialization Failed")                                                                            \
    X(0xC86A8002u, "IO Failure")                                                                                       \
    X(0xC86A8003u, "Memory Map Address In Use")                                                                        \
    X(0xC86A8004u, "Memory Mapping Failed")                                                                            \
    X(0xC86A8005u, "Memory Map Address Not Mapped")                                                                    \
    X(0xC86A8006u, "Invalid IRQ Vector")                                                                               \
    X(0xC86A8007u, "IRQ Vector Init Failed")                                                                           \
    X(0xC86A8008u, "Spinlock Failure")                                                                                 \
    X(0xC86A8009u, "Access Denied")                                                                                    \
    X(0xC86A800Au, "No Debug Print Support")                                                                           \
    X(0xC86A800Bu, "Debug Print Failed")                                                                               \
    X(0xC86A800Cu, "Timer Callback Failed")                                                                            \
    X(0xC86A800Eu, "No PCI memory resources assigned by BIOS or OS!")                                                  \
    X(0xC86A800Fu, "Incorrect OS")                                                                                     \
    X(0xC86A8010u, "Debug Stack Space Is Full")                                                                        \
    X(0xC86A8011u, "Failed to Create Thread")                                                                          \
    X(0xC86A8012u, "Initialization Failed. Please unload device driver")                                               \
    X(0xC86A8013u, "Initialization in DLM Failed. Not capable device driver")                                          \
    X(0xC86A8014u, "Base driver cannot be unloaded.")                                                                  \
    X(0xC86A8015u, "Driver is already in use.")                                                                        \
    X(0xC86A8016u, "Base driver cannot be loaded.")                                                                    \
    X(0xC86A4002u, "Invalid PCI Slot")                                                                                 \
    X(0xC86A4003u, "PCI Config is not available")                                                                      \
    X(0xC86A4006u, "Not a valid PCI slot")                                                                             \
    X(0xC86A4007u, "Invalid bus")                                                                                      \
    X(0xC86A4008u, "PCI Capability not found")                                                                         \
    X(0xC86A4009u, "IO Driver Call failed")                                                                            \
    X(0xC86A4010u, "No usable DMA configuration")                                                                      \
    X(0xC86A4011u, "PCI Device in D3 state")                                                                           \
    X(0xC86A4012u, "JESSARIL access failed")                                                                           \
    X(0xC86A4013u, "Cannot read device list")                                                                          \
    X(0xC86A2001u, "Adapter handle is invalid")                                                                        \
    X(0xC86A2002u, "Adapter initialization failed")                                                                    \
    X(0xC86A2003u, "Adapter start required for this operation")                                                        \
    X(0xC86A2004u, "Adapter stop failed")                                                                              \
    X(0xC86A2005u, "Adapter reset failed")                                                                             \
    X(0xC86A2006u, "Invalid MAC register")                                                                             \
    X(0xC86A2007u, "Invalid PHY register")                                                                             \
    X(0xC86A2008u, "Adapter has no link")                                                                              \
    X(0xC86A2009u, "Adapter has no EEPROM")                                                                            \
    X(0xC86A200Au, "EEPROM index is bad or out of range")                                                              \
    X(0xC86A200Bu, "EEPROM image is bad")                                                                              \
    X(0xC86A200Cu, "EEPROM write failure")                                                                             \
    X(0xC86A200Du, "Flash does not exist")                                                                             \
    X(0x086A200Eu, "Flash ID is unknown")                                                                              \
    X(0xC86A200Fu, "Flash index is bad or out of range")                                                               \
    X(0xC86A2010u, "Flash image is bad")                                                                               \
    X(0xC86A2012u, "Adapter handle is in use")                                                                         \
    X(0xC86A2013u, "Resource allocation failed")                                                                       \
    X(0xC86A2014u, "Resource is unavailable")                                                                          \
    X(0xC86A2015u, "Connection to driver failed")                                                                      \
    X(0xC86A2016u, "Invalid Driver Handle")                                                                            \
    X(0xC86A2017u, "IOCTL to driver failed")                                                                           \
    X(0xC86A2018u, "IOCTL to invalid function ID")                                                                     \
    X(0xC86A2019u, "Hardware Failure")                                                                                 \
    X(0xC86A201Au, "Adapter is already in use")                                                                        \
    X(0xC86A201Bu, "EEPROM size is incorrect")                                                                         \
    X(0xC86A201Cu, "Host interface command failure")                                                                   \
    X(0xC86A201Du, "Writing of EEPROM size failed")                                                                    \
    X(0xC86A201Eu, "Module does not contain validity signature")                                                       \
    X(0xC86A201Fu, "This module does not support this device")                                                         \
    X(0xC86A2020u, "OS Device driver must be unloaded for this operation")                                             \
    X(0xC86A2021u, "The OS device driver could not be reloaded")                                                       \
    X(0xC86A2022u, "The packet size is too large for this adapter")                                                    \
    X(0xC86A2023u, "No receive is pending")                                                                            \
    X(0xC86A2024u, "Transmit packet timed out")                                                                        \
    X(0xC86A2025u, "Flash could not be erased")                                                                        \
    X(0xC86A2026u, "The adapter does not support this feature")                                                        \
    X(0xC86A2027u, "Head Writeback failed")                                                                            \
    X(0xC86A2028u, "Adapter is in use for iSCSI and cannot be initialized")                                            \
    X(0xC86A2029u, "Failed to read EEPROM or EEPROM image.")                                                           \
    X(0xC86A202Au, "Failed to calculate Manageability CRC/Checksum.")                                                  \
    X(0xC86A202Bu, "ASF1 CRC validation failed.")                                                                      \
    X(0xC86A202Cu, "ASF2 Checksum validation failed.")                                                                 \
    X(0xC86A202Du, "Failed to calculate Manageability CRC/Checksum.")                                                  \
    X(0xC86A202Eu, "Resource allocation succeeded but allocated less than requested.")                                 \
    X(0xC86A202Fu, "The register test for some value failed.")                                                         \
    X(0xC86A2030u, "No timestamp found")                                                                               \
    X(0xC86A2031u, "Flash is not mapped in the memory BAR")                                                            \
    X(0xC86A2032u, "HMC is not initialized")                                                                           \
    X(0xC86A2033u, "Requested HMC page is not allocated")                                                              \
    X(0xC86A2034u, "Requested HMC page is not marked valid")                                                           \
    X(0xC86A2035u, "Flash region protected")                                                                           \
    X(0xC86A2036u, "Flash region empty")                                                                               \
    X(0xC86A2037u, "Cannot merge EEPROM images")                                                                       \
    X(0xC86A2038u, "Pointers in Shadow RAM are corrupted")                                                             \
    X(0xC86A2039u, "FLASHimage authentication failed")                                                                 \
    X(0xC86A203Au, "Current firmware authentication failed - try performing full power cycle")                         \
    X(0xC86A203Bu, "Firmware authentication timeout")                                                                  \
    X(0xC86A203Cu, "mPHY reading failed")                                                                              \
    X(0xC86A203Du, "mPHY writing failed")                                                                              \
    X(0xC86A203Eu, "Attempt to write RO word failed")                                                                  \
    X(0xC86A203Fu, "Flash device is too small for this image")                                                         \
    X(0xC86A2040u, "AltRAM read failed")                                                                               \
    X(0xC86A2041u, "AltRAM write failed")                                                                              \
    X(0xC86A2042u, "Failed to calculate Firmware CRC/Checksum.")                                                       \
    X(0xC86A2043u, "Firmware Checksum validation failed.")                                                             \
    X(0xC86A2044u,                                                                                                     \
      "Different instance of image update in progress, retry again later or try performing full power cycle")          \
    X(0xC86A2045u, "Flash is busy.")                                                                                   \
    X(0x086A2046u, "Flash reading process is active.")                                                                 \
    X(0x086A2047u, "Flash writing process is active.")                                                                 \
    X(0xC86A2048u, "Unknown base driver name")                                                                         \
    X(0xC86A2049u, "Base driver version not found")                                                                    \
    X(0xC86A2050u, "Base driver not found")                                                                            \
    X(0xC86A2051u, "Flash write failed")                                                                               \
    X(0xC86A2052u, "Flash read failed")                                                                                \
    X(0xC86A2053u, "Flash chip is not supported with this function")                                                   \
    X(0xC86A2054u, "Cannot access to registers")                                                                       \
    X(0xC86A2055u, "Cannot read BAR address")                                                                          \
    X(0xC86A2FFFu, "NVM Image/Module update failed.")                                                                  \
    X(0xC86A1001u, "RSDP BIOS Table was not found")                                                                    \
    X(0xC86A1002u, "ACPI BIOS Table was not found")                                                                    \
    X(0xC86A1003u, "PCIE BIOS Table was not found")                                                                    \
    X(0xC86A1004u, "Failed to disable the queue")                                                                      \
    X(0xC86A1005u, "Failed to enable the queue")                                                                       \
    X(0xC86A1007u, "Protection Domain Mismatch")                                                                       \
    X(0xC86A1008u, "OTP can't be updated")                                                                             \
    X(0xC86A1009u, "OTP access failed.")                                                                               \
    X(0xC86A100Au, "SFP EEPROM access failed.")                                                                        \
    X(0xC86A100Bu, "ICSP Protocol is not enabled.")                                                                    \
    X(0xC86A100Cu, "Unknown Microcontroller Device ID.")                                                               \
    X(0xC86A100Du, "Current PHY mode is not supported.")                                                               \
    X(0xC86A1010u, "Host interface send command failed")

// The list is written once and expanded twice with different meanings of X, so the rows and their
// count come from the same source. In this expansion each entry becomes one braced initializer
// whose leading 1 marks the row as used; the order of the three values has to follow the order of
// the members in HUX_STATUS_CODE_ENTRY. The comma after each entry is harmless at the end, because
// a braced list may finish with one.
#define X(code, text) {1, code, text},
// Rows beyond the list get no initializer and are zeroed, so their Used is 0 and they count as
// free for HuxMakeCode. HUX_CODE_TABLE_ROWS therefore sets how many codes can still be registered
// at run time: the row total minus the prefilled ones. A list longer than the array does not
// compile. The list is not sorted by value, which is why both functions walk the rows one after
// another instead of using a binary search. Texts may repeat, as for 0xC86A202A and 0xC86A202D,
// since the value alone is the key.
HUX_STATUS_CODE_ENTRY Global_CodeStruct[HUX_CODE_TABLE_ROWS] = {HUX_PREFILLED_CODES};
#undef X

// Here X drops both arguments and leaves only +1, so the list turns into a sum. The earlier X has
// to be undefined first, because redefining a macro with a different body is an error.
#define X(code, text) +1
// Three entries would expand to 0 +1 +1 +1 == 3; the leading 0 keeps the expression valid even for
// an empty list. Adding or removing an entry without adjusting HUX_PREFILLED_CODE_COUNT stops the
// build here. The check covers the number of entries only, so a value listed twice would pass it,
// and the lookup would then return the text of the earlier row.
static_assert(0 HUX_PREFILLED_CODES == HUX_PREFILLED_CODE_COUNT);
#undef X

// Packs the parts into one value and makes sure the value has a row, if one can be had. Calling it
// again with the same parts returns the same value and adds nothing, so callers may use it each
// time they need the status. The table keeps the Text pointer itself and not a copy of the
// characters, so the string has to stay alive and unchanged as long as the table may be read; a
// string literal meets this.
HUX_STATUS HuxMakeCode(UINT32 Severity, UINT32 Facility, UINT32 Code, const char* Text) {
    // Severity lands in bits 30 and 31, Facility starts at bit 16 and Code fills the low 16 bits,
    // with 0x08600000 set in every non-zero result. For example, 3, 0xA and 0x2001 give 0xC0000000
    // | 0x08600000 | 0x000A0000 | 0x2001 = 0xC86A2001, the prefilled "Adapter handle is invalid".
    // Nothing is masked, so a Code above 0xFFFF would run into the facility bits. Severity 0 with
    // Code 0 gives plain 0 whatever the Facility is, while severity 0 with another code does not:
    // 0, 0xA and 0x200E give 0x086A200E.
    const HUX_STATUS value = (Severity == 0 && Code == 0) ? 0u : (Severity << 30 | 0x08600000u | Facility << 16 | Code);
    HUX_STATUS_CODE_ENTRY* free_row = nullptr;
    // One pass does two jobs: it looks for the value and remembers where a new row could go. The
    // loop variable has to be a reference, since free_row must point into the table itself and not
    // at a copy.
    for (auto& row : Global_CodeStruct) {
        if (!row.Used) {
            // Only the first free row is kept. Taking the lowest one is what keeps the used rows
            // together at the front, and HuxGetStatusCodeDescription stops at the first unused row
            // it meets.
            if (free_row == nullptr)
                free_row = &row;
            // A free row is skipped before its Code is compared, because the zeroed Code there is
            // not a registered status. The search goes on behind it, so this function does not
            // itself rely on the used rows being contiguous.
            continue;
        }
        // The value already has a row, so the Text passed in is ignored and the first registered
        // text stays. HuxMakeCode(3, 0xA, 2, "Other") returns 0xC86A0002, and its description
        // remains "Not enough space".
        if (row.Code == value)
            return value;
    }
    // Success is answered without a row; everything else is registered while
    // there is room.
    if (value != 0 && free_row != nullptr) {
        // Reached only when no used row holds the value, so run-time registration adds no
        // duplicates. The first new code, for instance 3, 0xB and 1 giving 0xC86B0001, takes the
        // row with index HUX_PREFILLED_CODE_COUNT, right behind the prefilled ones. Nothing here
        // sets Used back to 0, so a row stays taken once it is filled.
        free_row->Used = 1;
        free_row->Code = value;
        free_row->Text = Text;
    }
    // The value is returned even when the table is full and no row could be written. The status
    // still works for comparisons, but its description comes back as nullptr; callers are not told
    // the difference here.
    return value;
}

// Looks a status up by its complete 32-bit value and does not take it apart, so two statuses that
// differ only in severity are separate entries. The returned pointer is either a literal or the
// pointer stored in the row, so the caller must not free it.
const char* HuxGetStatusCodeDescription(HUX_STATUS Status) {
    // Zero needs its own answer because HuxMakeCode does not register it, so the search below
    // would find nothing.
    if (Status == 0)
        return "Success";
    // The value 1 has no row either, and HuxMakeCode cannot produce it, since its non-zero results
    // carry the 0x08600000 bits. This fixed text therefore cannot hide a registered one.
    if (Status == 1)
        return "A parameter was invalid";
    for (const auto& row : Global_CodeStruct) {
        // The first unused row ends the search, because used rows have no gaps between them. Code
        // that cleared Used in the middle of the table would make the rows behind it unreachable
        // here, although HuxMakeCode would still find them.
        if (!row.Used)
            break;
        if (row.Code == Status)
            return row.Text;
    }
    // An unknown status gives nullptr and not an empty or generic text, so callers have to test
    // the result before printing it. This covers values that were never passed through HuxMakeCode
    // as well as those that found the table full.
    return nullptr;
}
