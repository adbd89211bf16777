// The firmware stand-in of the newest family's board: what its firmware
// answers on the admin queue (the 40-gigabit ring engine,
// models/parts/admin_queue_block.h), with the state it keeps and the
// faults a test asks for.
//
// Answers: the descriptor comes back with flags done and complete (plus
// error 0x0004 when the return code's low byte is not 0).
//   0x0001 get version: ROM dword at 16, build at 20, branch 24, firmware
//          major, minor, patch 25-27, API branch 28, major 29, minor 30,
//          patch 31
//   0x0003 queue shutdown: recorded with its dword at 16
//   0x0008 / 0x0009 the NVM lock (resource 1): granted with its time-out
//          (ms, dword 20), or EBUSY with the time left while another holds
//          it (for n requests or for ever); release frees it
//   0x000A / 0x000B capability lists: 32-byte elements, the count at 20,
//          `datalen` the bytes; a buffer too small answers ENOMEM
//   0x0107 MAC read: the LAN, port and wake-up addresses (flags 0xD0)
//   0x0701 NVM read, 0x0702 erase, 0x0703 update (see newest_firmware.cpp);
//          erases and updates are refused (EBUSY) while another agent
//          holds the NVM lock, and go to the flash part as its programs and
//          erases, so that its write faults apply
//   anything else: recorded and answered OK.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "models/parts/admin_queue_block.h"

namespace sim {

class NewestBoard;

namespace newest_rc {
constexpr uint16_t kOk = 0, kEperm = 1, kEnoent = 2, kEio = 5, kEnomem = 9, kEacces = 10, kEbusy = 12, kEinval = 14,
                   kEsbcomp = 23;
}

struct NewestCapability {
    uint16_t id = 0;
    uint8_t major = 0, minor = 0;
    uint32_t number = 0, logical_id = 0, phys_id = 0;
};

class NewestFirmware {
  public:
    struct Versions {
        uint32_t rom = 0x00010203;
        uint32_t build = 0x0000F0A5;
        uint8_t branch = 0, fw_major = 1, fw_minor = 4, fw_patch = 2;
        uint8_t api_branch = 0, api_major = 0, api_minor = 7, api_patch = 1;
    };
    struct OpcodeFault {
        bool never = false;               // never answered: the ring stalls at the slot
        std::optional<uint16_t> retval{}; // answered with this code, nothing done
        bool no_event = false;            // done, but its completion event never comes
    };
    struct Lock {
        uint32_t timeout_ms = 3000; // what a grant answers
        unsigned busy_requests = 0; // the next n requests answer EBUSY
        bool busy_forever = false;  // every request answers EBUSY
        uint32_t busy_left_ms = 500;
        bool held = false;
    };

    // A test's own answer to an opcode in place of the stand-in's (the
    // reply starts as the default completion); empty gives it back.
    using Handler = std::function<void(const AdminCommand& command, AdminReply& reply)>;

    explicit NewestFirmware(NewestBoard& board);
    void answer(uint16_t opcode, Handler handler) {
        if (handler)
            handlers_[opcode] = std::move(handler);
        else
            handlers_.erase(opcode);
    }

    void execute(const AdminCommand& command, AdminReply& reply);
    void reset();

    Versions& versions() { return versions_; }
    OpcodeFault& fault(uint16_t opcode) { return faults_[opcode]; }
    void clear_faults() { faults_.clear(); }
    void set_silent(bool silent) { silent_ = silent; }
    Lock& lock() { return lock_; }
    // The erase's event answers this return code (error flag set).
    void set_erase_event_retval(uint16_t value) { erase_event_retval_ = value; }
    // The flash never finishes an erase or a program: NVM erases and
    // updates are taken in, change nothing and are never confirmed (no
    // completion event).
    void set_flash_busy(bool on) { flash_busy_ = on; }
    bool flash_busy() const { return flash_busy_; }
    // Shadow-RAM words an update may not change (EPERM).
    void mark_read_only(uint32_t word) { read_only_.push_back(word); }
    std::vector<NewestCapability>& function_capabilities() { return function_caps_; }
    std::vector<NewestCapability>& device_capabilities() { return device_caps_; }

    // Queue shutdowns, with the dword each carried (2: driver unloading).
    const std::vector<uint32_t>& shutdowns() const { return shutdowns_; }
    // The flash byte ranges erased and written, in order (module pointer,
    // flash offset, length).
    struct Access {
        uint8_t pointer;
        uint32_t flash_offset;
        uint32_t length;
        bool operator==(const Access&) const = default;
    };
    const std::vector<Access>& erases() const { return erases_; }
    const std::vector<Access>& updates() const { return updates_; }

    // Where a module pointer's module sits in the flash (nullopt: none).
    std::optional<std::pair<uint32_t, uint32_t>> module(uint8_t pointer) const;

  private:
    void nvm(const AdminCommand& command, AdminReply& reply);
    void resource(const AdminCommand& command, AdminReply& reply);
    // The flash part's program and erase as the firmware drives them: the
    // part's write faults apply (a byte kept, the n-th page program lost,
    // nothing taken).
    void erase_flash(uint32_t from, uint32_t length);
    void program_flash(uint32_t from, const uint8_t* bytes, uint32_t length);
    // Writes `length` bytes at `from` over the sectors they touch (each
    // read, merged, erased and programmed again); a sector that does not
    // read back as meant is put back as it was. Answers whether every
    // byte took.
    bool rewrite_flash(uint32_t from, const uint8_t* bytes, uint32_t length);

    NewestBoard& board_;
    Versions versions_;
    std::map<uint16_t, OpcodeFault> faults_;
    std::map<uint16_t, Handler> handlers_;
    bool silent_ = false;
    Lock lock_;
    uint16_t erase_event_retval_ = 0;
    bool flash_busy_ = false;
    std::vector<uint32_t> read_only_;
    std::vector<NewestCapability> function_caps_;
    std::vector<NewestCapability> device_caps_;
    std::vector<uint32_t> shutdowns_;
    std::vector<Access> erases_;
    std::vector<Access> updates_;
};

} // namespace sim
