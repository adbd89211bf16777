// The steps that the families' loopback and interrupt tests share: the
// preconfigured loopback (the link settings saved, the framework's standard
// loopback block changed into the family's, the loopback picked by the
// caller's flag, the media type and the family's answer, the run, the link
// put back and the adapter stopped), the external loopback at one speed (a
// block of the caller's count, up to five attempts each on a freshly reset
// adapter and link, the verdict on the data checks, the link put back, the
// texts of a cancelled or failed run), and the frame of the interrupt test
// (the interrupts quieted, the adapter reset, the interrupt-test records set
// up around the family's MSI run and freed, the adapter stopped).
//
// A family brings a constexpr record of hooks for what differs: how it
// changes the standard block, which loopbacks it offers, a call before and
// after the steps that are its own, and its debug masks and texts. The steps,
// their texts and the order of their adapter calls are the same for every
// family; each family's named entry points are thin calls of these.
#pragma once

#include "brevengines.h"

namespace brev::family {

// ---- preconfigured loopback ------------------------------------------------------------------

// The loopbacks a family's preconfigured test offers for the caller's PHY
// flag (the flag clear always runs the MAC loopback).
enum class Offers : UINT8 {
    MacPhy,            // the flag runs the PHY loopback on any media
    MacPhyTransceiver, // the flag runs the PHY loopback on copper, the transceiver loopback on other media
    Preferred,         // every run is the framework's loopback in the node's preferred mode, whatever the flag
};

// The loopback one run takes.
enum class Loopback : UINT8 { Mac, Phy, Transceiver, Preferred };

// What the test does with the link settings it found.
enum class Restore : UINT8 {
    Untouched,       // not saved, not put back; the adapter is left as the run left it
    Saved,           // saved before the run, put back as they were; the adapter stopped
    SavedNoLoopback, // saved, put back with loopback mode 0 (none); the adapter stopped
};

// A family's record names only what it changes of these defaults.
struct PreconfiguredHooks {
    // The line logged on entry (mask EntryMask); NULL: none.
    UINT32 EntryMask = 0x100000;
    const char* Entry = nullptr;
    // Changes the standard loopback block into the family's; NULL: the
    // standard block as it is.
    void (*Adjust)(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) = nullptr;
    Offers Loopbacks = Offers::MacPhy;
    // The family's answer that this adapter cannot run its PHY loopback: the
    // MAC loopback runs whatever the flag, with no "Running" line (the hook
    // logs its own reason). Asked before the flag is looked at; NULL: never.
    bool (*MacOnly)(BREV_ADAPTER_NODE* Node) = nullptr;
    // The extended test is the framework's TSO test instead of a loopback.
    bool ExtendedIsTso = false;
    // The progress lines, mask ProgressMask: "Running ... loopback\n" before
    // a MAC, PHY or transceiver run, "Loopback function returned %08x\n"
    // after any run and "TSO test function returned %08x\n" after the TSO
    // test. false: none of them.
    bool Announce = false;
    UINT32 ProgressMask = 0x100000;
    Restore Link = Restore::Untouched;
    // The adapter's reset delay set to 0 before the link is put back.
    bool ClearResetDelay = false;
};

// Random sizes 64 to 4,096 bytes, up to ten frames missing, a missing frame
// not passed over: the change of the 10- and 40-gigabit and switch families
// (and the start of the gigabit and queue-pair families' own).
void WideFrames(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block);

// The family's block: the standard loopback preset changed by the hooks.
BREV_TXRX_PARAMETERS PreconfiguredBlock(BREV_ADAPTER_NODE* Node, const PreconfiguredHooks& Hooks);

// The loopback a run takes for the caller's PHY flag, with its "Running"
// line when the hooks announce runs.
Loopback PickLoopback(BREV_ADAPTER_NODE* Node, const PreconfiguredHooks& Hooks, bool Phy);

// One run of the framework's loopback test of that kind, the block by value,
// without link settings or data.
HUX_STATUS RunLoopback(BREV_ADAPTER_NODE* Node, Loopback Kind, const BREV_TXRX_PARAMETERS& Block, UINT32* Stop);

// The whole preconfigured test: entry line, link saved, block, the TSO test
// (Extended) or the picked loopback, link put back, adapter stopped.
HUX_STATUS PreconfiguredLoopback(BREV_ADAPTER_NODE* Node, const PreconfiguredHooks& Hooks, bool Phy, bool Extended,
                                 UINT32* Stop);

// ---- external loopback ------------------------------------------------------------------------

// The text room the external loopback assumes behind the caller's buffer.
inline constexpr size_t kExternalTextBytes = 1024;

// A family's record names only what it changes of these defaults.
struct ExternalHooks {
    UINT32 ProgressMask = 0x100000;
    UINT32 ErrorMask = 0x900000;
    // Changes the block of one speed (zero but: the count both ways,
    // 1,008-byte diagnostic frames with an incrementing pattern, counters
    // cleared, every transmit confirmed, every frame's data verified); NULL:
    // the block as it is.
    void (*Adjust)(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) = nullptr;
    // Clears the node's statistics before the attempts; NULL:
    // BrevClearAdapterStatistics.
    void (*ClearStatistics)(BREV_ADAPTER_NODE* Node) = nullptr;
    // The frames go to the broadcast address; false: to the node's own.
    bool Broadcast = false;
    // Without a caller's stop word the run keeps one of its own, and only
    // that word set fails a passing run; false: the caller's word (or none)
    // is the run's, and it set fails a passing run.
    bool OwnStopWord = true;
    // The number the retry line gives the first attempt.
    UINT32 FirstAttempt = 1;
    // The saved link settings go back with loopback mode 0 (none); false: as
    // they were.
    bool RestoreNoLoopback = false;
};

// Appends Format with the speed to the caller's text (NULL: none), within
// kExternalTextBytes.
void AppendSpeedText(CHAR* Text, const char* Format, UINT32 Mbps);

// The external loopback at one speed: "Performing Ext. Loopback @ %dMbps
// ...\n", the statistics cleared, the link settings saved, the block of Count
// frames; up to five attempts, each resetting the adapter, resetting the link
// to Attempt, turning the units on and running the lock-step engine with
// management tolerance, another attempt only after a missing frame or no
// link; a passing run fails as "External loopback failed" without verified
// data; the link put back, the adapter stopped, and the outcome's texts.
HUX_STATUS ExternalLoopbackAtSpeed(BREV_ADAPTER_NODE* Node, const ExternalHooks& Hooks, UINT32 Mbps,
                                   const HUX_LINK_SETTINGS& Attempt, UINT32 Count, CHAR* Text, UINT32* Stop);

// The end of an external loopback at one speed: a set stop word answers
// "Operator termination" with "External Loopback Test cancelled by user
// during %dMbps test.\n" appended to the text; a failure appends "External
// Loopback Test failed loopback at %dMbps.\n" and is the answer; 0 stays 0.
HUX_STATUS ExternalLoopbackOutcome(const ExternalHooks& Hooks, UINT32 Mbps, HUX_STATUS Status, CHAR* Text,
                                   const UINT32* Stop);

// ---- interrupt tests ---------------------------------------------------------------------------

// The adapter interrupt test (slot 23). A family's record names only what it
// changes of these defaults.
struct InterruptHooks {
    // The line logged on entry (mask EntryMask); NULL: none.
    UINT32 EntryMask = 0x100000;
    const char* Entry = nullptr;
    // Quiets the adapter's interrupts before the reset; NULL: nothing.
    void (*Quiet)(HUX_ADAPTER_HANDLE Adapter) = nullptr;
    // Logged (mask ProgressMask) before the reset.
    UINT32 ProgressMask = 0x100000;
    const char* Resetting = "Resetting Adapter to put into known state.\n";
    // The family's own tests after the reset, before the MSI run; they may
    // change the answer (0 so far). false ends the test there with that
    // answer: the interrupt-test records are not set up and the adapter is
    // not stopped. NULL: none.
    bool (*AfterReset)(BREV_ADAPTER_NODE* Node, HUX_STATUS* Status) = nullptr;
    // With the records set up: prepares the MSI run and says whether it can
    // run, given the answer so far; NULL: when the MSI landing word is there.
    bool (*MsiReady)(BREV_ADAPTER_NODE* Node, HUX_STATUS Status) = nullptr;
    // The family's MSI run; its answer is the test's.
    HUX_STATUS (*Msi)(BREV_ADAPTER_NODE* Node) = nullptr;
    // When the MSI run cannot run: the line logged (mask NoMsiMask; NULL:
    // none), and whether the test then fails (else the answer so far stands;
    // a failing family makes its failure code first, as the test starts).
    UINT32 NoMsiMask = 0x100000;
    const char* NoMsi = nullptr;
    bool NoMsiFails = false;
};

// Entry line; the interrupts quieted; "Resetting ..." and the adapter reset;
// the family's own tests; the interrupt-test records set up; the MSI run or
// the line that it cannot run; the records freed and the adapter stopped.
// The caller has checked the node.
HUX_STATUS AdapterInterruptTest(BREV_ADAPTER_NODE* Node, const InterruptHooks& Hooks);

// The MSI-X test (slot 86).
struct MsixHooks {
    // The family's MSI-X run, with the vector records set up.
    HUX_STATUS (*Run)(BREV_ADAPTER_NODE* Node) = nullptr;
    // An MSI-X capability whose vector records could not be set up (no
    // memory for their messages) fails the test; false: without records the
    // adapter does not support the test whatever the reason.
    bool FailWithoutVectors = false;
    // The adapter stopped at the end.
    bool StopAdapter = false;
};

// The adapter reset, the interrupt-test records set up, the family's run
// (without vector records: "feature not supported", or the failure as the
// hooks say), the records freed, the adapter stopped when the hooks say.
// The caller has checked the node.
HUX_STATUS MsixTest(BREV_ADAPTER_NODE* Node, const MsixHooks& Hooks);

// The cause walk: each cause of Causes raised alone through the cause-set
// register and looked for in the cause register, the mask cleared before
// each (and after the last, or the first that fails). A family's record
// names its registers and its lines.
struct CauseHooks {
    UINT32 CauseSet = 0;
    UINT32 CauseRead = 0;
    // Clears the interrupt mask and reads the causes clear.
    void (*ClearMask)(HUX_ADAPTER_HANDLE Adapter) = nullptr;
    UINT32 ProgressMask = 0x100000;
    UINT32 ErrorMask = 0x900000;
    // The lines of each cause: with the pass number and the cause's bit, and
    // with the pass number and the cause register read; the failure line with
    // the cause's bit (NULL: none).
    const char* Setting = nullptr;
    const char* Read = nullptr;
    const char* Failed = nullptr;
    // The pass number is the cause's bit index; false: it counts the causes
    // raised, from 0.
    bool PassIsBit = false;
};

// Whether every cause was seen.
bool CauseWalk(HUX_ADAPTER_HANDLE Adapter, const CauseHooks& Hooks, UINT32 Causes);

// ---- pieces of the MSI-X walks ------------------------------------------------------------------

// The word a vector's message lands in, as it reads now.
UINT32 LandingWord(const BREV_MSIX_VECTOR& Vector);

// A vector's message arrived when its landing word is the complement of the
// vector's cause bit (the message data the records give it).
inline bool MessageArrived(const BREV_MSIX_VECTOR& Vector, UINT32 Word) {
    return (Word | Vector.CauseBit) == 0xFFFFFFFFu;
}

// The bytes an MSI-X walk keeps the adapter's table in: 128 entries.
inline constexpr UINT32 kMsixSaveBytes = 2048;

// The frame of an MSI-X walk: a zeroed buffer for the adapter's MSI-X table
// and MSI-X switched on in configuration space (MSI left as it was). When no
// buffer can be had it logs "Could not allocate memory to save current MSI-X
// table\n" (mask 0x900000) and switches nothing: the walk fails.
// SwitchBack puts the control words back where the walk's order wants it;
// the buffer is freed with the object.
class MsixSave {
  public:
    explicit MsixSave(BREV_ADAPTER_NODE* Node);
    ~MsixSave();
    MsixSave(const MsixSave&) = delete;
    MsixSave& operator=(const MsixSave&) = delete;

    bool Ready() const { return table_ != nullptr; }
    UINT32* Table() const { return table_; }
    void SwitchBack();

  private:
    BREV_ADAPTER_NODE* node_;
    UINT32* table_ = nullptr;
    UINT32 saved_msi_ = 0;
    UINT32 saved_msix_ = 0;
};

} // namespace brev::family
