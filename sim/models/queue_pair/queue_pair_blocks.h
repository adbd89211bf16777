// The register blocks of the queue-pair board (queue_pair_board.h).
//
// Each function's direct window holds the NVM command pair (0x20/0x24), the
// flash command pair (0x28/0x2C) and the index/data pairs of the windows
// onto the chip's indexed space (0x50 + 8k / 0x54 + 8k). The indexed space,
// shared by both functions, holds the MDIO frame register and its done
// flag (0x2084, 0x21F0) and the ports' link and lane status.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "models/parts/external_phy.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/nvm_write_faults.h"
#include "models/parts/register_block.h"
#include "models/parts/spi_flash.h"

namespace sim {

// 0x20: bits 0-15 the word, bit 16 read, bit 17 write (data from 0x24); the
// request bit reads set for `busy_reads` reads of the command register.
// A write the part's store does not take (nvm_write_faults: none taken, the
// n-th dropped, a word left as it is) still finishes as any other.
class QueuePairNvmBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kCommand = 0x0, kData = 0x4;
    static constexpr uint32_t kRead = 0x10000, kWrite = 0x20000;
    struct Faults {
        bool nvm_never_done = false;       // the request bit stays set, reads and writes alike
        bool nvm_write_never_done = false; // a write's request bit stays set (reads finish)
        NvmWriteFaults nvm_write_faults;   // writes accepted that do not take
    };
    struct Counters {
        uint64_t nvm_reads = 0, nvm_writes = 0;
    };

    QueuePairNvmBlock(std::vector<uint16_t>& words, const unsigned& busy_reads, Faults& faults, Counters& counters)
        : words_(words), busy_reads_(busy_reads), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override { busy_left_ = 0; }

  private:
    uint32_t read_command(uint32_t offset, uint32_t value);
    void write_command(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    std::vector<uint16_t>& words_;
    const unsigned& busy_reads_;
    Faults& faults_;
    Counters& counters_;
    unsigned busy_left_ = 0;
};

// 0x28: opcode << 24 | 24 bits of address or data. Reads: bit 0 busy for
// `busy_reads` reads after a command, bits 1-2 the FIFO (idle: 2). The
// opcodes 0x06, 0x02 (the 0x2C dword), 0x0B (the dword at address & ~3
// into 0x2C, little-endian), 0x05 (status into 0x2C), 0xD8, 0xC7 and 0x01
// reach the chip; others are counted.
class QueuePairFlashBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kCommand = 0x0, kData = 0x4;
    struct Faults {
        bool flash_busy_forever = false;    // bit 0 never clears
        unsigned flash_fifo_busy_reads = 0; // reads that show the FIFO not idle
    };
    struct Counters {
        uint64_t flash_commands = 0;
        uint64_t flash_opcode_errors = 0;
    };

    QueuePairFlashBlock(SpiFlashLines& lines, const unsigned& busy_reads, Faults& faults, Counters& counters)
        : lines_(lines), busy_reads_(busy_reads), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override { busy_left_ = 0; }

  private:
    uint32_t read_command(uint32_t offset, uint32_t value);
    void write_command(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    SpiFlashLines& lines_;
    const unsigned& busy_reads_;
    Faults& faults_;
    Counters& counters_;
    unsigned busy_left_ = 0;
};

// The index/data pairs: window k's index at 8k, its data at 8k + 4; a data
// access reaches the indexed register the index names.
class QueuePairWindowBlock : public RegisterBlock {
  public:
    static constexpr unsigned kWindows = 4;
    using Read = std::function<uint32_t(uint32_t)>;
    using Write = std::function<void(uint32_t, uint32_t)>;

    QueuePairWindowBlock(Read read, Write write) : read_(std::move(read)), write_(std::move(write)) {}
    std::span<const RegisterSpec> rows() const override;

  private:
    uint32_t read_data(uint32_t offset, uint32_t value);
    void write_data(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    Read read_;
    Write write_;
};

// Indexed 0x2084: a management frame (bits 31-30 start, 29-28 operation,
// 27-23 PHY address, 22-18 register or device, 15-0 data); clause 22
// (start 01) has no done flag, clause 45 (start 00) sets bit 0 of 0x21F0
// (write 1 to clear). Read data lands in bits 0-15 of 0x2084.
class QueuePairMdioBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0x2084;
    static constexpr uint32_t kFrame = 0x0, kDone = 0x21F0 - kBase;
    struct Faults {
        bool mdio_never_done = false; // the clause-45 done flag never sets
    };
    struct Counters {
        uint64_t mdio_frames = 0;
    };

    QueuePairMdioBlock(MdioBus& bus, Faults& faults, Counters& counters)
        : bus_(bus), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;

  private:
    void write_frame(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    MdioBus& bus_;
    Faults& faults_;
    Counters& counters_;
};

// Indexed 0x2800 + 0x200p (link status, 0x0F0F0000 with link, latched and
// cleared by a read) and 0x280C + 0x200p (lanes in bits 0-3).
class QueuePairLinkBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0x2800;
    static constexpr uint32_t kLinkBits = 0x0F0F0000;
    struct Faults {
        uint32_t lanes_down = 0; // lane bits that read 0 whatever the wire says
    };

    QueuePairLinkBlock(std::function<bool(unsigned)> link, Faults& faults) : link_(std::move(link)), faults_(faults) {}
    std::span<const RegisterSpec> rows() const override;

  private:
    uint32_t read_status(uint32_t offset, uint32_t value);
    uint32_t read_lanes(uint32_t offset, uint32_t value);

    static const RegisterSpec kRows[];

    std::function<bool(unsigned)> link_;
    Faults& faults_;
};

} // namespace sim
