// The network base driver's NVM requests: the ethtool EEPROM get (11) and
// set (12) commands on a device's interface, served from the interface's
// NVM store (NetInterface::nvm, one byte array per module).
//
// The block is decoded byte by byte: command, magic, offset, length, then
// the data. The magic's upper half must be the PCI device id of the
// interface's device, its low byte names the module, and its access bits
// say what happens:
//   0x300 single, 0x100 start, 0x000 continue, 0x200 stop: a read copies
//         the bytes out, a write applies them at once;
//   0xA00 checksum: word 0x3F of the module becomes 0xBABA less the sum of
//         words 0x00..0x3E;
//   0x400 erase: every byte of the module becomes 0xFF;
//   0xF00 command: a write keeps its buffer (and hands it to the command
//         handler when one is served: its answer is the write-back), a read
//         of module 15 answers the next byte of the driver's status script
//         (the last byte repeats; none: 0, idle), any other read the
//         write-back.
// An interface may instead be served from a whole flash image (a 40-gigabit
// board's): module 0 is the flash from its first byte, any other module the
// one its pointer word in the active shadow-RAM bank names (bank 1 at 0 when
// its control byte's bits 7:6 are 01, else bank 2 at 0x10000; bit 15 set: a
// 4 KB sector number, else a word offset; 0xFFFF and 0x7FFF: none), reaching
// to the flash's end; an erase clears the number of 4 KB pages its length
// gives from the module's start; the checksum is the shadow RAM's (word 0x3F
// of the active bank: 0xBABA less the sum of its 32768 words but that word
// and the 512 words at the values of words 0x2F and 0x3E); a write touching
// a protected byte range answers EPERM.
// Anything else, an unknown module or a range outside the module answers
// EINVAL; a device id that is not the device's answers ENODEV. Every
// request is recorded as it came, refused ones included.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pci_bus.h"

namespace sim {

class BaseDriverNvm {
  public:
    struct Request {
        std::string interface;
        uint32_t command = 0;
        uint32_t magic = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
        std::vector<uint8_t> data; // the block's data bytes as sent
        int error = 0;             // the errno answered (0: success)
        uint32_t bits() const { return magic & 0xFF00u; }
        uint32_t module() const { return magic & 0xFFu; }
        uint16_t device() const { return static_cast<uint16_t>(magic >> 16); }
    };

    // Installs itself as the bus's handler of the ethtool commands it does
    // not answer itself.
    explicit BaseDriverNvm(PciBus& bus);

    const std::vector<Request>& requests() const { return requests_; }
    void clear_requests() { requests_.clear(); }
    // The buffer of the last command write.
    const std::vector<uint8_t>& command() const { return command_; }
    // What a command read answers.
    void set_writeback(std::vector<uint8_t> bytes) { writeback_ = std::move(bytes); }
    // Commands written go to the handler; its answer is the next write-back.
    using CommandHandler = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& command)>;
    void serve_commands(CommandHandler handler) { command_handler_ = std::move(handler); }
    // The status bytes module 15's command reads answer, in order.
    void script_status(std::vector<uint8_t> statuses) {
        statuses_ = std::move(statuses);
        status_reads_ = 0;
    }
    // An interface served from a whole flash image (kept by the caller).
    void serve_flash(const std::string& interface, std::vector<uint8_t>* flash) { flashes_[interface] = flash; }
    // Bytes of a served flash that writes may not touch (EPERM).
    void protect(uint32_t first, uint32_t length) { protected_.emplace_back(first, length); }

    // ---- faults --------------------------------------------------------------
    // The n-th request from now (1: the next) fails with the errno.
    void fail_request(unsigned n, int error);
    // The next n requests answer EAGAIN, or the errno given (the driver is
    // busy).
    void busy_for(unsigned n, int error = EAGAIN) {
        busy_left_ = n;
        busy_error_ = error;
    }

  private:
    int handle(NetInterface& net, uint32_t command, void* block);
    int act(NetInterface& net, Request& request, uint8_t* data);
    int act_on_flash(std::vector<uint8_t>& flash, Request& request, uint8_t* data);

    PciBus& bus_;
    std::vector<Request> requests_;
    std::vector<uint8_t> command_;
    std::vector<uint8_t> writeback_;
    unsigned fail_countdown_ = 0;
    int fail_error_ = 0;
    unsigned busy_left_ = 0;
    int busy_error_ = EAGAIN;
    CommandHandler command_handler_;
    std::vector<uint8_t> statuses_;
    size_t status_reads_ = 0;
    std::map<std::string, std::vector<uint8_t>*> flashes_;
    std::vector<std::pair<uint32_t, uint32_t>> protected_;
};

} // namespace sim
