// The 10-gigabit board model's other generations. A board poses as the
// generation its PCI device id names (or the one its configuration sets):
//
//   First     0x10C6 and the rest of the first generation: the analog core
//             at 0x04800, an NL outside PHY whose module window reads the
//             module EEPROM on the I2C bus
//   Second    the Dunmarrow Flat board's generation (the default)
//   Third     0x1528, 0x155C: a shadow RAM behind EERD/EEWR loaded from the
//             valid bank of the board's flash and committed by EEC bit 23,
//             the register semaphore (REGSMP) in SW_FW_SYNC, an integrated
//             copper PHY
//   Fourth    0x1563 (discrete), EmbeddedX 0x15AA/0x15AB/0x15AC/0x15AD,
//   EmbeddedA 0x15C4/0x15C6/0x15C8/0x15E4: the shadow RAM reached through
//             the firmware's commands (tengig_firmware.h), a sideband
//             register file behind the pair 0x11144/0x11148 and command
//             0x0B, the I2C register 0x15F5C, outside PHYs (copper on MDIO,
//             Marvell on clause 22), a retimer and port expander on 0x15AC,
//             module EEPROMs; EmbeddedA mounts EEC, SWSM, FWSM, SW_FW_SYNC
//             and FLA in 0x15Fxx
//   VirtualFunction 0x10ED: the VF register map (control, link 0x0010,
//             mailbox 0x02FC with buffer 0x0200) and a physical-function
//             stand-in answering the VF's messages
//
// Each generation is a mount table (TengigMountTable): which blocks it has
// and where each sits, so the registers a later generation moves are the
// bases and offsets of its blocks there. Its register table is the second
// generation's rows, the board's rows over its blocks' registers at their
// places, then the generation's own rows (tengig_generations.cpp); the side
// effects of those rows are the generation switch there.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "models/parts/bypass_controller.h"
#include "models/parts/i2c_lines_block.h"
#include "models/parts/i2c_retimer.h"
#include "models/parts/register_file.h"
#include "models/parts/spi_flash.h"
#include "tengig_firmware.h"

namespace sim {

enum class TengigGeneration : uint8_t {
    ByDeviceId = 0, // chosen from the PCI device id
    First,
    Second,
    Third,
    Fourth,
    EmbeddedX,
    EmbeddedA,
    VirtualFunction,
};

// The generation of a device id (Second for ids the family does not know).
TengigGeneration TengigGenerationOfDevice(uint16_t device_id);
const char* TengigGenerationName(TengigGeneration generation);
inline bool TengigFourthGeneration(TengigGeneration g) {
    return g == TengigGeneration::Fourth || g == TengigGeneration::EmbeddedX || g == TengigGeneration::EmbeddedA;
}
inline bool TengigHasShadowRam(TengigGeneration g) { return g == TengigGeneration::Third || TengigFourthGeneration(g); }

// What a board of another generation is set up with beyond the second
// generation's configuration.
struct TengigVariantConfig {
    uint32_t fwsm = 0;          // FWSM at reset; bit 0: a thermal sensor
    bool debug_variant = false; // third generation: register 0x05010 takes writes
    uint32_t nw_mng_if_sel = 0; // 0x11178: bit 1 a PHY on MDIO, bits 3-7 its address, bit 24 KR mode
    uint32_t fuses = 0;         // 0x11158
    // The virtual function's link register 0x0010 (bit 30 up, bits 28-29
    // speed: 3 10 Gb/s, 2 1 Gb/s, 1 100 Mb/s), and what its physical
    // function gives it at reset.
    uint32_t vf_links = 0x70000000;
    std::array<uint8_t, 6> vf_mac = {0x02, 0x1B, 0x21, 0x5A, 0x10, 0xED};
    uint32_t vf_filter_type = 0;
    // Fourth generation: the flash window register 0x11048 (bits 6-8 the
    // size over 64 KB, bit 2 the whole chip; 0: no flash window).
    uint32_t flash_register4 = 0;
    // The unit-identification fuses, low and high register (0x16004 and
    // 0x16008 on the first generation, 0x1603C and 0x16040 later).
    std::array<uint32_t, 2> unit_fuses = {0, 0};
    // Bits set in the status register at reset (bit 20: over temperature).
    uint32_t status_bits = 0;
};

// The sideband register file, keyed by (device type, address); unset
// registers read 0.
class TengigSideband {
  public:
    uint32_t get(uint32_t device_type, uint32_t address) const;
    void set(uint32_t device_type, uint32_t address, uint32_t value) { values_[key(device_type, address)] = value; }
    struct Access {
        bool write;
        bool firmware; // through command 0x0B
        uint32_t device_type;
        uint32_t address;
        uint32_t value;
    };
    const std::vector<Access>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // The values written to one register, in order.
    std::vector<uint32_t> writes_to(uint32_t device_type, uint32_t address) const;
    void record(const Access& access) { log_.push_back(access); }

  private:
    static uint64_t key(uint32_t device_type, uint32_t address) {
        return static_cast<uint64_t>(device_type) << 32 | address;
    }
    std::map<uint64_t, uint32_t> values_;
    std::vector<Access> log_;
};

constexpr uint64_t kTengigForever = ~0ull;

// Faults of the other generations' parts (part of the board's Faults).
struct TengigGenerationFaults {
    // The flash commit (EEC bit 23): reads of EEC before the done bit (26)
    // sets; kTengigForever: never.
    uint64_t commit_polls = 1;
    // SW_FW_SYNC: REGSMP always reads set; and firmware or hardware bits
    // (4-8, 13-14) that show while the register semaphore is held, during
    // its first so many holds (each grant a hold; kTengigForever: always).
    bool regsmp_stuck = false;
    uint32_t fw_hold_bits = 0;
    uint64_t fw_hold_grants = 0;
    // The NL PHY's module window: polls of its status before "done";
    // kTengigForever: busy for ever.
    uint64_t nl_module_polls = 1;
    // The sideband pair: control reads that show busy after a command;
    // error bits 18-19 and code 20-27 shown after the next command.
    uint64_t sideband_busy_reads = 0;
    uint32_t sideband_error = 0;
    // The flow director: reads of 0xEE00 before bit 3 sets after an enable,
    // reads of 0xEE2C before a command's bits clear (kTengigForever: never);
    // a query answers the filter-valid bit.
    uint64_t fdir_init_polls = 1;
    uint64_t fdir_command_reads = 1;
    bool fdir_query_valid = false;
    // The physical-function stand-in: its answer to a VF reset (Other: a
    // wrong word 0, 0x80000002; Silent: no acknowledgement and no reply),
    // reads of the VF mailbox that show a reset in progress, refusals of the
    // other requests.
    enum class VfReset { Ack, Nack, Other, Silent } vf_reset_reply = VfReset::Ack;
    uint64_t vf_reset_in_progress_reads = 0;
    bool vf_refuse = false;
    // The firmware's answers.
    TengigFirmware::Faults firmware;
};

// What the other generations' parts counted (part of the board's Counters).
struct TengigGenerationCounters {
    uint64_t flash_commits = 0;
    uint64_t regsmp_grants = 0;
    uint64_t sideband_reads = 0;
    uint64_t sideband_writes = 0;
    uint64_t nl_module_reads = 0;
    uint64_t fdir_enables = 0;
    uint64_t vf_messages = 0;
};

// A message the physical-function stand-in took from the VF, and its reply.
struct TengigVfMessage {
    std::vector<uint32_t> words;
    uint32_t reply = 0;
    unsigned vf = 0; // on a physical function: the VF that sent it
};

// The flash behind a shadow RAM: two banks of the shadow RAM's size; bank 1
// (at byte 4096 on the third generation) valid when EEC bit 25 says so. A
// board with a whole flash chip (tengig_flash_image.h) keeps the banks in
// the chip's first bytes, where the flash window and the firmware's flash
// commands reach them too; `words` is then the copy the board last took.
struct TengigFlashBanks {
    std::vector<uint16_t> words;
    bool bank1_valid = false;
    std::shared_ptr<SpiFlash> chip;
    // The banks from the chip, and into it.
    void take_from_chip();
    void put_into_chip() const;
};

// Where a bypass board's microcontroller hangs on the pin register 0x20.
struct TengigBypassPins {
    uint32_t clock = 0;
    uint32_t data_in = 0;  // to the microcontroller
    uint32_t data_out = 0; // from it
};

// The other generations' state, held by the board.
struct TengigGenerationState {
    // Third and fourth generation: the flash behind the shadow RAM (the
    // functions of a board share it, as they share the shadow RAM).
    std::shared_ptr<TengigFlashBanks> flash = std::make_shared<TengigFlashBanks>();
    bool commit_running = false;
    uint64_t commit_reads = 0;
    uint64_t fw_grants = 0; // grants of the register semaphore since reset
    // The sideband pair.
    uint32_t sideband_address = 0;
    uint32_t sideband_type = 0;
    uint64_t sideband_busy = 0;
    uint32_t sideband_status = 0;
    TengigSideband sideband;
    TengigFirmware firmware;
    // The retimer in front of the module cage (0x15AC) and its reset line.
    std::shared_ptr<I2cRetimer> retimer;
    std::shared_ptr<I2cPortExpander> expander;
    // The NL PHY's module window.
    uint64_t nl_polls = 0;
    bool nl_busy = false;
    uint16_t nl_status = 0;
    uint16_t nl_data = 0;
    // The flow director.
    bool fdir_init_running = false;
    uint64_t fdir_init_reads = 0;
    bool fdir_command_running = false;
    uint64_t fdir_command_reads = 0;
    // The physical-function stand-in.
    std::vector<TengigVfMessage> vf_messages;
    bool vf_served = false;
    uint64_t vf_reset_reads = 0;
    // A bypass board's microcontroller (0x155C and 0x155D).
    std::shared_ptr<BypassController> bypass;
    TengigBypassPins bypass_pins;
};

// The register table of a generation: the second generation's rows, then
// the generation's own.
std::span<const RegisterSpec> TengigRegisterTable(TengigGeneration generation);

// The blocks a generation's mount table places, and the board's own
// registers that sit where a generation puts them.
enum class TengigBlock : uint8_t {
    MdioCommand,    // the clause-45 command pair (MSCA, MSRWD)
    NvmControl,     // the EEPROM lines (EEC), EERD and EEWR
    Semaphores,     // SWSM and SW_FW_SYNC
    FirmwareStatus, // FWSM, a register of the board's own
    FlashAccess,    // FLA, served by the flash window
    HostInterface,  // HICR and its RAM
    SystemTime,     // the time-sync registers
    I2cLines,       // I2CCTL at 0x00028
    FourthI2cLines, // the fourth generation's I2C register 0x15F5C
    AnalogCore,     // CORECTL and the paged analog space behind it
};

// One row of a generation's mount table: a block and its base. A block
// whose registers a generation scatters is mounted at 0 and the row names
// where each of them sits, in the block's own order (the NVM control
// block's lines, read and write registers; the semaphore block's SWSM and
// SW_FW_SYNC).
struct TengigMount {
    TengigBlock block;
    uint32_t base;
    std::array<uint32_t, 3> registers = {0, 0, 0};
};
// A generation's mount table: every block it has, once.
std::span<const TengigMount> TengigMountTable(TengigGeneration generation);
// A block's row in a generation's table (nullptr: the generation lacks it).
const TengigMount* TengigMountOf(TengigGeneration generation, TengigBlock block);
// Where a generation's mount table puts the register the second
// generation's table has at `offset` (most stay put).
uint32_t TengigPlace(TengigGeneration generation, uint32_t offset);

// The fourth generation's I2C register (0x15F5C) over the board's bus.
std::unique_ptr<I2cLinesBlock> TengigFourthI2cLines(I2cBus& bus);

} // namespace sim
