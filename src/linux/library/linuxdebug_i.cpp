// The masked debug print and its sinks: a debug file opened on request, the
// system log or the driver's log file, and a separately masked copy into the
// SDK log file.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>

#include "hux_host.h"
#include "os/os_i.h"

// Prints debug lines whose mask bits are switched on, and manages the masks and the sinks they go
// to. A print call tests the masks, tries the print lock, formats into a fixed buffer and hands
// the line to one main sink, with an optional copy to the SDK file. The main sink is the open
// debug file, else the system log or the driver's log. The enable, push and pop calls keep
// Global_DebugPrintMask equal to the stack entry at Global_DebugMaskStackIndex. Files are reached
// through the current host.
UINT32 Global_DebugPrintMask = 0;
UINT32 Global_DebugMaskStack[HUX_DEBUG_STACK_DEPTH];
UINT32 Global_DebugMaskStackIndex = 0;
UINT32 Global_SdkDebugPrintMask = 0;
UINT8 Global_FileDebugPrintEnabled = 0;
UINT8 Global_SdkDebugPrintEnabled = 0;
UINT8 Global_DebugPrintToSyslog = 0;

namespace {

// One lock serialises all printing. It is set up once for the life of the
// process; re-initialising a mutex that someone may hold is undefined.
pthread_mutex_t g_print_lock = PTHREAD_MUTEX_INITIALIZER;

// For all three descriptors -1 means not open. They are numbers of the host that opened them and
// mean nothing to another one.
int g_debug_file = -1;
int g_sdk_file = -1;
int g_driver_log = -1;
UINT64 g_first_print_time = 0;
// A flag of its own, because 0 could be a real time stamp and cannot stand for "not yet taken".
bool g_first_print_seen = false;

constexpr size_t kLineBufferSize = 1024;
constexpr const char kOpenBanner[] = "-------------Opening debuglog file-------------\n";
constexpr const char kCloseBanner[] = "-------------Closing debuglog file-------------\n";
constexpr const char kDriverLogPath[] = "/var/log/kelvadrv.log";
constexpr const char kSdkLogPath[] = "VORLSDK.LOG";
constexpr const char kStartMarkerCommand[] = "echo \"--- Enabled Debug Print ---\">> /var/log/kelvadrv.log";

// O_APPEND keeps earlier contents and puts each write at the current end of the file, even when
// another process writes there too.
int open_append(const char* path) { return hux::host().open(path, O_WRONLY | O_APPEND | O_CREAT, 0644); }

// Writes the whole text although write may take only part of it: if 60 of 100 bytes are taken, the
// next round sends the other 40. An interrupted call is repeated; any other error gives up, and
// what was already written stays in the file.
bool write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = hux::host().write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool write_text(int fd, const char* text) { return write_all(fd, text, std::strlen(text)); }

// The print lock guards the sinks. A line printed from the timer's signal
// handler may interrupt code that holds it; that line is then written
// without the lock instead of waiting for a holder that cannot run.
class PrintLock {
  public:
    // The attempt fails at once whoever holds the lock, another thread included. held_ remembers
    // the outcome, since unlocking a mutex that was not acquired here would be undefined.
    PrintLock() : held_(pthread_mutex_trylock(&g_print_lock) == 0) {}
    ~PrintLock() {
        if (held_)
            pthread_mutex_unlock(&g_print_lock);
    }
    PrintLock(const PrintLock&) = delete;
    PrintLock& operator=(const PrintLock&) = delete;

  private:
    bool held_;
};

void write_line_to_sinks(const char* line) {
    // Both the flag and the descriptor must be set, so a half-finished open or close falls through
    // to the other sink.
    if (Global_FileDebugPrintEnabled && g_debug_file >= 0)
        (void)write_text(g_debug_file, line);
    else
        (void)_HuxDebugPrintToDebugger(line);
}

void run_start_marker() { (void)hux::host().system(kStartMarkerCommand); }

} // namespace

HUX_STATUS _HuxMaskedDebugPrintImpl(UINT32 Mask, const char* Format, ...) {
    // One bit shared with either mask is enough to let the line through. This test comes first so
    // that a disabled print costs no time query, lock or formatting.
    if ((Mask & Global_DebugPrintMask) == 0 && (Mask & Global_SdkDebugPrintMask) == 0)
        return HUX_SUCCESS;

    const UINT64 ticks_per_ms = HuxGetTimeStampsPerMillisecond();
    PrintLock lock;

    char line[kLineBufferSize];
    int prefix;
    // Zero ticks per millisecond means there is no usable time base. The prefix then omits the
    // time, which also avoids a division by zero below.
    if (ticks_per_ms != 0) {
        const UINT64 now = HuxGetTimeStamp();
        if (!g_first_print_seen) {
            g_first_print_seen = true;
            g_first_print_time = now;
        }
        // Time counts from the first line printed with a time base, which therefore shows 00000.
        // The modulo keeps the field at five digits: 70000 ms prints as 04464.
        const UINT64 elapsed = (now - g_first_print_time) / ticks_per_ms;
        prefix = std::snprintf(line, sizeof(line), "%08x:%05u: ", Mask, static_cast<unsigned>(elapsed % 65536u));
    } else {
        prefix = std::snprintf(line, sizeof(line), "%08x: ", Mask);
    }
    va_list args;
    va_start(args, Format);
    // The prefix takes 16 characters with a time and 10 without, so 1008 or 1014 bytes remain for
    // the text and its terminator. Longer text is cut, and its closing newline goes with it.
    std::vsnprintf(line + prefix, sizeof(line) - static_cast<size_t>(prefix), Format, args);
    va_end(args);

    write_line_to_sinks(line);
    if (Global_SdkDebugPrintEnabled && g_sdk_file >= 0)
        (void)write_text(g_sdk_file, line);
    return HUX_SUCCESS;
}

// Unmasked variant: it depends on bit 0 of the main mask alone, adds no prefix and makes no SDK
// copy.
HUX_STATUS HuxDebugPrint(const char* Format, ...) {
    if ((Global_DebugPrintMask & 1u) == 0)
        return HUX_SUCCESS;
    PrintLock lock;
    char line[kLineBufferSize];
    va_list args;
    va_start(args, Format);
    std::vsnprintf(line, sizeof(line), Format, args);
    va_end(args);
    write_line_to_sinks(line);
    return HUX_SUCCESS;
}

HUX_STATUS HuxEnableDebugPrint(UINT32 Mask) {
    if ((Mask & 0x20000u) != 0 && !Global_FileDebugPrintEnabled)
        run_start_marker();
    Global_DebugPrintMask = Mask;
    // Setting a mask starts the stack afresh: earlier pushes are dropped and the new mask becomes
    // the bottom entry.
    Global_DebugMaskStackIndex = 0;
    Global_DebugMaskStack[0] = Mask;
    return HUX_SUCCESS;
}

UINT32 HuxGetCurrentDebugPrintMask(void) { return Global_DebugPrintMask; }

HUX_STATUS HuxDebugPrintPushMask(UINT32 Mask) {
    // The highest valid index is the depth minus one. With a depth of 16, a push from index 14
    // fills entry 15 and the next one is refused, leaving the mask unchanged.
    if (Global_DebugMaskStackIndex > HUX_DEBUG_STACK_DEPTH - 2)
        return HUX_OS_DEBUG_STACK_FULL;
    Global_DebugMaskStackIndex++;
    Global_DebugMaskStack[Global_DebugMaskStackIndex] = Mask;
    Global_DebugPrintMask = Mask;
    return HUX_SUCCESS;
}

// Returns the mask that was in force before the call, not the restored one. At the bottom entry
// nothing is removed and the mask stays.
UINT32 HuxDebugPrintPopMask(void) {
    const UINT32 current = Global_DebugPrintMask;
    if (Global_DebugMaskStackIndex > 0) {
        Global_DebugMaskStackIndex--;
        Global_DebugPrintMask = Global_DebugMaskStack[Global_DebugMaskStackIndex];
    }
    return current;
}

HUX_STATUS HuxDebugPrintCheckAndPushMask(UINT32 Required, UINT32 Mask, UINT32* Index, BOOLEAN Merge) {
    if (Index == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 top = Global_DebugMaskStack[Global_DebugMaskStackIndex];
    // All Required bits must be set in the top entry. If not, the call still succeeds but pushes
    // nothing and leaves *Index untouched, so the caller should give it a value beforehand.
    if ((top & Required) != Required)
        return HUX_SUCCESS;
    // Merging adds to the current mask: 0x400 pushed over 0x200 puts 0x600 in force.
    if (Merge)
        Mask |= Global_DebugPrintMask;
    const HUX_STATUS status = HuxDebugPrintPushMask(Mask);
    *Index = Global_DebugMaskStackIndex;
    return status;
}

UINT32 HuxDebugPrintCheckAndPopMask(UINT32 Required, UINT32 Index) {
    // An index above the top names an entry that has already been popped. A return of 0 can mean
    // that nothing was popped or that the popped mask was 0.
    if (Index > Global_DebugMaskStackIndex)
        return 0;
    if ((Global_DebugMaskStack[Index] & Required) != Required)
        return 0;
    return HuxDebugPrintPopMask();
}

HUX_STATUS HuxDebugPrintOpenFile(const char* Path) {
    if (Path == nullptr || Global_FileDebugPrintEnabled)
        return HUX_RESOURCE_UNAVAILABLE;
    // The SDK copy is shut down before the debug file is opened, and it stays off even if that
    // open then fails.
    if (Global_SdkDebugPrintEnabled) {
        (void)_HuxSdkDebugPrintCloseFile();
        Global_SdkDebugPrintEnabled = 0;
        Global_SdkDebugPrintMask = 0;
    }
    const int fd = open_append(Path);
    if (fd < 0)
        return HUX_RESOURCE_UNAVAILABLE;
    // The descriptor is stored before the flag is raised, because a line is sent to the file only
    // when both are set.
    g_debug_file = fd;
    Global_FileDebugPrintEnabled = 1;
    (void)write_text(fd, kOpenBanner);
    return HUX_SUCCESS;
}

HUX_STATUS HuxDebugPrintCloseFile(void) {
    if (g_debug_file >= 0) {
        (void)write_text(g_debug_file, kCloseBanner);
        (void)hux::host().close(g_debug_file);
        g_debug_file = -1;
    }
    Global_FileDebugPrintEnabled = 0;
    return HUX_SUCCESS;
}

BOOLEAN HuxIsDebugFileOpen(void) { return Global_FileDebugPrintEnabled ? TRUE : FALSE; }

HUX_STATUS HuxSendDebuggerMessagesToSyslog(BOOLEAN Flag) {
    Global_DebugPrintToSyslog = Flag ? 1 : 0;
    return HUX_SUCCESS;
}

// Sets the mask and the flag but opens no file. Copies start once _HuxSdkDebugPrintOpenFile has
// also succeeded.
HUX_STATUS _HuxEnableSdkDebugPrint(UINT32 Mask) {
    Global_SdkDebugPrintMask = Mask;
    if ((Mask & 0x20000u) != 0)
        run_start_marker();
    Global_SdkDebugPrintEnabled = 1;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSdkDebugPrintOpenFile(void) {
    if (g_sdk_file >= 0)
        return HUX_RESOURCE_UNAVAILABLE;
    // The path is relative, so the file appears in the process's current directory.
    const int fd = open_append(kSdkLogPath);
    if (fd < 0)
        return HUX_RESOURCE_UNAVAILABLE;
    g_sdk_file = fd;
    (void)write_text(fd, kOpenBanner);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSdkDebugPrintCloseFile(void) {
    if (g_sdk_file >= 0) {
        (void)write_text(g_sdk_file, kCloseBanner);
        (void)hux::host().close(g_sdk_file);
        g_sdk_file = -1;
    }
    return HUX_SUCCESS;
}

HUX_STATUS HuxDebugPrintSupport(UINT32* Out) {
    if (Out != nullptr)
        *Out = 27;
    return HUX_SUCCESS;
}

BOOLEAN _HuxCheckSystemVariableForDebugMask(UINT32* Mask) {
    const char* value = hux::host().getenv("VORL_DEBUG_LOG");
    if (value == nullptr)
        return FALSE;
    UINT32 result = 0;
    // Accepts exactly ten characters, the prefix and eight digits: "0x00020001" gives 0x20001,
    // while "0x20001" is refused.
    if (std::strlen(value) == 10 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        for (int i = 0; i < 8; ++i) {
            const char c = value[2 + i];
            UINT32 digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<UINT32>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<UINT32>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<UINT32>(c - 'A' + 10);
            // The first digit is shifted by 28 bits and the last by 0.
            result |= digit << (4 * (7 - i));
        }
    }
    // Zero doubles as the mark of failure, so "0x00000000" is refused as well.
    if (result != 0) {
        if (Mask != nullptr)
            *Mask = result;
        return TRUE;
    }
    (void)_HuxDebugPrintToDebugger(
        "Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n");
    return FALSE;
}

HUX_STATUS _HuxDebugPrintToDebugger(const char* Text) {
    if (Global_DebugPrintToSyslog) {
        char line[kLineBufferSize];
        // Works on a copy because the caller's text is constant and the newline at its end has to
        // go; a syslog entry is a line already.
        std::snprintf(line, sizeof(line), "%s", Text);
        const size_t length = std::strlen(line);
        if (length > 0 && line[length - 1] == '\n')
            line[length - 1] = '\0';
        hux::host().openlog("VORL", LOG_CONS, LOG_USER);
        hux::host().syslog(LOG_ERR, line);
        hux::host().closelog();
        return HUX_SUCCESS;
    }
    // Opened on first use and kept open for later lines. After a failed open the descriptor is
    // still negative, so the next line tries again.
    if (g_driver_log < 0) {
        g_driver_log = open_append(kDriverLogPath);
        if (g_driver_log < 0)
            return HUX_OS_DEBUG_PRINT_FAILED;
    }
    return write_text(g_driver_log, Text) ? HUX_SUCCESS : HUX_OS_DEBUG_PRINT_FAILED;
}

// Test support: forget every sink and mask so the next test starts as a new
// process would. The descriptors belonged to the host being replaced.
void _HuxResetDebugPrintState(void) {
    // The descriptors are forgotten without being closed, since closing these numbers through
    // another host could hit unrelated files.
    g_debug_file = g_sdk_file = g_driver_log = -1;
    g_first_print_time = 0;
    g_first_print_seen = false;
    Global_DebugPrintMask = 0;
    Global_SdkDebugPrintMask = 0;
    Global_DebugMaskStackIndex = 0;
    std::memset(Global_DebugMaskStack, 0, sizeof(Global_DebugMaskStack));
    Global_FileDebugPrintEnabled = 0;
    Global_SdkDebugPrintEnabled = 0;
    Global_DebugPrintToSyslog = 0;
}
