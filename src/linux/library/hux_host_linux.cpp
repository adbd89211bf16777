// The real host: every call goes straight to Linux.
#include "hux_host.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

namespace hux {
namespace {

// Turns each Host call into the matching Linux or C library call and keeps the pointer that says
// which host is in use. Results and errno mostly pass through unchanged; a few methods convert
// arguments or build a result. One object without data members is the default host, and
// install_host swaps the pointer that host() follows. Calls that share a method's name carry a
// leading :: because the plain name would find the method itself and recurse.
class LinuxHost final : public Host {
  public:
    int uname(struct utsname* out) override { return ::uname(out); }
    uid_t getuid() override { return ::getuid(); }
    const char* getenv(const char* name) override { return ::getenv(name); }
    int system(const char* command) override { return ::system(command); }
    int delete_module(const char* name, unsigned flags) override {
        // Goes through the raw system call because the C library headers declare no wrapper for
        // it. syscall() still reports failure as -1 with errno set.
        return static_cast<int>(::syscall(SYS_delete_module, name, flags));
    }
    long sysconf(int name) override { return ::sysconf(name); }

    // O_LARGEFILE lets a 32-bit process open files too large for a 32-bit offset, which would
    // otherwise fail with EOVERFLOW. The mode matters only when the flags create a file.
    int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags | O_LARGEFILE, mode); }
    int close(int fd) override { return ::close(fd); }
    ssize_t read(int fd, void* buffer, size_t count) override { return ::read(fd, buffer, count); }
    ssize_t write(int fd, const void* buffer, size_t count) override { return ::write(fd, buffer, count); }
    // The 64-bit variant takes a full off64_t whatever the width of off_t, and leaves the
    // descriptor's file position alone.
    ssize_t pread(int fd, void* buffer, size_t count, off64_t offset) override {
        return ::pread64(fd, buffer, count, offset);
    }
    ssize_t pwrite(int fd, const void* buffer, size_t count, off64_t offset) override {
        return ::pwrite64(fd, buffer, count, offset);
    }
    off64_t file_size(int fd) override {
        struct stat64 st;
        if (::fstat64(fd, &st) != 0)
            return -1;
        return st.st_size;
    }
    int ioctl(int fd, unsigned long request, void* argument) override { return ::ioctl(fd, request, argument); }
    void* mmap(void* address, size_t length, int protection, int flags, int fd, off64_t offset) override {
        // Failure comes back as MAP_FAILED, not as a null pointer, so callers must compare with
        // that.
        return ::mmap64(address, length, protection, flags, fd, offset);
    }
    int munmap(void* address, size_t length) override { return ::munmap(address, length); }
    int unlink(const char* path) override { return ::unlink(path); }
    void* allocate(size_t size) override { return std::calloc(1, size); }
    void release(void* block) override { std::free(block); }
    int list_directory(const char* path, std::vector<DirEntry>& entries) override {
        // Cleared before the directory is opened, so a failed call leaves an empty list and not
        // the entries of an earlier one.
        entries.clear();
        DIR* dir = ::opendir(path);
        if (dir == nullptr)
            return -1;
        while (struct dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            DirEntry item;
            item.name = entry->d_name;
            switch (entry->d_type) {
            case DT_REG:
                item.kind = DirEntryKind::Regular;
                break;
            case DT_DIR:
                item.kind = DirEntryKind::Directory;
                break;
            case DT_LNK:
                item.kind = DirEntryKind::Link;
                break;
            // Some file systems do not fill in d_type, and sockets, pipes and device nodes land
            // here too. Unknown therefore means that the kind was not determined, not that the
            // entry is missing.
            default:
                item.kind = DirEntryKind::Unknown;
                break;
            }
            entries.push_back(std::move(item));
        }
        ::closedir(dir);
        return 0;
    }
    ssize_t readlink(const char* path, char* buffer, size_t size) override { return ::readlink(path, buffer, size); }

    int socket(int domain, int type, int protocol) override { return ::socket(domain, type, protocol); }

    int clock_gettime(clockid_t clock, struct timespec* out) override { return ::clock_gettime(clock, out); }
    // The remaining time is not handed back. A sleep cut short by a signal returns -1 with EINTR,
    // and the caller cannot learn how much was left.
    int nanosleep(const struct timespec* request) override { return ::nanosleep(request, nullptr); }

    int setitimer(int which, const struct itimerval* value, struct itimerval* old) override {
        return ::setitimer(static_cast<__itimer_which_t>(which), value, old);
    }
    int set_signal_handler(int signal, SignalHandler handler) override {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        // System calls that can be restarted resume after the handler and do not fail with EINTR.
        // nanosleep is not among them.
        action.sa_flags = SA_RESTART;
        return ::sigaction(signal, &action, nullptr);
    }

    void openlog(const char* ident, int option, int facility) override { ::openlog(ident, option, facility); }
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    void syslog(int priority, const char* text) override { ::syslog(priority, "%s", text); }
    void closelog() override { ::closelog(); }

    // Volatile makes the compiler perform each access as written; without it, repeated register
    // reads could be merged or dropped. The address must be aligned for the width used.
    uint8_t load8(const void* address) override { return *static_cast<const volatile uint8_t*>(address); }
    uint16_t load16(const void* address) override { return *static_cast<const volatile uint16_t*>(address); }
    uint32_t load32(const void* address) override { return *static_cast<const volatile uint32_t*>(address); }
    uint64_t load64(const void* address) override { return *static_cast<const volatile uint64_t*>(address); }
    void store8(void* address, uint8_t value) override { *static_cast<volatile uint8_t*>(address) = value; }
    void store16(void* address, uint16_t value) override { *static_cast<volatile uint16_t*>(address) = value; }
    void store32(void* address, uint32_t value) override { *static_cast<volatile uint32_t*>(address) = value; }
    void store64(void* address, uint64_t value) override { *static_cast<volatile uint64_t*>(address) = value; }

    // On the 32-bit product a process address fits the protocol's fields as
    // it is. A wider process has no driver that speaks this protocol, so
    // the low half is all that can be sent.
    uint32_t user_address32(const void* address) override {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    }
};

LinuxHost g_linux_host;

} // namespace

// Initialised with a constant address, so host() already works while other static objects are
// being constructed.
Host* g_current_host = &g_linux_host;

Host& linux_host() { return g_linux_host; }

// Takes no ownership. Passing the returned pointer back in restores the earlier host, so
// installations can nest if they are undone in reverse order. The replaced host must outlive that
// use.
Host* install_host(Host* replacement) {
    Host* previous = g_current_host;
    g_current_host = replacement != nullptr ? replacement : &g_linux_host;
    return previous;
}

} // namespace hux
