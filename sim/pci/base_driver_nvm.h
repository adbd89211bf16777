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
//   0xF00 command: a write keeps its buffer, a read answers the scripted
//         write-back.
// Anything else, an unknown module or a range outside the module answers
// EINVAL; a device id that is not the device's answers ENODEV. Every
// request is recorded as it came, refused ones included.
#pragma once

#include <cstdint>
#include <string>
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

    // ---- faults --------------------------------------------------------------
    // The n-th request from now (1: the next) fails with the errno.
    void fail_request(unsigned n, int error);
    // The next n requests answer EAGAIN (the driver is busy).
    void busy_for(unsigned n) { busy_left_ = n; }

  private:
    int handle(NetInterface& net, uint32_t command, void* block);
    int act(NetInterface& net, Request& request, uint8_t* data);

    PciBus& bus_;
    std::vector<Request> requests_;
    std::vector<uint8_t> command_;
    std::vector<uint8_t> writeback_;
    unsigned fail_countdown_ = 0;
    int fail_error_ = 0;
    unsigned busy_left_ = 0;
};

} // namespace sim
