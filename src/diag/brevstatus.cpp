// The diagnostic library's status codes and the copy of a code's text.
#include "brevstatus.h"

#include <array>
#include <cstring>

#include "core/huxstatus.h"

namespace {

// Holds the library's codes with their texts and feeds them to the core's code table on demand.
// _BrevMakeCode finds a code here and passes its parts and text to HuxMakeCode. The two text
// functions ask the core and not this table, so a code that has not been registered has no text
// yet, even when it is listed here.
constexpr UINT32 kFacility = 0xB;

// The size must match the number of rows. Too many rows do not compile, and too few leave zeroed
// entries, which the static_assert below rejects.
constexpr std::array<BREV_STATUS_CODE_ENTRY, 68> kCodes{{
    {0x486B6002u, "String was not found in string table"},
    {0x486B6004u, "Operator termination"},
    {0xC86B6003u, "Unknown failure"},
    {0xC86B6006u, "Function table init failure"},
    {0xC86B6009u, "HUX could not initialize adapter"},
    {0xC86B600Bu, "Callback could not be registered"},
    {0xC86B600Cu, "Adapter not ready"},
    {0xC86B600Du, "Multi adapter tx/rx list is full"},
    {0xC86B600Eu, "Multi adapter tx/rx list is empty"},
    {0xC86B6010u, "Cable diagnostic falure"},
    {0xC86B6012u, "PHY configuration failed: link is still up"},
    {0xC86B6013u, "Header Type Invalid"},
    {0x486B7001u, "Responder was not found"},
    {0x486B7003u, "Cable was not found"},
    {0xC86B7004u, "Transmit failure"},
    {0x886B700Bu, "Too many missing packets"},
    {0xC86B700Cu, "Packet was not sent"},
    {0xC86B7010u, "Initialization of transmit and receive units failed"},
    {0xC86B7012u, "No transmit resource available"},
    {0xC86B7014u, "Expected packet was not received"},
    {0xC86B7015u, "Loopback failed"},
    {0xC86B7016u, "Adapter list was not generated"},
    {0xC86B7017u, "External loopback failed"},
    {0x486B7018u, "Responder was found"},
    {0x486B7019u, "EEPROM is unconfigured"},
    {0x486B701Au, "Packet failed validation"},
    {0xC86B701Bu, "Error setting up loopback mode"},
    {0xC86B701Cu, "LB: No packets were transferred."},
    {0xC86B701Du, "Circuit Breaker Test Failed."},
    {0xC86B701Eu, "DORNEL Flash Configuration Error."},
    {0xC86B701Fu, "No compatible link partner or link speed was found."},
    {0x486B7020u, "Packet failed validation with VLAN tag"},
    {0xC86B7021u, "Test mode not supported by this adapter"},
    {0xC86B7022u, "Received an unexpected packet"},
    {0xC86B7023u, "Expected RSC packets but none received"},
    {0xC86B7024u, "Hw configuration failure"},
    {0xC86B8001u, "Register test failed"},
    {0xC86B8002u, "Interrupt test failed"},
    {0xC86B8006u, "EEPROM test failed"},
    {0xC86B8007u, "Link test failed"},
    {0xC86B8008u, "Sender test failed"},
    {0xC86B8009u, "FIFO test failed"},
    {0xC86B800Bu, "IP Security Test Failed"},
    {0xC86B800Du, "Adapter has no modem"},
    {0xC86B800Eu, "DRESMO self-diagnostic failed"},
    {0xC86B800Fu, "DRESMO cannot run on this adapter"},
    {0xC86B8010u, "DRESMO internal BIST failed"},
    {0xC86B8011u, "PHY register test failed"},
    {0xC86B8012u, "PHY was not detected"},
    {0xC86B8013u, "PHY write failed"},
    {0xC86B8014u, "This test or feature is not supported"},
    {0xC86B8015u, "The flash test failed"},
    {0xC86B8016u, "The script had a syntax error."},
    {0xC86B8017u, "The TimeSync test failed"},
    {0xC86B8018u, "The onboard fan has failed"},
    {0xC86B8019u, "The adapter is overheated. Restart the computer or replace the network adapter if "
                  "the problem persists."},
    {0xC86B8020u, "Adapter did not properly detect Wake Up packet via WUS filter."},
    {0xC86B8021u, "Adapter is reporting incorrect failure, or not reporting expected failures."},
    {0xC86B8022u, "The expected Low Power Idle state was not achived."},
    {0xC86B8023u, "Shadow RAM test failed"},
    {0xC86B8024u, "DMAC test failed"},
    {0xC86B8025u, "QAV-SR for 1 queue test failed"},
    {0xC86B8026u, "QAV-SR for 2 queues test failed"},
    {0xC86B8027u, "QAV Priority test failed"},
    {0xC86B8028u, "QAV Constant Fetch Time test failed"},
    {0xC86B8029u, "Flash security test failed"},
    {0xC86B8031u, "IOV test failed"},
    {0xC86B8032u, "NVM Auto-load test failed"},
}};

// Every code is severity << 30 | 0x08600000 | 0xB << 16 | code.
constexpr bool AllCodesAreFacilityB() {
    // The mask drops the two severity bits and the low 16 code bits. For 0xC86B6003 that leaves
    // 0x086B0000, which equals 0x08600000 | 0xB << 16.
    for (const auto& entry : kCodes)
        if ((entry.Code & 0x3FFF0000u) != (0x08600000u | kFacility << 16))
            return false;
    return true;
}
static_assert(AllCodesAreFacilityB());

} // namespace

// The span views the constant table itself, so it stays valid for the whole run and nothing has to
// be freed.
std::span<const BREV_STATUS_CODE_ENTRY> _BrevStatusCodeTable(void) { return kCodes; }

HUX_STATUS _BrevMakeCode(HUX_STATUS Code) {
    // A match is split into its fields: 0xC86B7015 gives severity 3, facility 0xB and code 0x7015.
    for (const auto& entry : kCodes)
        if (entry.Code == Code)
            return HuxMakeCode(Code >> 30, kFacility, Code & 0xFFFFu, entry.Text);
    return Code;
}

const char* _BrevStatusText(HUX_STATUS Code) {
    const char* text = HuxGetStatusCodeDescription(Code);
    // The substitute keeps the result usable as a %s argument in the debug prints.
    return text != nullptr ? text : "(null)";
}

HUX_STATUS BrevGetStatusCodeString(HUX_STATUS Code, CHAR* Buffer, UINT32* Length) {
    // Made before any check, so this code is registered even when the call fails early, and asking
    // for its own text succeeds.
    const HUX_STATUS not_found = _BrevMakeCode(BREV_STRING_NOT_FOUND);
    if (Length == nullptr)
        return HUX_INVALID_PARAMETER;
    const char* text = HuxGetStatusCodeDescription(Code);
    if (text == nullptr)
        return not_found;
    // The terminator is counted: "Unknown failure" has 15 characters and needs 16 bytes.
    const UINT32 needed = static_cast<UINT32>(std::strlen(text)) + 1;
    // Kept aside because *Length is overwritten before the final comparison.
    const UINT32 given = *Length;
    if (Buffer != nullptr && given != 0) {
        // A short buffer gets a cut text: with 8 bytes for "Unknown failure", 8 are copied, the
        // last becomes the terminator and "Unknown" remains, while *Length reports 16.
        const UINT32 copy = needed < given ? needed : given;
        std::memcpy(Buffer, text, copy);
        // Writes the buffer's last byte even when the text is shorter, so *Length must not exceed
        // the buffer's real size on entry.
        Buffer[given - 1] = '\0';
    }
    *Length = needed;
    // A NULL buffer with length 0 serves as a size query: it returns HUX_NOT_ENOUGH_SPACE and
    // leaves the needed size in *Length. A NULL buffer with a large enough length returns success
    // with nothing copied.
    return given < needed ? HUX_NOT_ENOUGH_SPACE : HUX_SUCCESS;
}
