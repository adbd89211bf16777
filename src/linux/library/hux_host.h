// The host interface: the only road out of the process.
//
// Every Linux service the library uses (process queries, files and devices,
// sockets, time, the interval timer, the system log and accesses to device
// memory mapped into the process) goes through one object of this class. The
// real implementation calls Linux and is the default; tests and the simulated
// programs install another one for as long as they need it.
//
// The calls follow the system calls they stand for: they return what the
// system call returns and report failures through errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct utsname;
struct itimerval;

namespace hux {

enum class DirEntryKind { Unknown, Regular, Directory, Link };

struct DirEntry {
    std::string name;
    DirEntryKind kind = DirEntryKind::Unknown;
};

typedef void (*SignalHandler)(int);

class Host {
  public:
    virtual ~Host() = default;

    // Process.
    virtual int uname(struct utsname* out) = 0;
    virtual uid_t getuid() = 0;
    virtual const char* getenv(const char* name) = 0;
    virtual int system(const char* command) = 0;
    virtual int delete_module(const char* name, unsigned flags) = 0;
    virtual long sysconf(int name) = 0;

    // Files, device nodes and sysfs.
    virtual int open(const char* path, int flags, mode_t mode = 0) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void* buffer, size_t count) = 0;
    virtual ssize_t write(int fd, const void* buffer, size_t count) = 0;
    virtual ssize_t pread(int fd, void* buffer, size_t count, off64_t offset) = 0;
    virtual ssize_t pwrite(int fd, const void* buffer, size_t count, off64_t offset) = 0;
    // Size of the open file, or -1 (fstat).
    virtual off64_t file_size(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void* mmap(void* address, size_t length, int protection, int flags, int fd, off64_t offset) = 0;
    virtual int munmap(void* address, size_t length) = 0;
    virtual int unlink(const char* path) = 0;
    // Lists a directory (without "." and ".."); 0, or -1 with errno.
    virtual int list_directory(const char* path, std::vector<DirEntry>& entries) = 0;
    virtual ssize_t readlink(const char* path, char* buffer, size_t size) = 0;

    // Sockets (datagram sockets for the interface-flag and ethtool requests,
    // which go through ioctl above).
    virtual int socket(int domain, int type, int protocol) = 0;

    // Time.
    virtual int clock_gettime(clockid_t clock, struct timespec* out) = 0;
    virtual int nanosleep(const struct timespec* request) = 0;

    // The interval timer and the signal it raises.
    virtual int setitimer(int which, const struct itimerval* value, struct itimerval* old) = 0;
    virtual int set_signal_handler(int signal, SignalHandler handler) = 0;

    // System log.
    virtual void openlog(const char* ident, int option, int facility) = 0;
    virtual void syslog(int priority, const char* text) = 0;
    virtual void closelog() = 0;

    // Device memory mapped into the process: registers and flash windows.
    virtual uint8_t load8(const void* address) = 0;
    virtual uint16_t load16(const void* address) = 0;
    virtual uint32_t load32(const void* address) = 0;
    virtual uint64_t load64(const void* address) = 0;
    virtual void store8(void* address, uint8_t value) = 0;
    virtual void store16(void* address, uint16_t value) = 0;
    virtual void store32(void* address, uint32_t value) = 0;
    virtual void store64(void* address, uint64_t value) = 0;

    // Heap memory of the library's own (zero-filled; the size is never 0),
    // and its release. The real host is calloc and free.
    virtual void* allocate(size_t size) = 0;
    virtual void release(void* block) = 0;

    // The driver protocol carries process addresses in 32-bit fields. On the
    // 32-bit product this is the address itself; a host on a wider process
    // may hand out a token that it resolves again when the request arrives.
    virtual uint32_t user_address32(const void* address) = 0;
};

// The host the library runs on now (the real Linux host unless replaced).
// Every register access and driver request asks for it, so it is read in
// place rather than through a call.
extern Host* g_current_host;
inline Host& host() { return *g_current_host; }

// Installs a host and returns the one it replaces; nullptr restores the real
// Linux host.
Host* install_host(Host* replacement);

// The real Linux host.
Host& linux_host();

} // namespace hux
