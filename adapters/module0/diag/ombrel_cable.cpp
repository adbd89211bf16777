// The gigabit family's cable diagnostics through the PHY's registers. Each
// PHY kind runs its own cable test (pulses down the four pairs, a status
// and a distance per pair); the cable-quality routines grade its results
// into the quality word and the per-pair record, and the TDR tests run a
// cable-quality routine and report in text.
#include "ombrel_cable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "ombrel_i.h"
#include "os/os_i.h"
#include "phytest/cable.h"

namespace ombrel_cable {

constexpr UINT32 kLogMask = 0x100000;
constexpr HUX_STATUS kCableNotFound = 0x486B7003u;
constexpr UINT32 kMacLinkControl = 0x0E14;
// The text buffer handed to the TDR tests must hold this many bytes: Append measures and fills it
// up to this size and gets no length from the caller.
constexpr size_t kTextBytes = 1024;
constexpr UINT32 kPairStatusTestError = 3;
constexpr UINT32 kPairStatusMismatch = 4;
// Greater than any distance a pair word can give, so the first faulty pair undercuts it: the top
// count of 255 makes 175 m with the 28.751 offset and 195 m with 8.751.
constexpr UINT32 kNoFaultDistance = 300;

// How a PHY-level test ended: it did not complete, or it read the pairs.
enum class Run { NotDone, Read };

HUX_ADAPTER_HANDLE Handle(BREV_ADAPTER_NODE* node) { return node->AdapterHandle; }
UINT32 MacType(BREV_ADAPTER_NODE* node) { return static_cast<UINT32>(HuxGetMacType(Handle(node)) & 0xFFFFu); }
UINT32 PhyType(BREV_ADAPTER_NODE* node) {
    const HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle(node));
    return module != nullptr ? static_cast<UINT32>(module->Shared.phy.type) : 0u;
}

// The access result is dropped, so a caller cannot tell a refused read from a real value. These
// plain helpers serve the set-up, the standby request and the closing reset; the pair results are
// read through PhyReads, which keeps the refusal.
UINT16 Read(BREV_ADAPTER_NODE* node, UINT32 reg) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16(Handle(node), reg, &value);
    return value;
}
void Write(BREV_ADAPTER_NODE* node, UINT32 reg, UINT16 value) { (void)HuxWritePhyRegister16(Handle(node), reg, value); }
UINT16 ReadPage(BREV_ADAPTER_NODE* node, UINT32 page, UINT32 reg) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16Ex(Handle(node), page, reg, &value);
    return value;
}
void WritePage(BREV_ADAPTER_NODE* node, UINT32 page, UINT32 reg, UINT16 value) {
    (void)HuxWritePhyRegister16Ex(Handle(node), page, reg, value);
}
void Delay(UINT32 ms) { HuxDelayMilliseconds(ms); }

// The PHY reads a test judges the cable by: a read the PHY access refused
// reads 0 and marks the test's results as not read, so that a PHY that
// cannot be read is not taken for a good cable.
struct PhyReads {
    BREV_ADAPTER_NODE* node;
    // Set by the first refused read and not cleared again, so one check after a run of reads
    // covers them all. A retry needs a fresh object, which is why AtherosTest makes one inside its
    // attempt loop.
    bool failed = false;
    // The 0 handed back on a refusal makes a busy bit look clear and a pair look good. Callers
    // therefore have to test failed before they believe a finished poll or a word.
    UINT16 reg(UINT32 r) {
        UINT16 value = 0;
        if (HuxReadPhyRegister16(Handle(node), r, &value) != HUX_SUCCESS) {
            failed = true;
            value = 0;
        }
        return value;
    }
    UINT16 page(UINT32 p, UINT32 r) {
        UINT16 value = 0;
        if (HuxReadPhyRegister16Ex(Handle(node), p, r, &value) != HUX_SUCCESS) {
            failed = true;
            value = 0;
        }
        return value;
    }
};

// The PHY reset that ends a test: register 0 written back with bit 15.
void ResetPhyByControl(BREV_ADAPTER_NODE* node) { Write(node, 0, static_cast<UINT16>(Read(node, 0) | 0x8000)); }

// The text report is appended to, never past its buffer.
void Append(CHAR* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(CHAR* text, const char* format, ...) {
    if (text == nullptr)
        return;
    // The length is measured within the buffer, so text without a terminator counts as full and
    // nothing is written. With 1,000 bytes used, 24 remain: vsnprintf keeps 23 characters of the
    // new text and ends it.
    const size_t used = strnlen(text, kTextBytes);
    if (used + 1 >= kTextBytes)
        return;
    va_list args;
    va_start(args, format);
    (void)vsnprintf(text + used, kTextBytes - used, format, args);
    va_end(args);
}

// Polls a busy bit: `reads` reads `pause_ms` apart; the number of reads
// that still saw it busy, or -1 when it never cleared.
template <typename ReadBusy> int PollBusy(ReadBusy read_busy, UINT32 reads, UINT32 pause_ms) {
    // The pause follows each busy read, the last one included, so the longest wait is reads times
    // pause_ms plus the time of the reads. A bit that is clear at once gives 0; one seen busy
    // twice and then clear gives 2.
    for (UINT32 n = 0; n < reads; ++n) {
        if (!read_busy())
            return static_cast<int>(n);
        Delay(pause_ms);
    }
    return -1;
}

// The long waits of the older PHYs: 3 s, then up to 70 polls 100 ms apart.
// A busy bit that cannot be read ends the wait: the test did not complete.
bool WaitOlderTest(PhyReads& reads, UINT32 page, UINT32 reg, UINT16 busy) {
    const UINT64 started = HuxGetTimeStamp();
    Delay(3000);
    const int polls = PollBusy([&] { return (reads.page(page, reg) & busy) != 0 && !reads.failed; }, 70, 100);
    // This check comes before the one on polls because a refused read ends the poll with a count
    // of 0 or more, which would otherwise pass for a finished test.
    if (reads.failed)
        return false;
    if (polls < 0) {
        HuxMaskedDebugPrint(kLogMask, "TDR function did not complete in 10 sec.\n");
        return false;
    }
    const UINT64 delta = HuxGetTimeStamp() - started;
    HuxMaskedDebugPrint(kLogMask, "TDR time was: 3000 + (%d * 100) milliseconds.\n", polls);
    HuxMaskedDebugPrint(kLogMask, "TDR delta timestamps: 0x%08X'%08X\n", static_cast<UINT32>(delta >> 32),
                        static_cast<UINT32>(delta));
    return true;
}

// Logs the four pair words; TRUE when none has status bits set.
BOOLEAN LogWords(const UINT16* words, UINT16 fault_bits) {
    // A bad word does not end the loop, so the log holds all four. The caller's mask decides what
    // is bad: 0x6000 looks at the status field in bits 14:13 and lets a distance count stand in a
    // good word, while 0x7FFF lets no bit but 15 stand.
    BOOLEAN good = TRUE;
    for (UINT32 i = 0; i < 4; ++i) {
        HuxMaskedDebugPrint(kLogMask, "TDR test results - %08X\n", static_cast<UINT32>(words[i]));
        if ((words[i] & fault_bits) != 0)
            good = FALSE;
    }
    if (!good)
        HuxMaskedDebugPrint(kLogMask, "TDR results indicate bad CAT-5 cable\n");
    return good;
}

// ---- the older Marvell PHY and the page-7 PHY ------------------------------------------------

Run OlderTest(BREV_ADAPTER_NODE* node, UINT16* words) {
    // Register 29 names the indirect register 30 reaches.
    Write(node, 29, 30);
    for (UINT16 value : {0xCC00, 0xC800, 0xC400, 0xC000}) {
        Delay(10);
        Write(node, 30, value);
    }
    Delay(10);
    Write(node, 30, 0xC100);
    Delay(10);
    Write(node, 22, 0);
    Delay(10);
    Write(node, 28, 0x8000);
    Run run = Run::NotDone;
    PhyReads reads{node};
    if (WaitOlderTest(reads, 0, 28, 0x8000)) {
        for (UINT16 i = 0; i < 4; ++i) {
            Write(node, 22, i);
            Delay(20);
            words[i] = reads.reg(28);
        }
        if (!reads.failed)
            run = Run::Read;
    }
    // The reset runs whatever the outcome, so a timeout or a refused read does not leave the PHY
    // in its test set-up. The page-7 and page-5 tests end the same way.
    ResetPhyByControl(node);
    return run;
}

// The page-7 PHY keeps its verdicts in one status register, a nibble per pair, and its distances
// in four others. This test folds them into the older PHY's word, so that LogWords and GradeWords
// serve both. Bit 0 of the MAC register at 0x0E14 is held clear meanwhile, and the value read at
// the start is put back whether or not the test completed.
Run Page7Test(BREV_ADAPTER_NODE* node, UINT16* words) {
    UINT32 link_control = 0;
    (void)HuxReadMacRegister32(Handle(node), kMacLinkControl, &link_control);
    (void)HuxWriteMacRegister32(Handle(node), kMacLinkControl, link_control & ~1u);
    WritePage(node, 7, 21, static_cast<UINT16>(ReadPage(node, 7, 21) | 0x8400));
    Delay(10);
    Run run = Run::NotDone;
    PhyReads reads{node};
    if (WaitOlderTest(reads, 7, 21, 0x0800)) {
        const UINT16 status = reads.page(7, 20);
        for (UINT32 i = 0; i < 4; ++i) {
            UINT16 word = reads.page(7, 16 + i);
            // Pair 0 is the lowest nibble. A status of 0x1321 reads as pair 0 good, pair 1 open
            // (0x4000), pair 2 short (0x2000) and pair 3 good; 0 or a nibble above 4 becomes
            // 0x6000, the test-error code.
            const UINT32 nibble = (status >> (4 * i)) & 0xFu;
            if (nibble == 2) {
                word |= 0x4000;
            } else if (nibble == 3 || nibble == 4) {
                word |= 0x2000;
            } else if (nibble != 1) {
                word |= 0x6000;
                HuxMaskedDebugPrint(kLogMask, "Pair #%d is invalid, busy or wrong TDR codewas returned: 0x%04X\n",
                                    static_cast<int>(i), nibble);
            }
            words[i] = word;
        }
        if (!reads.failed)
            run = Run::Read;
    }
    (void)HuxWriteMacRegister32(Handle(node), kMacLinkControl, link_control);
    ResetPhyByControl(node);
    return run;
}

// ---- the page-5 PHYs -------------------------------------------------------------------------

// Waits 4 s, then up to 130 polls 100 ms apart; a busy bit that cannot be
// read ends the wait.
bool WaitPage5(PhyReads& reads, UINT32 page, UINT32 reg, bool register_offset) {
    Delay(4000);
    const auto read = [&] { return register_offset ? reads.reg(reg) : reads.page(page, reg); };
    return PollBusy([&] { return (read() & 0x8000) != 0 && !reads.failed; }, 130, 100) >= 0 && !reads.failed;
}

void ResetForPage5Test(BREV_ADAPTER_NODE* node) {
    HuxMaskedDebugPrint(kLogMask, "Reset the adapter..\n");
    (void)HuxResetAdapter(Handle(node));
    (void)HuxResetPhy(Handle(node));
    Delay(1000);
}

// Registers 176-179 are page 5 registers 16-19 in the page-and-register
// offsets of this PHY.
Run Register176Test(BREV_ADAPTER_NODE* node, UINT16* words, BOOLEAN* all_good) {
    // all_good is written only once four words have been read, so the caller has to preset it to
    // FALSE. On any other end words may be partly filled, and only the returned Run says whether
    // to use them.
    ResetForPage5Test(node);
    Write(node, 176, 0x8000);
    Delay(10);
    Run run = Run::NotDone;
    PhyReads reads{node};
    if (WaitPage5(reads, 0, 176, true)) {
        for (UINT32 i = 0; i < 4; ++i)
            words[i] = reads.reg((16 + i) | 0xA0);
        if (!reads.failed) {
            *all_good = LogWords(words, 0x6000);
            run = Run::Read;
        }
    } else if (!reads.failed) {
        HuxMaskedDebugPrint(kLogMask, "TDR function did not complete in 20 sec.\n");
    }
    ResetPhyByControl(node);
    return run;
}

Run Page5Test(BREV_ADAPTER_NODE* node, UINT16* words, BOOLEAN* all_good) {
    ResetForPage5Test(node);
    WritePage(node, 5, 28, static_cast<UINT16>(ReadPage(node, 5, 28) | 0x80));
    WritePage(node, 5, 23, 0x8000);
    PhyReads reads{node};
    bool done = WaitPage5(reads, 5, 23, false);
    if (done) {
        // Bit 15 clear only says that the test has ended; bit 14 says that its data may be used.
        // Without both the pair registers are not read and the run stays NotDone.
        done = (reads.page(5, 23) & 0x4000) != 0;
        HuxMaskedDebugPrint(kLogMask, done ? "PHY says TDR data is valid.\n" : "PHY says TDR data is not valid.\n");
    }
    Run run = Run::NotDone;
    if (done) {
        for (UINT32 i = 0; i < 4; ++i)
            words[i] = reads.page(5, 16 + i);
        if (!reads.failed) {
            *all_good = LogWords(words, 0x7FFF);
            run = Run::Read;
        }
    } else if (!reads.failed) {
        HuxMaskedDebugPrint(kLogMask, "TDR function did not complete in 20 sec.\n");
    }
    ResetPhyByControl(node);
    return run;
}

// ---- grading of raw pair words -------------------------------------------------------------

struct WordCoding {
    double offset;
    bool newer; // the type-8 coding: low nibble 0 good, else bit 15 open, clear short
};

UINT32 Metres(UINT16 word, double offset) {
    // A count of 100 is 80.18 before the offset: 51 m with 28.751 and 71 m with 8.751. Small
    // counts fall below zero, such as 30 with 28.751, and are clamped, since a double of -1 or
    // less has no defined conversion to UINT32.
    const double metres = (word & 0xFFu) * 0.8018 - offset;
    return metres < 0 ? 0u : static_cast<UINT32>(metres);
}

// The older field is used as the record's code as it stands, so 0x4064 gives 2, an open pair. In
// the newer coding the low nibble is tested first: 0x8064 has a nibble of 4 and bit 15 set and is
// open, while 0x8040 has a nibble of 0 and is good in spite of bit 15.
UINT32 WordStatus(UINT16 word, const WordCoding& coding) {
    if (!coding.newer)
        return (word >> 13) & 3u;
    if ((word & 0xFu) == 0)
        return BREV_CABLE_GOOD;
    return (word & 0x8000) != 0 ? BREV_CABLE_OPEN : BREV_CABLE_SHORT;
}

HUX_STATUS GradeWords(Run run, BOOLEAN all_good, const UINT16* words, const WordCoding& coding,
                      BREV_CABLE_QUALITY_RESULT* result, UINT32* quality) {
    // Entries the walk does not reach read 0.
    std::memset(result, 0, sizeof *result);
    // A test that was not done returns with this distance in an otherwise cleared record and with
    // quality not written, so a caller has to go by the status.
    result->OverallDistance = kNoFaultDistance;
    if (run == Run::NotDone)
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    if (all_good) {
        HuxMaskedDebugPrint(kLogMask, "Final Result: Channel Good\n");
        // The second clearing takes the 300 out again, so the record of a cable judged good as a
        // whole is all zero. When the words are not all clear but no pair counts as faulty, as
        // with 0x0040 in the newer coding, the distance stays 300.
        std::memset(result, 0, sizeof *result);
        *quality = BREV_CABLE_QUALITY_GOOD;
        return HUX_SUCCESS;
    }
    // No fault among the pairs keeps the cable good.
    *quality = BREV_CABLE_QUALITY_GOOD;
    UINT32 faulty = 0;
    for (UINT32 i = 0; i < 4; ++i) {
        const UINT32 distance = Metres(words[i], coding.offset);
        const UINT32 status = WordStatus(words[i], coding);
        result->Pair[i].Status = status;
        result->Pair[i].Distance = distance;
        if (status == BREV_CABLE_SHORT || status == BREV_CABLE_OPEN) {
            ++faulty;
            // The record keeps the nearest fault. With the 28.751 offset, words 0x4064 and 0x2050
            // are an open at 51 m and a short at 35 m: the short takes over and both are counted.
            // With equal distances the earlier pair stays.
            if (distance < result->OverallDistance) {
                result->OverallDistance = distance;
                result->OverallStatus = status;
            }
            *quality = BREV_CABLE_QUALITY_FAULT;
        } else if (status == kPairStatusTestError && faulty == 0) {
            // A test error ends the grading only when no fault came before it; the pairs after it
            // then keep their zeros. After a short or an open it is recorded for its pair but
            // neither counted nor returned as a failure.
            result->OverallStatus = kPairStatusTestError;
            result->OverallDistance = distance;
            result->FaultyPairCount = faulty + 1;
            *quality = BREV_CABLE_QUALITY_FAULT;
            return BREV_CABLE_DIAGNOSTIC_FAILED;
        }
    }
    result->FaultyPairCount = faulty;
    return HUX_SUCCESS;
}

// ---- the per-pair tests of the Atheros and LSI PHYs ----------------------------------------

struct PairResults {
    UINT32 status[4];
    UINT32 distance[4];
};

constexpr const char* kInvalidWait =
    "The TDR test results were invalid, delaying 10 seconds for link to stabilize at the link partner\n";

// One pair is tested at a time, each with up to three attempts. A pair that fails all three ends
// the test at once, with all_good as the caller set it and the earlier pairs' entries still
// filled; GradePairs clears the arrays before it tries again. The adapter is reset on the way out
// in both cases.
BOOLEAN AtherosTest(BREV_ADAPTER_NODE* node, UINT32* statuses, UINT32* distances, BOOLEAN* all_good) {
    (void)HuxResetAdapter(Handle(node));
    bool found_fault = false;
    for (UINT32 pair = 1; pair <= 4; ++pair) {
        bool read = false;
        UINT16 result = 0;
        for (UINT32 attempt = 0; attempt < 3 && !read; ++attempt) {
            // The pair goes in bits 9:8 and bit 0 starts the test, so the third pair is 0x0201.
            // The same bit 0 is then polled and must clear within 10,000 reads 1 ms apart.
            const auto control = static_cast<UINT16>(((pair - 1) << 8) | 1);
            HuxMaskedDebugPrint(kLogMask, "Control register %d\n", control);
            Write(node, 22, control);
            // A pair whose busy bit or result cannot be read did not
            // complete either.
            PhyReads reads{node};
            const bool done = PollBusy([&] { return (reads.reg(22) & 1) != 0 && !reads.failed; }, 10000, 1) >= 0;
            if (done && !reads.failed)
                result = reads.reg(28);
            if (!done || reads.failed) {
                HuxMaskedDebugPrint(kLogMask, "The TDR test did not complete, will try again\n");
                continue;
            }
            // Bits 9:8 both set mark the result as unusable. The attempt is spent, and the 10 s
            // pass before the next one, or before giving up after the third.
            if ((result & 0x0300) == 0x0300) {
                HuxMaskedDebugPrint(kLogMask, "%s", kInvalidWait);
                Delay(10000);
                continue;
            }
            read = true;
        }
        if (!read) {
            HuxMaskedDebugPrint(kLogMask, "The TDR test didnot succeed for pair %d\n", static_cast<int>(pair));
            (void)HuxResetAdapter(Handle(node));
            return FALSE;
        }
        const UINT32 metres = result & 0xFFu;
        const UINT32 k = pair - 1;
        distances[k] = metres;
        // The low byte is the distance in metres as it stands. A result of 0x0232 is an open at 50
        // m and 0x0132 a short at 50 m; the value with both bits was sorted out above, so testing
        // bit 8 alone is enough for the short.
        if ((result & 0x0300) == 0x0200) {
            HuxMaskedDebugPrint(kLogMask, "Analysis pair is open at %d meters\n", static_cast<int>(metres));
            statuses[k] = BREV_CABLE_OPEN;
            found_fault = true;
        } else if ((result & 0x0100) != 0) {
            HuxMaskedDebugPrint(kLogMask, "Analysis pair is short at %d meters\n", static_cast<int>(metres));
            statuses[k] = BREV_CABLE_SHORT;
            found_fault = true;
        } else {
            HuxMaskedDebugPrint(kLogMask, "Analysis pair is good\n");
            statuses[k] = BREV_CABLE_GOOD;
        }
    }
    *all_good = found_fault ? FALSE : TRUE;
    (void)HuxResetAdapter(Handle(node));
    return TRUE;
}

// Standby first: register 18 bit 2 asks, register 26 bit 15 tells; the
// number of reads it took, or -1.
int EnterStandby(BREV_ADAPTER_NODE* node, UINT16 keep23) {
    // keep23 says which bits of register 23 survive: 0x9FFF clears bits 14 and 13, 0xDFFF bit 13
    // alone. The answer counts the reads before standby was seen, so 0 is a success and callers
    // compare with less than zero; the log adds 1.
    Write(node, 23, static_cast<UINT16>(Read(node, 23) & keep23));
    Write(node, 18, static_cast<UINT16>(Read(node, 18) | 4));
    return PollBusy([&] { return (Read(node, 26) & 0x8000) == 0; }, 10000, 1);
}

BOOLEAN LsiTest(BREV_ADAPTER_NODE* node, UINT32* statuses, UINT32* distances, BOOLEAN* all_good) {
    (void)HuxResetAdapter(Handle(node));
    const int standby = EnterStandby(node, 0x9FFF);
    if (standby >= 0)
        HuxMaskedDebugPrint(kLogMask, "Standby entered on attempt %d\n", standby + 1);
    // Bit 15 starts the test and is polled as its busy bit; bit 14, written with it, says
    // afterwards whether the results are valid. A timeout, an invalid result or a refused read
    // answers FALSE, which makes GradePairs run the whole test again, up to three runs in all.
    Write(node, 30, static_cast<UINT16>(Read(node, 30) | 0xC000));
    BOOLEAN answer = TRUE;
    PhyReads reads{node};
    if (PollBusy([&] { return (reads.reg(30) & 0x8000) != 0 && !reads.failed; }, 10000, 1) < 0 || reads.failed) {
        HuxMaskedDebugPrint(kLogMask, "The TDR test did not complete\n");
        answer = FALSE;
    } else if ((reads.reg(30) & 0x4000) == 0 && !reads.failed) {
        HuxMaskedDebugPrint(kLogMask, "%s", kInvalidWait);
        Delay(10000);
        answer = FALSE;
    } else {
        *all_good = TRUE;
        for (UINT32 pass = 1; pass <= 4; ++pass) {
            // Each read of register 31 carries its own pair number, so the results are stored by
            // bits 1:0, not by pass. 0x80CA is pair 2, 50 m in bits 9:2 and a 2 in bits 15:14,
            // which is open or short. The mask keeps the index inside the arrays.
            const UINT16 result = reads.reg(31);
            const UINT32 pair = result & 3u;
            const UINT32 metres = (result >> 2) & 0xFFu;
            HuxMaskedDebugPrint(kLogMask, "Analysis pass %d of 4, looking at pair %d\n", static_cast<int>(pass),
                                static_cast<int>(pair));
            distances[pair] = metres;
            switch (result >> 14) {
            case 0:
                statuses[pair] = BREV_CABLE_GOOD;
                break;
            case 1:
                HuxMaskedDebugPrint(kLogMask, "Analysis pair is mismatched at %d meters\n", static_cast<int>(metres));
                statuses[pair] = kPairStatusMismatch;
                *all_good = FALSE;
                break;
            case 2:
                HuxMaskedDebugPrint(kLogMask, "Analysis pair is open/short at %d meters\n", static_cast<int>(metres));
                // This test does not tell an open from a short, and both are recorded as open, a
                // status kLsiGrading treats as fatal.
                statuses[pair] = BREV_CABLE_OPEN;
                *all_good = FALSE;
                break;
            default:
                HuxMaskedDebugPrint(kLogMask, "Analysis says test was invalid\n");
                answer = FALSE;
                break;
            }
        }
    }
    if (reads.failed)
        answer = FALSE;
    (void)HuxResetAdapter(Handle(node));
    return answer;
}

// Registers 16 and 17 form a window: the address written to 16 chooses what 17 reaches. The test
// is started only once standby was entered, and the adapter reset at the end runs on every path.
BOOLEAN LsiWindowTest(BREV_ADAPTER_NODE* node, UINT32* statuses, UINT32* distances, BOOLEAN* all_good) {
    (void)HuxResetAdapter(Handle(node));
    BOOLEAN answer = TRUE;
    if (EnterStandby(node, 0xDFFF) < 0) {
        HuxMaskedDebugPrint(kLogMask, "PHY can not enter standby mode.\n");
        answer = FALSE;
    } else {
        Write(node, 16, 0xBA1B);
        Write(node, 17, static_cast<UINT16>(Read(node, 17) | 0x8400));
        PhyReads reads{node};
        if (PollBusy([&] { return (reads.reg(17) & 0x0800) != 0 && !reads.failed; }, 10000, 1) < 0 || reads.failed) {
            HuxMaskedDebugPrint(kLogMask, "The TDR test did not complete\n");
            answer = FALSE;
        } else {
            Write(node, 16, 0xBA1C);
            // The four verdicts are read in one go before the loop moves the window on to 0xBA1D
            // through 0xBA20, one distance register per pair.
            const UINT16 nibbles = reads.reg(17);
            *all_good = TRUE;
            for (UINT32 k = 0; k < 4; ++k) {
                Write(node, 16, static_cast<UINT16>(0xBA1D + k));
                distances[k] = reads.reg(17);
                // The nibbles 1 to 4 mean the same as in Page7Test. A 0 makes the whole test
                // answer FALSE, so GradePairs may run it again. With 0x1213 pair 0 is short, pair
                // 1 good, pair 2 open and pair 3 good.
                switch ((nibbles >> (4 * k)) & 0xFu) {
                case 0:
                    statuses[k] = kPairStatusTestError;
                    answer = FALSE;
                    break;
                case 1:
                    statuses[k] = BREV_CABLE_GOOD;
                    break;
                case 2:
                    statuses[k] = BREV_CABLE_OPEN;
                    *all_good = FALSE;
                    break;
                case 3:
                case 4:
                    statuses[k] = BREV_CABLE_SHORT;
                    *all_good = FALSE;
                    break;
                case 9:
                    statuses[k] = kPairStatusTestError;
                    break;
                default:
                    statuses[k] = BREV_CABLE_GOOD;
                    break;
                }
            }
            if (reads.failed)
                answer = FALSE;
        }
    }
    (void)HuxResetAdapter(Handle(node));
    return answer;
}

using PairTest = BOOLEAN (*)(BREV_ADAPTER_NODE*, UINT32*, UINT32*, BOOLEAN*);

// How a PHY kind's pair statuses grade: the statuses that count as faulty
// pairs, and those of them that make the quality 0 (the others take one
// off 7 each).
struct PairGrading {
    bool counts[5];
    bool fatal[5];
};
// The Atheros PHY: shorts and opens count, an open is fatal.
constexpr PairGrading kAtherosGrading = {{false, true, true, false, false}, {false, false, true, false, false}};
// The LSI PHYs: opens and mismatches count, an open is fatal. The window
// PHY also tells a short apart, which is as fatal as an open.
constexpr PairGrading kLsiGrading = {{false, true, true, false, true}, {false, true, true, false, false}};

HUX_STATUS GradePairs(BREV_ADAPTER_NODE* node, PairTest test, const PairGrading& grading,
                      BREV_CABLE_QUALITY_RESULT* result, UINT32* quality) {
    PairResults pairs{};
    BOOLEAN all_good = FALSE;
    HUX_STATUS status = BREV_CABLE_DIAGNOSTIC_FAILED;
    for (UINT32 attempt = 0; attempt < 3; ++attempt) {
        // What a failed attempt left behind has to go, or old pair entries and an old all_good
        // would be graded with the next attempt's results.
        pairs = PairResults{};
        all_good = FALSE;
        if (test(node, pairs.status, pairs.distance, &all_good)) {
            status = HUX_SUCCESS;
            break;
        }
    }
    std::memset(result, 0, sizeof *result);
    *quality = BREV_CABLE_QUALITY_GOOD;
    if (all_good)
        return status;
    UINT32 n = 0;
    for (UINT32 k = 0; k < 4; ++k) {
        const UINT32 pair_status = pairs.status[k];
        result->Pair[k].Status = pair_status;
        if (pair_status > 4 || !grading.counts[pair_status])
            continue;
        // Each counted pair overwrites the overall fields, so they end with the last one. On an
        // LSI PHY an open at 30 m on pair 1 and a mismatch at 50 m on pair 3 leave mismatch and 50
        // m, with a count of 2 and fault quality.
        result->OverallStatus = pair_status;
        result->OverallDistance = pairs.distance[k];
        ++result->FaultyPairCount;
        if (grading.fatal[pair_status])
            *quality = BREV_CABLE_QUALITY_FAULT;
        else
            ++n;
    }
    // One fatal pair outweighs the scale. Without one, two mismatched pairs give 7 - 2 = 5 and
    // four give 3, the same scale as the sampled test uses.
    if (*quality == BREV_CABLE_QUALITY_GOOD && n > 0)
        *quality = 7 - n;
    return status;
}

bool Valid(BREV_ADAPTER_NODE* node, const void* a, const void* b) {
    return node != nullptr && a != nullptr && b != nullptr;
}

} // namespace ombrel_cable

// ---- the PHY-level tests ---------------------------------------------------------------------

BOOLEAN _BrevIDobranePerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT16* Words) {
    // FALSE stands for a bad pair and for a test that did not complete alike; a caller that has to
    // tell them apart needs a cable-quality routine.
    if (!ombrel_cable::Valid(Node, Words, Words) || ombrel_cable::OlderTest(Node, Words) == ombrel_cable::Run::NotDone)
        return FALSE;
    return ombrel_cable::LogWords(Words, 0x6000);
}

BOOLEAN _BrevJornakPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT16* Words) {
    if (!ombrel_cable::Valid(Node, Words, Words) || ombrel_cable::Page7Test(Node, Words) == ombrel_cable::Run::NotDone)
        return FALSE;
    return ombrel_cable::LogWords(Words, 0x6000);
}

// The return value only says that the words were read. Whether the cable is good is in AllGood,
// which is preset to FALSE so that it holds a value when the test does not complete.
BOOLEAN _BrevI88EC022PerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT16* Words, BOOLEAN* AllGood) {
    if (!ombrel_cable::Valid(Node, Words, AllGood))
        return FALSE;
    *AllGood = FALSE;
    return ombrel_cable::Register176Test(Node, Words, AllGood) == ombrel_cable::Run::Read ? TRUE : FALSE;
}

BOOLEAN _BrevTrunselPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT16* Words, BOOLEAN* AllGood) {
    if (!ombrel_cable::Valid(Node, Words, AllGood))
        return FALSE;
    *AllGood = FALSE;
    return ombrel_cable::Page5Test(Node, Words, AllGood) == ombrel_cable::Run::Read ? TRUE : FALSE;
}

BOOLEAN _BrevSkallenAthPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Statuses, UINT32* Distances, BOOLEAN* AllGood) {
    if (!ombrel_cable::Valid(Node, Statuses, Distances) || AllGood == nullptr)
        return FALSE;
    return ombrel_cable::AtherosTest(Node, Statuses, Distances, AllGood);
}

BOOLEAN _BrevSkallenLsiPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Statuses, UINT32* Distances, BOOLEAN* AllGood) {
    if (!ombrel_cable::Valid(Node, Statuses, Distances) || AllGood == nullptr)
        return FALSE;
    return ombrel_cable::LsiTest(Node, Statuses, Distances, AllGood);
}

BOOLEAN _BrevGudroskLsiPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Statuses, UINT32* Distances, BOOLEAN* AllGood) {
    if (!ombrel_cable::Valid(Node, Statuses, Distances) || AllGood == nullptr)
        return FALSE;
    return ombrel_cable::LsiWindowTest(Node, Statuses, Distances, AllGood);
}

// ---- slot 42 ---------------------------------------------------------------------------------

HUX_STATUS _BrevOmbrelM88GetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    if (!ombrel_cable::Valid(Node, Result, Quality))
        return HUX_INVALID_PARAMETER;
    UINT16 words[4] = {};
    // A test that did not complete is a failed diagnostic, not a good cable.
    const ombrel_cable::Run run =
        ombrel_cable::MacType(Node) < 67 ? ombrel_cable::OlderTest(Node, words) : ombrel_cable::Page7Test(Node, words);
    // The words are looked at only after a completed read, so that the zeros they start with are
    // not logged as four good pairs.
    const BOOLEAN all_good = run == ombrel_cable::Run::Read ? ombrel_cable::LogWords(words, 0x6000) : FALSE;
    return ombrel_cable::GradeWords(run, all_good, words, ombrel_cable::WordCoding{28.751, false}, Result, Quality);
}

HUX_STATUS _BrevOmbrel88EC022GetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result,
                                             UINT32* Quality) {
    if (!ombrel_cable::Valid(Node, Result, Quality))
        return HUX_INVALID_PARAMETER;
    UINT16 words[4] = {};
    BOOLEAN all_good = FALSE;
    const ombrel_cable::Run run = ombrel_cable::MacType(Node) == 40
                                      ? ombrel_cable::Register176Test(Node, words, &all_good)
                                      : ombrel_cable::Page5Test(Node, words, &all_good);
    return ombrel_cable::GradeWords(run, all_good, words, ombrel_cable::WordCoding{28.751, false}, Result, Quality);
}

HUX_STATUS _BrevTrunselGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    if (!ombrel_cable::Valid(Node, Result, Quality))
        return HUX_INVALID_PARAMETER;
    UINT16 words[4] = {};
    BOOLEAN all_good = FALSE;
    const ombrel_cable::Run run = ombrel_cable::Page5Test(Node, words, &all_good);
    // The words come from the same Page5Test as in the routine above, but are graded by the newer
    // coding with its own offset, so 0x8064 is an open at 71 m.
    return ombrel_cable::GradeWords(run, all_good, words, ombrel_cable::WordCoding{8.751, true}, Result, Quality);
}

HUX_STATUS _BrevSkallenLsiGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    if (!ombrel_cable::Valid(Node, Result, Quality))
        return HUX_INVALID_PARAMETER;
    const ombrel_cable::PairTest test =
        ombrel_cable::PhyType(Node) == 12 ? ombrel_cable::LsiWindowTest : ombrel_cable::LsiTest;
    return ombrel_cable::GradePairs(Node, test, ombrel_cable::kLsiGrading, Result, Quality);
}

HUX_STATUS _BrevSkallenAthGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    if (!ombrel_cable::Valid(Node, Result, Quality))
        return HUX_INVALID_PARAMETER;
    return ombrel_cable::GradePairs(Node, ombrel_cable::AtherosTest, ombrel_cable::kAtherosGrading, Result, Quality);
}

// ---- slot 80 ---------------------------------------------------------------------------------

HUX_STATUS _BrevOmbrelTdrTest(BREV_ADAPTER_NODE* Node, CHAR* Text, UINT32* Stop) {
    (void)Stop;
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Text != nullptr)
        Text[0] = '\0';
    HuxMaskedDebugPrint(ombrel_cable::kLogMask, "Entering _BrevOmbrelTdrTest to start TDR\n");
    UINT32 quality = BREV_CABLE_QUALITY_GOOD;
    BREV_CABLE_QUALITY_RESULT record{};
    // Up to three runs, 1 s apart, until one succeeds with a quality other than 0. A lowered
    // quality, such as 5 for two mismatched pairs, therefore passes. The calls share one record,
    // and the report below uses what it holds after the last.
    for (UINT32 attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            ombrel_cable::Delay(1000);
        if (BrevGetCableQuality(Node, &record, &quality) == HUX_SUCCESS && quality != 0)
            return HUX_SUCCESS;
    }
    switch (record.OverallStatus) {
    case BREV_CABLE_OPEN:
        ombrel_cable::Append(Text, " Cable is OPEN\n");
        break;
    case ombrel_cable::kPairStatusTestError:
        ombrel_cable::Append(Text, " Cable TEST ERROR\n");
        break;
    case BREV_CABLE_SHORT:
        ombrel_cable::Append(Text, " Cable is SHORT\n");
        break;
    default:
        ombrel_cable::Append(Text, " Cable UNDETERMINED\n");
        break;
    }
    return BREV_CABLE_DIAGNOSTIC_FAILED;
}

HUX_STATUS _BrevIDobraneTdrTest(BREV_ADAPTER_NODE* Node, CHAR* Text, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Text != nullptr)
        Text[0] = '\0';
    UINT16 words[4] = {};
    const ombrel_cable::Run run = ombrel_cable::OlderTest(Node, words);
    // A test that never completed read no pairs: it found no cable.
    if (run == ombrel_cable::Run::NotDone)
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    if (!ombrel_cable::LogWords(words, 0x6000)) {
        HuxMaskedDebugPrint(ombrel_cable::kLogMask, "TDR test - Some bad pairs found.\n");
        static const char* const kNames[4] = {"", "Short", "Open", "Internal TDR Test Error"};
        UINT32 good = 0;
        bool listed = false;
        bool fatal = false;
        for (UINT32 i = 0; i < 4; ++i) {
            const UINT32 status = (words[i] >> 13) & 3u;
            if (status == 0) {
                ++good;
                continue;
            }
            if (!listed)
                ombrel_cable::Append(Text, "TDR Test located problems on pair(s):\n");
            listed = true;
            ombrel_cable::Append(Text, "   Pair %d - %s [0x%04X]\n", static_cast<int>(i), kNames[status],
                                 static_cast<unsigned>(words[i]));
            // Pairs 2 and 3 decide: a fault on either ends with kCableNotFound, while faults on
            // pairs 0 and 1 alone are listed in the text and do not fail the test.
            if (i >= 2)
                fatal = true;
        }
        if (good == 0 || fatal) {
            ombrel_cable::Append(Text, "Connection test failed to locate valid CAT-5 cable.\n");
            return ombrel_cable::kCableNotFound;
        }
    }
    // Stop is looked at once, after the test and its verdict, so a cancel does not shorten the
    // waits, and a cable not found is returned ahead of it.
    if (Stop != nullptr && *Stop == 1) {
        ombrel_cable::Append(Text, "Connection test cancelled by user.\n");
        HuxMaskedDebugPrint(ombrel_cable::kLogMask, "TDR test cancelled by user.\n");
        return BREV_OPERATOR_TERMINATION;
    }
    return HUX_SUCCESS;
}
