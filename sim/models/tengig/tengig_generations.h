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
// places, then the generation's own rows (tengig_generations.cpp). The side
// effects of a generation's own registers are blocks it mounts
// (tengig_generation_blocks.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "models/parts/bypass_controller.h"
#include "models/parts/i2c_lines_block.h"
#include "models/parts/i2c_retimer.h"
#include "models/parts/register_file.h"
#include "models/parts/spi_eeprom.h"
#include "models/parts/spi_flash.h"
#include "tengig_firmware.h"
#include "tengig_generation_blocks.h"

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

// Faults of the other generations' parts (part of the board's Faults).
struct TengigGenerationFaults : TengigSidebandBlock::Faults, TengigFlowDirector::Faults, TengigVfMailboxBlock::Faults {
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
    // The sideband pair's (sideband_busy_reads, sideband_error), the flow
    // director's (fdir_init_polls, fdir_command_reads, fdir_query_valid) and
    // the physical-function stand-in's (vf_reset_reply,
    // vf_reset_in_progress_reads, vf_refuse) are the blocks'
    // (tengig_generation_blocks.h).
    // The firmware's answers.
    TengigFirmware::Faults firmware;
};

// What the other generations' parts counted (part of the board's Counters).
struct TengigGenerationCounters : TengigSidebandBlock::Counters,
                                  TengigFlowDirector::Counters,
                                  TengigVfMailboxBlock::Counters {
    uint64_t flash_commits = 0;
    uint64_t regsmp_grants = 0;
    uint64_t nl_module_reads = 0;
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

// The other generations' state, held by the board (the blocks' records
// with it: the sideband pair's, the bypass microcontroller on the pins, the
// messages the physical-function stand-ins took).
struct TengigGenerationState : TengigPinsBlock::State, TengigSidebandBlock::State, TengigVfMailboxBlock::State {
    // Third and fourth generation: the flash behind the shadow RAM (the
    // functions of a board share it, as they share the shadow RAM).
    std::shared_ptr<TengigFlashBanks> flash = std::make_shared<TengigFlashBanks>();
    bool commit_running = false;
    uint64_t commit_reads = 0;
    uint64_t fw_grants = 0; // grants of the register semaphore since reset
    TengigFirmware firmware;
    // The retimer in front of the module cage (0x15AC) and its reset line.
    std::shared_ptr<I2cRetimer> retimer;
    std::shared_ptr<I2cPortExpander> expander;
    // The NL PHY's module window.
    uint64_t nl_polls = 0;
    bool nl_busy = false;
    uint16_t nl_status = 0;
    uint16_t nl_data = 0;
};

struct TengigVariantConfig;

// The third and fourth generations' shadow RAM: the NVM words (the EEPROM
// part's) in front of the flash banks, the commit (EEC bit 23) that copies
// them into the bank that is not valid and makes it the valid one (on a
// board with a whole flash chip the chip's erase and programs, which its
// faults meet; a chip that stays busy keeps the commit from ending), the
// done and valid-bank bits of EEC, and the register semaphore (SW_FW_SYNC
// bit 31: the read that finds it clear takes it; while it is held the bits
// the firmware holds show, during the first holds the faults name). On the
// other generations every view passes the register as it is.
class TengigShadowRam {
  public:
    // `sync`: SW_FW_SYNC's place; `reset_board`: the board's power-on reset.
    TengigShadowRam(TengigGeneration generation, ModelRegisterFile& registers, uint32_t sync, SpiEeprom& nvm,
                    TengigGenerationState& state, const TengigGenerationFaults& faults,
                    TengigGenerationCounters& counters, std::function<void()> reset_board)
        : generation_(generation), regs_(registers), sync_(sync), nvm_(nvm), state_(state), faults_(faults),
          counters_(counters), reset_board_(std::move(reset_board)) {}

    // The flash banks behind the shadow RAM and the valid one.
    const std::vector<uint16_t>& flash() const { return state_.flash->words; }
    std::vector<uint16_t> flash_bank(unsigned bank) const;
    unsigned valid_bank() const { return state_.flash->bank1_valid ? 1u : 0u; }
    // Another function of the same board: its flash is this one's.
    void share_flash_with(const TengigShadowRam& other) { state_.flash = other.state_.flash; }
    // The NVM words just loaded go into the valid bank as well.
    void load();
    // A power cycle: the board's registers reset and the shadow RAM reloaded
    // from the flash, so words never committed are lost.
    void power_cycle();
    // The shadow RAM into the other bank, which becomes the valid one; on a
    // board with a whole flash chip by the chip's erase and programs (its
    // faults apply). Answers FALSE when the chip did not carry a step out
    // (it stays busy): the commit is then not done.
    bool commit();

    // The NVM control block's and the semaphore block's views (EEC as read,
    // EEC written, SW_FW_SYNC as read).
    uint32_t lines_view(uint32_t value);
    void lines_written(uint32_t value);
    uint32_t sync_view(uint32_t value);

  private:
    TengigGeneration generation_;
    ModelRegisterFile& regs_;
    uint32_t sync_;
    SpiEeprom& nvm_;
    TengigGenerationState& state_;
    const TengigGenerationFaults& faults_;
    TengigGenerationCounters& counters_;
    std::function<void()> reset_board_;
};

// A generation's side of the board's power-on reset: the reset values of
// the registers it fills from the board's configuration (`eec`: EEC's
// place), and its parts' state back to power-on.
void TengigResetGeneration(ModelRegisterFile& registers, TengigGeneration generation,
                           const TengigVariantConfig& variant, uint32_t eec, TengigGenerationState& state);

// The register table of a generation: the second generation's rows, then
// the generation's own.
std::span<const RegisterSpec> TengigRegisterTable(TengigGeneration generation);

// The blocks a generation's mount table places, and the board's own
// registers that sit where a generation puts them.
enum class TengigBlock : uint8_t {
    MdioCommand,      // the clause-45 command pair (MSCA, MSRWD)
    NvmControl,       // the EEPROM lines (EEC), EERD and EEWR
    Semaphores,       // SWSM and SW_FW_SYNC
    FirmwareStatus,   // FWSM, a register of the board's own
    FlashAccess,      // FLA, served by the flash window
    HostInterface,    // HICR and its RAM
    SystemTime,       // the time-sync registers
    I2cLines,         // I2CCTL at 0x00028
    FourthI2cLines,   // the fourth generation's I2C register 0x15F5C
    AnalogCore,       // CORECTL and the paged analog space behind it
    Pins,             // ESDP (tengig_generation_blocks.h, as are the rest)
    Sideband,         // the fourth generation's sideband pair
    FirmwareRestarts, // the fourth generation's restart counter; parameters: its first count
    Memories,         // the FIFOs, descriptor caches and DMA memories (tengig_memories_block.h);
                      // parameters: TengigMemoriesBlock::Parameters in order
    Ipsec,            // the IPsec association tables (tengig_ipsec_block.h)
    Control,          // CTRL and STATUS (tengig_control_blocks.h, as are the next two)
    Link,             // AUTOC, LINKS and ANLP1
    VfResetEvents,    // VFRE and its clear registers
    FlowDirector,     // from the second generation on, not on a VF
    VfMailbox,        // the virtual function's mailbox and buffer
    DataPath,         // the queue registers over the ring engine (tengig_data_path.h)
    Statistics,       // the MAC counters (tengig_statistics.h)
    Interrupts,       // the cause registers, masks and pending vectors (tengig_interrupts.h)
    Vfs,              // the physical function's side of its VFs (tengig_vf_block.h)
    DebugProbe,       // the third generation's probe register
};

// One row of a generation's mount table: a block, its base and its
// parameters. A block whose registers a generation scatters is mounted at 0
// and its parameters are where each of them sits, in the block's own order
// (the NVM control block's lines, read and write registers; the semaphore
// block's SWSM and SW_FW_SYNC); another block's are what its constructor
// takes from the generation.
struct TengigMount {
    TengigBlock block;
    uint32_t base;
    std::array<uint32_t, 3> parameters = {0, 0, 0};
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
