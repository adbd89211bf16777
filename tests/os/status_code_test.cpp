// The status-code table: every pre-filled code with its text, run-time
// registration up to the table's capacity, and the lookup rules.
#include <set>

#include "core/huxstatus.h"
#include "tests/support/sim_fixture.h"

namespace {

// Holds a second copy of the pre-filled status codes and compares it with the live table, both row
// by row and through the lookup function. The same lookup is then tried on codes answered without
// a row, on newly registered codes and on a full table. All tests share the process-wide
// Global_CodeStruct. The plain tests read it as they find it and expect the row after the last
// pre-filled one to be free, while the RegistrationTest cases write to it and so reset it before
// and after themselves.
struct Prefilled {
    // The whole 32-bit value: severity in the top two bits, 0x086A in the fourteen below and the
    // code's own number in the low sixteen. 0xC86A2001 splits into 3, 0x086A and 0x2001.
    HUX_STATUS code;
    // Compared by content, not by address, so the table may keep its own copy of the string.
    const char* text;
};

// The 137 codes the table holds before the program starts, in row order.
const Prefilled kPrefilled[] = {
    {0xC86A0002u, "Not enough space"},
    {0xC86A0003u, "Not Implemented"},
    {0xC86A0004u, "Timeout Error"},
    {0xC86A0005u, "Feature not enabled in HW"},
    {0xC86A0006u, "Configuration failed"},
    {0xC86A0007u, "Feature is not supported in current mode"},
    {0xC86A0008u, "Status not set"},
    {0xC86A0A00u, "Admin Queue initialization failed"},
    {0xC86A0A01u, "Admin Queue is already initialized"},
    {0xC86A0A02u, "Admin Queue command failed"},
    {0xC86A0A03u, "Send Admin Queue command failed"},
    {0xC86A0A04u, "Admin Queue command timeout"},
    {0xC86A0A05u, "Admin Queue API version is not supported by this software"},
    {0xC86A0AD0u, "Tools Admin Queue initialization failed. Queue may be in use"},
    {0xC86A8001u, "Initialization Failed"},
    {0xC86A8002u, "IO Failure"},
    {0xC86A8003u, "Memory Map Address In Use"},
    {0xC86A8004u, "Memory Mapping Failed"},
    {0xC86A8005u, "Memory Map Address Not Mapped"},
    {0xC86A8006u, "Invalid IRQ Vector"},
    {0xC86A8007u, "IRQ Vector Init Failed"},
    {0xC86A8008u, "Spinlock Failure"},
    {0xC86A8009u, "Access Denied"},
    {0xC86A800Au, "No Debug Print Support"},
    {0xC86A800Bu, "Debug Print Failed"},
    {0xC86A800Cu, "Timer Callback Failed"},
    {0xC86A800Eu, "No PCI memory resources assigned by BIOS or OS!"},
    {0xC86A800Fu, "Incorrect OS"},
    {0xC86A8010u, "Debug Stack Space Is Full"},
    {0xC86A8011u, "Failed to Create Thread"},
    {0xC86A8012u, "Initialization Failed. Please unload device driver"},
    {0xC86A8013u, "Initialization in DLM Failed. Not capable device driver"},
    {0xC86A8014u, "Base driver cannot be unloaded."},
    {0xC86A8015u, "Driver is already in use."},
    {0xC86A8016u, "Base driver cannot be loaded."},
    {0xC86A4002u, "Invalid PCI Slot"},
    {0xC86A4003u, "PCI Config is not available"},
    {0xC86A4006u, "Not a valid PCI slot"},
    {0xC86A4007u, "Invalid bus"},
    {0xC86A4008u, "PCI Capability not found"},
    {0xC86A4009u, "IO Driver Call failed"},
    {0xC86A4010u, "No usable DMA configuration"},
    {0xC86A4011u, "PCI Device in D3 state"},
    {0xC86A4012u, "JESSARIL access failed"},
    {0xC86A4013u, "Cannot read device list"},
    {0xC86A2001u, "Adapter handle is invalid"},
    {0xC86A2002u, "Adapter initialization failed"},
    {0xC86A2003u, "Adapter start required for this operation"},
    {0xC86A2004u, "Adapter stop failed"},
    {0xC86A2005u, "Adapter reset failed"},
    {0xC86A2006u, "Invalid MAC register"},
    {0xC86A2007u, "Invalid PHY register"},
    {0xC86A2008u, "Adapter has no link"},
    {0xC86A2009u, "Adapter has no EEPROM"},
    {0xC86A200Au, "EEPROM index is bad or out of range"},
    {0xC86A200Bu, "EEPROM image is bad"},
    {0xC86A200Cu, "EEPROM write failure"},
    {0xC86A200Du, "Flash does not exist"},
    {0x086A200Eu, "Flash ID is unknown"},
    {0xC86A200Fu, "Flash index is bad or out of range"},
    {0xC86A2010u, "Flash image is bad"},
    {0xC86A2012u, "Adapter handle is in use"},
    {0xC86A2013u, "Resource allocation failed"},
    {0xC86A2014u, "Resource is unavailable"},
    {0xC86A2015u, "Connection to driver failed"},
    {0xC86A2016u, "Invalid Driver Handle"},
    {0xC86A2017u, "IOCTL to driver failed"},
    {0xC86A2018u, "IOCTL to invalid function ID"},
    {0xC86A2019u, "Hardware Failure"},
    {0xC86A201Au, "Adapter is already in use"},
    {0xC86A201Bu, "EEPROM size is incorrect"},
    {0xC86A201Cu, "Host interface command failure"},
    {0xC86A201Du, "Writing of EEPROM size failed"},
    {0xC86A201Eu, "Module does not contain validity signature"},
    {0xC86A201Fu, "This module does not support this device"},
    {0xC86A2020u, "OS Device driver must be unloaded for this operation"},
    {0xC86A2021u, "The OS device driver could not be reloaded"},
    {0xC86A2022u, "The packet size is too large for this adapter"},
    {0xC86A2023u, "No receive is pending"},
    {0xC86A2024u, "Transmit packet timed out"},
    {0xC86A2025u, "Flash could not be erased"},
    {0xC86A2026u, "The adapter does not support this feature"},
    {0xC86A2027u, "Head Writeback failed"},
    {0xC86A2028u, "Adapter is in use for iSCSI and cannot be initialized"},
    {0xC86A2029u, "Failed to read EEPROM or EEPROM image."},
    {0xC86A202Au, "Failed to calculate Manageability CRC/Checksum."},
    {0xC86A202Bu, "ASF1 CRC validation failed."},
    {0xC86A202Cu, "ASF2 Checksum validation failed."},
    {0xC86A202Du, "Failed to calculate Manageability CRC/Checksum."},
    {0xC86A202Eu, "Resource allocation succeeded but allocated less than requested."},
    {0xC86A202Fu, "The register test for some value failed."},
    {0xC86A2030u, "No timestamp found"},
    {0xC86A2031u, "Flash is not mapped in the memory BAR"},
    {0xC86A2032u, "HMC is not initialized"},
    {0xC86A2033u, "Requested HMC page is not allocated"},
    {0xC86A2034u, "Requested HMC page is not marked valid"},
    {0xC86A2035u, "Flash region protected"},
    {0xC86A2036u, "Flash region empty"},
    {0xC86A2037u, "Cannot merge EEPROM images"},
    {0xC86A2038u, "Pointers in Shadow RAM are corrupted"},
    {0xC86A2039u, "FLASHimage authentication failed"},
    {0xC86A203Au, "Current firmware authentication failed - try performing full power cycle"},
    {0xC86A203Bu, "Firmware authentication timeout"},
    {0xC86A203Cu, "mPHY reading failed"},
    {0xC86A203Du, "mPHY writing failed"},
    {0xC86A203Eu, "Attempt to write RO word failed"},
    {0xC86A203Fu, "Flash device is too small for this image"},
    {0xC86A2040u, "AltRAM read failed"},
    {0xC86A2041u, "AltRAM write failed"},
    {0xC86A2042u, "Failed to calculate Firmware CRC/Checksum."},
    {0xC86A2043u, "Firmware Checksum validation failed."},
    {0xC86A2044u,
     "Different instance of image update in progress, retry again later or try performing full power cycle"},
    {0xC86A2045u, "Flash is busy."},
    {0x086A2046u, "Flash reading process is active."},
    {0x086A2047u, "Flash writing process is active."},
    {0xC86A2048u, "Unknown base driver name"},
    {0xC86A2049u, "Base driver version not found"},
    {0xC86A2050u, "Base driver not found"},
    {0xC86A2051u, "Flash write failed"},
    {0xC86A2052u, "Flash read failed"},
    {0xC86A2053u, "Flash chip is not supported with this function"},
    {0xC86A2054u, "Cannot access to registers"},
    {0xC86A2055u, "Cannot read BAR address"},
    {0xC86A2FFFu, "NVM Image/Module update failed."},
    {0xC86A1001u, "RSDP BIOS Table was not found"},
    {0xC86A1002u, "ACPI BIOS Table was not found"},
    {0xC86A1003u, "PCIE BIOS Table was not found"},
    {0xC86A1004u, "Failed to disable the queue"},
    {0xC86A1005u, "Failed to enable the queue"},
    {0xC86A1007u, "Protection Domain Mismatch"},
    {0xC86A1008u, "OTP can't be updated"},
    {0xC86A1009u, "OTP access failed."},
    {0xC86A100Au, "SFP EEPROM access failed."},
    {0xC86A100Bu, "ICSP Protocol is not enabled."},
    {0xC86A100Cu, "Unknown Microcontroller Device ID."},
    {0xC86A100Du, "Current PHY mode is not supported."},
    {0xC86A1010u, "Host interface send command failed"},
};

// Walks the table by index, so a row that moved fails even if its code and text are still right.
// The lookup is checked in the same pass: had two rows the same code but different texts, the
// lookup could return just one of them and the other row would fail.
TEST(StatusCodes, EveryPrefilledRowInOrder) {
    // The loop below is bounded by the constant but indexes the local array. A pre-filled code
    // must therefore be added in both places, or the build stops here before the loop can read
    // past the array or leave rows unchecked.
    static_assert(sizeof(kPrefilled) / sizeof(kPrefilled[0]) == HUX_PREFILLED_CODE_COUNT);
    for (UINT32 row = 0; row < HUX_PREFILLED_CODE_COUNT; ++row) {
        // Adds the row index to a failure message, since the expectations alone would print just
        // the differing values.
        SCOPED_TRACE(row);
        EXPECT_EQ(Global_CodeStruct[row].Used, 1);
        EXPECT_EQ(Global_CodeStruct[row].Code, kPrefilled[row].code);
        EXPECT_STREQ(Global_CodeStruct[row].Text, kPrefilled[row].text);
        EXPECT_STREQ(HuxGetStatusCodeDescription(kPrefilled[row].code), kPrefilled[row].text);
    }
    // The first row after the pre-filled ones must be free. This holds only if nothing run earlier
    // in the process left a registered code behind, which is why the registration tests reset the
    // table when they finish.
    EXPECT_EQ(Global_CodeStruct[HUX_PREFILLED_CODE_COUNT].Used, 0);
    // The two codes that share a text.
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86A202A), HuxGetStatusCodeDescription(0xC86A202D));
}

// Checks the bit layout of the local copy alone, without touching the table. Together with the
// row-by-row comparison it also covers the table's codes.
TEST(StatusCodes, SeveritiesOfThePrefilledCodes) {
    for (const auto& row : kPrefilled) {
        // The shift leaves the top two bits: 0xC86A2001 gives 3 and 0x086A200E gives 0.
        const UINT32 severity = row.code >> 30;
        // These three codes carry severity 0 and the rest carry 3. Another pre-filled code of
        // severity 0 must be named here too.
        const bool informational = row.code == 0x086A200E || row.code == 0x086A2046 || row.code == 0x086A2047;
        EXPECT_EQ(severity, informational ? 0u : 3u) << std::hex << row.code;
        // After the shift the two severity bits are still on top, so the mask removes them: 0xC86A
        // & 0x3FFF is 0x086A, the same result as for a code of severity 0.
        EXPECT_EQ((row.code >> 16) & 0x3FFF, 0x086Au);
    }
}

// 0 and 1 have no pre-filled row and still get a text, so the lookup answers them itself.
TEST(StatusCodes, FixedAnswersWithoutTheTable) {
    EXPECT_STREQ(HuxGetStatusCodeDescription(0), "Success");
    EXPECT_STREQ(HuxGetStatusCodeDescription(1), "A parameter was invalid");
    // This number lies in the gap between 0xC86A2010 and 0xC86A2012. An unknown code yields a null
    // pointer, not an empty string, so a caller must test the result before printing it.
    EXPECT_EQ(HuxGetStatusCodeDescription(0xC86A2011), nullptr);
}

// Registration changes a table that outlives the test, and no call here removes a single row. The
// fixture therefore resets the whole table on both sides of each test.
class RegistrationTest : public ::testing::Test {
  protected:
    // Needed so that the count of free rows and the first free index do not depend on which tests
    // ran before.
    void SetUp() override { _HuxResetStatusCodeTable(); }
    // Needed for the StatusCodes tests, which do no reset of their own and would find row 137 in
    // use if they ran later.
    void TearDown() override { _HuxResetStatusCodeTable(); }
};

// Making a code that already has a row returns the code as usual but drops the new text, so a
// caller cannot rename a pre-filled code.
TEST_F(RegistrationTest, ExistingCodesKeepTheirText) {
    EXPECT_EQ(HuxMakeCode(3, 0xA, 0x2001, "another text"), 0xC86A2001u);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86A2001), "Adapter handle is invalid");
    // Still free, so the call did not append a duplicate row either.
    EXPECT_EQ(Global_CodeStruct[HUX_PREFILLED_CODE_COUNT].Used, 0);
}

// The first text given for a code wins, also for codes registered at run time. The last three
// calls vary the severity to pin the composition for 2, 1 and 0.
TEST_F(RegistrationTest, NewCodesAreComposedAndRegistered) {
    // The parts are ORed together: 3 << 30 is 0xC0000000, the fixed bits are 0x08600000, 0xB << 16
    // is 0x000B0000, and 0x7016 fills the low half, giving 0xC86B7016.
    EXPECT_EQ(HuxMakeCode(3, 0xB, 0x7016, "Adapter list was not generated"), 0xC86B7016u);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86B7016), "Adapter list was not generated");
    EXPECT_EQ(HuxMakeCode(3, 0xB, 0x7016, "later text"), 0xC86B7016u);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86B7016), "Adapter list was not generated");
    EXPECT_EQ(HuxMakeCode(2, 0xB, 0x7014, "severity two"), 0x886B7014u);
    EXPECT_EQ(HuxMakeCode(1, 0xB, 0x701A, "severity one"), 0x486B701Au);
    EXPECT_EQ(HuxMakeCode(0, 0xA, 0x2046, "informational"), 0x086A2046u);
}

// Severity 0 with number 0 does not become 0x086A0000 but plain 0, whichever second argument is
// passed. This keeps 0 as the one success value, and it takes up no row.
TEST_F(RegistrationTest, SuccessIsNeverRegistered) {
    EXPECT_EQ(HuxMakeCode(0, 0xA, 0, "nothing"), 0u);
    EXPECT_EQ(HuxMakeCode(0, 0xB, 0, "nothing"), 0u);
    EXPECT_EQ(Global_CodeStruct[HUX_PREFILLED_CODE_COUNT].Used, 0);
}

// Fills the table to its last row and then makes one more code. Running out of rows costs the new
// code its text but not its value, so callers can still return and compare it.
TEST_F(RegistrationTest, FullTableStillComposes) {
    const UINT32 room = HUX_CODE_TABLE_ROWS - HUX_PREFILLED_CODE_COUNT;
    // 1000 rows less the 137 pre-filled ones. A change to either constant shows up here first.
    EXPECT_EQ(room, 863u);
    // The codes must differ from one another, because a repeated code takes no new row. i runs
    // from 0 to 862 and so stays within the low sixteen bits.
    for (UINT32 i = 0; i < room; ++i)
        ASSERT_EQ(HuxMakeCode(3, 0xC, i, "filler"), 0xC86C0000u | i);
    // The return value alone does not tell whether the text was stored; the null lookup on the
    // next line does.
    EXPECT_EQ(HuxMakeCode(3, 0xD, 1, "no room"), 0xC86D0001u);
    EXPECT_EQ(HuxGetStatusCodeDescription(0xC86D0001), nullptr);
    // The last free row is usable: room - 1 is 862, or 0x35E, so the code looked up is 0xC86C035E.
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86C0000u | (room - 1)), "filler");
}

} // namespace
