// Library start and stop on the simulated host: what is printed, what is
// answered, which shell commands are asked for, which driver checks run.
#include <fcntl.h>
#include <functional>

#include "os/huxioctllib.h"
#include "tests/support/sim_fixture.h"

namespace {

using hux_test::SimHostTest;
using sim::SimDriver;

// The output is thrown away, so only the exit status counts: grep ends with 0 when the line is
// found. The tests compare commands as whole strings, so a change in spacing or redirection in the
// library must be repeated here.
constexpr const char kDmesg[] = "dmesg | grep \"DMAR: IOMMU enabled\" > /dev/null 2>&1";
// The directory holds the simulated kernel's release, so a case that changes the release or the
// distribution expects a different command.
constexpr const char kInsmodPath[] = "insmod /lib/modules/5.10.0-sim/kernel/drivers/net/kelvadrv.ko 2> /dev/null";
constexpr const char kModprobe[] = "modprobe kelvadrv 2> /dev/null";
// This makes a character device with major 245 and minor 0. The library takes the major from
// /proc/devices, so 245 has to agree with what the simulated driver registers there.
constexpr const char kMknod[] = "mknod /dev/hux c 245 0";

struct StartupCase {
    const char* name;
    // Runs before the driver is installed, so what it writes to the setup takes effect. It can
    // change the host and the driver object directly as well.
    std::function<void(sim::SimHost&, SimDriver&, SimDriver::Setup&)> arrange;
    HUX_STATUS result;
    const char* console;
    std::vector<std::string> commands;
    bool driverless;
    // In this table the version request is sent only in the rows where a node had to be made and
    // the connection then worked. A node that opens at once, or right after insmod, goes without
    // it.
    bool version_checked;
    // Only the rows refused for their machine name set this to false, because that refusal comes
    // before the tables are cleared. The later refusals, such as the one for a user who is not
    // root, find them already cleared.
    bool cleared = true;
};

// GoogleTest finds this overload by its name and argument type, and prints the case name in
// failure messages where it would otherwise dump the bytes of the struct.
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

class StartupTable : public SimHostTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupTable, PrintsAnswersAndRunsExactly) {
    const StartupCase& c = GetParam();
    SimDriver::Setup setup;
    // The order matters: the case adjusts the setup, the driver is installed from it, and only
    // then does the library start.
    c.arrange(host, *driver, setup);
    InstallDriver(setup);
    // A sentinel in a table that start-up clears.
    Global_SubstDeviceTable[0].DeviceId = 0x1234;

    testing::internal::CaptureStdout();
    const HUX_STATUS status = Start();
    // The capture ends before the first check, because GoogleTest writes its failures to standard
    // output and they would be swallowed too.
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, c.result);
    EXPECT_EQ(console, c.console);
    // The whole list is compared, so an extra, missing or reordered command fails the case. A row
    // without kDmesg thus also proves that the IOMMU was not looked for.
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(Global_VorlDriverLessMode, c.driverless ? 1 : 0);
    EXPECT_EQ(driver->count(HUX_IOCTL_DRIVER_SERVICES, HUX_DRV_FN_VERSION) != 0, c.version_checked);
    EXPECT_TRUE(driver->protocol_errors().empty());
    // The sentinel survives only when start-up is refused before it clears the tables; otherwise
    // the entry must be back at 0.
    EXPECT_EQ(Global_SubstDeviceTable[0].DeviceId, c.cleared ? 0 : 0x1234);
}

// Only the driver is taken away. The node and the module file remain, so a single insmod is enough
// to connect.
void not_loaded(sim::SimHost&, SimDriver&, SimDriver::Setup& s) { s.loaded = false; }

// clang-format off
const StartupCase kCases[] = {
    {"x86_64_refused",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_uname("x86_64", "5.10.0-sim"); },
     0xC86A800Fu, "Attempt to Load on Incorrect OS\n", {}, false, false, false},
    {"ia64_refused",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_uname("ia64", "5.10.0-sim"); },
     0xC86A800Fu, "Attempt to Load on Incorrect OS\n", {}, false, false, false},
    {"ppc_refused",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_uname("ppc", "5.10.0-sim"); },
     0xC86A800Fu, "Attempt to Load on Incorrect OS\n", {}, false, false, false},
    {"ppc64le_is_not_ppc64",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_uname("ppc64le", "5.10.0-sim"); },
     0, "", {kDmesg}, false, false},
    {"not_root",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_uid(1000); },
     0xC86A8009u, "Insufficient security to access the HUX APIs\n", {kDmesg}, false, false},
    {"driver_reachable_at_once", [](sim::SimHost&, SimDriver&, SimDriver::Setup&) {}, 0, "",
     {kDmesg}, false, false},
    {"module_loaded_by_path", not_loaded, 0, "", {kInsmodPath, kDmesg}, false, false},
    {"module_loaded_by_vunt_path",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup& s) {
         s.loaded = false;
         // The third argument changes the place where the module is looked for: its file then lies
         // in a kelvadrv directory of its own below drivers/net.
         h.set_uname("i686", "5.10.0-sim", "VUNT");
     },
     0, "",
     {"insmod /lib/modules/5.10.0-sim/kernel/drivers/net/kelvadrv/kelvadrv.ko 2> /dev/null",
      kDmesg},
     false, false},
    {"module_loaded_by_name_on_2_4",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup& s) {
         s.loaded = false;
         // For a 2.4 release insmod gets the bare module name and extra flags in place of a path
         // with .ko at its end.
         h.set_uname("i686", "2.4.21-smp");
     },
     0, "", {"insmod -f -k -s kelvadrv 2> /dev/null", kDmesg}, false, false},
    {"node_created_from_proc_devices",
     [](sim::SimHost&, SimDriver&, SimDriver::Setup& s) {
         s.loaded = false;
         // With no node the open still fails after insmod has worked, so the library makes the
         // node itself and then checks the version.
         s.node_present = false;
     },
     0, "", {kInsmodPath, kMknod, kDmesg}, false, true},
    {"modprobe_fallback",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         // insmod finds no module file; modprobe still knows the module.
         h.on_command("insmod ", [](const std::string&) { return 1; });
     },
     0, "", {kInsmodPath, kModprobe, kMknod, kDmesg}, false, true},
    {"driverless_after_four_attempts",
     [](sim::SimHost&, SimDriver&, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         // Nothing can load the driver, so no major is known and mknod is never tried. Start still
         // answers 0, and callers have to look at Global_VorlDriverLessMode to learn that there is
         // no driver.
         s.module_installed = false;
     },
     0, "", {kInsmodPath, kModprobe}, true, false},
    {"version_1_1_9_0_accepted",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         d.version = "1.1.9.0";
     },
     0, "", {kInsmodPath, kMknod, kDmesg}, false, true},
    {"version_1_1_0_accepted",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         // Three fields are enough; the fourth may be absent.
         d.version = "1.1.0";
     },
     0, "", {kInsmodPath, kMknod, kDmesg}, false, true},
    {"version_1_2_5_6_refused",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         // The second field has to be 1. A higher one is refused and not taken as a newer,
         // compatible driver.
         d.version = "1.2.5.6";
     },
     0xC86A2017u, "Driver version do not match, please reinstall driver\n",
     {kInsmodPath, kMknod, kDmesg}, false, true},
    {"version_1_1_refused",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         // Two fields alone are refused although both numbers are right, so something must follow
         // the second one.
         d.version = "1.1";
     },
     0xC86A2017u, "Driver version do not match, please reinstall driver\n",
     {kInsmodPath, kMknod, kDmesg}, false, true},
    {"version_1_10_5_6_refused",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         // This guards against comparing only the first characters: 1.10 begins with 1.1 but has
         // 10 as its second field, and must be refused.
         d.version = "1.10.5.6";
     },
     0xC86A2017u, "Driver version do not match, please reinstall driver\n",
     {kInsmodPath, kMknod, kDmesg}, false, true},
    {"version_request_unanswered",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         // The result code is the same as for a version that does not match, so only the printed
         // text tells the two apart.
         d.version = "";
     },
     0xC86A2017u, "Could not get Hux driver version , reinstall driver\n",
     {kInsmodPath, kMknod, kDmesg}, false, true},
    {"run_domain_2_refused",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         // The version has already been accepted when this is asked. The refusal shares its code
         // with the one for an incorrect operating system, and dmesg still runs, so the mapping is
         // decided even for a start that fails.
         d.run_domain = 2;
     },
     0xC86A800Fu, "Unprivileged XEN guests (DomU) are not supported.\n",
     {kInsmodPath, kMknod, kDmesg}, false, true},
    {"run_domain_1_passes_silently",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         d.run_domain = 1;
     },
     0, "", {kInsmodPath, kMknod, kDmesg}, false, true},
    {"run_domain_request_fails",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         // A failed request is not read as some domain number: it refuses the start with the code
         // of the version failures, not the one for domain 2.
         d.run_domain_fails = true;
     },
     0xC86A2017u, "Could not get kernel run domain info, reinstall driver\n",
     {kInsmodPath, kMknod, kDmesg}, false, true},
    {"wrong_major_node_ends_driverless",
     [](sim::SimHost&, SimDriver&, SimDriver::Setup& s) {
         // The node is there but made with a wrong major number: it cannot
         // be opened, /proc/devices names the right one, and mknod cannot
         // replace an existing node.
         s.loaded = false;
         // Each reading of the major leads to a mknod that fails, one after insmod and one after
         // modprobe. With all attempts used up the start ends without a driver, so dmesg is not
         // run.
         s.node_major = 99;
     },
     0, "", {kInsmodPath, kMknod, kModprobe, kMknod}, true, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, StartupTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimHostTest, ModprobeReadingWithoutMajorReusesTheEarlierOne) {
    SimDriver::Setup setup;
    // The driver counts as loaded, yet the first command is still insmod, because the library goes
    // by whether the node opens and not by the module's state.
    setup.loaded = true;
    setup.node_major = 99; // the node cannot be opened
    InstallDriver(setup);
    // modprobe takes the module away, so its reading finds no " hux" line.
    host.on_command("modprobe", [this](const std::string&) {
        driver->unload();
        return 0;
    });
    ASSERT_EQ(Start(), 0u);
    // The second mknod still names 245. That number can only come from the reading after insmod,
    // as the driver is gone from /proc/devices by then.
    EXPECT_EQ(Commands(), (std::vector<std::string>{kInsmodPath, kMknod, kModprobe, kMknod}));
    EXPECT_EQ(Global_VorlDriverLessMode, 1);
}

TEST_F(SimHostTest, NodeThatOpensIsNotRemade) {
    SimDriver::Setup setup;
    setup.loaded = false;
    InstallDriver(setup);
    // The first two connection attempts fail; then the node opens.
    int opens = 0;
    // The counter rises before the comparison, so opens 1 and 2 fail with ENXIO and the third
    // succeeds.
    host.node("/dev/hux")->open_check = [&opens]() { return ++opens <= 2 ? ENXIO : 0; };
    host.on_command("insmod ", [](const std::string&) { return 1; });
    ASSERT_EQ(Start(), 0u);
    // No mknod appears although two attempts failed: the node is tried again before it is made,
    // and opening it is enough. The version is still checked once on this path.
    EXPECT_EQ(Commands(), (std::vector<std::string>{kInsmodPath, kDmesg}));
    EXPECT_EQ(driver->count(HUX_IOCTL_DRIVER_SERVICES, HUX_DRV_FN_VERSION), 1u);
}

TEST_F(SimHostTest, BadDescriptorExplainsTheNodeOnEveryAttempt) {
    SimDriver::Setup setup;
    setup.node_major = 99;
    // The errno decides whether the explanation is printed. The other case with major 99 leaves it
    // at its default and expects an empty console.
    setup.bad_node_errno = EBADF;
    InstallDriver(setup);
    testing::internal::CaptureStdout();
    ASSERT_EQ(Start(), 0u);
    const std::string console = testing::internal::GetCapturedStdout();
    std::string expected;
    // Four connection attempts are made in all, and each prints both lines, so the text appears
    // four times before the library goes on without a driver.
    for (int attempt = 0; attempt < 4; ++attempt)
        expected += "Error, the device /dev/hux is not set up correctly. Perhaps the MAJOR\n"
                    "used to mknod the device is not the same as in /proc/devices\n";
    EXPECT_EQ(console, expected);
    EXPECT_EQ(Global_VorlDriverLessMode, 1);
}

TEST_F(SimHostTest, ConnectionTakesOneDriverReference) {
    InstallDriver();
    ASSERT_EQ(Start(), 0u);
    // Failed or repeated connections must not leave extra references behind: a count above 1 here
    // would keep Stop from seeing itself as the last user.
    EXPECT_EQ(driver->references(), 1u);
    EXPECT_NE(Global_HuxDeviceFileDescriptor, -1);
}

// ---- the mapping decision ------------------------------------------------------

struct MappingCase {
    const char* name;
    // Runs before InstallDriver, like its counterpart in the start-up table.
    std::function<void(sim::SimHost&, SimDriver&, SimDriver::Setup&)> arrange;
    UINT8 can_map;
    const char* mapped_node; // which node the mapping descriptor is, or nullptr
    bool dmesg_run;
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class MappingTable : public SimHostTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(MappingTable, DecidesOnceAtStart) {
    const MappingCase& c = GetParam();
    SimDriver::Setup setup;
    c.arrange(host, *driver, setup);
    InstallDriver(setup);
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(Global_CanMapUserSpace, c.can_map);
    const auto commands = Commands();
    // True requires exactly one run. The IOMMU is not looked for when the mapping is already ruled
    // out, by MAP_USER_MODE being exactly 0 or by a Xen kernel of release 3.15, nor when there is
    // no driver.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string(kDmesg)) == 1, c.dmesg_run);
    if (c.mapped_node == nullptr) {
        // Zero marks the absence of a mapping descriptor here, unlike
        // Global_HuxDeviceFileDescriptor, which uses -1. The two must not be tested in the same
        // way.
        EXPECT_EQ(Global_DevMemFilePtr, 0);
    } else {
        EXPECT_GT(Global_DevMemFilePtr, 0);
        // The probe of /dev/hux maps one byte at offset 0; /dev/mem is not
        // probed.
        const bool probed =
            !host.mmap_log().empty() && host.mmap_log()[0].length == 1 && host.mmap_log()[0].offset == 0;
        // Only the first entry of the log is examined, so the probe has to come before every other
        // mapping.
        EXPECT_EQ(probed, std::string(c.mapped_node) == "/dev/hux");
    }
}

// clang-format off
const MappingCase kMappingCases[] = {
    {"driver_node_mapped", [](sim::SimHost&, SimDriver&, SimDriver::Setup&) {}, 1, "/dev/hux",
     true},
    {"map_user_mode_0_forbids",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_env("MAP_USER_MODE", "0"); }, 0,
     nullptr, false},
    {"map_user_mode_00_does_not",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_env("MAP_USER_MODE", "00"); }, 1,
     "/dev/hux", true},
    {"map_user_mode_0_space_does_not",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_env("MAP_USER_MODE", "0 "); }, 1,
     "/dev/hux", true},
    {"map_user_mode_empty_does_not",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_env("MAP_USER_MODE", ""); }, 1,
     "/dev/hux", true},
    {"iommu_active",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) {
         // Only the part from DMAR onwards is searched for, so the time in front of it does not
         // matter.
         h.kernel_messages() = "[    0.1] DMAR: IOMMU enabled\n";
     },
     0, nullptr, true},
    {"shell_missing_counts_as_iommu",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) {
         // 127 is the shell's status for a command it cannot find. It rules mapping out just as a
         // found line does, so a check that could not run is not taken to mean that no IOMMU is
         // active.
         h.on_command("dmesg", [](const std::string&) { return 127; });
     },
     0, nullptr, true},
    {"old_xen_kernel",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_uname("i686", "3.15.0-xen"); }, 0,
     nullptr, false},
    {"new_xen_kernel",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup&) { h.set_uname("i686", "3.16.0-Xen"); }, 1,
     "/dev/hux", true},
    {"node_mapping_fails",
     [](sim::SimHost&, SimDriver& d, SimDriver::Setup&) { d.mmap_fails = true; }, 0, nullptr,
     true},
    {"driverless_uses_dev_mem",
     [](sim::SimHost& h, SimDriver&, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         s.module_installed = false;
         // Without a driver the mapping falls back to this file if it exists. The next case leaves
         // it out and ends with no mapping.
         h.add_file("/dev/mem");
     },
     1, "/dev/mem", false},
    {"driverless_without_dev_mem",
     [](sim::SimHost&, SimDriver&, SimDriver::Setup& s) {
         s.loaded = false;
         s.node_present = false;
         s.module_installed = false;
     },
     0, nullptr, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, MappingTable, ::testing::ValuesIn(kMappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimHostTest, NonRootRunStillClearsAndDecidesMapping) {
    InstallDriver();
    host.set_uid(500);
    // This row stands in for leftovers of an earlier run and shows below that clearing comes
    // before the check for root.
    Global_LinuxDmaPciMemoryTable[7].Used = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Start(), 0xC86A8009u);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(Global_LinuxDmaPciMemoryTable[7].Used, 0u);
    // The mapping is decided although the start is refused, so Global_CanMapUserSpace says nothing
    // about whether the library started.
    EXPECT_EQ(Global_CanMapUserSpace, 1);
    EXPECT_EQ(Global_HuxDeviceFileDescriptor, -1);
    EXPECT_EQ(driver->references(), 0u);
}

// ---- stop ------------------------------------------------------------------------

TEST_F(SimHostTest, LastUserUnloadsTheDriver) {
    InstallDriver();
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(Stop(), 0u);
    EXPECT_EQ(driver->references(), 0u);
    EXPECT_FALSE(host.exists("/dev/hux"));
    // The module is removed once no reference is left, after the node has gone.
    EXPECT_EQ(host.deleted_modules(), std::vector<std::string>{"kelvadrv"});
    EXPECT_FALSE(driver->loaded());
    EXPECT_EQ(Global_CanMapUserSpace, 0);
    EXPECT_EQ(Global_DevMemFilePtr, 0);
    // Both the driver's descriptor and the one used for mapping have to be closed; a leak of
    // either would show up here.
    EXPECT_EQ(host.open_descriptors(), 0u);
}

TEST_F(SimHostTest, OtherUsersKeepTheDriver) {
    InstallDriver();
    // These references belong to other processes, so the library is not the last user when it
    // stops, and neither the node nor the module may be removed.
    driver->other_users = 2;
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(Stop(), 0u);
    EXPECT_TRUE(host.exists("/dev/hux"));
    EXPECT_TRUE(host.deleted_modules().empty());
    // In this case the descriptor variable is still set after Stop, so it can't serve as a sign
    // that the library is stopped.
    EXPECT_NE(Global_HuxDeviceFileDescriptor, -1);
}

TEST_F(SimHostTest, StopStepsFailInOrder) {
    InstallDriver();
    ASSERT_EQ(Start(), 0u);
    // The mask has to be set before Stop, or the message about the failed unlink would not reach
    // the log that is searched below.
    HuxEnableDebugPrint(0x200);
    // The node vanishes underneath: unlink fails, the module stays loaded.
    host.remove("/dev/hux");
    // The node is removed before the module, and the first failure ends the sequence: the error
    // comes back and the module deletion is not attempted.
    EXPECT_EQ(Stop(), 0xC86A8001u);
    EXPECT_TRUE(host.deleted_modules().empty());
    EXPECT_NE(host.file_content("/var/log/kelvadrv.log").find("Unlink failed: No such file or directory\n"),
              std::string::npos);
}

TEST_F(SimHostTest, DriverlessStopSendsNothing) {
    SimDriver::Setup setup;
    setup.loaded = false;
    setup.node_present = false;
    setup.module_installed = false;
    InstallDriver(setup);
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(Stop(), 0u);
    // Nothing was cleared in between, so this covers the start as well as the stop: without a node
    // no request is sent at all.
    EXPECT_TRUE(driver->requests().empty());
    EXPECT_TRUE(host.deleted_modules().empty());
}

TEST_F(SimHostTest, StopClosesTheDebugFile) {
    InstallDriver();
    ASSERT_EQ(Start(), 0u);
    ASSERT_EQ(HuxDebugPrintOpenFile("/tmp/debug.log"), 0u);
    EXPECT_EQ(Stop(), 0u);
    // The second line is written by Stop itself, which ends the file with its closing line before
    // letting go of it.
    EXPECT_EQ(host.file_content("/tmp/debug.log"), "-------------Opening debuglog file-------------\n"
                                                   "-------------Closing debuglog file-------------\n");
    EXPECT_FALSE(HuxIsDebugFileOpen());
}

TEST_F(SimHostTest, DebugMaskFromTheEnvironmentAtStart) {
    InstallDriver();
    host.set_env("VORL_DEBUG_LOG", "0x00004200");
    ASSERT_EQ(Start(), 0u);
    // The value is read as hexadecimal with its 0x prefix and leading zeros, so 0x00004200 becomes
    // 0x4200.
    EXPECT_EQ(HuxGetCurrentDebugPrintMask(), 0x4200u);
    const std::string log = host.file_content("/var/log/kelvadrv.log");
    EXPECT_NE(log.find("Debug print enabled by system variable\n"), std::string::npos);
    // This message comes from the mapping decision during start-up, so the mask must be taken from
    // the environment before that decision is made.
    EXPECT_NE(log.find("Memory mapping supported - /dev/hux\n"), std::string::npos);
}

TEST_F(SimHostTest, TargetOperatingSystemAlwaysReportsFour) {
    UINT32 out = 0;
    host.set_uname("x86_64", "6.1");
    EXPECT_FALSE(HuxIsTargetOperatingSystem(&out));
    EXPECT_EQ(out, 4u);
    // Reset so that the second check cannot pass on the 4 left by the first call. The output is
    // written whether the answer is true or false, so callers must go by the return value.
    out = 0;
    host.set_uname("i686", "6.1");
    EXPECT_TRUE(HuxIsTargetOperatingSystem(&out));
    EXPECT_EQ(out, 4u);
}

} // namespace
