/*
 * Plays the operating system for the code under test: an in-memory file tree with descriptors, a
 * virtual clock, recorded commands and logs, and access to simulated memory. File calls look up a
 * path or descriptor and hand the work to the SimFile behind it, while the tree, not the real
 * disk, decides what exists. Time moves only through advance_ns, which fires the interval timer
 * and then the scheduled events before the call that moved it returns. A real SIGALRM tick covers
 * the case where a program waits for the timer without calling the host. Failures are reported as
 * a system call would, through errno and a return of -1, null or MAP_FAILED.
 */
#include "sim_host.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sim {

// ---- SimFile defaults ---------------------------------------------------------

ssize_t SimFile::pread(void*, size_t, uint64_t) {
    errno = EINVAL;
    return -1;
}

ssize_t SimFile::pwrite(const void*, size_t, uint64_t) {
    errno = EINVAL;
    return -1;
}

int64_t SimFile::size() { return 0; }

int SimFile::ioctl(unsigned long, void*) {
    // ENOTTY is what Linux answers when a file does not know an ioctl request, so callers can tell
    // this from a bad descriptor (EBADF).
    errno = ENOTTY;
    return -1;
}

void* SimFile::mmap(SimHost&, size_t, uint64_t) {
    errno = ENODEV;
    return MAP_FAILED;
}

ssize_t MemoryFile::pread(void* buffer, size_t count, uint64_t offset) {
    // An offset at or past the end reads as end of file. The check also keeps the subtraction
    // below from wrapping. With 10 bytes of content, offset 8 and count 4, n becomes 2.
    if (offset >= content_.size())
        return 0;
    const size_t n = std::min(count, content_.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, content_.data() + offset, n);
    return static_cast<ssize_t>(n);
}

ssize_t MemoryFile::pwrite(const void* buffer, size_t count, uint64_t offset) {
    // A write past the end grows the content and fills the gap with zero bytes: 2 bytes written at
    // offset 6 of a 4-byte file leave 8 bytes, with bytes 4 and 5 zero.
    if (content_.size() < offset + count)
        content_.resize(static_cast<size_t>(offset + count), '\0');
    std::memcpy(content_.data() + offset, buffer, count);
    return static_cast<ssize_t>(count);
}

// ---- set-up ----------------------------------------------------------------------

namespace {

void copy_field(char* field, size_t size, const std::string& text) {
    // Clearing the field first and copying at most size - 1 characters leaves it terminated even
    // when the text is too long and gets cut.
    std::memset(field, 0, size);
    std::strncpy(field, text.c_str(), size - 1);
}

std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A name directly under the root, such as "/dev", has its slash at 0 and must give "/" rather
    // than an empty string.
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Removes "." and ".." components and doubled slashes.
std::string normalise(const std::string& path) {
    // The tree is keyed by the result, so different spellings of a path must meet in one key:
    // "/dev/../proc//x/." becomes "/proc/x". The result is absolute even for "tmp/x", a ".." at
    // the root is dropped, and an empty path gives "/".
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

} // namespace

SimHost::SimHost() {
    fault_plan().reset();
    set_uname("i686", "5.10.0-sim");
    // open creates a file only when its parent exists, so the usual places are made up front. The
    // root needs no node because exists answers for it directly.
    for (const char* dir : {"/dev", "/proc", "/sys", "/var", "/var/log", "/tmp"})
        add_directory(dir);
    // "dmesg | grep PATTERN ...": found in the kernel's messages or not.
    add_default_command("dmesg", [this](const std::string& command) {
        // Without any quote open_quote is npos, and adding 1 wraps to 0, so the second search is
        // still valid. Such a command falls out at the check below with status 0. Otherwise the
        // status follows grep: 0 for found, 1 for not found.
        const size_t open_quote = command.find('"');
        const size_t close_quote = command.find('"', open_quote + 1);
        if (open_quote == std::string::npos || close_quote == std::string::npos)
            return 0;
        const std::string pattern = command.substr(open_quote + 1, close_quote - open_quote - 1);
        return kernel_messages_.find(pattern) != std::string::npos ? 0 : 1;
    });
}

// A block allocated before this host was installed is released as the
// real host would.
void* SimHost::allocate(size_t size) {
    // Each allocation is one step of the fault plan, so a planned fault can pick out a particular
    // allocation. A failed one leaves blocks_ untouched.
    if (fault_plan().step(FaultStep::HostAllocation) != FaultKind::None) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = std::calloc(1, size);
    if (block != nullptr)
        blocks_.insert(block);
    return block;
}

void SimHost::release(void* block) {
    // Erasing a pointer that is not in the set does nothing, so blocks that blocks_ never held,
    // and null, pass through to free as well.
    blocks_.erase(block);
    std::free(block);
}

SimHost::~SimHost() {
    // The tick must stop before the members go away, since its signal handler reaches this host
    // through g_watched_host.
    watch_real_time(false);
    for (const auto& [base, window] : windows_)
        ::munmap(reinterpret_cast<void*>(base), window.length);
}

void SimHost::set_uname(const std::string& machine, const std::string& release, const std::string& nodename) {
    std::memset(&uname_, 0, sizeof(uname_));
    copy_field(uname_.sysname, sizeof(uname_.sysname), "Linux");
    copy_field(uname_.machine, sizeof(uname_.machine), machine);
    copy_field(uname_.release, sizeof(uname_.release), release);
    copy_field(uname_.nodename, sizeof(uname_.nodename), nodename);
    copy_field(uname_.version, sizeof(uname_.version), "#1 SMP");
}

// The returned pointer and the tree share one object, so a caller can change or inspect the
// content later, even while the file is open.
std::shared_ptr<MemoryFile> SimHost::add_file(const std::string& path, const std::string& content) {
    auto file = std::make_shared<MemoryFile>(content);
    add_node(path, file);
    return file;
}

void SimHost::add_node(const std::string& path, std::shared_ptr<SimFile> file) {
    SimNode node;
    node.kind = SimNode::Kind::File;
    node.file = std::move(file);
    // Replaces whatever stood at the path. Descriptors already open keep the old file, because
    // each holds its own shared pointer. Parents need no nodes of their own: exists and
    // list_directory infer them from the keys below.
    tree_[normalise(path)] = std::move(node);
}

void SimHost::add_directory(const std::string& path) {
    SimNode node;
    node.kind = SimNode::Kind::Directory;
    tree_[normalise(path)] = std::move(node);
}

void SimHost::add_link(const std::string& path, const std::string& target) {
    SimNode node;
    node.kind = SimNode::Kind::Link;
    node.target = target;
    tree_[normalise(path)] = std::move(node);
}

void SimHost::remove(const std::string& path) {
    const std::string key = normalise(path);
    tree_.erase(key);
    // The trailing slash keeps siblings out: removing "/dev/hux" takes "/dev/hux/a" but leaves
    // "/dev/hux0". The map is ordered, so the children sit next to each other from lower_bound on.
    const std::string prefix = key + "/";
    for (auto it = tree_.lower_bound(prefix); it != tree_.end() && it->first.rfind(prefix, 0) == 0;)
        it = tree_.erase(it);
}

std::string SimHost::resolve(const std::string& path) const {
    std::string current = normalise(path);
    // Follows at most eight links, so links that point at each other end the loop instead of
    // hanging it. Only a link at the whole path is followed, not one standing for a directory in
    // the middle.
    for (int depth = 0; depth < 8; ++depth) {
        const auto found = tree_.find(current);
        if (found == tree_.end() || found->second.kind != SimNode::Kind::Link)
            return current;
        // A relative target counts from the directory of the link: "../x" in "/dev/a" becomes
        // "/dev/../x" and then "/x".
        const std::string& target = found->second.target;
        current = normalise(target[0] == '/' ? target : parent_of(current) + "/" + target);
    }
    return current;
}

bool SimHost::exists(const std::string& path) const {
    const std::string key = resolve(path);
    if (key == "/")
        return true;
    if (tree_.count(key) != 0)
        return true;
    // A directory may exist only through its children. lower_bound gives the first key not below
    // the prefix, so if there is a child at all, this entry is one.
    const auto it = tree_.lower_bound(key + "/");
    return it != tree_.end() && it->first.rfind(key + "/", 0) == 0;
}

SimNode* SimHost::node(const std::string& path) {
    // Links are not followed, so the caller gets the link's own node to adjust. The pointer stays
    // valid until that node is erased, as std::map does not move its elements.
    const auto found = tree_.find(normalise(path));
    return found == tree_.end() ? nullptr : &found->second;
}

std::string SimHost::file_content(const std::string& path) const {
    const auto found = tree_.find(resolve(path));
    if (found == tree_.end() || !found->second.file)
        return {};
    // Only a MemoryFile has content to show; a missing path, a directory or another kind of file
    // gives an empty string.
    auto* memory = dynamic_cast<MemoryFile*>(found->second.file.get());
    return memory != nullptr ? memory->content() : std::string();
}

void SimHost::on_command(const std::string& prefix, CommandEffect effect) {
    // system takes the first rule that matches, so inserting at the front lets a newer rule win
    // over older ones and over the defaults, which are added at the back.
    rules_.insert(rules_.begin(), {prefix, std::move(effect)});
}

void SimHost::add_default_command(const std::string& prefix, CommandEffect effect) {
    rules_.emplace_back(prefix, std::move(effect));
}

void SimHost::fail_clock(bool monotonic, bool realtime) {
    monotonic_fails_ = monotonic;
    realtime_fails_ = realtime;
}

hux::SignalHandler SimHost::signal_handler(int signal) const {
    const auto found = handlers_.find(signal);
    return found == handlers_.end() ? nullptr : found->second;
}

// ---- time and the interval timer --------------------------------------------------

void SimHost::advance_ns(uint64_t nanoseconds) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
    // The clock jumps to its final value before anything runs, so a handler or event that was due
    // halfway sees the end time, not its own due time. The timer goes first, then the events.
    now_ns_ += nanoseconds;
    check_timer();
    if (!events_.empty())
        run_events();
}

void SimHost::run_events() {
    // An event that moves the clock itself does not run the others from
    // inside itself; they run when it returns.
    if (in_events_)
        return;
    in_events_ = true;
    // The condition reads the clock and the queue anew each round, so events that a running event
    // adds or makes due are handled in the same loop.
    while (!events_.empty() && events_.begin()->first <= now_ns_) {
        // The event is taken out of the queue before it runs, so it may change events_ without
        // pulling the entry away from under itself.
        std::function<void()> event = std::move(events_.begin()->second);
        events_.erase(events_.begin());
        event();
    }
    in_events_ = false;
}

void SimHost::check_timer() {
    // The handler runs "at signal time": on this thread, before the call that
    // moved the clock returns. A handler that reads the clock does not fire
    // the timer again from inside itself.
    if (in_timer_)
        return;
    // Each missed expiry gets its own handler call. With a 10 ms interval, a due time of 10 ms and
    // a clock that jumps to 35 ms, the handler runs three times and the next due time is 40 ms.
    while (timer_running_ && now_ns_ >= timer_due_ns_) {
        const uint64_t interval = static_cast<uint64_t>(itimer_.it_interval.tv_sec) * 1000000000ull +
                                  static_cast<uint64_t>(itimer_.it_interval.tv_usec) * 1000ull;
        // A zero interval means a one-shot timer. The state moves on before the handler runs, so a
        // handler that calls setitimer has the last word.
        if (interval == 0)
            timer_running_ = false;
        else
            timer_due_ns_ += interval;
        ++timer_fired_;
        const hux::SignalHandler handler = signal_handler(SIGALRM);
        if (handler != nullptr) {
            in_timer_ = true;
            handler(SIGALRM);
            in_timer_ = false;
        }
    }
}

int SimHost::clock_gettime(clockid_t clock, struct timespec* out) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
    // A failing clock returns before the streak and the clock change, so no virtual time passes.
    // The clock id matters only here: every clock that succeeds reads the same now_ns_.
    if ((clock == CLOCK_MONOTONIC && monotonic_fails_) || (clock == CLOCK_REALTIME && realtime_fails_)) {
        errno = EINVAL;
        return -1;
    }
    // Clock reads with nothing else in between are a busy wait. Past its
    // first millisecond the steps grow with the wait (a sixty-fourth of it),
    // so a wait of seconds takes thousands of reads instead of hundreds of
    // millions and ends at most that much late. Any other call to the host
    // ends the streak, so polls that look at the device between reads, and
    // short delays, see the clock move by the plain read cost.
    constexpr uint64_t kSpinBeforeGrowingNs = 1000000;
    // At a streak of 1 ms the grown step is 1000000 / 64 = 15625 ns, and at 64 ms it is 1 ms; the
    // plain read cost remains the lower limit.
    const uint64_t step =
        clock_streak_ns_ < kSpinBeforeGrowingNs ? read_cost_ns_ : std::max(read_cost_ns_, clock_streak_ns_ / 64);
    clock_streak_ns_ += step;
    // The clock moves before the result is filled in, so the caller also sees any time that a
    // handler or event added.
    advance_ns(step);
    out->tv_sec = static_cast<time_t>(now_ns_ / 1000000000ull);
    out->tv_nsec = static_cast<long>(now_ns_ % 1000000000ull);
    return 0;
}

int SimHost::nanosleep(const struct timespec* request) {
    const HostCall call(*this);
    // No real time is slept: the timer and events that fall due run inside this call. The sleep is
    // never reported as interrupted, so callers get no EINTR.
    advance_ns(static_cast<uint64_t>(request->tv_sec) * 1000000000ull + static_cast<uint64_t>(request->tv_nsec));
    return 0;
}

int SimHost::setitimer(int which, const struct itimerval* value, struct itimerval* old) {
    const HostCall call(*this);
    if (which != ITIMER_REAL || fail_setitimer_) {
        errno = EINVAL;
        return -1;
    }
    if (old != nullptr)
        *old = itimer_;
    itimer_ = *value;
    // Only arming counts, not the all-zero value that disarms. On a real system a SIGALRM without
    // a handler would end the process, so the flag keeps note of it.
    if (signal_handler(SIGALRM) == nullptr && (value->it_value.tv_sec != 0 || value->it_value.tv_usec != 0))
        armed_without_handler_ = true;
    const uint64_t first = static_cast<uint64_t>(value->it_value.tv_sec) * 1000000000ull +
                           static_cast<uint64_t>(value->it_value.tv_usec) * 1000ull;
    // it_value alone decides whether the timer runs: zero disarms it even when an interval is
    // given. 250000 microseconds become a first expiry 250000000 ns from now.
    timer_running_ = first != 0;
    timer_due_ns_ = now_ns_ + first;
    watch_real_time(timer_running_);
    return 0;
}

namespace {

// The host whose interval timer the real-time tick watches (one per
// process: the last one armed), the tick and the idle stretch that moves the
// virtual clock: half a second of real time without a host call.
SimHost* volatile g_watched_host = nullptr;
// Fifty idle ticks of 10 ms each make up the half second.
constexpr long kRealTickMicroseconds = 10000;
constexpr int kIdleTicksBeforeFiring = 50;

} // namespace

void SimHost::watch_real_time(bool on) {
    // A loop that only watches a flag set by the timer handler makes no host calls, so the virtual
    // clock would stand still and the loop would never end. The real signal breaks in and moves
    // the clock for it.
    if (on) {
        if (g_watched_host == this)
            return;
        struct sigaction action = {};
        action.sa_handler = &SimHost::real_time_tick;
        // With SA_RESTART, real system calls that the tick interrupts are resumed where the system
        // allows it, instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        (void)::sigaction(SIGALRM, &action, nullptr);
        idle_ticks_ = 0;
        // Set before the real timer starts, so the first tick already finds its host. This also
        // takes the tick over from a host armed earlier.
        g_watched_host = this;
        struct itimerval tick = {};
        tick.it_interval.tv_usec = kRealTickMicroseconds;
        tick.it_value.tv_usec = kRealTickMicroseconds;
        (void)::setitimer(ITIMER_REAL, &tick, nullptr);
    } else if (g_watched_host == this) {
        // Only the timer is turned off; the signal action stays installed. A tick still on its way
        // then finds a null host and returns, where the default action would end the process.
        struct itimerval off = {};
        (void)::setitimer(ITIMER_REAL, &off, nullptr);
        g_watched_host = nullptr;
    }
}

void SimHost::real_time_tick(int) {
    SimHost* host = g_watched_host;
    // This runs as a signal handler at an arbitrary point of the program. During a host call the
    // maps and the clock may be half changed, so the tick must leave them alone.
    if (host == nullptr || host->calls_in_progress_ != 0)
        return;
    // A host call since the last tick means the program is not idle, and the count of idle ticks
    // starts over.
    if (host->called_ != 0) {
        host->called_ = 0;
        host->idle_ticks_ = 0;
        return;
    }
    host->idle_ticks_ = host->idle_ticks_ + 1;
    if (host->idle_ticks_ < kIdleTicksBeforeFiring || !host->timer_running_)
        return;
    // The next forced expiry needs a full idle stretch again.
    host->idle_ticks_ = 0;
    // The interrupted code may be about to read errno, so whatever the handler does to it must be
    // undone.
    const int saved_errno = errno;
    {
        const HostCall call(*host, HostCall::kKeepsBusyWait);
        // The clock leaps exactly to the due time, which makes advance_ns fire the timer: due at 5
        // s with the clock at 2 s, it moves by 3 s. An expiry already due needs no move, only the
        // check.
        if (host->timer_due_ns_ > host->now_ns_)
            host->advance_ns(host->timer_due_ns_ - host->now_ns_);
        else
            host->check_timer();
    }
    errno = saved_errno;
}

int SimHost::set_signal_handler(int signal, hux::SignalHandler handler) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
    // The handler is only noted here, not installed in the process, whose real SIGALRM belongs to
    // the tick. Storing null has the same effect as no handler, since signal_handler returns null
    // for both.
    handlers_[signal] = handler;
    return 0;
}

// ---- process ----------------------------------------------------------------------

int SimHost::uname(struct utsname* out) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
    *out = uname_;
    return 0;
}

const char* SimHost::getenv(const char* name) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
    // Only the simulated environment is searched, so variables of the real process stay invisible.
    // The pointer refers to the stored string and lasts until that entry changes.
    const auto found = env_.find(name);
    return found == env_.end() ? nullptr : found->second.c_str();
}

int SimHost::system(const char* command) {
    const HostCall call(*this);
    const std::string text = command != nullptr ? command : "";
    commands_.push_back(CommandRecord{text, default_command_status_});
    // The command is recorded before its effect runs, and its place is kept as an index: an effect
    // that runs further commands may make the vector move, which would break a reference.
    const size_t index = commands_.size() - 1;
    int status = default_command_status_;
    for (const auto& [prefix, effect] : rules_) {
        // Finding the prefix at position 0 means the command starts with it; the first such rule
        // decides the status and the rest are not asked.
        if (text.rfind(prefix, 0) == 0) {
            status = effect(text);
            break;
        }
    }
    commands_[index].status = status;
    return status;
}

int SimHost::delete_module(const char* name, unsigned) {
    const HostCall call(*this);
    // The attempt is recorded whatever comes of it. With no effect set, unloading simply succeeds.
    deleted_modules_.emplace_back(name);
    if (delete_module_effect_)
        return delete_module_effect_(name);
    return 0;
}

long SimHost::sysconf(int name) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
    switch (name) {
    case _SC_PAGESIZE:
        return 4096;
    case _SC_NPROCESSORS_CONF:
        return cpu_count_;
    case _SC_PHYS_PAGES:
        // With 4096-byte pages, 262144 pages make a machine of 1 GiB.
        return 262144;
    default:
        errno = EINVAL;
        return -1;
    }
}

// ---- files ---------------------------------------------------------------------------

int SimHost::open(const char* path, int flags, mode_t) {
    const HostCall call(*this);
    const std::string key = resolve(path);
    auto found = tree_.find(key);
    if (found == tree_.end()) {
        if (exists(key)) {
            // A directory made only of its children.
            add_directory(key);
            found = tree_.find(key);
        } else if ((flags & O_CREAT) != 0 && exists(parent_of(key))) {
            add_file(key);
            found = tree_.find(key);
        } else {
            errno = ENOENT;
            return -1;
        }
    }
    SimNode& target = found->second;
    // Refusals come in a fixed order: the node's set error, its check, the access rights, then the
    // directory rule. Nothing has been changed on the file by then, so a refused open does not
    // truncate it.
    if (target.open_errno != 0) {
        errno = target.open_errno;
        return -1;
    }
    if (target.open_check) {
        // Asked at every open, so the answer can change during a run; zero lets the open go on and
        // any other value becomes errno.
        if (const int error = target.open_check()) {
            errno = error;
            return -1;
        }
    }
    const int mode = flags & O_ACCMODE;
    // O_RDWR needs both rights, while O_WRONLY and O_RDONLY need just their own.
    if (((mode == O_WRONLY || mode == O_RDWR) && !target.writable) ||
        ((mode == O_RDONLY || mode == O_RDWR) && !target.readable)) {
        errno = EACCES;
        return -1;
    }
    if (target.kind == SimNode::Kind::Directory && mode != O_RDONLY) {
        errno = EISDIR;
        return -1;
    }
    if ((flags & O_TRUNC) != 0)
        if (auto* memory = dynamic_cast<MemoryFile*>(target.file.get()))
            memory->content().clear();
    // Numbers count upwards and close does not give them back, so a stale descriptor fails with
    // EBADF instead of reaching a file opened later.
    const int fd = next_fd_++;
    // The descriptor shares ownership of the file, so it keeps working after the path is removed
    // or replaced. For a directory the file is null, which read and write report as EISDIR.
    fds_[fd] = OpenFile{target.file, flags, 0};
    return fd;
}

int SimHost::close(int fd) {
    const HostCall call(*this);
    // The file that ioctl remembers must be dropped too; otherwise requests on the closed
    // descriptor would still be answered and the file kept alive.
    if (fd == last_ioctl_fd_) {
        last_ioctl_fd_ = -1;
        last_ioctl_file_.reset();
    }
    if (fds_.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

ssize_t SimHost::read(int fd, void* buffer, size_t count) {
    const HostCall call(*this);
    const auto found = fds_.find(fd);
    if (found == fds_.end() || (found->second.flags & O_ACCMODE) == O_WRONLY) {
        errno = EBADF;
        return -1;
    }
    if (!found->second.file) {
        errno = EISDIR;
        return -1;
    }
    // The position moves only by what was really read, so an error or end of file leaves it in
    // place.
    const ssize_t got = found->second.file->pread(buffer, count, found->second.position);
    if (got > 0)
        found->second.position += static_cast<uint64_t>(got);
    return got;
}

ssize_t SimHost::write(int fd, const void* buffer, size_t count) {
    const HostCall call(*this);
    const auto found = fds_.find(fd);
    if (found == fds_.end() || (found->second.flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    OpenFile& open_file = found->second;
    if (!open_file.file) {
        errno = EISDIR;
        return -1;
    }
    // An appending write goes to the current end each time, whatever the position was, so text
    // that others added meanwhile is not overwritten. A negative size counts as 0.
    if ((open_file.flags & O_APPEND) != 0 || open_file.file->appends())
        open_file.position = static_cast<uint64_t>(std::max<int64_t>(open_file.file->size(), 0));
    const ssize_t put = open_file.file->pwrite(buffer, count, open_file.position);
    if (put > 0)
        open_file.position += static_cast<uint64_t>(put);
    return put;
}

ssize_t SimHost::pread(int fd, void* buffer, size_t count, off64_t offset) {
    const HostCall call(*this);
    const auto found = fds_.find(fd);
    if (found == fds_.end() || (found->second.flags & O_ACCMODE) == O_WRONLY) {
        errno = EBADF;
        return -1;
    }
    if (!found->second.file) {
        errno = EISDIR;
        return -1;
    }
    // Reads at the given offset and leaves the descriptor's own position alone.
    return found->second.file->pread(buffer, count, static_cast<uint64_t>(offset));
}

ssize_t SimHost::pwrite(int fd, const void* buffer, size_t count, off64_t offset) {
    const HostCall call(*this);
    const auto found = fds_.find(fd);
    if (found == fds_.end() || (found->second.flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    if (!found->second.file) {
        errno = EISDIR;
        return -1;
    }
    return found->second.file->pwrite(buffer, count, static_cast<uint64_t>(offset));
}

off64_t SimHost::file_size(int fd) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
    const auto found = fds_.find(fd);
    if (found == fds_.end()) {
        errno = EBADF;
        return -1;
    }
    // A directory has no file object to ask and reports a fixed size.
    return found->second.file ? found->second.file->size() : 4096;
}

int SimHost::ioctl(int fd, unsigned long request, void* argument) {
    const HostCall call(*this);
    // The driver node takes millions of requests in a bus scan: remember the
    // last descriptor's file.
    if (fd != last_ioctl_fd_ || !last_ioctl_file_) {
        const auto found = fds_.find(fd);
        if (found == fds_.end() || !found->second.file) {
            errno = EBADF;
            return -1;
        }
        // Remembered only after a successful lookup, so a bad descriptor is looked up, and
        // refused, each time.
        last_ioctl_fd_ = fd;
        last_ioctl_file_ = found->second.file;
    }
    return last_ioctl_file_->ioctl(request, argument);
}

void* SimHost::mmap(void*, size_t length, int, int, int fd, off64_t offset) {
    const HostCall call(*this);
    const auto found = fds_.find(fd);
    if (found == fds_.end() || !found->second.file) {
        errno = EBADF;
        return MAP_FAILED;
    }
    const auto refused = refused_maps_.find(static_cast<uint64_t>(offset));
    // Each offset carries a count of mappings still to refuse. With a count of 2, the next two
    // calls fail and the third goes through, the entry having been erased at zero.
    if (refused != refused_maps_.end() && refused->second > 0) {
        if (--refused->second == 0)
            refused_maps_.erase(refused);
        // Refused attempts are logged as well, with a null address to tell them apart.
        mmap_log_.push_back(MapRecord{length, static_cast<uint64_t>(offset), nullptr});
        errno = EINVAL;
        return MAP_FAILED;
    }
    void* address = found->second.file->mmap(*this, length, static_cast<uint64_t>(offset));
    mmap_log_.push_back(MapRecord{length, static_cast<uint64_t>(offset), address});
    return address;
}

void* SimHost::map_physical(size_t length, uint64_t physical) {
    // Simulated RAM is handed out as a plain pointer and gets no window, so the program may touch
    // it directly.
    if (uint8_t* ram = physical_.ram_at(physical, length))
        return ram;
    // A device window: reserve process addresses that fault on any direct
    // touch, so every access must come through load/store.
    const size_t reserved = (length + 4095u) & ~static_cast<size_t>(4095u);
    void* base = ::mmap(nullptr, reserved == 0 ? 4096 : reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return MAP_FAILED;
    // The base address is the key by which find_window and munmap find the window again.
    windows_[reinterpret_cast<uintptr_t>(base)] = Window{reserved == 0 ? 4096 : reserved, physical};
    return base;
}

int SimHost::munmap(void* address, size_t length) {
    const HostCall call(*this);
    munmap_log_.push_back(MapRecord{length, 0, address});
    // Only device windows hold a real mapping, and they are released at their reserved length,
    // whatever length was passed. Other addresses, such as simulated RAM, are just logged.
    const auto found = windows_.find(reinterpret_cast<uintptr_t>(address));
    if (found != windows_.end()) {
        ::munmap(address, found->second.length);
        windows_.erase(found);
    }
    return 0;
}

int SimHost::unlink(const char* path) {
    const HostCall call(*this);
    // The path is not resolved through links, so unlinking a link removes the link and leaves its
    // target.
    const std::string key = normalise(path);
    const auto found = tree_.find(key);
    if (found == tree_.end() || found->second.kind == SimNode::Kind::Directory) {
        errno = found == tree_.end() ? ENOENT : EISDIR;
        return -1;
    }
    tree_.erase(found);
    return 0;
}

int SimHost::list_directory(const char* path, std::vector<hux::DirEntry>& entries) {
    const HostCall call(*this);
    entries.clear();
    const std::string key = resolve(path);
    const auto self = tree_.find(key);
    // A missing node is no error yet, since the directory may exist through its children alone;
    // the exists check below settles that.
    if (self != tree_.end() && self->second.kind != SimNode::Kind::Directory) {
        errno = ENOTDIR;
        return -1;
    }
    if (!exists(key)) {
        errno = ENOENT;
        return -1;
    }
    const std::string prefix = key == "/" ? "/" : key + "/";
    // Several keys can lie under one child, and the map folds them into one entry, sorted by name.
    std::map<std::string, hux::DirEntryKind> children;
    for (auto it = tree_.lower_bound(prefix); it != tree_.end() && it->first.rfind(prefix, 0) == 0; ++it) {
        const std::string rest = it->first.substr(prefix.size());
        // When the root has a node of its own, its key equals the prefix and would show up as a
        // nameless child.
        if (rest.empty())
            continue;
        const size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        if (slash != std::string::npos) {
            // A deeper key shows that the child is a directory: "/sys/bus/pci" gives "bus" when
            // "/sys" is listed. emplace does not overwrite a kind already taken from the child's
            // own node.
            children.emplace(name, hux::DirEntryKind::Directory);
            continue;
        }
        hux::DirEntryKind kind = hux::DirEntryKind::Regular;
        if (it->second.kind == SimNode::Kind::Directory)
            kind = hux::DirEntryKind::Directory;
        else if (it->second.kind == SimNode::Kind::Link)
            kind = hux::DirEntryKind::Link;
        children[name] = kind;
    }
    for (const auto& [name, kind] : children)
        entries.push_back(hux::DirEntry{name, kind});
    return 0;
}

ssize_t SimHost::readlink(const char* path, char* buffer, size_t size) {
    const HostCall call(*this);
    const auto found = tree_.find(normalise(path));
    if (found == tree_.end() || found->second.kind != SimNode::Kind::Link) {
        errno = found == tree_.end() ? ENOENT : EINVAL;
        return -1;
    }
    // As with the real readlink, a long target is cut to the buffer and no terminating zero is
    // written, so callers must use the returned length.
    const size_t n = std::min(size, found->second.target.size());
    std::memcpy(buffer, found->second.target.data(), n);
    return static_cast<ssize_t>(n);
}

int SimHost::socket(int, int, int) {
    const HostCall call(*this);
    // Without a factory the socket is a bare SimFile, whose reads and writes fail with EINVAL.
    std::shared_ptr<SimFile> file = socket_factory_ ? socket_factory_() : std::make_shared<SimFile>();
    // A factory that hands out nothing stands for a system out of sockets.
    if (!file) {
        errno = EMFILE;
        return -1;
    }
    const int fd = next_fd_++;
    // O_RDWR lets both read and write pass their access checks.
    fds_[fd] = OpenFile{std::move(file), O_RDWR, 0};
    return fd;
}

// ---- system log --------------------------------------------------------------------------

void SimHost::openlog(const char* ident, int, int) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
    syslog_ident_ = ident != nullptr ? ident : "";
}

void SimHost::syslog(int, const char* text) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
    syslog_.emplace_back(text != nullptr ? text : "");
}

// ---- device memory -----------------------------------------------------------------------

bool SimHost::find_window(const void* address, uint64_t* physical) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(address);
    // upper_bound gives the first window that starts above the address, so only the one before it
    // can contain the address. If a window of 0x1000 bytes starts at 0x10000 for physical
    // 0xF0000000, address 0x10804 gives 0xF0000804, and 0x11000 is already outside.
    auto it = windows_.upper_bound(value);
    if (it == windows_.begin())
        return false;
    --it;
    if (value >= it->first + it->second.length)
        return false;
    *physical = it->second.physical + (value - it->first);
    return true;
}

uint64_t SimHost::device_load(const void* address, unsigned width) {
    const HostCall call(*this);
    uint64_t physical = 0;
    // An address inside a window goes to the simulated device and is counted and charged; any
    // other address is ordinary memory and is simply copied.
    if (find_window(address, &physical)) {
        ++device_accesses_;
        charge_device_access();
        return physical_.read(physical, width);
    }
    uint64_t value = 0;
    // memcpy allows unaligned addresses, and the zeroed value leaves the bytes beyond width clear.
    std::memcpy(&value, address, width);
    return value;
}

bool SimHost::device_store(void* address, unsigned width, uint64_t value) {
    const HostCall call(*this);
    uint64_t physical = 0;
    if (find_window(address, &physical)) {
        ++device_accesses_;
        charge_device_access();
        physical_.write(physical, width, value);
        // True tells the caller that the store went to a device window, false that it went to
        // plain memory.
        return true;
    }
    std::memcpy(address, &value, width);
    return false;
}

uint8_t SimHost::load8(const void* address) { return static_cast<uint8_t>(device_load(address, 1)); }
uint16_t SimHost::load16(const void* address) { return static_cast<uint16_t>(device_load(address, 2)); }
uint32_t SimHost::load32(const void* address) { return static_cast<uint32_t>(device_load(address, 4)); }
uint64_t SimHost::load64(const void* address) { return device_load(address, 8); }
void SimHost::store8(void* address, uint8_t value) { device_store(address, 1, value); }
void SimHost::store16(void* address, uint16_t value) { device_store(address, 2, value); }
void SimHost::store32(void* address, uint32_t value) { device_store(address, 4, value); }
void SimHost::store64(void* address, uint64_t value) { device_store(address, 8, value); }

uint32_t SimHost::user_address32(const void* address) {
    const HostCall call(*this, HostCall::kKeepsBusyWait);
#if UINTPTR_MAX == 0xFFFFFFFFu
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
#else
    // A wider process: hand out a token the driver stand-in resolves again.
    const auto found = tokens_.find(address);
    // The same address gets the same token every time, so a buffer used in several requests stays
    // recognisable.
    if (found != tokens_.end())
        return found->second;
    const uint32_t token = next_token_;
    next_token_ += 16;
    // Both directions are stored, one to reuse the token and the other for resolve_user_address.
    tokens_[address] = token;
    token_targets_[token] = address;
    return token;
#endif
}

void* SimHost::resolve_user_address(uint32_t address) const {
#if UINTPTR_MAX == 0xFFFFFFFFu
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
#else
    // Only an exact token is found: a token plus an offset gives null, as does a number that was
    // never handed out.
    const auto found = token_targets_.find(address);
    return found == token_targets_.end() ? nullptr : const_cast<void*>(found->second);
#endif
}

} // namespace sim
