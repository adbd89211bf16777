// The masked debug print: masks and the mask stack, the line prefix, the
// sinks (driver log, system log, debug file, SDK file) and the environment
// variable.

#include "tests/support/sim_fixture.h"

namespace {

using hux_test::SimHostTest;
using hux_test::StartedLibraryTest;

// Where printed lines land when neither the system log nor a debug file takes them. Several tests
// check that this file does not exist, which proves that nothing was printed, not even an empty
// line.
constexpr const char kDriverLog[] = "/var/log/kelvadrv.log";

// The lines of the driver log with their 16-character prefixes removed.
std::vector<std::string> Messages(const std::string& log) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        // A last line without a newline, such as a truncated one, runs to the end of the text;
        // start then becomes size + 1 and ends the loop.
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        // The prefix is eight digits, a colon, five digits, a colon and a space: 8 + 1 + 5 + 1 + 1
        // = 16. Testing both colons leaves unprefixed lines, such as the complaint about the
        // environment variable, whole.
        if (line.size() >= 16 && line[8] == ':' && line[14] == ':')
            line = line.substr(16);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// One shared bit is enough: 0x10200 and 0x200 have 0x200 in common and the line appears, while
// 0x400 shares nothing with the enabled mask.
TEST_F(StartedLibraryTest, OnlyLinesSharingAMaskBitAppear) {
    HuxEnableDebugPrint(0x200);
    HuxMaskedDebugPrint(0x200, "general %d\n", 1);
    HuxMaskedDebugPrint(0x400, "adapter %d\n", 2);
    HuxMaskedDebugPrint(0x10200, "both %s\n", "yes");
    EXPECT_EQ(Messages(host.file_content(kDriverLog)), (std::vector<std::string>{"general 1", "both yes"}));
}

TEST_F(StartedLibraryTest, PrefixCarriesMaskAndMillisecondsModulo65536) {
    HuxEnableDebugPrint(0xFFFFFFFF);
    HuxMaskedDebugPrint(0x200, "first\n");
    // 70,000 ms in nanoseconds, chosen to pass 65,536 once so that the wrap shows.
    host.advance_ns(70000ull * 1000000ull);
    HuxMaskedDebugPrint(0x800000, "later\n");
    const std::string log = host.file_content(kDriverLog);
    // Each line: eight hex digits, ':', five decimal digits, ':', ' '.
    std::vector<std::string> prefixes;
    size_t start = 0;
    while (start < log.size()) {
        const size_t end = log.find('\n', start);
        const std::string line = log.substr(start, end - start);
        // Lines without a prefix are passed over, so only the two masked prints are counted. The
        // first 14 characters keep the mask, the first colon and the five time digits.
        if (line.size() > 16 && line[8] == ':' && line[14] == ':' && line[15] == ' ')
            prefixes.push_back(line.substr(0, 14));
        start = end == std::string::npos ? log.size() : end + 1;
    }
    // An ASSERT, because the checks below index both entries.
    ASSERT_EQ(prefixes.size(), 2u);
    // The mask printed is the one given to the call, not the enabled 0xFFFFFFFF, and the time of
    // the first line is zero.
    EXPECT_EQ(prefixes[0], "00000200:00000");
    // 70,000 ms minus 65,536, give or take the clock reads in between.
    EXPECT_EQ(prefixes[1].substr(0, 11), "00800000:04");
    // 70,000 - 65,536 = 4,464, printed as 04464. The digits begin at index 9, after the mask and
    // its colon; std::stoi reads base 10 here, so the leading zero does not make the number octal.
    const int ms = std::stoi(prefixes[1].substr(9));
    EXPECT_GE(ms, 4460);
    EXPECT_LE(ms, 4470);
}

// A started library has printing off until a mask is enabled. A suppressed call must not create
// the log and returns 0.
TEST_F(StartedLibraryTest, NothingIsWrittenWhenTheMaskIsOff) {
    HuxMaskedDebugPrint(0x200, "invisible\n");
    EXPECT_FALSE(host.exists(kDriverLog));
    EXPECT_EQ(HuxMaskedDebugPrint(0x200, "x"), 0u);
}

TEST_F(StartedLibraryTest, LongLinesAreTruncatedNotOverrun) {
    HuxEnableDebugPrint(0x200);
    const std::string big(5000, 'x');
    HuxMaskedDebugPrint(0x200, "%s\n", big.c_str());
    const std::string log = host.file_content(kDriverLog);
    // The limit covers the whole line with its prefix: of the 5,000 characters only those that fit
    // within 1,023 are written.
    EXPECT_EQ(log.size(), 1023u);
}

// The stack holds a base entry set by HuxEnableDebugPrint and 255 pushed ones above it; the index
// counts the pushed ones.
TEST_F(StartedLibraryTest, MaskStackPushesAndPops) {
    HuxEnableDebugPrint(0x1);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(HuxDebugPrintPushMask(0x100u + i), 0u) << i;
    // The 256th push is refused and changes nothing: the mask on top is still the last one pushed,
    // 0x100 + 254 = 0x1FE.
    EXPECT_EQ(HuxDebugPrintPushMask(0x2), 0xC86A8010u);
    EXPECT_EQ(HuxGetCurrentDebugPrintMask(), 0x100u + 254);
    EXPECT_EQ(Global_DebugMaskStackIndex, 255u);
    // A pop returns the mask it removes, not the one that becomes current: 0x1FE comes back and
    // 0x1FD is in force afterwards.
    EXPECT_EQ(HuxDebugPrintPopMask(), 0x100u + 254);
    EXPECT_EQ(HuxGetCurrentDebugPrintMask(), 0x100u + 253);

    // Enabling resets the stack; a pop at the base keeps the mask.
    HuxEnableDebugPrint(0x42);
    EXPECT_EQ(Global_DebugMaskStackIndex, 0u);
    EXPECT_EQ(HuxDebugPrintPopMask(), 0x42u);
    EXPECT_EQ(HuxGetCurrentDebugPrintMask(), 0x42u);
}

// The push takes place only if the current mask has the required bits. The last argument chooses
// between adding the new bits to the current mask (TRUE) and replacing it (FALSE).
TEST_F(StartedLibraryTest, CheckAndPushNeedsTheRequiredBits) {
    UINT32 index = 99;
    // With printing off the call answers 1, and a null index pointer is accepted.
    EXPECT_EQ(HuxDebugPrintCheckAndPushMask(0x200, 0x400000, nullptr, TRUE), 1u);
    HuxEnableDebugPrint(0x200);
    EXPECT_EQ(HuxDebugPrintCheckAndPushMask(0x200, 0x400000, &index, TRUE), 0u);
    EXPECT_EQ(index, 1u);
    // TRUE keeps the old bits: 0x200 | 0x400000 = 0x400200.
    EXPECT_EQ(HuxGetCurrentDebugPrintMask(), 0x400200u);

    HuxEnableDebugPrint(0x4000);
    index = 99;
    // The current mask 0x4000 lacks 0x200, so nothing is pushed, yet the status is still 0. A
    // caller can tell only by the index, which is left untouched; that is why it is preset to 99.
    EXPECT_EQ(HuxDebugPrintCheckAndPushMask(0x200, 0x400000, &index, TRUE), 0u);
    EXPECT_EQ(index, 99u);
    EXPECT_EQ(Global_DebugMaskStackIndex, 0u);

    HuxEnableDebugPrint(0x4000);
    EXPECT_EQ(HuxDebugPrintCheckAndPushMask(0x4000, 0x8, &index, FALSE), 0u);
    // FALSE drops the old bits: 0x4000 is not carried over into the new top entry.
    EXPECT_EQ(HuxGetCurrentDebugPrintMask(), 0x8u);
    EXPECT_EQ(HuxDebugPrintCheckAndPopMask(0x8, 2), 0u);    // above the top
    EXPECT_EQ(HuxDebugPrintCheckAndPopMask(0x4000, 1), 0u); // entry lacks the bits
    // The pop succeeds only when the index names the top entry and that entry has the given bits;
    // it then returns the removed mask. The two refused pops above return 0 and leave the stack
    // alone.
    EXPECT_EQ(HuxDebugPrintCheckAndPopMask(0x8, 1), 0x8u);
    EXPECT_EQ(HuxGetCurrentDebugPrintMask(), 0x4000u);
}

// The SDK file is a copy made beside the driver log, while the debug file replaces the driver log
// and also shuts the SDK copy down.
TEST_F(StartedLibraryTest, DebugFileTakesTheLinesAndEndsTheSdkCopy) {
    HuxEnableDebugPrint(0x200);
    _HuxEnableSdkDebugPrint(0x200);
    ASSERT_EQ(_HuxSdkDebugPrintOpenFile(), 0u);
    EXPECT_EQ(_HuxSdkDebugPrintOpenFile(), 0xC86A2014u);
    // Printed before the debug file opens, so it must reach both the driver log and the SDK file.
    HuxMaskedDebugPrint(0x200, "to both\n");
    EXPECT_EQ(Messages(host.file_content("VORLSDK.LOG")),
              (std::vector<std::string>{"-------------Opening debuglog file-------------", "to both"}));

    // A null path and a second open while a file is open are refused with the same status.
    EXPECT_EQ(HuxDebugPrintOpenFile(nullptr), 0xC86A2014u);
    ASSERT_EQ(HuxDebugPrintOpenFile("/tmp/trace.log"), 0u);
    EXPECT_EQ(HuxDebugPrintOpenFile("/tmp/other.log"), 0xC86A2014u);
    EXPECT_TRUE(HuxIsDebugFileOpen());
    // Opening the debug file has switched the SDK copy off and cleared its mask.
    EXPECT_EQ(Global_SdkDebugPrintEnabled, 0);
    EXPECT_EQ(Global_SdkDebugPrintMask, 0u);
    HuxMaskedDebugPrint(0x200, "to the file\n");
    ASSERT_EQ(HuxDebugPrintCloseFile(), 0u);
    EXPECT_EQ(Messages(host.file_content("/tmp/trace.log")),
              (std::vector<std::string>{"-------------Opening debuglog file-------------", "to the file",
                                        "-------------Closing debuglog file-------------"}));
    EXPECT_EQ(Messages(host.file_content("VORLSDK.LOG")).back(), "-------------Closing debuglog file-------------");
    // The line printed after the debug file was opened is missing here: the file took it in place
    // of the driver log.
    EXPECT_EQ(Messages(host.file_content(kDriverLog)), (std::vector<std::string>{"to both"}));
}

TEST_F(StartedLibraryTest, SyslogSinkStripsTheNewline) {
    HuxEnableDebugPrint(0x200);
    HuxSendDebuggerMessagesToSyslog(TRUE);
    HuxMaskedDebugPrint(0x200, "to syslog\n");
    ASSERT_EQ(host.syslog_lines().size(), 1u);
    // The 16-character prefix stays on in the system log; only the trailing newline is removed.
    EXPECT_EQ(host.syslog_lines()[0].substr(16), "to syslog");
    EXPECT_EQ(host.syslog_ident(), "VORL");
    EXPECT_FALSE(host.exists(kDriverLog));
}

// This print has no mask argument and asks for bit 0 of the enabled mask, so 0x200 hides it. Its
// text is written without a prefix, which is why the raw file content is compared.
TEST_F(StartedLibraryTest, UnprefixedPrintNeedsBitZero) {
    HuxEnableDebugPrint(0x200);
    HuxDebugPrint("hidden\n");
    EXPECT_FALSE(host.exists(kDriverLog));
    HuxEnableDebugPrint(0x1);
    HuxDebugPrint("plain %d\n", 7);
    EXPECT_EQ(host.file_content(kDriverLog), "plain 7\n");
}

TEST_F(StartedLibraryTest, StartMarkerCommandForMappingMask) {
    host.clear_commands();
    HuxEnableDebugPrint(0x20000);
    _HuxEnableSdkDebugPrint(0x20000);
    // With bit 0x20000 in the mask, each of the two enabling calls runs the echo command once.
    EXPECT_EQ(Commands(), std::vector<std::string>(2, "echo \"--- Enabled Debug Print ---\">> /var/log/kelvadrv.log"));
    ASSERT_EQ(HuxDebugPrintOpenFile("/tmp/x.log"), 0u);
    host.clear_commands();
    // The same call with a debug file open must not run the command.
    HuxEnableDebugPrint(0x20000);
    EXPECT_TRUE(Commands().empty());
    UINT32 support = 0;
    EXPECT_EQ(HuxDebugPrintSupport(&support), 0u);
    EXPECT_EQ(support, 27u);
    // A null result pointer is accepted and still answers 0.
    EXPECT_EQ(HuxDebugPrintSupport(nullptr), 0u);
}

// When found is false the mask must stay 0 and the complaint must be the log's only content.
struct EnvCase {
    const char* value;
    bool found;
    UINT32 mask;
};

class EnvTable : public SimHostTest, public ::testing::WithParamInterface<EnvCase> {};

// The check is called directly on a host where the library has not been started, so the log holds
// nothing but what the check writes.
TEST_P(EnvTable, ReadsExactlyTenCharacters) {
    const EnvCase& c = GetParam();
    host.set_env("VORL_DEBUG_LOG", c.value);
    UINT32 mask = 0;
    EXPECT_EQ(_HuxCheckSystemVariableForDebugMask(&mask), c.found ? TRUE : FALSE);
    EXPECT_EQ(mask, c.mask);
    const std::string complaint =
        "Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n";
    EXPECT_EQ(host.file_content(kDriverLog), c.found ? "" : complaint);
}

// A g among the digits does not reject the value: 0x0000g200 gives 0x200. What is refused is a
// wrong length, a wrong lead such as 1x, or a result of zero, so 0x0000000g and 0x00000000 are
// turned down alike.
INSTANTIATE_TEST_SUITE_P(Values, EnvTable,
                         ::testing::Values(EnvCase{"0x00000200", true, 0x200}, EnvCase{"0XABCDEF01", true, 0xABCDEF01},
                                           EnvCase{"0x0000g200", true, 0x200}, EnvCase{"0X200", false, 0},
                                           EnvCase{"0x0000000g", false, 0}, EnvCase{"0x00000000", false, 0},
                                           EnvCase{"1x00000200", false, 0}, EnvCase{"", false, 0}));

// A variable that is not set is no error: no mask, and none of the complaint that a malformed
// value gets.
TEST_F(SimHostTest, NoVariableIsSilent) {
    UINT32 mask = 0;
    EXPECT_FALSE(_HuxCheckSystemVariableForDebugMask(&mask));
    EXPECT_FALSE(host.exists(kDriverLog));
}

// The variable must be set before Start, which is where it is read. A malformed value does not
// make the start fail.
TEST_F(SimHostTest, ShortVariableLeavesPrintingOffAtStart) {
    InstallDriver();
    host.set_env("VORL_DEBUG_LOG", "0X200");
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(HuxGetCurrentDebugPrintMask(), 0u);
    EXPECT_EQ(Messages(host.file_content(kDriverLog)),
              (std::vector<std::string>{"Env. variable debug mask incorrect, '0xXXXXXXXX' "
                                        "hexadecimal format should be used!"}));
}

// A line printed from the timer's callback runs at signal time, possibly in
// the middle of another line: it must neither wait for the print lock nor be
// lost.
void PrintFromTimer(void*) { HuxMaskedDebugPrint(0x200, "from the timer\n"); }

TEST_F(StartedLibraryTest, TimerCallbackPrintsWithoutWaitingForTheLock) {
    HuxEnableDebugPrint(0x200);
    HuxMaskedDebugPrint(0x200, "warm up\n"); // measures the tick rate first
    UINT32 period = 1, handle = 0;
    ASSERT_EQ(HuxRegisterTimerCallback(PrintFromTimer, &period, nullptr, &handle), 0u);
    // The clock read inside the next print passes the timer's expiry while
    // that print holds the lock.
    host.advance_ns(999960);
    HuxMaskedDebugPrint(0x200, "interrupted\n");
    ASSERT_EQ(HuxUnregisterTimerCallback(handle), 0u);
    const auto lines = Messages(host.file_content(kDriverLog));
    // The search asks only whether the lines are there and not where, since the callback's line
    // may come before or after the one it interrupts.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "from the timer"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "interrupted"), lines.end());
}

} // namespace
