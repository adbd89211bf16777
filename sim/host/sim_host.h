// The simulated host: a small virtual file tree with a descriptor table,
// settable process facts (uname, user id, environment), a log of every shell
// command asked for with scripted effects, a virtual clock, the interval
// timer driven by that clock, a captured system log, and the process view of
// simulated device memory.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unordered_set>
#include <vector>

#include "fault_plan.h"
#include "linux/library/hux_host.h"
#include "sim_physical.h"

namespace sim {

class SimHost;

// What an open descriptor reaches. Regular files, the driver node, the
// physical-memory device, sysfs attributes and sockets implement it.
class SimFile {
  public:
    virtual ~SimFile() = default;
    virtual ssize_t pread(void* buffer, size_t count, uint64_t offset);
    virtual ssize_t pwrite(const void* buffer, size_t count, uint64_t offset);
    virtual int64_t size();
    virtual int ioctl(unsigned long request, void* argument);
    // Maps length bytes at offset into the process; MAP_FAILED with errno on
    // failure.
    virtual void* mmap(SimHost& host, size_t length, uint64_t offset);
    // Whether writes always go to the end (appending log files).
    virtual bool appends() const { return false; }
};

// A regular file with its bytes in memory.
class MemoryFile : public SimFile {
  public:
    explicit MemoryFile(std::string content = {}) : content_(std::move(content)) {}
    ssize_t pread(void* buffer, size_t count, uint64_t offset) override;
    ssize_t pwrite(const void* buffer, size_t count, uint64_t offset) override;
    int64_t size() override { return static_cast<int64_t>(content_.size()); }
    std::string& content() { return content_; }

  private:
    std::string content_;
};

struct SimNode {
    enum class Kind { File, Directory, Link } kind = Kind::File;
    std::shared_ptr<SimFile> file;   // File
    std::string target;              // Link
    int open_errno = 0;              // non-zero: every open fails with it
    std::function<int()> open_check; // decides at open time: 0 or an errno
    bool readable = true;
    bool writable = true;
};

struct CommandRecord {
    std::string command;
    int status;
};

class SimHost final : public hux::Host {
  public:
    SimHost();
    ~SimHost() override;

    // ---- set-up ----------------------------------------------------------
    void set_uname(const std::string& machine, const std::string& release, const std::string& nodename = "simhost");
    void set_uid(uid_t uid) { uid_ = uid; }
    void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
    void unset_env(const std::string& name) { env_.erase(name); }

    // Files and directories of the virtual tree.
    std::shared_ptr<MemoryFile> add_file(const std::string& path, const std::string& content = {});
    void add_node(const std::string& path, std::shared_ptr<SimFile> file);
    void add_directory(const std::string& path);
    void add_link(const std::string& path, const std::string& target);
    void remove(const std::string& path);
    bool exists(const std::string& path) const;
    SimNode* node(const std::string& path);
    // Contents of a regular file (empty when missing).
    std::string file_content(const std::string& path) const;

    // Shell commands: the most recently added rule whose prefix begins the
    // command decides its effect and exit status; unmatched commands answer
    // the default status.
    using CommandEffect = std::function<int(const std::string& command)>;
    void on_command(const std::string& prefix, CommandEffect effect);
    // A rule that every later rule overrides (the platform's own behaviour).
    void add_default_command(const std::string& prefix, CommandEffect effect);
    void set_default_command_status(int status) { default_command_status_ = status; }
    const std::vector<CommandRecord>& commands() const { return commands_; }
    void clear_commands() { commands_.clear(); }

    using ModuleEffect = std::function<int(const std::string& name)>;
    void on_delete_module(ModuleEffect effect) { delete_module_effect_ = std::move(effect); }
    const std::vector<std::string>& deleted_modules() const { return deleted_modules_; }

    // The kernel's message log, which "dmesg" prints (a grep through it
    // answers 0 when the pattern is there, 1 when not).
    std::string& kernel_messages() { return kernel_messages_; }

    // Every mmap asked of a descriptor, and every munmap.
    struct MapRecord {
        size_t length;
        uint64_t offset;
        void* address;
    };
    const std::vector<MapRecord>& mmap_log() const { return mmap_log_; }
    const std::vector<MapRecord>& munmap_log() const { return munmap_log_; }
    // Fault: the next `count` mmaps of a descriptor at physical offset
    // `physical` fail with EINVAL (logged with a null address).
    void refuse_mmap_at(uint64_t physical, unsigned count = 1) { refused_maps_[physical] += count; }
    void set_cpu_count(long count) { cpu_count_ = count; }
    bool timer_armed_without_handler() const { return armed_without_handler_; }

    // ---- virtual time ----------------------------------------------------
    uint64_t now_ns() const { return now_ns_; }
    // Moves the clock on, firing the interval timer when it comes due, then
    // the scheduled events that came due.
    void advance_ns(uint64_t nanoseconds);
    // A one-shot event at a time in virtual time: a model whose work ends
    // after a delay schedules its end; it runs on the thread that moved the
    // clock past the time, before that call returns.
    void schedule_at(uint64_t due_ns, std::function<void()> event) { events_.emplace(due_ns, std::move(event)); }
    size_t scheduled_events() const { return events_.size(); }
    void set_clock_read_cost_ns(uint64_t ns) { read_cost_ns_ = ns; }
    void fail_clock(bool monotonic, bool realtime);
    uint64_t timer_fired_count() const { return timer_fired_; }
    const struct itimerval& itimer() const { return itimer_; }
    hux::SignalHandler signal_handler(int signal) const;
    void fail_setitimer(bool fail) { fail_setitimer_ = fail; }

    // ---- system log -----------------------------------------------------------
    const std::vector<std::string>& syslog_lines() const { return syslog_; }
    const std::string& syslog_ident() const { return syslog_ident_; }

    // ---- device memory ------------------------------------------------------------
    PhysicalMemory& physical() { return physical_; }
    // Maps a physical range into the process: RAM comes back as its backing
    // store, device windows as a reserved range whose accesses go through
    // load/store to the device model.
    void* map_physical(size_t length, uint64_t physical);
    // Resolves a token or a 32-bit address from the driver protocol back to
    // a process pointer.
    void* resolve_user_address(uint32_t address) const;
    // Counts of load/store calls on device windows.
    uint64_t device_accesses() const { return device_accesses_; }
    // Virtual time one device access takes (0 by default): a loop that polls
    // a device with no delay of its own then still sees time pass, so a
    // timer can end it. Accesses through the mapped windows and the driver
    // stand-in's register requests are charged; a model reached some other
    // way charges its own with charge_device_access().
    void set_device_access_cost_ns(uint64_t ns) { device_access_cost_ns_ = ns; }
    uint64_t device_access_cost_ns() const { return device_access_cost_ns_; }
    void charge_device_access() {
        if (device_access_cost_ns_ != 0)
            advance_ns(device_access_cost_ns_);
    }
    size_t open_descriptors() const { return fds_.size(); }
    // The library's heap blocks allocated through this host and not yet
    // released (each allocation is a step of the fault plan).
    size_t live_blocks() const { return blocks_.size(); }
    int mapped_windows() const { return static_cast<int>(windows_.size()); }

    // ---- hux::Host --------------------------------------------------------------
    int uname(struct utsname* out) override;
    uid_t getuid() override { return uid_; }
    const char* getenv(const char* name) override;
    int system(const char* command) override;
    int delete_module(const char* name, unsigned flags) override;
    long sysconf(int name) override;
    int open(const char* path, int flags, mode_t mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buffer, size_t count) override;
    ssize_t write(int fd, const void* buffer, size_t count) override;
    ssize_t pread(int fd, void* buffer, size_t count, off64_t offset) override;
    ssize_t pwrite(int fd, const void* buffer, size_t count, off64_t offset) override;
    off64_t file_size(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void* mmap(void* address, size_t length, int protection, int flags, int fd, off64_t offset) override;
    int munmap(void* address, size_t length) override;
    int unlink(const char* path) override;
    int list_directory(const char* path, std::vector<hux::DirEntry>& entries) override;
    ssize_t readlink(const char* path, char* buffer, size_t size) override;
    int socket(int domain, int type, int protocol) override;
    int clock_gettime(clockid_t clock, struct timespec* out) override;
    int nanosleep(const struct timespec* request) override;
    int setitimer(int which, const struct itimerval* value, struct itimerval* old) override;
    int set_signal_handler(int signal, hux::SignalHandler handler) override;
    void openlog(const char* ident, int option, int facility) override;
    void syslog(int priority, const char* text) override;
    void closelog() override {}
    uint8_t load8(const void* address) override;
    uint16_t load16(const void* address) override;
    uint32_t load32(const void* address) override;
    uint64_t load64(const void* address) override;
    void store8(void* address, uint8_t value) override;
    void store16(void* address, uint16_t value) override;
    void store32(void* address, uint32_t value) override;
    void store64(void* address, uint64_t value) override;
    uint32_t user_address32(const void* address) override;
    void* allocate(size_t size) override;
    void release(void* block) override;

    // Factory for the datagram sockets handed out by socket(); a factory that
    // answers nullptr makes socket() fail with EMFILE.
    using SocketFactory = std::function<std::shared_ptr<SimFile>()>;
    void set_socket_factory(SocketFactory factory) { socket_factory_ = std::move(factory); }

  private:
    struct OpenFile {
        std::shared_ptr<SimFile> file;
        int flags;
        uint64_t position;
    };
    struct Window {
        size_t length;
        uint64_t physical;
    };

    std::string resolve(const std::string& path) const;
    bool find_window(const void* address, uint64_t* physical);
    uint64_t device_load(const void* address, unsigned width);
    bool device_store(void* address, unsigned width, uint64_t value);
    void check_timer();
    void note_activity() { clock_streak_ns_ = 0; }

    // A call into the host in progress. Most calls also end a busy wait on
    // the clock (note_activity); clock reads, and the process facts and log
    // calls a wait may make between them, keep it going.
    class HostCall {
      public:
        static constexpr bool kKeepsBusyWait = true;
        explicit HostCall(SimHost& host, bool keeps_busy_wait = false) : host_(host) {
            host_.calls_in_progress_ = host_.calls_in_progress_ + 1;
            host_.called_ = 1;
            if (!keeps_busy_wait)
                host_.note_activity();
        }
        ~HostCall() { host_.calls_in_progress_ = host_.calls_in_progress_ - 1; }
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

      private:
        SimHost& host_;
    };

    // The interval timer in real time. The virtual clock moves only when the
    // program calls the host, but a program may wait on memory alone (a
    // receive loop polling descriptors the board writes, with no register
    // access and no clock read), where a machine's timer would still fire
    // and end the wait. While the interval timer is armed a real-time tick
    // looks at the host: once no host call has come for a long stretch of
    // real time (far longer than any computing between two calls), the
    // virtual clock moves on to the timer's due time and the timer fires,
    // as a signal would. Never inside a host call; a program that calls the
    // host sees only the virtual clock, as before.
    void watch_real_time(bool on);
    static void real_time_tick(int signal);
    volatile std::sig_atomic_t calls_in_progress_ = 0;
    volatile std::sig_atomic_t called_ = 0; // a host call since the last tick
    volatile std::sig_atomic_t idle_ticks_ = 0;

    std::map<std::string, SimNode> tree_;
    std::map<int, OpenFile> fds_;
    int last_ioctl_fd_ = -1;
    std::shared_ptr<SimFile> last_ioctl_file_;
    int next_fd_ = 3;
    struct utsname uname_;
    uid_t uid_ = 0;
    std::map<std::string, std::string> env_;
    std::vector<std::pair<std::string, CommandEffect>> rules_;
    std::vector<CommandRecord> commands_;
    int default_command_status_ = 0;
    ModuleEffect delete_module_effect_;
    std::vector<std::string> deleted_modules_;

    uint64_t now_ns_ = 1000000000ull;
    uint64_t read_cost_ns_ = 50;
    uint64_t clock_streak_ns_ = 0; // virtual time of the clock reads since the last other call
    bool monotonic_fails_ = false;
    bool realtime_fails_ = false;
    struct itimerval itimer_ = {};
    uint64_t timer_due_ns_ = 0;
    std::multimap<uint64_t, std::function<void()>> events_;
    bool in_events_ = false;
    void run_events();
    bool timer_running_ = false;
    bool in_timer_ = false;
    bool fail_setitimer_ = false;
    uint64_t timer_fired_ = 0;
    std::map<int, hux::SignalHandler> handlers_;

    std::vector<std::string> syslog_;
    std::string syslog_ident_;
    std::string kernel_messages_;
    std::vector<MapRecord> mmap_log_;
    std::vector<MapRecord> munmap_log_;
    std::map<uint64_t, unsigned> refused_maps_;
    long cpu_count_ = 4;
    bool armed_without_handler_ = false;

    PhysicalMemory physical_;
    std::map<uintptr_t, Window> windows_;
    uint64_t device_accesses_ = 0;
    uint64_t device_access_cost_ns_ = 0;
    std::map<const void*, uint32_t> tokens_;
    std::map<uint32_t, const void*> token_targets_;
    uint32_t next_token_ = 0x10000000u;
    SocketFactory socket_factory_;
    std::unordered_set<void*> blocks_;
};

} // namespace sim
