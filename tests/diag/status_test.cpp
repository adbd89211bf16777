// The diagnostic library's status codes and the copy of a code's text.
#include <cstring>
#include <set>

#include "diag/brevstatus.h"
#include "core/huxstatus.h"
#include "tests/support/sim_fixture.h"

namespace {

using hux_test::SimHostTest;

// Pins down how status codes get their text: a code has no description until a make-code call
// registers it, and the first registration wins. The registrations are shared state, so the tests
// count on the fixture to start them with these codes unregistered. The later tests cover the copy
// of a text, where the length argument carries the buffer size in and, for a known code, the
// needed size with the terminator out.
TEST_F(SimHostTest, EveryFrameworkCodeIsUnknownUntilFirstReturnedThenKeepsItsText) {
    std::set<HUX_STATUS> seen;
    for (const auto& entry : _BrevStatusCodeTable()) {
        SCOPED_TRACE(entry.Text);
        EXPECT_TRUE(seen.insert(entry.Code).second) << "listed twice";
        // Has to come before _BrevMakeCode, because that call is what registers the text.
        EXPECT_EQ(HuxGetStatusCodeDescription(entry.Code), nullptr);
        EXPECT_EQ(_BrevMakeCode(entry.Code), entry.Code);
        ASSERT_NE(HuxGetStatusCodeDescription(entry.Code), nullptr);
        EXPECT_STREQ(HuxGetStatusCodeDescription(entry.Code), entry.Text);
    }
    // Together with the duplicate check this fixes the table at 68 distinct codes, so adding or
    // removing one means changing this number.
    EXPECT_EQ(seen.size(), 68u);
}

TEST_F(SimHostTest, AnEarlierRegistrationOfACodeKeepsItsText) {
    const HUX_STATUS code = HuxMakeCode(3, 0xB, 0x7014, "Frame never arrived");
    EXPECT_EQ(code, BREV_PACKET_NOT_RECEIVED);
    // The code still comes back, but the table's own text does not replace the one registered
    // above.
    EXPECT_EQ(_BrevMakeCode(BREV_PACKET_NOT_RECEIVED), BREV_PACKET_NOT_RECEIVED);
    EXPECT_STREQ(HuxGetStatusCodeDescription(code), "Frame never arrived");
}

TEST_F(SimHostTest, AValueOutsideTheTableIsReturnedUnregistered) {
    EXPECT_EQ(_BrevMakeCode(0xC86B7777u), 0xC86B7777u);
    EXPECT_EQ(HuxGetStatusCodeDescription(0xC86B7777u), nullptr);
}

TEST_F(SimHostTest, SeveritiesOfTheTableCodes) {
    EXPECT_EQ(_BrevMakeCode(0x886B700Bu), 0x886B700Bu);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0x886B700Bu), "Too many missing packets");
    const HUX_STATUS first = _BrevMakeCode(0x486B701Au);
    // Severity 1 sits in the top two bits: 1 << 30 is 0x40000000, the leading 4 of 0x486B701A. The
    // text "other" is dropped because the code already has one.
    EXPECT_EQ(HuxMakeCode(1, 0xB, 0x701A, "other"), first);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0x486B701Au), "Packet failed validation");
}

// ---- the text copy ---------------------------------------------------------

struct CopyCase {
    const char* name;
    UINT32 length;       // given length
    HUX_STATUS expected; // answer
    const char* buffer;  // what the buffer holds afterwards
};

TEST_F(SimHostTest, StatusStringCopiesAsTheLengthAllows) {
    // "Not Implemented" has 15 characters.
    const CopyCase cases[] = {
        {"room for the terminator", 16, 0, "Not Implemented"},
        {"plenty of room", 64, 0, "Not Implemented"},
        {"one short", 15, HUX_NOT_ENOUGH_SPACE, "Not Implemente"},
        {"one byte", 1, HUX_NOT_ENOUGH_SPACE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        // Leaves no terminator in the buffer, so the string comparison passes only if the call
        // writes one itself.
        std::memset(buffer, 'x', sizeof(buffer));
        UINT32 length = c.length;
        EXPECT_EQ(BrevGetStatusCodeString(HUX_NOT_IMPLEMENTED, buffer, &length), c.expected);
        // The needed size is 15 + 1 = 16 whether or not the text fits. A length of 15 holds 14
        // characters and the terminator, and a length of 1 holds the terminator alone.
        EXPECT_EQ(length, 16u);
        EXPECT_STREQ(buffer, c.buffer);
    }
}

TEST_F(SimHostTest, StatusStringWithoutBufferOrLengthOnlyMeasures) {
    UINT32 length = 0;
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(BrevGetStatusCodeString(0, buffer, &length), HUX_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, 8u); // "Success"
    EXPECT_EQ(buffer[0], 'a');
    length = 100;
    // The answer depends on the length even without a buffer: 100 covers the needed 24, so this
    // succeeds, while the length of 0 above was too small for 8.
    EXPECT_EQ(BrevGetStatusCodeString(1, nullptr, &length), 0u);
    EXPECT_EQ(length, std::strlen("A parameter was invalid") + 1);
}

TEST_F(SimHostTest, StatusStringOfAnUnknownCode) {
    char buffer[8] = "keep";
    UINT32 length = sizeof(buffer);
    EXPECT_EQ(BrevGetStatusCodeString(0xC86B7777u, buffer, &length), BREV_STRING_NOT_FOUND);
    EXPECT_STREQ(buffer, "keep");
    // For an unknown code the length stays as given, unlike in the measuring calls.
    EXPECT_EQ(length, 8u);
    // The not-found code itself is registered by the call.
    EXPECT_STREQ(HuxGetStatusCodeDescription(BREV_STRING_NOT_FOUND), "String was not found in string table");
}

TEST_F(SimHostTest, StatusStringWithoutLengthIsRefused) {
    char buffer[8] = "keep";
    EXPECT_EQ(BrevGetStatusCodeString(HUX_NOT_IMPLEMENTED, buffer, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_STREQ(buffer, "keep");
}

TEST_F(SimHostTest, StatusStringOfAFrameworkCodeOnceRegistered) {
    char buffer[64];
    UINT32 length = sizeof(buffer);
    // Asking for the text does not register the code, so it stays unknown until _BrevMakeCode is
    // called.
    EXPECT_EQ(BrevGetStatusCodeString(BREV_ADAPTER_NOT_READY, buffer, &length), BREV_STRING_NOT_FOUND);
    _BrevMakeCode(BREV_ADAPTER_NOT_READY);
    length = sizeof(buffer);
    EXPECT_EQ(BrevGetStatusCodeString(BREV_ADAPTER_NOT_READY, buffer, &length), 0u);
    EXPECT_STREQ(buffer, "Adapter not ready");
}

} // namespace
